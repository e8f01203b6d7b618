// The version dialog offscreen with a module's history frame that lists fixed entries: how the
// frame is made and filled, what OK, Cancel and the close box answer, and the dialog that cannot
// be made without a history frame.
#include "kiv/tree/dialogs/CopyNodeVersionForm.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../HistoryFrameDoubles.h"

namespace kiv {
namespace {

class CopyNodeVersionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        kernel->components["node_history_frame"] = ComPtr<IUnknown>(static_cast<INodeHistoryFrameFactory*>(module.Get()));
    }
    ComPtr<test::THistoryFrameModule> module{new test::THistoryFrameModule(
        [](IKivoraKernel*, double node) -> std::vector<test::THistoryEntry> {
            return {{node * 10 + 1, "первая"}, {node * 10 + 2, "вторая"}};
        })};
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
};

TEST_F(CopyNodeVersionFormTest, TheModulesFrameFillsThePanelWithTheNodesHistory) {
    TCopyNodeVersionForm d(nullptr, kernel.Get(), 7);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Копировать версию"));
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(d.btnCancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(module->calls, (std::vector<std::string>{"CreateCopyVersionFrame", "ShowNodeHistory 7", "LoadHistory"}));
    EXPECT_EQ(module->parents, std::vector<QWidget*>{d.FramePanel});
    EXPECT_EQ(module->owners, std::vector<QObject*>{&d});
    QListWidget* list = module->last->List();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parentWidget(), d.FramePanel);
    EXPECT_FALSE(list->isHidden()) << "the dialog shows the frame's control";
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(d.HistoryEntryId(), 0);
}

// Each way of closing, with the entry selected before it: what the dialog keeps and what Execute
// hands back.
TEST_F(CopyNodeVersionFormTest, OnlyOkAnswersTheSelectedEntry) {
    struct Case {
        const char* name;
        int selected;  // row selected before closing, -1 none
        std::function<void(TCopyNodeVersionForm&)> close;
        bool answered;
        double entry;  // what Execute leaves in its argument (it starts at -5)
    };
    const Case cases[] = {
        {"OK on the second entry", 1, [](TCopyNodeVersionForm& d) { d.btnOK->click(); }, true, 72},
        {"OK on the first entry", 0, [](TCopyNodeVersionForm& d) { d.btnOK->click(); }, true, 71},
        {"OK without a selection", -1, [](TCopyNodeVersionForm& d) { d.btnOK->click(); }, true, 0},
        {"Cancel", 1, [](TCopyNodeVersionForm& d) { d.btnCancel->click(); }, false, -5},
        {"the close box", 1, [](TCopyNodeVersionForm& d) { d.close(); }, false, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double kept = -1;
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<TCopyNodeVersionForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            module->last->List()->setCurrentRow(c.selected);
            c.close(*d);
            kept = d->HistoryEntryId();
        });
        double entry = -5;
        EXPECT_EQ(TCopyNodeVersionForm::Execute(kernel.Get(), 7, entry), c.answered);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(kept, c.answered ? c.entry : 0) << "Cancel and the close box leave the entry at 0";
    }
}

// No module gives the frame: the kernel's own error, or the failed assertion of a kernel that
// answers nothing, comes out of the constructor and no dialog is made.
TEST_F(CopyNodeVersionFormTest, WithoutAHistoryFrameTheDialogCannotBeMade) {
    class TRefusingKernel : public test::TKernelDouble {
    public:
        void GetComponent(const std::string& name, const GUID&, void** component) override {
            *component = nullptr;
            throw Exception("Модуль для компонента " + name + " не описан");
        }
    };
    ComPtr<TRefusingKernel> refusing{new TRefusingKernel};
    try {
        TCopyNodeVersionForm d(nullptr, refusing.Get(), 7);
        ADD_FAILURE() << "made without a frame";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Модуль для компонента node_history_frame не описан");
    }
    kernel->components.clear();
    EXPECT_THROW(TCopyNodeVersionForm(nullptr, kernel.Get(), 7), EAssertionFailed);
    EXPECT_TRUE(module->calls.empty());
}

}  // namespace
}  // namespace kiv
