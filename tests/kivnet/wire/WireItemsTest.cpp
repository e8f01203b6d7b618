/*
 * Checks the tagged items that client and server exchange, in both directions: the writers fill a
 * memory stream, TagsOf confirms which tags went out, and an item reader turns the same bytes back
 * into units. The two sequence tests also walk WireItemTable, so an item of either side that no
 * case covers is noticed. Streams that are broken or unusual are put together by hand from Item
 * and Le32. Change notifications and compact texts have encoders of their own and are tested last.
 */
#include "kivnet/wire/WireItems.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"

namespace kivnet {
namespace {

// Flush comes before Data and Size, so the copy holds the complete stream. It must be a copy,
// because the writer's memory ends with this function.
std::string Written(const std::function<void(adt::TaggedWriter&)>& write) {
    adt::MemoryTaggedWriter w;
    write(w);
    w.Flush();
    return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
}

// A reader over bytes that owns them.
// (The reader takes the buffer's bytes when it is made, so the buffer is filled first.)
struct Filled {
    // Filling happens in a constructor so that Bytes can finish it within its own member
    // initialisation, ahead of the reader.
    explicit Filled(std::string_view bytes) { buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    adt::MemoryBuffer buffer;
};
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : filled_(bytes), reader_(filled_.buffer) {}
    adt::TaggedBufferReader& Reader() { return reader_; }

private:
    // Members are built in the order they are declared, whatever the initialiser list says, so
    // filled_ has to stay above reader_. The reverse order on destruction also lets the reader go
    // before its buffer.
    Filled filled_;
    adt::TaggedBufferReader reader_;
};

// Writes one item with any tag and any width, past the rules the Write functions keep. That is
// what the tests of refused and skipped items need.
std::string Item(uint8_t t, std::string_view data) {
    return Written([&](adt::TaggedWriter& w) { w.WriteTag(t, data.data(), static_cast<uint32_t>(data.size())); });
}

// Lowest byte first by shifting, independent of the machine: 700 is 0x2BC and gives BC 02 00 00.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The number has four different bytes, so a wrong byte order shows, and the session's set top bit
// shows a sign or width mistake.
const RequestHeader kHeader{0x01020304u, 118, 12345.5, 0xFFFFFFFFu};

// Marks and times each get a value of their own, so two fields swapped in the layout cannot pass
// unnoticed.
ResultBlock Block(uint32_t number, uint32_t flags = 0) {
    ResultBlock b;
    b.number = number;
    b.command = 700;
    b.flags = flags;
    b.mark1 = 1;
    b.mark2 = 2;
    b.mark3 = 3;
    b.mark4 = 4;
    b.readingTime = 5;
    b.runningTime = 6;
    b.standingTime = 7;
    return b;
}

TEST(WireItems, HeaderAndBlockHaveTheirByteLayout) {
    // The fields lie without gaps, 4 + 4 + 8 + 4 = 20 bytes, and the tests below use that 20 when
    // they cut a header out of the encoded array.
    const auto h = EncodeRequestHeader(kHeader);
    const std::string bytes(h.begin(), h.end());
    double node = 12345.5;
    EXPECT_EQ(bytes.substr(0, 4), Le32(0x01020304u));
    EXPECT_EQ(bytes.substr(4, 4), Le32(118));
    EXPECT_EQ(bytes.substr(8, 8), std::string(reinterpret_cast<const char*>(&node), 8));
    EXPECT_EQ(bytes.substr(16, 4), Le32(0xFFFFFFFFu));
    const RequestHeader back = DecodeRequestHeader(h.data());
    EXPECT_EQ(back.number, kHeader.number);
    EXPECT_EQ(back.nodeId, kHeader.nodeId);
    EXPECT_EQ(back.sessionId, kHeader.sessionId);

    const auto b = EncodeResultBlock(Block(9, 5));
    // Offsets: number 0, command 4, flags 8, marks 1/2/4/3 at 12/20/24/28, times at 32/36/40.
    const std::pair<int, uint32_t> words[] = {{0, 9},  {4, 700}, {8, 5},  {12, 1}, {16, 0}, {20, 2},
                                              {24, 4}, {28, 3},  {32, 5}, {36, 6}, {40, 7}};
    // Together the words cover the 44 bytes of a block. The one at offset 16 belongs to no field
    // set here and must be written as 0.
    for (auto [offset, value] : words) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + offset, 4), Le32(value)) << offset;
    }
    // Checks mark4, which lies before mark3 in the bytes, and the last word, the two places where
    // a decoder that simply counts upwards would go wrong.
    const ResultBlock round = DecodeResultBlock(b.data());
    EXPECT_EQ(round.mark4, 4u);
    EXPECT_EQ(round.standingTime, 7u);
}

struct ClientCase {
    const char* name;
    std::function<void(adt::TaggedWriter&)> write;
    std::vector<uint8_t> tags;  // what goes on the wire, in order
    ClientUnit::Kind kind;
    uint32_t number;
    std::string body;
    std::string extra;
};

// Ready is asked after NextTag because the end shows only once a further tag has been tried; that
// last value is dropped. The data is never read here, so NextTag has to step over it.
std::vector<uint8_t> TagsOf(const std::string& stream) {
    Bytes bytes(stream);
    std::vector<uint8_t> out;
    for (uint8_t t = bytes.Reader().NextTag(); bytes.Reader().Ready(); t = bytes.Reader().NextTag()) out.push_back(t);
    return out;
}

TEST(WireItems, EveryClientSequenceRoundTrips) {
    // Must outlive the cases, since the lambda for the deflated body captures it by reference.
    const std::string big(5000, 'x');
    const std::vector<ClientCase> cases = {
        {"empty body",
         [](auto& w) { WriteRequest(w, kHeader, "", false); },
         {1, 3},
         ClientUnit::Request,
         kHeader.number,
         "",
         ""},
        {"plain body",
         [](auto& w) { WriteRequest(w, kHeader, "abc", false); },
         {1, 3},
         ClientUnit::Request,
         kHeader.number,
         "abc",
         ""},
        {"deflated body",
         [&](auto& w) { WriteRequest(w, kHeader, big, true); },
         {1, 86},
         ClientUnit::Request,
         kHeader.number,
         big,
         ""},
        {"extra block",
         [](auto& w) { WriteRequest(w, kHeader, "b", false, "ex"); },
         {123, 122, 1, 3},
         ClientUnit::Request,
         kHeader.number,
         "b",
         "ex"},
        {"chunk", [](auto& w) { WriteChunk(w, 7, "part"); }, {88, 3}, ClientUnit::Chunk, 7, "part", ""},
        {"empty chunk ends", [](auto& w) { WriteChunk(w, 7, ""); }, {88, 89}, ClientUnit::ChunkEnd, 7, "", ""},
        {"cancel", [](auto& w) { WriteCancel(w, 8); }, {15}, ClientUnit::Cancel, 8, "", ""},
        {"ping", [](auto& w) { WriteEmpty(w, tag::kPing); }, {6}, ClientUnit::Ping, 0, "", ""},
    };
    // Gathers tags from the expected lists, which have just been compared with the stream, so a
    // tag counts as covered only where a case names it.
    std::set<uint8_t> covered;
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = Written(c.write);
        EXPECT_EQ(TagsOf(stream), c.tags);
        covered.insert(c.tags.begin(), c.tags.end());
        Bytes bytes(stream);
        ClientItemReader reader(bytes.Reader());
        const ClientUnit u = reader.Next();
        EXPECT_EQ(u.kind, c.kind);
        EXPECT_EQ(u.number, c.number);
        EXPECT_EQ(u.body, c.body);
        EXPECT_EQ(u.extra, c.extra);
        if (c.kind == ClientUnit::Request) {
            EXPECT_EQ(u.header.command, kHeader.command);
            EXPECT_EQ(u.header.nodeId, kHeader.nodeId);
            // The reader has already inflated the body, so this flag is what still tells a body
            // sent as 86 from one sent as 3.
            EXPECT_EQ(u.deflated, c.tags.back() == tag::kDeflated);
        }
        // The unit must have used up all items of its sequence; a leftover would come back here as
        // another unit.
        EXPECT_EQ(reader.Next().kind, ClientUnit::End);
    }
    // An item added to the table for the client fails here until a case writes it.
    for (const WireItem& item : WireItemTable()) {
        if (item.side == WireSide::Client) {
            EXPECT_TRUE(covered.count(item.tag)) << "no case for client item " << int(item.tag);
        }
    }
}

// Server units fill different fields depending on their kind, so each case brings its own check
// instead of a row of expected values.
struct ServerCase {
    const char* name;
    std::function<void(adt::TaggedWriter&)> write;
    std::vector<uint8_t> tags;
    std::function<void(const ServerUnit&)> check;
};

TEST(WireItems, EveryServerSequenceRoundTrips) {
    const std::string big(3000, 'y');
    const std::vector<ServerCase> cases = {
        {"part with data",
         [](auto& w) { WriteResultPart(w, Block(1), "data", false); },
         {2, 3},
         [](const ServerUnit& u) {
             EXPECT_EQ(u.kind, ServerUnit::Part);
             EXPECT_EQ(u.data, "data");
             EXPECT_TRUE(u.hasData);
         }},
        {"deflated part",
         [&](auto& w) { WriteResultPart(w, Block(1), big, true); },
         {2, 86},
         [&](const ServerUnit& u) {
             EXPECT_EQ(u.data, big);
             EXPECT_TRUE(u.deflated);
         }},
        {"part without data",
         [](auto& w) { WriteResultPart(w, Block(1, kResultNoData), "", false); },
         {2},
         [](const ServerUnit& u) {
             // No item 3 is written at all here: the block's flags tell the reader not to expect
             // one, which differs from data that is present but empty.
             EXPECT_FALSE(u.hasData);
             EXPECT_EQ(u.block.flags, kResultNoData);
         }},
        {"part with result info",
         [](auto& w) { WriteResultPart(w, Block(1, kResultInfoFollows), "d", false, "info"); },
         {2, 3, 79},
         [](const ServerUnit& u) {
             // The info travels as item 79 after the data, and the flag in the block announces it.
             EXPECT_TRUE(u.hasResultInfo);
             EXPECT_EQ(u.resultInfo, "info");
         }},
        {"end",
         [](auto& w) { WriteResultEnd(w, Block(2)); },
         {4},
         [](const ServerUnit& u) {
             EXPECT_EQ(u.kind, ServerUnit::Finished);
             EXPECT_EQ(u.block.number, 2u);
             EXPECT_EQ(u.block.mark3, 3u);
         }},
        {"error with all texts",
         [](auto& w) {
             WriteError(w, Block(3), {"msg", "ext", "det"});
         },
         {5, 19, 3, 19, 3, 3},
         [](const ServerUnit& u) {
             // A 3 without a 19 before it is the message. The other two texts each need a 19 that
             // names their kind, hence two pairs and then the bare message.
             EXPECT_EQ(u.kind, ServerUnit::Error);
             EXPECT_EQ(u.texts.message, "msg");
             EXPECT_EQ(u.texts.extra, "ext");
             EXPECT_EQ(u.texts.detailing, "det");
         }},
        {"error with a message only",
         [](auto& w) {
             WriteError(w, Block(3), {"only", "", ""});
         },
         {5, 3},
         [](const ServerUnit& u) {
             // Empty texts are not written, so the stream has just 5 and 3, and the reader leaves
             // the other two empty.
             EXPECT_EQ(u.texts.message, "only");
             EXPECT_EQ(u.texts.extra, "");
             EXPECT_EQ(u.texts.detailing, "");
         }},
        {"progress",
         [](auto& w) { WriteProgress(w, Block(4), "state"); },
         {18, 3},
         [](const ServerUnit& u) {
             EXPECT_EQ(u.kind, ServerUnit::Progress);
             EXPECT_EQ(u.data, "state");
         }},
        {"notification",
         [](auto& w) { w.WriteTag(tag::kNotification, "n", 1); },
         {58},
         [](const ServerUnit& u) {
             EXPECT_EQ(u.kind, ServerUnit::Notification);
             EXPECT_EQ(u.data, "n");
         }},
        {"instant message",
         [](auto& w) { w.WriteTag(tag::kInstantMessage, "m", 1); },
         {63},
         [](const ServerUnit& u) {
             EXPECT_EQ(u.kind, ServerUnit::Message);
             EXPECT_EQ(u.data, "m");
         }},
        {"ping answer",
         [](auto& w) { WriteEmpty(w, tag::kPing); },
         {6},
         [](const ServerUnit& u) { EXPECT_EQ(u.kind, ServerUnit::Pong); }},
        {"pong",
         [](auto& w) { w.WriteTag(tag::kPong, "zz", 2); },
         {103},
         [](const ServerUnit& u) { EXPECT_EQ(u.kind, ServerUnit::Pong); }},
        {"close",
         [](auto& w) { WriteEmpty(w, tag::kClose); },
         {16},
         [](const ServerUnit& u) { EXPECT_EQ(u.kind, ServerUnit::Close); }},
        {"session ended",
         [](auto& w) { WriteEmpty(w, tag::kSessionEnded); },
         {72},
         [](const ServerUnit& u) { EXPECT_EQ(u.kind, ServerUnit::SessionEnded); }},
    };
    std::set<uint8_t> covered;
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = Written(c.write);
        EXPECT_EQ(TagsOf(stream), c.tags);
        covered.insert(c.tags.begin(), c.tags.end());
        Bytes bytes(stream);
        ServerItemReader reader(bytes.Reader());
        c.check(reader.Next());
        // Shows that the check above saw the whole sequence, as with the client's units.
        EXPECT_EQ(reader.Next().kind, ServerUnit::End);
    }
    for (const WireItem& item : WireItemTable()) {
        if (item.side == WireSide::Server) {
            EXPECT_TRUE(covered.count(item.tag)) << "no case for server item " << int(item.tag);
        }
    }
}

// Walks the table instead of a fixed list, so a new item is tested by its declared width without a
// change here. For each item it builds data of a width the table forbids and expects the reader of
// its side to throw.
TEST(WireItems, ItemsOfAWrongWidthAreRefusedAsTheTableSays) {
    for (const WireItem& item : WireItemTable()) {
        std::string wrong;
        switch (item.data) {
            case WireData::RequestHeader: wrong.assign(kRequestHeaderSize + 1, '\0'); break;
            case WireData::ResultBlock: wrong.assign(kResultBlockSize - 1, '\0'); break;
            case WireData::Number: wrong.assign(2, '\0'); break;
            case WireData::Empty: wrong.assign(1, '\0'); break;
            // The empty string is already the wrong width for this kind. The two kinds below
            // accept any width, so they have nothing to refuse and are passed over.
            case WireData::NonEmptyBytes: break;
            case WireData::Bytes:
            case WireData::Unread: continue;
        }
        SCOPED_TRACE(item.name);
        EXPECT_FALSE(WidthAllowed(item.data, wrong.size()));
        // As the first item of a sequence (the 122 only after its 123).
        // Inside its sequence when it cannot start one.
        std::string stream;
        // These three items mean something only inside a sequence; on their own the reader would
        // skip them and nothing would be thrown. The zero-filled blocks in front have the right
        // width, so the exception comes from the item under test.
        if (item.tag == tag::kExtraBlock) stream = Item(tag::kExtraHeader, std::string(20, '\0'));
        if (item.tag == tag::kChunkEnd) stream = Item(tag::kChunk, Le32(1));
        if (item.tag == tag::kTextKind) stream = Item(tag::kResultError, std::string(44, '\0'));
        // A prefix was needed exactly for the items the table says cannot start a sequence, which
        // ties the flag to the readers' behaviour.
        EXPECT_EQ(item.starts, stream.empty());
        stream += Item(item.tag, wrong);
        Bytes bytes(stream);
        if (item.side == WireSide::Client) {
            ClientItemReader reader(bytes.Reader());
            EXPECT_THROW(reader.Next(), adt::TaggedReaderException);
        } else {
            ServerItemReader reader(bytes.Reader());
            EXPECT_THROW(reader.Next(), adt::TaggedReaderException);
        }
    }
}

TEST(WireItems, ReadersSkipUnknownItemsAndRefuseBrokenSequences) {
    {
        // One unknown item with data and one without, so both have to be stepped over before the
        // cancel is found.
        Bytes bytes(Item(7, "zz") + Item(200, "") + Written([](auto& w) { WriteCancel(w, 5); }));
        ClientItemReader reader(bytes.Reader());
        const ClientUnit u = reader.Next();
        EXPECT_EQ(u.kind, ClientUnit::Cancel);
        EXPECT_EQ(u.number, 5u);
    }
    {
        // A stray 19 or 3 outside a sequence is skipped whatever its width.
        Bytes bytes(Item(7, "zz") + Item(19, "ab") + Item(3, "c") +
                    Written([](auto& w) { WriteResultEnd(w, Block(6)); }));
        ServerItemReader reader(bytes.Reader());
        EXPECT_EQ(reader.Next().block.number, 6u);
    }
    // The encoded array is a temporary that lives until the end of this statement, so the string
    // copies its 20 bytes in time.
    const std::string header(reinterpret_cast<const char*>(EncodeRequestHeader(kHeader).data()), 20);
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"header without a body", Item(1, header)},
        {"header then a ping", Item(1, header) + Item(6, "")},
        {"chunk without data", Item(88, Le32(1)) + Item(6, "")},
        {"extra header without its block", Item(123, header) + Item(1, header)},
        {"damaged deflated body", Item(1, header) + Item(86, "not zlib")},
    };
    for (const auto& [name, stream] : broken) {
        SCOPED_TRACE(name);
        Bytes bytes(stream);
        ClientItemReader reader(bytes.Reader());
        // Derived types satisfy this as well, so the test does not fix which exception each broken
        // stream raises. A ping is a whole unit by itself, yet between a header and its body it is
        // an error and not skipped.
        EXPECT_THROW(reader.Next(), adt::Exception);
    }
}

// In the first case the 77 after kind 0 sets the message to m0, then the bare 3 replaces it with
// m. In the third, the reader must take the 4 to learn that the texts are over and cannot put it
// back, so the finished result is lost and the following 16 comes next.
TEST(WireItems, ErrorTextsEndAtTheFirstItemThatIsNoText) {
    const std::string block(reinterpret_cast<const char*>(EncodeResultBlock(Block(1)).data()), 44);
    struct Case {
        const char* name;
        std::string stream;
        ErrorTexts texts;
        // The tag of the item used up while looking for another text, or 0 when the texts ended
        // without losing one.
        uint8_t lost;
        ServerUnit::Kind after;
    };
    const std::vector<Case> cases = {
        {"kind 0 sets the message by any tag",
         Item(5, block) + Item(19, Le32(0)) + Item(77, "m0") + Item(3, "m"),
         {"m", "", ""},
         0,
         ServerUnit::End},
        {"kind 3 ends the texts, the next item is read",
         Item(5, block) + Item(19, Le32(1)) + Item(9, "x") + Item(19, Le32(3)) + Item(16, ""),
         {"", "x", ""},
         0,
         ServerUnit::Close},
        {"another item ends them and is lost",
         Item(5, block) + Item(19, Le32(2)) + Item(3, "d") + Item(4, block) + Item(16, ""),
         {"", "", "d"},
         4,
         ServerUnit::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(c.stream);
        ServerItemReader reader(bytes.Reader());
        const ServerUnit u = reader.Next();
        EXPECT_EQ(u.kind, ServerUnit::Error);
        EXPECT_EQ(u.texts.message, c.texts.message);
        EXPECT_EQ(u.texts.extra, c.texts.extra);
        EXPECT_EQ(u.texts.detailing, c.texts.detailing);
        EXPECT_EQ(u.lostTag, c.lost);
        EXPECT_EQ(reader.Next().kind, c.after);
    }
}

TEST(WireItems, LengthsAboveTheLimitAreRefusedBeforeAnythingIsAllocated) {
    // A long header announcing 4 GiB - 1 bytes, with nothing behind it.
    std::string stream = "\xFF\x03\xFF\xFF\xFF\xFF";
    // The request header goes in front so that the oversized item stands where the body is
    // expected, and is not skipped as a stray.
    stream.insert(0, Item(1, std::string(reinterpret_cast<const char*>(EncodeRequestHeader(kHeader).data()), 20)));
    Bytes bytes(stream);
    ClientItemReader reader(bytes.Reader(), WireLimits{1 << 20});
    // Written out instead of EXPECT_THROW because the text matters: it shows that the length was
    // refused, and not that the stream ran out of bytes.
    try {
        reader.Next();
        ADD_FAILURE() << "no error";
    } catch (const WireFormatException& e) {
        EXPECT_NE(std::string(e.what()).find("Item too long"), std::string::npos) << e.what();
    }
    // A small deflated body that inflates beyond the limit.
    const std::string bomb = Written([](auto& w) { WriteRequest(w, kHeader, std::string(4 << 20, '\0'), true); });
    // Four MiB of zeros deflate to a few KiB, so the item's length passes the 1 MiB limit and only
    // the check on the inflated size can stop it.
    Bytes bombBytes(bomb);
    ClientItemReader bombReader(bombBytes.Reader(), WireLimits{1 << 20});
    EXPECT_THROW(bombReader.Next(), WireFormatException);
}

TEST(WireItems, ChangeNotificationsRoundTripAndNeedTheirSecondItem) {
    // A record takes 32 bytes, so count 2 goes with 64. The entry with count 0 matters too,
    // because its empty second item still has to be written.
    const std::vector<ChangeEntry> entries = {
        {ChangeEntry::Replications, 42.0, 2, std::string(64, 'r')},
        {ChangeEntry::Replications, 43.0, 0, ""},
        {ChangeEntry::NodeOutOfDate, 7.0, 0, ""},
        {ChangeEntry::ClearContent, 0, 0, ""},
        {ChangeEntry::TableMetadataOutOfDate, 9.0, 0, ""},
    };
    const std::vector<ChangeEntry> back = DecodeChangeNotification(EncodeChangeNotification(entries));
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].kind, entries[i].kind) << i;
        EXPECT_EQ(back[i].id, entries[i].id) << i;
        EXPECT_EQ(back[i].count, entries[i].count) << i;
        EXPECT_EQ(back[i].records, entries[i].records) << i;
    }
    // The first item is the id's 8 bytes followed by the count, 12 in all. In the broken list, 31
    // bytes for one record fall short of 32 by one.
    double id = 1;
    std::string head(reinterpret_cast<const char*>(&id), 8);
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"count 0 without item 2", Item(1, head + Le32(0))},
        {"records of the wrong size", Item(1, head + Le32(1)) + Item(2, std::string(31, 'r'))},
        {"6 without 3", Item(6, "") + Item(5, "")},
    };
    for (const auto& [name, data] : broken) {
        EXPECT_THROW(DecodeChangeNotification(data), adt::TaggedReaderException) << name;
    }
    // Items 2 and 4 with nothing before them belong to no entry and are passed over without an
    // error.
    EXPECT_TRUE(DecodeChangeNotification(Item(2, "x") + Item(4, "y")).empty());
}

TEST(WireItems, CompactTextUsesCp1251WhenItCanAndUtf8Otherwise) {
    // Each of the six Cyrillic letters has a Windows-1251 code and takes one byte. The Japanese
    // text has none, so it stays UTF-8 behind the two marker bytes 07 0B.
    EXPECT_EQ(CompactTextFromUtf8("Пароль"), "\xCF\xE0\xF0\xEE\xEB\xFC");
    EXPECT_EQ(CompactTextFromUtf8("日本"), "\x07\x0B日本");
    // The last text mixes both scripts, and its Japanese part rules out Windows-1251 for the whole
    // of it.
    for (const char* text : {"", "admin", "Неверное имя", "日本 и Русь"}) {
        EXPECT_EQ(Utf8FromCompactText(CompactTextFromUtf8(text)), text);
    }
    // Marked bytes that are no UTF-8 are the Windows-1251 text they are.
    EXPECT_EQ(Utf8FromCompactText("\x07\x0B\xC4\xEE\xEC"), "Дом");
    // FF cannot occur in UTF-8, so even this single byte is read as Windows-1251, and the marker
    // does not appear in the result.
    EXPECT_EQ(Utf8FromCompactText("\x07\x0B\xFF"), "я");
}

}  // namespace
}  // namespace kivnet
