// Stand-ins for the network library with some of its exports missing, for the binding's test:
// KIVNET_NO_EXPORTS exports nothing, KIVNET_NO_SESSION only the start-up, and the full form all
// three, answering one static session object and counting the calls. (Not a .cpp: every .cpp of
// the test tree is a test program.)
#include <cstring>

#include "../../support/NullSessionOperations.h"
#include "rtl/intf/net/kivnet_intf.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef KIVNET_NO_EXPORTS

extern "C" {
__attribute__((visibility("default"))) int32_t initializeCalls = 0;
__attribute__((visibility("default"))) int32_t sessionCalls = 0;
__attribute__((visibility("default"))) int32_t sessionRefs = 0;
__attribute__((visibility("default"))) char logTemplate[300] = {};
}

STANDIN_EXPORT int32_t Initialize_5_2_156(kiv::IMemoryManager*, const char* logFileNameTemplate, int32_t,
                                          kiv::IHostInfo*) noexcept {
    ++initializeCalls;
    std::strncpy(logTemplate, logFileNameTemplate, sizeof logTemplate - 1);
    return 0;
}

#ifndef KIVNET_NO_SESSION

namespace {
class CountedSession : public kiv::IKivoraSession {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++sessionRefs); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--sessionRefs); }
};
class StandInSession final : public kivtest::NullSessionOperations<CountedSession> {};
StandInSession session;
}  // namespace

STANDIN_EXPORT kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** out,
                                                        const kiv::TSessionParams*) noexcept {
    ++sessionCalls;
    session.AddRef();
    *out = &session;
    return &session;
}

STANDIN_EXPORT bool TryGetClassName(kiv::IUnknown*, char*, int32_t) noexcept { return false; }

#endif
#endif
