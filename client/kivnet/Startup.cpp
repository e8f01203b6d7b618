#include "kivnet/Startup.h"

#include "kivnet/adt/CrashHandler.h"
#include "kivnet/adt/Heap.h"
#include "kivnet/adt/LibraryValues.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/StaticObjects.h"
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

std::atomic<bool> g_started{false};
std::atomic<SessionFactory> g_sessionFactory{nullptr};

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
    adt::SetHostInfo(hostInfo);
    adt::SetLogFileNameTemplate(logFileNameTemplate);
    adt::SetLogTail(logTail);
    adt::InstallCrashHandler();
    g_started.store(true);
    return 0;
}

kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** session, const kiv::TSessionParams* params) noexcept {
    if (!session) return nullptr;
    *session = nullptr;
    if (!params || params->size != static_cast<int32_t>(sizeof(kiv::TSessionParams))) return nullptr;
    adt::SetSessionManagers(params->string_manager.Get(), params->wide_string_manager.Get(),
                            params->byteDynArrayManager.Get());
    adt::SetDefaultServerPort(params->defaultServerPort);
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

}  // namespace kivnet
