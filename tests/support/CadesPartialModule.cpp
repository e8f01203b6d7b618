// A CAdES module that lacks CadesFreeBlob and CadesVerifyDetachedMessage, for the look-up steps of
// the executor's CAdES operations; its functions are never reached.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) bool CadesSignMessage(const void*, bool, uint32_t, const uint8_t* const*,
                                                             const uint32_t*, void**) {
    return false;
}
__attribute__((visibility("default"))) bool CadesVerifyMessage(const void*, uint32_t, const uint8_t*, uint32_t, void**,
                                                               void**) {
    return false;
}
__attribute__((visibility("default"))) bool CadesFreeVerificationInfo(void*) { return true; }
}
