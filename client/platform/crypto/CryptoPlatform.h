// The small cryptographic layer the crypto executor stands on, over OpenSSL 3's libcrypto: the
// providers it offers (the default provider, and the GOST provider when it loads), the failure
// code of the calling thread and the files of the user's crypto folder. Every failure of the
// layer leaves a code of the CryptoAPI kind in errno, where the library's error texts read the
// last error, and a message for it (OpenSSL's reason when OpenSSL failed). Nothing here throws
// except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::platform {

// Failure codes of the CryptoAPI kind the layer sets; file failures keep their errno value.
constexpr uint32_t kCryptNoMoreItems = 259;              // the end of an enumeration
constexpr uint32_t kCryptNotFound = 0x80092004u;         // no such object
constexpr uint32_t kCryptKeysetNotFound = 0x80090016u;   // no such key container (or a key refused)
constexpr uint32_t kCryptBadProviderType = 0x80090014u;  // no provider of the type
constexpr uint32_t kCryptBadProvider = 0x80090013u;      // no provider of the name
constexpr uint32_t kCryptBadType = 0x8009000Au;          // a parameter the key does not have
constexpr uint32_t kCryptBadAsn1 = 0x8009310Bu;          // bytes that do not decode
constexpr uint32_t kCryptBadData = 0x80090005u;          // bytes that decode to nothing usable

// The provider types this layer offers.
constexpr int32_t kProviderOpenSsl = 24;
constexpr int32_t kProviderGost256 = 80;
constexpr int32_t kProviderGost512 = 81;

// Sets errno to code and keeps message as the thread's message for that code.
void SetCryptoError(uint32_t code, const std::string& message);
// SetCryptoError with OpenSSL's reason for its earliest queued error (empty when none); the
// queue is cleared.
void SetCryptoErrorFromOpenSsl(uint32_t code);
// Clears errno and the thread's message.
void ClearCryptoError() noexcept;
// The thread's message when code is the last code set here; null otherwise. The text stays valid
// until the thread's next failure.
const char* CryptoErrorMessage(uint32_t code) noexcept;

struct CryptoProvider {
    int32_t type = 0;
    std::string name;
};

// The providers in a fixed order: the default provider, then the two GOST 2012 types when the GOST
// provider loaded.
const std::vector<CryptoProvider>& CryptoProviders();
// Whether OpenSSL's GOST provider (or engine) loaded; tried once per process.
bool GostAvailable();
// The provider of the type whose name is name (null: the first of the type); null with the code
// set when there is none.
const CryptoProvider* FindCryptoProvider(int32_t type, const char* name);

// $XDG_DATA_HOME/kiv/crypto (see UserDataFolder), made private; empty with errno set on failure.
std::string CryptoFolder();
// A name that may stand for one folder level: not empty, no "/", not "." or "..".
bool IsPlainName(const std::string& name);
// The file's bytes, opened without following a link; false with errno set. A file above
// 64 MiB is refused (EFBIG). When privateOnly, a file that the group or others may read is
// refused with kCryptKeysetNotFound.
bool ReadSmallFile(const std::string& path, std::vector<uint8_t>& bytes, bool privateOnly);
// The sorted names of the entries of a folder that are folders (dirs true) or regular files;
// false with errno set when the folder cannot be read.
bool ListFolder(const std::string& folder, bool dirs, std::vector<std::string>& names);

}  // namespace kiv::platform
