/*
 * Wraps zlib's deflate and inflate in TStream classes and puts the gzip framing on top. A
 * compressor gathers output in FBuffer and passes it on when full, so the deflate data is complete
 * only after Close and the gzip trailer only after Finish; the destructors do this as a fallback.
 * A decompressor inflates straight into the caller's buffer and takes input first from SetInput,
 * then from NextBuffer. Each object keeps its zlib state in FZRec, whose running totals also
 * answer position queries.
 */
#include "rtl/zip/ZipLib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {

namespace {

constexpr int kWindowBits = -15;  // raw deflate, 32 KiB window
constexpr int kMemLevel = 8;
constexpr const char* kInvalidOperation = "Invalid stream operation";

int ZlibLevel(TCompressionLevel level) {
    switch (level) {
        case TCompressionLevel::CompressionNone: return 0;
        case TCompressionLevel::CompressionFastest: return 1;
        // zlib reads -1 as its own default level, which is also the fallback below for a value
        // outside the enum.
        case TCompressionLevel::CompressionDefault: return -1;
        case TCompressionLevel::CompressionMax: return 9;
    }
    return -1;
}

// zlib counts in 32-bit pieces.
constexpr uInt kMaxPiece = std::numeric_limits<uInt>::max();

// Write of 5,368,709,120 bytes thus runs as a piece of 4,294,967,295 and one of 1,073,741,825.
uInt Piece(int64_t count) { return static_cast<uInt>(std::min<int64_t>(count, kMaxPiece)); }

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, size_t length) {
    if (!data) return 0;
    return static_cast<uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), length));
}

// The empty braces zero the record, so zlib's init calls find null allocator hooks and use their
// own.
TCustomZlibStream::TCustomZlibStream(TStream* strm) : FStrm(strm), FZRec(new z_stream{}) {
    if (FStrm) FStrmPos = FStrm->Position();
}

// Frees only the record: the derived destructors run earlier and must have released zlib's inner
// state with deflateEnd or inflateEnd.
TCustomZlibStream::~TCustomZlibStream() { delete FZRec; }

void TCustomZlibStream::Progress() {
    if (FOnProgress) FOnProgress(*this);
}

// ---------------------------------------------------------------------------------------------

TZipCompressor::TZipCompressor(TCompressionLevel level, TStream* dest) : TCustomZlibStream(dest) {
    KIV_ASSERT(dest);
    if (deflateInit2(FZRec, ZlibLevel(level), Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError("error");
    FZRec->next_out = FBuffer;
    FZRec->avail_out = kBufferSize;
}

TZipCompressor::~TZipCompressor() {
    try {
        Close();
    } catch (...) {
        // The destination refused the end of the stream; the caller that wanted to know called Close.
    }
    deflateEnd(FZRec);
}

void TZipCompressor::WriteBufferOut(size_t count) {
    // FStrmPos is where this stream's output continues, so the destination may be moved between
    // calls: with FStrmPos 100 and the destination at 0, it goes back to 100 first.
    if (FStrm->Position() != FStrmPos) FStrm->Seek(FStrmPos, TSeekOrigin::soBeginning);
    FStrm->WriteBuffer(FBuffer, static_cast<int64_t>(count));
    FStrmPos += static_cast<int64_t>(count);
    FZRec->next_out = FBuffer;
    FZRec->avail_out = kBufferSize;
}

int64_t TZipCompressor::Write(const void* buffer, int64_t count) {
    KIV_ASSERT(!closed_);
    auto* p = static_cast<const Bytef*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const uInt piece = Piece(left);
        FZRec->next_in = const_cast<Bytef*>(p);
        FZRec->avail_in = piece;
        while (FZRec->avail_in > 0) {
            if (deflate(FZRec, Z_NO_FLUSH) < 0) throw ECompressionError("error");
            // Emptying a full buffer at once means deflate is entered with output room while input
            // remains, so it can make progress. A partly filled buffer stays until later writes or
            // Close.
            if (FZRec->avail_out == 0) {
                WriteBufferOut(kBufferSize);
                Progress();
            }
        }
        p += piece;
        left -= piece;
    }
    return count;
}

void TZipCompressor::Close() {
    if (closed_) return;
    // Set before the work, so that after a failure here the destructor's call does not run the
    // ending again.
    closed_ = true;
    FZRec->next_in = nullptr;
    FZRec->avail_in = 0;
    for (;;) {
        const int result = deflate(FZRec, Z_FINISH);
        // Z_BUF_ERROR only says that zlib wants more output room; the next line makes it and the
        // loop goes on until Z_STREAM_END.
        if (result < 0 && result != Z_BUF_ERROR) throw ECompressionError("error");
        if (FZRec->avail_out == 0) WriteBufferOut(kBufferSize);
        if (result == Z_STREAM_END) break;
    }
    // The last, partly filled buffer: with avail_out at 16,000, 384 bytes are written. If the
    // stream ended on a full buffer, avail_out was just reset and nothing is left to write.
    if (FZRec->avail_out < kBufferSize) WriteBufferOut(kBufferSize - FZRec->avail_out);
}

int64_t TZipCompressor::Read(void*, int64_t) { throw ECompressionError(kInvalidOperation); }

int64_t TZipCompressor::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(FZRec->total_in);
    throw ECompressionError(kInvalidOperation);
}

double TZipCompressor::CompressionRate() const {
    if (FZRec->total_in == 0) return 0;
    // 1,000 bytes in and 250 out give 75; data that grew gives a negative rate.
    return (1.0 - static_cast<double>(FZRec->total_out) / static_cast<double>(FZRec->total_in)) * 100.0;
}

// ---------------------------------------------------------------------------------------------

TZipDecompressor::TZipDecompressor() : TCustomZlibStream(nullptr) {
    if (inflateInit2(FZRec, kWindowBits) != Z_OK) throw EDecompressionError("error");
}

TZipDecompressor::TZipDecompressor(const void* buffer, size_t bufferSize) : TZipDecompressor() {
    SetInput(buffer, bufferSize);
}

TZipDecompressor::TZipDecompressor(const std::vector<uint8_t>& bytes) : TZipDecompressor(bytes.data(), bytes.size()) {}

TZipDecompressor::~TZipDecompressor() { inflateEnd(FZRec); }

void TZipDecompressor::SetInput(const void* data, size_t size) {
    // avail_in is 32 bits wide, so a larger block is split: zlib gets the first piece, and Read
    // passes rest_ back here when that is used up. The memory is referenced, not copied.
    const size_t piece = std::min<size_t>(size, kMaxPiece);
    FZRec->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    FZRec->avail_in = static_cast<uInt>(piece);
    rest_ = static_cast<const uint8_t*>(data) + piece;
    restSize_ = size - piece;
}

int64_t TZipDecompressor::Read(void* buffer, int64_t count) {
    if (count <= 0 || stream_end) return 0;
    // One call delivers at most 4,294,967,295 bytes, even when count is larger.
    const uInt want = Piece(count);
    FZRec->next_out = static_cast<Bytef*>(buffer);
    FZRec->avail_out = want;
    while (FZRec->avail_out > 0) {
        if (FZRec->avail_in == 0) {
            // The rest of the current block must go before NextBuffer is asked, or its bytes would
            // be skipped.
            const TInputBuffer piece = restSize_ > 0 ? TInputBuffer{rest_, restSize_} : NextBuffer();
            if (piece.size == 0) {
                // The input is exhausted: whatever zlib still holds comes out now.
                const uInt before = FZRec->avail_out;
                // Z_BUF_ERROR is accepted only if this call still produced output; with none, the
                // missing end of the stream is an error.
                const int result = inflate(FZRec, Z_FINISH);
                if (result == Z_STREAM_END)
                    stream_end = true;
                else if (result < 0 && !(result == Z_BUF_ERROR && FZRec->avail_out < before))
                    throw EDecompressionError("error");
                return want - FZRec->avail_out;
            }
            SetInput(piece.data, piece.size);
            Progress();
        }
        const uInt inBefore = FZRec->avail_in, outBefore = FZRec->avail_out;
        const int result = inflate(FZRec, Z_SYNC_FLUSH);
        // Z_BUF_ERROR counts as a failure only when the call neither consumed input nor produced
        // output, since repeating it would then loop forever.
        if (result < 0 && !(result == Z_BUF_ERROR && (FZRec->avail_in < inBefore || FZRec->avail_out < outBefore)))
            throw EDecompressionError("error");
        if (result == Z_STREAM_END) {
            stream_end = true;
            return want - FZRec->avail_out;
        }
    }
    return want;
}

int64_t TZipDecompressor::Write(const void*, int64_t) { throw EDecompressionError(kInvalidOperation); }

void TZipDecompressor::Skip(int64_t count) {
    uint8_t scratch[4096];
    while (count > 0) {
        // Skipping 10,000 bytes reads 4,096, 4,096 and 1,808.
        const int64_t piece = std::min<int64_t>(count, sizeof scratch);
        ReadBuffer(scratch, piece);
        count -= piece;
    }
}

int64_t TZipDecompressor::Seek(int64_t offset, TSeekOrigin origin) {
    const auto position = static_cast<int64_t>(FZRec->total_out);
    // At position 100, soBeginning with 150 skips 50 bytes, while 100 or less raises the error, as
    // does any seek from the end.
    if (origin == TSeekOrigin::soCurrent && offset >= 0)
        Skip(offset);
    else if (origin == TSeekOrigin::soBeginning && offset > position)
        Skip(offset - position);
    else
        throw EDecompressionError(kInvalidOperation);
    return static_cast<int64_t>(FZRec->total_out);
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint8_t kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};

// Called in the argument of the base constructor, so the header is written before that constructor
// records FStrmPos, and the deflate data starts behind it.
TStream* WithGzipHeader(TStream* dest) {
    KIV_ASSERT(dest);
    dest->WriteBuffer(kGzipHeader, sizeof kGzipHeader);
    return dest;
}

void PutU32(uint8_t* p, uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is cast first because shifting it as an int could reach the sign bit.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

TGZipCompressor::TGZipCompressor(TCompressionLevel level, TStream* dest)
    : TZipCompressor(level, WithGzipHeader(dest)) {}

TGZipCompressor::~TGZipCompressor() {
    try {
        // Must happen here: the base destructor would only end the deflate data and write no
        // trailer.
        Finish();
    } catch (...) {
        // As the compressor's own end: a caller that needs to know calls Finish.
    }
}

int64_t TGZipCompressor::Write(const void* buffer, int64_t count) {
    // The checksum covers the uncompressed bytes, so it is taken before compression.
    if (count > 0) FCrc = crc32(FCrc, buffer, static_cast<size_t>(count));
    return TZipCompressor::Write(buffer, count);
}

void TGZipCompressor::Finish() {
    if (finalized_) return;
    // Ending the deflate data first puts its last bytes ahead of the trailer.
    Close();
    finalized_ = true;
    uint8_t trailer[8];
    PutU32(trailer, FCrc);
    PutU32(trailer + 4, static_cast<uint32_t>(FZRec->total_in));
    if (FStrm->Position() != FStrmPos) FStrm->Seek(FStrmPos, TSeekOrigin::soBeginning);
    FStrm->WriteBuffer(trailer, sizeof trailer);
    FStrmPos += sizeof trailer;
}

TGZipDecompressor::TGZipDecompressor(const void* buffer, size_t bufferSize) {
    const auto* data = static_cast<const uint8_t*>(buffer);
    constexpr size_t kTrailer = sizeof(TGZIPTrailer);
    // The smallest accepted input is 18 bytes: 10 of header and 8 of trailer.
    if (!data || bufferSize < sizeof(TGZIPHeader) + kTrailer) throw Exception("Not in GZIP format");
    std::memcpy(&FHeader, data, sizeof FHeader);
    if (FHeader.Magic != 0x8B1F) throw Exception("Not in GZIP format");
    if (FHeader.CompressionMethod != 8) throw Exception("Unsupported compression method");
    // Every optional field must end before the trailer.
    const size_t end = bufferSize - kTrailer;
    size_t pos = sizeof(TGZIPHeader);
    auto need = [&](size_t n) {
        // pos never passes end, so the subtraction cannot wrap; comparing n with the remainder
        // also avoids an overflowing pos + n.
        if (n > end - pos) throw Exception("Corrupt GZIP header");
    };
    auto skipZeroTerminated = [&] {
        const void* zero = std::memchr(data + pos, 0, end - pos);
        if (!zero) throw Exception("Corrupt GZIP header");
        pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
    };
    if (FHeader.Flags & 4) {
        // The optional fields are taken in a fixed order, as each begins where the previous one
        // ended.
        need(2);
        const size_t length = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        need(length);
        pos += length;
    }
    if (FHeader.Flags & 8) skipZeroTerminated();
    if (FHeader.Flags & 16) skipZeroTerminated();
    if (FHeader.Flags & 2) {
        need(2);
        const uint16_t stored = data[pos] | (data[pos + 1] << 8);
        // The stored value is the low half of the CRC-32 over the header bytes before it, so pos
        // must still point at the field here.
        if (stored != (crc32(0, data, pos) & 0xFFFF)) throw Exception("Corrupt GZIP header");
        pos += 2;
    }
    FTrailer.CRC = GetU32(data + end);
    FTrailer.UncompressedSize = GetU32(data + end + 4);
    SetInput(data + pos, end - pos);
}

int64_t TGZipDecompressor::Read(void* buffer, int64_t count) {
    const int64_t n = TZipDecompressor::Read(buffer, count);
    if (n > 0) crc_ = crc32(crc_, buffer, static_cast<size_t>(n));
    delivered_ += static_cast<uint64_t>(n);
    // A Read for exactly the payload size may fill its buffer before zlib reports the end; the
    // comparison then happens in the next Read. It runs once, and later reads return 0.
    if (stream_end && !checked_) {
        checked_ = true;
        if (crc_ != FTrailer.CRC || static_cast<uint32_t>(delivered_) != FTrailer.UncompressedSize)
            throw EDecompressionError("Corrupt GZIP trailer");
    }
    return n;
}

}  // namespace kiv
