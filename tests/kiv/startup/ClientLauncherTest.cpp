// The start of another instance of the program: its arguments, and what a started process gets
// (argv, the password on standard input, no other descriptor), seen by a recording helper.
#include "kiv/startup/ClientLauncher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/tools/Bugs.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct TArgsCase {
    const char* name;
    Args own, extra;
    bool password;
    Args expected;
};

TEST(ClientLauncher, ArgumentsKeepTheOwnOnesWithoutTheConnection) {
    const TClientConnection c{"host:1372", "demo", "admin", false};
    const Args tail = {"--login", "--server", "host:1372", "--db", "demo", "--user", "admin"};
    auto with = [&tail](Args head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<TArgsCase> cases = {
        {"the connection options go, --ini stays",
         {"--server", "old", "--db", "x", "--ini", "a.ini"},
         {},
         false,
         with({"--ini", "a.ini"})},
        {"an excluded option last, without a value",
         {"--ini", "a.ini", "--checkupdate"},
         {},
         false,
         with({"--ini", "a.ini"})},
        {"an excluded option followed by another option",
         {"--login", "--app", "name"},
         {},
         false,
         with({"--app", "name"})},
        {"--password and its value never pass on", {"--password", "s3cret", "--batch"}, {}, false, with({"--batch"})},
        {"an argument with a blank stays one argument",
         {"--ini", "/my files/a.ini"},
         {"--x", "a b"},
         false,
         with({"--ini", "/my files/a.ini", "--x", "a b"})},
        {"the node to launch replaces the own one",
         {"--launch_node_by_id", "5"},
         RunNodeArguments(1234567),
         false,
         with({"--nologonscript", "1", "--launch_node_by_id", "1234567"})},
        {"a password is announced, never passed", {}, {}, true, with({"--password-stdin"})},
    };
    for (const TArgsCase& k : cases) {
        SCOPED_TRACE(k.name);
        TClientConnection conn = c;
        conn.hasPassword = k.password;
        Args expected = k.expected;
        if (k.password) {
            expected = tail;
            expected.push_back("--password-stdin");
        }
        EXPECT_EQ(ClientArguments(k.own, k.extra, conn), expected);
    }
    EXPECT_EQ(RunNodeArguments(1e15 + 3)[3], "1000000000000003") << "fixed notation, no exponent";
}

class ClientStart : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivlaunch-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
        helper_ = dir_ + "helper.sh";
        std::ofstream(helper_) << "#!/bin/sh\n"
                                  "out=\"$KIV_LAUNCH_RECORD\"\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                                  "IFS= read -r line || line='<none>'\n"
                                  "printf '%s\\n' \"$line\" > \"$out.stdin\"\n"
                                  "ls /proc/self/fd > \"$out.fds\"\n"
                                  "tr '\\000' '\\n' < /proc/$$/cmdline > \"$out.cmdline\"\n"
                                  "echo done > \"$out.fifo\"\n";
        chmod(helper_.c_str(), 0700);
        record_ = dir_ + "rec";
        ASSERT_EQ(mkfifo((record_ + ".fifo").c_str(), 0600), 0);
        setenv("KIV_LAUNCH_RECORD", record_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KIV_LAUNCH_RECORD");
        fs::remove_all(dir_);
    }
    // Blocks until the helper has written everything.
    void WaitForHelper() const {
        std::ifstream fifo(record_ + ".fifo");
        std::string line;
        std::getline(fifo, line);
        ASSERT_EQ(line, "done");
    }
    Args Lines(const std::string& suffix) const {
        std::ifstream in(record_ + suffix);
        Args lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir_, helper_, record_;
};

TEST_F(ClientStart, TheHelperGetsItsArgumentsThePasswordAndNoOtherDescriptor) {
    // A descriptor of this process that a careless start would hand on.
    const int null = open("/dev/null", O_RDONLY);
    const int stray = fcntl(null, F_DUPFD, 9);
    close(null);
    ASSERT_GE(stray, 9);
    std::string password = "Пароль с пробелом";
    StartClientProcess(helper_, {"--ini", "a b.ini", "--password-stdin"}, &password);
    EXPECT_TRUE(password.empty()) << "the caller's copy is wiped";
    WaitForHelper();
    close(stray);
    EXPECT_EQ(Lines(".args"), (Args{"--ini", "a b.ini", "--password-stdin"}));
    EXPECT_EQ(Lines(".stdin"), Args{"Пароль с пробелом"});
    // ls itself opens the folder it lists as 3.
    EXPECT_EQ(Lines(".fds"), (Args{"0", "1", "2", "3"}));
    for (const std::string& part : Lines(".cmdline")) EXPECT_EQ(part.find("Пароль"), std::string::npos) << part;
}

TEST_F(ClientStart, WithoutAPasswordStandardInputIsEmpty) {
    StartClientProcess(helper_, {}, nullptr);
    WaitForHelper();
    EXPECT_EQ(Lines(".stdin"), Args{"<none>"});
    EXPECT_EQ(Lines(".args"), Args{});
}

TEST_F(ClientStart, AMissingProgramIsReported) {
    std::string password = "secret";
    try {
        StartClientProcess(dir_ + "missing", {}, &password);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось запустить " + dir_ + "missing: No such file or directory");
    }
    EXPECT_TRUE(password.empty());
}

}  // namespace
}  // namespace kiv
