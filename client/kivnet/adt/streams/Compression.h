// Deflate and inflate in the zlib format (2-byte header, Adler-32 trailer; window 15, level 6
// unless the writer names another, memory level 8, default strategy) for request bodies and results. zlib takes its memory from the
// library heap. zlib failures raise adt::IOException with zlib's error named; a failed allocation
// raises the standard out-of-memory exception.
#pragma once

#include <cstdint>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/Streams.h"
#include "kivnet/adt/streams/TaggedStreams.h"

struct z_stream_s;

namespace adt {

// 0 and positive zlib codes return; negative ones raise adt::IOException ("zlib data error", ...).
void CheckZlibResult(int code);

// The level request bodies are deflated at.
inline constexpr int kDefaultDeflateLevel = 6;

// Deflates everything written to it and passes the compressed bytes on to the target.
class CompressionStream : public OutputStream {
public:
    explicit CompressionStream(OutputStream& target, uint32_t chunkLength = 16384, int level = kDefaultDeflateLevel);
    CompressionStream(const CompressionStream&) = delete;
    CompressionStream& operator=(const CompressionStream&) = delete;
    ~CompressionStream() override;

    void Write(const void* data, uint32_t n) override;
    // Ends the compressed stream and flushes the target.
    void Flush() override;

private:
    void Deflate(int flush);

    OutputStream* target_;
    MemoryBuffer chunk_;
    z_stream_s* zs_;
};

// Inflates compressed bytes held in a buffer (not owned; it must outlive the stream unchanged).
class CompressionMemoryStream : public InputStream {
public:
    explicit CompressionMemoryStream(const MemoryBuffer& source);
    CompressionMemoryStream(const CompressionMemoryStream&) = delete;
    CompressionMemoryStream& operator=(const CompressionMemoryStream&) = delete;
    ~CompressionMemoryStream() override;

    // Damaged data raises "zlib data error", cut data "zlib buffer error".
    uint32_t Read(void* dest, uint32_t n) override;

private:
    z_stream_s* zs_ = nullptr;
    bool finished_;
};

// A tag-stream writer whose whole output is deflated into a memory block, then written as one
// element of another tag stream. After WriteTagged the writer starts a new compressed stream.
class CompressedMemoryTaggedWriter : public TaggedWriter, public TaggedWritable {
public:
    CompressedMemoryTaggedWriter();
    ~CompressedMemoryTaggedWriter() override;

    void WriteData(const void* data, uint32_t n) override;
    // Flushes the staged bytes and ends the compressed stream; with nothing written since the
    // last Finish the compressed form stays as it was (empty for a new writer).
    void Finish();
    // Finish, then the compressed bytes as one element of the writer.
    void WriteTagged(uint8_t tag, TaggedWriter& writer) override;

    const uint8_t* CompressedData() const noexcept { return block_; }
    uint32_t CompressedSize() const noexcept { return compressedSize_; }
    uint32_t BlockCapacity() const noexcept { return capacity_; }
    // Uncompressed bytes of the current (or last finished) stream.
    uint32_t Total() const noexcept { return total_; }

private:
    void Start();
    void GrowBlock();

    uint8_t* block_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t compressedSize_ = 0;
    uint32_t total_ = 0;
    bool started_ = false;
    z_stream_s* zs_ = nullptr;
};

}  // namespace adt
