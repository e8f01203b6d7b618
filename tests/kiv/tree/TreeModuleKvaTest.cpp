// The metabase module's node service through the real network library against kva's demo tree:
// the bodies it sends (seen by a recording executor over the real one) and what kva then holds;
// locks held by another client with the locked-node dialog driven offscreen; the module
// actions and the audit roads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../agent/KvaProcess.h"
#include "../../agent/TreeClient.h"
#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/HostManagers.h"
#include "../../support/TopicsConfiguration.h"
#include "../../support/WaitingNotifyWindow.h"
#include "../KvaSession.h"
#include "../MessengerProvider.h"
#include "../NodeDoubles.h"
#include "KvaAudit.h"
#include "KvaModuleSuite.h"
#include "kiv/kernel/KernelModules.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/mainwindow/messenger/MessengerCore.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using test::TItems;
using test::TSentRequest;

// The real synchronous executor, with every request it runs noted.
class TRecordingOver : public TImplements<TInterfacedObject, ISyncExecutor> {
public:
    // The list is borrowed: it belongs to the TSessionOverKva that made this executor, so the
    // executor must not run a request after that session is gone. The real executor is owned
    // through its pointer.
    TRecordingOver(ComPtr<ISyncExecutor> real, std::vector<TSentRequest>& sent) : real_(std::move(real)), sent_(sent) {}
    void Execute(const TRequestHeader& h, const void* p, int32_t n, IUnknown** result,
                 IError** error) noexcept override {
        // The request is noted before it is run, so one that kva refuses is in the list too. An
        // entry tells what was asked, not that it succeeded.
        sent_.push_back(test::Sent(h, p, static_cast<size_t>(n)));
        real_->Execute(h, p, n, result, error);
    }
    bool ExecuteBytes(const TRequestHeader& h, const std::vector<uint8_t>& p, std::vector<uint8_t>& result,
                      IError** error) noexcept override {
        sent_.push_back(test::Sent(h, p.data(), p.size()));
        return real_->ExecuteBytes(h, p, result, error);
    }
    bool ExecuteBytesEx(const TRequestHeader& h, const std::vector<uint8_t>& p, const std::vector<uint8_t>& extra,
                        std::vector<uint8_t>& result, IError** error) noexcept override {
        // Only p goes into the note. The extra bytes reach the real executor, but a test cannot
        // check them through the list.
        sent_.push_back(test::Sent(h, p.data(), p.size()));
        return real_->ExecuteBytesEx(h, p, extra, result, error);
    }
    void ExecuteBytesWithInfo(const TRequestHeader& h, const std::vector<uint8_t>& p, std::vector<uint8_t>& result,
                              std::vector<uint8_t>& info, IError** error) noexcept override {
        sent_.push_back(test::Sent(h, p.data(), p.size()));
        real_->ExecuteBytesWithInfo(h, p, result, info, error);
    }
    void ExecuteWithInfo(const TRequestHeader& h, const std::vector<uint8_t>& p, IUnknown** result,
                         std::vector<uint8_t>& info, IError** error) noexcept override {
        sent_.push_back(test::Sent(h, p.data(), p.size()));
        real_->ExecuteWithInfo(h, p, result, info, error);
    }
    void SetChunkReceiver(IChunkReceiver* r) noexcept override { real_->SetChunkReceiver(r); }
    void SetChunkContainer(IChunkContainer* c) noexcept override { real_->SetChunkContainer(c); }
    // The context is passed on without a note, so a change of context cannot be told from the
    // recorded requests.
    void SetContext(const TExecutorContext* c) noexcept override { real_->SetContext(c); }
    void SetNote(const std::string& note) noexcept override { real_->SetNote(note); }

private:
    ComPtr<ISyncExecutor> real_;
    std::vector<TSentRequest>& sent_;
};

// Stands between a module and the real session. Requests of synchronous executors and the three
// lock calls are noted in sent; asynchronous executors, the connection and the node storage are
// handed out as they are, so what goes through them leaves no entry. The tests use this
// difference: a count of zero for a code, with kva holding the result, means that the request was
// posted. Operations not overridden here fall to the null base and do not reach kva.
class TSessionOverKva : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<IKivoraSession> real;
    std::vector<TSentRequest> sent;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        ComPtr<ISyncExecutor> inner;
        real->CreateSyncExecutor(inner.Put());
        *out = inner ? new TRecordingOver(inner, sent) : nullptr;
        // The out pointer is raw, so the reference that the caller will release has to be added by
        // hand. Without a real executor the caller gets null and there is nothing to count.
        if (*out) (*out)->AddRef();
    }
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override { real->CreateAsyncExecutor(out); }
    void GetConnection(IConnection** out) noexcept override { real->GetConnection(out); }
    void GetNodesStorage(INodesStorage** out) noexcept override { real->GetNodesStorage(out); }
    void GetLoginInfo(double* userId, char* name, int32_t size, int32_t* value) noexcept override {
        real->GetLoginInfo(userId, name, size, value);
    }
    // The session's lock queue, each call noted as the request it makes (70 takes, 71 releases).
    void LockNodeItem(double node, double item, IError** error) noexcept override {
        // The entry is made up here from the call: the body is empty and the item is not kept, so
        // locks of two records of one node look the same in sent.
        sent.push_back({70, node, 0, {}});
        real->LockNodeItem(node, item, error);
    }
    void UnlockNodeItem(double node, double item, bool keepOnServer, IError** error) noexcept override {
        sent.push_back({71, node, 0, {}});
        real->UnlockNodeItem(node, item, keepOnServer, error);
    }
    bool TryLockNode(double node, double item, TFailLockNodeInfo& info, IError** error) noexcept override {
        // Noted whether or not the lock is then granted; the result and info come unchanged from
        // the real session.
        sent.push_back({70, node, 0, {}});
        return real->TryLockNode(node, item, info, error);
    }
    // Counts since sent was last cleared, the requests of the module's start included. A test
    // therefore either clears the list first or compares with a count taken before.
    size_t Count(uint32_t code) const {
        size_t n = 0;
        for (const TSentRequest& r : sent) n += r.code == code;
        return n;
    }
};

// A module whose node command is what RunNode calls.
class TNodeActionModule : public TImplements<TInterfacedObject, INodeAction> {
public:
    std::vector<std::pair<int32_t, TNodeDescriptor>> calls;
    ComPtr<IError> Invoke(int32_t action, const TNodeDescriptor& params, const std::string&,
                          int32_t) noexcept override {
        // The command and the node's descriptor are kept for the test; the string and the last
        // number are dropped. The null result reports success to the caller.
        calls.emplace_back(action, params);
        return nullptr;
    }
};

// The kernel that a module under test sees. Session, version and stage are plain fields read at
// each call, so a test can change one while the module is running, as the lock test does with the
// logout stage.
class TKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    std::string version = "5.2.2100";
    TKernelStage stage = ksRun;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    std::string GetServerVersion() override { return version; }
    TKernelStage Stage() override { return stage; }
    ComPtr<IConfiguration> CreateConfiguration() override { return config; }
    TUserUiSettings GetUserUiSettings() override {
        TUserUiSettings s;
        s.manageUsers = true;
        return s;
    }
    // CreateConfiguration hands out this same object at each call, so topics written through one
    // result are seen through the next.
    ComPtr<test::TTopicsConfiguration> config{new test::TTopicsConfiguration};
};

constexpr int32_t kTable = kiv::nodetype::kTable;
// Two node types have an action. A table runs command 119 by default, in the module "testmod",
// which is the name MakeClient registers. The type "deleted", id 5, has command 4 with no module
// named, and it is referred to by its name where the table is referred to by number, so both
// spellings are read.
const std::string kIni =
    "[module]\nname = metabase\n"
    "[node_type]\nid = 0\nname = folder\n[node_type]\nid = 5\nname = deleted\n[node_type]\nid = " +
    std::to_string(kTable) +
    "\nname = table\n"
    "[command]\nid = 119\nname = run\ntitle = Запустить\n[command]\nid = 4\nname = restore\ntitle = Восстановить\n"
    "[node_action]\nnode = " +
    std::to_string(kTable) +
    "\ncommand = run\ndefault\nmodule = testmod\n"
    "[node_action]\nnode = deleted\ncommand = restore\n";

// One kva and one logged-in session of admin for the whole suite (the network library keeps one
// connection per process; the other client of the lock tests is kva's raw client).
class TreeModuleKva : public test::KvaModuleSuite {
protected:
    static IKivoraSession* Login(const char* user, const char* password) {
        return test::OpenKvaSession(*kva_, strings_, arrays_, user, password);
    }
    // The user node of the demo's "admin" (login user 1), which kva's audit records name.
    static constexpr double kAdminNode = 30;
    static void SetUpTestSuite() { SetUpSuite(kIni.c_str()); }

    // A module over a session of its own kernel.
    struct TClient {
        ComPtr<TSessionOverKva> session{new TSessionOverKva};
        ComPtr<TKernel> kernel{new TKernel};
        ComPtr<TMetatreeModule> module{new TMetatreeModule};
        ComPtr<TNodeActionModule> testmod{new TNodeActionModule};
        // Done runs in the destructor's body, before the members are destroyed, so the module
        // still has its kernel, its session and "testmod" while it finishes. Leaving Done to a
        // later moment would let it run with these already released.
        ~TClient() { module->Done(); }
    };
    // Builds a client around a login that already exists. Two clients made over admin_ have
    // separate modules, caches and sent lists but share one server session, so a lock taken
    // through one is the session's own for the other. A real second holder has to be a TreeClient.
    std::unique_ptr<TClient> MakeClient(IKivoraSession* real, const std::string& version = "5.2.2100") {
        auto c = std::make_unique<TClient>();
        c->session->real = ComPtr<IKivoraSession>(real);
        c->kernel->session = ComPtr<IKivoraSession>(c->session.Get());
        c->kernel->version = version;
        // The key must match the module named in kIni, since that is how the default action of a
        // table finds its way to testmod.
        c->kernel->modules["testmod"] = ComPtr<IUnknown>(static_cast<INodeAction*>(c->testmod.Get()));
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(log_->Dir() + "Modules");
        c->kernel->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
        // Comes last: the session, the version, the modules and the ini have to be in the kernel
        // before the module is initialised from it.
        c->module->InitModule(c->kernel.Get());
        return c;
    }
    // A fatal failure in SetUp makes the test framework skip the test's body, so the tests may use
    // admin_ without checking it.
    void SetUp() override { ASSERT_TRUE(admin_); }
    // Presses the button of the dialog that will come up, or Esc when caption is empty.
    static void AnswerNextDialog(const QString& caption, QString* content) {
        // Has to be called before the action that opens the dialog, because that action does not
        // return until the dialog is closed; the timer fires inside the dialog's own event loop.
        // The caption is captured by value, but content is a pointer and must live until the
        // answer is given.
        QTimer::singleShot(0, [caption, content] {
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "TaskDialog" && w->isVisible()) dialog = w;
            // No dialog is visible yet, so the answer is queued again for the next turn of the
            // event loop. An armed answer thus waits for whichever dialog comes next: arm one for
            // each dialog expected, and none where no dialog should come.
            if (!dialog) return AnswerNextDialog(caption, content);
            if (content) *content = dialog->findChild<QLabel*>("content")->text();
            if (caption.isEmpty()) {
                dialog->close();
                return;
            }
            // The caption must equal the button's text exactly. With no match nothing is clicked,
            // the dialog stays open and the call under test does not return.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == caption) b->click();
        });
    }
};

std::vector<uint8_t> Body(const TItems& items) { return items.Bytes(); }

TEST_F(TreeModuleKva, CreatesReadsAndChangesNodes) {
    auto c = MakeClient(admin_);
    TMetatreeModule& m = *c->module;
    const std::string folderName = "Опыты";
    ComPtr<ITreeFolder> folder = m.CreateFolder(100, folderName);
    const double f = folder->GetFolderID();
    ASSERT_GT(f, 0);
    EXPECT_EQ(folder->NodeCount(), 0);
    TCreateNodeParams noReplica;
    const double table = m.CreateNode(f, kTable, "Таблица", &noReplica);
    const double link = m.CreateSymLink(f, 101, "Ссылка");
    // The bodies of request 2, in the order sent.
    std::vector<std::vector<uint8_t>> adds;
    // The bodies are compared byte by byte, so the order of the items counts as well as their
    // values. In all three, tag 2 is the node type, 3 the parent and 4 the name in ANSI; the link
    // is of type 2 and carries its target, 101, in tag 7 between parent and name.
    for (const TSentRequest& r : c->session->sent)
        if (r.code == 2) adds.push_back(r.body);
    ASSERT_EQ(adds.size(), 3u);
    EXPECT_EQ(adds[0], Body(TItems().Int(2, 0).Dbl(3, 100).Ansi(4, StringToAnsi(folderName))));
    EXPECT_EQ(adds[1], Body(TItems().Int(2, kTable).Dbl(3, f).Ansi(4, StringToAnsi("Таблица")))) << "no tag 29";
    EXPECT_EQ(adds[2], Body(TItems().Int(2, 2).Dbl(3, f).Dbl(7, 101).Ansi(4, StringToAnsi("Ссылка"))));

    ComPtr<ITreeFolder> opened = m.OpenFolder(f);
    ASSERT_EQ(opened->NodeCount(), 2);
    EXPECT_GE(opened->IndexOf("Таблица"), 0);
    EXPECT_GE(opened->IndexOf("Ссылка"), 0);

    TKivNodeInfo info;
    // Two reads may add one request of code 1. For that, creating the node must not have filled
    // the cache, and the first read must.
    const size_t before = c->session->Count(1);
    ASSERT_TRUE(m.GetNodeInfo(table, info, 0));
    ASSERT_TRUE(m.GetNodeInfo(table, info, 0));
    EXPECT_EQ(c->session->Count(1), before + 1) << "the second answer comes from the cache";
    EXPECT_EQ(info.Text, "Таблица");

    c->session->sent.clear();
    // ModifyNode hands back an error or null. Null here means that an empty set of changes is no
    // error, and the empty list below shows that kva was not asked.
    EXPECT_FALSE(m.ModifyNode(table, {})) << "nothing to change";
    EXPECT_TRUE(c->session->sent.empty());

    TModifyNodeParams rename;
    // The set decides what is sent, not the fields that happen to be filled: naText gives tag 4
    // and naImage gives tag 9, with the value 7, and the body holds nothing else.
    rename.what = SetOf({naText, naImage});
    rename.text = "Заказы";
    rename.image_id = 7;
    ComPtr<IError> error = m.ModifyNode(table, rename);
    ASSERT_FALSE(error) << error->GetMessage();
    ASSERT_EQ(c->session->sent.size(), 1u);
    EXPECT_EQ(c->session->sent[0].body, Body(TItems().Ansi(4, StringToAnsi("Заказы")).Int(9, 7)));
    ASSERT_TRUE(m.GetNodeInfo(table, info, 0));
    EXPECT_EQ(info.Text, "Заказы") << "the rename is seen at once";

    TModifyNodeParams unicode;
    unicode.what = SetOf({naText});
    // Names travel as ANSI text, and the last character has no place there. The change is refused
    // with a message that shows the character, instead of storing a replacement for it. ModifyNode
    // returns such an error, while CreateNode, which returns an id, throws.
    unicode.text = "Имя 日";
    error = m.ModifyNode(table, unicode);
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->GetMessage()).find("日"), std::string::npos) << error->GetMessage();
    EXPECT_THROW(m.CreateNode(f, kTable, "日", nullptr), EConvertError);

    TModifyNodeParams refused;
    refused.what = SetOf({naParentID});
    // The folder is made its own parent, the shortest form of a loop in the tree.
    refused.parent_id = f;
    error = m.ModifyNode(f, refused);
    EXPECT_TRUE(error) << "a move into its own subtree is refused and handed back";

    std::vector<double> found;
    // The walk below f finds the table alone. The link beside it points to a table, 101, but is
    // itself of type 2, so it neither matches nor leads the search to its target.
    m.FindNodesByType([&found](double id, bool&) { found.push_back(id); }, kTable, f);
    EXPECT_EQ(found, std::vector<double>{table});
    found.clear();
    m.FindNodesByType(
        [&found](double id, bool& stop) {
            found.push_back(id);
            stop = true;
        },
        kTable, 0);
    // With root 0 the walk covers the whole tree, which has at least two tables, 101 and the one
    // made above. A count of one therefore shows that setting stop ended the walk, not that there
    // was nothing more to find.
    EXPECT_EQ(found.size(), 1u) << "the visitor stops the walk";
    ASSERT_TRUE(m.GetNodeInfo(link, info, 0));
    EXPECT_EQ(info.NodeTypeID, 2);
}

TEST_F(TreeModuleKva, RunsNodesAndListsTheirActions) {
    auto c = MakeClient(admin_);
    TMetatreeModule& m = *c->module;
    // The check-sum window comes up modally and is closed at once.
    QString title;
    // Armed before the call, since the window is modal and the call returns only when it is
    // closed. This timer fires once and does not arm itself again; if no modal window were up by
    // then, title would stay empty and the checks below would fail.
    QTimer::singleShot(0, [&title] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });
    m.ViewDatasourceCheckSum(101, 1, {});
    EXPECT_TRUE(title.startsWith("Контрольные суммы: ")) << title.toStdString();
    // The title gives the data source first and the node second, the reverse of the arguments:
    // (101, 1) becomes "[1, 101]".
    EXPECT_TRUE(title.endsWith(" [1, 101]")) << title.toStdString();
    // No timer is armed here. The content has to be rejected before a window is shown, or the test
    // would stand waiting in it.
    EXPECT_THROW(m.ViewDatasourceCheckSum(101, 1, {1, 2, 3}), std::exception) << "a faulty content, no window";
    // Only the id is given; the module looks up the node's type, takes that type's default action
    // from the ini and calls its module with both in the descriptor.
    m.RunNode(101);
    ASSERT_EQ(c->testmod->calls.size(), 1u);
    EXPECT_EQ(c->testmod->calls[0].first, 119);
    EXPECT_EQ(c->testmod->calls[0].second.NodeID, 101);
    EXPECT_EQ(c->testmod->calls[0].second.NodeType, kTable);
    m.RunNode(0);
    m.RunNode(100);  // a folder: no default action
    EXPECT_EQ(c->testmod->calls.size(), 1u);

    TKivNodeActionArray actions = m.GetNodeActions(101);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].Command, 119);
    EXPECT_EQ(actions[0].Module, "testmod");
    EXPECT_EQ(actions[0].Title, "Запустить");

    const double doomed = m.CreateNode(100, kTable, "В корзину", nullptr);
    m.GetIntfRecPointer()->TreeManipulator->_DeleteNode(doomed);
    // The node's own type is still that of a table. Being in the trash is what replaces the
    // table's action with the restore command.
    actions = m.GetNodeActions(doomed);
    ASSERT_EQ(actions.size(), 1u) << "a node in the trash has the actions of type 5";
    EXPECT_EQ(actions[0].Command, 4);
    m.Invoke(4, TNodeDescriptor{doomed, kTable, "", "", 0}, {}, 0);
    TKivNodeInfo info;
    // The entry is dropped so that the parent checked below is read from kva and not from what the
    // cache held.
    c->module->GetNodeInfoCache()->InvalidateNode(doomed);
    ASSERT_TRUE(m.GetNodeInfo(doomed, info, 0));
    EXPECT_EQ(info.ParentID, 100) << "action 4 restored it";
}

TEST_F(TreeModuleKva, LocksHeldByAnotherClientAskTheUser) {
    auto admin = MakeClient(admin_);
    TMetatreeModule& m = *admin->module;
    const double node = m.CreateNode(100, kTable, "Замок", nullptr);
    EXPECT_EQ(m.TryLockNode(node), nlSucceed);
    EXPECT_EQ(m.TryLockNode(node), nlSucceed) << "a lock of the session's own";
    // Both locks stay held through this check: at the logout stage the module leaves the session
    // alone, which is why two unlocks are still due after the stage is set back.
    admin->kernel->stage = ksLogout;
    admin->session->sent.clear();
    m.UnlockNode(node);
    EXPECT_TRUE(admin->session->sent.empty()) << "no unlock during logout";
    admin->kernel->stage = ksRun;
    // The session's lock queue lists the node once for each lock taken: one unlock each.
    m.UnlockNode(node);
    m.UnlockNode(node);

    kva::test::TreeClient other(*kva_, "user");
    // The holder must be another server session, since a second lock by the admin's own session
    // succeeds, as shown above.
    ASSERT_NE(other.Call(70, node).kind, kva::test::Outcome::Refused) << "the other client takes the lock";
    QString content;
    AnswerNextDialog({}, &content);
    // The three ways out of the dialog give different results: closing it cancels, "Только чтение"
    // reports the lock as failed so that the caller can open for reading, and "Уведомить" cancels
    // after it has opened the messenger.
    EXPECT_EQ(m.TryLockNode(node), nlCancelled) << "closed";
    EXPECT_EQ(content.toStdString(), "Узел \"Замок\" заблокирован пользователем \"user\"");
    AnswerNextDialog("Только чтение", nullptr);
    EXPECT_EQ(m.TryLockRecord(node, 0, "таблицы"), nlFailed);
    AnswerNextDialog("Уведомить", nullptr);
    EXPECT_THROW(m.TryLockNode(node), std::exception) << "a kernel without the module \"kernel\"";
    // "Уведомить" opens the messenger's page to the holder's session with the request in its editor.
    ComPtr<test::TMessengerProvider> messenger(new test::TMessengerProvider);
    messenger->core = NewMessengerCore(admin->kernel.Get());
    admin->kernel->modules["kernel"] = messenger->AsModule();
    AnswerNextDialog("Уведомить", nullptr);
    EXPECT_EQ(m.TryLockNode(node), nlCancelled);
    auto* form = dynamic_cast<TMessengerForm*>(messenger->core->GetUI().Get());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    TMessengerPage* page = form->ActivePage();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Clients().size(), 1u);
    // The page is addressed to the session that holds the lock, not just to its login name; one
    // user may be logged in more than once.
    EXPECT_EQ(page->Clients()[0].sessionID, other.Login().sessionId);
    EXPECT_EQ(page->Clients()[0].Login, "user");
    TKivNodeInfo locked;
    // The path is requested explicitly. It ends at the parent, so the expected text adds the
    // node's own name after it.
    ASSERT_TRUE(m.GetNodeInfo(node, locked, SetOf({tmPathNeeded})));
    // The editor keeps the line break as its own.
    EXPECT_EQ(page->Editor()->toPlainText().toStdString(),
              "Просьба освободить узел: " + std::to_string(static_cast<long long>(node)) + "\n\"" + locked.NodePath +
                  "/Замок\"");
    const struct {
        double id;
        const char* digits;
    } ids[] = {{105, "105"}, {1e15 + 7, "1000000000000007"}, {1e15, "1000000000000000"}, {0.5, "0.5"}};
    // Whole ids are written with all their digits and no exponent, even at 1e15, where a default
    // stream format would give "1e+15". A double holds 1e15 + 7 exactly, so the last digit must be
    // right. A fraction is kept: 0.5 stays "0.5".
    for (const auto& c : ids)
        EXPECT_EQ(LockReleaseRequestText(c.id, "/Проекты", "Т"),
                  std::string("Просьба освободить узел: ") + c.digits + "\r\n\"/Проекты/Т\"");
    // Sent, the holder's client receives it from the admin.
    page->Send();
    EXPECT_TRUE(page->Editor()->toPlainText().isEmpty());
    const std::string pushed = other.NextMessage();
    const TMessengerPush got = ReadMessengerPush({pushed.begin(), pushed.end()});
    EXPECT_EQ(got.text, LockReleaseRequestText(node, locked.NodePath, "Замок")) << "with its CR LF";
    EXPECT_EQ(got.sender.Login, "admin");
    // The test owns the form it got from the messenger and deletes it before the module "kernel"
    // is taken out of the kernel.
    delete form;
    admin->kernel->modules.erase("kernel");
    // The node is still locked by the other client. No dialog answer is armed, because LockNode
    // does not ask the user; it throws, and UnlockAsync of a lock not held here does not even do
    // that.
    EXPECT_THROW(m.LockNode(node), EInterfaceError) << "LockNode raises the session's error";
    EXPECT_NO_THROW(m.UnlockAsync(node, 0)) << "only logged";
    ASSERT_NE(other.Call(71, node).kind, kva::test::Outcome::Refused);
    EXPECT_EQ(m.TryLockNode(node), nlSucceed);
    // The server and the admin's session are shared by the suite, so the lock is not left behind
    // for the tests that follow.
    m.UnlockNode(node);

    const TLockedNodeQuestion q = LockedNodeQuestion("таблицы", "Т", "");
    EXPECT_EQ(q.content, "Узел \"Т\" заблокирован") << "no holder name: the text ends there";
    EXPECT_EQ(q.instruction, "Изменение таблицы невозможно, открыть только для чтения?");
}

TEST_F(TreeModuleKva, AModuleLockIsTakenAgainAfterTheServerComesBack) {
    // A host window to tell of the connection: without one a lost connection is not taken up
    // again.
    static kivtest::WaitingNotifyWindow window;
    // The session outlives this test and keeps the pointer until it is reset at the end. A failed
    // ASSERT leaves before that reset; the window is static, so the pointer is still good then.
    admin_->SetNotifyWindow(&window);
    auto admin = MakeClient(admin_);
    TMetatreeModule& m = *admin->module;
    const double node = m.CreateNode(100, kTable, "Замок после разрыва", nullptr);
    m.LockRecord(node, 0);
    kva_->Kill();
    kva_->Restart();
    // The restarted server knows no lock until the session, connected again, takes its own.
    const std::string retaken = "lock of node " + std::to_string(static_cast<int64_t>(node)) + " taken again";
    bool logged = false;
    // Reconnecting happens in the background, so the server's log is polled, 800 times at 25 ms,
    // which gives it about 20 seconds.
    for (int i = 0; i < 800 && !logged; ++i) {
        logged = kva_->Log().find(retaken) != std::string::npos;
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(logged) << kva_->Log();
    // Connects only now, after the lock has been taken again. Earlier, this client could have got
    // the lock on the restarted server before the admin's session did.
    kva::test::TreeClient other(*kva_, "user");
    EXPECT_EQ(other.Call(70, node).kind, kva::test::Outcome::Refused) << "held by the module's session";
    // Returns before the server has released the lock, hence the second loop, of about 10 seconds.
    // Its probe is itself a lock request: the first one that succeeds leaves the node locked by
    // the other client, which is why request 71 follows the loop.
    m.UnlockAsync(node, 0);
    bool released = false;
    for (int i = 0; i < 400 && !released; ++i) {
        released = other.Call(70, node).kind == kva::test::Outcome::Empty;
        if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(released) << "the unlock went out";
    other.Call(71, node);
    admin_->SetNotifyWindow(nullptr);
}

TEST_F(TreeModuleKva, AuditRoadsFollowTheServerVersion) {
    // 5.0.49 and the 5.0.48 used below lie on the two sides of the change: from the first the
    // event is posted, at the second it is sent as a synchronous request 112.
    auto fresh = MakeClient(admin_, "5.0.49");
    const TAuditEvent event = fresh->module->RegistrateAuditEvent(101, 3, 0, "", 0);
    EXPECT_GT(event.id, 0);
    EXPECT_EQ(event.node, 101);
    EXPECT_EQ(fresh->session->Count(112), 0u) << "posted, not run synchronously";
    fresh->module->UpdateCompleteAuditEvent(event);

    auto old = MakeClient(admin_, "5.0.48");
    TMetatreeModule& m = *old->module;
    const double node = m.CreateNode(100, kTable, "Аудит", nullptr);
    // Making the client and the node has already filled the list. It is emptied so that the counts
    // below concern the audit alone.
    old->session->sent.clear();
    const TAuditEvent none = m.RegistrateAuditEvent(node, 4, 1, "примечание", 0);
    // On the old road the node's own flag decides. Without it nothing is sent, and the event comes
    // back with id and node 0.
    EXPECT_EQ(old->session->Count(112), 0u) << "the node asks for no audit";
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.node, 0);

    // Tag 56 switches auditing on for the node. The body goes through the module's raw
    // _ModifyNode, and the next event must already see the change, though the test does not clear
    // the cache itself.
    const std::vector<uint8_t> audited = TItems().Bool(56, true).Bytes();
    m.GetIntfRecPointer()->TreeManipulator->_ModifyNode(node, audited.data(), static_cast<int32_t>(audited.size()));
    const TAuditEvent event2 = m.RegistrateAuditEvent(node, 4, 1, "примечание", 0);
    ASSERT_EQ(old->session->Count(112), 1u);
    const TSentRequest& r = old->session->sent.back();
    EXPECT_EQ(r.sessionId, -1);
    EXPECT_EQ(r.nodeId, node);
    // The arguments 4 and 1 go as tags 3 and 4 and the note as ANSI text in tag 6. The last
    // argument, 0, leaves no item in the body.
    EXPECT_EQ(r.body, Body(TItems().Int(3, 4).Int(4, 1).Ansi(6, StringToAnsi("примечание"))));
    EXPECT_GT(event2.id, 0) << "the id kva made";
    EXPECT_EQ(event2.node, node);
    const test::TStoredAudit stored = test::StoredAudit(kva_->Database(), event2.id);
    EXPECT_TRUE(stored.found);
    EXPECT_EQ(stored.user, kAdminNode) << "kva stores the session's user";
    EXPECT_EQ(stored.code, 4);
    m.UpdateCompleteAuditEvent(event2);
    // Completion names the event by its id alone, so the event returned by the registration has to
    // be kept until then.
    EXPECT_EQ(old->session->sent.back().body, Body(TItems().Dbl(7, event2.id)));
    // In this test 101 is registered for audit by the first client only, so these two lines speak
    // of the posted event and its completion.
    const std::string log = test::TempLog::Read(log_->Dir() + "client.log");
    EXPECT_NE(log.find("open [node:101]"), std::string::npos);
    EXPECT_NE(log.find("close [node:101]"), std::string::npos);

    // One step below 4.12.160, the first version that takes the state flag, so the command must
    // end without a request.
    auto older = MakeClient(admin_, "4.12.159");
    older->session->sent.clear();
    older->module->Invoke(10, TNodeDescriptor{101, kTable, "", "", 0}, {}, 0);
    EXPECT_TRUE(older->session->sent.empty()) << "no state flag below 4.12.160";
}

// The program's own kernel reads the server version from the connection, so its metabase module
// takes the road of kva's version: the new audit events, posted, stored with the session's user.
TEST_F(TreeModuleKva, TheKernelsServerVersionChoosesTheNewAuditRoad) {
    ComPtr<TSessionOverKva> session(new TSessionOverKva);
    session->real = ComPtr<IKivoraSession>(admin_);
    // The module has to be registered before the kernel is initialised, which is when the kernel
    // sets up the component "metabase" asked for below.
    RegisterMetatreeModule();
    ComPtr<TKivoraKernel> kernel(new TKivoraKernel);
    TLoginData login;
    login.AgentName = "demo";
    login.UserName = "admin";
    kernel->InitializeKernel(ComPtr<IKivoraSession>(session.Get()), login, SessionType_Net);
    EXPECT_EQ(kernel->GetServerVersion(), "5.2.2100");
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    session->sent.clear();
    const TAuditEvent event = tree->RegistrateAuditEvent(101, 3, 0, "", 0);
    EXPECT_GT(event.id, 0);
    EXPECT_EQ(session->Count(112), 0u) << "posted, not run synchronously";
    tree->UpdateCompleteAuditEvent(event);
    // The module's Done waits for its posted requests.
    kernel->FinalizeKernel();
    // Read from the database only after the kernel is finalised. Before that the posted event
    // might not have arrived yet.
    const test::TStoredAudit stored = test::StoredAudit(kva_->Database(), event.id);
    EXPECT_TRUE(stored.found);
    EXPECT_EQ(stored.user, kAdminNode);
    EXPECT_EQ(stored.code, 3);
}

// The spell checker as the document module will offer it: a module built into the test program
// that gives the component "spell_checker", named by an ini of the modules' folder.
class TReadyChecker : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    bool CheckWord(const std::string&) override { return true; }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return true; }
};

// "spelltest" has to agree in three places: here, in the built-in registration and in the ini.
// Another component name gets null.
class TSpellModule : public TImplements<TInterfacedObject, IModule> {
public:
    void Init(IKivoraKernel*) noexcept override {}
    void Done() noexcept override {}
    std::string InternalName() noexcept override { return "spelltest"; }
    TVersionInformation GetVersionInformation() noexcept override { return {}; }
    ComPtr<IUnknown> GetComponent(const std::string& name) noexcept override {
        if (name != "spell_checker") return nullptr;
        return ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker_.Get()));
    }

private:
    ComPtr<TReadyChecker> checker_{new TReadyChecker};
};

// The switch lives in the user's configuration on the server: on at the end of one session, on
// at the start of the next; off leaves the topic empty.
TEST_F(TreeModuleKva, TheSpellCheckSwitchOutlivesTheSession) {
    RegisterMetatreeModule();
    RegisterBuiltInModule({"spelltest", [](IUnknown** module, const TVersionInformation&) noexcept {
                               *module = static_cast<IModule*>(new TSpellModule);
                               (*module)->AddRef();
                           }});
    std::filesystem::create_directories(TKivoraKernel::ModulesFolder());
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before a kernel reads the folder.
    std::ofstream(TKivoraKernel::ModulesFolder() + "/spelltest.ini")
        << "[component]\nname = spell_checker\nmodule = spelltest\n";
    // Runs one whole life of a kernel, from login data to finalisation, over the suite's one
    // server session. The kernel and its configuration object are new at each call, so a setting
    // can pass from one call to the next only through the server.
    auto session = [&](const std::function<void(TKivoraKernel&)>& during) {
        ComPtr<TSessionOverKva> over(new TSessionOverKva);
        over->real = ComPtr<IKivoraSession>(admin_);
        ComPtr<TKivoraKernel> kernel(new TKivoraKernel);
        TLoginData login;
        login.AgentName = "demo";
        login.UserName = "admin";
        kernel->InitializeKernel(ComPtr<IKivoraSession>(over.Get()), login, SessionType_Net);
        during(*kernel);
        kernel->FinalizeKernel();
    };
    session([](TKivoraKernel&) {
        EXPECT_FALSE(GlobalSpellCheck::IsSpellCheckActive());
        GlobalSpellCheck::SetSpellCheckActive(true);
        EXPECT_TRUE(GlobalSpellCheck::IsSpellCheckActive());
    });
    // Finalisation clears the switch in the process but leaves the stored topic on. That makes the
    // next check meaningful: the value seen there was loaded, not left over.
    EXPECT_FALSE(GlobalSpellCheck::IsSpellCheckActive()) << "let go at finalisation";
    session([](TKivoraKernel& kernel) {
        EXPECT_TRUE(GlobalSpellCheck::IsSpellCheckActive());
        EXPECT_EQ(kernel.AppConfig()->GetTopic("SpellChecker"), (std::vector<uint8_t>{0x01, 0x00}));
        GlobalSpellCheck::SetSpellCheckActive(false);
    });
    // The topic is empty again at the end, which is the state the first session expects to find.
    session([](TKivoraKernel& kernel) {
        EXPECT_FALSE(GlobalSpellCheck::IsSpellCheckActive());
        EXPECT_TRUE(kernel.AppConfig()->GetTopic("SpellChecker").empty());
    });
}

}  // namespace
}  // namespace kiv
