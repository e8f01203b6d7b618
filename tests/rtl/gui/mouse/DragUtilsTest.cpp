#include "rtl/gui/mouse/DragUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "../../../QtTestApp.h"
#include "platform/ui/XorLines.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// The focus-rectangle overlay over the container, when there is one.
platform::TXorLineOverlay* OverlayOf(QWidget& container) {
    for (QObject* o : container.children())
        if (auto* overlay = dynamic_cast<platform::TXorLineOverlay*>(o)) return overlay;
    return nullptr;
}

// What the user does while a loop runs.
struct Step {
    enum Kind { Move, MoveNoButton, LeftUp, RightDown, Escape, Ungrab } kind;
    QPoint at{};
};

// Runs the loop with the steps sent to the container once it has started; records how many
// focus-rectangle lines the overlay showed after each move.
class DragUtils : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        container.resize(400, 300);
        child = new QWidget(&container);
        child->setGeometry(50, 50, 100, 100);
        container.show();
    }
    template <class F>
    bool Run(const std::vector<Step>& steps, F loop) {
        QTimer::singleShot(0, &container, [&, steps] {
            auto* overlay = OverlayOf(container);
            overlayShown = overlay && overlay->isVisible() && !overlay->Lines().empty();
            for (const Step& s : steps) Send(s);
        });
        return loop();
    }
    void Send(const Step& s) {
        const QPointF local(s.at), global(container.mapToGlobal(s.at));
        switch (s.kind) {
            case Step::Move:
            case Step::MoveNoButton: {
                QMouseEvent e(QEvent::MouseMove, local, global, Qt::NoButton,
                              s.kind == Step::Move ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&container, &e);
                break;
            }
            case Step::LeftUp: {
                QMouseEvent e(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&container, &e);
                break;
            }
            case Step::RightDown: {
                QMouseEvent e(QEvent::MouseButtonPress, local, global, Qt::RightButton,
                              Qt::RightButton | Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&container, &e);
                break;
            }
            case Step::Escape: {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&container, &e);
                break;
            }
            case Step::Ungrab: {
                QEvent e(QEvent::UngrabMouse);
                QApplication::sendEvent(&container, &e);
                break;
            }
        }
    }

    QWidget container;
    QWidget* child = nullptr;
    bool overlayShown = false;
};

TEST_F(DragUtils, ASelectionEndsOnTheLeftButtonAndIsNormalised) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool result;
        TTrackRect rect;
    } cases[] = {
        {"left up", {{Step::Move, {30, 40}}, {Step::Move, {10, 5}}, {Step::LeftUp, {10, 5}}}, true, {10, 5, 100, 80}},
        {"Escape", {{Step::Move, {30, 40}}, {Step::Escape}}, false, {100, 80, 120, 90}},
        {"right button", {{Step::Move, {30, 40}}, {Step::RightDown, {30, 40}}}, false, {100, 80, 120, 90}},
        {"a move without the left button", {{Step::MoveNoButton, {30, 40}}}, false, {100, 80, 120, 90}},
        {"the mouse lost", {{Step::Move, {30, 40}}, {Step::Ungrab}}, false, {100, 80, 120, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTrackRect rect{100, 80, 120, 90};
        EXPECT_EQ(Run(c.steps, [&] { return ProcessSelection(&container, rect, QPoint(120, 90)); }), c.result);
        EXPECT_EQ(rect, c.rect);
        EXPECT_TRUE(overlayShown) << "the rectangle shows while tracking";
        EXPECT_EQ(OverlayOf(container), nullptr) << "and goes at the end";
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the mouse is released";
    }
}

TEST_F(DragUtils, AResizeSnapsToTheGridAndACancelPutsTheEdgesBack) {
    TTrackRect rect{20, 30, 100, 60};
    // From x = 100 moved by 13 pixels with grid 8: 113 lowered to 112; y moved by 21: 81 to 80.
    EXPECT_TRUE(Run({{Step::Move, {213, 221}}, {Step::LeftUp, {213, 221}}}, [&] {
        return ProcessResizing(&container, rect, &rect.Right, &rect.Bottom, QPoint(8, 8), QPoint(200, 200));
    }));
    EXPECT_EQ(rect, (TTrackRect{20, 30, 112, 80}));

    // Past the opposite edge the result is normalised.
    rect = {20, 30, 100, 60};
    EXPECT_TRUE(Run({{Step::Move, {100, 200}}, {Step::LeftUp, {100, 200}}}, [&] {
        return ProcessResizing(&container, rect, &rect.Right, nullptr, QPoint(8, 8), QPoint(200, 200));
    }));
    EXPECT_EQ(rect, (TTrackRect{0, 30, 20, 60}));

    rect = {20, 30, 100, 60};
    EXPECT_FALSE(Run({{Step::Move, {213, 221}}, {Step::Escape}}, [&] {
        return ProcessResizing(&container, rect, &rect.Right, &rect.Bottom, QPoint(8, 8), QPoint(200, 200));
    }));
    EXPECT_EQ(rect, (TTrackRect{20, 30, 100, 60}));

    EXPECT_THROW(ProcessResizing(&container, rect, &rect.Right, nullptr, QPoint(0, 8), QPoint()), EAssertionFailed);
}

TEST_F(DragUtils, ARectangleIsShiftedIntoTheArea) {
    const TTrackRect area{30, 30, 370, 40};
    const struct {
        TTrackRect in, out;
    } cases[] = {
        {{10, 30, 18, 40}, {30, 30, 38, 40}},      // left of the area
        {{380, 30, 388, 40}, {362, 30, 370, 40}},  // right of it
        {{100, 20, 108, 30}, {100, 30, 108, 40}},  // above
        {{100, 35, 108, 45}, {100, 30, 108, 40}},  // below
        {{100, 30, 108, 40}, {100, 30, 108, 40}},  // inside
    };
    for (const auto& c : cases) {
        TTrackRect r = c.in;
        CorrectRectInArea(area, r);
        EXPECT_EQ(r, c.out);
    }
}

}  // namespace
}  // namespace kiv
