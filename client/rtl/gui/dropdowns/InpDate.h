// The date dialog and the edits that open it. The dialog shows one shared value at the precision
// the caller asks for, in a month calendar, a list of months or quarters, a half-year list and a
// navigator with year, month and time fields; it drops down under an edit box or is shown as a
// small modal dialog. Texts and times are written by the project's own formatter, never through
// the process's locale or time format.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/gui/dropdowns/DropDownForm.h"
#include "rtl/gui/grids/GridsKx.h"

class QMenu;
class QFrame;

namespace kiv {

// The clock of the dialog and its editors (local now); tests set their own. An empty one
// restores the system's.
using TNowClock = std::function<double()>;
void SetDateInputClock(TNowClock clock);
double DateInputNow();

// --- The month calendar

class TCalendar : public TGenericGrid, public IDateTimeEditor {
    Q_OBJECT

public:
    TCalendar(QWidget* AOwner, TDateContainer* DateContainer);

    void UpdateFromContainer() override;
    int StartOfWeek() const { return FStartOfWeek; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool UseCurrentDate() const { return FUseCurrentDate; }
    void SetUseCurrentDate(bool v);
    int Year() const { return geometry_.Year; }
    int Month() const { return geometry_.Month; }
    int MonthOffset() const { return FMonthOffset; }
    void NextMonth();
    void PrevMonth();
    void NextYear();
    void PrevYear();
    // Enter or a double click accepts.
    std::function<void()> OnAccept;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Wheel(int delta);
    void SetValue(double date);

    int FMonthOffset = 0;
    bool FReadOnly = false;
    int FStartOfWeek = 1;
    // Set until the calendar first follows the container: the grid's own setting up selects
    // cells, which must not write back.
    bool FUpdating = true;
    bool FUseCurrentDate = false;
    bool FWheeling = false;
    TDateContainer* f_DateCont;
    TCalendarGeometry geometry_;
};

// --- The month, quarter and half-year lists

// One column of named rows sharing the client height; the rounding remainder is carried from row
// to row. Selecting a row sets the 1st of the row's first month, keeping the year and the time.
class TPeriodListGrid : public TGenericGrid, public IDateTimeEditor {
    Q_OBJECT

public:
    TPeriodListGrid(QWidget* AOwner, TDateContainer* Container, int Rows, int MonthsPerRow);
    void UpdateFromContainer() override;
    std::function<void()> OnAccept;

protected:
    virtual QString RowName(int Row) const = 0;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    TDateContainer* f_Container;

private:
    int monthsPerRow_;
    // Set while the list follows the container, and from its setting up until it first does.
    bool f_SelSemph = true;
};

class TQualendar : public TPeriodListGrid {
    Q_OBJECT

public:
    TQualendar(QWidget* AOwner, TDateContainer* Container, bool Quarters);
    bool IsQuarters() const { return f_Quarters; }

protected:
    QString RowName(int Row) const override;

private:
    bool f_Quarters;
};

class THalthYearGrid : public TPeriodListGrid {
    Q_OBJECT

public:
    THalthYearGrid(QWidget* AOwner, TDateContainer* Container);

protected:
    QString RowName(int Row) const override;
};

// --- Spin fields

// Two arrow buttons stacked in 15 x 17 pixels.
class TSpinButtons : public QWidget {
    Q_OBJECT

public:
    explicit TSpinButtons(QWidget* parent);
    std::function<void(bool up)> OnStep;
};

class TTimeSpinEdit : public QLineEdit {
    Q_OBJECT

public:
    TTimeSpinEdit(QWidget* AOwner, bool Short = false);
    double Time() const;
    void SetTime(double Value);
    // The text parses as a time.
    bool IsValidTime() const;
    bool IsShort() const { return short_; }
    // One unit of the part under the caret; the caret stays.
    void Step(bool Up);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double FMinValue = 0, FMaxValue = 0, FOldValue = 0;
    TSpinButtons* FButton;
    bool short_;
};

class TYearSpinEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TYearSpinEdit(QWidget* AOwner);
    int Year() const { return FValue; }
    void SetYear(int Value);
    void Step(int Delta);

signals:
    void YearChanged(int Year);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FMinValue = kYearMin, FMaxValue = kYearMax, FValue = 1900;
    TSpinButtons* FButton;
};

// --- The navigator

enum TNavType : uint8_t { nYear, nMonth, nTimeShort, nTimeLong };
using TNavTypeSet = uint8_t;
constexpr TNavTypeSet NavBit(TNavType t) { return TNavTypeSet(1u << t); }

class TYearEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TYearEdit(QWidget* parent);
    std::function<void(int delta)> OnStep;
    std::function<void()> OnAccept;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class TDateNavigator : public QWidget, public IDateTimeEditor {
    Q_OBJECT

public:
    TDateNavigator(QWidget* AOwner, TNavTypeSet NavType, TDateContainer* DateContainer);
    void UpdateFromContainer() override;
    TNavTypeSet NavType() const { return f_NavType; }
    TYearEdit* YearField() const { return eYear; }
    QToolButton* MonthButton() const { return bMonth; }
    QMenu* MonthMenu() const { return pmuMonths; }
    TTimeSpinEdit* TimeField() const { return eTime; }
    void StepMonth(int Delta);
    void StepYear(int Delta);
    std::function<void()> OnAccept;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void YearTyped(const QString& text);

    QWidget* pYear = nullptr;
    TYearEdit* eYear = nullptr;
    QToolButton* bMonth = nullptr;
    QMenu* pmuMonths = nullptr;
    TTimeSpinEdit* eTime = nullptr;
    TDateContainer* f_DateCont;
    TNavTypeSet f_NavType;
    bool updating_ = false;
};

// --- The dialog

class TInpDateForm : public TfmDropDown {
    Q_OBJECT

public:
    TInpDateForm(QWidget* AOwner, TShowMode ShowMode);
    ~TInpDateForm() override;

    TDateContainer& DateContainer() { return *Container; }
    bool Modified() const { return f_Modified; }
    bool CanDrop() const { return fCanDrop; }
    void SetCanDrop(bool v) { fCanDrop = v; }
    TCalendar* CalendarEditor() const { return Calendar; }
    TQualendar* QualendarEditor() const { return Qualendar; }
    THalthYearGrid* HalthYearEditor() const { return HalthYear; }
    TDateNavigator* NavigatorEditor() const { return Navigator; }
    // The editor that has the focus when the dialog opens.
    QWidget* ActiveEditor() const { return active_; }
    // The form as a modal dialog: 4 pixels wider and 20 taller, the inner panel flattened.
    void MakeModal();
    void ShowModal();

    void btnOkClick();
    void btnNowClick();
    void btnCancelClick();
    void DoOneClick();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<TDateContainer> Container;
    TCalendar* Calendar = nullptr;
    TQualendar* Qualendar = nullptr;
    THalthYearGrid* HalthYear = nullptr;
    TDateNavigator* Navigator = nullptr;
    QFrame* pnl = nullptr;
    QWidget* active_ = nullptr;
    bool fCanDrop = false;
    bool f_Modified = false;
};

// Shows the dialog for the mode: dropped down under Rect (screen coordinates) or, without one,
// as a modal dialog. A limit of 0 is the run time's smallest or largest date-time. True, with
// ADate set, when the user accepted a value.
bool InputDateDialog(double& ADate, TShowMode ShowMode, const QRect* Rect, double LeftLimit, double RightLimit);

// --- The edits that open it

class TKIVDateTimePikerButton : public QToolButton {
    Q_OBJECT

public:
    explicit TKIVDateTimePikerButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool FDown = false;
    bool FClicked = false;
};

class TKIVDateTimePiker : public QLineEdit {
    Q_OBJECT

public:
    explicit TKIVDateTimePiker(QWidget* AOwner);
    double DateTime() const;
    void SetDateTime(double Value);
    virtual void DoButtonClick();
    TKIVDateTimePikerButton* Button() const { return FButton; }

signals:
    void DateTimeChanged();

protected:
    TKIVDateTimePiker(QWidget* AOwner, const char* Mask, TShowMode Mode, const char* Format);
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The value of a text in the edit's format; none when it does not parse.
    std::optional<double> ParseText(const QString& text) const;

    TKIVDateTimePikerButton* FButton;
    bool FEnabled = true;
    QString FText;  // the text on entering
    TShowMode FFormShowMode;
    const char* format_;
};

class TKIVDatePicker : public TKIVDateTimePiker {
    Q_OBJECT

public:
    explicit TKIVDatePicker(QWidget* AOwner);
    double Date() const { return FDate; }
    void SetDate(double Value);
    // No date: zero and an empty field.
    void Clear();

private:
    void TextChanged();

    double FDate = 0;
    QString FText;  // the last good text
};

class TKIVExDatePicker : public QLineEdit {
    Q_OBJECT

public:
    explicit TKIVExDatePicker(QWidget* AOwner);
    TShowMode ShowMode() const { return FShowMode; }
    void SetShowMode(TShowMode Mode);
    double DateTime() const { return FDateTime; }
    void SetDateTime(double Value);
    void DoButtonClick();

signals:
    void DateTimeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateText();

    double FDateTime = 0;
    TKIVDateTimePikerButton* FButton;
    TShowMode FShowMode = fQuarterYear;
};

// The text of an extended picker: the quarter or month name, a blank and the year.
QString ExDatePickerText(TShowMode Mode, double Value);

}  // namespace kiv
