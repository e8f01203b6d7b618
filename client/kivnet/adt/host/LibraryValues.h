// The library-wide values the host hands over through the library's exports: written only by the
// exports, on the host's GUI thread, and read by every thread afterwards. They live in the base
// library so that its log writer and wait objects can read them without knowing the exports.
#pragma once

#include <cstdint>

namespace kiv {
class IByteDynArrayManager;
class IHostInfo;
class IStringManager;
class IWideStringManager;
}  // namespace kiv

namespace adt {

// Kept without a reference.
void SetHostInfo(kiv::IHostInfo* hostInfo) noexcept;
// Kept cut to 260 characters, without a ".xxx" extension ("client.log" -> "client"; ".log" stays).
void SetLogFileNameTemplate(const char* logFileNameTemplate) noexcept;
void SetLogTail(int32_t logTail) noexcept;
// Each manager given keeps one reference for the library's whole life: a session may still use
// the one it started with.
void SetSessionManagers(kiv::IStringManager* strings, kiv::IWideStringManager* wideStrings,
                        kiv::IByteDynArrayManager* byteArrays) noexcept;
void SetDefaultServerPort(int32_t port) noexcept;

// Managers and port are those of the last accepted session record; nil and 0 before the first.
kiv::IHostInfo* HostInfo() noexcept;
// At most 260 characters, without its extension.
const char* LogFileNameTemplate() noexcept;
int32_t LogTail() noexcept;
kiv::IStringManager* StringManager() noexcept;
kiv::IWideStringManager* WideStringManager() noexcept;
kiv::IByteDynArrayManager* ByteDynArrayManager() noexcept;
int32_t DefaultServerPort() noexcept;

}  // namespace adt
