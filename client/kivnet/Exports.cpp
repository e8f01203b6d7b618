// The network library's only exports. Everything else of the library stays hidden; the host finds
// these three by name and calls them as kivnet_intf.h declares them.
#include <type_traits>

#include "kivnet/Startup.h"
#include "rtl/intf/net/kivnet_intf.h"

#define KIVNET_EXPORT extern "C" __attribute__((visibility("default")))

KIVNET_EXPORT int32_t Initialize_5_2_156(kiv::IMemoryManager* memoryManager, const char* logFileNameTemplate,
                                         int32_t logTail, kiv::IHostInfo* hostInfo) noexcept {
    return kivnet::Initialize(memoryManager, logFileNameTemplate, logTail, hostInfo);
}

KIVNET_EXPORT kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** session,
                                                       const kiv::TSessionParams* params) noexcept {
    return kivnet::CreateKivoraSession(session, params);
}

KIVNET_EXPORT bool TryGetClassName(kiv::IUnknown* obj, char* buffer, int32_t bufferSize) noexcept {
    return kivnet::TryGetClassName(obj, buffer, bufferSize);
}

static_assert(std::is_same_v<decltype(&Initialize_5_2_156), kiv::TInitializeProc>);
static_assert(std::is_same_v<decltype(&CreateKivoraSession), kiv::TCreateKivoraSessionProc>);
static_assert(std::is_same_v<decltype(&TryGetClassName), kiv::TTryGetClassNameProc>);
