// Directory sources over kva's departments ("Подразделения") under its staff ("Сотрудники"): the
// record the staff row's department field names, the cursor two directory sources share, and the
// staff sorted on the server by the department's name through the directory path.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DirectoryDataSource;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDeptField = 2;  // the staff's reference to the departments
constexpr int32_t kNameField = 1;  // the departments' display field
constexpr int32_t kParamId = 40;   // the root's parameter

const char* const kDepartmentNames[10] = {"Бухгалтерия", "Отдел кадров", "Производство", "Касса", "Расчётный стол",
                                          "Подбор",      "Обучение",     "Цех 1",        "Цех 2", "Склад"};

// The host names the one node it is asked for, every other node nothing.
class NamingHost final : public Uncounted<kiv::IHostInfo> {
public:
    NamingHost(double node, std::string name) : node_(node), name_(std::move(name)) {}
    int32_t NeedLogout() noexcept override { return 0; }
    void ProfilerEnter(const char*) noexcept override {}
    void ProfilerLeave() noexcept override {}
    void SetCurrentThreadName(const char*) noexcept override {}
    uint32_t GetNodeName(double nodeId, char* buffer, uint32_t size) noexcept override {
        if (nodeId != node_) return 0;
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(name_.size()));
        std::memcpy(buffer, name_.data(), n);
        return n;
    }
    uint32_t GetParamValue(const char*, char*, uint32_t) noexcept override { return 0; }

private:
    double node_;
    std::string name_;
};

// Every row's content read, as a grid showing the rows reads it.
void ReadContents(kiv::IDbRowset& rowset, int32_t fieldId) {
    for (int32_t i = 0; i < rowset.GetRowCount(); ++i) {
        kiv::IDbRow* row = nullptr;
        ASSERT_TRUE(rowset.GetRow(i, &row, nullptr));
        double value = 0;
        bool isNull = true;
        row->GetDouble(row->IndexOfField(fieldId), value, isNull);
        row->Release();
    }
}

class DirectoryDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override { StartWithDirectories(); }
    void TearDown() override {
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        DatamodelKvaSuite::TearDown();
    }
    // The root with the integer parameter 40 and the staff (uid 3) under it, active.
    void LoadStaff() {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Element(bytes, 4, {});
        Element(bytes, 202, Stream().Pair(1, kParamId, 1).Text(16, "p").Bytes());
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(3));
        Element(bytes, 151, Double(staff));
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        ASSERT_EQ(MessageOf(error), "");
        dm->SetActive(true, &error);
        ASSERT_EQ(MessageOf(error), "");
    }
    kiv::IDbRowset& Keep(kiv::IDbRowset* rowset) {
        EXPECT_NE(rowset, nullptr);
        rowsets_.push_back(rowset);
        return *rowset;
    }
    // A directory over the departments under the staff by their department field.
    DirectoryDataSource& Directory(kiv::IDbRowset** rowset = nullptr, int32_t parentUid = 3,
                                   int32_t linkField = kDeptField) {
        kiv::IDbRowset* made = nullptr;
        kiv::IError* error = nullptr;
        dm->CreateDirectoryDataSource(departments, reinterpret_cast<const void*>(static_cast<uintptr_t>(linkField)),
                                      parentUid, 0, &made, &error);
        EXPECT_EQ(MessageOf(error), "");
        Keep(made);
        if (rowset) *rowset = made;
        for (auto it = dm->DataSources().rbegin(); it != dm->DataSources().rend(); ++it)
            if (auto* directory = dynamic_cast<DirectoryDataSource*>(it->get())) return *directory;
        throw std::runtime_error("no directory source");
    }
    kiv::IDbRowset& StaffRowset() {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(3, &rowset);
        return Keep(rowset);
    }

    std::vector<kiv::IDbRowset*> rowsets_;
};

TEST_F(DirectoryDataSourceKvaTest, TheDirectoryShowsTheRecordOfTheCurrentRowsLink) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    kiv::IDbRowset* shown = nullptr;
    DirectoryDataSource& directory = Directory(&shown);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(directory.GetSourceType(), 3);
    EXPECT_EQ(directory.Master()->Uid(), 3);
    ASSERT_NE(directory.Inner(), nullptr);
    EXPECT_EQ(directory.GetLinkedSourceUid(), directory.Inner()->Uid());
    EXPECT_EQ(directory.Inner()->SortFieldList(), (kivnet::SortFields{{directory.Inner()->Uid(), kNameField, true}}))
        << "the choice list is sorted by the link's display field";
    for (const double staffRow : {1.0, 7.0, 15.0, 22.0}) {
        SCOPED_TRACE(staffRow);
        kiv::IError* error = nullptr;
        rows.SetCurrentRowByID(staffRow, &error);
        ASSERT_EQ(MessageOf(error), "");
        const int32_t department = DepartmentOf(staffRow);
        kivnet::CursorKey key;
        EXPECT_EQ(directory.MakeCursorKey(key), department != 0) << "an empty link field gives no key";
        const std::vector<double> expected =
            department ? std::vector<double>{static_cast<double>(department)} : std::vector<double>{};
        // The host's read brings the rowset up to date.
        EXPECT_EQ(shown->GetRowCount(), department ? 1 : 0);
        EXPECT_EQ(RowIds(directory), expected) << "the cursor of that one record";
    }
}

TEST_F(DirectoryDataSourceKvaTest, TwoDirectoriesOfOneRecordShareItsCursor) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    kiv::IError* error = nullptr;
    rows.SetCurrentRowByID(4, &error);
    ASSERT_EQ(MessageOf(error), "");
    kiv::IDbRowset* first = nullptr;
    kiv::IDbRowset* second = nullptr;
    DirectoryDataSource& one = Directory(&first);
    DirectoryDataSource& two = Directory(&second);
    EXPECT_EQ(first->GetRowCount(), 1);
    EXPECT_EQ(second->GetRowCount(), 1);
    ASSERT_EQ(RowIds(one), std::vector<double>{5});
    ASSERT_EQ(RowIds(two), std::vector<double>{5});
    EXPECT_NE(one.Rowset()->CursorId(), 0);
    EXPECT_EQ(one.Rowset()->CursorId(), two.Rowset()->CursorId());
}

TEST_F(DirectoryDataSourceKvaTest, TheStaffSortByTheDepartmentsNameThroughTheDirectory) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    DirectoryDataSource& directory = Directory();
    kivnet::DataSource& staffSource = *dm->FindDataSourceByUid(3);
    const kiv::TSortFieldInfo byName{directory.Uid(), kNameField, true};
    kiv::IError* error = nullptr;
    ASSERT_TRUE(staffSource.SetSort(&byName, 1, &error)) << MessageOf(error);
    const std::vector<double> ids = OrderedIds(rows);
    ASSERT_EQ(ids.size(), 60u);
    // Names in byte order, the staff without a department last (NULLs are the largest values).
    std::vector<std::string> names;
    for (const double id : ids) {
        const int32_t department = DepartmentOf(id);
        names.push_back(department ? kDepartmentNames[department - 1] : "\xFF");
    }
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(names[i - 1], names[i]) << "rows " << ids[i - 1] << " and " << ids[i];
    EXPECT_EQ(names.back(), "\xFF");
    EXPECT_NE(names.front(), names.back());
}

TEST_F(DirectoryDataSourceKvaTest, TheCaptionIsTheParentFieldsWithTheTablesName) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    DirectoryDataSource& directory = Directory();
    adt::String caption;
    directory.GetCaption(caption);
    EXPECT_EQ(caption.View(), "Подразделение") << "no host: the parent field's caption alone";
    // "x" and 200 two-byte letters: 254 bytes would split a letter, so "x" and 126 letters remain.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "Я";
    const struct {
        std::string name, expected;
    } cases[] = {{"Подразделения", "Подразделение[Подразделения]"},
                 {"x" + longName, "Подразделение[x" + longName.substr(0, 252) + "]"}};
    for (const auto& c : cases) {
        NamingHost host(departments, c.name);
        adt::SetHostInfo(&host);
        directory.GetCaption(caption);
        adt::SetHostInfo(nullptr);
        EXPECT_EQ(caption.View(), c.expected);
    }
}

// Under the root the link field is a parameter, whose changes refresh the directory.
TEST_F(DirectoryDataSourceKvaTest, ADirectoryUnderTheRootConsumesItsParameter) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    auto& root = static_cast<kivnet::RootDataSource&>(*dm->Root());
    DirectoryDataSource& underRoot = Directory(nullptr, -1, kParamId);
    DirectoryDataSource& underStaff = Directory();
    ASSERT_EQ(underRoot.Master(), dm->Root());
    EXPECT_TRUE(root.Consumes(underRoot, kParamId));
    EXPECT_FALSE(root.Consumes(underStaff, kDeptField)) << "a link field of a table is no parameter";
}

// What the client-side sort walks: from a directory's row to its parent's by the link field.
TEST_F(DirectoryDataSourceKvaTest, TheSortPartOfADirectoryLeadsToItsParent) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    DirectoryDataSource& directory = Directory();
    kivnet::DatamodelSortSources sources(*dm);
    kivnet::SortSource* part = sources.FindSortSource(directory.Uid());
    kivnet::SortSource* staffPart = sources.FindSortSource(3);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(staffPart, nullptr);
    EXPECT_TRUE(part->IsDirectorySource());
    EXPECT_EQ(part->MasterSource(), staffPart);
    EXPECT_EQ(part->MasterLinkFieldId(), kDeptField);
    EXPECT_EQ(staffPart->MasterSource(), nullptr) << "a table source is no step of a path";
    EXPECT_EQ(staffPart->MasterLinkFieldId(), 0);
}

TEST_F(DirectoryDataSourceKvaTest, ADirectoryIsNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    DirectoryDataSource& directory = Directory();
    kiv::IError* error = nullptr;
    EXPECT_FALSE(directory.ReplaceWith(*dm->FindDataSourceByUid(3), false, &error));
    EXPECT_EQ(MessageOf(error), "Ошибка замещения источника данных: замещаемый источник - справочник");
    void* out = nullptr;
    EXPECT_EQ(directory.QueryInterface(kiv::IDbDirectory::IID, &out), kiv::S_OK);
    ASSERT_NE(out, nullptr);
    auto* asDirectory = static_cast<kiv::IDbDirectory*>(out);
    int32_t field = 0;
    asDirectory->GetLinkFieldId(field);
    EXPECT_EQ(field, kDeptField);
    kiv::IDbRowset* parent = nullptr;
    asDirectory->GetParentRowset(&parent);
    EXPECT_EQ(parent, dm->FindDataSourceByUid(3)->RowsetInterface());
    if (parent) parent->Release();
    asDirectory->Release();
    out = nullptr;
    EXPECT_NE(directory.QueryInterface(kiv::IDbRowsetSorting::IID, &out), kiv::S_OK);
    EXPECT_NE(directory.QueryInterface(kiv::IRowLinking::IID, &out), kiv::S_OK);
}

// The record's content comes through the rows cache as soon as the host reads the row, before any
// cursor of the directory's table was loaded.
TEST_F(DirectoryDataSourceKvaTest, TheShownRecordsContentIsRead) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    kiv::IError* error = nullptr;
    rows.SetCurrentRowByID(2, &error);
    ASSERT_EQ(MessageOf(error), "");
    kiv::IDbRowset* shown = nullptr;
    DirectoryDataSource& directory = Directory(&shown);
    ASSERT_EQ(shown->GetRowCount(), 1);
    EXPECT_EQ(directory.Inner()->Rowset()->CursorId(), 0) << "the choice list is not loaded";
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(shown->GetRow(0, &row, nullptr));
    ASSERT_NE(row, nullptr);
    const int32_t column = row->IndexOfField(kNameField);
    std::string name;
    bool isNull = true;
    EXPECT_TRUE(row->GetText(column, name, isNull));
    adt::String utf8;
    adt::Cp1251StringToUtf8(adt::String(name.c_str()), utf8);
    EXPECT_EQ(utf8.View(), kDepartmentNames[DepartmentOf(2) - 1]);
    row->Release();
}

// The departments the staff rows around the current one name, which the directory's cache does not
// hold yet; none once every department is there.
TEST_F(DirectoryDataSourceKvaTest, ThePrefetchCandidatesAreTheUncachedRecordsAroundTheCurrentRow) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    DirectoryDataSource& directory = Directory();
    std::vector<double> staffIds = OrderedIds(rows);
    ASSERT_EQ(staffIds.size(), 60u);
    ASSERT_NO_FATAL_FAILURE(ReadContents(rows, kDeptField));
    kiv::IError* error = nullptr;
    rows.SetCurrentRow(30, &error);
    ASSERT_EQ(MessageOf(error), "");
    kivnet::RowsCache* cache = directory.GetRowsCache();
    ASSERT_NE(cache, nullptr);
    std::vector<double> ids;
    directory.GetRowIds(ids, 0);
    ASSERT_FALSE(ids.empty());
    EXPECT_LE(ids.size(), 60u);
    for (const double id : ids) {
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 10);
        EXPECT_FALSE(cache->IsRecordContentLoaded(id)) << id << " is cached already";
    }
    kiv::IDbRowset* choices = nullptr;
    directory.GetLinkedRowset(&choices);
    ASSERT_NE(choices, nullptr);
    Keep(choices);
    ASSERT_EQ(choices->GetRowCount(), 10);
    ASSERT_NO_FATAL_FAILURE(ReadContents(*choices, kNameField));
    directory.GetRowIds(ids, 0);
    EXPECT_TRUE(ids.empty()) << "every department is cached";
}

// The root's columns are its parameters: a directory under it shows the record its parameter
// names, after each change, and inside an update bracket only once the bracket ends.
TEST_F(DirectoryDataSourceKvaTest, ADirectoryUnderTheRootFollowsItsParameter) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    auto& root = static_cast<kivnet::RootDataSource&>(*dm->Root());
    kiv::IDbRowset* shown = nullptr;
    DirectoryDataSource& directory = Directory(&shown, -1, kParamId);
    EXPECT_EQ(shown->GetRowCount(), 0) << "the parameter has no value";
    kiv::IError* error = nullptr;
    ASSERT_TRUE(root.SetInteger(kParamId, 3, false, &error));
    EXPECT_EQ(shown->GetRowCount(), 1);
    EXPECT_EQ(RowIds(directory), std::vector<double>{3});
    root.BeginParamsUpdate();
    ASSERT_TRUE(root.SetInteger(kParamId, 5, false, &error));
    EXPECT_EQ(RowIds(directory), std::vector<double>{3}) << "nothing refreshed inside the bracket";
    root.EndParamsUpdate();
    EXPECT_EQ(shown->GetRowCount(), 1);
    EXPECT_EQ(RowIds(directory), std::vector<double>{5});
    ASSERT_TRUE(root.SetNull(kParamId, &error));
    EXPECT_EQ(shown->GetRowCount(), 0);
}

// A copy of a directory follows the same table and link field and starts with the same rows.
TEST_F(DirectoryDataSourceKvaTest, ACopyOfADirectoryTakesItsLinkAndRows) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    kiv::IError* error = nullptr;
    rows.SetCurrentRowByID(4, &error);
    ASSERT_EQ(MessageOf(error), "");
    kiv::IDbRowset* shown = nullptr;
    DirectoryDataSource& directory = Directory(&shown);
    ASSERT_EQ(shown->GetRowCount(), 1);
    EXPECT_FALSE(directory.IsCurrentCursorEmpty());
    std::unique_ptr<kivnet::DataSource> copy = directory.Clone();
    auto* copied = dynamic_cast<DirectoryDataSource*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->TableId(), departments);
    EXPECT_EQ(copied->LinkFieldId(), kDeptField);
    EXPECT_EQ(RowIds(*copied), RowIds(directory));
    EXPECT_NE(copied->Inner(), nullptr) << "a choice list of its own";
    EXPECT_NE(copied->Inner(), directory.Inner());
    rows.SetCurrentRowByID(15, &error);
    EXPECT_TRUE(directory.IsCurrentCursorEmpty()) << "a staff row without a department";
}

// A table source that counts its initialisations.
class CountedTable final : public kivnet::TableDataSource {
public:
    using TableDataSource::TableDataSource;
    void InitDataSource() override {
        ++initialised;
        TableDataSource::InitDataSource();
    }
    int initialised = 0;
};

// A directory read from a description makes its choice list while the datamodel initialises its
// sources: the list is initialised once, by the directory.
TEST_F(DirectoryDataSourceKvaTest, ADescribedDirectoryInitialisesItsChoiceListOnce) {
    kivnet::TheDataSourceKinds().table = [](Datamodel& datamodel, const kivnet::TableSourceArgs& args) {
        auto source = std::make_unique<CountedTable>(datamodel, args.variant == 1);
        source->SetTableId(args.tableId);
        return std::unique_ptr<kivnet::DataSource>(std::move(source));
    };
    Bytes bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(3));
    Element(bytes, 151, Double(staff));
    Kind(bytes, 4, 3);
    Element(bytes, 1, Int32(4));
    Element(bytes, 151, Double(departments));
    Element(bytes, 70, Int32(kDeptField));
    dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
    dm->SetFlags(Datamodel::kSynchronous);
    kiv::IError* error = nullptr;
    dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    ASSERT_EQ(MessageOf(error), "");
    auto* directory = dynamic_cast<DirectoryDataSource*>(dm->FindDataSourceByUid(4));
    ASSERT_NE(directory, nullptr);
    auto* inner = dynamic_cast<CountedTable*>(directory->Inner());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->initialised, 1);
    EXPECT_EQ(static_cast<CountedTable&>(*dm->FindDataSourceByUid(3)).initialised, 1);
}

// Statements run on kva's database beside it, as another client's committed change would leave
// it; false with the message reported when one fails.
bool RunOnKva(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    const bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    EXPECT_TRUE(done) << (message ? message : "") << sql;
    sqlite3_free(message);
    sqlite3_close(db);
    return done;
}

// The staff row's record came with the cursor and is forgotten (the storage cleared, as a changed
// content stamp clears it); meanwhile the row was deleted on kva. The record is asked again the way
// a source's current row is loaded, kva's answer leaves it out, and the record is known to be
// absent: the directory under the staff shows nothing (state 0, no rows) instead of waiting.
TEST_F(DirectoryDataSourceKvaTest, ARecordDeletedOnKvaIsAbsent) {
    ASSERT_NO_FATAL_FAILURE(LoadStaff());
    kiv::IDbRowset& rows = StaffRowset();
    kiv::IError* error = nullptr;
    rows.SetCurrentRowByID(12, &error);
    ASSERT_EQ(MessageOf(error), "");
    kiv::IDbRowset* shown = nullptr;
    DirectoryDataSource& directory = Directory(&shown);
    ASSERT_EQ(shown->GetRowCount(), 1) << "the host's read brings the rowset up to date";
    ASSERT_EQ(RowIds(directory), std::vector<double>{static_cast<double>(DepartmentOf(12))});

    const std::string table = "\"rows_" + std::to_string(static_cast<int64_t>(staff)) + "\"";
    ASSERT_TRUE(RunOnKva(kva_->Database(), "CREATE TABLE kiv_deleted AS SELECT * FROM " + table +
                                               " WHERE ID = 12; DELETE FROM " + table + " WHERE ID = 12"));
    kivnet::DataSource& staffSource = *dm->FindDataSourceByUid(3);
    kivnet::RowsCache* cache = staffSource.GetRowsCache();
    ASSERT_NE(cache, nullptr);
    cache->ClearStorage();
    ASSERT_NE(kivnet::TheDataSourceKinds().loadRowRecords, nullptr) << "the table source loads records";
    kivnet::TheDataSourceKinds().loadRowRecords(staffSource, {12});
    EXPECT_TRUE(cache->IsRecordAbsent(12));
    EXPECT_FALSE(cache->IsRecordContentLoaded(12));
    directory.OpenCursor();
    EXPECT_EQ(directory.State(), 0);
    EXPECT_TRUE(RowIds(directory).empty());
    EXPECT_EQ(shown->GetRowCount(), 0);
    EXPECT_TRUE(
        RunOnKva(kva_->Database(), "INSERT INTO " + table + " SELECT * FROM kiv_deleted; DROP TABLE kiv_deleted"));
}

}  // namespace
}  // namespace kivtest
