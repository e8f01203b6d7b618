// The designer window as a user meets it, offscreen, over a kernel whose tree, node storage and
// configuration are the test's: its menus, docks and least size, the configuration it restores
// and stores, one tab per node with the caption of its node, Save of a changed page, the save
// questions of closing, the queued close and the tabs an outside caller sees.
#include "modules/buildup/design/Bp_parameters_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/TopicsConfiguration.h"
#include "../SettingsDoubles.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "rtl/gui/docks/Splitter.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {
namespace {

using kiv::ComPtr;

// The settings' world whose kernel also makes the window's configuration.
class DesignerKernel final : public kiv::test::TKernelDouble {
public:
    // One object is handed out on every request, so the test can inspect and steer the same
    // configuration that the window uses.
    ComPtr<kiv::test::TTopicsConfiguration> config{new kiv::test::TTopicsConfiguration};
    int abouts = 0;
    ComPtr<kiv::IConfiguration> CreateConfiguration() override { return ComPtr<kiv::IConfiguration>(config.Get()); }
    void ShowAbout() override { ++abouts; }
};

struct DesignerWorld : test::SettingsWorld {
    ComPtr<DesignerKernel> designerKernel{new DesignerKernel};
    DesignerWorld() {
        // The session and components prepared by the base are taken over before its kernel is
        // replaced; the window would otherwise run over a kernel lacking them. designerKernel
        // stays as the typed way to the same object.
        designerKernel->session = kernel->session;
        designerKernel->components = kernel->components;
        kernel = ComPtr<test::KernelOverStorage>(designerKernel.Get());
        // The text comes first and the path second. Node 301 thus gives the window caption
        // "Наработка/Наработка насосов - Настройка".
        tree->nodes[301] = {"Наработка насосов", "Наработка"};
        tree->nodes[302] = {"Наработка котлов", "Наработка"};
        tree->nodes[303] = {"Наработка турбин", "Наработка"};
    }
    static kiv::TNodeDescriptor Node(double id, const char* name) { return {id, kBuildUpNodeType, name, "", 0}; }
};

// Deletes at once the objects waiting after deleteLater. Processing ordinary events outside a
// running event loop would not be enough, as Qt holds such deletions back.
void DeletePosted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Presses the button of the save question that opens next (empty: closes it with Escape) and
// records the question's text.
void AnswerNextQuestion(const QString& press, QStringList& asked) {
    // Call this before the step that opens the question: the modal box blocks its caller, and the
    // timer fires inside the box's own event loop. The list is captured by reference and has to
    // live until then.
    QTimer::singleShot(0, [press, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        asked << box->text();
        for (QAbstractButton* b : box->buttons())
            if (!press.isEmpty() && b->text() == press) return b->click();
        // Reached for an empty press and also when no button has the given text, so the box is
        // closed either way.
        box->reject();
    });
}

// Gives each test an initialised window over its own world. The window may delete itself during a
// test, which is why it is held by a QPointer.
class BpParametersFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is created.
        kiv::testing::App();
        form = new TBpParametersForm;
        form->Init(TBpGlobalContext{ComPtr<kiv::IKivoraKernel>(world.kernel.Get())});
    }
    void TearDown() override {
        // After a test that closed the window the pointer is null, and deleting null does nothing.
        // A window still open goes here, before the world it runs on is destroyed.
        delete form.data();
        DeletePosted();
    }
    QStringList MenuTexts(const char* menu) const {
        QStringList texts;
        for (QAction* a : form->findChild<QMenu*>(menu)->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    DesignerWorld world;
    QPointer<TBpParametersForm> form;
};

TEST_F(BpParametersFormTest, TheMenusCommandsAndDocksAreThoseOfTheWindow) {
    const QStringList menus = [this] {
        QStringList texts;
        for (QAction* a : form->TBMenuToolbar->actions()) texts << a->text();
        return texts;
    }();
    EXPECT_EQ(menus, (QStringList{"Файл", "Вид", "Окно", "Справка"}));
    EXPECT_EQ(MenuTexts("MenuItemFile"), (QStringList{"Сохранить", "-", "Закрыть"}));
    EXPECT_EQ(MenuTexts("MenuItemView"), (QStringList{"Панели инструментов"}));
    EXPECT_EQ(MenuTexts("MenuItemHelp"), (QStringList{"О программе ..."}));
    EXPECT_EQ(form->action_save->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(form->action_close->shortcut(), QKeySequence("Ctrl+F4"));
    EXPECT_FALSE(form->action_save->isEnabled()) << "nothing to save yet";
    // The wizard is offered to toolbars only: no menu holds it.
    EXPECT_EQ(form->action_table_wizard->text(), "Создание таблиц по наработке");
    // The search covers every menu below the window, nested ones included, so adding the wizard to
    // a submenu would fail too.
    for (QMenu* menu : form->findChildren<QMenu*>())
        EXPECT_FALSE(menu->actions().contains(form->action_table_wizard)) << menu->objectName().toStdString();
    QStringList popup;
    for (QAction* a : form->PopupMenu->actions()) popup << a->text();
    EXPECT_EQ(popup, (QStringList{"Закрыть", "Перейти"}));
    // The three sides of the user's toolbars, each with its 4-pixel splitter bound to it.
    const struct {
        kiv::TToolDock* dock;
        kiv::TCustomUniversalSplitter* splitter;
        kiv::TToolDockSide side;
    } sides[] = {{form->LeftDock, form->LeftSplitter, kiv::tdsLeft},
                 {form->RightDock, form->RightSplitter, kiv::tdsRight},
                 {form->BottomDock, form->BottomSplitter, kiv::tdsBottom}};
    for (const auto& s : sides) {
        ASSERT_TRUE(s.dock && s.splitter);
        EXPECT_EQ(s.dock->Side(), s.side);
        EXPECT_EQ(s.splitter->Associate(), s.dock);
        // The bottom splitter lies horizontally, so its thickness is its height; for the two side
        // splitters it is the width.
        EXPECT_EQ(s.side == kiv::tdsBottom ? s.splitter->height() : s.splitter->width(), 4);
    }
    EXPECT_FALSE(form->windowIcon().isNull()) << "the module's icon BUILDUP";
    // The window leaves the dialog to the kernel, and the counter shows that the request arrived
    // exactly once.
    form->action_about->trigger();
    EXPECT_EQ(world.designerKernel->abouts, 1);
}

TEST_F(BpParametersFormTest, ANarrowOrLowWindowIsWidenedToTheLeastSize) {
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{739, 500, 740, 500}, {900, 399, 900, 400}, {200, 100, 740, 400}, {741, 401, 741, 401}};
    for (const auto& c : cases) {
        form->resize(c.width, c.height);
        EXPECT_EQ(form->size(), QSize(c.expectedWidth, c.expectedHeight)) << c.width << "x" << c.height;
    }
}

TEST_F(BpParametersFormTest, InitRestoresTheWindowFromTheDesignersConfiguration) {
    // SetUp has already run Init, so there is nothing left to trigger. Comparing the whole list
    // also proves that the configuration was loaded only once.
    EXPECT_EQ(world.designerKernel->config->loaded, std::vector<int32_t>{20});
    EXPECT_EQ(world.designerKernel->config->placesApplied, 1);
    EXPECT_EQ(form->Config.Get(), world.designerKernel->config.Get());
}

TEST_F(BpParametersFormTest, EachNodeHasOneTabAndTheCaptionOfItsNode) {
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    form->ShowPage(DesignerWorld::Node(302, "Наработка котлов"));
    // Showing 301 again must select its existing tab. That is why two tabs are expected below and
    // the current index is back at 0.
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->Tabs->count(), 2);
    EXPECT_EQ(form->Tabs->tabText(0), "Наработка насосов");
    EXPECT_EQ(form->Tabs->tabText(1), "Наработка котлов");
    EXPECT_EQ(form->Tabs->currentIndex(), 0);
    EXPECT_EQ(form->windowTitle(), "Наработка/Наработка насосов - Настройка");
    ASSERT_TRUE(form->FParamPage);
    EXPECT_EQ(form->FParamPage->Params().NodeID, 301);
    EXPECT_TRUE(form->FParamPage->isVisible());
    EXPECT_TRUE(form->FParamPage->UpdateTimer().IsActive());
    // The user picks the other tab: its page is shown and runs its timer, the first stops.
    TBpParametersPage* first = form->FParamPage;
    form->Tabs->setCurrentIndex(1);
    EXPECT_EQ(form->FParamPage->Params().NodeID, 302);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first->UpdateTimer().IsActive());
    EXPECT_TRUE(form->FParamPage->UpdateTimer().IsActive());
    EXPECT_EQ(form->windowTitle(), "Наработка/Наработка котлов - Настройка");
    // Renders the window into a pixmap, which runs the painting code even though no screen is
    // involved.
    EXPECT_FALSE(form->grab().isNull());

    kiv::designer::TTabInfoArray tabs;
    ComPtr<kiv::ITabsInfoProvider> provider;
    ASSERT_EQ(form->QueryInterface(kiv::ITabsInfoProvider::IID, reinterpret_cast<void**>(provider.Put())), kiv::S_OK);
    // An outside caller gets the tabs in the order of the tab bar, each with its node's id and
    // caption.
    provider->GetTabsInfo(tabs);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].caption, "Наработка насосов");
    EXPECT_EQ(tabs[1].id, 302);
}

TEST_F(BpParametersFormTest, SaveStoresTheCurrentPageAndIsOfferedWhileItIsModified) {
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    EXPECT_FALSE(form->action_save->isEnabled());
    // Changing the page's state alone must enable the action; no other call tells the window to
    // refresh it.
    form->FParamPage->SetModify(true);
    EXPECT_TRUE(form->action_save->isEnabled());
    form->action_save->trigger();
    EXPECT_EQ(world.storage->saves, 1);
    // The settings are stored under the id of the page's node.
    EXPECT_TRUE(world.storage->contents.count(301));
    EXPECT_FALSE(form->FParamPage->Modify());
    EXPECT_FALSE(form->action_save->isEnabled());
}

TEST_F(BpParametersFormTest, TheWizardCommandRunsTheWizardOfTheCurrentPagesNode) {
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    form->ShowPage(DesignerWorld::Node(302, "Наработка котлов"));
    std::vector<double> ranFor;
    // The wizard is replaced on both pages, so the recorded id reveals which page the command
    // reached. Returning false ends the call without any dialog.
    for (TBpParametersPage* page : form->findChildren<TBpParametersPage*>())
        page->Model().TablesFormsWizard = [&ranFor](kiv::IKivoraKernel*, const kiv::TNodeDescriptor& node,
                                                    TBpParameters*) {
            ranFor.push_back(node.NodeID);
            return false;
        };
    form->action_table_wizard->trigger();
    form->Tabs->setCurrentIndex(0);
    form->action_table_wizard->trigger();
    // 302 was opened last and so was current for the first trigger; selecting tab 0 makes it 301
    // for the second.
    EXPECT_EQ(ranFor, (std::vector<double>{302, 301}));
}

TEST_F(BpParametersFormTest, ClosingTheWindowFollowsTheSaveAnswers) {
    struct Case {
        QString press;
        bool closes;
        int saves;
    };
    // An empty press rejects the question: the window stays open and nothing is saved. This case
    // comes last, so its open window is left to TearDown.
    const Case cases[] = {{"Сохранить", true, 1}, {"Не сохранять", true, 0}, {"", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        // The first two answers destroy the window, so the next round needs a new one. The world
        // is shared by all rounds, hence the reset of the save counter below.
        if (!form) {
            form = new TBpParametersForm;
            form->Init(TBpGlobalContext{ComPtr<kiv::IKivoraKernel>(world.kernel.Get())});
        }
        world.storage->saves = 0;
        form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
        form->FParamPage->SetModify(true);
        QStringList asked;
        AnswerNextQuestion(c.press, asked);
        // The only tab's Close closes the window, whose close asks once.
        form->action_close->trigger();
        DeletePosted();
        // Comparing the whole list proves a single question. If the tab and the window each asked,
        // there would be two entries.
        EXPECT_EQ(asked, QStringList{"Сохранить изменения в \"Наработка насосов\"?"});
        EXPECT_EQ(world.storage->saves, c.saves);
        EXPECT_EQ(form.isNull(), c.closes);
    }
}

TEST_F(BpParametersFormTest, AFailureToStoreTheConfigurationIsLoggedAndTheWindowCloses) {
    kiv::test::TempLog log;
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    world.designerKernel->config->refusing = true;
    // The page is unmodified, so no save question opens and no answer has to be prepared.
    form->close();
    DeletePosted();
    EXPECT_TRUE(form.isNull());
    // The window places were still collected before storing failed, and the failure must not keep
    // the window open.
    EXPECT_EQ(world.designerKernel->config->placesTaken, 1);
    EXPECT_NE(kiv::test::TempLog::Read(kiv::GetRealLogFileName()).find("Конфигурация не сохранена"), std::string::npos);
}

TEST_F(BpParametersFormTest, CloseDesignerClosesOnceThePresentEventIsOver) {
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    kiv::ITabsInfoProvider* provider = form.data();
    // The interface keeps nothing alive: its count is the window's own.
    EXPECT_EQ(provider->AddRef(), 1u);
    EXPECT_EQ(provider->Release(), 1u);
    provider->CloseDesigner();
    EXPECT_FALSE(form.isNull()) << "the close is queued";
    EXPECT_TRUE(form->isVisible());
    // Two steps are needed: this one delivers the queued close, and the next carries out the
    // deletion that the close requested.
    QCoreApplication::processEvents();
    DeletePosted();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(world.designerKernel->config->stores, 1);
}

TEST_F(BpParametersFormTest, ActivateTabClosesThatNodesPage) {
    form->ShowPage(DesignerWorld::Node(301, "Наработка насосов"));
    form->ShowPage(DesignerWorld::Node(302, "Наработка котлов"));
    form->ShowPage(DesignerWorld::Node(303, "Наработка турбин"));
    // Despite its name, the call removes the tab of the given node. 303 was current at index 2;
    // with 302 gone it moves to index 1 and must remain the current page, with its caption
    // unchanged.
    form->ActivateTab(302);
    ASSERT_EQ(form->Tabs->count(), 2);
    EXPECT_EQ(form->Tabs->tabText(1), "Наработка турбин");
    EXPECT_EQ(form->Tabs->currentIndex(), 1);
    EXPECT_EQ(form->windowTitle(), "Наработка/Наработка турбин - Настройка");
}

}  // namespace
}  // namespace buildup
