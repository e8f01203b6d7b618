// An input stream over bytes held in memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/intf/net/Streams_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivtest {

class TBytesInput : public kiv::TImplements<kiv::TInterfacedObject, kiv::IInputStream> {
public:
    explicit TBytesInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) noexcept override {
        // Gives what is left when less than count remains, then 0 at the end: with 5 bytes held,
        // reads of 4 return 4, 1 and 0.
        const size_t n = std::min(bytes_.size() - at_, static_cast<size_t>(count));
        // An empty vector may have a null data pointer, which memcpy must not get even for 0
        // bytes.
        if (n) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    void Close() noexcept override {}

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace kivtest
