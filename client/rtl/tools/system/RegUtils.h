// One-call reads and writes of single registry values, each addressed by a key path, a value name
// and a root. Writers create the key when it is missing; nothing here throws: a failure is false,
// an empty result or an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace kiv {

using HKEY = platform::RegRoot;
inline constexpr HKEY HKEY_CURRENT_USER = platform::RegRoot::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = platform::RegRoot::LocalMachine;

// The system's error codes that DeleteValue reports.
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;

bool RegKeyExists(HKEY root, std::string_view key);
// The error of opening the key for writing, or 0; whether the value was there is not reported.
int32_t DeleteValue(std::string_view key, std::string_view value, HKEY root = HKEY_CURRENT_USER);

// A text value, stored as UTF-16 with its terminating zero. Reads give at most 1,024 characters,
// up to the first zero character; empty when the key or value is missing.
bool StringToRegistry(std::string_view key, std::string_view value, std::string_view text,
                      HKEY root = HKEY_CURRENT_USER);
std::string StringFromRegistry(std::string_view key, std::string_view value, HKEY root = HKEY_CURRENT_USER);

// Binary data. DataFromRegistry zero-fills the buffer and is true when the value fits it.
bool DataToRegistry(std::string_view key, std::string_view value, const void* data, size_t size,
                    HKEY root = HKEY_CURRENT_USER);
bool DataFromRegistry(std::string_view key, std::string_view value, void* buffer, size_t size,
                      HKEY root = HKEY_CURRENT_USER);
std::vector<uint8_t> BytesFromRegistry(std::string_view key, std::string_view value, HKEY root = HKEY_CURRENT_USER);

// An 8-bit string kept as binary data, without terminator.
bool StringDataToRegistry(std::string_view key, std::string_view value, std::string_view data,
                          HKEY root = HKEY_CURRENT_USER);
std::string StringDataFromRegistry(std::string_view key, std::string_view value, HKEY root = HKEY_CURRENT_USER);

// A flag kept as a 32-bit number, 1 or 0.
bool BoolToRegistry(std::string_view key, std::string_view value, bool flag, HKEY root = HKEY_CURRENT_USER);
bool BoolFromRegistry(std::string_view key, std::string_view value, HKEY root = HKEY_CURRENT_USER);

}  // namespace kiv
