/*
 * Checks a map of src/dst pairs in two ways: as a tagged byte stream and as a lookup by dst
 * position. The stream tests compare written bytes with hand-built ones, then feed the same bytes
 * back through a reader. The lookup test grows one map step by step, so its later expectations
 * depend on the earlier additions.
 */
#include "modules/buildup/settings/bp_field_map.h"

#include <gtest/gtest.h>

#include "../StoredBytes.h"

namespace buildup {
namespace {

using test::Bytes;
using test::Cat;
using test::I32;
using test::Item;

Bytes MapItem(int32_t src, int32_t dst) { return Item(20, Cat({I32(src), I32(dst)})); }

TEST(bp_field_map, ItemsStoreAsEightBytesEachAndLoadBackInOrder) {
    TBpFieldMap map;
    map.Add(101, 2);
    map.Add(-5, 0);
    map.Add(7, 1);
    const Bytes golden = Cat({MapItem(101, 2), MapItem(-5, 0), MapItem(7, 1)});
    EXPECT_EQ(test::Written([&](kiv::TTaggedWriter& w) { map.Store(w); }), golden);

    TBpFieldMap loaded;
    loaded.Add(1, 9);  // loading appends
    kiv::TMemoryTaggedReader reader(golden);
    loaded.Load(reader);
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.GetByIndex(1).src, 101);
    EXPECT_EQ(loaded.GetByIndex(2).src, -5);
    EXPECT_EQ(loaded.GetByIndex(3).dst, 1);

    // An empty map writes no bytes at all, not even a count, and an empty stream loads as no
    // items.
    TBpFieldMap empty;
    EXPECT_TRUE(test::Written([&](kiv::TTaggedWriter& w) { empty.Store(w); }).empty());
    kiv::TMemoryTaggedReader none(Bytes{});
    empty.Load(none);
    EXPECT_EQ(empty.Count(), 0);
}

// A map item is exactly 8 bytes under tag 20; anything else is the reader's format error, with
// the items before it kept.
TEST(bp_field_map, LoadRefusesItemsOfAnotherTagOrSize) {
    // Payloads of 4 and 12 bytes, a right-sized payload under tag 21, and a header announcing 8
    // bytes with only 2 following.
    const Bytes cases[] = {
        Cat({MapItem(1, 0), Item(20, I32(5))}), Cat({MapItem(1, 0), Item(20, Cat({I32(5), I32(6), I32(7)}))}),
        Cat({MapItem(1, 0), Item(21, Cat({I32(5), I32(6)}))}), Cat({MapItem(1, 0), Bytes{20, 8, 1, 2}}),  // cut short
    };
    for (const Bytes& bytes : cases) {
        TBpFieldMap map;
        kiv::TMemoryTaggedReader reader(bytes);
        EXPECT_THROW(map.Load(reader), kiv::TaggedReaderException);
        ASSERT_EQ(map.Count(), 1);
        EXPECT_EQ(map.GetByIndex(0).src, 1);
    }
}

TEST(bp_field_map, FindAndSetupedFollowTheBinding) {
    TBpFieldMap map;
    map.Add(10, 0);
    map.Add(11, 2);
    map.Add(12, 2);
    EXPECT_EQ(map.FindSrc(2), 11);  // the first of a position counts
    EXPECT_EQ(map.FindSrc(1), -1);
    EXPECT_FALSE(map.Find(1).has_value());
    // Item 12 is shadowed in FindSrc(2) by 11 but still exists; 2 occurs only as a dst.
    EXPECT_TRUE(map.SrcExists(12));
    EXPECT_FALSE(map.SrcExists(2));
    EXPECT_THROW(map.GetByIndex(3), kiv::EAssertionFailed);
    EXPECT_THROW(map.GetByIndex(-1), kiv::EAssertionFailed);

    EXPECT_TRUE(map.Setuped());  // unbound
    map.bp_fields = kiv::RepairDetaileFields.data();
    // Three positions, 0 to 2, need a source; the items so far cover 0, 2 and 2.
    map.bp_field_count = 3;
    EXPECT_FALSE(map.Setuped());  // position 1 missing
    map.Add(13, 1);
    EXPECT_TRUE(map.Setuped());

    double table = 5;
    map.table_id = &table;
    TBpFieldMap other;
    other.Add(1, 0);
    // Replaces the four items with one, unlike Load, which appends.
    map.Assign(other);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.bp_field_count, 3);  // the binding stays
    EXPECT_EQ(map.table_id, &table);
    map.Clear();
    EXPECT_EQ(map.Count(), 0);

    kiv::TPropOptions options;
    options.flags = 256;
    map.GetPropOptions("Tag", options);
    EXPECT_EQ(options.flags, 1u);
    // Reset because the "Tag" call replaced 256 with 1; adding a bit would have given 257.
    options.flags = 256;
    map.GetPropOptions("Name", options);
    EXPECT_EQ(options.flags, 256u);
}

}  // namespace
}  // namespace buildup
