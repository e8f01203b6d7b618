// The key relation list: its stored form, its shape in a cursor key and its copies.
#include "kivnet/datasources/KeyRelationList.h"

#include <gtest/gtest.h>

#include <vector>

#include "DatasourceTestKinds.h"
#include "kivnet/adt/AdtException.h"
#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/TaggedStreams.h"
#include "kivnet/rowsets/CursorKey.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The list read from the marker element (tag 38) and the element after it.
void ReadList(kivnet::KeyRelationList& list, const Bytes& after) {
    Bytes stream;
    Element(stream, 38, {});
    stream.insert(stream.end(), after.begin(), after.end());
    adt::MemoryBuffer buffer;
    buffer.Assign(stream.data(), static_cast<uint32_t>(stream.size()));
    adt::TaggedBufferReader reader(buffer);
    // Read expects the reader to stand on the marker already, so the marker is consumed here and
    // Read goes on to the element after it.
    reader.NextTag();
    list.Read(reader);
}
// The order of the pairs matters, because tag 1 opens an entry and the tags after it fill that
// entry.
Bytes Block(const std::vector<std::pair<uint8_t, Bytes>>& inner) {
    Bytes data;
    for (const auto& [tag, bytes] : inner) Element(data, tag, bytes);
    Bytes out;
    Element(out, 202, data);
    return out;
}

TEST(KeyRelationListTest, ReadingReplacesTheListEntryByEntry) {
    kivnet::KeyRelationList list;
    // This entry must vanish on reading, or the size below would be 3.
    list.Entries().emplace_back();
    // The 9 comes before any tag 1 and is dropped. The first tag 1 opens the entry with own field
    // 4, master -2 and master field 7, and tag 8 changes none of these. The second opens an entry
    // with -1 in both fields.
    ReadList(
        list,
        Block({{2, Int32(9)}, {1, Int32(4)}, {2, Int32(-2)}, {3, Int32(7)}, {8, {1}}, {1, Int32(-1)}, {3, Int32(-1)}}));
    ASSERT_EQ(list.Entries().size(), 2u) << "a master uid before the first entry belongs to none";
    EXPECT_EQ(list.Entries()[0].own_field, 4);
    EXPECT_EQ(list.Entries()[0].master_uid, -2);
    EXPECT_EQ(list.Entries()[0].master_field, 7);
    EXPECT_EQ(list.Entries()[0].own_index, -2) << "not looked up yet";
    EXPECT_EQ(list.Entries()[1].own_field, -1);
    EXPECT_EQ(list.Entries()[1].master_field, -1);
    EXPECT_TRUE(list.HasOwnField(-1));
    // The 7 is in the list, but as a master field, and the lookup goes by own fields alone.
    EXPECT_FALSE(list.HasOwnField(7));
}

TEST(KeyRelationListTest, MalformedStoredFormsRaiseTheReadersError) {
    const std::vector<Bytes> cases = {
        Block({{1, {1, 2}}}),  // a 4-byte element of 2 bytes
        [] {
            // Element fills a vector passed to it, so a lambda builds this one in place: an empty
            // element with tag 201 where the list needs 202.
            Bytes other;
            Element(other, 201, {});
            return other;
        }(),  // not the block
    };
    for (const Bytes& after : cases) {
        kivnet::KeyRelationList list;
        EXPECT_THROW(ReadList(list, after), adt::TaggedReaderException);
    }
}

TEST(KeyRelationListTest, TheShapeAddsTheMastersTableOnlyWhenResolved) {
    kivnet::KeyRelationList list;
    // No master is set on this entry, so the key takes three values of 4 bytes each and no table:
    // count 3, length 12.
    list.Entries().push_back({});
    list.Entries().back().own_field = 4;
    list.Entries().back().own_type = 6;
    list.Entries().back().master_field = 9;
    kivnet::CursorKey key;
    list.AddShapeToKey(key);
    EXPECT_EQ(key.count, 3);
    EXPECT_EQ(key.length, 12);
    kivnet::KeyRelationList copy;
    // The copy is marked as one and has its own entries, which Clear then empties.
    copy.Assign(list);
    EXPECT_TRUE(copy.Copied());
    EXPECT_EQ(copy.Entries().size(), 1u);
    EXPECT_EQ(copy.Entries()[0].master, nullptr);
    copy.Clear();
    EXPECT_TRUE(copy.Empty());
}

TEST(KeyRelationListTest, NumbersOfOneKindTakeNumbersOfAnother) {
    // The kind is streamed into the message because a failure inside the loop would not tell which
    // one it was. Note that -1 counts as numeric and 0 does not.
    for (int32_t type : {1, 2, 5, 6, 10, -1}) EXPECT_TRUE(kivnet::KeyRelationList::IsNumericKind(type)) << type;
    for (int32_t type : {0, 3, 4, 7, 12, 13}) EXPECT_FALSE(kivnet::KeyRelationList::IsNumericKind(type)) << type;
}

}  // namespace
}  // namespace kivtest
