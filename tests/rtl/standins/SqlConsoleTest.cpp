// The "database" stand-ins: the console shows its statement read-only in the script manager's
// editor with its node and database; the module's debug items open the data-model profile and the
// live request inspector, and no other name gives an item.
#include "rtl/standins/SqlConsole.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <memory>

#include "../../QtTestApp.h"
#include "../SessionDouble.h"
#include "../TreeDouble.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/standins/ScriptManager.h"

namespace kiv {
namespace {

// A tree that knows one node by name.
class TNamedTree : public test::TTreeDouble {
public:
    // Answers for id 12 alone and leaves info as it was for other ids, so a console opened on node
    // 77 has no name to show and its label keeps just the bracketed number, "Узел: [77]".
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        if (id != 12) return false;
        info.NodeID = id;
        info.Text = "Сотрудники";
        return true;
    }
};

class ProfileSession : public test::SessionDouble {
public:
    // The same text is later expected in the profile form's memo, which ties the form's content to
    // the session's answer.
    void GetDatamodelsDebugInfo(std::string& text) noexcept override { text = "datamodel 5: 2 loads"; }
};

// Finds a window by both its class and its title among the application's top-level widgets. Null
// means there is none; a second match is a non-fatal failure, and the last one found is returned.
// The pointer is not owned here, so callers that expect a window wrap it in a unique_ptr.
template <class W>
W* OnlyTopLevel(const QString& title) {
    W* found = nullptr;
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* typed = qobject_cast<W*>(w); typed && w->windowTitle() == title) {
            found = typed;
            ++count;
        }
    }
    EXPECT_LE(count, 1);
    return found;
}

class StandInDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before a widget is made, so this comes first.
        testing::App();
        // Components are found by these names. The console takes its editor from "script_manager",
        // which is why one test removes that entry.
        kernel_->components["script_manager"] = ComPtr<IUnknown>(CreateStandInScriptManager().Get());
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(new TNamedTree));
    }
    ComPtr<test::KernelWithSession> kernel_{new test::KernelWithSession};
};

TEST_F(StandInDatabase, TheConsoleShowsTheStatementReadOnlyWithItsNodeAndDatabase) {
    const struct {
        const char* what;
        double node;
        // Visibility is kept apart from the text because with node 0 the label still holds its
        // prefix "Узел: " but is hidden.
        bool nodeShown;
        QString nodeText;
    } cases[] = {
        {"a known node", 12, true, "Узел: Сотрудники [12]"},
        {"a node the tree lacks", 77, true, "Узел: [77]"},
        {"no node", 0, false, "Узел: "},
    };
    ComPtr<ISqlConsoleFactory> factory = CreateStandInSqlConsoleFactory(kernel_.Get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        factory->OpenSqlConsole("SELECT ID FROM rows_400 WHERE f1 = ?", c.node, 400);
        // Owning the form closes it at the end of each pass. Left open, it would be a second
        // window with the same title in the next pass and OnlyTopLevel would report it.
        std::unique_ptr<TSqlConsoleForm> form(OnlyTopLevel<TSqlConsoleForm>("Консоль SQL"));
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->NodeLabel->isVisibleTo(form.get()), c.nodeShown);
        EXPECT_EQ(form->NodeLabel->text(), c.nodeText);
        EXPECT_EQ(form->DatabaseLabel->text(), "База данных: 400");
        ASSERT_TRUE(form->Editor);
        EXPECT_EQ(form->Editor->GetText(), "SELECT ID FROM rows_400 WHERE f1 = ?");
        EXPECT_EQ(form->Editor->GetControl()->parentWidget(), form.get());
        // Read-only: the editor's text stays what it was given.
        auto* edit = form->Editor->GetControl();
        edit->setFocus();
        // The key goes straight to the widget and is handled before sendEvent returns, so the text
        // compared next already reflects any edit.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(edit, &key);
        EXPECT_EQ(form->Editor->GetText(), "SELECT ID FROM rows_400 WHERE f1 = ?");
    }
}

TEST_F(StandInDatabase, TheConsoleWithoutAnEditorIsRefused) {
    kernel_->components.erase("script_manager");
    ComPtr<ISqlConsoleFactory> factory = CreateStandInSqlConsoleFactory(kernel_.Get());
    try {
        factory->OpenSqlConsole("SELECT 1", 0, 400);
        // Reached only if no exception was thrown; an exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "opened without an editor";
    } catch (const EKernelError& e) {
        EXPECT_STREQ(e.what(), "Компонент script_manager не поддерживает указанный интерфейс");
    }
    EXPECT_EQ(OnlyTopLevel<TSqlConsoleForm>("Консоль SQL"), nullptr) << "no half-made window stays";
}

TEST_F(StandInDatabase, TheModuleGivesItsTwoItemsAndNoOther) {
    // The profile text comes from the session, so the kernel gets this one before the module is
    // made.
    kernel_->session = ComPtr<test::SessionDouble>(new ProfileSession);
    ComPtr<IDebugMenuItemProvider> module = CreateStandInDatabaseModule(kernel_.Get());
    QObject owner;
    // Near misses: an empty name, a plural, another letter case and a bare prefix. The name has to
    // match exactly.
    for (const char* name : {"", "dm_profiles", "DM_PROFILE", "rq"}) EXPECT_EQ(module->CreateDebugMenuItem(name, &owner), nullptr) << name;

    auto* profile = qobject_cast<QAction*>(module->CreateDebugMenuItem("dm_profile", &owner));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->parent(), &owner);
    profile->trigger();
    std::unique_ptr<TDatamodelProfileForm> shown(OnlyTopLevel<TDatamodelProfileForm>("Профиль моделей данных"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Memo->toPlainText(), "datamodel 5: 2 loads");
    EXPECT_TRUE(shown->Memo->isReadOnly());

    auto* inspector = qobject_cast<QAction*>(module->CreateDebugMenuItem("rq_inspector", &owner));
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->parent(), &owner);
    // The global holds its own reference to the fixture's kernel while the inspector is open; it
    // is cleared at the end so that the reference does not outlast the test.
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    // With no inspector beforehand, a non-null answer after the trigger can only come from the
    // menu item.
    ASSERT_EQ(LiveRequestInspector(), nullptr);
    inspector->trigger();
    EXPECT_NE(LiveRequestInspector(), nullptr) << "the live request inspector opened";
    delete LiveRequestInspector();
    QuorvelKernel = nullptr;
}

}  // namespace
}  // namespace kiv
