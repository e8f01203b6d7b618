// One cached cursor: double buffering of private cursors, the invalid state changes, rows, the local
// filter and its visible ids, the modified mark, parts and partial cursors with their refusals, the
// dump and the memory figure.
#include "kivnet/rowsets/cursors/CachedCursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../adt/LogCapture.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/ids/RowIDArray.h"

namespace kivnet {
namespace {

using Ids = std::vector<double>;

// The second member is 0 in each key built here, so the keys of these tests differ by their bytes
// alone.
KeyRecord Key(std::vector<uint8_t> bytes) { return KeyRecord{std::move(bytes), 0}; }

// Adds nothing to its base; the modified mark test needs a manager behind the list whose
// modified_count it can read.
struct Manager : CursorListManager {};

// Any object serves as the filter host: the cursor only keeps the pointer.
struct FilterHost : kiv::ILocalDataFilterHost {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    // Fixed counts, because the host is a fixture member and its lifetime doesn't depend on AddRef
    // and Release.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void FilterChanged() noexcept override {}
};

class CachedCursorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }

    // Builds a cursor that belongs to no list, so SetModified has no manager to count in. The rows
    // are put straight into the field, without going through AddRow, and the cursor stays in the
    // COMPLETE state it was built with.
    static std::unique_ptr<CachedCursor> Make(int32_t mode, Ids rows = {}) {
        auto cursor = std::make_unique<CachedCursor>(0, nullptr, 0, mode);
        cursor->rows = std::move(rows);
        return cursor;
    }
    // Reads through GetCursorRows and so returns what a reader sees. During a private reload that
    // is the old rows, not the ids gathering in pending_rows.
    static Ids Rows(CachedCursor& cursor) {
        Ids ids;
        cursor.GetCursorRows(ids);
        return ids;
    }
    // Returns the text of a thrown adt::Exception, or an empty string when the action finishes.
    // Callers compare with "" to say that nothing was thrown; an exception of another type passes
    // through and fails the test.
    static std::string InvalidStateText(const std::function<void()>& action) {
        try {
            action();
        } catch (const adt::Exception& e) {
            // The check runs after unwinding, so an owner other than 0 would mean that the
            // throwing method kept the cursor mutex and would block the other threads that need
            // it.
            EXPECT_EQ(CachedCursorMutex().Section().OwningThread(), 0u) << "the mutex is left on the way out";
            return e.what();
        }
        return {};
    }
    // Ids with their visible marks.
    static std::vector<std::pair<double, bool>> Marks(const std::vector<RowEntry>& entries) {
        std::vector<std::pair<double, bool>> marks;
        for (const RowEntry& e : entries) marks.push_back({e.row_id, e.requested});
        return marks;
    }

    FilterHost host;
};

TEST_F(CachedCursorTest, ANewCursorIsCompleteAndEmpty) {
    auto a = Make(0);
    auto b = Make(1);
    EXPECT_EQ(a->state, CachedCursor::COMPLETE);
    // IsEmpty gives the number of rows, not a yes or no: 0 here, and 6 for the six rows left in
    // the row editing test.
    EXPECT_EQ(a->IsEmpty(), 0);
    EXPECT_EQ(b->mode, 1);
    // The cursor made later starts with the higher change number although the two share no list
    // and differ in mode.
    EXPECT_GT(b->change_no, a->change_no);
    EXPECT_EQ(a->error_text.Length(), 0u);
}

// Mode 0 fills rows directly, so the old ids are gone once loading starts and the reader sees {3}.
// Mode 1 collects new ids in pending_rows and goes on showing {1, 2} until SetComplete puts {3} in
// their place.
TEST_F(CachedCursorTest, AReloadedPrivateCursorShowsItsOldRowsUntilComplete) {
    struct Case {
        int32_t mode;
        Ids whileLoading;
    } cases[] = {{0, {3}}, {1, {1, 2}}};
    for (const Case& c : cases) {
        auto cursor = Make(c.mode, {1, 2});
        cursor->Clear(CachedCursor::LOADING, true);
        EXPECT_EQ(cursor->state, CachedCursor::LOADING);
        cursor->AddRow(3);
        EXPECT_EQ(Rows(*cursor), c.whileLoading) << "mode " << c.mode;
        EXPECT_FALSE(cursor->content_loaded);
        cursor->SetComplete();
        EXPECT_EQ(Rows(*cursor), Ids{3}) << "mode " << c.mode;
        // Completing must also empty the buffer; ids left there would make a later SetComplete
        // outside a load throw.
        EXPECT_TRUE(cursor->pending_rows.empty());
        EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
    }
}

// The table crosses mode and starting state, given as raw numbers: 1 is LOADING and 2 is COMPLETE.
// Only the row with mode 1 and state 1 throws; mode 0 may be cleared to COMPLETE from the middle
// of a load.
TEST_F(CachedCursorTest, ClearingAPrivateCursorToCompleteWhileLoadingThrows) {
    struct Case {
        int32_t mode, from;
        bool throws;
    } cases[] = {{1, 0, false}, {1, 1, true}, {1, 2, false}, {0, 1, false}};
    for (const Case& c : cases) {
        auto cursor = Make(c.mode, {1});
        cursor->state = c.from;
        cursor->kept = true;
        const int32_t clears = cursor->clear_count;
        const std::string text = InvalidStateText([&] { cursor->Clear(CachedCursor::COMPLETE, false); });
        EXPECT_EQ(text, c.throws ? "Invalid cursor state at ClearCursor" : "") << c.mode << "/" << c.from;
        // Checked for the throwing case too: kept is dropped before the state is refused, whereas
        // clear_count rises only when the clearing goes through.
        EXPECT_FALSE(cursor->kept);
        EXPECT_EQ(cursor->clear_count, clears + (c.throws ? 0 : 1));
        if (!c.throws) {
            EXPECT_EQ(cursor->IsEmpty(), 0);
        }
    }
}

// The second argument of Clear decides whether the filter survives. Without it the host, the bytes
// and the visible ids stay in place although the rows are cleared.
TEST_F(CachedCursorTest, ClearingWithTheFilterDropsTheFilterAndTheVisibleIds) {
    for (const bool clearFilter : {false, true}) {
        auto cursor = Make(0, {1, 2});
        RowIDArray array;
        array.ids = {1};
        const uint8_t bytes[] = {7};
        cursor->SetLocalFilter(&host, bytes, 1, &array);
        cursor->Clear(CachedCursor::CLEARED, clearFilter);
        EXPECT_EQ(cursor->filter_host == nullptr, clearFilter);
        EXPECT_EQ(cursor->filter_bytes.empty(), clearFilter);
        // The set is emptied, not released, so visible_ids can still be followed after the filter
        // is dropped.
        EXPECT_EQ(cursor->visible_ids->Contains(1), !clearFilter);
        EXPECT_EQ(cursor->state, CachedCursor::CLEARED);
    }
}

TEST_F(CachedCursorTest, CompletingAPrivateCursorWithPendingRowsOutsideALoadThrows) {
    auto cursor = Make(1, {1});
    // Completing an already complete cursor is harmless while pending_rows is empty. It is the
    // waiting ids outside a load that make the next call throw.
    EXPECT_EQ(InvalidStateText([&] { cursor->SetComplete(); }), "");
    cursor->pending_rows = {5};
    EXPECT_EQ(InvalidStateText([&] { cursor->SetComplete(); }), "Invalid cursor state at SetComplete");
    // The refused call must not have moved the pending id 5 into the rows.
    EXPECT_EQ(Rows(*cursor), Ids{1});
    // Mode 0 has no double buffering, so ids in pending_rows don't matter to its SetComplete.
    auto shared = Make(0, {1});
    shared->pending_rows = {5};
    EXPECT_EQ(InvalidStateText([&] { shared->SetComplete(); }), "");
}

// SetComplete drops kept only when it really changes the state. The first call finds the cursor
// COMPLETE and leaves the mark; the last one comes after BeginLoading and clears it.
TEST_F(CachedCursorTest, KeptIsClearedByLoadingAndByCompletingAnIncompleteCursor) {
    auto cursor = Make(0);
    cursor->kept = true;
    cursor->SetComplete();
    EXPECT_TRUE(cursor->kept) << "already complete";
    cursor->BeginLoading();
    EXPECT_FALSE(cursor->kept);
    cursor->kept = true;
    cursor->SetComplete();
    EXPECT_FALSE(cursor->kept);
}

TEST_F(CachedCursorTest, ContentIsLoadedWhenTheCountMatchesTheRows) {
    auto cursor = Make(0, {1, 2});
    cursor->SetContentLoaded(2);
    EXPECT_TRUE(cursor->content_loaded);
    // The mark is worked out anew on each call, so a count that doesn't match takes it back: 1 is
    // not the 2 rows held.
    cursor->SetContentLoaded(1);
    EXPECT_FALSE(cursor->content_loaded);
}

TEST_F(CachedCursorTest, RowsAreInsertedMovedAndDeletedByIndex) {
    auto cursor = Make(0, {1, 2, 3, 4});
    EXPECT_EQ(cursor->InsertRow(9, 1), 1);
    EXPECT_EQ(Rows(*cursor), (Ids{1, 9, 2, 3, 4}));
    EXPECT_EQ(cursor->InsertRow(8, 5), 5);
    // An index past the end appends and the real place is returned: six ids are present, so 99
    // becomes 6.
    EXPECT_EQ(cursor->InsertRow(7, 99), 6);
    cursor->MoveRow(0, 3);  // the id at 3 comes to 0
    EXPECT_EQ(Rows(*cursor), (Ids{3, 1, 9, 2, 4, 8, 7}));
    cursor->MoveRow(4, 1);  // the id at 1 goes to 4
    EXPECT_EQ(Rows(*cursor), (Ids{3, 9, 2, 4, 1, 8, 7}));
    EXPECT_TRUE(cursor->DeleteRow(0));
    // Six ids are left, so index 6 is one past the last. Such an index and a negative one return
    // false and leave the rows alone.
    EXPECT_FALSE(cursor->DeleteRow(6));
    EXPECT_FALSE(cursor->DeleteRow(-1));
    EXPECT_EQ(Rows(*cursor), (Ids{9, 2, 4, 1, 8, 7}));
    cursor->ReplaceRowID(1, 20);
    EXPECT_EQ(cursor->GetRow(1), 20);
    // Reading outside the rows gives an empty optional, so no id value has to stand for a missing
    // row.
    EXPECT_EQ(cursor->GetRow(6), std::nullopt);
    EXPECT_EQ(cursor->IsEmpty(), 6);
}

TEST_F(CachedCursorTest, IndexOfFindsTheLastOccurrenceAndRemoveUsesAHintWhenItHolds) {
    auto cursor = Make(0, {5, 6, 5, 7});
    EXPECT_EQ(cursor->IndexOf(5), 2);
    EXPECT_EQ(cursor->IndexOf(8), -1);
    // The hint 0 does hold a 5, so that one goes. Without the hint the last 5, at index 2, would
    // go and leave {5, 6, 7}.
    EXPECT_TRUE(cursor->RemoveRow(5, 0));
    EXPECT_EQ(Rows(*cursor), (Ids{6, 5, 7}));
    EXPECT_TRUE(cursor->RemoveRow(7, 0));  // a wrong hint searches
    EXPECT_EQ(Rows(*cursor), (Ids{6, 5}));
    EXPECT_TRUE(cursor->RemoveRow(6));
    EXPECT_EQ(Rows(*cursor), Ids{5});
}

TEST_F(CachedCursorTest, RemovingAnAbsentIdChangesNothing) {
    auto cursor = Make(0, {1, 2});
    const int32_t change = cursor->change_no;
    EXPECT_FALSE(cursor->RemoveRow(3));
    // Index 1 exists but holds 2, so the hint fails and the search that follows finds nothing
    // either.
    EXPECT_FALSE(cursor->RemoveRow(3, 1));
    EXPECT_EQ(cursor->change_no, change);
    EXPECT_TRUE(cursor->RemoveRow(2));
    // The change number moves only when an id was really removed, so a miss doesn't make the
    // cursor look changed.
    EXPECT_GT(cursor->change_no, change);
}

// RemoveRow, called once for each named id, is the reference for RemoveRows. An id named once
// loses its last place, so {5, 6, 5, 7} without one 5 is {5, 6, 7}; naming it more often than it
// is held does no harm.
TEST_F(CachedCursorTest, RemovingManyIdsInOnePassLeavesWhatRemovingEachLeaves) {
    const struct {
        const char* what;
        Ids rows, removed, left;
        bool any;
    } cases[] = {
        {"an id held twice goes from its last place", {5, 6, 5, 7}, {5}, {5, 6, 7}, true},
        {"named twice, both places go", {5, 6, 5, 7}, {5, 5}, {6, 7}, true},
        {"named more often than held", {5, 6, 5, 7}, {5, 5, 5}, {6, 7}, true},
        {"in another order, with an absent id", {1, 2, 3, 4, 5}, {4, 9, 1, 5}, {2, 3}, true},
        {"only absent ids", {1, 2}, {3, 4}, {1, 2}, false},
        {"nothing named", {1, 2}, {}, {1, 2}, false},
        {"every id", {3, 1, 2}, {1, 2, 3}, {}, true},
    };
    for (const auto& c : cases) {
        auto batch = Make(0, c.rows);
        auto single = Make(0, c.rows);
        const int32_t change = batch->change_no;
        EXPECT_EQ(batch->RemoveRows(c.removed), c.any) << c.what;
        for (const double id : c.removed) single->RemoveRow(id);
        EXPECT_EQ(Rows(*batch), c.left) << c.what;
        EXPECT_EQ(Rows(*batch), Rows(*single)) << c.what;
        // One missing id among present ones doesn't matter, but a batch that removes nothing must
        // leave the change number as it was.
        EXPECT_EQ(batch->change_no != change, c.any) << c.what;
    }
}

TEST_F(CachedCursorTest, AnIdAppendedUnderAFilterIsVisibleAndOneInsertedInsideIsNot) {
    auto cursor = Make(0, {1, 2, 3});
    RowIDArray array;
    array.ids = {1, 3};
    cursor->SetLocalFilter(&host, nullptr, 0, &array);
    // Three ids are held, so index 3 is the end: this is an append, and the new id joins the
    // visible set.
    EXPECT_EQ(cursor->InsertRow(5, 3), 3);
    // Inserting before existing ids puts 6 into the rows but not into the visible set, so the
    // filter hides it.
    EXPECT_EQ(cursor->InsertRow(6, 0), 0);
    EXPECT_TRUE(cursor->visible_ids->Contains(5));
    EXPECT_FALSE(cursor->visible_ids->Contains(6));
    std::vector<RowEntry> list;
    cursor->GetRecList(list);
    // The rows are now {6, 1, 2, 3, 5} and the visible set holds 1, 3 and 5, so the list keeps row
    // order and leaves out 6 and 2.
    EXPECT_EQ(Marks(list), (std::vector<std::pair<double, bool>>{{1, false}, {3, false}, {5, false}}));

    // Without a visible set none is made.
    auto bare = Make(0, {1});
    bare->SetLocalFilter(&host, nullptr, 0, nullptr);
    bare->InsertRow(2, 1);
    EXPECT_EQ(bare->visible_ids, nullptr);
}

// EnumerateRows gives hidden rows too, with their mark off, while GetRecList gives the visible
// ones alone. A filter without an id array yields nothing from either, which differs from an empty
// set, where EnumerateRows still returns both rows unmarked.
TEST_F(CachedCursorTest, EnumeratedRowsCarryTheirVisibleMarks) {
    using Marked = std::vector<std::pair<double, bool>>;
    struct Case {
        const char* name;
        bool filter;
        const Ids* array;  // a RowIDArray of these ids; null: none
        bool disabled;
        Marked enumerated;
        Ids listed;
    };
    // The cases hold pointers to these two, so they must be declared first and live as long as the
    // table.
    const Ids none, two{2};
    const Case cases[] = {
        {"no filter", false, nullptr, false, {{1, true}, {2, true}}, {1, 2}},
        {"filter, no id array", true, nullptr, false, {}, {}},
        {"filter, empty set", true, &none, false, {{1, false}, {2, false}}, {}},
        {"filter, set", true, &two, false, {{1, false}, {2, true}}, {2}},
        {"filter disabled", true, &two, true, {{1, true}, {2, true}}, {1, 2}},
    };
    for (const Case& c : cases) {
        auto cursor = Make(0, {1, 2});
        if (c.filter) {
            // The array ends with this block, before the rows are read, so the cursor must work
            // from ids it has taken over and not from the array.
            RowIDArray array;
            if (c.array) array.ids = *c.array;
            cursor->SetLocalFilter(&host, nullptr, 0, c.array ? &array : nullptr);
        }
        // Disabling leaves the filter in place but bypasses it: the same set {2} that hid row 1
        // now hides nothing.
        cursor->filter_disabled = c.disabled;
        std::vector<RowEntry> entries{{9, true, false}};  // appended after what is there
        cursor->EnumerateRows(entries);
        Marked expected{{9, true}};
        expected.insert(expected.end(), c.enumerated.begin(), c.enumerated.end());
        EXPECT_EQ(Marks(entries), expected) << c.name;
        // A leftover entry with both flags set: GetRecList must replace the contents, where
        // EnumerateRows appended to them, and give entries with both flags off.
        std::vector<RowEntry> list{{9, true, true}};
        cursor->GetRecList(list);
        Ids listed;
        for (const RowEntry& e : list) {
            listed.push_back(e.row_id);
            EXPECT_FALSE(e.requested || e.pending) << c.name;
        }
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}

TEST_F(CachedCursorTest, OnlyTheLibrarysOwnIdArrayReplacesTheVisibleIds) {
    // A foreign implementation of the interface that answers no QueryInterface and has no ids the
    // cursor could read.
    struct OtherArray : kiv::IRowIDArray {
        kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
        uint32_t AddRef() noexcept override { return 1; }
        uint32_t Release() noexcept override { return 1; }
        void Add(double) noexcept override {}
    } other;
    auto cursor = Make(0, {1, 2});
    RowIDArray array;
    array.ids = {1};
    const uint8_t bytes[] = {1, 2, 3};
    cursor->SetLocalFilter(&host, bytes, 3, &array);
    EXPECT_EQ(cursor->filter_bytes, (std::vector<uint8_t>{1, 2, 3}));
    // Only the ids of the foreign array are passed over. The filter bytes of the same call are
    // still taken, now one byte instead of three.
    cursor->SetLocalFilter(&host, bytes, 1, &other);
    EXPECT_TRUE(cursor->visible_ids->Contains(1)) << "kept";
    EXPECT_EQ(cursor->filter_bytes, std::vector<uint8_t>{1});
    // The array is changed and passed again, and the new set replaces the old one: 1 goes and 2
    // comes, without merging.
    array.ids = {2};
    cursor->SetLocalFilter(&host, nullptr, 0, &array);
    EXPECT_FALSE(cursor->visible_ids->Contains(1));
    EXPECT_TRUE(cursor->visible_ids->Contains(2));
    cursor->ClearFilter();
    EXPECT_EQ(cursor->filter_host, nullptr);
    // As with Clear, the set object stays and is emptied; the host pointer is what becomes null.
    EXPECT_TRUE(cursor->visible_ids->IsEmpty());
}

// Kind 0 marks the cursor and counts it once, however often it is repeated. Kind 1 marks it as
// changed by appending and doesn't count it; kind 2 does nothing. A second datamodel sets
// modifier_datamodel to 0, since one number can't name both.
TEST_F(CachedCursorTest, TheModifiedMarkCountsOnceAndForgetsASecondDatamodel) {
    Manager manager;
    CachedCursorList list(&manager, 0);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> calls;  // {datamodel, kind}
        bool modified, byAppend;
        int32_t modifier, count;
    } cases[] = {
        {"kind 2", {{5, 2}}, false, false, 0, 0},
        {"one datamodel", {{5, 0}, {5, 0}}, true, false, 5, 1},
        {"two datamodels", {{5, 0}, {6, 0}}, true, false, 0, 1},
        {"by appending", {{5, 1}}, true, true, 5, 0},
    };
    for (const Case& c : cases) {
        // The manager is shared by all cases, so its count is set back before each new cursor.
        manager.modified_count = 0;
        CachedCursor cursor(0, &list, 0, 0);
        for (const auto& [datamodel, kind] : c.calls) cursor.SetModified(datamodel, kind);
        EXPECT_EQ(cursor.modified, c.modified) << c.name;
        EXPECT_EQ(cursor.modified_by_append, c.byAppend) << c.name;
        EXPECT_EQ(cursor.modifier_datamodel, c.modifier) << c.name;
        EXPECT_EQ(manager.modified_count, c.count) << c.name;
    }
    // A private cursor in the middle of a load refuses the mark. Kind 2 passes even then, so it
    // must be sorted out before the state is checked.
    CachedCursor loading(0, &list, 0, 1);
    loading.state = CachedCursor::LOADING;
    EXPECT_EQ(InvalidStateText([&] { loading.SetModified(1, 0); }), "Invalid cursor state at SetModified");
    EXPECT_EQ(InvalidStateText([&] { loading.SetModified(1, 2); }), "") << "kind 2 never throws";
}

TEST_F(CachedCursorTest, SortFieldsCompareFieldsDirectionsAndUidOrAlias) {
    CachedCursor::SortFields fields;
    fields.Add({3, 10, true});
    fields.Add({3, 11, false});
    // IndexOf takes the field first and the uid second, the reverse of their order in the entries.
    EXPECT_EQ(fields.IndexOf(11, 3), 1);
    EXPECT_EQ(fields.IndexOf(11, 4), -1);
    const std::vector<kiv::TSortFieldInfo> same{{3, 10, true}, {3, 11, false}};
    const std::vector<kiv::TSortFieldInfo> aliased{{7, 10, true}, {3, 11, false}};
    const std::vector<kiv::TSortFieldInfo> otherDirection{{3, 10, false}, {3, 11, false}};
    EXPECT_TRUE(fields.Equals(same));
    EXPECT_FALSE(fields.Equals(aliased));
    EXPECT_FALSE(fields.Equals(otherDirection));
    // A list that matches only the beginning is not equal; the number of entries counts too.
    EXPECT_FALSE(fields.Equals({{3, 10, true}}));
    // With an alias set, an entry matches under either uid: {7, 10} through the alias and {3, 11}
    // through its own uid, within one comparison.
    fields.alias_uid = 7;
    EXPECT_TRUE(fields.Equals(aliased));

    fields.local = true;
    CachedCursor::SortFields copy;
    // Entries of uid 3 are rewritten to uid 9 in their old order. The local flag is copied, but
    // the alias 7 is not.
    copy.CopyWithUid(3, 9, fields);
    EXPECT_TRUE(copy.local);
    EXPECT_EQ(copy.alias_uid, 0);
    EXPECT_EQ(copy.IndexOf(10, 9), 0);
    EXPECT_EQ(copy.IndexOf(11, 9), 1);
}

// The bytes are taken lowest first, so 1, 2, 3, 4 give 0x04030201 and the fifth byte has no
// effect. An empty key hashes to 0. Keys that agree in four bytes therefore collide and must be
// told apart by comparing them in full.
TEST_F(CachedCursorTest, APartHashesItsFirstFourKeyBytes) {
    const struct {
        std::vector<uint8_t> key;
        uint32_t hash;
    } cases[] = {{{}, 0}, {{1, 2, 3, 4, 5}, 0x04030201u}, {{0xFF, 0, 0, 0x80}, 0x800000FFu}};
    for (const auto& c : cases) EXPECT_EQ(CachedCursor::CursorPart(Key(c.key)).HashCode(), c.hash);
}

// The detail is bound before the load, so its part exists when the rows arrive. Rows with a key go
// to the master and to the part of that key, and on to the cursor bound there; SetComplete on the
// master completes the detail too.
TEST_F(CachedCursorTest, RelatedRowsGoToTheirPartsAndTheBoundCursors) {
    for (const int32_t mode : {0, 1}) {
        auto master = Make(mode);
        auto detail = Make(mode);
        detail->cursor_key.key = Key({1, 0, 0, 0});
        master->AddPartialCursor(0, detail.get());
        master->BeginLoading();
        // In mode 1 the detail starts loading together with its master. In mode 0 it stays
        // COMPLETE until the first related row comes in.
        EXPECT_EQ(detail->state, mode == 1 ? CachedCursor::LOADING : CachedCursor::COMPLETE);
        master->AddRelatedRow(10, Key({1, 0, 0, 0}));
        master->AddRelatedRow(11, Key({2, 0, 0, 0}));
        // An empty key means no part: row 12 goes to the master alone, and the number of parts
        // stays at 2.
        master->AddRelatedRow(12, Key({}));
        EXPECT_EQ(detail->state, CachedCursor::LOADING);
        ASSERT_EQ(master->parts.size(), 2u);
        const Ids& filled = mode == 1 ? master->pending_rows : master->rows;
        EXPECT_EQ(filled, (Ids{10, 11, 12})) << mode;
        master->SetComplete();
        EXPECT_EQ(Rows(*master), (Ids{10, 11, 12})) << mode;
        // No cursor is bound to this part, yet it keeps its rows, so a cursor bound later can be
        // filled from them.
        EXPECT_EQ(master->FindPart(Key({2, 0, 0, 0}))->rows, Ids{11}) << mode;
        EXPECT_EQ(Rows(*detail), Ids{10}) << mode;
        EXPECT_EQ(detail->state, CachedCursor::COMPLETE);
    }
    auto idle = Make(1);
    // A private cursor takes related rows only during a load; outside one there is no reload for
    // the pending ids to belong to.
    EXPECT_EQ(InvalidStateText([&] { idle->AddRelatedRow(1, Key({1})); }), "Invalid cursor state at AddRelatedRow");
}

TEST_F(CachedCursorTest, FindingAPartMovesItToTheFrontOfItsChain) {
    auto cursor = Make(0);
    // Equal first four bytes: one chain.
    CachedCursor::CursorPart* first = cursor->GetPart(Key({1, 1, 1, 1, 1}));
    // A new part goes to the front of its chain, so the second stands before the first until the
    // lookup below swaps them.
    CachedCursor::CursorPart* second = cursor->GetPart(Key({1, 1, 1, 1, 2}));
    EXPECT_EQ(cursor->part_index.Chain(first->HashCode()), second);
    EXPECT_EQ(cursor->FindPart(Key({1, 1, 1, 1, 1})), first);
    EXPECT_EQ(cursor->part_index.Chain(first->HashCode()), first);
    EXPECT_EQ(cursor->part_index.Chain(first->HashCode())->Next(), second);
    // The part exists, so GetPart returns it and makes none. Together with the failed FindPart,
    // which creates nothing, that leaves two parts at the end.
    EXPECT_EQ(cursor->GetPart(Key({1, 1, 1, 1, 2})), second);
    EXPECT_EQ(cursor->FindPart(Key({9})), nullptr);
    EXPECT_EQ(cursor->parts.size(), 2u);
}

TEST_F(CachedCursorTest, ClearingAMasterClearsItsBoundCursors) {
    auto master = Make(1, {1});
    auto detail = Make(1);
    detail->cursor_key.key = Key({4});
    master->BeginLoading();
    master->AddRelatedRow(1, Key({4}));
    master->SetComplete();
    // Binding after the load hands the rows of the part to the detail, so it shows {1} without a
    // load of its own.
    master->AddPartialCursor(0, detail.get());
    ASSERT_EQ(Rows(*detail), Ids{1});
    master->Clear(CachedCursor::LOADING, false);
    EXPECT_EQ(detail->state, CachedCursor::LOADING);
    EXPECT_EQ(Rows(*detail), Ids{1}) << "a private reload keeps the rows";
    master->SetComplete();
    // This time the detail's rows go at once, because clearing to CLEARED has no old rows to show
    // meanwhile. The part itself stays in the master with an empty list, so the binding survives.
    master->Clear(CachedCursor::CLEARED, false);
    EXPECT_EQ(detail->state, CachedCursor::CLEARED);
    EXPECT_EQ(detail->IsEmpty(), 0);
    EXPECT_TRUE(master->FindPart(Key({4}))->rows.empty());
}

TEST_F(CachedCursorTest, BindingTheSamePartialCursorTwiceIsANoOp) {
    kivtest::LogCapture log;
    auto master = Make(0);
    // The sort is set before the binding because AddPartialCursor copies it to the detail, along
    // with the local flag.
    master->sort_fields.Add({1, 2, true});
    master->sort_fields.local = true;
    auto detail = Make(0);
    detail->cursor_key.key = Key({3});
    master->AddPartialCursor(0, detail.get());
    EXPECT_EQ(detail->partial_master, master.get());
    EXPECT_EQ(detail->sort_fields.IndexOf(2, 1), 0);
    EXPECT_TRUE(detail->sort_fields.local);
    const int32_t change = detail->change_no;
    master->AddPartialCursor(0, detail.get());
    // An unchanged number shows that the repeated call returned early, without copying rows or
    // sort fields again.
    EXPECT_EQ(detail->change_no, change);
    EXPECT_EQ(master->parts.size(), 1u);
    EXPECT_EQ(log.Count(), 0u);
}

// A cursor has one live master at a time. The fields of the second master are filled with
// different values so that each can be recognised in the log line; the line describes the cursor
// that was asked to bind, not the detail.
TEST_F(CachedCursorTest, ASecondLiveMasterIsRefusedAndLogged) {
    kivtest::LogCapture log;
    auto first = Make(0);
    auto second = Make(0);
    second->id = 17;
    second->cursor_list_owner_id = 4;
    second->owner_id = 1001;
    second->uid = 3;
    second->SetModified(8, 0);
    second->has_error = true;
    second->error_text = "нет связи";
    auto detail = Make(0);
    detail->cursor_key.key = Key({3});
    first->AddPartialCursor(0, detail.get());
    // The first argument has no effect on the outcome and turns up as formId in the log text.
    second->AddPartialCursor(55, detail.get());
    EXPECT_EQ(detail->partial_master, first.get());
    EXPECT_TRUE(second->parts.empty()) << "no part made for a refused binding";
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].level, 3);
    // State 2 is COMPLETE, and the three parent fields print -1 because this cursor's key was
    // given no parent.
    EXPECT_EQ(log.Lines()[0].text,
              "CachedCursor::AddPartialCursor cursor->partial_master != 0\r\n(cursor id: 17, state: 2, "
              "cursor_list_owner_id: 4, ownerId: 1001, ownerUID: 3\r\n,cursor_key parent_table: -1,cursor_key "
              "parent_row_id: -1,cursor_key parent_data_link: -1,cursor_key cursor_type: 0, modifiedDatamodelID: 8, "
              "errorText: 'нет связи', formId: 55)");

    // An orphaned master lets the cursor go to a new one.
    first->orphaned = true;
    second->AddPartialCursor(0, detail.get());
    EXPECT_EQ(detail->partial_master, second.get());
    // The takeover must also unbind the part of the old master, or that master would go on
    // reaching a cursor that is no longer its own.
    EXPECT_EQ(first->FindPart(Key({3}))->cursor, nullptr);
}

// Both cursor keys are equal in full, which brings out all three log lines: the part is taken, its
// key is the same, and the whole cursor key is the same too. The bound cursor stays, and the
// refused one keeps its own rows.
TEST_F(CachedCursorTest, APartBoundToAnotherCursorRefusesTheBinding) {
    kivtest::LogCapture log;
    auto master = Make(0);
    auto bound = Make(0);
    bound->cursor_key.key = Key({3});
    bound->cursor_key.AddInt(1);
    master->AddPartialCursor(0, bound.get());
    auto other = Make(0);
    other->cursor_key.key = Key({3});
    other->cursor_key.AddInt(1);
    other->rows = {42};
    master->AddPartialCursor(0, other.get());
    EXPECT_EQ(master->FindPart(Key({3}))->cursor, bound.get());
    EXPECT_EQ(other->partial_master, nullptr);
    EXPECT_EQ(Rows(*other), Ids{42});
    const std::vector<kivtest::LoggedLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // With start position 0, rfind can match only at the beginning, so this is a prefix test. The
    // rest of the line holds a cursor id that the test doesn't fix.
    EXPECT_EQ(lines[0].text.rfind("CachedCursor::AddPartialCursor part->cursor != 0\r\n(cursor id: ", 0), 0u);
    EXPECT_EQ(
        lines[1].text.rfind("CachedCursor::AddPartialCursor part->cursor->cursor_key.key == cursor->cursor_key.key", 0),
        0u);
    EXPECT_EQ(
        lines[2].text.rfind("CachedCursor::AddPartialCursor part->cursor->cursor_key.Equals(cursor->cursor_key)", 0),
        0u);
}

TEST_F(CachedCursorTest, DestroyingEitherSideUnbindsTheOther) {
    auto master = Make(0);
    auto detail = Make(0);
    detail->cursor_key.key = Key({3});
    master->AddPartialCursor(0, detail.get());
    // The count of bound rowsets doesn't keep the destructor from unbinding the detail.
    detail->bound_rowsets = 1;
    detail.reset();
    // The part outlives the cursor and only its pointer is cleared, so the master can bind another
    // cursor to the same key.
    EXPECT_EQ(master->FindPart(Key({3}))->cursor, nullptr);

    auto again = Make(0);
    again->cursor_key.key = Key({3});
    master->AddPartialCursor(0, again.get());
    // The other way round, the detail must forget the master; its own destructor at the end of the
    // test would otherwise follow a freed pointer.
    master.reset();
    EXPECT_EQ(again->partial_master, nullptr);
}

TEST_F(CachedCursorTest, ARowMovesToThePartOfItsNewKey) {
    auto master = Make(0);
    auto detail = Make(0);
    auto target = Make(0);
    detail->cursor_key.key = Key({1});
    target->cursor_key.key = Key({2});
    master->AddRelatedRow(5, Key({1}));
    master->AddRelatedRow(6, Key({1}));
    // Binding fills the detail with {5, 6}, the rows already gathered in the part for key 1.
    master->AddPartialCursor(0, detail.get());
    EXPECT_FALSE(detail->UpadateRowPosition(Key({1}), 5)) << "same key, row present";
    // No part exists for key 3, so the move creates it. No cursor is bound there, and the row is
    // found in the part alone.
    EXPECT_TRUE(detail->UpadateRowPosition(Key({3}), 5));
    EXPECT_EQ(Rows(*detail), Ids{6});
    EXPECT_EQ(master->FindPart(Key({3}))->rows, Ids{5});
    master->AddPartialCursor(0, target.get());
    // Here a cursor is bound to the new key, so the row must reach the cursor as well as its part.
    EXPECT_TRUE(detail->UpadateRowPosition(Key({2}), 6));
    EXPECT_EQ(Rows(*target), Ids{6});

    detail->SetRowPosition(7);
    // The two moves took 5 and 6 out of the detail's rows; the list of the part still has them,
    // and 7 is put at its end.
    EXPECT_EQ(master->FindPart(Key({1}))->rows, (Ids{5, 6, 7}));
    auto alone = Make(0);
    alone->SetRowPosition(7);  // no master: nothing
    EXPECT_TRUE(alone->parts.empty());

    auto privateMaster = Make(1);
    auto privateDetail = Make(1);
    privateDetail->cursor_key.key = Key({1});
    privateMaster->AddPartialCursor(0, privateDetail.get());
    // The state is set on the detail alone, so it is the detail's own load, not the master's, that
    // makes both calls throw.
    privateDetail->state = CachedCursor::LOADING;
    EXPECT_EQ(InvalidStateText([&] { privateDetail->UpadateRowPosition(Key({2}), 1); }),
              "Invalid cursor state at UpdateRowPosition");
    EXPECT_EQ(InvalidStateText([&] { privateDetail->SetRowPosition(1); }), "Invalid cursor state at SetRowPosition");
}

TEST_F(CachedCursorTest, ServerUnsortedRowsDropTheSortOfTheCursorAndItsPartials) {
    auto master = Make(0);
    auto detail = Make(0);
    detail->cursor_key.key = Key({1});
    master->sort_fields.Add({1, 2, true});
    master->sort_fields.local = true;
    master->AddPartialCursor(0, detail.get());
    master->getter_sort.items.push_back({1, true});
    master->getter_sort.word = 5;
    // False changes nothing: the sort is dropped only when the server reports unsorted rows, and a
    // sort once dropped isn't restored by this call.
    master->SetServerUnsorted(false);
    EXPECT_EQ(master->sort_fields.entries.size(), 1u);
    master->SetServerUnsorted(true);
    // The call on the master must reach the bound detail, whose copied sort would otherwise claim
    // an order that its rows no longer have.
    for (CachedCursor* c : {master.get(), detail.get()}) {
        EXPECT_TRUE(c->server_unsorted);
        EXPECT_TRUE(c->sort_fields.entries.empty());
        EXPECT_FALSE(c->sort_fields.local);
        EXPECT_TRUE(c->getter_sort.items.empty());
        EXPECT_EQ(c->getter_sort.word, 0u);
    }
}

// Type comes from SetVirtual(1). Kind 1 prints as modified: 1 although it isn't counted in a
// manager, and mdmId is the datamodel passed to SetModified.
TEST_F(CachedCursorTest, TheDumpNamesTheCursor) {
    auto cursor = Make(0);
    cursor->id = 12;
    cursor->owner_id = 5001;
    cursor->uid = -2;
    cursor->cursor_key.SetVirtual(1);
    cursor->SetModified(3, 1);
    adt::StringBuilder text;
    cursor->Dump(text);
    EXPECT_STREQ(text.c_str(), "[id: 12, state: 2, type: 1, owner: 5001, uid: -2, mdmId: 3, modified: 1]");
}

TEST_F(CachedCursorTest, TheMemoryFigureCountsIdsPartsAndBuffers) {
    auto cursor = Make(0);
    const size_t empty = cursor->CalcMemorySize();
    EXPECT_EQ(empty, sizeof(CachedCursor));
    // The first id makes room for 8, twice a size of 0 plus 8, and the figure counts this capacity
    // and not the ids in use.
    cursor->AddRow(1);  // room for 8 ids
    EXPECT_EQ(cursor->rows.capacity(), 8u);
    // The id is stored twice, in the cursor's rows and in the part for its key, so both vectors
    // enter the sum.
    cursor->AddRelatedRow(2, Key({1, 2}));
    const CachedCursor::CursorPart* part = cursor->parts[0];
    // Each id takes 8 bytes. The last term covers the unused slots of the parts vector, each
    // counted with the size of a whole part.
    const size_t expected = sizeof(CachedCursor) + 8 * cursor->rows.capacity() + sizeof(CachedCursor::CursorPart) +
                            part->key.bytes.capacity() + 8 * part->rows.capacity() +
                            sizeof(CachedCursor::CursorPart) * (cursor->parts.capacity() - cursor->parts.size());
    EXPECT_EQ(cursor->CalcMemorySize(), expected);
    cursor->pending_rows.resize(100);  // not counted
    EXPECT_EQ(cursor->CalcMemorySize(), expected);
}

// The capacity grows when the vector is full: from 0 to 8, at the 9th id to 2 * 8 + 8 = 24, and at
// the 25th to 2 * 24 + 8 = 56, which is enough for all 30.
TEST_F(CachedCursorTest, RowVectorsGrowToTwiceTheCountPlusEight) {
    auto cursor = Make(0);
    std::vector<size_t> capacities;
    for (double id = 1; id <= 30; ++id) {
        cursor->AddRow(id);
        // Records a capacity only when it differs from the last one, so the list shows the growth
        // steps and not thirty values.
        if (capacities.empty() || capacities.back() != cursor->rows.capacity())
            capacities.push_back(cursor->rows.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{8, 24, 56}));
}

TEST_F(CachedCursorTest, TheIteratorWalksACopyAndLocksCount) {
    auto cursor = Make(0, {1, 2, 3});
    CachedCursorRowsIterator rows(*cursor);
    // Added after the iterator was made. The walk must still give three ids, and growth of the
    // cursor's vector must not disturb it.
    cursor->AddRow(4);
    EXPECT_EQ(rows.remaining, 3);
    Ids walked;
    for (; rows.remaining > 0; --rows.remaining) walked.push_back(*rows.current++);
    EXPECT_EQ(walked, (Ids{1, 2, 3}));

    {
        CachedCursorLock a(cursor.get());
        CachedCursorLock b(cursor.get());
        EXPECT_EQ(cursor->lock_count, 2);
        b.Detach();
        // The second Detach finds no cursor and must not lower the count again, or the lock still
        // held by a would be lost.
        b.Detach();
        EXPECT_EQ(b.Cursor(), nullptr);
        EXPECT_EQ(cursor->lock_count, 1);
    }
    // Leaving the block releases a; b was detached before and its destructor takes nothing more
    // off, so the count ends at 0 and not below.
    EXPECT_EQ(cursor->lock_count, 0);
}

TEST_F(CachedCursorTest, ACursorDeletedWhileARequestUsesItIsLogged) {
    struct User : CachedCursorListUser {
        bool DetachCursor(CachedCursor*) override { return true; }
        void ReleaseCursors(CachedCursorList*) override {}
    } user;
    kivtest::LogCapture log;
    auto cursor = Make(0);
    // The user is still set when the cursor is destroyed. The destructor doesn't throw but leaves
    // one line of level 3 in the log.
    cursor->SetCursorUser(&user);
    cursor.reset();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "CachedCursor::~CachedCursor cursor_user");
    EXPECT_EQ(log.Lines()[0].level, 3);
}

}  // namespace
}  // namespace kivnet
