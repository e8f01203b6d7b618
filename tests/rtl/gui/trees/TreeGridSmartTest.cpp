/*
 * Sends real key and widget events to a smart tree grid in a shown window and checks where they
 * end up: in the prefix search, in the filter panel or at the root node. The kernel double decides
 * by its feature switch whether typing searches or filters. The window has to be shown, active and
 * focused before a case starts, because the panel takes the focus and gives it back.
 */
#include "rtl/gui/trees/TreeGridSmart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <memory>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "../support/TreeFixture.h"

namespace kiv {
namespace {

// A root that records the grid's own events handed to it.
class RecordingRoot : public TGridNodeEx {
public:
    // Event types in order of arrival, so a case can check both which events came and their
    // sequence.
    std::vector<int> types;
    void HandleGridEvent(QEvent* e) override { types.push_back(e->type()); }
};

struct SmartGridFixture : ::testing::Test {
    // Comes first because a QWidget may not be built before the application object exists.
    QApplication& app = testing::App();
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    QWidget window;
    // The window owns the grid as its child and deletes it, unless a case has done so already.
    TSmartTreeGrid* grid = new TSmartTreeGrid(&window);
    RecordingRoot root;

    void SetUp() override {
        root.Text = QStringLiteral("root");
        testing::Grow(&root, QStringLiteral("r"), 3, 2);
        root.SetExpanded(true);
        grid->SetKernel(kernel.Get());
        grid->SetRootNode(&root);
        window.resize(400, 300);
        grid->setGeometry(10, 20, 300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The root is a plain member that is destroyed before the window and its grid, so the grid
        // must let go of it here. The pointer is null when the case deleted the grid itself.
        if (grid) grid->SetRootNode(nullptr);
    }
    // sendEvent delivers the key straight to the grid before it returns, so results can be checked
    // at once and the focus plays no part.
    void Type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(grid, &press);
    }
};

TEST_F(SmartGridFixture, LockedFeaturesLeaveThePlainTreeGrid) {
    kernel->SetExperimentalFeaturesUnlocked(false);
    Type(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(grid->FilterPanel(), nullptr);
    Type(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    EXPECT_EQ(grid->FilterPanel(), nullptr);
    EXPECT_EQ(grid->Tree().SearchWord(), QStringLiteral("r")) << "typing searches by caption prefix";
}

TEST_F(SmartGridFixture, SpacesAndControlCharactersNeitherFilterNorSearch) {
    // The switch chooses between searching and filtering; a space or a control character must
    // start neither.
    for (bool unlocked : {false, true}) {
        kernel->SetExperimentalFeaturesUnlocked(unlocked);
        grid->IncrementalSearch(QChar(' '));
        grid->IncrementalSearch(QChar(7));
        EXPECT_EQ(grid->FilterPanel(), nullptr);
        EXPECT_TRUE(grid->Tree().SearchWord().isEmpty());
    }
}

TEST_F(SmartGridFixture, UnlockedTypingAndAltFOpenTheFilterOverTheTopRow) {
    kernel->SetExperimentalFeaturesUnlocked(true);
    std::vector<QString> heard;
    grid->OnSelectedNode = [&](TTreeGrid* g) {
        heard.push_back(g->SelectedNode() ? g->SelectedNode()->GetCaption() : QString());
    };
    Type(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    // In depth-first order r.0.1 is the first caption with a "1", ahead of r.1. The list compares
    // equal to a single entry, so a second notice would fail the check.
    EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("r.0.1")}) << "one notice per pass, of its last selection";
    grid->OnSelectedNode = nullptr;
    TFilterPanel* panel = grid->FilterPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->Text(), QStringLiteral("1"));
    EXPECT_TRUE(panel->Edit()->hasFocus());
    // The panel is a child of the window and not of the grid, so it lies at the grid's own
    // position, 10 and 20, with the grid's width of 300.
    EXPECT_EQ(panel->geometry(), QRect(10, 20, 300, grid->Model().DefaultRowHeight() + 2));
    EXPECT_EQ(kernel->savepoints, 1);
    EXPECT_EQ(grid->SelectedNode()->GetCaption(), QStringLiteral("r.0.1")) << "the first match";

    grid->resize(250, 200);
    EXPECT_EQ(panel->width(), 250);
    QTest::keyClick(panel->Edit(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(grid->hasFocus());

    // The key carries the text "f", which must open the panel and not land in it as a filter.
    Type(Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(panel->Text().isEmpty()) << "Alt+F opens the filter without a character";
    EXPECT_EQ(grid->FilterPanel(), panel) << "the same panel again";
}

TEST_F(SmartGridFixture, TheGridsOwnEventsReachTheRootNode) {
    // Drops the events recorded while SetUp showed and focused the grid, so the exact list below
    // holds just the two sent here.
    root.types.clear();
    QEvent custom(static_cast<QEvent::Type>(QEvent::User + 7));
    QCoreApplication::sendEvent(grid, &custom);
    Type(Qt::Key_Down);
    EXPECT_EQ(root.types, (std::vector<int>{QEvent::User + 7, QEvent::KeyPress}));
}

TEST_F(SmartGridFixture, DestroyingTheGridTakesItsPanelAlong) {
    kernel->SetExperimentalFeaturesUnlocked(true);
    // The panel's parent is the window, which outlives the grid here, so the pointer turns null
    // because the grid takes the panel with it.
    QPointer<TFilterPanel> panel = grid->ShowFilter(QChar('x'));
    grid->SetRootNode(nullptr);
    delete grid;
    EXPECT_TRUE(panel.isNull());
    // Tells TearDown that there is no grid left to detach.
    grid = nullptr;
}

}  // namespace
}  // namespace kiv
