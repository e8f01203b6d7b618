// Forms and monitors: the routines that find the current form and keep windows and panels on a
// monitor, over monitor lists the tests give.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>

#include "../../../QtTestApp.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "../support/FormsFixture.h"

namespace kiv {
namespace {

using AppUi::TRect;

// Two monitors side by side; their work areas end above a panel of 40 pixels.
const TRect kLeft{0, 0, 1920, 1040}, kRight{1920, 0, 3840, 1040};

// Checks the window-placing and form-finding routines against expected rectangles and pointers
// instead of the real desktop. The fixture installs a source that reports two monitors, and the
// table tests on rectangles replace it for each case, so a result depends only on the list in
// force. Other tests build real Qt widgets, make one window active and then ask which form or
// monitor belongs to a control. The monitor source, container factory and kernel pointer are
// shared state outside the fixture, so teardown resets them for the next test.
class AppUiMonitorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        Monitors({kLeft, kRight});
    }
    // Top-level widgets left by a test are deleted here, so tests may leave their windows on the
    // heap. The kernel pointer is cleared last, which keeps it set while form destructors and
    // pending events run.
    void TearDown() override {
        AppUi::SetMonitorSource({});
        TopLevelFormContainerFactory = nullptr;
        // One at a time: a floating panel goes with its main window.
        for (QWidgetList left = QApplication::topLevelWidgets(); !left.isEmpty();
             left = QApplication::topLevelWidgets())
            delete left.first();
        QApplication::processEvents();
        QuorvelKernel = nullptr;
    }
    static void Monitors(std::vector<TRect> areas) {
        // The list is captured by copy because the source is called later, after this function's
        // parameter is gone.
        AppUi::SetMonitorSource([areas] { return areas; });
    }
};

// The centres of the two standard areas are (960, 520) and (2880, 520), so x = 1920 is 960 away
// from both and list order decides. In the 3-pixel case the centres round down to 1 and 4: x = 3
// is 2 from the first and 1 from the second, whereas unrounded centres would tie at 1.5 and give
// the first. An empty list gives an all-zero rectangle.
TEST_F(AppUiMonitorsTest, NearestMonitorByItsWorkAreaCentre) {
    const struct {
        std::vector<TRect> monitors;
        QPoint point;
        TRect nearest;
    } cases[] = {
        {{kLeft, kRight}, {100, 100}, kLeft},
        {{kLeft, kRight}, {3000, 900}, kRight},
        {{kLeft, kRight}, {1920, 520}, kLeft},                 // a tie: the first listed
        {{kRight, kLeft}, {1920, 520}, kRight},                // the order decides
        {{kLeft, kRight}, {-5000, -5000}, kLeft},              // off every monitor
        {{{0, 0, 3, 3}, {3, 0, 6, 3}}, {3, 1}, {3, 0, 6, 3}},  // centres 1 and 4, not 1.5 and 4.5
        {{}, {10, 10}, {}},
    };
    for (const auto& c : cases) {
        Monitors(c.monitors);
        const TRect r = AppUi::GetNearestMonitorRect(c.point);
        EXPECT_EQ(r, c.nearest) << c.point.x() << "," << c.point.y();
    }
}

// Up to 64 characters pass unchanged. A longer caption keeps 61 characters starting at length
// minus 64, after a four-character prefix: for 100 characters that is indexes 36 to 96, giving 65
// in all.
TEST_F(AppUiMonitorsTest, LongTabCaptionsAreShortened) {
    QString caption64, caption65, caption100;
    for (int i = 0; i < 100; ++i) {
        // Neighbouring characters differ, so a cut that is off by one place changes the text and
        // fails the comparison.
        const QChar ch(u'А' + i % 32);
        if (i < 64) caption64 += ch;
        if (i < 65) caption65 += ch;
        caption100 += ch;
    }
    EXPECT_EQ(AppUi::TranslateTabCaption(caption64), caption64);
    EXPECT_EQ(AppUi::TranslateTabCaption(caption65), "... " + caption65.mid(1, 61));
    EXPECT_EQ(AppUi::TranslateTabCaption(caption100), "... " + caption100.mid(36, 61));
    EXPECT_EQ(AppUi::TranslateTabCaption(caption100).size(), 65);
    EXPECT_EQ(AppUi::TranslateTabCaption(""), "");
}

// The offset within the position's own monitor is carried over: x = 100 on the left becomes 1920 +
// 100 = 2020. The panel is then held inside the work area: 1700 becomes 3620, but a width of 300
// allows at most 3840 - 300 = 3540, and a height of 300 allows y up to 1040 - 300 = 740.
TEST_F(AppUiMonitorsTest, PositionIsCarriedOntoTheOwnerFormsMonitor) {
    QWidget form;
    form.setGeometry(2200, 100, 800, 600);  // on the right monitor
    auto* control = new QLineEdit(&form);
    // Declared after the form so that it is destroyed first and detaches itself; in the other
    // order the form would delete an object on the stack.
    QObject owned(&form);  // not a control: found through its owner
    QObject orphan;
    const struct {
        QPoint position;
        QSize size;
        QObject* component;
        QPoint expected;
    } cases[] = {
        {{100, 200}, {300, 200}, control, {2020, 200}},  // x translated, y kept
        {{100, 200}, {300, 200}, &owned, {2020, 200}},
        {{2100, 200}, {300, 200}, control, {2100, 200}},  // on the form's monitor already
        {{1700, 900}, {300, 300}, control, {3540, 740}},  // clamped to the right and bottom
        {{100, -50}, {300, 200}, control, {2020, 0}},     // raised to the top
        {{100, 200}, {300, 200}, &orphan, {100, 200}},    // no form: unchanged
        {{100, 200}, {300, 200}, nullptr, {100, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUi::PositionToOwnerFormScreen(c.position, c.size, c.component), c.expected)
            << c.position.x() << "," << c.position.y();
}

TEST_F(AppUiMonitorsTest, FormMonitorOfAHostedFormIsItsWindows) {
    QWidget window;
    window.setGeometry(2000, 100, 800, 600);
    auto* hosted = new QWidget(&window);
    // These coordinates are relative to the parent. Read as screen coordinates they would fall on
    // the left monitor, so the expected right one shows that the enclosing window is used.
    hosted->setGeometry(0, 0, 10, 10);
    EXPECT_EQ(AppUi::GetFormMonitorRect(hosted), kRight);
    EXPECT_EQ(AppUi::GetFormMonitorRect(&window), kRight);
}

// The monitor with the largest overlap is chosen, then the rectangle is moved in and cut only if
// it cannot fit. For 1500 to 2500 the overlaps are 420 and 580 wide, so it moves to start at 1920,
// while its height grows from 300 to the minimum of 600.
TEST_F(AppUiMonitorsTest, RectanglesAreMadeVisibleOnTheBestMonitor) {
    const struct {
        const char* what;
        std::vector<TRect> monitors;
        TRect rect;
        QSize minimum;
        TRect expected;
    } cases[] = {
        {"wholly off to the left: flush with the left edge",
         {kLeft, kRight},
         {-900, 100, -100, 700},
         {100, 100},
         {0, 100, 800, 700}},
        {"inside: unchanged", {kLeft, kRight}, {100, 100, 500, 400}, {100, 100}, {100, 100, 500, 400}},
        {"widened to the minimum", {kLeft, kRight}, {100, 100, 150, 120}, {400, 300}, {100, 100, 500, 400}},
        {"a tie: the first monitor", {kLeft, kRight}, {1820, 100, 2020, 300}, {100, 100}, {1720, 100, 1920, 300}},
        {"the larger overlap wins", {kLeft, kRight}, {1500, 100, 2500, 400}, {600, 600}, {1920, 100, 2920, 700}},
        {"wider than the work area: cut at its left edge",
         {kLeft, kRight},
         {-100, 0, 2100, 500},
         {100, 100},
         {0, 0, 1920, 500}},
        {"below the work area: moved up", {kLeft, kRight}, {100, 900, 500, 1300}, {100, 100}, {100, 640, 500, 1040}},
        {"far below every monitor", {kLeft}, {100, 5000, 500, 5300}, {100, 100}, {100, 740, 500, 1040}},
        {"no monitors: only widened", {}, {0, 0, 10, 10}, {20, 20}, {0, 0, 20, 20}},
    };
    for (const auto& c : cases) {
        Monitors(c.monitors);
        EXPECT_EQ(AppUi::MakeFormRectVisibleOnSomeMonitor(c.rect, c.minimum), c.expected) << c.what;
    }
}

// Exactly half counts as visible: from -100 to 100, 100 of 200 columns show, but from -101 to 99
// only 99 do. The rectangle from 1800 to 2100 straddles both monitors and has 180 of its 300
// columns on the right one.
TEST_F(AppUiMonitorsTest, AtLeastHalfVisible) {
    const struct {
        TRect rect;
        bool visible;
    } cases[] = {
        {{-100, 0, 100, 100}, true},  {{-101, 0, 99, 100}, false},  {{0, 990, 100, 1090}, true},
        {{0, 991, 100, 1091}, false}, {{1800, 0, 2100, 100}, true}, {{-500, -500, -100, -100}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUi::IsAtLeastHalfVisible(c.rect), c.visible) << c.rect.Left << "," << c.rect.Top;
}

TEST_F(AppUiMonitorsTest, MinimisedFormsAreRestoredAsTheyWere) {
    for (bool maximised : {true, false}) {
        QWidget form;
        if (maximised)
            form.showMaximized();
        else
            form.showNormal();
        form.showMinimized();
        // Without this check the test could pass on a window that was never minimised.
        ASSERT_TRUE(form.isMinimized());
        AppUi::ShowForm(&form);
        EXPECT_FALSE(form.isMinimized());
        EXPECT_EQ(form.isMaximized(), maximised);
        EXPECT_TRUE(form.isVisible());
    }
}

TEST_F(AppUiMonitorsTest, FloatingPanelIsShownOnTheScreenOfTheFocusedForm) {
    auto* main = new QMainWindow;
    main->setGeometry(2200, 100, 800, 600);
    auto* edit = new QLineEdit;
    main->setCentralWidget(edit);
    auto* panel = new QDockWidget(main);
    main->addDockWidget(Qt::LeftDockWidgetArea, panel);
    panel->setFloating(true);
    // Hidden first, because the call repositions a panel only when it is about to show it.
    panel->hide();
    panel->move(100, 200);
    panel->resize(300, 200);
    main->show();
    // Activation comes before focus, since Qt reports a focus widget only within the active
    // window.
    QApplication::setActiveWindow(main);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    AppUi::ShowDockablePanelInOwnerFormScreen(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(2020, 200));
    panel->move(50, 60);  // already visible: left alone
    AppUi::ShowDockablePanelInOwnerFormScreen(panel);
    EXPECT_EQ(panel->pos(), QPoint(50, 60));
}

TEST_F(AppUiMonitorsTest, ControlsFindTheirForms) {
    TTopLevelForm* form = nullptr;
    AppUi::CreateTopLevelForm(form);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parent(), nullptr);
    auto* panel = new QWidget(form);
    auto* edit = new QLineEdit(panel);
    QWidget* window = nullptr;
    AppUi::CreateTopLevelForm(window);
    const std::vector<QWidget*> forms = ScreenForms();
    EXPECT_NE(std::find(forms.begin(), forms.end(), window), forms.end());
    EXPECT_EQ(std::find(forms.begin(), forms.end(), static_cast<QWidget*>(form)), forms.end());
    auto* child = new QLineEdit(window);
    // The form search accepts the control itself, so a form finds itself, while the top control
    // must be a proper ancestor and is null for a window. A plain window counts as a top control
    // but not as a top-level form.
    const struct {
        QWidget* control;
        QWidget* form;
        QWidget* topControl;
    } cases[] = {
        {edit, form, form},       {panel, form, form},        {form, form, nullptr},
        {child, nullptr, window}, {window, nullptr, nullptr}, {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUi::GetControlTopLevelForm(c.control), c.form);
        EXPECT_EQ(AppUi::GetControlTopLevelControl(c.control), c.topControl);
    }
    delete form;
}

TEST_F(AppUiMonitorsTest, TopLevelFormInBothWindowModes) {
    QuorvelKernel = ComPtr<IKivoraKernel>(new test::TFormsKernel);
    // A window of its own per form.
    auto* loose = TTopLevelForm::CreateAsTopLevelForm<TTopLevelForm>();
    auto* frame = qobject_cast<TTopLevelFormWindow*>(loose->window());
    ASSERT_TRUE(frame);
    frame->show();
    QApplication::setActiveWindow(frame);
    EXPECT_EQ(GetTopLevelForm(), loose);
    // Removes the separate window before the tabbed half, so only the container can supply the
    // active form.
    delete frame;
    // One main window whose tabs hold the forms: its active tab.
    auto* container = new test::TContainerWindow;
    auto* first = TTopLevelForm::CreateAsTopLevelForm<TTopLevelForm>();
    auto* second = TTopLevelForm::CreateAsTopLevelForm<TTopLevelForm>();
    container->show();
    QApplication::setActiveWindow(container);
    EXPECT_EQ(GetTopLevelForm(), container->GetActiveTopLevelForm());
    // Which tab starts out current is left open. Selecting the second and then the first
    // guarantees at least one real switch, whichever it was.
    EXPECT_TRUE(GetTopLevelForm() == first || GetTopLevelForm() == second);
    container->tabs->setCurrentWidget(second);
    EXPECT_EQ(GetTopLevelForm(), second);
    container->tabs->setCurrentWidget(first);
    EXPECT_EQ(GetTopLevelForm(), first);
}

}  // namespace
}  // namespace kiv
