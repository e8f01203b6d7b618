// kva as the embedded local agent: started with the two pipes a client gives it, it makes its
// database on first start, serves only its own OS user on a loopback port, logs that user in
// without a password, and ends when told so, when the command pipe ends or when its client goes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "../support/ChildProcesses.h"
#include "KvaProcess.h"
#include "RawClient.h"
#include "agent/Commands.h"
#include "agent/Options.h"
#include "agent/PeerCheck.h"

namespace kva::test {
namespace {

// Falls back to the uid in digits when the system has no passwd entry for it.
std::string OsUser() {
    const passwd* p = getpwuid(getuid());
    return p ? p->pw_name : std::to_string(getuid());
}

// Whether pid ends within ms (it is reaped then); waits on its process descriptor.
bool EndsWithin(pid_t pid, int ms, int* status = nullptr) {
    // A process descriptor becomes readable when its process ends, so poll sleeps until then or
    // until ms runs out. If the descriptor cannot be had, the wait is skipped and only the single
    // check below is made.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, ms);
        close(fd);
    }
    int s = 0;
    // WNOHANG returns 0 for a child still running, which counts as not ended. On success the child
    // is reaped, so its pid must not be waited for or signalled again.
    if (waitpid(pid, &s, WNOHANG) != pid) return false;
    if (status) *status = s;
    return true;
}

// An embedded kva with its command pipe on standard input and its output on standard output.
class EmbeddedKva {
public:
    // Starts kva and returns only once it has printed its port, so a test can connect straight
    // away. A given client pid is passed on as the process kva has to watch.
    explicit EmbeddedKva(const std::string& folder, pid_t client = 0) : log_(folder + "/kva.log") {
        int in[2], out[2];
        // Close-on-exec keeps the original pipe ends out of kva, while the copies made by dup2 as
        // descriptors 0 and 1 stay open. If kva inherited the writing end of its own command pipe,
        // it would never see that pipe end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {KvaPath(), "--embedded", "--login",        folder + "/own.db",
                                         "--log",   log_,         "--test-commands"};
        if (client) {
            args.push_back("--am-proc");
            args.push_back(std::to_string(client));
        }
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up kva's ends. With out[1] still open here, a kva that died before
        // printing its port would not show as end of file, and the loop below would sit out its
        // timeout.
        close(in[0]);
        close(out[1]);
        command_ = in[1];
        output_ = out[0];
        if (spawned != 0) throw std::runtime_error("kva could not be started");
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd p{output_, POLLIN, 0};
            // Reads one byte at a time so that nothing after the newline is consumed. The 30
            // seconds apply to each byte; a timeout, an error or end of file leaves the line
            // incomplete, and the search below then decides.
            if (poll(&p, 1, 30000) <= 0 || read(output_, &c, 1) != 1) break;
            line += c;
        }
        const size_t at = line.find("client-port:");
        if (at == std::string::npos) throw std::runtime_error("no port line: " + line);
        // 12 is the length of "client-port:". From "client-port:40123" strtoul starts at the 4 and
        // stops at the line's end, giving 40123.
        port_ = static_cast<uint16_t>(std::strtoul(line.c_str() + at + 12, nullptr, 10));
    }
    // Closing the command pipe asks kva to end by itself; only after 20 seconds is it killed.
    // Either way it is reaped here, which the fixture's check for leftover processes relies on.
    // The output pipe closes last, so kva can still write while it is ending.
    ~EmbeddedKva() {
        CloseCommands();
        if (pid_ > 0 && !EndsWithin(pid_, 20000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }
    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    void Write(const std::string& text) { ASSERT_EQ(write(command_, text.data(), text.size()), ssize_t(text.size())); }
    void CloseCommands() {
        // May be called twice, by a test and then by the destructor; the -1 keeps the second call
        // from closing a descriptor number that is in use elsewhere by then.
        if (command_ >= 0) close(command_);
        command_ = -1;
    }
    // Whether kva ended with status 0 within ms.
    bool ExitsCleanlyWithin(int ms) {
        int status = 0;
        if (!EndsWithin(pid_, ms, &status)) return false;
        // The process is reaped at this point, whatever its status, so the destructor must neither
        // wait for nor kill a pid the system may have given to another process.
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int command_ = -1;
    int output_ = -1;
    uint16_t port_ = 0;
};

class KvaEmbedded : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kva-embedded-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, so pattern holds the real path
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // Runs after the test body, when its EmbeddedKva objects are already destroyed, so a child
        // found here was not reaped by anyone.
        EXPECT_EQ(kivtest::ChildProcesses(), std::vector<pid_t>{}) << "a process is left behind";
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(KvaEmbedded, MakesItsDatabaseAndLogsTheOsUserInWithoutAPassword) {
    EmbeddedKva kva(folder_);
    for (int start = 0; start < 2; ++start) {  // the second connection finds the database made
        RawClient client(kva.Port());
        LoginOptions o;
        // A name that differs from the OS user's shows that the login takes the user from the
        // system and not from the request.
        o.user = "somebody-else";
        const LoginResult login = client.Login(o);
        ASSERT_EQ(login.outcome, LoginResult::Accepted) << login.text;
        EXPECT_EQ(login.loginName, OsUser());
        EXPECT_EQ(std::count(login.tags.begin(), login.tags.end(), 22), 0) << "no password challenge";
        client.Request(1, command::kEcho, "embedded echo");
        const kivnet::ServerUnit part = client.Next();
        EXPECT_EQ(part.kind, kivnet::ServerUnit::Part);
        EXPECT_EQ(part.data, "embedded echo");
        EXPECT_EQ(client.Next().kind, kivnet::ServerUnit::Finished);
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/own.db"));
    // The mask leaves the nine permission bits, which have to be exactly 0600: no access for group
    // or others.
    EXPECT_EQ(std::filesystem::status(folder_ + "/own.db").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The embedded login has no password to change: its user's "change password at the next login"
// flag never brings the demand (81).
TEST_F(KvaEmbedded, TheLoginNeverDemandsANewPassword) {
    EmbeddedKva kva(folder_);
    {
        // This client lives only inside the block, so the login below is a new one, made after the
        // flag was set.
        RawClient client(kva.Port());
        const LoginResult login = client.Login({});
        ASSERT_EQ(login.outcome, LoginResult::Accepted) << login.text;
        // The OS user administers its database: it sets the flag on its own node.
        client.Request(1, 4, std::string("\x51\x01\xff", 3), false, login.userId);
        ASSERT_EQ(client.Next().kind, kivnet::ServerUnit::Finished);
    }
    RawClient client(kva.Port());
    const LoginResult login = client.Login({});
    ASSERT_EQ(login.outcome, LoginResult::Accepted) << login.text;
    EXPECT_EQ(std::count(login.tags.begin(), login.tags.end(), 81), 0);
}

TEST_F(KvaEmbedded, ADatabaseWithoutTheOsUserRefusesTheLoginWithThatReason) {
    // An empty file is a database without users: kva serves it and cannot log anybody in.
    { std::ofstream empty(folder_ + "/own.db"); }
    EmbeddedKva kva(folder_);
    RawClient client(kva.Port());
    const LoginResult login = client.Login({});
    ASSERT_EQ(login.outcome, LoginResult::Refused);
    EXPECT_EQ(login.text, "В базе данных нет пользователя \"" + OsUser() + "\" (пользователя ОС)");
}

TEST_F(KvaEmbedded, EndsOnTheStopLineOnTheEndOfItsPipeAndWhenItsClientIsGone) {
    {
        EmbeddedKva kva(folder_);
        kva.Write("help\r\n");
        // The command pipe stays open during the wait, so the end has to come from this line and
        // not from the end of the pipe; the log text confirms the reason.
        kva.Write("q\n");
        EXPECT_TRUE(kva.ExitsCleanlyWithin(20000));
        EXPECT_NE(kva.Log().find("the client asked kva to stop"), std::string::npos) << kva.Log();
    }
    {
        EmbeddedKva kva(folder_);
        kva.CloseCommands();
        EXPECT_TRUE(kva.ExitsCleanlyWithin(20000));
    }
    {
        pid_t client = -1;
        char sleeper[] = "/bin/sleep", forever[] = "600";
        char* argv[] = {sleeper, forever, nullptr};
        ASSERT_EQ(posix_spawn(&client, sleeper, nullptr, nullptr, argv, environ), 0);
        // Here the command pipe stays open too, which leaves the death of the sleeper as the
        // reason to stop.
        EmbeddedKva kva(folder_, client);
        kill(client, SIGKILL);
        // A killed child keeps its pid as a zombie until it is reaped; after this wait the process
        // is really gone. It also keeps the sleeper out of the leftover check in TearDown.
        waitpid(client, nullptr, 0);
        EXPECT_TRUE(kva.ExitsCleanlyWithin(20000));
        EXPECT_NE(kva.Log().find("the client process " + std::to_string(client) + " is gone"), std::string::npos)
            << kva.Log();
    }
}

TEST_F(KvaEmbedded, AConnectionOfAnotherOsUserIsClosedAtOnceAndLogged) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    EmbeddedKva kva(folder_);
    // A child of another uid connects and tells by its exit status whether it was served.
    const pid_t child = fork();
    // The child is a copy of the test process, so it must leave through _exit: a normal return
    // would run the destructor of its copy of kva and go on with the tests. Its status is 0 for a
    // connection refused or closed, 1 for one left open and 3 when the uid could not be changed.
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        try {
            RawClient client(kva.Port(), 10000);
            return _exit(client.AtEnd() ? 0 : 1);
        } catch (...) {
            _exit(0);  // refused at the connect
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(kva.Log().find("refused: it belongs to uid 65534"), std::string::npos) << kva.Log();
    // After the refusal kva still has to serve its own user.
    RawClient own(kva.Port());
    EXPECT_EQ(own.Login({}).outcome, LoginResult::Accepted);
}

// Port and address are stored in network byte order, as the socket calls deliver them.
sockaddr_in Endpoint(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

TEST(PeerCheck, TheConnectingSocketsUidIsFoundByBothEnds) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
        "   2: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001        0 3 1\n"
        "   3: 0100007F:C351 0100007F:1F91 01 00000000:00000000 00:00000000 00000000  1002        0 4 1\n"
        "   4: 0100007F:C352 broken\n";
    const sockaddr_in server = Endpoint("127.0.0.1", 0x1F90);
    struct Case {
        uint16_t peerPort;
        std::optional<uid_t> uid;
    };
    // C350 matches row 2 and gives 1001, not the 0 of the server's end in row 1. C351 is connected
    // to port 1F91 instead, C352 has a broken row, and 1F90 is only ever a local port whose remote
    // end is not the server.
    for (const Case& c :
         {Case{0xC350, 1001}, Case{0xC351, std::nullopt}, Case{0xC352, std::nullopt}, Case{0x1F90, std::nullopt}}) {
        EXPECT_EQ(FindSocketUid(table, Endpoint("127.0.0.1", c.peerPort), server), c.uid) << c.peerPort;
    }
    // The port matches row 2 but the address does not, so both have to be compared.
    EXPECT_EQ(FindSocketUid(table, Endpoint("127.0.0.2", 0xC350), server), std::nullopt);
}

TEST(EmbeddedOptions, TheDatabaseComesWithLoginAndTheListenerIsLoopbackOnAFreePort) {
    Options o;
    std::string error;
    ASSERT_TRUE(
        ParseOptions({"--embedded", "--login", "/d/own.db", "--am-proc", "42", "--listen", "0.0.0.0"}, o, error))
        << error;
    EXPECT_EQ(o.action, Options::Action::Embedded);
    EXPECT_EQ(o.db, "/d/own.db");
    EXPECT_EQ(o.clientPid, 42);
    EXPECT_EQ(o.listen, "127.0.0.1");
    // Binding to port 0 makes the system choose a free port, which is why kva has to print the one
    // it got.
    EXPECT_EQ(o.port, 0);
    // Refused are a missing --login, a --db beside --login, and a negative client pid.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--embedded"},
                                                  {"--embedded", "--login", "x", "--db", "y"},
                                                  {"--embedded", "--login", "x", "--am-proc", "-1"}}) {
        Options w;
        EXPECT_FALSE(ParseOptions(wrong, w, error)) << wrong.back();
    }
}

// The version kva announces at login instead of its own: three or four numbers, nothing else.
TEST(KvaOptions, AnnounceVersionTakesThreeOrFourNumbers) {
    // A version of three numbers gets 0 as its fourth, so 5.0.48 becomes 5, 0, 48, 0. The refused
    // texts cover too few numbers, a trailing dot, trailing characters and a negative number.
    const struct {
        const char* text;
        bool ok;
        std::array<int32_t, 4> version;
    } cases[] = {
        {"5.0.48", true, {5, 0, 48, 0}},
        {"4.12.159.3", true, {4, 12, 159, 3}},
        {"5.0", false, {}},
        {"5.0.48.", false, {}},
        {"5.0.48x", false, {}},
        {"5.0.-1", false, {}},
        {"5.0.48.7 8", false, {}},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(ParseOptions({"--db", "d.db", "--announce-version", c.text}, o, error), c.ok) << c.text;
        if (c.ok) {
            ASSERT_TRUE(o.announceVersion) << c.text;
            EXPECT_EQ(*o.announceVersion, c.version) << c.text;
        } else {
            // The message has to quote the refused text, so the user can see which value was
            // wrong.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--db", "d.db"}, o, error));
    EXPECT_FALSE(o.announceVersion) << "kva's own version unless asked";
}

}  // namespace
}  // namespace kva::test
