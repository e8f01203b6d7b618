// Rows read through the rowset from a rows cache over a scripted server: which ids one load asks
// for (the whole list when loading synchronously, else the asked row and its window), the row
// handed out with its record, rows that the server does not have, and reading without waiting;
// the rows of a cursor that the server could not sort, ordered on the client by the source's sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RowsetCacheFixture.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/rowsets/ids/RowIDSet.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::RowsCache;

class RowsetRowsTest : public RowsetCacheFixture {
protected:
    // The ids of each record request so far.
    std::vector<std::vector<double>> Loads() const {
        std::vector<std::vector<double>> out;
        for (const SentRequest& s : tables.Sent(30)) out.push_back(IdsOf(s.body));
        return out;
    }
    static std::vector<double> Range(int32_t from, int32_t to) {
        std::vector<double> ids;
        for (int32_t i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i) ids.push_back(i);
        return ids;
    }

    // The number of row id: 1..10,006 in an order that is neither the ids' nor its reverse.
    static int32_t Number(int32_t id) { return (id * 7919) % 10007; }
    // Rows 1..n hold their numbers; a source over the cache sorts by the number.
    RowsetSource& Numbered(int32_t uid, int32_t n, bool ascending) {
        for (int32_t i = 1; i <= n; ++i) tables.SetRow(table, i, Record(Number(i), "r"));
        RowsetSource& source = Source(uid, cache);
        source.UseMetadata(cache->GetTableMetadata());
        source.SetSortFields({{uid, 1, ascending}});
        return source;
    }
    static std::vector<double> ByNumber(int32_t n, bool ascending) {
        std::vector<double> ids = Range(1, n);
        std::sort(ids.begin(), ids.end(), [ascending](double a, double b) {
            const int32_t x = Number(static_cast<int32_t>(a)), y = Number(static_cast<int32_t>(b));
            return ascending ? x < y : x > y;
        });
        return ids;
    }
};

TEST_F(RowsetRowsTest, ARowComesWithItsWindowAndIsAskedForOnce) {
    RowsetSource& source = Bound(kRows);
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    ASSERT_TRUE(source.rows->GetRow(99, &row, &info));
    ASSERT_NE(row, nullptr);
    double id = 0;
    row->GetID(id);
    EXPECT_EQ(id, 100);
    EXPECT_EQ(info.index, 99);
    EXPECT_EQ(info.id, 100);
    row->Release();

    std::vector<double> first{100};
    for (const double i : Range(101, 154)) first.push_back(i);
    ASSERT_EQ(Loads(), std::vector<std::vector<double>>{first}) << "the row, then 54 forward";

    // Rows of the window need no request; a row past it takes a window that looks at 57 entries
    // backward only.
    ASSERT_TRUE(source.rows->GetRow(120, &row, nullptr));
    row->Release();
    EXPECT_EQ(Loads().size(), 1u);
    ASSERT_TRUE(source.rows->GetRow(159, &row, nullptr));
    row->Release();
    std::vector<double> second{160};
    for (const double i : Range(161, 200)) second.push_back(i);
    for (const double i : Range(159, 155)) second.push_back(i);
    ASSERT_EQ(Loads().size(), 2u);
    EXPECT_EQ(Loads()[1], second);
    for (const auto& batch : Loads()) EXPECT_LE(batch.size(), 55u);
    EXPECT_EQ(source.AccessCount(), 3u);
    EXPECT_EQ(source.waits.size(), 3u) << "every read waits for the cursor";
    EXPECT_EQ(source.waits[0], (std::pair<double, uint32_t>{100, 0}));
}

TEST_F(RowsetRowsTest, ASynchronousSourceLoadsTheWholeListAtOnce) {
    datamodel->SetFlags(kivnet::Datamodel::kSynchronous);
    RowsetSource& source = Bound(80);
    source.rows->Rows()[3].requested = true;
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(source.rows->GetRow(50, &row, nullptr));
    row->Release();
    std::vector<double> all = Range(1, 3);
    for (const double i : Range(5, 80)) all.push_back(i);
    EXPECT_EQ(Loads(), std::vector<std::vector<double>>{all}) << "every row not yet asked for, in list order";

    RowsetSource& other = Bound(80);
    other.SetSyncLoadOverride(true);
    ASSERT_TRUE(other.rows->GetRow(10, &row, nullptr));
    row->Release();
    EXPECT_EQ(Loads().size(), 1u) << "the override reads the loaded contents without a request";
}

TEST_F(RowsetRowsTest, RowsTheServerDoesNotHave) {
    RowsetSource& source = Bound(3, {999});
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(0x1);
    EXPECT_FALSE(source.rows->GetRow(3, &row, nullptr));
    EXPECT_EQ(row, nullptr);
    EXPECT_FALSE(source.rows->GetRow(4, &row, nullptr)) << "past the end";
    EXPECT_EQ(source.rows->GetRowChangeState(3), 0);

    // A fresh rowset of the same cache knows the row is absent without asking.
    RowsetSource& other = Bound(3, {999});
    const size_t loads = Loads().size();
    EXPECT_EQ(other.rows->TryGetRow(3, &row, nullptr), 2);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(Loads().size(), loads);
    EXPECT_FALSE(other.rows->Rows()[3].pending);
}

TEST_F(RowsetRowsTest, TryGetRowPostsOneLoadAndAnswersWhenTheRowIsThere) {
    RowsetSource& source = Bound(60);
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    EXPECT_EQ(source.rows->TryGetRow(0, &row, &info), 1);
    EXPECT_EQ(row, nullptr);
    EXPECT_TRUE(source.rows->Rows()[0].pending);
    const std::vector<double> queued = cache->Storage()->ReloadQueue();
    EXPECT_EQ(queued, Range(1, 55)) << "the row and its window, posted";
    EXPECT_EQ(source.waits.back(), (std::pair<double, uint32_t>{1, 100})) << "a wait of 100 ms at most";

    EXPECT_EQ(source.rows->TryGetRow(0, &row, nullptr), 1);
    EXPECT_EQ(cache->Storage()->ReloadQueue(), queued) << "pending: no second load";
    EXPECT_TRUE(Loads().empty());

    ASSERT_TRUE(cache->LoadRecords({1}, 0, {}));
    source.rows->Rows()[0].requested = false;
    EXPECT_EQ(source.rows->TryGetRow(0, &row, &info), 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(info.id, 1);
    EXPECT_FALSE(source.rows->Rows()[0].pending);
    row->Release();

    struct Case {
        int32_t state;
        int32_t answer;
    } pastTheEnd[] = {{2, 2}, {1, 1}};
    for (const Case& c : pastTheEnd) {
        RowsetSource& s = Source(6, cache);
        s.rows->AssignCursor(Cursor({1}, c.state), true);
        EXPECT_EQ(s.rows->TryGetRow(5, &row, nullptr), c.answer) << c.state;
        EXPECT_EQ(row, nullptr);
    }
}

TEST_F(RowsetRowsTest, ALookupBatchTakes110NewIdsForwardThenBackward) {
    RowsetSource& source = Bound(kRows);
    kivnet::RowIDSet known;
    known.Add(150);
    known.Add(95);
    std::vector<double> ids;
    source.rows->CollectRowsForLookup(100, ids, known);
    std::vector<double> expected = Range(101, 149);
    for (const double i : Range(151, 200)) expected.push_back(i);
    for (const double i : Range(100, 96)) expected.push_back(i);
    for (const double i : Range(94, 89)) expected.push_back(i);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(Loads(), std::vector<std::vector<double>>{expected});
    EXPECT_TRUE(source.rows->Rows()[149].requested) << "forward entries are marked, known ids too";
    EXPECT_FALSE(source.rows->Rows()[99].requested) << "backward ones are not";

    // Nothing newly marked: the ids are collected but not loaded.
    kivnet::RowIDSet fresh;
    std::vector<double> again;
    source.rows->CollectRowsForLookup(150, again, fresh);
    EXPECT_EQ(again.size(), 110u);
    EXPECT_EQ(Loads().size(), 1u);
}

TEST_F(RowsetRowsTest, ASearchByKeyLoadsStepsOf30UntilARowMatches) {
    RowsetSource& source = Bound(kRows);
    source.UseMetadata(cache->GetTableMetadata());
    kiv::IDbRowKey* key = nullptr;
    source.rows->CreateRowKey(&key);
    ASSERT_NE(key, nullptr);
    kiv::TVariantFieldValue value;
    value.data_type = 1;
    value.integer_value = 500;  // the record of id 50
    ASSERT_TRUE(key->SetValue(0, value));

    EXPECT_EQ(source.rows->IndexOfKey(key, 0), 49);
    EXPECT_EQ(Loads(), (std::vector<std::vector<double>>{Range(1, 30), Range(31, 60)}));
    EXPECT_EQ(source.rows->IndexOfKey(key, 50), -1) << "no match after the start";
    EXPECT_EQ(Loads().size(), 7u) << "the rest of the list (indices 60 to 199) in five more steps";

    struct ForeignKey final : kiv::IDbRowKey {
        kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
        uint32_t AddRef() noexcept override { return 1; }
        uint32_t Release() noexcept override { return 1; }
        void Clear() noexcept override {}
        bool ClearValue(int32_t) noexcept override { return false; }
        bool SetValue(int32_t, const kiv::TVariantFieldValue&) noexcept override { return false; }
    } foreign;
    EXPECT_EQ(source.rows->IndexOfKey(&foreign, 0), -1);
    key->Release();
}

TEST_F(RowsetRowsTest, ChangeStatesAndTheCountersOfTheCache) {
    RowsetSource& source = Bound(5);
    EXPECT_EQ(source.rows->GetRowChangeState(1), 0) << "a row not asked for";
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(source.rows->GetRow(1, &row, nullptr));
    row->Release();
    EXPECT_EQ(source.rows->GetRowChangeState(1), 0) << "unchanged";
    EXPECT_EQ(source.rows->GetRowChangeState(9), 0);
    EXPECT_EQ(source.AccessCount(), 4u) << "each question counts as an access";
    EXPECT_EQ(source.waits.size(), 1u) << "only the read waits for the cursor";
    EXPECT_EQ(source.rows->GetCacheCount(), static_cast<int32_t>(cache->CacheCount()));
    EXPECT_EQ(source.rows->GetCacheChangeNo(), static_cast<int32_t>(cache->CacheChangeNo()));
    EXPECT_FALSE(source.rows->GetProperty(2)) << "a shared cache is not virtual";
}

// A cursor that a load left marked server-unsorted is sorted when the rowset binds it: the
// records the cache lacks are loaded first in one request, the cursor takes the new order with
// the source's fields, and the rowset shows it.
TEST_F(RowsetRowsTest, ACursorTheServerCouldNotSortIsSortedWhenTheRowsetBindsIt) {
    constexpr int32_t n = 120;
    struct Case {
        const char* what;
        bool ascending;
        bool unsorted;
        bool cursorHasOrder;  // the cursor carries the source's fields already
        bool sourceSorts;
        bool sorted;
    } cases[] = {
        {"unsorted, ascending", true, true, false, true, true},
        {"unsorted, descending", false, true, false, true, true},
        {"sorted by the server", true, false, false, true, false},
        {"the cursor in the source's order already", true, true, true, true, false},
        {"a source without sort fields", true, true, false, false, false},
    };
    int32_t uid = 10;
    for (const Case& c : cases) {
        RowsetSource& source = Numbered(++uid, n, c.ascending);
        if (!c.sourceSorts) source.SetSortFields({});
        CachedCursor& cursor = Cursor(Range(1, n));
        cursor.SetServerUnsorted(c.unsorted);
        if (c.cursorHasOrder) cursor.sort_fields.Add({uid, 1, c.ascending});
        const size_t loads = Loads().size();
        source.rows->AssignCursor(cursor, false);
        const std::vector<double> expected = c.sorted ? ByNumber(n, c.ascending) : Range(1, n);
        EXPECT_EQ(Ids(*source.rows), expected) << c.what;
        EXPECT_EQ(CursorIds(cursor), expected) << c.what;
        EXPECT_EQ(source.rows->LoadState(), 2) << c.what;
        if (!c.sorted) {
            EXPECT_EQ(Loads().size(), loads) << c.what << ": nothing to load";
            continue;
        }
        EXPECT_TRUE(cursor.sort_fields.Equals(source.SortFieldList())) << c.what;
        EXPECT_EQ(cursor.state, CachedCursor::COMPLETE) << c.what;
    }
    ASSERT_EQ(Loads().size(), 1u) << "the first sort loads every record, the second finds them";
    EXPECT_EQ(Loads()[0], Range(1, n));
}

// Kind 2 sorts whatever the cursor's order says, kind 3 only when it is not the source's; the
// current row stays the same row.
TEST_F(RowsetRowsTest, ALocalSortKeepsTheCurrentRowAndKind2SortsAnyway) {
    constexpr int32_t n = 60;
    RowsetSource& source = Numbered(5, n, true);
    CachedCursor& cursor = Cursor(Range(1, n));
    cursor.sort_fields.Add({5, 1, true});
    source.rows->AssignCursor(cursor, false);
    source.rows->SetCurrentRowByID(42, nullptr);
    ASSERT_EQ(source.rows->CurrentRowId(), 42);

    source.ApplyLocalSort(3, -1);
    EXPECT_EQ(Ids(*source.rows), Range(1, n)) << "the cursor says it has the source's order";
    source.ApplyLocalSort(2, -1);
    const std::vector<double> sorted = ByNumber(n, true);
    EXPECT_EQ(Ids(*source.rows), sorted);
    EXPECT_EQ(source.rows->CurrentRowId(), 42);
    EXPECT_EQ(source.rows->IndexOf(42), std::find(sorted.begin(), sorted.end(), 42.0) - sorted.begin());

    // The order changes to descending: kind 3 sees it differ.
    source.SetSortFields({{5, 1, false}});
    source.ApplyLocalSort(3, -1);
    EXPECT_EQ(Ids(*source.rows), ByNumber(n, false));
    EXPECT_EQ(source.rows->CurrentRowId(), 42);
}

// The local-sort limit holds when the source asks for it; without it any size is sorted.
TEST_F(RowsetRowsTest, TheLocalSortLimitHoldsWhenTheSourceAsksForIt) {
    struct Case {
        int32_t rows;
        bool limited;
        bool sorted;
    } cases[] = {{5120, true, true}, {5121, true, false}, {5121, false, true}};
    int32_t uid = 20;
    for (const Case& c : cases) {
        RowsetSource& source = Numbered(++uid, c.rows, true);
        source.shareCursor = c.limited;
        CachedCursor& cursor = Cursor(Range(1, c.rows));
        cursor.SetServerUnsorted(true);
        source.rows->AssignCursor(cursor, false);
        const std::vector<double> ids = Ids(*source.rows);
        EXPECT_EQ(ids, c.sorted ? ByNumber(c.rows, true) : Range(1, c.rows)) << c.rows << " limited " << c.limited;
        EXPECT_EQ(cursor.sort_fields.Equals(source.SortFieldList()), c.sorted) << c.rows << " limited " << c.limited;
    }
}

// Rows the cache cannot give leave the cursor; a source without a rows cache keeps the order and
// the cursor its empty fields, so that a later bind asks again.
TEST_F(RowsetRowsTest, RowsTheCacheLacksLeaveASortedCursor) {
    RowsetSource& source = Numbered(5, 30, true);
    std::vector<double> ids = Range(1, 30);
    ids.insert(ids.begin() + 10, 999);  // not in the table
    CachedCursor& cursor = Cursor(ids);
    cursor.SetServerUnsorted(true);
    source.rows->AssignCursor(cursor, false);
    EXPECT_EQ(Ids(*source.rows), ByNumber(30, true));

    RowsetSource& bare = Source(6);
    bare.SetSortFields({{6, 1, true}});
    CachedCursor& other = Cursor({3, 1, 2});
    other.SetServerUnsorted(true);
    bare.rows->AssignCursor(other, false);
    EXPECT_EQ(Ids(*bare.rows), (std::vector<double>{3, 1, 2}));
    EXPECT_TRUE(other.sort_fields.entries.empty());
}

// The host's values: each row's number, as the table holds it.
struct NumberGetter final : kiv::ISortValueGetter {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsLengthFirst(int32_t) noexcept override { return false; }
    void GetValue(double rowId, int32_t, double& number, std::u16string& text, bool& isNull) noexcept override {
        number = RowsetRowsTest_Number(static_cast<int32_t>(rowId));
        text.clear();
        isNull = false;
    }
    void Prepare() noexcept override { ++prepared; }
    static int32_t RowsetRowsTest_Number(int32_t id) { return (id * 7919) % 10007; }
    int prepared = 0;
};

// The rows in the source's order but one: the row at position 5 of the order stands at 30.
class OneRowOutOfPlace : public RowsetRowsTest {
protected:
    static constexpr int32_t n = 40;
    void Prepare(bool byGetter) {
        source = &Numbered(7, n, true);
        sorted = ByNumber(n, true);
        misplaced = sorted;
        moved = misplaced[5];
        misplaced.erase(misplaced.begin() + 5);
        misplaced.insert(misplaced.begin() + 30, moved);
        cursor = &Cursor(misplaced);
        if (byGetter) {
            source->AddValueGetterSort(1, true, &getter, nullptr);
            cursor->getter_sort = source->ValueGetterSort();
        } else {
            cursor->sort_fields.Add({7, 1, true});
        }
        source->rows->AssignCursor(*cursor, false);
        ASSERT_EQ(Ids(*source->rows), misplaced);
    }
    // The misplaced row and one in its place, as the current row.
    void MakeCurrent(bool theMovedOne) {
        source->rows->SetCurrentRowByID(theMovedOne ? moved : misplaced[10], nullptr);
    }

    RowsetSource* source = nullptr;
    CachedCursor* cursor = nullptr;
    std::vector<double> sorted;
    std::vector<double> misplaced;
    double moved = 0;
    NumberGetter getter;
};

// Kinds 0 and 1 move one row (the current one, or the one at the index), 2 and 4 sort the whole
// cursor, 3 nothing while the cursor has the source's order; by the fields or by the getter's
// values alike. The current row stays the same row.
TEST_F(OneRowOutOfPlace, OneRowMovesOrTheWholeCursorIsSortedByKind) {
    const struct {
        const char* what;
        int32_t kind;
        int32_t index;  // of the rowset, for kinds 1 and 4
        bool currentIsTheMovedRow;
        bool sortedAfter;
    } cases[] = {
        {"kind 0, the moved row current", 0, -1, true, true}, {"kind 0, another row current", 0, -1, false, false},
        {"kind 1 at the moved row", 1, 30, false, true},      {"kind 1 at another row", 1, 12, true, false},
        {"kind 4 sorts everything", 4, 12, false, true},      {"kind 2 sorts everything", 2, -1, false, true},
        {"kind 3: the orders are equal", 3, -1, true, false},
    };
    for (const bool byGetter : {false, true}) {
        for (const auto& c : cases) {
            Prepare(byGetter);
            MakeCurrent(c.currentIsTheMovedRow);
            const double current = source->rows->CurrentRowId();
            source->ApplyLocalSort(c.kind, c.index);
            const char* how = byGetter ? " (getter)" : " (fields)";
            EXPECT_EQ(Ids(*source->rows), c.sortedAfter ? sorted : misplaced) << c.what << how;
            EXPECT_EQ(CursorIds(*cursor), c.sortedAfter ? sorted : misplaced) << c.what << how;
            EXPECT_EQ(source->rows->CurrentRowId(), current) << c.what << how;
            EXPECT_EQ(cursor->getter_sort.items.empty(), !byGetter) << c.what << how;
            EXPECT_EQ(cursor->sort_fields.entries.empty(), byGetter) << c.what << how;
        }
    }
    EXPECT_GT(getter.prepared, 0);
}

// With local sort disabled, an edit of a sort field only marks the sort pending; setting the
// flag, whichever value, sorts the whole cursor once.
TEST_F(OneRowOutOfPlace, APendingSortWaitsForTheLocalSortFlag) {
    for (const bool enableAgain : {true, false}) {
        Prepare(false);
        MakeCurrent(true);
        source->SetLocalSortEnabled(false, nullptr);
        source->Notify(1, 1);
        source->ApplyLocalSort(1, 30);
        EXPECT_TRUE(source->SortPending()) << enableAgain;
        EXPECT_EQ(Ids(*source->rows), misplaced) << "only marked, " << enableAgain;

        source->SetLocalSortEnabled(enableAgain, nullptr);
        EXPECT_FALSE(source->SortPending()) << enableAgain;
        EXPECT_EQ(Ids(*source->rows), sorted) << enableAgain;
        EXPECT_EQ(source->rows->CurrentRowId(), moved) << enableAgain;
        EXPECT_EQ(source->GetLocalSortEnabled(), enableAgain);
        source->SetLocalSortEnabled(true, nullptr);
    }
}

// A pending sort makes any kind a whole sort, also kind 3 with equal orders.
TEST_F(OneRowOutOfPlace, APendingSortTurnsAnyKindIntoAWholeSort) {
    Prepare(false);
    MakeCurrent(false);
    source->SetLocalSortEnabled(false, nullptr);
    source->ApplyLocalSort(0, -1);
    ASSERT_TRUE(source->SortPending());
    source->ApplyLocalSort(3, -1);
    EXPECT_EQ(Ids(*source->rows), sorted);
    EXPECT_FALSE(source->SortPending());
}

// The cursor of the source's key in another order: opening the source gives the cursor the
// source's order and sorts its rows (by the fields, or by the getter's values).
TEST_F(OneRowOutOfPlace, OpeningTheSourceSortsTheCursorOfItsKeyThatIsInAnotherOrder) {
    for (const bool byGetter : {false, true}) {
        RowsetSource& keyed = Numbered(byGetter ? 31 : 30, n, true);
        if (byGetter) keyed.AddValueGetterSort(1, true, &getter, nullptr);
        keyed.SetTableId(byGetter ? 2 : 1);  // a key of its own
        kivnet::CursorKey key;
        ASSERT_TRUE(keyed.MakeCursorKey(key));
        keyed.AddToCursorKey(key);
        CachedCursor* found = list->GetCursor(1, key, keyed.Uid());
        ASSERT_NE(found, nullptr);
        Fill(*found, Range(1, n));
        keyed.Open();
        EXPECT_EQ(keyed.State(), 0) << byGetter;
        EXPECT_EQ(CursorIds(*found), ByNumber(n, true)) << byGetter;
        EXPECT_EQ(Ids(*keyed.rows), ByNumber(n, true)) << byGetter;
    }
}

}  // namespace
}  // namespace kivtest
