// The connect procedure with the real network library against kva (its login test switches), in
// a throw-away home: the dialog typed into, refusals, the server's version, the connecting window,
// a trusted server and a batch run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>

#include "../../QtTestApp.h"
#include "../../agent/KvaProcess.h"
#include "../../kivnet/KdcProcess.h"
#include "../../support/HostManagers.h"
#include "../../support/TestPaths.h"
#include "AgentListWait.h"
#include "LoginSettingsFixture.h"
#include "kiv/login/LoginConnect.h"
#include "kiv/login/LoginFrm.h"
#include "kiv/login/LoginWaitFrm.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// The session's connection, recording the password of every attempt.
class RecordingConnection : public TImplements<TInterfacedObject, IConnection> {
public:
    explicit RecordingConnection(ComPtr<IConnection> real) : real_(std::move(real)) {}
    std::vector<std::string> passwords;
    std::vector<uint32_t> options;

    void EnumerateAgents(const char* server, IAgentEnumerator* e, const char* filter,
                         IError** error) noexcept override {
        real_->EnumerateAgents(server, e, filter, error);
    }
    void Open(const TConnectionParams& params) noexcept override {
        passwords.push_back(params.password ? params.password : "");
        options.push_back(params.options);
        real_->Open(params);
    }
    int32_t GetConnectionState() noexcept override { return real_->GetConnectionState(); }
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override {
        real_->GetErrorMessage(state, buffer, size);
    }
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override { real_->GetClientVersionInfo(bytes); }
    void GetServerVersionInfo(TVersionInfo& info) noexcept override { real_->GetServerVersionInfo(info); }
    bool GetPasswordRequestFlag() noexcept override { return real_->GetPasswordRequestFlag(); }
    void SetPassword(const char* password) noexcept override { real_->SetPassword(password); }
    int32_t GetLoginValue80() noexcept override { return real_->GetLoginValue80(); }
    void GetConnectionInfo(TConnectionInfo& info) noexcept override { real_->GetConnectionInfo(info); }
    void ValidateNeed() noexcept override { real_->ValidateNeed(); }
    void GetClientDataFolder(std::u16string& folder) noexcept override { real_->GetClientDataFolder(folder); }

private:
    ComPtr<IConnection> real_;
};

// Types text key by key, Cyrillic included (QTest's key clicks know only Latin keys).
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

TLoginWaitFrm* ShownWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TLoginWaitFrm*>(w); window && window->isVisible()) return window;
    return nullptr;
}

class LoginAgainstKva : public test::LoginSettingsFixture {
protected:
    static void SetUpTestSuite() {
        kva_ = new kva::test::KvaProcess(kva::test::KvaProcess::Settings{true, {}, {"--application", "demo-app"}});
        SetNetLibraryFolder(kivtest::ProgramDir());
    }
    static void TearDownTestSuite() {
        delete kva_;
        kva_ = nullptr;
    }

    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        setenv("HOME", config_.Dir().c_str(), 1);
        AppUi::SetAlertHook([this](const std::string& text, const std::string& details) {
            alerts.push_back(details.empty() ? text : text + " | " + details);
        });
        TSessionParams params;
        params.size = sizeof(TSessionParams);
        params.string_manager = ComPtr<IStringManager>(&strings_);
        params.byteDynArrayManager = ComPtr<IByteDynArrayManager>(&arrays_);
        // A server named without a port is kva.
        params.defaultServerPort = kva_->Port();
        session_ = CreateKivoraSession(params);
        ASSERT_TRUE(session_);
        ComPtr<IConnection> real;
        session_->GetConnection(real.Put());
        connection = ComPtr<RecordingConnection>(new RecordingConnection(real));
        // The procedure's 100 ms cadence, reading the state within it so that a fast login need
        // not wait the pass out.
        seams.wait = [this] {
            ++waits;
            if (onWait) onWait();
            for (int i = 0; i < 20; ++i) {
                const int32_t state = connection->GetConnectionState();
                if (state == 1 || state == 2) return;
                usleep(5000);
            }
        };
    }
    void TearDown() override {
        if (session_) session_->Close();
        connection = {};
        session_ = {};
        AppUi::SetAlertHook({});
        unsetenv("HOME");
        LoginSettingsFixture::TearDown();
    }

    std::string Server() const { return "127.0.0.1:" + std::to_string(kva_->Port()); }

    // The dialog stand-in: each answer is a password, on the server and the agent given.
    void Answer(std::deque<std::string> passwords, const std::string& agent = "demo") {
        seams.showLoginDialog = [this, passwords, agent](IConnection*, platform::SecretString& password,
                                                         std::string& key, bool) mutable {
            ++dialogs;
            if (passwords.empty()) return false;
            server.name.strVal = Server();
            database.name.strVal = agent;
            database.user.strVal = "admin";
            password = passwords.front();
            passwords.pop_front();
            key.clear();
            return true;
        };
    }

    bool Connect() {
        TLoginData data;
        const bool result = LoginAndConnect(connection.Get(), data, platform::SecretString(), seams);
        loginData = data;
        return result;
    }

    // Two attempts: as the OS user (0x02), then as an OS login with a password (0x04).
    void ExpectAnOsUserAttemptThenALoginWithAPassword() {
        ASSERT_EQ(connection->options.size(), 2u);
        EXPECT_EQ(connection->options[0] & (coOsUser | coOsLoginAndPassword), coOsUser);
        EXPECT_EQ(connection->options[1] & (coOsUser | coOsLoginAndPassword), coOsLoginAndPassword);
    }

    // No password the suite used reaches the client's or kva's log.
    void ExpectNoPasswordInTheLogs() {
        for (const std::string& p : connection->passwords) {
            if (p.empty()) continue;
            EXPECT_EQ(LogText().find(p), std::string::npos) << p;
            EXPECT_EQ(kva_->Log().find(p), std::string::npos) << p;
        }
    }

    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    ComPtr<IKivoraSession> session_;
    ComPtr<RecordingConnection> connection;
    TLoginConnectSeams seams;
    std::vector<std::string> alerts;
    std::function<void()> onWait;
    int waits = 0, dialogs = 0;
    TLoginData loginData;
};

// First of the suite: the library's first session connects at once.
TEST_F(LoginAgainstKva, AFastLoginNeverShowsTheConnectingWindow) {
    bool everShown = false;
    onWait = [&] { everShown = everShown || ShownWaitWindow(); };
    Answer({kva::test::kAdminPassword});
    EXPECT_TRUE(Connect());
    EXPECT_FALSE(everShown) << waits;
}

TEST_F(LoginAgainstKva, ASlowLoginShowsTheConnectingWindowWhoseCloseGivesUp) {
    // The answer held back 20 s, far beyond the window's 1.2 s however loaded the machine: the
    // window with the names and the state; closing it while the login goes on gives up.
    int firstShown = 0;
    std::string label;
    onWait = [&] {
        TLoginWaitFrm* window = ShownWaitWindow();
        if (!window) return;
        if (!firstShown) firstShown = waits;
        const std::string text = window->Info()->text().toStdString();
        if (text.ends_with("Аутентификация")) {
            label = text;
            window->close();
        }
    };
    Answer({kva::test::kAdminPassword}, "kva-test:login-delay=20000");
    EXPECT_FALSE(Connect());
    EXPECT_EQ(firstShown, 14);
    EXPECT_EQ(label, "Сервер: " + Server() +
                         "\nБаза данных: kva-test:login-delay=20000\nПользователь: admin\n\nАутентификация");
    EXPECT_EQ(alerts, std::vector<std::string>{"Прервано пользователем"});
}

TEST_F(LoginAgainstKva, TypedIntoTheDialogThenLoggedIn) {
    // Each time the dialog is up: a wrong password first, then the right one.
    std::deque<std::string> typed = {"неверный", kva::test::kAdminPassword};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* form = dynamic_cast<TLoginFrm*>(QApplication::activeModalWidget());
        if (!form || typed.empty()) return;
        form->ServerNameCb->setEditText(QString::fromStdString(Server()));
        form->DatabaseNameCb->setEditText("demo");
        form->UserNameCb->setEditText("");
        QTest::keyClicks(form->UserNameCb->lineEdit(), "admin");
        form->PasswordEd->clear();
        Type(form->PasswordEd, QString::fromStdString(typed.front()));
        typed.pop_front();
        form->OkBtn->click();
    });
    timer.start(10);
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{"Неверное имя пользователя или неправильный пароль"});
    EXPECT_EQ(connection->passwords, (std::vector<std::string>{"неверный", kva::test::kAdminPassword}));
    EXPECT_EQ(connection->GetConnectionState(), 1);
    EXPECT_EQ(loginData.UserName, "admin");
    EXPECT_EQ(loginData.AgentName, "demo");
    EXPECT_EQ(loginData.Password.View(), kva::test::kAdminPassword);
    EXPECT_EQ(StringFromRegistry(test::kDefaultProfile, "ServerName"), Server());
    EXPECT_EQ(StringFromRegistry(test::kDefaultProfile, "User0"), "admin");
    EXPECT_EQ(StoreText().find(kva::test::kAdminPassword), std::string::npos);
    ExpectNoPasswordInTheLogs();
}

TEST_F(LoginAgainstKva, RefusalsAndServerVersions) {
    struct Case {
        const char* agent;
        std::deque<std::string> passwords;
        bool result;
        std::vector<std::string> alerts;
    };
    const std::string refusal = "Неверное имя пользователя или неправильный пароль";
    const std::vector<Case> cases = {
        // The marker splits the message from the details.
        {"kva-test:refuse-details",
         {kva::test::kAdminPassword},
         false,
         {"Тестовый отказ во входе | Подробности отказа: вход закрыт тестовым переключателем"}},
        // Without it the whole text is the message.
        {"demo", {"wrong"}, false, {refusal}},
        {"kva-test:version=1.2.999",
         {kva::test::kAdminPassword},
         false,
         {"Клиент не предназначен для работы с сервером 1.2.999"}},
        {"kva-test:version=1.3.0.7", {kva::test::kAdminPassword}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        alerts.clear();
        Answer(c.passwords, c.agent);
        EXPECT_EQ(Connect(), c.result);
        EXPECT_EQ(alerts, c.alerts);
    }
    ExpectNoPasswordInTheLogs();
}

TEST_F(LoginAgainstKva, ATrustedServerNeedsNoDialogAndNoPassword) {
    Arguments({"--server", Server()});
    server.trusted.int_val = 1;
    // The dialog's own answer for a trusted server: no window, an empty password. kva trusts no
    // one, so its refusal ends the procedure (a trusted server has no dialog to come back to).
    EXPECT_FALSE(Connect());
    EXPECT_EQ(connection->passwords, std::vector<std::string>{""});
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TLoginFrm*>(w), nullptr);
    EXPECT_EQ(alerts, std::vector<std::string>{"Неверное имя пользователя или неправильный пароль"});
}

TEST_F(LoginAgainstKva, AFailedOsUserLoginAfterTheDialogIsRetriedWithLoginAndPassword) {
    // The dialog's OS-user choice (as Ctrl+W makes it) fails here, with no ticket to offer; the
    // dialog comes back and the attempt after it is an OS login with a password.
    int shown = 0;
    seams.showLoginDialog = [&](IConnection*, platform::SecretString& password, std::string&, bool windows) {
        EXPECT_FALSE(windows);
        if (++shown > 2) return false;
        server.name.strVal = Server();
        database.name.strVal = "demo";
        database.user.strVal = OsUserName();
        if (shown == 1) server.win_user.int_val = 1;
        password = shown == 1 ? "" : "wrong";
        return true;
    };
    EXPECT_FALSE(Connect());
    EXPECT_EQ(shown, 3);
    ExpectAnOsUserAttemptThenALoginWithAPassword();
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(LoginAgainstKva, AFailedOsUserLoginAfterTheDialogIsRetriedAsAKerberosLoginWithAPassword) {
    // A realm of the test and a kva with its service key: the OS user has no ticket, so the
    // dialog's OS-user choice fails; the dialog comes back and the name and password typed there
    // get a ticket from the KDC (bit 0x04), which kva takes.
    constexpr char kKerberosPassword[] = "kerberos-secret-1";
    kivtest::KdcProcess kdc;
    kdc.AddUser("user", kKerberosPassword);
    kva::test::KvaProcess kerberosKva(
        {true, {}, {"--keytab", kdc.Keytab(), "--service-principal", kivtest::KdcProcess::kService}});
    const std::string address = "127.0.0.1:" + std::to_string(kerberosKva.Port());
    int shown = 0;
    seams.showLoginDialog = [&](IConnection*, platform::SecretString& password, std::string&, bool) {
        if (++shown > 2) return false;
        server.name.strVal = address;
        database.name.strVal = "demo";
        if (shown == 1) {
            database.user.strVal = OsUserName();
            server.win_user.int_val = 1;
            password = "";
        } else {
            database.user.strVal = "user";
            password = kKerberosPassword;
        }
        return true;
    };
    EXPECT_TRUE(Connect());
    EXPECT_EQ(shown, 2);
    ExpectAnOsUserAttemptThenALoginWithAPassword();
    EXPECT_EQ(alerts, std::vector<std::string>{"Невозможно получить удостоверение пользователя"});
    EXPECT_EQ(loginData.UserName, "user");
    EXPECT_EQ(connection->GetConnectionState(), 1);
    EXPECT_EQ(LogText().find(kKerberosPassword), std::string::npos);
    EXPECT_EQ(kerberosKva.Log().find(kKerberosPassword), std::string::npos);
}

// kva's log lines of agent enumerations.
size_t Enumerations(const std::string& log) {
    size_t n = 0;
    for (size_t at = log.find("agent enumeration "); at != std::string::npos;
         at = log.find("agent enumeration ", at + 1))
        ++n;
    return n;
}

TEST_F(LoginAgainstKva, TheAgentsListHoldsKvasDatabasesOfTheApplicationAndWithShiftAll) {
    bool shift = false;
    TLoginFrmServices services;
    services.shiftHeld = [&] { return shift; };
    TLoginFrm form(services);
    form.Init(connection.Get());
    struct Case {
        const char* application;
        bool shift;
        std::vector<std::string> items;
        std::string asked;
    } cases[] = {
        {"demo-app", false, {"demo"}, "application 'demo-app': 1 database"},
        {"other", false, {}, "application 'other': no database"},
        {"other", true, {"demo"}, "every application: 1 database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        application.name.strVal = c.application;
        shift = c.shift;
        const size_t before = Enumerations(kva_->Log());
        form.ServerNameCb->setEditText("127.0.0.1");
        test::DropDownAgents(form);
        std::vector<std::string> items;
        for (int i = 0; i < form.DatabaseNameCb->count(); ++i)
            items.push_back(form.DatabaseNameCb->itemText(i).toStdString());
        EXPECT_EQ(items, c.items);
        const std::string log = kva_->Log();
        EXPECT_EQ(Enumerations(log), before + 1);
        EXPECT_NE(log.find("agent enumeration for the host '127.0.0.1', " + c.asked), std::string::npos) << log;
    }
    // A server with a port asks nothing.
    const size_t before = Enumerations(kva_->Log());
    form.ServerNameCb->setEditText(QString::fromStdString(Server()));
    form.DatabaseNameCb->setEditText("typed");
    test::DropDownAgents(form);
    EXPECT_EQ(Enumerations(kva_->Log()), before);
    EXPECT_TRUE(form.DatabaseNameCb->currentText().isEmpty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LoginAgainstKva, AFailedBatchLoginRaisesWithoutADialog) {
    Arguments({"--batch", "--server", Server(), "--db", "demo", "--user", "admin"});
    Answer({kva::test::kAdminPassword});
    EXPECT_FALSE(Connect());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(alerts.empty());
    EXPECT_NE(LogText().find("Неверное имя пользователя или неправильный пароль"), std::string::npos);
}

}  // namespace
}  // namespace kiv
