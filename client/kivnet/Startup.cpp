/*
 * Does the work of the library's exports: start-up on the host's heap, creation of sessions, and
 * naming of objects. Initialize comes first, because it raises the flag without which
 * CreateKivoraSession builds nothing. The session class is reached through a registered factory,
 * so this code needs no knowledge of it. Failures end here as log lines and as null or false
 * results instead of exceptions thrown into the host.
 */
#include "kivnet/Startup.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "kivnet/adt/core/DecimalText.h"
#include "kivnet/adt/hooks/FailureHooks.h"
#include "kivnet/adt/logs/CrashHandler.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "rtl/intf/net/ExpMM_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

namespace {

std::atomic<bool> g_started{false};
// The manager of the first start-up. The static objects live on it for good, so its blocks are
// live as long as the process: a later start-up may not bring another.
std::atomic<kiv::IMemoryManager*> g_hostManager{nullptr};
std::atomic<SessionFactory> g_sessionFactory{nullptr};

// Throws the captured exception again to learn its type, which lets callers use one catch-all
// handler. If composing the line fails in turn, the outer handler logs the bare operation name,
// which needs no string to be built.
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

void FormatDoubleThroughHost(double value, adt::String& out) {
    kiv::IStringManager* strings = adt::StringManager();
    ADT_CHECK(strings != nullptr);
    std::string text;
    strings->FloatToString(text, value);
    out = strings->ToPChar(text);
    // The host's manager made the text, so the same manager clears it, and only after the
    // assignment has read through the pointer from ToPChar.
    strings->Clear(text);
}

int32_t Initialize(kiv::IMemoryManager* memoryManager, const char* logFileNameTemplate, int32_t logTail,
                   kiv::IHostInfo* hostInfo) noexcept {
    kiv::IMemoryManager* first = nullptr;
    // On failure the exchange writes the stored manager into first. A repeated call with the same
    // manager therefore passes both branches silently, and only a different one is logged.
    if (g_hostManager.compare_exchange_strong(first, memoryManager))
        adt::SetHeapMemoryManager(memoryManager);
    else if (first != memoryManager)
        adt::LogWrite(adt::kLogError,
                      "Initialize_5_2_156: another memory manager refused, the first one's blocks are live");
    try {
        adt::StartStaticObjects();
    } catch (...) {
        LogFailure("Initialize_5_2_156: static objects", std::current_exception());
        // The answer is the same 0 as on success; the difference is that this call does not raise
        // g_started.
        return 0;
    }
    adt::SetHostInfo(hostInfo);
    adt::SetLogFileNameTemplate(logFileNameTemplate);
    adt::SetLogTail(logTail);
    adt::InstallCrashHandler();
    adt::SetNumberTextHook(&FormatDoubleThroughHost);
    // Raised last, so a true value means that the heap, the static objects and the hooks are in
    // place.
    g_started.store(true);
    return 0;
}

kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** session, const kiv::TSessionParams* params) noexcept {
    if (!session) return nullptr;
    *session = nullptr;
    if (!params || params->size != static_cast<int32_t>(sizeof(kiv::TSessionParams))) return nullptr;
    // Kept before the factory runs, because the Session constructor takes its port from
    // DefaultServerPort() and not from the record.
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
        // The interface has virtual methods, so typeid looks at the object itself and names its
        // most derived class, whichever interface obj points to.
        const char* mangled = typeid(*obj).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        const char* name = status == 0 && demangled ? demangled : mangled;
        // Spelt as the host's run time spells a type: the word class, a blank and the name.
        static constexpr char kWord[] = "class ";
        // The prefix is cut first, then the name, so limit - word cannot go below zero. For
        // kivnet::Session a bufferSize of 10 gives limit 9, word 6 and length 3, hence "class
        // kiv"; a bufferSize of 4 gives "cla".
        const size_t limit = static_cast<size_t>(bufferSize - 1);
        const size_t word = std::min(sizeof kWord - 1, limit);
        std::memcpy(buffer, kWord, word);
        const size_t length = std::min(std::strlen(name), limit - word);
        std::memcpy(buffer + word, name, length);
        buffer[word + length] = '\0';
        // Freed only after the copy, since name may point into it; when demangling failed the
        // pointer is null, which free accepts.
        std::free(demangled);
        return true;
    } catch (...) {
        return false;
    }
}

void SetSessionFactory(SessionFactory factory) noexcept { g_sessionFactory.store(factory); }

}  // namespace kivnet
