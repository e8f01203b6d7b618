// The node launcher: its targets found in a fixture desktop tree and the settings store, the
// stored choice it honours, the argument vectors and addresses it starts (a recording starter, and
// once a real program that writes down its arguments), its errors and its menus.
#include "kiv/startup/ZnLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../../QtTestApp.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/NullSyncExecutorOperations.h"
#include "../../support/ScopedEnv.h"
#include "../../support/ScratchFolders.h"
#include "../../support/StateConnection.h"
#include "kiv/startup/cvar.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// One recorded request; extra stays empty for requests that came through ExecuteBytes.
struct TRequest {
    uint32_t id;
    std::vector<uint8_t> params, extra;
};

// Executor that logs requests instead of sending them. A write is only logged and never changes
// the stored bytes, so a test that wants a launcher to read a choice must set those bytes itself.
class TSettingsExecutor final
    : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    // Both arguments are kept as references into the session, so the session must outlive the
    // executor, and requests made through several executors end up in one log.
    explicit TSettingsExecutor(std::vector<TRequest>& log, const std::vector<uint8_t>& stored)
        : log_(log), stored_(stored) {}
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown**, IError**) noexcept override {}
    bool ExecuteBytes(const TRequestHeader& h, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError**) noexcept override {
        log_.push_back({h.RequestID, params, {}});
        // The answer is the same for every request id and is copied at call time, so bytes changed
        // between two launchers reach the second one.
        result = stored_;
        return true;
    }
    bool ExecuteBytesEx(const TRequestHeader& h, const std::vector<uint8_t>& params, const std::vector<uint8_t>& extra,
                        std::vector<uint8_t>&, IError**) noexcept override {
        log_.push_back({h.RequestID, params, extra});
        return true;
    }

private:
    std::vector<TRequest>& log_;
    const std::vector<uint8_t>& stored_;
};

class TInfoConnection final : public kivtest::TStateConnection {
public:
    TConnectionInfo info;
    // The info is copied out on each call, so a test can edit it in place before the next launch.
    void GetConnectionInfo(TConnectionInfo& out) noexcept override { out = info; }
};

class TLauncherSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    std::vector<TRequest> requests;
    std::vector<uint8_t> stored;
    ComPtr<TInfoConnection> connection{new TInfoConnection};
    // Each call makes a new executor and gives the caller one counted reference to it.
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = new TSettingsExecutor(requests, stored);
        (*out)->AddRef();
    }
    // The same connection is handed out every time, with a reference added for the caller, so the
    // session's own reference stays valid.
    void GetConnection(IConnection** out) noexcept override {
        *out = connection.Get();
        connection->AddRef();
    }
};

struct TStarted {
    std::string program;
    std::vector<std::string> args;
};

// Encodes a choice as the launcher stores it: type under tag 2, then the title under tag 1.
// Without a title that tag is left out, so Choice(2) holds the type alone.
std::vector<uint8_t> Choice(int32_t type, const char* title = nullptr) {
    TMemoryTaggedWriter w;
    w.PutInt(2, type);
    if (title) w.PutString(1, title);
    return w.ToByteArray();
}

// The temporary stream closes at the end of its statement, so the text is on disk before the mode
// changes and before anything runs the file.
void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path) << text;
    if (executable) chmod(path.c_str(), 0700);
}

// Fixture that surrounds the launcher with fakes: desktop entries in two scratch folders, a
// session that logs its requests, and a starter that records program and arguments. Tests change
// discovery, stored bytes or connection info first, then call Make, then look at the requests and
// starts. The target order is 0 Chromium, 1 Firefox, 2 the entry without a command and 3 the other
// edition.
class ZnLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const std::string own = scratch.Folder("home/applications"), system = scratch.Folder("system/applications");
        // The entry also has a translated name, while the tests expect the plain Name as its
        // title.
        WriteFile(own + "/firefox.desktop",
                  "[Desktop Entry]\nType=Application\nName=Firefox\nName[ru]=Файрфокс\nIcon=firefox\n"
                  "Exec=/opt/firefox/firefox --new-tab %u\nMimeType=text/html;x-scheme-handler/http;\n");
        // Complete as a browser entry apart from Hidden, so only that key can keep it out of the
        // list.
        WriteFile(own + "/hidden.desktop",
                  "[Desktop Entry]\nType=Application\nName=Hidden\nExec=hidden %u\nHidden=true\n"
                  "MimeType=x-scheme-handler/http;\n");
        // There is no Exec line, and the MimeType list ends without a semicolon; the entry must be
        // recognised all the same.
        WriteFile(own + "/noexec.desktop",
                  "[Desktop Entry]\nType=Application\nName=Без команды\nMimeType=x-scheme-handler/http\n");
        // Same file name as the entry in the user's folder, which comes first in the folder list
        // and therefore hides this one.
        WriteFile(
            system + "/firefox.desktop",
            "[Desktop Entry]\nType=Application\nName=Shadowed\nExec=shadowed %u\nMimeType=x-scheme-handler/http;\n");
        // Covers a quoted program path, the %U form and an http handler that is not first in its
        // list.
        WriteFile(system + "/chromium.desktop",
                  "[Desktop Entry]\nType=Application\nName=Chromium\nExec=\"/usr/lib/chromium/chromium\" %U\n"
                  "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
        // Handles plain text but not http, so it is no browser.
        WriteFile(system + "/editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\nMimeType=text/plain;\n");
        where.applicationFolders = {own, system};
        where.defaultBrowser = "chromium.desktop";
        where.otherEdition = true;
        where.otherEditionPath = "/opt/zn/zn-client";
        // Name and port for web addresses. The native client gets the server name set below
        // instead, with port 5001, so a mix-up of the two would show in the arguments.
        session->connection->info.FQDN = "kva.example.org";
        session->connection->info.serverHttpPort = 8080;
        // These settings are global to the process. They are saved in the order in which TearDown
        // puts them back.
        saved_ = {server.name.strVal, database.name.strVal, database.user.strVal};
        server.name.strVal = "kva.example.org:5001";
        database.name.strVal = "demo";
        database.user.strVal = "user";
    }
    void TearDown() override {
        server.name.strVal = saved_[0];
        database.name.strVal = saved_[1];
        database.user.strVal = saved_[2];
    }
    // Builds a launcher from the present state of discovery and session. The starter refers to the
    // fixture's members, so clearing the started list or setting a failure also affects launchers
    // already made.
    ComPtr<TQuorvelZNLauncher> Make() {
        return ComPtr<TQuorvelZNLauncher>(
            new TQuorvelZNLauncher(ComPtr<IKivoraSession>(session.Get()), where,
                                   [this](const std::string& program, const std::vector<std::string>& args) {
                                       // Throwing before recording makes a failed start leave no
                                       // trace in the list.
                                       if (!failure.empty()) throw Exception(failure);
                                       started.push_back({program, args});
                                   }));
    }
    static std::vector<std::string> Titles(const TQuorvelZNLauncher& l) {
        std::vector<std::string> titles;
        for (const TQuorvelZNLauncherDesc& d : l.Targets()) titles.push_back(d.title);
        return titles;
    }

    test::ScratchFolder scratch;
    TZnDiscovery where;
    ComPtr<TLauncherSession> session{new TLauncherSession};
    std::vector<TStarted> started;
    // While this is empty every start succeeds; otherwise its text is thrown by the starter.
    std::string failure;
    std::vector<std::string> saved_;
};

// Chromium leads although it is in the second folder, because discovery names it as the default
// browser.
TEST_F(ZnLauncher, FindsTheDefaultBrowserFirstThenTheOthersThenTheOtherEdition) {
    ComPtr<TQuorvelZNLauncher> launcher = Make();
    EXPECT_EQ(Titles(*launcher), (std::vector<std::string>{"Chromium", "Firefox", "Без команды", "quorvel-zn-windows"}))
        << "the user's own entry wins over the system's, a hidden one and a non-browser are left out";
    const auto& t = launcher->Targets();
    // The quotes are gone and the %U has become the placeholder that is later replaced by the
    // address; the command of a target keeps the raw Exec text, as the next check shows for
    // Firefox.
    EXPECT_EQ(t[0].argv, (std::vector<std::string>{"/usr/lib/chromium/chromium", kAddressArgument}));
    EXPECT_EQ(t[1].command, "/opt/firefox/firefox --new-tab %u");
    EXPECT_TRUE(t[2].argv.empty()) << "an entry without Exec stays in the list but cannot launch";
    EXPECT_TRUE(t[3].native);
    EXPECT_EQ(t[3].command, "/opt/zn/zn-client");
    EXPECT_EQ(launcher->Available(), SetOf({qzntWasm_x32, qzntWindows_x32}));
    EXPECT_EQ(launcher->CurrentIndex(), 0) << "nothing stored: the first target";
    // Building the launcher and asking it for targets and index costs a single read of the
    // setting.
    ASSERT_EQ(session->requests.size(), 1u);
    EXPECT_EQ(session->requests[0].id, 137u);
    TMemoryTaggedWriter setting;
    setting.PutInt(1, 90);
    EXPECT_EQ(session->requests[0].params, setting.ToByteArray());

    where = {};
    // A new launcher is needed for the emptied discovery to count.
    launcher = Make();
    EXPECT_TRUE(launcher->Targets().empty());
    EXPECT_EQ(launcher->CurrentIndex(), -1);
    // With no targets both calls return quietly instead of throwing.
    launcher->RunNode(5);
    launcher->GotoNode(5);
    EXPECT_TRUE(started.empty()) << "without targets the launcher does nothing";
}

TEST_F(ZnLauncher, TheStoredChoiceIsHonouredOnlyWhenItsTargetIsThere) {
    // Index 0 is the answer whenever the choice cannot be met: edition gone, title unknown or in
    // another letter case, type 7, or bytes that are no valid choice. Only an exact title or a
    // present edition gives another index.
    const struct {
        std::vector<uint8_t> stored;
        bool edition;
        int index;
    } cases[] = {
        {{}, true, 0},
        {Choice(2), true, 3},
        {Choice(2), false, 0},
        {Choice(1, "Firefox"), true, 1},
        {Choice(1, "firefox"), true, 0},
        {Choice(1, "Исчезнувший"), true, 0},
        {Choice(7, "Firefox"), true, 0},
        {{0x01, 0x02}, true, 0},
    };
    for (const auto& c : cases) {
        // The stored bytes and the edition flag must both be set before Make.
        session->stored = c.stored;
        where.otherEdition = c.edition;
        EXPECT_EQ(Make()->CurrentIndex(), c.index) << c.stored.size() << " " << c.edition;
    }
}

TEST_F(ZnLauncher, StartsArgumentVectorsForTheOtherEditionAndTheBrowsers) {
    // The native client gets connection settings and a node switch, browsers get an address. The
    // port is left out only when it is the scheme's default: 80 goes without TLS and 443 with it,
    // but 80 with TLS stays as ":80". Empty stored bytes select Chromium.
    const struct {
        std::vector<uint8_t> stored;
        uint16_t port;
        bool tls;
        bool run;
        TStarted line;
    } cases[] = {
        {Choice(2),
         8080,
         false,
         false,
         {"/opt/zn/zn-client", {"-skva.example.org:5001", "-ndemo", "-uuser", "--goto-node=1234", "--openexisting"}}},
        {Choice(2),
         8080,
         false,
         true,
         {"/opt/zn/zn-client", {"-skva.example.org:5001", "-ndemo", "-uuser", "--runnodeid=1234", "--openexisting"}}},
        {Choice(1, "Firefox"),
         80,
         false,
         false,
         {"/opt/firefox/firefox", {"--new-tab", "http://kva.example.org/gotonode/1234"}}},
        {Choice(1, "Firefox"),
         8080,
         false,
         true,
         {"/opt/firefox/firefox", {"--new-tab", "http://kva.example.org:8080/runnode/1234"}}},
        {{}, 443, true, false, {"/usr/lib/chromium/chromium", {"https://kva.example.org/gotonode/1234"}}},
        {{}, 80, true, false, {"/usr/lib/chromium/chromium", {"https://kva.example.org:80/gotonode/1234"}}},
    };
    for (const auto& c : cases) {
        // The list belongs to the fixture, so without clearing it the count of one would fail from
        // the second case on.
        started.clear();
        session->stored = c.stored;
        session->connection->info.serverHttpPort = c.port;
        session->connection->info.isHttpsProtocol = c.tls;
        ComPtr<TQuorvelZNLauncher> launcher = Make();
        c.run ? launcher->RunNode(1234) : launcher->GotoNode(1234);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].program, c.line.program);
        EXPECT_EQ(started[0].args, c.line.args);
    }
}

// The two calls report the same refusal differently. GotoNode lets the original error out with its
// own text and extra text, while RunNode wraps it in an error that names the target and moves the
// cause into the details.
TEST_F(ZnLauncher, AServerWithoutWebClientOrANameThatIsNoHostIsRefused) {
    const struct {
        std::string fqdn;
        uint16_t port;
        const char* text;
        const char* extra;
    } cases[] = {
        {"kva.example.org", 0, "Текущее подключение не является web-сервером", "Настройте запуск на другой сервер"},
        {"kva example.org", 80, "Имя сервера не годится для web-адреса: kva example.org", ""},
        {"kva.org/evil?x=", 80, "Имя сервера не годится для web-адреса: kva.org/evil?x=", ""},
    };
    for (const auto& c : cases) {
        session->connection->info.FQDN = c.fqdn;
        session->connection->info.serverHttpPort = c.port;
        ComPtr<TQuorvelZNLauncher> launcher = Make();
        try {
            launcher->GotoNode(7);
            ADD_FAILURE() << "no failure for " << c.fqdn;
        } catch (const DetailedException& e) {
            EXPECT_EQ(e.Text(), c.text);
            EXPECT_EQ(e.ExtraText(), c.extra);
        }
        try {
            launcher->RunNode(7);
            ADD_FAILURE() << "no failure for " << c.fqdn;
        } catch (const DetailedException& e) {
            EXPECT_EQ(e.Text(), "Ошибка запуска Chromium") << "the run names the target";
            EXPECT_EQ(e.ExtraText(), "");
            // Searching backwards from position 0 tests for a prefix: the raw Exec line, a
            // carriage return, then the cause. More text may follow.
            EXPECT_EQ(e.Detailing().rfind("Файл: \"/usr/lib/chromium/chromium\" %U\r" + std::string(c.text), 0), 0u)
                << e.Detailing();
        }
    }
    // The address is checked before the starter is called, so nothing was started in any case.
    EXPECT_TRUE(started.empty());
    session->connection->info.FQDN = "kva.example.org";
    session->connection->info.serverHttpPort = 80;
    // From here the address is valid and the starter itself fails.
    failure = "Программа не найдена: x";
    try {
        Make()->GotoNode(7);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Программа не найдена: x") << "going to a node lets the start's failure pass";
    }
}

TEST(ZnLauncherLines, ExecLinesAddressesAndHostNames) {
    const std::string A = kAddressArgument;
    // The placeholder is added at the end when no word is a bare %u or %U. The codes %i, %c and %k
    // vanish and %% becomes one percent sign. In "--url=%u" the code is removed, leaving "--url=",
    // and the address still goes last. An unclosed quote or a line without a program gives an
    // empty vector, which cannot launch. Shell characters are ordinary words.
    const struct {
        const char* exec;
        std::vector<std::string> argv;
    } lines[] = {
        {"firefox %u", {"firefox", A}},
        {"firefox", {"firefox", A}},
        {"\"/opt/my browser/run\" --profile \"a \\\"b\\\"\" %U", {"/opt/my browser/run", "--profile", "a \"b\"", A}},
        {"browser %i %c %k --x=100%% %u", {"browser", "--x=100%", A}},
        {"browser \"unclosed %u", {}},
        {"%u", {}},
        {"browser --url=%u \"\"", {"browser", "--url=", "", A}},
        {"", {}},
        {"browser ;rm -rf ~ %u", {"browser", ";rm", "-rf", "~", A}},
    };
    for (const auto& l : lines) EXPECT_EQ(DesktopExecArguments(l.exec), l.argv) << l.exec;

    const struct {
        const char* host;
        bool ok;
    } hosts[] = {{"kva.example.org", true},
                 {"localhost", true},
                 {"10.0.0.1", true},
                 {"::1", true},
                 {"kva example.org", false},
                 {"", false},
                 {"a..b", false},
                 {"-a.org", false},
                 {"host:80", false},
                 {"a/b", false},
                 {"256.1.1.1", false},
                 {"1x.example", true},
                 {"h@st", false}};
    for (const auto& h : hosts) EXPECT_EQ(IsHostName(h.host), h.ok) << h.host;
    // An IPv6 host is put in brackets, as its colons would otherwise run into the port.
    EXPECT_EQ(WebClientAddress("::1", 8080, false, 5, true), "http://[::1]:8080/runnode/5");
    // A large node number must appear as plain digits and not in exponent form.
    EXPECT_EQ(WebClientAddress("kva.local", 80, false, 1e14, false), "http://kva.local/gotonode/100000000000000");
    EXPECT_EQ(LaunchNodeText(1234), "1234");
}

// With both methods the actions are 0 go to, 1 run, 2 separator and 3 to 6 the targets. A menu
// with one method holds just the targets, at 0 to 3, and a click there also launches.
TEST_F(ZnLauncher, MenusAreFilledOnceAndPickAndStoreTheTarget) {
    QMenu both, runOnly;
    ComPtr<TQuorvelZNLauncher> launcher = Make();
    launcher->FillMenu(&both, SetOf({qznltExecute, qznltGoto}));
    // Filling a menu that is already filled must add nothing.
    launcher->FillMenu(&both, SetOf({qznltExecute, qznltGoto}));
    launcher->FillMenu(&runOnly, SetOf({qznltExecute}));
    ASSERT_EQ(both.actions().size(), 7) << "go to, run, a separator and four targets, once";
    EXPECT_EQ(runOnly.actions().size(), 4);
    // The launcher keeps this node number for later clicks, in other menus too: the run-only menu
    // is never updated itself but still runs node 42.
    launcher->UpdateMenu(&both, 42);
    EXPECT_EQ(both.actions()[0]->text(), "Перейти к Chromium");
    EXPECT_EQ(both.actions()[1]->text(), "Запустить в Chromium");
    EXPECT_EQ(both.actions()[4]->text(), "Firefox");
    EXPECT_EQ(both.menuAction()->toolTip(), "Chromium");
    EXPECT_TRUE(both.menuAction()->isVisible());

    both.actions()[4]->trigger();
    EXPECT_EQ(launcher->CurrentIndex(), 1);
    EXPECT_TRUE(started.empty()) << "a menu of both methods only picks the target";
    // The first request is the read made for the new launcher, the second is the write caused by
    // the click.
    ASSERT_EQ(session->requests.size(), 2u);
    EXPECT_EQ(session->requests[1].id, 138u);
    EXPECT_EQ(session->requests[1].params, Choice(1, "Firefox"));
    TMemoryTaggedWriter setting;
    setting.PutInt(1, 90);
    // A write carries the choice as parameters and the setting number as extra data; a read sends
    // the setting number as parameters.
    EXPECT_EQ(session->requests[1].extra, setting.ToByteArray());
    // The tooltip follows the pick at once; the captions are checked after the next update.
    EXPECT_EQ(both.menuAction()->toolTip(), "Firefox");
    launcher->UpdateMenu(&both, 42);
    EXPECT_EQ(both.actions()[0]->text(), "Перейти к Firefox");
    both.actions()[0]->trigger();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args.back(), "http://kva.example.org:8080/gotonode/42");

    // The last target is the other edition. The click stores it first and then runs the node.
    runOnly.actions()[3]->trigger();
    EXPECT_EQ(session->requests.back().params, Choice(2)) << "the other edition stored as type 2 alone";
    ASSERT_EQ(started.size(), 2u) << "a run-only menu runs the last node at once";
    // The node switch comes after the server, database and user arguments, at index 3.
    EXPECT_EQ(started[1].args[3], "--runnodeid=42");

    std::vector<std::string> shown;
    // Qt does not support exceptions leaving a slot, so a failing click is expected to arrive at
    // this handler instead of at the caller of trigger.
    AppUi::SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const DetailedException& x) {
            shown.push_back(x.Text());
        }
    });
    // Index 2 is the entry without Exec; picking it works, but running it fails.
    runOnly.actions()[2]->trigger();
    // The handler refers to a local list, so it is removed before that list goes out of scope.
    AppUi::SetApplicationExceptionHandler({});
    EXPECT_EQ(shown, std::vector<std::string>{"Ошибка запуска Без команды"}) << "a handler's failure is shown";

    where = {};
    QMenu empty;
    launcher = Make();
    launcher->FillMenu(&empty, SetOf({qznltExecute, qznltGoto}));
    launcher->UpdateMenu(&empty, 1);
    EXPECT_FALSE(empty.menuAction()->isVisible()) << "no target: the menu is hidden";
}

// Polls until the END line is there, for about ten seconds at most (2000 rounds of 5 ms), because
// the started program runs on its own. On a timeout the returned text makes the caller's
// comparison fail with a readable reason.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("END\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "timed out";
}

TEST_F(ZnLauncher, TheSystemsBrowsersAndEditionAreFoundAndAStartedProgramGetsItsArguments) {
    const std::string bin = scratch.Folder("bin"), record = scratch.Path("argv.txt");
    // Stands in for the desktop's own tool and answers only the one query for the default browser.
    WriteFile(bin + "/xdg-settings",
              "#!/bin/sh\n[ \"$1 $2\" = \"get default-web-browser\" ] && echo recorder.desktop\n", true);
    // Writes one argument per line to a temporary name and renames it when complete, so the
    // waiting test cannot read a half-written record.
    WriteFile(bin + "/recorder",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record + ".tmp\necho END >> " + record +
                  ".tmp\nmv " + record + ".tmp " + record + "\n",
              true);
    const std::string apps = scratch.Folder("data/applications");
    WriteFile(apps + "/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=recorder --first \"two words\" %u\n"
              "MimeType=x-scheme-handler/http;\n");
    WriteFile(apps + "/other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=other %u\nMimeType=x-scheme-handler/http;\n");
    // The script folder comes first in PATH so that its xdg-settings is the one found; the system
    // folders stay because the recorder needs mv. The data folders point into scratch, which keeps
    // the machine's own desktop entries out of the result.
    kivtest::ScopedEnv path("PATH", bin + ":/usr/bin:/bin"), data("XDG_DATA_HOME", scratch.Path("data")),
        dirs("XDG_DATA_DIRS", scratch.Path("none")), config("XDG_CONFIG_HOME", scratch.Folder("config"));

    TZnDiscovery found = SystemDiscovery();
    EXPECT_EQ(found.applicationFolders.at(0), apps);
    EXPECT_EQ(found.defaultBrowser, "recorder.desktop");
    EXPECT_FALSE(found.otherEdition) << "no settings key";
    // The other edition is found through this stored path, so discovery has to run a second time
    // to see it.
    ASSERT_TRUE(StringToRegistry("Software\\Norvane\\Quorvel\\zn", "default-path", bin + "/recorder"));
    found = SystemDiscovery();
    EXPECT_TRUE(found.otherEdition);
    EXPECT_EQ(found.otherEditionPath, bin + "/recorder");

    session->connection->info.serverHttpPort = 80;
    // No starter is passed here, so the launcher uses its own and really starts the program.
    ComPtr<TQuorvelZNLauncher> launcher(new TQuorvelZNLauncher(ComPtr<IKivoraSession>(session.Get()), found));
    // Two browsers and the other edition.
    ASSERT_EQ(launcher->Targets().size(), 3u);
    EXPECT_EQ(launcher->Targets()[0].title, "Recorder");
    launcher->GotoNode(77);
    // "two words" arrives as one argument, and the address takes the place of %u without a port,
    // since 80 is the default for http.
    EXPECT_EQ(WaitForFile(record), "--first\ntwo words\nhttp://kva.example.org/gotonode/77\nEND\n")
        << "started without a shell: the words stay as they are";
}

}  // namespace
}  // namespace kiv
