// The designer window's docks and toolbars: the three panels docked on the right behind the dock
// manager, shown again over a minimised side by every command that shows them, and, with the
// program's own configuration, the toolbars and panels the toolbar manager keeps and lists.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <functional>

#include "../../../kiv/TreeConfigSession.h"
#include "DesignerWindowFixture.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

// Separators are dropped, so a position in the result equals a position in the action list only
// while no separator comes before it. The tests below that look up a caption here and then index
// actions() with it rely on that.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* a : actions)
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// The docks exist from the moment the window opens, even though the panels in them are still
// hidden. Membership is checked through the dock and the order through its layout, since a hidden
// panel has no place on the screen to compare.
TEST_F(DesignerWindow, PanelsLieInTheRightDockOfTheDockManager) {
    TDocumentDesignerForm& form = Open(true);
    const kiv::TInfoOfDocks& docks = form.DockManager().Docks();
    kiv::TMultiDock* right = docks[kiv::dpxRight].dock;
    ASSERT_NE(right, nullptr);
    ASSERT_NE(docks[kiv::dpxRight].splitter, nullptr) << "the splitter between the page and the right dock";
    EXPECT_NE(docks[kiv::dpxLeft].dock, nullptr);
    EXPECT_NE(docks[kiv::dpxBottom].dock, nullptr);
    // From the top: the parameters, the special symbols, the inspector; all hidden at first.
    const std::vector<kiv::TDockablePanel*> panels{form.ParamsPanel(), form.SpecialSymbolsPanel(),
                                                   form.InspectorPanel()};
    // Runs parallel to the panels above: index i picks the panel, its caption and its expected
    // position in the dock's layout, so the two lists must be reordered together.
    const QStringList captions{"Параметры", "Специальные символы", "Инспектор объектов"};
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(captions[int(i)].toStdString());
        EXPECT_EQ(kiv::TMultiDock::CurrentDock(panels[i]), right);
        EXPECT_EQ(panels[i]->windowTitle(), captions[int(i)]);
        EXPECT_TRUE(panels[i]->isHidden());
        EXPECT_EQ(right->layout()->indexOf(panels[i]), int(i));
    }
    EXPECT_EQ(form.SpecialSymbolsPanel()->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_EQ(form.InspectorPanel()->allowedAreas(), Qt::AllDockWidgetAreas);
    form.resize(900, 560);
    // Rendering the window makes Qt carry out the pending layout without showing it; splitter
    // sizes read straight after resize() could still be the old ones. The right dock is the
    // splitter's last entry, hence back().
    form.grab();
    EXPECT_EQ(docks[kiv::dpxRight].splitter->sizes().back(), 300) << "the right dock's size";
}

TEST_F(DesignerWindow, ShowingAPanelGivesBackItsMinimisedSide) {
    // Registered before the window is opened. Without this factory Inspector() stays null and
    // asking for a property leaves the panel hidden, as WithoutAnInspectorAPropertyShowsNothing
    // checks.
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    TDocumentDesignerForm& form = Open(true);
    form.resize(900, 560);
    kiv::TDkSplitter* side = form.DockManager().Docks()[kiv::dpxRight].splitter;
    ASSERT_NE(side, nullptr);
    QAction* symbols = form.FormatToolbar()->findChild<QAction*>("ShowSymPanel");
    ASSERT_NE(symbols, nullptr);
    // The lambdas capture the form and the symbols action by reference, so the table must not
    // outlive this test body.
    struct Case {
        const char* name;
        kiv::TDockablePanel* panel;
        std::function<void()> show;
    } cases[] = {
        {"the inspector command", form.InspectorPanel(), [&] { form.ActionObjectInspector()->trigger(); }},
        {"ShowObjectInspector", form.InspectorPanel(), [&] { form.ShowObjectInspector(); }},
        {"a property shown", form.InspectorPanel(), [&] { form.ShowObjectInspectorWithProp("Document", false); }},
        {"the parameters command", form.ParamsPanel(), [&] { form.ActionDocParams()->trigger(); }},
        {"the special symbols item", form.SpecialSymbolsPanel(), [&] { symbols->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.panel->hide();
        side->Minimize();
        // Guards the check at the end of the loop: had Minimize() done nothing, the side would
        // count as restored whatever the command did.
        ASSERT_TRUE(side->IsMinimized());
        c.show();
        EXPECT_FALSE(c.panel->isHidden());
        EXPECT_FALSE(side->IsMinimized());
    }
    EXPECT_EQ(form.ActionDocParams()->text(), "Параметры");
    // The special symbols item hides a shown panel again.
    symbols->trigger();
    // Relies on the special symbols case above, which hid the panel and triggered the item once.
    // Without that case the panel would still be hidden from the start and this trigger would show
    // it.
    EXPECT_TRUE(form.SpecialSymbolsPanel()->isHidden());
}

TEST_F(DesignerWindow, WithoutAToolbarManagerTheWindowListsItsPanelsItself) {
    TDocumentDesignerForm& form = Open(true);
    EXPECT_EQ(Texts(form.PanelsMenu()->actions()),
              (QStringList{"Параметры", "Специальные символы", "Инспектор объектов"}));
    QStringList menus = Texts(form.MainMenu()->actions());
    EXPECT_FALSE(menus.contains("Окно")) << "no list of windows to offer";
    // Index 1 is the second caption in the list checked above, the special symbols.
    form.PanelsMenu()->actions()[1]->trigger();
    EXPECT_FALSE(form.SpecialSymbolsPanel()->isHidden());
}

// The row the inspector's tree has made current, by its caption; empty when none.
QString CurrentRow(kiv::IObjectInspector* inspector) {
    // A control that is not a tree, or a tree with no current item, yields an empty string, so a
    // comparison fails instead of dereferencing null.
    auto* tree = qobject_cast<QTreeWidget*>(inspector->GetControl());
    return tree && tree->currentItem() ? tree->currentItem()->text(0) : QString();
}

TEST_F(DesignerWindow, AnInspectorPropertyShownSelectedOrOpenedForEditing) {
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    TDocumentDesignerForm& form = Open(true);
    form.resize(900, 560);
    form.show();
    form.activateWindow();
    form.Workspace()->Editor().SetCaretPos(2);
    form.ShowObjectInspector();
    ASSERT_NE(form.Inspector(), nullptr);
    // The cases share one window and their order matters. "Missing" matches no row, so the row
    // made current by the case before it, "Ширина (мм)", is expected to stay, with no editor
    // opened even though edit is true.
    struct Case {
        const char* path;
        bool edit;
        const char* current;
        bool editorOpen;
    } cases[] = {
        {"Document", false, "Документ", false},
        {"Document.MMWidth", false, "Ширина (мм)", false},
        {"Document.MMWidth", true, "Ширина (мм)", true},
        {"Missing", true, "Ширина (мм)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(c.edit ? " edited" : " selected"));
        form.InspectorPanel()->hide();
        // Takes the focus away from the line edit that the previous case may have opened;
        // otherwise "Missing" could find the editor left by "Document.MMWidth".
        form.Workspace()->Editor().setFocus();
        form.ShowObjectInspectorWithProp(c.path, c.edit);
        EXPECT_FALSE(form.InspectorPanel()->isHidden());
        EXPECT_EQ(CurrentRow(form.Inspector()), QString::fromUtf8(c.current));
        // An open property editor is recognised by a QLineEdit holding the form's focus; the cast
        // gives null for any other widget and for no focus at all.
        EXPECT_EQ(qobject_cast<QLineEdit*>(form.focusWidget()) != nullptr, c.editorOpen);
    }
    form.hide();
}

TEST_F(DesignerWindow, WithoutAnInspectorAPropertyShowsNothing) {
    TDocumentDesignerForm& form = Open(true);
    ASSERT_EQ(form.Inspector(), nullptr);
    form.ShowObjectInspectorWithProp("Document", true);
    EXPECT_TRUE(form.InspectorPanel()->isHidden());
}

// The window on the program's own configuration, whose toolbar manager the window's metrics make.
class DesignerToolbars : public DesignerWindow {
protected:
    // The configuration is replaced after the base set-up and before a test calls Open(), so the
    // window finds its toolbar manager from the start.
    void SetUp() override {
        DesignerWindow::SetUp();
        kernel->configuration = kiv::ComPtr<kiv::IConfiguration>(
            new kiv::TConfiguration(kiv::ComPtr<kiv::IKivoraSession>(session.Get())));
    }
    // Windows close first, while the configuration whose manager holds their toolbars is still
    // set. The session is a fixture member, so its reference lasts until after tear-down.
    void TearDown() override {
        CloseWindows();
        kernel->configuration = nullptr;
        DesignerWindow::TearDown();
    }
    kiv::ComPtr<kiv::test::TConfigurationSession> session{
        new kiv::test::TConfigurationSession(".конструктор документов")};
};

TEST_F(DesignerToolbars, TheManagerKeepsTheWindowsToolbarsAndPanels) {
    TDocumentDesignerForm& form = Open(true);
    kiv::ComPtr<kiv::IToolbarManager> manager = kernel->configuration->GetToolbarManager(&form);
    ASSERT_TRUE(manager);
    // A null widget means the name must not be registered: the special symbols panel stays outside
    // the manager, and so is also absent from the panels list below.
    const std::pair<const char*, QWidget*> registered[] = {
        {"MainMenu", form.MainMenu()},
        {"Format", form.FormatToolbar()},
        {"ObjectInspector", form.InspectorPanel()},
        {"Params", form.ParamsPanel()},
        {"SpecialSymbols", nullptr},
    };
    for (const auto& [name, widget] : registered) EXPECT_EQ(manager->GetToolbarByName(name), widget) << name;

    // "Окно" follows "Вид"; the panels submenu is filled by the manager as it opens.
    const QStringList menus = Texts(form.MainMenu()->actions());
    // Must stop the test on failure: indexOf() would return -1 and the lookup of the submenu below
    // would index out of range.
    ASSERT_TRUE(menus.contains("Окно"));
    EXPECT_EQ(menus.indexOf("Окно"), menus.indexOf("Вид") + 1);
    EXPECT_EQ(form.MainMenu()->actions()[menus.indexOf("Окно")]->menu(), form.WindowMenu());
    // The menu is never popped up here, so the signal that makes the manager fill it is sent by
    // hand.
    emit form.PanelsMenu()->aboutToShow();
    const QStringList listed = Texts(form.PanelsMenu()->actions());
    // Protects the access to actions()[2] below.
    ASSERT_GE(listed.size(), 3);
    EXPECT_EQ(listed.mid(0, 3), (QStringList{"Форматирование", "Инспектор объектов", "Параметры"}));
    EXPECT_FALSE(listed.contains("Специальные символы"));
    // The third entry is "Параметры"; it is unchecked because its panel starts hidden, and
    // triggering it shows the panel.
    QAction* params = form.PanelsMenu()->actions()[2];
    EXPECT_FALSE(params->isChecked());
    params->trigger();
    EXPECT_FALSE(form.ParamsPanel()->isHidden());
}

}  // namespace
}  // namespace pagora::test
