// Directory lookups over kva's demo: the departments ("Подразделения") that the staff's
// department field points to, and chained to it the departments' parent departments. One row asked
// loads the departments of the whole page of staff rows in one request; rows come in shells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/table/DirecoryRowLookup.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/rows/RowShell.h"

namespace kivtest {
namespace {

constexpr uint32_t kRecordContents = 30;
constexpr int32_t kStaffUid = 3;
constexpr int32_t kNameField = 1;
constexpr int32_t kDeptField = 2;    // the staff's reference to the departments
constexpr int32_t kParentField = 2;  // the departments' reference to their parent department

class DirecoryRowLookupKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start();
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        kivnet::RegisterDirecoryRowLookup();
        departments = kva_->DemoValue("cursor-departments");
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(kva_->DemoValue("cursor-staff")));
        Activate(bytes);
        // The staff rowset loaded, its current row the first.
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(kStaffUid, &rowset);
        ASSERT_NE(rowset, nullptr);
        ASSERT_GT(rowset->GetRowCount(), 0);
        rowset->Release();
    }
    void TearDown() override {
        for (kiv::ITableRowLookup* lookup : held_) lookup->Release();
        DatamodelKvaSuite::TearDown();
    }
    kiv::ITableRowLookup* Lookup(int32_t linkField, kiv::ITableRowLookup* parent = nullptr) {
        kiv::ITableRowLookup* lookup = nullptr;
        dm->CreateDirectoryRowLookup(kStaffUid, parent, linkField, nullptr, &lookup);
        if (lookup) held_.push_back(lookup);
        return lookup;
    }
    std::u16string Name(kiv::IDbRow& row) {
        std::u16string name;
        bool isNull = true;
        row.GetWideString(row.IndexOfField(kNameField), name, isNull);
        return name;
    }

    double departments = 0;
    std::vector<kiv::ITableRowLookup*> held_;
};

// One department asked loads every department the page of staff rows references, in one request;
// the rows come in shells and the directory's table source is registered with the datamodel.
TEST_F(DirecoryRowLookupKvaTest, OneRowLoadsTheDirectoryRowsOfThePage) {
    EXPECT_EQ(dm->FindTableDataSource(departments), nullptr);
    kiv::ITableRowLookup* lookup = Lookup(kDeptField);
    ASSERT_NE(lookup, nullptr);
    kivnet::DataSource* directory = dm->FindTableDataSource(departments);
    ASSERT_NE(directory, nullptr);
    CommandCount loads(kRecordContents);
    {
        LookupAnswer first = Ask(*lookup, 3);
        ASSERT_NE(first.row, nullptr);
        EXPECT_EQ(first.error, "");
        EXPECT_EQ(Name(*first.row), u"Производство");
        EXPECT_NE(dynamic_cast<kivnet::RowShell*>(first.row), nullptr);
    }
    EXPECT_EQ(loads.Count(), 1);
    // The staff reference every department: all of them came with the first request.
    for (double id = 1; id <= 10; ++id) {
        EXPECT_TRUE(directory->GetRowsCache()->IsRecordContentLoaded(id)) << id;
        LookupAnswer row = Ask(*lookup, id);
        EXPECT_EQ(row.Id(), id);
    }
    EXPECT_EQ(loads.Count(), 1);
    kiv::IDbRowsetMetadata* metadata = nullptr;
    lookup->GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr);
    double referenced = 0;
    int32_t parentColumn = -1;
    metadata->IndexOfFieldID(kParentField, parentColumn);
    metadata->GetReferenceTableID(parentColumn, referenced);
    EXPECT_EQ(referenced, departments);
    metadata->Release();
}

// Unknown rows: refused by GetRow, nil without an error by TryGetRow; after Close every answer is
// nil without an error and the metadata is gone.
TEST_F(DirecoryRowLookupKvaTest, UnknownRowsAndClose) {
    kiv::ITableRowLookup* lookup = Lookup(kDeptField);
    ASSERT_NE(lookup, nullptr);
    LookupAnswer unknown = Ask(*lookup, 987654);
    EXPECT_EQ(unknown.row, nullptr);
    EXPECT_EQ(unknown.error, "Запись не найдена");
    LookupAnswer tried = Ask(*lookup, 987654, false);
    EXPECT_EQ(tried.row, nullptr);
    EXPECT_EQ(tried.error, "");
    lookup->Close();
    for (bool strict : {true, false}) {
        LookupAnswer closed = Ask(*lookup, 3, strict);
        EXPECT_EQ(closed.row, nullptr);
        EXPECT_EQ(closed.error, "");
    }
    kiv::IDbRowsetMetadata* metadata = nullptr;
    lookup->GetMetadata(&metadata);
    EXPECT_EQ(metadata, nullptr);
}

// A field that is no reference (the name) or no field at all gives no lookup from the datamodel;
// made directly, such a lookup answers nil without an error.
TEST_F(DirecoryRowLookupKvaTest, ANonReferenceFieldGivesNoRows) {
    for (int32_t field : {kNameField, 99}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Lookup(field), nullptr);
        auto* direct = new kivnet::DirecoryRowLookup(dm->FindDataSourceByUid(kStaffUid), nullptr, field, {});
        EXPECT_FALSE(direct->Ready());
        LookupAnswer row = Ask(*direct, 3);
        EXPECT_EQ(row.row, nullptr);
        EXPECT_EQ(row.error, "");
        direct->Release();
    }
    EXPECT_EQ(dm->FindTableDataSource(departments), nullptr);
}

// Chained to the staff's lookup, the departments' parent field reads the parents of the parent's
// page: the parents of the departments the staff reference.
TEST_F(DirecoryRowLookupKvaTest, AChainedLookupReadsTheParentsPage) {
    kiv::ITableRowLookup* parent = Lookup(kDeptField);
    ASSERT_NE(parent, nullptr);
    kiv::ITableRowLookup* chained = Lookup(kParentField, parent);
    ASSERT_NE(chained, nullptr);
    CommandCount loads(kRecordContents);
    LookupAnswer row = Ask(*chained, 2);
    ASSERT_NE(row.row, nullptr);
    EXPECT_EQ(Name(*row.row), u"Отдел кадров");
    // The parent's page and then the chained page: the departments and their parents (1-3).
    EXPECT_LE(loads.Count(), 2);
    kivnet::RowsCache* cache = dm->FindTableDataSource(departments)->GetRowsCache();
    for (double id = 1; id <= 10; ++id) EXPECT_TRUE(cache->IsRecordContentLoaded(id)) << id;
}

}  // namespace
}  // namespace kivtest
