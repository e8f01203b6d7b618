// A library named libvelmora.so that is not the engine: built without the start-up entry point
// (VELMORA_NO_INIT), or as a decoy that must never be loaded (it would answer a runtime).
#include "rtl/script/velmora_intf.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT void CreateJSRuntime(kiv::IScriptRuntime** runtime) noexcept { *runtime = nullptr; }

#ifndef VELMORA_NO_INIT
STANDIN_EXPORT int32_t Initialize_5_2_15(kiv::IMemoryManager*, const char*, int32_t, kiv::IHostUtils*) noexcept {
    return 1;
}
#endif
