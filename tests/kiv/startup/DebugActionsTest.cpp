// The debug rights: who passes without asking, the administrator login asked until the server
// confirms one or the user gives up, each refusal shown; the window itself; and the debugger
// client's start (its exact arguments, the password on its standard input, no handle kept).
#include "kiv/startup/DebugActions.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <fstream>

#include "../../QtTestApp.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/ScratchFolders.h"
#include "kiv/startup/AdminLogin.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// One check's end: the states it passes through after Start, the id and the error of the last.
struct TCheck {
    std::vector<int32_t> states;
    // CanPerform treats a finished check with id 1 as a confirmed administrator. The id 40 used in
    // the cases below is a valid login without that right.
    uint32_t id = 0;
    std::string error = {};
};

// Plays back scripted checks. Start takes the next entry of checks and records the login it was
// given, then GetState walks through that entry's states. One object can therefore serve several
// rounds of asking in a row.
class TScriptedAuthentication final : public TImplements<TInterfacedObject, IKivoraAuthentication> {
public:
    std::deque<TCheck> checks;
    std::vector<std::pair<std::string, std::string>> started;
    // Hands out the current state and moves on, but keeps the last one, so polling past the end
    // repeats the final answer. The script {1, 1, 2} gives 1, 1, 2, 2 and so on. Before the first
    // Start there are no states and the result is 0.
    int32_t GetState(IError** error) noexcept override {
        if (current_.states.empty()) return 0;
        const int32_t state = current_.states.front();
        if (current_.states.size() > 1) current_.states.erase(current_.states.begin());
        // An error text is held back until a state of 2 or more. With the script {1, 3} the first
        // poll leaves *error untouched and only the second sets it. The error goes out with a
        // reference already taken for the caller.
        if (state >= 2 && !current_.error.empty()) {
            *error = new TTextError(current_.error);
            (*error)->AddRef();
        }
        return state;
    }
    void Start(const char* name, const char* secret) noexcept override {
        started.emplace_back(name, secret);
        // front() needs an entry, so a case must script at least one check for each login that
        // gets as far as Start.
        current_ = checks.front();
        checks.pop_front();
    }
    uint32_t GetId() noexcept override { return current_.id; }

private:
    TCheck current_;
};

class TAuthSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // Well above 5.2.632, so a test that leaves the version alone gets past the version test and
    // reaches the login.
    uint32_t version = VersionToNumber(5, 2, 2100);
    ComPtr<TScriptedAuthentication> authentication{new TScriptedAuthentication};
    bool withAuthentication = true;
    int32_t GetServerVersion() noexcept override { return static_cast<int32_t>(version); }
    // Hands out the same object on each call, with a reference added for the caller. The script
    // and the list of started logins thus run on over repeated calls. With withAuthentication off
    // the result is null, as from a server that offers no check.
    void CreateAuthentication(IKivoraAuthentication** out) noexcept override {
        *out = withAuthentication ? authentication.Get() : nullptr;
        if (*out) (*out)->AddRef();
    }
};

// What the user types into the window, in turn; ok false (or nothing left) cancels.
struct TTyped {
    bool ok;
    std::string name, password;
};

class DebugActions : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    void TearDown() override { AppUi::SetAlertHook({}); }
    // Builds the object under test with a scripted login window and a wait that returns at once,
    // so a check that stays in state 1 for a while costs the test no time.
    TDebugActions Make() {
        return TDebugActions(
            [this](const std::string& caption, std::string& name, platform::SecretString& password) {
                captions.push_back(caption);
                // The name comes in holding what the window would show already filled in. It has
                // to be noted here, before the typed name overwrites it.
                offered.push_back(name);
                // An empty queue acts as Cancel, so an asking loop that goes round once too often
                // ends here and shows up in the number of captions instead of hanging.
                if (typed.empty()) return false;
                const TTyped t = typed.front();
                typed.pop_front();
                name = t.name;
                password = t.password;
                return t.ok;
            },
            [this] { ++waits; });
    }

    ComPtr<TAuthSession> session{new TAuthSession};
    std::deque<TTyped> typed;
    std::vector<std::string> captions, offered, alerts;
    int waits = 0;
};

TEST_F(DebugActions, WhoPassesWithoutBeingAsked) {
    const struct {
        const char* name;
        bool session;
        int32_t role;
        // The rows sit on both sides of the limit. 5.2.631 is refused although the session would
        // hand out a check, and 5.2.632 gets past the version and is refused for want of the check
        // object.
        uint32_t version;
        bool authentication;
        bool answer;
    } cases[] = {
        {"no session", false, 1, VersionToNumber(5, 2, 2100), true, false},
        {"an administrator", true, 1, VersionToNumber(5, 2, 2100), true, true},
        {"an administrator on an old server", true, 1, VersionToNumber(5, 2, 600), true, true},
        {"a user on an old server", true, 0, VersionToNumber(5, 2, 631), true, false},
        {"a user where the server gives no check", true, 0, VersionToNumber(5, 2, 632), false, false},
    };
    for (const auto& c : cases) {
        session->version = c.version;
        session->withAuthentication = c.authentication;
        // A new object for each row, because a confirmation is remembered and would otherwise
        // carry over from the administrator rows to the user rows.
        TDebugActions actions = Make();
        // Enabled is asked with role 0 on purpose. Role 1 would be true by itself, so only role 0
        // shows whether CanPerform has left a confirmation behind.
        EXPECT_FALSE(actions.Enabled(0)) << c.name;
        EXPECT_EQ(actions.CanPerform(c.session ? session.Get() : nullptr, c.role, "demo"), c.answer) << c.name;
        EXPECT_EQ(actions.Enabled(0), c.answer) << c.name << ": a confirmed administrator holds for the run";
        EXPECT_TRUE(captions.empty()) << c.name;
    }
    EXPECT_TRUE(Make().Enabled(1)) << "role 1 is enabled without a check";
    EXPECT_EQ(static_cast<uint32_t>(VersionToNumber(5, 2, 632)), DebugLoginServerVersion());
}

// The outcomes by final state: 2 with id 1 confirms; 2 with another id shows the refusal and asks
// again; 3 with an error shows that error and asks again; 3 without an error, or 4, ends the
// asking with false.
TEST_F(DebugActions, TheLoginIsAskedUntilTheServerConfirmsAnAdministratorOrTheUserGivesUp) {
    const struct {
        const char* name;
        std::deque<TTyped> typed;
        std::deque<TCheck> checks;
        bool answer;
        std::vector<std::string> alerts;
        // Counts the windows shown, including one that is cancelled. In the bob case one login is
        // typed, the queue is then empty, and the second window is the one cancelled, so the count
        // is 2.
        size_t asked;
    } cases[] = {
        {"cancelled at once", {}, {}, false, {}, 1},
        {"an administrator after a wait", {{true, "root", "пароль"}}, {{{1, 1, 2}, 1}}, true, {}, 1},
        {"no administrator, then cancelled",
         {{true, "bob", "b"}},
         {{{2}, 40}},
         false,
         {"Пользователь bob не обладает административным уровнем доступа."},
         2},
        {"a refused login, then an administrator",
         {{true, "root", "wrong"}, {true, "root", "right"}},
         {{{1, 3}, 0, "Неверное имя пользователя или неправильный пароль"}, {{2}, 1}},
         true,
         {"Неверное имя пользователя или неправильный пароль"},
         2},
        {"a failure without error ends the asking", {{true, "root", "x"}, {true, "root", "x"}}, {{{3}}}, false, {}, 1},
        {"a server that cannot check", {{true, "root", "x"}}, {{{4}}}, false, {}, 1},
    };
    for (const auto& c : cases) {
        captions.clear();
        offered.clear();
        alerts.clear();
        waits = 0;
        typed = c.typed;
        // A new check object per case keeps started and any entries left in checks from reaching
        // the next case.
        session->authentication = ComPtr<TScriptedAuthentication>(new TScriptedAuthentication);
        session->authentication->checks = c.checks;
        TDebugActions actions = Make();
        EXPECT_EQ(actions.CanPerform(session.Get(), 0, "База demo"), c.answer) << c.name;
        EXPECT_EQ(alerts, c.alerts) << c.name;
        EXPECT_EQ(captions.size(), c.asked) << c.name;
        for (const std::string& caption : captions) EXPECT_EQ(caption, "База demo");
        EXPECT_EQ(actions.Enabled(0), c.answer) << c.name;
        // Nothing is started when the first window is cancelled, so at(0) would throw for that
        // case.
        if (!c.typed.empty()) {
            EXPECT_EQ(session->authentication->started.at(0), std::make_pair(c.typed[0].name, c.typed[0].password))
                << c.name;
            // Picks the last login actually used. In the bob case one is typed and two windows are
            // shown, giving index 0. Where two are typed but the first failure ends the asking,
            // one window is shown and the index is again 0.
            EXPECT_EQ(actions.LastAdminLogin(), c.typed[std::min(c.typed.size(), c.asked) - 1].name);
        }
        if (c.asked > 1) {
            EXPECT_EQ(offered[1], c.typed[0].name) << c.name << ": the last name is offered again";
        }
        // Only a confirmed object can be called again without a window; a refused one would start
        // asking afresh.
        if (!c.answer) continue;
        captions.clear();
        EXPECT_TRUE(actions.CanPerform(session.Get(), 0, "База demo")) << c.name;
        EXPECT_TRUE(captions.empty()) << c.name << ": a second call does not ask";
    }
}

// A check that ends in state 2 with an error raises it, although id 1 alone would have confirmed
// the login. This differs from state 3, whose error is shown to the user before the next window.
// No right may remain after the exception.
TEST_F(DebugActions, AnErrorOfACompletedCheckIsRaised) {
    typed = {{true, "root", "x"}};
    session->authentication->checks = {{{2}, 1, "сбой сервера"}};
    TDebugActions actions = Make();
    EXPECT_THROW(actions.CanPerform(session.Get(), 0, "demo"), std::exception);
    EXPECT_FALSE(actions.Enabled(0));
}

TEST_F(DebugActions, TheWindowShowsTheDatabaseAndTheLastNameAndHidesThePassword) {
    TAdminLoginForm probe;
    EXPECT_EQ(probe.Label3->text(), "Введите имя и пароль администратора");
    EXPECT_EQ(probe.Label4->text(), "для просмотра отладочной информации");
    EXPECT_EQ(probe.Label1->text(), "Имя пользователя");
    EXPECT_EQ(probe.Label2->text(), "Пароль");
    EXPECT_EQ(probe.OkBtn->text(), "ОК");
    EXPECT_EQ(probe.CancelBtn->text(), "Отмена");
    EXPECT_TRUE(probe.OkBtn->isDefault());
    EXPECT_EQ(probe.PasswordEdit->echoMode(), QLineEdit::Password);

    session->authentication->checks = {{{2}, 40}, {{2}, 1}};
    std::vector<std::pair<QString, QString>> seen;  // caption and the name offered
    int round = 0;
    // CanPerform blocks while its modal window is open, so the answers must come from timer
    // callbacks run by the window's event loop. If the window is not up yet, the callback tries
    // again 5 ms later.
    std::function<void()> answer = [&] {
        auto* form = dynamic_cast<TAdminLoginForm*>(QApplication::activeModalWidget());
        if (!form) {
            QTimer::singleShot(5, answer);
            return;
        }
        seen.emplace_back(form->windowTitle(), form->LoginEdit->text());
        form->LoginEdit->setText(round == 0 ? "bob" : "root");
        form->PasswordEdit->setText("секрет");
        ++round;
        form->OkBtn->click();
        // Armed again only after the first round. None is pending after the second, so no timer
        // outlives the local variables the callback refers to.
        if (round < 2) QTimer::singleShot(5, answer);
    };
    QTimer::singleShot(5, answer);
    // Built without callbacks, so it opens the real login window instead of the scripted one.
    TDebugActions actions;
    EXPECT_TRUE(actions.CanPerform(session.Get(), 0, "База demo"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(QString("База demo"), QString()));
    EXPECT_EQ(seen[1], std::make_pair(QString("База demo"), QString("bob"))) << "offered again after the refusal";
    ASSERT_EQ(session->authentication->started.size(), 2u);
    EXPECT_EQ(session->authentication->started[1], std::make_pair(std::string("root"), std::string("секрет")));
}

// The node number has two decimals in the arguments, so 12.5 becomes 12.50 and 7 becomes 7.00. The
// connection text prints the same number with six.
TEST(DebuggerLine, TheArgumentsCarryNoPasswordAndTheTextNamesTheHost) {
    EXPECT_EQ(DebuggerArguments(5555, 12.5, "srv:5001", "demo", "bob"),
              (std::vector<std::string>{"--debugger", "127.0.0.1:5555", "--debugnode", "12.50", "--login", "--server",
                                        "srv:5001", "--db", "demo", "--user", "bob"}));
    EXPECT_EQ(DebuggerArguments(1, 7, "s", "a", "u")[3], "7.00");
    // The buffer is zeroed and its last byte is kept from gethostname, so the name is terminated
    // even if it had to be cut.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(DebuggerConnectionText(5555, 12.5, "srv", "demo"),
              "Client hostname " + std::string(host) + ":5555, database hostname srv, agent demo, node 12.500000");
}

// The count includes the dot entries and the descriptor opendir itself uses. That surplus is the
// same on each call, so only the difference between two results means anything.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(DebuggerStart, TheChildGetsTheExactArgumentsAndThePasswordAndTheParentKeepsNoHandle) {
    test::ScratchFolder dir;
    const std::string helper = dir.Path("debugger.sh"), record = dir.Path("rec");
    // The script writes its arguments one to a line, then copies its input until end of file, and
    // only then reports through the fifo.
    std::ofstream(helper) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                 record +
                                 ".args\"\n"
                                 "cat > \"" +
                                 record +
                                 ".stdin\"\n"
                                 "echo done > \"" +
                                 record + ".fifo\"\n";
    chmod(helper.c_str(), 0700);
    // Opening a fifo blocks until the other side opens it too, so the test waits for the child
    // without polling.
    ASSERT_EQ(mkfifo((record + ".fifo").c_str(), 0600), 0);
    const std::vector<std::string> args = DebuggerArguments(4711, 30, "srv", "demo", "bob");
    const int before = OpenDescriptors();
    SpawnDebugger(helper, args, platform::SecretString("Пароль 1"));
    EXPECT_EQ(OpenDescriptors(), before) << "neither pipe end nor the process stays open here";
    {
        // The child ends its reading only when the last write end is closed.
        std::ifstream fifo(record + ".fifo");
        std::string line;
        std::getline(fifo, line);
        ASSERT_EQ(line, "done");
    }
    // Both record files were finished before the script wrote its word to the fifo, so they can be
    // read now without a race.
    std::ifstream argsFile(record + ".args");
    std::vector<std::string> got;
    for (std::string line; std::getline(argsFile, line);) got.push_back(line);
    EXPECT_EQ(got, args);
    // The password arrives as bare UTF-16 units in the machine's byte order, without a terminator
    // or byte order mark. The eight characters here make 16 bytes.
    std::ifstream in(record + ".stdin", std::ios::binary);
    const std::u16string expected = u"Пароль 1";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));

    try {
        // A program that does not exist must fail in the caller, not silently in the child. The 2
        // in the message is the system error ENOENT.
        SpawnDebugger(dir.Path("missing"), args, platform::SecretString("x"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Не удалось запустить отладчик: 2. Сделайте это вручную.");
    }
}

}  // namespace
}  // namespace kiv
