/*
 * Drives TFindPanel in a real window: its options, the floating dock it appears in, the focus it
 * takes and gives back, and its modal form. Viewer builds the scene and leaves the focus in
 * another control, so that Execute has something to remember. The tests then make the dock active
 * where they need real focus, and use OnFind in the place of the owner's search, moving the focus
 * away there to see the panel bring it back.
 */
#include "rtl/gui/find/find_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"

namespace kiv {
namespace {

// A window with a viewer that searches and an editor that had the focus before.
struct Viewer {
    QWidget window;
    // Both controls are children of the window and are deleted with it, so the window has to be
    // declared first.
    QWidget* viewer = new QWidget(&window);
    QLineEdit* other = new QLineEdit(&window);
    TFindPanel* panel;
    Viewer() {
        window.setGeometry(50, 60, 800, 600);
        viewer->setGeometry(100, 80, 500, 400);
        other->setGeometry(0, 0, 80, 20);
        panel = new TFindPanel(viewer);
        // The window is shown and activated before setFocus, since a control has real focus only
        // in an active window.
        window.show();
        QApplication::setActiveWindow(&window);
        other->setFocus();
    }
};

TEST(FindPanel, TheFrameHasItsCaptionsTabOrderAndOptions) {
    testing::App();
    Viewer v;
    TFindPanel& p = *v.panel;
    EXPECT_EQ(p.btSearch->text(), QStringLiteral("найти"));
    EXPECT_EQ(p.cbWholeWord->text(), QStringLiteral("только слово целиком"));
    EXPECT_EQ(p.cbCaseSensitive->text(), QStringLiteral("с учётом регистра"));
    EXPECT_EQ(p.rbUp->text(), QStringLiteral("вверх"));
    EXPECT_TRUE(p.rbDown->isChecked());
    // Six controls give five links to compare; the loop ends before the last one, whose successor
    // is not checked.
    const QWidget* order[] = {p.edText, p.cbCaseSensitive, p.cbWholeWord, p.btSearch, p.rbDown, p.rbUp};
    for (size_t i = 0; i + 1 < std::size(order); ++i) EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]) << i;
    // Upwards has no flag: it is the absence of frDown, so the second row expects 0.
    struct {
        bool down, whole, matchCase;
        TFindOptions expected;
    } cases[] = {{true, false, false, frDown},
                 {false, false, false, 0},
                 {false, true, false, frWholeWord},
                 {true, true, true, frDown | frWholeWord | frMatchCase}};
    for (const auto& c : cases) {
        (c.down ? p.rbDown : p.rbUp)->setChecked(true);
        p.cbWholeWord->setChecked(c.whole);
        p.cbCaseSensitive->setChecked(c.matchCase);
        EXPECT_EQ(p.Options(), c.expected);
    }
    p.SetFindText(QStringLiteral("abc"));
    EXPECT_EQ(p.FindText(), QStringLiteral("abc"));
}

TEST(FindPanel, TheFirstExecuteCentresThePanelAndLaterOnesKeepItsPlace) {
    testing::App();
    Viewer v;
    TFindPanel& p = *v.panel;
    p.SetFindText(QStringLiteral("abc"));
    // Taken before Execute, because the expected place is computed from the size of the frame
    // alone.
    const QSize frame = p.size();
    p.Execute();
    QDockWidget* dock = p.DockablePanel();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Поиск"));
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(dock->minimumSize(), dock->maximumSize()) << "not resizable";
    // The middle of the viewer in window coordinates, turned into screen ones. A frame of 300 by
    // 100 would go to 100 + 100 = 200 and 80 + 150 = 230.
    const QPoint expected =
        v.window.mapToGlobal(QPoint(100 + (500 - frame.width()) / 2, 80 + (400 - frame.height()) / 2));
    EXPECT_EQ(dock->pos(), expected);
    EXPECT_EQ(p.Focused(), v.other);
    // focusWidget() names the control that will have the focus once the dock is active, which it
    // is not yet.
    EXPECT_EQ(dock->focusWidget(), p.edText) << "the edit takes the focus of the panel";
    EXPECT_EQ(p.edText->selectedText(), QStringLiteral("abc"));
    QApplication::setActiveWindow(dock);
    // Moved off the centre, so the second Execute shows whether the place is kept or computed
    // again.
    dock->move(expected + QPoint(40, 30));
    QTest::keyClick(p.edText, Qt::Key_Escape);
    EXPECT_FALSE(dock->isVisible()) << "Esc hides the floating panel";
    EXPECT_EQ(v.window.focusWidget(), v.other) << "and gives the focus back";
    p.Execute();
    EXPECT_EQ(p.DockablePanel(), dock) << "made once";
    EXPECT_EQ(dock->pos(), expected + QPoint(40, 30));
}

TEST(FindPanel, ClosingAfterTheRememberedControlIsGoneFocusesNothing) {
    testing::App();
    Viewer v;
    v.panel->Execute();
    // The panel still remembers this control. It must notice the deletion, or Escape would give
    // the focus to a dead object.
    delete v.other;
    EXPECT_EQ(v.panel->Focused(), nullptr);
    QTest::keyClick(v.panel->edText, Qt::Key_Escape);
    EXPECT_FALSE(v.panel->DockablePanel()->isVisible());
    v.panel->Execute();
    EXPECT_TRUE(v.panel->DockablePanel()->close());
}

TEST(FindPanel, EnterSearchesAsTheButtonAndTheFocusComesBackAlsoAfterAnError) {
    testing::App();
    Viewer v;
    TFindPanel& p = *v.panel;
    int found = 0;
    p.OnFind = [&](TFindPanel* sender) {
        EXPECT_EQ(sender, &p);
        ++found;
        v.other->setFocus();  // the owner moves to the match
    };
    p.Execute();
    QApplication::setActiveWindow(p.DockablePanel());
    p.edText->setFocus();
    QTest::keyClick(p.edText, Qt::Key_Return);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(p.edText->hasFocus()) << "the control active at the search";
    p.btSearch->click();
    EXPECT_EQ(found, 2);
    p.OnFind = [&](TFindPanel*) {
        v.other->setFocus();
        throw std::runtime_error("search failed");
    };
    // A click from code does not move the focus, so the starting point is set and checked again
    // before the failing search.
    p.edText->setFocus();
    ASSERT_TRUE(p.edText->hasFocus());
    // The handler is called directly: Qt does not support an exception that passes through its
    // signal delivery.
    EXPECT_THROW(p.btSearchClick(), std::runtime_error);
    EXPECT_TRUE(p.edText->hasFocus());
}

TEST(FindPanel, ShowModalRunsTheFrameInAFormOfItsOwn) {
    testing::App();
    Viewer v;
    TFindPanel& p = *v.panel;
    QString title;
    QTimer::singleShot(0, [&] {
        // While the modal form runs, window() of the frame is that form, so the title and the
        // accept reach it through the frame.
        title = p.window()->windowTitle();
        qobject_cast<QDialog*>(p.window())->accept();
    });
    EXPECT_EQ(p.ShowModal(), QDialog::Accepted);
    EXPECT_EQ(title, QStringLiteral("Поиск"));
    EXPECT_EQ(p.parentWidget(), v.viewer) << "detached again";
}

TEST(FindPanel, LayoutFitsItsCaptions) {
    testing::App();
    const auto clipped = test::ClippedAtBothFonts([] {
        auto owner = std::make_unique<QWidget>();
        auto* p = new TFindPanel(owner.get());
        p->show();
        auto frame = std::unique_ptr<QWidget>(p);
        // The frame leaves its parent before the owner is destroyed at the end of the lambda;
        // otherwise both the owner and the returned pointer would delete it.
        p->setParent(nullptr);
        return frame;
    });
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace
}  // namespace kiv
