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
#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/Datamodel.h"
#include "kivnet/datasources/DatamodelTree.h"
#include "kivnet/datasources/LoadCursorRowsRequest.h"
#include "kivnet/datasources/ServerSideTable.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/CursorKey.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using Bytes = std::vector<uint8_t>;

// The demo's staff rows of a department: row i belongs to department i % 10 + 1 unless i is a
// multiple of 15.
std::vector<double> StaffOf(double department) {
    std::vector<double> rows;
    for (int i = 1; i <= 60; ++i)
        if (i % 15 != 0 && i % 10 + 1 == static_cast<int>(department)) rows.push_back(i);
    return rows;
}

// The ids of a rowset handed out, read through its interface.
std::vector<double> Ids(kiv::IDbRowset& rowset) {
    std::vector<double> ids;
    const int32_t count = rowset.GetRowCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        if (rowset.GetRow(i, &row, &info)) ids.push_back(info.id);
        if (row) row->Release();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Counts the loads its sources send.
class CountingTable final : public kivnet::TableDataSource {
public:
    using TableDataSource::TableDataSource;
    static inline int sent = 0;

protected:
    void SendRequest(kivnet::CursorRowsRequest& request) override {
        ++sent;
        TableDataSource::SendRequest(request);
    }
};

class TableDataSourceKvaTest : public LiveKvaSuiteTest {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        adt::StartStaticObjects();
        InstallHostManagers();
        kivnet::TheDataSourceKinds() = {};
        kivnet::RegisterTableDataSource();
        kivnet::TheDataSourceKinds().table = [](Datamodel& datamodel, const kivnet::TableSourceArgs& args) {
            return std::unique_ptr<kivnet::DataSource>(new CountingTable(datamodel, args.variant == 1));
        };
        CountingTable::sent = 0;
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
    }
    void TearDown() override {
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        if (dm) dm->Release();
        kivnet::TheDataSourceKinds() = {};
        LiveKvaSuiteTest::TearDown();
        // A datamodel whose last loads were freed with the queues above goes now.
        kivnet::DatamodelTree::FreeDelayedDatamodels();
        EXPECT_TRUE(kivnet::DatamodelTree::Delayed().empty());
        unsetenv("XDG_CACHE_HOME");
    }
    // The root, the departments (uid 2) and the staff (uid 3) under them by the link given.
    std::string LoadDepartmentsAndStaff(int32_t link, const Bytes& prefetch = {}) {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, 2);
        Element(bytes, 1, Int32(3));
        Element(bytes, 151, Double(staff));
        Element(bytes, 21, Int32(link));
        if (!prefetch.empty()) Element(bytes, 53, prefetch);
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        const std::string message = MessageOf(error);
        dm->SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
        return message;
    }
    kiv::IDbRowset& Rowset(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        rowsets_.push_back(rowset);
        return *rowset;
    }
    // The description loaded, the datamodel not yet active.
    std::string LoadOnly(const Bytes& bytes, bool synchronous = true) {
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        if (synchronous) dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        return MessageOf(error);
    }
    void Activate() {
        kiv::IError* error = nullptr;
        dm->SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
    }
    kivnet::TableDataSource& Source(int32_t uid) {
        return dynamic_cast<kivnet::TableDataSource&>(*dm->FindDataSourceByUid(uid));
    }

    kiv::test::ScratchFolder cache_;
    Datamodel* dm = nullptr;
    std::vector<kiv::IDbRowset*> rowsets_;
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
        EXPECT_EQ(Source(3).LinkRelation() != nullptr, link == 5);
        for (const int32_t index : {0, 1, 4, 0}) {
            kiv::IError* error = nullptr;
            master.SetCurrentRow(index, &error);
            EXPECT_EQ(MessageOf(error), "");
            kiv::TRowInfo info;
            master.GetCurrentRowInfo(info);
            EXPECT_EQ(Ids(detail), StaffOf(info.id))
                << "department " << info.id << "\n"
                << (Source(3).RefreshLog().empty() ? std::string() : Source(3).RefreshLog().front());
        }
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        rowsets_.clear();
        dm->Release();
        dm = nullptr;
    }
}

// The staff by relation 5 with the prefetch of 3 departments on each side, by the staff's DEPT.
Bytes PrefetchByDept() {
    Bytes inner;
    Element(inner, 1, Int32(2));
    Element(inner, 4, Int32(3));
    return inner;
}

TEST_F(TableDataSourceKvaTest, OneRequestFillsTheCursorsOfTheNeighbouringDepartments) {
    struct Case {
        int32_t start;
        std::vector<int32_t> served;  // the master rows whose staff come without a request
    };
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
        master.SetCurrentRow(c.start == 4 ? 8 : 4, nullptr);
        EXPECT_EQ(Ids(detail).empty(), false);
        EXPECT_EQ(CountingTable::sent, before + 2) << "a department beyond the window is loaded";
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        rowsets_.clear();
        dm->Release();
        dm = nullptr;
    }
}

// kva announcing 5.2.133: the server before prefetch lists.
class TableDataSourceOldKvaTest : public TableDataSourceKvaTest {
protected:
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
    for (const int32_t index : {4, 5, 3}) {
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        EXPECT_EQ(Ids(detail), StaffOf(info.id)) << index;
    }
    EXPECT_EQ(CountingTable::sent, 4) << "the departments, then each department's staff on its own";
}

TEST_F(TableDataSourceKvaTest, AQueryAndACalculatedTableWithTheirParameter) {
    struct Case {
        const char* node;
        const char* table;
        int32_t kind;
        std::vector<uint8_t> parameter;  // the stored value of parameter 1
        std::vector<double> rows;
        const char* sqlRefusal;
    };
    std::vector<double> gradeThree;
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
        Element(bytes, 43, Int32(c.kind));
        Element(bytes, 25, {});
        Element(bytes, 151, Double(kva_->DemoValue(c.node)));
        Bytes map = Stream().Int(1, 0).Int(2, 1).Bytes();
        map.insert(map.end(), c.parameter.begin(), c.parameter.end());
        Element(bytes, 26, {});
        Element(bytes, 202, map);
        ASSERT_EQ(LoadOnly(bytes), "");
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
        EXPECT_EQ(text.IsEmpty(), *c.sqlRefusal != 0) << text.c_str();
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        rowsets_.clear();
        dm->Release();
        dm = nullptr;
    }
}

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
        EXPECT_EQ(Ids(detail), std::vector<double>{info.id})
            << (Source(3).RefreshLog().empty() ? "" : Source(3).RefreshLog().front())
            << (Source(3).GetCurrentCachedCursor() ? Source(3).GetCurrentCachedCursor()->error_text.c_str() : "none");
    }
}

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
        if (!c.disabled) {
            EXPECT_EQ(Rowset(2).GetRowCount(), 5);
        }
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        rowsets_.clear();
        dm->Release();
        dm = nullptr;
    }
}

TEST_F(TableDataSourceKvaTest, AReloadBringsTheCursorUpToDateWithoutDroppingItsRows) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(staff));
    ASSERT_EQ(LoadOnly(bytes, false), "");
    Activate();
    kiv::IDbRowset& rowset = Rowset(2);
    Source(2).WaitCurrentCursor(0, 0);
    ASSERT_EQ(Ids(rowset).size(), 60u);
    const int32_t cursor = Source(2).GetCursorId();
    const int before = CountingTable::sent;
    Source(2).ReloadCursor();
    EXPECT_EQ(CountingTable::sent, before + 1);
    EXPECT_EQ(Source(2).GetCursorId(), cursor) << "the same cursor, brought up to date";
    EXPECT_EQ(rowset.GetRowCount(), 60) << "its rows stay while the reload runs";
    Source(2).WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(rowset).size(), 60u);
}

TEST_F(TableDataSourceKvaTest, TheRowsetAnswersFromTheTableSourcesSettings) {
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(staff));
    Element(bytes, 31, Int32(5));
    Element(bytes, 51, {});
    Element(bytes, 42, {});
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
    ASSERT_TRUE(rowset.GetRow(0, &row, nullptr));
    const int32_t number = row->IndexOfField(1);
    double before = 0, after = 0;
    bool isNull = true;
    row->GetDouble(number, before, isNull);
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Source(2).AfterRowPosted(row, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    row->GetDouble(number, after, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_NE(after, before) << "the sequence's next number";
    double again = 0;
    EXPECT_TRUE(Source(2).AfterRowPosted(row, 1, &error));
    row->GetDouble(number, again, isNull);
    EXPECT_GT(again, after) << "each new row takes the next one";
    EXPECT_TRUE(Source(2).AfterRowPosted(row, 0, &error));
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
    row->SetDouble(department, 9);
    kiv::IError* error = nullptr;
    EXPECT_TRUE(Source(3).AfterRowPosted(row, 1, &error));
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
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Element(bytes, 151, Double(departments));
    Kind(bytes, 2, 2);
    Element(bytes, 1, Int32(3));
    Element(bytes, 151, Double(staff));
    Element(bytes, 33, Int32(1));
    Element(bytes, 38, {});
    // The staff's field 2 (the department) equals the master's row id.
    Element(bytes, 202, Stream().Int(1, 2).Int(2, 2).Int(3, -1).Bytes());
    ASSERT_EQ(LoadOnly(bytes), "");
    EXPECT_TRUE(Source(3).LocalRelations());
    Activate();
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& detail = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 10);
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
    Source(3).KeyRelations().KeyFromMasters(masterKey);
    kiv::TRowInfo info;
    master.GetCurrentRowInfo(info);
    ASSERT_TRUE(Source(3).RowKeyOf(StaffOf(info.id).front(), rowKey));
    EXPECT_EQ(rowKey, masterKey);
    EXPECT_FALSE(masterKey.IsEmpty());
    master.SetCurrentRow(1, nullptr);
    Source(3).KeyRelations().KeyFromMasters(masterKey);
    EXPECT_FALSE(rowKey == masterKey) << "another department, another key";
}

TEST_F(TableDataSourceKvaTest, TheSqlTextIsKvasStatementForTheLoad) {
    ASSERT_EQ(LoadDepartmentsAndStaff(1), "");
    kiv::IDbRowset& master = Rowset(2);
    ASSERT_EQ(master.GetRowCount(), 10);
    kiv::IError* error = nullptr;
    master.SetCurrentRow(2, &error);
    adt::String text;
    Source(3).GetSqlRepresentation(0, -1, 0, text, &error);
    ASSERT_EQ(MessageOf(error), "");
    const std::string sql = text.c_str();
    EXPECT_NE(sql.find("SELECT"), std::string::npos) << sql;
    EXPECT_NE(sql.find("?"), std::string::npos) << "the master row is a placeholder, never a value: " << sql;
    EXPECT_EQ(sql.find("'3'"), std::string::npos) << sql;
}

}  // namespace
}  // namespace kivtest
