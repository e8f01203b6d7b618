/*
 * Checks the tagged item format from both ends: writers must produce exact bytes, and readers must
 * get the same values back or raise the format's error. An item is a tag byte, a length byte and
 * the data, or 255, the tag, a four-byte little-endian length and the data. The golden table joins
 * the two sides, since a row holds the bytes, the calls that write them and the calls that read
 * them. Reading mostly goes through ReadEveryWay, which repeats one check on a memory reader,
 * several narrow windows and a device. Tests about memory use share two global allocation
 * counters, and the last test feeds damaged copies of the golden bytes to the readers.
 */
#include "rtl/tools/streams/TaggedIO.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <random>

#include "../../../fuzz/TaggedReaderDrive.h"
#include "../../../support/CountingAllocations.h"
#include "../../../support/TestPaths.h"

// Every allocation of this program is counted, so tests can tell that small streams allocate
// nothing and that a damaged length is never allocated.
using kivtest::gAllocations;
using kivtest::gLargestAllocation;

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// The parts are copied into a new array, so a caller may pass the variable it assigns to, as in
// expected = Cat({expected, item}). Empty parts add nothing.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Byte i is (first + i) mod 256.
Bytes Pattern(size_t n, uint8_t first = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}
Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Fill(size_t n, uint8_t b) { return Bytes(n, b); }
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A file that cannot be opened gives an empty array, not an error, so a missing fixture shows up
// as a mismatch in the comparison that follows.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes the raw characters; istream_iterator would skip bytes that look
    // like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePath(const char* name) { return kivtest::FixturesDir() + "/tagged/" + name; }

// Records what the writer hands to its sink.
class RecordingWriter : public TTaggedWriter {
public:
    // Only the address is kept, not what it pointed to. Staged bytes are overwritten later, so
    // data may be compared with another pointer but not read after the call; the contents are in
    // bytes.
    struct Call {
        const void* data;
        size_t size;
    };
    // The base class calls this when it passes bytes on, so one entry in calls is one trip to the
    // sink. That lets a test tell batching apart from direct writes, while bytes shows the
    // resulting stream.
    void Write(const void* data, size_t size) override {
        calls.push_back({data, size});
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<Call> calls;
    Bytes bytes;
};

// Runs check on the bytes through the memory reader, readers with narrow windows and a device
// reader, so that every item is also met across window edges.
void ReadEveryWay(const Bytes& data, const std::function<void(TTaggedReader&)>& check) {
    {
        SCOPED_TRACE("memory reader");
        TMemoryTaggedReader r(data);
        check(r);
    }
    // Width 1 puts an edge between all neighbouring bytes. Width 5 is shorter than the six-byte
    // long header and 7 just longer, while 300 takes in an item of 250 data bytes whole but not
    // one of 1,000.
    for (size_t step : {1, 2, 5, 7, 300}) {
        SCOPED_TRACE("window of " + std::to_string(step));
        fuzz::TTrickleReader r(data.data(), data.size(), step);
        check(r);
    }
    {
        SCOPED_TRACE("device reader");
        // QBuffer works on this array through a pointer, so raw is declared before the device and
        // the reader and is destroyed after them.
        QByteArray raw(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        QBuffer device(&raw);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        TStreamTaggedReader r(&device);
        check(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Golden streams: the bytes are laid out here by hand as the format defines them; the files in
// tests/fixtures/tagged hold the same bytes (KIV_WRITE_FIXTURES=1 writes them from these tables).

struct Golden {
    // The name below tests/fixtures/tagged. The test name is made from it too, without extension
    // and underscores, so two rows must still differ after that.
    const char* file;
    Bytes bytes;
    // Runs against both a memory writer and a device writer, so it may use nothing but the common
    // base class. Its calls must give exactly the bytes of the row, in order.
    std::function<void(TTaggedWriter&)> write;
    // Runs once for each reader of ReadEveryWay, always from the start of the data, so it must
    // keep no state between runs.
    std::function<void(TTaggedReader&)> read;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failed row
// instead of a dump of the whole struct.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.file; }

// style is the packed form, with one bit for each of four flags, as it stands in the stream;
// UnpackFontStyle spreads it over the set in the font.
TFont MakeFont(std::string name, int size, uint8_t charset, uint8_t style, uint32_t color) {
    TFont f;
    f.Name = std::move(name);
    f.Size = size;
    f.Charset = charset;
    f.Style = UnpackFontStyle(style);
    f.Color = color;
    return f;
}

void ExpectFont(const TFont& f, const std::string& name, int size, uint8_t charset, uint8_t style, uint32_t color) {
    EXPECT_EQ(f.Name, name);
    EXPECT_EQ(f.Size, size);
    EXPECT_EQ(f.Charset, charset);
    // Comparing the packed form covers the four style flags with one number.
    EXPECT_EQ(PackFontStyle(f.Style), style);
    EXPECT_EQ(f.Color, color);
}

// Longer than the name field of a font item, which keeps 31 characters and a closing zero.
const std::string kLongFace = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters

// clang-format off
std::vector<Golden> GoldenCases() {
    std::vector<Golden> cases;

    // Tag 201 (C9) with six bytes of data. The last two are the version, 1 and 0; the signature
    // tests below change the final byte to 1 and expect a refusal.
    cases.push_back({"signature.bin",
                     {0xC9, 0x06, 0x74, 0x69, 0x6F, 0x00, 0x01, 0x00},
                     [](TTaggedWriter& w) { w.PutSignature(); },
                     [](TTaggedReader& r) {
                         r.GetSignature();
                         EXPECT_EQ(r.NextTag(), 0);
                     }});

    // Both sides of the limit between the header forms. 240 (F0) still fits the length byte; 241
    // takes 255, the tag and F1 00 00 00. For 1,000, which is 3E8 in hexadecimal, the low byte
    // comes first: E8 03 00 00.
    cases.push_back({"threshold.bin",
                     Cat({{0x05, 0xF0}, Pattern(240),                       // 240 bytes: short form
                          {0xFF, 0x06, 0xF1, 0x00, 0x00, 0x00}, Pattern(241),  // 241 bytes: long form
                          {0xFF, 0x07, 0xE8, 0x03, 0x00, 0x00}, Pattern(1000), {0x08, 0x00}}),
                     [](TTaggedWriter& w) {
                         w.PutBytes(5, Pattern(240));
                         w.PutBytes(6, Pattern(241));
                         w.PutBytes(7, Pattern(1000));
                         w.PutEmpty(8);
                     },
                     [](TTaggedReader& r) {
                         EXPECT_EQ(r.NextTag(), 5);
                         EXPECT_EQ(r.CurrentTagSize(), 240u);
                         // Without a tag the getter reads the item that NextTag stopped at. The
                         // next line passes a tag instead: it moves on to the following item by
                         // itself and raises if that item carries another tag.
                         EXPECT_EQ(r.GetBytes(), Pattern(240));
                         EXPECT_EQ(r.GetBytes(6), Pattern(241));
                         EXPECT_EQ(r.GetBytes(7), Pattern(1000));
                         r.GetEmpty(8);
                         EXPECT_EQ(r.NextTag(), 0);
                     }});

    // Lengths of nested streams count the inner headers. The first holds "abc" in 2 + 3 bytes and
    // an int in 2 + 4, together 11 (0B). The second holds 250 bytes behind a six-byte header,
    // together 256, so the outer item needs the long form as well.
    cases.push_back({"nested.bin",
                     Cat({{0xC9, 0x06, 0x74, 0x69, 0x6F, 0x00, 0x01, 0x00},  // signature
                          {0x01, 0x04, 0x07, 0x00, 0x00, 0x00},              // 1: int 7
                          {0xCA, 0x0B,                                       // 202: 11 bytes
                           0x02, 0x03, 0x61, 0x62, 0x63,                     //   2: "abc"
                           0x03, 0x04, 0x04, 0x03, 0x02, 0x01},              //   3: int 0x01020304
                          {0x04, 0x00},                                      // 4: empty
                          {0xFF, 0xCA, 0x00, 0x01, 0x00, 0x00},              // 202: 256 bytes
                          {0xFF, 0x09, 0xFA, 0x00, 0x00, 0x00}, Pattern(250),  //   9: 250 bytes
                          {0x05, 0x04, 0x01, 0x00, 0x00, 0x00},              // 5: int 1
                          {0x00, 0x00}}),                                    // end
                     [](TTaggedWriter& w) {
                         w.PutSignature();
                         w.PutInt(1, 7);
                         // The outer header carries the length in front of the data, so the nested
                         // stream is finished in a writer of its own before PutStream copies it
                         // out.
                         TMemoryTaggedWriter inner;
                         inner.PutString(2, "abc");
                         inner.PutInt(3, 0x01020304);
                         w.PutStream(inner);
                         w.PutEmpty(4);
                         TMemoryTaggedWriter big;
                         big.PutBytes(9, Pattern(250));
                         w.PutStream(big);
                         w.PutInt(5, 1);
                         w.PutTagEof();
                     },
                     [](TTaggedReader& r) {
                         r.GetSignature();
                         EXPECT_EQ(r.GetInt(1), 7);
                         std::unique_ptr<TMemoryTaggedReader> nested;
                         r.GetStream(TagStream, nested);
                         ASSERT_TRUE(nested);
                         EXPECT_EQ(nested->GetString(2), "abc");
                         EXPECT_EQ(nested->GetInt(3), 0x01020304);
                         EXPECT_EQ(nested->NextTag(), 0);
                         r.GetEmpty(4);
                         // GetStream fills the reader it is handed when there is one. The same
                         // object now serves the second stream, and whatever it held of the first
                         // is gone.
                         TMemoryTaggedReader* reused = nested.get();
                         r.GetStream(nested);
                         EXPECT_EQ(nested.get(), reused);
                         EXPECT_EQ(nested->GetBytes(9), Pattern(250));
                         EXPECT_EQ(nested->NextTag(), 0);
                         EXPECT_EQ(r.GetInt(5), 1);
                         EXPECT_EQ(r.NextTag(), 0);
                     }});

    // A font has two forms. A face from the table takes 8 bytes: color (4), style, size, character
    // set and the index of the face. Other faces take 39 (27 in hexadecimal): the same first seven
    // bytes, then a 32-byte name in 1251 filled up with zeros. "Шрифт" is 5 bytes and 27 zeros;
    // the 40-character name is cut to 31 so that a zero still closes it.
    cases.push_back({"fonts.bin",
                     Cat({{0x01, 0x08, 0x00, 0x00, 0xFF, 0x00, 0x03, 0x0A, 0xCC, 0x02},  // Arial: index 2
                          {0x02, 0x27, 0x08, 0x00, 0x00, 0x80, 0x00, 0x09, 0x01}, Ascii("Segoe UI"), Fill(24, 0),
                          {0x03, 0x27, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00}, Ascii(kLongFace.substr(0, 31)),
                          {0x00},
                          {0x04, 0x27, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x08, 0xCC, 0xD8, 0xF0, 0xE8, 0xF4, 0xF2},
                          Fill(27, 0)}),
                     [](TTaggedWriter& w) {
                         w.PutFont(1, MakeFont("Arial", 10, 204, 0x03, 0x00FF0000));
                         w.PutFont(2, MakeFont("Segoe UI", 9, 1, 0x00, 0x80000008));
                         w.PutFont(3, MakeFont(kLongFace, 12, 0, 0x0C, 0));
                         w.PutFont(4, MakeFont("Шрифт", 8, 204, 0x00, 0x000000FF));
                     },
                     [](TTaggedReader& r) {
                         TFont f;
                         r.GetFont(1, f);
                         ExpectFont(f, "Arial", 10, 204, 0x03, 0x00FF0000);
                         r.GetFont(2, f);
                         ExpectFont(f, "Segoe UI", 9, 1, 0x00, 0x80000008);
                         r.GetFont(3, f);
                         // The cut name is what comes back: the stream does not hold the other
                         // nine characters.
                         ExpectFont(f, kLongFace.substr(0, 31), 12, 0, 0x0C, 0);
                         r.GetFont(4, f);
                         ExpectFont(f, "Шрифт", 8, 204, 0x00, 0x000000FF);
                         EXPECT_EQ(r.NextTag(), 0);
                     }});

    // Text is stored in 1251, one byte per character, as long as 1251 has all of it. Otherwise the
    // bytes 07 0B come first and UTF-8 follows: "naïve" is 6 bytes of UTF-8, so its item is 8
    // long. The 300 "я" are bytes of FF that look like long headers, but the reader goes by the
    // length and never examines them as tags.
    cases.push_back({"compact_texts.bin",
                     Cat({{0x01, 0x00},                                            // ""
                          {0x02, 0x03, 0x61, 0x62, 0x63},                          // "abc"
                          {0x03, 0x06, 0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2},        // "Привет" in 1251
                          {0x04, 0x02, 0xA8, 0xE6},                                // "Ёж" in 1251
                          {0x05, 0x04, 0x07, 0x0B, 0xCE, 0xA9},                    // "Ω": marker + UTF-8
                          {0x06, 0x08, 0x07, 0x0B, 0x6E, 0x61, 0xC3, 0xAF, 0x76, 0x65},  // "naïve"
                          {0x07, 0x02, 0x88, 0x35},                                // "€5" in 1251
                          {0xFF, 0x08, 0x2C, 0x01, 0x00, 0x00}, Fill(300, 0xFF)}),  // 300 x "я"
                     [](TTaggedWriter& w) {
                         w.PutString(1, "");
                         w.PutString(2, "abc");
                         w.PutString(3, "Привет");
                         w.PutString(4, "Ёж");
                         w.PutString(5, "Ω");
                         w.PutString(6, "naïve");
                         w.PutString(7, "€5");
                         w.PutString(8, Repeat("я", 300));
                     },
                     [](TTaggedReader& r) {
                         EXPECT_EQ(r.GetString(1), "");
                         EXPECT_EQ(r.GetString(2), "abc");
                         EXPECT_EQ(r.GetString(3), "Привет");
                         EXPECT_EQ(r.GetString(4), "Ёж");
                         EXPECT_EQ(r.GetString(5), "Ω");
                         EXPECT_EQ(r.GetString(6), "naïve");
                         EXPECT_EQ(r.GetString(7), "€5");
                         EXPECT_EQ(r.GetString(8), Repeat("я", 300));
                         EXPECT_EQ(r.NextTag(), 0);
                     }});

    const Bytes one = {0x01, 0x04, 0x01, 0x00, 0x00, 0x00};  // a nested stream: 1: int 1
    // Rows follow the order of the calls below. Several of those calls leave no row at all: the If
    // forms write nothing when the value equals its default or is empty, so an extra or missing
    // item here means such a condition has changed.
    cases.push_back(
        {"typed_puts.bin",
         Cat({{0x01, 0x00},                                                  // PutEmpty
              {0x02, 0x00},                                                  // PutEmptyIf true
              {0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF},                          // PutInt -2
              {0x04, 0x04, 0x06, 0x00, 0x00, 0x00},                          // PutIntIf 6 (5)
              {0x05, 0x04, 0xFE, 0xFF, 0xFF, 0xFF},                          // PutUint
              {0x06, 0x08, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},  // PutInt64
              {0x07, 0x00, 0x08, 0x04, 0x09, 0x00, 0x00, 0x00},              // PutInt2
              {0x09, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F},  // PutDouble 1.5
              {0x0A, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40},  // PutDoubleIf 2 (0)
              {0x0B, 0x00, 0x0C, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF},  // PutDouble2 -1
              {0x0D, 0x01, 0x01}, {0x0D, 0x01, 0x00},                        // PutBool
              {0x0E, 0x01, 0x07},                                            // PutByteIf 7 (0)
              {0x0F, 0x04, 0x05, 0x00, 0x00, 0x80},                          // PutColor
              {0x10, 0x04, 0x05, 0x00, 0x00, 0x00},                          // PutSet {0, 2}
              {0x11, 0x03, 0x61, 0xC0, 0x62},                                // PutAnsi, 8-bit
              {0x12, 0x02, 0xC4, 0xE0},                                      // PutAnsi u"Да"
              {0x13, 0x04, 0x14, 0x04, 0x30, 0x04},                          // PutUnicode u"Да"
              {0x14, 0x02, 0xC4, 0xE0},                                      // PutString "Да"
              {0x15, 0x08, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // PutIntArray
              {0x16, 0x02, 0xDE, 0xAD},                                      // PutBytes
              {0x97, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40},  // PutNodeRef 1000
              {0x17, 0x00, 0x97, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40},  // PutNodeRefIf 2
              {0xA3, 0x04, 0x07, 0x00, 0x00, 0x00},                          // PutFieldRef
              {0x18, 0x00, 0xA3, 0x04, 0x08, 0x00, 0x00, 0x00},              // PutFieldRefIf
              {0x9F, 0x04, 0x09, 0x00, 0x00, 0x00},                          // PutDatasourceFieldRef
              {0xA2, 0x04, 0x0A, 0x00, 0x00, 0x00},                          // PutDatasourceFieldNamespace
              {0x9D, 0x03, 0x70, 0x3D, 0x31},                                // PutControlParameter
              {0x96, 0x00}, {0x98, 0x00}, {0x99, 0x00},                      // the three markers
              {0x99, 0x00, 0xCA, 0x02, 0x01, 0x00},                          // PutInputParameters
              {0x19, 0x00, 0xCA, 0x06}, one,                                 // PutNonEmptyStreamAs
              {0xA6, 0x00, 0xCA, 0x06}, one,                                 // PutNonEmptyExtendedStream
              {0x1A, 0x06}, one,                                             // PutStream under 26
              {0x1B, 0x02, 0x34, 0x12},                                      // PutRaw: 16-bit
              {0x1C, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,   // PutRaw: doubles
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0},
              {0xC9, 0x06, 0x74, 0x69, 0x6F, 0x00, 0x01, 0x00},              // PutSignature
              {0x00, 0x00}}),                                                // PutTagEof
         [](TTaggedWriter& w) {
             // NaN counts as "no value" in the conditional puts. Whether it is the value or the
             // default, as in the two calls for tag 9 below, nothing is written, although NaN
             // compares unequal to 0.
             const double nan = std::numeric_limits<double>::quiet_NaN();
             w.PutEmpty(1);
             w.PutEmptyIf(2, false);
             w.PutEmptyIf(2, true);
             w.PutInt(3, -2);
             // Equal to the default, so no bytes; the next call differs from it and writes 6.
             w.PutIntIf(4, 5, 5);
             w.PutIntIf(4, 6, 5);
             // These are the same four bytes as for PutInt with -2 under tag 3. The stream does
             // not record the sign, so the reader has to choose the matching getter.
             w.PutUint(5, 0xFFFFFFFEu);
             w.PutInt64(6, 0x0102030405060708);
             w.PutInt64If(6, 1, 1);
             // Two items: tag 7 as an empty marker, then 9 under tag 8. The If form on the next
             // line leaves out both, not just the value.
             w.PutInt2(7, 8, 9);
             w.PutInt2If(7, 8, 0, 0);
             w.PutDouble(9, 1.5);
             w.PutDoubleIf(9, nan, 0);
             w.PutDoubleIf(9, 0, nan);
             w.PutDoubleIf(10, 2.0, 0);
             w.PutDouble2(11, 12, -1.0);
             w.PutDouble2If(11, 12, nan, 1.0);
             // The same tag twice in a row is allowed; the reader takes the items in order and
             // does not look them up by tag.
             w.PutBool(13, true);
             w.PutBool(13, false);
             w.PutByteIf(14, 7, 0);
             w.PutByteIf(14, 0, 0);
             w.PutColor(15, 0x80000005u);
             w.PutColorIf(15, 1, 1);
             // One bit per member, so 5 (101 in binary) is the set of 0 and 2. It takes four bytes
             // whatever the members are.
             w.PutSet(16, 0x5);
             w.PutSetIf(16, 0);
             // The literal is split because a hexadecimal escape runs on as long as hexadecimal
             // digits follow: in one piece, "b" would become part of the escape.
             w.PutAnsi(17, std::string_view("a\xC0"
                                            "b"));
             w.PutAnsiIf(17, std::string_view());
             w.PutAnsi(18, std::u16string_view(u"Да"));
             w.PutAnsiIf(18, std::u16string_view());
             // Two units of two bytes each, so the length is 4: lengths count bytes, not
             // characters.
             w.PutUnicode(19, u"Да");
             w.PutUnicodeIf(19, u"x", u"x");
             w.PutString(20, "Да");
             w.PutStringIf(20, "x", "x");
             w.PutIntArray(21, std::vector<int32_t>{1, -1});
             w.PutBytes(22, Bytes{0xDE, 0xAD});
             w.PutBytesIf(22, Bytes{});
             w.PutNodeRef(1000.0);
             w.PutNodeRefIf(23, 0);
             w.PutNodeRefIf(23, nan);
             w.PutNodeRefIf(23, 2.0);
             w.PutFieldRef(7);
             w.PutFieldRefIf(24, 0);
             w.PutFieldRefIf(24, 8);
             w.PutDatasourceFieldRef(9);
             w.PutDatasourceFieldNamespace(10);
             w.PutControlParameter("p=1");
             w.PutKivoraMTDSignature();
             w.PutTagDatamodel();
             w.PutTagInputParameters();
             // Writes the marker 153 and then the bytes as a nested stream. The call before wrote
             // the marker alone, so two such markers stand side by side and the reading half takes
             // two of them.
             w.PutInputParameters(Bytes{0x01, 0x00});
             TMemoryTaggedWriter empty, inner;
             inner.PutInt(1, 1);
             // An empty writer suppresses the marker along with the stream. With inner, the marker
             // 25 comes first and the stream follows under 202.
             w.PutNonEmptyStreamAs(25, empty);
             w.PutNonEmptyStreamAs(25, inner);
             w.PutNonEmptyExtendedStream(empty);
             w.PutNonEmptyExtendedStream(inner);
             // Here the stream stands directly under tag 26, with no marker and no 202. Putting a
             // writer does not use it up: inner goes out for the third time.
             w.PutStream(26, inner);
             // Raw bytes are stored as given. 34 12 is 1234 in hexadecimal with the low byte
             // first, which is what GetUInt16 returns for it.
             w.PutRaw(27, "\x34\x12", 2);
             const double doubles[] = {0.5, -2.0};
             w.PutRaw(28, doubles, sizeof doubles);
             w.PutSignature();
             w.PutTagEof();
         },
         [](TTaggedReader& r) {
             r.GetEmpty(1);
             r.GetEmpty(2);
             EXPECT_EQ(r.GetInt(3), -2);
             EXPECT_EQ(r.GetInt(4), 6);
             EXPECT_EQ(r.GetUint(5), 0xFFFFFFFEu);
             EXPECT_EQ(r.GetInt64(6), 0x0102030405060708);
             r.GetEmpty(7);
             int32_t i = 0;
             r.GetInt(8, i);
             EXPECT_EQ(i, 9);
             EXPECT_EQ(r.GetDouble(9), 1.5);
             // A time is read as a plain eight-byte double, so an item written by PutDoubleIf
             // serves.
             EXPECT_EQ(r.GetTime(10), 2.0);
             r.GetEmpty(11);
             EXPECT_EQ(r.GetDouble(12), -1.0);
             EXPECT_TRUE(r.GetBool(13));
             EXPECT_FALSE(r.GetBool(13));
             EXPECT_EQ(r.NextTag(), 14);
             EXPECT_EQ(r.GetByte(), 7);
             EXPECT_EQ(r.GetColor(15), 0x80000005u);
             EXPECT_EQ(r.GetSet(16), 5u);
             EXPECT_EQ(r.GetAnsi(17), "a\xC0"
                                      "b");
             std::u16string text;
             r.GetAnsi(18, text);
             EXPECT_EQ(text, u"Да");
             r.GetUnicode(19, text);
             EXPECT_EQ(text, u"Да");
             EXPECT_EQ(r.GetString(20), "Да");
             EXPECT_EQ(r.GetIntArray(21), (std::vector<int32_t>{1, -1}));
             EXPECT_EQ(r.GetBytes(22), (Bytes{0xDE, 0xAD}));
             EXPECT_EQ(r.GetDouble(TagNodeRef), 1000.0);
             r.GetEmpty(23);
             EXPECT_EQ(r.GetDouble(TagNodeRef), 2.0);
             EXPECT_EQ(r.GetInt(TagFieldRef), 7);
             r.GetEmpty(24);
             EXPECT_EQ(r.GetInt(TagFieldRef), 8);
             EXPECT_EQ(r.GetInt(TagDatasourceFieldRef), 9);
             EXPECT_EQ(r.GetInt(TagDatasourceFieldNamespace), 10);
             EXPECT_EQ(r.GetAnsi(TagControlParameter), "p=1");
             r.GetEmpty(TagKivoraMTDSignature);
             r.GetEmpty(TagDatamodel);
             r.GetEmpty(TagInputParameters);
             r.GetEmpty(TagInputParameters);
             std::unique_ptr<TMemoryTaggedReader> nested;
             // The parameters were the two bytes 01 00, that is, one empty item with tag 1. The
             // same reader object is filled again by the later GetStream calls.
             r.GetStream(TagStream, nested);
             nested->GetEmpty(1);
             EXPECT_EQ(nested->NextTag(), 0);
             // Both puts share one layout, an empty marker followed by a stream under 202; only
             // the tag of the marker differs.
             for (TBinTag marker : {TBinTag(25), TagExtendedStream}) {
                 r.GetEmpty(marker);
                 r.GetStream(TagStream, nested);
                 EXPECT_EQ(nested->GetInt(1), 1);
             }
             r.GetStream(26, nested);
             EXPECT_EQ(nested->GetInt(1), 1);
             EXPECT_EQ(r.NextTag(), 27);
             uint16_t u16 = 0;
             r.GetUInt16(u16);
             EXPECT_EQ(u16, 0x1234);
             EXPECT_EQ(r.GetDoubleArray(28), (std::vector<double>{0.5, -2.0}));
             r.GetSignature();
             EXPECT_EQ(r.NextTag(), 0);  // the end item
         }});
    return cases;
}
// clang-format on

class TaggedGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(TaggedGolden, FileHoldsTheTable) {
    const Golden& g = GetParam();
    // With the variable set, the fixture is rewritten from the table first, so the comparison
    // below checks only that the file could be written and read. A change of the format has to be
    // made in the table by hand.
    if (std::getenv("KIV_WRITE_FIXTURES")) {
        // The stream is local to this block on purpose: it is closed, and its buffer written out,
        // before the file is read back.
        std::ofstream out(FixturePath(g.file), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(g.bytes.data()), static_cast<std::streamsize>(g.bytes.size()));
    }
    EXPECT_EQ(FileBytes(FixturePath(g.file)), g.bytes);
}

TEST_P(TaggedGolden, WritersReproduceTheFile) {
    const Golden& g = GetParam();
    // The writers are held against the file, not the table, so a stale fixture fails here as well.
    const Bytes file = FileBytes(FixturePath(g.file));
    {
        TMemoryTaggedWriter w;
        g.write(w);
        EXPECT_EQ(std::move(w).ToByteArray(), file);
    }
    {
        QBuffer device;
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        TStreamTaggedWriter w(&device);
        g.write(w);
        // The writer stages small items in memory. Without Flush the device would still lack the
        // last of them.
        w.Flush();
        EXPECT_EQ(Bytes(device.data().begin(), device.data().end()), file);
    }
}

TEST_P(TaggedGolden, ReadersReadTheFile) {
    const Golden& g = GetParam();
    ReadEveryWay(FileBytes(FixturePath(g.file)), g.read);
}

INSTANTIATE_TEST_SUITE_P(Files, TaggedGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and advises against underscores. "compact_texts.bin" becomes
                             // "compacttexts".
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

TEST(TaggedReader, SignatureItemIsTheHeaderBytes) {
    const Bytes signature = {0xC9, 0x06, 0x74, 0x69, 0x6F, 0x00, 0x01, 0x00};
    // MakeTag adds the header itself, so it gets the six bytes behind the first two and must give
    // back all eight.
    EXPECT_EQ(MakeTag(TagSignature, signature.data() + 2, 6), signature);
    EXPECT_TRUE(TTaggedReader::ContainsSignature(signature));
    Bytes minor1 = signature;
    minor1[7] = 1;
    EXPECT_FALSE(TTaggedReader::ContainsSignature(minor1));
    // One byte short of the whole item; the count passed in limits the test, even though the array
    // goes on.
    EXPECT_FALSE(TTaggedReader::ContainsSignature(signature.data(), 7));
}

TEST(TaggedReader, NestedStreamsAreSkippedWhole) {
    ReadEveryWay(FileBytes(FixturePath("nested.bin")), [](TTaggedReader& r) {
        std::vector<int> tags;
        while (TBinTag t = r.NextTag()) tags.push_back(t);
        // NextTag skips the data of an item nobody read. The tags 2, 3 and 9 lie inside the two
        // streams with tag 202 and therefore do not appear. The end item gives 0, and asking again
        // still gives 0.
        EXPECT_EQ(tags, (std::vector<int>{201, 1, 202, 4, 202, 5}));
        EXPECT_EQ(r.NextTag(), 0);
    });
}

TEST(TaggedReader, StreamsReadInPlaceHoldTheSameItemsEveryWay) {
    TMemoryTaggedWriter inner;
    inner.PutBytes(3, Pattern(250));
    TMemoryTaggedWriter middle;
    middle.PutString(2, "abc");
    middle.PutStream(inner);
    middle.PutInt(4, 44);
    TMemoryTaggedWriter outer;
    outer.PutInt(1, 7);
    outer.PutStream(middle);
    outer.PutInt(5, 55);
    const Bytes data = std::move(outer).ToByteArray();
    ReadEveryWay(data, [](TTaggedReader& r) {
        EXPECT_EQ(r.GetInt(1), 7);
        TMemoryTaggedReader m;
        // Fills a reader that the caller owns, in place of the unique_ptr of GetStream. The two
        // levels do not disturb each other: after i is read to its end, m goes on with its own
        // item 4, and r with 5.
        r.GetStreamInPlace(TagStream, m);
        EXPECT_EQ(m.GetString(2), "abc");
        TMemoryTaggedReader i;
        m.GetStreamInPlace(TagStream, i);
        EXPECT_EQ(i.GetBytes(3), Pattern(250));
        EXPECT_EQ(i.NextTag(), 0);
        EXPECT_EQ(m.GetInt(4), 44);
        EXPECT_EQ(m.NextTag(), 0);
        EXPECT_EQ(r.GetInt(5), 55);
        EXPECT_EQ(r.NextTag(), 0);
    });
    // A memory reader hands out the bytes where they lie, at every level.
    TMemoryTaggedReader r(data.data(), data.size());
    r.GetInt(1);
    TMemoryTaggedReader m;
    r.GetStreamInPlace(TagStream, m);
    m.GetString(2);
    TMemoryTaggedReader i;
    m.GetStreamInPlace(TagStream, i);
    // The nested readers point into data and own no copy here, so the outer bytes have to stay
    // alive and unchanged as long as m and i are used.
    for (std::span<const uint8_t> nested : {m.RawData(), i.RawData()}) {
        EXPECT_GE(nested.data(), data.data());
        EXPECT_LE(nested.data() + nested.size(), data.data() + data.size());
    }
    // The expected inner bytes come from a separate writer with the same single item, which shows
    // that the raw data holds exactly the nested items without the header of the outer 202.
    TMemoryTaggedWriter innerAlone;
    innerAlone.PutBytes(3, Pattern(250));
    EXPECT_EQ(Bytes(i.RawData().begin(), i.RawData().end()), std::move(innerAlone).ToByteArray());
    // Another item where a stream is wanted raises as GetStream does.
    EXPECT_THROW(m.GetStreamInPlace(TagStream, i), TaggedReaderException);
}

TEST(TaggedReader, TransferTagCopiesItemsUnchanged) {
    for (const char* file : {"typed_puts.bin", "nested.bin", "threshold.bin"}) {
        SCOPED_TRACE(file);
        const Bytes data = FileBytes(FixturePath(file));
        ReadEveryWay(data, [&](TTaggedReader& r) {
            // NextTag stops at an item and TransferTag copies it whole, header included, without
            // looking into its data. The loop ends at tag 0, so an end item is never copied.
            TMemoryTaggedWriter copy;
            while (r.NextTag()) r.TransferTag(copy);
            // Of the three files, threshold.bin alone has no end item; the others lose their last
            // two bytes for the comparison.
            Bytes expected = data;
            if (std::string_view(file) != "threshold.bin")
                expected.erase(expected.end() - 2, expected.end());  // the end item
            EXPECT_EQ(std::move(copy).ToByteArray(), expected);
        });
    }
}

TEST(TaggedReader, HeaderForms) {
    // A long header with a small length, and a short length byte above 240, read as they stand.
    const Bytes data = Cat({{0xFF, 0x07, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC}, {0x05, 0xF5}, Pattern(245)});
    // The first byte alone decides the form: 255 means long, anything else is a tag with a length
    // byte. The writer would use neither of these headers for such sizes, but the reader accepts
    // both.
    ReadEveryWay(data, [](TTaggedReader& r) {
        TTagInfo info;
        EXPECT_EQ(r.NextTag(info), 7);
        EXPECT_EQ(info.tag_size, 3u);
        EXPECT_EQ(r.GetBytes(), (Bytes{0xAA, 0xBB, 0xCC}));
        // No item is current after GetBytes, so CurrentTag moves on to the next one and stays
        // there; the size and the data that follow belong to that same item.
        EXPECT_EQ(r.CurrentTag(), 5);
        EXPECT_EQ(r.CurrentTagSize(), 245u);
        EXPECT_EQ(r.GetBytes(), Pattern(245));
        EXPECT_EQ(r.NextTag(), 0);
    });
}

TEST(TaggedReader, EndOfDataAndEndItem) {
    // Reaching the end of the data between two items is a normal end and gives 0, again and again.
    // Data that stops inside an item raises instead, as the cut cases further down show.
    ReadEveryWay({}, [](TTaggedReader& r) {
        EXPECT_EQ(r.NextTag(), 0);
        EXPECT_FALSE(r.Next());
        EXPECT_EQ(r.NextTag(), 0);
        EXPECT_EQ(r.CurrentTag(), 0);
    });
    // Callers stop at the end item; what follows it is not theirs.
    ReadEveryWay({0x01, 0x00, 0x00, 0x00, 0x02, 0x00}, [](TTaggedReader& r) {
        EXPECT_EQ(r.NextTag(), 1);
        EXPECT_EQ(r.NextTag(), 0);
    });
}

TEST(TaggedReader, GetExCutsAndZeroFills) {
    const Bytes data = {0x01, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x04, 9, 10, 11, 12, 0x03, 0x00};
    ReadEveryWay(data, [](TTaggedReader& r) {
        uint8_t four[4];
        // Copies at most as many bytes as the buffer holds. The other four bytes of item 1 are
        // passed over, so the next getter finds item 2 and not the rest of 1.
        r.GetEx(1, four, 4);
        EXPECT_EQ(Bytes(four, four + 4), (Bytes{1, 2, 3, 4}));
        uint8_t eight[8];
        // Filled with EE first, so that the four zeros behind the short item can only come from
        // GetEx.
        std::memset(eight, 0xEE, sizeof eight);
        r.GetEx(2, eight, 8);
        EXPECT_EQ(Bytes(eight, eight + 8), (Bytes{9, 10, 11, 12, 0, 0, 0, 0}));
        EXPECT_EQ(r.NextTag(), 3);
    });
}

TEST(TaggedReader, TagBackReplaysTheItem) {
    ReadEveryWay({0x01, 0x04, 5, 0, 0, 0, 0x02, 0x00}, [](TTaggedReader& r) {
        EXPECT_EQ(r.NextTag(), 1);
        // The next NextTag returns the same item once more with its data still unread, so GetInt
        // gets the 5 and only then does tag 2 follow.
        r.TagBack();
        TTagInfo info;
        EXPECT_EQ(r.NextTag(info), 1);
        EXPECT_EQ(info.tag_size, 4u);
        EXPECT_EQ(r.GetInt(), 5);
        EXPECT_EQ(r.NextTag(), 2);
    });
    // Nothing has been read yet, so there is no item to step back to, and the call raises an
    // assertion and not the format's error.
    TMemoryTaggedReader idle(Bytes{0x01, 0x00});
    EXPECT_THROW(idle.TagBack(), EAssertionFailed);
}

TEST(TaggedReader, BoolDefault) {
    ReadEveryWay({0x07, 0x00, 0x07, 0x01, 0x05, 0x07, 0x00}, [](TTaggedReader& r) {
        bool v = false;
        // An empty item stands for "use the default" and a one-byte item holds the value. The
        // second item is read with the default false, so the true it gives must come from its byte
        // 05.
        r.GetBoolDef(v, true);
        EXPECT_TRUE(v);
        r.GetBoolDef(v, false);
        EXPECT_TRUE(v);  // any non-zero byte is true
        r.GetBoolDef(v, true);
        EXPECT_TRUE(v);
    });
}

// A failed check of a getter, and what the reader is left with.
struct CheckCase {
    const char* name;
    // A single item, whole or cut. When staysCurrent is set, the test adds an empty item with tag
    // 9 behind it.
    Bytes item;
    std::function<void(TTaggedReader&)> get;
    // Compared in full with the message of the exception, so a changed wording fails the test.
    std::string message;
    bool staysCurrent;  // the item can still be skipped after the failure
};

TEST(TaggedReader, ChecksRaiseTheirMessages) {
    // The message tells what was asked for. A getter with a tag and a fixed size names both after
    // "need =>"; without a tag only need-size appears, and where any size will do only need-tag.
    // Arrays and UTF-16 name the unit that the size must be a multiple of: 6 bytes are no whole
    // number of four-byte integers.
    const std::vector<CheckCase> cases = {
        {"wrong tag",
         {0x06, 0x04, 1, 0, 0, 0},
         [](TTaggedReader& r) { r.GetInt(5); },
         "Invalid tag tag:6 size:4 need => tag:5 size:4",
         true},
        {"wrong size with tag",
         {0x06, 0x02, 1, 0},
         [](TTaggedReader& r) { r.GetInt(6); },
         "Invalid tag size tag:6 size:2 need => tag:6 size:4",
         true},
        {"wrong size",
         {0x06, 0x02, 1, 0},
         [](TTaggedReader& r) { r.GetInt(); },
         "Invalid tag size tag:6 size:2 need-size:4",
         true},
        {"wrong tag, any size",
         {0x06, 0x04, 1, 0, 0, 0},
         [](TTaggedReader& r) { r.GetBytes(5); },
         "Invalid tag tag:6 size:4 need-tag:5",
         true},
        {"bool of two bytes",
         {0x07, 0x02, 1, 0},
         [](TTaggedReader& r) {
             bool v;
             r.GetBoolDef(v, false);
         },
         "Invalid tag size tag:7 size:2 need => tag:7 size:1",
         true},
        {"odd UTF-16",
         {0x06, 0x03, 1, 0, 0},
         [](TTaggedReader& r) {
             std::u16string s;
             r.GetUnicode(s);
         },
         "Invalid tag size tag:6 size:3 need-multiple:2",
         true},
        {"integer array",
         {0x06, 0x06, 1, 0, 0, 0, 0, 0},
         [](TTaggedReader& r) { r.GetIntArray(); },
         "Invalid tag size tag:6 size:6 need-multiple:4",
         true},
        {"double array",
         {0x06, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [](TTaggedReader& r) { r.GetDoubleArray(); },
         "Invalid tag size tag:6 size:12 need-multiple:8",
         true},
        {"no signature",
         {0x06, 0x04, 1, 0, 0, 0},
         [](TTaggedReader& r) { r.GetSignature(); },
         "Неверный формат потока",
         true},
        {"signature of version 1.1",
         {0xC9, 0x06, 0x74, 0x69, 0x6F, 0x00, 0x01, 0x01},
         [](TTaggedReader& r) { r.GetSignature(); },
         "Неверный формат потока",
         false},
        {"cut after 255 and one byte",
         {0xFF, 0x05},
         [](TTaggedReader& r) { r.NextTag(); },
         "Неожиданный конец данных",
         false},
        {"tag alone", {0x05}, [](TTaggedReader& r) { r.NextTag(); }, "Неожиданный конец данных", false},
        {"data cut", {0x05, 0x04, 1, 2}, [](TTaggedReader& r) { r.GetInt(); }, "Неожиданный конец данных", false},
        {"long data cut",
         {0xFF, 0x05, 0x10, 0, 0, 0, 1, 2},
         [](TTaggedReader& r) { r.GetBytes(); },
         "Неожиданный конец данных",
         false},
        {"skip of cut data",
         {0x05, 0x04, 1},
         [](TTaggedReader& r) {
             // The first call succeeds, since the header is complete. The second has to skip four
             // data bytes, finds one, and raises.
             r.NextTag();
             r.NextTag();
         },
         "Неожиданный конец данных",
         false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra item is left out for cut data because it would fill the gap: 05 04 1 2
        // followed by 09 00 is a complete item of four bytes, and nothing would raise.
        ReadEveryWay(c.staysCurrent ? Cat({c.item, {0x09, 0x00}}) : c.item, [&](TTaggedReader& r) {
            try {
                c.get(r);
                ADD_FAILURE() << "no exception";
            } catch (const TaggedReaderException& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
            if (c.staysCurrent) {
                // A refused tag or size leaves the reader at the item. Skip drops it and the
                // stream goes on, so a caller may catch the exception and continue.
                r.Skip();
                EXPECT_EQ(r.NextTag(), 9);
            }
        });
    }
}

// A damaged marked text costs its bad bytes (each sequence one U+FFFD), not the stream: the text
// and the items after it are read.
TEST(TaggedReader, DamagedMarkedTextIsReadWithReplacements) {
    const Bytes data = {0x05, 0x06, 0x07, 0x0B, 'a',  0xFF, 0xD0, 0x96,  // "a", a byte that is no UTF-8, "Ж"
                        0x06, 0x03, 0x07, 0x0B, 0xD0,                    // "Ж" cut after its first byte
                        0x03, 0x04, 1,    0,    0,    0};
    ReadEveryWay(data, [](TTaggedReader& r) {
        // The marker 07 0B is removed and the rest decoded. FF can start no sequence and gives one
        // U+FFFD, and the valid D0 96 behind it is still read as "Ж". In the next item D0 lacks
        // its second byte and gives one as well.
        EXPECT_EQ(r.GetString(5), "a\uFFFDЖ");
        EXPECT_EQ(r.GetString(6), "\uFFFD");
        EXPECT_EQ(r.GetInt(3), 1);
    });
}

// The length of a damaged item is never believed beyond the data that is there.
TEST(TaggedReader, DamagedLengthIsNeverAllocated) {
    // The length FFFFFFF8 is a multiple of 8 and so of 4 and 2 too. It passes the size checks of
    // the arrays and of UTF-16, and each getter has to fail on the missing data.
    const Bytes data = {0xFF, 0x05, 0xF8, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};  // 4 GiB - 8 in 10 bytes
    const std::vector<std::function<void(TTaggedReader&)>> getters = {
        [](TTaggedReader& r) { r.GetBytes(); },
        [](TTaggedReader& r) { r.GetString(); },
        [](TTaggedReader& r) { r.GetAnsi(); },
        [](TTaggedReader& r) { r.GetIntArray(); },
        [](TTaggedReader& r) { r.GetDoubleArray(); },
        [](TTaggedReader& r) {
            std::u16string s;
            r.GetUnicode(s);
        },
        [](TTaggedReader& r) {
            std::unique_ptr<TMemoryTaggedReader> nested;
            r.GetStream(nested);
        },
        [](TTaggedReader& r) {
            TMemoryTaggedWriter w;
            r.TransferTag(w);
        },
        [](TTaggedReader& r) { r.Skip(); },
    };
    for (size_t i = 0; i < getters.size(); ++i) {
        SCOPED_TRACE("getter " + std::to_string(i));
        ReadEveryWay(data, [&](TTaggedReader& r) {
            // Reset here, after the reader has been set up, so that only what the getter asks for
            // is measured.
            gLargestAllocation = 0;
            try {
                getters[i](r);
                ADD_FAILURE() << "no exception";
            } catch (const TaggedReaderException& e) {
                EXPECT_EQ(e.Message(), "Неожиданный конец данных");
            }
            // 1 MiB leaves room for small buffers and the text of the exception, yet lies far
            // below the 4 GiB that the header claims.
            EXPECT_LE(gLargestAllocation.load(), size_t(1) << 20);
        });
    }
}

TEST(TaggedReader, FontEdges) {
    // GetFont changes the font it is given. The old properties matter here, because an unknown
    // index and an unknown form leave some or all of them in place.
    TFont f = MakeFont("Courier New", 11, 0, 0, 0);
    // Index 25 is beyond the table: the face stays. Index 20 is read although never written.
    TMemoryTaggedReader r(Cat({{0x01, 0x08, 1, 0, 0, 0, 0x01, 0x0E, 0xCC, 25},
                               {0x02, 0x08, 2, 0, 0, 0, 0x00, 0x0F, 0x01, 20},
                               {0x03, 0x03, 1, 2, 3},
                               {0x04, 0x00}}));
    r.GetFont(1, f);
    // Only the face survives. Size 14, character set 204 (CC), style and color are all taken from
    // the item.
    ExpectFont(f, "Courier New", 14, 204, 0x01, 1);
    r.GetFont(2, f);
    ExpectFont(f, "Segoe UI", 15, 1, 0x00, 2);
    r.GetFont(3, f);  // neither form: skipped, the font keeps its properties
    ExpectFont(f, "Segoe UI", 15, 1, 0x00, 2);
    EXPECT_EQ(r.NextTag(), 4);

    // The four low bits are the four styles, so these 16 values are all combinations, and each
    // must survive the way there and back.
    for (uint8_t style = 0; style < 16; ++style) EXPECT_EQ(PackFontStyle(UnpackFontStyle(style)), style);
    TFontStyles bold;
    bold[fsBold] = true;
    EXPECT_EQ(PackFontStyle(bold), 0x01);
    EXPECT_TRUE(UnpackFontStyle(0x08)[fsStrikeOut]);
    EXPECT_EQ(PackFontStyle(UnpackFontStyle(0xF2)), 0x02);  // the high bits carry nothing
}

TEST(TaggedReader, RawByteTests) {
    struct Case {
        // The bytes go straight to static functions, with no reader in between; damage is answered
        // with false instead of an exception.
        Bytes data;
        // True only when the data splits into whole items up to its last byte. No data at all also
        // verifies.
        bool verifies;
        // The search needs a complete header but not the data. FF 05 02 00 00 00 AA announces two
        // bytes and has one, so it fails to verify and still contains tag 5; a lone 05 without its
        // length byte does not count.
        bool containsTag5;
    };
    const std::vector<Case> cases = {
        {{}, true, false},
        {{0x01, 0x02, 0xAA}, false, false},  // data runs past the end
        {{0x00, 0x00}, false, false},        // tag 0 in a short header
        {{0x05, 0x00}, true, true},
        {{0x05}, false, false},
        {{0xFF, 0x05, 0x01, 0x00, 0x00}, false, false},  // header cut
        {{0xFF, 0x05, 0x01, 0x00, 0x00, 0x00, 0xAA}, true, true},
        {{0xFF, 0x05, 0x02, 0x00, 0x00, 0x00, 0xAA}, false, true},
        {{0x05, 0x01, 0xAA, 0x06, 0x00}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.data));
        EXPECT_EQ(TTaggedReader::VerifyTags(c.data), c.verifies);
        EXPECT_EQ(TTaggedReader::ContainsTag(5, c.data), c.containsTag5);
    }
}

TEST(TaggedWriter, MakeTagAndTheThreshold) {
    for (size_t n : {0, 1, 240, 241, 70000}) {
        SCOPED_TRACE(n);
        const Bytes data = Pattern(n, 3);
        const Bytes item = MakeTag(9, data.data(), data.size());
        // Two bytes of header up to 240 and six above: 240 gives 242 bytes and 241 gives 247.
        EXPECT_EQ(item.size(), n + (n <= 240 ? 2 : 6));
        TMemoryTaggedWriter w;
        w.PutBytes(9, data);
        // The writer must agree with MakeTag at each of these sizes, including 70,000 bytes, which
        // is more than the staging array holds.
        EXPECT_EQ(std::move(w).ToByteArray(), item);
    }
    // Tag 255 cannot stand in a short header: it always takes the long form and reads back.
    const Bytes item255 = {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x2A};
    EXPECT_EQ(MakeTag(255, "\x2A", 1), item255);
    TMemoryTaggedWriter w;
    w.PutRaw(255, "\x2A", 1);
    EXPECT_EQ(w.ToByteArray(), item255);
    TMemoryTaggedReader r(item255);
    EXPECT_EQ(r.NextTag(), 255);
    EXPECT_EQ(r.GetByte(), 0x2A);
}

TEST(TaggedWriter, LongItemDataGoesToTheSinkDirectly) {
    RecordingWriter w;
    const Bytes big = Pattern(300);
    // Each int item takes 6 bytes, and 1,365 × 6 = 8,190.
    for (int i = 0; i < 1365; ++i) w.PutInt(1, i);  // 8,190 staged bytes: no room for a long header
    EXPECT_TRUE(w.calls.empty());
    w.PutBytes(2, big);
    // The staged bytes go first, so that the order of the stream is kept, then the new header on
    // its own, then the data.
    ASSERT_EQ(w.calls.size(), 3u);
    EXPECT_EQ(w.calls[0].size, 8190u);
    EXPECT_EQ(w.calls[1].size, 6u);
    // The same address as the caller's array: long data is handed on without being copied into the
    // staging array first.
    EXPECT_EQ(w.calls[2].data, big.data());
    EXPECT_EQ(w.calls[2].size, 300u);
    w.PutInt(3, 3);
    // Small items are staged again after the long one, and it takes Flush to bring about the
    // fourth call.
    EXPECT_EQ(w.calls.size(), 3u);
    w.Flush();
    EXPECT_EQ(w.calls.size(), 4u);

    Bytes expected;
    for (int i = 0; i < 1365; ++i) expected = Cat({expected, MakeTag(1, &i, 4)});
    const int three = 3;
    expected = Cat({expected, MakeTag(2, big.data(), big.size()), MakeTag(3, &three, 4)});
    EXPECT_EQ(w.bytes, expected);

    w.PutInt(4, 4);
    // Reset forgets only what is staged. What already went to the sink stays there, and the Flush
    // after it has nothing to write.
    w.Reset();  // staged bytes are dropped unwritten
    w.Flush();
    EXPECT_EQ(w.calls.size(), 4u);
}

TEST(TaggedWriter, SmallItemsReachTheSinkInFullStagingArrays) {
    RecordingWriter w;
    for (int i = 0; i < 2000; ++i) w.PutInt(1, i);
    w.Flush();
    ASSERT_EQ(w.calls.size(), 2u);
    // 2,000 items are 12,000 bytes. The first 1,365 fill the staging array and leave in one call;
    // the other 635, 3,810 bytes, follow with Flush. No item is split between the two calls.
    EXPECT_EQ(w.calls[0].size, 8190u);
    EXPECT_EQ(w.calls[1].size, 12000u - 8190u);
}

TEST(MemoryTaggedWriter, SmallStreamsStayInTheStagingArray) {
    const Bytes expected = {0x01, 0x04, 1, 0, 0, 0, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x03, 0x00};
    // Taken before the writer is constructed, so its constructor is covered by the count too.
    const size_t before = gAllocations.load();
    TMemoryTaggedWriter w;
    w.PutInt(1, 1);
    w.PutDouble(2, 2.0);
    w.PutEmpty(3);
    const uint8_t* memory = w.Memory();
    const size_t size = w.MemorySize();
    // This has to come before the comparisons below, which build arrays and allocate themselves.
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_EQ(Bytes(memory, memory + size), expected);
    EXPECT_FALSE(w.IsEmpty());
    EXPECT_EQ(w.ToByteArray(), expected);
    EXPECT_EQ(w.ToByteArray(), expected);  // twice, without writes in between
    TMemoryTaggedWriter nothing;
    EXPECT_TRUE(nothing.IsEmpty());
    EXPECT_EQ(nothing.MemorySize(), 0u);
    // An item without data still has its two header bytes, so the writer is not empty.
    TMemoryTaggedWriter emptyItem;
    emptyItem.PutEmpty(7);
    EXPECT_FALSE(emptyItem.IsEmpty());
}

TEST(MemoryTaggedWriter, GrowsPastTheStagingArray) {
    TMemoryTaggedWriter w;
    Bytes expected;
    for (int i = 0; i < 3000; ++i) {
        w.PutInt(1, i);
        expected = Cat({expected, MakeTag(1, &i, 4)});
        // By now 1,501 items make 9,006 bytes, more than the 8,190 that fit the staging array.
        // Part of the stream has spilled and part is still staged, and Memory must return both as
        // one block. Writing goes on afterwards.
        if (i == 1500) {  // the stream spilled: Memory flushes what is staged
            const uint8_t* m = w.Memory();
            ASSERT_EQ(w.MemorySize(), expected.size());
            EXPECT_EQ(Bytes(m, m + w.MemorySize()), expected);
        }
    }
    // The same bytes once more, this time as a std::string.
    EXPECT_EQ(w.RawDataObsolete(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(w.ToByteArray(), expected);
    w.Reset();
    EXPECT_TRUE(w.IsEmpty());
    // Room taken in advance assigns the array: the writer is no longer empty, though it holds
    // nothing, until the next Reset.
    w.Allocate(100000);
    EXPECT_FALSE(w.IsEmpty());
    EXPECT_EQ(w.MemorySize(), 0u);
    EXPECT_TRUE(w.ToByteArray().empty());
    w.Reset();
    EXPECT_TRUE(w.IsEmpty());
    // Asking for no room assigns nothing, so the writer still counts as empty.
    w.Allocate(0);
    EXPECT_TRUE(w.IsEmpty());
}

TEST(MemoryTaggedWriter, AppendsToExistingData) {
    const Bytes existing = Pattern(10);
    // The bytes are taken as they stand: Pattern(10) starts with tag 0 in a short header, which
    // VerifyTags would refuse. New items go behind them, and the caller's array stays as it was.
    TMemoryTaggedWriter w = TMemoryTaggedWriter::FromExistingTaggedData(existing);
    w.PutInt(1, 2);
    EXPECT_EQ(w.ToByteArray(), Cat({Pattern(10), {0x01, 0x04, 2, 0, 0, 0}}));
    EXPECT_EQ(existing, Pattern(10));
}

TEST(MemoryTaggedWriter, WithTaggedWriterAndReader) {
    // The callback fills a writer and its bytes are the result, which is empty if nothing was put.
    // An exception from the callback reaches the caller, who then gets no partial stream.
    EXPECT_TRUE(WithTaggedWriter([](TTaggedWriter&) {}).empty());
    EXPECT_THROW(WithTaggedWriter([](TTaggedWriter& w) {
                     w.PutInt(1, 1);
                     throw TaggedReaderException("stop");
                 }),
                 TaggedReaderException);
    const Bytes bytes = WithTaggedWriter([](TTaggedWriter& w) { w.PutString(3, "Да"); });
    EXPECT_EQ(bytes, (Bytes{0x03, 0x02, 0xC4, 0xE0}));
    std::string read;
    WithTaggedReader(bytes, [&](TTaggedReader& r) { read = r.GetString(3); });
    EXPECT_EQ(read, "Да");
}

TEST(MemoryTaggedReader, SetRawDataStartsOver) {
    TMemoryTaggedReader r(Bytes{0x01, 0x00, 0x02, 0x00});
    EXPECT_EQ(r.NextTag(), 1);
    const Bytes other = {0x05, 0x00, 0x06, 0x00};
    // Drops the rest of the old stream, item 2 included, and starts at the first item of the new
    // one. This overload reads the caller's bytes where they lie, so other has to outlive the
    // reading.
    r.SetRawData(other.data(), other.size());
    EXPECT_EQ(r.RawData().data(), other.data());  // read in place
    EXPECT_EQ(r.NextTag(), 5);
    EXPECT_EQ(r.NextTag(), 6);
    // The array here is a temporary that dies with the statement, yet the reader goes on reading
    // it afterwards, so this overload has to keep the bytes itself.
    r.SetRawData(Bytes{0x07, 0x00});
    EXPECT_EQ(r.NextTag(), 7);
    // Goes back to the start of the same data, which is why tag 7 comes a second time.
    r.Reset();
    EXPECT_EQ(r.NextTag(), 7);
    EXPECT_EQ(r.NextTag(), 0);
}

TEST(StreamTaggedWriter, SwitchingDevicesFlushesToTheOldOne) {
    QBuffer first, second;
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    TStreamTaggedWriter w(&first);
    w.PutEmpty(1);
    w.SetStream(&first);  // the same device: nothing is written yet
    EXPECT_EQ(first.data().size(), 0);
    // The staged item was meant for the old device and is written there before the switch;
    // otherwise it would end up at the head of the second stream.
    w.SetStream(&second);
    // The length is given because the literal contains a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(first.data(), QByteArray("\x01\x00", 2));
    w.PutEmpty(2);
    w.Flush();
    EXPECT_EQ(second.data(), QByteArray("\x02\x00", 2));
    EXPECT_EQ(w.Stream(), &second);

    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    w.SetStream(&readOnly);
    // Putting the item succeeds, since it is only staged. The device refuses the bytes when Flush
    // writes them, and that is where the error is raised.
    w.PutEmpty(3);
    EXPECT_THROW(w.Flush(), EStreamError);
}

// A few thousand mutations of the golden streams, read every way: nothing but the format's
// own error may come out, and the sanitizers watch every read.
TEST(TaggedFuzz, MutatedStreamsRaiseOnlyTheFormatError) {
    std::vector<Bytes> seeds;
    // The seeds come from the tables and not the files, so this test runs without the fixtures.
    for (const Golden& g : GoldenCases()) seeds.push_back(g.bytes);
    // A fixed seed repeats the same mutations on each run with the same standard library, so the
    // iteration number in a failure leads back to its data.
    std::mt19937 rng(20240521);
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap around to the largest size; the loop
    // below therefore stops editing once the data is empty.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    // Values with a meaning in the format: 0 ends a stream, C9 and CA are the signature and a
    // nested stream, F0 and F1 lie on both sides of the length limit, and FF starts a long header.
    const uint8_t interesting[] = {0x00, 0x01, 0x06, 0x08, 0xC9, 0xCA, 0xF0, 0xF1, 0xFF};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        Bytes data = seeds[pick(seeds.size())];
        for (size_t edits = 1 + pick(4); edits > 0 && !data.empty(); --edits) {
            const size_t at = pick(data.size());
            switch (pick(5)) {
                case 0: data[at] ^= static_cast<uint8_t>(1u << pick(8)); break;
                case 1: data[at] = interesting[pick(sizeof interesting)]; break;
                // Cuts the data at a random place. With at = 0 nothing is left, which ends the
                // edits for this round.
                case 2: data.resize(at); break;
                case 3: data.insert(data.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(pick(256))); break;
                case 4: {
                    // Takes 1 to 16 bytes, but no more than there are from at to the end. Since at
                    // lies inside the data, there is at least one.
                    const size_t n = std::min<size_t>(pick(16) + 1, data.size() - at);
                    // The piece is copied out first, because a vector must not be given its own
                    // elements as the range to insert.
                    Bytes piece(data.begin() + static_cast<ptrdiff_t>(at),
                                data.begin() + static_cast<ptrdiff_t>(at + n));
                    data.insert(data.begin() + static_cast<ptrdiff_t>(pick(data.size())), piece.begin(), piece.end());
                    break;
                }
            }
        }
        try {
            fuzz::ReadAllWays(data.data(), data.size());
        } catch (const std::exception& e) {
            // Whatever standard exception gets this far stops the test. The message holds the
            // iteration and all the bytes, enough to turn the case into a test of its own.
            FAIL() << "iteration " << iteration << ": " << e.what() << " on " << ::testing::PrintToString(data);
        }
    }
}

}  // namespace
}  // namespace kiv
