// The relation key block for a known master row: per item its detail field, then the master row
// id (kinds 0 and 1) or the item's constant.
#include "kivnet/datasources/RelationKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DatasourceTestKinds.h"
#include "ParamTestStreams.h"
#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/TaggedStreams.h"
#include "kivnet/rowsets/Relation.h"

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

}  // namespace
}  // namespace kivtest
