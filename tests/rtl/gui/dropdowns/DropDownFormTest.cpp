/*
 * Checks where a drop-down form opens, which borders can be dragged, and how its modal loop treats
 * input. The first three tests call the placing, hit-test and verdict rules directly with tables.
 * The others use a fixture with a real parent window: Open queues steps on a timer, RollDownFormEx
 * then blocks in its own loop, and the steps run inside that loop. What a step changes is checked
 * there or, once the loop has ended, through the fixture's members.
 */
#include "rtl/gui/dropdowns/DropDownForm.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "../../../QtTestApp.h"
#include "platform/ui/DropDownLoop.h"

namespace kiv {
namespace {

using AppUi::TRect;
using platform::TDropDownInput;
using platform::TDropDownVerdict;

TEST(DropDownPosition, RightAlignedKeptInsideAndAboveNearTheBottom) {
    // Two monitors side by side; the second lower and narrower.
    AppUi::SetMonitorSource([] { return std::vector<TRect>{{0, 0, 1920, 1040}, {1920, 0, 3200, 1000}}; });
    struct Case {
        const char* name;
        QRect base;
        QPoint expected;
        TDropDownPosition position;
    };
    // The form is 408 wide and 220 high. Normally its right edge meets that of the base: 500 + 600
    // - 408 = 692. At y 900 the bottom would be 920 + 220 = 1140, below the monitor's 1040, so it
    // goes above at 900 - 220 = 680. On the second monitor 3100 + 200 - 408 = 2892 is cut to 3200
    // - 408 = 2792.
    const Case cases[] = {
        {"below, right-aligned", {500, 300, 600, 20}, {692, 320}, ddpBelow},
        {"kept inside the left edge", {10, 300, 100, 20}, {0, 320}, ddpBelow},
        {"above near the bottom", {500, 900, 600, 20}, {692, 680}, ddpAbove},
        {"second monitor, its left edge", {1930, 100, 50, 20}, {1920, 120}, ddpBelow},
        {"second monitor, its bottom", {2500, 900, 300, 20}, {2392, 680}, ddpAbove},
        {"beyond the right edge of both", {3100, 10, 200, 20}, {2792, 30}, ddpBelow},
    };
    // Qt needs an application object before the first widget is built.
    kiv::testing::App();
    TfmDropDown form;  // 408 x 220
    for (const Case& c : cases) {
        EXPECT_EQ(form.CalculatePosition(c.base), c.expected) << c.name;
        // Read after CalculatePosition, which sets it. All cases share one form, so a case below
        // that follows one above also shows that the side is worked out anew.
        EXPECT_EQ(form.DropDownPosition(), c.position) << c.name;
    }
    // Takes the two invented monitors away again, so that they do not decide positions in later
    // tests.
    AppUi::SetMonitorSource({});
}

TEST(DropDownHitTest, SizableBordersByDirection) {
    struct Case {
        QPoint pos;
        TDropDownPosition position;
        TDropDownHit hit;
    };
    const QSize size(100, 80);
    // With a border of 4, the edge that touches the base gives no hit: the top when the form is
    // below, the bottom when it is above. The bottom right corner reaches further in than the
    // border, so (93, 73) hits it although it is 7 pixels from both edges.
    const Case cases[] = {
        {{50, 40}, ddpBelow, TDropDownHit::None},   {{93, 73}, ddpBelow, TDropDownHit::BottomRight},
        {{50, 77}, ddpBelow, TDropDownHit::Bottom}, {{97, 10}, ddpBelow, TDropDownHit::Right},
        {{50, 1}, ddpBelow, TDropDownHit::None},    {{97, 1}, ddpAbove, TDropDownHit::TopRight},
        {{50, 2}, ddpAbove, TDropDownHit::Top},     {{97, 40}, ddpAbove, TDropDownHit::Right},
        {{50, 78}, ddpAbove, TDropDownHit::None},   {{93, 5}, ddpAbove, TDropDownHit::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropDownHitTest(c.pos, size, 4, c.position), c.hit) << c.pos.x() << "," << c.pos.y();
}

TEST(DropDownLoopRules, EndRulesOfTheLoop) {
    using I = TDropDownInput;
    using V = TDropDownVerdict;
    struct Case {
        I input;
        bool inside, held;
        V verdict;
    };
    // Outside, a press or the wheel closes the form unless the left button is held from a press
    // inside; then presses are swallowed and the release only ends the hold. Escape closes in
    // either state.
    const Case cases[] = {
        {I::ButtonPress, false, false, V::Close},  {I::DoubleClick, false, false, V::Close},
        {I::Wheel, false, false, V::Close},        {I::LeftPress, false, false, V::Close},
        {I::LeftPress, true, false, V::Hold},      {I::ButtonPress, true, false, V::Pass},
        {I::Wheel, true, false, V::Pass},          {I::ButtonPress, false, true, V::Swallow},
        {I::LeftRelease, false, true, V::Release}, {I::LeftRelease, true, false, V::Pass},
        {I::Escape, true, false, V::Close},        {I::Escape, true, true, V::Close},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DropDownVerdict(c.input, c.inside, c.held), c.verdict)
            << int(c.input) << " inside " << c.inside << " held " << c.held;
}

// Counts what reaches it.
class Counting : public QWidget {
public:
    int presses = 0, keys = 0;

protected:
    // The base handlers are not called because they ignore the event, which would then go on to
    // the parent widget and be counted there as well.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// Listed as the first base of the fixture, so the application exists before the fixture's members,
// among them a widget, are built.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct DropDownLoop : WithApp, ::testing::Test {
    DropDownLoop() {
        parent->setGeometry(100, 100, 400, 300);
        parent->show();
        parent->activateWindow();
        (void)QTest::qWaitForWindowActive(parent.get());
        // A QPointer, since one test deletes the form while it is open; the pointer then becomes
        // null. The layout makes the inner widget and the button children of the form, so their
        // raw pointers are valid only as long as it lives.
        form = new TfmDropDown(parent.get());
        inner = new Counting;
        button = new QPushButton(QStringLiteral("OK"));
        auto* layout = new QVBoxLayout(form);
        layout->addWidget(inner);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, form, [this] { form->BitBtn1Click(); });
    }
    // Opens the drop-down; the steps run inside its loop, the last one leaves it open or not.
    bool Open(std::vector<std::function<void()>> steps) {
        bool closedInTime = false;
        // RollDownFormEx does not return until the drop-down closes, so the steps must be queued
        // before the call. The timer fires once the loop runs.
        QTimer::singleShot(0, form, [this, steps] {
            for (const auto& step : steps) {
                step();
                // Delivers what the step has posted before the next one starts.
                QApplication::processEvents();
            }
            // If no step has closed the form it is closed here, or the loop would go on for ever.
            // stillOpen tells the test which of the two happened.
            if (form && !form->Closing()) {
                stillOpen = true;
                form->CloseDropDown();
            }
        });
        form->RollDownFormEx(parent.get(), {150, 150}, 200, 120);
        closedInTime = true;
        return closedInTime;
    }
    // The global point lies within the parent, which spans 100 to 500 by 100 to 400, but outside
    // the drop-down at 150 to 350 by 150 to 270.
    QPoint Outside() const { return parent->mapFromGlobal(QPoint(450, 380)); }

    std::unique_ptr<Counting> parent = std::make_unique<Counting>();
    QPointer<TfmDropDown> form;
    Counting* inner = nullptr;
    QPushButton* button = nullptr;
    // Open does not reset this flag, so a test that opens several times has to put the runs that
    // close by themselves before one that stays open.
    bool stillOpen = false;
};

TEST_F(DropDownLoop, PressHeldInsideReleasedOutsideKeepsItOpenTheNextClickOutsideCloses) {
    bool openAfterRelease = false, activeWhileOpen = false;
    Open({[&] {
              EXPECT_TRUE(form->DropDownState() & StateBit(ddsShown));
              activeWhileOpen = QApplication::activeWindow() == parent.get();
              // The point is in the margin of the form, beside its child widgets, so the form
              // itself gets the press. The release at (-40, 300) is beyond its left and bottom
              // edges.
              QTest::mousePress(form, Qt::LeftButton, {}, QPoint(5, 5));
              EXPECT_TRUE(form->LButtonDown());
              QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(-40, 300));
              EXPECT_FALSE(form->LButtonDown());
              openAfterRelease = !form->Closing();
          },
          [&] { QTest::mouseClick(parent.get(), Qt::LeftButton, {}, Outside()); }});
    EXPECT_TRUE(openAfterRelease);
    EXPECT_TRUE(activeWhileOpen) << "the parent stays the active window";
    EXPECT_FALSE(stillOpen) << "the click outside ends the loop";
    // The closing click must not also act on the window below, although it landed there.
    EXPECT_EQ(parent->presses, 0) << "and is swallowed";
    EXPECT_TRUE(form->DropDownState() & StateBit(ddsHidden));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DropDownLoop, EscapeClosesWithoutPassingTheKeyOn) {
    Open({[&] {
        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_Escape);
    }});
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(inner->keys, 0);
    // Other keys go to the focused control.
    Open({[&] {
        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_A);
    }});
    // The flag was false after the Escape run, so it is this second run that stayed open. The
    // count of 1 is the A key alone.
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(inner->keys, 1);
}

TEST_F(DropDownLoop, CloseFromAButtonAndTheWheelOutside) {
    Open({[&] { QTest::mouseClick(button, Qt::LeftButton); }});
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(form->RolledDownOnce());
    // Reused: the same form drops down again.
    Open({[&] {
        // The event carries local and global positions, both for the point outside; 120 is one
        // notch of a usual wheel.
        QWheelEvent wheel(QPointF(Outside()), QPointF(parent->mapToGlobal(Outside())), {}, {0, 120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        // As the window system delivers it: to the window under the pointer.
        QApplication::sendEvent(parent->windowHandle(), &wheel);
    }});
    EXPECT_FALSE(stillOpen);
    // A click inside leaves it open.
    Open({[&] { QTest::mouseClick(inner, Qt::LeftButton); }});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(inner->presses, 1);
}

TEST_F(DropDownLoop, StartSizesParentsAndAFormFreedWhileOpen) {
    Open({[&] {
        EXPECT_EQ(form->size(), QSize(200, 120));
        EXPECT_EQ(form->pos(), QPoint(150, 150));
    }});
    // The first call checks the type of the exception, the second its text, which EXPECT_THROW
    // cannot look at.
    EXPECT_THROW(form->RollDownFormEx(nullptr, {0, 0}, -1, -1), Exception);
    try {
        form->RollDownFormEx(nullptr, {0, 0}, -1, -1);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DropDownForm must have a parent form.");
    }
    // The parent is the context object here because the form is deleted by the call itself. The
    // loop has to notice that its form is gone and return without touching it.
    QTimer::singleShot(0, parent.get(), [this] { delete form.data(); });
    form->RollDownFormEx(parent.get(), {150, 150}, -1, -1);
    EXPECT_TRUE(form.isNull());
}

TEST_F(DropDownLoop, OneParentAtATime) {
    // Opening again from inside the loop raises an assertion, and the running loop must survive
    // it.
    Open({[&] { EXPECT_THROW(form->RollDownFormEx(parent.get(), {0, 0}, -1, -1), EAssertionFailed); }});
    EXPECT_TRUE(stillOpen) << "the open drop-down stays as it was";
}

TEST_F(DropDownLoop, SizableBordersDragTheSize) {
    form->SetSizable(true);
    Open({[&] {
        const QSize before = form->size();
        // 2 pixels inside the right edge is within the border, and y 40 is far from the corner, so
        // the hit is Right and only the width follows the mouse.
        QTest::mousePress(form, Qt::LeftButton, {}, QPoint(before.width() - 2, 40));
        // Built by hand so that the move states the held left button. From width - 2 to width + 28
        // is 30 pixels, the growth expected below.
        QMouseEvent move(QEvent::MouseMove, QPointF(before.width() + 28, 40),
                         QPointF(form->mapToGlobal(QPoint(before.width() + 28, 40))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(form, &move);
        QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(before.width() + 28, 40));
        EXPECT_EQ(form->width(), before.width() + 30);
        EXPECT_EQ(form->CurrentHitCode(), TDropDownHit::Right);
    }});
    EXPECT_TRUE(stillOpen);
}

TEST_F(DropDownLoop, TheRollDownAnimationShowsTheFormWhole) {
    form->SetAnimateDropDown(true);
    // In Qt an empty mask means that no part of the widget is cut away, so by the time the steps
    // run the animation must have left no partial mask behind.
    Open({[&] { EXPECT_TRUE(form->mask().isEmpty()); }});
    EXPECT_TRUE(stillOpen);
}

}  // namespace
}  // namespace kiv
