// Row linking over kva's demo: the departments ("Подразделения", source 2) with their staff
// ("Сотрудники", source 3) under them by link 2 (the rows linked to the department). The links go
// into the rows caches as records of the transaction; a commit hands them to kva, whose link-2
// cursors then show the linked rows to another datamodel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../KvaDatabaseValue.h"
#include "../clipboard/ClipboardDoubles.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/ids/OwnRowList.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DataSource;
using Bytes = std::vector<uint8_t>;

// The uids that Open writes into the description. The last one exists only in a datamodel opened
// with allStaff.
constexpr int32_t kDepartmentsUid = 2, kStaffUid = 3, kAllStaffUid = 4;
constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";

// A row list the host made, and one of the library's own kind over a rowset.
// The link events another source of a table hears: kind, the row and the master row named.
struct Event {
    int32_t kind;
    double table, row, secondTable, secondRow;
    // The defaulted comparison covers every field, so the tests can compare whole vectors of
    // events, order included.
    bool operator==(const Event&) const = default;
};
// GoogleTest finds this function through the namespace of the type and prints the fields with it
// when an expectation fails, in place of raw bytes.
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.kind << ", " << e.table << ", " << e.row << ", " << e.secondTable << ", " << e.secondRow << "}";
}
class EventLog final : public kivnet::SourceChangeListener {
public:
    void OnSourceChange(const kivnet::SourceChange& e) override {
        // Other changes of the table, which the sources also announce, are left out; otherwise the
        // exact comparisons of the log would depend on events that have nothing to do with links.
        if (e.kind == kivnet::SourceChange::kRowsLinked || e.kind == kivnet::SourceChange::kRowsUnlinked)
            got.push_back({e.kind, e.tableId, e.rowId, e.secondTableId, e.secondRowId});
    }
    std::vector<Event> got;
};

// A link record as the commit sends it: kind, the four ids and the cache it went to.
struct Link {
    int32_t kind;
    double table, row, linkedTable, linkedRow;
    // Compared by address: the same link recorded in another source's cache counts as a different
    // result.
    kivnet::RowsCache* cache;
    bool operator==(const Link&) const = default;
};
// The cache is compared but not printed, so when two links look alike in a failure message, the
// cache is what differs.
void PrintTo(const Link& l, std::ostream* os) {
    *os << "{" << l.kind << ", " << l.table << ", " << l.row << ", " << l.linkedTable << ", " << l.linkedRow << "}";
}

// The eight bytes of the double as they lie in memory, the form in which row and table ids are
// written into the clipboard format below.
Bytes Id(double v) {
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

// Format 2 of the table's rows.
Bytes RowIdsFormat(double table, const std::vector<double>& ids) {
    // The inner block names the table once and then the rows in the given order, and the whole
    // block is wrapped in element 2. Rows {5, 30, 31} therefore give one element 21 and three
    // elements 22.
    Bytes inner;
    Element(inner, 21, Id(table));
    for (const double id : ids) Element(inner, 22, Id(id));
    Bytes out;
    Element(out, 2, inner);
    return out;
}

// SetUp opens one datamodel over the demo database and listens to the events of both tables. A
// test begins a transaction, calls a linking method of a source, and then compares three things:
// the records of the transaction, the events, and the rows that the staff source shows.
class RowLinkingKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        // The administrator: a commit's links need the right to change both tables.
        Start("admin", kva::test::kAdminPassword);
        // The kinds of sources have to be known before Open loads a description made of a root and
        // tables.
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        // The table ids are asked from the demo data and not written down here. Open puts them
        // into the description, so they must be read first.
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
        dm = Open();
        // The listeners are added after Open, so the logs start empty and do not depend on what
        // loading and activation announce.
        dm->GetRootSharedData().notifications.Add(staff, &staffEvents);
        dm->GetRootSharedData().notifications.Add(departments, &departmentEvents);
    }
    void TearDown() override {
        // dm is still null if SetUp stopped before opening. The listeners are members of the
        // fixture, so the datamodel must let go of them before the fixture is destroyed.
        if (dm) {
            dm->GetRootSharedData().notifications.Remove(&staffEvents);
            dm->GetRootSharedData().notifications.Remove(&departmentEvents);
        }
        // The rowsets and rows handed to the tests are given back before the datamodels they came
        // from are released.
        for (kiv::IUnknown* held : held_) held->Release();
        if (second_) second_->Release();
        DatamodelKvaSuite::TearDown();
    }

    // The root, the departments and their linked staff, active and synchronous; with allStaff
    // also every person, under the root.
    Datamodel* Open(bool allStaff = false) {
        Bytes bytes;
        // The second argument of Kind is the parent: -1 puts the departments under the root, and
        // the uid 2 puts the staff under the departments. The elements written after a Kind belong
        // to that source.
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, kDepartmentsUid);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        // Link 2 makes this source show the staff linked to the current department, and not the
        // whole table.
        Element(bytes, 21, Int32(2));
        if (allStaff) {
            // The same table once more, under the root and without element 21, so its rows do not
            // depend on the department.
            Kind(bytes, 2, -1);
            Element(bytes, 1, Int32(kAllStaffUid));
            Element(bytes, 151, Double(staff));
        }
        auto* d = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        // Set before loading and activation. The tests read rows and records straight after each
        // call, which needs the work to be finished when the call returns.
        d->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        d->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        EXPECT_EQ(TakeError(error), "");
        d->SetActive(true, &error);
        EXPECT_EQ(TakeError(error), "");
        // Department 1, whose linked staff are 5, 7 and 9, and its first person.
        Rowset(*d, kDepartmentsUid)->SetCurrentRowByID(1, &error);
        EXPECT_EQ(TakeError(error), "");
        // The first row is chosen after the department has been set, because moving the department
        // changes which staff there are to choose from.
        for (const int32_t uid : allStaff ? std::vector{kStaffUid, kAllStaffUid} : std::vector{kStaffUid}) {
            Rowset(*d, uid)->SetCurrentRow(0, &error);
            EXPECT_EQ(TakeError(error), "");
        }
        return d;
    }
    DataSource& Departments() { return *dm->FindDataSourceByUid(kDepartmentsUid); }
    DataSource& Staff() { return *dm->FindDataSourceByUid(kStaffUid); }
    // The row id as links see it, taken from the same link information that sources give about
    // themselves; the tests treat 0 as no current row.
    static double CurrentRow(DataSource& source) {
        kivnet::DataSourceLinkInfo info;
        source.GetLinkInfo(info);
        return info.rowId;
    }
    void Begin() {
        kiv::IError* error = nullptr;
        dm->StartTransaction(&error);
        // An ASSERT in a helper leaves the helper alone. If the transaction cannot start, the test
        // goes on and fails at its later checks too.
        ASSERT_EQ(TakeError(error), "");
    }
    // The link records of the transaction from the index on, in order.
    std::vector<Link> Links(size_t from = 0) {
        std::vector<Link> out;
        const auto& records = dm->GetTransactionModifications().Records();
        // The index counts records of any kind, not links, so a test takes its mark from Count()
        // of the modifications and not from the size of an earlier result.
        for (size_t i = from; i < records.size(); ++i) {
            const auto& record = records[i];
            // The kind decides which record type the cast goes to: element links have a type of
            // their own, while ordinary links and kind 6 share LinkRowModification. A new kind of
            // link must be added here or it will be missing from the lists.
            if (record->kind == kivnet::kLinkElementRowModification) {
                const auto& l = static_cast<const kivnet::LinkElementRowModification&>(*record);
                out.push_back({l.kind, l.table_id, l.row_id, l.linked_table_id, l.linked_row_id, l.rows_cache});
            } else if (record->kind == kivnet::kLinkRowModification ||
                       record->kind == kivnet::kLinkRowKind6Modification) {
                const auto& l = static_cast<const kivnet::LinkRowModification&>(*record);
                out.push_back({l.kind, l.table_id, l.row_id, l.linked_table_id, l.linked_row_id, l.rows_cache});
            }
        }
        return out;
    }
    kiv::IDbRowset* Rowset(Datamodel& d, int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        d.GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        // Each call stores the reference it received, so asking for the same rowset repeatedly is
        // fine; TearDown releases them one by one.
        if (rowset) held_.push_back(rowset);
        return rowset;
    }
    // The staff the department shows, in id order.
    std::vector<double> Shown(Datamodel& d) {
        std::vector<double> ids = OrderedIds(*Rowset(d, kStaffUid));
        // Sorted because the tests are about which rows are shown, and new rows may be placed
        // anywhere in the rowset.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    kiv::IDbRow* RowAt(int32_t uid, int32_t index) {
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        Rowset(*dm, uid)->GetRow(index, &row, &info);
        EXPECT_NE(row, nullptr);
        // Callers use the row without releasing it. A null row is reported by the expectation and
        // kept out of the list, which TearDown goes through without checking.
        if (row) held_.push_back(row);
        return row;
    }
    kivnet::RowsCache* CacheOf(DataSource& source) { return source.GetRowsCache(); }

    double departments = 0, staff = 0;
    Datamodel* second_ = nullptr;
    EventLog staffEvents, departmentEvents;
    std::vector<kiv::IUnknown*> held_;
};

TEST_F(RowLinkingKvaTest, EachRefusalKeepsItsPlaceAndTextAndRecordsNothing) {
    // The expected lists below rest on department 1 being current with staff 5, 7 and 9, so a
    // different start is caught at once.
    ASSERT_EQ(CurrentRow(Departments()), 1);
    ASSERT_EQ(Shown(*dm), (std::vector<double>{5, 7, 9}));
    HostRowList host;
    // Lists of the library's own kind that know the rowset they were made of. The host's list
    // above knows none, and this is what its refusals in the table are about.
    OwnKindRowList staffRows({20}, 0, Rowset(*dm, kStaffUid));
    OwnKindRowList departmentRows({3}, 0, Rowset(*dm, kDepartmentsUid));
    FakeClipboard empty, ofDepartments;
    ofDepartments.formats[kivnet::kClipboardRowIds] = RowIdsFormat(departments, {3});
    using Call = std::function<bool(kiv::IError**)>;
    // The cases without a transaction come first because the loop opens one and never closes it.
    // They also fix the order of checks: a null row outside a transaction is refused for the
    // transaction, while adding linked rows to the departments is refused for not showing links,
    // transaction or not.
    const struct {
        const char* name;
        bool inTransaction;
        Call call;
        const char* text;
    } cases[] = {
        {"link rows", false, [&](kiv::IError** e) { return Departments().LinkRows(&staffRows, false, e); },
         kNoTransaction},
        {"link a null row", false, [&](kiv::IError** e) { return Departments().LinkRow(nullptr, false, e); },
         kNoTransaction},
        {"element row", false, [&](kiv::IError** e) { return Departments().LinkElementRow(nullptr, e); },
         kNoTransaction},
        {"element by id", false, [&](kiv::IError** e) { return Departments().LinkElementRowById(staff, 20, e); },
         kNoTransaction},
        {"clipboard", false, [&](kiv::IError** e) { return Staff().LinkClipboardRows(&empty, 0, e); }, kNoTransaction},
        {"add linked rows, not showing before the transaction", false,
         [&](kiv::IError** e) { return Departments().AddLinkedRows(&staffRows, false, e); },
         "Источник данных не показывает связанные данные"},
        {"add linked row, not showing", false,
         [&](kiv::IError** e) { return Departments().AddLinkedRow(nullptr, false, e); },
         "Источник данных не показывает связанные данные"},
        {"add linked rows outside", false, [&](kiv::IError** e) { return Staff().AddLinkedRows(&staffRows, false, e); },
         kNoTransaction},
        {"host list", true, [&](kiv::IError** e) { return Departments().LinkRows(&host, false, e); },
         "Переданные строки не имеют источник данных"},
        {"null row", true, [&](kiv::IError** e) { return Departments().LinkRow(nullptr, true, e); },
         "Переданная строка не содержит данные"},
        {"null element row", true, [&](kiv::IError** e) { return Departments().LinkElementRow(nullptr, e); },
         "Переданная строка не содержит данные"},
        {"null added row", true, [&](kiv::IError** e) { return Staff().AddLinkedRow(nullptr, false, e); },
         "Переданная строка не содержит данные"},
        {"empty clipboard", true, [&](kiv::IError** e) { return Staff().LinkClipboardRows(&empty, 0, e); },
         "Буфер обмена не содержит данных, которые можно было бы связать"},
        {"added rows of a host list", true, [&](kiv::IError** e) { return Staff().AddLinkedRows(&host, false, e); },
         "Переданные строки не имеют источник данных"},
        {"added rows of another table", true,
         [&](kiv::IError** e) { return Staff().AddLinkedRows(&departmentRows, false, e); },
         "Добавить связанную запись в указанный источник данных невозможно, так как запись принадлежит другой "
         "таблице"},
        // The table is checked before whether the source shows linked rows.
        {"clipboard rows of another table", true,
         [&](kiv::IError** e) { return Staff().LinkClipboardRows(&ofDepartments, 0, e); },
         "Добавить связанную запись в указанный источник данных невозможно, так как запись принадлежит другой "
         "таблице"},
        {"clipboard rows into a source without links", true,
         [&](kiv::IError** e) { return Departments().LinkClipboardRows(&ofDepartments, 0, e); },
         "Источник данных не показывает связанные данные"},
    };
    bool open = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Begun at the first case that needs it and then kept, since a refused call must not end
        // or spoil the transaction for the next one.
        if (c.inTransaction && !open) {
            Begin();
            open = true;
        }
        kiv::IError* error = nullptr;
        EXPECT_FALSE(c.call(&error));
        EXPECT_EQ(TakeError(error), c.text);
    }
    // Checked once after all the refusals, so a record left by any of them would show here.
    EXPECT_TRUE(Links().empty());
    EXPECT_EQ(Shown(*dm), (std::vector<double>{5, 7, 9}));
}

TEST_F(RowLinkingKvaTest, BothWaysReversesInTheDependantThatShowsTheTableElseInTheOwnCache) {
    Begin();
    const double dep = CurrentRow(Departments());
    // 20 and 21 are not among the staff of department 1, so the links are new ones.
    OwnKindRowList staffRows({20, 21}, 0, Rowset(*dm, kStaffUid));
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Departments().LinkRows(&staffRows, true, &error));
    EXPECT_EQ(TakeError(error), "");
    kivnet::RowsCache* depCache = CacheOf(Departments());
    kivnet::RowsCache* staffCache = CacheOf(Staff());
    // Row by row, the link comes first and its reverse directly after it. The link goes to the
    // cache of the departments, the reverse to the cache of the staff source, which depends on the
    // departments and shows the linked table.
    EXPECT_EQ(Links(), (std::vector<Link>{{5, departments, dep, staff, 20, depCache},
                                          {5, staff, 20, departments, dep, staffCache},
                                          {5, departments, dep, staff, 21, depCache},
                                          {5, staff, 21, departments, dep, staffCache}}));
    // Each link is told under the linked row's table, each reverse link under the master's.
    EXPECT_EQ(staffEvents.got,
              (std::vector<Event>{{5, staff, 20, departments, dep}, {5, staff, 21, departments, dep}}));
    EXPECT_EQ(departmentEvents.got,
              (std::vector<Event>{{5, departments, dep, staff, 20}, {5, departments, dep, staff, 21}}));

    // The staff source has no dependant: its reverse link stays in its own cache.
    size_t mark = dm->GetTransactionModifications().Count();
    const double person = CurrentRow(Staff());
    ASSERT_NE(person, 0);
    OwnKindRowList departmentRows({3}, 0, Rowset(*dm, kDepartmentsUid));
    EXPECT_TRUE(Staff().LinkRows(&departmentRows, true, &error));
    EXPECT_EQ(TakeError(error), "");
    // The link from person to department 3 and its reverse are both in the staff cache, though the
    // second has a department as its row.
    EXPECT_EQ(Links(mark), (std::vector<Link>{{5, staff, person, departments, 3, staffCache},
                                              {5, departments, 3, staff, person, staffCache}}));

    // One way: the link alone, through a row.
    mark = dm->GetTransactionModifications().Count();
    // Row 0 of the staff is person 5, who is linked to the department already. The link is
    // recorded all the same, and with false as the second argument no reverse follows it.
    EXPECT_TRUE(Departments().LinkRow(RowAt(kStaffUid, 0), false, &error));
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(Links(mark), (std::vector<Link>{{5, departments, dep, staff, 5, depCache}}));
}

TEST_F(RowLinkingKvaTest, AddLinkedRowsTakesOnlyTheRowsOfTheCursor) {
    Begin();
    kiv::IError* error = nullptr;
    // Neither row is in the cursor of the department's staff. The call succeeds without a record,
    // an event or a change of the rows, so success does not mean that something was recorded.
    OwnKindRowList outside({20, 21}, 0, Rowset(*dm, kStaffUid));
    EXPECT_TRUE(Staff().AddLinkedRows(&outside, true, &error));
    EXPECT_EQ(TakeError(error), "");
    EXPECT_TRUE(Links().empty());
    EXPECT_TRUE(staffEvents.got.empty());
    EXPECT_EQ(Shown(*dm), (std::vector<double>{5, 7, 9}));

    // One row inside the cursor and one outside: 7 is taken and 20 is passed over without an
    // error.
    OwnKindRowList mixed({7, 20}, 0, Rowset(*dm, kStaffUid));
    EXPECT_TRUE(Staff().AddLinkedRows(&mixed, true, &error));
    EXPECT_EQ(TakeError(error), "");
    // The call records kind 6 and takes the row out of the cursor. Asked for both ways, it puts
    // the link from department 1 to person 7 in the staff cache and the reverse in the cache of
    // the departments, the other way round from LinkRows.
    EXPECT_EQ(Links(), (std::vector<Link>{{6, departments, 1, staff, 7, CacheOf(Staff())},
                                          {6, staff, 7, departments, 1, CacheOf(Departments())}}));
    EXPECT_EQ(Shown(*dm), (std::vector<double>{5, 9}));
    EXPECT_NE(CurrentRow(Staff()), 0) << "the rowset keeps a current row";
}

// The rows leave the cursor of the department's staff, so that rowset follows it, whichever of
// the table's rowsets the host's list was made of; another source's rowset keeps its own rows.
TEST_F(RowLinkingKvaTest, AddLinkedRowsFromAnotherRowsetOfTheTableUpdatesTheLinkedRowsOnly) {
    // This test needs the source of all the staff, which the datamodel from SetUp lacks. Kept in
    // second_, the new one is released by TearDown.
    second_ = Open(true);
    Datamodel& d = *second_;
    kiv::IError* error = nullptr;
    d.StartTransaction(&error);
    ASSERT_EQ(TakeError(error), "");
    kiv::IDbRowset& all = *Rowset(d, kAllStaffUid);
    const std::vector<double> everyone = OrderedIds(all);
    // More than the three people of the department, so the two rowsets really differ and the
    // comparison at the end means something.
    ASSERT_GT(everyone.size(), 3u);
    OwnKindRowList list({7}, 0, &all);
    // The list was made of the rowset of all the staff, but the call is made on the department's
    // staff source, and that one must lose person 7.
    EXPECT_TRUE(d.FindDataSourceByUid(kStaffUid)->AddLinkedRows(&list, false, &error));
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(Shown(d), (std::vector<double>{5, 9}));
    EXPECT_EQ(OrderedIds(all), everyone) << "the list's own rowset is not the department's";
}

TEST_F(RowLinkingKvaTest, ElementLinksRecordTheirIdsInOppositeOrders) {
    Begin();
    const double dep = CurrentRow(Departments());
    kiv::IDbRow* person = RowAt(kStaffUid, 1);
    double personId = 0;
    // The id is read from the row itself, so the expectation does not depend on which person
    // stands at index 1.
    person->GetID(personId);
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Departments().LinkElementRow(person, &error));
    EXPECT_TRUE(Departments().LinkElementRowById(staff, 21, &error));
    EXPECT_EQ(TakeError(error), "");
    kivnet::RowsCache* depCache = CacheOf(Departments());
    // Given a row, the record starts with the department and names the person second. Given ids,
    // it starts with staff 21 and names the department second. Both go to the cache of the
    // departments.
    EXPECT_EQ(Links(), (std::vector<Link>{{7, departments, dep, staff, personId, depCache},
                                          {7, staff, 21, departments, dep, depCache}}));
}

TEST_F(RowLinkingKvaTest, ClipboardRowsJoinTheMasterRowAndKvaKeepsEveryKindAfterTheCommit) {
    Begin();
    FakeClipboard clipboard;
    // 5 is shown already: nothing is recorded for it.
    clipboard.formats[kivnet::kClipboardRowIds] = RowIdsFormat(staff, {5, 30, 31});
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Staff().LinkClipboardRows(&clipboard, 0, &error));
    EXPECT_EQ(TakeError(error), "");
    kivnet::RowsCache* staffCache = CacheOf(Staff());
    // The call is made on the staff source, yet the links run from its master row, department 1,
    // to the new staff. Of the three rows on the clipboard, 30 and 31 are recorded.
    EXPECT_EQ(Links(), (std::vector<Link>{{5, departments, 1, staff, 30, staffCache},
                                          {5, departments, 1, staff, 31, staffCache}}));
    EXPECT_EQ(Shown(*dm), (std::vector<double>{5, 7, 9, 30, 31}));
    EXPECT_EQ(staffEvents.got, (std::vector<Event>{{5, staff, 30, departments, 1}, {5, staff, 31, departments, 1}}));
    // Adds a record of kind 6 to the same transaction, so that a single commit carries kinds 5, 6
    // and 7 and each can be looked for in the database.
    OwnKindRowList unlinked({9}, 0, Rowset(*dm, kStaffUid));
    EXPECT_TRUE(Staff().AddLinkedRows(&unlinked, false, &error));
    EXPECT_EQ(staffEvents.got.back(), (Event{6, staff, 9, departments, 1}));
    EXPECT_TRUE(Departments().LinkElementRowById(staff, 22, &error));
    EXPECT_EQ(TakeError(error), "");
    dm->Commit(&error);
    ASSERT_EQ(TakeError(error), "");

    // Reads the table of links directly, past the caches of the datamodel, which would show the
    // rows even if the commit had not stored them.
    const auto count = [&](int kind, double table, double row, double linkedTable, double linkedRow) {
        char sql[256];
        // With 17 significant digits a double keeps its exact value in the text, so the ids in the
        // query equal the stored ones.
        std::snprintf(sql, sizeof sql,
                      "SELECT count(*) FROM data_row_links WHERE kind = %d AND table_id = %.17g AND row_id = %.17g "
                      "AND linked_table = %.17g AND linked_row = %.17g",
                      kind, table, row, linkedTable, linkedRow);
        // A query without a value gives "none", which can never equal the "1" expected below.
        return KvaDatabaseValue(kva_->Database(), sql).value_or("none");
    };
    EXPECT_EQ(count(5, departments, 1, staff, 30), "1");
    EXPECT_EQ(count(5, departments, 1, staff, 31), "1");
    EXPECT_EQ(count(6, departments, 1, staff, 9), "1");
    // The link made by id is stored the way it was recorded, with person 22 as the row and the
    // department as the linked row.
    EXPECT_EQ(count(7, staff, 22, departments, 1), "1");

    // Another datamodel reads the department's linked staff from kva.
    second_ = Open();
    // Presence is what counts here: the list may hold other ids as well without failing the check.
    const std::vector<double> shown = Shown(*second_);
    for (const double id : {5.0, 7.0, 30.0, 31.0})
        EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << id;
}

TEST_F(RowLinkingKvaTest, ReferencedSourcesComeBreadthFirstFoundOrMade) {
    // Order lines refer to the orders, which refer to the currencies.
    constexpr double kOrderLines = 107, kOrders = 101, kCurrencies = 301;
    kiv::IDbRowset* rowset = nullptr;
    kiv::IError* error = nullptr;
    // The order lines are not part of the description that SetUp loads, so their source is made on
    // the spot; the rowset comes back with a reference that TearDown releases.
    dm->CreateTableDataSource(kOrderLines, 0, -1, 0, &rowset, &error);
    ASSERT_EQ(TakeError(error), "");
    ASSERT_NE(rowset, nullptr);
    held_.push_back(rowset);
    // The source just created is expected at the end of the datamodel's list. The size taken next
    // already includes it, so the growth counted later is due to the walk.
    DataSource& lines = *dm->DataSources().back();
    const size_t before = dm->DataSources().size();
    std::vector<DataSource*> sources;
    lines.CollectReferencedSources(sources);
    // Stops the test on a wrong count, since the next lines index the first two entries.
    ASSERT_EQ(sources.size(), 2u);
    // The starting source is not in the result. The orders come first because the lines refer to
    // them directly, the currencies second because they are reached through the orders.
    EXPECT_EQ(sources[0]->BasedTableId(), kOrders);
    EXPECT_EQ(sources[1]->BasedTableId(), kCurrencies);
    EXPECT_EQ(sources[0]->State(), 1);
    EXPECT_EQ(dm->DataSources().size(), before + 2);

    // A second walk finds the sources made by the first.
    std::vector<DataSource*> again;
    lines.CollectReferencedSources(again);
    // The pointers themselves are compared, so equal means the very same sources in the same
    // order, and the size of the datamodel's list confirms that none was made.
    EXPECT_EQ(again, sources);
    EXPECT_EQ(dm->DataSources().size(), before + 2);
    // The staff refer only to the departments, whose parents are departments too: one source, the
    // one the datamodel has.
    std::vector<DataSource*> ofStaff;
    Staff().CollectReferencedSources(ofStaff);
    // The departments refer to themselves, so the walk has to notice a source it has already
    // collected; otherwise the list would hold it twice or never end.
    EXPECT_EQ(ofStaff, std::vector<DataSource*>{&Departments()});
}

}  // namespace
}  // namespace kivtest
