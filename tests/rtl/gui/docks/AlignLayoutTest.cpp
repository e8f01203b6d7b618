/*
 * Checks a layout that docks the children of a container to its sides and gives the remainder to
 * the client child. Tests add widgets with an alignment, call Realign and compare exact rectangles
 * in a 400 by 300 container. Placing also happens without that call, when the container is resized
 * or when the last of several nested disables is lifted.
 */
#include "rtl/gui/docks/AlignLayout.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

class AlignLayout : public ::testing::Test {
protected:
    // Runs once before the first fixture object, whose container member is already a QWidget and
    // needs the application.
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        container.resize(400, 300);
        layout = new TAlignLayout(&container);
    }
    // Just the size across the docked side survives placing: a top widget given as 10 by 40 ends
    // up 400 by 40.
    QWidget* Add(TAlign align, QSize size) {
        auto* w = new QWidget(&container);
        w->resize(size);
        layout->AddWidget(w, align);
        return w;
    }
    QWidget container;
    TAlignLayout* layout = nullptr;
};

TEST_F(AlignLayout, ChildrenArePlacedTopBottomLeftRightThenClient) {
    // Added first but placed last, so the kind of alignment goes before the order of insertion.
    // The tops take 40 + 20 and the bottom 30, which leaves 300 - 90 = 210 for the height; the
    // sides take 50 + 60, which leaves a width of 290.
    QWidget* client = Add(alClient, {10, 10});
    QWidget* top1 = Add(alTop, {10, 40});
    QWidget* bottom = Add(alBottom, {10, 30});
    QWidget* left = Add(alLeft, {50, 10});
    QWidget* top2 = Add(alTop, {10, 20});
    QWidget* right = Add(alRight, {60, 10});
    QWidget* hidden = Add(alTop, {10, 25});
    hidden->hide();
    QWidget* free = Add(alNone, {33, 44});
    free->move(7, 9);
    container.show();
    layout->Realign();
    const struct {
        const char* name;
        QWidget* widget;
        QRect geometry;
    } cases[] = {
        {"first top", top1, {0, 0, 400, 40}},
        {"second top under it", top2, {0, 40, 400, 20}},
        {"bottom", bottom, {0, 270, 400, 30}},
        {"left between them", left, {0, 60, 50, 210}},
        {"right", right, {340, 60, 60, 210}},
        {"client takes the rest", client, {50, 60, 290, 210}},
        {"unaligned keeps its place", free, {7, 9, 33, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
    }
    // A shown child takes its place again.
    hidden->show();
    layout->Realign();
    // It comes third among the tops, at 40 + 20 = 60, and pushes the client down by its 25 pixels.
    EXPECT_EQ(hidden->geometry(), QRect(0, 60, 400, 25));
    EXPECT_EQ(client->geometry(), QRect(50, 85, 290, 185));
}

TEST_F(AlignLayout, OwnSizesStayWithinTheirLimitsAndResizingMovesTheNeighbours) {
    QWidget* top = Add(alTop, {10, 5});
    top->setMinimumHeight(12);
    QWidget* left = Add(alLeft, {200, 10});
    left->setMaximumWidth(80);
    QWidget* client = Add(alClient, {10, 10});
    container.show();
    layout->Realign();
    // The height of 5 is raised to the minimum of 12, and below, the width of 200 is cut to the
    // maximum of 80.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 12));
    EXPECT_EQ(left->geometry(), QRect(0, 12, 80, 288));
    top->resize(400, 50);
    layout->Realign();
    EXPECT_EQ(client->geometry(), QRect(80, 50, 320, 250));
    // The container's resize places them too.
    container.resize(500, 400);
    EXPECT_EQ(client->geometry(), QRect(80, 50, 420, 350));
}

TEST_F(AlignLayout, PlacingWaitsWhileDisabledAndTheLastEnablePlacesAtOnce) {
    QWidget* top = Add(alTop, {10, 40});
    QWidget* client = Add(alClient, {10, 10});
    container.show();
    layout->Realign();
    layout->DisableAlign();
    // Disabling is counted, so two calls need two enables. The first enable must leave the
    // geometry alone.
    layout->DisableAlign();
    top->resize(400, 100);
    container.resize(400, 320);
    EXPECT_EQ(client->geometry(), QRect(0, 40, 400, 260)) << "nothing moves while disabled";
    layout->EnableAlign();
    EXPECT_TRUE(layout->AlignDisabled());
    EXPECT_EQ(client->geometry(), QRect(0, 40, 400, 260));
    layout->EnableAlign();
    EXPECT_FALSE(layout->AlignDisabled());
    // Both changes made in the meantime are caught up without a call to Realign: 320 - 100 = 220.
    EXPECT_EQ(client->geometry(), QRect(0, 100, 400, 220));
    layout->EnableAlign();  // one too many is harmless
    EXPECT_FALSE(layout->AlignDisabled());
}

TEST_F(AlignLayout, AnInsertedWidgetFollowsItsNeighbourAndAlignmentsCanChange) {
    QWidget* a = Add(alTop, {10, 30});
    QWidget* b = Add(alTop, {10, 30});
    auto* c = new QWidget(&container);
    c->resize(10, 8);
    layout->InsertWidget(c, alTop, a);
    EXPECT_EQ(layout->Widgets(), (QList<QWidget*>{a, c, b}));
    container.show();
    layout->Realign();
    EXPECT_EQ(c->geometry(), QRect(0, 30, 400, 8));
    EXPECT_EQ(b->geometry(), QRect(0, 38, 400, 30));
    // Without a neighbour the widget goes to the end of the list.
    layout->InsertWidget(c, alTop, nullptr);
    EXPECT_EQ(layout->Widgets(), (QList<QWidget*>{a, b, c})) << "added again, it moves and is held once";
    layout->SetAlign(b, alBottom);
    layout->Realign();
    EXPECT_EQ(b->geometry(), QRect(0, 270, 400, 30));
    QWidget stranger;
    // A widget the layout does not hold answers alNone instead of failing.
    EXPECT_EQ(layout->AlignOf(&stranger), alNone);
    EXPECT_EQ(layout->AlignOf(b), alBottom);
    EXPECT_EQ(TAlignLayout::Of(&container), layout);
    EXPECT_EQ(TAlignLayout::Of(&stranger), nullptr);
}

}  // namespace
}  // namespace kiv
