// Rows of one datamodel's source passed as a row list through the root of another datamodel over
// kva's staff ("Сотрудники") and departments ("Подразделения"): the source shows exactly the listed
// rows, with its dependants following the row made current.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kStaffUid = 2;
constexpr int32_t kDepartmentsUid = 3;
constexpr int32_t kDeptField = 2;  // the staff's reference to the departments

class RootDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        StartWithDirectories();
        ASSERT_NO_FATAL_FAILURE(dm = Load());
        ASSERT_NO_FATAL_FAILURE(other = Load());
    }
    void TearDown() override {
        for (kiv::IUnknown* held : held_) held->Release();
        if (other) other->Release();
        DatamodelKvaSuite::TearDown();
    }
    // The root with the staff (uid 2) and the departments (uid 3) beside them, active, both read.
    Datamodel* Load() {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        auto* made =
            new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        made->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        made->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        EXPECT_EQ(MessageOf(error), "");
        made->SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
        for (const int32_t uid : {kStaffUid, kDepartmentsUid}) EXPECT_GT(Rowset(*made, uid).GetRowCount(), 3);
        return made;
    }
    kiv::IDbRowset& Rowset(Datamodel& model, int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        model.GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        held_.push_back(rowset);
        return *rowset;
    }
    // A list of the rowset's own kind holding the ids given.
    kiv::IRowList& ListOf(kiv::IDbRowset& rowset, const std::vector<double>& ids) {
        kiv::IRowList* list = nullptr;
        rowset.CreateRowList(&list);
        EXPECT_NE(list, nullptr);
        held_.push_back(list);
        for (const double id : ids) list->Add(id);
        return *list;
    }
    kivnet::RootDataSource& Root() { return dynamic_cast<kivnet::RootDataSource&>(*dm->Root()); }
    kivnet::DataSource& Staff() { return *dm->FindDataSourceByUid(kStaffUid); }
    // Passed from this datamodel's staff to the other's source of the uid; the error's text.
    std::string Pass(kiv::IRowList* list, int32_t index, int32_t targetUid = kStaffUid) {
        kiv::IError* error = nullptr;
        Root().PassDataSourceTo(kStaffUid, other, targetUid, list, index, &error);
        return TakeError(error);
    }
    static int32_t CursorState(kivnet::DataSource& source) {
        kivnet::CachedCursor* cursor = source.GetCurrentCachedCursor();
        return cursor ? kivnet::CursorStateOf(*cursor) : -1;
    }

    std::vector<kiv::IUnknown*> held_;
    Datamodel* other = nullptr;
};

TEST_F(RootDataSourceKvaTest, TheSourceShowsExactlyTheListedRowsAndItsDependantsFollow) {
    kiv::IDbRowset* shown = nullptr;
    kiv::IError* error = nullptr;
    dm->CreateDirectoryDataSource(departments, reinterpret_cast<const void*>(static_cast<uintptr_t>(kDeptField)),
                                  kStaffUid, 0, &shown, &error);
    ASSERT_EQ(MessageOf(error), "");
    held_.push_back(shown);
    kiv::IDbRowset& staffHere = Rowset(*dm, kStaffUid);
    ASSERT_EQ(staffHere.GetCurrentIndex(), 0);
    const int32_t changes = Root().Params().changes;

    // Rows of the other datamodel's staff, not in the rowset's order.
    kiv::IRowList& list = ListOf(Rowset(*other, kStaffUid), {22, 7, 1});
    ASSERT_EQ(Pass(&list, 1), "");
    EXPECT_EQ(RowIds(Staff()), (std::vector<double>{22, 7, 1}));
    EXPECT_EQ(staffHere.GetRowCount(), 3);
    EXPECT_EQ(staffHere.GetCurrentIndex(), 1);
    EXPECT_EQ(Staff().Rowset()->CurrentRowId(), 7);
    EXPECT_EQ(CursorState(Staff()), kivnet::CachedCursor::COMPLETE);
    EXPECT_EQ(Staff().State(), 0) << "bound to the filled cursor";
    EXPECT_EQ(Root().Params().changes, changes + 1);
    ASSERT_EQ(shown->GetRowCount(), 1) << "the directory follows the row made current";
    kivnet::DataSource* directory = nullptr;
    for (const auto& source : dm->DataSources())
        if (dynamic_cast<kivnet::DirectoryDataSource*>(source.get())) directory = source.get();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(RowIds(*directory), (std::vector<double>{static_cast<double>(DepartmentOf(7))}));

    // The same index again: the rows change, the current index stays.
    kiv::IRowList& next = ListOf(Rowset(*other, kStaffUid), {3, 4});
    ASSERT_EQ(Pass(&next, 1), "");
    EXPECT_EQ(RowIds(Staff()), (std::vector<double>{3, 4}));
    EXPECT_EQ(Staff().Rowset()->CurrentRowId(), 4);
    ASSERT_EQ(shown->GetRowCount(), 1);
    EXPECT_EQ(RowIds(*directory), (std::vector<double>{static_cast<double>(DepartmentOf(4))}))
        << "refreshed with the new rows";
    EXPECT_GT(Rowset(*other, kStaffUid).GetRowCount(), 3) << "the other datamodel's staff keep their rows";
}

TEST_F(RootDataSourceKvaTest, AnEmptyListLeavesNoRowsAndACompleteCursor) {
    kiv::IRowList& empty = ListOf(Rowset(*other, kStaffUid), {});
    struct Case {
        const char* name;
        kiv::IRowList* list;
    };
    for (const Case& c : {Case{"an empty list", &empty}, Case{"no list", nullptr}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Pass(&ListOf(Rowset(*other, kStaffUid), {5}), 0), "");
        ASSERT_EQ(RowIds(Staff()), (std::vector<double>{5}));
        ASSERT_EQ(Pass(c.list, 0), "");
        EXPECT_TRUE(RowIds(Staff()).empty());
        EXPECT_EQ(Staff().Rowset()->CurrentRowId(), 0) << "no row to make current";
        EXPECT_EQ(CursorState(Staff()), kivnet::CachedCursor::COMPLETE);
    }
}

TEST_F(RootDataSourceKvaTest, ASourceOfAnotherTableIsRefusedAndNothingChanges) {
    const std::vector<double> before = RowIds(Staff());
    const int32_t changes = Root().Params().changes;
    kiv::IRowList& list = ListOf(Rowset(*other, kStaffUid), {1, 2});
    EXPECT_EQ(Pass(&list, 0, kDepartmentsUid),
              "Источники данных используемых при связи ссылаются на различные таблицы");
    EXPECT_EQ(RowIds(Staff()), before);
    EXPECT_EQ(Root().Params().changes, changes);
}

TEST_F(RootDataSourceKvaTest, RowsOfAnotherTableOrOfTheHostsListOnlyWhenTheRowsCacheKnowsThem) {
    constexpr double kNoStaffRow = 99999;
    // Two staff rows read, so that the rows cache holds their content.
    kiv::IDbRowset& staffHere = Rowset(*dm, kStaffUid);
    for (const double id : {2.0, 5.0}) {
        kiv::IDbRow* row = nullptr;
        ASSERT_TRUE(staffHere.GetRow(staffHere.IndexOf(id), &row, nullptr)) << id;
        row->Release();
    }
    ASSERT_TRUE(Staff().IsRowContentCached(2));
    ASSERT_FALSE(Staff().IsRowContentCached(kNoStaffRow));
    HostRowList hostList({5, kNoStaffRow});
    OwnKindRowList ownStaff({kNoStaffRow, 2}, staff);
    struct Case {
        const char* name;
        kiv::IRowList* list;
        std::vector<double> shown;
    };
    const Case cases[] = {
        {"a departments list", &ListOf(Rowset(*other, kDepartmentsUid), {2, kNoStaffRow, 5}), {2, 5}},
        {"the host's list", &hostList, {5}},
        {"a staff list: every row", &ownStaff, {kNoStaffRow, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Pass(c.list, 0), "");
        EXPECT_EQ(RowIds(Staff()), c.shown);
    }
}

}  // namespace
}  // namespace kivtest
