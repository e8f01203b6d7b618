// The key relation list: its stored form, its shape in a cursor key and its copies.
#include "kivnet/datasources/keys/KeyRelationList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The list read from the marker element (tag 38) and the element after it.
void ReadList(kivnet::KeyRelationList& list, const Bytes& after) {
    // The marker carries no data of its own. Whatever the test passes is placed directly behind
    // it.
    Bytes stream;
    Element(stream, 38, {});
    stream.insert(stream.end(), after.begin(), after.end());
    adt::MemoryBuffer buffer;
    buffer.Assign(stream.data(), static_cast<uint32_t>(stream.size()));
    adt::TaggedBufferReader reader(buffer);
    // Read expects the reader to stand on the marker already, so the first tag is consumed here.
    reader.NextTag();
    list.Read(reader);
}
// Nests the given elements, in their order, in one element with tag 202, the block that Read looks
// for behind the marker.
Bytes Block(const std::vector<std::pair<uint8_t, Bytes>>& inner) {
    Bytes data;
    for (const auto& [tag, bytes] : inner) Element(data, tag, bytes);
    Bytes out;
    Element(out, 202, data);
    return out;
}

TEST(KeyRelationListTest, ReadingReplacesTheListEntryByEntry) {
    kivnet::KeyRelationList list;
    // An entry from before the read. The count of 2 below shows that it was replaced and not kept
    // as a third.
    list.Entries().emplace_back();
    // Each tag 1 opens an entry and the following elements fill it. The leading tag 2 with 9 has
    // no entry yet and is dropped; then 4, -2 and 7 form the first entry, and the second has only
    // its two fields, both -1.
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
    // Minus one is an ordinary value in the search. 7 occurs only as a master field, so it is not
    // found among the own fields.
    EXPECT_TRUE(list.HasOwnField(-1));
    EXPECT_FALSE(list.HasOwnField(7));
}

TEST(KeyRelationListTest, MalformedStoredFormsRaiseTheReadersError) {
    const std::vector<Bytes> cases = {
        Block({{1, {1, 2}}}),  // a 4-byte element of 2 bytes
        [] {
            Bytes other;
            Element(other, 201, {});
            return other;
        }(),  // not the block
    };
    for (const Bytes& after : cases) {
        // A fresh list for each case, so nothing carries over from the previous failure.
        kivnet::KeyRelationList list;
        EXPECT_THROW(ReadList(list, after), adt::TaggedReaderException);
    }
}

TEST(KeyRelationListTest, TheShapeAddsTheMastersTableOnlyWhenResolved) {
    kivnet::KeyRelationList list;
    list.Entries().push_back({});
    list.Entries().back().own_field = 4;
    list.Entries().back().own_type = 6;
    list.Entries().back().master_field = 9;
    kivnet::CursorKey key;
    list.AddShapeToKey(key);
    // Three values of 4 bytes make the 12. The entry has no master set, so nothing about a
    // master's table is added.
    EXPECT_EQ(key.count, 3);
    EXPECT_EQ(key.length, 12);
    kivnet::KeyRelationList copy;
    copy.Assign(list);
    // Assign marks the target as a copy. The entry arrives with its master still null.
    EXPECT_TRUE(copy.Copied());
    EXPECT_EQ(copy.Entries().size(), 1u);
    EXPECT_EQ(copy.Entries()[0].master, nullptr);
    copy.Clear();
    EXPECT_TRUE(copy.Empty());
}

TEST(KeyRelationListTest, TheKeyTagsOfConstantsAndOfEntriesWithoutAMaster) {
    kivnet::KeyRelationList list;
    // Builds an entry with a fixed value. For types 1 and 7 the number is stored as 4 integer
    // bytes, for the others as an 8-byte double; a text constant leaves the number at 0 and uses
    // the text member.
    auto constant = [&list](int32_t field, int32_t type, bool isNull, double number, const char* text) {
        kivnet::KeyRelation entry;
        entry.own_field = field;
        entry.fixed_type = type;
        entry.is_null = isNull;
        if (type == 1 || type == 7) {
            const auto integer = static_cast<int32_t>(number);
            std::memcpy(entry.value, &integer, 4);
        } else {
            std::memcpy(entry.value, &number, 8);
        }
        entry.text = text;
        list.Entries().push_back(entry);
    };
    constant(1, 1, false, 7, "");
    constant(2, 2, false, 2.5, "");
    constant(3, 3, false, 0, "abc");
    constant(4, 4, false, 45000, "");
    // Type 9 has no value form here: the expected output is tag 80 holding the type itself.
    constant(5, 9, false, 0, "");
    // Null wins over the type: an integer constant that is null is written as an empty tag 12, the
    // same as an entry without a master.
    constant(6, 1, true, 0, "");
    list.Entries().emplace_back();
    list.Entries().back().own_field = 8;  // a master that is not there
    adt::MemoryBuffer out;
    list.WriteKeyTags(out);
    // Copies the double's bytes as they lie in memory, without changing their order.
    auto dbl = [](double v) {
        Bytes b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    // Each entry writes its own field in tag 10, then one element whose tag follows the type: 13
    // for the integer, 14 for the double, 15 for the text and 16 for type 4, although that is
    // stored as a double too.
    Bytes expected;
    Element(expected, 10, Int32(1));
    Element(expected, 13, Int32(7));
    Element(expected, 10, Int32(2));
    Element(expected, 14, dbl(2.5));
    Element(expected, 10, Int32(3));
    Element(expected, 15, {'a', 'b', 'c'});
    Element(expected, 10, Int32(4));
    Element(expected, 16, dbl(45000));
    Element(expected, 10, Int32(5));
    Element(expected, 80, Int32(9));
    Element(expected, 10, Int32(6));
    Element(expected, 12, {});
    Element(expected, 10, Int32(8));
    Element(expected, 12, {});
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), expected);
}

TEST(KeyRelationListTest, NumbersOfOneKindTakeNumbersOfAnother) {
    for (int32_t type : {1, 2, 5, 6, 10, -1}) EXPECT_TRUE(kivnet::KeyRelationList::IsNumericKind(type)) << type;
    // Type 7 is not numeric here, even though its constants are stored as integers like those of
    // type 1.
    for (int32_t type : {0, 3, 4, 7, 12, 13}) EXPECT_FALSE(kivnet::KeyRelationList::IsNumericKind(type)) << type;
}

}  // namespace
}  // namespace kivtest
