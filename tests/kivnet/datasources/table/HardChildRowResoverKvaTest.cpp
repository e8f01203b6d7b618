// The hard child-row resolver over kva's departments ("Подразделения") and their staff
// ("Сотрудники"): the registered master rows are really moved to before each row operation, once
// inside a positioning pair, and a master row that vanished appends nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/datasources/table/HardChildRowResover.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kDepartmentsUid = 2;
constexpr int32_t kStaffUid = 3;

class HardChildRowResoverKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        StartWithDirectories();
        kivnet::RegisterHardChildRowResover();
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, kDepartmentsUid);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        Element(bytes, 21, Int32(1));
        ASSERT_NO_FATAL_FAILURE(Activate(bytes));
        dm->GetRowset(kDepartmentsUid, &masterRows_);
        ASSERT_NE(masterRows_, nullptr);
        ASSERT_EQ(masterRows_->GetRowCount(), 10);
        dm->CreateHardChildRowResolver(kStaffUid, &resolver_);
        ASSERT_NE(resolver_, nullptr);
    }
    void TearDown() override {
        if (resolver_) resolver_->Release();
        if (masterRows_) masterRows_->Release();
        DatamodelKvaSuite::TearDown();
    }
    // The ids the resolver's detail rows have, read one by one.
    std::vector<double> ResolvedIds() {
        std::vector<double> ids;
        const int32_t count = resolver_->GetRowCount();
        for (int32_t i = 0; i < count; ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            if (resolver_->GetRow(i, &row, &info)) ids.push_back(info.id);
            if (row) row->Release();
        }
        return ids;
    }
    double MasterRowId() {
        kiv::TRowInfo info;
        masterRows_->GetCurrentRowInfo(info);
        return info.id;
    }

    kiv::IDbRowset* masterRows_ = nullptr;
    kiv::IHardChildRowResolver* resolver_ = nullptr;
};

TEST_F(HardChildRowResoverKvaTest, TheDetailShowsTheRowsOfTheRegisteredMasterRow) {
    for (const double department : {3.0, 8.0}) {
        SCOPED_TRACE(department);
        resolver_->ClearMasterRows();
        ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, department));
        EXPECT_EQ(ResolvedIds(), StaffOf(department));
        EXPECT_EQ(MasterRowId(), department) << "the master really moved";
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        const double wanted = StaffOf(department)[1];
        ASSERT_TRUE(resolver_->GetRowById(wanted, &row, &info));
        EXPECT_EQ(info.id, wanted);
        row->Release();
    }
}

TEST_F(HardChildRowResoverKvaTest, AMasterRegisteredTwiceKeepsItsFirstRow) {
    EXPECT_FALSE(resolver_->SetMasterRow(77, 1)) << "no source of that uid";
    ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, 4));
    ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, 6));
    EXPECT_EQ(ResolvedIds(), StaffOf(4));
    // -2 (the first source after the root, the departments) is taken each time.
    resolver_->ClearMasterRows();
    ASSERT_TRUE(resolver_->SetMasterRow(-2, 5));
    ASSERT_TRUE(resolver_->SetMasterRow(-2, 7));
    EXPECT_EQ(ResolvedIds(), StaffOf(5)) << "the pairs are moved from the last to the first";
}

TEST_F(HardChildRowResoverKvaTest, TheCurrentRowOfALoadedDetailWithoutOneIsTheFirst) {
    ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, 2));
    ASSERT_EQ(resolver_->GetRowCount(), static_cast<int32_t>(StaffOf(2).size()));
    dm->FindDataSourceByUid(kStaffUid)->Rowset()->SetCurrentRowIndex(-1);
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    ASSERT_TRUE(resolver_->GetCurrentRow(&row, &info));
    EXPECT_EQ(info.index, 0);
    EXPECT_EQ(info.id, StaffOf(2).front());
    row->Release();
}

TEST_F(HardChildRowResoverKvaTest, AVanishedMasterRowAppendsNothing) {
    kiv::IError* error = nullptr;
    dm->StartTransaction(&error);
    ASSERT_EQ(MessageOf(error), "");
    kivnet::SourceRowset& detail = *dm->FindDataSourceByUid(kStaffUid)->Rowset();
    struct Case {
        double masterRow;
        bool appends;
    };
    for (const Case& c : {Case{555, false}, Case{2, true}}) {
        SCOPED_TRACE(c.masterRow);
        resolver_->ClearMasterRows();
        ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, c.masterRow));
        const int32_t before = resolver_->GetRowCount();
        kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(this);
        kiv::TRowInfo info;
        info.id = 12;
        info.index = 3;
        info.flags = 1;
        resolver_->AppendRow(&row, info);
        EXPECT_EQ(row != nullptr, c.appends);
        if (row) row->Release();
        if (!c.appends) {
            EXPECT_EQ(info.id, 0);
            EXPECT_EQ(info.index, 0);
            EXPECT_EQ(info.flags, 0u);
            EXPECT_EQ(detail.RowCount(), before);
            continue;
        }
        EXPECT_NE(info.id, 0);
        EXPECT_EQ(detail.RowCount(), before + 1);
        EXPECT_EQ(detail.CurrentRowId(), info.id) << "the new row is made current";
    }
    dm->Rollback(&error);
    if (error) error->Release();
}

TEST_F(HardChildRowResoverKvaTest, InsideAPositioningPairAMasterMovedElsewhereStays) {
    ASSERT_TRUE(resolver_->SetMasterRow(kDepartmentsUid, 3));
    resolver_->BeginPositioning();
    EXPECT_EQ(MasterRowId(), 3);
    masterRows_->SetCurrentRow(masterRows_->IndexOf(9), nullptr);
    EXPECT_EQ(ResolvedIds(), StaffOf(9)) << "the master is not moved back inside the pair";
    EXPECT_EQ(MasterRowId(), 9);
    resolver_->EndPositioning();
    EXPECT_EQ(ResolvedIds(), StaffOf(3));
    EXPECT_EQ(MasterRowId(), 3) << "and never moved back after";
}

TEST_F(HardChildRowResoverKvaTest, WithoutAResolverTheChildRowIsNone) {
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(this);
    kiv::TRowInfo info;
    info.id = 4;
    resolver_->ResolveChildRow(nullptr, 0, &row, info, 0);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(resolver_->HasChildRows(nullptr, 0), 0);
    void* out = this;
    EXPECT_EQ(resolver_->QueryInterface(kiv::IParamList::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace kivtest
