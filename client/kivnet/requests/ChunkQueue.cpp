/*
 * Feeds chunked request parameters to the sending threads, reading one chunk ahead from the host's
 * source. FromContainer turns the source's next chunk into an item; Get hands out the first item
 * that fits the route and queues its successor, until an item without a source ends the chain. An
 * item knows only its wire number, so its route is found through the request in the awaiting
 * queue. The queue owns its items until Get hands them out.
 */
#include "kivnet/requests/ChunkQueue.h"

#include "kivnet/Startup.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

adt::StaticObject<ChunkQueue> g_chunks(adt::StaticOrder::ChunkQueue);

// A chunk goes on the connection its request went on; one whose request is gone may go anywhere.
bool OnRoute(const ChunkedRequestParam& item, uint32_t route) {
    if (route == kAnyRoute) return true;
    const Request* request = AwaitingQueue().Get(item.WireNumber());
    return !request || RouteTakes(route, request->Route());
}

}  // namespace

ChunkQueue& Chunks() { return *g_chunks; }

ChunkedRequestParam* ChunkedRequestParam::FromContainer(uint32_t wireNumber, kiv::IChunkContainer* source,
                                                        kiv::IError** error) {
    if (!source) return nullptr;
    auto* item = new ChunkedRequestParam(wireNumber);
    std::vector<uint8_t> bytes;
    const bool more = source->NextChunk(bytes, error);
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    // An empty array counts like the end of the source: in either case the item keeps no source,
    // so Get will not ask for another chunk.
    if (more && !(error && *error) && arrays) {
        const uint8_t* data = arrays->GetBytes(bytes);
        const int32_t size = arrays->GetLength(bytes);
        if (data && size > 0) {
            item->bytes_.Assign(data, static_cast<uint32_t>(size));
            item->source_ = kiv::ComPtr<kiv::IChunkContainer>(source);
        }
    }
    // The array belongs to the host's manager, which clears it whether or not its bytes were used.
    if (arrays) arrays->Clear(bytes);
    return item;
}

void ChunkQueue::Add(ChunkedRequestParam* item) {
    adt::MutexLock lock(QueueLock(), "ChunkQueue::Add");
    list_.AddLast(item);
    ++count_;
}

// Takes no lock; HasFor and Get call it with the queue lock held.
ChunkedRequestParam* ChunkQueue::FirstFor(uint32_t route) const {
    auto* item = static_cast<ChunkedRequestParam*>(list_.First());
    while (item && !OnRoute(*item, route)) item = static_cast<ChunkedRequestParam*>(item->Next());
    return item;
}

bool ChunkQueue::HasFor(uint32_t route) const {
    adt::MutexLock lock(QueueLock(), "ChunkQueue::operator bool");
    return FirstFor(route) != nullptr;
}

ChunkedRequestParam* ChunkQueue::Get(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "ChunkQueue::Add");
    ChunkedRequestParam* item = FirstFor(route);
    if (!item) return nullptr;
    list_.Remove(item);
    // An item without a source has no successor, so the count falls. A source with chunks A and B
    // gives three items: A and B each leave a successor and the count at 1, then the empty last
    // item brings it to 0.
    if (!item->Source()) {
        --count_;
        return item;
    }
    kiv::IError* error = nullptr;
    // The host's source is called here with the queue lock held.
    ChunkedRequestParam* next = ChunkedRequestParam::FromContainer(item->WireNumber(), item->Source(), &error);
    // The source is let go before its request can end: after the end the host may free it.
    item->DropSource();
    if (error) {
        delete next;
        --count_;
        // Saved because the item is deleted before its request is looked up.
        const uint32_t number = item->WireNumber();
        delete item;
        // The request is handed the error when it still waits; otherwise nobody wants it and it is
        // released here.
        if (Request* request = AwaitingQueue().Get(number)) {
            request->FailByChunkError(error);
        } else {
            error->Release();
        }
        // Null here does not mean that the queue is empty: other items may still wait for this
        // route.
        return nullptr;
    }
    // The chunk after this one takes its place in the count.
    list_.AddLast(next);
    return item;
}

bool ChunkQueue::Remove(uint32_t wireNumber) {
    adt::MutexLock lock(QueueLock(), "ChunkQueue::Remove");
    bool removed = false;
    for (adt::ListItem* item = list_.First(); item;) {
        // Read before the item can be deleted, since the link lives in the item.
        adt::ListItem* next = item->Next();
        if (static_cast<ChunkedRequestParam*>(item)->WireNumber() == wireNumber) {
            list_.Remove(item);
            delete item;
            --count_;
            removed = true;
        }
        item = next;
    }
    return removed;
}

void ChunkQueue::Clear() {
    adt::MutexLock lock(QueueLock(), "ChunkQueue::Remove");
    list_.DeleteAll();
    count_ = 0;
}

}  // namespace kivnet
