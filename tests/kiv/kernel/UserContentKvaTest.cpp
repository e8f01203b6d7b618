// The start content against kva: the stored start-up settings of the demo users (request 116), the
// start node named on the command line (by number, request 1, or by identifier, request 18), the
// start script, the crossover node, the password change (request 106) that a new login then
// uses, and the change that the server demands at login.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../agent/KvaProcess.h"
#include "../KvaSession.h"
#include "../StartDoubles.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/kernel/UserContent.h"
#include "kiv/login/AskNewPassword.h"
#include "rtl/gui/debug/LogViewer.h"
#include "kiv/startup/cvar.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TInvoked;

class TStartKernel : public TImplements<test::TKernelDouble, IKernelMutant> {
public:
    ComPtr<IKivoraSession> session;
    std::vector<TKernelStage> stages;
    std::vector<std::string> passwords;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    void UserPasswordChanged(const std::string& password) override { passwords.push_back(password); }
    void SetStage(TKernelStage stage) override { stages.push_back(stage); }
};

// The folder 105 is of type 7 here, the start script 42 a module (24), the form 102 a form (11).
const char kModule[] =
    "[module]\nname = testmod\n"
    "[node_type]\nname = folder\nid = 7\n"
    "[node_type]\nname = module\nid = 24\n"
    "[command]\nname = open\nid = 1\n"
    "[command]\nname = view\nid = 3\n"
    "[command]\nname = run\nid = 119\n"
    "[node_action]\nnode = folder\ndefault = 1\ncommand = open\ncommand = view\n"
    "[node_action]\nnode = module\ncommand = run\n";

std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

class StartAgainstKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        // An identifier on the folder 105, as an administrator gives one.
        ComPtr<IKivoraSession> admin = Login("admin", kva::test::kAdminPassword);
        ComPtr<ISyncExecutor> executor;
        admin->CreateSyncExecutor(executor.Put());
        TMemoryTaggedWriter body;
        body.PutAnsi(13, "start_folder");
        TRequestHeader header;
        header.RequestID = 4;
        header.NodeID = 105;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
        ASSERT_FALSE(error);
    }
    void SetUp() override {
        tree_->types = {{105, 7}, {42, 24}, {102, 11}};
        test::FitStartNeighbours(*kernel_, tree_.Get(), module_.Get(), kModule);
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        test::TakeArguments({});
    }
    void TearDown() override {
        application = savedApplication_;
        database = savedDatabase_;
        password = savedPassword_;
        test::TakeArguments({});
    }
    void LoginAs(const char* user, const char* pass) {
        kernel_->session = Login(user, pass);
        ASSERT_TRUE(kernel_->session);
    }
    // The demo user's "change password at the next login" flag, as an administrator sets it.
    static void DemandNewPassword(bool on) {
        ComPtr<IKivoraSession> admin = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(admin);
        ComPtr<ISyncExecutor> executor;
        admin->CreateSyncExecutor(executor.Put());
        TMemoryTaggedWriter body;
        const uint8_t flag = on ? 255 : 0;
        body.PutRaw(81, &flag, 1);
        TRequestHeader header;
        header.RequestID = 4;
        header.NodeID = test::kUserNode;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
        ASSERT_FALSE(error);
    }
    // Whether a new client of the user logs in with the password; with demanded, whether the
    // server demanded a new password at that login.
    static bool LogsIn(const char* user, const char* pass, bool* demanded = nullptr) {
        ComPtr<IKivoraSession> session =
            ComPtr<IKivoraSession>::Attach(test::ConnectKvaSession(kva_->Port(), strings_, arrays_, user, pass));
        if (!session) return false;
        ComPtr<IConnection> connection;
        session->GetConnection(connection.Put());
        if (demanded) *demanded = connection->GetPasswordRequestFlag();
        return connection->GetConnectionState() == 1;
    }
    // Answers the next modal new-password dialog: the password typed twice and OK, or, with an
    // empty one, the exit button. shown tells that the dialog came, with its exit button's text.
    static void AnswerNewPasswordDialog(const std::string& typed, QString& shown) {
        QTimer::singleShot(0, [typed, &shown] {
            auto* form = dynamic_cast<TAskNewPasswordForm*>(QApplication::activeModalWidget());
            if (!form) return;
            shown = form->CancelButton->text();
            if (typed.empty()) {
                form->CancelButton->click();
                return;
            }
            form->PasswordEdit->setText(QString::fromStdString(typed));
            form->ConfirmEdit->setText(QString::fromStdString(typed));
            form->OkButton->click();
        });
    }

    ComPtr<TStartKernel> kernel_{new TStartKernel};
    ComPtr<test::TKnownTree> tree_{new test::TKnownTree};
    ComPtr<test::TRecordingModule> module_{new test::TRecordingModule};
    TApplicationVars savedApplication_ = application;
    TDatabaseVars savedDatabase_ = database;
    cvar_t savedPassword_ = password;
};

TEST_F(StartAgainstKva, StoredStartContent) {
    const struct {
        const char* user;
        const char* password;
        double node;
        int32_t action;
        double script;
    } cases[] = {
        {"user", kva::test::kUserPassword, 105, 0, 42}, {"admin", kva::test::kAdminPassword, 100, 1, 0},  // his group's
    };
    for (const auto& c : cases) {
        LoginAs(c.user, c.password);
        TUserContent content;
        content.InitWithCurrentUser(kernel_->session.Get());
        EXPECT_EQ(content.start_node, c.node) << c.user;
        EXPECT_EQ(content.start_action, c.action) << c.user;
        EXPECT_EQ(content.start_script, c.script) << c.user;
        EXPECT_EQ(content.root_node, 0) << c.user;
    }
}

TEST_F(StartAgainstKva, StoredStartNodeRunsItsTypesDefault) {
    LoginAs("user", kva::test::kUserPassword);
    RunInteractiveStart(kernel_.Get());
    EXPECT_EQ(module_->invoked, (std::vector<TInvoked>{{1, 105, 7, "", 0}}));
    EXPECT_EQ(tree_->shownTree, 0);
    EXPECT_EQ(tree_->shownIfNotShown, 0);
}

TEST_F(StartAgainstKva, CommandLineStartNode) {
    LoginAs("user", kva::test::kUserPassword);
    const struct {
        const char* text;
        int32_t action;
        double node;
        const char* error;
    } cases[] = {
        {"105", 3, 105, nullptr},
        {"start_folder", 3, 105, nullptr},
        {"START_FOLDER", 1, 105, nullptr},
        {"no_such", 3, 0, "Узел с идентификатором \"no_such\" не найден"},
        // A number that request 1 does not confirm is taken as an identifier.
        {"999999", 3, 0, "Узел с идентификатором \"999999\" не найден"},
        {"105", -1, 0, "Не задана команда для стартового узла 105"},
    };
    for (const auto& c : cases) {
        application.start_node.strVal = c.text;
        application.start_action.int_val = c.action;
        application.start_action_param.strVal = "sap";
        TUserContent content;
        content.InitWithCurrentUser(kernel_->session.Get());
        EXPECT_EQ(Thrown([&] { content.InitFromCommandLine(kernel_->session.Get()); }), c.error ? c.error : "none")
            << c.text;
        if (c.error) continue;
        EXPECT_EQ(content.start_node, c.node) << c.text;
        EXPECT_EQ(content.start_action, c.action) << c.text;
        EXPECT_EQ(content.sap, "sap") << c.text;
        EXPECT_TRUE(content.raise_exception) << c.text;
        module_->invoked.clear();
        EXPECT_TRUE(content.Execute(kernel_.Get())) << c.text;
        EXPECT_EQ(module_->invoked, (std::vector<TInvoked>{{c.action, 105, 7, "sap", 0}})) << c.text;
    }
}

TEST_F(StartAgainstKva, LaunchNodeById) {
    LoginAs("user", kva::test::kUserPassword);
    test::TakeArguments({"--launch_node_by_id", "42", "--sap", "x"});
    application.launch_node_by_id.strVal = "42";
    application.start_action_param.strVal = "x";
    application.start_node.strVal = "105";  // the id wins
    RunInteractiveStart(kernel_.Get());
    EXPECT_EQ(module_->invoked, (std::vector<TInvoked>{{119, 42, 24, "x", 1}}));

    test::TakeArguments({"--launch_node_by_id", "abc"});
    application.launch_node_by_id.strVal = "abc";
    application.start_node.strVal.clear();
    // The stored start content still runs; only a start without a command reaches the option.
    TUserContent content;
    content.InitWithCurrentUser(kernel_->session.Get());
    content.InitFromCommandLine(kernel_->session.Get());
    EXPECT_EQ(content.start_node, 105);
    EXPECT_EQ(content.nodeActionOptions, 0);
}

// A login whose user has no account node: the stored start content cannot be read.
class TNoAccountSession : public test::TStorageSession {
public:
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t* value) noexcept override {
        real->GetLoginInfo(id, name, size, value);
        *id = 999999;
    }
};

TEST_F(StartAgainstKva, WithoutStartContent) {
    LoginAs("user", kva::test::kUserPassword);
    ComPtr<TNoAccountSession> session(new TNoAccountSession);
    session->real = kernel_->session;
    kernel_->session = ComPtr<IKivoraSession>(session.Get());

    // Nothing to start: the tree.
    RunInteractiveStart(kernel_.Get());
    EXPECT_TRUE(module_->invoked.empty());
    EXPECT_EQ(tree_->shownIfNotShown, 1);

    // A "--launch_node_by_id" that names no node ends the start naming the option.
    test::TakeArguments({"--launch_node_by_id", "abc"});
    application.launch_node_by_id.strVal = "abc";
    EXPECT_EQ(Thrown([&] { RunInteractiveStart(kernel_.Get()); }),
              "Значение параметра --launch_node_by_id должно быть идентификатором узла: \"abc\"");
    EXPECT_TRUE(module_->invoked.empty());
}

TEST_F(StartAgainstKva, StartScriptRunsCommand119) {
    LoginAs("user", kva::test::kUserPassword);
    RunStartScript(kernel_.Get());
    EXPECT_EQ(module_->invoked, (std::vector<TInvoked>{{119, 42, 24, "", 0}}));
    EXPECT_EQ(kernel_->stages, (std::vector<TKernelStage>{ksExecuteStartScript, ksRun}));
}

TEST_F(StartAgainstKva, CrossNodeIsShownAndSelected) {
    LoginAs("user", kva::test::kUserPassword);
    test::TakeArguments({"--crossnode", "102", "--crossuid", "5"});
    RunInteractiveStart(kernel_.Get());
    // No "forms" module answers the data-source locator: the node is selected in the tree.
    EXPECT_EQ(tree_->shownIfNotShown, 1);
    EXPECT_EQ(tree_->shownNodes, (std::vector<std::pair<double, bool>>{{102, true}}));
}

TEST_F(StartAgainstKva, AnOpenMessageWindowIsClosedAtTheEndOfTheStart) {
    testing::App();
    LoginAs("user", kva::test::kUserPassword);
    kernel_->batchMode = false;
    QPointer<TFormShowLog> window = GetLogViewer(kernel_.Get());
    ASSERT_TRUE(window);
    window->WriteLog("из сценария", true, false);
    RunInteractiveStart(kernel_.Get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(module_->invoked, (std::vector<TInvoked>{{1, 105, 7, "", 0}})) << "the start itself ran";
}

TEST_F(StartAgainstKva, PasswordChangeThenANewLogin) {
    LoginAs("user", kva::test::kUserPassword);
    ComPtr<IConnection> connection;
    kernel_->session->GetConnection(connection.Put());
    // No demand at this login: nothing asked, the start goes on.
    EXPECT_FALSE(connection->GetPasswordRequestFlag());
    EXPECT_TRUE(CheckPasswordChangeDemand(kernel_.Get()));

    database.user.strVal = "user/ignored";
    const std::string text = "новый пароль 2";
    const std::string changed = StringToAnsi(text);
    ChangeUserPassword(kernel_.Get(), changed);
    EXPECT_EQ(kernel_->passwords, std::vector<std::string>{changed});
    EXPECT_EQ(password.strVal, text);
    ComPtr<IUserSecurity> security = kernel_->session.As<IUserSecurity>();
    ASSERT_TRUE(security);
    // The connection logs in again with the new text.
    EXPECT_TRUE(security->CheckPassword(text.c_str()));
    {
        ComPtr<IKivoraSession> again = Login("user", text.c_str());
        ASSERT_TRUE(again);
        ComPtr<IConnection> c;
        again->GetConnection(c.Put());
        EXPECT_EQ(c->GetConnectionState(), 1);
    }
    // Back to the demo's password for the other tests.
    ChangeUserPassword(kernel_.Get(), kva::test::kUserPassword);
    ComPtr<IKivoraSession> back = Login("user", kva::test::kUserPassword);
    EXPECT_TRUE(back);
}

// The account must change its password: its login demands one, the dialog sets it through 106,
// and the next login takes the new password without a demand while the old one is refused.
TEST_F(StartAgainstKva, ADemandedPasswordChangeAtLogin) {
    testing::App();
    DemandNewPassword(true);
    LoginAs("user", kva::test::kUserPassword);
    ComPtr<IConnection> connection;
    kernel_->session->GetConnection(connection.Put());
    ASSERT_TRUE(connection->GetPasswordRequestFlag()) << "kva demanded a new password at the login";
    database.user.strVal = "user";

    const std::string text = "сменённый пароль 7";
    QString shown;
    AnswerNewPasswordDialog(text, shown);
    EXPECT_TRUE(CheckPasswordChangeDemand(kernel_.Get()));
    EXPECT_EQ(shown, QString::fromUtf8("Выход")) << "the dialog with only the new password";
    EXPECT_FALSE(connection->GetPasswordRequestFlag()) << "the connection's password is the new one";
    EXPECT_EQ(kernel_->passwords, std::vector<std::string>{StringToAnsi(text)});
    EXPECT_EQ(password.strVal, text);

    bool demanded = true;
    EXPECT_TRUE(LogsIn("user", text.c_str(), &demanded)) << "a new client with the new password";
    EXPECT_FALSE(demanded) << "the change met the demand";
    EXPECT_FALSE(LogsIn("user", kva::test::kUserPassword)) << "the old password is refused";

    // Back to the demo's password for the other tests.
    ChangeUserPassword(kernel_.Get(), kva::test::kUserPassword);
    EXPECT_TRUE(LogsIn("user", kva::test::kUserPassword));
}

// Leaving the dialog logs the exit and changes nothing: the server kept the old password and
// still demands a new one.
TEST_F(StartAgainstKva, ALeftPasswordDialogSendsNoChange) {
    testing::App();
    DemandNewPassword(true);
    LoginAs("user", kva::test::kUserPassword);
    QString shown;
    AnswerNewPasswordDialog("", shown);
    EXPECT_FALSE(CheckPasswordChangeDemand(kernel_.Get()));
    EXPECT_EQ(shown, QString::fromUtf8("Выход"));
    EXPECT_TRUE(kernel_->passwords.empty());
    EXPECT_NE(test::TempLog::Read(log_->Dir() + "client.log").find("Not changed authorization exit"),
              std::string::npos);

    bool demanded = false;
    EXPECT_TRUE(LogsIn("user", kva::test::kUserPassword, &demanded)) << "no 106 reached kva";
    EXPECT_TRUE(demanded);
    DemandNewPassword(false);
    EXPECT_TRUE(LogsIn("user", kva::test::kUserPassword, &demanded));
    EXPECT_FALSE(demanded) << "a cleared flag demands nothing";
}

}  // namespace
}  // namespace kiv
