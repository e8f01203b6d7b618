/*
 * Supplies the default behaviour of the abstract streams and the two streams that work on a
 * MemoryBuffer. The defaults are built on the virtual Read and Write, so a derived stream
 * overrides them only when it can do better. The memory streams hold a plain pointer to their
 * buffer, which must outlive them.
 */
#include "kivnet/adt/streams/Streams.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace adt {

// The default for a stream that cannot tell; the end of the data is signalled by Read giving 0,
// not by this.
uint32_t InputStream::Available() { return 0; }

void InputStream::Skip(uint32_t n) {
    char scratch[1024];
    uint32_t consumed = 0;
    while (consumed < n) {
        const uint32_t got = Read(scratch, std::min<uint32_t>(n - consumed, sizeof scratch));
        // An early end is not reported, so the caller learns of it only from its next Read.
        if (got == 0) return;
        consumed += got;
    }
}

void OutputStream::WriteItems(const WriteItem* pieces, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Write(pieces[i].data, pieces[i].length);
}

uint32_t SeekableInputStream::GetSize32() {
    const uint64_t size = GetSize();
    if (size > UINT32_MAX) {
        StringBuilder text;
        text.Append("size too big ").AppendUInt64(size);
        throw Exception(text.c_str());
    }
    return static_cast<uint32_t>(size);
}

void MemoryOutputStream::Write(const void* data, uint32_t n) { target_->Append(data, n); }

// The source holds at most 4 GiB - 1 bytes, so the remainder always fits the 32-bit count.
uint32_t SeekableMemoryInputStream::Read(void* dest, uint32_t n) {
    // The size is asked anew on each call, so bytes appended to the buffer later can still be
    // read. Testing the position first keeps the subtraction below from wrapping; with size 10,
    // position 8 and n 5, 2 bytes are copied.
    const uint64_t size = source_->Size();
    if (position_ >= size) return 0;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(n, size - position_));
    if (count > 0) std::memcpy(dest, source_->Data() + position_, count);
    position_ += count;
    return count;
}

uint64_t SeekableMemoryInputStream::GetSize() { return source_->Size(); }

void SeekableMemoryInputStream::SeekToEnd() { position_ = source_->Size(); }

}  // namespace adt
