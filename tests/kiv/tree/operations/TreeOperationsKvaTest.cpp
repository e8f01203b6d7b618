// The tree frame's editing operations against kva's demo tree through the real network library,
// logged in as the demo's administrator: new folders and their names, copies on the server with
// and without children, cut and paste as a move, delete into the trash with the first-level
// question, placing before and after, links, the menu after a drop, the whole-node block read
// from one place and re-created in another with its references checked here, and what the tree
// does when kva refuses.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QThread>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/NullSessionOperations.h"
#include "../../../support/RecordingImageManager.h"
#include "../../KvaSession.h"
#include "../../NodeDoubles.h"
#include "../../TreeFrameDoubles.h"
#include "../HistoryFrameDoubles.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/dialogs/CreateNodeDialog.h"
#include "kiv/tree/clipboard/NodeClipboard.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/operations/TreeOperations.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// Node types, both entered as leaves by SetUp. They are not node ids: the 12 that the refusal test
// deletes is a node that merely has the same number as kTable.
constexpr int32_t kForm = 11, kTable = 12;

// The real asynchronous executor, its body noted, that answers "running" for a number of polls
// after the real request is over: a copy that outlasts the client's wait.
class TSlowAsync : public TImplements<TInterfacedObject, IAsyncExecutor> {
public:
    // The list belongs to the session that made this executor and is held here by reference, so
    // the session has to be alive whenever Start is called.
    TSlowAsync(ComPtr<IAsyncExecutor> real, int runningPolls, std::vector<test::TSentRequest>& sent)
        : real_(std::move(real)), polls_(runningPolls), sent_(sent) {}
    // The request is noted before the real executor gets it, so a test finds the header and body
    // in the list whatever comes of the request.
    void Start(const TRequestHeader& h, const void* p, int32_t n) noexcept override {
        sent_.push_back(test::Sent(h, p, size_t(n)));
        real_->Start(h, p, n);
    }
    // The first polls_ calls answer 1, running, without asking the real executor. Later calls wait
    // for the real one, up to 100 rounds of 100 ms, about 10 seconds. The wait keeps poll counts
    // exact: the test replaces the client's Sleep with one that returns at once, so without it the
    // fifth poll could still find the real request running and the count would depend on the speed
    // of the machine.
    int32_t GetState() noexcept override {
        if (polls_ > 0) {
            --polls_;
            return 1;
        }
        int32_t state = real_->GetState();
        for (int i = 0; i < 100 && state == 1; ++i) {
            real_->Wait(100);
            state = real_->GetState();
        }
        return state;
    }
    void Cancel(const char* r) noexcept override { real_->Cancel(r); }
    void GetProgress(char* t, int32_t s, int32_t& p) noexcept override { real_->GetProgress(t, s, p); }
    void GetResult(IUnknown** r, IError** e) noexcept override { real_->GetResult(r, e); }
    void GetServerRequestState(std::vector<uint8_t>& b, int32_t d) noexcept override {
        real_->GetServerRequestState(b, d);
    }
    void MarkSynchronous() noexcept override { real_->MarkSynchronous(); }
    void GetResultInfo(std::vector<uint8_t>& i) noexcept override { real_->GetResultInfo(i); }
    void SetOptions(int32_t o) noexcept override { real_->SetOptions(o); }
    bool SendChunk(const void* d, int32_t s) noexcept override { return real_->SendChunk(d, s); }
    bool NeedsChunk() noexcept override { return real_->NeedsChunk(); }
    void WaitChunkRequest(IInputStream** c) noexcept override { real_->WaitChunkRequest(c); }
    void SetChunkContainer(IChunkContainer* c) noexcept override { real_->SetChunkContainer(c); }
    int32_t Wait(int32_t ms) noexcept override { return real_->Wait(ms); }
    void SetContext(const TExecutorContext* c) noexcept override { real_->SetContext(c); }
    void SetNote(const std::string& n) noexcept override { real_->SetNote(n); }
    bool GetStateInfo(TRequestStateInfo& i) noexcept override { return real_->GetStateInfo(i); }
    bool GetResultBytes(std::vector<uint8_t>& b, IError** e) noexcept override { return real_->GetResultBytes(b, e); }

private:
    ComPtr<IAsyncExecutor> real_;
    int polls_;
    std::vector<test::TSentRequest>& sent_;
};

// The real session whose asynchronous executors are slow ones.
class TSlowSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // The session that does the work. It has to be set before the first call, since the methods
    // below use it unchecked. The base class fills in the rest of the interface, so a test that
    // needs another session operation must have it forwarded here too.
    ComPtr<IKivoraSession> real;
    // Read when an executor is created, not while it runs: changing it affects the next
    // asynchronous request and leaves those already made alone.
    int runningPolls = 0;
    // Holds asynchronous requests only. Synchronous executors are handed out unwrapped, so listing
    // children between two copies does not have to shift the indexes that a test relies on.
    std::vector<test::TSentRequest> sent;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { real->CreateSyncExecutor(out); }
    // Wraps a new real executor in a slow one. The AddRef gives the caller its own reference to
    // the wrapper, while the wrapper keeps the real executor alive through its ComPtr.
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override {
        ComPtr<IAsyncExecutor> inner;
        real->CreateAsyncExecutor(inner.Put());
        *out = new TSlowAsync(inner, runningPolls, sent);
        (*out)->AddRef();
    }
    void GetConnection(IConnection** out) noexcept override { real->GetConnection(out); }
    void GetNodesStorage(INodesStorage** out) noexcept override { real->GetNodesStorage(out); }
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t* value) noexcept override {
        real->GetLoginInfo(id, name, size, value);
    }
};

// One kva and one session of the administrator for the suite.
class TreeOperationsKva : public test::KvaSuite {
protected:
    // The base suite goes first because the login needs a running kva. Detach moves the login's
    // reference into the raw static pointer, and TearDownTestSuite gives it back with Release.
    // Nodes that one test makes stay in kva for the next ones, which is why each test works in a
    // folder with a name of its own.
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        session_ = Login("admin", kva::test::kAdminPassword).Detach();
        ASSERT_TRUE(session_);
    }
    // The session is closed and released while kva is still up, then the base suite is taken down.
    // The check covers a login that failed and left the pointer null.
    static void TearDownTestSuite() {
        if (session_) {
            session_->Close();
            session_->Release();
            session_ = nullptr;
        }
        KvaSuite::TearDownTestSuite();
    }

    // Builds the client side anew for each test: the executor on the shared session, the record
    // with its lists, the kernel's modules, the frame and last the operations. The order matters,
    // since the record points into the fixture's members, the frame is initialised from the record
    // and the kernel, and the operations work on the finished frame.
    void SetUp() override {
        ASSERT_TRUE(session_);
        // The Qt application has to exist before the clipboard or a widget is touched.
        kiv::testing::App();
        // The clipboard outlives a test, so a node that an earlier one cut or copied would
        // otherwise still be on offer here and enable Paste.
        QGuiApplication::clipboard()->clear();
        server.name.strVal = "127.0.0.1";
        server.low_speed.int_val = 0;
        executor = std::make_unique<TRequestExecutor>(session_, nullptr);
        // Types 0, 1 and 2 may hold children, the other three are leaves.
        for (auto [id, leaf] :
             {std::pair{0, false}, {1, false}, {2, false}, {10, true}, {kForm, true}, {kTable, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
        }
        // Constructors are referred to by their place in this list, counted from 1: 1 is "Папка",
        // 2 is "Ярлык", 3 is "Форма". The page below and the dialog test use these numbers, so
        // adding one in the middle changes what they mean.
        for (auto [type, title] : {std::pair{0, "Папка"}, {2, "Ярлык"}, {kForm, "Форма"}}) {
            TNodeConstructor* c = constructors.Add();
            c->NodeType = type;
            c->Title = title;
        }
        pages.Add("Общие")->Constructors = {1, 2, 3};
        rec.ImagePainter = images;
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        rec.Constructors = &constructors;
        rec.ConstrPages = &pages;
        manipulator = ComPtr<test::TManipulator>(new test::TManipulator(executor.get(), &rec));
        // The frame looks for its node service under this name during Init, so the manipulator has
        // to be registered before that call and may only be replaced after it.
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
        kernel->modules["testmod"] = ComPtr<IUnknown>(static_cast<INodeAction*>(actions.Get()));
        kernel->session = ComPtr<IKivoraSession>(session_);
        frame = std::make_unique<TMetaTreeFrame>();
        frame->resize(600, 450);
        frame->Init(kernel.Get(), &rec, 0, {});
        // The frame holds its node service from now on; the module's node commands are recorded.
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<INodeAction*>(actions.Get()));
        frame->show();
        ops = std::make_unique<TTreeOperations>(*frame);
        // Closes the loop the tests drive: WMCommand on the frame raises OnTreeOperation, which
        // runs the command in ops, and ops works back on the frame's current node.
        frame->OnTreeOperation = [this](int command) { ops->Execute(command); };
        frame->OnCanPaste = [this](TKivNode* node, bool withChildren) { return ops->CanPaste(node, withChildren); };
        // The two questions have different answers on purpose. This one returns the test's answer,
        // while ConfirmDelete agrees every time, so answer = false lets a delete get past its
        // first question and stop at the second. Both texts go into one list, in the order asked.
        ops->ConfirmYes = [this](const QString& text) {
            questions << text;
            return answer;
        };
        ops->ConfirmDelete = [this](const QString& text) {
            questions << text;
            return true;
        };
        // Message boxes are replaced by a list, as a real one would wait for a click and hang the
        // test.
        ops->ShowError = [this](const QString& text) { errors << text; };
        ops->SetBusy = [](bool) {};
    }
    // The operations hold a reference to the frame, so they go first.
    void TearDown() override {
        ops.reset();
        frame.reset();
    }

    // Makes the node straight through the manipulator, past the frame and its operations. It is
    // for preparing data, and the tree shows the node once it is loaded or looked up. Returns the
    // new node's id.
    double Add(double parent, const std::string& name, int32_t type = 0) {
        return manipulator->CreateNode(parent, type, name, nullptr);
    }
    // The names of a node's children as kva lists them now.
    std::vector<std::string> Names(double id) {
        TKivNode node;
        node.IntfRec = &rec;
        node.ID = id;
        node.ReloadChildren(false);
        std::vector<std::string> names;
        for (int i = 0; i < node.Count(); ++i) names.push_back(node.Child(i)->Text);
        return names;
    }
    // Same listing and same order as Names, so Ids(x)[i] belongs to Names(x)[i] as long as nothing
    // changes in between.
    std::vector<double> Ids(double id) {
        TKivNode node;
        node.IntfRec = &rec;
        node.ID = id;
        node.ReloadChildren(false);
        std::vector<double> ids;
        for (int i = 0; i < node.Count(); ++i) ids.push_back(node.Child(i)->ID);
        return ids;
    }
    // Tree commands act on the current node, so a test calls this before each command to choose
    // its source or target. A failed lookup is reported but does not stop the test, and the result
    // is then whatever node is current.
    TKivNode* Show(double id) {
        EXPECT_TRUE(frame->ShowNode(id, false)) << id;
        return frame->GetCurrentNode();
    }
    // -1 stands for no current node, because 0 is the id of the root. A comparison with an
    // expected id then simply fails instead of following a null pointer.
    double Current() const { return frame->GetCurrentNode() ? frame->GetCurrentNode()->ID : -1; }
    // A fresh folder under "Проекты" for one test.
    double Folder(const std::string& name) { return Add(100, name); }

    // The suite owns this one reference. The fixture's executor and kernel borrow the session and
    // must not close it, since the next test uses it again.
    static inline IKivoraSession* session_ = nullptr;

    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    TNodeTypeList types;
    TCommandList commands;
    TNodeConstructorList constructors;
    TConstrPageList pages;
    TIntfRec rec;
    std::unique_ptr<TRequestExecutor> executor;
    ComPtr<test::TManipulator> manipulator;
    ComPtr<test::TNodeActionRecorder> actions{new test::TNodeActionRecorder};
    ComPtr<test::TKernel> kernel{new test::TKernel};
    std::unique_ptr<TMetaTreeFrame> frame;
    std::unique_ptr<TTreeOperations> ops;
    // Filled by the handlers set in SetUp. They keep growing within a test, so one that counts the
    // questions of a second command clears the list first.
    QStringList questions, errors;
    bool answer = true;
};

TEST_F(TreeOperationsKva, NewFoldersTakeTheNextFreeNameAndStartEditing) {
    const double parent = Folder("Для новых папок");
    // The name is edited in place, where the keyboard is.
    frame->activateWindow();
    // Activation comes from the window system and may take a few rounds of the event loop. The
    // wait ends after 5 seconds, and the test goes on even if the window never became active.
    QElapsedTimer clock;
    clock.start();
    while (!frame->isActiveWindow() && clock.elapsed() < 5000) QCoreApplication::processEvents();
    Show(parent);
    frame->WMCommand(tree_cmd::NewFolder);
    EXPECT_TRUE(frame->TreeGrid()->EditorMode());
    // Ends the editing that the command started, leaving the proposed name in place, so that the
    // node's text can be read and the next command does not meet an open editor.
    frame->TreeGrid()->SetEditorMode(false);
    EXPECT_EQ(frame->GetCurrentNode()->Text, "Новая папка");
    // The new folder became the current node, so the parent is chosen again. Without this the
    // second folder would be made inside the first and there would be no name to avoid.
    Show(parent);
    frame->WMCommand(tree_cmd::NewFolder);
    frame->TreeGrid()->SetEditorMode(false);
    EXPECT_EQ(frame->GetCurrentNode()->Text, "Новая папка (2)");
    EXPECT_EQ(Names(parent), (std::vector<std::string>{"Новая папка", "Новая папка (2)"}));
}

TEST_F(TreeOperationsKva, NewNodeCleansItsNameAndRunsTheConstructorsCommand) {
    const double parent = Folder("Для новых узлов");
    Add(parent, "Отчёт");
    // Stands in for the dialog. The slash is dropped with one message, which turns "От/чёт" into
    // "Отчёт"; that name is already taken in this folder, so the node ends up as "Отчёт (2)".
    // Cleaning therefore has to come before the search for a free name.
    ops->ChooseConstructor = [](TKivNode*, std::string& name, TNodeConstructor& c) {
        name = "От/чёт";
        c.NodeType = kForm;
        // Registered in SetUp as the recorder, so the constructor's command 17 is noted there and
        // can be checked together with the descriptor of the node just made.
        c.Module = "testmod";
        c.Command = 17;
        return true;
    };
    Show(parent);
    frame->WMCommand(tree_cmd::NewNode);
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(kBadNodeNameText)});
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].command, 17);
    EXPECT_EQ(actions->calls[0].descriptor.Name, "Отчёт (2)");
    EXPECT_EQ(actions->calls[0].descriptor.NodeType, kForm);
    EXPECT_EQ(Current(), actions->calls[0].descriptor.NodeID);
    EXPECT_EQ(Names(parent), (std::vector<std::string>{"Отчёт", "Отчёт (2)"}));

    // A name the server's code page cannot hold is refused before anything is sent.
    ops->ChooseConstructor = [](TKivNode*, std::string& name, TNodeConstructor& c) {
        name = "Узел \xE2\x82\xAC\xF0\x9F\x98\x80";
        c.NodeType = kForm;
        c.Command = -1;
        return true;
    };
    Show(parent);
    EXPECT_ANY_THROW(frame->WMCommand(tree_cmd::NewNode));
    // Still the two nodes from before: the exception came without a third one being left behind.
    EXPECT_EQ(Names(parent).size(), 2u);

    // A link through the link dialog.
    ops->ChooseConstructor = [](TKivNode*, std::string& name, TNodeConstructor& c) {
        name = "Ссылка";
        c.NodeType = 2;
        c.Command = -1;
        return true;
    };
    // A constructor of type 2 makes a link, so a target is asked for as well. Node 101 given here
    // has to come back as the new node's SymLinkID.
    ops->ChooseLinkTarget = [](TKivNode*, double& target, std::string&) {
        target = 101;
        return true;
    };
    Show(parent);
    frame->WMCommand(tree_cmd::NewNode);
    ASSERT_TRUE(frame->GetCurrentNode());
    EXPECT_TRUE(frame->GetCurrentNode()->IsSymLink);
    EXPECT_EQ(frame->GetCurrentNode()->SymLinkID, 101);
}

TEST_F(TreeOperationsKva, CopyAndPasteCopiesOnTheServerWithAndWithoutChildren) {
    const double from = Folder("Источник копии");
    const double to = Folder("Цель копии");
    Add(from, "Вложенный");
    Show(from);
    frame->WMCommand(tree_cmd::Copy);
    // Besides the node data the clipboard gets a readable text, "[id] "name"". Ids are doubles, so
    // the number is formatted with 'f' and no decimals; Qt's default format keeps six digits and
    // would turn 1234567 into 1.23457e+06.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("[%1] \"Источник копии\"").arg(QString::number(from, 'f', 0)));
    Show(to);
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("action_Paste")->isEnabled());
    EXPECT_TRUE(frame->Action("action_PasteWithChild")->isVisible()) << "the copied folder had children";
    frame->WMCommand(tree_cmd::PasteWithChild);
    ASSERT_EQ(Names(to), std::vector<std::string>{"Источник копии"});
    // The pasted folder is looked up by its new id, and its child has to be there too, which shows
    // that the whole branch was copied and not just the top node.
    EXPECT_EQ(Names(Ids(to)[0]), std::vector<std::string>{"Вложенный"});
    EXPECT_EQ(Current(), Ids(to)[0]);

    // Into the same folder again: the name is taken, so the copy is a "Копия", without children.
    Show(to);
    frame->WMCommand(tree_cmd::Paste);
    ASSERT_EQ(Names(to), (std::vector<std::string>{"Источник копии", "Копия Источник копии"}));
    EXPECT_TRUE(Names(Ids(to)[1]).empty());

    // Into the trash: refused here with the box.
    Show(1);
    frame->WMCommand(tree_cmd::Paste);
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(kCopyToTrashText)});
}

TEST_F(TreeOperationsKva, CutAndPasteMovesOnceAndNeverIntoItself) {
    const double a = Folder("Папка А");
    const double b = Folder("Папка Б");
    const double moved = Add(a, "Переносимый");
    const double inner = Add(moved, "Внутри");
    Show(moved);
    frame->WMCommand(tree_cmd::Cut);
    Show(inner);
    frame->UpdateActions();
    // The target lies inside the cut node, and moving there would cut the branch off from the
    // root. The check has to look at the target's ancestors, since inner is not the cut node
    // itself.
    EXPECT_FALSE(frame->Action("action_Paste")->isEnabled()) << "into the cut node's own subtree";
    Show(b);
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("action_Paste")->isEnabled());
    EXPECT_FALSE(frame->Action("action_PasteWithChild")->isVisible()) << "a cut is never pasted with children";
    frame->WMCommand(tree_cmd::Paste);
    EXPECT_TRUE(Names(a).empty());
    // The same id now stands under the other folder, so the node was moved and not copied and
    // deleted.
    EXPECT_EQ(Ids(b), std::vector<double>{moved});
    EXPECT_EQ(Current(), moved);
    // The clipboard was emptied: a second paste does nothing.
    Show(a);
    frame->UpdateActions();
    EXPECT_FALSE(frame->Action("action_Paste")->isEnabled());
    // The command is sent although its action is disabled, so the operation itself has to cope
    // with an empty clipboard and not rely on the button.
    frame->WMCommand(tree_cmd::Paste);
    EXPECT_TRUE(Names(a).empty());
}

TEST_F(TreeOperationsKva, DeleteAsksTwiceForAFirstLevelFolderAndGoesToTheTrash) {
    const double top = Add(0, "Верхняя папка");
    Add(top, "Содержимое");
    Show(top);
    // Only the second question, about the first-level folder, gets this no. Two recorded questions
    // show that the first was agreed to and that the delete stopped at the second.
    answer = false;
    frame->WMCommand(tree_cmd::Delete);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("Удалить узел \"Верхняя папка\"?"));
    EXPECT_EQ(questions[1],
              QStringLiteral("Будет удалена папка 1-го уровня: \"Верхняя папка\".\nПродолжить удаление?"));
    EXPECT_NE(std::find(Ids(0).begin(), Ids(0).end(), top), Ids(0).end()) << "the answer no keeps it";

    answer = true;
    questions.clear();
    Show(top);
    frame->WMCommand(tree_cmd::Delete);
    EXPECT_EQ(questions.size(), 2);
    const std::vector<double> root = Ids(0);
    // Deleting is a move: the id leaves the root's list and turns up in the list of node 1 with
    // its value unchanged.
    EXPECT_EQ(std::find(root.begin(), root.end(), top), root.end());
    const std::vector<double> trash = Ids(1);
    EXPECT_NE(std::find(trash.begin(), trash.end(), top), trash.end());
    for (int i = 0; i < frame->GetRootNode()->Count(); ++i)
        EXPECT_NE(frame->GetRootNode()->Child(i)->ID, top) << "gone from the root (shown in the trash now)";

    // Below the first level, one question.
    const double folder = Folder("Нижняя");
    const double leaf = Add(folder, "Лист");
    questions.clear();
    Show(leaf);
    frame->WMCommand(tree_cmd::Delete);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(Names(folder).empty());
    // The parent's row has to collapse along with the loss of its last child, or it would stay
    // open with nothing under it.
    EXPECT_FALSE(frame->FindNodeByID(folder)->Expanded()) << "no children left";
}

TEST_F(TreeOperationsKva, DropMenuPlacesBeforeAndAfterByTheServersOrder) {
    const double folder = Folder("Порядок");
    const double x = Add(folder, "x"), y = Add(folder, "y"), z = Add(folder, "z");
    TKivNode* parent = Show(folder);
    parent->SetExpanded(true);
    // Looks the row up by id each time, so no node pointer is kept across a command that moves
    // nodes.
    auto node = [&](double id) { return frame->FindNodeByID(id); };
    // Finds an entry by the command number stored on the action, independent of its caption. Null
    // means the entry is absent, which the checks below keep apart from one that is present but
    // disabled.
    auto item = [](QMenu* menu, int command) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->property("command").toInt() == command) return a;
        return nullptr;
    };
    // The first argument is the dragged node, the second the one it was dropped on. Dropping z on
    // x and placing it before turns x, y, z into z, x, y.
    QMenu* menu = ops->TreeDragDrop(node(z), node(x), {});
    ASSERT_TRUE(menu);
    ASSERT_TRUE(item(menu, tree_cmd::PlaceBefore));
    EXPECT_TRUE(item(menu, tree_cmd::PlaceBefore)->isEnabled());
    EXPECT_TRUE(item(menu, tree_cmd::PlaceAfter)->isEnabled());
    EXPECT_TRUE(item(menu, tree_cmd::MoveTo)) << "present, if not enabled";
    EXPECT_FALSE(item(menu, tree_cmd::CreateLaunchNode)) << "no run ability for this type";
    item(menu, tree_cmd::PlaceBefore)->trigger();
    EXPECT_EQ(Ids(folder), (std::vector<double>{z, x, y}));
    EXPECT_EQ(Current(), z);

    menu = ops->TreeDragDrop(node(z), node(x), {});
    EXPECT_FALSE(item(menu, tree_cmd::PlaceBefore)->isEnabled()) << "already right before";
    // From z, x, y the node goes right after x, giving x, z, y. In that order placing after has
    // nothing to do and is disabled, while placing before is possible again and restores z, x, y.
    item(menu, tree_cmd::PlaceAfter)->trigger();  // x z y
    menu = ops->TreeDragDrop(node(z), node(x), {});
    EXPECT_FALSE(item(menu, tree_cmd::PlaceAfter)->isEnabled()) << "already right after";
    item(menu, tree_cmd::PlaceBefore)->trigger();
    EXPECT_EQ(Ids(folder), (std::vector<double>{z, x, y}));

    // A link by the menu; the second one is named apart.
    const double other = Folder("Ярлыки");
    Show(other)->SetExpanded(true);
    // Two rounds with the same node: the first link can take the plain name "x", the second finds
    // it taken and becomes "Ярлык для x".
    for (int i = 0; i < 2; ++i) {
        menu = ops->TreeDragDrop(node(x), node(other), {});
        item(menu, tree_cmd::CreateShortcut)->trigger();
    }
    EXPECT_EQ(Names(other), (std::vector<std::string>{"x", "Ярлык для x"}));
    ASSERT_EQ(actions->calls.size(), 2u);
    // Index 1 is the second link. The placing commands earlier in this test were not recorded, so
    // the two calls are the two links.
    EXPECT_EQ(actions->calls[1].command, 2);
    EXPECT_EQ(actions->calls[1].descriptor.NodeType, 2);
    EXPECT_EQ(actions->calls[1].descriptor.Name, "Ярлык для x");
    EXPECT_EQ(Current(), actions->calls[1].descriptor.NodeID);
    // Onto itself or into the trash: no menu.
    EXPECT_FALSE(ops->TreeDragDrop(node(x), node(x), {}));
}

TEST_F(TreeOperationsKva, ARefusedMoveLeavesTheTreeAsItWas) {
    const double outer = Folder("Внешняя");
    const double inner = Add(outer, "Внутренняя");
    Show(outer);
    frame->WMCommand(tree_cmd::Cut);
    // The paste target is checked by kva, whatever the client lets through.
    Show(inner);
    std::string error;
    try {
        // WMCommand runs the paste whatever state the action is in, so the request does reach kva.
        // Its refusal comes back as an exception out of the command.
        frame->WMCommand(tree_cmd::Paste);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Ids(outer), std::vector<double>{inner});
    // The first check asked kva, this one asks the frame: the row still hangs under node 100, so
    // the tree was not changed ahead of the server's answer.
    EXPECT_EQ(frame->FindNodeByID(outer)->KivParent()->ID, 100);
    // The root is turned down by a false result, not by an exception as with kva's refusals.
    EXPECT_FALSE(ops->MoveNodeByID(0, outer)) << "the root never moves";
}

// What kva refuses leaves the tree as it was, and the refusal's text is what the user is shown.
TEST_F(TreeOperationsKva, KvasRefusalsLeaveTheTreeAsItWas) {
    const double folder = Folder("Отказы");
    const double inner = Add(folder, "Внутри отказов");
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* text;  // part of kva's refusal
    };
    const Case cases[] = {
        {"delete a system folder", [&] { ops->DeleteNode(Show(12)); }, ""},
        {"copy with children into its own subtree", [&] { ops->CopyNode(Show(inner), true, 0, folder); }, ""},
        {"move into its own subtree", [&] { ops->MoveNodeByID(folder, inner); }, ""},
    };
    for (const Case& c : cases) {
        // Taken anew before each case, so a case is compared with the state right before it and
        // not with what an earlier one left.
        const std::vector<double> root = Ids(0), inside = Ids(folder), below = Ids(inner);
        std::string error;
        try {
            // The Show inside some of the cases runs here too, within the try. A case passes the
            // first check below only if something was thrown; an operation that merely returns
            // false would leave the text empty and fail.
            c.act();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.text), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Ids(0), root) << c.name;
        EXPECT_EQ(Ids(folder), inside) << c.name;
        EXPECT_EQ(Ids(inner), below) << c.name;
    }
    EXPECT_NE(frame->FindNodeByID(12), nullptr) << "still shown";
}

// The whole-node block as another database's client would paste it: read from kva, then made
// anew below another folder, parents before children.
TEST_F(TreeOperationsKva, TheWholeNodeBlockIsMadeAnewElsewhere) {
    const double from = Folder("Весь узел");
    const double child = Add(from, "Дочерний", kForm);
    Add(child == 0 ? from : from, "Второй");
    const QByteArray block = ops->RenderWholeNode(from);
    const std::vector<TWholeNodeRecord> records = ops->ReadWholeNodeBlock(block);
    // The folder and its two children, parent first. That order lets the upload turn each old
    // parent id into a new one, because the new parent already exists when its child is made.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].oldID, from);
    EXPECT_EQ(records[1].oldParentID, from);
    EXPECT_EQ(records[1].typeID, kForm);
    // Names inside the block are in code page 1251, so they are converted before the comparison.
    EXPECT_EQ(cp1251ToString(records[1].name), "Дочерний");

    const double to = Folder("Приёмник");
    TKivNode* target = Show(to);
    // Returns the id of the node made last, here the second child and not the top of the new
    // branch. The nodes have new ids, so the top is found through the target's children.
    const double last = ops->UploadWholeNode(block, target);
    ASSERT_EQ(Names(to), std::vector<std::string>{"Весь узел"});
    const double made = Ids(to)[0];
    EXPECT_EQ(Names(made), (std::vector<std::string>{"Дочерний", "Второй"}));
    EXPECT_EQ(last, Ids(made)[1]);
}

// References of a table's properties survive only where this database has a node of type 10.
TEST_F(TreeOperationsKva, TableReferencesAreKeptOnlyToDatabasesHere) {
    // Four references under tag 20, and one of them should survive: 400 is a node of type 10, 101
    // is a node of another type, 987654321 is expected to match no node, and the last is empty.
    // The text under 23 and the number under 30 show what happens to the neighbouring items.
    TMemoryTaggedWriter refs;
    refs.PutDouble(20, 400);  // "Демо", type 10
    refs.PutDouble(20, 101);  // a table
    refs.PutDouble(20, 987654321);
    refs.PutEmpty(20);
    refs.PutAnsi(23, "текст");
    refs.PutInt(30, 7);
    TMemoryTaggedWriter props;
    props.PutAnsi(3, StringToAnsi("Таблица"));
    props.PutRaw(14, refs.Memory(), refs.MemorySize());
    TMemoryTaggedWriter block;
    // The node header is 24 bytes: the old id at 0, the old parent id at 8, the type at 16, and
    // the last four stay zero.
    uint8_t head[24] = {};
    // Both ids are below 2^53, about 9.007e15, so a double holds them exactly. They belong to the
    // database the block is supposed to come from and need not exist here.
    const double id = 5e15, parent = 6e15;
    const int32_t type = kTable;
    std::memcpy(head, &id, 8);
    std::memcpy(head + 8, &parent, 8);
    std::memcpy(head + 16, &type, 4);
    block.PutRaw(1, head, sizeof head);
    block.PutRaw(2, props.Memory(), props.MemorySize());
    block.PutAnsi(40, "carried");
    const std::vector<uint8_t> bytes = block.ToByteArray();
    const std::vector<TWholeNodeRecord> records =
        ops->ReadWholeNodeBlock(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    ASSERT_EQ(records.size(), 1u);
    // The header under tag 1 has been taken into the record's fields, so the content starts with
    // the properties under tag 2.
    TMemoryTaggedReader content(records[0].content.data(), records[0].content.size());
    ASSERT_EQ(content.NextTag(), 2);
    std::unique_ptr<TMemoryTaggedReader> p;
    content.GetStream(p);
    ASSERT_EQ(p->NextTag(), 3);
    // After NextTag the item's value has to be read or skipped before the next tag can be asked
    // for.
    p->Skip();
    ASSERT_EQ(p->NextTag(), 14);
    std::unique_ptr<TMemoryTaggedReader> r;
    p->GetStream(r);
    std::vector<double> kept;
    // The three references that do not hold are replaced by 0 and not removed, so the list keeps
    // its four places and the items after it are still found where a reader expects them.
    for (int i = 0; i < 4; ++i) kept.push_back(r->GetDouble(20));
    EXPECT_EQ(kept, (std::vector<double>{400, 0, 0, 0}));
    ASSERT_EQ(r->NextTag(), 23);
    // The text item stays in its place but is emptied, whereas the number under 30 comes through
    // as 7 and the text under 40, outside the properties, is untouched.
    EXPECT_EQ(r->CurrentTagSize(), 0u);
    r->Skip();
    EXPECT_EQ(r->GetInt(30), 7);
    ASSERT_EQ(content.NextTag(), 40);
    EXPECT_EQ(content.GetAnsi(), "carried");

    // A damaged block makes nothing.
    const double to = Folder("Для битого блока");
    // The damage is at the very end, behind a complete node header. That no node exists afterwards
    // shows that a block has to prove readable before the first node is made from it.
    const QByteArray cut(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size() - 3));
    EXPECT_THROW(ops->UploadWholeNode(cut, Show(to)), TaggedReaderException);
    EXPECT_TRUE(Names(to).empty());
}

// The copy request's body by bytes, the polls and the cursor, and a copy that outlasts the wait
// going on under its placeholder row until the request completes.
TEST_F(TreeOperationsKva, ALongCopyGoesOnUnderItsPlaceholder) {
    const double from = Folder("Долгая копия");
    Add(from, "Ребёнок");
    const double to = Folder("Приёмник долгой");
    ComPtr<TSlowSession> slow(new TSlowSession);
    slow->real = ComPtr<IKivoraSession>(session_);
    TRequestExecutor slowExecutor(slow.Get(), nullptr);
    // The frame and its operations reach the server through this record, so swapping the pointer
    // is enough to send their requests through the slow session.
    rec.TreeManipulator = &slowExecutor;
    std::vector<int> sleeps;
    std::vector<bool> busy;
    // Records the pause instead of making it. Time does not pass between polls, and the waiting
    // that a real copy needs is done in the slow executor's GetState.
    ops->Sleep = [&](int ms) { sleeps.push_back(ms); };
    ops->SetBusy = [&](bool on) { busy.push_back(on); };

    // Done at the fifth poll: no placeholder.
    slow->runningPolls = 4;
    ops->CopyNode(Show(to), true, 0, from);
    // Four polls answer running and the fifth gets the real result. There is a pause of 100 ms
    // before each poll, so five pauses are counted and not four.
    EXPECT_EQ(sleeps, std::vector<int>(5, 100));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    ASSERT_EQ(slow->sent.size(), 1u);
    // The expected body, built item by item in the order it is sent: target folder, name, version,
    // options. The comparison is by bytes, so another order or number type fails too. The version
    // is 0 because CopyNode was given none.
    TMemoryTaggedWriter body;
    body.PutDouble(3, to);
    PutAnsiName(body, 4, "Долгая копия");
    body.PutDouble(26, 0);
    body.PutUint(22, 32);
    EXPECT_EQ(slow->sent[0].code, 6u);
    EXPECT_EQ(slow->sent[0].nodeId, from);
    EXPECT_EQ(slow->sent[0].body, body.ToByteArray());
    ASSERT_EQ(Names(to), std::vector<std::string>{"Долгая копия"});
    EXPECT_EQ(Current(), Ids(to)[0]);

    // Still running after the eleven polls: the placeholder row, then the real one.
    sleeps.clear();
    // With eleven running answers the client uses up its polls, 11 x 100 ms or a nominal 1.1
    // seconds, without seeing the end. CopyNode then returns with the placeholder as the current
    // node.
    slow->runningPolls = 11;
    TKivNode* target = Show(to);
    ops->CopyNode(target, false, 0, from);
    EXPECT_EQ(sleeps.size(), 11u);
    EXPECT_FALSE(TTaggedReader::ContainsTag(22, slow->sent[1].body)) << "no options without children";
    auto* placeholder = dynamic_cast<TCopiedKivNode*>(frame->GetCurrentNode());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->Text, "Копия Долгая копия");
    EXPECT_EQ(placeholder->Image, frame->CopiedImage());
    EXPECT_FALSE(placeholder->HasChildren());
    // The copy itself goes on in kva. Since the pauses were not real, the test waits here for the
    // second name to appear, for at most 10 seconds, so that the handler below finds a finished
    // copy to show.
    QElapsedTimer clock;
    clock.start();
    while (Names(to).size() < 2 && clock.elapsed() < 10000) QThread::msleep(20);
    // The handler swaps the placeholder for the real row, so the pointer must not be used after
    // this call.
    placeholder->RequestCompletionHandler(nullptr);  // as the kernel calls it when the copy ends
    std::vector<std::string> shown;
    for (int i = 0; i < target->Count(); ++i) {
        EXPECT_FALSE(dynamic_cast<TCopiedKivNode*>(target->Child(i)));
        shown.push_back(target->Child(i)->Text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Долгая копия", "Копия Долгая копия"}));
    // slowExecutor is a local of this test, while the frame and operations live until TearDown and
    // share this record. It has to point to the fixture's executor again before the local one is
    // gone.
    rec.TreeManipulator = executor.get();
}

// A version chosen for the copy travels in the clipboard's header and reaches the server's copy
// (item 26): the copy holds that version's content.
TEST_F(TreeOperationsKva, ACopiedVersionCarriesThatVersionsContent) {
    const double folder = Folder("Версии");
    const double node = Add(folder, "С версиями", kForm);
    ComPtr<INodesStorage> storage;
    session_->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    // "вторая" is the node's present content and "первая" an older version. The two differ so that
    // the copy's content tells which one was taken.
    ASSERT_TRUE(test::StoreContents(storage.Get(), node, {"первая", "вторая"}));
    TRequestHeader header;
    header.RequestID = 60014;
    header.NodeID = node;
    ComPtr<IInputStream> versions;
    ComPtr<IError> error;
    executor->DoRequest(header, nullptr, 0, versions, error);
    ASSERT_FALSE(error);
    TTaggedInputStream reader(versions);
    const double version = reader.GetDouble(1);  // the newest kept one: the first content

    // Stands in for the version dialog: it gets the id of the node to be copied and returns the
    // choice through the reference.
    ops->ChooseVersion = [&](double id, double& chosen) {
        EXPECT_EQ(id, node);
        chosen = version;
        return true;
    };
    Show(node);
    frame->WMCommand(tree_cmd::CopyVersion);
    EXPECT_EQ(ReadNodeClipboardOffer().header.versionID, version);
    Show(folder);
    frame->WMCommand(tree_cmd::Paste);
    ASSERT_EQ(Names(folder), (std::vector<std::string>{"С версиями", "Копия С версиями"}));
    int64_t stamp = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> content;
    IError* raw = nullptr;
    // Index 1 is the copy, listed after the original. An ordinary copy would hold "вторая";
    // finding "первая" shows that the version id made it from the clipboard to the server.
    ASSERT_TRUE(storage->GetContent(Ids(folder)[1], stamp, content, &raw, sum));
    EXPECT_EQ(std::string(content.begin(), content.end()), "первая");

    // Cancelled: nothing is copied.
    ops->ChooseVersion = [](double, double&) { return false; };
    // The offer from the first half is still on the clipboard and would make hasNodeData true,
    // hiding whether the cancelled command put anything there.
    QGuiApplication::clipboard()->clear();
    Show(node);
    frame->WMCommand(tree_cmd::CopyVersion);
    EXPECT_FALSE(ReadNodeClipboardOffer().hasNodeData);
}

// The create-node dialog's memory is the user's, on the server: favourites in their order, the
// view options and the last choice come back in the next dialog.
TEST_F(TreeOperationsKva, CreateNodeDialogRemembersOnTheServer) {
    TKivNode* parent = frame->GetRootNode();
    {
        // The block ends this dialog's life before the next is built, so what the second one knows
        // can only come from what was stored on accept.
        TCreateNodeDialog d(kernel.Get(), parent, &rec);
        d.SetFavorite(3, true);
        d.SetFavorite(1, true);
        d.action_sort->trigger();
        d.SelectConstructor(3);
        d.accept();
    }
    TCreateNodeDialog again(kernel.Get(), parent, &rec);
    // Favourites come back in the order they were added, 3 before 1, even though sorting by title
    // is on. The sorting affects what is shown, not the stored list.
    EXPECT_EQ(again.Favorites(), (std::vector<int32_t>{3, 1}));
    EXPECT_TRUE(again.SortByTitle());
    EXPECT_FALSE(again.FavoritesView());
    ASSERT_TRUE(again.GetCurrentConstructor());
    EXPECT_EQ(again.GetCurrentConstructor()->ID, 3);
    again.action_favorites->trigger();
    // Cancel gives up the choice of a constructor but still stores the view options, which is why
    // the third dialog opens on the favourites.
    again.btnCancelClick();
    TCreateNodeDialog third(kernel.Get(), parent, &rec);
    EXPECT_TRUE(third.FavoritesView());
    EXPECT_EQ(third.Shown(), (std::vector<int32_t>{1, 3})) << "by title: Папка, Форма";
}

}  // namespace
}  // namespace kiv
