// The rows a table source hands out reach the source: an edit through the rowset's row is taken
// only inside the datamodel's transaction and never on a calculated column, is recorded in the
// source's rows cache and reaches kva with the commit; a new detail row becomes its source's; a
// multi-lookup column takes its value from the directory row its link names. Over kva's demo:
// the orders ("Заказы"), the departments ("Подразделения") and their staff ("Сотрудники").
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../KvaDatabaseValue.h"
#include "../../rowsets/RowTestSupport.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rows/RowShell.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kOrders = 101;
constexpr int32_t kOrdersUid = 2, kDepartmentsUid = 3, kStaffUid = 4, kAllStaffUid = 5;
constexpr int32_t kNote = 3, kCurrency = 6, kValue = 11;          // the orders' text, reference and variant
constexpr int32_t kAuthor = 17;                                   // the orders' user, filled when a row is new
constexpr int32_t kName = 1, kDept = 2, kSalary = 4, kBonus = 6;  // the staff's; the bonus is calculated
constexpr int32_t kRowEdited = 3;                                 // the datamodel's state of an edited row

class TableRowSourceKvaTest : public DatamodelKvaSuite {
protected:
    // The orders (2), the departments (3) with their staff by relation 5 (4), and the staff again
    // under the root (5); active and synchronous; logged in as the administrator, who may write.
    void SetUp() override {
        Start("admin", kva::test::kAdminPassword);
        kivnet::RegisterTableDataSource();
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
        Bytes bytes;
        Kind(bytes, 1, 0);
        AddTableSource(bytes, kOrdersUid, kOrders);
        AddTableSource(bytes, kDepartmentsUid, departments);
        AddTableSource(bytes, kStaffUid, staff, kDepartmentsUid, 5);
        AddTableSource(bytes, kAllStaffUid, staff);
        Activate(bytes);
    }
    kivnet::TableDataSource& Source(int32_t uid) {
        return dynamic_cast<kivnet::TableDataSource&>(*dm->FindDataSourceByUid(uid));
    }
    std::optional<std::string> Stored(double table, int32_t field, double rowId) const {
        return KvaStoredField(kva_->Database(), table, field, rowId);
    }
};

TEST_F(TableRowSourceKvaTest, AnEditThroughTheRowsetIsRecordedAndKvaHoldsItAfterTheCommit) {
    kiv::IDbRowset& orders = Rowset(kOrdersUid);
    Held held;
    ASSERT_TRUE(orders.GetRow(6, &held.row, &held.info));
    const int32_t note = held.row->IndexOfField(kNote);
    ASSERT_GE(note, 0);
    const std::optional<std::string> before = Stored(kOrders, kNote, held.info.id);
    ASSERT_TRUE(before);
    dm->StartTransaction(nullptr);
    ASSERT_TRUE(held.row->SetString(note, Ansi("Правка через набор строк").c_str()));
    EXPECT_EQ(dm->GetRowModificationState(kOrders, held.info.id), kRowEdited);
    ASSERT_FALSE(dm->Modifications().Empty());
    EXPECT_EQ(dm->Modifications().Records().back()->source_uid, kOrdersUid);
    EXPECT_EQ(Stored(kOrders, kNote, held.info.id), before) << "nothing sent before the commit";

    kiv::IError* error = nullptr;
    dm->Commit(&error);
    ASSERT_EQ(MessageOf(error), "");
    EXPECT_EQ(Stored(kOrders, kNote, held.info.id), "Правка через набор строк");
    EXPECT_TRUE(dm->Modifications().Empty());
}

// Which edits a row of a source takes: none outside the datamodel's transaction, none of a
// calculated column; a refused one leaves the value and records nothing.
TEST_F(TableRowSourceKvaTest, ARowRefusesTheEditsItsSourceDoesNotAllow) {
    struct Case {
        const char* name;
        int32_t uid;
        int32_t field;
        bool inTransaction;
        bool taken;
    };
    const Case cases[] = {
        {"a stored field outside the transaction", kAllStaffUid, kSalary, false, false},
        {"a stored field inside it", kAllStaffUid, kSalary, true, true},
        {"a calculated field inside it", kAllStaffUid, kBonus, true, false},
        {"an order's text outside the transaction", kOrdersUid, kNote, false, false},
        {"an order's text inside it", kOrdersUid, kNote, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inTransaction) dm->StartTransaction(nullptr);
        kiv::IDbRowset& rowset = Rowset(c.uid);
        Held held;
        ASSERT_TRUE(rowset.GetRow(1, &held.row, &held.info));
        const int32_t index = held.row->IndexOfField(c.field);
        ASSERT_GE(index, 0);
        std::string before;
        bool wasNull = true;
        held.row->GetText(index, before, wasNull);
        const bool set = c.field == kNote ? held.row->SetString(index, "77") : held.row->SetDouble(index, 77);
        EXPECT_EQ(set, c.taken);
        std::string after;
        bool isNull = true;
        held.row->GetText(index, after, isNull);
        EXPECT_EQ(after, c.taken ? "77" : before);
        EXPECT_EQ(dm->GetRowModificationState(Source(c.uid).TableId(), held.info.id), c.taken ? kRowEdited : 0);
        kiv::IError* error = nullptr;
        if (c.inTransaction) dm->Rollback(&error);
        EXPECT_EQ(MessageOf(error), "");
    }
}

// The row id's column takes no 0 and no id that another row of the source's cursors holds.
TEST_F(TableRowSourceKvaTest, AKeyIsCheckedAgainstTheRowsOfTheSourcesCursors) {
    kiv::IDbRowset& rowset = Rowset(kAllStaffUid);
    Held held;
    ASSERT_TRUE(rowset.GetRow(0, &held.row, &held.info));
    kiv::IDbRowsetMetadata* metadata = nullptr;
    held.row->GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr);
    const int32_t key = metadata->GetFieldCount();  // the row id's own column
    metadata->Release();
    Held other;
    ASSERT_TRUE(rowset.GetRow(1, &other.row, &other.info));
    dm->StartTransaction(nullptr);
    struct Case {
        const char* name;
        double value;
        bool taken;
    };
    const Case cases[] = {{"zero", 0, false}, {"another row's id", other.info.id, false}, {"a new key", 5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(held.row->SetDouble(key, c.value), c.taken);
    }
    kiv::IError* error = nullptr;
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

// A row handed out by another source of the staff, initialised as a new row of the staff under
// the departments, is that source's from then on: its edits are that source's changes.
TEST_F(TableRowSourceKvaTest, ANewDetailRowBelongsToItsSource) {
    kiv::IDbRowset& master = Rowset(kDepartmentsUid);
    Rowset(kStaffUid);
    master.SetCurrentRow(2, nullptr);
    kiv::TRowInfo department;
    master.GetCurrentRowInfo(department);
    Held held;
    ASSERT_TRUE(Rowset(kAllStaffUid).GetRow(0, &held.row, &held.info));
    auto* shell = dynamic_cast<kivnet::RowShell*>(held.row);
    ASSERT_NE(shell, nullptr);
    kivnet::Row* row = kivnet::Row::FromInterface(held.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(shell->Source(), Source(kAllStaffUid).RowSource());

    dm->StartTransaction(nullptr);
    kiv::IError* error = nullptr;
    ASSERT_TRUE(Source(kStaffUid).InitNewRow(held.row, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    kivnet::RowDataSource* own = Source(kStaffUid).RowSource();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(shell->Source(), own);
    EXPECT_EQ(row->Source(), own);
    double value = 0;
    bool isNull = true;
    held.row->GetDouble(held.row->IndexOfField(kDept), value, isNull);
    EXPECT_EQ(value, department.id) << "the relation filled the master's row";
    ASSERT_FALSE(dm->Modifications().Empty());
    EXPECT_EQ(dm->Modifications().Records().back()->source_uid, kStaffUid);

    // The mark stays through the shell's next operations.
    ASSERT_TRUE(held.row->SetString(held.row->IndexOfField(kName), Ansi("Сидоров").c_str()));
    EXPECT_EQ(row->Source(), own);
    EXPECT_EQ(dm->Modifications().Records().back()->source_uid, kStaffUid);
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

// The connection leaves its login in its route's cache, where the datamodel's rows find it: a new
// order takes the logged-in administrator as its author.
TEST_F(TableRowSourceKvaTest, ANewRowTakesTheLoginOfItsDatamodelsConnection) {
    Held held;
    ASSERT_TRUE(Rowset(kOrdersUid).GetRow(0, &held.row, &held.info));
    const int32_t author = held.row->IndexOfField(kAuthor);
    ASSERT_GE(author, 0);
    const double login = connection_->LoginUserId();
    ASSERT_NE(login, 0) << "the datamodel's loads logged in";
    const kivnet::RowLoginValues values = kivnet::ContentCacheOf(connection_->Route()).GetLoginValues();
    EXPECT_EQ(values.userId, login);
    EXPECT_EQ(values.loginValue, connection_->SessionId());
    EXPECT_NE(values.loginValue, 0) << "kva names the session in its login answer";
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(values.computerName, host);

    dm->StartTransaction(nullptr);
    ASSERT_TRUE(held.row->SetDouble(author, login + 1));
    double value = 0;
    bool isNull = true;
    held.row->GetDouble(author, value, isNull);
    ASSERT_EQ(value, login + 1);
    kiv::IError* error = nullptr;
    ASSERT_TRUE(Source(kOrdersUid).InitNewRow(held.row, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    held.row->GetDouble(author, value, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(value, login) << "the new row's author is the logged-in user";
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

// A multi-lookup column of the staff: each value path names a link field of the row and the
// directory field whose value the column shows, read through the datamodel's departments source.
TEST_F(TableRowSourceKvaTest, AMultiLookupColumnShowsTheValueOfTheDirectoryRowItsLinkNames) {
    constexpr int32_t kParentDept = 8, kLookup = 9;
    kivnet::ValuePath byParent{kParentDept, {{staff, kParentDept}, {departments, kName}}, 0};
    kivnet::ValuePath byDept{kDept, {{staff, kDept}, {departments, kName}}, 0};
    TableSpec table;
    table.tableId = staff;
    table.fields = {{.id = kDept, .type = 6, .referenceTable = departments},
                    {.id = kParentDept, .type = 6, .referenceTable = departments},
                    {.id = kLookup, .type = 3, .maxLength = 100, .calcKind = 1, .paths = {byParent, byDept}}};
    kivnet::RowsetMetadata* metadata = MakeMetadata(table);
    struct Case {
        const char* name;
        std::optional<double> dept;
        std::optional<double> parent;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"the first path's link", 5, 3, "Производство"},
        {"the second path when the first link is empty", 7, std::nullopt, "Обучение"},
        {"no link at all", std::nullopt, std::nullopt, std::nullopt},
        {"a link to no row of the directory", 999, std::nullopt, std::nullopt},
    };
    double rowId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kivnet::Row* row = MakeRow(*metadata, rowId++);
        if (c.dept) row->SetDouble(row->IndexOfField(kDept), *c.dept);
        if (c.parent) row->SetDouble(row->IndexOfField(kParentDept), *c.parent);
        row->SetDataSource(Source(kAllStaffUid).RowSource());
        std::string text;
        bool isNull = false;
        EXPECT_TRUE(row->GetText(row->IndexOfField(kLookup), text, isNull));
        EXPECT_EQ(isNull, !c.shown);
        EXPECT_EQ(text, c.shown ? Ansi(*c.shown) : "");
        EXPECT_EQ(row->LoadState(), 2);
        row->Release();
    }
    metadata->Release();
}

// The orders' variant column shows its first source column that has a value: the text, else the
// currency; a change of a source column computes it again.
TEST_F(TableRowSourceKvaTest, AVariantColumnShowsTheFirstOfItsSourceColumnsThatHasAValue) {
    Held held;
    ASSERT_TRUE(Rowset(kOrdersUid).GetRow(2, &held.row, &held.info));
    const auto text = [&](int32_t field) {
        std::string value;
        bool isNull = true;
        held.row->GetText(held.row->IndexOfField(field), value, isNull);
        return isNull ? std::string("(null)") : value;
    };
    // A reference has no text form: the variant reads its source column's number.
    const auto number = [&](int32_t field) {
        double value = 0;
        bool isNull = true;
        const bool read = held.row->GetDouble(held.row->IndexOfField(field), value, isNull);
        return read && !isNull ? value : -1;
    };
    ASSERT_NE(text(kNote), "(null)");
    ASSERT_GT(number(kCurrency), 0);
    EXPECT_EQ(text(kValue), text(kNote));
    dm->StartTransaction(nullptr);
    ASSERT_TRUE(held.row->SetNull(held.row->IndexOfField(kNote)));
    EXPECT_EQ(number(kValue), number(kCurrency));
    EXPECT_NE(text(kValue), "(null)");
    kiv::IError* error = nullptr;
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

}  // namespace
}  // namespace kivtest
