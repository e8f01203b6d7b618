// The viewer's model without a display: the rules of the total check boxes and the date fields,
// the columns a form expands into for the calculator's detail lists, the text of every kind of
// cell, the stored options, and a calculation that fails.
#include "modules/buildup/viewer/Bp_ViewerModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <chrono>
#include <map>
#include <tuple>

#include "../../../rtl/tools/CountedDouble.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {
namespace {

// Dates are day numbers held in a double, so exact equality works in the checks and the day before
// a date is one less.
double Day(int y, unsigned m, unsigned d) {
    return kiv::EncodeDate(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// The text is an owned string because the callback receives only a view of it.
struct Reported {
    TBpDateField field;
    std::string text;
};

class ViewerModel : public ::testing::Test {
protected:
    // Today is fixed at 15 July 2026, so the default period, which is derived from it, does not
    // depend on the machine's clock. Both callbacks write into the fixture's vectors, where a test
    // can count the reports and messages.
    ViewerModel() : model(nullptr, Day(2026, 7, 15)) {
        model.OnBadDate = [this](TBpDateField field, std::string_view text) {
            reported.push_back({field, std::string(text)});
        };
        model.OnMessage = [this](std::string_view caption, std::string_view text, unsigned flags) {
            messages.push_back({std::string(caption), std::string(text), flags});
        };
    }
    // The position in the array is the value of TBpTotalsBox: years, quarters, months, decades,
    // days, last repairs, operation start. The literal lists in the tests rely on that order.
    std::array<bool, kTotalsBoxCount> Boxes() const {
        std::array<bool, kTotalsBoxCount> boxes{};
        for (size_t i = 0; i < kTotalsBoxCount; ++i) boxes[i] = model.Checked(static_cast<TBpTotalsBox>(i));
        return boxes;
    }
    // A form of the node with the fields (id, kind) in order, each 50 pixels wide.
    void Form(int32_t id, std::vector<std::pair<int32_t, int32_t>> fields) {
        // The form only joins the list here. A test must also set FFormID to the same id before
        // BuildColumns will use it.
        TBpForm& form = model.BpParams->BpFormList.Add();
        form.IDForm = id;
        for (const auto& [fid, kind] : fields) {
            TBpFieldForm& f = form.Fields->Add();
            f.FID = fid;
            f.FKind = kind;
            f.FName = "field " + std::to_string(fid);
            // The type is derived from the id as for a real result field, so tests can compare the
            // types of the built columns with TypeOfConstField.
            f.FType = TypeOfConstField(fid);
            f.ColumnWidth = 50;
        }
    }
    // Replaces the model's calculator and destroys the one before it. The returned reference is
    // therefore good only until the next call or until Calculate makes a calculator of its own.
    TBpCalc& Calc() {
        model.bpCalc = std::make_unique<TBpCalc>();
        return *model.bpCalc;
    }
    // The columns after the fixed one as (name, FID, group) triples.
    std::vector<std::tuple<std::string, int32_t, int32_t>> Shown() const {
        // A plain field shows its own id with group 0. A detail column shows the index of its
        // entry as FID and the id of the form's field as the group, so {"Средний", 1, -4} is the
        // second repair kind under field -4.
        std::vector<std::tuple<std::string, int32_t, int32_t>> shown;
        for (int32_t c = TBpViewerModel::kFixedCols; c < model.Columns().Count(); ++c) {
            const TBpFieldForm& f = model.Columns().GetItem(c);
            shown.emplace_back(f.FName, f.FID, f.FGroupFieldID);
        }
        return shown;
    }

    TBpViewerModel model;
    std::vector<Reported> reported;
    std::vector<std::tuple<std::string, std::string, unsigned>> messages;
};

TEST_F(ViewerModel, ThePeriodRunsFromTheFirstOfJanuaryToYesterday) {
    EXPECT_EQ(model.FStartDate, Day(2026, 1, 1));
    EXPECT_EQ(model.FEndDate, Day(2026, 7, 14));
    EXPECT_EQ(model.DateText(dfStart), "01.01.2026");
    EXPECT_EQ(model.DateText(dfEnd), "14.07.2026");
    // A new model starts with years, quarters and months checked. Several tests below count on
    // this default without setting it.
    EXPECT_EQ(Boxes(), (std::array<bool, kTotalsBoxCount>{true, true, true, false, false, false, false}));
    EXPECT_TRUE(model.StartDateEnabled());
}

TEST_F(ViewerModel, ATableOrRecordBelowOneIsRefused) {
    const struct {
        // A pointer to the setter lets both setters run through the same checks, with the error
        // text as the only difference.
        void (TBpViewerModel::*set)(double);
        const char* text;
    } cases[] = {{&TBpViewerModel::SetTableID, "Не задана группа для расчета наработки"},
                 {&TBpViewerModel::SetRecID, "Не задана запись для расчета наработки"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value 0.5 shows that the limit is one and not merely above zero.
        for (const double bad : {0.0, 0.5, -3.0}) {
            try {
                (model.*c.set)(bad);
                ADD_FAILURE() << bad << " accepted";
            } catch (const BuildupError& e) {
                EXPECT_EQ(std::string(e.what()), c.text);
            }
        }
        // The setter must still accept a valid number after three refusals. The value is then read
        // back from the field after the loop.
        EXPECT_NO_THROW((model.*c.set)(17004));
    }
    EXPECT_EQ(model.FTableID, 17004);
    EXPECT_EQ(model.FRecID, 17004);
}

TEST_F(ViewerModel, CheckingATotalAppliesItsChoice) {
    using B = std::array<bool, kTotalsBoxCount>;
    // The first five boxes combine freely with one another, while last repairs and operation start
    // each exclude every other box. The start date is disabled exactly when one of those two is
    // checked afterwards. For example, clicking months while last repairs is checked leaves months
    // alone and enables the date again, and unchecking a box checks no other in its place.
    const struct {
        const char* what;
        B before;
        TBpTotalsBox box;
        bool checked;
        B after;
        bool startEnabled;
    } cases[] = {
        {"months while last repairs",
         {false, false, false, false, false, true, false},
         tbMonths,
         true,
         {false, false, true, false, false, false, false},
         true},
        {"days while operation start",
         {false, false, false, false, false, false, true},
         tbDays,
         true,
         {false, false, false, false, true, false, false},
         true},
        {"operation start",
         {true, true, true, true, true, true, false},
         tbOperationStart,
         true,
         {false, false, false, false, false, false, true},
         false},
        {"last repairs",
         {true, true, true, true, true, false, true},
         tbLastRepairs,
         true,
         {false, false, false, false, false, true, false},
         false},
        {"decades beside years",
         {true, false, false, false, false, false, false},
         tbDecades,
         true,
         {true, false, false, true, false, false, false},
         true},
        {"unchecking operation start",
         {false, false, false, false, false, false, true},
         tbOperationStart,
         false,
         {false, false, false, false, false, false, false},
         true},
        {"unchecking years",
         {true, true, true, false, false, false, false},
         tbYears,
         false,
         {false, true, true, false, false, false, false},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own model, so neither the default boxes nor the result of an earlier
        // case takes part.
        TBpViewerModel m(nullptr, Day(2026, 7, 15));
        // The boxes as stored, then the user's click.
        kiv::TMemoryTaggedWriter w;
        // Box i is stored under tag 83 + i, so operation start, index 6, goes under 89. Writing
        // the options can also describe combinations that clicks do not leave behind, such as last
        // repairs beside years.
        for (size_t i = 0; i < kTotalsBoxCount; ++i) w.PutBool(static_cast<kiv::TBinTag>(83 + i), c.before[i]);
        m.ReadOptions(w.ToByteArray());
        m.SetChecked(c.box, c.checked);
        std::array<bool, kTotalsBoxCount> boxes{};
        for (size_t i = 0; i < kTotalsBoxCount; ++i) boxes[i] = m.Checked(static_cast<TBpTotalsBox>(i));
        EXPECT_EQ(boxes, c.after);
        EXPECT_EQ(m.StartDateEnabled(), c.startEnabled);
    }
}

TEST_F(ViewerModel, UncheckingTheOperationStartShowsTheStartDateAgain) {
    model.SetChecked(tbOperationStart, true);
    // The text is typed while the start date is not in use. Clearing the box must then read it, so
    // FStartDate becomes 5 March and the field shows the padded form "05.03.2026".
    model.SetDateText(dfStart, "5.3.2026");
    model.SetChecked(tbOperationStart, false);
    EXPECT_EQ(model.DateText(dfStart), "05.03.2026");
    EXPECT_EQ(model.FStartDate, Day(2026, 3, 5));
}

TEST_F(ViewerModel, ABadStartTextIsReportedUnlessTheTotalsIgnoreTheStart) {
    // Either of the two exclusive boxes makes the start date irrelevant, so both must silence a
    // bad text in the same way.
    for (const TBpTotalsBox box : {tbOperationStart, tbLastRepairs}) {
        TBpViewerModel m(nullptr, Day(2026, 7, 15));
        // The copied callback still writes to the fixture's list, so what this local model reports
        // can be checked there.
        m.OnBadDate = model.OnBadDate;
        m.SetChecked(box, true);
        m.SetDateText(dfStart, "31.02.2026");
        EXPECT_NO_THROW(m.DateFieldExit(dfStart));
        EXPECT_TRUE(reported.empty());
        // Giving the start date back reads it: now the text is reported.
        EXPECT_THROW(m.SetChecked(tbMonths, true), kiv::SilentException);
        EXPECT_EQ(reported.size(), 1u);
        // The second pass begins by expecting an empty list, so the report of the first must not
        // remain.
        reported.clear();
    }
    // The text has the shape of a date but names a day that does not exist. With the default boxes
    // the start date is in use, so leaving the field reports it at once.
    model.SetDateText(dfStart, "31.02.2026");
    EXPECT_THROW(model.DateFieldExit(dfStart), kiv::SilentException);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back().field, dfStart);
    EXPECT_EQ(reported.back().text, "Неверный формат даты : 31.02.2026.");
    // Gathering the parameters reads the dates again, so a bad text stops a calculation even when
    // the field has not been left.
    EXPECT_THROW(model.CalculationParameters(), kiv::SilentException);
}

TEST_F(ViewerModel, AnEndBeforeTheStartTakesTheTextOfTheFieldLeft) {
    const struct {
        TBpDateField left;
        const char* start;
        const char* end;
        const char* startAfter;
        const char* endAfter;
    } cases[] = {
        {dfStart, "10.05.2026", "01.05.2026", "10.05.2026", "10.05.2026"},
        {dfEnd, "10.05.2026", "01.05.2026", "01.05.2026", "01.05.2026"},
        {dfStart, "01.05.2026", "10.05.2026", "01.05.2026", "10.05.2026"},
        {dfEnd, "10.05.2026", "10.05.2026", "10.05.2026", "10.05.2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end);
        model.SetDateText(dfStart, c.start);
        model.SetDateText(dfEnd, c.end);
        // The field being left wins and the other takes its text. With start 10.05 and end 01.05,
        // leaving the start moves the end to 10.05, while leaving the end moves the start to
        // 01.05. Equal dates count as ordered, and so nothing changes.
        model.DateFieldExit(c.left);
        EXPECT_EQ(model.DateText(dfStart), c.startAfter);
        EXPECT_EQ(model.DateText(dfEnd), c.endAfter);
    }
    // Moving the other date is a quiet correction and must not come through as a bad date.
    EXPECT_TRUE(reported.empty());
}

TEST_F(ViewerModel, TheSwitchingTimesAndDayColumnsComeOnlyWithDays) {
    // Fields -14 and -13 depend on the days box by their id, and field -12 depends on it here
    // through its kind 2: with kind 1, as in later tests, it is shown without days. Field -8 has
    // kind 0 and stays out in both passes.
    Form(1, {{-22, 1}, {-14, 1}, {-13, 1}, {-12, 2}, {-10, 1}, {-8, 0}});
    model.FFormID = 1;
    Calc();
    model.BuildColumns();
    EXPECT_EQ(Shown(), (decltype(Shown()){{"field -22", -22, 0}, {"field -10", -10, 0}}));
    model.SetChecked(tbDays, true);
    // A second build must replace the earlier columns. Five are expected, where appending to the
    // first two would give seven.
    model.BuildColumns();
    EXPECT_EQ(Shown(), (decltype(Shown()){{"field -22", -22, 0},
                                          {"field -14", -14, 0},
                                          {"field -13", -13, 0},
                                          {"field -12", -12, 0},
                                          {"field -10", -10, 0}}));
    EXPECT_TRUE(model.Drawing());
    // The fixed column keeps its 10 pixels and every column added takes its item's width.
    EXPECT_EQ(model.ColWidths(), (std::vector<int32_t>{10, 50, 50, 50, 50, 50}));
    EXPECT_EQ(model.ColCount(), model.Columns().Count());
}

TEST_F(ViewerModel, DetailFieldsSpreadIntoOneColumnPerEntry) {
    // Each field draws on one list of the calculator: -4 on the repair kinds, -31 and -26 on the
    // pairs of event and repair, -33 on the events and -1 on the stop causes. The lists must be
    // filled before BuildColumns, which makes one column per entry.
    Form(2, {{-4, 1}, {-31, 1}, {-26, 1}, {-33, 1}, {-1, 1}});
    model.FFormID = 2;
    TBpCalc& calc = Calc();
    for (const char* kind : {"Капитальный", "Средний", "Текущий"}) calc.lRepDetails.Add().Identifier = kind;
    // A pair carries both names and both ids, here event 6 with repair kinds 1 and 3. Its column
    // title joins the names with a slash, and its FID is the position in the list, 0 or 1, not
    // either id.
    calc.lNIRepairDetails.Add("Осмотр", "Капитальный", 6, 1);
    calc.lNIRepairDetails.Add("Осмотр", "Текущий", 6, 3);
    calc.lNIDetails.Add("Осмотр", 6);
    calc.lStopDetails.Add().Identifier = "Плановый";
    model.BuildColumns();
    // Columns follow the order of the form, and within a field the order of its list, which gives
    // 3 + 2 + 2 + 1 + 1 = 9 columns. The pairs appear twice because two fields use them.
    EXPECT_EQ(Shown(), (decltype(Shown()){{"Капитальный", 0, -4},
                                          {"Средний", 1, -4},
                                          {"Текущий", 2, -4},
                                          {"Осмотр / Капитальный", 0, -31},
                                          {"Осмотр / Текущий", 1, -31},
                                          {"Осмотр / Капитальный", 0, -26},
                                          {"Осмотр / Текущий", 1, -26},
                                          {"Осмотр", 0, -33},
                                          {"Плановый", 0, -1}}));
    for (int32_t c = TBpViewerModel::kFixedCols; c < model.Columns().Count(); ++c) {
        const TBpFieldForm& f = model.Columns().GetItem(c);
        // The type has to come from the group, since the FID of a detail column is only an index.
        // Looking up index 0 as a field id would give type 3 whatever the figure is.
        EXPECT_EQ(f.FType, TypeOfConstField(f.FGroupFieldID)) << f.FName;
        EXPECT_EQ(f.FKind, 1);
        EXPECT_FALSE(GroupTitleOf(f).empty()) << f.FName;
    }
}

TEST_F(ViewerModel, WithoutTheFormNoColumnIsLaidOutAndNothingIsDrawn) {
    Form(1, {{-12, 1}});
    // Form 1 is in the list, but the selected id is 5, so the lookup finds nothing and must not
    // fall back on another form.
    model.FFormID = 5;
    model.BuildColumns();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(model.Drawing());
    // The grid still counts one column after the fixed one, although the column list holds none.
    EXPECT_EQ(model.ColCount(), TBpViewerModel::kFixedCols + 1);
    EXPECT_EQ(model.FindForm(5), nullptr);
    ASSERT_NE(model.FindForm(1), nullptr);
}

// A result row with two repair kinds, one stop cause, one non-interrupting event and one pair of
// it with a repair kind, each figure distinct.
void AddRow(TBldupData& data) {
    // Every list is built on its own and then moved into the data, which owns it from then on.
    // Durations are fractions of a day, so 2.0 / 24 is shown as "2:00".
    auto var = std::make_unique<TFieldsData>();
    var->Add("2026 год", -22);
    var->Add("744:00", -12);
    auto rep = std::make_unique<TReapirDetailsData>();
    // After the leading 1 come 1.5 days, shown as "36:00" under -4, then 3 under -3, 4 under -38
    // and 5 under -36. The second entry fills the second column of the same groups.
    rep->Add() = {1, 1.5, 3, 4, 5};
    rep->Add() = {2, 0.25, 6, 7, 8};
    auto stop = std::make_unique<TDetailsData>();
    // The duration appears under -2 and the 9 under -1. The 11 must appear in no cell, so a column
    // reading the wrong figure would be noticed.
    stop->Add("", 2.0 / 24, 9, 11);
    auto ni = std::make_unique<TNIDetailsData>();
    // Read from the left after the 6: 0.5 goes to -33 as "12:00", 1.0 / 24 to -32, 3.0 / 24 to
    // -30, 12 to -28, 13 to -27 and 14 to -25.
    ni->Add() = {6, 0.5, 1.0 / 24, 3.0 / 24, 0, 12, 13, 14, 0};
    auto niRep = std::make_unique<TNIRepairDetailData>();
    // The pair of event 6 and repair kind 1 supplies "5:00" for -31 and 15 for -26.
    niRep->Add() = {6, 1, 5.0 / 24, 15};
    data.Add(std::move(var), {}, std::move(rep), std::move(stop), std::move(ni), std::move(niRep),
             std::make_unique<TNIDetailsData>());
}

TEST_F(ViewerModel, EachGroupOfColumnsReadsItsFigureOfTheRow) {
    Form(3, {{-22, 1},
             {-12, 1},
             {-38, 1},
             {-36, 1},
             {-33, 1},
             {-32, 1},
             {-31, 1},
             {-30, 1},
             {-28, 1},
             {-27, 1},
             {-26, 1},
             {-25, 1},
             {-4, 1},
             {-3, 1},
             {-2, 1},
             {-1, 1}});
    model.FFormID = 3;
    TBpCalc& calc = Calc();
    // The entries stand in the same order as the two repair rows that AddRow stores, so column 0
    // of a repair group shows the first row's figures and column 1 the second's.
    calc.lRepDetails.Add().Identifier = "Капитальный";
    calc.lRepDetails.Add().Identifier = "Текущий";
    calc.lStopDetails.Add().Identifier = "Плановый";
    calc.lNIDetails.Add("Осмотр", 6);
    calc.lNIRepairDetails.Add("Осмотр", "Капитальный", 6, 1);
    model.BuildColumns();
    // The row is added after the columns are built: cells are read from the results when asked
    // for, not copied into the columns.
    AddRow(calc.BldupData);
    std::map<std::pair<int32_t, int32_t>, std::string> texts;  // (group, FID) -> text of row 1
    for (int32_t c = TBpViewerModel::kFixedCols; c < model.Columns().Count(); ++c) {
        const TBpFieldForm& f = model.Columns().GetItem(c);
        // The key needs the group as well, because FID 0 occurs in every detail group and would
        // overwrite itself in the map.
        texts[{f.FGroupFieldID, f.FID}] = model.CellText(c, 1);
        EXPECT_EQ(model.CellText(c, 0), f.FName);
        EXPECT_EQ(model.CellText(c, 2), "") << "beyond the rows";
    }
    const std::map<std::pair<int32_t, int32_t>, std::string> expected{
        {{0, -22}, "2026 год"}, {{0, -12}, "744:00"},  // the row's values
        {{-38, 0}, "4"},        {{-38, 1}, "7"},      {{-36, 0}, "5"},    {{-36, 1}, "8"},   {{-33, 0}, "12:00"},
        {{-32, 0}, "1:00"},     {{-31, 0}, "5:00"},   {{-30, 0}, "3:00"}, {{-28, 0}, "12"},  {{-27, 0}, "13"},
        {{-26, 0}, "15"},       {{-25, 0}, "14"},     {{-4, 0}, "36:00"}, {{-4, 1}, "6:00"}, {{-3, 0}, "3"},
        {{-3, 1}, "6"},         {{-2, 0}, "2:00"},    {{-1, 0}, "9"},
    };
    // Comparing whole maps also catches a column too many or too few, not only a wrong text.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(model.CellText(model.Columns().Count(), 1), "") << "beyond the columns";
    // The title row and one result row.
    EXPECT_EQ(model.RowCount(), 2);
}

TEST_F(ViewerModel, AColumnNotOfKindOneAndAGridWithoutRowsShowEmptyCells) {
    Form(4, {{-12, 2}, {-10, 2}});
    model.FFormID = 4;
    // Columns of kind 2 are laid out only with the days total, so without this there would be no
    // column to look at.
    model.SetChecked(tbDays, true);
    TBpCalc& calc = Calc();
    model.BuildColumns();
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(model.RowCount(), 2) << "one empty data row without results";
    EXPECT_EQ(model.CellText(1, 1), "");
    // The row does hold "744:00" for field -12, so the empty cell below comes from the column's
    // kind and not from a lack of data.
    AddRow(calc.BldupData);
    EXPECT_EQ(model.CellText(1, 0), "field -12");
    EXPECT_EQ(model.CellText(1, 1), "") << "kind 2 shows no values";
}

TEST_F(ViewerModel, TheTypesOfResultFieldsAndTheirAlignment) {
    // Ids outside -43 to -1 fall back to type 3. Zero and -44 are the nearest values on either
    // side of the table.
    EXPECT_EQ(TypeOfConstField(0), 3);
    EXPECT_EQ(TypeOfConstField(17), 3);
    EXPECT_EQ(TypeOfConstField(-44), 3);
    // The table is indexed by id + 43, which puts -43 at index 0 and -1 at index 42. Adding a
    // field at either end shifts or extends this mapping.
    for (int32_t id = -43; id < 0; ++id) EXPECT_EQ(TypeOfConstField(id), kiv::ABldupConstFields[id + 43].FType) << id;
    for (const int32_t type : {1, 2, 5}) EXPECT_TRUE(IsRightAlignedType(type)) << type;
    for (const int32_t type : {0, 3, 4, 6}) EXPECT_FALSE(IsRightAlignedType(type)) << type;
}

TEST_F(ViewerModel, ColumnsGrowToTheirWidestDataCellAndNeverShrink) {
    Form(1, {{-22, 1}, {-12, 1}});
    model.FFormID = 1;
    TBpCalc& calc = Calc();
    model.BuildColumns();
    AddRow(calc.BldupData);
    std::vector<std::tuple<int32_t, std::string, bool>> measured;
    // The measuring function stands in for the font, so the widths are exact. It also records its
    // calls, to show which cells are measured and whether each is treated as a single line.
    model.AutoSizeColumns([&](int32_t col, std::string_view text, bool singleLine) {
        measured.emplace_back(col, std::string(text), singleLine);
        return static_cast<int32_t>(text.size()) * 10;
    });
    // Ten pixels a byte: "2026 год" needs 110 and "744:00" 60, both wider than the columns' 50.
    EXPECT_EQ(model.ColWidths(), (std::vector<int32_t>{10, 110, 60}));
    // Only data cells are measured: neither the titles, such as "field -22", nor the fixed column
    // reach the function.
    EXPECT_EQ(measured, (decltype(measured){{1, "2026 год", false}, {2, "744:00", true}}));
    // A width of one pixel for every text would shrink the columns if the new width were not
    // compared with the current one.
    model.AutoSizeColumns([](int32_t, std::string_view, bool) { return 1; });
    EXPECT_EQ(model.ColWidths(), (std::vector<int32_t>{10, 110, 60}));
    EXPECT_TRUE(model.Drawing());
}

TEST_F(ViewerModel, TheOptionsKeepTheStartDateAndTheBoxesButNotTheEnd) {
    model.SetDateText(dfStart, "03.02.2025");
    model.SetDateText(dfEnd, "04.04.2025");
    model.SetChecked(tbLastRepairs, true);
    const std::vector<uint8_t> bytes = model.WriteOptions();
    // The model is reopened on another day. Its end date is the day before that, 31 August, which
    // proves that the stored 04.04.2025 was not taken over.
    TBpViewerModel reopened(nullptr, Day(2026, 9, 1));
    reopened.ReadOptions(bytes);
    EXPECT_EQ(reopened.DateText(dfStart), "03.02.2025");
    EXPECT_EQ(reopened.FStartDate, Day(2025, 2, 3));
    EXPECT_EQ(reopened.DateText(dfEnd), "31.08.2026");
    for (size_t i = 0; i < kTotalsBoxCount; ++i)
        EXPECT_EQ(reopened.Checked(static_cast<TBpTotalsBox>(i)), i == tbLastRepairs) << i;
    EXPECT_FALSE(reopened.StartDateEnabled());
    // The stored tags: 81 the text, 83 to 89 the boxes, 97 false; nothing else.
    kiv::TMemoryTaggedReader r(bytes);
    std::vector<int> tags;
    // Tag 0 ends the stream. Only the value of 97 is read, and NextTag steps over the values left
    // unread, so the list holds every tag in the order written.
    while (const kiv::TBinTag tag = r.NextTag()) {
        tags.push_back(tag);
        if (tag == 97) {
            EXPECT_FALSE(r.GetBool());
        }
    }
    EXPECT_EQ(tags, (std::vector<int>{81, 83, 84, 85, 86, 87, 88, 89, 97}));
}

TEST_F(ViewerModel, ACalculationThatFailsClearsTheResultsAndOnlyABuildupErrorIsShown) {
    Form(1, {{-12, 1}});
    model.FFormID = 1;
    TBpCalc& first = Calc();
    AddRow(first.BldupData);
    // The pointer turns null when the calculator is deleted. After Calculate the reference above
    // it dangles, so only this pointer may be used to ask about the old object.
    const QPointer<TBpCalc> previous(&first);
    model.FRecID = 1;  // no table: the calculator refuses
    model.Calculate(false, nullptr);
    EXPECT_TRUE(previous.isNull()) << "only the latest calculator is kept";
    ASSERT_NE(model.bpCalc, nullptr);
    EXPECT_EQ(model.ResultCount(), 0);
    // The title row and the one empty data row that a grid without results keeps.
    EXPECT_EQ(model.RowCount(), 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              std::make_tuple(std::string("Наработка"), std::string("Не задана группа для расчета наработки"), 16u));
    // A bad date aborts before any calculator is made; nothing is shown but the date's message.
    AddRow(model.bpCalc->BldupData);
    model.SetDateText(dfEnd, "99.99.9999");
    model.Calculate(false, nullptr);
    EXPECT_EQ(model.ResultCount(), 0);
    // The one message is still that of the first failure, as the silent exception from the date
    // adds none.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(reported.size(), 1u);
}

// A host whose reading waits on the server and the user cancels the wait.
class CancelledHost : public kiv::test::CountedDouble<IBuildupSourceHost> {
public:
    int reads = 0;
    // The exception takes the place of an answer, as when the user stops waiting. The counter
    // shows how many reads were begun before it.
    bool GetSource(const kiv::TTableFieldPath&, QVariant&) override {
        ++reads;
        throw kiv::SilentUserCancelException();
    }
    bool GetRowSet(double, kiv::IDbRowset**, kiv::IDatamodel**) override { return false; }
};

TEST_F(ViewerModel, ARequestTheUserCancelsEndsTheCalculationWithTheResultsCleared) {
    // The path gives the calculator something to read through the host. The valid table and record
    // matter too, since without them the calculation would be refused before any read.
    model.BpParams->InsertionDateList->AddPath();
    model.SetTableID(17004);
    model.SetRecID(1);
    AddRow(Calc().BldupData);
    CancelledHost host;
    model.Calculate(false, &host);
    // The first cancelled read must end the whole calculation, without a further attempt on the
    // host.
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(model.ResultCount(), 0);
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_TRUE(messages.empty()) << "the user knows what was cancelled";
}

}  // namespace
}  // namespace buildup
