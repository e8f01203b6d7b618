// The rows copied as row ids (clipboard format 2) read back: the table and every id of tags 22 and
// 23 in order, records skipped, and a malformed stream refused without reading past its bytes.
#include "kivnet/datasources/clipboard/ClipboardFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClipboardDoubles.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The eight raw bytes of a double in the machine's own order, which is the form row and table ids
// have in these streams.
Bytes Id(double v) {
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

// Format 2: tag 2 around the given inner items.
Bytes Wrapped(const Bytes& inner) {
    // Also used with contents that break the rules, so it checks nothing about the inner items.
    Bytes out;
    Element(out, 2, inner);
    return out;
}

// Keeps the items in the order given and allows a tag to repeat, which the tests of order and of
// replaced values depend on.
Bytes Inner(std::initializer_list<std::pair<uint8_t, Bytes>> items) {
    Bytes out;
    for (const auto& [tag, data] : items) Element(out, tag, data);
    return out;
}

TEST(ClipboardFormatsTest, RowIdsComeInClipboardOrderWithTheirTable) {
    FakeClipboard clipboard;
    // Tag 21 gives table 101, tags 22 and 23 give the ids 7, -3 and 5 in one common order, and the
    // items 24 and 30 between them are passed over whatever their size.
    clipboard.formats[kivnet::kClipboardRowIds] =
        Wrapped(Inner({{21, Id(101)}, {22, Id(7)}, {23, Id(-3)}, {24, Bytes{1, 2, 3}}, {30, Bytes{9}}, {22, Id(5)}}));
    // Another format's bytes are not read.
    clipboard.formats[kivnet::kClipboardRecords] = Wrapped(Inner({{21, Id(999)}}));
    // Both outputs start with leftovers, so the checks show that the reader replaces them: the 42
    // must not remain in front of the 7.
    double table = -1;
    std::vector<double> ids{42};
    kivnet::ReadClipboardRowIds(clipboard, table, ids);
    EXPECT_EQ(table, 101);
    EXPECT_EQ(ids, (std::vector<double>{7, -3, 5}));
}

TEST(ClipboardFormatsTest, NoFormatTwoGivesNoTableAndNoIds) {
    FakeClipboard clipboard;
    clipboard.formats[kivnet::kClipboardRecords] = Wrapped(Inner({{21, Id(101)}, {23, Id(1)}}));
    // The old table 5 and ids 1 and 2 must be wiped although there is nothing to read. A caller
    // can thus take table 0 as "no rows copied".
    double table = 5;
    std::vector<double> ids{1, 2};
    kivnet::ReadClipboardRowIds(clipboard, table, ids);
    EXPECT_EQ(table, 0);
    EXPECT_TRUE(ids.empty());
}

TEST(ClipboardFormatsTest, MalformedStreamsRaiseTheReadersErrorAndKeepNothing) {
    Bytes cut = Wrapped(Inner({{21, Id(101)}, {22, Id(7)}}));
    // Takes away the last three of the eight bytes of row id 7, while the sizes written in front
    // still promise all of them.
    cut.resize(cut.size() - 3);
    Bytes longOuter = Wrapped(Inner({{21, Id(101)}}));
    longOuter[1] = 200;  // the outer item claims more bytes than the clipboard holds
    // Each case breaks one rule and names the exact message, with the tag or size that was needed
    // and the one found.
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"first item not 2", Inner({{21, Id(101)}}), "Invalid tag [need:2, but:21]"},
        {"inner first not 21", Wrapped(Inner({{22, Id(7)}})), "Invalid tag [need:21, but:22]"},
        {"table id of 4 bytes", Wrapped(Inner({{21, Int32(101)}})), "Invalid tag size(21) [need:8, but:4]"},
        {"row id of 4 bytes", Wrapped(Inner({{21, Id(101)}, {23, Int32(7)}})), "Invalid tag size(23) [need:8, but:4]"},
        {"cut inside a row id", cut, "Tag stream unexpected eof"},
        {"outer size past the end", longOuter, "Tag stream unexpected eof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        clipboard.formats[kivnet::kClipboardRowIds] = c.bytes;
        double table = 3;
        std::vector<double> ids{1};
        // ADD_FAILURE records a failure without throwing, so reaching it cannot be mistaken for
        // the expected exception.
        try {
            kivnet::ReadClipboardRowIds(clipboard, table, ids);
            ADD_FAILURE() << "no error";
        } catch (const adt::TaggedReaderException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // In the cases with a bad or cut row id, table 101 was readable before the error. It must
        // still come back as 0, so no caller gets half a result.
        EXPECT_EQ(table, 0);
        EXPECT_TRUE(ids.empty());
    }
}

// Format 1: items without a place are skipped, the item after a field id is its name.
TEST(ClipboardFormatsTest, TableDescriptionsKeepOnlyItemsThatHaveAPlace) {
    // The order of the items is the point of this test. A field id takes the item right after it
    // as its name, so {31} followed by {34, 3} uses up that 34, and the type comes from the later
    // {34, 6}.
    const Bytes bytes = Inner({{31, Int32(9)},  // a field before any table
                               {32, {'X'}},     // read as field 9's name, dropped
                               {21, Id(101)},
                               {33, {'c'}},  // a caption before any field
                               {31, Int32(1)},
                               {34, Int32(3)},  // read as the name, whatever its tag
                               {33, {'C', 'a', 'p'}},
                               {34, Int32(6)},
                               {35, Id(102)},
                               {30, Int32(7)},  // skipped
                               {13, {'4', '2'}},
                               {11, {1, 2, 3, 4, 5, 6, 7, 8}},
                               {12, {'a'}},
                               {12, {'b', 'c'}}});  // a later description replaces one
    kivnet::ClipboardTables tables;
    kivnet::ReadClipboardTables(bytes.data(), static_cast<uint32_t>(bytes.size()), tables);
    // Field 9 came before any table, so it leaves neither a block nor a field behind.
    ASSERT_EQ(tables.blocks.size(), 1u);
    EXPECT_EQ(tables.blocks[0].tableId, 101);
    ASSERT_EQ(tables.blocks[0].fields.size(), 1u);
    const auto& field = tables.blocks[0].fields[0];
    EXPECT_EQ(field.id, 1);
    // The name is the four raw bytes of the number 3. The length is given because a plain literal
    // would end at the first zero byte.
    EXPECT_EQ(field.name, std::string("\x03\0\0\0", 4));
    EXPECT_EQ(field.caption, "Cap");
    EXPECT_EQ(field.type, 6);
    EXPECT_EQ(field.reference_table_id, 102);
    EXPECT_EQ(tables.serverId, "42");
    EXPECT_TRUE(tables.hasServer);
    // The last of the eight bytes, which shows that the server item was taken in full.
    EXPECT_EQ(tables.server[7], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tables.nodeInfo.Data()), tables.nodeInfo.Size()), "bc");
}

TEST(ClipboardFormatsTest, RowsBlocksTakeTheItemAfterARowIdAsItsRecord) {
    // Seven items become five: 21 only names the table, and row id 2 under tag 23 swallows the
    // {22, 9} after it as its record. The first 22 takes no record, since the 23 after it is an
    // item of its own.
    const Bytes block =
        Inner({{21, Id(101)}, {22, Id(1)}, {23, Id(2)}, {22, Id(9)}, {24, {5, 6}}, {24, {}}, {40, {1}}});
    adt::MemoryBuffer bytes;
    bytes.Assign(block.data(), static_cast<uint32_t>(block.size()));
    const std::vector<kivnet::ClipboardRowItem> items = kivnet::ReadClipboardRows(bytes);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].tag, 22);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[1].tag, 23);
    EXPECT_EQ(items[1].id, 2);
    EXPECT_EQ(items[1].record, Id(9)) << "the next item is the record, whatever its tag";
    EXPECT_EQ(items[2].record, (Bytes{5, 6}));
    // A record that comes without a row id in front has id 0.
    EXPECT_EQ(items[2].id, 0);
    // An empty record still makes an entry, so the positions of later items do not shift.
    EXPECT_TRUE(items[3].record.empty());
    EXPECT_EQ(items[4].tag, 40);
}

TEST(ClipboardFormatsTest, MalformedDescriptionsAndRowsBlocksRaiseTheReadersError) {
    // The flag rows picks the reader to call. In the case of the field type the empty item 32 is
    // needed: without it the 34 would be read as the field's name and its size would not be
    // checked as a type.
    const struct {
        const char* name;
        bool rows;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"a server of 6 bytes", false, Inner({{11, {1, 2, 3, 4, 5, 6}}}), "Invalid tag size(11) [need:8, but:6]"},
        {"a field type of 2 bytes", false, Inner({{21, Id(1)}, {31, Int32(1)}, {32, {}}, {34, {1, 0}}}),
         "Invalid tag size(34) [need:4, but:2]"},
        {"a referenced table of 4 bytes", false, Inner({{21, Id(1)}, {35, Int32(1)}}),
         "Invalid tag size(35) [need:8, but:4]"},
        {"a rows block without its table", true, Inner({{22, Id(1)}}), "Invalid tag [need:21, but:22]"},
        {"a row id of 4 bytes", true, Inner({{21, Id(1)}, {22, Int32(1)}}), "Invalid tag size(22) [need:8, but:4]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.rows) {
                adt::MemoryBuffer bytes;
                // The two readers take their input differently: rows come in a MemoryBuffer,
                // descriptions as a pointer and a size.
                bytes.Assign(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
                kivnet::ReadClipboardRows(bytes);
            } else {
                kivnet::ClipboardTables tables;
                kivnet::ReadClipboardTables(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), tables);
            }
            ADD_FAILURE() << "no error";
        } catch (const adt::TaggedReaderException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace kivtest
