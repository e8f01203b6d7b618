// The metadata tree window and the tree browser of the metabase module, offscreen, against kva's
// demo tree through the real network library, logged in as the demo's administrator: the stored
// selected node by its length and across a restart, the developer check by the user's record,
// the toolbar offered by role, dropped files, a menu item's command, the dialogs' configuration,
// the queued close, and the browser's window made on demand as the pinned first tab of a main
// window.
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/NullNodesStorageOperations.h"
#include "../../../support/ScopedEnv.h"
#include "../../../support/ScratchFolders.h"
#include "../../KvaSession.h"
#include "../../MessengerProvider.h"
#include "../../NodeDoubles.h"
#include "../HistoryFrameDoubles.h"
#include "../KvaModuleSuite.h"
#include "kiv/startup/AutoBus.h"
#include "kiv/kernel/UserContent.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/inspect/ssrq_inspector.h"
#include "rtl/inspect/ssrq_inspector_dlg.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "kiv/mainwindow/messenger/MessengerCore.h"
#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/mainwindow/window/WindowMetrics.h"
#include "kiv/startup/ProcessDefaults.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/users/AvailableUserNodesForm.h"
#include "kiv/tree/clipboard/NodeClipboard.h"
#include "kiv/tree/dialogs/CopyNodeVersionForm.h"
#include "kiv/tree/operations/TreeOperations.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/nodes/IndependedKivNode.h"
#include "kiv/tree/diagnostics/MetadataDiagnosticForm.h"
#include "kiv/tree/nodes/NodeTypesStrip.h"
#include "kiv/tree/dialogs/SelectNodeDlg.h"
#include "kiv/tree/window/TreeForm.h"
#include "kiv/tree/window/TreeFormMenus.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/CommandEvent.h"
#include "rtl/gui/debug/DbDiagnosticsResultFrm.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using test::TItems;

using test::kAdminNode;

// The kernel a client of these tests runs on. Session, settings and launcher are plain members
// that a test may exchange while the window is open; code that asks the kernel on each use then
// gets the new one.
class TWindowKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    TUserUiSettings settings;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override {
        // Made from the kernel and not from the session, unlike the configurations the tests
        // create to read the server. The ones made here belong to the client under test.
        return ComPtr<IConfiguration>(TConfiguration::NewConf(this).Get());
    }
    std::string GetDatabaseName() override { return "demo"; }
    TUserUiSettings GetUserUiSettings() override { return settings; }
    std::string GetServerVersion() override { return "5.2.2100"; }
    // Null unless a test sets it, so the other tests run without a launcher.
    ComPtr<IQuorvelZNLauncher> launcher;
    ComPtr<IQuorvelZNLauncher> GetQuorvelZNLauncher() override { return launcher; }
};

// The menus a launcher was asked to fill and to update, with the node.
class TRecordingLauncher final : public TImplements<TInterfacedObject, IQuorvelZNLauncher> {
public:
    // Each entry pairs the menu with the argument of the call, so a test can check both who was
    // asked and for what.
    std::vector<std::pair<QMenu*, TQuorvelZNLaunchMethods>> filled;
    std::vector<std::pair<QMenu*, double>> updated;
    void RunNode(double) override {}
    void GotoNode(double) override {}
    void FillMenu(QMenu* item, TQuorvelZNLaunchMethods methods) override { filled.emplace_back(item, methods); }
    void UpdateMenu(QMenu* item, double nodeId) override { updated.emplace_back(item, nodeId); }
};

// The module's declarations, which several tests rely on. Permission "view" has bit 0 and is the
// default, "modify" has bit 30, and "nobits" has a title but no bits, so the available-nodes
// window must leave it out. Type 19 lets the diagnostics test create a find, and the debug item
// shows up in the help menu.
const std::string kIni = "[module]\nname = metabase\n[node_type]\nid = 0\nname = folder\n[node_type]\nid = " +
                         std::to_string(kiv::nodetype::kTable) +
                         "\nname = table\nleaf\n[node_type]\nid = " + std::to_string(kiv::nodetype::kForm) +
                         "\nname = form\nleaf\n[node_type]\nid = " + std::to_string(kiv::nodetype::kReport) +
                         "\nname = report\nleaf\n[debug_menu_item]\nname = mtd_cache_info\n"
                         "[permission]\nname = view\ntitle = Просмотр\nbits = 0\ndefault = 0\n"
                         "[permission]\nname = nobits\ntitle = Без битов\n"
                         "[permission]\nname = modify\ntitle = Изменение\nbits = 30\n"
                         "[node_type]\nid = 19\nname = find\ntitle = Поиск\nleaf\n";

// Fields not listed, adminRole among them, keep their defaults; a test that needs one sets it on
// the result.
TUserUiSettings Settings(int32_t role, bool uploadPex, bool writePex) {
    TUserUiSettings s;
    s.role = role;
    s.uploadPex = uploadPex;
    s.writePex = writePex;
    return s;
}

// Each test starts one or more clients against the suite's kva and looks at the tree window or at
// what the server kept. Since the server is shared by the suite, tests that depend on a stored
// topic write it first.
class TreeFormKva : public test::KvaModuleSuite {
protected:
    static void SetUpTestSuite() { SetUpSuite(kIni.c_str()); }

    // One client: a kernel of the test over the admin's session and the metabase module.
    struct TClient {
        ComPtr<TWindowKernel> kernel{new TWindowKernel};
        ComPtr<TMetatreeModule> module{new TMetatreeModule};
        // The session and the settings must be on the kernel, and the ini environment loaded,
        // before InitModule hands the kernel to the module. Nothing is shown yet: the window
        // appears on the first browser call that needs it.
        TClient(IKivoraSession* session, const TUserUiSettings& settings) {
            kernel->session = ComPtr<IKivoraSession>(session);
            kernel->settings = settings;
            ComPtr<TIniLoader> ini(new TIniLoader);
            ini->LoadFromDirectory(log_->Dir() + "Modules");
            kernel->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
            kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<IModule*>(module.Get()));
            module->InitModule(kernel.Get());
        }
        // Done runs while the kernel still lists the module. Clearing the list then breaks the
        // circle of the kernel holding the module that was given the kernel. Components are not
        // cleared here, so tests that put the module itself there deal with that themselves.
        ~TClient() {
            module->Done();
            kernel->modules.clear();
        }
        ITreeBrowser& Browser() { return *module; }
        // Null before the window is made, after it is closed and while the browser is disabled.
        TMetaTreeForm* Form() const { return module->CommonBrowserForm(); }
        double Selected() const {
            TKivNode* node = Form() ? Form()->MetaTreeFrame->GetCurrentNode() : nullptr;
            // -1 stands for no window or no selected node; it is not an id used in the tests.
            return node ? node->ID : -1;
        }
    };
    std::unique_ptr<TClient> Client(const TUserUiSettings& settings = Settings(1, true, true)) {
        return std::make_unique<TClient>(admin_, settings);
    }

    // The stored topic as the server holds it now, read by a configuration of its own.
    static std::vector<uint8_t> StoredTopic(const char* name) {
        // Loaded contents are shared within the process, so a client that is still alive could
        // answer from its own copy. A test therefore ends the client or drops its configurations
        // before it calls this.
        EXPECT_TRUE(TConfCache::AllLoaded().empty()) << "a loaded content would answer instead of kva";
        ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(admin_)));
        c->Load(configMetatree);
        return c->GetTopic(name);
    }
    // Loads first and then replaces a single topic, so the other topics of this configuration stay
    // as they were. An empty vector serves as "nothing stored".
    static void StoreTopic(const char* name, std::vector<uint8_t> bytes) {
        ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(admin_)));
        c->Load(configMetatree);
        c->SetTopic(name, std::move(bytes));
        c->Store();
    }
    // The eight raw bytes of the double, which is the form in which the selected node is kept.
    static std::vector<uint8_t> Id(double id) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &id, 8);
        return bytes;
    }

    void SetUp() override {
        ASSERT_TRUE(admin_);
        // While a test runs, the terminate hook does nothing, so closing a main window inside a
        // test returns to the test.
        SetTerminateHook([](const char*) {});
    }
    void TearDown() override {
        // Windows left open would show up in the next test's MainWindows(), whose count several
        // tests check.
        for (TMainForm* w : MainWindows()) delete w;
        FormsConfigs().clear();
        SetTerminateHook({});
        // Disabling the browser switches the process to separate windows, so the style is put back
        // for the tests that expect tabs.
        SetWindowStyle(TWindowStyle::Default);
    }
};

TEST(DeveloperTag, FirstTag38DecidesAndItsAbsenceIsZero) {
    struct Case {
        TItems record;
        int32_t value;
    };
    // The value is passed on as stored, 2 included; it is the window that accepts only 1. In the
    // fourth record tag 38 occurs twice, 1 and then 0, and the first decides.
    const Case cases[] = {
        {TItems().Dbl(1, 30).Int(2, 3).Int(38, 1), 1},
        {TItems().Dbl(1, 30).Int(38, 2), 2},
        {TItems().Dbl(1, 30).Int(2, 3).Ansi(4, "admin"), 0},
        {TItems().Int(38, 1).Int(38, 0), 1},
        {TItems(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DeveloperTagValue(c.record.Bytes()), c.value);
}

TEST_F(TreeFormKva, TheModuleHandsOutTheTreeWindowsSearchResults) {
    auto c = Client();
    // Makes the module reachable as the tree, the component under which other parts of the program
    // look nodes up.
    c->kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(c->module.Get()));
    EXPECT_FALSE(c->module->GetFindInTree()) << "no tree window yet";
    c->Browser().ShowTree();
    ASSERT_TRUE(c->Form());
    ComPtr<IFindInTree> rows = c->module->GetFindInTree();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.Get(), static_cast<IFindInTree*>(c->Form()->MetaTreeFrame->FindInTreeFrame()));
    rows->InsertNodeToGrid(301);
    rows->InsertNodeToGrid(302);
    rows->RemoveNodeFromGrid(301);
    EXPECT_EQ(rows->GetNodeIDs(), std::vector<double>{302});
    // The client's destructor clears only the modules, so this reference from the kernel to the
    // module has to go here.
    c->kernel->components.clear();
}

TEST_F(TreeFormKva, TheStoredSelectedNodeCountsOnlyWithEightBytes) {
    double defaultSelection = -1;
    {
        // With nothing stored the tree selects a node by itself. That node is recorded as the
        // answer expected for topics of a wrong length, and it must differ from 101 or the cases
        // could not tell the two apart.
        StoreTopic(kSelectedNodeTopic, {});
        auto c = Client();
        c->Browser().ShowTree();
        ASSERT_TRUE(c->Form());
        defaultSelection = c->Selected();
        ASSERT_NE(defaultSelection, 101);
    }
    struct Case {
        std::vector<uint8_t> topic;
        double shown;
    };
    // Both hold the bytes of 101, one byte short and one byte long. A reader that took the first
    // eight bytes without checking the length would show 101 for the nine-byte topic.
    std::vector<uint8_t> seven = Id(101), nine = Id(101);
    seven.pop_back();
    nine.push_back(0);
    const Case cases[] = {{seven, defaultSelection}, {nine, defaultSelection}, {Id(101), 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic.size());
        // Written again for each case, because the previous client stored its own selection when
        // its window went.
        StoreTopic(kSelectedNodeTopic, c.topic);
        auto client = Client();
        client->Browser().ShowTree();
        EXPECT_EQ(client->Selected(), c.shown);
    }
}

TEST_F(TreeFormKva, DeactivationStoresTheNodeThatARestartedClientShows) {
    {
        auto c = Client();
        c->Browser().ShowTree();
        ASSERT_TRUE(c->Form()->MetaTreeFrame->ShowNode(103, false));
        // Sent by hand, since offscreen there is no other window whose activation would cause it.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(c->Form(), &deactivate);
        // What kva holds now, before the window goes (which stores again).
        c->Form()->Configuration = nullptr;
        c->Form()->MetaTreeFrame->Configuration = nullptr;
        c->Form()->fTBManager = nullptr;  // it counts on the configuration
        EXPECT_EQ(StoredTopic(kSelectedNodeTopic), Id(103));
        EXPECT_EQ(StoredTopic("TMetaTreeForm_window_positon").size(), 20u);
    }
    // A new kernel and module over the same login, so the selection can come only from the server.
    auto restarted = Client();
    restarted->Browser().ShowTree();
    EXPECT_EQ(restarted->Selected(), 103);
}

TEST_F(TreeFormKva, TheDeveloperSeesHisItemsAndOnlyRoleOneOffersTheDevelopmentToolbar) {
    // The same administrator logs in both times, so the developer items are there in both rounds;
    // the role changes only whether the development toolbar is registered with the toolbar
    // manager.
    for (int32_t role : {1, 0}) {
        SCOPED_TRACE(role);
        auto c = Client(Settings(role, true, true));
        c->Browser().ShowTree();
        TMetaTreeForm* f = c->Form();
        ASSERT_TRUE(f && f->IsInited());
        EXPECT_TRUE(f->IsDeveloper()) << "kva's admin record holds 38 = 1";
        for (QAction* item : {f->miShowCorrelation, f->miReplaceDependencies, f->miGlobalHistory, f->miCheckMtdTables})
            EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        EXPECT_FALSE(f->ExtendedTollbar->isHidden());
        ComPtr<IToolbarManager> manager = f->fTBManager;
        ASSERT_TRUE(manager);
        // For role 0 the lookup must not return the toolbar, although the toolbar itself is
        // visible. Unregistered, it is also missing from the captions checked below.
        EXPECT_EQ(manager->GetToolbarByName("ExtendedTollbar") == f->ExtendedTollbar, role == 1);
        EXPECT_EQ(manager->GetToolbarByName("MainMenu"), f->MainMenu);
        EXPECT_EQ(manager->GetToolbarByName("FindPanel"), f->MetaTreeFrame->Panel("FindPanel"));
        // "Панели инструментов" shows the toolbars menu: the panels and the development toolbar.
        emit f->smToolbars->aboutToShow();
        QStringList captions;
        for (QAction* item : f->smToolbars->actions()) captions << item->text();
        EXPECT_TRUE(captions.contains(QStringLiteral("Поиск"))) << captions.join(", ").toStdString();
        EXPECT_EQ(captions.contains(QStringLiteral("Разработка")), role == 1);
        EXPECT_TRUE(captions.contains(QStringLiteral("Подписи к кнопкам")));
        // The debug submenu in the help menu, with the module's declared item, shown only with Shift.
        ASSERT_TRUE(qobject_cast<TDebugFunctionsMenu*>(f->fDebugMenu));
        EXPECT_TRUE(f->smHelp->actions().contains(f->fDebugMenu->menuAction()));
        EXPECT_EQ(f->fDebugMenu->actions().value(0)->text(), "Статистика кеша метаданных");
        for (bool shift : {true, false}) {
            // Replaces the query of the keyboard. Both states are tried on one window, held first,
            // so the item has to disappear again.
            f->ShiftHeld = [shift] { return shift; };
            emit f->smHelp->aboutToShow();
            EXPECT_EQ(f->fDebugMenu->menuAction()->isVisible(), shift);
        }
    }
}

// A developer's launch submenu is filled by the kernel's launcher with both methods, and brought
// up to date for the selected node as it opens; a non-developer's is left alone.
TEST_F(TreeFormKva, TheLaunchSubmenuIsTheLaunchersForTheSelectedNode) {
    auto c = Client();
    ComPtr<TRecordingLauncher> launcher(new TRecordingLauncher);
    // Set before the window is made, because the submenu is filled once while the window
    // initialises.
    c->kernel->launcher = ComPtr<IQuorvelZNLauncher>(launcher.Get());
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    ASSERT_TRUE(f && f->IsDeveloper());
    ASSERT_EQ(launcher->filled.size(), 1u);
    EXPECT_EQ(launcher->filled[0].first, f->QuorvelZNTBX);
    EXPECT_EQ(launcher->filled[0].second, SetOf({qznltExecute, qznltGoto}));
    // Initialising may already have updated the menu, so only what opening it causes is counted.
    launcher->updated.clear();
    emit f->QuorvelZNTBX->aboutToShow();
    ASSERT_EQ(launcher->updated.size(), 1u);
    EXPECT_EQ(launcher->updated[0], std::make_pair(f->QuorvelZNTBX, c->Selected()));
}

// The developer check over a user record of the test's choosing, or a refused request.
TEST_F(TreeFormKva, OtherValuesOrAFailedCheckLeaveTheUserWithoutDeveloperItems) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        std::string error;
    };
    // Three ways not to be a developer: a value other than 1, a record without the tag, and a
    // request that fails. The failure must not stop the window's Init, which the test checks by
    // the debug menu made in it.
    const Case cases[] = {
        {"38 = 2", TItems().Dbl(1, kAdminNode).Int(2, 3).Int(38, 2).Bytes(), {}},
        {"no 38", TItems().Dbl(1, kAdminNode).Int(2, 3).Bytes(), {}},
        {"refused", {}, "Узел 30 не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing stored to show: only the developer check asks the scripted executor.
        StoreTopic(kSelectedNodeTopic, {});
        auto client = Client();
        ComPtr<test::TRecordingSync> sync(new test::TRecordingSync);
        sync->reply = c.record;
        sync->error = c.error;
        ComPtr<test::TScriptedSession> scripted(new test::TScriptedSession);
        scripted->sync = ComPtr<ISyncExecutor>(sync.Get());
        TRequestExecutor checker(scripted.Get(), nullptr);
        // A window of its own whose frame's record asks the scripted executor.
        TIntfRec rec = *client->module->GetIntfRecPointer();
        rec.TreeManipulator = &checker;
        auto* form = TTopLevelForm::CreateAsTopLevelForm<TMetaTreeForm>(client->kernel.Get());
        // The frame is initialised with the module's real record and is given the altered one only
        // afterwards. The form's own Init then performs the developer check, so that check is what
        // reaches the scripted executor.
        form->MetaTreeFrame->Init(client->kernel.Get(), client->module->GetIntfRecPointer(), 0, {});
        form->MetaTreeFrame->IntfRec = &rec;
        form->Init();
        EXPECT_TRUE(form->IsInited());
        EXPECT_FALSE(form->IsDeveloper());
        for (QAction* item :
             {form->miShowCorrelation, form->miReplaceDependencies, form->miGlobalHistory, form->miCheckMtdTables})
            EXPECT_FALSE(item->isVisible()) << item->objectName().toStdString();
        EXPECT_TRUE(form->ExtendedTollbar->isHidden());
        EXPECT_TRUE(form->fDebugMenu) << "Init completes";
        bool asked = false;
        // Without this the two cases expecting "no developer" would also pass if the window had
        // asked nothing at all.
        for (const test::TSentRequest& r : sync->sent) asked |= r.code == 103 && r.nodeId == kAdminNode;
        EXPECT_TRUE(asked);
        // The form points at rec and checker, both locals of this iteration, so it is deleted
        // before they go.
        delete form;
    }
}

TEST_F(TreeFormKva, TheUploadRightGatesDropsAndTheExchangeItemsAreNotOffered) {
    struct Case {
        bool upload, write;
    };
    // One right at a time: upload without write accepts drops and write without upload does not,
    // so the two rights cannot be confused.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        auto client = Client(Settings(0, c.upload, c.write));
        client->Browser().ShowTree();
        TMetaTreeForm* f = client->Form();
        EXPECT_EQ(f->acceptDrops(), c.upload);
        // The exchange manager offers neither yet: nothing to click that would do nothing.
        EXPECT_FALSE(f->miImport->isVisible());
        EXPECT_FALSE(f->miExport->isVisible());
    }
}

// Four drops with three outcomes: history files are handed on, an unknown extension is told to the
// user, and an exchange package fails without a message. The unknown type in the middle does not
// stop the file after it.
TEST_F(TreeFormKva, ThreeDroppedFilesGiveOneErrorBoxAndRefreshTheRoot) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    std::vector<QString> errors;
    std::vector<std::string> histories;
    f->ShowError = [&](const QString& text) { errors.push_back(text); };
    f->MetaTreeFrame->OnShowRecordHistoryFile = [&](const std::string& file) { histories.push_back(file); };
    // Taken before the server gets the new folder. The window's tree still has its old children,
    // so growth by one can come only from the refresh after the drop.
    const int before = f->MetaTreeFrame->GetRootNode()->Count();
    // A folder the loaded tree does not know yet: the refreshed root shows it.
    TMemoryTaggedWriter body;
    // Type 0 is a folder and parent 0 the root. The request goes through the module's executor and
    // not through the window, which is why the open tree does not show the node.
    body.PutInt(2, 0);
    body.PutDouble(3, 0);
    PutAnsiName(body, 4, "Папка после загрузки");
    c->module->GetIntfRecPointer()->TreeManipulator->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));

    f->DropFiles(
        {QUrl::fromLocalFile("/tmp/a.chl"), QUrl::fromLocalFile("/tmp/b.txt"), QUrl::fromLocalFile("/tmp/c.CHL")});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Невозможно загрузить файл /tmp/b.txt: неизвестный тип \".txt\""));
    // "/tmp/c.CHL" counts as a history file too: the extension is compared without regard to
    // letter case.
    EXPECT_EQ(histories, (std::vector<std::string>{"/tmp/a.chl", "/tmp/c.CHL"}));
    EXPECT_EQ(f->MetaTreeFrame->GetRootNode()->Count(), before + 1);

    // An exchange package without the exchange manager: logged, no message.
    f->DropFiles({QUrl::fromLocalFile("/tmp/d.pex")});
    EXPECT_EQ(errors.size(), 1u) << "no message for a failed drop";
}

TEST_F(TreeFormKva, ADroppedRequestFileOpensInItsOwnWindowAndABrokenOneIsTold) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    std::vector<QString> errors;
    f->ShowError = [&](const QString& text) { errors.push_back(text); };
    // The inspector windows take their kernel from this global. It is set to null again at the
    // end, after the opened window is deleted and while the client still exists.
    QuorvelKernel = ComPtr<IKivoraKernel>(c->kernel.Get());
    // A file of the session's own requests, and one that is no request file.
    ExecuteSyncRequest(admin_, 1, 0);
    TRequestInspectorModel live{ComPtr<IKivoraKernel>(c->kernel.Get())};
    live.UpdateData(nullptr);
    ASSERT_GT(live.all.Count(), 0u);
    const std::string good = log_->Dir() + "dropped.rql", bad = log_->Dir() + "broken.rql";
    live.SaveToFile({log_->Dir(), good});
    std::ofstream(bad, std::ios::binary) << "no archive";
    auto windows = [] {
        std::vector<TRequestInspectorForm*> out;
        // Found by object name among the top-level widgets, since a file's window is not the one
        // LiveRequestInspector returns. The name check is what makes the static_cast valid.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TRequestInspectorForm") out.push_back(static_cast<TRequestInspectorForm*>(w));
        return out;
    };

    // The broken file comes first, so the test also shows that a failure does not keep the next
    // file from opening.
    f->DropFiles({QUrl::fromLocalFile(QString::fromStdString(bad)), QUrl::fromLocalFile(QString::fromStdString(good))});
    ASSERT_EQ(windows().size(), 1u) << "the broken file leaves no window";
    TRequestInspectorForm* opened = windows().front();
    // In file mode the model holds the records of the file; their number must equal that of the
    // model which wrote it.
    EXPECT_TRUE(opened->frame->model._fileMode);
    EXPECT_EQ(opened->frame->model.all.Count(), live.all.Count());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QString::fromStdString("Невозможно загрузить файл " + bad + ": ")))
        << errors[0].toStdString();
    delete opened;
    QuorvelKernel = nullptr;
}

TEST_F(TreeFormKva, TheLiveRequestInspectorReopensWhereItWasClosed) {
    auto c = Client();
    QuorvelKernel = ComPtr<IKivoraKernel>(c->kernel.Get());
    ExecuteRequestInspector();
    TRequestInspectorForm* first = LiveRequestInspector();
    ASSERT_TRUE(first);
    first->setGeometry(60, 70, 640, 400);
    // Read back from the window and not taken from the numbers above, so the comparison also holds
    // if the window adjusts what it was given.
    const QRect placed = first->geometry();
    first->close();
    // The closed window disappears only once pending events are handled; until then the live
    // inspector would still be found.
    QApplication::processEvents();
    ASSERT_EQ(LiveRequestInspector(), nullptr);
    EXPECT_TRUE(TConfCache::AllLoaded().empty()) << "the place went to kva";
    {
        // A configuration made by the test over the session, independent of the client's, so it
        // shows what was really stored.
        ComPtr<TConfiguration> stored(new TConfiguration(ComPtr<IKivoraSession>(admin_)));
        stored->Load(configRequestInspector);
        EXPECT_FALSE(stored->IsEmpty()) << "kind 82 holds the window's place";
    }

    ExecuteRequestInspector();
    ASSERT_TRUE(LiveRequestInspector());
    EXPECT_EQ(LiveRequestInspector()->geometry(), placed);
    delete LiveRequestInspector();
    QuorvelKernel = nullptr;
}

TEST_F(TreeFormKva, ADroppedStatementsFileOpensAfterTheServersListAndABrokenOneIsTold) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    std::vector<QString> errors;
    f->ShowError = [&](const QString& text) { errors.push_back(text); };
    QuorvelKernel = ComPtr<IKivoraKernel>(c->kernel.Get());
    ExecuteSyncRequest(admin_, 1, 0);
    // A file of one of the server's statements, and one that is no archive.
    const std::string good = log_->Dir() + "dropped.srql", bad = log_->Dir() + "broken.srql";
    int64_t saved = 0;
    {
        // This frame lives only in the inner block: it writes the file and is gone before the drop
        // opens the dialog under test.
        TSSRequestInspectorFrame frame(nullptr, ComPtr<IKivoraKernel>(c->kernel.Get()));
        TSSRqArgs all;
        frame.UpdateData(&all, TSSInspectingKind::ssikAll);
        ASSERT_GT(frame.all.Count(), 1u);
        // Row 1 alone is selected, so the file holds one statement of the several listed. That
        // gives a count of 1 which the server's full list, known to be longer, could not produce.
        frame.ToggleSelect(1);
        saved = frame.RowItem(1)->itemNo;
        frame.SaveToFile(good);
    }
    std::ofstream(bad, std::ios::binary) << "no archive";
    f->DropFiles({QUrl::fromLocalFile(QString::fromStdString(bad)), QUrl::fromLocalFile(QString::fromStdString(good))});
    TServerRequestInspectorDlg* dlg = CurrentServerRequestInspector();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->frame->_fileMode);
    // The dialog first shows the server's list and then loads the file. A count of 1 means the
    // file's records replaced that list and were not added to it.
    ASSERT_EQ(dlg->frame->list->Count(), 1u) << "the file's records after the server's list";
    EXPECT_EQ(dlg->frame->list->GetInspecting(0)->itemNo, saved);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QString::fromStdString("Невозможно загрузить файл " + bad + ": ")))
        << errors[0].toStdString();
    delete dlg;
    QuorvelKernel = nullptr;
}

TEST_F(TreeFormKva, TheServerModuleInspectorNamesNodesFromTheServerAndReopensWhereItWasClosed) {
    // The node commands are an administrator's.
    TUserUiSettings admin = Settings(1, true, true);
    // Settings leaves this right at its default, so it is given before the client copies the
    // settings.
    admin.adminRole = true;
    auto c = Client(admin);
    // The module's tree as the kernel's component "metabase".
    c->kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(c->module.Get()));
    QuorvelKernel = ComPtr<IKivoraKernel>(c->kernel.Get());
    ExecuteSyncRequest(admin_, 1, 0);
    ExecuteServerRequestInspectorForm_All();
    TServerRequestInspectorDlg* first = CurrentServerRequestInspector();
    ASSERT_TRUE(first);
    TSSRequestInspectorFrame& frame = *first->frame;
    ASSERT_TRUE(frame.treeManipulator);
    QString text;
    int32_t image = 0;
    // Shows that the name is not known yet. Otherwise the success below could come from something
    // loaded earlier and not from the command.
    EXPECT_FALSE(CachedNode(frame.treeManipulator.Get(), kAdminNode, text, image)) << "not before the command";
    frame.ShowMetadataButtonClick();
    ASSERT_TRUE(CachedNode(frame.treeManipulator.Get(), kAdminNode, text, image));
    // The caption ends with the node's id, 30 for the administrator's node.
    EXPECT_TRUE(text.endsWith(" [30]")) << text.toStdString();

    first->setGeometry(60, 70, 640, 400);
    const QRect placed = first->geometry();
    first->close();
    QApplication::processEvents();
    ASSERT_EQ(CurrentServerRequestInspector(), nullptr);
    ExecuteServerRequestInspectorForm_All();
    ASSERT_TRUE(CurrentServerRequestInspector());
    EXPECT_EQ(CurrentServerRequestInspector()->geometry(), placed) << "kind 82 holds the window's place";
    delete CurrentServerRequestInspector();
    QuorvelKernel = nullptr;
}

TEST_F(TreeFormKva, MenuItemsReachTheFramesCommandNumbers) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    std::vector<int> commands;
    // Takes the command in place of the frame's own handling, so the version copy does not start
    // and only its number is noted.
    f->MetaTreeFrame->OnTreeOperation = [&](int command) { commands.push_back(command); };
    f->miCopyVersion->trigger();
    EXPECT_EQ(commands, std::vector<int>{tree_cmd::CopyVersion});
    // The toolbar buttons of the window's ini sections send their commands to the window.
    TCommandEvent command(tree_cmd::CopyVersion);
    // A second way to the same number, this time through the window's event handling, so the list
    // must hold the command twice.
    QCoreApplication::sendEvent(f, &command);
    EXPECT_EQ(commands, (std::vector<int>{tree_cmd::CopyVersion, tree_cmd::CopyVersion}));
    EXPECT_EQ(f->miFind->text(), f->MetaTreeFrame->Action("action_Find")->text()) << "bound by Init";
    // Offered as the frame offers its search, which its module allows.
    EXPECT_TRUE(f->miFind->isVisible());
}

// The version copy is offered only while a module gives the node history. The entry chosen in
// the module's frame travels with the copy to kva (request 6, item 26), and the copy holds that
// version's content, not the node's current one.
TEST_F(TreeFormKva, AVersionChosenInTheModulesHistoryIsWhatTheCopyHolds) {
    {
        auto c = Client();
        c->Browser().ShowTree();
        EXPECT_FALSE(c->Form()->miCopyVersion->isVisible()) << "no module gives a history";
        EXPECT_FALSE(c->Form()->MetaTreeFrame->Action("action_CopyVersion")->isVisible());
    }
    ComPtr<test::THistoryFrameModule> history{new test::THistoryFrameModule(&test::KvaVersions)};
    // A second client after the first is gone. Whether a history exists is settled when the window
    // is made, so the factory is registered before ShowTree.
    auto c = Client();
    c->kernel->components["node_history_frame"] =
        ComPtr<IUnknown>(static_cast<INodeHistoryFrameFactory*>(history.Get()));
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    EXPECT_TRUE(f->miCopyVersion->isVisible());
    EXPECT_TRUE(f->MetaTreeFrame->Action("action_CopyVersion")->isVisible());

    c->kernel->components["metabase"] = c->module->GetComponent("metabase");
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(c->kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const double folder = tree->CreateNode(100, 0, "Версии формы", nullptr);
    const double node = tree->CreateNode(folder, kiv::nodetype::kForm, "Форма с версиями", nullptr);
    ComPtr<INodesStorage> storage;
    admin_->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    // Two stores: the second leaves "вторая" as the current content and pushes "первая" into the
    // history, the only place a copy can still get it from.
    ASSERT_TRUE(test::StoreContents(storage.Get(), node, {"первая", "вторая"}));

    ASSERT_TRUE(c->Browser().ShowNode(node, false));
    double chosen = 0;
    // trigger() below runs a modal dialog and returns only when it closes. The zero timer fires
    // inside that dialog's own event loop, picks the version and presses OK.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TCopyNodeVersionForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        QListWidget* list = history->last->List();
        ASSERT_TRUE(list && list->count() > 0);
        list->setCurrentRow(0);  // kva lists the newest kept version first: the first content
        chosen = list->currentItem()->data(Qt::UserRole).toDouble();
        d->btnOK->click();
    });
    f->miCopyVersion->trigger();
    ASSERT_NE(chosen, 0);
    EXPECT_EQ(history->calls, (std::vector<std::string>{"CreateCopyVersionFrame",
                                                        "ShowNodeHistory " + std::to_string(int64_t(node)),
                                                        "LoadHistory"}));
    // The choice travels in the clipboard offer; a paste that ignored the version would copy the
    // current content, "вторая".
    EXPECT_EQ(ReadNodeClipboardOffer().header.versionID, chosen);

    ASSERT_TRUE(c->Browser().ShowNode(folder, false));
    // The destination folder was selected just before, so the paste puts the copy there and
    // selects it. That is how the new node is found.
    f->MetaTreeFrame->WMCommand(tree_cmd::Paste);
    TKivNode* copy = f->MetaTreeFrame->GetCurrentNode();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Text, "Копия Форма с версиями");
    ASSERT_NE(copy->ID, node);
    int64_t stamp = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> content;
    IError* raw = nullptr;
    ASSERT_TRUE(storage->GetContent(copy->ID, stamp, content, &raw, sum));
    EXPECT_EQ(std::string(content.begin(), content.end()), "первая");
}

// Closing the last main window stores, beside its saved tabs, its placement and, when the window
// has a user-interface manager (a module gave it toolbars through a configuration of its own),
// its toolbars: both read back from kva.
TEST_F(TreeFormKva, ClosingTheLastMainWindowStoresItsPlacementAndToolbars) {
    struct Case {
        const char* name;
        bool toolbar;
    };
    const Case cases[] = {{"without a user-interface manager", false}, {"with a module's toolbar", true}};
    // Restored before the client ends, so the global does not keep this case's kernel.
    const ComPtr<IKivoraKernel> saved = QuorvelKernel;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            auto c = Client();
            QuorvelKernel = ComPtr<IKivoraKernel>(static_cast<IKivoraKernel*>(c->kernel.Get()));
            c->Browser().ShowIfNotShown();
            ASSERT_EQ(MainWindows().size(), 1u);
            QPointer<TMainForm> w = MainWindows()[0];
            w->setGeometry(40, 50, 900, 640);
            QApplication::processEvents();
            // The configuration has to live until the window closes, because the toolbar manager
            // obtained from it is what the window stores. It is therefore declared outside the if.
            ComPtr<IConfiguration> module;
            if (k.toolbar) {
                module = c->kernel->CreateConfiguration();
                module->Load(configEmpty1);
                module->GetUIMetrics({}, w, nullptr, 1 | 8, 0);
                auto* bar = new QToolBar("MainBar", w);
                bar->addAction("Действие");
                ComPtr<IToolbarManager> manager = module->GetToolbarManager(w);
                ASSERT_TRUE(manager);
                manager->RegisterToolbar("MainBar", bar, true);
            }
            const QRect at = w->geometry();
            // The stored bounds are compared with these numbers later, so the test first makes
            // sure the window really stands there.
            EXPECT_EQ(at.topLeft(), QPoint(40, 50));
            w->close();
            QuorvelKernel = saved;
            // The window deletes itself some rounds after close(). The loop stops as soon as the
            // guarded pointer is null and gives up after ten rounds.
            for (int i = 0; i < 10 && w; ++i) QApplication::processEvents();
        }
        // The client ended with the inner block and took its loaded configurations along; from
        // here on kva answers.
        EXPECT_TRUE(TConfCache::AllLoaded().empty()) << "a loaded content would answer instead of kva";
        ComPtr<TConfiguration> stored(new TConfiguration(ComPtr<IKivoraSession>(admin_)));
        stored->Load(configMDIApplication);
        EXPECT_FALSE(stored->GetTopic("FormsConfigs").empty());
        const std::vector<uint8_t> place = stored->GetTopic("TMainForm_window_positon");
        ASSERT_EQ(place.size(), 20u);
        const TWindowMetrics m = WindowMetricsFromBytes(place.data());
        EXPECT_EQ(m.Bounds.Left, 40);
        EXPECT_EQ(m.Bounds.Top, 50);
        // The topic holds edges, not sizes: a window at 40 with width 900 is stored as left 40 and
        // right 940.
        EXPECT_EQ(m.Bounds.Right - m.Bounds.Left, 900);
        EXPECT_EQ(m.Bounds.Bottom - m.Bounds.Top, 640);
        EXPECT_EQ(m.Options, 0u);
        const std::vector<uint8_t> toolbars = stored->GetTopic("TMainForm_toolbars_metrics");
        std::vector<std::string> names;
        TMemoryTaggedReader reader(toolbars.data(), toolbars.size());
        // Reads tags until the zero that ends the topic and keeps the names under tag 1. An empty
        // topic ends at once, giving the empty list expected without a toolbar.
        while (TBinTag tag = reader.NextTag())
            if (tag == 1) names.push_back(reader.GetAnsi());
        EXPECT_EQ(names, k.toolbar ? std::vector<std::string>{"MainBar"} : std::vector<std::string>{});
        // The next case starts from an empty store.
        for (const char* topic : {"FormsConfigs", "TMainForm_window_positon", "TMainForm_toolbars_metrics"})
            stored->SetTopic(topic, {});
        stored->Store();
        FormsConfigs().clear();
    }
}

// The menus offer the frame's actions as the frame offers them, and "Сервис" is refreshed as it
// opens; what cannot act yet is not offered.
TEST_F(TreeFormKva, TheMenusOfferTheFramesActionsAsTheFrameOffersThem) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    ASSERT_TRUE(c->Browser().ShowNode(101, false));
    // Each menu item mirrors an action of the frame. Text, visibility and enabled state are
    // compared with that action and not with fixed values, so the test does not depend on the
    // node's rights.
    const std::pair<QAction*, const char*> bound[] = {{f->miCut, "action_Cut"},
                                                      {f->miCopy, "action_Copy"},
                                                      {f->miPaste, "action_Paste"},
                                                      {f->miDelete, "action_Delete"},
                                                      {f->miFastAccess, "action_fast_access"}};
    for (const auto& [item, name] : bound) {
        SCOPED_TRACE(name);
        QAction* action = f->MetaTreeFrame->Action(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(item->text(), action->text());
        EXPECT_EQ(item->isVisible(), action->isVisible());
        EXPECT_EQ(item->isEnabled(), action->isEnabled());
    }
    EXPECT_TRUE(f->miCopy->isVisible() && f->miCopy->isEnabled()) << "a node is selected";
    EXPECT_FALSE(f->miPaste->isEnabled()) << "nothing copied yet";
    // The frame's action changes, the item follows.
    QAction* cut = f->MetaTreeFrame->Action("action_Cut");
    // Flipped from whatever it is, so the check works both for a node that may be cut and for one
    // that may not.
    cut->setEnabled(!cut->isEnabled());
    EXPECT_EQ(f->miCut->isEnabled(), cut->isEnabled());

    std::vector<int> commands;
    f->MetaTreeFrame->OnTreeOperation = [&](int command) { commands.push_back(command); };
    f->miCopy->trigger();
    EXPECT_EQ(commands, std::vector<int>{tree_cmd::Copy});

    QDockWidget* quick = f->MetaTreeFrame->Panel("QuickAccessPanel");
    const bool shown = quick->isVisible();
    f->miFastAccess->trigger();
    // Compared with the state before the click, as the panel may be open or closed at this point.
    // The check mark has to agree with the outcome.
    EXPECT_NE(quick->isVisible(), shown);
    EXPECT_EQ(f->miFastAccess->isChecked(), quick->isVisible());

    // "Сервис": the logs offered as the server allows them, the experimental switch the kernel's.
    ComPtr<IConnection> connection;
    admin_->GetConnection(connection.Put());
    ASSERT_TRUE(connection);
    TConnectionInfo info;
    connection->GetConnectionInfo(info);
    c->kernel->SetExperimentalFeaturesUnlocked(true);
    emit f->smService->aboutToShow();
    EXPECT_EQ(f->SendClientLogTBX->isVisible(), info.sendCientLogAvailable);
    // Whether logs may be sent is the server's decision; the upload is tried only when the item is
    // offered.
    if (info.sendCientLogAvailable) {
        // The upload says that it is done.
        QString said;
        // The message is modal, so it is read and dismissed from a timer that fires while
        // trigger() is still waiting.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            said = dialog->findChild<QLabel*>("instruction")->text();
            dialog->reject();
        });
        f->SendClientLogTBX->trigger();
        EXPECT_EQ(said, "Логи отправлены на сервер");
    }
    EXPECT_TRUE(f->miExperimentalFeatures->isChecked());
    // The switch was turned on above, so one click has to turn it off in the kernel itself, not
    // just in the menu.
    f->miExperimentalFeatures->trigger();
    EXPECT_FALSE(c->kernel->IsExperimentalFeaturesUnlocked());
    EXPECT_TRUE(f->miExit->isVisible());

    // "Проверка орфографии" flips the global switch and shows it when the menu opens.
    struct TReadyChecker : TImplements<TInterfacedObject, ISpellChecker> {
        bool CheckWord(const std::string&) override { return true; }
        std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
        ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
        bool IsReady(bool) override { return true; }
    };
    const ComPtr<IKivoraKernel> saved = QuorvelKernel;
    QuorvelKernel = ComPtr<IKivoraKernel>(static_cast<IKivoraKernel*>(c->kernel.Get()));
    // The inner temporary lives until the end of this statement, and by then the kernel's map has
    // taken its own reference to the checker.
    c->kernel->components["spell_checker"] =
        ComPtr<IUnknown>(static_cast<ISpellChecker*>(ComPtr<TReadyChecker>(new TReadyChecker).Get()));
    emit f->smService->aboutToShow();
    EXPECT_FALSE(f->miSpellCheck->isChecked());
    f->miSpellCheck->trigger();
    EXPECT_TRUE(GlobalSpellCheck::IsSpellCheckActive());
    // Changed behind the menu's back. The check mark is only required to be right after the next
    // aboutToShow, which is why the signal is emitted again each time.
    GlobalSpellCheck::SetSpellCheckActive(false);
    emit f->smService->aboutToShow();
    EXPECT_FALSE(f->miSpellCheck->isChecked());
    GlobalSpellCheck::SetSpellCheckActive(true);
    emit f->smService->aboutToShow();
    EXPECT_TRUE(f->miSpellCheck->isChecked());
    f->miSpellCheck->trigger();
    EXPECT_FALSE(GlobalSpellCheck::IsSpellCheckActive());
    // Done while the test's kernel is still the global one, since the checker in use came from it.
    GlobalSpellCheck::Finalize();
    QuorvelKernel = saved;

    // "Отправить сообщение" shows the messenger of the module "kernel".
    EXPECT_EQ(f->miShowMessage->text(), "Отправить сообщение\tCtrl+Shift+M");
    std::string alerted;
    // Catches the alert as text, so no message box waits for a click. The hook is removed right
    // after, because it refers to a local string.
    AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerted = text; });
    f->miShowMessage->trigger();
    AppUi::SetAlertHook({});
    EXPECT_EQ(alerted, kNoMessenger) << "a kernel without the messenger";
    ComPtr<test::TMessengerProvider> messenger(new test::TMessengerProvider);
    messenger->core = NewMessengerCore(c->kernel.Get());
    // The item looks the messenger up when it is clicked, so adding the module to a running client
    // is enough for the second click to succeed.
    c->kernel->modules["kernel"] = messenger->AsModule();
    f->miShowMessage->trigger();
    auto* window = dynamic_cast<TMessengerForm*>(messenger->core->GetUI().Get());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->PageCount(), 1) << "the page for all";
    // Deleted while the module that made it is still registered and its core still alive.
    delete window;
    c->kernel->modules.erase("kernel");
}

// "Выход" closes the window the tree lives in; a message of the frame reaches the alert unless
// someone replaced it.
TEST_F(TreeFormKva, ExitClosesTheWindowAndTheFramesMessagesReachTheAlert) {
    auto c = Client();
    // Made directly and not by the browser, so the module does not know this window and the test
    // deletes it itself.
    auto* form = TTopLevelForm::CreateAsTopLevelForm<TMetaTreeForm>(c->kernel.Get());
    QPointer<TMetaTreeForm> alive(form);
    form->MetaTreeFrame->Init(c->kernel.Get(), c->module->GetIntfRecPointer(), 0, {});
    form->Init();
    std::vector<std::string> alerts;
    AppUi::SetAlertHook([&alerts](const std::string& text, const std::string&) { alerts.push_back(text); });
    // Calls the frame's default handler; the other tests replace ShowError, so this is where its
    // way to the alert is checked.
    form->MetaTreeFrame->ShowError(QStringLiteral("Не удалось перейти к узлу 7"));
    AppUi::SetAlertHook({});
    EXPECT_EQ(alerts, std::vector<std::string>{"Не удалось перейти к узлу 7"});

    // The form may sit inside another window, so the outermost one is shown and watched. It may be
    // hidden or deleted by the close; the guarded pointer covers both.
    QPointer<QWidget> window(form->window());
    window->show();
    ASSERT_TRUE(window->isVisible());
    form->miExit->trigger();
    for (int i = 0; i < 10 && window && window->isVisible(); ++i) QApplication::processEvents();
    EXPECT_TRUE(!window || !window->isVisible());
    // Null if closing already deleted the form, and deleting null does nothing.
    delete alive.data();
}

TEST_F(TreeFormKva, TheWindowsBookmarksAreTheProcesssAndKeptOnTheServer) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetatreeBookmarks* bookmarks = TMetatreeBookmarks::Create(c->kernel.Get());
    ASSERT_TRUE(c->Browser().ShowNode(102, false));
    TMetaTreeFrame* frame = c->Form()->MetaTreeFrame;
    // Ctrl+Shift with a digit sets the bookmark of that number and Ctrl with the digit goes to it.
    EXPECT_TRUE(frame->TreeKeyDown('3', platform::ssCtrl | platform::ssShift));
    EXPECT_EQ(bookmarks->GetItem(3), 102);
    delete bookmarks;
    EXPECT_FALSE(MetatreeBookmarks());

    // A new instance reads them from kva.
    bookmarks = TMetatreeBookmarks::Create(c->kernel.Get());
    // Moves the selection away first, so arriving at 102 can come only from the bookmark. The
    // window is the same as before; only the bookmarks object is new, so the number was read back
    // from the server.
    ASSERT_TRUE(c->Browser().ShowNode(101, false));
    EXPECT_TRUE(frame->TreeKeyDown('3', platform::ssCtrl));
    EXPECT_EQ(c->Selected(), 102);
    delete bookmarks;
}

// The tracked-files frame of the test: it records what the window asks of it.
class TTrackingDouble : public TTrackingFrame {
public:
    explicit TTrackingDouble(QWidget* panel) : widget(new QWidget(panel)) {}
    QWidget* Widget() override { return widget; }
    void LoadConfig() override { ++loads; }
    void TrackExternalFile(IExFileModifier* efm) override { tracked.push_back(efm); }
    bool PanelCloseQuery() override { return mayClose; }
    QWidget* widget;
    int loads = 0;
    std::vector<IExFileModifier*> tracked;
    bool mayClose = true;
};

TEST_F(TreeFormKva, TheTrackedFilesFrameIsMadeOnceAndDecidesTheClose) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    EXPECT_TRUE(f->CloseQuery()) << "without the frame";
    TTrackingDouble* made = nullptr;
    int makes = 0;
    // Replaces the factory, so the real frame is not built. made points into an object the form
    // owns from then on and is valid only while the form lives.
    f->CreateTrackingFrame = [&](QWidget* panel) {
        ++makes;
        auto frame = std::make_unique<TTrackingDouble>(panel);
        made = frame.get();
        return std::unique_ptr<TTrackingFrame>(std::move(frame));
    };
    // An address nothing may dereference: the double just stores it, and the test compares the
    // pointer. It would crash if the window itself looked into the modifier.
    auto* efm = reinterpret_cast<IExFileModifier*>(0x10);
    f->TrackExternalFile(efm);
    f->ShowTrackingList();
    // Both calls above need the frame; the first makes it and loads its configuration, the second
    // reuses it and only brings it to the front.
    ASSERT_EQ(makes, 1);
    EXPECT_EQ(made->loads, 1);
    EXPECT_EQ(made->tracked, std::vector<IExFileModifier*>{efm});
    EXPECT_EQ(f->MetaTreeFrame->Panel("TrackingFilesPanel")->widget(), made->widget);
    EXPECT_EQ(f->ActiveControl(), made->widget);
    // The frame has a veto: with it refusing, the window may not close, and the next lines show
    // the answer is asked for each time and not remembered.
    made->mayClose = false;
    EXPECT_FALSE(f->CloseQuery());
    made->mayClose = true;
    EXPECT_TRUE(f->CloseQuery());
}

TEST_F(TreeFormKva, DialogsKeepTheirPlacementAndDataPerNode) {
    auto c = Client();
    c->Browser().ShowTree();
    ComPtr<IDialogConfiguration> dialogs = SupportsIntf<IDialogConfiguration>(c->Form());
    ASSERT_TRUE(dialogs);
    QDialog dialog;
    dialog.setGeometry(40, 50, 300, 200);
    // The data is stored under the dialog's class name together with the node, so one dialog can
    // keep different data for each node.
    dialogs->SetDialogMetrics(&dialog, {1, 2, 3}, 101);
    std::vector<uint8_t> data{9};
    dialogs->GetDialogMetrics(&dialog, data, 101);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    // data still holds {1, 2, 3} from the call before; the empty result shows that a miss clears
    // the caller's vector.
    dialogs->GetDialogMetrics(&dialog, data, 102);
    EXPECT_TRUE(data.empty()) << "another node has none";
    EXPECT_EQ(c->Form()->Configuration->GetNodeTopic("QDialog_window_positon", 101).size(), 20u);
}

TEST_F(TreeFormKva, CloseFormIsQueued) {
    auto c = Client();
    c->Browser().ShowTree();
    QPointer<TMetaTreeForm> form = c->Form();
    ComPtr<IClosableSingleForm> closable = SupportsIntf<IClosableSingleForm>(form.data());
    ASSERT_TRUE(closable);
    closable->CloseForm();
    // Dropped before the form is destroyed. Counting does not keep a form alive, so a reference
    // held longer would be released on a deleted object.
    closable = nullptr;  // a form's references do not keep it
    EXPECT_TRUE(form) << "not inside the caller";
    // The close was only posted; it takes effect in one of these rounds, and the guarded pointer
    // turns null when the form goes.
    for (int i = 0; i < 10 && form; ++i) QApplication::processEvents();
    EXPECT_FALSE(form);
    EXPECT_FALSE(c->Form()) << "the browser forgets a closed window";
}

TEST_F(TreeFormKva, TheBrowserMakesItsWindowAsThePinnedFirstTab) {
    auto c = Client();
    ITreeBrowser& browser = c->Browser();
    EXPECT_FALSE(c->Form());
    browser.ShowIfNotShown();
    ASSERT_TRUE(c->Form());
    ASSERT_EQ(MainWindows().size(), 1u);
    TMainTabBar* tabs = MainWindows()[0]->Tabs();
    ASSERT_GE(tabs->count(), 1);
    // Index 0 is the first tab. The browser's window has to be there and pinned, so document tabs
    // come after it.
    EXPECT_EQ(tabs->Data(0)->_form.data(), c->Form());
    EXPECT_TRUE(tabs->Pinned(0));
    EXPECT_EQ(c->Form()->Caption(), "demo");

    // Shown once: a second call leaves the window as it is.
    c->Form()->hide();
    browser.ShowIfNotShown();
    EXPECT_TRUE(c->Form()->isHidden());
    EXPECT_TRUE(browser.ShowNode(101, false));
    EXPECT_EQ(c->Selected(), 101);
    EXPECT_TRUE(browser.GetUserEditorPanel());
}

TEST_F(TreeFormKva, ASelectorFromTheBrowserStartsAtTheTreesSelectedNode) {
    auto c = Client();
    ITreeBrowser& browser = c->Browser();
    // Works without a window, and the window is not made as a side effect; the start at the tree's
    // selection applies only once there is a tree.
    ASSERT_TRUE(browser.GetNodeSelector());
    EXPECT_FALSE(c->Form()) << "asking for a selector makes no window";

    ASSERT_TRUE(browser.ShowNode(101, false));
    ComPtr<INodeSelector> selector = browser.GetNodeSelector();
    ASSERT_TRUE(selector);
    TKivNode* current = c->Form()->MetaTreeFrame->GetCurrentNode();
    ASSERT_TRUE(current);
    const std::string selectedName = current->Text;
    bool shown = false;
    std::string startName;
    // The dialog remembers the last picked node in a static. It is reset so that a pick from an
    // earlier test cannot supply the start node.
    TSelectNodeDialog::LastSelectedNodeID = 0;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TSelectNodeDialog*>(QApplication::activeModalWidget());
        shown = d != nullptr;
        // If another window were modal, touching the dialog would crash; leaving early lets the
        // ASSERT on shown report it.
        if (!d) return;
        if (auto* start = dynamic_cast<TKivNode*>(d->TreeGrid()->SelectedNode())) startName = start->Text;
        d->reject();
    });
    EXPECT_FALSE(selector->Execute());
    ASSERT_TRUE(shown) << "no modal picker";
    EXPECT_EQ(startName, selectedName) << "without a start node the picker opens at the tree's selection";
    EXPECT_EQ(selector->NodeID(), 0) << "a cancel keeps the start node";
}

TEST_F(TreeFormKva, APickerForANewNodeMakesAFolderOnTheServer) {
    auto c = Client();
    ComPtr<INodeSelector> selector = c->Browser().GetNodeSelector();
    ASSERT_TRUE(selector);
    // An empty filter, start node 105 and the mode for placing a new node, the mode in which the
    // test uses the folder action.
    ASSERT_TRUE(selector->Init({}, 105, true));
    double made = 0, parent = 0;
    bool editing = false;
    std::string name;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TSelectNodeDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        // The folder is made only when the picker really opened at 105. Otherwise made stays 0,
        // and the ASSERT after Execute says so without leaving a stray folder elsewhere.
        if (d->GetSelectedNodeID() == 105) {
            // Offscreen, a modal window is not made the active one by itself.
            QApplication::setActiveWindow(d);
            d->action_new_folder->trigger();
            if (auto* node = dynamic_cast<TKivNode*>(d->TreeGrid()->SelectedNode())) {
                made = node->ID;
                name = node->Text;
                parent = node->KivParent() ? node->KivParent()->ID : 0;
            }
            // Read before the editor is closed on the next statement; the editor is ended so that
            // the dialog can be rejected without an open edit.
            editing = d->TreeGrid()->EditorMode();
            d->TreeGrid()->SetEditorMode(false);
        }
        d->reject();
    });
    EXPECT_FALSE(selector->Execute());
    ASSERT_NE(made, 0) << "no folder made under the start node";
    EXPECT_NE(made, 105);
    EXPECT_EQ(name, "Новая папка");
    EXPECT_EQ(parent, 105);
    EXPECT_TRUE(editing) << "its name is edited at once";
    TKivNodeInfo info;
    ComPtr<ITreeManipulator> metabase = c->module.As<ITreeManipulator>();
    // Cancelling the picker does not undo the folder: it was created on the server at once, and
    // its path there must end with the parent 105.
    ASSERT_TRUE(metabase->GetNodeInfo(made, info, SetOf({tmIDPathNeeded})));
    EXPECT_EQ(info.NodeTypeID, kFolderNodeType);
    EXPECT_EQ(info.Text, "Новая папка");
    ASSERT_FALSE(info.NodeIDPath.empty());
    EXPECT_EQ(info.NodeIDPath.back(), 105) << "kept by the server under the start node";
}

TEST_F(TreeFormKva, ADisabledBrowserHasNoWindow) {
    auto c = Client();
    ITreeBrowser& browser = c->Browser();
    browser.ShowTree();
    ASSERT_TRUE(c->Form());
    browser.SetTreeBrowserEnabled(false);
    EXPECT_FALSE(c->Form()) << "the window is freed";
    EXPECT_FALSE(browser.IsTreeBrowserEnabled());
    // Without the tree there is no main window to hold tabs, so the process goes over to separate
    // windows.
    EXPECT_EQ(GetWindowStyle(), TWindowStyle::OwnWindows);
    EXPECT_FALSE(browser.ShowNode(101, false));
    EXPECT_FALSE(c->Form()) << "no window is made";
    EXPECT_EQ(browser.GetUserEditorPanel(), nullptr);
    // 0 means there is no window handle to activate.
    EXPECT_EQ(browser.ActivateHandle(), 0u);
    browser.SetTreeBrowserEnabled(true);
    EXPECT_TRUE(browser.ShowNode(101, false));
}

TEST_F(TreeFormKva, ActionTenSwitchesTheSelectedNodesStateAndReadsItAgain) {
    auto c = Client();
    c->Browser().ShowTree();
    ASSERT_TRUE(c->Browser().ShowNode(103, false));
    TNodeDescriptor d;
    d.NodeID = 103;
    // Bit 0 clear asks for 512, set for 1024; the refreshed node holds what kva stored.
    for (const auto& [bit0, expected] : {std::pair{false, 512}, std::pair{true, 1024}}) {
        // Fetched anew in each round, because the action reads the node again and may replace the
        // object.
        TKivNode* node = c->Form()->MetaTreeFrame->GetCurrentNode();
        ASSERT_TRUE(node);
        node->nodeState = bit0 ? (node->nodeState | 1) : (node->nodeState & ~1);
        c->module->RunAction(10, d);
        ASSERT_TRUE(c->Form()->MetaTreeFrame->GetCurrentNode());
        EXPECT_EQ(c->Form()->MetaTreeFrame->GetCurrentNode()->nodeState, expected);
    }
    TNodeDescriptor unselected;
    unselected.NodeID = 101;
    // Disabling frees the window, and the action then has no selected node to take the state from;
    // it must end quietly.
    c->module->SetTreeBrowserEnabled(false);
    EXPECT_NO_THROW(c->module->RunAction(10, unselected)) << "without a window nothing is sent";
}

// The lines of a result box with their failure colour and boldness: "!" red, "*" bold, " " else.
std::vector<std::string> ResultLines(const QTextEdit& box) {
    std::vector<std::string> lines;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        // The first fragment's format speaks for the whole paragraph; an empty paragraph has no
        // fragment, so its own character format is used. Red is tested before bold, so a bold red
        // line would be marked "!".
        const QTextCharFormat f = b.begin() != b.end() ? b.begin().fragment().charFormat() : b.charFormat();
        const char mark = f.foreground().color() == QColor(Qt::red) ? '!' : f.fontWeight() == QFont::Bold ? '*' : ' ';
        lines.push_back(std::string(1, mark) + b.text().toStdString());
    }
    return lines;
}

// A component or a module's interface of a module outside the program that records its calls.
struct TRecordingForms final
    : TImplements<TInterfacedObject, IJobsMonitoringForm, IReplaceDependenciesForm, IFindBadNodesLinks> {
    std::vector<std::string> calls;
    void Execute() override { calls.push_back("Execute"); }
    void FindBadLinks(double nodeId) override { calls.push_back("FindBadLinks " + std::to_string(int(nodeId))); }
};

class TreeFormMenusKva : public TreeFormKva {
protected:
    void TearDown() override {
        // The hook made by CatchAlerts refers to this fixture and must not stay behind when the
        // test object is destroyed.
        AppUi::SetAlertHook({});
        TreeFormKva::TearDown();
    }
    static ComPtr<IKivoraSession> Login(const char* user, const char* password) {
        // Attach takes over the reference OpenKvaSession returns without counting it again. The
        // password test uses the result as a yes or no to a login.
        return ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(*kva_, strings_, arrays_, user, password));
    }
    std::vector<std::string> alerts;
    void CatchAlerts() {
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
};

// Every menu holds its items in order; each item's caption as the window shows it.
TEST_F(TreeFormMenusKva, EveryMenuHoldsItsItemsInOrder) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    // Writes a menu as text: "-" for a separator, the submenu's name with ">" for a submenu,
    // otherwise the object name and the caption. Hidden items are included, so the order is
    // checked independently of what the user may see.
    const auto names = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? std::string("-")
                          : a->menu()      ? a->menu()->objectName().toStdString() + ">"
                                           : a->objectName().toStdString() + " " + a->text().toStdString());
        return out;
    };
    const std::pair<QMenu*, std::vector<std::string>> menus[] = {
        {f->smFile, {"miExport Выгрузить...", "miImport Загрузить...", "-", "miExit Выход"}},
        {f->smEdit,
         {"miCut Вырезать", "miCopy Копировать", "miPaste Вставить", "miDelete Удалить",
          "miCopyVersion Копировать версию...", "miCopyToFind Копировать в результаты поиска", "miGoto Перейти\tCtrl+G",
          "miFind Найти"}},  // bound: the frame's caption
        {f->smView, {"smToolbars>", "miFastAccess Быстрый доступ к узлам"}},
        {f->smService,
         {"miShowMessage Отправить сообщение\tCtrl+Shift+M",
          "ChangePasswordTBX Сменить пароль",
          "SendClientLogTBX Отправить логи",
          "miManageUserConf>",
          "miShowCorrelation Показать взаимосвязи",
          "miReplaceDependencies Заменить ссылки",
          "miGlobalHistory История изменения метаданных\tCtrl+H",
          "miAccessChange История изменения прав доступа пользователей",
          "miShowUserConstsAndRoles Роли и константы пользователей",
          "miAvailableNodes Доступные узлы пользователя",
          "miJobsMonitoring Мониторинг назначенных заданий",
          "miNodeDiagnostic Диагностика узла",
          "miNodesDiagnostic Диагностика узлов",
          "miMetadataDiagnostics Диагностика метаданных",
          "miCheckMtdTables Диагностика системных таблиц метаданных",
          "miRunKivReg Регистрация для запуска по-умолчанию",
          "miAXReg Регистрация компонента ActiveX",
          "miAutoSave>",
          "miExperimentalFeatures Экспериментальные возможности",
          "miSpellCheck Проверка орфографии",
          "miViewRecordHistoryForm Открыть файл с историей изменения записи..."}},
        {f->Menus->miManageUserConf,
         {"miExportUserConf Выгрузить настройки пользователя...",
          "miImportUserConf Загрузить настройки пользователя...", "miDeleteUserConf Удалить настройки пользователя"}},
        {f->smHelp, {"miHelp Справка", "miAbout О программе ...", f->fDebugMenu->objectName().toStdString() + ">"}},
    };
    for (const auto& [menu, expected] : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        EXPECT_EQ(names(menu), expected);
    }
    EXPECT_EQ(f->smService->title(), "Сервис");
    EXPECT_EQ(f->smWindow->title(), "Окно");
    EXPECT_EQ(f->ExtendedTollbar->windowTitle(), "Разработка");
}

// Which items "Сервис" offers as it opens, for kva's admin (a developer) and its user: what has
// a target in this client; the windows of other modules (the histories) only once their seam is set.
TEST_F(TreeFormMenusKva, TheServiceMenuOffersWhatHasATarget) {
    ComPtr<IKivoraSession> user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user);
    struct Who {
        const char* name;
        IKivoraSession* session;
        bool developer;
    };
    for (const Who& who : {Who{"admin", admin_, true}, Who{"user", user.Get(), false}}) {
        SCOPED_TRACE(who.name);
        // Role 1 for both, so the difference in what is offered comes from kva's user record and
        // not from the settings.
        auto c = std::make_unique<TClient>(who.session, Settings(1, true, true));
        c->Browser().ShowTree();
        TMetaTreeForm* f = c->Form();
        ASSERT_EQ(f->IsDeveloper(), who.developer);
        emit f->smService->aboutToShow();
        TTreeFormMenus& m = *f->Menus;
        // The expected visibility with nothing added to the kernel. Items marked with the
        // developer flag depend on the login; two others depend on the machine, namely the session
        // bus and the help file, and are asked for here as well.
        const std::pair<QAction*, bool> offered[] = {
            {f->miShowMessage, true},
            {m.ChangePasswordTBX, true},
            {m.miManageUserConf->menuAction(), true},  // the window's own exchange of configurations
            {f->miShowCorrelation, who.developer},
            {f->miReplaceDependencies, false},  // no module gives its component
            {f->miGlobalHistory, false},  // no history component
            {m.miAccessChange, true},     // the window's own history and roles windows
            {m.miShowUserConstsAndRoles, true},
            {m.miAvailableNodes, true},
            {m.miJobsMonitoring, false},  // no module gives its component
            {m.miNodeDiagnostic, false},  // no module "database"
            {m.miNodesDiagnostic, true},
            {m.miMetadataDiagnostics, true},
            {f->miCheckMtdTables, who.developer},
            {m.miRunKivReg, true},
            {m.miAXReg, SessionBusAvailable()},  // the registration serves clients of the session bus
            {m.miViewRecordHistoryForm, false},
            {m.miHelp, QFileInfo::exists(QString::fromStdString(TTreeFormMenus::HelpFile()))},
            {m.miAbout, true},
        };
        for (const auto& [item, visible] : offered) {
            SCOPED_TRACE(item->objectName().toStdString() + item->text().toStdString());
            EXPECT_EQ(item->isVisible(), visible);
            if (visible) {
                EXPECT_TRUE(item->isEnabled());
            }
        }
        // The seams replaced by recording ones, and a module "database" given: the items call them.
        std::vector<double> histories;
        m.ShowAccessRightsHistory = [&](double id) { histories.push_back(id); };
        int roles = 0;
        m.ShowUserRolesAndConsts = [&] { ++roles; };
        f->MetaTreeFrame->OnUserConfAction = [](const QString&) {};
        ComPtr<TRecordingForms> forms(new TRecordingForms);
        // The same object serves as the module and as both components; the cast picks one base, as
        // a direct conversion to IUnknown would be ambiguous.
        c->kernel->modules["database"] = ComPtr<IUnknown>(static_cast<IJobsMonitoringForm*>(forms.Get()));
        c->kernel->components["jobs_monitoring"] = ComPtr<IUnknown>(static_cast<IJobsMonitoringForm*>(forms.Get()));
        c->kernel->components["node_dependencies_replacement"] =
            ComPtr<IUnknown>(static_cast<IJobsMonitoringForm*>(forms.Get()));
        emit f->smService->aboutToShow();
        for (QAction* item :
             {m.miAccessChange, m.miShowUserConstsAndRoles, m.miManageUserConf->menuAction(), m.miNodeDiagnostic,
              m.miJobsMonitoring})
            EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        // Giving the component is not enough for this item: it also needs a developer, so the
        // plain user still does not see it.
        EXPECT_EQ(f->miReplaceDependencies->isVisible(), who.developer);
        c->kernel->components.erase("jobs_monitoring");
        c->kernel->components.erase("node_dependencies_replacement");
        // The history of a user node is its own; of any other node, of all.
        ASSERT_TRUE(c->Browser().ShowNode(kAdminNode, false));
        m.miAccessChange->trigger();
        ASSERT_TRUE(c->Browser().ShowNode(101, false));
        m.miAccessChange->trigger();
        // The administrator's node is a user node and asks for its own history; 101 is not, and -1
        // stands for the history of all users.
        EXPECT_EQ(histories, (std::vector<double>{kAdminNode, -1}));
        m.miShowUserConstsAndRoles->trigger();
        EXPECT_EQ(roles, 1);
        m.miNodeDiagnostic->trigger();
        EXPECT_EQ(forms->calls, std::vector<std::string>{"FindBadLinks 101"});
        // The session of the second login gets a client of its own, but the entry is removed here
        // so the module does not hold the test's object while the client shuts down.
        c->kernel->modules.erase("database");
    }
}

// The outside components are called by their first operation; an absent one says so.
TEST_F(TreeFormMenusKva, OutsideComponentsAreCalledOrTheirAbsenceIsShown) {
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    CatchAlerts();
    const std::pair<QAction*, const char*> items[] = {{f->Menus->miJobsMonitoring, "jobs_monitoring"},
                                                      {f->miReplaceDependencies, "node_dependencies_replacement"}};
    for (const auto& [item, name] : items) {
        SCOPED_TRACE(name);
        alerts.clear();
        // Triggered directly although "Сервис" would not offer it, so the message for a missing
        // component is reached.
        item->trigger();
        EXPECT_EQ(alerts, std::vector<std::string>{std::string("Компонент \"") + name + "\" недоступен в этой сборке"});
        ComPtr<TRecordingForms> forms(new TRecordingForms);
        c->kernel->components[name] = ComPtr<IUnknown>(static_cast<IJobsMonitoringForm*>(forms.Get()));
        alerts.clear();
        item->trigger();
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(forms->calls, std::vector<std::string>{"Execute"});
        c->kernel->components.erase(name);
    }
    // The about box is the kernel's; the registration dialog of the automation server opens.
    std::vector<std::string> shown;
    // Takes the dialog in place of running it; the class name is enough to tell which one would
    // have opened.
    f->Menus->ShowModal = [&](QDialog& d) { shown.push_back(d.metaObject()->className()); };
    f->Menus->miAXReg->trigger();
    EXPECT_EQ(shown, std::vector<std::string>{"kiv::TRegisterAutomationServerForm"});
}

// The check of the metadata system tables: asked first; request 550 with 2, 3, 4 empty at node
// 0; each reply line failed exactly when it holds "Ошибка"; an error as one "Failed: " line.
TEST_F(TreeFormMenusKva, TheSystemTablesCheckShowsEachLineAndKvaRefusesAUser) {
    auto c = Client();
    c->Browser().ShowTree();
    TTreeFormMenus& m = *c->Form()->Menus;
    std::vector<std::vector<std::string>> shown;
    // The dialog exists only during this call, so its lines are copied out as marked text.
    m.ShowModal = [&](QDialog& d) {
        auto& results = dynamic_cast<TDiagnosticsResultForm&>(d);
        EXPECT_TRUE(results.rceTree->isHidden());
        shown.push_back(ResultLines(*results.rceResults));
    };
    std::vector<QString> questions;
    bool answer = false;
    m.ConfirmYes = [&](const QString& q) {
        questions.push_back(q);
        return answer;
    };
    ComPtr<test::TRecordingSync> sync(new test::TRecordingSync);
    // Three lines that fix the rule: the capitalised word marks a failure at the beginning and in
    // brackets at the end, the lower-case word does not. The second line has tag 7, so lines are
    // not limited to one tag.
    sync->reply = TItems()
                      .Ansi(1, StringToAnsi("Ошибка: нет таблицы nodes"))
                      .Ansi(7, StringToAnsi("найдена ошибка в слове"))
                      .Ansi(1, StringToAnsi("Всё на месте (Ошибка)"))
                      .Bytes();
    ComPtr<test::TScriptedSession> scripted(new test::TScriptedSession);
    scripted->sync = ComPtr<ISyncExecutor>(sync.Get());
    // Exchanged in the running client. The check asks the kernel for its session when it runs, so
    // the window itself stays connected to the administrator's.
    c->kernel->session = ComPtr<IKivoraSession>(scripted.Get());
    m.CheckMtdTables();
    EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("Проверить и обновить системные таблицы метаданных?")});
    // The question comes before the request, and a "no" leaves nothing sent and no dialog opened.
    EXPECT_TRUE(sync->sent.empty() && shown.empty()) << "no: nothing happens";
    answer = true;
    m.CheckMtdTables();
    ASSERT_EQ(sync->sent.size(), 1u);
    EXPECT_EQ(sync->sent[0].code, 550u);
    EXPECT_EQ(sync->sent[0].nodeId, 0);
    EXPECT_EQ(sync->sent[0].body, TItems().Empty(2).Empty(3).Empty(4).Bytes());
    // Result lines are indented by 12 spaces, while titles and the closing line start at the
    // margin. Each expected string begins with the mark ResultLines puts in front.
    const std::string pad(12, ' ');
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              (std::vector<std::string>{"*Системные таблицы метаданных", "!" + pad + "Ошибка: нет таблицы nodes",
                                        " " + pad + "найдена ошибка в слове", "!" + pad + "Всё на месте (Ошибка)", "*",
                                        "*Диагностика завершена"}));

    // Against kva: the administrator's tables are sound; the user is refused.
    c->kernel->session = ComPtr<IKivoraSession>(admin_);
    shown.clear();
    m.CheckMtdTables();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_GE(shown[0].size(), 5u);
    EXPECT_EQ(shown[0].front(), "*Системные таблицы метаданных");
    EXPECT_EQ(shown[0].back(), "*Диагностика завершена");
    EXPECT_EQ(shown[0][1].rfind(" " + pad + "Системные таблицы: ", 0), 0u) << shown[0][1];
    // Skips the title at index 0 and the last two lines, which are the empty one and the closing
    // line; everything between must be free of the failure mark.
    for (size_t i = 1; i + 2 < shown[0].size(); ++i) EXPECT_EQ(shown[0][i][0], ' ') << shown[0][i];
    ComPtr<IKivoraSession> user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user);
    c->kernel->session = user;
    shown.clear();
    m.CheckMtdTables();
    ASSERT_EQ(shown.size(), 1u);
    // Title, the one failure line and the closing line; a refused request gives no separate empty
    // line.
    ASSERT_EQ(shown[0].size(), 3u);
    EXPECT_EQ(shown[0][1].rfind("!" + pad + "Failed: ", 0), 0u) << shown[0][1];
    // The length of the mark, the indent and "Failed: " alone, 1 + 12 + 8 = 21. A longer line
    // means the server's reason is shown.
    EXPECT_NE(shown[0][1].size(), 1 + pad.size() + 8) << "the refusal's text follows";
    // Puts the administrator's session back before the client ends, so the window closes with the
    // login it was opened with.
    c->kernel->session = ComPtr<IKivoraSession>(admin_);
}

// The password change: a typed old password other than the login's is refused in the client; the
// right one changes it on the server and the next login takes the new one.
TEST_F(TreeFormMenusKva, ThePasswordChangeChecksTheOldPasswordFirst) {
    ComPtr<IKivoraSession> user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user);
    auto c = std::make_unique<TClient>(user.Get(), Settings(1, true, true));
    c->Browser().ShowTree();
    TTreeFormMenus& m = *c->Form()->Menus;
    // The login name known to the process; the old password is checked for this user.
    database.user.strVal = "user";
    const std::string fresh = "новый пароль 7";
    std::string typedOld = "не тот";
    // Reads typedOld at each call, so changing the variable changes what the next trigger "types".
    m.AskPassword = [&](platform::SecretString& oldPassword, platform::SecretString& newPassword) {
        oldPassword = platform::SecretString(typedOld);
        newPassword = platform::SecretString(fresh);
        return true;
    };
    CatchAlerts();
    m.ChangePasswordTBX->trigger();
    EXPECT_EQ(alerts, std::vector<std::string>{"Введен неверный старый пароль"});
    // A login with the old password is the proof: the refusal happened before anything reached the
    // server.
    EXPECT_TRUE(Login("user", kva::test::kUserPassword)) << "unchanged on the server";
    alerts.clear();
    typedOld = kva::test::kUserPassword;
    m.ChangePasswordTBX->trigger();
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
    EXPECT_TRUE(Login("user", fresh.c_str())) << "the next login takes the new one";
    // Cancelled: nothing asked of the server.
    m.AskPassword = [](platform::SecretString&, platform::SecretString&) { return false; };
    m.ChangePasswordTBX->trigger();
    EXPECT_TRUE(alerts.empty());
    // The suite's server goes on to serve other tests that log in as "user", so the original
    // password is restored and the restoration is checked.
    ChangeUserPassword(c->kernel.Get(), StringToAnsi(kva::test::kUserPassword));
    EXPECT_TRUE(Login("user", kva::test::kUserPassword));
}

// The registration as the default client: "default-path" in the settings store, a desktop entry
// for "quorvel:" addresses and xdg-mime's association by argv; the item's check mark follows.
TEST_F(TreeFormMenusKva, RegisteringAsTheDefaultClientWritesTheEntryAndTheAssociation) {
    test::ScratchFolder scratch;
    // Settings and desktop entries go to folders of this test, so the machine's real registration
    // is not touched. The folder is declared first and therefore removed last, after the
    // environment is back.
    kivtest::ScopedEnv config("XDG_CONFIG_HOME", scratch.Folder("config")), data("XDG_DATA_HOME", scratch.Path("data"));
    auto c = Client();
    c->Browser().ShowTree();
    TMetaTreeForm* f = c->Form();
    TTreeFormMenus& m = *f->Menus;
    std::vector<QStringList> started;
    bool succeeds = true;
    // Stands between the test and xdg-mime: it notes the program with its arguments and returns an
    // empty string for success or the failure's text.
    m.StartProcess = [&](const QString& program, const QStringList& args, bool wait) {
        EXPECT_TRUE(wait);
        started.push_back(QStringList{program} + args);
        return succeeds ? QString() : QStringLiteral("xdg-mime завершился с кодом 5: нет прав на запись");
    };
    // Another path is stored first, so the check mark has something to refuse and the click
    // something to replace.
    ASSERT_TRUE(StringToRegistry(kInstallKey, "default-path", "/opt/other/kiv"));
    emit f->smService->aboutToShow();
    EXPECT_FALSE(m.miRunKivReg->isChecked()) << "another installation";
    m.miRunKivReg->trigger();
    EXPECT_EQ(StringFromRegistry(kInstallKey, "default-path"), GetModuleFileName());
    emit f->smService->aboutToShow();
    EXPECT_TRUE(m.miRunKivReg->isChecked());
    // The stored path is turned to capitals and must still count as this installation.
    ASSERT_TRUE(StringToRegistry(kInstallKey, "default-path",
                                 QString::fromStdString(GetModuleFileName()).toUpper().toStdString()));
    emit f->smService->aboutToShow();
    EXPECT_TRUE(m.miRunKivReg->isChecked()) << "letter case aside";
    // One start only: opening the menu three times compared the path without running anything.
    EXPECT_EQ(started,
              (std::vector<QStringList>{{"xdg-mime", "default", "quorvel-kiv.desktop", "x-scheme-handler/quorvel"}}));
    std::ifstream in(scratch.Path("data/applications/quorvel-kiv.desktop"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), DefaultClientDesktopEntry(GetModuleFileName()));
    CatchAlerts();
    succeeds = false;
    // The path and the entry can be written, but the association fails, and the user has to see
    // the program's own words after the client's.
    m.miRunKivReg->trigger();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Не удалось назначить клиент обработчиком ссылок quorvel: xdg-mime завершился с кодом 5: "
                         "нет прав на запись");
}

// The real start of a program tells what failed: a program that is not there, and one that ends
// with an error code and what it said on its error stream.
TEST_F(TreeFormMenusKva, AFailedProgramNamesItsExitCodeAndWhatItSaid) {
    auto c = Client();
    c->Browser().ShowTree();
    TTreeFormMenus& m = *c->Form()->Menus;
    // The error stream's text follows the exit code, with the final line break removed. The shell
    // is used because it can produce any code and message.
    EXPECT_EQ(m.StartProcess("sh", {"-c", "echo 'нет ассоциации' >&2; exit 3"}, true),
              "sh завершился с кодом 3: нет ассоциации");
    EXPECT_EQ(m.StartProcess("sh", {"-c", "exit 0"}, true), "");
    // Only the beginning is compared, since the rest is the system's wording for a program that
    // cannot be started.
    EXPECT_TRUE(m.StartProcess("/nonexistent/xdg-mime", {}, true).startsWith("/nonexistent/xdg-mime не запускается: "));
}

// A path in a desktop entry's Exec line reads back as the same single argument.
TEST(DesktopExecQuote, ReadsBackAsOneArgument) {
    // Quoting is applied twice. Inside quotes a "$" gets one backslash, and the entry's string
    // rules double that one, so "$" is written as two backslashes and "$"; a backslash itself ends
    // up as four. A space only needs the quotes, and "%" is doubled because a single one begins a
    // field code.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/kiv/kiv", "/opt/kiv/kiv"},
        {"/opt/my kiv/kiv", "\"/opt/my kiv/kiv\""},
        {"/opt/$x`y\"z\\w/kiv", "\"/opt/\\\\$x\\\\`y\\\\\"z\\\\\\\\w/kiv\""},
        {"/opt/100%/kiv", "/opt/100%%/kiv"},
    };
    for (const auto& [path, quoted] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DesktopExecQuote(path), quoted);
    }
}

// A node picker that answers one node and records how it was set up.
struct TPickedNode final : TImplements<TInterfacedObject, INodeSelector> {
    std::vector<int32_t> filter;
    // The defaults of start and forCreating are the opposite of what the test expects, 0 and
    // false, so a window that skipped Init would be caught.
    double start = -1, picked = 0;
    bool forCreating = true;
    bool Init(const std::vector<int32_t>& f, double node, bool creating) override {
        filter = f;
        start = node;
        forCreating = creating;
        return true;
    }
    // Agrees at once, so no dialog opens and the caller goes on to read the node.
    bool Execute() override { return true; }
    double NodeID() override { return picked; }
    std::string NodePath() override { return {}; }
    void GetNodeInfo(TKivNodeInfo& info) override {
        info = {};
        info.NodeID = picked;
        info.Text = "user";
        info.ImageID = 12;
    }
    std::string NodeName() override { return "user"; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return {}; }
    void SetHomeNode(double) override {}
};

// "Доступные узлы пользователя": the administrator sees the part of the tree kva gives "user" for
// the chosen types and rights; each missing filter has its alert; a second press starts afresh.
TEST_F(TreeFormMenusKva, TheAvailableNodesOfAUserAreKvasView) {
    auto c = Client();
    c->Browser().ShowTree();
    TTreeFormMenus& m = *c->Form()->Menus;
    bool shown = false;
    // The whole test of the window runs in here, while the dialog exists; shown proves afterwards
    // that it was reached.
    m.ShowModal = [&](QDialog& dialog) {
        shown = true;
        auto& f = dynamic_cast<TAvailableUserNodesForm&>(dialog);
        EXPECT_EQ(f.windowTitle(), "Просмотр доступных узлов");
        std::vector<std::string> alerts;
        f.ShowAlert = [&](const QString& text) { alerts.push_back(text.toStdString()); };
        // The permissions with a title and bits in the environment's order, none ticked; "default"
        // marks one.
        std::map<std::string, std::pair<int, TPermissionItem>> rows;
        for (size_t i = 0; i < f.Permissions().size(); ++i)
            rows[f.Permissions()[i].p_title] = {int(i), f.Permissions()[i]};
        // Three permissions are declared, but "nobits" has no bits to ask for and is left out.
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_TRUE(rows.count("Просмотр") && rows.count("Изменение"));
        EXPECT_TRUE(rows["Просмотр"].second.p_def);
        EXPECT_EQ(rows["Изменение"].second.p_bit, 30);
        EXPECT_FALSE(rows["Изменение"].second.p_def);
        ASSERT_EQ(f.PermissionsCheckListBox->count(), 2);
        for (const auto& [title, row] : rows) {
            EXPECT_EQ(f.PermissionsCheckListBox->item(row.first)->text().toStdString(), title);
            EXPECT_EQ(f.PermissionsCheckListBox->item(row.first)->checkState(), Qt::Unchecked);
        }
        // Pressed three times in this part, each time with one more filter set: no user, then no
        // node types, then no rights. The alerts are compared once, after the third press.
        f.ShowButtonClick();
        ComPtr<TPickedNode> picker(new TPickedNode);
        picker->picked = test::kUserNode;
        f.fNodeSelector = ComPtr<INodeSelector>(picker.Get());
        f.editSelUserButton->click();
        // Type 3 limits the picker to users; it starts at 0 and is not meant for placing a new
        // node.
        EXPECT_EQ(picker->filter, std::vector<int32_t>{3});
        EXPECT_EQ(picker->start, 0);
        EXPECT_FALSE(picker->forCreating);
        EXPECT_EQ(f.editSelUser->text(), "user");
        f.ShowButtonClick();
        f.grNodeTypes->RunDialog = [](TNodeTypeSelectionDialog& d) {
            // Clears the selection before ticking two rows, so the outcome does not depend on what
            // the dialog preselects.
            d.SetAll(false);
            d.ToggleRow(0);  // folders
            d.ToggleRow(1);  // tables
            return true;
        };
        f.NodetypesButton->click();
        EXPECT_EQ(f.grNodeTypes->ColumnCount(), 2);
        f.ShowButtonClick();
        EXPECT_EQ(alerts, (std::vector<std::string>{"Не задан фильтр по пользователю!",
                                                    "Не задан фильтр по типам узлов!", "Не заданы права доступа!"}));
        const auto children = [&f] {
            std::vector<double> ids;
            auto* root = dynamic_cast<TIndependedKivNode*>(f.fTreeGrid->RootNode());
            // Only the direct children of the root are collected; a missing root gives an empty
            // list and not a crash.
            for (int i = 0; root && i < root->Count(); ++i) ids.push_back(root->Child(i)->ID);
            return ids;
        };
        const auto has = [](const std::vector<double>& ids, double id) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        f.PermissionsCheckListBox->item(rows["Просмотр"].first)->setCheckState(Qt::Checked);
        // "view" is bit 0, so the mask is 1. Together with "modify", bit 30, it becomes 0x40000000
        // + 1.
        EXPECT_EQ(f.PermissionMask(), 1u);
        f.ShowButtonClick();
        const std::vector<double> viewed = children();
        EXPECT_TRUE(has(viewed, 100) && has(viewed, 300)) << testing::PrintToString(viewed);
        EXPECT_FALSE(has(viewed, 200)) << "the closed folder is unknown to the user";
        EXPECT_FALSE(has(viewed, 1) || has(viewed, 400)) << "other types are left out";
        f.PermissionsCheckListBox->item(rows["Изменение"].first)->setCheckState(Qt::Checked);
        EXPECT_EQ(f.PermissionMask(), 0x40000001u);
        f.ShowButtonClick();
        const std::vector<double> modifiable = children();
        EXPECT_TRUE(has(modifiable, 100)) << testing::PrintToString(modifiable);
        // 300 was in the first answer and is missing now, so the second press replaced the tree
        // and did not add to it.
        EXPECT_FALSE(has(modifiable, 300)) << "read-only for the user";
        EXPECT_TRUE(f.fTreeGrid->RootNode()->Expanded());
    };
    m.miAvailableNodes->trigger();
    EXPECT_TRUE(shown);
}

// Node contents of the test's choosing, the rest as the session has them.
struct TChosenContents final : kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
    std::map<double, std::vector<uint8_t>> contents;
    bool GetContent(double nodeId, int64_t&, std::vector<uint8_t>& bytes, IError** error, uint32_t&) noexcept override {
        *error = nullptr;
        // A node without an entry reads as empty content and still counts as a success, so nodes
        // the test does not care about cause no error lines.
        auto found = contents.find(nodeId);
        bytes = found == contents.end() ? std::vector<uint8_t>{} : found->second;
        return true;
    }
};

// The data sources of finds, as the module "database" would give them.
struct TSourcesOfFinds final : TImplements<TInterfacedObject, IFilterNodeEntryExtractor> {
    double node = 0, database = 0;
    TFilterNodeEntries entries;
    std::vector<double> asked;
    bool ExtractEntries(double nodeId, double& db, TFilterNodeEntries& out) override {
        // Every request is noted, and the outputs are filled whichever node is asked about; only
        // the return value tells that the entries belong to the chosen find.
        asked.push_back(nodeId);
        db = database;
        out = entries;
        return nodeId == node;
    }
};

// "Диагностика метаданных": no test, the not-found texts, a form's linked sources, a find whose
// sources lie in another database (531 against kva); each run appends; the results saved as RTF
// whatever the extension; the size kept in the tree's configuration.
TEST_F(TreeFormMenusKva, TheMetadataDiagnosticsAppendTheirFindings) {
    auto c = Client();
    c->Browser().ShowTree();
    TTreeFormMenus& m = *c->Form()->Menus;
    c->kernel->components["metabase"] = c->module->GetComponent("metabase");
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(c->kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    // Type 19 is the find declared in the suite's ini. Its id is given by the server, so the
    // expected texts are built from it.
    const double find = tree->CreateNode(100, 19, "Поиск заказов", nullptr);
    TKivNodeInfo form;
    // Read from kva so that the expected caption of node 102 is the demo's own name and not a copy
    // kept here.
    ASSERT_TRUE(tree->GetNodeInfo(102, form, 0));
    test::ScratchFolder scratch;
    const std::string pad(12, ' ');
    int opened = 0;
    m.ShowModal = [&](QDialog& dialog) {
        auto& f = dynamic_cast<TMetadataDiagnosticForm&>(dialog);
        // The menu item is used twice, each time with a new dialog. The second one only has to
        // come up in the size the first was left with.
        if (++opened == 2) {
            EXPECT_EQ(f.size(), QSize(600, 500)) << "the size kept last time";
            return;
        }
        std::vector<std::string> alerts;
        f.ShowAlert = [&](const QString& text) { alerts.push_back(text.toStdString()); };
        for (QCheckBox* box : {f.cbFindLink, f.cbFindVirtualRootFinds, f.cbFindIncompatibleDB}) {
            EXPECT_TRUE(box->isChecked());
            box->setChecked(false);
        }
        // All three tests were just switched off, so the click may bring only the alert and must
        // leave the results empty.
        f.btnStartTest->click();
        EXPECT_EQ(alerts, std::vector<std::string>{"Нет выбранных тестов!"});
        EXPECT_TRUE(f.rceResults->toPlainText().isEmpty());
        const auto choose = [&f](std::vector<int32_t> ids) {
            // Ticks rows by their type id and not by position, so the order of the list does not
            // matter. ids is captured by value because the dialog hook is kept after choose
            // returns.
            f.grNodeTypes->RunDialog = [ids](TNodeTypeSelectionDialog& d) {
                d.SetAll(false);
                for (size_t row = 0; row < d.Items().size(); ++row)
                    if (std::find(ids.begin(), ids.end(), d.Items()[row].Id) != ids.end()) d.ToggleRow(int(row));
                return true;
            };
            f.grNodeTypes->Choose();
        };
        // Folders only: two not-found texts; without the module "database" the third says nothing.
        choose({0});
        f.cbFindLink->setChecked(true);
        f.cbFindVirtualRootFinds->setChecked(true);
        f.cbFindIncompatibleDB->setChecked(true);
        // With folders alone selected, two of the tests report that their node types are missing.
        // The third depends on the module "database" and leaves no title either.
        f.btnStartTest->click();
        const std::string linksTitle =
            "*Диагностика узлов на наличие связей \"связанное\", \"элементы\", \"владелец связанного\", "
            "\"владелец элементов\"";
        const std::vector<std::string> firstRun = {
            linksTitle,
            " " + pad +
                "Данный тест обрабатывает узлы \"Форма\", \"Отчет\" и \"Модуль данных языка\", но среди выбранных "
                "типов "
                "узлов таких не найдено",
            "*Поиск не расширенных поисков с корневой виртуальной таблицей",
            " " + pad + "Данный тест обрабатывает узлы \"Поиск\", но среди выбранных типов узлов таких не найдено",
            "*Диагностика завершена"};
        EXPECT_EQ(ResultLines(*f.rceResults), firstRun);

        // A form with a linked source and one without a link; a find of another database's tables.
        ComPtr<TChosenContents> contents(new TChosenContents);
        // Two sources in one nested block: 7 "Clients" with link value 2 and 8 "Plain" with 0.
        // Only the first may be reported, as "Связанное".
        contents->contents[102] =
            TItems()
                .Int(5, 1)
                .Empty(152)
                .Nested(202, TItems().Int(1, 7).Ansi(7, "Clients").Int(21, 2).Int(1, 8).Ansi(7, "Plain").Int(21, 0))
                .Bytes();
        f.f_nodesStorage = ComPtr<INodesStorage>(contents.Get());
        ComPtr<TSourcesOfFinds> sources(new TSourcesOfFinds);
        sources->node = find;
        // The find claims database 999, while the tables 101 and 107 lie elsewhere, so both of its
        // entries, 1 and 2, count as incompatible.
        sources->database = 999;
        sources->entries = {{1, 101}, {2, 107}};
        c->kernel->components["database"] = ComPtr<IUnknown>(static_cast<IFilterNodeEntryExtractor*>(sources.Get()));
        choose({11, 19});
        f.cbFindVirtualRootFinds->setChecked(false);
        f.btnStartTest->click();
        // Removed as soon as the run is over, because the sources object is local to this call.
        c->kernel->components.erase("database");
        // Starts from the first run's lines: the second run has to be written below them, not in
        // their place.
        std::vector<std::string> expected = firstRun;
        const std::string findCaption = "\"Поиск заказов\" [" + std::to_string(int64_t(find)) + "]";
        for (const std::string& line :
             {linksTitle, "*" + pad + "\"" + form.Text + "\" [102]",
              " " + pad + "Источник: \"Clients\"[7]; вид связи: \"Связанное\"",
              std::string("*Поиск несовместимых подключений в поисках и запросах"),
              "!" + pad + findCaption + " содержит несовместимые подключения в следующих источниках:",
              " " + pad + "ID: 1", " " + pad + "ID: 2", std::string("*Диагностика завершена")})
            expected.push_back(line);
        EXPECT_EQ(ResultLines(*f.rceResults), expected);
        EXPECT_NE(std::find(sources->asked.begin(), sources->asked.end(), find), sources->asked.end());

        // Saved as rich text, with the ".doc" the user chose.
        const std::string file = scratch.Path("CheckLog.doc");
        f.AskSaveFile = [&] { return QString::fromStdString(file); };
        f.btnSaveToFile->click();
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string rtf = text.str();
        // The header decides that it is RTF; the ".doc" in the name changes nothing about the
        // format.
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
        EXPECT_NE(rtf.find("MS Sans Serif"), std::string::npos);
        EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos) << "the failure's red";
        // "Диагностика завершена" in Unicode escapes.
        EXPECT_NE(rtf.find("\\b \\u1044?\\u1080?\\u1072?"), std::string::npos);
        EXPECT_NE(rtf.find("Clients"), std::string::npos);
        // Still only the alert about missing tests, so neither the runs nor the saving complained.
        EXPECT_TRUE(alerts.size() == 1);
        // The last act on the first dialog; this size is expected by the second opening and, as
        // tags 1 and 2, in the stored topic.
        f.resize(600, 500);
    };
    m.miMetadataDiagnostics->trigger();
    m.miMetadataDiagnostics->trigger();
    c->kernel->components.erase("metabase");
    EXPECT_EQ(opened, 2);
    // The client must end before the topic is read, because StoredTopic insists that no loaded
    // configuration is left in the process.
    c.reset();
    EXPECT_EQ(StoredTopic(kMetadataDiagnosticTopic), TItems().Int(1, 600).Int(2, 500).Bytes());
}

}  // namespace
}  // namespace kiv
