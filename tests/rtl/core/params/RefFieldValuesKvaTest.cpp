// Display values of kva's demo rows read through the session's row lookups, logged in as "user":
// the orders (table 101: 1 NUM r, 2 AMOUNT r × 10.25, 3 NOTE "Заказ №r", 4 CREATED 46000 + r,
// 6 CURRENCY r % 20 + 1 → 301 showing 2, 7 PAID r % 2), the currencies (table 301: 2 NAME, 3 RATE
// 1 + 2.5 × (r − 1); 5 "Юань", 20 "Австралийский доллар") and the order lines (table 107: 1 ORDER_REF
// (r + 1) / 2 → 101 showing 1); the table descriptions read through the session.
#include <gtest/gtest.h>

#include <QVariant>
#include <vector>

#include "../../../kiv/KvaSession.h"
#include "../../TableMetadataDouble.h"
#include "ParamsDoubles.h"
#include "rtl/core/params/DistinctValues.h"
#include "rtl/core/params/RefFieldValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/core/params/param_list.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

// Table ids are doubles here because the lookups and the metadata take them as doubles.
constexpr double kOrders = 101, kLines = 107, kCurrencies = 301;

QVariant Text(const char* utf8) { return QVariant(QString::fromUtf8(utf8)); }

class RefFieldValuesAgainstKva : public test::KvaSuite {
protected:
    // The session has to be in the kernel before the list is built, since the list reads the table
    // descriptions through it. Each description is copied field by field into a metadata double,
    // so the tests see the field types and directory links that kva itself reports.
    void SetUp() override {
        kernel->session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(kernel->session);
        TParametersList list(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
        for (double table : {kOrders, kLines, kCurrencies}) {
            auto* metadata = new test::MetadataDouble;
            metadata->id = table;
            for (const TFieldDescriptor& f : list.LoadTablesInfo(table).Fields) metadata->fields[f.ID] = f;
            factory->tables[table] = metadata;
        }
        // The cast to ITableFactory picks the base through which the double becomes an IUnknown.
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
    }
    // gtest runs TearDown even after a failed assertion in SetUp, so the session can still be null
    // here.
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    IKivoraSession* Session() { return kernel->session.Get(); }

    ComPtr<test::KernelWithConsts> kernel{new test::KernelWithConsts};
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
};

// Order 4 gives 4 × 10.25 = 41.0, the date 46004, currency 4 % 20 + 1 = 5 and paid 4 % 2 = 0.
// Order 987654 does not exist and must leave its own element unassigned without shortening the
// list.
TEST_F(RefFieldValuesAgainstKva, FieldsOfOrdersByTypeAndAMissingOrderUnassigned) {
    const struct {
        int32_t field;
        QVariant expected;
    } cases[] = {
        {1, QVariant(4)},   {2, QVariant(41.0)}, {3, Text("Заказ №4")}, {4, VarFromDateTime(46004)},
        {6, QVariant(5.0)}, {7, QVariant(0)},    {-1, QVariant(4)},  // the parameter field: the first one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QVariantList values = GetRefFieldValue(kernel.Get(), kOrders, c.field, {4, 987654}).toList();
        ASSERT_EQ(values.size(), 2);
        // The kind is compared as well, since QVariant counts an int and a double of the same
        // number as equal.
        EXPECT_EQ(VarKind(values[0]), VarKind(c.expected));
        EXPECT_EQ(values[0], c.expected);
        EXPECT_EQ(values[1], QVariant()) << "no such order";
    }
    TFieldDescriptor currency;
    ASSERT_TRUE(factory->tables.at(kOrders)->GetFieldByID(6, currency));
    // Given a descriptor instead of a table, the key is a row of the field's directory: 5 is a
    // currency here, not an order. A single key gives a plain value, not a list.
    EXPECT_EQ(GetRefFieldValue(kernel.Get(), currency, {5}), Text("Юань")) << "the directory's reference field";
}

// The last argument is a currency row. Row 5 has the rate 1 + 2.5 × (5 − 1) = 11.0. An unknown
// display field falls back to the reference field, while an unknown row or a field that is no
// directory gives null.
TEST_F(RefFieldValuesAgainstKva, TheCurrencyOfAnOrderShowsItsDisplayFieldElseItsReferenceField) {
    ITableMetadata* orders = factory->tables.at(kOrders);
    EXPECT_EQ(GetDirectoryFieldValue(Session(), orders, 6, 3, 5), QVariant(11.0)) << "RATE";
    EXPECT_EQ(GetDirectoryFieldValue(Session(), orders, 6, 1, 20), Text("AUD")) << "CODE";
    EXPECT_EQ(GetDirectoryFieldValue(Session(), orders, 6, 99, 5), Text("Юань")) << "no such field: NAME";
    EXPECT_TRUE(VarIsNull(GetDirectoryFieldValue(Session(), orders, 6, 2, 987654))) << "no such currency";
    EXPECT_TRUE(VarIsNull(GetDirectoryFieldValue(Session(), orders, 1, 2, 5))) << "not a directory field";
}

// The constant's value 5.0 is a row id in the currencies, and its field id picks what is read from
// that row: the name as text or the rate as a double.
TEST_F(RefFieldValuesAgainstKva, ADirectoryConstantTakesItsRowsFieldByType) {
    TParametersMap map(nullptr);
    const struct {
        int32_t field;
        TSingleValues expected;
    } cases[] = {{2, StringToParamVal("Юань")}, {3, DoubleToParamVal(11.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        kernel->consts->constants[7] = {6, QVariant(5.0), {}, kCurrencies, c.field};
        TParametersMapItem* item = map.Get(1, 6);
        // Set again on each pass, because CalcConstants replaces the constant with its value and
        // leaves 0 here.
        item->map_on_value.constant = 7;
        map.CalcConstants(kernel.Get());
        EXPECT_EQ(item->map_on_value.paramVal, c.expected);
        EXPECT_EQ(item->map_on_value.constant, 0);
    }
    // A missing row is an error for a constant, unlike in GetDirectoryFieldValue, where it gives
    // null.
    kernel->consts->constants[7] = {6, QVariant(987654.0), {}, kCurrencies, 2};
    map.Get(1, 6)->map_on_value.constant = 7;
    EXPECT_THROW(map.CalcConstants(kernel.Get()), EInterfaceError) << "a row kva lacks";
}

TEST_F(RefFieldValuesAgainstKva, KeyRowsOfADirectoryFieldShowTheDirectoryRows) {
    ComPtr<IDataDirect> direct;
    Session()->CreateDataDirect(direct.Put());
    ASSERT_TRUE(direct);
    const auto values = [&](const TTableFieldPath& association, const std::vector<double>& keys) {
        return GetPrimeKeyValue(Session(), factory.Get(), direct.Get(), nullptr, association, {}, keys);
    };
    EXPECT_EQ(values({{kOrders, 6}}, {4, 19}).toList(), (QVariantList{Text("Юань"), Text("Австралийский доллар")}));
    EXPECT_EQ(values({{kLines, 1}}, {3, 10}).toList(), (QVariantList{QVariant(2), QVariant(5)}))
        << "lines 3 and 10 of orders 2 and 5, shown by NUM";

    // Only success and the presence of prepared data are checked here, not the content of the
    // data.
    TParamDistinctValues prepared;
    prepared.KeyRowID = {20};
    ASSERT_TRUE(
        FillParamsForGetDistinctValues(Session(), factory.Get(), direct.Get(), prepared, nullptr, {{kOrders, 6}}, {}));
    EXPECT_FALSE(prepared.data.empty());
}

}  // namespace
}  // namespace kiv
