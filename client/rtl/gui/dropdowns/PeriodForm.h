// The period dialog "Выбор периода": a year, a quarter, a month or one of its decades, a day or an
// arbitrary interval on its first tab; a begin and an end relative to today or fixed on its second.
// A bold label states the resulting period; the dialog's place is kept in the dialog configuration
// of the active top-level form.
#pragma once

#include <QDialog>
#include <array>

#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/dropdowns/PeriodModel.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace kiv {

class TPeriodForm : public QDialog {
    Q_OBJECT

public:
    // The configuration, when given, stands for the active top-level form's.
    explicit TPeriodForm(QWidget* AOwner,
                         ComPtr<IDialogConfiguration> Config = GetTopFormInterface<IDialogConfiguration>());
    ~TPeriodForm() override;

    void AnalyseDates(double BeginDate, double EndDate);
    void SetPeriodLabel();
    double GetBeginDate() const;
    double GetEndDate() const;
    void SetBeginDate(double x) { SetSideDate(true, x); }
    void SetEndDate(double x) { SetSideDate(false, x); }
    void SetBeginIsParam(bool Value) { SetSideIsParam(true, Value); }
    void SetEndIsParam(bool Value) { SetSideIsParam(false, Value); }
    void LoadConfig();
    void StoreConfig();
    bool NoCheck() const { return FNoCheck; }
    void SetNoCheck(bool v) { FNoCheck = v; }
    bool NotDefined() const { return FNotDefined; }

    // The controls, by the names they have in the form.
    TYearSpinEdit* YearDatePicker = nullptr;
    TKIVExDatePicker* QuarterDatePicker = nullptr;
    TKIVExDatePicker* MonthDatePicker = nullptr;
    TKIVDatePicker *DayDatePicker = nullptr, *BeginDatePicker2 = nullptr, *EndDatePicker2 = nullptr;
    TKIVDatePicker *BeginDatePicker = nullptr, *EndDatePicker = nullptr;
    QRadioButton *YearRadioButton = nullptr, *QuarterRadioButton = nullptr, *MonthRadioButton = nullptr,
                 *DayRadioButton = nullptr, *AnyRadioButton = nullptr;
    QCheckBox *FromYearBeginCheckBox = nullptr, *FromQuartBeginCheckBox = nullptr, *FromMonthBeginCheckBox = nullptr;
    QCheckBox* DefaultCheckBox = nullptr;
    std::array<QRadioButton*, 3> TenDayRadios{};
    QPushButton *btnPrevYear = nullptr, *btnNextYear = nullptr, *btnPrevQuarter = nullptr, *btnNextQuarter = nullptr,
                *btnPrevMonth = nullptr, *btnNextMonth = nullptr;
    QLabel* PeriodLabel = nullptr;
    QTabWidget* Pages = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;
    QLineEdit *BeginDayEdit = nullptr, *EndDayEdit = nullptr;
    // The interval tab's radios by tag (1 to 7), begin group and end group.
    std::array<QRadioButton*, 8> BeginRadios{}, EndRadios{};

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TLoading;
    QWidget* MakePeriodTab();
    QWidget* MakeIntervalTab();
    QGroupBox* MakeIntervalGroup(bool Begin);
    TPeriodKind SelectedKind() const;
    int Decade() const;
    void SetDecade(int Decade);
    // Selecting a kind: step by step as the user's selection does.
    void SelectKind(TPeriodKind Kind, bool ClearDecades);
    void UpdateEdits();
    void Compute(TPeriodKind Kind);
    void DoYearDatePickerChange();
    void FromYearBeginCheckBoxClick();
    void FromQuartBeginCheckBoxClick();
    void FromMonthBeginCheckBoxClick();
    void SetPeriod(const TPeriod& Period);
    void PickerChanged(TPeriodKind Kind, double Value);
    void ReplaceDateTime(TAlignRule Rule, double Value);
    void DatePicker2Change(bool End);
    void StepButton(TPeriodKind Kind, int Delta);
    void IntervalRadioClick(bool Begin, int Tag);
    void DatePickerChange();
    // Both pickers of a tab back to the last begin and end that passed the order check.
    void RestorePickers(TKIVDatePicker* Begin, TKIVDatePicker* End);
    void SetSideDate(bool Begin, double x);
    void SetSideIsParam(bool Begin, bool Value);
    int IntervalTag(bool Begin) const;
    static void SetPicker(TKIVDatePicker* Picker, double Value);

    bool FBeginIsParam = false;
    bool FEndIsParam = false;
    bool FLoading = false;
    bool FNoCheck = false;
    bool FNotDefined = true;
    // The last begin and end that passed the order check, restored when a change breaks it.
    double lastBegin_ = 0, lastEnd_ = 0;
    ComPtr<IDialogConfiguration> config_;
};

// Asks for a period; true with ABegin and AEnd set when the user chose one.
bool ShowPeriodForm(QWidget* AOwner, double& ABegin, double& AEnd, bool BeginIsParam, bool EndIsParam);

}  // namespace kiv
