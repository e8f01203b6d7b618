// Deflate and inflate as streams over zlib: a compressor that deflates what is written to it
// into a destination stream, a decompressor that inflates memory (or pieces handed to it one
// after another) while it is read, the gzip forms of both, and CRC-32. The data is raw deflate
// (no zlib wrapper, a 32 KiB window); the gzip classes add the header and trailer of RFC 1952.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/tools/streams/Streams.h"

struct z_stream_s;

namespace kiv {

enum class TCompressionLevel { CompressionNone, CompressionFastest, CompressionDefault, CompressionMax };

class EZlibError : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char* ClassName() const noexcept override { return "EZlibError"; }
};

class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
    const char* ClassName() const noexcept override { return "ECompressionError"; }
};

class EDecompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
    const char* ClassName() const noexcept override { return "EDecompressionError"; }
};

// CRC-32 of ISO 3309 / RFC 1952 continued from crc; nil data gives 0.
uint32_t crc32(uint32_t crc, const void* data, size_t length);

class TCustomZlibStream : public TStream {
public:
    static constexpr size_t kBufferSize = 16384;
    using TProgressEvent = std::function<void(TCustomZlibStream& sender)>;

    ~TCustomZlibStream() override;
    void SetOnProgress(TProgressEvent handler) { FOnProgress = std::move(handler); }

protected:
    explicit TCustomZlibStream(TStream* strm);
    void Progress();

    TStream* FStrm;  // not owned; nil for the decompressor
    int64_t FStrmPos = 0;
    TProgressEvent FOnProgress;
    z_stream_s* FZRec;
    uint8_t FBuffer[kBufferSize];
};

class TZipCompressor : public TCustomZlibStream {
public:
    // Starts deflating at the destination's current position.
    TZipCompressor(TCompressionLevel level, TStream* dest);
    // Finishes the stream when Close was not called (errors are then dropped) and releases zlib.
    ~TZipCompressor() override;

    // Compresses count bytes; returns count. ECompressionError "error" when zlib fails.
    int64_t Write(const void* buffer, int64_t count) override;
    // ECompressionError "Invalid stream operation".
    int64_t Read(void* buffer, int64_t count) override;
    // Only the query (0 from the current position): the bytes taken so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Ends the deflate stream and writes what is left to the destination, once; write errors of
    // the destination pass to the caller.
    void Close();

    // (1 - out / in) x 100; 0 before any input.
    double CompressionRate() const;

private:
    void WriteBufferOut(size_t count);
    bool closed_ = false;
};

// One piece of input: data and size (size 0: no more input).
struct TInputBuffer {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class TZipDecompressor : public TCustomZlibStream {
public:
    // Inflates that memory, which the caller keeps alive while the stream is read.
    TZipDecompressor(const void* buffer, size_t bufferSize);
    explicit TZipDecompressor(const std::vector<uint8_t>& bytes);
    ~TZipDecompressor() override;

    // Up to count inflated bytes; fewer once the compressed stream ended or the input ran out.
    int64_t Read(void* buffer, int64_t count) override;
    // EDecompressionError "Invalid stream operation".
    int64_t Write(const void* buffer, int64_t count) override;
    // Forward only: a skip from the current position, or a position from the beginning beyond the
    // current one; the position reached.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    bool StreamEnd() const { return stream_end; }

protected:
    // With no input: NextBuffer hands it out.
    TZipDecompressor();
    // The next piece of input; the base class has none.
    virtual TInputBuffer NextBuffer() { return {}; }
    void SetInput(const void* data, size_t size);
    // Reads and drops count bytes in 4,096-byte pieces; EStreamError when the data runs out.
    void Skip(int64_t count);

    bool stream_end = false;

private:
    // Input beyond what zlib takes in one call.
    const uint8_t* rest_ = nullptr;
    size_t restSize_ = 0;
};

class TGZipCompressor : public TZipCompressor {
public:
    // Writes the 10-byte header 1F 8B 08 00 00 00 00 00 00 00, then deflates behind it.
    TGZipCompressor(TCompressionLevel level, TStream* dest);
    // Ends the deflate stream and then writes the trailer, unless Finish did.
    ~TGZipCompressor() override;

    int64_t Write(const void* buffer, int64_t count) override;
    // Ends the deflate stream, then writes the CRC-32 and the input size modulo 2^32, once.
    void Finish();
    bool Finalized() const { return finalized_; }

private:
    uint32_t FCrc = 0;
    bool finalized_ = false;
};

#pragma pack(push, 1)
struct TGZIPHeader {
    uint16_t Magic;
    uint8_t CompressionMethod;
    uint8_t Flags;
    uint32_t MTime;
    uint8_t XFlags;
    uint8_t OS;
};
struct TGZIPTrailer {
    uint32_t CRC;
    uint32_t UncompressedSize;
};
#pragma pack(pop)
static_assert(sizeof(TGZIPHeader) == 10 && sizeof(TGZIPTrailer) == 8);

class TGZipDecompressor : public TZipDecompressor {
public:
    // Reads the header and the trailer (the last 8 bytes) and inflates what lies between. A header
    // that is not gzip, or runs into the trailer, raises Exception.
    TGZipDecompressor(const void* buffer, size_t bufferSize);

    // When the end of the compressed data is read, the bytes delivered must match the trailer's
    // CRC-32 and size, else EDecompressionError "Corrupt GZIP trailer".
    int64_t Read(void* buffer, int64_t count) override;

    const TGZIPHeader& Header() const { return FHeader; }

private:
    TGZIPHeader FHeader{};
    TGZIPTrailer FTrailer{};
    uint32_t crc_ = 0;
    uint64_t delivered_ = 0;
    bool checked_ = false;
};

}  // namespace kiv
