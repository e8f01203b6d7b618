/*
 * Holds the process-wide values behind plain setters and getters. Pointers and numbers are
 * separate atomics, so each one is read whole, but the three managers are stored one after another
 * and a reader may meet a mix of old and new. The log name template is a plain array written in
 * place, so it relies on being set before other threads read it.
 */
#include "kivnet/adt/host/LibraryValues.h"

#include <atomic>
#include <cstring>

#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
namespace {

constexpr size_t kLogTemplateLength = 260;

std::atomic<kiv::IHostInfo*> hostInfo{nullptr};
char logTemplate[kLogTemplateLength + 1];
std::atomic<int32_t> logTail{0};
std::atomic<kiv::IStringManager*> stringManager{nullptr};
std::atomic<kiv::IWideStringManager*> wideStringManager{nullptr};
std::atomic<kiv::IByteDynArrayManager*> byteDynArrayManager{nullptr};
std::atomic<int32_t> defaultServerPort{0};

template <class Manager>
void Keep(std::atomic<Manager*>& slot, Manager* manager) noexcept {
    // The reference is taken before the pointer is published, so a reader finds only a manager
    // already held. The replaced one is not released, and a null manager empties the slot.
    if (manager) manager->AddRef();
    slot.store(manager);
}

}  // namespace

void SetHostInfo(kiv::IHostInfo* info) noexcept { hostInfo.store(info); }

void SetLogFileNameTemplate(const char* logFileNameTemplate) noexcept {
    size_t length = 0;
    if (logFileNameTemplate)
        while (length < kLogTemplateLength && logFileNameTemplate[length]) ++length;
    if (length > 0) std::memcpy(logTemplate, logFileNameTemplate, length);
    // Only a point exactly four characters from the end counts, tested after the cut to 260:
    // "client.log" has 10 characters with the point at index 6 and keeps 6, while "a.json" stays
    // whole.
    if (length > 4 && logTemplate[length - 4] == '.') length -= 4;
    logTemplate[length] = '\0';
}

void SetLogTail(int32_t tail) noexcept { logTail.store(tail); }

void SetSessionManagers(kiv::IStringManager* strings, kiv::IWideStringManager* wideStrings,
                        kiv::IByteDynArrayManager* byteArrays) noexcept {
    Keep(stringManager, strings);
    Keep(wideStringManager, wideStrings);
    Keep(byteDynArrayManager, byteArrays);
}

void SetDefaultServerPort(int32_t port) noexcept { defaultServerPort.store(port); }

kiv::IHostInfo* HostInfo() noexcept { return hostInfo.load(); }
const char* LogFileNameTemplate() noexcept { return logTemplate; }
int32_t LogTail() noexcept { return logTail.load(); }
kiv::IStringManager* StringManager() noexcept { return stringManager.load(); }
kiv::IWideStringManager* WideStringManager() noexcept { return wideStringManager.load(); }
kiv::IByteDynArrayManager* ByteDynArrayManager() noexcept { return byteDynArrayManager.load(); }
int32_t DefaultServerPort() noexcept { return defaultServerPort.load(); }

}  // namespace adt
