// Table data sources read from kva's demo through a datamodel, as a host reads them: a description
// with the departments ("Подразделения") and their staff ("Сотрудники") under them is loaded, the
// datamodel becomes active, and the rowsets handed out by uid load themselves; moving the master
// row shows the staff of the next department, by the staff's reference field (link kind 1) and by
// the departments' relation 5 (its key block in tag 22).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../../support/TaggedItems.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using Bytes = std::vector<uint8_t>;

// A context stream's root (16, 1-8) and the serial of its last context (10 after the last 9).
struct TracedContext {
    // A tag missing from the stream leaves its member at zero. contexts isn't a value from the
    // stream: it is the number of tag 9 elements seen, so a stream without any context is told
    // apart from one whose last serial is 0.
    int32_t requestNo = 0, requestType = 0, serial = 0, contexts = 0;
    double sessionId = 0, userId = 0, nodeId = 0, createTime = 0;
    // The defaulted comparison takes in each member, the doubles by exact value. That strictness
    // is wanted: the traced-load test finds a label's record with std::find, and two statements of
    // one request differ by little more than their serial.
    bool operator==(const TracedContext&) const = default;
};
// Reads the stream as one flat pass over its elements and keeps no state per context. Tags it
// doesn't know are stepped over, so new tags in the stream don't disturb the members read here.
TracedContext ReadTracedContext(const std::string& bytes) {
    TracedContext c;
    for (const auto& [tag, d] : ItemsOf(bytes)) {
        switch (tag) {
            case 1: c.requestNo = As<int32_t>(d); break;
            case 2: c.requestType = As<int32_t>(d); break;
            case 3: c.sessionId = As<double>(d); break;
            case 6: c.createTime = As<double>(d); break;
            case 7: c.nodeId = As<double>(d); break;
            case 8: c.userId = As<double>(d); break;
            case 9: ++c.contexts; break;
            // Plain assignment on a repeated tag is what makes this the last serial: contexts with
            // the serials 1 and then 4 leave 4 here, while contexts has counted 2.
            case 10: c.serial = As<int32_t>(d); break;
            default: break;
        }
    }
    return c;
}

// The demo's staff rows of a department: row i belongs to department i % 10 + 1 unless i is a
// multiple of 15.
std::vector<double> StaffOf(double department) {
    // The expected rows are computed from the demo's rule and not read from kva, so a wrong load
    // can't confirm itself. Department 4 takes i % 10 == 3, which gives 3, 13, 23, 33, 43, 53.
    // Department 1 takes 10, 20, 40, 50, because 30 and 60 are multiples of 15. The result is in
    // ascending order, as Ids returns it.
    std::vector<double> rows;
    for (int i = 1; i <= 60; ++i)
        if (i % 15 != 0 && i % 10 + 1 == static_cast<int>(department)) rows.push_back(i);
    return rows;
}

// The ids of a rowset handed out, read through its interface.
std::vector<double> Ids(kiv::IDbRowset& rowset) {
    // Reading the count is what makes a rowset load itself, so in a synchronous datamodel a call
    // of Ids is also the step that sends the request the tests count. A row that GetRow refuses is
    // left out, so the result can be shorter than the count.
    std::vector<double> ids;
    const int32_t count = rowset.GetRowCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        if (rowset.GetRow(i, &row, &info)) ids.push_back(info.id);
        // The reference is given back whenever a row was handed out, whatever GetRow returned.
        if (row) row->Release();
    }
    // Sorting takes the server's row order out of the comparison; the tests compare sets of ids
    // with lists built in ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Counts the loads its sources send and keeps their bodies and commands.
class CountingTable final : public kivnet::TableDataSource {
public:
    using TableDataSource::TableDataSource;
    // The counter and the two lists are static because the datamodel creates the sources itself
    // and the tests hold no instance beforehand. They add up the loads of master and detail alike,
    // so the tests compare against a count taken just before the step of interest.
    static inline int sent = 0;
    static inline std::vector<Bytes> bodies;
    static inline std::vector<uint32_t> commands;

protected:
    // The body is copied out before the request is passed on, so what the tests see is the request
    // as built, independent of what sending does to it or how long it lives. The base call at the
    // end still performs the real load against kva.
    void SendRequest(kivnet::CursorRowsRequest& request) override {
        ++sent;
        const adt::MemoryBuffer& body = request.BodyBytes();
        bodies.emplace_back(body.Data(), body.Data() + body.Size());
        commands.push_back(request.Command());
        TableDataSource::SendRequest(request);
    }
};

// The bytes of a tag stream of the elements in order.
Bytes Elements(const std::vector<std::pair<uint8_t, Bytes>>& elements) {
    // The order of the list is kept, since the tests compare whole bodies byte by byte and an
    // element in another place counts as a difference.
    Bytes out;
    for (const auto& [tag, data] : elements) Element(out, tag, data);
    return out;
}

// The root, the departments (uid 2) and the staff (uid 3) under them with the staff's settings.
Bytes DepartmentsAndStaff(double departments, double staff, const Bytes& staffSettings) {
    // Elements belong to the description opened by the last Kind before them, so the order of the
    // calls is the structure. Kind's last argument places the source: -1 puts it directly under
    // the root, 2 puts it under the source with uid 2. The staff come last so that their settings
    // can simply be appended.
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(departments));
    Kind(bytes, 2, 2);
    Element(bytes, 1, Int32(3));
    Element(bytes, 151, Double(staff));
    bytes.insert(bytes.end(), staffSettings.begin(), staffSettings.end());
    return bytes;
}

// Fixture for the tests against a running kva. Its table sources are created as CountingTable, so
// a test can check both the rows shown and the requests that brought them. A test loads a
// description, activates the datamodel and then reads rowsets by uid; a test that loads several in
// a loop calls ReleaseDatamodel between them.
class TableDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start();
        kivnet::RegisterTableDataSource();
        // The factory hook is assigned after the registration, so the counting factory is the one
        // in force when a description is loaded. It has to be in place before Load, which creates
        // the sources.
        kivnet::TheDataSourceKinds().table = [](Datamodel& datamodel, const kivnet::TableSourceArgs& args) {
            return std::unique_ptr<kivnet::DataSource>(new CountingTable(datamodel, args.variant == 1));
        };
        // The statics outlive a fixture object, so without this reset the loads of an earlier test
        // in the same process would be counted in tests that compare with an absolute number.
        CountingTable::sent = 0;
        CountingTable::bodies.clear();
        CountingTable::commands.clear();
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
    }
    // The root, the departments (uid 2) and the staff (uid 3) under them by the link given.
    std::string LoadDepartmentsAndStaff(int32_t link, const Bytes& prefetch = {}) {
        // Returns the message of the load, empty when there was none. Activation follows in either
        // case, so callers assert on the returned message before they trust any rowset. An empty
        // prefetch leaves element 53 out altogether instead of writing an empty one.
        Bytes settings;
        Element(settings, 21, Int32(link));
        if (!prefetch.empty()) Element(settings, 53, prefetch);
        const std::string message = LoadOnly(DepartmentsAndStaff(departments, staff, settings));
        Activate();
        return message;
    }
    // The description loaded, the datamodel not yet active.
    std::string LoadOnly(const Bytes& bytes, bool synchronous = true) {
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        // The flag is set before Load and Activate. With it a rowset's first read returns with the
        // rows in place; without it the load runs on its own and the test must call
        // WaitCurrentCursor before it looks at the rows.
        if (synchronous) dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        // Errors of the description are returned as text instead of being asserted here, because
        // some tests expect one and go on to examine the sources that were created all the same.
        return MessageOf(error);
    }
    // Activation errors are recorded as a failure of the test but don't end it; the reads after it
    // then show what is missing.
    void Activate() {
        kiv::IError* error = nullptr;
        dm->SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
    }
    // The uid must be that of a source in the loaded description, because the pointer found is
    // dereferenced at once. A source that isn't a table source makes the reference cast throw
    // std::bad_cast, which ends the test.
    kivnet::TableDataSource& Source(int32_t uid) {
        return dynamic_cast<kivnet::TableDataSource&>(*dm->FindDataSourceByUid(uid));
    }
    // The staff alone under the root (uid 2), its rowset loaded.
    kiv::IDbRowset& LoadStaff() {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(staff));
        // Loaded as a host loads it: every load goes out and is waited for.
        EXPECT_EQ(LoadOnly(bytes, false), "");
        Activate();
        kiv::IDbRowset& rowset = Rowset(2);
        // The datamodel is not synchronous here, so the rowset is complete once this wait returns.
        // The count of 60 then gives the callers a known starting point: the whole staff, no
        // filter and no limit.
        Source(2).WaitCurrentCursor(0, 0);
        EXPECT_EQ(Ids(rowset).size(), 60u);
        return rowset;
    }

    // Ids of the two demo tables, written as doubles into element 151. They are read from kva in
    // SetUp, so they hold a usable value only from then on.
    double departments = 0;
    double staff = 0;
};

TEST_F(TableDataSourceKvaTest, TheStaffFollowTheDepartmentByLinkAndByRelation) {
    for (const int32_t link : {1, 5}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(LoadDepartmentsAndStaff(link), "");
        kiv::IDbRowset& master = Rowset(2);
        kiv::IDbRowset& detail = Rowset(3);
        ASSERT_EQ(master.GetRowCount(), 10);
        EXPECT_NE(Source(2).Metadata(), nullptr);
        // Link kind 1 works by the staff's reference field alone and has no relation object; kind
        // 5 must have resolved one while loading.
        EXPECT_EQ(Source(3).LinkRelation() != nullptr, link == 5);
        // The list ends with the row it began with, so the last step comes back to a department
        // whose staff were loaded before and covers the path that sends nothing.
        for (const int32_t index : {0, 1, 4, 0}) {
            kiv::IError* error = nullptr;
            master.SetCurrentRow(index, &error);
            EXPECT_EQ(MessageOf(error), "");
            kiv::TRowInfo info;
            master.GetCurrentRowInfo(info);
            // Taken after the master row has moved, so the difference is what reading the detail
            // sends.
            const int before = CountingTable::sent;
            EXPECT_EQ(Ids(detail), StaffOf(info.id))
                << "department " << info.id << "\n"
                << (Source(3).RefreshLog().empty() ? std::string() : Source(3).RefreshLog().front());
            if (CountingTable::sent == before) continue;  // the department's cursor was there
            // The link record names the department; the relation adds its key block: the staff's
            // field 2 takes the department's row id.
            std::vector<std::pair<uint8_t, Bytes>> body = {
                {5, Double(staff)}, {3, Int32(link)}, {9, Double(departments)}, {4, Double(info.id)}};
            if (link == 5) body.push_back({22, Stream().Int(10, 2).Double(11, info.id).Bytes()});
            // The empty element 10 closes the body, which is why the relation's block is pushed
            // before it. For department 5 by relation the order of tags is 5, 3, 9, 4, 22, 10; by
            // the reference field it is the same without 22.
            body.push_back({10, {}});
            EXPECT_EQ(CountingTable::bodies.back(), Elements(body)) << "department " << info.id;
        }
        ReleaseDatamodel();
    }
}

// The staff by relation 5 with the prefetch of 3 departments on each side, by the staff's DEPT.
Bytes PrefetchByDept() {
    // Element 1 names the staff's field that tells the rows of one department from those of
    // another (field 2), element 4 the number of neighbours on each side, which the source reports
    // as PrefetchWindow. Field 2 is needed to share the rows of one reply among the departments'
    // cursors.
    Bytes inner;
    Element(inner, 1, Int32(2));
    Element(inner, 4, Int32(3));
    return inner;
}

TEST_F(TableDataSourceKvaTest, OneRequestFillsTheCursorsOfTheNeighbouringDepartments) {
    struct Case {
        int32_t start;
        // The starting row itself stands last in the list, so coming back to it is checked as
        // well.
        std::vector<int32_t> served;  // the master rows whose staff come without a request
    };
    // Row 4 has three neighbours on both sides, so one request covers rows 1 to 7. Row 0 has none
    // before it, so the window is cut to rows 0 to 3 and doesn't wrap round to the end of the
    // list.
    for (const Case& c : {Case{4, {1, 2, 3, 5, 6, 7, 4}}, Case{0, {1, 2, 3, 0}}}) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(LoadDepartmentsAndStaff(5, PrefetchByDept()), "");
        EXPECT_EQ(Source(3).PrefetchWindow(), 3);
        kiv::IDbRowset& master = Rowset(2);
        kiv::IDbRowset& detail = Rowset(3);
        ASSERT_EQ(master.GetRowCount(), 10);
        master.SetCurrentRow(c.start, nullptr);
        const int before = CountingTable::sent;
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        EXPECT_EQ(Ids(detail), StaffOf(info.id));
        EXPECT_EQ(CountingTable::sent, before + 1) << "one request for the department and its neighbours";
        for (const int32_t index : c.served) {
            master.SetCurrentRow(index, nullptr);
            master.GetCurrentRowInfo(info);
            EXPECT_EQ(Ids(detail), StaffOf(info.id)) << index;
        }
        EXPECT_EQ(CountingTable::sent, before + 1) << "the neighbours' cursors were filled by that request";
        // Picks the first row past the window: 8 after the window 1 to 7, 4 after the window 0 to
        // 3. An off-by-one in the window's width would show here as a missing request.
        master.SetCurrentRow(c.start == 4 ? 8 : 4, nullptr);
        EXPECT_EQ(Ids(detail).empty(), false);
        EXPECT_EQ(CountingTable::sent, before + 2) << "a department beyond the window is loaded";
        ReleaseDatamodel();
    }
}

// kva announcing 5.2.133: the server before prefetch lists.
class TableDataSourceOldKvaTest : public TableDataSourceKvaTest {
protected:
    // googletest calls the SetUpTestSuite found in the fixture class, so this one hides the
    // inherited one. It therefore runs LiveConnectionTest's part itself and then starts a kva with
    // its own arguments in kva_, which the inherited SetUp and the tests go on to use.
    static void SetUpTestSuite() {
        LiveConnectionTest::SetUpTestSuite();
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--announce-version", "5.2.133"};
        kva_ = new kva::test::KvaProcess(settings);
    }
};

TEST_F(TableDataSourceOldKvaTest, AServerBeforePrefetchListsGetsNoPrefetch) {
    ASSERT_EQ(LoadDepartmentsAndStaff(5, PrefetchByDept()), "");
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 10);
    // Rows 5 and 3 lie within three of row 4, so with a prefetch the first request would have
    // served them. Here each has to be loaded separately although the description asks for the
    // prefetch.
    for (const int32_t index : {4, 5, 3}) {
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        EXPECT_EQ(Ids(detail), StaffOf(info.id)) << index;
    }
    // The absolute count works because SetUp starts from zero: 1 load for the departments and 3
    // for the rows visited. The detail isn't read before the first move, so the initial row adds
    // no load.
    EXPECT_EQ(CountingTable::sent, 4) << "the departments, then each department's staff on its own";
}

TEST_F(TableDataSourceKvaTest, AQueryAndACalculatedTableWithTheirParameter) {
    // One row per server-side table. An empty sqlRefusal means that the source must deliver an SQL
    // text; any other value is the exact message expected in place of the text.
    struct Case {
        const char* node;
        const char* table;
        int32_t kind;
        std::vector<uint8_t> parameter;  // the stored value of parameter 1
        std::vector<double> rows;
        const char* sqlRefusal;
    };
    std::vector<double> gradeThree;
    // The demo gives row i the grade i % 5 + 1, so grade 3 selects i % 5 == 2: the 12 rows 2, 7,
    // 12 and so on up to 57.
    for (int i = 1; i <= 60; ++i)
        if (i % 5 + 1 == 3) gradeThree.push_back(i);
    const std::vector<Case> cases = {
        {"cursor-query", "cursor-staff", 49, Stream().Int(10, 3).Bytes(), gradeThree, ""},
        // Salaries from 0 on: every department with staff that have one (department 1's have none).
        {"cursor-calculated",
         "cursor-totals",
         48,
         Stream().Double(11, 0).Bytes(),
         {2, 3, 4, 5, 6, 7, 8, 9, 10},
         "Расчетная таблиц не имеет sql представления"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(kva_->DemoValue(c.table)));
        // Element 43 carries the kind, 49 for the query and 48 for the calculated table. The 151
        // before it names the table whose rows are shown; the second 151, after the marker 25,
        // names the stored query or calculation. The same tag means two things by its place, so
        // these lines can't be reordered.
        Element(bytes, 43, Int32(c.kind));
        Element(bytes, 25, {});
        Element(bytes, 151, Double(kva_->DemoValue(c.node)));
        // The parameter map: tag 1 with 0 says that the value is stored in the description, tag 2
        // gives the parameter's number. The value follows directly in the same block, an integer 3
        // in tag 10 for the query and a double 0 in tag 11 for the calculated table.
        Bytes map = Stream().Int(1, 0).Int(2, 1).Bytes();
        map.insert(map.end(), c.parameter.begin(), c.parameter.end());
        Element(bytes, 26, {});
        Element(bytes, 202, map);
        ASSERT_EQ(LoadOnly(bytes), "");
        // The server-side table exists as soon as the description is loaded, before activation, so
        // its kind can be checked before any request is sent.
        kivnet::ServerSideTable* table = Source(2).ServerTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Kind(), c.kind);
        Activate();
        kiv::IError* error = nullptr;
        EXPECT_EQ(Ids(Rowset(2)), c.rows) << (Source(2).RefreshLog().empty() ? "" : Source(2).RefreshLog().front());
        adt::String text;
        Source(2).GetSqlRepresentation(0, -1, 0, text, &error);
        const std::string refusal = MessageOf(error);
        EXPECT_EQ(refusal, c.sqlRefusal);
        // Text and refusal exclude each other: a source that refuses must leave the text empty,
        // one that doesn't must fill it.
        EXPECT_EQ(text.IsEmpty(), *c.sqlRefusal != 0) << text.c_str();
        ReleaseDatamodel();
    }
}

// Both sources read the staff table and stand side by side under the root, so nothing but the
// parameter map ties the second to the first. Moving the first must still reload the second.
TEST_F(TableDataSourceKvaTest, ASearchWhoseNameIsTheMastersFollowsTheMaster) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(staff));
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(3));
    Element(bytes, 151, Double(staff));
    Element(bytes, 25, {});
    Element(bytes, 151, Double(kva_->DemoValue("cursor-search")));
    // Element 26 introduces the parameters of the search. In the map that follows, tag 1 with 2
    // marks a value taken from another source, tag 2 is the parameter's number, tag 21 the uid of
    // the source and tag 22 its field. A parameter's entry runs until the next tag 1.
    Element(bytes, 26, {});
    // Parameter 1 (the name, LIKE) takes field 1 (the name) of source 2's current row, parameter 2
    // (the month of hiring) its field 3 (the hire date).
    Element(bytes, 202,
            Stream().Int(1, 2).Int(2, 1).Int(21, 2).Int(22, 1).Int(1, 2).Int(2, 2).Int(21, 2).Int(22, 3).Bytes());
    ASSERT_EQ(LoadOnly(bytes), "");
    ASSERT_NE(Source(3).GetSearch(), nullptr);
    Activate();
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 60);
    for (const int32_t index : {0, 7, 31}) {
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        // The demo's names end in the row's number, so name and hire month together must find
        // exactly the master's own row. A parameter that stayed at the earlier master row would
        // return that row's id instead.
        EXPECT_EQ(Ids(detail), std::vector<double>{info.id})
            << (Source(3).RefreshLog().empty() ? "" : Source(3).RefreshLog().front())
            << (Source(3).GetCurrentCachedCursor() ? Source(3).GetCurrentCachedCursor()->error_text.c_str() : "none");
    }
}

// The description has an error in one source, yet it loads: the message is returned, the source
// with the foreign search is disabled, and the disabling passes down to the staff under it. The
// datamodel is never activated here, so this is decided during Load.
TEST_F(TableDataSourceKvaTest, AStoredSearchOfAnotherTableDisablesTheSourceAndItsDependants) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(departments));
    Element(bytes, 25, {});
    Element(bytes, 151, Double(kva_->DemoValue("cursor-search")));  // a search of the staff
    Kind(bytes, 2, 2);
    Element(bytes, 1, Int32(3));
    Element(bytes, 151, Double(staff));
    Element(bytes, 21, Int32(1));
    EXPECT_EQ(LoadOnly(bytes),
              "Для источника данных [uid=2] нельзя использовать назначенный фильтр, так как он построен для другой "
              "таблицы.\r\n");
    EXPECT_TRUE(Source(2).Disabled());
    EXPECT_TRUE(Source(3).Disabled()) << "its dependants show nothing either";
    // The search that doesn't fit isn't kept on the source either, so no later step can find it
    // there.
    EXPECT_EQ(Source(2).GetSearch(), nullptr);
}

TEST_F(TableDataSourceKvaTest, AScriptedSourceOfAnExternalTableIsDisabledWithItsDependants) {
    // kva's "Страны" (302) is an external table keyed by its code, not by a standard key.
    const double countries = 302;
    struct Case {
        const char* what;
        int32_t kind;  // of the description: 7 scripted, 2 a table source
        bool disabled;
    };
    const Case cases[] = {{"scripted", 7, true}, {"a table source reads it", 2, false}};
    // The two descriptions differ in nothing but the kind of the first source, which pins the
    // cause of the disabling on the scripted kind together with the external table, not on the
    // table alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, c.kind, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(countries));
        Kind(bytes, 2, 2);
        Element(bytes, 1, Int32(3));
        Element(bytes, 151, Double(staff));
        // Unlike a search of another table, this case isn't reported by Load. The reason is found
        // in the source's own Message afterwards.
        EXPECT_EQ(LoadOnly(bytes), "");
        Activate();
        kivnet::TableDataSource& source = Source(2);
        EXPECT_EQ(source.TableKind(), 1);
        EXPECT_EQ(source.Disabled(), c.disabled);
        EXPECT_EQ(Source(3).Disabled(), c.disabled) << "its dependants go with it";
        EXPECT_EQ(std::string(source.Message().c_str()),
                  c.disabled ? "Источник данных(uid: 2) отключен, так структура таблицы является внешней таблицей без "
                               "стандартного первичного ключа"
                             : "");
        // Rows are read for the enabled source alone; the five countries show that it really works
        // with the table's own key.
        if (!c.disabled) {
            EXPECT_EQ(Rowset(2).GetRowCount(), 5);
        }
        ReleaseDatamodel();
    }
}

TEST_F(TableDataSourceKvaTest, AReloadBringsTheCursorUpToDateWithoutDroppingItsRows) {
    kiv::IDbRowset& rowset = LoadStaff();
    ASSERT_EQ(Ids(rowset).size(), 60u);
    // The cursor's id is kept to tell a reload in place from a new cursor, which could show the
    // same 60 rows and would otherwise go unnoticed.
    const int32_t cursor = Source(2).GetCursorId();
    const int before = CountingTable::sent;
    Source(2).ReloadCursor();
    EXPECT_EQ(CountingTable::sent, before + 1);
    EXPECT_EQ(Source(2).GetCursorId(), cursor) << "the same cursor, brought up to date";
    // This check has to stand before the wait. The datamodel isn't synchronous, so the reply
    // needn't have been taken in yet, and a reload that emptied the cursor first would show fewer
    // rows at this point.
    EXPECT_EQ(rowset.GetRowCount(), 60) << "its rows stay while the reload runs";
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(rowset).size(), 60u);
}

// A stored data filter of one condition: the staff's salary (field 4) above the amount.
Bytes SalaryAbove(double amount) {
    constexpr int32_t kMore = 7, kSalary = 4;
    // The condition is put together from three parts, each built in a stream of its own so that it
    // can be nested as a block with its own length.
    Stream field, op, value, filter;
    field.Int(12, 1).Tag(14, &kSalary, 4);
    op.Int(4, kMore);
    value.Int(21, 2).Double(17, amount);
    filter.Tag(5).Int(2, 1).Int(3, kMore);
    // Each nested 202 is preceded by a tag 1 that says which part it is: 1 the field, 6 the
    // operation, 2 the amount. The operation's code is written twice, in the condition's head and
    // in its own part, and the two must agree.
    filter.Int(1, 1).Nested(202, field).Int(1, 6).Nested(202, op).Int(1, 2).Nested(202, value);
    return filter.Bytes();
}

// The demo's staff rows whose salary is above the amount.
std::vector<double> StaffPaidAbove(double amount) {
    // Rows with i % 10 == 0 have no salary and so never pass. The others earn 1000 + (i * 37) %
    // 500, and the comparison is strict. Above 1300, row 9 passes with 1000 + 333 = 1333, row 8
    // fails with 1296, and row 14 wraps round to 1000 + 518 % 500 = 1018 and fails.
    std::vector<double> rows;
    for (int i = 1; i <= 60; ++i)
        if (i % 10 != 0 && 1000 + (i * 37) % 500 > amount) rows.push_back(i);
    return rows;
}

// The data of a body's element with the tag; none when the body has no such element.
std::optional<Bytes> ItemOf(const Bytes& body, uint8_t tag) {
    // Returns the first element with the tag and stops there; tag 0 marks the end of the stream.
    // An element that is present but empty gives an empty Bytes, which isn't the same as none, and
    // the filter tests depend on that difference.
    Reader reader(body);
    for (uint8_t t; (t = (*reader).NextTag()) != 0;) {
        if (t != tag) continue;
        adt::MemoryBuffer data;
        (*reader).ReadMemoryBuffer(tag, data);
        return Bytes(data.Data(), data.Data() + data.Size());
    }
    return std::nullopt;
}

// The host of a client-side filter, as a grid holds it.
struct FilterHost final : kiv::ILocalDataFilterHost {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--refs); }
    void FilterChanged() noexcept override {}
    int refs = 0;
};

class TableDataSourceFilterKvaTest : public TableDataSourceKvaTest {
protected:
    static std::optional<Bytes> LastFilterSent() {
        // The function returns a value, so it can't use ASSERT to leave. It records the failure
        // and then returns none, which keeps back() away from an empty list. Element 46 is where a
        // load's body carries the filter.
        EXPECT_FALSE(CountingTable::bodies.empty());
        return CountingTable::bodies.empty() ? std::nullopt : ItemOf(CountingTable::bodies.back(), 46);
    }
};

TEST_F(TableDataSourceFilterKvaTest, KvaSelectsTheFilteredRowsForTheLoadTheReloadAndTheLimit) {
    kiv::IDbRowset& rowset = LoadStaff();
    EXPECT_EQ(LastFilterSent(), std::nullopt);
    const Bytes filter = SalaryAbove(1300);
    const std::vector<double> paid = StaffPaidAbove(1300);
    // These two checks guard the test itself: if the filter passed nobody or everybody, the
    // comparisons below could succeed without any filtering taking place.
    ASSERT_FALSE(paid.empty());
    ASSERT_LT(paid.size(), 60u);

    rowset.SetFilter(filter);
    // The count is taken between SetFilter and Refresh, so the one request expected is the one the
    // refresh causes.
    const int before = CountingTable::sent;
    rowset.Refresh(6);
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(CountingTable::sent, before + 1) << "the filter is another cursor, loaded from kva";
    EXPECT_EQ(LastFilterSent(), filter);
    EXPECT_EQ(Ids(rowset), paid);
    EXPECT_EQ(rowset.GetCursorRowCount(), static_cast<int32_t>(paid.size())) << "the total counts filtered rows";

    // The smart reload of the same cursor asks with the filter too.
    Source(2).ReloadCursor();
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(CountingTable::sent, before + 2);
    EXPECT_EQ(LastFilterSent(), filter);
    EXPECT_EQ(Ids(rowset), paid);

    // The fetch limit counts among the filtered rows.
    rowset.SetFetchLimit(3);
    Source(2).WaitCurrentCursor(0, 0);
    const std::vector<double> limited = Ids(rowset);
    EXPECT_EQ(limited.size(), 3u);
    // Which three rows come is left open; each must merely be one of those the filter passes. A
    // limit applied before the filter could bring rows that fail it, or fewer than three.
    for (const double id : limited) EXPECT_TRUE(std::count(paid.begin(), paid.end(), id)) << id;
    rowset.SetFetchLimit(-1);

    // The limit was lifted first, so 60 rows after this call show that both restrictions are gone.
    rowset.ClearFilter();
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(rowset).size(), 60u);
}

TEST_F(TableDataSourceFilterKvaTest, AClientSideFilterIsNeverSentToKva) {
    kiv::IDbRowset& rowset = LoadStaff();
    kiv::IRowIDArray* passing = nullptr;
    rowset.CreateRowIDArray(&passing);
    ASSERT_NE(passing, nullptr);
    // None of these ids would pass the salary condition given with them: rows 4, 8 and 15 earn
    // 1148, 1296 and 1055, all below 1300. That they are shown proves that the list of ids decides
    // and the filter bytes aren't evaluated here.
    for (const double id : {4.0, 8.0, 15.0}) passing->Add(id);
    FilterHost host;
    rowset.SetLocalFilter(passing, SalaryAbove(1300), &host);
    EXPECT_EQ(Ids(rowset), (std::vector<double>{4, 8, 15})) << "the ids the client's evaluation passed";

    const int before = CountingTable::sent;
    Source(2).ReloadCursor();
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(CountingTable::sent, before + 1);
    EXPECT_EQ(LastFilterSent(), std::nullopt) << "kva reloads every row; the client filters them";
    passing->Release();
    // The host lives on this stack frame, so the rowset has to let go of it before the test
    // returns. The count of 0 confirms that no reference is left.
    rowset.DetachFilterHost(&host);
    EXPECT_EQ(host.refs, 0);
}

TEST_F(TableDataSourceKvaTest, TheRowsetAnswersFromTheTableSourcesSettings) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(staff));
    // Element 31 is the fetch limit: the 5 written here comes back from GetFetchLimit and caps the
    // rows of the first load.
    Element(bytes, 31, Int32(5));
    Element(bytes, 51, {});
    Element(bytes, 42, {});
    // The two bytes are no readable filter and needn't be: the rowset has to return the block
    // exactly as the description gave it.
    Element(bytes, 7, {'f', 'd'});
    ASSERT_EQ(LoadOnly(bytes), "");
    Activate();
    kiv::IDbRowset& rowset = Rowset(2);
    EXPECT_EQ(rowset.GetFetchLimit(), 5);
    EXPECT_TRUE(rowset.GetConfigFlag());
    std::vector<uint8_t> filter;
    rowset.GetTableFilterData(filter);
    EXPECT_EQ(filter, (std::vector<uint8_t>{'f', 'd'}));
    EXPECT_EQ(rowset.GetRowCount(), 5) << "at most the fetch limit";
    // A limit of -1 means none. Setting it has to discard the rows loaded under the limit of 5, or
    // the next count would stay at 5.
    rowset.SetFetchLimit(-1);
    EXPECT_EQ(rowset.GetFetchLimit(), -1);
    EXPECT_EQ(rowset.GetRowCount(), 60) << "the source is loaded again without the limit";
}

TEST_F(TableDataSourceKvaTest, ANewRowTakesTheServersAutomaticValues) {
    constexpr double kOrders = 101;  // "Заказы": its field 1 is numbered by kva's sequence
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(kOrders));
    ASSERT_EQ(LoadOnly(bytes), "");
    ASSERT_TRUE(Source(2).HasDefaults());
    Activate();
    kiv::IDbRowset& rowset = Rowset(2);
    ASSERT_GT(rowset.GetRowCount(), 0);
    kiv::IDbRow* row = nullptr;
    // An existing row stands in for a new one: it is the second argument of InitNewRow, 1 or 0,
    // that says whether the row counts as new.
    ASSERT_TRUE(rowset.GetRow(0, &row, nullptr));
    // A row's values are addressed by position, not by field number, so the number has to be
    // translated first.
    const int32_t number = row->IndexOfField(1);
    double before = 0, after = 0;
    bool isNull = true;
    row->GetDouble(number, before, isNull);
    // The row takes values only inside a transaction.
    dm->StartTransaction(nullptr);
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Source(2).InitNewRow(row, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    row->GetDouble(number, after, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_NE(after, before) << "the sequence's next number";
    double again = 0;
    EXPECT_TRUE(Source(2).InitNewRow(row, 1, &error));
    row->GetDouble(number, again, isNull);
    // Greater, not greater by exactly one, because the sequence belongs to the server and other
    // users of it may take numbers in between.
    EXPECT_GT(again, after) << "each new row takes the next one";
    // With 0 the call still succeeds but has to leave the number alone; taking a new one would
    // renumber a stored row.
    EXPECT_TRUE(Source(2).InitNewRow(row, 0, &error));
    double unchanged = 0;
    row->GetDouble(number, unchanged, isNull);
    EXPECT_EQ(unchanged, again) << "an existing row asks for nothing";
    row->Release();
}

TEST_F(TableDataSourceKvaTest, ANewDetailRowTakesItsMastersRowByTheRelation) {
    ASSERT_EQ(LoadDepartmentsAndStaff(5), "");
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 10);
    master.SetCurrentRow(3, nullptr);
    ASSERT_GT(detail.GetRowCount(), 0);
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(detail.GetRow(0, &row, nullptr));
    const int32_t department = row->IndexOfField(2);
    dm->StartTransaction(nullptr);
    // The row comes from the detail, so it already holds its master's id. Overwriting it with 9
    // first makes sure that the id found afterwards was written by InitNewRow and wasn't there all
    // along.
    ASSERT_TRUE(row->SetDouble(department, 9));
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Source(3).InitNewRow(row, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    double value = 0;
    bool isNull = true;
    row->GetDouble(department, value, isNull);
    kiv::TRowInfo info;
    master.GetCurrentRowInfo(info);
    EXPECT_EQ(value, info.id) << "relation 5 gives field 2 the department's id";
    row->Release();
}

TEST_F(TableDataSourceKvaTest, KeyRelationsSplitTheRowsOfEveryDepartmentOnTheClient) {
    Bytes settings;
    // No link kind is given, so the server isn't asked to select by department. The staff are
    // loaded whole and divided by the key relations, which is what LocalRelations reports.
    Element(settings, 33, Int32(1));
    Element(settings, 38, {});
    // The staff's field 2 (the department) equals the master's row id.
    Element(settings, 202, Stream().Int(1, 2).Int(2, 2).Int(3, -1).Bytes());
    ASSERT_EQ(LoadOnly(DepartmentsAndStaff(departments, staff, settings)), "");
    EXPECT_TRUE(Source(3).LocalRelations());
    Activate();
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    // Property 5 of a rowset tells its host that the rows are split on the client.
    EXPECT_TRUE(detail.GetProperty(5));
    EXPECT_FALSE(master.GetProperty(5)) << "the departments have no relations of their own";
    ASSERT_EQ(master.GetRowCount(), 10);
    // The bound below is at most one more, not exactly one, since the staff may already have been
    // loaded by the time this count is taken.
    const int before = CountingTable::sent;
    for (const int32_t index : {0, 3, 7}) {
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        EXPECT_EQ(Ids(detail), StaffOf(info.id))
            << index << " " << (Source(3).RefreshLog().empty() ? "" : Source(3).RefreshLog().front());
    }
    EXPECT_LE(CountingTable::sent, before + 1) << "one load serves every department";
    // A row's own key is its department's.
    kivnet::KeyRecord masterKey, rowKey;
    // KeyFromMasters builds the key from the master rows current at the moment of the call. The
    // master still stands on row 7, the last of the loop, so the key is compared with that of the
    // first staff row of the same department.
    Source(3).KeyRelations().KeyFromMasters(masterKey);
    kiv::TRowInfo info;
    master.GetCurrentRowInfo(info);
    ASSERT_TRUE(Source(3).RowKeyOf(StaffOf(info.id).front(), rowKey));
    EXPECT_EQ(rowKey, masterKey);
    EXPECT_FALSE(masterKey.IsEmpty());
    // Moving the master alone changes nothing in masterKey; it has to be computed again. rowKey
    // stays as it was, so the two must differ now.
    master.SetCurrentRow(1, nullptr);
    Source(3).KeyRelations().KeyFromMasters(masterKey);
    EXPECT_FALSE(rowKey == masterKey) << "another department, another key";
}

TEST_F(TableDataSourceKvaTest, TheSqlTextIsKvasStatementForTheLoad) {
    ASSERT_EQ(LoadDepartmentsAndStaff(1), "");
    kiv::IDbRowset& master = Rowset(2);
    ASSERT_EQ(master.GetRowCount(), 10);
    kiv::IError* error = nullptr;
    // The statement depends on a current master row, so the row is set before the text is asked
    // for. The staff's rowset is never read here: the text doesn't need a loaded cursor.
    master.SetCurrentRow(2, &error);
    adt::String text;
    Source(3).GetSqlRepresentation(0, -1, 0, text, &error);
    ASSERT_EQ(MessageOf(error), "");
    const std::string sql = text.c_str();
    EXPECT_NE(sql.find("SELECT"), std::string::npos) << sql;
    EXPECT_NE(sql.find("?"), std::string::npos) << "the master row is a placeholder, never a value: " << sql;
    EXPECT_EQ(sql.find("'3'"), std::string::npos) << sql;
}

// The departments (uid 2) and under them, linked by nothing but a parameter, the staff as a
// parameterized table (uid 3): its parameter 2 (the staff's field DEPT) takes the department's row
// id; with prefetch, the parameter carries the neighbouring departments' ids as well.
Bytes DepartmentsAndParameterizedStaff(double departments, double staff, const Bytes& prefetch) {
    // There is no element 21 here, so the source has no link to its master, and the loads carry 0
    // as link kind with neither a master table nor a master row. The marker 48 makes it a
    // parameterized table.
    Bytes settings;
    Element(settings, 48, {});
    // Read as for the search: tag 1 with 2 takes the value from a source, tag 2 is parameter 2,
    // tag 21 source 2, and tag 22 with -1 stands for the row id in place of a field number.
    Element(settings, 202, Stream().Int(1, 2).Int(2, 2).Int(21, 2).Int(22, -1).Bytes());
    if (!prefetch.empty()) Element(settings, 53, prefetch);
    return DepartmentsAndStaff(departments, staff, settings);
}

// The parameter block of parameter 2 holding the department ids, as the load sends it.
Bytes DeptParameter(const std::vector<double>& departments) {
    // The parameter's number is written once and followed by one tag 4 per id, so one department
    // and a whole window use the same form: {4} gives 1:2, 4:4 and {4, 5} gives 1:2, 4:4, 4:5. The
    // order of the ids is kept and matters to the comparison of bodies.
    Stream block;
    block.Int(1, 2);
    for (const double id : departments) block.Double(4, id);
    return block.Bytes();
}

TEST_F(TableDataSourceKvaTest, AParameterizedTableShowsTheRowsItsLinkedParameterSelects) {
    ASSERT_EQ(LoadOnly(DepartmentsAndParameterizedStaff(departments, staff, {})), "");
    ASSERT_NE(Source(3).ParamTable(), nullptr);
    Activate();
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 10);
    // The three rows are different departments, so each step has to send its own load, and back()
    // is the request of the row just visited.
    for (const int32_t index : {0, 4, 1}) {
        SCOPED_TRACE(index);
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        EXPECT_EQ(Ids(detail), StaffOf(info.id))
            << (Source(3).RefreshLog().empty() ? "" : Source(3).RefreshLog().front());
        ASSERT_FALSE(CountingTable::bodies.empty());
        EXPECT_EQ(CountingTable::commands.back(), 506u) << "the parameterized table's command";
        EXPECT_EQ(CountingTable::bodies.back(),
                  Elements({{45, {}}, {36, DeptParameter({info.id})}, {5, Double(staff)}, {3, Int32(0)}, {10, {}}}));
    }
}

TEST_F(TableDataSourceKvaTest, TheHostsValueOfAParameterizedTableSelectsTheRows) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(staff));
    Element(bytes, 48, {});
    // The map is empty, so no parameter is tied to a source. The value can come from the host
    // alone, through the table object.
    Element(bytes, 202, {});
    ASSERT_EQ(LoadOnly(bytes), "");
    kivnet::ParameterizedTable* table = Source(2).ParamTable();
    ASSERT_NE(table, nullptr);
    kiv::IError* error = nullptr;
    // Field 2 (the department) of the staff's own fields.
    ASSERT_TRUE(table->SetDouble(2, 4, false, &error)) << MessageOf(error);
    Activate();
    // The value was set before activation, so the first load already carries it. The body is the
    // same as for a linked parameter with department 4: the server can't tell where the value came
    // from.
    EXPECT_EQ(Ids(Rowset(2)), StaffOf(4)) << (Source(2).RefreshLog().empty() ? "" : Source(2).RefreshLog().front());
    ASSERT_FALSE(CountingTable::bodies.empty());
    EXPECT_EQ(CountingTable::bodies.back(),
              Elements({{45, {}}, {36, DeptParameter({4})}, {5, Double(staff)}, {3, Int32(0)}, {10, {}}}));
}

TEST_F(TableDataSourceKvaTest, APrefetchThroughTheParameterFillsTheNeighboursCursors) {
    Bytes prefetch;
    // Element 2 names the parameter that carries the neighbours' ids, where the prefetch by
    // relation names a field in element 1. Element 4 is the width of the window in both.
    Element(prefetch, 2, Int32(2));
    Element(prefetch, 4, Int32(3));
    struct Case {
        int32_t start;
        std::vector<int32_t> sent;  // the master rows whose department ids the parameter carries
    };
    for (const Case& c : {Case{4, {4, 5, 6, 7, 3, 2, 1}}, Case{0, {0, 1, 2, 3}}}) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(LoadOnly(DepartmentsAndParameterizedStaff(departments, staff, prefetch)), "");
        EXPECT_EQ(Source(3).PrefetchParam(), 2);
        Activate();
        kiv::IDbRowset& master = Rowset(2);
        kiv::IDbRowset& detail = Rowset(3);
        ASSERT_EQ(master.GetRowCount(), 10);
        std::vector<double> ids;
        // The ids are collected by index without moving the current row, so this loop doesn't make
        // the detail load before the count is taken.
        for (int32_t i = 0; i < 10; ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            master.GetRow(i, &row, &info);
            if (row) row->Release();
            ids.push_back(info.id);
        }
        master.SetCurrentRow(c.start, nullptr);
        const int before = CountingTable::sent;
        EXPECT_EQ(Ids(detail), StaffOf(ids[c.start]));
        ASSERT_EQ(CountingTable::sent, before + 1) << "one request for the department and its neighbours";
        // The current department first, then the following ones, then the ones before.
        std::vector<double> carried;
        // Turns row positions into ids in the order expected on the wire. Starting at row 4 that
        // is the ids of rows 4, 5, 6, 7 and then 3, 2, 1, the nearest first on each side; starting
        // at row 0 nothing comes before, which leaves 0, 1, 2, 3.
        for (const int32_t index : c.sent) carried.push_back(ids[index]);
        EXPECT_EQ(CountingTable::bodies.back(),
                  Elements({{45, {}}, {36, DeptParameter(carried)}, {5, Double(staff)}, {3, Int32(0)}, {10, {}}}));
        for (const int32_t index : c.sent) {
            master.SetCurrentRow(index, nullptr);
            EXPECT_EQ(Ids(detail), StaffOf(ids[index])) << index;
        }
        EXPECT_EQ(CountingTable::sent, before + 1) << "the neighbours' cursors were filled by that request";
        // Row 9 lies outside both windows, 1 to 7 and 0 to 3, so one step serves both cases.
        master.SetCurrentRow(9, nullptr);
        EXPECT_EQ(Ids(detail), StaffOf(ids[9]));
        EXPECT_EQ(CountingTable::sent, before + 2) << "a department beyond the window is loaded";
        ReleaseDatamodel();
    }
}

TEST_F(TableDataSourceKvaTest, ASearchSendsItsResolvedValuesAndATextMasterValueStopsThePrefetch) {
    Bytes prefetch;
    // This prefetch is complete, with a field, a parameter and a width, so it isn't skipped for
    // lack of a setting. What stops it is the master's value being a text.
    Element(prefetch, 1, Int32(1));
    Element(prefetch, 2, Int32(1));
    Element(prefetch, 4, Int32(3));
    for (const bool prefetching : {false, true}) {
        SCOPED_TRACE(prefetching);
        Bytes settings;
        Element(settings, 25, {});
        Element(settings, 151, Double(kva_->DemoValue("cursor-search")));
        Element(settings, 26, {});
        // Parameter 1 (the name, LIKE) takes field 1 (the name) of the master's current row; the
        // hire month (2) is stored as ignored.
        Element(settings, 202, Stream().Int(1, 2).Int(2, 1).Int(21, 2).Int(22, 1).Int(1, 0).Int(2, 2).Tag(26).Bytes());
        if (prefetching) Element(settings, 53, prefetch);
        // The staff are master and detail at once, so the name of the current row searches its own
        // table and should find that row alone.
        ASSERT_EQ(LoadOnly(DepartmentsAndStaff(staff, staff, settings)), "");
        Activate();
        kiv::IDbRowset& master = Rowset(2);
        kiv::IDbRowset& detail = Rowset(3);
        ASSERT_EQ(master.GetRowCount(), 60);
        // Rows 3 and 4 are neighbours: a working prefetch would have served row 4 with the request
        // of row 3, and the count for it would not have gone up.
        for (const int32_t index : {3, 4}) {
            master.SetCurrentRow(index, nullptr);
            kiv::TRowInfo info;
            master.GetCurrentRowInfo(info);
            const int before = CountingTable::sent;
            EXPECT_EQ(Ids(detail), std::vector<double>{info.id});
            ASSERT_EQ(CountingTable::sent, before + 1) << "each name is loaded on its own";
            // The name as the row holds it (1251), then the ignored hire month.
            const std::string utf8 = (static_cast<int>(info.id) % 3 == 0 ? "Иванов " : "Петров ") +
                                     std::to_string(static_cast<int>(info.id));
            adt::String name;
            adt::Utf8StringToCp1251(adt::String(utf8.c_str()), name);
            // Each parameter starts with its number in tag 1. The text follows in tag 6, while the
            // ignored parameter has the bare tag 7 and no value. It is still sent, so the server
            // hears of both parameters. Both rounds of the outer loop expect the same body, with
            // and without the prefetch setting.
            const Bytes values = Stream().Int(1, 1).Text(6, name.c_str()).Int(1, 2).Tag(7).Bytes();
            EXPECT_EQ(CountingTable::bodies.back(), Elements({{14, values},
                                                              {31, Double(kva_->DemoValue("cursor-search"))},
                                                              {5, Double(staff)},
                                                              {3, Int32(0)},
                                                              {10, {}}}));
        }
        ReleaseDatamodel();
    }
}

// A cache of the source's own: a new cache and number once, and nothing more after that; the
// source's keys differ from those of the table's other source.
TEST_F(TableDataSourceKvaTest, AnIsolatedSourceHasACacheAndKeysOfItsOwn) {
    ASSERT_EQ(LoadDepartmentsAndStaff(1), "");
    ASSERT_EQ(Rowset(2).GetRowCount(), 10);
    EXPECT_EQ(Ids(Rowset(3)), StaffOf(1));
    kivnet::TableDataSource& staffSource = Source(3);
    kivnet::RowsCache* shared = staffSource.GetRowsCache();
    const uint32_t number = staffSource.UniqueNumber();
    kivnet::CursorKey before;
    // The key is taken before the isolation for the comparison below. Nothing else about the
    // source changes in between, so any difference comes from its new unique number.
    ASSERT_TRUE(staffSource.MakeCursorKey(before));
    // The return value says whether the cache was private already, so false is the result of the
    // call that did the work.
    EXPECT_FALSE(staffSource.IsolateCache()) << "a new cache was made";
    kivnet::RowsCache* own = staffSource.GetRowsCache();
    EXPECT_NE(own, shared);
    EXPECT_TRUE(own->IsPrivate());
    EXPECT_NE(staffSource.UniqueNumber(), number);
    EXPECT_NE(staffSource.UniqueNumber(), 0u);
    kivnet::CursorKey after;
    ASSERT_TRUE(staffSource.MakeCursorKey(after));
    EXPECT_FALSE(after.Equals(before));
    const uint32_t isolated = staffSource.UniqueNumber();
    // Repeated calls must not change anything: another number would give the source other cursor
    // keys and part it from the cursors it has already loaded.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(staffSource.IsolateCache()) << "already private";
        EXPECT_EQ(staffSource.UniqueNumber(), isolated) << "no new number";
        EXPECT_EQ(staffSource.GetRowsCache(), own);
    }
}

// The storage's records go when the stamp changes, and stay while it does not.
TEST_F(TableDataSourceKvaTest, AChangedContentStampClearsTheStoredRecords) {
    ASSERT_EQ(LoadDepartmentsAndStaff(1), "");
    kiv::IDbRowset& master = Rowset(2);
    ASSERT_EQ(master.GetRowCount(), 10);
    kivnet::TableDataSource& source = Source(2);
    // Taken from the source's cache once and used to the end of the test, so clearing must empty
    // this storage and not put another in its place.
    kivnet::RecordContentStorage& storage = *source.GetRowsCache()->Storage();
    kiv::TRowInfo info;
    master.GetCurrentRowInfo(info);
    // Loading and checking are wrapped because the test needs the record present twice, before
    // each of the two comparisons. An ASSERT that fails in here leaves just the lambda; the test
    // itself goes on.
    auto load = [&] {
        kiv::IError* error = nullptr;
        EXPECT_TRUE(storage.LoadRecords({info.id}, kivnet::RecordRequester{}, &error)) << MessageOf(error);
        ASSERT_TRUE(storage.IsRecordContentLoaded(info.id));
    };
    load();
    kivnet::TableDataSource::StampSource stamp{2, 0, 0, {}};
    const double value = 45000.5;
    // The stamp is kept as eight raw bytes. The same bits are read back as an int64_t further
    // down, so the storage compares bit patterns and never converts 45000.5 into a whole number.
    std::memcpy(stamp.value, &value, 8);
    source.SetStamp(stamp);
    // kva's tables all carry the metadata flag that also asks for deletion checks; a table without
    // it is the one case where a stamp changes nothing.
    source.SetUsesContentStamp(false);
    // The new stamp is already set at this point, so if the records stay, that is due to the
    // switched-off flag and not to an unchanged stamp.
    source.UpdateContentStamp();
    EXPECT_TRUE(storage.IsRecordContentLoaded(info.id)) << "a table without content stamps keeps its records";
    source.SetUsesContentStamp(true);
    source.UpdateContentStamp();
    EXPECT_FALSE(storage.IsRecordContentLoaded(info.id)) << "a new stamp";
    EXPECT_TRUE(storage.StampSet());
    int64_t expected = 0;
    std::memcpy(&expected, &value, 8);
    EXPECT_EQ(storage.ContentStamp(), expected);
    // The record was cleared by the changed stamp, so it has to be loaded again before the second
    // update can show that an equal stamp leaves it in place.
    load();
    source.UpdateContentStamp();
    EXPECT_TRUE(storage.IsRecordContentLoaded(info.id)) << "the same stamp";
}

// The cursor lists of an isolated source's unique number go with its caches; the other sources'
// lists stay.
TEST_F(TableDataSourceKvaTest, ReleasingTheCachesRemovesTheListsOfTheUniqueNumber) {
    ASSERT_EQ(LoadDepartmentsAndStaff(1), "");
    ASSERT_EQ(Rowset(2).GetRowCount(), 10);
    kivnet::TableDataSource& staffSource = Source(3);
    EXPECT_FALSE(staffSource.IsolateCache());
    // The isolation changed the source's keys, so it is opened again to get a cursor under its new
    // unique number. That cursor is what the releases below act on.
    staffSource.Open();
    // Its rows are the client's own now: the load completes without a request.
    EXPECT_EQ(Rowset(3).GetRowCount(), 0);
    ASSERT_NE(staffSource.GetCurrentCachedCursor(), nullptr);
    kivnet::CachedCursorManager* manager = dm->GetRootSharedData().cursors.get();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(staffSource.CursorList(), nullptr);
    // The pointer is kept for comparison after the release: the departments share the same
    // manager, and their list must still be the same object.
    kivnet::CachedCursorList* departmentsList = Source(2).CursorList();
    staffSource.ReleaseUniqueCursors(manager, nullptr);
    EXPECT_NE(staffSource.CursorList(), nullptr) << "the unique cursors are cleared, the list stays";
    // The two steps go from the inside out: the first call empties the list of the unique number,
    // this one takes the list itself away.
    staffSource.ReleaseCaches(manager);
    EXPECT_EQ(staffSource.CursorList(), nullptr);
    EXPECT_EQ(Source(2).CursorList(), departmentsList);
    EXPECT_EQ(Ids(Rowset(2)).size(), 10u);
}

// With the session's server-trace flag on, a query's load brings its statements as 9002 markers of
// the request inspector: each marker's context is the one kva's 542 lists for the same statement,
// and the server-log line still arrives.
TEST_F(TableDataSourceKvaTest, ATracedLoadBringsItsStatementsAsServerLabels) {
    const double query = kva_->DemoValue("cursor-query");
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(kva_->DemoValue("cursor-staff")));
    Element(bytes, 43, Int32(49));
    Element(bytes, 25, {});
    Element(bytes, 151, Double(query));
    Bytes map = Stream().Int(1, 0).Int(2, 1).Bytes();
    const Bytes parameter = Stream().Int(10, 3).Bytes();
    map.insert(map.end(), parameter.begin(), parameter.end());
    Element(bytes, 26, {});
    Element(bytes, 202, map);
    // Clearing the inspector first means that the markers read from the snapshot belong to this
    // test. The server log isn't cleared, so its count is compared with the value noted
    // beforehand.
    kivnet::TheRequestInspector().Clear();
    const int32_t logged = kivnet::ServerLogRecords().Count();
    // The session's observers take the server's labels, as in a running client.
    kivnet::RequestMonitor* monitor = kivnet::CurrentRequestMonitor();
    kivnet::SetRequestMonitor(&kivnet::TheRequestObservers());
    // The flag goes on before the datamodel is loaded and off once the rows are there, so that the
    // traced load falls in between and later requests, the 542 among them, aren't traced.
    kivnet::SetServerTraceRequested(true);
    ASSERT_EQ(LoadOnly(bytes), "");
    Activate();
    const size_t rows = Ids(Rowset(2)).size();
    kivnet::SetServerTraceRequested(false);
    kivnet::SetRequestMonitor(monitor);
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(kivnet::ServerLogRecords().Count(), logged + 1) << "the server-log line";

    // Snapshot returns a reference that the caller owns; Attach takes it over without adding
    // another, so the pointer's destructor is the one release needed.
    auto snapshot = kiv::ComPtr<kiv::IRequestInspector>::Attach(kivnet::TheRequestInspector().Snapshot());
    std::vector<TracedContext> labels;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < snapshot->GetReadyCount(); ++i) {
        kiv::TRequestInspecting r;
        snapshot->GetReady(i, r);
        // The inspector holds ordinary requests as well; those are passed over, since their
        // parameters aren't a context and a text.
        if (r.id != kivnet::RequestInspector::kServerTraceId) continue;
        std::vector<uint8_t> params;
        ASSERT_TRUE(snapshot->GetParams(r.requestNo, params));
        const std::string data(params.begin(), params.end());
        // The namespace is written out because the ItemOf for byte bodies above hides the one for
        // strings: an unqualified name would be found in the unnamed namespace first and the
        // search would end there.
        const std::optional<std::string> context = kivtest::ItemOf(data, 1), text = kivtest::ItemOf(data, 2);
        ASSERT_TRUE(context && text);
        labels.push_back(ReadTracedContext(*context));
        texts.push_back(kivnet::Utf8FromCompactText(*text));
    }
    // Without this the comparisons below would pass over an empty list, and labels[0] needs at
    // least one element.
    ASSERT_FALSE(labels.empty()) << "no server labels";

    // kva's list of the statements of that request, asked over the same connection.
    PlainRequest ask(542);
    Stream body;
    body.Int(1, labels[0].requestNo);
    // The bytes are held in a named variable because SetBody is given a pointer and a length; a
    // temporary would be gone before the request is executed.
    const std::vector<uint8_t> bodyBytes = body.Bytes();
    ask.SetBody(bodyBytes.data(), static_cast<uint32_t>(bodyBytes.size()));
    kiv::IError* error = nullptr;
    ASSERT_TRUE(ask.Execute(&error, true)) << TakeError(error);
    std::vector<uint8_t> reply;
    ask.CopyResultBytes(reply);
    std::vector<TracedContext> records;
    std::vector<std::string> sql;
    for (const auto& [tag, record] : ItemsOf(std::string(reply.begin(), reply.end()))) {
        // In each record of the reply element 2 is the context and element 3 the statement's text.
        // The two lists are filled in step, so an index into records is also the index of its text
        // in sql.
        records.push_back(ReadTracedContext(*kivtest::ItemOf(record, 2)));
        sql.push_back(kivnet::Utf8FromCompactText(*kivtest::ItemOf(record, 3)));
    }
    // Requests of the session's other connections may have the same number: each label is the
    // record of its own statement, found by its whole context (the statement's serial among it).
    for (size_t i = 0; i < labels.size(); ++i) {
        const auto found = std::find(records.begin(), records.end(), labels[i]);
        ASSERT_NE(found, records.end()) << texts[i];
        // The position found in records selects the text, so the label has to match the statement
        // of that very record and not just any statement in the list.
        EXPECT_EQ(texts[i], sql[static_cast<size_t>(found - records.begin())]);
        EXPECT_EQ(labels[i].requestType, 506);
        EXPECT_EQ(labels[i].nodeId, query);
        EXPECT_GE(labels[i].contexts, 2) << "the module, then the statement";
    }
}

}  // namespace
}  // namespace kivtest
