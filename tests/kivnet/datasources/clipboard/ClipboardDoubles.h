// A host clipboard for the tests: the bytes kept under each format number.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

// A host object the test owns: no interfaces by id, no counting.
template <class Interface>
class TestOwned : public Interface {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

class FakeClipboard final : public TestOwned<kiv::IClipboardReader> {
public:
    void GetData(int32_t format, const uint8_t** data, int32_t& size) noexcept override {
        const auto found = formats.find(format);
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

// The host's writer of one clipboard format: the pieces appended in order.
class ClipboardSink final : public TestOwned<kiv::IClipboardWriter> {
public:
    void Write(const uint8_t* data, int32_t size) noexcept override { bytes.insert(bytes.end(), data, data + size); }

    std::vector<uint8_t> bytes;
};

}  // namespace kivtest
