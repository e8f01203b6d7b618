// The run-time metadata tree control in a test form against kva's demo tree: made by the factory
// from its stored form, it shows the root and the node types it names, launches a node by double
// click through the module of the node's type (or the type's command 119), not at all with
// "DontLaunch", and runs the form's script events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "FormHostDouble.h"
#include "ParameterManagerDouble.h"
#include "kiv/tree/components/FormComponents.h"
#include "kiv/tree/components/MetatreeControl.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TArgumentsDouble;

constexpr int32_t kTableType = 12, kFormType = 11, kReportType = 15;

// The metabase module as the control's factory reaches it: the node service and the interface
// record.
class TMetabase : public TImplements<test::TManipulator, IIntfRecProvider> {
public:
    TMetabase(TRequestExecutor* executor, TIntfRec* rec) : TImplements(executor, rec), rec_(rec) {}
    PIntfRec GetIntfRecPointer() override { return rec_; }

private:
    TIntfRec* rec_;
};

// The module of the table type: each launch noted.
class TLauncher : public TImplements<TInterfacedObject, IObjectLauncher> {
public:
    void LaunchObject(const std::string& text, IUnknown* parameters, double nodeId, int32_t, int32_t, int32_t,
                      int32_t) override {
        launched.push_back(text + "#" + std::to_string(static_cast<int>(nodeId)));
        launchedWith = parameters;
    }
    void LaunchStoredObject(const std::string& caption, TTaggedReader&, int32_t, IUnknown* parameters,
                            double nodeId) override {
        launched.push_back("stored " + caption + "#" + std::to_string(static_cast<int>(nodeId)));
        launchedWith = parameters;
    }
    std::vector<std::string> launched;
    IUnknown* launchedWith = nullptr;
};

// A form window that runs its controls' script events by noting them and holds a datamodel.
class TWidgetForm : public QWidget, public IObjectUnknownAnchor, public IScriptExecutor, public IDatamodelHolder {
public:
    IUnknown* ObjectIUnknown() override { return static_cast<IScriptExecutor*>(this); }
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IScriptExecutor::IID || iid == IUnknown::IID) {
            *out = static_cast<IScriptExecutor*>(this);
            return S_OK;
        }
        if (iid == IDatamodelHolder::IID) {
            *out = static_cast<IDatamodelHolder*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void ExecuteEvent(TScriptEvent& event, const TJavaScriptVars&) override {
        events.push_back(event.name + ":" + event.source);
        // What a script reads of the control at that moment: its selected node's id.
        QObject* node = event.sender->property("__SelectedNode").value<QObject*>();
        selectedIds.push_back(node ? node->property("ID").toDouble() : -1);
    }
    IUnknown* GetDatamodel() override { return static_cast<IDatamodelHolder*>(this); }
    std::vector<std::string> events;
    std::vector<double> selectedIds;
};

class MetatreeControlKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    static void SetUpTestSuite() {
        testing::App();  // before the fixture's form window
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        session_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
    }
    static void TearDownTestSuite() {
        if (session_) {
            session_->Close();
            session_->Release();
        }
        delete kva_;
        delete log_;
    }
    void SetUp() override {
        ASSERT_TRUE(session_);
        testing::App();
        for (int32_t id : {0, 2, kFormType, kTableType, kReportType}) types.Add()->Id = id;
        // The report type's launch is its command 119 of the module "reports".
        TNodeAction* run = types.GetByID(kReportType)->Actions->Add();
        run->Command = 119;
        run->Module = "reports";
        TCommand* command = commands.Add();
        command->ID = 119;
        executor = std::make_unique<TRequestExecutor>(session_, nullptr);
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        metabase = ComPtr<TMetabase>(new TMetabase(executor.get(), &rec));
        kernel->session = ComPtr<IKivoraSession>(session_);
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(metabase.Get()));
        kernel->modules["tables"] = ComPtr<IUnknown>(static_cast<IObjectLauncher*>(launcher.Get()));
        kernel->modules["reports"] = ComPtr<IUnknown>(static_cast<INodeAction*>(reports.Get()));
        const std::string folder = log_->Dir() + "metatree-ini";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/tables.ini") << "[module]\nname = tables\n[node_type]\nname = table\nid = 12\n";
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder);
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
        factory = ComPtr<TMetatreeClassFactory>(
            new TMetatreeClassFactory(kernel.Get(), static_cast<ITreeManipulator*>(metabase.Get())));
        form.resize(600, 450);
        form.show();
    }
    void TearDown() override { control.reset(); }

    // The control of the stored form, placed on the form.
    void Make(const TMetatreeStoredForm& stored, QWidget* parent = nullptr) {
        TMemoryTaggedWriter w;
        stored.Store(w);
        TMemoryTaggedReader r(w.ToByteArray());
        TCreationEnv env;
        env.header.type_id = kMetatreeControlType;
        env.header.id = 4;
        env.header.bounds = {0, 0, 580, 430};
        env.reader = &r;
        env.parent = parent ? parent : &form;
        control.reset(static_cast<TRtMetatree*>(factory->LoadRuntimeControl(env)));
        control->show();
        QCoreApplication::processEvents();
    }
    TKivNode* Child(double id) const {
        TKivNode* root = control->GetRootNode();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Child(i)->ID == id) return root->Child(i);
        return nullptr;
    }
    std::vector<double> Children() const {
        std::vector<double> ids;
        for (int i = 0; i < control->GetRootNode()->Count(); ++i) ids.push_back(control->GetRootNode()->Child(i)->ID);
        return ids;
    }
    // Selects the node and double-clicks its row.
    void DoubleClick(double id) {
        ASSERT_TRUE(control->ShowNode(id, false));
        TSmartTreeGrid* grid = control->TreeGrid();
        TKivNode* node = control->GetCurrentNode();
        ASSERT_TRUE(node);
        const int row = grid->Tree().RowOfLine(grid->Tree().Lines().LineOf(node));
        const QPoint at = grid->CellRect(grid->GetTreeCol(), row).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    ComPtr<TMetabase> metabase;
    ComPtr<TLauncher> launcher{new TLauncher};
    ComPtr<test::TNodeActionRecorder> reports{new test::TNodeActionRecorder};
    ComPtr<TMetatreeClassFactory> factory;
    TWidgetForm form;
    std::unique_ptr<TRtMetatree> control;
};

TEST_F(MetatreeControlKva, ShowsTheRootAndTheNodeTypesItNames) {
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.nodeFilter = {kTableType, kReportType};
    Make(stored);
    ASSERT_TRUE(control->GetRootNode());
    EXPECT_EQ(control->GetRootNode()->ID, 100);
    EXPECT_EQ(control->GetRootNodeID(), 100);
    EXPECT_EQ(control->Type(), 17);
    const std::vector<double> shown = Children();
    EXPECT_NE(std::find(shown.begin(), shown.end(), 101), shown.end()) << "the table";
    EXPECT_NE(std::find(shown.begin(), shown.end(), 103), shown.end()) << "the report";
    EXPECT_EQ(std::find(shown.begin(), shown.end(), 102), shown.end()) << "no form";
    EXPECT_EQ(control->parent(), &form);

    // changeRootNode: a zero only of type code 1, 2 or 4 goes to the whole tree.
    TArgumentsDouble text({TArgumentsDouble::Text("0")});
    ASSERT_TRUE(CallScriptMethod(control.get(), "changeRootNode", &text));
    EXPECT_EQ(control->GetRootNode()->ID, 100) << "a zero of another type changes nothing";
    TArgumentsDouble none;
    ASSERT_TRUE(CallScriptMethod(control.get(), "changeRootNode", &none));
    EXPECT_EQ(control->GetRootNode()->ID, 100);
    TArgumentsDouble zero({TArgumentsDouble::Integer(0)});
    ASSERT_TRUE(CallScriptMethod(control.get(), "ChangeRootNode", &zero));
    EXPECT_EQ(control->GetRootNode()->ID, 0) << "the whole tree";
}

// Double click launches a table through its module, a report through its command 119; the
// selection runs onSelectNode with the node, the double click onDoubleClick.
TEST_F(MetatreeControlKva, DoubleClickLaunchesThroughTheModuleOfTheNodesType) {
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.onSelectNode = "selected()";
    stored.onDoubleClick = "clicked()";
    Make(stored);
    ASSERT_TRUE(Child(101) && Child(103));
    DoubleClick(101);
    EXPECT_EQ(launcher->launched, std::vector<std::string>{"Таблица заказов#101"});
    ASSERT_GE(form.events.size(), 2u);
    EXPECT_EQ(form.events.back(), "onDoubleClick:clicked()");
    EXPECT_NE(std::find(form.events.begin(), form.events.end(), "onSelectNode:selected()"), form.events.end());
    EXPECT_EQ(form.selectedIds.back(), 101) << "the script reads the selected node";

    DoubleClick(103);
    ASSERT_EQ(reports->calls.size(), 1u) << "the report type has no module section: its command 119";
    EXPECT_EQ(reports->calls[0].command, 119);
    EXPECT_EQ(reports->calls[0].descriptor.NodeID, 103);
    EXPECT_EQ(launcher->launched.size(), 1u);

    // The script method selects by id.
    TArgumentsDouble id({TArgumentsDouble::Number(101)});
    ASSERT_TRUE(CallScriptMethod(control.get(), "selectNodeByID", &id));
    ASSERT_TRUE(control->GetCurrentNode());
    EXPECT_EQ(control->GetCurrentNode()->ID, 101);
}

// The parameter manager's synchronisation object reads tag 52 when the control loads, binds to the
// form's datamodel once the form is loaded and fills the parameters a launch hands to the module.
TEST_F(MetatreeControlKva, TheParameterManagersSynchronisationGoesWithTheLaunch) {
    test::TCalls calls;
    ComPtr<test::TParameterManager> manager{new test::TParameterManager(calls)};
    kernel->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(manager.Get()));
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.syncItems = {{'a', 'b'}};
    Make(stored);
    EXPECT_EQ(calls, (test::TCalls{"CreateDatasourcesSync", "LoadSync 52 ab"}));
    ASSERT_TRUE(manager->lastSync);
    EXPECT_EQ(manager->lastSync->settings, "ab");
    control->Loaded();
    EXPECT_EQ(calls.back(), "sync bound");
    calls.clear();
    DoubleClick(101);
    EXPECT_EQ(calls, (test::TCalls{"CreateParameters", "TakeSync of the launcher"}));
    ASSERT_TRUE(manager->lastParameters);
    EXPECT_EQ(launcher->launchedWith, static_cast<IUnknown*>(manager->lastParameters.Get()));

    // A form without tag 52 makes no synchronisation object: nothing to bind, none taken.
    calls.clear();
    Make(TMetatreeStoredForm{});
    control->Loaded();
    EXPECT_EQ(calls, test::TCalls{});
    kernel->components.erase("parameter_manager");
}

TEST_F(MetatreeControlKva, DontLaunchAndTheTypeFilterStopTheLaunch) {
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.launchNodes = false;
    Make(stored);
    DoubleClick(101);
    EXPECT_TRUE(launcher->launched.empty()) << "DontLaunch";

    TMetatreeStoredForm filtered;
    filtered.rootNode = 100;
    filtered.nodeFilter = {kReportType};
    Make(filtered);
    ASSERT_TRUE(control->ShowNode(103, false));
    EXPECT_TRUE(control->SelectedNodeObject()) << "a node of an allowed type";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(control->TreeGrid(), &enter);
    EXPECT_EQ(reports->calls.size(), 1u) << "Enter launches too";
    EXPECT_TRUE(launcher->launched.empty());
}

// The context menu and dropping serve only the allowed node types; F2 renames nothing; Ctrl with
// Up or Down is the frame's move command, without Ctrl the grid's own navigation.
TEST_F(MetatreeControlKva, ContextMenuAndDropOnlyWhereAllowed) {
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.contextMenu = {true, {kReportType}};
    Make(stored);
    TSmartTreeGrid* grid = control->TreeGrid();
    auto menuAt = [&](double id) {
        EXPECT_TRUE(control->ShowNode(id, false));
        const int row = grid->Tree().RowOfLine(grid->Tree().Lines().LineOf(control->GetCurrentNode()));
        const QPoint at = grid->CellRect(grid->GetTreeCol(), row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QMenu* menu = control->GetMainPopupMenu();
        const bool shown = menu && menu->isVisible();
        if (menu) menu->hide();
        return shown;
    };
    EXPECT_FALSE(menuAt(101)) << "a table: no menu";
    EXPECT_TRUE(menuAt(103)) << "a report: the frame's menu";

    auto dropAccepted = [&] {
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/tmp/x.pex")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(grid->viewport(), &enter);
        return enter.isAccepted();
    };
    EXPECT_FALSE(dropAccepted()) << "dragging is not allowed";
    EXPECT_FALSE(grid->AllowDrag());
    stored.dragDrop = {true, {kTableType}};
    Make(stored);
    grid = control->TreeGrid();
    EXPECT_TRUE(dropAccepted());
    ASSERT_TRUE(control->ShowNode(101, false));
    EXPECT_TRUE(control->TreeGrid()->AllowDrag()) << "a table may be dragged";
    ASSERT_TRUE(control->ShowNode(103, false));
    EXPECT_FALSE(control->TreeGrid()->AllowDrag());

    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(control->TreeGrid(), &f2);
    EXPECT_FALSE(control->TreeGrid()->EditorMode()) << "F2 is consumed";
    ASSERT_TRUE(control->ShowNode(101, false));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(control->TreeGrid(), &down);
    ASSERT_TRUE(control->GetCurrentNode());
    EXPECT_EQ(control->GetCurrentNode()->ID, 102) << "the grid moves to the next row";
}

// In a modal dialog a launch sets the dialog's result, which closes it.
TEST_F(MetatreeControlKva, ALaunchInAModalDialogSetsItsResult) {
    QDialog dialog;
    dialog.resize(600, 450);
    dialog.setModal(true);
    dialog.show();
    TMetatreeStoredForm stored;
    stored.rootNode = 100;
    stored.modalResult = 1;
    Make(stored, &dialog);
    DoubleClick(101);
    EXPECT_EQ(launcher->launched.size(), 1u);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());

    // refresh climbs to the root's child that holds the selection and reloads it.
    dialog.show();
    ASSERT_TRUE(control->ShowNode(107, false));
    TArgumentsDouble none;
    EXPECT_TRUE(CallScriptMethod(control.get(), "refresh", &none));
    ASSERT_TRUE(control->ShowNode(107, false)) << "the subtree is there after the refresh";
    control.reset();
}

}  // namespace
}  // namespace kiv
