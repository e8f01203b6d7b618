#include "kivnet/adt/streams/TaggedStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "../../CountingMemoryManager.h"
#include "../LogCapture.h"
#include "TaggedItems.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/WideString.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes BytesOf(const adt::MemoryTaggedWriter& w) { return Bytes(w.Data(), w.Data() + w.Size()); }

// Records every call the writer makes on its target.
class RecordingStream : public adt::OutputStream {
public:
    struct Call {
        bool gathered;
        std::vector<uint32_t> lengths;
    };
    void Write(const void* data, uint32_t n) override {
        calls.push_back({false, {n}});
        Add(data, n);
    }
    void WriteItems(const adt::WriteItem* pieces, uint32_t count) override {
        Call call{true, {}};
        for (uint32_t i = 0; i < count; ++i) {
            call.lengths.push_back(pieces[i].length);
            Add(pieces[i].data, pieces[i].length);
        }
        calls.push_back(call);
    }
    std::vector<Call> calls;
    Bytes bytes;

private:
    void Add(const void* data, uint32_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
};

// Hands out its bytes at most `step` at a time, so that every header and element meets a window
// edge somewhere.
class TricklingStream : public adt::InputStream {
public:
    TricklingStream(Bytes data, uint32_t step) : data_(std::move(data)), step_(step) {}
    uint32_t Read(void* dest, uint32_t n) override {
        const uint32_t count = std::min<uint32_t>({n, step_, static_cast<uint32_t>(data_.size() - position_)});
        if (count > 0) std::memcpy(dest, data_.data() + position_, count);
        position_ += count;
        return count;
    }

private:
    Bytes data_;
    uint32_t step_;
    size_t position_ = 0;
};

// The reader kinds over the same bytes.
class Readers {
public:
    explicit Readers(const Bytes& data, uint32_t step = 3) : stream_(data, step), trickling_(stream_) {
        buffer_.Assign(data.data(), static_cast<uint32_t>(data.size()));
        bufferReader_ = std::make_unique<adt::TaggedBufferReader>(buffer_);
        uint8_t* room = memory_.PrepareBuffer(static_cast<uint32_t>(data.size()));
        if (!data.empty()) std::memcpy(room, data.data(), data.size());
    }
    std::vector<std::pair<const char*, adt::TaggedReader*>> All() {
        return {{"buffer", bufferReader_.get()}, {"memory", &memory_}, {"stream, a few bytes a read", &trickling_}};
    }

private:
    adt::MemoryBuffer buffer_;
    std::unique_ptr<adt::TaggedBufferReader> bufferReader_;
    adt::MemoryTaggedReader memory_;
    TricklingStream stream_;
    adt::StreamTaggedReader trickling_;
};

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const adt::TaggedReaderException& e) {
        return e.what();
    } catch (const adt::TaggedWriterException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

class TaggedStreamsTest : public kivtest::HostHeapTest {};

TEST_F(TaggedStreamsTest, ShortHeadersHoldUpTo240BytesAndLongHeadersTheRest) {
    struct Case {
        uint32_t length;
        Bytes header;
    };
    const Case cases[] = {
        {0, Of({7, 0})},
        {240, Of({7, 240})},
        {241, Of({255, 7, 241, 0, 0, 0})},
        {70000, Of({255, 7, 0x70, 0x11, 0x01, 0})},
    };
    for (const Case& c : cases) {
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
        adt::MemoryTaggedWriter w;
        w.WriteTag(7, data.data(), c.length);
        Bytes expected = c.header;
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(BytesOf(w), expected) << c.length;
    }
}

TEST_F(TaggedStreamsTest, ALengthOf2GiBOrMoreIsRefused) {
    adt::MemoryTaggedWriter w;
    const uint8_t byte = 0;
    EXPECT_EQ(MessageOf([&] { w.WriteTag(1, &byte, 0x80000000u); }), "Tag size too long");
    EXPECT_EQ(w.Size(), 0u);
}

TEST_F(TaggedStreamsTest, TypedElementsAreLittleEndianAndTextsLoseTheirTerminator) {
    adt::MemoryTaggedWriter nested;
    nested.WriteInt(1, 2);
    adt::MemoryBuffer buffer;
    buffer.Assign("\x01\x02", 2);

    adt::MemoryTaggedWriter w;
    w.WriteInt(3, -2);
    w.WriteString(4, "ab");
    w.WriteString(5, nullptr);
    w.WriteBuffer(6, buffer);
    w.WriteNested(202, nested);
    EXPECT_EQ(BytesOf(w),
              Of({3, 4, 0xFE, 0xFF, 0xFF, 0xFF, 4, 2, 'a', 'b', 5, 0, 6, 2, 1, 2, 202, 6, 1, 4, 2, 0, 0, 0}));
}

TEST_F(TaggedStreamsTest, AStreamWriterStagesSmallElementsAndSendsTheRestInOneGatheredWrite) {
    RecordingStream target;
    {
        adt::StreamTaggedWriter w(target);
        Bytes big(3998, 0x11);
        w.WriteTag(1, big.data(), 3998);  // 4,004 bytes: staged
        EXPECT_TRUE(target.calls.empty());
        EXPECT_EQ(w.Staged(), 4004u);

        Bytes element(200, 0x22);
        w.WriteTag(2, element.data(), 200);  // does not fit: staged bytes, header and data at once
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_TRUE(target.calls[0].gathered);
        EXPECT_EQ(target.calls[0].lengths, (std::vector<uint32_t>{4004, 2, 200}));
        EXPECT_EQ(w.Staged(), 0u);

        w.WriteInt(3, 5);
        EXPECT_EQ(target.calls.size(), 1u);
    }
    // The destructor hands the staged bytes over.
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_FALSE(target.calls[1].gathered);
    EXPECT_EQ(target.calls[1].lengths, std::vector<uint32_t>{6});
    EXPECT_EQ(target.bytes.size(), 4004u + 202 + 6);
}

TEST_F(TaggedStreamsTest, AnEmptyStagingBlockPassesTheGivenPiecesUnchanged) {
    RecordingStream target;
    adt::StreamTaggedWriter w(target);
    Bytes element(5000, 0x33);
    w.WriteTag(9, element.data(), 5000);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].lengths, (std::vector<uint32_t>{6, 5000}));
}

TEST_F(TaggedStreamsTest, ATargetFailingWhileTheWriterGoesAwayIsLoggedNotThrown) {
    struct Broken : adt::OutputStream {
        void Write(const void*, uint32_t) override { throw adt::IOException("broken pipe"); }
    } target;
    kivtest::LogCapture log;
    {
        adt::StreamTaggedWriter w(target);
        w.WriteInt(1, 1);
        EXPECT_THROW(w.Flush(), adt::IOException);
        w.WriteInt(1, 2);
    }
    EXPECT_EQ(log.All(), "TaggedWriter: the staged bytes were not written: broken pipe\n");
}

TEST_F(TaggedStreamsTest, ABufferWriterAppendsToItsBuffer) {
    adt::MemoryBuffer target;
    target.Assign("x", 1);
    {
        adt::TaggedBufferWriter w(target);
        w.WriteInt(1, 1);
    }
    EXPECT_EQ(Bytes(target.Data(), target.Data() + target.Size()), Of({'x', 1, 4, 1, 0, 0, 0}));
}

TEST_F(TaggedStreamsTest, EveryReaderKindReadsElementsAcrossWindowEdges) {
    adt::MemoryTaggedWriter w;
    w.WriteTag(201, "tio\0\1\0", 6);
    w.WriteInt(1, 0x01020304);
    w.WriteString(2, "\xC0\xE1");
    w.WriteTag(3, nullptr, 0);
    w.WriteTag(4, "\x01", 1);
    Bytes large(5000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i);
    w.WriteTag(5, large.data(), 5000);
    w.WriteTag(6, "skipped", 7);
    w.WriteInt(7, 9);
    Readers readers(BytesOf(w));
    for (auto [name, r] : readers.All()) {
        SCOPED_TRACE(name);
        r->ReadStreamHeader();
        EXPECT_EQ(r->ReadInt(1), 0x01020304);
        adt::String text;
        r->ReadString(2, text);
        EXPECT_EQ(text.View(), "\xC0\xE1");
        EXPECT_FALSE(r->ReadBool());
        EXPECT_TRUE(r->ReadBool());
        adt::MemoryBuffer data;
        r->ReadMemoryBuffer(5, data);
        EXPECT_EQ(Bytes(data.Data(), data.Data() + data.Size()), large);
        EXPECT_EQ(r->NextTag(), 6);
        EXPECT_EQ(r->NextTag(), 7);  // the rest of element 6 skipped
        EXPECT_EQ(r->ReadInt(7), 9);
        EXPECT_EQ(r->NextTag(), 0);
        EXPECT_EQ(r->NextTag(), 0);
    }
}

TEST_F(TaggedStreamsTest, ALongHeaderWithASmallLengthAndAnEndElementAreRead) {
    Readers readers(Of({255, 8, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 9, 1, 1}));
    for (auto [name, r] : readers.All()) {
        SCOPED_TRACE(name);
        adt::String text;
        r->ReadString(8, text);
        EXPECT_EQ(text.View(), "abc");
        EXPECT_EQ(r->NextTag(), 0);  // the end element; callers stop here
    }
}

TEST_F(TaggedStreamsTest, FailedChecksNameWhatWasExpectedAndLeaveTheElementToSkip) {
    struct Case {
        Bytes data;
        std::function<void(adt::TaggedReader&)> read;
        std::string message;
    };
    const Case cases[] = {
        {Of({201, 6, 't', 'i', 'o', 0, 1, 1, 9, 0}), [](adt::TaggedReader& r) { r.ReadStreamHeader(); },
         "Invalid tag stream format"},
        {Of({1, 0, 9, 0}), [](adt::TaggedReader& r) { r.ReadStreamHeader(); }, "Invalid tag stream format"},
        {Of({7, 2, 1, 1, 9, 0}), [](adt::TaggedReader& r) { r.ReadBool(); }, "Invalid tag size(7) [need:1, but:2]"},
        {Of({3, 4, 1, 2, 3, 4, 9, 0}), [](adt::TaggedReader& r) { r.ReadInt(5); }, "Invalid tag [need:5, but:3]"},
        {Of({5, 2, 1, 2, 9, 0}), [](adt::TaggedReader& r) { r.ReadInt(5); }, "Invalid tag size(5) [need:4, but:2]"},
        {Of({5, 2, 1, 2, 9, 0}),
         [](adt::TaggedReader& r) {
             uint8_t b[3];
             r.ReadFixed(b, 3);
         },
         "Invalid tag size(5) [need:3, but:2]"},
        {Of({4, 1, 'x', 9, 0}),
         [](adt::TaggedReader& r) {
             adt::MemoryBuffer b;
             r.ReadMemoryBuffer(6, b);
         },
         "Invalid tag [need:6, but:4]"},
    };
    for (const Case& c : cases) {
        Readers readers(c.data);
        for (auto [name, r] : readers.All()) {
            SCOPED_TRACE(c.message + " / " + name);
            EXPECT_EQ(MessageOf([&] { c.read(*r); }), c.message);
            EXPECT_EQ(r->NextTag(), 9);
        }
    }
}

TEST_F(TaggedStreamsTest, CutAndDamagedStreamsRaiseTheReaderExceptionWithoutOverreaching) {
    const Bytes cases[] = {
        Of({255, 1}),                                   // cut inside a long header
        Of({255}),                                      // only the long-header byte
        Of({1}),                                        // cut inside a short header
        Of({1, 10, 'a', 'b', 'c'}),                     // data shorter than the header says
        Of({255, 1, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3}),  // claims 2 GiB
        Of({255, 1, 0xFF, 0xFF, 0xFF, 0xFF}),           // claims 4 GiB
    };
    for (const Bytes& data : cases) {
        Readers readers(data);
        for (auto [name, r] : readers.All()) {
            SCOPED_TRACE(name);
            host.requests.clear();
            EXPECT_EQ(MessageOf([&] {
                          adt::String text;
                          while (r->NextTag() != 0) r->ReadString(text);
                      }),
                      "Tag stream unexpected eof");
            // Nothing near the claimed length was asked for.
            for (int32_t size : host.requests) EXPECT_LT(size, 1 << 20);
        }
    }
}

TEST_F(TaggedStreamsTest, TextsReadAsUtf8AndAsUtf16) {
    struct Case {
        Bytes data;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {Of({}), "", u""},
        {Of({7, 11}), "", u""},
        {Of({0xC0}), "\xD0\x90", u"\u0410"},
        {Of({'a', 0xE9}), "a\xD0\xB9", u"a\u0439"},
        {Of({7, 11, 0xE2, 0x82, 0xAC}), "\xE2\x82\xAC", u"\u20AC"},
        // Marked text whose bytes are no UTF-8 is read, not refused: its wide form is the
        // Windows-1251 text a peer wrote under the marker.
        {Of({7, 11, 0xFF, 'a'}),
         "\xFF"
         "a",
         u"\u044Fa"},
        {Of({7, 11, 'b', 0xE2, 0x82}), "b\xE2\x82", u"b\u0432\u201A"},
    };
    for (const Case& c : cases) {
        adt::MemoryTaggedWriter w;
        w.WriteTag(1, c.data.data(), static_cast<uint32_t>(c.data.size()));
        w.WriteTag(1, c.data.data(), static_cast<uint32_t>(c.data.size()));
        Readers readers(BytesOf(w));
        for (auto [name, r] : readers.All()) {
            SCOPED_TRACE(c.utf8 + " / " + name);
            adt::String utf8;
            r->ReadUtf8String(utf8);
            EXPECT_EQ(std::string(utf8.View()), c.utf8);
            adt::WideString wide;
            r->ReadWideString(wide);
            EXPECT_EQ(std::u16string(wide.View()), c.utf16);
        }
    }
}

TEST_F(TaggedStreamsTest, AMemoryReaderWhoseRoomCannotBeMadeOffersNothing) {
    adt::MemoryTaggedReader r;
    std::memcpy(r.PrepareBuffer(4), "\x01\x02xy", 4);
    host.RefuseAfter(0);
    EXPECT_THROW(r.PrepareBuffer(8000), std::bad_alloc);
    host.RefuseAfter(-1);
    EXPECT_FALSE(r.HasHeapBlock());
    EXPECT_EQ(r.NextTag(), 0) << "nothing to read, not 8000 bytes of the inside array";
}

TEST_F(TaggedStreamsTest, AMemoryReaderKeepsItsHeapBlockForSmallerStreamsUntilCleared) {
    adt::MemoryTaggedReader r;
    uint8_t* first = r.PrepareBuffer(100);
    EXPECT_FALSE(r.HasHeapBlock());
    std::memcpy(first, "\x01\x01\x05\x02\x00", 5);
    r.PrepareBuffer(5);
    EXPECT_EQ(r.NextTag(), 1);
    // A new stream starts over at its first element, whatever the old one left unread.
    std::memcpy(r.PrepareBuffer(2), "\x04\x00", 2);
    EXPECT_EQ(r.NextTag(), 4);
    EXPECT_EQ(r.NextTag(), 0);

    uint8_t* block = r.PrepareBuffer(5000);
    EXPECT_TRUE(r.HasHeapBlock());
    EXPECT_EQ(host.live.size(), 1u);
    EXPECT_EQ(r.PrepareBuffer(100), block);
    std::memcpy(block, "\x02\x01\x07\x03\x00", 5);
    r.PrepareBuffer(5);
    EXPECT_EQ(r.NextTag(), 2);
    EXPECT_EQ(r.NextTag(), 3);
    r.Clear();
    EXPECT_FALSE(r.HasHeapBlock());
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(r.NextTag(), 0);
}

// --- the golden files shared with the runtime library ---

using kivtest::Item;

std::string Font8(uint32_t colour, uint8_t style, uint8_t size, uint8_t charset, uint8_t face) {
    return kivtest::BytesOfValue(colour) + std::string{char(style), char(size), char(charset), char(face)};
}

std::string Font39(uint32_t colour, uint8_t style, uint8_t size, uint8_t charset, std::string face) {
    face.resize(32, '\0');
    face[31] = '\0';
    return kivtest::BytesOfValue(colour) + std::string{char(style), char(size), char(charset)} + face;
}

std::string Cp1251(const char* utf8) {
    adt::String result;
    adt::Utf8StringToCp1251(adt::String(utf8), result);
    return std::string(result.View());
}

struct GoldenFile {
    const char* name;
    std::vector<Item> items;
};

std::vector<GoldenFile> GoldenFiles() {
    using namespace kivtest;
    std::string ya;
    for (int i = 0; i < 300; ++i) ya += "я";
    const std::vector<Item> one = {IntItem(1, 1)};
    return {
        {"signature.bin", {SignatureItem()}},
        {"threshold.bin",
         {RawItem(5, Pattern(240)), RawItem(6, Pattern(241)), RawItem(7, Pattern(1000)), EmptyItem(8)}},
        {"nested.bin",
         {SignatureItem(), IntItem(1, 7), NestedItem(202, {TextItem(2, "abc"), IntItem(3, 0x01020304)}), EmptyItem(4),
          NestedItem(202, {RawItem(9, Pattern(250))}), IntItem(5, 1), EmptyItem(0)}},
        {"fonts.bin",
         {RawItem(1, Font8(0x00FF0000, 3, 10, 204, 2)), RawItem(2, Font39(0x80000008, 0, 9, 1, "Segoe UI")),
          RawItem(3, Font39(0, 12, 12, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn")),
          RawItem(4, Font39(0xFF, 0, 8, 204, Cp1251("Шрифт")))}},
        {"compact_texts.bin",
         {TextItem(1, ""), TextItem(2, "abc"), TextItem(3, "Привет"), TextItem(4, "Ёж"), TextItem(5, "Ω"),
          TextItem(6, "naïve"), TextItem(7, "€5"), TextItem(8, ya)}},
        {"typed_puts.bin",
         {EmptyItem(1),
          EmptyItem(2),
          IntItem(3, -2),
          IntItem(4, 6),
          UintItem(5, 0xFFFFFFFE),
          Int64Item(6, 0x0102030405060708),
          EmptyItem(7),
          IntItem(8, 9),
          DoubleItem(9, 1.5),
          DoubleItem(10, 2.0),
          EmptyItem(11),
          DoubleItem(12, -1.0),
          BoolItem(13, true),
          BoolItem(13, false),
          RawItem(14, "\x07"),
          UintItem(15, 0x80000005),
          UintItem(16, 5),
          AnsiItem(17,
                   "a\xC0"
                   "b"),
          AnsiItem(18, Cp1251("Да")),
          RawItem(19, std::string("\x14\x04\x30\x04", 4)),
          TextItem(20, "Да"),
          RawItem(21, BytesOfValue(int32_t{1}) + BytesOfValue(int32_t{-1})),
          RawItem(22, "\xDE\xAD"),
          DoubleItem(151, 1000.0),
          EmptyItem(23),
          DoubleItem(151, 2.0),
          IntItem(163, 7),
          EmptyItem(24),
          IntItem(163, 8),
          IntItem(159, 9),
          IntItem(162, 10),
          AnsiItem(157, "p=1"),
          EmptyItem(150),
          EmptyItem(152),
          EmptyItem(153),
          EmptyItem(153),
          RawItem(202, std::string("\x01\x00", 2)),
          EmptyItem(25),
          NestedItem(202, one),
          EmptyItem(166),
          NestedItem(202, one),
          NestedItem(26, one),
          RawItem(27, BytesOfValue(uint16_t{0x1234})),
          RawItem(28, BytesOfValue(0.5) + BytesOfValue(-2.0)),
          SignatureItem(),
          EmptyItem(0)}},
    };
}

Bytes ReadGolden(const char* name) {
    std::ifstream in(kivtest::FixturesDir() + "/tagged/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TaggedStreamsTest, EveryWriterKindReproducesTheGoldenFiles) {
    for (const GoldenFile& g : GoldenFiles()) {
        SCOPED_TRACE(g.name);
        const Bytes golden = ReadGolden(g.name);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(kivtest::WrittenBytes(g.items), golden);

        adt::MemoryBuffer buffer;
        {
            adt::TaggedBufferWriter w(buffer);
            kivtest::WriteItems(w, g.items);
        }
        EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Size()), golden);

        RecordingStream target;
        {
            adt::StreamTaggedWriter w(target);
            kivtest::WriteItems(w, g.items);
        }
        EXPECT_EQ(target.bytes, golden);
    }
}

TEST_F(TaggedStreamsTest, EveryReaderKindReadsTheGoldenFilesThroughAnyWindow) {
    for (const GoldenFile& g : GoldenFiles()) {
        const Bytes golden = ReadGolden(g.name);
        for (uint32_t step : {1u, 2u, 5u, 7u, 300u}) {
            Readers readers(golden, step);
            for (auto [name, r] : readers.All()) {
                SCOPED_TRACE(std::string(g.name) + " / " + name + " / step " + std::to_string(step));
                kivtest::ReadItems(*r, g.items);
            }
        }
    }
}

// Reads every element's data, as a caller that trusts nothing would.
void Walk(adt::TaggedReader& r) {
    adt::MemoryBuffer data;
    while (const uint8_t tag = r.NextTag()) r.ReadMemoryBuffer(tag, data);
}

TEST_F(TaggedStreamsTest, CutOrFlippedGoldenFilesEndInTheReaderExceptionOnly) {
    for (const GoldenFile& g : GoldenFiles()) {
        SCOPED_TRACE(g.name);
        const Bytes golden = ReadGolden(g.name);
        std::vector<Bytes> damaged;
        for (size_t n = 0; n < golden.size(); ++n) damaged.emplace_back(golden.begin(), golden.begin() + n);
        for (size_t i = 0; i < golden.size(); ++i) {
            Bytes flipped = golden;
            flipped[i] ^= 0xFF;
            damaged.push_back(flipped);
        }
        size_t failures = 0;
        for (const Bytes& data : damaged) {
            Readers readers(data, 7);
            for (auto [name, r] : readers.All()) {
                try {
                    Walk(*r);
                } catch (const adt::TaggedReaderException& e) {
                    EXPECT_STREQ(e.what(), "Tag stream unexpected eof");
                    ++failures;
                }
            }
        }
        EXPECT_GT(failures, 0u);
    }
}

}  // namespace
