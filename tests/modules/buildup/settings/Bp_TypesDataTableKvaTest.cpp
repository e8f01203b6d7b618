// The calculator's data tables over kva's build-up demo through the program's kernel and the real
// network library on loopback: a whole directory with and without a sort, element selections of
// the equipment and of an owner (the equipment's relation to the events carries the tag 2001), a
// selection of another parent in the same source, the moves and flags on a table of three rows and
// on an empty one, the field lookups, and E3's movements between its owners with the rows a test
// adds for E5, read once per calculation run.
#include <gtest/gtest.h>

#include <vector>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaKernel.h"
#include "../../../kiv/KvaSession.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup {
namespace {

// Node ids in the demo data: two sets of calculation settings, one without and one with movements,
// then the tables the tests open.
constexpr double kPlain = 17021, kWithMovements = 17022;
constexpr double kEquipment = 17004, kOwners = 17005, kEvents = 17006, kRepairKinds = 17002, kResults = 17011;
constexpr double kMovements = 17014;
// The owners' rows: A1, A2 and the warehouse W1.
constexpr double kA1 = 101, kA2 = 102, kW1 = 103;
// Field ids, not column positions. The table writer further down needs positions and has to
// translate them first.
constexpr int32_t kRepairName = 201, kEventDate = 601, kItem = 1401, kOwner = 1402, kMounting = 1403,
                  kDemounting = 1404;

// Days since 30.12.1899.
constexpr double k01_01_2009 = 39814, k01_12_2009 = 40148, k01_01_2010 = 40179, k01_02_2010 = 40210,
                 k01_03_2010 = 40238, k01_04_2010 = 40269, k01_07_2010 = 40360, k31_12_2010 = 40543,
                 k01_01_2011 = 40544, k31_12_2011 = 40908;

// Walks the whole table, so the table is left at its end with Eof set. A test that goes on to look
// at the current row has to position it again.
std::vector<double> RowIds(TDataTable& table) {
    std::vector<double> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.RowID());
    return ids;
}

// One server with the demo data serves the whole suite, while each test logs in anew and gets its
// own kernel. Rows that a test posts stay on the server, so the other tests must not count on E5
// having no movements.
class TablesAtKva : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        StartSuite({"--demo-buildup"});
    }
    void SetUp() override {
        session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(session);
        kernel = kiv::test::KernelOver(session, "user", kva::test::kUserPassword);
    }
    // The kernel is shut down after each test, so tables and caches made over it must not outlive
    // the test body.
    void TearDown() override { kernel->FinalizeKernel(); }

    // The requests this session has sent since the last call.
    int32_t RequestsSinceLast() {
        // Three counters are added together, so the sum is good for comparing with zero and not as
        // an exact number of requests. Reading also clears them, which makes each call start a new
        // span. The answer -1 fails both a check for zero and one for more than zero.
        kiv::ComPtr<kiv::IRequestInspector> inspector;
        session->GetRequestInspector(inspector.Put());
        EXPECT_TRUE(inspector);
        if (!inspector) return -1;
        const int32_t n = inspector->GetCreatedCount() + inspector->GetExecutedCount() + inspector->GetReadyCount();
        session->ClearRequestInspector();
        return n;
    }
    // Clearing after switching on drops what was counted before. Tests call this after loading
    // their settings, so those requests don't blur the result.
    void CountRequests() {
        ASSERT_TRUE(session->SetRequestInspectorSettings({-1, true, false, 0}));
        session->ClearRequestInspector();
    }
    // The kernel and the node have to be set before LoadParameters, which has nothing else to tell
    // it what to load and from where.
    std::unique_ptr<TBpParameters> Settings(double node) {
        auto s = std::make_unique<TBpParameters>();
        s->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        s->BuildUpNodeID = node;
        s->LoadParameters();
        return s;
    }

    kiv::ComPtr<kiv::IKivoraSession> session;
    kiv::ComPtr<kiv::TKivoraKernel> kernel;
};

// Field objects are made on request: three lookups of the same field, by id and by name, leave a
// FieldCount of 1.
TEST_F(TablesAtKva, TheRepairKindsOpenWholeInTheirDefaultOrderOrSortedByName) {
    TDataTable table(kPlain, 0, kernel.Get());
    table.Open(kRepairKinds, 0);
    EXPECT_EQ(table.GetTableID(), kRepairKinds);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(RowIds(table), (std::vector<double>{1, 2, 3}));
    TDataField* name = table.FieldByID(kRepairName);
    EXPECT_EQ(table.FieldByID(kRepairName), name) << "one object per field";
    EXPECT_EQ(table.FieldByName("Name"), name);
    EXPECT_EQ(table.FieldCount(), 1);
    table.First();
    EXPECT_EQ(name->AsString(), "Текущий");
    EXPECT_EQ(name->RowId(), 1);
    EXPECT_EQ(name->FieldName(), "Name");

    // Setting the sort doesn't touch the rows already loaded; the new order is checked after the
    // next Open.
    table.AddSortField(kRepairName);
    table.DelSortField(999);
    EXPECT_EQ(table.GetSortFields(), (std::vector<int32_t>{kRepairName})) << "an absent id changes nothing";
    table.Open(kRepairKinds, 0);
    // Open drops the field objects, so the pointer "name" from above isn't used from here on and
    // the field is looked up again in the loop.
    EXPECT_EQ(table.FieldCount(), 0) << "a new field list";
    // By name the order is Капитальный (3), Средний (2), Текущий (1), the exact reverse of the
    // default order, so an ignored sort can't pass.
    EXPECT_EQ(RowIds(table), (std::vector<double>{3, 2, 1}));
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByID(kRepairName)->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Капитальный", "Средний", "Текущий"}));
}

// Both ways of opening must give the same text and leave the table in the same position, as the
// lookup moves the current row.
TEST_F(TablesAtKva, ARowsTextByItsIdFromADirectoryAndFromAScannedTable) {
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "opened as a directory" : "scanned");
        TDataTable table(kPlain, 0, kernel.Get());
        table.AddSortField(kRepairName);
        if (directory)
            table.OpenDirectory(kRepairKinds, -1);
        else
            table.Open(kRepairKinds, -1);
        // Sorted by name, the ids 3, 2, 1 stand at the indexes 0, 1, 2. The second lookup goes
        // back from index 1 to 0, so a search that only ran on from the current row would miss it.
        // Id 4 doesn't exist: the text is empty, the table stays on its last row and Eof is set.
        const struct {
            double id;
            const char* text;
            int32_t index;
            bool eof;
        } cases[] = {
            {2, "Средний", 1, false}, {3, "Капитальный", 0, false}, {1, "Текущий", 2, false}, {4, "", 2, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(GetRowTextByID(table, kRepairName, c.id), c.text);
            EXPECT_EQ(table.RowIndex(), c.index);
            EXPECT_EQ(table.Eof(), c.eof);
            EXPECT_FALSE(table.Bof());
        }
    }
}

// The same selection is asked for with link 0, 1 and the relation's id 7. For the equipment all
// three give the same rows; for owners, 0 and 1 both fall back on the elements.
TEST_F(TablesAtKva, ElementSelectionsGoThroughTheRelationTaggedForTheBuildup) {
    std::vector<double> a1;
    for (double id = 19; id <= 22; ++id) a1.push_back(id);
    const struct {
        const char* what;
        double parentTable, parentRow;
        int32_t link;
        std::vector<double> rows;
    } cases[] = {
        {"E5's events name it in their item field", kEquipment, 5, 0, {29, 30, 31}},
        {"link 1 is resolved too", kEquipment, 5, 1, {29, 30, 31}},
        {"the relation asked for by its id", kEquipment, 5, 7, {29, 30, 31}},
        {"E1's events name it as well", kEquipment, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"the owners have no tagged relation: A1's elements", kOwners, kA1, 1, a1},
        {"and link 0 selects the elements as well", kOwners, kA1, 0, a1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, so no relation resolved for an earlier parent can carry over.
        TDataTable table(kPlain, 0, kernel.Get());
        table.OpenElements(kEvents, c.parentTable, c.parentRow, c.link);
        EXPECT_EQ(table.GetTableID(), kEvents);
        EXPECT_EQ(RowIds(table), c.rows);
    }
}

TEST_F(TablesAtKva, AnotherParentInTheSameSelectionKeepsTheFieldObjects) {
    // Reads the dates of rows 12 to 17, E2's events, from the whole table first. They are the
    // yardstick for the selection below, which must get them through a field object made while the
    // table was empty.
    TDataTable whole(kPlain, 0, kernel.Get());
    whole.Open(kEvents, 0);
    std::vector<double> dates;
    for (whole.First(); !whole.Eof(); whole.Next())
        if (whole.RowID() >= 12 && whole.RowID() <= 17) dates.push_back(whole.FieldByID(kEventDate)->AsDateTime());
    // Fatal, because with no dates collected the comparison below could pass on two empty lists.
    ASSERT_EQ(dates.size(), 6u);

    TDataTable table(kPlain, 0, kernel.Get());
    table.OpenElements(kEvents, kEquipment, 99, 0);
    // Empty (no equipment row 99, no events name it): no row to stand on.
    EXPECT_EQ(table.RecordCount(), 0);
    // With no rows both flags are set at once, so a loop that tests Eof after First doesn't run at
    // all.
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RowID(), 0);
    // A field can be looked up without any rows. Reading it then gives 0 or an empty text and no
    // error, and IsNull says false, so IsNull can't be used to tell that there is no row.
    TDataField* date = table.FieldByID(kEventDate);
    EXPECT_EQ(date->AsDateTime(), 0);
    EXPECT_EQ(date->AsString(), "");
    EXPECT_FALSE(date->IsNull());
    EXPECT_EQ(date->RowId(), 0);

    // Not resolved again: E2's elements.
    table.ReOpenElements(kEquipment, 2, 1);
    // Unlike Open, ReOpenElements keeps the field objects: the pointer taken on the empty table
    // now reads E2's rows. Code that changes the parent in a loop can hold on to its fields.
    EXPECT_EQ(table.FieldByID(kEventDate), date);
    EXPECT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(table.RowIndex(), 0);
    std::vector<double> read;
    for (table.First(); !table.Eof(); table.Next()) read.push_back(date->AsDateTime());
    EXPECT_EQ(read, dates);
    EXPECT_EQ(RowIds(table), (std::vector<double>{12, 13, 14, 15, 16, 17}));

    table.ReOpenElements(kEquipment, 5, 7);
    EXPECT_EQ(RowIds(table), (std::vector<double>{29, 30, 31})) << "E5 through the relation";
    // Moves off the first row before the selection becomes empty, so flags or an index left over
    // from the old rows would be noticed.
    table.Last();
    table.ReOpenElements(kEquipment, 99, 7);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
}

// Bof and Eof don't follow from the index: they tell that a move tried to go past an end. Standing
// on the last row leaves Eof false, and one more Next sets it while the index stays at 2.
TEST_F(TablesAtKva, MovesAndFlagsOverThreeRowsAndOverNone) {
    enum Step { First, Next, Prior, Last, Index5, IndexMinus1, Index1 };
    // SetRowIndex limits the index to the rows there are, so 5 becomes 2 and -1 becomes 0, and
    // leaves the flags alone. After Last, Next and index 1 the table therefore stands on the
    // middle row with Eof still set. Prior from the end clears Eof and goes to index 1, not back
    // to the last row.
    const struct {
        std::vector<Step> steps;
        int32_t index;
        bool bof, eof;
    } three[] = {
        {{First}, 0, false, false},
        {{First, Next, Next}, 2, false, false},
        {{First, Next, Next, Next}, 2, false, true},
        {{Last}, 2, false, false},
        {{Last, Next}, 2, false, true},
        {{First, Prior}, 0, true, false},
        {{Last, Prior}, 1, false, false},
        {{Last, Next, Prior}, 1, false, false},
        {{First, Prior, Next}, 1, false, false},
        {{First, Index5}, 2, false, false},
        {{First, Prior, IndexMinus1}, 0, true, false},
        {{Last, Next, Index1}, 1, false, true},
    };
    // On an empty table First and Last set both flags. Next then clears Bof and Prior clears Eof,
    // so after either move just one flag is left set.
    const struct {
        std::vector<Step> steps;
        int32_t index;
        bool bof, eof;
    } none[] = {
        {{First}, 0, true, true},  {{Last}, 0, true, true},   {{First, Next}, 0, false, true},
        {{Prior}, 0, true, false}, {{Index5}, 0, true, true},
    };
    // Doesn't reset the table, so a case starts from wherever the one before it ended.
    const auto run = [](TDataTable& t, const std::vector<Step>& steps) {
        for (Step s : steps) switch (s) {
                case First: t.First(); break;
                case Next: t.Next(); break;
                case Prior: t.Prior(); break;
                case Last: t.Last(); break;
                case Index5: t.SetRowIndex(5); break;
                case IndexMinus1: t.SetRowIndex(-1); break;
                case Index1: t.SetRowIndex(1); break;
            }
    };
    TDataTable kinds(kPlain, 0, kernel.Get());
    kinds.Open(kRepairKinds, 0);
    TDataField* name = kinds.FieldByID(kRepairName);
    const char* names[] = {"Текущий", "Средний", "Капитальный"};
    for (size_t i = 0; i < std::size(three); ++i) {
        SCOPED_TRACE(i);
        // Each list for three rows begins with First or Last, which makes it independent of the
        // case before.
        run(kinds, three[i].steps);
        EXPECT_EQ(kinds.RowIndex(), three[i].index);
        EXPECT_EQ(kinds.Bof(), three[i].bof);
        EXPECT_EQ(kinds.Eof(), three[i].eof);
        // In the default order the ids are 1, 2, 3, so the id is the index plus one.
        EXPECT_EQ(kinds.RowID(), three[i].index + 1);
        EXPECT_EQ(name->AsString(), names[three[i].index]) << "the fields read the current record";
    }
    TDataTable empty(kPlain, 0, kernel.Get());
    empty.Open(kResults, 0);
    // Fatal, since the flag checks below mean something else as soon as the table has a row.
    ASSERT_EQ(empty.RecordCount(), 0);
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    for (size_t i = 0; i < std::size(none); ++i) {
        SCOPED_TRACE(i);
        // Needed because two of the lists begin with Prior or SetRowIndex and would otherwise
        // start from the flags of the case before.
        empty.First();
        run(empty, none[i].steps);
        EXPECT_EQ(empty.RowIndex(), none[i].index);
        EXPECT_EQ(empty.Bof(), none[i].bof);
        EXPECT_EQ(empty.Eof(), none[i].eof);
        EXPECT_EQ(empty.RowID(), 0);
    }
}

// Lookup by name is exact, so "name" doesn't find "Name". A field id of another table isn't found
// either, although it exists there.
TEST_F(TablesAtKva, AMissingFieldRaisesTheMessageWithItsCode) {
    TDataTable table(kPlain, 0, kernel.Get());
    table.Open(kRepairKinds, 0);
    const struct {
        const char* name;
        int32_t id;
        const char* message;
    } cases[] = {
        {"name", 0, "Поле '' не найдено"},  // the letter case counts
        {"Наименование", 0, "Поле '' не найдено"},
        {nullptr, 999, "Поле '' не найдено"},
        {nullptr, 101, "Поле '' не найдено"},  // a field of another directory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : std::to_string(c.id));
        try {
            if (c.name)
                table.FieldByName(c.name);
            else
                table.FieldByID(c.id);
            // Reached if the lookup returns instead of throwing. An exception of another type
            // isn't caught here and fails the test by itself.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A failed lookup leaves no entry in the field list.
    EXPECT_EQ(table.FieldCount(), 0);
}

// E3's movements: A1 from 01.01.2009 to 01.04.2010, the warehouse W1 to 01.07.2010, A2 from then
// on, still mounted.
TEST_F(TablesAtKva, E3sOwnersOverPeriodsBeforeInsideAndAfterEachStay) {
    const auto settings = Settings(kWithMovements);
    ASSERT_FALSE(settings->movement->IsEmpty());
    // Comes after Settings, so what is counted below is the cache's own reading.
    CountRequests();
    TMovementTableCache cache;
    cache.Init(kernel.Get(), 0, settings->movement, kWithMovements);
    TMovementTable* e3 = cache.Get(3);
    ASSERT_NE(e3, nullptr);
    EXPECT_GT(RequestsSinceLast(), 0);
    EXPECT_EQ(e3->RecordCount(), 3);
    // The cache hands out the same object again, so all users of one item share one table and its
    // current row. A scan moves that row for the others too.
    EXPECT_EQ(cache.Get(3), e3);
    EXPECT_EQ(RequestsSinceLast(), 0) << "the second Get reads nothing from kva";
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.GetItem(0)->rowID, 3);
    EXPECT_EQ(e3->Item->AsFloat(), 3);

    struct Span {
        double start, end, owner;
        bool closed;
        // Lets EXPECT_EQ compare single spans and whole vectors of them.
        bool operator==(const Span&) const = default;
    };
    // FindFirstData gives a stay with its own dates, NextData cuts it to the period. For the demo
    // year A1's stay comes first as 01.01.2009 to 01.04.2010, then as 01.01.2010 to 01.04.2010. A
    // stay without a demounting date ends with the period. In the warehouse case "closed" is true
    // though the stay lasts beyond 40330: it tells that a demounting date exists, not that it lies
    // in the period.
    const struct {
        const char* what;
        double periodStart, periodEnd;
        bool found;
        Span first;              // FindFirstData's answer
        std::vector<Span> next;  // NextData's answers after it
    } cases[] = {
        {"the demo year",
         k01_01_2010,
         k31_12_2010,
         true,
         {k01_01_2009, k01_04_2010, kA1, false},
         {{k01_01_2010, k01_04_2010, kA1, true},
          {k01_04_2010, k01_07_2010, kW1, true},
          {k01_07_2010, k31_12_2010, kA2, false}}},
        {"inside the warehouse's stay",
         40300,
         40330,
         true,
         {k01_04_2010, k01_07_2010, kW1, false},
         {{40300, 40330, kW1, true}}},
        {"before every stay", 38000, 39000, false, {-1, -1, -1, false}, {}},
        {"from the beginning of time",
         0,
         k31_12_2010,
         true,
         {k01_01_2009, k01_04_2010, kA1, false},
         {{k01_01_2009, k01_04_2010, kA1, true},
          {k01_04_2010, k01_07_2010, kW1, true},
          {k01_07_2010, k31_12_2010, kA2, false}}},
        {"after the two closed stays: the one still mounted",
         k01_01_2011,
         k31_12_2011,
         true,
         {k01_07_2010, k31_12_2011, kA2, false},
         {{k01_01_2011, k31_12_2011, kA2, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Values no stay can have, so an output left untouched shows as -1. FindFirstData has no
        // "closed" output, hence the false in each expected first span.
        Span first{-1, -1, -1, false};
        EXPECT_EQ(e3->FindFirstData(c.periodStart, c.periodEnd, first.start, first.end, first.owner), c.found);
        EXPECT_EQ(first, c.first);
        std::vector<Span> next;
        // FindFirstData has to come first: it searches from the first row again and stops on the
        // row it found. The first NextData then answers with that same stay and moves on from
        // there.
        Span s{-1, -1, -1, false};
        while (e3->NextData(c.periodStart, c.periodEnd, s.start, s.end, s.closed, s.owner)) next.push_back(s);
        EXPECT_EQ(next, c.next);
    }
    EXPECT_EQ(RequestsSinceLast(), 0) << "the scans read the rows already loaded";
}

// Rows added for E5: one without an owner, one demounted before it was mounted, one from
// 01.01.2010 to 01.02.2010 in A1.
TEST_F(TablesAtKva, RowsEndingBeforeThePeriodAndRowsNeverTaken) {
    {
        // The rows are written in a session of their own, closed at the end of this block before
        // the settings and movements are read.
        const kiv::ComPtr<kiv::IKivoraSession> admin = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(admin);
        kiv::ComPtr<kiv::IDbTableWriter> writer;
        admin->CreateTableWriter(kMovements, writer.Put());
        ASSERT_TRUE(writer);
        // The writer's setters take column positions, so the field ids are translated once before
        // the loop.
        const int32_t item = writer->IndexOfField(kItem), owner = writer->IndexOfField(kOwner),
                      mounting = writer->IndexOfField(kMounting), demounting = writer->IndexOfField(kDemounting);
        const struct {
            // Owner 0 means "write null". The second row is demounted on 40118, 30 days before its
            // mounting on 40148. Only the third can be taken as a stay, and it comes last, so a
            // scan has to pass the other two to reach it.
            double owner, mounting, demounting;
        } rows[] = {{0, 40100, 40110}, {kA2, k01_12_2009, 40118}, {kA1, k01_01_2010, k01_02_2010}};
        for (const auto& r : rows) {
            writer->AppendRow(0);
            EXPECT_TRUE(writer->SetDouble(item, 5));
            EXPECT_TRUE(r.owner == 0 ? writer->SetNull(owner) : writer->SetDouble(owner, r.owner));
            EXPECT_TRUE(writer->SetDateTime(mounting, r.mounting));
            EXPECT_TRUE(writer->SetDateTime(demounting, r.demounting));
        }
        kiv::ComPtr<kiv::IError> error;
        // Post reports a failure through the error object. Without the check a refused write would
        // surface later as a missing table for E5.
        writer->Post(error.Put());
        kiv::CheckError(error);
        admin->Close();
    }
    const auto settings = Settings(kWithMovements);
    // Made after the rows were posted, since a cache keeps what it read for an item and wouldn't
    // see later rows.
    TMovementTableCache cache;
    cache.Init(kernel.Get(), 0, settings->movement, kWithMovements);
    TMovementTable* e5 = cache.Get(5);
    ASSERT_NE(e5, nullptr);
    ASSERT_EQ(e5->RecordCount(), 3);

    double start = -1, end = -1, owner = -1;
    bool closed = false;
    EXPECT_TRUE(e5->FindFirstData(0, k31_12_2010, start, end, owner)) << "from the beginning of time";
    EXPECT_EQ(start, k01_01_2010);
    EXPECT_EQ(end, k01_02_2010);
    EXPECT_EQ(owner, kA1);

    // The period starts on 01.03.2010, a month after the last stay ended. FindFirstData still
    // answers true and gives that stay, so true alone doesn't mean that the stay touches the
    // period.
    start = end = owner = -1;
    EXPECT_TRUE(e5->FindFirstData(k01_03_2010, k31_12_2010, start, end, owner)) << "the row that ended before";
    EXPECT_EQ(start, k01_01_2010);
    EXPECT_EQ(end, k01_02_2010);
    EXPECT_EQ(owner, kA1);
    EXPECT_TRUE(e5->Eof()) << "the scan ran through";
    // The search before has left the table at its end, so NextData has no row to look at and the
    // outputs keep their old values.
    EXPECT_FALSE(e5->NextData(k01_03_2010, k31_12_2010, start, end, closed, owner));
    EXPECT_EQ(end, k01_02_2010) << "no row examined";

    // Back on the first row, the same call does examine the rows. It again answers false but has
    // changed "closed" and "end" on the way, so the outputs may be used only after true.
    e5->First();
    start = end = owner = -1;
    EXPECT_FALSE(e5->NextData(k01_03_2010, k31_12_2010, start, end, closed, owner));
    EXPECT_TRUE(closed);
    EXPECT_EQ(end, k01_03_2010) << "the end of a row closed before the period is raised to its start";
    EXPECT_EQ(start, -1);

    // Starts NextData from First without FindFirstData: it has to pass over the unusable rows by
    // itself, as the one usable row is the third.
    e5->First();
    EXPECT_TRUE(e5->NextData(0, k31_12_2010, start, end, closed, owner));
    EXPECT_EQ(start, k01_01_2010) << "the row demounted before it was mounted is passed over";
    EXPECT_EQ(end, k01_02_2010);
    EXPECT_EQ(owner, kA1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(e5->NextData(0, k31_12_2010, start, end, closed, owner));
}

// Get answers with a null pointer in two different cases, and callers have to test for it. They
// differ in what is kept: without movement settings nothing is read or stored, while an item
// without rows gets an entry.
TEST_F(TablesAtKva, SettingsOrItemsWithoutMovementsAnswerNone) {
    const auto plain = Settings(kPlain);
    ASSERT_TRUE(plain->movement->IsEmpty());
    const auto moving = Settings(kWithMovements);
    // Set after both settings are loaded, so the zero expected below covers Init and Get alone.
    CountRequests();
    TMovementTableCache none;
    none.Init(kernel.Get(), 0, plain->movement, kPlain);
    EXPECT_EQ(none.Get(3), nullptr) << "settings without movements";
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(RequestsSinceLast(), 0);

    TMovementTableCache cache;
    cache.Init(kernel.Get(), 0, moving->movement, kWithMovements);
    EXPECT_EQ(cache.Get(1), nullptr) << "E1 has no movement rows";
    EXPECT_GT(RequestsSinceLast(), 0);
    EXPECT_EQ(cache.Get(1), nullptr);
    EXPECT_EQ(RequestsSinceLast(), 0) << "remembered as none";
    // The entry holds a null table. It counts like any other, which is why E3 below brings the
    // count to 2.
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.GetItem(0)->table, nullptr);
    // The null answer remembered for E1 doesn't stop the cache from loading another item.
    EXPECT_NE(cache.Get(3), nullptr);
    EXPECT_EQ(cache.Count(), 2);
}

}  // namespace
}  // namespace buildup
