/*
 * Runs LoginAndConnect against a scripted connection, with the wait and the login dialog replaced
 * by seams, so a login of many polls passes without a server or a user. Open takes the next
 * scripted attempt, the state polls count towards its end, and the fixture collects alerts,
 * dialogs and waits for the checks. Settings come from the arguments or from the variables set
 * directly, and have to be in place before Connect is called. The connecting window is the real
 * one, found among Qt's top-level widgets.
 */
#include "kiv/LoginConnect.h"

#include <QApplication>
#include <QLabel>
#include <cstring>
#include <deque>

#include "../QtTestApp.h"
#include "LoginSettingsFixture.h"
#include "kiv/LoginWaitFrm.h"
#include "rtl/gui/AppUi.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {
namespace {

// One scripted attempt: the polls it takes and how it ends (empty error: logged in).
struct Attempt {
    // Number of the poll that gives the end: with 1 the first poll answers, with 20 nineteen polls
    // answer 4 and the twentieth answers 1 or 2.
    int polls = 1;
    std::string error;
    std::string stateText = "Аутентификация";
};

// A connection that plays its attempts in turn and keeps what it was opened with.
class ConnectionDouble : public TImplements<TInterfacedObject, IConnection> {
public:
    // Open consumes these from the front. Once none is left a default Attempt is played, which
    // logs in at the first poll, so a test of something else can leave this empty.
    std::deque<Attempt> attempts;
    std::vector<TConnectionParams> opened;
    // Kept as copies because the params hold plain pointers, which need not outlive the call to
    // Open.
    std::vector<std::string> passwords;
    TVersionInfo version{1, 3, 0, 7};
    int32_t value80 = 0;

    void EnumerateAgents(const char*, IAgentEnumerator*, const char*, IError**) noexcept override {}
    void Open(const TConnectionParams& params) noexcept override {
        opened.push_back(params);
        passwords.push_back(params.password ? params.password : "");
        current_ = attempts.empty() ? Attempt{} : attempts.front();
        if (!attempts.empty()) attempts.pop_front();
        // Polls count per attempt; without the reset a second attempt would start with the count
        // of the first and could end early.
        polls_ = 0;
    }
    int32_t GetConnectionState() noexcept override {
        if (++polls_ < current_.polls) return 4;
        return current_.error.empty() ? 1 : 2;
    }
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override {
        // Reads the count without advancing it, so asking for the text does not shorten the
        // attempt. State 2 comes only after a failing attempt has ended; otherwise the answer is 4
        // with the progress text.
        state = polls_ >= current_.polls && !current_.error.empty() ? 2 : 4;
        const std::string& text = state == 2 ? current_.error : current_.stateText;
        std::strncpy(buffer, text.c_str(), static_cast<size_t>(size - 1));
        // strncpy writes no terminator when the text fills the buffer, so the last byte is set
        // here; size must be at least 1.
        buffer[size - 1] = 0;
    }
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override { bytes.clear(); }
    void GetServerVersionInfo(TVersionInfo& info) noexcept override { info = version; }
    bool GetPasswordRequestFlag() noexcept override { return false; }
    void SetPassword(const char*) noexcept override {}
    int32_t GetLoginValue80() noexcept override { return value80; }
    void GetConnectionInfo(TConnectionInfo& info) noexcept override { info = {}; }
    void ValidateNeed() noexcept override {}
    void GetClientDataFolder(std::u16string& folder) noexcept override { folder.clear(); }

private:
    Attempt current_;
    int polls_ = 0;
};

// Fixture of the login tests: dialogAnswers scripts what the user types, onWait lets a test act
// between polls, and Connect runs one whole login.
class ConnectProcedure : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        AppUi::SetAlertHook([this](const std::string& text, const std::string& details) {
            alerts.push_back(details.empty() ? text : text + " | " + details);
        });
        seams.wait = [this] {
            // Counted before the hook runs, so onWait sees the number of the current wait,
            // starting from 1.
            ++waits;
            if (onWait) onWait();
        };
        seams.showLoginDialog = [this](IConnection*, platform::SecretString& password, std::string& key, bool) {
            ++dialogs;
            // Running out of answers acts as a cancel, so a login that keeps returning to the
            // dialog ends instead of looping.
            if (dialogAnswers.empty()) return false;
            const std::string answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            if (answer == "cancel") return false;
            server.name.strVal = "srv";
            database.user.strVal = "u";
            // The parameter hides the settings variable of the same name, which is left unchanged
            // here.
            password = answer;
            key = "";
            return true;
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the fixture is destroyed.
        AppUi::SetAlertHook({});
        LoginSettingsFixture::TearDown();
    }

    bool Connect(const std::string& password = {}) {
        TLoginData data;
        const bool result = LoginAndConnect(connection.Get(), data, platform::SecretString(password), seams);
        // Copied out on failure as well, so loginData belongs to the latest call and not to an
        // earlier success.
        loginData = data;
        return result;
    }

    ComPtr<ConnectionDouble> connection{new ConnectionDouble};
    TLoginConnectSeams seams;
    std::deque<std::string> dialogAnswers;
    std::vector<std::string> alerts;
    std::function<void()> onWait;
    int waits = 0, dialogs = 0;
    TLoginData loginData;
};

TEST_F(ConnectProcedure, OptionsFromTheConfiguration) {
    struct Case {
        std::vector<std::string> args;
        uint32_t options;
    };
    const Case cases[] = {
        {{}, 0},
        {{"--win_user", "1"}, coOsUser},
        {{"--active-directory", "1"}, coOsLoginAndPassword},
        {{"--clientperfstats", "--requesttrace", "--requesttracebin", "--packtraffic"},
         coPerformanceLog | coRequestTrace | coRequestTraceBinary | coPackTraffic},
    };
    for (const Case& c : cases) {
        // Each call has to replace the arguments before it: the last case expects neither of the
        // login options set by the two cases above it.
        Arguments(c.args);
        EXPECT_EQ(ConnectionOptions(), c.options) << c.args.size();
    }
    Arguments({});
    server.win_user.int_val = 1;
    server.active_directory.int_val = 1;
    server.trusted.int_val = 1;
    EXPECT_EQ(ConnectionOptions(), coTrusted | coOsLoginAndPassword);  // both set: 0x04 alone
}

TEST_F(ConnectProcedure, ServerVersions) {
    struct Case {
        TVersionInfo version;
        bool supported;
        const char* text;
    };
    // The limit lies between 1.2 and 1.3: a high third number does not lift 1.2.999 over it, while
    // 2.0.0 passes on its first number. A fourth number of 0 is left out of the text.
    const Case cases[] = {
        {{1, 2, 999, 0}, false, "1.2.999"},
        {{1, 3, 0, 7}, true, "1.3.0 build 7"},
        {{0, 9, 9, 0}, false, "0.9.9"},
        {{2, 0, 0, 0}, true, "2.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsServerVersionSupported(c.version), c.supported) << c.text;
        EXPECT_EQ(VersionInfoToStr(c.version), c.text);
    }
    // No attempt is scripted, so the connection itself logs in at once and the version alone makes
    // the login fail.
    connection->version = {1, 2, 999, 0};
    dialogAnswers = {"pw"};
    EXPECT_FALSE(Connect());
    EXPECT_EQ(alerts, std::vector<std::string>{"Клиент не предназначен для работы с сервером 1.2.999"});
}

TEST_F(ConnectProcedure, ARefusalGoesBackToTheDialogThenSucceeds) {
    // The @@@ line splits the server's text: what precedes it becomes the alert's message and what
    // follows becomes its details, which the alert hook joins with a bar.
    connection->attempts = {{1, "неверный пароль\n\n@@@\nuser u"}, {1, ""}};
    dialogAnswers = {"wrong", "right"};
    EXPECT_TRUE(Connect());
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(alerts, std::vector<std::string>{"Неверный пароль | user u"});  // first letter raised
    EXPECT_EQ(connection->passwords, (std::vector<std::string>{"wrong", "right"}));
    EXPECT_EQ(loginData.ServerName, "srv");
    EXPECT_EQ(loginData.UserName, "u");
    EXPECT_EQ(loginData.Password.View(), "right");
    EXPECT_EQ(LogText().find("right"), std::string::npos);
    EXPECT_EQ(LogText().find("wrong"), std::string::npos);
}

TEST_F(ConnectProcedure, WithoutTheMarkerTheWholeTextIsTheMessage) {
    connection->attempts = {{1, "отказано"}, {1, ""}};
    dialogAnswers = {"a", "b"};
    EXPECT_TRUE(Connect());
    EXPECT_EQ(alerts, std::vector<std::string>{"Отказано"});
}

TEST_F(ConnectProcedure, AnAutomaticLoginFailsWithoutADialog) {
    Arguments({"--login", "--server", "srv", "--user", "u", "--password", "auto-secret"});
    // A second Open would succeed by default, so the false result also shows that the refused
    // automatic login is not tried again.
    connection->attempts = {{1, "нет такого пользователя\n\n@@@\nподробности"}};
    EXPECT_FALSE(Connect());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(connection->passwords, std::vector<std::string>{"auto-secret"});
    EXPECT_EQ(alerts, std::vector<std::string>{"Нет такого пользователя | подробности"});
    EXPECT_EQ(LogText().find("auto-secret"), std::string::npos);
}

TEST_F(ConnectProcedure, ACancelledDialogEndsQuietly) {
    dialogAnswers = {"cancel"};
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(connection->opened.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ConnectProcedure, NoServerIsAnError) {
    // Accepts without filling in a server, unlike the fixture's dialog, so the check of the
    // settings after the dialog is what fails.
    seams.showLoginDialog = [](IConnection*, platform::SecretString&, std::string&, bool) { return true; };
    EXPECT_FALSE(Connect());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Не задан сервер для подключения | cvar.ServerName.state[0]");
}

TEST_F(ConnectProcedure, TheConnectingWindowAfterOnePointTwoSeconds) {
    // 2 s: the window shows on the thirteenth poll with the names and the state.
    connection->attempts = {{20, ""}};
    dialogAnswers = {"pw"};
    std::string label;
    // Only the first sight of the window is recorded, with the wait at which it happened; the
    // thirteen waits before it found no visible window.
    onWait = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TLoginWaitFrm*>(w); window && window->isVisible() && label.empty())
                label = window->Info()->text().toStdString() + " @" + std::to_string(waits);
    };
    EXPECT_TRUE(Connect());
    EXPECT_EQ(label, "Сервер: srv\nПользователь: u\n\nАутентификация @14");
    // Hidden windows are listed among the top-level widgets too, so this demands that the window
    // is destroyed and not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TLoginWaitFrm*>(w), nullptr);

    // Under 1.2 s it never shows.
    label.clear();
    // The hook is still installed and waits keeps counting from the first login; only the label
    // matters here.
    connection->attempts = {{12, ""}};
    dialogAnswers = {"pw"};
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(label.empty());
}

TEST_F(ConnectProcedure, ClosingTheConnectingWindowGivesUp) {
    // Far more polls than the test allows, so the login can end in time only by the window being
    // closed.
    connection->attempts = {{1000, ""}};
    dialogAnswers = {"pw"};
    onWait = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TLoginWaitFrm*>(w); window && window->isVisible()) window->close();
    };
    EXPECT_FALSE(Connect());
    EXPECT_EQ(alerts, std::vector<std::string>{"Прервано пользователем"});
    EXPECT_LT(waits, 20);
}

TEST_F(ConnectProcedure, TheServerMayAskNotToConfirmUpdates) {
    struct Case {
        int32_t value80;
        int32_t confirm;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}}) {
        Arguments({});
        // Set again in each round because the case with value 1 leaves it at 0, which would spoil
        // the case after it.
        application.confirm_update.int_val = 1;
        connection->value80 = c.value80;
        dialogAnswers = {"pw"};
        EXPECT_TRUE(Connect());
        EXPECT_EQ(application.confirm_update.int_val, c.confirm) << c.value80;
    }
}

TEST_F(ConnectProcedure, TheUpdateHook) {
    struct Case {
        std::vector<std::string> args;
        int logTransfers, exits, checks;
    };
    const Case cases[] = {
        {{}, 1, 0, 0},
        {{"--already-updated"}, 0, 0, 0},
        {{"--checkupdate"}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "plain" : c.args[0]);
        Arguments(c.args);
        int logTransfers = 0, exits = 0, checks = 0;
        seams.sendLogsToServer = [&] {
            ++logTransfers;
            return std::string();
        };
        // Returns instead of ending the process, so the login runs on and Connect is expected to
        // give true even when an exit was requested.
        seams.exitProgram = [&] { ++exits; };
        seams.isClientUpdateNeeded = [&] {
            ++checks;
            return false;
        };
        // "--checkupdate" is a non-interactive run: the given password stands for the dialog.
        server.name.strVal = "srv";
        EXPECT_TRUE(Connect("pw"));
        EXPECT_EQ(logTransfers, c.logTransfers);
        EXPECT_EQ(exits, c.exits);
        EXPECT_EQ(checks, c.checks);
        // Keep the exiting case last: if the log keeps its text through the loop, a case after it
        // would find this line too.
        EXPECT_EQ(LogText().find("Exit after check update version") != std::string::npos, c.exits == 1);
    }
}

TEST_F(ConnectProcedure, AGivenPasswordSkipsTheDialog) {
    server.name.strVal = "srv";
    EXPECT_TRUE(Connect("given"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(connection->passwords, std::vector<std::string>{"given"});
    // A password handed in is also stored in the settings variable, not just passed to the
    // connection.
    EXPECT_EQ(password.strVal, "given");
}

}  // namespace
}  // namespace kiv
