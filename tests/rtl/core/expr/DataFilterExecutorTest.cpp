/*
 * Runs filter expressions against rows held in memory and checks which row indexes the executor
 * accepts. A test usually fills the provider with Rows, builds a filter and a new executor with
 * With, then compares Accepted with the expected indexes. The fixture's filter, builder and
 * provider are shared by the steps of one test, so each With replaces the filter made by the
 * previous one. Column settings such as local or formatIntf are put in place before With, since
 * that is where the executor is initialised. Failures are checked as exceptions, coming either
 * from With or from AcceptRecord.
 */
#include "rtl/core/expr/DataFilterExecutor.h"

#include <gtest/gtest.h>

#include "FilterFakes.h"
#include "rtl/core/expr/ExprVariants.h"

namespace kiv {
namespace {

using test::TFakeValueProvider;
using test::TFilterBuilder;
using Rows = std::vector<int32_t>;

// Column ids: they are the keys of provider->columns and of the cells in a row, and the field ids
// in the conditions.
constexpr int32_t kName = 1, kPrice = 2, kDate = 3, kFlag = 4, kOther = 5, kBlob = 6;

// Formats numbers with a blank between thousands, as the number formats of grids do.
class ThousandsFormat : public TImplements<TInterfacedObject, IFormat> {
public:
    int32_t GetID() override { return 0; }
    int32_t GetDataType() override { return 2; }
    void FormatValue(const QVariant& value, std::string& text) override {
        std::string digits = std::to_string(static_cast<long long>(value.toDouble()));
        // Works from the right, so an inserted blank never shifts a position still to be visited.
        // 1234567 has 7 digits: i = 4 gives "1234 567", then i = 1 gives "1 234 567". With three
        // digits or fewer the loop does not run.
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), " ");
        text = digits;
    }
    void GetName(std::string& name) override { name.clear(); }
    void ParseValue(const std::string&, QVariant&) override {}
    bool IsValidText(const std::string&) override { return true; }
    void GetEditMask(std::string& mask) override { mask.clear(); }
};

// Holds one provider, one filter and the current executor. GoogleTest makes a new fixture for each
// test, so columns, rows and formats changed by one test do not reach another.
class Executor : public ::testing::Test {
protected:
    // Each column is a caption and a data type. The tests use 2 for numbers, 3 for text, 4 for
    // dates and 7 for booleans; type 8 is there for the test of unsupported types.
    void SetUp() override {
        provider->columns[kName] = {"Имя", 3};
        provider->columns[kPrice] = {"Цена", 2};
        provider->columns[kDate] = {"Дата", 4};
        provider->columns[kFlag] = {"Флаг", 7};
        provider->columns[kOther] = {"Другое", 3};
        provider->columns[kBlob] = {"Данные", 8};
        filter.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
    }
    // Gives each value a row of its own with a single cell, so a row's index is the position of
    // its value in the list. Within the tests this name hides the alias Rows declared above, which
    // is why they spell out std::vector<int32_t>.
    void Rows(int32_t column, const std::vector<QVariant>& values) {
        provider->rows.clear();
        for (const QVariant& v : values) provider->rows.push_back({{column, v}});
    }
    // The rows that a new filter (made by make) accepts.
    template <class Make>
    ::kiv::test::TFakeValueProvider* With(Make make) {
        // The builder writes into the same filter object each time, so the old conditions have to
        // go first.
        filter.Clear();
        make(build);
        // A new executor for each filter keeps results of the previous one out. The member is
        // replaced before Init runs, so after an exception from Init it holds an executor that was
        // not fully initialised.
        executor = ComPtr<TDataFilterExecutor>(new TDataFilterExecutor);
        executor->Init(&filter, ComPtr<IValueProvider>(provider.Get()));
        // The pointer is borrowed from the fixture; the calls here ignore it.
        return provider.Get();
    }
    // Needs a With before it, because the executor pointer is empty until then.
    std::vector<int32_t> Accepted() { return provider->Accepted(*executor); }

    ComPtr<TFakeValueProvider> provider{new TFakeValueProvider};
    // Declared before build and executor, which both refer to it. Members are destroyed in reverse
    // order, so the filter outlives them.
    TDataFilterExpression filter{nullptr, nullptr};
    TFilterBuilder build{filter};
    ComPtr<TDataFilterExecutor> executor;
};

// A condition on a column that is not local is left to the server. The executor then builds no
// tree and lets the rows through: value 1 is accepted although it fails "more than 10".
TEST_F(Executor, AServerSideFilterAcceptsEveryRow) {
    provider->columns[kPrice].local = false;
    Rows(kPrice, {1, 50, 100});
    With([](TFilterBuilder& b) { b.Condition(kPrice, opMore, 2, {10}); });
    EXPECT_FALSE(executor->IsClientSideExecution());
    EXPECT_TRUE(executor->IsServerSideExecution());
    EXPECT_EQ(executor->Root(), nullptr);
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0, 1, 2}));
    // The content is still the complete filter in binary form, even though nothing is evaluated
    // here.
    EXPECT_EQ(executor->GetContent(), filter.ToBinary());
}

// One table covers the single-column conditions. Each case replaces rows, filter and executor, so
// the cases do not depend on their order.
TEST_F(Executor, ValueComparisons) {
    struct Case {
        const char* what;
        int32_t column;
        std::vector<QVariant> rows;
        TUEOperation op;
        // Type of the given values, which may differ from the column's. The case "number as text"
        // passes type 3 to a number column, and the text "7" still finds the number 7.
        int32_t type;
        // With several values, opEqual needs one match and opNoEqual needs none. An order
        // comparison has to hold for each value: of 5, 15 and 25, only 5 is less than both 10 and
        // 20.
        std::vector<QVariant> values;
        // A date range widens the given date to its whole period. 45366 is 15.03.2024, so
        // opDateRangeMY covers 45352 up to, but not including, 45383: 45382.99 is in the month and
        // 45383 is not. "Less" then compares with the start of the period and "less or equal" with
        // its end, so for the year 45657 passes and 45658 does not.
        TUEOperationRange range;
        // Indexes into rows, in ascending order, not the accepted values.
        std::vector<int32_t> accepted;
    };
    // Used both as field values and as filter values. An undefined QVariant and NullVariant() are
    // two forms of null, and the null cases expect the same result for both.
    const QString a("a"), b("b"), c("c"), empty("");
    // Some results are easy to get wrong. A null field passes opNoEqual and opNotLike but not
    // opNotStartWith. A null listed beside real values is dropped, so {null, 7} finds the 7 and
    // not the null row. Text that cannot be converted to the column's type, such as "soon" for a
    // date or "yess" for a boolean, matches no row and raises nothing. Without
    // opStringCaseInsensitive, "contains b" does not find "B".
    const Case cases[] = {
        {"a or b", kName, {a, b, c}, opEqual, 3, {a, b}, opRangeDefault, {0, 1}},
        {"neither a nor b", kName, {a, b, c}, opNoEqual, 3, {a, b}, opRangeDefault, {2}},
        {"below every value", kPrice, {5, 15, 25}, opLess, 2, {10, 20}, opRangeDefault, {0}},
        {"above every value", kPrice, {5, 15, 25}, opMore, 2, {10, 20}, opRangeDefault, {2}},
        {"at most", kPrice, {5, 10, 15}, opLessEqual, 2, {10}, opRangeDefault, {0, 1}},
        {"at least", kPrice, {5, 10, 15}, opMoreEqual, 2, {10}, opRangeDefault, {1, 2}},
        {"null equal",
         kName,
         {a, QVariant(), NullVariant(), empty},
         opEqual,
         3,
         {NullVariant()},
         opRangeDefault,
         {1, 2, 3}},
        {"null not equal",
         kName,
         {a, QVariant(), NullVariant(), empty},
         opNoEqual,
         3,
         {NullVariant()},
         opRangeDefault,
         {0}},
        {"blank is null", kName, {a, QVariant()}, opEqual, 3, {QString(" ")}, opRangeDefault, {1}},
        {"empty field not equal", kName, {QVariant(), a}, opNoEqual, 3, {b}, opRangeDefault, {0, 1}},
        {"empty field not like", kName, {QVariant()}, opNotLike, 3, {b}, opRangeDefault, {0}},
        {"empty field not starting", kName, {QVariant()}, opNotStartWith, 3, {b}, opRangeDefault, {}},
        {"contains", kName, {QString("abc"), QString("xbz"), QString("B")}, opLike, 3, {b}, opRangeDefault, {0, 1}},
        {"contains ignoring case",
         kName,
         {QString("abc"), QString("B")},
         opLike,
         3,
         {b},
         opStringCaseInsensitive,
         {0, 1}},
        {"Cyrillic ignoring case",
         kName,
         {QString("Ёлка"), QString("ель")},
         opLike,
         3,
         {QString("ёл")},
         opStringCaseInsensitive,
         {0}},
        {"Cyrillic equal ignoring case",
         kName,
         {QString("ПРИВЕТ"), QString("пока")},
         opEqual,
         3,
         {QString("привет")},
         opStringCaseInsensitive,
         {0}},
        {"starts with empty", kName, {a, b}, opStartWith, 3, {empty}, opRangeDefault, {}},
        {"not starts with empty", kName, {a, b}, opNotStartWith, 3, {empty}, opRangeDefault, {0, 1}},
        {"starts with", kName, {QString("abc"), QString("bab")}, opStartWith, 3, {QString("ab")}, opRangeDefault, {0}},
        {"not like", kName, {QString("abc"), QString("xyz")}, opNotLike, 3, {b}, opRangeDefault, {1}},
        {"text order", kName, {a, b, c}, opLess, 3, {b}, opRangeDefault, {0}},
        {"month",
         kDate,
         {DateTimeVariant(45352), DateTimeVariant(45382.99), DateTimeVariant(45383), DateTimeVariant(45351.5)},
         opEqual,
         4,
         {DateTimeVariant(45366)},
         opDateRangeMY,
         {0, 1}},
        {"not in the month",
         kDate,
         {DateTimeVariant(45352), DateTimeVariant(45383)},
         opNoEqual,
         4,
         {DateTimeVariant(45366)},
         opDateRangeMY,
         {1}},
        {"day",
         kDate,
         {DateTimeVariant(45366.7), DateTimeVariant(45367)},
         opEqual,
         4,
         {DateTimeVariant(45366.2)},
         opDateRangeDMY,
         {0}},
        {"before the quarter",
         kDate,
         {DateTimeVariant(45291), DateTimeVariant(45292)},
         opLess,
         4,
         {DateTimeVariant(45366)},
         opDateRangeQY,
         {0}},
        {"up to the end of the year",
         kDate,
         {DateTimeVariant(45657), DateTimeVariant(45658)},
         opLessEqual,
         4,
         {DateTimeVariant(45366)},
         opDateRangeY,
         {0}},
        {"after the month",
         kDate,
         {DateTimeVariant(45382), DateTimeVariant(45383)},
         opMore,
         4,
         {DateTimeVariant(45366)},
         opDateRangeMY,
         {1}},
        {"from the month",
         kDate,
         {DateTimeVariant(45351), DateTimeVariant(45352)},
         opMoreEqual,
         4,
         {DateTimeVariant(45366)},
         opDateRangeMY,
         {1}},
        {"exact date",
         kDate,
         {DateTimeVariant(45366), DateTimeVariant(45366.5)},
         opEqual,
         4,
         {DateTimeVariant(45366)},
         opRangeDefault,
         {0}},
        {"date given as text",
         kDate,
         {DateTimeVariant(45366), DateTimeVariant(45367)},
         opEqual,
         3,
         {QString("15.03.2024")},
         opRangeDefault,
         {0}},
        {"text that is no date", kDate, {DateTimeVariant(45366)}, opEqual, 3, {QString("soon")}, opRangeDefault, {}},
        {"booleans", kFlag, {true, false}, opEqual, 7, {true}, opRangeDefault, {0}},
        {"false below true", kFlag, {true, false}, opLess, 7, {true}, opRangeDefault, {1}},
        {"boolean words", kFlag, {true, false}, opEqual, 3, {QString("Н")}, opRangeDefault, {1}},
        {"not a boolean word", kFlag, {true, false}, opEqual, 3, {QString("yess")}, opRangeDefault, {}},
        {"number as text", kPrice, {5, 7}, opEqual, 3, {QString("7")}, opRangeDefault, {1}},
        {"text that is no number", kPrice, {5, 7}, opEqual, 3, {QString("x")}, opRangeDefault, {}},
        {"nulls dropped beside values",
         kPrice,
         {5, QVariant(), 7},
         opEqual,
         2,
         {NullVariant(), 7},
         opRangeDefault,
         {2}},
    };
    for (const Case& c : cases) {
        Rows(c.column, c.rows);
        With([&](TFilterBuilder& b) { b.Condition(c.column, c.op, c.type, c.values, c.range); });
        // Checked as well because a filter left to the server would accept each row, and a case
        // that expects them all would then pass without any comparison.
        EXPECT_TRUE(executor->IsClientSideExecution()) << c.what;
        EXPECT_EQ(Accepted(), c.accepted) << c.what;
    }
}

// The rows 5, 10, 15, 20, 25 have indexes 0 to 4 and stay the same for the whole test; only the
// filter changes.
TEST_F(Executor, RangesAndConnectors) {
    Rows(kPrice, {5, 10, 15, 20, 25});
    // The second argument says whether the bounds belong to the range. Without them only 15 lies
    // between 10 and 20; with them 10 and 20 are accepted too.
    With([](TFilterBuilder& b) { b.Between(kPrice, false, 2, 10, 20); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{2}));
    With([](TFilterBuilder& b) { b.Between(kPrice, true, 2, 10, 20); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{1, 2, 3}));
    With([](TFilterBuilder& b) {
        b.Condition(kPrice, opLess, 2, {10});
        b.Connector(opOr);
        b.Condition(kPrice, opMore, 2, {20});
    });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0, 4}));
    With([](TFilterBuilder& b) {
        // The negation applies to the bracket alone. The bracket accepts 5 and 25, its negation
        // 10, 15 and 20, and the last condition then removes 15, which leaves rows 1 and 3. If the
        // negation took in the last condition as well, 15 would be accepted.
        b.Op(opNo);
        b.Symbol(symLBrace);
        b.Condition(kPrice, opLess, 2, {10});
        b.Connector(opOr);
        b.Condition(kPrice, opMore, 2, {20});
        b.Symbol(symRBrace);
        b.Connector(opAnd);
        b.Condition(kPrice, opNoEqual, 2, {15});
    });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{1, 3}));
    // Brackets with nothing between them restrict nothing, and they are no syntax error.
    With([](TFilterBuilder& b) {
        b.Symbol(symLBrace);
        b.Symbol(symRBrace);
    });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(Executor, AnOpenBracketFailsInit) {
    try {
        // The exception has to leave With for the test to pass. ADD_FAILURE only records a failure
        // when the call returns normally.
        With([](TFilterBuilder& b) {
            b.Symbol(symLBrace);
            b.Condition(kPrice, opLess, 2, {10});
        });
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "В выражении отсутствует закрывающая скобка");
    }
}

// Bounds on depth and length turn an oversized filter into an exception. The test uses sizes well
// on either side of the limits, so it does not fix their exact values: a depth of 200 works and
// 300 raises.
TEST_F(Executor, NestingAndLengthAreBounded) {
    Rows(kPrice, {5, 15});
    // Puts a single condition inside the given number of brackets. The brackets do not change the
    // meaning, so the accepted row is still the 5.
    auto nested = [&](int levels) {
        With([&](TFilterBuilder& b) {
            for (int i = 0; i < levels; ++i) b.Symbol(symLBrace);
            b.Condition(kPrice, opLess, 2, {10});
            for (int i = 0; i < levels; ++i) b.Symbol(symRBrace);
        });
    };
    nested(200);
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0}));
    try {
        nested(300);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Слишком глубокая вложенность выражения");
    }
    // Joins the conditions with "or", comparing with 5, 105, 205 and so on. Only the first can
    // match a row, and 15 is never among the values, so row 0 is the expected result at whatever
    // length is allowed.
    auto chain = [&](int conditions) {
        With([&](TFilterBuilder& b) {
            for (int i = 0; i < conditions; ++i) {
                if (i > 0) b.Connector(opOr);
                b.Condition(kPrice, opEqual, 2, {i * 100 + 5});
            }
        });
    };
    chain(2000);
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0}));
    // The exception is thrown within With, before any row is looked at.
    EXPECT_THROW(chain(10002), Exception);
}

// Text operations on a number column work on the formatted text with its blanks taken out. 1234567
// is formatted as "1 234 567", which starts with "1234" only without the blanks. The filter value
// loses its blanks too, otherwise "1 000" could not be found in "1000".
TEST_F(Executor, NumbersFormattedWithBlanksCompareAsTheirDigits) {
    provider->columns[kPrice].formatIntf = ComPtr<IFormat>(new ThousandsFormat);
    Rows(kPrice, {1000, 2000, 1234567});
    With([](TFilterBuilder& b) { b.Condition(kPrice, opLike, 3, {QString("1 000")}); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0}));
    With([](TFilterBuilder& b) { b.Condition(kPrice, opStartWith, 3, {QString("1234")}); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{2}));
}

TEST_F(Executor, TheProvidersTypeIsDerivedWhenItGivesNone) {
    // The provider now reports no type for a value, so the executor has to take it from the value
    // itself. The four rows put a date, a number, a boolean and a text into the same column.
    provider->answerTypes = false;
    provider->rows = {{{kOther, DateTimeVariant(45366)}}, {{kOther, 7}}, {{kOther, true}}, {{kOther, QString("7")}}};
    // A date is not a number and a boolean not 7; the text "7" compares as text.
    With([](TFilterBuilder& b) { b.Condition(kOther, opEqual, 2, {7}); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{1, 3}));
    // With the value given as text the result is the same: the number 7 matches the text "7",
    // while the date and the boolean do not.
    With([](TFilterBuilder& b) { b.Condition(kOther, opEqual, 3, {QString("7")}); });
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{1, 3}));
}

// A long list of values must accept the same rows as a short one would by the same rule. The
// filter values are the even numbers from 0 to 38, and the rows run from 0 to 43 with a null at
// index 44.
TEST_F(Executor, ManyValuesGiveWhatTheScanGives) {
    std::vector<QVariant> texts, numbers, rowsText, rowsNumber;
    for (int i = 0; i < 20; ++i) {
        // A capital letter here and a small one in the rows, so the text comparison succeeds only
        // when case is ignored.
        texts.push_back(QString("Знач%1").arg(i * 2));
        numbers.push_back(i * 2);
    }
    for (int i = 0; i < 45; ++i) {
        rowsText.push_back(i == 44 ? QVariant() : QVariant(QString("знач%1").arg(i)));
        rowsNumber.push_back(i == 44 ? QVariant() : QVariant(i));
    }
    // The scan over the first 8 values against the lookup over all 20.
    auto expected = [](int limit, bool negated) {
        std::vector<int32_t> rows;
        for (int i = 0; i < 45; ++i) {
            const bool in = i < 44 && i % 2 == 0 && i / 2 < limit;
            if (negated ? (i == 44 || !in) : in) rows.push_back(i);
        }
        return rows;
    };
    for (bool negated : {false, true}) {
        const TUEOperation op = negated ? opNoEqual : opEqual;
        // Both lengths go through the same checks, for text and for numbers, so a difference
        // between the two ways of searching shows up as a failed case.
        for (size_t limit : {size_t(8), size_t(20)}) {
            const std::vector<QVariant> t(texts.begin(), texts.begin() + limit);
            const std::vector<QVariant> n(numbers.begin(), numbers.begin() + limit);
            Rows(kName, rowsText);
            With([&](TFilterBuilder& b) { b.Condition(kName, op, 3, t, opStringCaseInsensitive); });
            EXPECT_EQ(Accepted(), expected(static_cast<int>(limit), negated)) << limit << negated;
            Rows(kPrice, rowsNumber);
            With([&](TFilterBuilder& b) { b.Condition(kPrice, op, 2, n); });
            EXPECT_EQ(Accepted(), expected(static_cast<int>(limit), negated)) << limit << negated;
        }
    }
}

// Both sides of the comparison are fields of the same row. The third row shows that a null and a
// text of blanks are equal, and the fourth that a null differs from "x".
TEST_F(Executor, FieldToFieldComparisons) {
    provider->rows = {{{kName, QString("a")}, {kOther, QString("a")}},
                      {{kName, QString("a")}, {kOther, QString("B")}},
                      {{kName, QVariant()}, {kOther, QString("  ")}},
                      {{kName, QVariant()}, {kOther, QString("x")}}};
    // Builds the block by hand, since both operands are fields, and returns the rows accepted for
    // the given operation and range.
    auto condition = [&](TUEOperation op, TUEOperationRange range) {
        With([&](TFilterBuilder& b) {
            b.Block(op, range);
            b.Field(kName);
            b.Op(op);
            b.Field(kOther);
            b.EndBlock();
        });
        return Accepted();
    };
    EXPECT_EQ(condition(opEqual, opRangeDefault), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(condition(opNoEqual, opRangeDefault), (std::vector<int32_t>{1, 3}));
    // Ignoring case, "a" comes before "B", so row 1 is accepted. In the next check case counts and
    // capitals sort before small letters, so no row is left. The null fields are not less than
    // anything in either check.
    EXPECT_EQ(condition(opLess, opStringCaseInsensitive), (std::vector<int32_t>{1}));
    EXPECT_EQ(condition(opLess, opRangeDefault), (std::vector<int32_t>{}));
}

// Such filters get through With, which stands outside the try blocks. The exception comes only
// when a record is tested.
TEST_F(Executor, UnsupportedOperationsAndTypesRaiseFromAcceptRecord) {
    Rows(kPrice, {5});
    With([](TFilterBuilder& b) {
        // An arithmetic operation stands where the block would have a comparison, which the
        // executor cannot evaluate.
        b.Block(opBetween);
        b.Value(2, {1});
        b.Op(opPlus);
        b.Field(kPrice);
        b.Op(opLess);
        b.Value(2, {9});
        b.EndBlock();
    });
    try {
        executor->AcceptRecord(0, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "unsupported OperationKind: 0");
    }
    Rows(kBlob, {QByteArray("xx")});
    With([](TFilterBuilder& b) { b.Condition(kBlob, opEqual, 2, {1}); });
    try {
        executor->AcceptRecord(0, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        // The 8 is the type of the column, not of the given value, which has type 2.
        EXPECT_EQ(e.Message(), "unsupported DataType: 8");
    }
}

// Two rows and two conditions make four comparisons. The first condition holds for both rows, so
// the second one has to be evaluated each time.
TEST_F(Executor, IdleAfterEveryComparisonAndScansForwarded) {
    Rows(kPrice, {5, 15});
    With([](TFilterBuilder& b) {
        b.Condition(kPrice, opMore, 2, {1});
        b.Connector(opAnd);
        b.Condition(kPrice, opLess, 2, {10});
    });
    int calls = 0;
    executor->SetIdle([&] { ++calls; });
    executor->BeginDataScan();
    // The provider counts open scans: begin raises the number to 1 and end takes it back to 0.
    EXPECT_EQ(provider->scans, 1);
    EXPECT_EQ(Accepted(), (std::vector<int32_t>{0}));
    executor->EndDataScan();
    EXPECT_EQ(provider->scans, 0);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(executor->GetLocalDataFilterHost(), nullptr);
}

// Asks whether the rows of the current filter are contained in those of another filter, given in
// binary form. Text that contains "абв" also contains "б", so the answer is yes; for "г" or for
// another column it is no.
TEST_F(Executor, SubsetsOfCaseInsensitiveContains) {
    // Builds the other filter in an expression of its own, so the fixture's filter and executor
    // stay as they are.
    auto content = [&](const char* text, int32_t column) {
        TDataFilterExpression other(nullptr, nullptr);
        TFilterBuilder b(other);
        b.Condition(column, opLike, 3, {QString(text)}, opStringCaseInsensitive);
        return other.ToBinary();
    };
    With([](TFilterBuilder& b) { b.Condition(kName, opLike, 3, {QString("АБв")}, opStringCaseInsensitive); });
    EXPECT_TRUE(executor->IsSubsetFor(content("б", kName)));
    EXPECT_TRUE(executor->IsSubsetFor(content("абв", kName)));
    EXPECT_FALSE(executor->IsSubsetFor(content("г", kName)));
    EXPECT_FALSE(executor->IsSubsetFor(content("б", kOther)));

    With([](TFilterBuilder& b) { b.Condition(kName, opLike, 3, {QString("b")}, opStringCaseInsensitive); });
    // The reverse direction fails: text with a "b" in it need not contain "abc".
    EXPECT_FALSE(executor->IsSubsetFor(content("abc", kName)));

    With([](TFilterBuilder& b) {
        b.Condition(kName, opLike, 3, {QString("abc")}, opStringCaseInsensitive);
        b.Connector(opAnd);
        b.Condition(kOther, opLike, 3, {QString("xyz")}, opStringCaseInsensitive);
    });
    EXPECT_TRUE(executor->IsSubsetFor(content("b", kName)));
    // A false answer does not prove that the rows lie outside: text containing "xyz" always
    // contains "y", and yet the result for this second condition is false.
    EXPECT_FALSE(executor->IsSubsetFor(content("y", kOther)));

    With([](TFilterBuilder& b) { b.Condition(kName, opLike, 3, {QString("abc")}); });
    // The current filter respects case and the other one does not, and such a pair is not reported
    // as a subset.
    EXPECT_FALSE(executor->IsSubsetFor(content("b", kName)));
}

// A boolean word may be shortened to any of its beginnings and written in any case: "y" reads as
// "yes" and "ДА" as "да". Extra letters make it unknown, as in "yesss", and so is a digit such as
// "2".
TEST(BooleanWords, ReadByPrefix) {
    struct Case {
        const char* text;
        bool known;
        bool value;
    };
    const Case cases[] = {{"да", true, true},     {"ДА", true, true}, {"д", true, true},       {"", true, true},
                          {"yes", true, true},    {"y", true, true},  {"yesss", false, false}, {"нет", true, false},
                          {"FALSE", true, false}, {"0", true, false}, {"n", true, false},      {"2", false, false},
                          {"t", true, true},      {"f", true, false}};
    for (const Case& c : cases) {
        // Starts with the opposite of the expected value, so a call that reports success without
        // writing the result is caught.
        bool value = !c.value;
        EXPECT_EQ(ReadBooleanWord(c.text, value), c.known) << c.text;
        // For an unknown word the content of value is left unchecked.
        if (c.known) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace kiv
