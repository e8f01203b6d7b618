#include "kivnet/Startup.h"

#include "kivnet/Heap.h"
#include "kivnet/StaticObjects.h"
#include "kivnet/adt/CrashHandler.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/StringBuilder.h"
#include "rtl/intf/ExpMM_intf.h"
#include "rtl/intf/kivnet_intf.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>

namespace kivnet {

namespace {

constexpr size_t kLogTemplateLength = 260;

std::atomic<kiv::IHostInfo*> g_hostInfo{nullptr};
char g_logTemplate[kLogTemplateLength + 1];
std::atomic<int32_t> g_logTail{0};
std::atomic<bool> g_started{false};

std::atomic<kiv::IStringManager*> g_stringManager{nullptr};
std::atomic<kiv::IWideStringManager*> g_wideStringManager{nullptr};
std::atomic<kiv::IByteDynArrayManager*> g_byteDynArrayManager{nullptr};
std::atomic<int32_t> g_defaultServerPort{0};

std::atomic<SessionFactory> g_sessionFactory{nullptr};

// The library keeps every manager it was given for its whole life: a session may still use the
// one it started with.
template <class Manager>
void Keep(std::atomic<Manager*>& slot, const kiv::ComPtr<Manager>& manager) {
    if (manager) manager->AddRef();
    slot.store(manager.Get());
}

void LogFailure(const char* operation, std::exception_ptr failure) noexcept {
    try {
        adt::StringBuilder line;
        line.Append(operation).Append(": ");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            line.Append(e.what());
        } catch (...) {
            line.Append("unknown exception");
        }
        adt::LogWrite(adt::kLogError, std::string_view(line.c_str(), line.Length()));
    } catch (...) {
        adt::LogWrite(adt::kLogError, operation);
    }
}

void KeepLogTemplate(const char* logFileNameTemplate) noexcept {
    size_t length = 0;
    if (logFileNameTemplate)
        while (length < kLogTemplateLength && logFileNameTemplate[length]) ++length;
    if (length > 0) std::memcpy(g_logTemplate, logFileNameTemplate, length);
    // "client.log" and "client.txt" lose their extension; ".log" alone stays.
    if (length > 4 && g_logTemplate[length - 4] == '.') length -= 4;
    g_logTemplate[length] = '\0';
}

}  // namespace

int32_t Initialize(kiv::IMemoryManager* memoryManager, const char* logFileNameTemplate, int32_t logTail,
                   kiv::IHostInfo* hostInfo) noexcept {
    adt::SetHeapMemoryManager(memoryManager);
    try {
        adt::StartStaticObjects();
    } catch (...) {
        LogFailure("Initialize_5_2_156: static objects", std::current_exception());
        return 0;
    }
    g_hostInfo.store(hostInfo);
    KeepLogTemplate(logFileNameTemplate);
    g_logTail.store(logTail);
    adt::InstallCrashHandler();
    g_started.store(true);
    return 0;
}

kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** session, const kiv::TSessionParams* params) noexcept {
    if (!session) return nullptr;
    *session = nullptr;
    if (!params || params->size != static_cast<int32_t>(sizeof(kiv::TSessionParams))) return nullptr;
    Keep(g_stringManager, params->string_manager);
    g_defaultServerPort.store(params->defaultServerPort);
    Keep(g_wideStringManager, params->wide_string_manager);
    Keep(g_byteDynArrayManager, params->byteDynArrayManager);
    if (!g_started.load()) return nullptr;
    try {
        SessionFactory factory = g_sessionFactory.load();
        *session = factory ? factory(*params) : nullptr;
        if (!*session) adt::LogWrite(adt::kLogError, "CreateKivoraSession: no session was built");
    } catch (...) {
        LogFailure("CreateKivoraSession", std::current_exception());
    }
    return *session;
}

bool TryGetClassName(kiv::IUnknown* obj, char* buffer, int32_t bufferSize) noexcept {
    if (!obj || !buffer || bufferSize < 1) return false;
    try {
        const char* mangled = typeid(*obj).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        const char* name = status == 0 && demangled ? demangled : mangled;
        const size_t length = std::min(std::strlen(name), static_cast<size_t>(bufferSize - 1));
        std::memcpy(buffer, name, length);
        buffer[length] = '\0';
        std::free(demangled);
        return true;
    } catch (...) {
        return false;
    }
}

void SetSessionFactory(SessionFactory factory) noexcept { g_sessionFactory.store(factory); }

kiv::IHostInfo* HostInfo() noexcept { return g_hostInfo.load(); }
const char* LogFileNameTemplate() noexcept { return g_logTemplate; }
int32_t LogTail() noexcept { return g_logTail.load(); }
kiv::IStringManager* StringManager() noexcept { return g_stringManager.load(); }
kiv::IWideStringManager* WideStringManager() noexcept { return g_wideStringManager.load(); }
kiv::IByteDynArrayManager* ByteDynArrayManager() noexcept { return g_byteDynArrayManager.load(); }
int32_t DefaultServerPort() noexcept { return g_defaultServerPort.load(); }

}  // namespace kivnet
