// The viewer's window on an offscreen display: its layout, the options a closed viewer leaves to
// the next one through the user's configuration, the date button and the total boxes the user
// clicks.
#include "modules/buildup/viewer/Bp_Viewer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>
#include <chrono>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/TopicsConfiguration.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "rtl/core/params/ValueTexts.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace buildup {
namespace {

using kiv::ComPtr;

// A kernel whose configurations are one in-memory configuration.
class TConfiguredKernel : public kiv::test::TKernelDouble {
public:
    // One object serves every viewer of a test, so what a closing viewer stores is what the next
    // one loads. It also counts the stores and records the loads for the checks.
    ComPtr<kiv::test::TTopicsConfiguration> config{new kiv::test::TTopicsConfiguration};
    ComPtr<kiv::IConfiguration> CreateConfiguration() override { return ComPtr<kiv::IConfiguration>(config.Get()); }
};

class ViewerWindow : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is created.
    void SetUp() override { kiv::testing::App(); }
    // The caller gets a bare pointer and has to end the window's life, either by closing it, after
    // which it frees itself, or by deleting it. InitWindow must run before the window is examined.
    TBpViewerForm* Open() {
        auto* form = new TBpViewerForm(kernel.Get());
        form->InitWindow();
        return form;
    }
    ComPtr<TConfiguredKernel> kernel{new TConfiguredKernel};
};

TEST_F(ViewerWindow, TheLayoutIsTheStoredFormsWithTheResultGridsReplaced) {
    // The guarded pointer lets the last check see that the window has been destroyed without
    // touching freed memory.
    const QPointer<TBpViewerForm> form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Наработка"));
    EXPECT_EQ(form->size(), QSize(816, 348));
    QStringList menus;
    for (QAction* a : form->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Вид", "Окно", "Справка"}));
    QStringList file;
    for (QAction* a : form->MenuItemFile->actions()) file << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(file, (QStringList{"Расчет наработки", "-", "Закрыть"}));
    // For an empty menu value(0) yields null instead of reading past the end, so a missing action
    // is a failed comparison and not a crash.
    EXPECT_EQ(form->MenuItemHelp->actions().value(0), form->action_about);
    EXPECT_EQ(form->action_about->text(), QStringLiteral("О программе ..."));
    EXPECT_EQ(form->MenuItemToolbars->title(), QStringLiteral("Панели инструментов"));
    EXPECT_EQ(form->gbPeriod->title(), QStringLiteral(" Период "));
    EXPECT_EQ(form->gbTotals->title(), QStringLiteral(" Итоги "));
    const QStringList captions{"по годам",
                               "по кварталам",
                               "по месяцам",
                               "по декадам",
                               "по суткам",
                               "от последних ремонтов",
                               "от начала эксплуатации "};
    for (size_t i = 0; i < kTotalsBoxCount; ++i) {
        EXPECT_EQ(form->cbTotals[i]->text(), captions[static_cast<int>(i)]);
        EXPECT_EQ(form->cbTotals[i]->isChecked(), i < 3) << i;
    }
    EXPECT_EQ(form->cbDayBeginning->text(), QStringLiteral("учитывать сдвиг начала суток"));
    EXPECT_FALSE(form->cbDayBeginning->isEnabled());
    EXPECT_FALSE(form->cbDayBeginning->toolTip().isEmpty());
    for (QLineEdit* edit : {form->meStDate, form->meEndDate}) EXPECT_EQ(edit->maxLength(), 10);
    for (QToolButton* b : {form->sbStDateEdit, form->sbEndDateEdit})
        EXPECT_EQ(b->toolTip(), QStringLiteral("Изменить дату"));
    // isHidden asks about the panel itself, whereas isVisible would also be false just because a
    // parent is not shown.
    EXPECT_TRUE(form->pDown->isHidden());
    EXPECT_EQ(form->AGrids,
              (std::array<TMultiLineTitleGrid*, 3>{form->mgMain, form->mgRepDetails, form->mgStopDetails}));
    // The search goes through all descendants, so a replaced grid left anywhere in the window
    // would raise the count above three.
    EXPECT_EQ(form->findChildren<kiv::TGrid*>().size(), 3) << "the plain grids are freed";
    EXPECT_EQ(form->mgMain->DefaultRowHeight(), 17);
    EXPECT_EQ(form->mgMain->FixedCols(), 1);
    EXPECT_EQ(form->mgMain->GetColWidths(0), 10);
    EXPECT_EQ(form->mgStopDetails->parentWidget()->parentWidget(), form->pDown);
    EXPECT_GT(form->FAveCharWidth, 0);
    EXPECT_EQ(kernel->config->loaded, (std::vector<int32_t>{21}));
    form->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out. Sending
    // the deferred deletions by hand makes it happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "a closed viewer frees itself";
}

TEST_F(ViewerWindow, AReopenedViewerHasTheLastStartDateAndBoxesButItsOwnEndDate) {
    TBpViewerForm* first = Open();
    first->meStDate->setText(QStringLiteral("03.02.2025"));
    first->meEndDate->setText(QStringLiteral("04.04.2025"));
    // From the default of years, quarters and months, these two clicks add days and drop years,
    // which leaves the quarters, months and days expected in the second viewer.
    first->cbTotals[tbDays]->click();
    first->cbTotals[tbYears]->click();
    first->close();
    // The options are written during close itself, before any event is processed, so the next
    // viewer can be opened straight away.
    EXPECT_EQ(kernel->config->stores, 1);
    EXPECT_EQ(kernel->config->placesTaken, 1);

    TBpViewerForm* second = Open();
    EXPECT_EQ(second->meStDate->text(), QStringLiteral("03.02.2025"));
    // The window takes today from the system clock, so the expected end date has to be computed
    // and cannot be a literal.
    EXPECT_EQ(second->meEndDate->text(), QString::fromStdString(kiv::DateTimeToText(kiv::LocalToday() - 1)));
    for (size_t i = 0; i < kTotalsBoxCount; ++i) {
        const bool expected = i == tbQuarters || i == tbMonths || i == tbDays;
        EXPECT_EQ(second->cbTotals[i]->isChecked(), expected) << i;
    }
    // The click must reach the other boxes and both start date controls, not just the model behind
    // them.
    second->cbTotals[tbOperationStart]->click();
    EXPECT_FALSE(second->meStDate->isEnabled());
    EXPECT_FALSE(second->sbStDateEdit->isEnabled());
    for (size_t i = 0; i < kTotalsBoxCount; ++i) EXPECT_EQ(second->cbTotals[i]->isChecked(), i == tbOperationStart);
    second->close();

    TBpViewerForm* third = Open();
    EXPECT_TRUE(third->cbTotals[tbOperationStart]->isChecked());
    EXPECT_FALSE(third->meStDate->isEnabled()) << "the start date stays off with the totals since the start";
    // Choosing a period total clears the exclusive box, and that in turn gives the start date
    // back.
    third->cbTotals[tbMonths]->click();
    EXPECT_TRUE(third->meStDate->isEnabled());
    EXPECT_FALSE(third->cbTotals[tbOperationStart]->isChecked());
    delete third;
}

TEST_F(ViewerWindow, TheDateButtonWritesTheChosenDateOnlyWhenConfirmed) {
    TBpViewerForm* form = Open();
    std::vector<double> offered;
    double chosen = 0;
    bool confirm = false;
    // The replacement for the date dialog records the date it is offered. It writes the chosen
    // date even when it answers false, so the first click shows that the window ignores the value
    // unless the choice is confirmed.
    form->InputDate = [&](double& date) {
        offered.push_back(date);
        date = chosen;
        return confirm;
    };
    const double may5 = kiv::EncodeDate(std::chrono::year{2025} / 5 / 5);
    form->meStDate->setText(QStringLiteral("01.05.2025"));
    chosen = may5;
    form->sbStDateEdit->click();
    EXPECT_EQ(form->meStDate->text(), QStringLiteral("01.05.2025")) << "cancelled";
    confirm = true;
    // The text is still the first of May after the cancelled attempt, so this click offers that
    // date again and only now replaces it.
    form->sbStDateEdit->click();
    EXPECT_EQ(form->meStDate->text(), QStringLiteral("05.05.2025"));
    // A field that holds no date offers today.
    form->meEndDate->setText(QString());
    // The chosen date is still 5 May and confirmation is still on, so the empty field is filled
    // even though the dialog was offered today.
    form->sbEndDateEdit->click();
    EXPECT_EQ(form->meEndDate->text(), QStringLiteral("05.05.2025"));
    // Two offers come from the start button and the third from the end button, which is why index
    // 2 is compared with today.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], kiv::EncodeDate(std::chrono::year{2025} / 5 / 1));
    EXPECT_EQ(offered[2], kiv::LocalToday());
    delete form;
}

}  // namespace
}  // namespace buildup
