/*
 * Exercises the date dialog, its calendar and list grids, the navigator fields and the date
 * pickers through simulated mouse, key and wheel input, and checks the outcome mostly as formatted
 * text. The editors of a form are bound to one TDateContainer, so a test changes the date through
 * one widget and reads it back from the container. The DateInput fixture supplies the locale, the
 * clock and an alert recorder that these widgets share. Tests of the modal call go through
 * RunDialog, which queues the user's actions before the call blocks; the others build the widgets
 * directly.
 */
#include "rtl/gui/dropdowns/InpDate.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "../../../support/LayoutFit.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

double D(int y, int m, int d) { return EncodeYmd(y, m, d); }
// A time of day as a fraction of a day, to be added to a whole-day value from D: T(6, 0, 0) is
// 21600 / 86400 = 0.25.
double T(int h, int n, int s) { return ((h * 60.0 + n) * 60.0 + s) / 86400.0; }
// Prints the time down to seconds, so a comparison also catches a time part that was lost or
// wrongly kept.
std::string Text(double dt) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", dt); }

// The application under a Russian locale and a clock fixed at 15 November 2024, 10:20:30.
struct DateInput : ::testing::Test {
    // The application object has to exist before a test creates a widget. The clock reads the
    // member at the time of the call, so a test can move "today" by assigning now before it builds
    // its widgets.
    DateInput() {
        kiv::testing::App();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        SetDateInputClock([this] { return now; });
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    // Both hooks capture this fixture, so they must be emptied before it goes away; otherwise a
    // later call would read a destroyed object. The default locale is process-wide and is put back
    // for the tests that follow.
    ~DateInput() override {
        SetDateInputClock({});
        AppUi::SetAlertHook({});
        QLocale::setDefault(QLocale::c());
    }
    double now = D(2024, 11, 15) + T(10, 20, 30);
    std::vector<std::string> alerts;
};

// Runs the dialog; the step acts on the open form.
bool RunDialog(double& value, TShowMode mode, const QRect* rect, double left, double right,
               const std::function<void(TInpDateForm&)>& step) {
    // Queued before the blocking call, the timer fires once the dialog's own event loop runs. The
    // step is copied into the lambda and has to close the form itself, by OK, Cancel, a click or
    // Escape, because InputDateDialog returns only after that. The value is passed in and out by
    // reference.
    QTimer::singleShot(0, [step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TInpDateForm*>(w); form && form->isVisible()) {
                step(*form);
                return;
            }
        ADD_FAILURE() << "no date dialog open";
    });
    return InputDateDialog(value, mode, rect, left, right);
}

TEST_F(DateInput, StartValuesOfTheDialog) {
    struct Case {
        const char* name;
        double date;
        TShowMode mode;
        const char* expected;
    };
    // Each row gives the date passed in (0 for none) and the date the dialog starts with. Without
    // a date it starts from the fixture's 15 November: quarter mode goes back to 1 October, and
    // the time is midnight rather than 10:20:30. In fDay only the day number matters, and December
    // has 31 days, so 29 February becomes 29 December.
    const Case cases[] = {
        {"quarter without a date on 15 November", 0, fQuarterYear, "01.10.2024 00:00:00"},
        {"a given date keeps its time", D(2024, 5, 20) + T(8, 0, 0), fDayMonthYearHourMinute, "20.05.2024 08:00:00"},
        {"day numbers in December", D(2024, 2, 29), fDay, "29.12.2024 00:00:00"},
        {"today in fDayMonth goes to the 1st", 0, fDayMonth, "01.11.2024 00:00:00"},
        {"today at 00:00", 0, fDayMonthYearHourMinuteSecond, "15.11.2024 00:00:00"},
    };
    for (const Case& c : cases) {
        double value = c.date;
        std::string seen;
        // The container is read before OK is pressed, which separates a wrong start value from a
        // wrong value handed back.
        const bool accepted = RunDialog(value, c.mode, nullptr, 0, 0, [&](TInpDateForm& f) {
            seen = Text(f.DateContainer().GetDate());
            EXPECT_TRUE(f.isModal() || f.windowModality() == Qt::ApplicationModal) << c.name;
            f.btnOkClick();
        });
        EXPECT_TRUE(accepted) << c.name;
        EXPECT_EQ(seen, c.expected) << c.name;
        EXPECT_EQ(Text(value), c.expected) << c.name;
    }
}

// Covers the three ways out of the dialog: accepted through the calendar, cancelled by button, and
// left with Escape. The value carries over between them, so the later checks rely on the 5 March
// set by the first.
TEST_F(DateInput, LimitsCancelAndTheDroppedDownDialog) {
    double value = D(2024, 3, 10);
    EXPECT_TRUE(RunDialog(value, fDayMonthYear, nullptr, D(2024, 3, 5), D(2024, 3, 20), [](TInpDateForm& f) {
        TCalendar* c = f.CalendarEditor();
        int col = 0, row = 0;
        // Asks the geometry for the cell instead of fixing it. 2 March 2024 is a Saturday, three
        // days before the left limit of 5 March.
        TCalendarGeometry{2024, 3}.CellOfDay(2, col, row);
        const QRect cell = c->CellRect(col, row);
        QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, cell.center());  // a day before the limit
        f.DoOneClick();
    }));
    EXPECT_EQ(Text(value), "05.03.2024 00:00:00") << "clamped to the left limit";
    // The container is changed to a date in 2000 first, so the unchanged value proves that Cancel
    // drops an edit and not merely that nothing was edited.
    EXPECT_FALSE(RunDialog(value, fDayMonthYear, nullptr, 0, 0, [](TInpDateForm& f) {
        f.DateContainer().SetDateTime(nullptr, D(2000, 1, 1));
        f.btnCancelClick();
    }));
    EXPECT_EQ(Text(value), "05.03.2024 00:00:00");
    // Under a rectangle: a drop-down of its parent window, Escape leaves it.
    QWidget parent;
    parent.setGeometry(100, 100, 300, 200);
    parent.show();
    parent.activateWindow();
    (void)QTest::qWaitForWindowActive(&parent);
    // Screen coordinates. The rectangle starts at 150 and is 20 high, so a form placed directly
    // beneath it has its top at 170.
    const QRect under(150, 150, 120, 20);
    bool dropped = false;
    EXPECT_FALSE(RunDialog(value, fDayMonthYear, &under, 0, 0, [&](TInpDateForm& f) {
        // Qt::Popup consists of several bits and shares one with an ordinary window, hence the
        // comparison with the full mask; a nonzero result alone would also hold for a plain
        // window.
        dropped = f.CanDrop() && (f.windowFlags() & Qt::Popup) == Qt::Popup && f.geometry().top() == 170;
        QTest::keyClick(f.CalendarEditor(), Qt::Key_Escape);
    }));
    EXPECT_TRUE(dropped);
}

// One form is taken through a chain of inputs, each starting from the date the previous one left,
// so the order of the steps matters.
TEST_F(DateInput, TheCalendarsKeysWheelHomeAndAnInvalidTime) {
    TInpDateForm form(nullptr, fDayMonthYearHourMinute);
    TDateContainer& c = form.DateContainer();
    c.SetDateTime(nullptr, D(2024, 9, 1) + T(9, 0, 0));
    TCalendar* cal = form.CalendarEditor();
    ASSERT_NE(cal, nullptr);
    // Columns count from Monday as 0 and the first week is row 1, so Sunday 1 September 2024 sits
    // at column 6, row 1.
    EXPECT_EQ(cal->Current(), (TGridCoord{6, 1})) << "a month beginning on Sunday: its 1st in the last column";
    QTest::keyClick(cal, Qt::Key_Left);
    EXPECT_EQ(Text(c.GetDate()), "31.08.2024 09:00:00") << "left from the 1st goes into the month before";
    QTest::keyClick(cal, Qt::Key_Down);
    EXPECT_EQ(Text(c.GetDate()), "07.09.2024 09:00:00");
    // An angle delta of 120 is one notch of a wheel. The event goes to the viewport, the part of a
    // scroll area that receives wheel input.
    QWheelEvent away(QPointF(10, 10), QPointF(10, 10), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(cal->viewport(), &away);
    EXPECT_EQ(Text(c.GetDate()), "07.08.2024 09:00:00") << "the wheel away from the user: a month back";
    // The navigator writes to the same container as the calendar, so its step continues from 7
    // August.
    form.NavigatorEditor()->StepMonth(-1);
    EXPECT_EQ(Text(c.GetDate()), "07.07.2024 09:00:00");
    // Home is tried with the calendar focused, and a widget can take the focus only once its
    // window is visible.
    form.show();
    cal->setFocus();
    QTest::keyClick(cal, Qt::Key_Home);
    EXPECT_EQ(Text(c.GetDate()), "15.11.2024 10:20:30") << "Home over the calendar: now";
    TTimeSpinEdit* time = form.NavigatorEditor()->TimeField();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->displayText(), QStringLiteral("10:20"));
    // "1" is no complete time, so OK raises the alert instead of accepting. Modified() stays false
    // although the keys, the wheel and Home have changed the container by then.
    time->setText(QStringLiteral("1"));
    form.btnOkClick();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Время задано неверно."}));
    EXPECT_FALSE(form.Modified());
}

TEST_F(DateInput, TheListsShareTheirHeightAndSetTheFirstMonth) {
    TDateContainer c(fQuarterYear, D(2024, 5, 20));
    // The last argument selects quarters (true) or months (false), which gives four rows here.
    TQualendar quarters(nullptr, &c, true);
    EXPECT_EQ(Text(c.GetDate()), "20.05.2024 00:00:00") << "made without writing to the container";
    // Adding the frame on both sides leaves exactly 101 pixels for four rows. 101 / 4 is 25 with 1
    // left over, and the last row gets that pixel.
    quarters.resize(140, 101 + 2 * quarters.frameWidth());
    quarters.show();
    // Lets the pending show and resize events run before row heights and cell positions are read.
    QApplication::processEvents();
    std::vector<int> heights;
    for (int r = 0; r < 4; ++r) heights.push_back(quarters.Model().GetRowHeights(r));
    EXPECT_EQ(heights, (std::vector<int>{25, 25, 25, 26})) << "the remainder carried down";
    // Rows count from 0, so May, in the second quarter, is row 1. The click on row 3 below then
    // picks the fourth quarter and resets the day from 20 to 1.
    EXPECT_EQ(quarters.Row(), 1) << "the container's quarter";
    QTest::mouseClick(quarters.viewport(), Qt::LeftButton, {}, quarters.CellRect(0, 3).center());
    EXPECT_EQ(Text(c.GetDate()), "01.10.2024 00:00:00");
    bool accepted = false;
    quarters.OnAccept = [&] { accepted = true; };
    QTest::keyClick(&quarters, Qt::Key_Return);
    EXPECT_TRUE(accepted);
    TDateContainer h(fHalfYear, D(2024, 2, 20) + T(6, 0, 0));
    THalthYearGrid halves(nullptr, &h);
    halves.resize(140, 60);
    halves.show();
    QApplication::processEvents();
    // Row 1 is the second half-year: the click moves 20 February to 1 July and leaves 06:00 alone.
    QTest::mouseClick(halves.viewport(), Qt::LeftButton, {}, halves.CellRect(0, 1).center());
    EXPECT_EQ(Text(h.GetDate()), "01.07.2024 06:00:00") << "the year and the time kept";
    TDateContainer m(fMonth, D(2024, 2, 20));
    TQualendar months(nullptr, &m, false);
    EXPECT_EQ(months.Row(), 1);
    EXPECT_FALSE(months.IsQuarters());
    TDateContainer days(fDayMonthYear, D(2024, 2, 20));
    TCalendar calendar(nullptr, &days);
    EXPECT_EQ(Text(days.GetDate()), "20.02.2024 00:00:00");
    EXPECT_EQ(calendar.Current(), (TGridCoord{1, 4})) << "Tuesday of the fourth week";
}

TEST_F(DateInput, TheNavigatorsYearMonthAndTime) {
    TDateContainer c(fDayMonthYearHourMinuteSecond, D(2024, 2, 29) + T(0, 0, 30));
    // The fields to show are combined as a bit set; nTimeLong brings a time field with seconds.
    TDateNavigator nav(nullptr, NavBit(nYear) | NavBit(nMonth) | NavBit(nTimeLong), &c);
    EXPECT_EQ(nav.YearField()->text(), QStringLiteral("2024"));
    EXPECT_EQ(nav.MonthButton()->text(), QStringLiteral("Февраль"));
    nav.StepYear(1);
    EXPECT_EQ(Text(c.GetDate()), "28.02.2025 00:00:30") << "the year step of 29 February";
    // With Shift the Up key steps ten years, from 2025 to 2035.
    QTest::keyClick(nav.YearField(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(nav.YearField()->text(), QStringLiteral("2035"));
    nav.YearField()->setText(QStringLiteral("-4"));
    // QLineEdit emits textEdited for user input but not for setText, so the test emits it to stand
    // in for typing.
    emit nav.YearField()->textEdited(QStringLiteral("-4"));
    EXPECT_EQ(DecodeYmd(c.GetDate()).Year, 1) << "a year of 0 or less counts as 1";
    // The menu's actions count from 0, so index 11 is December.
    nav.MonthMenu()->actions()[11]->trigger();
    EXPECT_EQ(DecodeYmd(c.GetDate()).Month, 12);
    EXPECT_TRUE(nav.MonthMenu()->actions()[11]->isChecked());
    TTimeSpinEdit* time = nav.TimeField();
    c.SetDateTime(nullptr, D(2024, 1, 1) + T(0, 0, 30));
    // The caret chooses the part that the arrow keys change; position 0 lies in the hours. Down
    // from 00 wraps to 23 while the date stays 1 January, and the caret keeps its place.
    time->setCursorPosition(0);
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(time->displayText(), QStringLiteral("23:00:30"));
    EXPECT_EQ(Text(c.GetDate()), "01.01.2024 23:00:30") << "each change goes into the container";
    EXPECT_EQ(time->cursorPosition(), 0);
}

TEST_F(DateInput, TheTimeFieldTakesDigitsByPosition) {
    TTimeSpinEdit time(nullptr);
    time.show();
    // An empty text leaves the bare mask. Below, a refused digit leaves the caret where it was, so
    // the next accepted one fills the same place, and the caret passes over the colons by itself.
    time.setText(QString());
    time.setCursorPosition(0);
    QTest::keyClicks(&time, QStringLiteral("3"));
    EXPECT_EQ(time.displayText(), QStringLiteral("__:__:__")) << "3 as the first hour digit";
    QTest::keyClicks(&time, QStringLiteral("24"));
    EXPECT_EQ(time.displayText(), QStringLiteral("2_:__:__")) << "4 after a 2";
    QTest::keyClicks(&time, QStringLiteral("3"));
    QTest::keyClicks(&time, QStringLiteral("6"));
    EXPECT_EQ(time.displayText(), QStringLiteral("23:__:__")) << "6 as a minute's tens";
    QTest::keyClicks(&time, QStringLiteral("5959"));
    EXPECT_EQ(time.displayText(), QStringLiteral("23:59:59"));
    QTest::keyClick(&time, Qt::Key_Backspace);
    QTest::keyClick(&time, Qt::Key_Delete);
    EXPECT_EQ(time.displayText(), QStringLiteral("23:59:59")) << "Backspace and Delete are ignored";
    // Position 7 is the last digit of the seconds. One second more than 23:59:59 carries through
    // minutes and hours to 00:00:00.
    time.setCursorPosition(7);
    QTest::keyClick(&time, Qt::Key_Up);
    EXPECT_EQ(time.displayText(), QStringLiteral("00:00:00"));
    time.setText(QStringLiteral("1"));
    QTest::keyClick(&time, Qt::Key_Up);
    EXPECT_EQ(time.displayText(), QStringLiteral("00:00:00")) << "a text that does not parse";
}

TEST_F(DateInput, TheYearFieldReplacesDigitsAndWraps) {
    TYearSpinEdit year(nullptr);
    year.show();
    EXPECT_EQ(year.Year(), 1900);
    std::vector<int> told;
    QObject::connect(&year, &TYearSpinEdit::YearChanged, [&](int y) { told.push_back(y); });
    year.setCursorPosition(0);
    // Four digits overwrite 1900 place by place rather than being inserted.
    QTest::keyClicks(&year, QStringLiteral("2024"));
    EXPECT_EQ(year.Year(), 2024);
    EXPECT_EQ(year.selectionStart(), 0) << "the caret wraps to the first digit, selected";
    QTest::keyClick(&year, Qt::Key_Up);
    EXPECT_EQ(year.Year(), 2025);
    // 9999 is the highest year; a further step up is ignored and does not wrap.
    year.SetYear(9999);
    QTest::keyClick(&year, Qt::Key_Up);
    EXPECT_EQ(year.Year(), 9999);
    year.setText(QString());
    QTest::keyClick(&year, Qt::Key_Down);
    // The current year is taken from the fixture's clock and the step is still applied: 2024 - 1 =
    // 2023.
    EXPECT_EQ(year.Year(), 2023) << "an empty field takes the current year";
    EXPECT_FALSE(told.empty());
}

TEST_F(DateInput, PickersFormatsAndFallbacks) {
    TKIVDatePicker date(nullptr);
    EXPECT_EQ(date.text(), QStringLiteral("15.11.2024"));
    // April has 30 days, so this text has the right form but names no date.
    date.setText(QStringLiteral("31.04.2024"));
    EXPECT_EQ(date.text(), QStringLiteral("15.11.2024")) << "a failed parse restores the last good text";
    date.setText(QStringLiteral("01.04.2024"));
    EXPECT_EQ(Text(date.Date()), "01.04.2024 00:00:00");
    TKIVDateTimePiker dateTime(nullptr);
    dateTime.SetDateTime(D(2024, 5, 6) + T(7, 8, 0));
    EXPECT_EQ(dateTime.text(), QStringLiteral("06.05.2024 07:08"));
    EXPECT_EQ(Text(dateTime.DateTime()), "06.05.2024 07:08:00");
    QWidget owner;
    owner.resize(200, 22);
    TKIVExDatePicker ex(&owner);
    // The captions are compared exactly, spaces included: the fourth quarter has one space after
    // the numeral, the second has two.
    EXPECT_EQ(ex.text(), QStringLiteral("IV квартал 2024"));
    EXPECT_EQ(Text(ex.DateTime()), "01.10.2024 00:00:00");
    // The picker fills its parent's whole area.
    EXPECT_EQ(ex.geometry(), owner.rect());
    ex.SetShowMode(fMonthYear);
    ex.SetDateTime(D(2024, 3, 1));
    EXPECT_EQ(ex.text(), QStringLiteral("Март 2024"));
    ex.SetShowMode(fDay);
    EXPECT_TRUE(ex.text().isEmpty());
    EXPECT_EQ(ExDatePickerText(fQuarterYear, D(2024, 5, 1)), QStringLiteral("II  квартал 2024"));
}

TEST_F(DateInput, EveryModesLayoutFitsItsCaptions) {
    struct Case {
        TShowMode mode;
        bool calendar, list, half, navigator;
    };
    // In each row exactly one of calendar, list and half-year grid is expected. The four modes
    // that name a single unit (day, month, quarter, half) have no navigator.
    const Case cases[] = {
        {fMonthYear, false, true, false, true},
        {fDayMonthYear, true, false, false, true},
        {fDayMonth, true, false, false, true},
        {fDay, true, false, false, false},
        {fDayMonthYearHourMinute, true, false, false, true},
        {fMonth, false, true, false, false},
        {fQuarterYear, false, true, false, true},
        {fDayMonthYearHourMinuteSecond, true, false, false, true},
        {fHalfYear, false, false, true, true},
        {fQuarter, false, true, false, false},
        {fHalf, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        for (bool modal : {false, true}) {
            // The helper gets a function that builds the form, not a finished form, so the checks
            // on the editors run on whatever form it builds.
            const std::vector<std::string> clipped = kiv::test::ClippedAtBothFonts([&] {
                auto form = std::make_unique<TInpDateForm>(nullptr, c.mode);
                EXPECT_EQ(form->CalendarEditor() != nullptr, c.calendar);
                EXPECT_EQ(form->QualendarEditor() != nullptr, c.list);
                EXPECT_EQ(form->HalthYearEditor() != nullptr, c.half);
                EXPECT_EQ(form->NavigatorEditor() != nullptr, c.navigator);
                if (modal) form->MakeModal();
                return form;
            });
            // A failing assertion alone evaluates the streamed message, so front() is not reached
            // on an empty list.
            EXPECT_TRUE(clipped.empty()) << (modal ? "modal: " : "dropped: ") << clipped.front();
        }
    }
    TInpDateForm quarters(nullptr, fQuarterYear);
    // The design size, widened where the captions need more.
    EXPECT_EQ(quarters.height(), 140 * quarters.logicalDpiY() / 96);
    // Sizes are designed at 96 dpi and scaled: 140 becomes 175 at 120 dpi. The height must match
    // exactly, while the width is a lower bound.
    EXPECT_GE(quarters.width(), 140 * quarters.logicalDpiX() / 96);
    TInpDateForm calendar(nullptr, fDayMonthYear);
    EXPECT_EQ(calendar.size(), QSize(194, 195) * calendar.logicalDpiX() / 96);
    // The button is found by its object name, which therefore has to stay btnOk. The escapes spell
    // the caption in Cyrillic letters, which look like a Latin OK but do not compare equal to it.
    EXPECT_EQ(quarters.findChild<QPushButton*>(QStringLiteral("btnOk"))->text(), QStringLiteral("\u041e\u041a"));
    EXPECT_EQ(quarters.windowTitle(), QStringLiteral("Ввод даты"));
}

TEST_F(DateInput, TheCalendarOfOneMonthAsReviewed) {
    // The picture is compared pixel by pixel, so a scaled screen cannot match it. The known fonts
    // and a font size in pixels, not points, serve the same end.
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1.0) GTEST_SKIP() << "drawn at a ratio of 1";
    ASSERT_TRUE(test::UseGoldenFonts());
    now = D(2024, 9, 14) + T(12, 0, 0);  // a Saturday: today framed in red
    TDateContainer c(fDayMonthYear, 0);
    // The limits, a selected day (the 10th) and a different "today" (the 14th) put days outside
    // the limits, the selection and the red frame into one picture.
    c.SetLimits(D(2024, 9, 3), D(2024, 9, 27));
    c.SetDateTime(nullptr, D(2024, 9, 10));
    TCalendar cal(nullptr, &c);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    cal.setFont(font);
    cal.resize(196, 140);
    cal.show();
    QApplication::processEvents();
    const QImage shot = cal.grab().toImage();
    EXPECT_EQ(kiv::test::GoldenImageDifference(shot, QStringLiteral("images/golden/calendar-2024-09.png")), 0)
        << "KIV_WRITE_GOLDEN=1 writes the golden image to review";
}

}  // namespace
}  // namespace kiv
