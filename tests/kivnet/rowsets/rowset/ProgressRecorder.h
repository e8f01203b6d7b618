// The host's progress of a rowset's packing or description: each call is kept, and the answer is
// true until the row index given.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

struct StopAt final : kiv::IGetPackedRowsCallback {
    explicit StopAt(int32_t row) : stop(row) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool Progress(int32_t index, int32_t total) noexcept override {
        calls.emplace_back(index, total);
        return index != stop;
    }
    int32_t stop;
    std::vector<std::pair<int32_t, int32_t>> calls;
};

}  // namespace kivtest
