/*
 * Tests the zlib streams by compressing generated bodies and reading them back, with zlib's own
 * compress2 as the reference. Deflate and Inflate wrap the two streams around memory buffers, and
 * InflateError turns a failure into its message. The last test covers the tagged writer that
 * compresses what it is given and puts it into another writer as one element. The fixture's host
 * shows that zlib's memory comes from the library heap and goes back to it.
 */
#include "kivnet/adt/streams/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks of repetitive text and of noise (noiseEvery 1: noise only), so that deflate both
// shrinks and stores.
Bytes Body(size_t n, uint32_t seed = 1, size_t noiseEvery = 2) {
    Bytes out(n);
    // A xorshift generator: the same seed gives the same bytes in each run. The seed must not be
    // 0, because the generator would then stay at 0.
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // With noiseEvery 2, the 4096-byte blocks 1, 3, 5 and so on are noise. With 1 the
        // remainder is 0 for each block, so all of them are.
        const bool noise = (i / 4096) % noiseEvery == noiseEvery - 1;
        out[i] = noise ? static_cast<uint8_t>(x) : static_cast<uint8_t>("tagged body "[i % 12]);
    }
    return out;
}

Bytes BytesOf(const adt::MemoryBuffer& b) { return Bytes(b.Data(), b.Data() + b.Size()); }

// Deflates the body written in pieces of the given sizes (cycled).
Bytes Deflate(const Bytes& body, std::vector<uint32_t> pieces = {65536}, uint32_t chunk = 16384) {
    adt::MemoryBuffer out;
    adt::MemoryOutputStream target(out);
    adt::CompressionStream z(target, chunk);
    size_t done = 0;
    for (size_t i = 0; done < body.size(); ++i) {
        // The last piece is cut to what is left. The list may contain zeros, but needs one other
        // size or the loop would not end.
        const uint32_t n = std::min<uint32_t>(pieces[i % pieces.size()], static_cast<uint32_t>(body.size() - done));
        z.Write(body.data() + done, n);
        done += n;
    }
    // Flush writes out what deflate still holds and ends the stream, so it must come before the
    // copy. For an empty body it is the one call that produces output.
    z.Flush();
    return BytesOf(out);
}

Bytes Inflate(const Bytes& compressed, uint32_t readSize = 70000) {
    adt::MemoryBuffer source;
    source.Assign(compressed.data(), static_cast<uint32_t>(compressed.size()));
    adt::CompressionMemoryStream z(source);
    Bytes out;
    // Read returns 0 at the end of the stream, which ends the loop below; damaged or cut input
    // raises an IOException instead.
    Bytes piece(readSize);
    while (const uint32_t n = z.Read(piece.data(), readSize)) out.insert(out.end(), piece.begin(), piece.begin() + n);
    return out;
}

std::string InflateError(const Bytes& compressed) {
    try {
        Inflate(compressed);
    } catch (const adt::IOException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

class CompressionTest : public kivtest::HostHeapTest {};

TEST_F(CompressionTest, BodiesOfNoneOneAndTenMebibytesComeBackWhole) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{10} << 20}) {
        SCOPED_TRACE(n);
        const Bytes body = Body(n);
        const Bytes compressed = Deflate(body);
        // The zlib format at level 6 with a 15-bit window: what zlib's own one-shot call makes.
        Bytes expected(compressBound(static_cast<uLong>(n)));
        // compress2 takes the room available in length and leaves the number of bytes written
        // there.
        uLongf length = expected.size();
        ASSERT_EQ(compress2(expected.data(), &length, body.data(), static_cast<uLong>(n), 6), Z_OK);
        expected.resize(length);
        EXPECT_EQ(compressed, expected);
        EXPECT_EQ(Inflate(compressed), body);
    }
}

TEST_F(CompressionTest, WritesOfEverySizeThroughATinyChunkKeepTheStreamWhole) {
    // Chunks that fill exactly and writes of nothing must neither end the stream early nor fail.
    const Bytes body = Body(100000, 7);
    for (uint32_t chunk : {8u, 64u, 1000u}) {
        SCOPED_TRACE(chunk);
        // One round of these pieces is 34251 bytes. Two rounds make 68502, and in the third the
        // last piece is cut from 30000 to 27247 to reach 100000.
        const Bytes compressed = Deflate(body, {0, 1, 13, 64, 4096, 77, 0, 30000}, chunk);
        // Reading byte by byte fills the output space on each call, so the stream must carry its
        // state from one Read to the next.
        EXPECT_EQ(Inflate(compressed, 1), body);
        EXPECT_EQ(Inflate(compressed, 333), body);
    }
}

TEST_F(CompressionTest, ZlibTakesItsMemoryFromTheLibraryHeap) {
    {
        adt::MemoryBuffer out;
        adt::MemoryOutputStream target(out);
        adt::CompressionStream z(target);
        // deflate's window and hash tables (64 KiB each at window 15 and memory level 8)
        EXPECT_GE(std::count_if(host.requests.begin(), host.requests.end(), [](int32_t s) { return s >= 65536; }), 3);
    }
    // The stream and the buffer must be destroyed before this check, hence the inner block.
    EXPECT_TRUE(host.live.empty());
}

TEST_F(CompressionTest, DamagedCutOrForeignDataFailsInsteadOfEndingQuietly) {
    const Bytes good = Deflate(Body(50000));
    Bytes header = good;
    // The two header bytes carry a check of their own, so one flipped bit is found before any data
    // is unpacked.
    header[0] ^= 0x01;
    Bytes trailer = good;
    // The stream ends with the Adler-32 sum of the body, so this damage shows only after all data
    // has been unpacked.
    trailer.back() ^= 0x01;
    const Bytes cut(good.begin(), good.begin() + good.size() / 2);
    const Bytes headerOnly(good.begin(), good.begin() + 2);
    const Bytes dictionary = {0x78, 0xBB, 0, 0, 0, 1, 1, 2, 3};  // asks for a preset dictionary
    // The cases refer to the byte vectors above without copying them, so those must outlive the
    // table.
    struct Case {
        const char* what;
        const Bytes& data;
        const char* message;
    };
    const Case cases[] = {
        {"header", header, "zlib data error"},
        {"check sum", trailer, "zlib data error"},
        {"cut", cut, "zlib buffer error"},
        {"header only", headerOnly, "zlib buffer error"},
        {"dictionary", dictionary, "zlib data error"},
    };
    for (const Case& c : cases) EXPECT_EQ(InflateError(c.data), c.message) << c.what;

    Bytes middle = good;
    // The first 10 bytes and the 4 of the check sum stay intact. A flipped byte may break the
    // coding at once or make the decoder run out of input, so either message is accepted.
    for (size_t i = 10; i < middle.size() - 4; i += 997) middle[i] ^= 0x5A;
    const std::string message = InflateError(middle);
    EXPECT_TRUE(message == "zlib data error" || message == "zlib buffer error") << message;
}

TEST_F(CompressionTest, AnEmptySourceReadsAsTheEndAtOnce) {
    const adt::MemoryBuffer empty;
    adt::CompressionMemoryStream z(empty);
    uint8_t byte;
    EXPECT_EQ(z.Read(&byte, 1), 0u);
    // No request at all means that inflate is not even set up for an empty source. An empty source
    // is a valid end, unlike a stream that breaks off.
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(CompressionTest, ZlibResultsBecomeTheLibraryException) {
    // The last value is no zlib code and gets the general text.
    const std::pair<int, const char*> cases[] = {
        {Z_ERRNO, "zlib errno"},
        {Z_STREAM_ERROR, "zlib invalid stream state"},
        {Z_DATA_ERROR, "zlib data error"},
        {Z_MEM_ERROR, "zlib out of memory"},
        {Z_BUF_ERROR, "zlib buffer error"},
        {Z_VERSION_ERROR, "zlib wrong version"},
        {-7, "Unknown zlib error"},
    };
    for (auto [code, text] : cases) {
        try {
            adt::CheckZlibResult(code);
            ADD_FAILURE() << code;
        } catch (const adt::IOException& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_NO_THROW(adt::CheckZlibResult(Z_OK));
    // Z_STREAM_END is a success code that differs from Z_OK, so a plain comparison with Z_OK would
    // be wrong.
    EXPECT_NO_THROW(adt::CheckZlibResult(Z_STREAM_END));
}

// Reads the tag stream that the element's compressed bytes hold.
Bytes InflateElement(const adt::MemoryTaggedWriter& outer, uint8_t tag) {
    adt::MemoryBuffer buffer;
    buffer.Assign(outer.Data(), outer.Size());
    adt::TaggedBufferReader r(buffer);
    adt::MemoryBuffer compressed;
    r.ReadMemoryBuffer(tag, compressed);
    // An empty element holds no zlib stream, not even a header, and must not reach Inflate, which
    // could not tell it from a stream without content.
    return compressed.Size() == 0 ? Bytes{} : Inflate(BytesOf(compressed));
}

TEST_F(CompressionTest, ACompressedTaggedWriterWritesItsStreamAsOneElementAndStartsOver) {
    adt::CompressedMemoryTaggedWriter w;
    adt::MemoryTaggedWriter outer;
    w.WriteTagged(3, outer);  // nothing written: an empty element
    EXPECT_EQ(Bytes(outer.Data(), outer.Data() + outer.Size()), (Bytes{3, 0}));

    // Noise fills the first 16 KiB of the block, which then grows to 48 KiB.
    const Bytes noise = Body(8192 * 3, 5, 1);
    adt::MemoryTaggedWriter plain;
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* part = noise.data() + 8192 * i;
        w.WriteTag(static_cast<uint8_t>(10 + i), part, 8192);
        plain.WriteTag(static_cast<uint8_t>(10 + i), part, 8192);
    }
    w.WriteInt(20, 7);
    plain.WriteInt(20, 7);
    // Finish ends the stream early so that the sizes can be read; the third element below shows
    // that WriteTagged also works without it.
    w.Finish();
    EXPECT_EQ(w.BlockCapacity(), 49152u);
    // Total counts the bytes before compression.
    EXPECT_EQ(w.Total(), plain.Size());
    adt::MemoryTaggedWriter second;
    w.WriteTagged(4, second);
    EXPECT_EQ(InflateElement(second, 4), Bytes(plain.Data(), plain.Data() + plain.Size()));
    // A long element has 6 bytes in front of its data, a short one 2, as in the {3, 0} above.
    EXPECT_EQ(second.Size(), 6 + w.CompressedSize());

    // Used again: a new compressed stream with only the new bytes.
    w.WriteInt(21, 8);
    adt::MemoryTaggedWriter third;
    w.WriteTagged(5, third);
    EXPECT_EQ(InflateElement(third, 5), (Bytes{21, 4, 8, 0, 0, 0}));
}

}  // namespace
