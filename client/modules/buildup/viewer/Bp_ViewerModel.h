// What the result viewer "Наработка" holds and decides, without its window: the period's date
// texts and the seven total check boxes with their rules, the stored options, the calculation with
// its latest calculator, the result columns a form expands into and the text of every cell. The
// window shows this state and hands the user's actions to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/calc/Bp_Calc.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Forms.h"
#include "modules/buildup/settings/Bp_Types.h"

namespace buildup {

// The total check boxes, in the order the options store them.
enum TBpTotalsBox : uint8_t { tbYears, tbQuarters, tbMonths, tbDecades, tbDays, tbLastRepairs, tbOperationStart };
inline constexpr size_t kTotalsBoxCount = 7;
// The period kind a box stands for.
TDataKind KindOfTotalsBox(TBpTotalsBox box);

// The two date fields of the period.
enum TBpDateField : uint8_t { dfStart, dfEnd };

// The configuration kind of the viewer and the name and topic it keeps there.
inline constexpr int32_t kBpViewerConfiguration = 21;
inline constexpr std::string_view kBpViewerWindowName = "bp_calculate";
inline constexpr std::string_view kBpCalcOptionTopic = "BpCalcOption";

// The field type of a result field id: 3 (string) for 0 and above, else the type of its constant
// result field (3 for an id that names none).
int32_t TypeOfConstField(int32_t id);
// Numbers, dates and durations (the types 1, 2 and 5) stand right-aligned on one line.
bool IsRightAlignedType(int32_t type);
// The title of the constant result field a column is grouped under; empty for none.
std::string GroupTitleOf(const TBpFieldForm& column);

class TBpViewerModel {
public:
    static constexpr int32_t kFixedCols = 1;
    static constexpr int32_t kFixedRows = 1;
    static constexpr int32_t kFirstColumnWidth = 10;

    // The start date is 1 January of this year and the end date yesterday (by the clock given).
    explicit TBpViewerModel(kiv::IKivoraKernel* kernel, double today);

    // The reports the model makes: a bad date text (the window shows it and focuses the field) and
    // a message of the calculation (caption, text, flags).
    std::function<void(TBpDateField field, std::string_view text)> OnBadDate;
    std::function<void(std::string_view caption, std::string_view text, unsigned flags)> OnMessage;

    int32_t FFormID = 0;
    double FTableID = 0;
    double FRecID = 0;
    double FStartDate = 0;
    double FEndDate = 0;
    std::unique_ptr<TBpParameters> BpParams;
    // The calculator of the latest calculation; the previous one is freed when a new one starts.
    std::unique_ptr<TBpCalc> bpCalc;

    // BuildupError "Не задана группа для расчета наработки" / "Не задана запись для расчета
    // наработки" below 1.
    void SetTableID(double x);
    void SetRecID(double x);

    // The text of a date field as the user typed it.
    const std::string& DateText(TBpDateField field) const { return dateTexts_[field]; }
    void SetDateText(TBpDateField field, std::string text) { dateTexts_[field] = std::move(text); }
    // Keep the date and show it in the short date format.
    void SetStartDate(double x);
    void SetEndDate(double x);
    // Read the field's text as a date and keep it; a text that is not one is reported
    // (OnBadDate) and the operation in progress is aborted silently.
    double GetStartDate();
    double GetEndDate();
    // Leaving a date field: unless the totals since the start of operation or since the last
    // repairs are asked for, the text must be a date, and an end before the start makes the other
    // field take this field's text.
    void DateFieldExit(TBpDateField field);

    bool Checked(TBpTotalsBox box) const { return checks_[box]; }
    bool StartDateEnabled() const { return startDateEnabled_; }
    // The user checks or unchecks a box: checking applies the choice of totals of its kind;
    // unchecking the totals since the last repairs or the start of operation gives the start date
    // back (it is shown again, read as a date).
    void SetChecked(TBpTotalsBox box, bool checked);
    void ApplyTotalsChoice(TDataKind kind);

    // The stored options: the start date's text, the seven boxes, and false under tag 97.
    std::vector<uint8_t> WriteOptions() const;
    // The start date (when its text is a date) and the boxes from stored options; other tags are
    // skipped.
    void ReadOptions(const std::vector<uint8_t>& bytes);

    // The parameters of a calculation from the fields and the boxes (aborts on a bad date).
    TBldupPropertyRec CalculationParameters();
    // A calculation with a new calculator: the columns are rebuilt when its columns changed and
    // the rows are its result rows. A BuildupError clears the results and is reported with the
    // caption "Наработка" and flag 16; any other error clears them silently.
    void Calculate(bool bRefreshNeeded, IBuildupSourceHost* host);
    // No result rows: the grid shows one empty data row.
    void ClearResults();
    int32_t ResultCount() const;

    // The first form of the node with that id; nil when none.
    const TBpForm* FindForm(int32_t id) const;
    // The columns of the form for the latest calculation (see the class comment of the window).
    void BuildColumns();
    // One item per grid column, fixed columns included; their widths and the counts of the grid.
    const TBpFieldFormList& Columns() const { return columns_; }
    const std::vector<int32_t>& ColWidths() const { return colWidths_; }
    int32_t ColCount() const { return static_cast<int32_t>(colWidths_.size()); }
    int32_t RowCount() const { return kFixedRows + std::max<int32_t>(1, ResultCount()); }
    // Cells are drawn only while a form's columns are laid out.
    bool Drawing() const { return drawing_; }

    // The text of a cell: the title in row 0, the value of the result row below it.
    std::string CellText(int32_t col, int32_t row);
    // Measures a data cell's text for a column: single-line or word-wrapped, the width it needs.
    using TMeasure = std::function<int32_t(int32_t col, std::string_view text, bool singleLine)>;
    // The larger of the column's width and what each data cell's text needs.
    int32_t ColumnContentWidth(int32_t col, int32_t type, const TMeasure& measure);
    void AutoSizeColumns(const TMeasure& measure);

private:
    double ReadDate(TBpDateField field);
    void AddColumn(const TBpFieldForm& item);
    void AddExpanded(const TBpFieldForm& item, int32_t index, const std::string& name);
    void GiveStartDateBack();

    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    std::array<std::string, 2> dateTexts_;
    std::array<bool, kTotalsBoxCount> checks_{true, true, true, false, false, false, false};
    bool startDateEnabled_ = true;
    TBpFieldFormList columns_;
    std::vector<int32_t> colWidths_;
    bool drawing_ = false;
};

}  // namespace buildup
