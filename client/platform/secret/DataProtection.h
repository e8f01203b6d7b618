// The per-user protection of secrets that the program keeps on disk (a saved proxy password), in
// place of the system's per-user data protection. A protected blob is
//   "KVPB", version 1, a 12-byte random nonce, the AES-256-GCM ciphertext, its 16-byte tag,
// with the magic and the version authenticated too. The 32-byte per-user key lives in the desktop
// secret store (Secret Service over the session bus) when one answers within a short time, else
// in a key file of mode 0600 in the user's private data folder (UserDataFolder()), apart from
// the settings. Protect uses the secret store's key when it can, Unprotect tries every key it can
// reach. Nothing here throws, and no secret or key reaches an error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret/SecretString.h"

namespace kiv::platform {

// Whether the bytes begin as a protected blob does (magic and version); says nothing of whether
// they can be unprotected.
bool IsProtectedBlob(const std::vector<uint8_t>& bytes);

// The blob of data under the preferred key, made when none exists yet. False with a text in error
// when no key can be had (no secret store and a key file that is refused or cannot be made).
bool Protect(std::string_view data, std::vector<uint8_t>& blob, std::string& error);

// The data of a blob; false with a text in error when the blob is not one, is damaged or was
// made under a key that is not reachable here.
bool Unprotect(const std::vector<uint8_t>& blob, SecretString& data, std::string& error);

// The key file's path (without making anything), for tests and messages.
std::string ProtectionKeyFile();

}  // namespace kiv::platform
