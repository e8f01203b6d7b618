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

#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ClientLauncher, TheNodeToRunIsGivenInFixedNotation) {
    EXPECT_EQ(RunNodeArguments(1234567), (Args{"--nologonscript", "1", "--launch_node_by_id", "1234567"}));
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
                                  "cat > \"$out.stdin\"\n"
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
    std::string Bytes(const std::string& suffix) const {
        std::ifstream in(record_ + suffix, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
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
    EXPECT_EQ(Bytes(".stdin"), "Пароль с пробелом\n");
    // ls itself opens the folder it lists as 3.
    EXPECT_EQ(Lines(".fds"), (Args{"0", "1", "2", "3"}));
    for (const std::string& part : Lines(".cmdline")) EXPECT_EQ(part.find("Пароль"), std::string::npos) << part;
}

TEST_F(ClientStart, WithoutAPasswordStandardInputIsEmpty) {
    StartClientProcess(helper_, {}, nullptr);
    WaitForHelper();
    EXPECT_EQ(Bytes(".stdin"), "");
    EXPECT_EQ(Lines(".args"), Args{});
}

TEST_F(ClientStart, ThePasswordPipeCarriesUtf16WithoutTerminator) {
    struct TPipeCase {
        const char* name;
        std::string password;
        std::u16string expected;
    };
    const std::vector<TPipeCase> cases = {
        {"a Cyrillic password with a blank", "Пароль 1", u"Пароль 1"},
        {"no password gives an empty pipe", "", u""},
    };
    for (const TPipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string password = c.password;
        StartClientWithPasswordPipe(helper_, {"--login", "--user", "bob"}, password);
        EXPECT_TRUE(password.empty());
        WaitForHelper();
        const std::string bytes = Bytes(".stdin");
        EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(c.expected.data()), c.expected.size() * 2));
        EXPECT_EQ(Lines(".fds"), (Args{"0", "1", "2", "3"})) << "only the read end reaches the child";
        for (const std::string& part : Lines(".cmdline")) EXPECT_EQ(part.find("Пароль"), std::string::npos) << part;
    }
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
