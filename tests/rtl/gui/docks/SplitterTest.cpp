/*
 * Checks a splitter bar that binds to an aligned widget, places itself on that widget's inner edge
 * and resizes it by dragging. The fixture owns a container with an alignment layout; Add places a
 * widget at once, and Bind attaches a bar to it afterwards. A drag is one blocking call to
 * MouseMove, fed by events that a timer sends to the container. Results are read from the geometry
 * that the layout gives the associate, the bar and the client.
 */
#include "rtl/gui/docks/Splitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <memory>
#include <vector>

#include "../../../QtTestApp.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// A 400 × 300 container placing its children by alignment; the drag is driven by events sent to it
// once the tracking loop runs.
class Splitter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        container.resize(400, 300);
        layout = new TAlignLayout(&container);
        // Shown before children are added, so widgets and bars are placed in a visible container.
        container.show();
    }
    // Realigns before returning, so the widget has its final geometry when a bar is bound to it.
    QWidget* Add(TAlign align, QSize size) {
        auto* w = new QWidget(&container);
        w->resize(size);
        w->show();
        layout->AddWidget(w, align);
        layout->Realign();
        return w;
    }
    TCustomUniversalSplitter* Bind(QWidget* associate) {
        auto* bar = new TCustomUniversalSplitter(&container);
        bar->SetAssociate(associate);
        return bar;
    }
    // Presses on the bar at `at` (its own coordinates) and moves the mouse, holding the left
    // button, to `to` (the container's), then lets go or presses Escape.
    bool Drag(TCustomUniversalSplitter* bar, QPoint at, QPoint to, bool release = true) {
        // Scheduled before MouseMove, which returns only when tracking ends. The button must be
        // released or Escape pressed in here, or the call would wait forever.
        QTimer::singleShot(0, &container, [&, to, release] {
            const QPointF global(container.mapToGlobal(to));
            // The button argument is empty because a move has no button of its own; the held left
            // button is in the set of buttons.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&container, &move);
            if (release) {
                QMouseEvent up(QEvent::MouseButtonRelease, QPointF(to), global, Qt::LeftButton, Qt::NoButton,
                               Qt::NoModifier);
                QApplication::sendEvent(&container, &up);
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&container, &escape);
            }
        });
        // The point grabbed counts: a bar at 100 grabbed at 4 starts from 104 in the container, so
        // a move to 144 shifts it by 40.
        const bool moved = bar->MouseMove(at, Qt::LeftButton);
        // A drag that never started leaves the scheduled steps to fall on nothing.
        QApplication::processEvents();
        return moved;
    }
    QWidget container;
    TAlignLayout* layout = nullptr;
};

TEST_F(Splitter, TheBarTakesTheAssociatesParentAndAlignmentAndSitsOnItsInnerEdge) {
    const struct {
        const char* name;
        TAlign align;
        QSize size;
        QRect bar;
        Qt::CursorShape cursor;
    } cases[] = {
        {"top", alTop, {10, 100}, {0, 100, 400, 8}, Qt::SplitVCursor},
        {"bottom", alBottom, {10, 60}, {0, 232, 400, 8}, Qt::SplitVCursor},
        {"left", alLeft, {90, 10}, {90, 0, 8, 300}, Qt::SplitHCursor},
        {"right", alRight, {70, 10}, {322, 0, 8, 300}, Qt::SplitHCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* associate = Add(c.align, c.size);
        QWidget* client = Add(alClient, {10, 10});
        QWidget other;
        // Created on a foreign parent to show that binding moves the bar into the associate's
        // container.
        auto* bar = new TCustomUniversalSplitter(&other);
        bar->SetAssociate(associate);
        EXPECT_EQ(bar->parentWidget(), &container);
        EXPECT_EQ(bar->Associate(), associate);
        EXPECT_EQ(layout->AlignOf(bar), c.align);
        // Directly behind the associate in the list, the bar is placed next to it and before later
        // widgets of the same alignment.
        EXPECT_EQ(layout->Widgets().indexOf(bar), layout->Widgets().indexOf(associate) + 1);
        EXPECT_EQ(bar->geometry(), c.bar);
        EXPECT_EQ(bar->cursor().shape(), c.cursor);
        EXPECT_FALSE(client->geometry().intersects(bar->geometry())) << "the client area leaves room for the bar";
        // The container is shared by the cases, so all three go before the next round; a leftover
        // would shift the expected rectangles.
        delete bar;
        delete associate;
        delete client;
    }
}

TEST_F(Splitter, DraggingTheBarResizesTheAssociateAndTellsOnce) {
    QWidget* top = Add(alTop, {10, 100});
    QWidget* client = Add(alClient, {10, 10});
    TCustomUniversalSplitter* bar = Bind(top);
    int moved = 0;
    bar->SetOnMoved([&] { ++moved; });
    EXPECT_TRUE(Drag(bar, {10, 4}, {10, 144}));
    EXPECT_EQ(top->height(), 140);
    EXPECT_EQ(bar->geometry(), QRect(0, 140, 400, 8));
    // The client gives way to both: it starts at 140 + 8 and keeps 300 - 148 = 152.
    EXPECT_EQ(client->geometry(), QRect(0, 148, 400, 152));
    EXPECT_EQ(moved, 1);

    // Escape puts nothing in motion.
    EXPECT_FALSE(Drag(bar, {10, 4}, {10, 200}, false));
    EXPECT_EQ(top->height(), 140);
    EXPECT_EQ(moved, 1);
}

TEST_F(Splitter, ABarDraggedOutsideTheContainerStaysLimitPixelsFromItsEnds) {
    QWidget* top = Add(alTop, {10, 100});
    Add(alClient, {10, 10});
    TCustomUniversalSplitter* bar = Bind(top);
    EXPECT_TRUE(Drag(bar, {10, 4}, {10, 1000}));
    EXPECT_EQ(bar->geometry().bottom() + 1, 300 - bar->Limit());
    // The bar may reach 270, which is 300 less the limit of 30, and its own 8 pixels leave 262 for
    // the associate.
    EXPECT_EQ(top->height(), 262);
    EXPECT_TRUE(Drag(bar, {10, 4}, {10, -1000}));
    EXPECT_EQ(bar->geometry().top(), bar->Limit());
    EXPECT_EQ(top->height(), 30);
}

TEST_F(Splitter, ABottomAssociateDraggedPastItsBottomIsOnePixelHigh) {
    QWidget* bottom = Add(alBottom, {10, 60});
    TCustomUniversalSplitter* bar = Bind(bottom);
    // With the default limit the bar would stop before the associate gets this small. Grabbed at
    // 232 + 4 = 236 and pulled 90 further, it asks for 60 - 90 = -30, and the height is held at 1.
    bar->SetLimit(0);
    EXPECT_TRUE(Drag(bar, {10, 4}, {10, 236 + 90}));
    EXPECT_EQ(bottom->height(), 1);
    EXPECT_EQ(bottom->geometry().bottom(), 299) << "its bottom stays";
    EXPECT_EQ(bar->geometry(), QRect(0, 291, 400, 8));
}

TEST_F(Splitter, ASideAssociateGrowsInWidth) {
    QWidget* left = Add(alLeft, {90, 10});
    QWidget* right = Add(alRight, {70, 10});
    TCustomUniversalSplitter* leftBar = Bind(left);
    TCustomUniversalSplitter* rightBar = Bind(right);
    // The left one widens with a move to the right, 90 + 25 = 115; the right one widens with a
    // move to the left, 70 + 40 = 110.
    EXPECT_TRUE(Drag(leftBar, {4, 10}, {94 + 25, 10}));
    EXPECT_EQ(left->width(), 115);
    EXPECT_TRUE(Drag(rightBar, {4, 10}, {326 - 40, 10}));
    EXPECT_EQ(right->width(), 110);
    EXPECT_EQ(rightBar->geometry(), QRect(282, 0, 8, 300));
}

TEST_F(Splitter, NoDragWithoutTheLeftButtonAloneOutsideTheMiddleBandOrWithoutAnAssociate) {
    QWidget* top = Add(alTop, {10, 100});
    TCustomUniversalSplitter* bar = Bind(top);
    // The band is 50 long and centred: (400 - 50) / 2 = 175. A press inside it does not start a
    // drag, which is why the drags elsewhere grab the bar near its end.
    EXPECT_EQ(bar->CalcZoomRect(), QRect(175, 0, 50, 8));
    EXPECT_FALSE(bar->MouseMove({200, 4}, Qt::LeftButton)) << "the middle band";
    EXPECT_FALSE(bar->MouseMove({10, 4}, Qt::LeftButton | Qt::RightButton));
    EXPECT_FALSE(bar->MouseMove({10, 4}, Qt::NoButton));
    EXPECT_EQ(top->height(), 100);
    delete top;
    EXPECT_EQ(bar->Associate(), nullptr) << "a freed associate unbinds the bar";
    EXPECT_FALSE(bar->MouseMove({10, 4}, Qt::LeftButton));

    // Without an associate the direction follows the shape: 8 by 200 is taller than wide, so the
    // bar is vertical and the band starts at (200 - 50) / 2 = 75.
    TCustomUniversalSplitter vertical;
    vertical.resize(8, 200);
    EXPECT_FALSE(vertical.IsHorizontal());
    EXPECT_EQ(vertical.CalcZoomRect(), QRect(0, 75, 8, 50));
}

TEST_F(Splitter, GrowthIsCappedByTheAssociatesMaximumAndTheOtherControlsRoom) {
    QWidget* top = Add(alTop, {10, 100});
    TCustomUniversalSplitter* bar = Bind(top);
    // Top 100, bar 8 and bottom 50 leave 142 of the 300 pixels, the figure the cases build on.
    // With a client minimum of 100 there are 42 to give, and with a maximum of 120 the associate
    // can gain 20.
    Add(alBottom, {10, 50});
    const struct {
        const char* name;
        int maximum;        // of the associate
        int clientMinimum;  // -1: no client
        int delta, growth;
    } cases[] = {
        {"free", QWIDGETSIZE_MAX, 0, 40, 40},
        {"the associate's maximum", 120, 0, 40, 20},
        {"the client's room", QWIDGETSIZE_MAX, 100, 40, 40},  // the client is 142 high
        {"the client's minimum", QWIDGETSIZE_MAX, 100, 50, 42},
        {"no client: the room the aligned ones leave", QWIDGETSIZE_MAX, -1, 200, 142},
        {"no client, room enough", QWIDGETSIZE_MAX, -1, 100, 100},
        {"shrinking is free", QWIDGETSIZE_MAX, 0, -60, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        top->setMaximumHeight(c.maximum);
        // Deletes the client at the end of the round, so that a case with -1 really runs without
        // one.
        std::unique_ptr<QWidget> client;
        if (c.clientMinimum >= 0) {
            client.reset(Add(alClient, {10, 10}));
            client->setMinimumHeight(c.clientMinimum);
            ASSERT_EQ(client->height(), 142);
        }
        // Only calculates: the associate stays 100 high, so the cases do not influence one
        // another.
        EXPECT_EQ(bar->LimitVertGrowing(c.delta), c.growth);
    }
    TCustomUniversalSplitter unbound;
    EXPECT_THROW(unbound.LimitHorzGrowing(5), EAssertionFailed);
}

TEST_F(Splitter, AHorizontalBarDrawsAShadowAndAHighlightLine) {
    QWidget* top = Add(alTop, {10, 100});
    TCustomUniversalSplitter* bar = Bind(top);
    QImage image(bar->size(), QImage::Format_RGB32);
    // A loud background, so that a line left unpainted cannot pass for the dark or light colour.
    image.fill(Qt::magenta);
    bar->render(&image);
    EXPECT_EQ(image.pixel(10, 1), bar->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(10, 2), bar->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixelColor(2, 2), image.pixelColor(2, 5)) << "the highlight starts at 3";
}

}  // namespace
}  // namespace kiv
