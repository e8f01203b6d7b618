// The relation key block for a known master row: per item its detail field, then the master row
// id (kinds 0 and 1) or the item's constant.
#include "kivnet/datasources/keys/RelationKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/metadata/Relation.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RelationKeysTest, TheBlockOfAKnownMasterRow) {
    // Relation 5: field 2 takes the master row's id, field 3 the master's field 1, field 4 the
    // integer 7, field 6 the text "abc".
    Bytes stored;
    Element(stored, 1, Int32(5));
    Element(stored, 10, Int32(2));
    Element(stored, 12, {});
    Element(stored, 10, Int32(3));
    Element(stored, 11, Int32(1));
    Element(stored, 10, Int32(4));
    Element(stored, 15, Int32(7));
    Element(stored, 10, Int32(6));
    Element(stored, 17, {'a', 'b', 'c'});
    adt::MemoryBuffer buffer;
    buffer.Assign(stored.data(), static_cast<uint32_t>(stored.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<kivnet::Relation*> relations = kivnet::Relation::ReadBlock(reader);
    ASSERT_EQ(relations.size(), 1u);
    adt::MemoryBuffer out;
    kivnet::WriteRelationKeyBlock(*relations[0], out, 42);
    Bytes expected;
    Element(expected, 10, Int32(2));
    Element(expected, 11, Double(42));
    Element(expected, 10, Int32(3));
    Element(expected, 11, Double(42));
    Element(expected, 10, Int32(4));
    Element(expected, 13, Int32(7));
    Element(expected, 10, Int32(6));
    Element(expected, 15, {'a', 'b', 'c'});
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), expected);
    for (kivnet::Relation* r : relations) r->Release();
}

// The value block of one field: the field id and the id in the form of the field's type; a type
// that holds no number, or an id an integer field cannot hold whole, writes nothing.
TEST(RelationKeysTest, TheValueBlockOfOneFieldFollowsItsType) {
    struct Case {
        int32_t type;
        double value;
        uint8_t tag;  // 0: refused
        Bytes data;
    };
    const Case cases[] = {
        {1, 3, 13, Int32(3)},
        {7, -2, 13, Int32(-2)},
        {6, 42, 14, Double(42)},
        {2, 2.5, 14, Double(2.5)},
        {5, 1e15, 14, Double(1e15)},
        {10, 9, 14, Double(9)},
        {4, 45292.5, 16, Double(45292.5)},
        {1, 2.5, 0, {}},
        {1, 3e9, 0, {}},
        {3, 1, 0, {}},
        {8, 1, 0, {}},
        {13, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.value);
        adt::MemoryBuffer out;
        out.Assign("junk", 4);
        const bool written = kivnet::WriteFieldValueBlock(7, c.type, c.value, out);
        EXPECT_EQ(written, c.tag != 0);
        Bytes expected;
        if (c.tag != 0) {
            Element(expected, 10, Int32(7));
            Element(expected, c.tag, c.data);
        }
        EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), expected);
    }
}

}  // namespace
}  // namespace kivtest
