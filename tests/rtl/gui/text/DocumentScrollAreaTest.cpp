#include "rtl/gui/text/DocumentScrollArea.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

// A window 100 pixels tall over a document of 1,000.
struct TArea {
    QApplication& app = kiv::testing::App();
    DocumentScrollArea area;
    TArea() {
        area.resize(200, 100);
        area.SetDocumentHeight(1000);
    }
    int Window() const { return area.viewport()->height(); }
};

TEST(DocumentScrollArea, TheRangeFollowsTheDocumentAndTheWindow) {
    TArea t;
    EXPECT_EQ(t.area.VScrollMax(), 1000 - t.Window());
    t.area.resize(200, 300);
    EXPECT_EQ(t.area.VScrollMax(), 1000 - t.Window()) << "kept when the window grows";
    t.area.SetDocumentHeight(50);
    EXPECT_EQ(t.area.VScrollMax(), 0);
    t.area.SetDocumentHeight(-5);
    EXPECT_EQ(t.area.DocumentHeight(), 0);
}

TEST(DocumentScrollArea, ScrollingASpanIntoViewMovesTheLeast) {
    struct Case {
        int from, top, bottom, to;
    };
    TArea probe;
    const int w = probe.Window();
    const Case cases[] = {
        {0, 10, 20, 0},                 // already in view
        {0, 500, 520, 520 - w},         // below: its bottom at the window's bottom
        {600, 500, 520, 500},           // above: its top at the window's top
        {0, 300, 300 + w + 50, 300},    // taller than the window: its top
        {0, 990, 1200, 1000 - w},       // past the end: as far as the document goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        TArea t;
        t.area.SetVScrollPos(c.from);
        t.area.ScrollToSpan(c.top, c.bottom);
        EXPECT_EQ(t.area.VScrollPos(), c.to);
    }
}

TEST(DocumentScrollArea, ThePopupShowsOnlyWhenSetAndSaysSoFirst) {
    TArea t;
    int told = 0;
    QObject::connect(&t.area, &DocumentScrollArea::popupAboutToShow, [&] { ++told; });
    t.area.ShowPopupAt(QPoint(1, 1));
    EXPECT_EQ(told, 0);
    QMenu menu;
    t.area.SetPopupMenu(&menu);
    EXPECT_EQ(t.area.PopupMenu(), &menu);
    t.area.ShowPopupAt(QPoint(1, 1));
    EXPECT_EQ(told, 1);
    menu.hide();
    EXPECT_FALSE(t.area.ReadOnly());
    t.area.SetReadOnly(true);
    EXPECT_TRUE(t.area.ReadOnly());
}

}  // namespace
}  // namespace kiv
