// The root source's parameter rowset: one row while there are parameters, none without; the row's
// record follows the parameters' change counter; the row operations that would change the rows do
// nothing.
#include "kivnet/datasources/table/ParamRowset.h"

#include <gtest/gtest.h>

#include <string>

#include "ParamRootFixture.h"
#include "kivnet/datasources/datamodel/Datamodel.h"

namespace kivtest {
namespace {

using ParamRowsetTest = ParamRootTest;

kiv::IDbRowset& RowsetOf(kivnet::RootDataSource& root) { return *root.RowsetInterface(); }

TEST_F(ParamRowsetTest, WithoutParametersThereIsNoRow) {
    kivnet::RootDataSource& root = Loaded({});
    kiv::IDbRowset& rowset = RowsetOf(root);
    EXPECT_EQ(rowset.GetRowCount(), 0);
    EXPECT_EQ(rowset.GetCursorRowCount(), 0);
    kiv::TRowInfo info;
    rowset.GetCurrentRowInfo(info);
    EXPECT_EQ(info.index, -1);
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(&rowset);
    EXPECT_FALSE(rowset.GetCurrentRow(&row, &info));
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(rowset.TryGetRow(5, &row, nullptr), 2) << "final: no row will come";
    EXPECT_EQ(row, nullptr);
}

TEST_F(ParamRowsetTest, TheOneRowCarriesTheChangeCounterAsItsId) {
    kivnet::RootDataSource& root = Loaded({{1, 1, "Год"}, {2, 3, "Имя"}});
    kiv::IDbRowset& rowset = RowsetOf(root);
    ASSERT_EQ(rowset.GetRowCount(), 1);
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    ASSERT_TRUE(rowset.GetRow(7, &row, &info)) << "any index names the row";
    EXPECT_EQ(info.index, 0);
    EXPECT_EQ(info.id, double(root.Params().changes));
    double id = 0;
    row->GetID(id);
    EXPECT_EQ(id, info.id);
    kiv::IError* error = nullptr;
    ASSERT_TRUE(root.SetInteger(1, 2024, false, &error));
    EXPECT_EQ(rowset.GetCacheCount(), root.Params().changes);
    rowset.GetCurrentRowInfo(info);
    EXPECT_NE(info.id, id) << "a parameter change changes the row's id";
    kiv::IDbRow* again = nullptr;
    ASSERT_TRUE(rowset.GetRowForEdit(0, &again, &error));
    EXPECT_EQ(again, row) << "the same row each time";
    again->Release();
    row->Release();
}

TEST_F(ParamRowsetTest, TheRowsetIsReadOnlyAndAlwaysLoaded) {
    kivnet::RootDataSource& root = Loaded({{1, 1, "a"}});
    kiv::IDbRowset& rowset = RowsetOf(root);
    EXPECT_EQ(rowset.GetState(), 2);
    EXPECT_EQ(rowset.GetChangeNo(), 1);
    EXPECT_TRUE(rowset.IsReadOnly());
    EXPECT_TRUE(rowset.GetProperty(2));
    EXPECT_FALSE(rowset.GetProperty(7));
    EXPECT_EQ(rowset.GetCursorID(), 1);
    EXPECT_EQ(rowset.GetKeyCursorID(), 1);
    EXPECT_FALSE(rowset.IsFailed());
    EXPECT_FALSE(rowset.HasField(1));
    EXPECT_EQ(rowset.GetDatamodelID(), root.GetDatamodel().GetId());
    kiv::IDbRow* row = reinterpret_cast<kiv::IDbRow*>(&rowset);
    kiv::IError* error = nullptr;
    rowset.AppendRow(&row, nullptr, &error, 0, 0);
    EXPECT_EQ(row, nullptr);
    rowset.DeleteRow(0, &error);
    rowset.Refresh(0);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(rowset.GetRowCount(), 1) << "nothing appended or deleted";
    std::string text = "select";
    rowset.GetSqlText(0, 0, 0, text, 0);
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace kivtest
