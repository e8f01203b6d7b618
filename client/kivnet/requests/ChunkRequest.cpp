/*
 * Turns every non-empty part from the receiving thread into a ChunkBuffer of its own, appends it
 * to a list under the request data lock and signals the event. The taking side unlinks the head of
 * that list, and from then on the reference count alone decides how long the chunk lives.
 */
#include "kivnet/requests/ChunkRequest.h"

#include <algorithm>
#include <cstring>

#include "kivnet/requests/RequestLocks.h"

namespace kivnet {

kiv::HRESULT ChunkBuffer::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t ChunkBuffer::AddRef() noexcept { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }

uint32_t ChunkBuffer::Release() noexcept {
    const int32_t left = count_.fetch_sub(1) - 1;
    // A waiting chunk has count 0 and GetChunk raises it to 1, so the taker's single Release frees
    // it.
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

int32_t ChunkBuffer::Read(void* buffer, int32_t count) noexcept {
    // Checked before the subtraction below, which would wrap otherwise. With 10 bytes, position 8
    // and count 5, 2 bytes are copied.
    if (count <= 0 || readPosition_ >= Size()) return 0;
    const uint32_t n = std::min(static_cast<uint32_t>(count), Size() - readPosition_);
    std::memcpy(buffer, Data() + readPosition_, n);
    readPosition_ += n;
    return static_cast<int32_t>(n);
}

ChunkRequest::~ChunkRequest() {
    adt::MutexLock lock(RequestDataLock(), "ChunkRequest::~ChunkRequest");
    chunks_.DeleteAll();
}

void ChunkRequest::ProcessChunck(const void* data, uint32_t size) {
    if (size == 0) return;
    AddReceivedBytes(size);
    auto* chunk = new ChunkBuffer;
    chunk->Reserve(size);
    chunk->Assign(data, size);
    {
        adt::MutexLock lock(RequestDataLock(), "ChunkRequest::ProcessChunck");
        chunks_.AddLast(chunk);
    }
    // Signalled once the chunk is linked and the lock left, so whoever wakes finds it.
    Event().SignalNews();
}

bool ChunkRequest::HasChunk() {
    adt::MutexLock lock(RequestDataLock(), "ChunkRequest::HasChunk");
    return !chunks_.IsEmpty();
}

kiv::IInputStream* ChunkRequest::GetChunk() {
    adt::MutexLock lock(RequestDataLock(), "ChunkRequest::GetChunk");
    auto* chunk = static_cast<ChunkBuffer*>(chunks_.First());
    if (!chunk) return nullptr;
    chunks_.Remove(chunk);
    chunk->AddRef();
    return chunk;
}

}  // namespace kivnet
