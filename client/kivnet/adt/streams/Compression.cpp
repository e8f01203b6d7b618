#include "kivnet/adt/streams/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {
namespace {

constexpr int kWindowBits = 15;  // the zlib format: header and Adler-32 trailer
constexpr int kMemoryLevel = 8;
constexpr uint32_t kBlockStart = 16384;

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return HeapHookAlloc(size_t{items} * size);
}

void ZlibFree(voidpf, voidpf block) { HeapHookFree(block); }

// A zeroed stream state on the library heap whose zlib memory comes from the heap too.
z_stream* NewStreamState() {
    auto* zs = static_cast<z_stream*>(HeapNewZeroed(1, sizeof(z_stream)));
    zs->zalloc = ZlibAlloc;
    zs->zfree = ZlibFree;
    zs->opaque = Z_NULL;
    return zs;
}

void StartDeflate(z_stream* zs, int level) {
    CheckZlibResult(deflateInit2(zs, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY));
}

}  // namespace

void CheckZlibResult(int code) {
    if (code >= 0) return;
    switch (code) {
        case Z_ERRNO: throw IOException("zlib errno");
        case Z_STREAM_ERROR: throw IOException("zlib invalid stream state");
        case Z_DATA_ERROR: throw IOException("zlib data error");
        case Z_MEM_ERROR: throw IOException("zlib out of memory");
        case Z_BUF_ERROR: throw IOException("zlib buffer error");
        case Z_VERSION_ERROR: throw IOException("zlib wrong version");
        default: throw IOException("Unknown zlib error");
    }
}

// --- CompressionStream ---

CompressionStream::CompressionStream(OutputStream& target, uint32_t chunkLength, int level)
    : target_(&target), zs_(nullptr) {
    ADT_ASSERT(chunkLength > 0);
    chunk_.SetSize(chunkLength);
    zs_ = NewStreamState();
    try {
        StartDeflate(zs_, level);
    } catch (...) {
        HeapDelete(zs_);
        throw;
    }
}

CompressionStream::~CompressionStream() {
    deflateEnd(zs_);
    HeapDelete(zs_);
}

void CompressionStream::Write(const void* data, uint32_t n) {
    if (n == 0) return;
    zs_->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zs_->avail_in = n;
    Deflate(Z_NO_FLUSH);
}

void CompressionStream::Flush() {
    Deflate(Z_FINISH);
    target_->Flush();
}

// Deflate stops when its input is taken and output space is left (or, finishing, at the stream's
// end). Its "no progress possible" answer only means that nothing was left to do.
void CompressionStream::Deflate(int flush) {
    while (true) {
        zs_->next_out = chunk_.Data();
        zs_->avail_out = chunk_.Size();
        const int result = deflate(zs_, flush);
        if (result == Z_BUF_ERROR) return;
        if (result == Z_MEM_ERROR) ThrowBadAlloc();
        CheckZlibResult(result);
        const uint32_t produced = chunk_.Size() - zs_->avail_out;
        if (produced > 0) target_->Write(chunk_.Data(), produced);
        if (result == Z_STREAM_END) return;
        if (flush != Z_FINISH && zs_->avail_out >= 6) return;
    }
}

// --- CompressionMemoryStream ---

CompressionMemoryStream::CompressionMemoryStream(const MemoryBuffer& source) : finished_(source.Size() == 0) {
    if (finished_) return;
    zs_ = NewStreamState();
    try {
        CheckZlibResult(inflateInit2(zs_, kWindowBits));
    } catch (...) {
        HeapDelete(zs_);
        throw;
    }
    zs_->next_in = source.Data();
    zs_->avail_in = source.Size();
}

CompressionMemoryStream::~CompressionMemoryStream() {
    if (!zs_) return;
    inflateEnd(zs_);
    HeapDelete(zs_);
}

// Returns 0 only at the end of the compressed stream: a stream cut short fails with "zlib buffer
// error" once its input is used up, instead of ending quietly.
uint32_t CompressionMemoryStream::Read(void* dest, uint32_t n) {
    if (finished_ || n == 0) return 0;
    zs_->next_out = static_cast<Bytef*>(dest);
    zs_->avail_out = n;
    do {
        const int result = inflate(zs_, Z_SYNC_FLUSH);
        // A preset dictionary is never used by the peer: such a header is damaged data.
        if (result == Z_NEED_DICT) CheckZlibResult(Z_DATA_ERROR);
        CheckZlibResult(result);
        if (result == Z_STREAM_END) finished_ = true;
    } while (!finished_ && zs_->avail_out > 0 && (zs_->avail_in > 0 || zs_->avail_out == n));
    return n - zs_->avail_out;
}

// --- CompressedMemoryTaggedWriter ---

CompressedMemoryTaggedWriter::CompressedMemoryTaggedWriter() : TaggedWriter(4096), zs_(NewStreamState()) {}

CompressedMemoryTaggedWriter::~CompressedMemoryTaggedWriter() {
    if (started_) deflateEnd(zs_);
    HeapDelete(zs_);
    HeapDelete(block_);
}

void CompressedMemoryTaggedWriter::Start() {
    total_ = 0;
    compressedSize_ = 0;
    if (capacity_ < kBlockStart) {
        HeapDelete(block_);
        block_ = nullptr;
        capacity_ = 0;
        block_ = static_cast<uint8_t*>(HeapNew(kBlockStart));
        capacity_ = kBlockStart;
    }
    StartDeflate(zs_, kDefaultDeflateLevel);
    zs_->next_out = block_;
    zs_->avail_out = capacity_;
    started_ = true;
}

// The block grows to twice its capacity plus 16 KiB, keeping its content; deflate goes on behind
// what it wrote.
void CompressedMemoryTaggedWriter::GrowBlock() {
    const uint32_t used = capacity_ - zs_->avail_out;
    const uint64_t wanted = 2 * uint64_t{capacity_} + kBlockStart;
    if (wanted > UINT32_MAX) ThrowBadAlloc();
    block_ = static_cast<uint8_t*>(HeapRenew(block_, static_cast<size_t>(wanted)));
    capacity_ = static_cast<uint32_t>(wanted);
    zs_->next_out = block_ + used;
    zs_->avail_out = capacity_ - used;
}

void CompressedMemoryTaggedWriter::WriteData(const void* data, uint32_t n) {
    if (n == 0) return;
    if (!started_) Start();
    zs_->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zs_->avail_in = n;
    while (zs_->avail_in > 0) {
        if (zs_->avail_out == 0) GrowBlock();
        const int result = deflate(zs_, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR) ThrowBadAlloc();
        CheckZlibResult(result);
    }
    total_ += n;
}

// Without a started stream there is nothing new: the last finished stream (none: empty) stays, so
// a Finish before WriteTagged loses nothing.
void CompressedMemoryTaggedWriter::Finish() {
    Flush();
    if (!started_) return;
    while (true) {
        if (zs_->avail_out == 0) GrowBlock();
        const int result = deflate(zs_, Z_FINISH);
        if (result == Z_STREAM_END) break;
        if (result == Z_MEM_ERROR) ThrowBadAlloc();
        CheckZlibResult(result);
    }
    compressedSize_ = capacity_ - zs_->avail_out;
    deflateEnd(zs_);
    started_ = false;
}

void CompressedMemoryTaggedWriter::WriteTagged(uint8_t tag, TaggedWriter& writer) {
    Finish();
    writer.WriteTag(tag, block_, compressedSize_);
}

}  // namespace adt
