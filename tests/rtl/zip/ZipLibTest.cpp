// The deflate and gzip streams: their output checked with zlib's own inflate and with gzip, their
// seek rules, the pieces of input, and damaged data reported, never returned as if whole.
#include "rtl/zip/ZipLib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QTemporaryDir>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZipTestSupport.h"

namespace kiv {
namespace {

using kivtest::ExpectRaises;
using kivtest::ReadAll;
using Bytes = std::vector<uint8_t>;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Values run from
// 0 to 15, so deflate can shrink the data to about half and the outputs stay large enough to fill
// buffers.
Bytes Random(size_t n, uint32_t seed = 7) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen() % 16);  // compressible, not trivially
    return b;
}

// zlib's own raw inflate, independent of the classes under test.
Bytes RawInflate(const Bytes& in) {
    z_stream z{};
    // Negative window bits mean raw deflate: zlib expects neither its own header nor a checksum.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(1 << 16);
    size_t have = 0;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int r;
    do {
        // Room is made before each call, because inflate with no output space returns Z_BUF_ERROR,
        // which would end the loop early. next_out is set again every round since resize may move
        // the buffer.
        if (have == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(out.size() - have);
        r = inflate(&z, Z_NO_FLUSH);
        have = out.size() - z.avail_out;
    } while (r == Z_OK);
    // Input that ends too soon leaves the loop with Z_BUF_ERROR and fails here.
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&z);
    out.resize(have);
    return out;
}

Bytes RawDeflate(const Bytes& in, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so the single Z_FINISH call below can end the stream
    // without a loop.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// piece must not be 0 for data that is not empty, or the loop would not advance. The last piece
// may be shorter: 2500 bytes go in as 1000, 1000 and 500.
Bytes Compress(const Bytes& data, TCompressionLevel level, size_t piece = 1000) {
    TMemoryStream dest;
    {
        TZipCompressor c(level, &dest);
        for (size_t at = 0; at < data.size(); at += piece) c.Write(data.data() + at, std::min(piece, data.size() - at));
        c.Close();
    }
    return dest.Bytes();
}

TEST(ZipCompressorTest, NothingWrittenGivesTheEmptyFinalBlock) {
    // No Write and no Close: the destructor alone must finish the stream. 0x03 is the final-block
    // bit and block type 1 (fixed codes), followed by the seven zero bits of the end-of-block
    // code, ten bits in all and so two bytes.
    TMemoryStream dest;
    { TZipCompressor c(TCompressionLevel::CompressionDefault, &dest); }
    EXPECT_EQ(dest.Bytes(), (Bytes{0x03, 0x00}));
}

TEST(ZipCompressorTest, EveryLevelGivesRawDeflateThatZlibInflates) {
    const Bytes data = Random(100000);
    struct Case {
        TCompressionLevel level;
        int zlibLevel;
    };
    for (const Case c : {Case{TCompressionLevel::CompressionNone, 0}, Case{TCompressionLevel::CompressionFastest, 1},
                         Case{TCompressionLevel::CompressionDefault, 6}, Case{TCompressionLevel::CompressionMax, 9}}) {
        const Bytes out = Compress(data, c.level);
        EXPECT_EQ(RawInflate(out), data) << c.zlibLevel;
        // Bits 1 and 2 of the first byte hold the type of the first block, and 0 there means
        // stored.
        if (c.zlibLevel == 0) {
            // Stored blocks only (their split follows the buffer): the data and 5 bytes a block.
            EXPECT_EQ(out[0] & 6, 0);
            EXPECT_GT(out.size(), data.size());
        } else {
            // Written at once, the bytes zlib gives at that level: the level is mapped as it must be.
            EXPECT_EQ(Compress(data, c.level, data.size()), RawDeflate(data, c.zlibLevel)) << c.zlibLevel;
        }
    }
}

TEST(ZipCompressorTest, StoredLevelWritesAStoredBlock) {
    const Bytes out = Compress(Bytes{'h', 'e', 'l', 'l', 'o'}, TCompressionLevel::CompressionNone);
    // 0x01 is a final block of type 0, then comes the length 5 with the low byte first, then its
    // complement 0xFFFA, also low byte first, and the bytes unchanged.
    EXPECT_EQ(out, (Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}));
}

TEST(ZipCompressorTest, OutputGoesOutInWholeBuffersAtTheStartPosition) {
    const Bytes data = Random(300000, 3);
    TMemoryStream dest;
    dest.WriteBuffer("HEAD", 4);
    std::vector<int64_t> sizesAtProgress;
    {
        TZipCompressor c(TCompressionLevel::CompressionFastest, &dest);
        // Records how large the destination is at each progress call, which shows when output is
        // really handed over.
        c.SetOnProgress([&](TCustomZlibStream&) { sizesAtProgress.push_back(dest.Size()); });
        c.Write(data.data(), 100000);
        // Someone else writes to the destination between two calls: the stream goes on where it was.
        dest.Seek(0, TSeekOrigin::soBeginning);
        // The replacement is as long as the text it covers, so the destination keeps its size and
        // the sums below still hold.
        dest.WriteBuffer("head", 4);
        // Leaves the destination at offset 1. A compressor that wrote at the current position
        // would now overwrite the header and lose its place, which the checks on the first four
        // bytes and on the inflated rest would show.
        dest.Seek(1, TSeekOrigin::soBeginning);
        c.Write(data.data() + 100000, 200000);
        // Position counts the uncompressed bytes taken in, not the output, and is complete even
        // before Close.
        EXPECT_EQ(c.Position(), 300000);
        c.Close();
    }
    // Without this the loop below would pass with nothing to check.
    ASSERT_FALSE(sizesAtProgress.empty());
    // Each progress call comes after one more full buffer of 16384 bytes: the sizes are 16388,
    // 32772 and so on, the 4 being the header. The shorter rest goes out without a progress call.
    for (size_t i = 0; i < sizesAtProgress.size(); ++i)
        EXPECT_EQ(sizesAtProgress[i], 4 + 16384 * static_cast<int64_t>(i + 1));
    const Bytes& all = dest.Bytes();
    EXPECT_EQ(std::string(all.begin(), all.begin() + 4), "head");
    EXPECT_EQ(RawInflate(Bytes(all.begin() + 4, all.end())), data);
}

TEST(ZipCompressorTest, OnlyThePositionQueryIsAllowed) {
    TMemoryStream dest;
    TZipCompressor c(TCompressionLevel::CompressionDefault, &dest);
    c.Write("abcdef", 6);
    EXPECT_EQ(c.Seek(0, TSeekOrigin::soCurrent), 6);
    struct Case {
        int64_t offset;
        TSeekOrigin origin;
    };
    // Offset 6 from the beginning is where the stream already stands, and it is still refused: the
    // form of the request decides, not its target.
    for (const Case s : {Case{1, TSeekOrigin::soCurrent}, Case{0, TSeekOrigin::soBeginning},
                         Case{6, TSeekOrigin::soBeginning}, Case{0, TSeekOrigin::soEnd}})
        ExpectRaises<ECompressionError>([&] { c.Seek(s.offset, s.origin); }, "Invalid stream operation");
    char b[4];
    ExpectRaises<ECompressionError>([&] { c.Read(b, 4); }, "Invalid stream operation");
}

TEST(ZipCompressorTest, CompressionRate) {
    TMemoryStream dest;
    TZipCompressor none(TCompressionLevel::CompressionDefault, &dest);
    // With no input the rate is 0, not the result of a division by zero.
    EXPECT_EQ(none.CompressionRate(), 0);
    TMemoryStream dest2;
    TZipCompressor zeros(TCompressionLevel::CompressionDefault, &dest2);
    const Bytes z(1000, 0);
    zeros.Write(z.data(), 1000);
    // The rate is compared only after Close, because so small an output stays in the buffer until
    // then and dest2 would still be empty.
    zeros.Close();
    const double expected = (1.0 - static_cast<double>(dest2.Size()) / 1000.0) * 100.0;
    EXPECT_DOUBLE_EQ(zeros.CompressionRate(), expected);
    // The rate is the percentage saved, so above 98 means fewer than 20 bytes for the 1000 zeros,
    // and below 100 means that something was written.
    EXPECT_GT(zeros.CompressionRate(), 98.0);
    EXPECT_LT(zeros.CompressionRate(), 100.0);
}

TEST(ZipDecompressorTest, InflatesWhatZlibDeflatedAndStopsAtTheStreamEnd) {
    const Bytes data = Random(70000, 11);
    Bytes in = RawDeflate(data);
    in.insert(in.end(), {'t', 'r', 'a', 'i', 'l'});  // bytes after the stream
    TZipDecompressor d(in);
    EXPECT_EQ(ReadAll(d), data);
    char b[10];
    // Once the stream has ended, reads give 0, and the bytes after it are neither returned nor
    // taken for damage.
    EXPECT_EQ(d.Read(b, 10), 0);
    EXPECT_TRUE(d.StreamEnd());
}

TEST(ZipDecompressorTest, SeeksOnlyForward) {
    Bytes data(10000);
    // Multiplying by 7 makes the pattern repeat only every 256 bytes, so a seek that is off by one
    // lands on another value: data[5000] is 184 and data[6000] is 16.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const Bytes in = RawDeflate(data);
    TZipDecompressor d(in);
    EXPECT_EQ(d.Seek(0, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(d.Seek(5000, TSeekOrigin::soCurrent), 5000);  // more than one 4,096-byte piece
    uint8_t b = 0;
    EXPECT_EQ(d.Read(&b, 1), 1);
    EXPECT_EQ(b, data[5000]);
    // The read moved the position to 5001, so this absolute seek goes forward by 999 bytes.
    EXPECT_EQ(d.Seek(6000, TSeekOrigin::soBeginning), 6000);
    EXPECT_EQ(d.Read(&b, 1), 1);
    EXPECT_EQ(b, data[6000]);
    struct Case {
        int64_t offset;
        TSeekOrigin origin;
    };
    // The position is now 6001, so the first case names the current place and is refused all the
    // same. The next two go backward, and the last asks for an end that is not known before
    // everything is inflated.
    for (const Case s : {Case{6001, TSeekOrigin::soBeginning}, Case{100, TSeekOrigin::soBeginning},
                         Case{-1, TSeekOrigin::soCurrent}, Case{0, TSeekOrigin::soEnd}})
        ExpectRaises<EDecompressionError>([&] { d.Seek(s.offset, s.origin); }, "Invalid stream operation");
    // The target 11001 lies beyond the 10000 bytes, and the seek raises rather than returning a
    // shorter position.
    EXPECT_THROW(d.Seek(5000, TSeekOrigin::soCurrent), EStreamError);  // runs out of data
    ExpectRaises<EDecompressionError>([&] { d.Write("x", 1); }, "Invalid stream operation");
}

// Hands its input in small pieces, as an archive entry stream does.
class PieceDecompressor : public TZipDecompressor {
public:
    // Keeps a reference to the input, so the caller's bytes must outlive this object; a temporary
    // must not be passed.
    PieceDecompressor(const Bytes& in, size_t piece) : in_(in), piece_(piece) {}
    int pieces = 0;

protected:
    // Returns a view into the input, not a copy, and an empty buffer once all is handed out. With
    // 20 bytes and pieces of 7 it gives 7, 7 and 6, and pieces ends at 3.
    TInputBuffer NextBuffer() override {
        if (at_ >= in_.size()) return {};
        const size_t n = std::min(piece_, in_.size() - at_);
        TInputBuffer b{in_.data() + at_, n};
        at_ += n;
        ++pieces;
        return b;
    }

private:
    const Bytes& in_;
    size_t piece_;
    size_t at_ = 0;
};

TEST(ZipDecompressorTest, TakesItsInputPieceByPiece) {
    const Bytes data = Random(50000, 5);
    const Bytes in = RawDeflate(data);
    PieceDecompressor d(in, 7);
    int progress = 0;
    d.SetOnProgress([&](TCustomZlibStream&) { ++progress; });
    EXPECT_EQ(ReadAll(d, 1000), data);
    // Adding 6 before dividing by 7 rounds up, so a shorter last piece counts too: 20 bytes make
    // 26 / 7 = 3 pieces. Progress must run once for each of them.
    EXPECT_EQ(d.pieces, static_cast<int>((in.size() + 6) / 7));
    EXPECT_EQ(progress, d.pieces);
}

TEST(ZipDecompressorTest, DamagedOrCutDataRaises) {
    const Bytes data = Random(20000, 9);
    Bytes cut = RawDeflate(data);
    cut.resize(cut.size() / 2);
    // The input runs out before the final block has ended, and this must raise instead of looking
    // like a normal end of data.
    PieceDecompressor short_(cut, 100);
    EXPECT_THROW(ReadAll(short_), EDecompressionError);
    // 0x07 is binary 111: the lowest bit marks the final block and the two above it give the type.
    const Bytes invalid{0x07, 0x00, 0x00, 0x00};  // block type 3 does not exist
    TZipDecompressor bad(invalid);
    char b[16];
    ExpectRaises<EDecompressionError>([&] { bad.Read(b, sizeof b); }, "error");
}

TEST(Crc32Test, IsZlibsCrcAndNilGivesZero) {
    EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
    // A running value passed back in continues the sum, so two parts give the same result as the
    // whole.
    EXPECT_EQ(crc32(crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    // A null pointer resets the sum to 0, whatever running value and length come with it.
    EXPECT_EQ(crc32(0x12345678, nullptr, 10), 0u);
}

// ---------------------------------------------------------------------------------------------
// gzip

Bytes GzipOf(const Bytes& data) {
    TMemoryStream dest;
    {
        // There is no Finish here: the destructor writes the trailer at the end of this block, so
        // the bytes may be taken only after it.
        TGZipCompressor c(TCompressionLevel::CompressionDefault, &dest);
        c.Write(data.data(), static_cast<int64_t>(data.size()));
    }
    return dest.Bytes();
}

// Only the top byte needs the cast: shifted by 24 as a signed int, a value of 0x80 or more would
// reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(GZipTest, HeaderAndTrailerAsTheFormatHasThem) {
    const Bytes data = Random(40000, 2);
    const Bytes gz = GzipOf(data);
    // The header takes 10 bytes and the trailer 8, so anything longer than 18 keeps the offsets
    // below inside the data.
    ASSERT_GT(gz.size(), 18u);
    EXPECT_EQ(Bytes(gz.begin(), gz.begin() + 10), (Bytes{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Le32(&gz[gz.size() - 8]), ::crc32(0, data.data(), static_cast<uInt>(data.size())));
    // The size is that of the uncompressed data: 40000 is 0x9C40 and is stored as 40 9C 00 00.
    EXPECT_EQ(Le32(&gz[gz.size() - 4]), data.size());
    EXPECT_EQ(RawInflate(Bytes(gz.begin() + 10, gz.end() - 8)), data);
    TGZipDecompressor d(gz.data(), gz.size());
    EXPECT_EQ(ReadAll(d), data);
}

TEST(GZipTest, FinishWritesTheTrailerOnce) {
    TMemoryStream dest;
    TGZipCompressor c(TCompressionLevel::CompressionDefault, &dest);
    c.Write("abc", 3);
    c.Finish();
    const int64_t size = dest.Size();
    c.Finish();
    EXPECT_TRUE(c.Finalized());
    EXPECT_EQ(dest.Size(), size);
    TGZipDecompressor d(dest.Bytes().data(), dest.Bytes().size());
    EXPECT_EQ(ReadAll(d), (Bytes{'a', 'b', 'c'}));
}

TEST(GZipTest, GzipReadsOursAndWeReadGzips) {
    KIV_NEED_TOOL("gzip");
    QTemporaryDir dir;
    const Bytes data = Random(123457, 4);
    const std::string ours = dir.filePath("ours.gz").toStdString();
    kivtest::WriteFileBytes(ours, GzipOf(data));
    EXPECT_EQ(kivtest::RunTool("gzip", {"-t", QString::fromStdString(ours)}).exitCode, 0);
    const kivtest::ToolResult z = kivtest::RunTool("gzip", {"-dc", QString::fromStdString(ours)});
    EXPECT_EQ(z.exitCode, 0);
    EXPECT_EQ(z.out, std::string(data.begin(), data.end()));

    // gzip keeps the file name (flag 8) when it packs a file.
    const std::string plain = dir.filePath("plain.bin").toStdString();
    kivtest::WriteFileBytes(plain, data);
    // The file is named as an argument because gzip has no name to store when it reads standard
    // input.
    const kivtest::ToolResult g = kivtest::RunTool("gzip", {"-c", "-9", QString::fromStdString(plain)});
    ASSERT_EQ(g.exitCode, 0);
    const Bytes theirs(g.out.begin(), g.out.end());
    // Makes sure that the name field is really there; otherwise the read below would not show that
    // it is skipped.
    ASSERT_TRUE(theirs[3] & 8);
    TGZipDecompressor d(theirs.data(), theirs.size());
    EXPECT_EQ(ReadAll(d), data);
}

// A gzip member with the optional header fields built by hand.
Bytes GzipWith(uint8_t flags, const Bytes& data, bool goodHeaderCrc = true) {
    // The four bytes 1, 2, 3, 4 are the time, which reads back as 0x04030201. The optional fields
    // must follow in the order used below, whatever the order of their flag bits.
    Bytes gz{0x1F, 0x8B, 0x08, flags, 1, 2, 3, 4, 0, 3};
    // The extra field starts with its own length, 3 in two bytes with the low byte first; the name
    // and the comment end at a zero byte instead.
    if (flags & 4) gz.insert(gz.end(), {3, 0, 'x', 'y', 'z'});
    if (flags & 8) gz.insert(gz.end(), {'n', 'a', 'm', 'e', 0});
    if (flags & 16) gz.insert(gz.end(), {'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't', 0});
    // The header CRC comes last because it covers every header byte before it. It is the low 16
    // bits of the CRC-32.
    if (flags & 2) {
        uint16_t crc = static_cast<uint16_t>(::crc32(0, gz.data(), static_cast<uInt>(gz.size())));
        if (!goodHeaderCrc) crc ^= 1;
        gz.push_back(static_cast<uint8_t>(crc));
        gz.push_back(static_cast<uint8_t>(crc >> 8));
    }
    const Bytes body = RawDeflate(data);
    gz.insert(gz.end(), body.begin(), body.end());
    const uint32_t crc = ::crc32(0, data.data(), static_cast<uInt>(data.size()));
    // Low byte first: a CRC of 0xCBF43926 becomes 26 39 F4 CB. The size follows in the same way.
    for (int i = 0; i < 4; ++i) gz.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i) gz.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    return gz;
}

TEST(GZipTest, OptionalHeaderFieldsAreSkipped) {
    const Bytes data = Random(5000, 8);
    // No field, each field alone, then two and all four together, so that a wrong length in one
    // field would shift the start of the next or of the data.
    for (uint8_t flags : {0, 4, 8, 16, 2, 8 | 16, 4 | 8 | 16 | 2}) {
        const Bytes gz = GzipWith(flags, data);
        TGZipDecompressor d(gz.data(), gz.size());
        EXPECT_EQ(ReadAll(d), data) << int(flags);
        EXPECT_EQ(d.Header().Flags, flags);
        EXPECT_EQ(d.Header().MTime, 0x04030201u);
    }
}

TEST(GZipTest, BadHeadersRaiseTheCommonClass) {
    const Bytes data = Random(100, 1);
    struct Case {
        const char* what;
        Bytes gz;
        const char* message;
    };
    Bytes magic = GzipWith(0, data);
    magic[1] = 0x8C;
    Bytes method = GzipWith(0, data);
    method[2] = 7;
    // After the 10 header bytes come 5 name bytes and 8 that stand as the trailer, with no zero
    // among them. The search for the end of the name must stop before the trailer.
    Bytes unterminated{0x1F, 0x8B, 0x08, 8, 0, 0, 0, 0, 0, 0, 'n', 'a', 'm', 'e', 'x', 1, 2, 3, 4, 5, 6, 7, 8};
    // The extra field claims 0x00FF = 255 bytes, but only the 8 trailer bytes follow.
    Bytes longExtra{0x1F, 0x8B, 0x08, 4, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    // The last case has 17 bytes, one fewer than the header and trailer need together.
    const Case cases[] = {
        {"magic", magic, "Not in GZIP format"},
        {"method", method, "Unsupported compression method"},
        {"header crc", GzipWith(2, data, false), "Corrupt GZIP header"},
        {"name runs into the trailer", unterminated, "Corrupt GZIP header"},
        {"extra runs into the trailer", longExtra, "Corrupt GZIP header"},
        {"shorter than header and trailer", Bytes{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},
         "Not in GZIP format"},
    };
    for (const Case& c : cases) {
        try {
            // Nothing is read from the stream: the constructor itself must check the header and
            // raise.
            TGZipDecompressor d(c.gz.data(), c.gz.size());
            ADD_FAILURE() << c.what;
        } catch (const EZlibError&) {
            ADD_FAILURE() << c.what << ": the gzip texts are not zlib errors";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
            // The class must be exactly Exception, not one derived from it.
            EXPECT_STREQ(e.ClassName(), "Exception") << c.what;
        }
    }
}

TEST(GZipTest, ATrailerThatDoesNotMatchRaisesAtTheEnd) {
    const Bytes data = Random(20000, 6);
    // Counted from the end, 8 is the lowest byte of the CRC and 4 the lowest byte of the size. The
    // flip turns the size 20000 (0x4E20) into 20064 (0x4E60), while the compressed data stays
    // intact.
    for (const size_t flip : {size_t{8}, size_t{4}}) {  // the CRC, then the size
        Bytes gz = GzipOf(data);
        gz[gz.size() - flip] ^= 0x40;
        TGZipDecompressor d(gz.data(), gz.size());
        Bytes first(1000);
        // Data is handed out before the trailer is checked, so a caller knows that it is whole
        // only after reading to the end.
        EXPECT_EQ(d.Read(first.data(), 1000), 1000);  // the damage is seen only at the end
        ExpectRaises<EDecompressionError>([&] { ReadAll(d); }, "Corrupt GZIP trailer");
    }
}

}  // namespace
}  // namespace kiv
