// The rowset without a server: its start, binding to cursors and following them, the current row
// with its saved positions across reloads, waits, properties, the id search and its index map, the
// loading windows and the diagnostic texts.
#include "kivnet/rowsets/rowset/Rowset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RowsetTestSource.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/rowsets/ids/RowIDArray.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::Rowset;

// gtest builds a fresh fixture object for each test, so sources and cursors do not carry over.
// What outlives a test is the shared state behind kivnet::AsyncErrors and
// adt::SetConnectionExists; the tests that touch these put them back themselves.
class RowsetTest : public RowsetFixture {};

// The text is copied into the returned string because the builder that holds it dies with this
// call.
std::string DumpOf(const Rowset& rowset, const char* prefix = nullptr) {
    adt::StringBuilder text;
    rowset.Dump(text, prefix);
    return text.c_str();
}

TEST_F(RowsetTest, TheRootSourceStartsLoadedAndAnOrdinaryOneNot) {
    RowsetSource& root = Source(-1);
    EXPECT_EQ(root.rows->GetState(), 2);
    EXPECT_EQ(root.rows->GetRowCount(), 0);
    // The out pointer starts as a non-null junk value that is not dereferenced, so the null seen
    // afterwards proves that GetRow cleared it itself when it found no row.
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(0x1);
    EXPECT_FALSE(root.rows->GetRow(0, &row, nullptr));
    EXPECT_EQ(row, nullptr);

    RowsetSource& plain = Source(5);
    EXPECT_EQ(plain.rows->GetState(), 0);
    void* sorting = nullptr;
    ASSERT_EQ(plain.rows->QueryInterface(kiv::IDbRowsetSorting::IID, &sorting), kiv::S_OK);
    EXPECT_EQ(sorting, static_cast<kiv::IDbRowsetSorting*>(&plain)) << "the source answers";
    // The count is taken after QueryInterface has added its reference, so giving that reference
    // back must lower the datamodel's count by exactly one. Taken before the query, the two counts
    // would be equal and would show nothing.
    const uint32_t before = datamodel->RefCount();
    static_cast<kiv::IUnknown*>(sorting)->Release();
    EXPECT_EQ(datamodel->RefCount(), before - 1) << "the rowset's references count on the datamodel";
    // The root rowset answered 2 above. The 0 therefore comes from the datamodel being inactive,
    // not from the rowset having had no chance to load.
    datamodel->SetActive(false, nullptr);
    EXPECT_EQ(root.rows->GetState(), 0) << "an inactive datamodel shows every rowset unloaded";
}

TEST_F(RowsetTest, TheDumpOfANewRowsetShowsItsStartValues) {
    RowsetSource& source = Source(5);
    // The dump is compared whole, so field names, their order, the start values and the closing CR
    // LF are all fixed here. A new field in Dump needs a change in this text.
    EXPECT_EQ(DumpOf(*source.rows),
              "Rowset(state:0,rows_count:0,current_row_index:-1,preferred_row_index:-1,id_list_change_no:0,"
              "cursor_id:0,cursor_change_no:0,cursor_content_loaded:0,lastUpdateChengeNo:0,lastRequestTime:0,"
              "requestNo:0)\r\n");
    // The number is above 2147483647, the largest int32_t. Printed as a signed value it would come
    // out as -294967296, which the search below would not find.
    source.rows->SetRequestNo(4000000000u);
    // Eight characters are the tab and the seven of "Rowset(", which shows that the prefix goes in
    // front of the dump's first word.
    EXPECT_EQ(DumpOf(*source.rows, "\t").substr(0, 8), "\tRowset(");
    EXPECT_NE(DumpOf(*source.rows).find(",requestNo:4000000000)"), std::string::npos) << "unsigned";
}

TEST_F(RowsetTest, DescribeAndUidTextsNameTheSource) {
    RowsetSource& source = Source(7);
    // A second uid that differs from the source's own makes both texts show two numbers: "7(3)" in
    // one, and in the other 3 first with 7 as the real one. Source 8 below sets neither this nor a
    // name, and both parts drop out of its texts.
    source.SetOrgUid(3);
    source.SetIdentificator("Заказы");
    adt::StringBuilder text;
    source.rows->Describe(text);
    EXPECT_STREQ(text.c_str(), "test (узел: 0, источник: 7(3), name: Заказы, таблица:0, кол-во записей:0)");
    adt::StringBuilder uid;
    source.rows->AppendUidText(uid);
    EXPECT_STREQ(uid.c_str(), "uid: 3 , real uid: 7");

    RowsetSource& same = Source(8);
    adt::StringBuilder plain;
    same.rows->Describe(plain);
    EXPECT_STREQ(plain.c_str(), "test (узел: 0, источник: 8, таблица:0, кол-во записей:0)");
    adt::StringBuilder sameUid;
    same.rows->AppendUidText(sameUid);
    EXPECT_STREQ(sameUid.c_str(), "uid: 8");
}

TEST_F(RowsetTest, PropertiesAndTheReadOnlyTest) {
    RowsetSource& source = Source(5);
    // The second case is the one that may be written. Each of the other three differs from it in a
    // single setting: not virtual, execution type 1, or disabled. One source serves all the cases,
    // so each pass must set all three values.
    struct Case {
        const char* name;
        bool disabled, isVirtual;
        int32_t executionType;
        bool readOnly;
    } cases[] = {
        {"outside a transaction", false, false, 0, true},
        {"virtual", false, true, 0, false},
        {"on demand", false, true, 1, true},
        {"disabled", true, true, 0, true},
    };
    for (const Case& c : cases) {
        source.SetDisabled(c.disabled);
        source.SetVirtual(c.isVirtual);
        source.executionType = c.executionType;
        EXPECT_EQ(source.rows->IsReadOnly(), c.readOnly) << c.name;
    }
    // The last case left the source disabled, so it is enabled again before the properties are
    // read.
    source.SetDisabled(false);
    source.SetVirtual(true);
    EXPECT_TRUE(source.rows->GetProperty(1));
    EXPECT_TRUE(source.rows->GetProperty(2)) << "without a rows cache: whether the source is virtual";
    EXPECT_FALSE(source.rows->GetProperty(3)) << "no cursor";
    EXPECT_FALSE(source.rows->GetProperty(4));
    for (const int32_t unknown : {0, 6, -1, 1000}) EXPECT_FALSE(source.rows->GetProperty(unknown)) << unknown;

    CachedCursor& cursor = Cursor({1, 2});
    source.rows->AssignCursor(cursor, true);
    // The flag is set after the cursor was bound, so property 3 has to look at the cursor when
    // asked. A copy taken in AssignCursor would still say false.
    cursor.modified = true;
    EXPECT_TRUE(source.rows->GetProperty(3));
}

TEST_F(RowsetTest, AssigningACursorCopiesItsRowsAndFacts) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({10, 20, 30});
    cursor.load_time = 77;
    cursor.kept = true;
    source.rows->AssignCursor(cursor, true);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(source.rows->GetCursorID(), cursor.id);
    EXPECT_EQ(source.rows->LoadState(), 2);
    EXPECT_EQ(source.rows->GetLastRequestTime(), 77u);
    EXPECT_TRUE(source.rows->IsKept());
    EXPECT_EQ(source.rows->CurrentIndex(), 0) << "the first row of a loaded list";
    // The rowset's change number is the sum of the cursor's and its own, so a change on either
    // side is visible to someone who compares it with an earlier value.
    EXPECT_EQ(source.rows->GetChangeNo(), cursor.change_no + source.rows->IdListChangeNo());
    // A wait of zero does not block: it just tells whether the event is already signalled once the
    // binding has returned.
    EXPECT_TRUE(source.rows->LoadedEvent().WaitFor(0));

    // A loading cursor binds without rows being current.
    RowsetSource& other = Source(6);
    // The second argument gives the cursor state 1. The cursor already holds a row, yet the
    // current index stays -1, unlike that of the loaded cursor above, which went to 0.
    CachedCursor& loading = Cursor({1}, 1);
    other.rows->AssignCursor(loading, true);
    EXPECT_EQ(other.rows->LoadState(), 1);
    EXPECT_EQ(other.rows->CurrentIndex(), -1);
}

TEST_F(RowsetTest, ALocalFilterShowsOnlyVisibleRowsUnlessDisabled) {
    FilterHostDouble host;
    FilterHostDouble other;
    kivnet::RowIDArray none;
    kivnet::RowIDArray two;
    two.ids = {2};
    const uint8_t bytes[] = {7, 8};
    // The cursor carries a filter made by host with the bytes {7, 8} and its visible ids. If the
    // source's filter has the same host and bytes, those ids are used and the host is not called.
    // If either differs, the source's host is called once and the three rows are shown meanwhile.
    // A disabled filter, or a source without one, shows the rows unfiltered.
    struct Case {
        const char* name;
        FilterHostDouble* sourceHost;  // nil: no filter of the source in force
        std::vector<uint8_t> sourceBytes;
        kivnet::RowIDArray* visible;
        bool disabled;
        std::vector<double> shown;
        int reapplied;  // calls of the source's host
    } cases[] = {
        {"empty visible set", &host, {7, 8}, &none, false, {}, 0},
        {"visible rows in cursor order", &host, {7, 8}, &two, false, {2}, 0},
        {"disabled filter", &host, {7, 8}, &none, true, {1, 2, 3}, 0},
        {"other bytes: applied again", &host, {7}, &two, false, {1, 2, 3}, 1},
        {"other host: applied again", &other, {7, 8}, &two, false, {1, 2, 3}, 1},
        {"no filter of the source", nullptr, {}, &two, false, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsetSource& source = Source(5);
        if (c.sourceHost) source.SetLocalFilter(c.sourceHost, c.sourceBytes);
        CachedCursor& cursor = Cursor({1, 2, 3});
        cursor.SetLocalFilter(&host, bytes, sizeof bytes, c.visible);
        cursor.filter_disabled = c.disabled;
        // The hosts live through the whole loop and their counters add up, so the calls of one
        // case are measured as a difference.
        const int before = c.sourceHost ? c.sourceHost->changes : 0;
        source.rows->AssignCursor(cursor, true);
        EXPECT_EQ(Ids(*source.rows), c.shown);
        if (c.sourceHost) {
            EXPECT_EQ(c.sourceHost->changes - before, c.reapplied);
        }
        EXPECT_EQ(source.rows->CurrentIndex(), c.shown.empty() ? -1 : 0);
    }
    sources.clear();  // before the hosts they hold
}

TEST_F(RowsetTest, SyncKeepsTheCommonLeadingRowsWithTheirFlags) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({1, 2, 3, 4}, 1);
    source.rows->AssignCursor(cursor, true);
    // With every flag set beforehand, a flag that is false after the sync marks a row that was
    // taken anew from the cursor.
    for (int32_t i = 0; i < 4; ++i) source.rows->Rows()[i].requested = true;
    EXPECT_FALSE(source.rows->SyncWithCursor(cursor)) << "nothing changed";

    // The ids go from {1, 2, 3, 4} to {1, 2, 4, 9, 4}. The lists agree up to index 1 and part at
    // index 2, where 3 has become 4. The rows from there on are rebuilt, so id 4 loses its flag
    // although it was in the old list too. The one removal and two additions count as a single
    // list change.
    cursor.RemoveRow(3.0);
    cursor.AddRow(9);
    cursor.AddRow(4);
    cursor.SetComplete();
    const int32_t before = source.rows->IdListChangeNo();
    EXPECT_TRUE(source.rows->SyncWithCursor(cursor));
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 4, 9, 4}));
    const bool flags[] = {true, true, false, false, false};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(source.rows->Rows()[i].requested, flags[i]) << i;
    EXPECT_EQ(source.rows->IdListChangeNo(), before + 1);
    EXPECT_EQ(source.rows->LoadState(), 2);

    // Another cursor rebinds; a cleared one is not followed.
    CachedCursor& other = Cursor({7});
    EXPECT_TRUE(source.rows->SyncWithCursor(other));
    EXPECT_EQ(Ids(*source.rows), std::vector<double>{7});
    other.Clear(0, false);
    EXPECT_FALSE(source.rows->SyncWithCursor(other));
}

TEST_F(RowsetTest, SetCurrentRowPastTheEnd) {
    RowsetSource& source = Source(5);
    source.rows->AssignCursor(Cursor({1, 2}), true);
    // Binding may already have notified the source, so the record is emptied to leave just what
    // the call below sends.
    source.notified.clear();
    kiv::IError* error = nullptr;
    // Index 5 with two rows is neither clamped to the last row nor reported as an error: the
    // rowset ends up without a current row, and the source is still notified once.
    source.rows->SetCurrentRow(5, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(source.rows->CurrentIndex(), -1);
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});
    EXPECT_EQ(source.rows->GetCurrentIndex(), -1);
}

TEST_F(RowsetTest, AnIndexAskedForWhileLoadingIsRestoredWhenTheRowsArrive) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({}, 1);
    source.cursor = &cursor;
    // No cursor was assigned, so the rowset reaches the loading one through its source during this
    // call. No row exists at index 3 yet, so the wish is kept as a bare index with NaN for the id.
    // NaN is unequal even to itself, which is why the test uses isnan.
    source.rows->SetCurrentRow(3, nullptr);
    EXPECT_EQ(source.rows->SavedPosition().index, 3);
    EXPECT_TRUE(std::isnan(source.rows->SavedPosition().row_id));
    EXPECT_EQ(source.rows->LoadState(), 1);
    EXPECT_EQ(source.rows->CurrentIndex(), -1);

    source.notified.clear();
    Fill(cursor, {1, 2, 3, 4, 5});
    source.rows->SyncWithCursor(cursor);
    EXPECT_EQ(source.rows->CurrentIndex(), 3);
}

// The saved row (id 30 at index 2) and the seen one (id 20 at index 1) after a reload.
TEST_F(RowsetTest, AReloadFollowsTheSavedRowThenTheSeenOneThenTheIndex) {
    // The order of the fallbacks shows in the numbers. In {30, 10, 20} both ids are present and
    // the saved 30 wins with index 0. In {1, 2, 3, 4} neither is, so the saved index 2 is used. In
    // {1, 2} index 2 is out of range and the result is row 0, not the seen index 1, which would
    // have fitted.
    struct Case {
        const char* name;
        std::vector<double> reloaded;
        int32_t current;
    } cases[] = {
        {"saved row moved", {30, 10, 20}, 0},
        {"saved row gone, seen one moved", {20, 10}, 0},
        {"both gone, saved index in range", {1, 2, 3, 4}, 2},
        {"both gone, saved index out of range", {1, 2}, 0},
        {"empty", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsetSource& source = Source(5);
        source.rows->AssignCursor(Cursor({10, 20, 30}), true);
        // The requested flag decides what counts as seen. Row 1 has it when it becomes current, so
        // id 20 is recorded; row 2 lacks it, so the move there changes the saved position and
        // leaves the seen one at 20.
        source.rows->Rows()[1].requested = true;
        source.rows->SetCurrentRow(1, nullptr);
        source.rows->Rows()[2].requested = false;
        source.rows->SetCurrentRow(2, nullptr);
        EXPECT_EQ(source.rows->SeenPosition().row_id, 20);
        EXPECT_EQ(source.rows->SavedPosition().row_id, 30);
        source.rows->SetState(1);
        source.rows->AssignCursor(Cursor(c.reloaded), true);
        EXPECT_EQ(source.rows->CurrentIndex(), c.current);
    }
}

TEST_F(RowsetTest, GoToRowPastTheRowsOnlyRecordsThePreferredIndex) {
    RowsetSource& source = Source(5);
    source.rows->AssignCursor(Cursor({1, 2, 3}), true);
    source.notified.clear();
    source.rows->GoToRow(7);
    EXPECT_EQ(source.rows->PreferredIndex(), 7);
    EXPECT_EQ(source.rows->CurrentIndex(), 0);
    EXPECT_TRUE(source.notified.empty());

    // The longer list makes the recorded index 7 valid. It is used up by the next call that sets
    // the current row, after which the preferred index is -1 again and later calls follow their
    // own argument.
    source.rows->AssignCursor(Cursor({1, 2, 3, 4, 5, 6, 7, 8}), true);
    source.rows->SetCurrentIndex(1);
    EXPECT_EQ(source.rows->CurrentIndex(), 7) << "the preferred index instead of the argument";
    EXPECT_EQ(source.rows->PreferredIndex(), -1);
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});

    source.rows->GoToRow(9);
    source.rows->SetCurrentRow(2, nullptr);
    EXPECT_EQ(source.rows->CurrentIndex(), -1) << "SetCurrentRow takes it too: 9 is past the end";
    // Index 4 lies within the eight rows, so GoToRow moves at once and leaves nothing recorded, in
    // contrast to the 7 and 9 above.
    source.rows->GoToRow(4);
    EXPECT_EQ(source.rows->CurrentIndex(), 4);
    EXPECT_EQ(source.rows->PreferredIndex(), -1);
}

TEST_F(RowsetTest, SetCurrentRowByIdFindsTheLastEntryOfTheId) {
    RowsetSource& source = Source(5);
    // Id 4 stands at 0 and 2. The current row is first moved to 1, so the 2 found afterwards can
    // come neither from the start position nor from a search that stops at the first match.
    source.rows->AssignCursor(Cursor({4, 5, 4, 6}), true);
    kiv::IError* error = nullptr;
    source.rows->SetCurrentRow(1, &error);
    source.rows->SetCurrentRowByID(4, &error);
    EXPECT_EQ(source.rows->CurrentIndex(), 2);
    source.rows->SetCurrentRowByID(99, &error);
    EXPECT_EQ(source.rows->CurrentIndex(), 2) << "an absent id changes nothing";
    EXPECT_EQ(error, nullptr);
    kiv::TRowInfo info;
    source.rows->GetCurrentRowInfo(info);
    EXPECT_EQ(info.index, 2);
    EXPECT_EQ(info.id, 4);
}

TEST_F(RowsetTest, WaitLoaded) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({}, 1);
    source.rows->AssignCursor(cursor, true);
    // The source keeps handing out a cursor in state 1, so an attempt to open it does not end the
    // wait and the time limit has to.
    source.cursor = &cursor;
    source.SetToSelect();
    source.opens = 0;
    source.rows->WaitLoaded(0);
    EXPECT_EQ(source.opens, 0) << "no attempt without time";
    source.rows->WaitLoaded(3);
    EXPECT_EQ(source.opens, 2) << "w = 0 then 1: 1 + 2 ms spent";

    // A load that completes on the first attempt ends the wait.
    source.opens = 0;
    Fill(cursor, {1});
    source.rows->WaitLoaded(1000);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(source.rows->LoadState(), 2);
    source.rows->WaitLoaded(1000);
    EXPECT_EQ(source.opens, 1) << "a loaded rowset does not wait";
}

TEST_F(RowsetTest, AFailedLoadIsReportedWithTheDescription) {
    RowsetSource& source = Source(5);
    source.SetToSelect();
    source.openFails = true;
    kivnet::AsyncErrors().Clear();
    // GetRowCount has no error parameter, so the failure of the load it starts goes to the shared
    // error list. SetCurrentRow below has one, and its caller receives the error directly.
    EXPECT_EQ(source.rows->GetRowCount(), 0);
    std::string text;
    kivnet::AsyncErrors().GetContent(text);
    // rfind with position 0 can match at the start alone, so this is a prefix test: text after the
    // expected part is allowed.
    EXPECT_EQ(
        text.rfind("курсор не открыт\r\ntest (узел: 0, источник: 5, таблица:0, кол-во записей:0)курсор не открыт", 0),
        0u)
        << text;
    kivnet::AsyncErrors().Clear();

    kiv::IError* error = nullptr;
    source.rows->SetCurrentRow(0, &error);
    ASSERT_NE(error, nullptr) << "without reporting the failure reaches the caller";
    EXPECT_EQ(MessageOf(error), "курсор не открыт");
}

TEST_F(RowsetTest, ErrorTextsOfTheCursorAndTheConnection) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({1});
    source.rows->AssignCursor(cursor, true);
    cursor.has_error = true;
    cursor.error_text = adt::String("нет таблицы");
    cursor.error_detail = adt::String("подробно");
    struct Case {
        bool connected;
        const char* text;
    } cases[] = {{true, "нет таблицы"}, {false, "нет таблицы\nСоединение с сервером не активно"}};
    for (const Case& c : cases) {
        // The connection flag is shared by the whole process. The last case leaves it false, so it
        // must be set to true again after the loop, or later tests would run as if disconnected.
        adt::SetConnectionExists(c.connected);
        std::string text, detail;
        source.rows->GetErrorText(text, detail);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(detail, "подробно");
        EXPECT_TRUE(source.rows->IsFailed());
    }
    cursor.has_error = false;
    adt::SetConnectionExists(true);
    EXPECT_FALSE(source.rows->IsFailed());
}

TEST_F(RowsetTest, TheLoadingWindowTakesAtMost55IdsForwardFirst) {
    // Ids are the index plus 1000, so a mix-up of ids and indices cannot pass unnoticed.
    std::vector<double> many;
    for (int32_t i = 0; i < 200; ++i) many.push_back(1000 + i);
    struct Case {
        const char* name;
        int32_t index;
        std::vector<int32_t> requested;  // indices marked before
        std::vector<int32_t> expected;   // indices collected, in order
    } cases[] = {
        {"middle: 54 forward", 100, {}, {}},
        {"near the end: forward to the end, then backward", 195, {}, {}},
        {"gaps are skipped, the look ends after 57 entries", 10, {}, {}},
    };
    // forward from 101: 54 ids then the 55th with the asked row.
    for (int32_t i = 101; i <= 154; ++i) cases[0].expected.push_back(i);
    // The asked row 195 counts as one, the four rows to the end of the list make five, and the
    // fifty from 194 down to 145 fill the window to 55.
    for (int32_t i = 196; i < 200; ++i) cases[1].expected.push_back(i);
    for (int32_t i = 194; i >= 145; --i) cases[1].expected.push_back(i);
    // Odd indices are marked as requested and so skipped, but they still use up the look ahead. Of
    // the 57 entries from 11 to 67, 28 are collected. Row 68 is free yet not taken; the ten rows
    // before the asked one follow, giving 39 ids in total.
    for (int32_t i = 11; i <= 67; ++i) (i % 2 ? cases[2].requested : cases[2].expected).push_back(i);
    for (int32_t i = 9; i >= 0; --i) cases[2].expected.push_back(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsetSource& source = Source(5);
        source.rows->AssignCursor(Cursor(many), true);
        for (const int32_t i : c.requested) source.rows->Rows()[i].requested = true;
        // The caller puts the asked row's id in the list before the call, and it counts towards
        // the limit.
        std::vector<double> ids{many[size_t(c.index)]};
        source.rows->CollectRowsToLoad(c.index, ids);
        std::vector<double> expected{many[size_t(c.index)]};
        for (const int32_t i : c.expected) expected.push_back(many[size_t(i)]);
        EXPECT_EQ(ids, expected);
        EXPECT_LE(ids.size(), 55u);
        for (const int32_t i : c.expected) EXPECT_TRUE(source.rows->Rows()[i].requested) << i;
    }
}

TEST_F(RowsetTest, IndexOfAnswersAsTheBackwardSearchThroughChanges) {
    RowsetSource& source = Source(5);
    std::vector<double> ids;
    for (int32_t i = 0; i < 300; ++i) ids.push_back(double(i % 70));  // every id several times
    ids.push_back(std::nan(""));
    CachedCursor& cursor = Cursor(ids);
    source.rows->AssignCursor(cursor, true);
    // A plain linear search is the reference for the index map. It gives the last entry of a
    // repeated id and compares with ==, so -0.0 finds the entries of 0.0, and NaN is not found
    // although the list ends with one. A map keyed by bit patterns would get both wrong.
    const auto backward = [&](double id) {
        for (int32_t i = source.rows->Rows().Count() - 1; i >= 0; --i)
            if (source.rows->Rows()[i].row_id == id) return i;
        return -1;
    };
    const auto check = [&](const char* step) {
        for (const double id : {0.0, -0.0, 5.0, 69.0, 70.0, -1.0, std::nan("")})
            EXPECT_EQ(source.rows->IndexOf(id), backward(id)) << step << " id " << id;
    };
    check("bound");
    // The last 69 is at index 279, with 21 entries behind it. These move down by one, so positions
    // remembered from before the removal would be off for ids such as 0 and 5.
    source.rows->RemoveRowID(69);
    check("after a removal");
    // Id 5 is already in the list and must now answer with its new last position, while 123 is new
    // to the map.
    cursor.AddRow(5);
    cursor.AddRow(123);
    source.rows->SyncWithCursor(cursor);
    check("after a sync");
    EXPECT_EQ(source.rows->IndexOf(123), source.rows->Rows().Count() - 1);
}

TEST_F(RowsetTest, RemoveRowIdRefreshFromCursorAndStoreToCursor) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({1, 2, 3, 2});
    source.rows->AssignCursor(cursor, true);
    const int32_t removals = source.rows->RemovalCount();
    // Of the two entries with id 2, the one at index 3 goes and the one at index 1 stays.
    source.rows->RemoveRowID(2);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(source.rows->RemovalCount(), removals + 1);
    source.rows->RemoveRowID(42);
    EXPECT_EQ(source.rows->RemovalCount(), removals + 1);

    CachedCursor& stored = Cursor({9});
    source.rows->StoreToCursor(stored);
    EXPECT_EQ(stored.rows, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(stored.state, 2);

    // The current row (id 3) follows its id; the named row is read again.
    source.rows->SetCurrentRow(2, nullptr);
    // With all flags set, the cleared one at index 1 can come from nothing but the refresh. The
    // refresh also raises the removal count, though the ids are the same three in a new order.
    for (int32_t i = 0; i < 3; ++i) source.rows->Rows()[i].requested = true;
    Fill(cursor, {3, 1, 2});
    source.rows->RefreshFromCursor(&cursor, 1);
    EXPECT_EQ(source.rows->CurrentIndex(), 0);
    EXPECT_FALSE(source.rows->Rows()[1].requested);
    EXPECT_EQ(source.rows->RemovalCount(), removals + 2);
}

TEST_F(RowsetTest, ClearRowsAndCopyFrom) {
    RowsetSource& source = Source(5);
    source.rows->AssignCursor(Cursor({1, 2}), true);
    source.rows->Rows()[1].requested = true;
    source.rows->SetCurrentRow(1, nullptr);

    RowsetSource& copy = Source(6);
    copy.rows->CopyFrom(*source.rows);
    EXPECT_EQ(Ids(*copy.rows), (std::vector<double>{1, 2}));
    EXPECT_TRUE(copy.rows->Rows()[1].requested);
    EXPECT_EQ(copy.rows->CurrentIndex(), 1);
    EXPECT_EQ(copy.rows->GetCursorID(), source.rows->GetCursorID());
    EXPECT_EQ(copy.rows->SavedPosition().row_id, 2);

    const int32_t before = source.rows->IdListChangeNo();
    // Clearing leaves the rowset loaded and empty rather than unloaded: the state stays 2 while
    // the cursor id falls to 0.
    source.rows->ClearRows();
    EXPECT_EQ(source.rows->LoadState(), 2);
    EXPECT_TRUE(source.rows->Rows().Empty());
    EXPECT_EQ(source.rows->GetCursorID(), 0);
    EXPECT_EQ(source.rows->CurrentIndex(), -1);
    EXPECT_EQ(source.rows->IdListChangeNo(), before + 1);
    source.rows->ClearRows();
    EXPECT_EQ(source.rows->IdListChangeNo(), before + 1) << "no rows: no change";
}

TEST_F(RowsetTest, APrivateCursorListCountsTheBoundRowsets) {
    RowsetSource& source = Source(5);
    source.SetPrivateCursors(true);
    CachedCursor& first = Cursor({1});
    CachedCursor& second = Cursor({2});
    // The count follows the binding: taking another cursor gives up the first before or as the
    // second is counted, and leaving the loaded state gives up the last one. A path that unbinds
    // without lowering it would leave the cursor looking used.
    source.rows->AssignCursor(first, true);
    EXPECT_EQ(first.bound_rowsets, 1);
    source.rows->AssignCursor(second, true);
    EXPECT_EQ(first.bound_rowsets, 0);
    EXPECT_EQ(second.bound_rowsets, 1);
    source.rows->SetState(0);
    EXPECT_EQ(second.bound_rowsets, 0);

    RowsetSource& shared = Source(6);
    shared.rows->AssignCursor(first, true);
    EXPECT_EQ(first.bound_rowsets, 0) << "a shared list counts nothing";
}

TEST_F(RowsetTest, AStateSliceKeepsThePositionsOnlyWhenConsistent) {
    RowsetSource& source = Source(5);
    source.rows->AssignCursor(Cursor({10, 20, 30}), true);
    source.rows->SetCurrentRow(2, nullptr);
    kiv::IDbRowsetState* slice = nullptr;
    source.rows->GetStateSlice(&slice);
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(source.rows->HasStateSlice());
    // The cast adds no reference, so kept lives on the one that slice holds and must not be used
    // after slice is released.
    auto* kept = static_cast<kivnet::DataSource::StateSlice*>(slice);
    EXPECT_TRUE(kept->Restorable());

    source.rows->SetState(1);
    // The order is reversed and another row made current, so restoring by the old index 2 would
    // give id 10. The expected 0 is reached just by looking up id 30.
    source.rows->AssignCursor(Cursor({30, 20, 10}), true);
    source.rows->SetCurrentRow(1, nullptr);
    kept->Restore();
    EXPECT_EQ(source.rows->CurrentIndex(), 0) << "the row id 30 of the slice";
    slice->Release();
    EXPECT_FALSE(source.rows->HasStateSlice());

    source.SetDisabled(true);
    // Unlike GetRow and GetRowsetMap, this call leaves the out pointer as it was, so a caller must
    // set it to null beforehand to be able to tell.
    kiv::IDbRowsetState* none = reinterpret_cast<kiv::IDbRowsetState*>(0x1);
    source.rows->GetStateSlice(&none);
    EXPECT_EQ(none, reinterpret_cast<kiv::IDbRowsetState*>(0x1)) << "not written for a disabled source";
}

TEST_F(RowsetTest, OnlyTableSourcesTakeAnExecutionTypeAndAreNotifiedOfIt) {
    struct Case {
        int32_t sourceType;
        int32_t executionType;
        std::vector<int32_t> notified;
    } cases[] = {{2, 1, {0}}, {8, 1, {0}}, {4, 0, {}}};
    // Types 2 and 8 take the new value and notify the source with code 0. Type 4 keeps 0 and stays
    // silent.
    for (const Case& c : cases) {
        RowsetSource& source = Source(5);
        source.sourceType = c.sourceType;
        source.rows->SetExecutionType(1);
        EXPECT_EQ(source.rows->GetExecutionType(), c.executionType) << c.sourceType;
        EXPECT_EQ(source.notified, c.notified) << c.sourceType;
    }
}

TEST_F(RowsetTest, ADisabledSourceShowsNoRows) {
    RowsetSource& source = Source(5);
    // The cursor is loaded and has two rows, so the count of 0 is due to the disabled source, not
    // to a lack of data.
    source.cursor = &Cursor({1, 2});
    source.SetDisabled(true);
    EXPECT_EQ(source.rows->GetRowCount(), 0);
    EXPECT_EQ(source.rows->LoadState(), 0) << "the rowset of a disabled source is set inactive";
    EXPECT_EQ(source.opens, 0) << "a disabled source opens no cursor";
    EXPECT_EQ(source.State(), 2);
}

TEST_F(RowsetTest, OperationsOutsideATransactionAnswerTheirFailureValue) {
    RowsetSource& source = Source(5);
    source.rows->AssignCursor(Cursor({1, 2}), true);
    // One error variable serves all the calls. The deletions must leave it null, so the message
    // checked later can come from GetRowForEdit alone.
    kiv::IError* error = nullptr;
    source.rows->DeleteRow(0, &error);
    EXPECT_EQ(error, nullptr) << "a read-only rowset deletes nothing and says nothing";
    source.rows->DeleteAllRows(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{1, 2}));
    EXPECT_FALSE(source.rows->CanAppendRowWithID(1));
    EXPECT_FALSE(source.rows->CanAppendRowWithID(0));
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(0x1);
    EXPECT_FALSE(source.rows->GetRowForEdit(1, &row, &error));
    EXPECT_EQ(row, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(MessageOf(error), "Транзакция не начата, изменения модели данных невозможно");
    EXPECT_EQ(source.rows->GetFetchLimit(), -1);
    kiv::IDbRowsetMap* map = reinterpret_cast<kiv::IDbRowsetMap*>(0x1);
    EXPECT_FALSE(source.rows->GetRowsetMap(&map));
    EXPECT_EQ(map, nullptr);
}

TEST_F(RowsetTest, IncludedFieldsMessagesAndChildren) {
    RowsetSource& source = Source(5);
    source.rows->IncludeField(4, true);
    // The repeated call is deliberate: fields are a set and not counted, so a single exclusion
    // removes field 4 in spite of two inclusions.
    source.rows->IncludeField(4, true);
    source.rows->IncludeField(6, true);
    source.rows->IncludeField(4, false);
    EXPECT_FALSE(source.rows->HasField(4));
    EXPECT_TRUE(source.rows->HasField(6));
    EXPECT_EQ(source.IncludedFields(), std::vector<int32_t>{6});

    // Eighteen texts are two more than are kept, so r0 and r1 drop out and the result runs from r2
    // to r17, with a carriage return after each.
    for (int i = 0; i < 18; ++i) source.AddRefreshText("r" + std::to_string(i));
    std::string messages;
    source.rows->GetMessages(messages);
    std::string expected;
    for (int i = 2; i < 18; ++i) expected += "r" + std::to_string(i) + "\r";
    EXPECT_EQ(messages, expected) << "the last 16, oldest first";

    RowsetSource& child = Source(6);
    source.AttachDependant(child);
    EXPECT_EQ(source.rows->GetChildCount(), 1);
    EXPECT_EQ(child.rows->GetParentUID(), 5);
    kiv::IDbRowset* got = nullptr;
    source.rows->GetChild(0, &got);
    EXPECT_EQ(got, static_cast<kiv::IDbRowset*>(child.rows));
    // GetChild hands out a reference that the caller must release. The pointer keeps its old
    // value, so the null after the next call shows that an index past the end writes null.
    if (got) got->Release();
    source.rows->GetChild(1, &got);
    EXPECT_EQ(got, nullptr);
}

}  // namespace
}  // namespace kivtest
