// The pool of recently used rows: buckets by id, the most recently used at the head, at most 11
// rows a bucket; and the id list without repeats.
#include "kivnet/rowsets/rows/NativeRowsCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kivnet/rowsets/ids/RowIdList.h"

namespace kivnet {
namespace {

RowRef MakeRow(double id) {
    auto store = std::make_unique<RecordStore>();
    store->id = id;
    return RowRef::Adopt(new Row(std::move(store)));
}

// Whole-number ids that fall into the bucket of id 1.
std::vector<double> IdsOfOneBucket(size_t n) {
    std::vector<double> ids;
    const uint32_t bucket = NativeRowsCache::BucketOf(1);
    for (double id = 1; ids.size() < n; id += 1)
        if (NativeRowsCache::BucketOf(id) == bucket) ids.push_back(id);
    return ids;
}

TEST(NativeRowsCacheTest, TheBucketOfAnIdIsItsWordsXorModulo127) {
    const struct {
        double id;
        uint32_t bucket;
    } cases[] = {{0, 0}, {1, 0x3FF00000u % 127}, {2, 0x40000000u % 127}, {-1, 0xBFF00000u % 127}};
    for (const auto& c : cases) EXPECT_EQ(NativeRowsCache::BucketOf(c.id), c.bucket) << c.id;
}

TEST(NativeRowsCacheTest, ABucketKeepsElevenRowsAndEvictsTheLeastRecentlyUsed) {
    NativeRowsCache pool;
    const std::vector<double> ids = IdsOfOneBucket(12);
    std::vector<RowRef> rows;
    for (const double id : ids) {
        rows.push_back(MakeRow(id));
        pool.AddRow(*rows.back().Get());
    }
    EXPECT_EQ(pool.FindRow(ids[0]), nullptr) << "the first added is gone";
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(pool.FindRow(ids[i]), rows[i].Get()) << i;
    EXPECT_EQ(rows[0]->AddRef(), 2u) << "the evicted row's reference was given back";
    rows[0]->Release();
    EXPECT_EQ(rows[1]->AddRef(), 3u) << "a pooled row is held by the pool";
    rows[1]->Release();
}

TEST(NativeRowsCacheTest, FindingARowSavesItFromTheNextEviction) {
    NativeRowsCache pool;
    const std::vector<double> ids = IdsOfOneBucket(13);
    std::vector<RowRef> rows;
    for (size_t i = 0; i < 11; ++i) {
        rows.push_back(MakeRow(ids[i]));
        pool.AddRow(*rows.back().Get());
    }
    ASSERT_NE(pool.FindRow(ids[0]), nullptr);  // the oldest becomes the most recent
    RowRef twelfth = MakeRow(ids[11]);
    pool.AddRow(*twelfth.Get());
    EXPECT_NE(pool.FindRow(ids[0]), nullptr);
    EXPECT_EQ(pool.FindRow(ids[1]), nullptr) << "the least recently used went instead";

    // An existing id takes the new row in place.
    RowRef again = MakeRow(ids[0]);
    pool.AddRow(*again.Get());
    EXPECT_EQ(pool.FindRow(ids[0]), again.Get());

    pool.RemoveRow(ids[0]);
    EXPECT_EQ(pool.FindRow(ids[0]), nullptr);
    EXPECT_EQ(pool.BucketCounter(NativeRowsCache::BucketOf(ids[0])), 11);
    pool.Clear();
    EXPECT_EQ(pool.BucketCounter(NativeRowsCache::BucketOf(ids[0])), 0);
    EXPECT_EQ(pool.FindRow(ids[2]), nullptr);
}

// A new row out of the least recently used one of a full bucket: only from a full bucket, only
// a row that nothing but the pool holds, and only when the row is filled for the new id.
TEST(NativeRowsCacheTest, ARowIsReusedOnlyFromAFullBucketAndWhenThePoolAloneHoldsIt) {
    struct Case {
        const char* name;
        size_t added;       // rows added to the bucket before
        bool holdTail;      // a reader keeps the least recently used row
        bool fillSucceeds;
        bool reused;
        int32_t counterAfter;
    } cases[] = {
        {"a bucket not yet full", 10, false, true, false, 10},
        {"a full bucket", 12, false, true, true, 13},
        {"its last row held by a reader", 12, true, true, false, 12},
        {"a fill that fails", 12, false, false, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeRowsCache pool;
        const std::vector<double> ids = IdsOfOneBucket(c.added + 1);
        RowRef tail;
        for (size_t i = 0; i < c.added; ++i) {
            RowRef row = MakeRow(ids[i]);
            pool.AddRow(*row.Get());
            // The least recently used row still pooled: the first one the evictions left.
            if (i == (c.added > 11 ? c.added - 11 : 0)) tail = row;
        }
        const double tailId = tail->Id();
        if (!c.holdTail) tail = RowRef();
        const double newId = ids[c.added];
        int fills = 0;
        Row* made = pool.Reuse(newId, [&](Row& row) {
            ++fills;
            EXPECT_EQ(row.Id(), tailId);
            row.Store().id = newId;
            return c.fillSucceeds;
        });
        EXPECT_EQ(made != nullptr, c.reused);
        EXPECT_EQ(pool.BucketCounter(NativeRowsCache::BucketOf(newId)), c.counterAfter);
        if (c.reused) {
            EXPECT_EQ(fills, 1);
            EXPECT_EQ(pool.FindRow(newId), made);
            EXPECT_EQ(pool.FindRow(tailId), nullptr) << "the old id is gone";
        } else {
            EXPECT_EQ(pool.FindRow(newId), nullptr);
            EXPECT_EQ(pool.FindRow(tailId) != nullptr, c.fillSucceeds) << "only a failed fill takes the row out";
        }
        if (c.holdTail) {
            EXPECT_EQ(fills, 0);
            EXPECT_EQ(tail->Id(), tailId) << "a held row is not touched";
        }
    }
}

TEST(RowIdListTest, AnIdIsListedOnceInTheOrderFirstAdded) {
    RowIdList list;
    for (const double id : {5.0, 1.0, 5.0, 3.0, 1.0}) list.Add(id);
    EXPECT_EQ(list.Ids(), (std::vector<double>{5, 1, 3}));
    EXPECT_TRUE(list.Contains(3));
    EXPECT_FALSE(list.Add(3));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.Add(3));
}

}  // namespace
}  // namespace kivnet
