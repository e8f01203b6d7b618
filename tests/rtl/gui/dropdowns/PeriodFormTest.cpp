/*
 * Drives the period dialog, which turns a pair of dates into a kind of period or an interval and
 * back, by clicking its radio buttons, boxes and pickers and reading the dates and captions that
 * result. The PeriodForm fixture fixes "today" and records alerts; its Show helper runs the modal
 * call, while the other tests work on a TPeriodForm built directly. TConfig stands in for the
 * store of the form's position. Many tests keep one form through a series of actions, so later
 * expectations depend on the earlier clicks.
 */
#include "rtl/gui/dropdowns/PeriodForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

double D(int y, int m, int d) { return EncodeYmd(y, m, d); }
// Zero means an undefined date in this dialog, so it is printed as "0" and not as a calendar date.
std::string Text(double dt) { return dt == 0 ? "0" : FormatDateTime("dd.mm.yyyy", dt); }

// Keeps the metrics it is given and answers them back.
class TConfig : public IDialogConfiguration {
public:
    std::vector<uint8_t> stored;
    // The counts let a test check that the position is read when a form is built and written when
    // it closes.
    int gets = 0, sets = 0;
    // Answers for its own interface and IUnknown. No reference is added, because this class keeps
    // no count.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IID || iid == IUnknown::IID) {
            *out = static_cast<IDialogConfiguration*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the constant counts keep a ComPtr from ever ending
    // its life. It has to be declared before the forms that use it, to outlive them.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetDialogMetrics(QWidget*, std::vector<uint8_t>& custom_data, double) override {
        ++gets;
        custom_data = stored;
    }
    void SetDialogMetrics(QWidget*, const std::vector<uint8_t>& custom_data, double) override {
        ++sets;
        stored = custom_data;
    }
};

// Under a Russian locale with today 15 May 2024 (a Wednesday).
struct PeriodForm : ::testing::Test {
    PeriodForm() {
        kiv::testing::App();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The half day makes the clock show noon, so "today" arrives with a time part that the
        // period's dates must cope with.
        SetDateInputClock([] { return EncodeYmd(2024, 5, 15) + 0.5; });
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    // The alert hook points into this fixture and must not outlive it; clock and locale are global
    // as well.
    ~PeriodForm() override {
        SetDateInputClock({});
        AppUi::SetAlertHook({});
        QLocale::setDefault(QLocale::c());
    }
    // Shows the dialog for the dates; the step looks at the open form and may change it, then OK.
    bool Show(double& begin, double& end, const std::function<void(TPeriodForm&)>& step, bool ok = true,
              bool beginIsParam = false, bool endIsParam = false) {
        // The timer is set before the blocking call and fires inside the dialog's event loop. The
        // button click after the step ends that loop, so a step must not close the form itself.
        // With ok false, Cancel is clicked instead.
        QTimer::singleShot(0, [step, ok] {
            auto* form = qobject_cast<TPeriodForm*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no period dialog open";
                return;
            }
            step(*form);
            (ok ? form->OKButton : form->CancelButton)->click();
        });
        return ShowPeriodForm(nullptr, begin, end, beginIsParam, endIsParam);
    }
    std::vector<std::string> alerts;
};

// Returns the caption of the checked kind, or an empty string if none is checked.
QString Kind(const TPeriodForm& f) {
    for (QRadioButton* r :
         {f.YearRadioButton, f.QuarterRadioButton, f.MonthRadioButton, f.DayRadioButton, f.AnyRadioButton})
        if (r->isChecked()) return r->text();
    return {};
}

// Empty when no decade is chosen, that is, when the month counts as a whole.
QString Decade(const TPeriodForm& f) {
    for (QRadioButton* r : f.TenDayRadios)
        if (r->isChecked()) return r->text();
    return {};
}

TEST_F(PeriodForm, OpensWithTheKindTheDatesForm) {
    struct Case {
        double begin, end;
        const char* kind;
        const char* picker;  // the text of the kind's picker
        const char* checks;  // Y, Q, M for the checked boxes
        const char* decade;
    };
    // Both ends decide the kind. 1 January to 30 June ends with the second quarter, so it opens as
    // that quarter with the year's box checked. 11 to 20 March is a month with its second decade.
    // 1 January to 1 March ends on no quarter or month end, and December to January crosses a
    // year, so both open as an arbitrary interval.
    const Case cases[] = {
        {D(2024, 1, 1), D(2024, 12, 31), "Год", "2024", "", ""},
        {D(2024, 4, 1), D(2024, 6, 30), "Квартал", "II  квартал 2024", "", ""},
        {D(2024, 1, 1), D(2024, 6, 30), "Квартал", "II  квартал 2024", "Y", ""},
        {D(2024, 3, 11), D(2024, 3, 20), "Месяц", "Март 2024", "", "2-я"},
        {D(2024, 5, 1), D(2024, 5, 10), "Месяц", "Май 2024", "", "1-я"},
        {D(2024, 1, 1), D(2024, 3, 1), "Произвольный интервал", "", "", ""},
        {D(2024, 5, 5), D(2024, 5, 5), "День", "05.05.2024", "", ""},
        {D(2023, 12, 1), D(2024, 1, 31), "Произвольный интервал", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.begin) + " - " + Text(c.end));
        double begin = c.begin, end = c.end;
        QString kind, picker, checks, decade, label;
        // The form exists only during the call, so its texts are copied out here and compared
        // afterwards.
        ASSERT_TRUE(Show(begin, end, [&](TPeriodForm& f) {
            kind = Kind(f);
            if (f.YearRadioButton->isChecked()) picker = f.YearDatePicker->text();
            if (f.QuarterRadioButton->isChecked()) picker = f.QuarterDatePicker->text();
            if (f.MonthRadioButton->isChecked()) picker = f.MonthDatePicker->text();
            if (f.DayRadioButton->isChecked()) picker = f.DayDatePicker->text();
            // The letters are added in the order Y, Q, M; expected strings have to use the same
            // order.
            if (f.FromYearBeginCheckBox->isChecked()) checks += 'Y';
            if (f.FromQuartBeginCheckBox->isChecked()) checks += 'Q';
            if (f.FromMonthBeginCheckBox->isChecked()) checks += 'M';
            decade = Decade(f);
            label = f.PeriodLabel->text();
        }));
        EXPECT_EQ(kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(picker, QString::fromUtf8(c.picker));
        EXPECT_EQ(checks, QString::fromLatin1(c.checks));
        EXPECT_EQ(decade, QString::fromUtf8(c.decade));
        EXPECT_EQ(label, QStringLiteral("Период с ") + QString::fromStdString(Text(c.begin)) + QStringLiteral(" по ") +
                             QString::fromStdString(Text(c.end)));
        // Nothing was changed in the form, so OK must return the same dates; a kind recognised
        // wrongly would alter them.
        EXPECT_EQ(Text(begin), Text(c.begin)) << "OK hands the period back";
        EXPECT_EQ(Text(end), Text(c.end));
    }
}

TEST_F(PeriodForm, UndefinedUntilTheUserPicksAndCancelKeepsTheDates) {
    double begin = 0, end = 0;
    QString before, after;
    EXPECT_FALSE(Show(
        begin, end,
        [&](TPeriodForm& f) {
            before = f.PeriodLabel->text();
            // The first click on a kind fills the undefined period from today's date, here the
            // year 2024.
            f.YearRadioButton->click();
            after = f.PeriodLabel->text();
        },
        false));
    EXPECT_EQ(before, QStringLiteral("Период не определён"));
    EXPECT_EQ(after, QStringLiteral("Период с 01.01.2024 по 31.12.2024"));
    // The form showed a full year by then, yet Cancel leaves the caller's zeros alone.
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(PeriodForm, KindsChecksDecadesAndButtons) {
    TPeriodForm f(nullptr, nullptr);
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* begin;
        const char* end;
    };
    // Each step starts from the state the one before left, so none can be moved or removed alone.
    // Checking the quarter's box displaces the year's: once it is unchecked, the begin falls to 11
    // August, the start of the decade, and not to 1 January. The chosen decade survives the step
    // to July, and the day picker has followed to 15 July.
    const std::vector<Step> steps = {
        {"quarter", [&] { f.QuarterRadioButton->click(); }, "01.04.2024", "30.06.2024"},
        {"from the year's begin", [&] { f.FromYearBeginCheckBox->click(); }, "01.01.2024", "30.06.2024"},
        {"next quarter", [&] { f.btnNextQuarter->click(); }, "01.01.2024", "30.09.2024"},
        // The month and day pickers followed the quarter: May, the second month of its quarter,
        // became August.
        {"month", [&] { f.MonthRadioButton->click(); }, "01.01.2024", "31.08.2024"},
        {"from the quarter's begin", [&] { f.FromQuartBeginCheckBox->click(); }, "01.07.2024", "31.08.2024"},
        {"second decade", [&] { f.TenDayRadios[1]->click(); }, "01.07.2024", "20.08.2024"},
        {"no longer from the quarter", [&] { f.FromQuartBeginCheckBox->click(); }, "11.08.2024", "20.08.2024"},
        {"previous month", [&] { f.btnPrevMonth->click(); }, "11.07.2024", "20.07.2024"},
        {"day", [&] { f.DayRadioButton->click(); }, "15.07.2024", "15.07.2024"},
        {"from the month's begin", [&] { f.FromMonthBeginCheckBox->click(); }, "01.07.2024", "15.07.2024"},
        {"year", [&] { f.YearRadioButton->click(); }, "01.01.2024", "31.12.2024"},
        {"previous year", [&] { f.btnPrevYear->click(); }, "01.01.2023", "31.12.2023"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Text(f.GetBeginDate()), s.begin) << s.name;
        EXPECT_EQ(Text(f.GetEndDate()), s.end) << s.name;
    }
    EXPECT_FALSE(f.FromQuartBeginCheckBox->isChecked());
    EXPECT_EQ(Decade(f), QString()) << "the year clears the decades";
    // Two steps back from 1891 reach 1890 and then stay there. The limit is silent, which the
    // empty alert list confirms.
    f.YearDatePicker->SetYear(1891);
    f.btnPrevYear->click();
    f.btnPrevYear->click();
    EXPECT_EQ(f.YearDatePicker->Year(), 1890) << "\"<<\" at 1890 keeps 1890";
    EXPECT_EQ(Text(f.GetBeginDate()), "01.01.1890");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PeriodForm, TheArbitraryIntervalRefusesAnEndBeforeTheBegin) {
    TPeriodForm f(nullptr, nullptr);
    f.BeginDatePicker2->SetDate(D(2024, 3, 1));
    f.EndDatePicker2->SetDate(D(2024, 3, 31));
    // setText takes the place of typing. 1 February lies before the begin of 1 March, so the end
    // returns to its last valid date, 31 March.
    f.EndDatePicker2->setText(QStringLiteral("01.02.2024"));  // typed
    EXPECT_EQ(alerts, (std::vector<std::string>{"Начальная дата не может быть больше конечной даты"}));
    EXPECT_EQ(Text(f.EndDatePicker2->Date()), "31.03.2024") << "the pickers restored";
    // The begin is treated differently from the end here: 10 April lies after 31 March, but it
    // pulls the end along without a second alert.
    f.BeginDatePicker2->setText(QStringLiteral("10.04.2024"));
    EXPECT_EQ(Text(f.EndDatePicker2->Date()), "10.04.2024") << "a later begin moves the end";
    EXPECT_TRUE(f.AnyRadioButton->isChecked());
    EXPECT_EQ(f.DayDatePicker->text(), QStringLiteral("10.04.2024")) << "the others follow the whole value";
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(PeriodForm, TheIntervalTab) {
    TPeriodForm f(nullptr, nullptr);
    f.Pages->setCurrentIndex(1);
    struct Case {
        bool begin;
        int tag;
        const char* expected;
    };
    // Today is Wednesday 15 May 2024. A begin radio yields the first day of the unit around it and
    // an end radio the last, so the week gives Monday 13 May or Sunday 19 May, and the quarter
    // ends on 30 June.
    const Case cases[] = {
        {true, kTagYear, "01.01.2024"},  {false, kTagQuarter, "30.06.2024"}, {true, kTagWeek, "13.05.2024"},
        {false, kTagWeek, "19.05.2024"}, {true, kTagMonth, "01.05.2024"},    {false, kTagDate, "15.05.2024"},
    };
    for (const Case& c : cases) {
        (c.begin ? f.BeginRadios : f.EndRadios)[size_t(c.tag)]->click();
        EXPECT_EQ(Text(c.begin ? f.GetBeginDate() : f.GetEndDate()), c.expected) << c.begin << " " << c.tag;
        // The date picker of a side can be used only while that side's date radio is chosen.
        EXPECT_EQ((c.begin ? f.BeginDatePicker : f.EndDatePicker)->isEnabled(), c.tag == kTagDate);
    }
    f.EndRadios[kTagDays]->click();
    EXPECT_TRUE(f.EndDayEdit->isEnabled());
    f.EndDayEdit->setFocus();
    // Selecting the text makes the first typed digit replace what the field held.
    f.EndDayEdit->selectAll();
    QTest::keyClicks(f.EndDayEdit, QStringLiteral("1x-0"));
    EXPECT_EQ(f.EndDayEdit->text(), QStringLiteral("10")) << "digits and Backspace only";
    // The number of days is counted forward from today for the end: 15 + 10 gives 25 May.
    EXPECT_EQ(Text(f.GetEndDate()), "25.05.2024");
    EXPECT_EQ(f.PeriodLabel->text(), QStringLiteral("Период с 01.05.2024 по 25.05.2024"));
    f.BeginRadios[kTagDays]->click();
    f.BeginDayEdit->setText(QString());
    QTest::keyClicks(f.BeginDayEdit, QStringLiteral("5"));
    // For the begin the days are counted back: 15 - 5 gives 10 May.
    EXPECT_EQ(Text(f.GetBeginDate()), "10.05.2024");
    f.EndRadios[kTagWeek]->click();
    EXPECT_EQ(Text(f.GetEndDate()), "19.05.2024");
    // A begin typed after the end is refused and the pickers restored.
    f.BeginRadios[kTagDate]->click();
    // Unlike on the other tab, a begin after the end does not move the end here. The date radio
    // had set the begin to today, and the refusal returns to that.
    f.BeginDatePicker->setText(QStringLiteral("20.06.2024"));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Начальная дата не может быть больше конечной даты"}));
    EXPECT_EQ(Text(f.GetBeginDate()), "15.05.2024");
    EXPECT_EQ(Text(f.GetEndDate()), "19.05.2024");
    // Set by the caller: the first matching radio.
    f.SetBeginDate(D(2024, 4, 1));
    // 1 April starts a quarter as well as a month; the quarter comes first and wins.
    EXPECT_TRUE(f.BeginRadios[kTagQuarter]->isChecked());
    f.SetEndDate(D(2024, 5, 31));
    EXPECT_TRUE(f.EndRadios[kTagMonth]->isChecked());
    // 3 June is the last day of no unit, so the date radio is chosen, although the date could also
    // be expressed as 19 days from today.
    f.SetEndDate(D(2024, 6, 3));
    EXPECT_TRUE(f.EndRadios[kTagDate]->isChecked());
    // "Все" only for a side that is no parameter.
    f.SetBeginDate(0);
    f.BeginRadios[kTagAll]->click();
    EXPECT_EQ(f.GetBeginDate(), 0);
    // A side without a limit has the date 0, which the label shows as three dots.
    EXPECT_EQ(f.PeriodLabel->text(), QStringLiteral("Период с ... по 03.06.2024"));
    f.SetBeginIsParam(false);
    // isHidden reports whether the widget itself was hidden explicitly. isVisible would be no use
    // here, because it is false for children of a form that was never shown.
    EXPECT_FALSE(f.BeginRadios[kTagAll]->isHidden());
    EXPECT_TRUE(f.BeginRadios[kTagDate]->isChecked()) << "the visible \"Все\" gives way to today";
    EXPECT_EQ(Text(f.GetBeginDate()), "15.05.2024");
    f.SetBeginIsParam(true);
    EXPECT_TRUE(f.BeginRadios[kTagAll]->isHidden());
}

TEST_F(PeriodForm, ThePlaceIsStoredAsTaggedLeftAndTop) {
    TConfig config;
    {
        TPeriodForm f(nullptr, ComPtr<IDialogConfiguration>(&config));
        EXPECT_EQ(config.gets, 1);
        f.move(40, 30);
        f.show();
        // Closing by reject stores the position too, not just OK. The inner scope destroys the
        // form before the count is checked, so a second write on destruction would show up.
        f.reject();
    }
    EXPECT_EQ(config.sets, 1);
    TMemoryTaggedReader reader(config.stored);
    std::vector<std::pair<TBinTag, int32_t>> items;
    // Reads the stored bytes back as pairs of tag and integer. With the form moved to (40, 30),
    // tag 1 holds the left edge and tag 2 the top.
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag())
        items.emplace_back(tag, reader.GetInt());
    EXPECT_EQ(items, (std::vector<std::pair<TBinTag, int32_t>>{{2, 30}, {1, 40}})) << "tag 2 written first";
    {
        TPeriodForm f(nullptr, ComPtr<IDialogConfiguration>(&config));
        // The position is applied in the constructor, before the form is shown.
        EXPECT_EQ(f.pos(), QPoint(40, 30));
    }
    TMemoryTaggedWriter far;
    // Builds stored data by hand in the form's own tag order, with a point far outside the
    // screens; such a position is replaced by the origin.
    far.PutInt(2, 100000);
    far.PutInt(1, 100000);
    config.stored = far.ToByteArray();
    TPeriodForm f(nullptr, ComPtr<IDialogConfiguration>(&config));
    EXPECT_EQ(f.pos(), QPoint(0, 0)) << "outside the desktop";
    // Without a configuration nothing is kept.
    TPeriodForm none(nullptr, nullptr);
    // A form with a null configuration must still open and close without touching it.
    none.show();
    none.reject();
}

TEST_F(PeriodForm, LayoutFitsItsCaptions) {
    for (int tab : {0, 1}) {
        const std::vector<std::string> clipped = kiv::test::ClippedAtBothFonts([tab] {
            auto f = std::make_unique<TPeriodForm>(nullptr, nullptr);
            // Captions on a page that is not current are not laid out for viewing, so each tab is
            // selected and checked in its own pass.
            f->Pages->setCurrentIndex(tab);
            return f;
        });
        EXPECT_TRUE(clipped.empty()) << "tab " << tab << ": " << clipped.front();
    }
    TPeriodForm f(nullptr, nullptr);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Выбор периода"));
    EXPECT_EQ(f.Pages->tabText(0), QStringLiteral("Период"));
    EXPECT_EQ(f.Pages->tabText(1), QStringLiteral("Интервал"));
    EXPECT_EQ(f.OKButton->text(), QStringLiteral("Выбрать"));
    EXPECT_TRUE(f.OKButton->isDefault());
    EXPECT_TRUE(f.DefaultCheckBox->isHidden());
    // Lower bounds, since the form may grow beyond its basic size to fit its captions.
    EXPECT_GE(f.width(), 460);
    EXPECT_GE(f.height(), 382);
}

}  // namespace
}  // namespace kiv
