// The library's entry points, looked up by name by the host's binding. Nothing throws out of them.
#include <cstring>
#include <string>

#include "velmora/Heap.h"
#include "velmora/Log.h"
#include "velmora/Objects.h"
#include "velmora/Runtime.h"

#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

VELMORA_EXPORT int32_t Initialize_5_2_15(kiv::IMemoryManager* memoryManager, const char* logFileNameTemplate,
                                         int32_t logTail, kiv::IHostUtils* hostUtils) noexcept {
    try {
        velmora::SetMemoryManager(memoryManager);
        velmora::SetLogFile(logFileNameTemplate ? logFileNameTemplate : "", logTail);
        velmora::SetHostUtils(hostUtils);
        velmora::Log(std::string("started, QJSEngine ") + qVersion());
        return 1;
    } catch (...) {
        return 0;
    }
}

VELMORA_EXPORT void CreateJSRuntime(kiv::IScriptRuntime** runtime) noexcept {
    if (!runtime) return;
    try {
        *runtime = new velmora::TScriptRuntime;
        (*runtime)->AddRef();
    } catch (...) {
        *runtime = nullptr;
    }
}

VELMORA_EXPORT bool TryGetClassName(kiv::IUnknown* object, char* buffer, int32_t bufferSize) noexcept {
    velmora::TOwnObject* own = velmora::OwnObjectOf(object);
    if (!own || !buffer || bufferSize <= 0) return false;
    const char* name = own->ClassName();
    const size_t n = std::min(std::strlen(name), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    return true;
}

// The engine has no debugger: the trap object is accepted and nothing is done with it.
VELMORA_EXPORT void SetDebugTrapObject(kiv::IUnknown*) noexcept {}
