// The local-sort drivers over cached cursors and static id lists: the cursor's row limit, the
// sorts by fields and through the value getter with their task, hidden rows, rows the cache lacks,
// cancellation, the failure line, the memory limit with a fake total, the placing of one row, and
// the collation of UTF-16 texts in the user's locale.
#include "kivnet/rowsets/sort/LocalSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "../../adt/LogCapture.h"
#include "SortTestSupport.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/ids/RowIDArray.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::SortValue;
using kivtest::TableSpec;
using Ids = std::vector<double>;
using Value = kivtest::ValueGetterDouble::Value;

// The one uid shared by the source registered in the model, the cursors made here and most
// sort-field lists, so a sort field resolves to the table of `Orders`.
constexpr int32_t kUid = 1;

// Field id = column + 1: integer, text, UTF-16 text, blob.
TableSpec Orders() {
    TableSpec t;
    t.fields = {FieldSpec{.id = 1, .type = 1}, FieldSpec{.id = 2, .type = 3}, FieldSpec{.id = 3, .type = 13},
                FieldSpec{.id = 4, .type = 8}};
    return t;
}

// The count is a constant 1 and `Release` frees nothing, so the host lives as long as the fixture
// that holds it. Cursors that are given its address are locals of the tests and go first.
struct FilterHost : kiv::ILocalDataFilterHost {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void FilterChanged() noexcept override {}
};

// The ids are written straight into `rows`, not through the cursor's loading calls, so a test that
// depends on the starting state sets it itself. `mode` goes to the cursor's constructor unchanged.
std::unique_ptr<CachedCursor> MakeCursor(const Ids& rows, int32_t mode = 0) {
    auto cursor = std::make_unique<CachedCursor>(0, nullptr, kUid, mode);
    cursor->rows = rows;
    return cursor;
}

// Takes a copy through the cursor's own reading call, the same one the reader thread uses, so a
// later sort does not alter a result already taken.
Ids Rows(CachedCursor& cursor) {
    Ids ids;
    cursor.GetCursorRows(ids);
    return ids;
}

// Works on its own copy, so the caller's list keeps its order. It serves the checks where only the
// set of ids matters, not their sequence.
Ids Sorted(Ids ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

using kivtest::Items;

// The environment's collation locale for one test.
class CollationLocale {
public:
    // LC_ALL overrides the other locale variables, so setting it alone decides the collation. The
    // old value must be copied first, because setenv may invalidate the pointer getenv returned.
    explicit CollationLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL")) saved_ = old;
        setenv("LC_ALL", locale, 1);
    }
    // An empty `saved_` means there was no value to put back, so the variable is removed rather
    // than set to an empty text. Restoring here also covers a test that leaves its scope early.
    ~CollationLocale() {
        if (saved_.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

// Each test gets a new table, model and cursor filter host, so counters such as `lookups`,
// `tasksMade` and the task's `questions` start afresh. The static objects are started once, before
// the first fixture is built.
class LocalSortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }

    // The source is added in the body, when both the table and the model are already constructed.
    LocalSortTest() : orders(Orders()) { source = &model.AddSource(kUid, orders); }

    // Rows 1..n with the integer values given.
    void AddInts(const std::vector<int32_t>& values) {
        // Ids start at 1, so `values[0]` belongs to row 1: with {50, 10, 40}, row 2 holds 10. Only
        // the first column, field id 1, is given a value.
        for (size_t i = 0; i < values.size(); ++i) orders.Add(double(i + 1), {SortValue{values[i]}});
    }
    // Overwrites the cursor's sort fields on each call, so a test sorting by another field calls
    // `LocalSort` directly. With `allRows` set, rows hidden by the local filter are sorted
    // together with the visible ones.
    void SortByInt(CachedCursor& cursor, bool ascending, bool allRows = false) {
        cursor.sort_fields = kivtest::Fields({{kUid, 1, ascending}});
        LocalSort::SortCursor(cursor, kUid, model, orders, DefaultNullSortOrder(), allRows);
    }

    // Declared before `model`, so the table is destroyed after the model whose source was
    // registered with it. `source` below is a plain pointer to an object the model owns.
    kivtest::SortTable orders;
    kivtest::SortDatamodelDouble model;
    kivtest::SortSourceDouble* source = nullptr;
    FilterHost host;
};

TEST_F(LocalSortTest, ACursorOfMoreThan5120RowsIsNotSortedLocallyWhenChecked) {
    const struct {
        size_t rows;
        bool check;
        bool expected;
    } cases[] = {{5120, true, true}, {5121, true, false}, {5121, false, true}, {0, true, true}};
    // The limit is inclusive: 5120 rows pass and 5121 do not. Without the check 5121 rows pass
    // too, and an empty cursor is accepted. Every id is the same, since only the count matters.
    for (const auto& c : cases) {
        auto cursor = MakeCursor(Ids(c.rows, 1.0));
        EXPECT_EQ(CachedCursor::CanSortLocally(*cursor, c.check), c.expected) << c.rows << " " << c.check;
    }
}

TEST_F(LocalSortTest, SortsTheCursorByItsFieldsUnderATask) {
    AddInts({50, 10, 40, 20, 30});
    auto cursor = MakeCursor({1, 2, 3, 4, 5, 6});  // row 6 is not in the cache
    cursor->state = CachedCursor::COMPLETE;
    // By value the rows run 10, 20, 30, 40, 50, which are the ids 2, 4, 5, 3, 1. Id 6 finds no row
    // and is dropped, which is why the task's range ends at 5 and not 6.
    SortByInt(*cursor, true);
    EXPECT_EQ(Rows(*cursor), (Ids{2, 4, 5, 3, 1})) << "an id without a row leaves the cursor";
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
    EXPECT_EQ(cursor->lock_count, 0);
    const std::vector<std::string> calls = {"Caption Сортировка записей источника", "Text локальная сортировка",
                                            "Activate 10", "Range 0 5"};
    EXPECT_EQ(model.window.task.calls, calls);
    // Must stop the test when it fails, because `back()` on an empty vector is undefined.
    ASSERT_FALSE(model.window.task.positions.empty());
    EXPECT_EQ(model.window.task.positions.back(), 5);
    EXPECT_EQ(model.window.task.refs, 0u) << "the task is released";
    // Starts from the five ids the first sort left. The values are all different, so descending is
    // the exact reverse.
    SortByInt(*cursor, false);
    EXPECT_EQ(Rows(*cursor), (Ids{1, 3, 5, 4, 2}));
}

TEST_F(LocalSortTest, HiddenRowsStayAfterTheVisibleOnes) {
    AddInts({60, 10, 50, 20, 40, 30});
    const uint8_t filter[] = {9, 8};
    for (const int32_t mode : {0, 1}) {
        for (const bool ascending : {true, false}) {
            // The visible rows 1, 3 and 5 hold 60, 50 and 40, and the hidden rows 2, 4 and 6 hold
            // 10, 20 and 30. Every hidden value is smaller, so an ascending sort that ignored the
            // filter would put the hidden rows first.
            auto cursor = MakeCursor({1, 2, 3, 4, 5, 6}, mode);
            RowIDArray visible;
            visible.ids = {1, 3, 5};
            cursor->SetLocalFilter(&host, filter, sizeof filter, &visible);
            // Taken just before the sort, so the difference counts this sort alone: one lookup for
            // each visible row.
            const int lookups = orders.lookups;
            SortByInt(*cursor, ascending);
            EXPECT_EQ(orders.lookups - lookups, 3) << "only the visible rows are read";
            const Ids rows = Rows(*cursor);
            ASSERT_EQ(rows.size(), 6u) << mode;
            EXPECT_EQ((Ids{rows[0], rows[1], rows[2]}), ascending ? (Ids{5, 3, 1}) : (Ids{1, 3, 5})) << mode;
            // Hidden rows are compared as a set; the test fixes only that they follow the visible
            // ones, not their order among themselves.
            EXPECT_EQ(Sorted({rows[3], rows[4], rows[5]}), (Ids{2, 4, 6})) << mode;
            // The cursor remembers the filter bytes its order was made under. Sorting all rows
            // does not depend on the filter, so it leaves this empty.
            EXPECT_EQ(cursor->sorted_filter, (std::vector<uint8_t>{9, 8}));
            SortByInt(*cursor, ascending, true);
            EXPECT_EQ(Rows(*cursor), ascending ? (Ids{2, 4, 6, 5, 3, 1}) : (Ids{1, 3, 5, 6, 4, 2})) << "all rows";
            EXPECT_TRUE(cursor->sorted_filter.empty());
        }
    }
}

TEST_F(LocalSortTest, AReaderSeesTheOldOrderOrTheNewNeverAPart) {
    std::vector<int32_t> values;
    // 37 and 300 have no common factor, so each value from 0 to 299 occurs once in scattered
    // order: 0, 37, 74 and so on, with 33 at i = 9.
    for (int32_t i = 0; i < 300; ++i) values.push_back((i * 37) % 300);
    AddInts(values);
    Ids ids;
    for (double id = 1; id <= 300; ++id) ids.push_back(id);
    auto cursor = MakeCursor(ids);
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            Ids seen;
            cursor->GetCursorRows(seen);
            // `ids` is ascending, so a copy that is a whole state of the cursor equals it once
            // sorted, whichever direction was last applied. A lost, doubled or missing id makes
            // the two differ.
            if (seen.size() != ids.size() || Sorted(seen) != ids) partial.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // The direction alternates, so each round has a real reordering to publish while the reader
    // copies.
    for (int round = 0; round < 40; ++round) SortByInt(*cursor, round % 2 == 0);
    // The reader has read at least once after the last sort before it stops.
    const int before = reads.load();
    while (reads.load() < before + 2) std::this_thread::yield();
    // Two more reads have ended by now. The first may have copied the rows before the last sort
    // finished; the second began after it. The thread uses locals by reference, so it must be
    // joined before they go out of scope.
    done.store(true);
    reader.join();
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
}

TEST_F(LocalSortTest, CancellingKeepsTheCursorAsItWas) {
    AddInts({5, 4, 3, 2, 1, 9, 8, 7, 6, 0});
    auto cursor = MakeCursor({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const int32_t changeNo = cursor->change_no;
    // The task reports cancellation partway through the comparisons. The sort must then leave
    // order, change number and lock count untouched, and write no log line, since a cancel is not
    // a failure.
    model.window.task.cancelAfter = 4;
    kivtest::LogCapture log;
    SortByInt(*cursor, true);
    EXPECT_EQ(Rows(*cursor), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(cursor->change_no, changeNo);
    EXPECT_EQ(cursor->lock_count, 0);
    EXPECT_EQ(model.window.task.refs, 0u);
    EXPECT_EQ(log.Count(), 0u) << log.All();

    // Comparisons of hidden rows are asked too.
    auto hidden = MakeCursor({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    RowIDArray visible;
    // With a single visible row there is no pair of visible rows to compare, so a cancel can only
    // come from a comparison that involves a hidden row.
    visible.ids = {1};
    hidden->SetLocalFilter(&host, nullptr, 0, &visible);
    // The same task already counted questions in the first sort, so the count is reset before the
    // new limit is set.
    model.window.task.questions = 0;
    model.window.task.cancelAfter = 0;
    SortByInt(*hidden, true);
    EXPECT_EQ(Rows(*hidden), (Ids{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(LocalSortTest, ALibraryFailureWhileSortingIsLoggedAndThrownOn) {
    AddInts({3, 2, 1});
    auto cursor = MakeCursor({1, 2, 3});
    // Makes the model's search for the source fail in the middle of the sort. The exception must
    // reach the caller after exactly one log line, with the lock given back and the rows as they
    // were.
    model.failFind = true;
    kivtest::LogCapture log;
    EXPECT_THROW(SortByInt(*cursor, true), adt::Exception);
    EXPECT_EQ(Rows(*cursor), (Ids{1, 2, 3}));
    EXPECT_EQ(cursor->lock_count, 0);
    ASSERT_EQ(log.Count(), 1u);
    const kivtest::LoggedLine line = log.Lines()[0];
    EXPECT_EQ(line.level, 3);
    // `rfind` from position 0 can match only at the start, so this checks a prefix and leaves
    // whatever follows in the line free.
    EXPECT_EQ(line.text.rfind("Ошибка локальной сортировки:  форма: 77, uid: 1, recordCount: 3\nисточник не найден", 0),
              0u)
        << line.text;
}

TEST_F(LocalSortTest, ACursorOfOneRowIsLeftAlone) {
    AddInts({1});
    auto cursor = MakeCursor({1});
    const int32_t changeNo = cursor->change_no;
    SortByInt(*cursor, true);
    // Fewer than two rows leave nothing to order, so the cursor is not rewritten and no task is
    // made.
    EXPECT_EQ(cursor->change_no, changeNo);
    EXPECT_EQ(model.window.tasksMade, 0);
}

TEST_F(LocalSortTest, ABlobSortFieldLeavesTheOrderToTheSortsMechanics) {
    AddInts({5, 4, 3, 2, 1});
    auto cursor = MakeCursor({3, 1, 5, 2, 4});
    // Field 4 is the blob. Sorting these rows by their integers would give 5, 4, 3, 2, 1, so an
    // unchanged order shows that the blob field never ranks one row below another.
    cursor->sort_fields = kivtest::Fields({{kUid, 4, true}});
    LocalSort::SortCursor(*cursor, kUid, model, orders, DefaultNullSortOrder(), false);
    // Insertion finds no element less than its neighbour.
    EXPECT_EQ(Rows(*cursor), (Ids{3, 1, 5, 2, 4}));
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
}

TEST_F(LocalSortTest, UnicodeTextsFollowTheUsersCollation) {
    const std::vector<std::u16string> texts = {u"Zebra", u"ёж", u"apple", u"ель", u"еж", u"Еж", u"банан"};
    // The first two columns are left without a value so that the text lands in the third, which is
    // field id 3.
    for (size_t i = 0; i < texts.size(); ++i)
        orders.Add(double(i + 1), {std::nullopt, std::nullopt, SortValue{texts[i]}});
    const struct {
        const char* locale;
        Ids expected;
    } cases[] = {
        {"ru_RU.UTF-8", {7, 5, 6, 2, 4, 3, 1}},  // банан еж Еж ёж ель apple Zebra
        {"en_US.UTF-8", {3, 1, 7, 5, 6, 2, 4}},  // apple Zebra банан еж Еж ёж ель
    };
    for (const auto& c : cases) {
        // Set before the sort and restored at the end of each pass. Both locales see the same
        // rows; they differ in which script comes first. Comparing code units would instead put
        // Zebra before apple and ёж after ель, since ё is U+0451 and lies beyond я.
        CollationLocale locale(c.locale);
        auto cursor = MakeCursor({1, 2, 3, 4, 5, 6, 7});
        cursor->sort_fields = kivtest::Fields({{kUid, 3, true}});
        LocalSort::SortCursor(*cursor, kUid, model, orders, DefaultNullSortOrder(), false);
        EXPECT_EQ(Rows(*cursor), c.expected) << c.locale;
    }
}

TEST_F(LocalSortTest, TheGetterSortKeepsEveryIdAndAsksOnlyForVisibleRows) {
    kivtest::ValueGetterDouble getter;
    // Row 3 also gets a value, 7, which would place it between rows 4 and 2 if it were read. Its
    // place at the front shows that a hidden row counts as NULL.
    for (double id = 1; id <= 5; ++id) getter.values[{id, 1}] = Value{10 - id};
    auto cursor = MakeCursor({1, 2, 3, 4, 5, 6});
    RowIDArray visible;
    visible.ids = {1, 2, 4, 5, 6};
    const uint8_t filter[] = {1};
    cursor->SetLocalFilter(&host, filter, 1, &visible);
    LocalSort::SortCursorByGetter(model, kUid, *cursor, Items({{1, true}}), &getter, NullSortOrder{2, nullptr}, false);
    // Row 3 is hidden: NULL with the number 0; row 6 has no value, NULL with the number 0 as well:
    // the numbers come first, then the row ids.
    EXPECT_EQ(Rows(*cursor), (Ids{3, 6, 5, 4, 2, 1}));
    EXPECT_EQ(getter.preparations, 1);
    EXPECT_EQ(getter.asked.count(3), 0u);
    EXPECT_EQ(cursor->sorted_filter, std::vector<uint8_t>{1});
    EXPECT_EQ(model.window.tasksMade, 1);
}

TEST_F(LocalSortTest, APlacedRowMovesToItsPlaceAfterTheMissingRecordsAreLoaded) {
    AddInts({35, 20, 30});
    orders.Add(4, {SortValue{40}}, false);      // on the server only
    auto cursor = MakeCursor({1, 2, 3, 4, 7});  // row 7 exists nowhere
    cursor->sort_fields = kivtest::Fields({{kUid, 1, true}});
    // Row 1 holds 35 and goes between 30 and 40, giving 2, 3, 1, 4. Row 4 can be compared only
    // once it is loaded, and id 7, still without a row after the load, leaves the cursor.
    LocalSort::PlaceRow(0, *cursor, *source, orders, DefaultNullSortOrder());
    EXPECT_EQ(Rows(*cursor), (Ids{2, 3, 1, 4}));
    ASSERT_EQ(orders.loads.size(), 1u);
    // The whole id list goes out in one request, including the rows already in the cache.
    EXPECT_EQ(orders.loads[0], (Ids{1, 2, 3, 4, 7}));
    EXPECT_EQ(model.window.tasksMade, 0) << "placing shows no task";
    EXPECT_EQ(cursor->lock_count, 0);
}

TEST_F(LocalSortTest, PlacingARowThatIsNotThereChangesNothing) {
    AddInts({10, 20});
    // -1 and 5 lie outside the three rows, and 2 points at id 9, which has no row. Descending
    // order would want 2 before 1, so the unchanged list shows that nothing was placed, and id 9
    // is not dropped either.
    for (const int32_t index : {-1, 2, 5}) {
        auto cursor = MakeCursor({1, 2, 9});  // 9: no row
        cursor->sort_fields = kivtest::Fields({{kUid, 1, false}});
        const int32_t changeNo = cursor->change_no;
        LocalSort::PlaceRow(index, *cursor, *source, orders, DefaultNullSortOrder());
        EXPECT_EQ(Rows(*cursor), (Ids{1, 2, 9})) << index;
        EXPECT_EQ(cursor->change_no, changeNo) << index;
    }
}

TEST_F(LocalSortTest, PlacingByTheGetterKeepsEveryIdAndSkipsTheIdZero) {
    kivtest::ValueGetterDouble getter;
    getter.values[{1, 1}] = Value{25};
    getter.values[{2, 1}] = Value{10};
    getter.values[{3, 1}] = Value{20};
    getter.values[{4, 1}] = Value{30};
    auto cursor = MakeCursor({1, 2, 3, 4, 8});  // 8 has no value: NULL
    // Row 1 holds 25 and moves between row 3 with 20 and row 4 with 30. Id 8 has no value but
    // keeps its place at the end.
    LocalSort::PlaceRowByGetter(0, *cursor, Items({{1, true}}), &getter, NullSortOrder{0, nullptr});
    EXPECT_EQ(Rows(*cursor), (Ids{2, 3, 1, 4, 8}));
    EXPECT_EQ(getter.preparations, 1);
    auto zero = MakeCursor({0, 2, 3});
    const int32_t changeNo = zero->change_no;
    LocalSort::PlaceRowByGetter(0, *zero, Items({{1, true}}), &getter, NullSortOrder{0, nullptr});
    EXPECT_EQ(Rows(*zero), (Ids{0, 2, 3}));
    EXPECT_EQ(zero->change_no, changeNo);
    // Still the one preparation from the first call: the id 0 is turned away before the getter is
    // touched.
    EXPECT_EQ(getter.preparations, 1) << "no preparation for the id 0";
    EXPECT_EQ(model.window.tasksMade, 0);
}

TEST_F(LocalSortTest, AStaticListIsRebuiltInTheNewOrder) {
    AddInts({30, 10, 20});
    std::vector<RowEntry> entries = {{1, false, true}, {2, false, false}, {3, true, true}, {9, false, false}};
    // The values 30, 10, 20 give the ids 2, 3, 1. The entries are made anew, so the old flags are
    // not carried over: each one ends up requested and not pending, whatever it was before.
    LocalSort::SortByFields(entries, kivtest::Fields({{kUid, 1, true}}), model, kUid, orders, DefaultNullSortOrder());
    ASSERT_EQ(entries.size(), 3u) << "an entry without a row is left out";
    const Ids expected = {2, 3, 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].row_id, expected[i]);
        EXPECT_TRUE(entries[i].requested);
        EXPECT_FALSE(entries[i].pending);
    }
    kivtest::ValueGetterDouble getter;
    getter.values[{1, 1}] = Value{3};
    getter.values[{2, 1}] = Value{1};
    getter.values[{3, 1}] = Value{2};
    // The getter gives 3, 1, 2 for rows 1, 2, 3, so descending is 1, 3, 2. Each of the two list
    // sorts makes its own task.
    LocalSort::SortByProvider(entries, GetterSortContext{Items({{1, false}}), &getter, DefaultNullSortOrder()}, model,
                              kUid);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ((Ids{entries[0].row_id, entries[1].row_id, entries[2].row_id}), (Ids{1, 3, 2}));
    EXPECT_EQ(getter.preparations, 1);
    EXPECT_EQ(model.window.tasksMade, 2);
}

TEST_F(LocalSortTest, ACancelledStaticSortKeepsTheList) {
    AddInts({9, 8, 7, 6, 5, 4, 3, 2, 1});
    std::vector<RowEntry> entries;
    // Only the first entry is pending. A rebuilt list would have that flag cleared, so finding it
    // still set shows that the old entries were kept, not merely the same order.
    for (double id = 1; id <= 9; ++id) entries.push_back({id, false, id == 1});
    model.window.task.cancelAfter = 2;
    LocalSort::SortByFields(entries, kivtest::Fields({{kUid, 1, true}}), model, kUid, orders, DefaultNullSortOrder());
    ASSERT_EQ(entries.size(), 9u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].row_id, double(i + 1));
        EXPECT_EQ(entries[i].pending, i == 0);
    }
    std::vector<RowEntry> single = {{4, false, false}};
    LocalSort::SortByProvider(single, {}, model, kUid);
    EXPECT_FALSE(single[0].requested) << "fewer than 2 entries are left alone";
}

// Every row of a large cursor is the same row: only the counts matter here.
class OneRow final : public SortRows {
public:
    // Hands out one shared row for any id, so a cursor of thousands of ids needs a single record
    // in the table, and there is never anything to load.
    explicit OneRow(RowRef row) : row_(std::move(row)) {}
    RowRef GetSortRow(double) override { return row_; }
    void LoadMissingRecords(const std::vector<double>&) override {}

private:
    RowRef row_;
};

class LocalSortMemory : public kivtest::HostHeapTest {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
};

TEST_F(LocalSortMemory, CollectingRowsStopsAboveTheLimitWithoutTheLogLine) {
    kivtest::SortTable table(Orders());
    kivtest::SortDatamodelDouble model;
    model.AddSource(kUid, table);
    OneRow rows(RowRef(&table.Add(1, {SortValue{1}})));
    // The total may equal 1572864000 but not exceed it, and it matters only once 10000 rows are
    // collected: the same excessive total with 9999 rows passes.
    const struct {
        int32_t total;
        size_t count;
        bool fails;
    } cases[] = {{1572864000, 10000, false}, {1572864001, 10000, true}, {1572864001, 9999, false}};
    for (const auto& c : cases) {
        host.SetAllocatedTotal(c.total);
        Ids ids(c.count);
        for (size_t i = 0; i < c.count; ++i) ids[i] = double(c.count - i);
        auto cursor = MakeCursor(ids);
        cursor->sort_fields = kivtest::Fields({{kUid, 1, true}});
        const int32_t changeNo = cursor->change_no;
        kivtest::LogCapture log;
        // Stays empty when nothing is thrown, so one comparison covers both the failing and the
        // passing cases.
        std::string failure;
        try {
            LocalSort::SortCursor(*cursor, kUid, model, rows, DefaultNullSortOrder(), false);
        } catch (const adt::Exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.fails ? "Недостаточно памяти для сортировки источника" : "") << c.total << " " << c.count;
        // Running out of memory is reported by the exception alone, unlike the library failure
        // above, which is also logged.
        EXPECT_EQ(log.Count(), 0u) << log.All();
        EXPECT_EQ(cursor->lock_count, 0);
        EXPECT_EQ(Rows(*cursor).size(), c.count);
        EXPECT_EQ(cursor->change_no == changeNo, c.fails) << "rewritten unless it failed";
        EXPECT_EQ(cursor->lock_count, 0);
    }
    // The whole-list sort through a getter never tests the memory.
    host.SetAllocatedTotal(2147483647);
    // Holds no values, so every id sorts as NULL. The 20000 rows are twice the count that fails in
    // a sort by fields, and the total is the largest an int32_t can hold.
    kivtest::ValueGetterDouble getter;
    auto cursor = MakeCursor(Ids(20000, 3.0));
    EXPECT_NO_THROW(
        LocalSort::SortCursorByGetter(model, kUid, *cursor, Items({{1, true}}), &getter, DefaultNullSortOrder(), true));
    // Placing one row does.
    auto placed = MakeCursor(Ids(10001, 3.0));
    placed->sort_fields = kivtest::Fields({{kUid, 1, true}});
    auto* source = model.sources.at(kUid).get();
    // The fake total is still at its maximum here, and 10001 rows are enough for placing by fields
    // to reach the memory test.
    EXPECT_THROW(LocalSort::PlaceRow(0, *placed, *source, rows, DefaultNullSortOrder()), adt::Exception);
}

}  // namespace
}  // namespace kivnet
