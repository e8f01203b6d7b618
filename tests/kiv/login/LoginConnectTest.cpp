/*
 * Runs the whole login procedure against a scripted connection, without a server, real waiting or
 * a login dialog. ConnectionDouble plays one Attempt per Open, and the procedure polls it until it
 * reports success or an error. The fixture's seams stand in for the wait, the dialog and the
 * update steps, and count their calls; the alert hook collects the messages. Later tests set the
 * update seams to follow what happens after a successful login. The last group tests the update
 * question's text, dialog and version block on their own.
 */
#include "kiv/login/LoginConnect.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <deque>

#include "../../QtTestApp.h"
#include "LoginSettingsFixture.h"
#include "kiv/login/LoginWaitFrm.h"
#include "kiv/login/update_version.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// One scripted attempt: the polls it takes and how it ends (empty error: logged in).
struct Attempt {
    // The number of the GetConnectionState call that ends the attempt: 1 ends it at the first
    // poll.
    int polls = 1;
    std::string error;
    std::string stateText = "Аутентификация";
};

// A connection that plays its attempts in turn and keeps what it was opened with.
class ConnectionDouble : public TImplements<TInterfacedObject, IConnection> {
public:
    // Each Open takes one from the front. When none are left, a default Attempt is played, which
    // logs in at the first poll.
    std::deque<Attempt> attempts;
    std::vector<TConnectionParams> opened;
    // Copied as strings, because the password in the kept parameters is only a pointer and need
    // not be valid once Open has returned.
    std::vector<std::string> passwords;
    TVersionInfo version{1, 3, 0, 7};
    int32_t value80 = 0;

    void EnumerateAgents(const char*, IAgentEnumerator*, const char*, IError**) noexcept override {}
    void Open(const TConnectionParams& params) noexcept override {
        opened.push_back(params);
        passwords.push_back(params.password ? params.password : "");
        current_ = attempts.empty() ? Attempt{} : attempts.front();
        if (!attempts.empty()) attempts.pop_front();
        // The count starts again for each attempt, so a retry is not taken as already ended.
        polls_ = 0;
    }
    // The counter goes up before the comparison: with 20 polls the first nineteen calls answer 4
    // and the twentieth answers 1, or 2 if the attempt has an error.
    int32_t GetConnectionState() noexcept override {
        if (++polls_ < current_.polls) return 4;
        return current_.error.empty() ? 1 : 2;
    }
    // Gives the error once the attempt has ended with one, and the state text otherwise. It relies
    // on the count kept by GetConnectionState and does not advance it.
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override {
        state = polls_ >= current_.polls && !current_.error.empty() ? 2 : 4;
        const std::string& text = state == 2 ? current_.error : current_.stateText;
        std::strncpy(buffer, text.c_str(), static_cast<size_t>(size - 1));
        // strncpy writes no zero when the text fills the buffer, so the last byte is set by hand.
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

class ConnectProcedure : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        AppUi::SetAlertHook([this](const std::string& text, const std::string& details) {
            // Text and details are joined with a bar, so one string comparison covers both;
            // without details the text stands alone.
            alerts.push_back(details.empty() ? text : text + " | " + details);
        });
        // Replaces the real pause between polls, so the tests run at full speed and measure time
        // in waits. onWait lets a test look at the windows, or act on them, in the middle of a
        // login.
        seams.wait = [this] {
            ++waits;
            if (onWait) onWait();
        };
        // Plays the next answer: "cancel" or an empty queue closes the dialog without a login,
        // anything else is the typed password. It also fills in the server and the user, as the
        // real dialog's fields would.
        seams.showLoginDialog = [this](IConnection*, platform::SecretString& password, std::string& key, bool) {
            ++dialogs;
            // An unplanned extra dialog therefore ends the login instead of looping for ever on a
            // refusal.
            if (dialogAnswers.empty()) return false;
            const std::string answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            if (answer == "cancel") return false;
            server.name.strVal = "srv";
            database.user.strVal = "u";
            password = answer;
            key = "";
            return true;
        };
    }
    void TearDown() override {
        AppUi::SetAlertHook({});
        LoginSettingsFixture::TearDown();
    }

    // An empty password leads to the dialog, a given one skips it. The login data is kept even
    // after a failure, for the tests to read.
    bool Connect(const std::string& password = {}) {
        TLoginData data;
        const bool result = LoginAndConnect(connection.Get(), data, platform::SecretString(password), seams);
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
    // With no arguments no option is set; the last case shows that separate switches add up in one
    // mask.
    const Case cases[] = {
        {{}, 0},
        {{"--win_user", "1"}, coOsUser},
        {{"--active-directory", "1"}, coOsLoginAndPassword},
        {{"--clientperfstats", "--requesttrace", "--requesttracebin", "--packtraffic"},
         coPerformanceLog | coRequestTrace | coRequestTraceBinary | coPackTraffic},
    };
    for (const Case& c : cases) {
        Arguments(c.args);
        EXPECT_EQ(ConnectionOptions(), c.options) << c.args.size();
    }
    Arguments({});
    // With the user and the directory settings both on, only coOsLoginAndPassword is set and
    // coOsUser is left out. The trusted flag is independent and is added to it.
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
    // The limit lies at 1.3: 1.2.999 fails however high its third number, and 2.0.0 passes
    // although its second is below 3. The build plays no part in the decision, only in the text.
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
    // The login itself succeeds here, as no attempt is scripted, and the refusal comes from the
    // version read afterwards.
    connection->version = {1, 2, 999, 0};
    dialogAnswers = {"pw"};
    EXPECT_FALSE(Connect());
    EXPECT_EQ(alerts, std::vector<std::string>{"Клиент не предназначен для работы с сервером 1.2.999"});
}

TEST_F(ConnectProcedure, ARefusalGoesBackToTheDialogThenSucceeds) {
    // The line with @@@ splits the server's text: what stands before it is the message, what
    // follows goes to the details.
    connection->attempts = {{1, "неверный пароль\n\n@@@\nuser u"}, {1, ""}};
    dialogAnswers = {"wrong", "right"};
    EXPECT_TRUE(Connect());
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(alerts, std::vector<std::string>{"Неверный пароль | user u"});  // first letter raised
    EXPECT_EQ(connection->passwords, (std::vector<std::string>{"wrong", "right"}));
    EXPECT_EQ(loginData.ServerName, "srv");
    EXPECT_EQ(loginData.UserName, "u");
    EXPECT_EQ(loginData.Password.View(), "right");
    // Neither the accepted nor the refused password may appear in the log.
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
    // Only one attempt is scripted. A second Open would log in with the default one, so the false
    // result also shows that an automatic login is not retried.
    connection->attempts = {{1, "нет такого пользователя\n\n@@@\nподробности"}};
    EXPECT_FALSE(Connect());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(connection->passwords, std::vector<std::string>{"auto-secret"});
    EXPECT_EQ(alerts, std::vector<std::string>{"Нет такого пользователя | подробности"});
    EXPECT_EQ(LogText().find("auto-secret"), std::string::npos);
    EXPECT_FALSE(LoginWasCancelled()) << "a failure is no cancel";
}

TEST_F(ConnectProcedure, ACancelledDialogEndsQuietly) {
    dialogAnswers = {"cancel"};
    EXPECT_FALSE(Connect());
    // The dialog comes before the connection is opened, so a cancel there means that the server is
    // not contacted.
    EXPECT_TRUE(connection->opened.empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(LoginWasCancelled()) << "the program ends as the user chose, not as a failed start";
}

TEST_F(ConnectProcedure, NoServerIsAnError) {
    // This dialog is confirmed but sets no server, unlike the fixture's, which would fill in
    // "srv".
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
    // Runs at each wait and keeps only the first sight of the window, with the number of that
    // wait. An appearance a poll earlier or later would change the label.
    onWait = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TLoginWaitFrm*>(w); window && window->isVisible() && label.empty())
                label = window->Info()->text().toStdString() + " @" + std::to_string(waits);
    };
    EXPECT_TRUE(Connect());
    EXPECT_EQ(label, "Сервер: srv\nПользователь: u\n\nАутентификация @14");
    // The window must be destroyed by the time the login returns; a hidden one would still be
    // found among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TLoginWaitFrm*>(w), nullptr);

    // Under 1.2 s it never shows.
    label.clear();
    // Twelve polls of a tenth of a second make 1.2 s, and the login ends just before the window
    // would be shown.
    connection->attempts = {{12, ""}};
    dialogAnswers = {"pw"};
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(label.empty());
}

TEST_F(ConnectProcedure, ClosingTheConnectingWindowGivesUp) {
    // Far more polls than the test allows, so only closing the window can end the login.
    connection->attempts = {{1000, ""}};
    dialogAnswers = {"pw"};
    onWait = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TLoginWaitFrm*>(w); window && window->isVisible()) window->close();
    };
    EXPECT_FALSE(Connect());
    EXPECT_EQ(alerts, std::vector<std::string>{"Прервано пользователем"});
    // The window is first seen at the fourteenth wait, as the test above shows; a bound of 20
    // leaves a few polls for the close to take effect.
    EXPECT_LT(waits, 20);
}

TEST_F(ConnectProcedure, TheServerMayAskNotToConfirmUpdates) {
    struct Case {
        int32_t value80;
        int32_t confirm;
    };
    // Only the value 1 turns the confirmation off; 2 leaves it on, so the value is not treated as
    // a plain yes or no.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}}) {
        Arguments({});
        // Set again for each case, because the case with 1 changes it to 0.
        application.confirm_update.int_val = 1;
        connection->value80 = c.value80;
        dialogAnswers = {"pw"};
        EXPECT_TRUE(Connect());
        EXPECT_EQ(application.confirm_update.int_val, c.confirm) << c.value80;
    }
}

// A client-version block offering 5.3.7 with its changes.
std::vector<uint8_t> OfferedBlock(const std::string& changes) {
    // Items 1 to 3 hold the three numbers of the version and item 9 the text of the changes. The
    // reading test below expects "5.3.7" from them.
    TMemoryTaggedWriter writer;
    writer.PutInt(1, 5);
    writer.PutInt(2, 3);
    writer.PutInt(3, 7);
    writer.PutInt(4, 1000);
    writer.PutString(9, changes);
    return writer.ToByteArray();
}

// Each run states how often the log transfer, the version check and the exit are called. After an
// update just made even the check is skipped, although one would be needed; "--checkupdate"
// checks, updates silently and exits without sending the logs.
TEST_F(ConnectProcedure, TheUpdateHook) {
    struct Case {
        std::vector<std::string> args;
        bool needed;
        bool fails;
        int logTransfers, exits, checks;
        std::vector<bool> updates;  // the silent flag of each update run
        std::string logLine;        // a line the log must hold ("" none)
    };
    const Case cases[] = {
        {{}, false, false, 1, 0, 1, {}, ""},
        {{"--already-updated"}, true, false, 0, 0, 0, {}, ""},
        {{"--checkupdate"}, false, false, 0, 1, 1, {}, "Exit after check update version"},
        {{"--checkupdate"}, true, false, 0, 1, 1, {true}, "Exit after check update version"},
        {{"--checkupdate"}, true, true, 0, 1, 1, {true}, "--checkupdate Error: нет архива"},
        // A batch run never asks and never updates.
        {{"--batch"}, true, false, 1, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? "plain" : c.args[0]) + std::string(c.needed ? " needed" : "") +
                     (c.fails ? " fails" : ""));
        Arguments(c.args);
        int logTransfers = 0, exits = 0, checks = 0;
        std::vector<bool> updates;
        seams.sendLogsToServer = [&] {
            ++logTransfers;
            return std::string();
        };
        // Only counts, so Connect goes on and returns true where the real program would have
        // ended.
        seams.exitProgram = [&] { ++exits; };
        seams.isClientUpdateNeeded = [&](std::vector<uint8_t>& block) {
            ++checks;
            // The block is filled even when no update is needed, so the return value alone must
            // decide.
            block = OfferedBlock("");
            return c.needed;
        };
        // The update must receive the very block that the check produced and the password used for
        // the login.
        seams.updateClient = [&](const std::vector<uint8_t>& block, const platform::SecretString& pw, bool silent) {
            EXPECT_EQ(block, OfferedBlock(""));
            EXPECT_EQ(pw.View(), "pw");
            updates.push_back(silent);
            if (c.fails) throw Exception("нет архива");
        };
        // "--checkupdate" is a non-interactive run: the given password stands for the dialog.
        server.name.strVal = "srv";
        // The log grows over all the cases, so each search starts at its present end; otherwise a
        // line from an earlier case would count.
        const size_t logged = LogText().size();
        EXPECT_TRUE(Connect("pw"));
        EXPECT_EQ(logTransfers, c.logTransfers);
        EXPECT_EQ(exits, c.exits);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(updates, c.updates);
        if (!c.logLine.empty()) {
            EXPECT_NE(LogText().find(c.logLine, logged), std::string::npos) << c.logLine;
        }
        // Checked in both directions: the line is there exactly when the program was to exit, also
        // after a failed update.
        EXPECT_EQ(LogText().find("Exit after check update version", logged) != std::string::npos, c.exits == 1);
        // A failure under "--checkupdate" goes to the log alone, since nobody may be there to
        // close a box.
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(ConnectProcedure, TheUpdateQuestion) {
    const std::string question =
        "На сервере найдена новая версия клиента.\rОбновить текущую версию клиента 5.2.1205 на новую 5.3.7?";
    const std::string refused =
        "update version: the user has not confirmed the update, the update will not be executed";
    struct Case {
        int32_t confirm;
        bool answer;  // the user's
        bool fails;
        int questions, updates;
        std::vector<std::string> alerts;
    };
    // A question is asked only when confirmation is on. Without one the update runs at once, but
    // still not silently.
    const Case cases[] = {
        {1, true, false, 1, 1, {}},
        {1, false, false, 1, 0, {}},
        {0, false, false, 0, 1, {}},  // not to be confirmed: no question
        {1, true, true, 1, 1, {"Обновление клиента было прервано в результате ошибки:\r\"нет места\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.confirm) + (c.answer ? " yes" : " no") + (c.fails ? " fails" : ""));
        Arguments({});
        application.confirm_update.int_val = c.confirm;
        // The list belongs to the fixture and is shared by the cases, so it is emptied before
        // each.
        alerts.clear();
        int questions = 0, updates = 0;
        seams.isClientUpdateNeeded = [&](std::vector<uint8_t>& block) {
            block = OfferedBlock("Исправлено:\r\nвсё");
            return true;
        };
        seams.confirmClientUpdate = [&](const std::string& q, const std::string& changes) {
            ++questions;
            EXPECT_EQ(q, question);
            EXPECT_EQ(changes, "Исправлено:\r\nвсё");
            return c.answer;
        };
        seams.updateClient = [&](const std::vector<uint8_t>&, const platform::SecretString&, bool silent) {
            EXPECT_FALSE(silent);
            ++updates;
            if (c.fails) throw Exception("нет места");
        };
        server.name.strVal = "srv";
        const size_t logged = LogText().size();
        // The login counts as successful in all four cases: a declined update or a failed one does
        // not keep the user out.
        EXPECT_TRUE(Connect("pw"));
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(updates, c.updates);
        EXPECT_EQ(alerts, c.alerts);
        // The refusal is logged only after a question answered with no; a case without a question
        // must not leave this line.
        EXPECT_EQ(LogText().find(refused, logged) != std::string::npos, c.questions == 1 && !c.answer);
    }
}

TEST(ClientUpdateQuestion, TheChangesAreCutAtTwentyLines) {
    // Every line gets its ending, the last one included, so n lines hold n line feeds.
    auto lines = [](int n, const std::string& eol) {
        std::string text;
        for (int i = 1; i <= n; ++i) text += "строка " + std::to_string(i) + eol;
        return text;
    };
    // The same n lines without the final ending, which is what the cut text has before its dots.
    auto firstLines = [&](int n, const std::string& eol) {
        std::string text = lines(n, eol);
        return text.substr(0, text.size() - eol.size());
    };
    struct Case {
        std::string text, shown;
    };
    // The twentieth line feed triggers the cut: twenty lines without a final ending have only 19
    // and stay whole, while the same lines with it are cut. The ending of the twentieth line is
    // dropped in full, carriage return included, before the dots are added.
    const Case cases[] = {
        {lines(19, "\r\n"), lines(19, "\r\n")},
        {firstLines(20, "\r\n"), firstLines(20, "\r\n")},  // 19 line feeds
        {lines(20, "\r\n"), firstLines(20, "\r\n") + "\n..."},
        {lines(25, "\r\n"), firstLines(20, "\r\n") + "\n..."},
        {lines(25, "\n"), firstLines(20, "\n") + "\n..."},  // a line feed alone keeps the line whole
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutChangesText(c.text), c.shown) << c.text;
}

TEST(ClientUpdateQuestion, TheTaskDialog) {
    testing::App();
    struct Case {
        std::string changes;
        const char* button;  // pressed; nil: Escape
        bool answer;
    };
    const Case cases[] = {
        {"Исправлено\r\nвсё", "Обновить", true},
        {"Исправлено", "Нет", false},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        bool seen = false;
        // Queued before ConfirmClientUpdate is called, because that call blocks until the dialog
        // is closed.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // A fatal assertion in here leaves only the lambda, not the test.
            ASSERT_TRUE(dialog);
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), AppUi::GetDialogCaption());
            EXPECT_GE(dialog->minimumWidth(), 800);
            auto* instruction = dialog->findChild<QLabel*>("instruction");
            ASSERT_TRUE(instruction);
            // The question is passed with a carriage return as its line break, and the label must
            // show it as a line feed.
            EXPECT_EQ(instruction->text(), "Найдена новая версия.\nОбновить?");
            auto* toggle = dialog->findChild<QPushButton*>("toggle");
            auto* expanded = dialog->findChild<QLabel*>("expanded");
            // Without changes there is nothing to unfold, so the button must be missing and not
            // just disabled.
            EXPECT_EQ(toggle != nullptr, !c.changes.empty());
            if (toggle && expanded) {
                EXPECT_EQ(expanded->font().family(), "Courier New");
                EXPECT_EQ(expanded->text(), QString::fromStdString(c.changes).replace("\r\n", "\n"));
                EXPECT_EQ(toggle->text(), "Список изменений");
                // The list starts folded. Two clicks open and fold it again, and the caption must
                // follow each time.
                EXPECT_TRUE(expanded->isHidden());
                toggle->click();
                EXPECT_EQ(toggle->text(), "Скрыть список изменений");
                EXPECT_FALSE(expanded->isHidden());
                toggle->click();
                EXPECT_EQ(toggle->text(), "Список изменений");
            }
            if (!c.button) {
                // Escape has to count as a refusal, so leaving the dialog cannot start an update.
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            // The button is found by its caption; the one that unfolds the list has a different
            // text and is not hit.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == c.button) b->click();
        });
        EXPECT_EQ(ConfirmClientUpdate("Найдена новая версия.\rОбновить?", c.changes), c.answer);
        // Without this check, an answer given with no dialog at all could pass for a refusal.
        EXPECT_TRUE(seen);
    }
}

TEST(ClientUpdateQuestion, ReadsTheOfferedVersionAndItsChanges) {
    TVersionInfo info{};
    std::string changes;
    EXPECT_TRUE(ReadNewVersionInfo(OfferedBlock("Новое"), info, &changes));
    EXPECT_EQ(VersionInfoToStr(info), "5.3.7");
    EXPECT_EQ(changes, "Новое");
    // An empty block gives false and also clears both outputs, which still hold 5.3.7 and its
    // changes from the call before.
    EXPECT_FALSE(ReadNewVersionInfo({}, info, &changes));
    EXPECT_EQ(info.major, 0);
    EXPECT_EQ(changes, "");
    TMemoryTaggedWriter ended;
    // Item 6 ends the block, so the 9 written after it must not become the major number. The block
    // still counts as read, and a null pointer for the changes is accepted.
    ended.PutEmpty(6);
    ended.PutInt(1, 9);
    EXPECT_TRUE(ReadNewVersionInfo(ended.ToByteArray(), info, nullptr));
    EXPECT_EQ(info.major, 0);  // nothing after item 6 is read
}

TEST_F(ConnectProcedure, AGivenPasswordSkipsTheDialog) {
    server.name.strVal = "srv";
    EXPECT_TRUE(Connect("given"));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(connection->passwords, std::vector<std::string>{"given"});
    // The given password also ends up in the password setting, not just in the connection's
    // parameters.
    EXPECT_EQ(password.strVal, "given");
}

}  // namespace
}  // namespace kiv
