// A request whose result is taken part by part: every result part the receiving thread hands it
// becomes a separate input stream (ChunkBuffer) that the host takes, one at a time and oldest
// first, while more parts arrive. The request's own result stays empty.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/Streams_intf.h"

namespace kivnet {

// One received part: its bytes, its link in the request's list, and the host's stream over it.
// Its count is 0 while it waits in the list; the last Release of a handed-out chunk frees it.
class ChunkBuffer final : public adt::MemoryBuffer, public adt::ListItem, public kiv::IInputStream {
public:
    ChunkBuffer() noexcept = default;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // Copies min(count, bytes left) from the read position; 0 at the end.
    int32_t Read(void* buffer, int32_t count) noexcept override;
    void Close() noexcept override {}

private:
    std::atomic<int32_t> count_{0};
    uint32_t readPosition_ = 0;
};

class ChunkRequest : public AssyncRequest {
public:
    // A part with bytes is kept as a chunk and the request's event is signalled; an empty part
    // is ignored.
    void ProcessChunck(const void* data, uint32_t size) override;
    bool HasChunk() override;
    // The oldest chunk, with one reference for the caller; nil when none waits.
    kiv::IInputStream* GetChunk() override;

protected:
    // Chunks nobody took are freed with the request.
    ~ChunkRequest() override;

private:
    adt::List chunks_;
};

}  // namespace kivnet
