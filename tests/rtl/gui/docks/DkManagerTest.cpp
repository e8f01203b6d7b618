/*
 * Checks how docks and splitters found under a window are registered by side, and how showing or
 * toggling a panel acts on its side. The first test fills the table from a bare owner; the others
 * build a real window with one registered and one unregistered dock. Whether a collapsed side is
 * restored depends on the panel's state and on whether its dock is registered.
 */
#include "rtl/gui/docks/DkManager.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLabel>
#include <memory>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

TEST(DkManager, TheFirstDockOfEachPositionAndTheFirstSplitterOfEachSideWin) {
    testing::App();
    QWidget owner;
    auto* left1 = new TMultiDock(dpxLeft, &owner);
    auto* left2 = new TMultiDock(dpxLeft, &owner);
    auto* top = new TMultiDock(dpxTop, &owner);
    auto* client = new TMultiDock(dpxClient, &owner);
    struct {
        TAlign align;
        int side;  // -1: ignored
    } splitters[] = {{alLeft, dpxLeft},     {alLeft, -1},   {alTop, dpxTop}, {alRight, dpxRight},
                     {alBottom, dpxBottom}, {alClient, -1}, {alNone, -1}};
    std::vector<TDkSplitter*> made;
    for (const auto& s : splitters) made.push_back(new TDkSplitter(Qt::Horizontal, s.align, &owner));
    TDkManager m;
    // Puts wrong entries on the right side beforehand. Afterwards that side has no dock and holds
    // the right-aligned splitter, so nothing of this call survives.
    m.RegisterDock(dpxRight, left2, made[1]);  // cleared by RegisterDocks
    m.RegisterDocks(&owner);
    EXPECT_EQ(m.Docks()[dpxLeft].dock, left1);
    EXPECT_EQ(m.Docks()[dpxTop].dock, top);
    EXPECT_EQ(m.Docks()[dpxClient].dock, client);
    EXPECT_EQ(m.Docks()[dpxRight].dock, nullptr);
    EXPECT_EQ(m.Docks()[dpxBottom].dock, nullptr);
    for (size_t i = 0; i < made.size(); ++i) {
        // Ignored splitters have no slot to compare; the second left one is covered because the
        // left slot must hold the first.
        if (splitters[i].side >= 0) {
            EXPECT_EQ(m.Docks()[static_cast<size_t>(splitters[i].side)].splitter, made[i]) << i;
        }
    }
    EXPECT_EQ(m.Docks()[dpxClient].splitter, nullptr) << "a client-aligned splitter is ignored";
    // A direct registration replaces the whole entry, so passing no splitter also drops the one
    // found before.
    m.RegisterDock(dpxLeft, left2, nullptr);
    EXPECT_EQ(m.Docks()[dpxLeft].dock, left2);
    EXPECT_EQ(m.Docks()[dpxLeft].splitter, nullptr);
}

// A window whose left side is a registered multi-dock behind a splitter, and whose right side is
// a multi-dock nobody registered.
struct DockedWindow {
    // Declared first, since the splitter's initialiser takes it as parent.
    QWidget window;
    TDkSplitter* splitter = new TDkSplitter(Qt::Horizontal, alLeft, &window);
    TMultiDock* left = new TMultiDock(dpxLeft);
    TMultiDock* other = new TMultiDock(dpxRight);
    QDockWidget* panel = new QDockWidget(QStringLiteral("panel"));
    TDkManager manager;

    DockedWindow() {
        splitter->addWidget(left);
        splitter->addWidget(other);
        splitter->setGeometry(0, 0, 400, 200);
        panel->setWidget(new QLabel(QStringLiteral("content")));
        left->Dock(panel);
        manager.RegisterDocks(&window);
        // The search has picked up both docks under the window; emptying the right side is what
        // makes other an unregistered dock.
        manager.RegisterDock(dpxRight, nullptr, nullptr);
        window.resize(400, 200);
        window.show();
        splitter->setSizes({150, 250});
    }
};

enum class Where { Registered, Unregistered, Floating };
enum class Op { Show, Toggle };

TEST(DkManager, ShowingAndTogglingAPanelOverCollapsedAndOpenSides) {
    testing::App();
    struct Case {
        const char* name;
        Op op;
        bool hidden;
        bool minimized;
        Where where;
        bool visibleAfter;
        bool minimizedAfter;
    } cases[] = {
        {"show: restores the side", Op::Show, true, true, Where::Registered, true, false},
        {"show: an open side stays", Op::Show, true, false, Where::Registered, true, false},
        {"show: another dock's side untouched", Op::Show, true, true, Where::Unregistered, true, true},
        {"toggle hidden: shown, side stays minimised", Op::Toggle, true, true, Where::Registered, true, true},
        {"toggle floating: hidden", Op::Toggle, false, true, Where::Floating, false, true},
        {"toggle docked on a minimised side: restored, kept", Op::Toggle, false, true, Where::Registered, true, false},
        {"toggle docked on an open side: nothing", Op::Toggle, false, false, Where::Registered, true, false},
        {"toggle docked where nobody registered: hidden", Op::Toggle, false, true, Where::Unregistered, false, true},
    };
    for (const Case& c : cases) {
        // A fresh window per case, as the operations change docking, visibility and splitter
        // sizes.
        DockedWindow w;
        if (c.where == Where::Unregistered) w.other->Dock(w.panel);
        if (c.where == Where::Floating) w.panel->setFloating(true);
        if (c.minimized) w.splitter->Minimize();
        ASSERT_EQ(w.splitter->IsMinimized(), c.minimized) << c.name;
        // Set after docking, floating and minimising, so that the panel enters the operation in
        // the state the case asks for.
        w.panel->setVisible(!c.hidden);
        if (c.op == Op::Show)
            w.manager.ShowPanel(w.panel);
        else
            w.manager.ToggleShowPanel(w.panel);
        // isHidden tells whether the panel itself was hidden, whatever the state of its parents. A
        // panel on a collapsed side can therefore count as shown, as the case "side stays
        // minimised" expects.
        EXPECT_EQ(!w.panel->isHidden(), c.visibleAfter) << c.name;
        EXPECT_EQ(w.splitter->IsMinimized(), c.minimizedAfter) << c.name;
    }
}

TEST(DkManager, ARestoredSideGetsItsLastSize) {
    testing::App();
    DockedWindow w;
    w.splitter->setSizes({120, 280});
    // The sizes are read back, not assumed to be 120 and 280, because the splitter fits them to
    // its real width. The check that follows makes sure there is a size worth restoring.
    const QList<int> before = w.splitter->sizes();
    ASSERT_GT(before.at(0), 100);
    w.splitter->Minimize();
    EXPECT_EQ(w.splitter->sizes().at(0), 0);
    // The panel was never hidden here; showing it still opens its side, and with the sizes from
    // before the collapse.
    w.manager.ShowPanel(w.panel);
    EXPECT_EQ(w.splitter->sizes(), before);
}

}  // namespace
}  // namespace kiv
