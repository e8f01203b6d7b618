// The link dialog offscreen with a node picker that answers from a script: the Done button's
// rule, the name that follows the picked node until the user types, and what comes back.
#include "kiv/tree/dialogs/CreateSLFrm.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <deque>
#include <string>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"

namespace kiv {
namespace {

// Runs the link dialog against a stub tree browser that the fixture puts into the kernel double
// under "metabase", so browsing never opens a real tree. A test queues answers in picks, and a
// browse takes one from the front and keeps it in last, where the getters read it. The first test
// builds the dialog itself and calls its handler directly. The second goes through the static
// Execute, which blocks, and so works on the visible window from a timer armed beforehand.
struct TPick {
    bool picked;
    double id;
    std::string path, name;
};

class TScriptedSelector : public TImplements<TInterfacedObject, INodeSelector> {
public:
    std::deque<TPick> picks;
    TPick last{false, 0, {}, {}};
    bool Init(const std::vector<int32_t>&, double, bool) override { return true; }
    // A test must queue at least as many picks as it browses, because front() on an empty deque is
    // undefined. An entry with picked false also replaces last, so the getters then give 0 and
    // empty strings.
    bool Execute() override {
        last = picks.front();
        picks.pop_front();
        return last.picked;
    }
    double NodeID() override { return last.id; }
    std::string NodePath() override { return last.path; }
    void GetNodeInfo(TKivNodeInfo&) override {}
    std::string NodeName() override { return last.name; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return {}; }
    void SetHomeNode(double) override {}
};

class TBrowser : public TImplements<TInterfacedObject, ITreeBrowser> {
public:
    ComPtr<TScriptedSelector> selector{new TScriptedSelector};
    void ShowTree() override {}
    uintptr_t ActivateHandle() override { return 0; }
    // Hands out the same selector on each call, so the queue runs on from one browse to the next.
    ComPtr<INodeSelector> GetNodeSelector() override { return ComPtr<INodeSelector>(selector.Get()); }
    bool ShowNode(double, bool) override { return false; }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return true; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return false; }
    void SetTreeBrowserActive(bool) override {}
    void ShowIfNotShown() override {}
};

class CreateSLFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before a widget is constructed.
        kiv::testing::App();
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(browser.Get()));
    }
    ComPtr<TBrowser> browser{new TBrowser};
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
};

TEST_F(CreateSLFrmTest, TheNameFollowsThePicksUntilTyped) {
    TCreateSLFrm d(kernel.Get());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Создание ярлыка"));
    EXPECT_FALSE(d.btDone->isEnabled()) << "no target yet";
    auto& picks = browser->selector->picks;
    picks = {{true, 101, "/Проекты/Таблица заказов", "Таблица заказов"},
             {true, 102, "/Проекты/Форма", "Форма"},
             {false, 0, {}, {}},
             {true, 103, "/Проекты/Отчёт", "Отчёт"}};
    d.btBrowseClick();
    EXPECT_EQ(d.edName->text(), QStringLiteral("Таблица заказов"));
    EXPECT_TRUE(d.btDone->isEnabled());
    d.btBrowseClick();
    EXPECT_EQ(d.edName->text(), QStringLiteral("Форма")) << "not typed yet: follows";
    EXPECT_EQ(d.ChosenNodeID(), 102);
    d.btBrowseClick();  // nothing picked: the choice stays
    EXPECT_EQ(d.ChosenNodeID(), 102);
    EXPECT_EQ(d.edNodePath->text(), QStringLiteral("/Проекты/Форма"));
    // With the old text selected, the first typed space replaces "Форма" and the edit ends up
    // holding three spaces. Key clicks count as the user's typing, which setText would not.
    d.edName->selectAll();
    QTest::keyClicks(d.edName, "   ");
    EXPECT_FALSE(d.btDone->isEnabled()) << "a blank name";
    QTest::keyClicks(d.edName, "My");
    EXPECT_TRUE(d.btDone->isEnabled());
    d.btBrowseClick();
    EXPECT_EQ(d.edName->text(), QStringLiteral("   My")) << "typed: kept";
    // The typed name stays, but the target still moves to the new pick: the name and the node are
    // decided separately.
    EXPECT_EQ(d.ChosenNodeID(), 103);
}

TEST_F(CreateSLFrmTest, ExecuteAnswersTheUntrimmedNameOrNothing) {
    browser->selector->picks = {{true, 101, "/Проекты/Таблица заказов", "Таблица заказов"},
                                {true, 101, "/Проекты/Таблица заказов", "Таблица заказов"}};
    // A zero timer fires once the dialog's own event loop runs, which is the only time the window
    // can be reached. It must therefore be armed before Execute is called.
    auto drive = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<TCreateSLFrm*>(w);
                if (!d || !d->isVisible()) continue;
                d->btBrowseClick();
                d->edName->setFocus();
                // Moves the cursor to the end without selecting, so the two spaces are appended to
                // the picked name instead of replacing it.
                d->edName->end(false);
                QTest::keyClicks(d->edName, "  ");
                (ok ? d->btDone : d->btCancel)->click();
            }
        });
    };
    // Starting values that no queued pick produces, so a cancelled run that wrote to either
    // argument would be noticed.
    std::string name = "до";
    double id = 7;
    drive(false);
    EXPECT_FALSE(TCreateSLFrm::Execute(kernel.Get(), name, id));
    EXPECT_EQ(name, "до");
    EXPECT_EQ(id, 7);
    drive(true);
    EXPECT_TRUE(TCreateSLFrm::Execute(kernel.Get(), name, id));
    // The two spaces typed after the pick come back as well: a name is returned as it stands in
    // the edit.
    EXPECT_EQ(name, "Таблица заказов  ");
    EXPECT_EQ(id, 101);
}

}  // namespace
}  // namespace kiv
