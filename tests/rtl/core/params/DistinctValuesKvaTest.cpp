// The values of key rows read straight from kva's demo database through the real network library,
// logged in as "user": the order lines (table 107: 1 ORDER_REF → 101, 2 ITEM "Товар r", 3 QTY
// r % 5 + 1) and their orders (table 101: AMOUNT o × 10.25, no BIG when o % 7 = 3), the table
// descriptions read through the session.
#include <gtest/gtest.h>

#include <QVariant>
#include <string>
#include <utility>
#include <vector>

#include "../../../kiv/KvaSession.h"
#include "../../TableMetadataDouble.h"
#include "ParamsDoubles.h"
#include "rtl/core/params/DistinctValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/core/params/param_list.h"

namespace kiv {
namespace {

constexpr double kOrders = 101, kLines = 107;

using test::KernelOverSession;

class DistinctValuesAgainstKva : public test::KvaSuite {
protected:
    void SetUp() override {
        kernel->session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(kernel->session);
        kernel->session->CreateDataDirect(direct.Put());
        ASSERT_TRUE(direct);
        // "table_metadata" over the descriptions the session reads.
        TParametersList list(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
        for (double table : {kOrders, kLines}) {
            auto* metadata = new test::MetadataDouble;
            metadata->id = table;
            for (const TFieldDescriptor& f : list.LoadTablesInfo(table).Fields) metadata->fields[f.ID] = f;
            factory->tables[table] = metadata;
        }
    }
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    QVariant Values(const TTableFieldPath& association, const std::vector<double>& keys) {
        return GetPrimeKeyValue(kernel->session.Get(), factory.Get(), direct.Get(), nullptr, association, {}, keys);
    }

    ComPtr<KernelOverSession> kernel{new KernelOverSession};
    ComPtr<IDataDirect> direct;
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
};

TEST_F(DistinctValuesAgainstKva, EachKeyRowGetsItsOwnValueAndAMissingRowStaysUnassigned) {
    EXPECT_EQ(Values({{kLines, 3}}, {4, 7, 1000}).toList(), (QVariantList{QVariant(5), QVariant(3), QVariant()}));
    EXPECT_EQ(Values({{kLines, 3}}, {7, 4}).toList(), (QVariantList{QVariant(3), QVariant(5)})) << "the keys' order";
    EXPECT_EQ(Values({{kLines, 2}}, {4}), QVariant(QString::fromUtf8("Товар 4"))) << "one key row: the value";
    // Through the line's order: lines 3 and 10 belong to orders 2 and 5.
    EXPECT_EQ(Values({{kLines, 1}, {kOrders, 2}}, {3, 10}).toList(), (QVariantList{QVariant(20.5), QVariant(51.25)}));
    // Order 3 has no BIG, order 4 has one.
    const QVariantList big = Values({{kOrders, 12}}, {3, 4}).toList();
    ASSERT_EQ(big.size(), 2);
    EXPECT_TRUE(VarIsNull(big[0]));
    EXPECT_EQ(VarKind(big[1]), TVarKind::String);
}

TEST_F(DistinctValuesAgainstKva, APreparedRequestGoesToTheFirstTableAndEachRecordNamesItsRow) {
    TParamDistinctValues values;
    values.KeyRowID = {4, 7};
    ASSERT_TRUE(FillParamsForGetDistinctValues(kernel->session.Get(), factory.Get(), direct.Get(), values, nullptr,
                                               {{kLines, 1}, {kOrders, 2}}, {}));
    EXPECT_EQ(values.dbId, kLines) << "the request goes to the first step's table";
    EXPECT_FALSE(values.data.empty());

    // Lines 1 and 2 share order 1: one distinct AMOUNT, yet a record for each key row.
    ComPtr<IDataDirectFilter> filter;
    direct->CreateFilter(filter.Put());
    const TDataPathStep key{kLines, -1};
    for (double row : {2.0, 1.0}) filter->AddIdCondition(&key, 1, row, kKeyRowOperation);
    const TDataPathStep path[] = {{kLines, 1}, {kOrders, 2}};
    ComPtr<IValueList> list;
    ComPtr<IError> error;
    direct->GetDistinctValues(path, 2, filter.Get(), nullptr, list.Put(), error.Put());
    ASSERT_FALSE(error) << error->GetMessage();
    ASSERT_TRUE(list);
    std::vector<std::pair<double, double>> records;
    while (list->Next()) {
        double row = 0, amount = 0;
        list->GetTotal(row);
        list->GetFirstDouble(amount);
        records.emplace_back(row, amount);
    }
    EXPECT_EQ(records, (std::vector<std::pair<double, double>>{{1, 10.25}, {2, 10.25}}));
}

}  // namespace
}  // namespace kiv
