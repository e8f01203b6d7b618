// kva's SQL of data filters against the client's evaluator: a table of 2,000 rows (texts in Latin
// and Cyrillic, empty, NULL and blank, numbers, whole numbers, dates, booleans, a directory link)
// is written into SQLite and given to the client's executor; for each filter built with the
// client's classes, the row ids of kva's cursor query with the filter's stored form equal the rows
// the executor accepts.
#include "agent/FilterSql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>

#include "../rtl/core/expr/FilterFakes.h"
#include "agent/CursorQuery.h"
#include "agent/FilterReader.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/params/VarKinds.h"

namespace kva::test {
namespace {

using kiv::test::TFakeValueProvider;
using kiv::test::TFilterBuilder;
using namespace kiv;

// The numbers reappear in the SQL names: table 100 is rows_100 and 200 is rows_200, as field 1 is
// column f1 and field 50 is f50. Changing one here means changing the CREATE TABLE statements too.
constexpr int64_t kTable = 100, kDirectory = 200;
constexpr int32_t kName = 1, kNumber = 2, kWhole = 3, kDate = 4, kFlag = 5, kLink = 6, kOther = 7, kDirName = 50;
constexpr int kRows = 2000;
// Days counted from 30.12.1899: 45292 is 01.01.2024, and 74 days later is 15.03.2024.
constexpr double kMar15 = 45366;  // 15.03.2024

// The reference is the node of the linked table and matters for the link field alone; the others
// keep 0.
FieldDescription Field(int32_t id, int32_t type, double reference = 0) {
    FieldDescription f;
    f.id = id;
    f.type = type;
    f.referenceTable = reference;
    return f;
}

// Stands in for the server's tables when a query is built: it knows the two described in SetUp and
// nothing else.
class Catalog : public QueryCatalog {
public:
    // An unknown node gives nullopt; a known one gives a copy, so the caller has to keep it as
    // long as it points to it.
    std::optional<TableDescription> Table(int64_t node) override {
        for (const TableDescription& t : tables)
            if (t.node == node) return t;
        return std::nullopt;
    }
    SqlValue Constant(int32_t) override { return {}; }
    // Fixed, so that no result can depend on the clock.
    double Now() override { return 0; }
    std::vector<TableDescription> tables;
};

// One row as both sides get it. An empty optional is NULL in SQLite and a missing entry in the
// client's row.
struct Row {
    std::optional<std::string> name, other;
    std::optional<double> number, date;
    std::optional<int64_t> whole, link;
    std::optional<bool> flag;
};

// Values picked for the places where two evaluators may part: pairs that differ in case alone, an
// empty text beside blanks, the LIKE signs % and _, a backslash, a quote, the sharp s, and texts
// that read as a number, a date or a boolean word.
const std::vector<std::optional<std::string>> kNames = {"Alpha",
                                                        "alpha",
                                                        "ALPHABET",
                                                        "beta",
                                                        "Бета",
                                                        "бета",
                                                        "ёлка",
                                                        "Ёлка",
                                                        "Гамма-лучи",
                                                        "",
                                                        " ",
                                                        "  ",
                                                        "50% off",
                                                        "a_b",
                                                        "c\\d",
                                                        "'); DROP TABLE t; --",
                                                        "Straße",
                                                        "STRASSE",
                                                        std::nullopt,
                                                        "10",
                                                        "15.03.2024 06:00",
                                                        "1.5E20",
                                                        "да"};
const std::vector<std::optional<double>> kNumbers = {0,  1,   -1,      2.5,     10,   20,
                                                     15, 100, 1000000, 123.456, -0.5, std::nullopt};
// The position plus one is the row's ID, so "IT" is 2 and "it" is 5; the empty name and the NULL
// are linked to as well.
const std::vector<std::optional<std::string>> kDirNames = {"Отдел продаж", "IT", "", std::nullopt, "it"};

// Holds both sides of the comparison. The SQLite tables and the list of rows are made once for the
// suite and shared by its tests, which read them and do not change them; the client's provider,
// the catalog and the filter are made anew for each test. A filter is built once and then used
// twice: KvaRows takes its stored form and ClientRows the object itself.
class FilterSql : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A database in memory lives as long as its connection, so the tests all have to use this
        // one.
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // The functions belong to the connection and must be there before a filter query that
        // calls them is prepared.
        RegisterFilterFunctions(db_);
        Exec(
            "CREATE TABLE rows_100 (\"ID\" REAL PRIMARY KEY, f1 TEXT, f2 REAL, f3 REAL, f4 REAL, f5 INTEGER, f6 REAL, "
            "f7 TEXT)");
        Exec("CREATE TABLE rows_200 (\"ID\" REAL PRIMARY KEY, f50 TEXT)");
        for (size_t d = 0; d < kDirNames.size(); ++d) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db_, "INSERT INTO rows_200 VALUES (?, ?)", -1, &s, nullptr);
            sqlite3_bind_double(s, 1, static_cast<double>(d + 1));
            // A parameter that is not bound is NULL, which is how the empty optional gets into the
            // table.
            if (kDirNames[d]) sqlite3_bind_text(s, 2, kDirNames[d]->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_finalize(s);
        }
        // A fixed seed makes the rows the same from run to run, so a failing case can be repeated.
        uint32_t seed = 12345;
        // The multiplication wraps at 32 bits by design. The shift drops the lowest bits, which
        // repeat after a few steps in a generator of this kind and would show in the small
        // remainders taken below.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO rows_100 VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &s, nullptr);
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.name = kNames[next() % kNames.size()];
            // About a quarter of the rows copy the name, so that conditions between the two text
            // fields find equal pairs often enough.
            r.other = next() % 4 == 0 ? r.name : kNames[next() % kNames.size()];
            r.number = kNumbers[next() % kNumbers.size()];
            // Gives whole numbers from -10 to 39, and NULL in rows 0, 17, 34 and so on.
            if (i % 17 != 0) r.whole = static_cast<int64_t>(next() % 50) - 10;
            // Days from 01.01.2024 on, over a span of 400, so that months, quarters and years have
            // borders inside the data. The quarter days put the time at 00:00, 06:00, 12:00 or
            // 18:00, which the cases on the text of a date look for.
            if (i % 23 != 0) r.date = 45292 + next() % 400 + (next() % 4) * 0.25;
            if (i % 3 != 0) r.flag = next() % 2 == 1;
            // A remainder of 0 leaves the link NULL; 1 to 5 are the IDs of the directory's rows.
            if (const uint32_t l = next() % 6; l != 0) r.link = l;
            // Index i here is ID i + 1 in SQLite; the tests rely on this shift when they turn one
            // into the other.
            rows_.push_back(r);
            sqlite3_reset(s);
            // A reset keeps the bound values. Without this a NULL field would take over the value
            // of the row before, as the helpers below bind nothing for it.
            sqlite3_clear_bindings(s);
            sqlite3_bind_double(s, 1, i + 1);
            auto text = [&](int at, const std::optional<std::string>& v) {
                if (v) sqlite3_bind_text(s, at, v->c_str(), -1, SQLITE_TRANSIENT);
            };
            auto number = [&](int at, std::optional<double> v) {
                if (v) sqlite3_bind_double(s, at, *v);
            };
            text(2, r.name);
            number(3, r.number);
            // Whole numbers and links go in as doubles, to match the REAL columns made above.
            number(4, r.whole ? std::optional<double>(static_cast<double>(*r.whole)) : std::nullopt);
            number(5, r.date);
            if (r.flag) sqlite3_bind_int(s, 6, *r.flag ? 1 : 0);
            number(7, r.link ? std::optional<double>(static_cast<double>(*r.link)) : std::nullopt);
            text(8, r.other);
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        }
        sqlite3_finalize(s);
    }
    static void TearDownTestSuite() {
        sqlite3_close(db_);
        db_ = nullptr;
        rows_.clear();
    }
    // A failed ASSERT leaves this helper alone; the caller goes on with its next statement.
    static void Exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    void SetUp() override {
        // Describes for kva the tables that the suite created in SQLite. Field ids and types have
        // to agree with the columns there, since the query is built from this description.
        TableDescription t;
        t.node = kTable;
        t.fields = {Field(kName, fieldtype::kText),     Field(kNumber, fieldtype::kNumber),
                    Field(kWhole, fieldtype::kInteger), Field(kDate, fieldtype::kDateTime),
                    Field(kFlag, fieldtype::kBoolean),  Field(kLink, fieldtype::kReference, kDirectory),
                    Field(kOther, fieldtype::kText)};
        TableDescription d;
        d.node = kDirectory;
        d.fields = {Field(kDirName, fieldtype::kText)};
        catalog_.tables = {t, d};
        // The client's side of the same fields. The directory's name is a column of the row itself
        // here, whereas kva has to reach it through the link.
        for (const auto& [id, type] : std::vector<std::pair<int32_t, int32_t>>{
                 {kName, 3}, {kNumber, 2}, {kWhole, 1}, {kDate, 4}, {kFlag, 7}, {kLink, 6}, {kOther, 3}, {kDirName, 3}})
            provider_->columns[id] = {"c" + std::to_string(id), type};
        for (const Row& r : rows_) {
            // A field without a value gets no entry at all, which is the provider's form of NULL.
            std::map<int32_t, QVariant> m;
            if (r.name) m[kName] = QString::fromStdString(*r.name);
            if (r.other) m[kOther] = QString::fromStdString(*r.other);
            if (r.number) m[kNumber] = *r.number;
            if (r.whole) m[kWhole] = static_cast<qlonglong>(*r.whole);
            // As a row of the client gives it: a date value, whose text is a date's.
            if (r.date) m[kDate] = VarFromDateTime(*r.date);
            if (r.flag) m[kFlag] = *r.flag;
            if (r.link) {
                // The link is given as a double, as in the SQLite column. Its value minus one is
                // the index of the directory's name, which is looked up here in place of a join.
                m[kLink] = static_cast<double>(*r.link);
                if (const auto& dn = kDirNames[static_cast<size_t>(*r.link - 1)])
                    m[kDirName] = QString::fromStdString(*dn);
            }
            provider_->rows.push_back(std::move(m));
        }
        // The filter works with the same provider that later supplies the rows, so both see the
        // same columns.
        filter_.SetDataProvider(ComPtr<IExprDataProvider>(provider_.Get()));
    }

    // The ids kva's cursor query selects with the stored filter.
    std::vector<double> KvaRows(const std::vector<uint8_t>& stored) {
        // The body carries the filter and nothing else, so the order of the ids is the cursor's
        // default. The comparison with the client's list needs that to be by rising ID.
        CursorBody body;
        body.filter.assign(stored.begin(), stored.end());
        // A copy of its own, because the input for the query keeps a pointer to it.
        const TableDescription t = *catalog_.Table(kTable);
        QueryInput in;
        in.table = &t;
        const BuiltQuery q = BuildCursorQuery(body, in, catalog_);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, q.sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << q.sql;
        std::vector<double> ids;
        // After a failed prepare, already reported above, there is no statement to bind or step.
        if (!s) return ids;
        // Values of the filter reach the statement as bound parameters, in a step after the text
        // of the query was made.
        BindQuery(s, q, {}, catalog_);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids.push_back(sqlite3_column_double(s, 0));
        // The loop ends on an error just as it does on the last row; without this check a part of
        // the rows could pass for the full answer.
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        return ids;
    }
    // The ids the client's executor accepts.
    std::vector<double> ClientRows() {
        // A new executor for each call, so that nothing is left in it from the filter before.
        ComPtr<TDataFilterExecutor> executor(new TDataFilterExecutor);
        executor->Init(&filter_, ComPtr<IValueProvider>(provider_.Get()));
        std::vector<double> ids;
        // The provider answers with indexes from 0; adding 1 gives the IDs used in SQLite.
        for (const int32_t i : provider_->Accepted(*executor)) ids.push_back(i + 1);
        return ids;
    }

    static sqlite3* db_;
    static std::vector<Row> rows_;
    Catalog catalog_;
    ComPtr<TFakeValueProvider> provider_{new TFakeValueProvider};
    // Has to be declared before the builder below, which is constructed with a reference to it.
    TDataFilterExpression filter_{nullptr, nullptr};
    TFilterBuilder build_{filter_};
};
sqlite3* FilterSql::db_ = nullptr;
std::vector<Row> FilterSql::rows_;

using Make = std::function<void(TFilterBuilder&)>;
QVariant S(const char* utf8) { return QString::fromUtf8(utf8); }

// A condition on the directory's field through the link.
Make Directory(TUEOperation op, int32_t type, std::vector<QVariant> values, TUEOperationRange range = opRangeDefault) {
    // Captures by value, because the function is kept in the list of cases and runs long after the
    // arguments are gone.
    return [=](TFilterBuilder& b) {
        b.Block(op, range);
        // The path first names the link in the filtered table and then the field in the linked
        // one. It is set on the field by hand, since the condition helper of the builder takes a
        // plain column.
        b.Field(kDirName)->FFieldPath = {kLink, kDirName};
        b.Op(op);
        b.Value(type, values);
        b.EndBlock();
    };
}
Make Fields(int32_t a, TUEOperation op, int32_t c, TUEOperationRange range = opRangeDefault) {
    // Puts a second field where a constant would stand, so both sides change from row to row and
    // may be of different types.
    return [=](TFilterBuilder& b) {
        b.Block(op, range);
        b.Field(a);
        b.Op(op);
        b.Field(c);
        b.EndBlock();
    };
}
Make Cond(int32_t column, TUEOperation op, int32_t type, std::vector<QVariant> values,
          TUEOperationRange range = opRangeDefault) {
    return [=](TFilterBuilder& b) { b.Condition(column, op, type, values, range); };
}

// Each case is judged by the client's executor and not by a list of expected rows, so adding one
// takes a name and a filter. The pairs cover each type against constants, lists, NULLs and other
// fields, and at the end brackets, negation and long chains.
TEST_F(FilterSql, KvaSelectsTheRowsTheClientAccepts) {
    // Holds 0, 5, 10 and on to 4995. Of the numbers in the data 0, 10, 15, 20 and 100 are in it,
    // while 1, 2.5 and 1000000 are not, so both the equal and the unequal case have rows on either
    // side.
    std::vector<QVariant> many;
    for (int i = 0; i < 1000; ++i) many.push_back(static_cast<double>(i * 5));
    const std::vector<std::pair<const char*, Make>> cases = {
        {"text =", Cond(kName, opEqual, 3, {S("Alpha")})},
        {"text = caseless", Cond(kName, opEqual, 3, {S("alpha")}, opStringCaseInsensitive)},
        {"text <>", Cond(kName, opNoEqual, 3, {S("Alpha")})},
        {"text like", Cond(kName, opLike, 3, {S("lph")})},
        {"text like caseless Cyrillic", Cond(kName, opLike, 3, {S("ЁЛ")}, opStringCaseInsensitive)},
        {"text like caseless sharp s", Cond(kName, opLike, 3, {S("strasse")}, opStringCaseInsensitive)},
        {"text not like", Cond(kName, opNotLike, 3, {S("a")})},
        {"text starts", Cond(kName, opStartWith, 3, {S("Be")})},
        {"text starts caseless", Cond(kName, opStartWith, 3, {S("бе")}, opStringCaseInsensitive)},
        {"text not starts", Cond(kName, opNotStartWith, 3, {S("A")})},
        {"text <", Cond(kName, opLess, 3, {S("beta")})},
        {"text >=", Cond(kName, opMoreEqual, 3, {S("Бета")})},
        {"text <= caseless", Cond(kName, opLessEqual, 3, {S("alpha")}, opStringCaseInsensitive)},
        {"text > caseless", Cond(kName, opMore, 3, {S("ё")}, opStringCaseInsensitive)},
        {"text = null", Cond(kName, opEqual, 3, {NullVariant()})},
        {"text <> null", Cond(kName, opNoEqual, 3, {NullVariant()})},
        {"text = blank reads as null", Cond(kName, opEqual, 3, {S(" ")})},
        {"text = list", Cond(kName, opEqual, 3, {S("Alpha"), S("beta"), S("Бета")})},
        {"text <> list", Cond(kName, opNoEqual, 3, {S("Alpha"), S("beta"), S("")})},
        {"text = list with a null dropped", Cond(kName, opEqual, 3, {NullVariant(), S("beta")})},
        {"text = all null", Cond(kName, opEqual, 3, {NullVariant(), S("")})},
        {"text like list", Cond(kName, opLike, 3, {S("%"), S("_")})},
        {"text < list needs all", Cond(kName, opLess, 3, {S("b"), S("Г")})},
        {"text = planted SQL", Cond(kName, opEqual, 3, {S("'); DROP TABLE t; --")})},
        {"text like backslash", Cond(kName, opLike, 3, {S("\\")})},
        {"number >", Cond(kNumber, opMore, 2, {10.0})},
        {"number < every value", Cond(kNumber, opLess, 2, {10.0, 20.0})},
        {"number > every value", Cond(kNumber, opMore, 2, {10.0, 0.0})},
        {"number >=", Cond(kNumber, opMoreEqual, 2, {15.0})},
        {"number <=", Cond(kNumber, opLessEqual, 2, {2.5})},
        {"number = list", Cond(kNumber, opEqual, 2, {1.0, 10.0, 100.0})},
        {"number <>", Cond(kNumber, opNoEqual, 2, {1.0})},
        {"number = text", Cond(kNumber, opEqual, 3, {S("2.5")})},
        {"number = text that is no number", Cond(kNumber, opEqual, 3, {S("abc")})},
        {"number <> text that is no number", Cond(kNumber, opNoEqual, 3, {S("abc")})},
        {"number like", Cond(kNumber, opLike, 3, {S("5")})},
        {"number not starts", Cond(kNumber, opNotStartWith, 3, {S("1")})},
        {"number = null", Cond(kNumber, opEqual, 2, {NullVariant()})},
        {"number <> 1,000 values", Cond(kNumber, opNoEqual, 2, many)},
        {"number = 1,000 values", Cond(kNumber, opEqual, 2, many)},
        {"number between", [](TFilterBuilder& b) { b.Between(kNumber, false, 2, 10.0, 20.0); }},
        {"number between inclusive", [](TFilterBuilder& b) { b.Between(kNumber, true, 2, 10.0, 20.0); }},
        {"whole >", Cond(kWhole, opMore, 1, {5})},
        {"whole like", Cond(kWhole, opLike, 3, {S("1")})},
        {"date = month", Cond(kDate, opEqual, 4, {kMar15}, opDateRangeMY)},
        {"date < day", Cond(kDate, opLess, 4, {kMar15}, opDateRangeDMY)},
        {"date > year", Cond(kDate, opMore, 4, {kMar15 - 100}, opDateRangeY)},
        {"date >= quarter", Cond(kDate, opMoreEqual, 4, {kMar15}, opDateRangeQY)},
        {"date <= month", Cond(kDate, opLessEqual, 4, {kMar15}, opDateRangeMY)},
        {"date <> month", Cond(kDate, opNoEqual, 4, {kMar15}, opDateRangeMY)},
        {"date = exact", Cond(kDate, opEqual, 4, {kMar15})},
        {"date > exact", Cond(kDate, opMore, 4, {kMar15 + 0.25})},
        {"date = text, month", Cond(kDate, opEqual, 3, {S("15.03.2024")}, opDateRangeMY)},
        {"date < text with a time", Cond(kDate, opLess, 3, {S("01.02.2024 12:00")})},
        {"date = text that is no date", Cond(kDate, opEqual, 3, {S("32.01.2024")})},
        {"date between", [](TFilterBuilder& b) { b.Between(kDate, true, 4, kMar15 - 30, kMar15); }},
        {"boolean = true", Cond(kFlag, opEqual, 7, {true})},
        {"boolean = word", Cond(kFlag, opEqual, 3, {S("да")})},
        {"boolean <> false", Cond(kFlag, opNoEqual, 7, {false})},
        {"boolean = no word", Cond(kFlag, opEqual, 3, {S("maybe")})},
        {"boolean > false", Cond(kFlag, opMore, 7, {false})},
        {"boolean starts", Cond(kFlag, opStartWith, 7, {true})},
        {"boolean not starts", Cond(kFlag, opNotStartWith, 7, {true})},
        {"boolean like", Cond(kFlag, opLike, 7, {false})},
        {"number fields starts", Fields(kNumber, opStartWith, kWhole)},
        {"number fields not starts", Fields(kNumber, opNotStartWith, kWhole)},
        {"link =", Cond(kLink, opEqual, 2, {2.0})},
        {"directory =", Directory(opEqual, 3, {S("IT")})},
        {"directory like caseless", Directory(opLike, 3, {S("it")}, opStringCaseInsensitive)},
        {"directory = null", Directory(opEqual, 3, {NullVariant()})},
        {"fields =", Fields(kName, opEqual, kOther)},
        {"fields <>", Fields(kName, opNoEqual, kOther)},
        {"fields like caseless", Fields(kName, opLike, kOther, opStringCaseInsensitive)},
        {"fields starts", Fields(kName, opStartWith, kOther)},
        {"fields <", Fields(kName, opLess, kOther)},
        {"number fields >", Fields(kNumber, opMore, kWhole)},
        {"number fields <=", Fields(kNumber, opLessEqual, kWhole)},
        {"date like a time", Cond(kDate, opLike, 3, {S("06:00")})},
        {"date like seconds", Cond(kDate, opLike, 3, {S(":00:00")})},
        {"date starts with a day and an hour", Cond(kDate, opStartWith, 3, {S("15.03.2024 18")})},
        {"date not like midnight", Cond(kDate, opNotLike, 3, {S(":")})},
        {"text = number field", Fields(kName, opEqual, kNumber)},
        {"text like date field", Fields(kName, opLike, kDate)},
        {"text = boolean field", Fields(kName, opEqual, kFlag)},
        {"text < whole field", Fields(kName, opLess, kWhole)},
        {"number = text field", Fields(kNumber, opEqual, kName)},
        {"whole > text field", Fields(kWhole, opMore, kName)},
        {"date > number field", Fields(kDate, opMore, kNumber)},
        {"boolean = text field", Fields(kFlag, opEqual, kName)},
        {"boolean <> whole field", Fields(kFlag, opNoEqual, kWhole)},
        {"1,000 conditions or-ed",
         [](TFilterBuilder& b) {
             // Compares with 0, 3, 6 and on to 2997, though the data ends at 39, so 14 of the
             // conditions can match. The length of the chain is the point: the SQL must not nest
             // too deeply for SQLite to accept.
             for (int i = 0; i < 1000; ++i) {
                 // A connector stands between two conditions, so none goes before the first.
                 if (i > 0) b.Connector(opOr);
                 b.Condition(kWhole, opEqual, 1, {i * 3});
             }
         }},
        {"not",
         [](TFilterBuilder& b) {
             b.Op(opNo);
             b.Condition(kName, opEqual, 3, {S("Alpha")});
         }},
        {"and, or, brackets",
         [](TFilterBuilder& b) {
             // The brackets matter, since without them the and would bind to the second condition
             // alone.
             b.Symbol(symLBrace);
             b.Condition(kNumber, opMore, 2, {10.0});
             b.Connector(opOr);
             b.Condition(kFlag, opEqual, 7, {true});
             b.Symbol(symRBrace);
             b.Connector(opAnd);
             b.Condition(kName, opLike, 3, {S("a")}, opStringCaseInsensitive);
         }},
        {"not of brackets, or before and",
         [](TFilterBuilder& b) {
             // The negation covers the whole bracket, in which the and binds tighter than the or:
             // not (whole < 0 or (month and no name)). The last or stands outside the bracket.
             b.Op(opNo);
             b.Symbol(symLBrace);
             b.Condition(kWhole, opLess, 1, {0});
             b.Connector(opOr);
             b.Condition(kDate, opEqual, 4, {kMar15}, opDateRangeMY);
             b.Connector(opAnd);
             b.Condition(kName, opEqual, 3, {NullVariant()});
             b.Symbol(symRBrace);
             b.Connector(opOr);
             // Directory returns a function, which is called at once on the same builder and so
             // adds its condition to this filter.
             Directory(opEqual, 3, {S("Отдел продаж")})(b);
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        // The filter object is shared by the cases of a test, so the conditions of the case before
        // have to go first.
        filter_.Clear();
        make(build_);
        const std::vector<double> client = ClientRows();
        // Compares ids and their order, both lists rising by ID. The query is made from the binary
        // form, so writing the filter and reading it back are tested along with the SQL.
        EXPECT_EQ(KvaRows(filter_.ToBinary()), client);
    }
}

// Planted SQL and LIKE wildcards in constants are matched as text, never as statement or pattern.
TEST_F(FilterSql, ConstantsStayText) {
    struct Case {
        const char* what;
        Make make;
        // Each constant fits one name in the list: "50% off" is the only one with a percent sign.
        // Read as a wildcard, the sign would match other names too.
        std::string expected;  // the one name every selected row has
    };
    const std::vector<Case> cases = {
        {"planted statement", Cond(kName, opEqual, 3, {S("'); DROP TABLE t; --")}), "'); DROP TABLE t; --"},
        {"percent", Cond(kName, opLike, 3, {S("%")}), "50% off"},
        {"underscore", Cond(kName, opLike, 3, {S("_")}), "a_b"},
        {"backslash", Cond(kName, opStartWith, 3, {S("c\\")}), "c\\d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filter_.Clear();
        c.make(build_);
        const std::vector<double> ids = KvaRows(filter_.ToBinary());
        // Without a row the loop below would check nothing and the case would pass unnoticed.
        ASSERT_FALSE(ids.empty());
        // The ID minus one is the index in the list of rows.
        for (const double id : ids) EXPECT_EQ(rows_[static_cast<size_t>(id) - 1].name, c.expected);
    }
    // Counts the rows once more after the planted statement was used as a constant: the table must
    // still exist with all its rows.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT count(*) FROM rows_100", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), kRows);
    sqlite3_finalize(s);
}

// A refusal by TreeError means that the client is told the reason, and that a bad field id does
// not end as an SQL error on a missing column.
TEST_F(FilterSql, FieldsTheTableDoesNotHaveAreRefused) {
    const std::vector<std::pair<const char*, Make>> cases = {
        {"unknown field", Cond(99, opEqual, 3, {S("x")})},
        {"a path through a field that is no link",
         [](TFilterBuilder& b) {
             b.Block(opEqual);
             // The path starts at the name, a text field whose description refers to no table, so
             // there is nowhere to step to.
             b.Field(kDirName)->FFieldPath = {kName, kDirName};
             b.Op(opEqual);
             b.Value(3, {S("x")});
             b.EndBlock();
         }},
        {"a path to a field the directory does not have",
         [](TFilterBuilder& b) {
             b.Block(opEqual);
             // The first step is valid and leads to the directory, which does not have field 77;
             // the check therefore has to cover the end of a path as well as its start.
             b.Field(kDirName)->FFieldPath = {kLink, 77};
             b.Op(opEqual);
             b.Value(3, {S("x")});
             b.EndBlock();
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        filter_.Clear();
        make(build_);
        // Building the filter succeeds in each case; it is kva that has to refuse it when the
        // stored form is turned into a query.
        EXPECT_THROW(KvaRows(filter_.ToBinary()), TreeError);
    }
}

}  // namespace
}  // namespace kva::test
