#include "kivnet/auth/CheckSumEncoder.h"

#include "kivnet/Startup.h"

namespace kivnet {

kiv::HRESULT CheckSumEncoder::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t CheckSumEncoder::AddRef() noexcept { return ++refCount_; }

uint32_t CheckSumEncoder::Release() noexcept {
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

void CheckSumEncoder::HandOut(std::vector<uint8_t>& digest, const uint8_t* bytes, int32_t size) noexcept {
    if (kiv::IByteDynArrayManager* arrays = ByteDynArrayManager()) {
        arrays->Assign(digest, bytes, size);
        return;
    }
    digest.assign(bytes, bytes + size);
}

}  // namespace kivnet
