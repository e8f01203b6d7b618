// Events of a data source: the rowset's and the datamodel's (Notify) by kind and source state,
// the data changes of two sources on one table (OnDataChanged, OnNotification through the
// notification list), and the refreshes with their refusal texts.
#include "kivnet/datasources/cursors/DataSourceEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CursorTestSources.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::SourceChange;

// Covers what a source does when something happens to it or its table. Events of the rowset or the
// datamodel enter through Notify, which changes the source's state, passes a kind on to its
// dependants and may send a change to the notification list; other sources on the table take that
// change in OnNotification. RefreshCursor either reloads or leaves a dated reason in the refresh
// log. The fixture replaces the clock of those reasons, so their texts can be compared from the
// first character.
class DataSourceEventsTest : public CursorWorld {
protected:
    void SetUp() override {
        CursorWorld::SetUp();
        // The function keeps a pointer to this fixture, so TearDown has to reset the clock before
        // the fixture ends.
        kivnet::RefreshReasonClock() = [this] { return now; };
    }
    void TearDown() override {
        kivnet::ResetRefreshReasonClock();
        // The list belongs to the datamodel, which the base's TearDown releases, so the recorder
        // leaves it before that.
        notifications().Remove(&recorder);
        CursorWorld::TearDown();
    }
    kivnet::DataNotificationList& notifications() { return datamodel->GetRootSharedData().notifications; }
    static std::vector<int32_t> Kinds(const std::vector<SourceChange>& events) {
        std::vector<int32_t> kinds;
        for (const SourceChange& e : events) kinds.push_back(e.kind);
        return kinds;
    }

    // Midnight exactly: the reasons then carry the date alone, "05-03-2026", without a time.
    kivnet::LocalTimeStamp now{2026, 3, 5, 0, 0, 0, 0};
    EventRecorder recorder;
};

TEST_F(DataSourceEventsTest, NotifyByKindAndSourceState) {
    enum Setup { kPlain, kPersistent, kMapped, kDisabled, kModified };
    // One row per kind and setup: the state of the source and of its rowset afterwards, the kinds
    // passed to the dependant, the kinds sent to listeners of the table, the cursor's modified
    // mark and the event counter. For example, kind 1 on a plain source stays loaded (0, 2), tells
    // the dependant 0, sends one event of kind 0, marks the cursor and counts once.
    struct Case {
        int32_t kind;
        Setup setup;
        int32_t state, rowsetState;
        std::vector<int32_t> dependant, events;
        bool modified;
        int32_t counter;
    };
    const Case cases[] = {
        {0, kPlain, 2, 1, {9}, {}, false, 0},   {9, kPersistent, 0, 2, {9}, {}, false, 0},
        {9, kMapped, 0, 2, {9}, {}, false, 0},  {9, kDisabled, 0, 2, {}, {}, false, 0},
        {1, kPlain, 0, 2, {0}, {0}, true, 1},   {13, kPlain, 0, 2, {0}, {0}, true, 1},
        {1, kDisabled, 0, 2, {}, {}, false, 0}, {2, kPlain, 0, 2, {}, {}, false, 1},
        {3, kPlain, 0, 2, {0}, {}, false, 0},   {6, kPlain, 0, 2, {0}, {}, false, 0},
        {5, kPlain, 1, 1, {}, {}, false, 0},    {12, kPlain, 1, 1, {}, {}, false, 0},
        {5, kModified, 0, 2, {}, {}, true, 0},  {12, kMapped, 1, 1, {}, {}, false, 0},
        {7, kPlain, 0, 2, {0}, {}, true, 1},    {8, kPlain, 0, 2, {0}, {}, true, 0},
        {10, kPlain, 0, 2, {}, {}, false, 0},   {11, kPlain, 0, 2, {}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " setup " << c.setup);
        // A fresh source and list for each case, so no modified mark or counter carries over; the
        // sources go first because they point to the list.
        sources.clear();
        list = std::make_unique<kivnet::CachedCursorList>(&manager, 0);
        CursorSource& source = Source(5, 7);
        source.data[0] = {10, 20};
        CursorSource& dependant = Source(6, 8, &source);
        CursorSource& mapped = Source(9, 7);
        Load(source);
        ASSERT_EQ(source.rows->CurrentRowId(), 10);
        CachedCursor* cursor = source.GetCurrentCachedCursor();
        ASSERT_NE(cursor, nullptr);
        // The setup comes after the load, since a disabled source, for one, would not load at all.
        if (c.setup == kPersistent) source.SetPersistent(true);
        if (c.setup == kMapped) source.SetMapped(&mapped);
        if (c.setup == kDisabled) source.SetDisabled(true);
        if (c.setup == kModified) cursor->SetModified(datamodel->GetId(), 0);
        // The load has told the dependant already; this and the late registration of the recorder
        // leave only what Notify causes.
        dependant.notified.clear();
        recorder.events.clear();
        notifications().Add(7, &recorder);

        // The argument 3 comes back as the field id in the events of kinds 1 and 13; the row is
        // the current one, 10.
        source.Notify(c.kind, 3);
        EXPECT_EQ(source.State(), c.state);
        EXPECT_EQ(source.rows->GetState(), c.rowsetState);
        EXPECT_EQ(dependant.notified, c.dependant);
        EXPECT_EQ(Kinds(recorder.events), c.events);
        EXPECT_EQ(cursor->modified, c.modified);
        EXPECT_EQ(source.EventCounter(), c.counter);
        // Among the cases, only kinds 1 and 13 on a plain source send an event.
        if (!recorder.events.empty()) {
            const SourceChange& e = recorder.events[0];
            EXPECT_EQ(e.tableId, 7);
            EXPECT_EQ(e.rowId, 10);
            EXPECT_EQ(e.fieldId, 3);
            EXPECT_EQ(e.cursorId, cursor->id);
        }
        if (c.setup == kMapped && c.kind == 12) {
            EXPECT_EQ(mapped.State(), 1) << "the mapped chain reloads too";
        }
        // A modified cursor refuses the reload of kind 5: the state stays 0 and the reason is
        // recorded. The search from position 0 checks that the text starts this way, as more may
        // follow.
        if (c.setup == kModified) {
            ASSERT_EQ(source.RefreshLog().size(), 1u);
            EXPECT_EQ(source.RefreshLog()[0].rfind("05-03-2026 DatamodelRefreshFailed:  rowset cursor is modified", 0),
                      0u)
                << source.RefreshLog()[0];
        }
        notifications().Remove(&recorder);
    }
}

TEST_F(DataSourceEventsTest, APersistentSourceRebuildsItsCursorFromTheIdsItKept) {
    CursorSource& source = Source(5, 7);
    source.data[0] = {10, 20};
    Load(source);
    source.SetPersistent(true);
    source.Notify(4, 0);  // the ids are kept
    // The cursor now holds row 99 instead, so showing 10 and 20 after kind 5 proves that the kept
    // ids were used and not the cursor's present rows.
    CachedCursor* cursor = source.GetCurrentCachedCursor();
    cursor->Clear(CachedCursor::LOADING, false);
    cursor->AddRow(99);
    cursor->SetComplete();
    source.Notify(5, 0);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{10, 20}));
    EXPECT_EQ(source.State(), 0);
}

// Sources a and b sit under the root on table 7, so their keys are equal and they share a cursor;
// below depends on b, and other is on table 8. What one does to the shared cursor reaches the
// other's rowset by event, and the recorder on table 8 shows whether an event strays to another
// table.
class TwoSourcesOnOneTable : public DataSourceEventsTest {
protected:
    void SetUp() override {
        DataSourceEventsTest::SetUp();
        a = &Source(5, 7);
        b = &Source(6, 7);
        below = &Source(8, 9, b);
        other = &Source(10, 8);
        // Both get the same rows, so the result does not depend on which of them loads; in fact
        // only a does, being first.
        a->data[0] = b->data[0] = {10, 20};
        Load(*a);
        Load(*b);
        // They listen only once both are loaded, so the tests start from settled rowsets.
        for (CursorSource* s : {a, b, other}) s->Listen();
        notifications().Add(8, &recorder);
        below->notified.clear();
    }

    CursorSource* a = nullptr;
    CursorSource* b = nullptr;
    CursorSource* below = nullptr;
    CursorSource* other = nullptr;
};

TEST_F(TwoSourcesOnOneTable, TheyShareTheCursorOfTheirKey) {
    ASSERT_NE(a->GetCurrentCachedCursor(), nullptr);
    EXPECT_EQ(a->GetCurrentCachedCursor(), b->GetCurrentCachedCursor());
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(b->loads, 0);
}

TEST_F(TwoSourcesOnOneTable, AnAppendedRowReachesTheOtherSourceButNotTheSenderNorOtherTables) {
    // Row 30 is announced at index 2, behind rows 10 and 20.
    EXPECT_TRUE(a->OnDataChanged(7, 30, 2));
    EXPECT_EQ(Ids(*b->rows), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(Ids(*a->rows), (std::vector<double>{10, 20})) << "the sender's rowset takes the row itself";
    EXPECT_TRUE(recorder.events.empty()) << "table 8 hears nothing";
    EXPECT_EQ(Ids(*other->rows), (std::vector<double>{}));
}

TEST_F(TwoSourcesOnOneTable, AFieldChangeMarksTheRowAndTellsTheDependantsOfItsCurrentRow) {
    const int32_t removals = b->rows->RemovalCount();
    // The event is about a's current row, 10, which is also b's current row; that is why b tells
    // its dependant.
    a->Notify(1, 3);
    EXPECT_EQ(b->rows->RemovalCount(), removals + 1) << "row 10 is read again";
    EXPECT_EQ(below->notified, (std::vector<int32_t>{0}));
    b->rows->SetCurrentRow(1, nullptr);
    // The move to row 20 itself told the dependant, so that is cleared before the second change.
    below->notified.clear();
    a->Notify(1, 3);
    EXPECT_TRUE(below->notified.empty()) << "row 10 is no longer the current row";
}

// The shared cursor is the part of one master row in a master's cursor: a changed key part of a
// row sends the row to the part of its new key, and the rowset follows; other fields, or another
// cursor's event, move nothing.
TEST_F(TwoSourcesOnOneTable, AChangedKeyPartMovesTheRowToThePartOfItsNewKey) {
    kivnet::CachedCursor* cursor = b->GetCurrentCachedCursor();
    ASSERT_NE(cursor, nullptr);
    // Stands in as the master's cursor; its rows are grouped by key record into parts, one for
    // each key.
    kivnet::CachedCursor master(0, nullptr, 0, 0);
    const kivnet::KeyRecord own{{1, 1, 1, 1}, 0};
    cursor->cursor_key.key = own;  // its master row's key record
    const kivnet::KeyRecord moved{{9, 9, 9, 9}, 0};
    // Both rows start in the part of the key that the shared cursor carries, and once attached the
    // cursor gives that part's rows.
    master.AddRelatedRow(10, own);
    master.AddRelatedRow(20, own);
    master.AddPartialCursor(0, cursor);
    std::vector<double> ids;
    cursor->GetCursorRows(ids);
    ASSERT_EQ(ids, (std::vector<double>{10, 20})) << "the part's rows";
    // Field 3 now counts as part of the key, and row 10's values give the new key; the source
    // answers HasKeyPart and RowKeyOf from these two.
    b->keyParts = {3};
    b->rowKeys[10] = moved;

    // The two cases that change nothing come first, as the last one takes row 10 out for good.
    const struct {
        const char* what;
        int32_t field;
        int32_t cursorId;
        std::vector<double> rows;
    } cases[] = {
        {"another field", 4, cursor->id, {10, 20}},
        {"another cursor's event", 3, cursor->id + 1000, {10, 20}},
        {"a key part", 3, cursor->id, {20}},
    };
    for (const auto& c : cases) {
        kivnet::SourceChange event;
        event.kind = kivnet::SourceChange::kContentChanged;
        event.tableId = 7;
        event.rowId = 10;
        event.fieldId = c.field;
        event.cursorId = c.cursorId;
        // Handed straight to b and not sent through the list, so a does not react and only b can
        // move the row.
        b->OnNotification(event);
        EXPECT_EQ(Ids(*b->rows), c.rows) << c.what;
    }
    // The part of the new key did not exist before: the move created it with row 10 in it.
    ASSERT_NE(master.FindPart(moved), nullptr);
    EXPECT_EQ(master.FindPart(moved)->rows, (std::vector<double>{10}));
}

TEST_F(TwoSourcesOnOneTable, ADeletedRowLeavesTheOtherRowsetAndTheSenderOpensAgain) {
    // Kind 8 names the row by its id, 20, and gives no index (-1). Row 10 stays current in b, yet
    // its dependant is told because the list of rows changed.
    EXPECT_TRUE(a->OnDataChanged(8, 20, -1));
    EXPECT_EQ(Ids(*b->rows), (std::vector<double>{10}));
    EXPECT_EQ(Ids(*a->rows), (std::vector<double>{10}));
    EXPECT_EQ(below->notified, (std::vector<int32_t>{0}));
}

TEST_F(TwoSourcesOnOneTable, DeletionsTakenAtOnceAreHeardInTheirOrderAndTheSenderOpensOnce) {
    // Opening a source sends kind 9 to its dependants, so the number of nines here counts how
    // often a was opened.
    CursorSource& dependant = Source(11, 12, a);
    notifications().Add(7, &recorder);
    recorder.events.clear();
    dependant.notified.clear();
    EXPECT_TRUE(a->OnRowsDeleted({20, 10}));
    // The events come in the order given, 20 before 10, not in the order of the rows in the
    // cursor.
    ASSERT_EQ(Kinds(recorder.events), (std::vector<int32_t>{SourceChange::kRowGone, SourceChange::kRowGone}));
    EXPECT_EQ(recorder.events[0].rowId, 20);
    EXPECT_EQ(recorder.events[1].rowId, 10);
    EXPECT_EQ(recorder.events[1].cursorId, a->GetCurrentCachedCursor()->id);
    EXPECT_TRUE(a->GetCurrentCachedCursor()->rows.empty());
    EXPECT_TRUE(Ids(*a->rows).empty());
    EXPECT_TRUE(Ids(*b->rows).empty());
    EXPECT_EQ(dependant.notified, (std::vector<int32_t>{9})) << "one open for the batch";

    a->SetDisabled(true);
    recorder.events.clear();
    EXPECT_FALSE(a->OnRowsDeleted({30}));
    EXPECT_TRUE(recorder.events.empty()) << "a disabled source tells nothing";
}

TEST_F(TwoSourcesOnOneTable, ARowIdReplacedAndRowsReordered) {
    SourceChange replaced;
    replaced.kind = SourceChange::kIdReplaced;
    replaced.tableId = 7;
    replaced.rowId = 20;
    replaced.newRowId = 21;
    // Sent without a sender, so both sources take it.
    notifications().Send(replaced);
    EXPECT_EQ(Ids(*a->rows), (std::vector<double>{10, 21}));
    EXPECT_EQ(Ids(*b->rows), (std::vector<double>{10, 21}));

    CachedCursor* cursor = a->GetCurrentCachedCursor();
    // The event before replaced the id in the rowsets only; the cursor still holds {10, 20}.
    // Moving its first row to index 1 gives {20, 10}, which is why b shows 20 again and not 21
    // after synchronising.
    cursor->MoveRow(0, 1);
    SourceChange reordered;
    reordered.kind = SourceChange::kRowsReordered;
    reordered.tableId = 7;
    reordered.cursorId = cursor->id;
    // The cursor is reordered before the event goes out, since b copies the order from it; a is
    // named as the sender and is passed over.
    notifications().Send(reordered, a);
    EXPECT_EQ(Ids(*b->rows), (std::vector<double>{20, 10})) << "bound to that cursor: synchronised";
}

TEST_F(TwoSourcesOnOneTable, AVirtualSourceHearsOnlyItsOwnCursor) {
    b->SetVirtual(true);
    SourceChange gone;
    gone.kind = SourceChange::kRowGone;
    gone.tableId = 7;
    gone.rowId = 10;
    // No source here is bound to cursor 999. The virtual b therefore ignores the event, while a
    // goes by the table and drops row 10.
    gone.cursorId = 999;
    notifications().Send(gone);
    EXPECT_EQ(Ids(*b->rows), (std::vector<double>{10, 20}));
    EXPECT_EQ(Ids(*a->rows), (std::vector<double>{20}));
}

TEST_F(TwoSourcesOnOneTable, DataChangesWithoutACursorOrFromTheDatamodel) {
    EventRecorder table7;
    notifications().Add(7, &table7);
    // With its rowset in state 1 the source has no current cursor. The call returns false, yet the
    // table's listeners still get the event, with cursor id 0.
    other->rows->SetState(1);
    EXPECT_FALSE(other->OnDataChanged(7, 5, 0)) << "no current cursor";
    EXPECT_EQ(Kinds(recorder.events), (std::vector<int32_t>{1}));
    EXPECT_EQ(recorder.events[0].cursorId, 0);

    // Kind 5 names no row: it puts source and rowset back to state 1, to be loaded again.
    EXPECT_TRUE(a->OnDataChanged(5, 0, -1));
    EXPECT_EQ(a->State(), 1);
    EXPECT_EQ(a->rows->GetState(), 1);

    // With this setting kind 4 puts the source in state 1 too and tells its dependant; without it,
    // kind 4 is the event that keeps the ids of a persistent source.
    b->SetReloadAllCursors(true);
    EXPECT_TRUE(b->OnDataChanged(4, 0, -1));
    EXPECT_EQ(b->State(), 1);
    EXPECT_EQ(below->notified, (std::vector<int32_t>{0}));
    b->SetDisabled(true);
    EXPECT_FALSE(b->OnDataChanged(7, 5, 0));
    // The recorder is local to the test, so it has to leave the list before it goes out of scope.
    notifications().Remove(&table7);
}

TEST_F(DataSourceEventsTest, RefusedRefreshesAreRecordedWithTheirDate) {
    CursorSource& top = Source(5, 7);
    top.data[0] = {10, 20};
    CursorSource& detail = Source(6, 8, &top);
    detail.data[10] = {1};
    Load(top);
    Load(detail);

    struct Case {
        std::function<void()> act;
        CursorSource* source;
        std::string text;
    };
    // The cases run in order and build on each other: the clock and the modified mark set in the
    // fourth still hold in the fifth.
    const Case cases[] = {
        {[&] { top.SetDisabled(true), top.RefreshCursor(0, 0), top.SetDisabled(false); }, &top,
         "05-03-2026 DatasourceRefreshFailed(0):  datasource disabled"},
        {[&] { top.RefreshCursor(6, 0); }, &top, "05-03-2026 DatasourceRefreshFailed(6):  simple reselect cursor"},
        {[&] { detail.RefreshCursor(2, 0); }, &detail,
         "05-03-2026 DatasourceRefreshFailed(2):  how dosnot need request"},
        {[&] {
             // With a time of day the stamp grows to "31-12-2026 14:07:09.042", the 42
             // milliseconds padded to three digits.
             now = {2026, 12, 31, 14, 7, 9, 42};
             top.GetCurrentCachedCursor()->SetModified(datamodel->GetId(), 0);
             top.RefreshCursor(4, 0);
         },
         &top, "31-12-2026 14:07:09.042 DatasourceRefreshFailed(4):  current cursor is modified"},
        {[&] { top.RefreshCursor(0, 0); }, &top,
         "31-12-2026 14:07:09.042 DatasourceRefreshFailed(0):  !is_virtual current cursor is modified"},
    };
    for (const Case& c : cases) {
        // Each source has its own log, so the size is taken from the source of the case.
        const size_t before = c.source->RefreshLog().size();
        c.act();
        ASSERT_EQ(c.source->RefreshLog().size(), before + 1) << c.text;
        // The newest reason is at the front.
        const std::string& text = c.source->RefreshLog().front();
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    }
    EXPECT_GT(top.RefreshLog().front().size(), cases[4].text.size()) << "the cursor's dump follows";
    EXPECT_EQ(Ids(*top.rows), (std::vector<double>{10, 20})) << "a refusal changes nothing";
}

TEST_F(DataSourceEventsTest, TheSeventeenthReasonPushesTheOldestOut) {
    CursorSource& source = Source(5, 7);
    source.SetDisabled(true);
    // Each call is refused, as the source is disabled, so kinds 0 to 16 leave 17 reasons for 16
    // places. Kind 0 drops out, which puts 16 at the front and 1 at the back.
    for (int32_t kind = 0; kind < 17; ++kind) source.RefreshCursor(kind, 0);
    ASSERT_EQ(source.RefreshLog().size(), 16u);
    EXPECT_NE(source.RefreshLog().front().find("(16)"), std::string::npos);
    // The closing bracket matters: without it "(1" would also match "(16)".
    EXPECT_NE(source.RefreshLog().back().find("(1)"), std::string::npos);
}

TEST_F(DataSourceEventsTest, RefreshesThatReload) {
    CursorSource& top = Source(5, 7);
    top.data[0] = {10, 20};
    CursorSource& detail = Source(6, 8, &top);
    detail.data[10] = {1};
    Load(top);
    Load(detail);

    // The rows change behind the loaded cursor, so the third row can appear only through a real
    // reload.
    top.data[0] = {10, 20, 30};
    top.RefreshCursor(1, 0);
    EXPECT_EQ(top.loads, 2);
    EXPECT_EQ(Ids(*top.rows), (std::vector<double>{10, 20, 30}));
    EXPECT_TRUE(top.RefreshLog().empty());

    top.SetAllCursorRefresh(true);
    // The same mark makes kind 4 refuse when all_cursor_refresh is off; here the cursors are
    // dropped in spite of it.
    top.GetCurrentCachedCursor()->SetModified(datamodel->GetId(), 0);
    top.data[0] = {40};
    top.RefreshCursor(4, 0);
    EXPECT_EQ(top.loads, 3) << "with all_cursor_refresh kind 4 drops the cursors";
    EXPECT_EQ(Ids(*top.rows), (std::vector<double>{40}));

    top.RefreshCursor(3, 0);
    EXPECT_EQ(top.loads, 3) << "kind 3 only marks the table's rows to be read again";
    EXPECT_EQ(top.State(), 0);
    EXPECT_TRUE(top.RefreshLog().empty());

    // The master's current row is now 40, for which the detail has no rows, so it loads an empty
    // cursor. It has to be loaded again here for the state 1 below to show the effect of the
    // refresh.
    Load(detail);
    // On the top source kind 2 goes through to the dependants, whereas the detail, which has none,
    // refuses it in the test of the refusals.
    top.RefreshCursor(2, 0);
    EXPECT_EQ(detail.State(), 1) << "the dependants refresh below depth 0 without loading";
    EXPECT_EQ(detail.rows->GetState(), 1);
}

}  // namespace
}  // namespace kivtest
