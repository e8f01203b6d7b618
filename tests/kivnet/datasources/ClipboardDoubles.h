// A host clipboard for the tests: the bytes kept under each format number.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "rtl/intf/kivnet_intf.h"

namespace kivtest {

// Answers a reader from the map below: GetData hands out a pointer straight into the stored
// vector, so the bytes stay valid only until that entry is changed or erased. No references are
// counted, so the test that made the object owns it.
class FakeClipboard final : public kiv::IClipboardReader {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetData(int32_t format, const uint8_t** data, int32_t& size) noexcept override {
        const auto found = formats.find(format);
        // An entry with no bytes answers just like an absent format.
        if (found == formats.end() || found->second.empty()) {
            *data = nullptr;
            size = 0;
            return;
        }
        *data = found->second.data();
        size = static_cast<int32_t>(found->second.size());
    }

    std::map<int32_t, std::vector<uint8_t>> formats;
};

}  // namespace kivtest
