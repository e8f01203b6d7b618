// The parameter chunks still to be sent, in order, for all requests. A chunk either carries its
// bytes (empty: no chunk follows for its request) or also the host's chunk source from which the
// chunk after it is taken when it goes out. Guarded by the queue lock.
#pragma once

#include <cstdint>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
class IError;
}

namespace kivnet {

class ChunkedRequestParam : public adt::ListItem {
public:
    explicit ChunkedRequestParam(uint32_t wireNumber) noexcept : wireNumber_(wireNumber) {}

    // The source's next chunk for the request: an item with its bytes that holds the source, or
    // an item without bytes and without source (no chunk follows, or the source failed: then its
    // error is in *error). Nil for a nil source.
    static ChunkedRequestParam* FromContainer(uint32_t wireNumber, kiv::IChunkContainer* source, kiv::IError** error);

    uint32_t WireNumber() const noexcept { return wireNumber_; }
    adt::MemoryBuffer& Bytes() noexcept { return bytes_; }
    kiv::IChunkContainer* Source() const noexcept { return source_.Get(); }
    // Once the chunk after it is taken, an item no longer needs its source.
    void DropSource() noexcept { source_.Reset(); }

private:
    uint32_t wireNumber_;
    adt::MemoryBuffer bytes_;
    kiv::ComPtr<kiv::IChunkContainer> source_;
};

class ChunkQueue {
public:
    ChunkQueue() noexcept = default;
    ChunkQueue(const ChunkQueue&) = delete;
    ChunkQueue& operator=(const ChunkQueue&) = delete;

    // At the tail; the queue owns the item.
    void Add(ChunkedRequestParam* item);
    // The next item to write on the route (kAnyRoute: any), owned by the caller, or nil. A
    // source-fed item first has the chunk after it queued at the tail; when its source fails, the
    // request fails with "Запрос прерван" and nil is answered.
    ChunkedRequestParam* Get(uint32_t route = kAnyRoute);
    // Whether an item waits to be written on the route.
    bool HasFor(uint32_t route) const;
    // Deletes every item of the request; true when there was one.
    bool Remove(uint32_t wireNumber);
    void Clear();
    explicit operator bool() const noexcept { return !list_.IsEmpty(); }
    int32_t Count() const noexcept { return count_; }

private:
    ChunkedRequestParam* FirstFor(uint32_t route) const;

    adt::List list_;
    int32_t count_ = 0;
};

ChunkQueue& Chunks();

}  // namespace kivnet
