// The connection's socket stream that also counts its traffic: every byte sent or received adds
// to the performance log's sent and received counters.
#pragma once

#include <cstdint>

#include "kivnet/adt/net/Socket.h"

namespace kivnet {

class TrafficStream final : public adt::SocketStream {
public:
    uint32_t Read(void* dest, uint32_t n) override;
    void Write(const void* data, uint32_t n) override;
    void WriteItems(const adt::WriteItem* pieces, uint32_t count) override;
};

}  // namespace kivnet
