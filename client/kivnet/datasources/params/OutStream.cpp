/*
 * Collects the bytes a callback writes; an exception thrown while the buffer grows becomes a false
 * result, since it must not leave a noexcept method.
 */
#include "kivnet/datasources/params/OutStream.h"

#include <exception>

namespace kivnet {

kiv::HRESULT OutStream::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t OutStream::AddRef() noexcept { return ++count_; }

uint32_t OutStream::Release() noexcept {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

bool OutStream::Write(const void* data, int32_t size) noexcept {
    // Tested before the pointer, so a null pointer with size 0 succeeds.
    if (size <= 0) return true;
    if (!data) return false;
    try {
        bytes_.Append(data, static_cast<uint32_t>(size));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace kivnet
