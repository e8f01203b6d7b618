// Display values of rows read through the session's row lookups, over a session double: a field of
// rows by its type, the table's parameter field through "table_metadata", and the display field of
// a directory row.
#include "rtl/core/params/RefFieldValues.h"

#include <gtest/gtest.h>

#include "../../TableMetadataDouble.h"
#include "ParamsDoubles.h"
#include "RowLookupDoubles.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

// Table 50: one field of each type that has a value kind, 8 a NULL; row 1 and row 2. Table 60:
// 1 a directory field over 50 showing its field 3, 2 an integer. 60's metadata comes through
// "table_metadata", which marks 50's field 3 for parameters.
class RefFieldValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TTableRows& t = session->tables[50];
        t.fields = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 1}, {10, 10}, {13, 13}};
        t.rows[1] = {{1, QVariant(7)},     {2, QVariant(2.5)}, {3, QVariant(QString::fromUtf8("Рубль"))},
                     {4, QVariant(46000)}, {5, QVariant(0.5)}, {6, QVariant(20)},
                     {7, QVariant(1)},     {10, QVariant(33)}, {13, QVariant(QString::fromUtf8("Ελλάδα"))}};
        t.rows[2] = {{1, QVariant(8)}, {3, QVariant(QString::fromUtf8("Доллар"))}};
        auto* m50 = new test::MetadataDouble;
        m50->Add(1, "Код", 1);
        m50->Add(3, "Название", 3).UseForParams = true;
        auto* m60 = new test::MetadataDouble;
        TFieldDescriptor& dir = m60->Add(1, "Валюта", 6);
        dir.DirectoryID = 50;
        dir.ReferenceFieldID = 3;
        m60->Add(2, "Номер", 1);
        factory->tables = {{50, m50}, {60, m60}};
        kernel->session = ComPtr<IKivoraSession>(session.Get());
    }
    QVariant Ref(int32_t field, std::vector<double> rows) { return GetRefFieldValue(kernel.Get(), 50, field, rows); }
    QVariant Directory(int32_t field, int32_t display, double row) {
        return GetDirectoryFieldValue(session.Get(), factory->tables.at(60), field, display, row);
    }

    ComPtr<test::LookupSessionDouble> session{new test::LookupSessionDouble};
    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
};

TEST_F(RefFieldValuesTest, AFieldOfRowsGivesItsValueByTypeAndMissingOnesStayUnassigned) {
    const struct {
        int32_t field;
        QVariant expected;
    } cases[] = {
        {1, QVariant(7)},
        {7, QVariant(1)},
        {2, QVariant(2.5)},
        {5, QVariant(0.5)},
        {6, QVariant(20.0)},
        {4, VarFromDateTime(46000)},
        {3, QVariant(QString::fromUtf8("Рубль"))},
        {8, QVariant()},   // NULL
        {10, QVariant()},  // a type without a value kind here
        {99, QVariant()},  // a field the table lacks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QVariant value = Ref(c.field, {1});
        EXPECT_EQ(VarKind(value), VarKind(c.expected));
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_EQ(Ref(1, {2, 404, 1}).toList(), (QVariantList{QVariant(8), QVariant(), QVariant(7)}))
        << "a missing row leaves its element unassigned";
    EXPECT_EQ(Ref(1, {}), QVariant());
    EXPECT_EQ(GetRefFieldValue(kernel.Get(), 0, 1, {1}), QVariant());
    EXPECT_EQ(Ref(0, {1}), QVariant());
    session->fetched.clear();
    session->fail = true;
    EXPECT_EQ(Ref(1, {1, 2}).toList(), (QVariantList{QVariant(), QVariant()})) << "failed fetches";
    EXPECT_EQ(session->fetched, (std::vector<double>{1, 2}));
}

TEST_F(RefFieldValuesTest, TheRowStandsForTheParameterFieldAndADirectoryFieldForItsReferenceField) {
    EXPECT_EQ(Ref(-1, {2}), QVariant()) << "without \"table_metadata\"";
    kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
    EXPECT_EQ(Ref(-1, {2, 1}).toList(),
              (QVariantList{QVariant(QString::fromUtf8("Доллар")), QVariant(QString::fromUtf8("Рубль"))}));
    TFieldDescriptor currency;
    ASSERT_TRUE(factory->tables.at(60)->GetFieldByID(1, currency));
    EXPECT_EQ(GetRefFieldValue(kernel.Get(), currency, {1}), QVariant(QString::fromUtf8("Рубль")));
    session->tables.erase(50);
    EXPECT_THROW(Ref(1, {1}), Exception) << "a session without a lookup of the table";
}

TEST_F(RefFieldValuesTest, ADirectoryRowShowsItsDisplayFieldElseItsReferenceFieldAndEveryMissIsNull) {
    const struct {
        int32_t display;
        QVariant expected;
    } cases[] = {
        {2, QVariant(2.5)},
        {4, QVariant(46000.0)},  // a date stays a double
        {5, QVariant(0.5)},
        {6, QVariant(20.0)},
        {10, QVariant(33.0)},
        {1, QVariant(QString("7"))},  // every other type as its text
        {13, QVariant(QString::fromUtf8("Ελλάδα"))},
        {99, QVariant(QString::fromUtf8("Рубль"))},  // no such field: the reference field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const QVariant value = Directory(1, c.display, 1);
        EXPECT_EQ(VarKind(value), VarKind(c.expected));
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_TRUE(VarIsNull(Directory(1, 8, 1))) << "a NULL";
    EXPECT_TRUE(VarIsNull(Directory(1, 2, 404))) << "no row";
    EXPECT_TRUE(VarIsNull(Directory(2, 2, 1))) << "not a directory field";
    EXPECT_TRUE(VarIsNull(Directory(9, 2, 1))) << "no field";
    EXPECT_TRUE(VarIsNull(GetDirectoryFieldValue(session.Get(), nullptr, 1, 2, 1)));
    session->tables[50].rows[2].erase(3);
    EXPECT_TRUE(VarIsNull(Directory(1, 99, 2))) << "a NULL reference field";
    session->fail = true;
    EXPECT_THROW(Directory(1, 2, 1), EInterfaceError) << "a lookup that fails";
}

}  // namespace
}  // namespace kiv
