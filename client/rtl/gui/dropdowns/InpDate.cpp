/*
 * Lets the user pick a date-time in a dialog that opens as a drop-down or as a modal window, and
 * supplies the edits with a button that opens it. InputDateDialog builds a TInpDateForm for the
 * mode, sets the limits, writes the start value and waits for the form to close. Inside the form
 * the navigator and the calendar or list share one TDateContainer: each writes its change there
 * and redraws in UpdateFromContainer, so none of them calls another. The caller's value is
 * overwritten only when the form was accepted, which f_Modified records.
 */
#include "rtl/gui/dropdowns/InpDate.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/ui/DropDownLoop.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

using namespace platform;

namespace {

TNowClock& Clock() {
    static TNowClock clock;
    return clock;
}

const QColor kMaroon = ColorOfTColor(0x000080);
// A TColor holds red in its low byte, so 0x0000FF is red, not blue.
const QColor kRed = ColorOfTColor(0x0000FF);
const QColor kHeaderLine = ColorOfTColor(0xF0E0E0);
const QColor kAlternate = ColorOfTColor(0xF0F0F0);

int Scaled(const QWidget* w, int pixels, bool vertical = false) {
    const int dpi = vertical ? w->logicalDpiY() : w->logicalDpiX();
    // Sizes are given for 96 dpi: 24 pixels become 30 at 120 dpi, with fractions cut off.
    return pixels * dpi / 96;
}

// The short day name of the number, 1 being Sunday, from the user's locale.
QString ShortDayName(int number) {
    const int qtDay = number == 1 ? 7 : number - 1;  // Qt counts Monday 1 to Sunday 7
    return QLocale().standaloneDayName(qtDay, QLocale::ShortFormat);
}

}  // namespace

void SetDateInputClock(TNowClock clock) { Clock() = std::move(clock); }
// A replaced clock sets today for the dialog, for the start dates of the pickers and for the mark
// in the calendar; an empty one means the local time.
double DateInputNow() { return Clock() ? Clock()() : LocalNow(); }

// --- TCalendar

TCalendar::TCalendar(QWidget* AOwner, TDateContainer* DateContainer) : TGenericGrid(AOwner), f_DateCont(DateContainer) {
    // A header row and six weeks: a 31-day month that starts on a Sunday reaches into the sixth.
    SetColCount(7);
    SetRowCount(7);
    SetFixedCols(0);
    SetFixedRows(1);
    SetOptions(0);
    SetScrollBars(TGridModel::TScrollStyle::ssNone);
    SetBorderStyle(TBorderStyle::bsNone);
    SetGridLineWidth(0);
    // Registering sends no value, so the first fill is asked for by hand. The container keeps a
    // bare pointer and cannot forget it, so it must not be written to once the calendar is gone.
    f_DateCont->RegisterEditor(this);
    UpdateFromContainer();
}

void TCalendar::SetUseCurrentDate(bool v) {
    FUseCurrentDate = v;
    // The container's own time of day is kept, and switching the flag off leaves the date alone.
    if (v) f_DateCont->SetDate(nullptr, DateInputNow());
}

void TCalendar::UpdateFromContainer() {
    const TYmd d = DecodeYmd(f_DateCont->GetDate());
    geometry_.Year = d.Year;
    geometry_.Month = d.Month;
    geometry_.StartOfWeek = FStartOfWeek;
    FMonthOffset = geometry_.MonthOffset();
    int col = 0, row = 0;
    // For 15.03.2024 with a week start of 1 the offset is -3, so the index is 15 + 3 + 7 = 25:
    // column 4, Friday, of row 3. The geometry has to carry the new month before this call.
    geometry_.CellOfDay(d.Day, col, row);
    // The flag makes SelectCell let the move through; without it the move would be taken for a
    // choice, written back to the container and refused.
    FUpdating = true;
    MoveCurrent(col, row, true, true);
    FUpdating = false;
    // The month may change while the cell stays the same, so the whole grid is repainted.
    viewport()->update();
}

void TCalendar::SetValue(double date) {
    if (FReadOnly) return;
    f_DateCont->SetDate(nullptr, date);
}

bool TCalendar::SelectCell(int32_t ACol, int32_t ARow) {
    if (FUpdating) return true;
    if (FReadOnly || ARow < 1) return false;
    // A day of a neighbouring month changes the month shown and so its own cell: in March 2024
    // column 0 of row 1 is 26.02, which February shows in row 5. That is why the clicked cell
    // itself is refused.
    SetValue(geometry_.CellDate(ACol, ARow));
    return false;  // the container's answer moves the selection
}

// The clipped day is what gets stored: 31.03 goes on to 30.04, and from there back to 30.03.
void TCalendar::NextMonth() { SetValue(CalendarMonthStep(f_DateCont->GetDate(), true)); }
void TCalendar::PrevMonth() { SetValue(CalendarMonthStep(f_DateCont->GetDate(), false)); }
void TCalendar::NextYear() { SetValue(StepYears(f_DateCont->GetDate(), 1)); }
void TCalendar::PrevYear() { SetValue(StepYears(f_DateCont->GetDate(), -1)); }

void TCalendar::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    const double date = f_DateCont->GetDate();
    switch (Key) {
        // The keys move the date rather than the cell, so they cross month ends: right from 31.03
        // gives 01.04.
        case VK_LEFT: SetValue(date - 1); break;
        case VK_RIGHT: SetValue(date + 1); break;
        case VK_UP: SetValue(date - 7); break;
        case VK_DOWN: SetValue(date + 7); break;
        case VK_RETURN:
            if (OnAccept) OnAccept();
            break;
        default: TGenericGrid::KeyDown(Key, Shift); return;
    }
    // Zero marks the key as used; keys left to the grid return before this.
    Key = 0;
}

void TCalendar::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    // The header and negative columns or rows are skipped. The answer of SelectCell is not needed,
    // as the container has already moved the selection.
    if (event->button() == Qt::LeftButton && cell.X >= 0 && cell.Y >= 1) SelectCell(cell.X, cell.Y);
}

void TCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    // The first press of the double click has already stored the day under the pointer.
    if (MouseCoord(p.x(), p.y()).Y >= 1 && OnAccept) OnAccept();
}

void TCalendar::Wheel(int delta) {
    FWheeling = true;
    if (delta > 0)
        PrevMonth();  // away from the user: a month back
    else if (delta < 0)
        NextMonth();
    FWheeling = false;
}

void TCalendar::wheelEvent(QWheelEvent* event) {
    event->accept();
    Wheel(event->angleDelta().y());
}

bool TCalendar::event(QEvent* event) {
    if (event->type() == WheelUnderMouseEvent) {
        // The cast holds because the type was just checked; Result tells the sender that the turn
        // was used.
        auto* e = static_cast<TWheelUnderMouseEvent*>(event);
        e->Result = true;
        Wheel(e->WheelDelta());
        return true;
    }
    return TGenericGrid::event(event);
}

void TCalendar::resizeEvent(QResizeEvent* event) {
    TGenericGrid::resizeEvent(event);
    const QSize s = viewport()->size();
    // The remainder is left free at the right and bottom: 194 pixels give 27 per column and 5
    // over.
    SetDefaultColWidth(std::max(1, s.width() / 7));
    SetDefaultRowHeight(std::max(1, s.height() / 7));
}

void TCalendar::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    QPainter& p = *Canvas();
    const QPalette& pal = palette();
    // Columns run from Monday, so 5 and 6 are Saturday and Sunday.
    const bool weekend = ACol > 4;
    p.setFont(font());
    if (ARow == 0) {
        p.fillRect(ARect, pal.color(QPalette::Window));
        p.setPen(weekend ? kMaroon : pal.color(QPalette::WindowText));
        p.drawText(ARect, Qt::AlignCenter, ShortDayName(geometry_.HeaderDayNumber(ACol)));
        p.setPen(kHeaderLine);
        p.drawLine(ARect.left(), ARect.bottom(), ARect.right(), ARect.bottom());
        return;
    }
    const double date = geometry_.CellDate(ACol, ARow);
    const TYmd d = DecodeYmd(date);
    const bool otherMonth = d.Month != geometry_.Month;
    const bool selected = (AState & gdSelected) && !otherMonth;
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : Color());
    // Later rules win over earlier ones: weekend, other month, outside the limits, selected.
    QColor text = weekend ? kRed : pal.color(QPalette::Text);
    if (otherMonth) text = Qt::gray;
    // Cells are whole days, so the times of the limits are cut off: a left limit of 10.03 at 14:00
    // does not grey out 10.03 itself.
    if (date < DateOf(f_DateCont->LeftLimit()) || date > DateOf(f_DateCont->RightLimit()))
        text = pal.color(QPalette::Disabled, QPalette::Text);
    if (selected) text = pal.color(QPalette::HighlightedText);
    const bool today = DateOf(DateInputNow()) == date && !otherMonth;
    if (today) {
        QFont bold = font();
        bold.setBold(true);
        // The bold font stays set for the number below; the next cell starts again with the normal
        // one.
        p.setFont(bold);
        p.setPen(weekend ? kRed : pal.color(QPalette::Text));
        p.setBrush(Qt::NoBrush);
        // drawRect paints one pixel past the rectangle's width, so taking 3 off leaves an even
        // margin of one pixel: a cell 27 wide gets a frame from 1 to 25.
        p.drawRect(ARect.adjusted(1, 1, -2, -2));
    }
    p.setPen(text);
    p.drawText(ARect, Qt::AlignCenter, QString::number(d.Day));
    if (selected && (AState & gdFocused)) {
        QStyleOptionFocusRect o;
        o.rect = ARect;
        o.palette = pal;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

// --- The lists

TPeriodListGrid::TPeriodListGrid(QWidget* AOwner, TDateContainer* Container, int Rows, int MonthsPerRow)
    : TGenericGrid(AOwner), f_Container(Container), monthsPerRow_(MonthsPerRow) {
    SetColCount(1);
    SetRowCount(Rows);
    SetFixedCols(0);
    SetFixedRows(0);
    SetOptions(goRowSelect);
    SetScrollBars(TGridModel::TScrollStyle::ssNone);
    SetBorderStyle(TBorderStyle::bsNone);
    SetGridLineWidth(0);
    f_Container->RegisterEditor(this);
}

void TPeriodListGrid::UpdateFromContainer() {
    const TYmd d = DecodeYmd(f_Container->GetDate());
    // The flag keeps SelectCell from taking this move for a choice; in a quarter list 15.08 would
    // otherwise be written back as 01.07.
    f_SelSemph = true;
    // August with three months to a row is 7 / 3 = 2, the third quarter.
    MoveCurrent(0, (d.Month - 1) / monthsPerRow_, true, true);
    f_SelSemph = false;
    viewport()->update();
}

bool TPeriodListGrid::SelectCell(int32_t, int32_t ARow) {
    if (f_SelSemph) return true;
    const double value = f_Container->GetDate();
    const TYmd d = DecodeYmd(value);
    // Row 1 of the half-years gives 1 * 6 + 1 = 7, so 1 July of the same year. The time of day
    // stays.
    f_Container->SetDate(nullptr, EncodeYmd(d.Year, ARow * monthsPerRow_ + 1, 1));
    return true;
}

void TPeriodListGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    if (Key == VK_RETURN) {
        Key = 0;
        if (OnAccept) OnAccept();
        return;
    }
    TGenericGrid::KeyDown(Key, Shift);
}

void TPeriodListGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    TGenericGrid::mouseDoubleClickEvent(event);
    if (OnAccept) OnAccept();
}

void TPeriodListGrid::resizeEvent(QResizeEvent* event) {
    TGenericGrid::resizeEvent(event);
    const QSize s = viewport()->size();
    SetDefaultColWidth(std::max(1, s.width()));
    // The rows share the height; the remainder of each division is carried to the next row.
    const int rows = RowCount();
    // 100 pixels for 12 rows give heights 8, 8, 9 and so on, which add up to exactly 100.
    for (int r = 0; r < rows; ++r) SetRowHeights(r, std::max(1, (r + 1) * s.height() / rows - r * s.height() / rows));
}

void TPeriodListGrid::DrawCell(int32_t, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    QPainter& p = *Canvas();
    const QPalette& pal = palette();
    const bool selected = AState & gdSelected;
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : ARow % 2 ? kAlternate : Color());
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    p.setFont(font());
    p.drawText(ARect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, RowName(ARow));
}

TQualendar::TQualendar(QWidget* AOwner, TDateContainer* Container, bool Quarters)
    : TPeriodListGrid(AOwner, Container, Quarters ? 4 : 12, Quarters ? 3 : 1), f_Quarters(Quarters) {
    UpdateFromContainer();
}

// The index is not checked; the row count set by the constructor keeps it within the array.
QString TQualendar::RowName(int Row) const { return f_Quarters ? Quarters[size_t(Row)] : Months[size_t(Row)]; }

THalthYearGrid::THalthYearGrid(QWidget* AOwner, TDateContainer* Container) : TPeriodListGrid(AOwner, Container, 2, 6) {
    UpdateFromContainer();
}

QString THalthYearGrid::RowName(int Row) const { return HalthYears[size_t(Row)]; }

// --- Spin fields

TSpinButtons::TSpinButtons(QWidget* parent) : QWidget(parent) {
    setFixedSize(15, 17);
    setCursor(Qt::ArrowCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
        auto* b = new QToolButton(this);
        b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        // The focus stays in the edit, and in the time field the caret tells which part to step.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(15, up ? 9 : 8);
        connect(b, &QToolButton::clicked, this, [this, up] {
            if (OnStep) OnStep(up);
        });
        layout->addWidget(b);
    }
}

namespace {

void PlaceSpin(QLineEdit* edit, QWidget* spin) {
    spin->move(edit->width() - spin->width() - 1, (edit->height() - spin->height()) / 2);
}

}  // namespace

TTimeSpinEdit::TTimeSpinEdit(QWidget* AOwner, bool Short) : QLineEdit(AOwner), short_(Short) {
    // The text must match an entry of kMaskTable letter for letter; any other gives an empty mask,
    // and the field would take free text.
    setInputMask(QtInputMask(Short ? "!90:00;1;_" : "!90:00:00;1;_"));
    setMaxLength(9);
    FButton = new TSpinButtons(this);
    FButton->OnStep = [this](bool up) { Step(up); };
    setTextMargins(0, 0, 16, 0);
    SetTime(0);
}

// An unfinished text also reads as 0, the same as midnight; IsValidTime tells them apart.
double TTimeSpinEdit::Time() const { return ParseTimeText(displayText(), short_).value_or(0); }

bool TTimeSpinEdit::IsValidTime() const { return ParseTimeText(displayText(), short_).has_value(); }

void TTimeSpinEdit::SetTime(double Value) {
    // setText sends the caret to the end, so it is put back, and the next step hits the same part.
    const int caret = cursorPosition();
    setText(FormatTimeText(Value, short_));
    setCursorPosition(caret);
}

void TTimeSpinEdit::Step(bool Up) {
    const int caret = cursorPosition();
    const std::optional<double> t = ParseTimeText(displayText(), short_);
    // An unfinished text becomes 00:00 instead of being stepped.
    SetTime(t ? StepTime(*t, TimePartAt(caret), Up) : 0);
    setCursorPosition(caret);
    // setText does not send textEdited, yet the navigator stores the time on that signal only.
    emit textEdited(text());
}

void TTimeSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: Step(event->key() == Qt::Key_Up); return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return;
        default: break;
    }
    const QString t = event->text();
    if (t.size() == 1 && t[0].isPrint()) {
        int pos = cursorPosition();
        // In front of a colon the mask puts the digit behind it: at caret 2 of 12:30 it lands on
        // 3, so the rule for minute tens applies.
        if (pos < displayText().size() && displayText()[pos] == QLatin1Char(':')) ++pos;
        // Other printable characters fail this test too, while control keys go on to QLineEdit.
        if (!TimeDigitAllowed(displayText(), pos, t[0])) return;
    }
    QLineEdit::keyPressEvent(event);
}

void TTimeSpinEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (event->angleDelta().y() != 0) Step(event->angleDelta().y() > 0);
}

void TTimeSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceSpin(this, FButton);
}

TYearSpinEdit::TYearSpinEdit(QWidget* AOwner) : QLineEdit(AOwner) {
    setInputMask(QtInputMask("!9999;1;_"));
    setMaxLength(4);
    FButton = new TSpinButtons(this);
    FButton->OnStep = [this](bool up) { Step(up ? 1 : -1); };
    setTextMargins(0, 0, 16, 0);
    SetYear(1900);
}

void TYearSpinEdit::SetYear(int Value) {
    const int year = std::clamp(Value, FMinValue, FMaxValue);
    const bool changed = year != FValue;
    // Stored before the signal, so a handler that asks for the year gets the new one.
    FValue = year;
    // The text is rewritten even for the same year, which brings back the four places after
    // partial typing: 45 shows as 0045.
    setText(QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
    if (changed) emit YearChanged(FValue);
}

void TYearSpinEdit::Step(int Delta) {
    bool ok = false;
    const int shown = displayText().trimmed().toInt(&ok);
    // A blank or zero field steps from the current year, not from the last stored one.
    const int from = ok && shown != 0 ? FValue : DecodeYmd(DateInputNow()).Year;
    SetYear(from + Delta);
}

void TYearSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Step(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    const QString t = event->text();
    if (t.size() == 1 && t[0].isDigit()) {
        // The digit to replace next is kept selected, so the selection's start counts before the
        // caret.
        const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
        const TYearTyping r = TypeYearDigit(displayText().replace(QLatin1Char('_'), QLatin1Char(' ')), caret, t[0]);
        if (r.Year) {
            const int year = ClampYear(*r.Year);
            const bool changed = year != FValue;
            FValue = year;
            setText(r.Text);
            if (changed) emit YearChanged(FValue);
        } else {
            // A text that is no year yet is shown, but FValue keeps the last good one.
            setText(r.Text);
        }
        setSelection(r.Caret, 1);
        return;
    }
    if (t.size() == 1 && t[0].isPrint()) return;
    QLineEdit::keyPressEvent(event);
}

void TYearSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceSpin(this, FButton);
}

// --- The navigator

TYearEdit::TYearEdit(QWidget* parent) : QLineEdit(parent) {
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    setToolTip(QStringLiteral("Нажмите для ввода года"));
    setFrame(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    // In the button colour the field passes for a caption until focusInEvent turns it white.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    setPalette(p);
}

void TYearEdit::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        if (OnStep) OnStep(event->key() == Qt::Key_Up ? step : -step);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OnAccept) OnAccept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TYearEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    bool ok = false;
    const int shown = text().toInt(&ok);
    const int delta = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
    if (delta == 0) return;
    setText(QString::number((ok ? shown : DecodeYmd(DateInputNow()).Year) + delta));
    // The new text goes the way of a typed one: the signal sent by hand leads to YearTyped, which
    // clamps and stores the year.
    emit textEdited(text());
}

void TYearEdit::focusInEvent(QFocusEvent* event) {
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    QLineEdit::focusInEvent(event);
}

void TYearEdit::focusOutEvent(QFocusEvent* event) {
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    setPalette(p);
    QLineEdit::focusOutEvent(event);
}

namespace {

QToolButton* ArrowButton(QWidget* parent, Qt::ArrowType arrow, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Only the parts named in NavType are built, which is why the other methods test eYear, bMonth and
// eTime before use.
TDateNavigator::TDateNavigator(QWidget* AOwner, TNavTypeSet NavType, TDateContainer* DateContainer)
    : QWidget(AOwner), f_DateCont(DateContainer), f_NavType(NavType) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    const bool both = (NavType & NavBit(nYear)) && (NavType & NavBit(nMonth));
    if (NavType & NavBit(nYear)) {
        pYear = new QWidget(this);
        auto* y = new QHBoxLayout(pYear);
        y->setContentsMargins(0, 0, 0, 0);
        y->setSpacing(0);
        QToolButton* prev = ArrowButton(pYear, Qt::LeftArrow, QStringLiteral("Годом раньше"));
        eYear = new TYearEdit(pYear);
        QToolButton* next = ArrowButton(pYear, Qt::RightArrow, QStringLiteral("Годом позже"));
        y->addWidget(prev);
        y->addWidget(eYear, 1);
        y->addWidget(next);
        connect(prev, &QToolButton::clicked, this, [this] { StepYear(-1); });
        connect(next, &QToolButton::clicked, this, [this] { StepYear(1); });
        // textEdited comes from typing and not from setText, so the refresh in UpdateFromContainer
        // does not come back as input.
        connect(eYear, &QLineEdit::textEdited, this, &TDateNavigator::YearTyped);
        eYear->OnStep = [this](int delta) { StepYear(delta); };
        eYear->OnAccept = [this] {
            if (OnAccept) OnAccept();
        };
        top->addWidget(pYear, both ? 0 : 1);
    }
    if (NavType & NavBit(nMonth)) {
        QToolButton* prev = ArrowButton(this, Qt::LeftArrow, QStringLiteral("Месяцем раньше"));
        bMonth = new QToolButton(this);
        bMonth->setAutoRaise(true);
        bMonth->setToolTip(QStringLiteral("Нажмите для выбора месяца"));
        bMonth->setFocusPolicy(Qt::NoFocus);
        bMonth->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        pmuMonths = new QMenu(bMonth);
        for (int m = 1; m <= 12; ++m) {
            QAction* a = pmuMonths->addAction(Months[size_t(m - 1)]);
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, m] {
                const double v = f_DateCont->GetDate();
                const TYmd d = DecodeYmd(v);
                // The day is clipped to the chosen month: 31.03 with April picked gives 30.04. No
                // source is named, so the caption and check marks follow.
                f_DateCont->SetDateTime(nullptr, ClippedDate(d.Year, m, d.Day) + TimeOf(v));
            });
        }
        connect(bMonth, &QToolButton::clicked, this,
                [this] { pmuMonths->popup(bMonth->mapToGlobal(QPoint(0, bMonth->height()))); });
        QToolButton* next = ArrowButton(this, Qt::RightArrow, QStringLiteral("Месяцем позже"));
        connect(prev, &QToolButton::clicked, this, [this] { StepMonth(-1); });
        connect(next, &QToolButton::clicked, this, [this] { StepMonth(1); });
        top->addWidget(prev);
        top->addWidget(bMonth, 1);
        top->addWidget(next);
    }
    rows->addLayout(top);
    int height = 24;
    if (NavType & (NavBit(nTimeShort) | NavBit(nTimeLong))) {
        const bool shortTime = NavType & NavBit(nTimeShort);
        auto* strip = new QHBoxLayout;
        strip->setContentsMargins(0, 0, 0, 0);
        eTime = new TTimeSpinEdit(this, shortTime);
        QFont f = eTime->font();
        f.setPointSize(10);
        eTime->setFont(f);
        eTime->setMinimumWidth(Scaled(this, shortTime ? 52 : 68));
        eTime->setMinimumHeight(Scaled(this, 20, true));
        strip->addStretch();
        strip->addWidget(eTime);
        strip->addStretch();
        auto* holder = new QWidget(this);
        holder->setLayout(strip);
        holder->setFixedHeight(std::max(Scaled(this, 24, true), eTime->sizeHint().height()));
        rows->addWidget(holder);
        connect(eTime, &QLineEdit::textEdited, this, [this] {
            if (updating_ || !eTime->IsValidTime()) return;
            // Named as the source, the navigator is not told, so the text and caret are left alone
            // while the user types.
            f_DateCont->SetTime(this, eTime->Time());
        });
        height = 48;
    }
    setMinimumHeight(Scaled(this, height, true));
    f_DateCont->RegisterEditor(this);
    UpdateFromContainer();
}

// A width of 194 pixels at 96 dpi gives the year 97 - 8 = 89, unless its own minimum is larger.
void TDateNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With the month beside it, the year part takes half the width less 8 pixels.
    if (pYear && bMonth)
        pYear->setFixedWidth(std::max(pYear->minimumSizeHint().width(), width() / 2 - Scaled(this, 8)));
}

void TDateNavigator::YearTyped(const QString& text) {
    bool ok = false;
    int year = text.trimmed().toInt(&ok);
    if (!ok) return;
    if (year <= 0) year = 1;
    const double v = f_DateCont->GetDate();
    const TYmd d = DecodeYmd(v);
    updating_ = true;
    // The navigator is the source, so a half-typed year is not overwritten: typing 2024 passes
    // through the years 2, 20 and 202.
    f_DateCont->SetDateTime(this, ClippedDate(ClampYear(year), d.Month, d.Day) + TimeOf(v));
    updating_ = false;
    // Not being told, the navigator sets the caption itself, as the limits may have moved the
    // month.
    if (bMonth) bMonth->setText(Months[size_t(DecodeYmd(f_DateCont->GetDate()).Month - 1)]);
}

// No source here, unlike in YearTyped: the year field has to show the stepped value.
void TDateNavigator::StepYear(int Delta) { f_DateCont->SetDateTime(nullptr, StepYears(f_DateCont->GetDate(), Delta)); }

void TDateNavigator::StepMonth(int Delta) {
    f_DateCont->SetDateTime(nullptr, StepMonths(f_DateCont->GetDate(), Delta));
}

void TDateNavigator::UpdateFromContainer() {
    const double v = f_DateCont->GetDate();
    const TYmd d = DecodeYmd(v);
    updating_ = true;
    if (eYear) eYear->setText(QString::number(d.Year));
    if (bMonth) {
        bMonth->setText(Months[size_t(d.Month - 1)]);
        const QList<QAction*> actions = pmuMonths->actions();
        // The actions stand in month order, as the constructor added them. setChecked does not
        // send triggered, so no date is written.
        for (qsizetype i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == d.Month - 1);
    }
    if (eTime) eTime->SetTime(v);
    updating_ = false;
}

// --- The dialog

namespace {

struct TComposition {
    QSize size;  // empty: the form's default
    TNavTypeSet nav;
    enum { Calendar, Months, QuarterList, HalfYears } editor;
};

TComposition CompositionOf(TShowMode mode) {
    const TNavTypeSet ym = NavBit(nYear) | NavBit(nMonth);
    switch (mode) {
        case fMonthYear: return {{160, 240}, NavBit(nYear), TComposition::Months};
        case fDayMonthYear: return {{}, ym, TComposition::Calendar};
        case fDayMonth: return {{}, NavBit(nMonth), TComposition::Calendar};
        // A bare day gets no navigator: AlignDateToMode has moved a given date to December, so the
        // grid opens with 31 days.
        case fDay: return {{}, 0, TComposition::Calendar};
        case fDayMonthYearHourMinute: return {{}, TNavTypeSet(ym | NavBit(nTimeShort)), TComposition::Calendar};
        case fMonth: return {{160, 220}, 0, TComposition::Months};
        case fQuarterYear: return {{140, 140}, NavBit(nYear), TComposition::QuarterList};
        case fDayMonthYearHourMinuteSecond: return {{}, TNavTypeSet(ym | NavBit(nTimeLong)), TComposition::Calendar};
        case fHalfYear: return {{140, 100}, NavBit(nYear), TComposition::HalfYears};
        case fQuarter: return {{140, 120}, 0, TComposition::QuarterList};
        case fHalf: return {{140, 80}, 0, TComposition::HalfYears};
    }
    return {{}, 0, TComposition::Calendar};
}

}  // namespace

// The container is made before the widgets, which register with it while they are built. Its first
// value is neither aligned nor limited; InputDateDialog sees to both afterwards.
TInpDateForm::TInpDateForm(QWidget* AOwner, TShowMode ShowMode)
    : TfmDropDown(AOwner), Container(std::make_unique<TDateContainer>(ShowMode, DateInputNow())) {
    setObjectName(QStringLiteral("InpDateForm"));
    setWindowTitle(QStringLiteral("Ввод даты"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnl = new QFrame(this);
    pnl->setObjectName(QStringLiteral("pnl"));
    pnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnl->setLineWidth(2);
    outer->addWidget(pnl);
    auto* inner = new QVBoxLayout(pnl);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(1);
    const TComposition c = CompositionOf(ShowMode);
    if (c.nav) {
        Navigator = new TDateNavigator(pnl, c.nav, Container.get());
        // Enter in the year field takes the OK path, which checks the time, while the calendar and
        // lists accept at once through DoOneClick.
        Navigator->OnAccept = [this] { btnOkClick(); };
        inner->addWidget(Navigator);
    }
    switch (c.editor) {
        case TComposition::Calendar:
            Calendar = new TCalendar(pnl, Container.get());
            Calendar->OnAccept = [this] { DoOneClick(); };
            active_ = Calendar;
            break;
        case TComposition::Months:
        case TComposition::QuarterList:
            Qualendar = new TQualendar(pnl, Container.get(), c.editor == TComposition::QuarterList);
            Qualendar->OnAccept = [this] { DoOneClick(); };
            active_ = Qualendar;
            break;
        case TComposition::HalfYears:
            HalthYear = new THalthYearGrid(pnl, Container.get());
            HalthYear->OnAccept = [this] { DoOneClick(); };
            active_ = HalthYear;
            break;
    }
    inner->addWidget(active_, 1);
    auto* pnlButtons = new QWidget(pnl);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    auto* btnNow = new QToolButton(pnlButtons);
    btnNow->setObjectName(QStringLiteral("btnNow"));
    btnNow->setAutoRaise(true);
    btnNow->setToolTip(QStringLiteral("Текущая дата (Home)"));
    btnNow->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnNow->setFixedSize(Scaled(this, 21), Scaled(this, 21, true));
    auto* btnOk = new QPushButton(QStringLiteral("\u041e\u041a"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    auto* btnCancel = new QPushButton(QStringLiteral("Отмена"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOk, btnCancel}) b->setAutoDefault(false);
    buttons->addWidget(btnNow);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    inner->addWidget(pnlButtons);
    connect(btnNow, &QToolButton::clicked, this, &TInpDateForm::btnNowClick);
    // Home is the form's shortcut over the calendar and the lists; in the year and time fields it
    // stays the caret's key.
    auto* home = new QShortcut(QKeySequence(Qt::Key_Home), this);
    home->setContext(Qt::WidgetWithChildrenShortcut);
    connect(home, &QShortcut::activated, this, &TInpDateForm::btnNowClick);
    connect(btnOk, &QPushButton::clicked, this, &TInpDateForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TInpDateForm::btnCancelClick);
    // The design sizes are the smallest the captions allow.
    const QSize design = c.size.isEmpty() ? QSize(194, 195) : c.size;
    const QSize scaled(Scaled(this, design.width()), Scaled(this, design.height(), true));
    resize(scaled.expandedTo(minimumSizeHint()));
    active_->setFocus();
}

TInpDateForm::~TInpDateForm() = default;

void TInpDateForm::MakeModal() {
    const QSize s = size();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    pnl->setFrameStyle(QFrame::Panel | QFrame::Plain);
    pnl->setLineWidth(1);
    resize(s + QSize(4, 20));
}

void TInpDateForm::ShowModal() {
    MakeModal();
    // The centre uses the final size, so the move comes after MakeModal. Without an owner the
    // place is left to the window system.
    if (QWidget* owner = parentWidget()) move(owner->window()->frameGeometry().center() - rect().center());
    active_->setFocus();
    platform::RunModalWindow(this);
}

void TInpDateForm::btnOkClick() {
    if (Navigator && Navigator->TimeField() && !Navigator->TimeField()->IsValidTime()) {
        // The container still holds the last valid time, not what the field shows, so the form
        // stays open.
        AppUi::AlertError("Время задано неверно.");
        return;
    }
    // Set before closing: close ends the loop, and InputDateDialog then reads it.
    f_Modified = true;
    close();
}

void TInpDateForm::btnNowClick() { Container->SetDateTime(nullptr, DateInputNow()); }

void TInpDateForm::btnCancelClick() { close(); }

void TInpDateForm::DoOneClick() {
    f_Modified = true;
    close();
}

void TInpDateForm::wheelEvent(QWheelEvent* event) { MouseWheelHandler(event); }

bool InputDateDialog(double& ADate, TShowMode ShowMode, const QRect* Rect, double LeftLimit, double RightLimit) {
    QWidget* active = ScreenActiveForm();
    if (!active) active = QApplication::activeWindow();
    auto form = std::make_unique<TInpDateForm>(active, ShowMode);
    TDateContainer& c = form->DateContainer();
    // Limits go in before the value, since SetLimits does not correct a value already held. A
    // limit of 0 means none.
    c.SetLimits(LeftLimit == 0 ? MinDateTime : LeftLimit, RightLimit == 0 ? MaxDateTime : RightLimit);
    // 0 also means no date: the dialog then starts from today at 00:00, in fDayMonth from the 1st,
    // whereas a given date keeps its day in that mode.
    const double start = ADate != 0 ? AlignDateToMode(ADate, ShowMode, false)
                                    : DateOf(AlignDateToMode(DateOf(DateInputNow()), ShowMode, true));
    c.SetDateTime(nullptr, start);
    // A drop-down needs a parent form, so without an active window the dialog is modal even when a
    // rectangle is given.
    if (Rect && active) {
        form->SetCanDrop(true);
        form->RollDownForm(active, *Rect);
    } else {
        form->ShowModal();
    }
    // On a cancel ADate is untouched. The value must be read before form goes out of scope, as c
    // refers into it.
    if (!form->Modified()) return false;
    ADate = c.GetDate();
    return true;
}

// --- The pickers

TKIVDateTimePikerButton::TKIVDateTimePikerButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setArrowType(Qt::DownArrow);
}

void TKIVDateTimePikerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionToolButton o;
    initStyleOption(&o);
    o.features |= QStyleOptionToolButton::Arrow;
    o.arrowType = Qt::DownArrow;
    if (FDown || isDown()) o.state |= QStyle::State_Sunken;
    if (!isEnabled()) o.palette.setCurrentColorGroup(QPalette::Disabled);
    style()->drawComplexControl(QStyle::CC_ToolButton, &o, &p, this);
}

void TKIVDateTimePikerButton::enterEvent(QEnterEvent* event) {
    FDown = true;
    update();
    QToolButton::enterEvent(event);
}

void TKIVDateTimePikerButton::leaveEvent(QEvent* event) {
    FDown = false;
    FClicked = false;
    update();
    QToolButton::leaveEvent(event);
}

namespace {

QRect ScreenRectOf(QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

void PlaceButton(QWidget* edit, QWidget* button) {
    const int side = edit->height();
    button->setGeometry(edit->width() - side, 0, side, side);
}

}  // namespace

// Mask, mode and format belong together: ParseText decides by the format's length whether a time
// follows, and the mask has to yield text of that shape.
TKIVDateTimePiker::TKIVDateTimePiker(QWidget* AOwner)
    : TKIVDateTimePiker(AOwner, "!99.99.9999\\ 99:99;1", fDayMonthYearHourMinute, "dd.mm.yyyy hh:nn") {}

TKIVDateTimePiker::TKIVDateTimePiker(QWidget* AOwner, const char* Mask, TShowMode Mode, const char* Format)
    : QLineEdit(AOwner), FFormShowMode(Mode), format_(Format) {
    setInputMask(QtInputMask(Mask));
    FButton = new TKIVDateTimePikerButton(this);
    connect(FButton, &QToolButton::clicked, this, &TKIVDateTimePiker::DoButtonClick);
}

std::optional<double> TKIVDateTimePiker::ParseText(const QString& text) const {
    // "dd.mm.yyyy" and, in the long format, " hh:nn" after it.
    const QString t = text.trimmed();
    const bool withTime = std::string_view(format_).size() > 10;
    if (t.size() != (withTime ? 16 : 10)) return std::nullopt;
    bool ok[3] = {};
    const int d = t.mid(0, 2).toInt(&ok[0]), m = t.mid(3, 2).toInt(&ok[1]), y = t.mid(6, 4).toInt(&ok[2]);
    // The order matters: DaysInMonth needs a valid month, so it comes last. 29.02.2023 fails here,
    // as that month has 28 days.
    if (!ok[0] || !ok[1] || !ok[2] || m < 1 || m > 12 || y < 1 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    double value = EncodeYmd(y, m, d);
    if (withTime) {
        const std::optional<double> time = ParseTimeText(t.mid(11), true);
        if (!time) return std::nullopt;
        value += *time;
    }
    return value;
}

// An unfinished text gives 0, which InputDateDialog reads as no date.
double TKIVDateTimePiker::DateTime() const { return ParseText(displayText()).value_or(0); }

void TKIVDateTimePiker::SetDateTime(double Value) {
    setText(QString::fromStdString(FormatDateTime(format_, Value)));
    emit DateTimeChanged();
}

void TKIVDateTimePiker::DoButtonClick() {
    if (!FEnabled || !isEnabled()) return;
    // With the focus here first, RollDownFormEx hands it back to this edit when the drop-down
    // closes.
    setFocus();
    // The call below returns only when the dialog has closed, so the button stays pressed
    // meanwhile.
    FButton->setDown(true);
    double value = DateTime();
    const QRect r = ScreenRectOf(this);
    const bool accepted = InputDateDialog(value, FFormShowMode, &r, 0, 0);
    FButton->setDown(false);
    if (accepted) SetDateTime(value);
}

void TKIVDateTimePiker::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton(this, FButton);
    setTextMargins(0, 0, height(), 0);
}

void TKIVDateTimePiker::focusInEvent(QFocusEvent* event) {
    FText = text();
    QLineEdit::focusInEvent(event);
}

void TKIVDateTimePiker::focusOutEvent(QFocusEvent* event) {
    // Focus lost to a popup leaves half-typed text alone; otherwise a text that is no date gives
    // way to the one kept in FText.
    if (event->reason() != Qt::PopupFocusReason && !ParseText(displayText())) setText(FText);
    QLineEdit::focusOutEvent(event);
}

TKIVDatePicker::TKIVDatePicker(QWidget* AOwner)
    : TKIVDateTimePiker(AOwner, "!99.99.9999", fDayMonthYear, "dd.mm.yyyy") {
    connect(this, &QLineEdit::textChanged, this, &TKIVDatePicker::TextChanged);
    SetDate(DateOf(DateInputNow()));
}

void TKIVDatePicker::SetDate(double Value) {
    // Set first, so the TextChanged that setText triggers sees the same date and sends no second
    // signal.
    FDate = DateOf(Value);
    SetDateTime(FDate);
}

void TKIVDatePicker::Clear() {
    FDate = 0;
    // Cleared too, or leaving the empty field would bring the old date back.
    FText.clear();
    setText(QString());
    // TextChanged stops at the blank places, so the signal is sent here.
    emit DateTimeChanged();
}

void TKIVDatePicker::TextChanged() {
    if (displayText().contains(QLatin1Char('_')) || displayText().contains(QLatin1Char(' '))) return;
    if (const std::optional<double> v = ParseText(displayText())) {
        FText = text();
        if (*v == FDate) return;
        FDate = *v;
        emit DateTimeChanged();
        return;
    }
    // Blocked, or setText would call this method again. A complete but impossible date such as
    // 31.02.2024 lands here.
    const QSignalBlocker block(this);
    setText(FText);  // the last good text
}

QString ExDatePickerText(TShowMode Mode, double Value) {
    const TYmd d = DecodeYmd(Value);
    switch (Mode) {
        case fQuarterYear: return Quarters[size_t((d.Month - 1) / 3)] + QLatin1Char(' ') + QString::number(d.Year);
        case fMonthYear: return Months[size_t(d.Month - 1)] + QLatin1Char(' ') + QString::number(d.Year);
        default: return {};
    }
}

TKIVExDatePicker::TKIVExDatePicker(QWidget* AOwner) : QLineEdit(AOwner) {
    setReadOnly(true);
    FButton = new TKIVDateTimePikerButton(this);
    connect(FButton, &QToolButton::clicked, this, &TKIVExDatePicker::DoButtonClick);
    if (AOwner) {
        // The filter follows later changes of the owner's size; setGeometry takes the present one.
        AOwner->installEventFilter(this);
        setGeometry(AOwner->rect());
    }
    FDateTime = AlignDateToMode(DateOf(DateInputNow()), FShowMode, true);
    UpdateText();
}

void TKIVExDatePicker::SetShowMode(TShowMode Mode) {
    FShowMode = Mode;
    // The change lasts: 01.08 becomes 01.07 in a quarter mode and stays so after a return to
    // months. No signal is sent.
    FDateTime = AlignDateToMode(FDateTime, Mode, false);
    UpdateText();
}

void TKIVExDatePicker::SetDateTime(double Value) {
    FDateTime = Value;
    UpdateText();
    emit DateTimeChanged();
}

void TKIVExDatePicker::UpdateText() { setText(ExDatePickerText(FShowMode, FDateTime)); }

void TKIVExDatePicker::DoButtonClick() {
    double value = FDateTime;
    // The edit covers its owner, so the drop-down hangs from the owner's rectangle.
    const QRect r = ScreenRectOf(parentWidget() ? parentWidget() : this);
    if (InputDateDialog(value, FShowMode, &r, 0, 0)) SetDateTime(value);
}

void TKIVExDatePicker::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton(this, FButton);
    setTextMargins(0, 0, height(), 0);
}

bool TKIVExDatePicker::eventFilter(QObject* watched, QEvent* event) {
    // The edit fills its owner control.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

}  // namespace kiv
