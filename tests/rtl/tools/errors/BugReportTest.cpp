// Report folders as the reporter finds them, the address of the report node and the reporter's
// command line.
#include "rtl/tools/errors/BugReport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <filesystem>

#include "../../../QtTestApp.h"
#include "../TempLog.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// A log and a temporary folder of the test's own, the report's clock stopped.
class BugReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        temp_ = log_.Dir() + "temp";
        fs::create_directories(temp_);
        mainLog_ = log_.Dir() + "main.log";
        // The stopped clock gives reports the same folder name, which forces the clash one test
        // needs. The main log is just a path here: no file exists until a test writes one.
        SetBugReportEnvironment({temp_, [] { return std::string("2026-12-17-183005"); }, [this] { return mainLog_; }});
    }
    // Drops the function that captured this fixture before the fixture is destroyed.
    void TearDown() override { SetBugReportEnvironment({}); }

    static int Mode(const std::string& path) {
        // Looks at the entry itself and not at what a link points to, and keeps just the
        // permission bits.
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return static_cast<int>(st.st_mode & 0777);
    }

    test::TempLog log_;
    std::string temp_, mainLog_;
};

TEST_F(BugReportTest, AReportInTheSameSecondGetsARandomSuffix) {
    const std::string first = CreateBugReport("ошибка", {});
    const std::string second = CreateBugReport("ошибка", {});
    EXPECT_EQ(first, temp_ + "/bug-report-2026-12-17-183005/");
    // The nine extra characters are a dash and eight hexadecimal digits, placed before the closing
    // slash. That is why the common part is compared without the last character of the first name.
    ASSERT_EQ(second.size(), first.size() + 9);
    EXPECT_EQ(second.substr(0, first.size() - 1), first.substr(0, first.size() - 1));
    const std::string suffix = second.substr(first.size() - 1, 9);
    EXPECT_EQ(suffix[0], '-');
    EXPECT_EQ(suffix.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << suffix;
    EXPECT_EQ(test::TempLog::Read(first + "error.txt"), test::TempLog::Read(second + "error.txt"));
}

TEST_F(BugReportTest, TheLogTailIsCopiedByteForByte) {
    struct Case {
        size_t size, copied;
    };
    // A log of 100 KiB is copied whole; of 1 MiB just the last 262144 bytes are, starting at
    // offset 786432.
    const Case cases[] = {{100 * 1024, 100 * 1024}, {1024 * 1024, 262144}};
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        // The pattern repeats after 251 bytes, so a slightly shifted tail shows. It also contains
        // zero, carriage return and line feed, which a text-mode copy could change.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before the report is made.
        std::ofstream(mainLog_, std::ios::binary | std::ios::trunc) << bytes;
        const std::string folder = CreateBugReport("e", {});
        EXPECT_EQ(test::TempLog::Read(folder + "log.txt"), bytes.substr(c.size - c.copied)) << c.size;
    }
}

TEST_F(BugReportTest, MetaNamesTheNodesAndStaysAwayWithoutThem) {
    // The ids are floating-point numbers. The middle one does not fit a signed 32-bit integer and
    // must be printed without fraction or exponent.
    const std::string with = CreateBugReport("e", {12, 3456789012.0, 7});
    EXPECT_EQ(test::TempLog::Read(with + "meta.txt"), "nodes: 12,3456789012,7");
    EXPECT_FALSE(fs::exists(CreateBugReport("e", {}) + "meta.txt"));
}

TEST_F(BugReportTest, TheFolderAndItsFilesArePrivate) {
    std::ofstream(mainLog_) << "line\r\n";
    const std::string folder = CreateBugReport("текст ошибки", {5});
    EXPECT_EQ(Mode(folder), 0700);
    // The count keeps the loop from passing on an empty folder: the message, the log copy and the
    // node list already make three files.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(Mode(entry.path().string()), 0600) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 3);
    EXPECT_TRUE(test::TempLog::Read(folder + "error.txt").starts_with("текст ошибки"));
}

TEST_F(BugReportTest, AMissingLogGivesNoCopyAndAnUnreadableOneAnEmptyCopy) {
    EXPECT_FALSE(fs::exists(CreateBugReport("e", {}) + "log.txt"));
    fs::create_directories(mainLog_);  // a folder cannot be read as a log
    const std::string folder = CreateBugReport("e", {});
    EXPECT_EQ(test::TempLog::Read(folder + "log.txt"), "");
}

TEST_F(BugReportTest, EveryScreenGivesAPictureOfItsSize) {
    const std::string folder = CreateBugReport("e", {});
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    for (int i = 0; i < screens.size(); ++i) {
        const QImage image(QString::fromStdString(folder + "monitor-" + std::to_string(i) + ".png"));
        ASSERT_FALSE(image.isNull()) << i;
        // Screen geometry is in device-independent pixels, so it is multiplied by the pixel ratio
        // to get the size of the picture.
        EXPECT_EQ(image.size(), screens[i]->geometry().size() * screens[i]->devicePixelRatio());
        EXPECT_EQ(image.dotsPerMeterX(), 3779);
    }
    EXPECT_FALSE(fs::exists(folder + "monitor-" + std::to_string(screens.size()) + ".png"));
    EXPECT_EQ(test::TempLog::Read(folder + "error.txt"), "e");
}

TEST(BugReportAddress, ThePartsAndTheNodeId) {
    struct Case {
        std::string address;
        TParsedBugReportAddress parsed;
        std::vector<std::string> args;
    };
    // The first colon ends the user name, so "u:p:q" gives the password "p:q". An empty agent
    // drops the --db argument, a lone number is just a node, and a missing node is 0. The password
    // is left out of the arguments in each case, since command lines can be seen by other
    // processes.
    const Case cases[] = {
        {"srv/agent", {"srv", "agent", "", "", 0}, {"--sendbug", "F", "--server", "srv", "--db", "agent"}},
        {"srv/agent/", {"srv", "agent", "", "", 0}, {"--sendbug", "F", "--server", "srv", "--db", "agent"}},
        {"user:pass@srv/agent/123",
         {"srv", "agent", "user", "pass", 123},
         {"--sendbug", "F", "--server", "srv", "--db", "agent", "--user", "user"}},
        {"u:p:q@srv/a/9",
         {"srv", "a", "u", "p:q", 9},
         {"--sendbug", "F", "--server", "srv", "--db", "a", "--user", "u"}},
        {"user@srv//5", {"srv", "", "user", "", 5}, {"--sendbug", "F", "--server", "srv", "--user", "user"}},
        {"42", {"", "", "", "", 42}, {"--sendbug", "F"}},
    };
    for (const Case& c : cases) {
        const TParsedBugReportAddress p = ParseBugReportAddress(c.address);
        EXPECT_EQ(p.server, c.parsed.server) << c.address;
        EXPECT_EQ(p.agent, c.parsed.agent) << c.address;
        EXPECT_EQ(p.user, c.parsed.user) << c.address;
        EXPECT_EQ(p.password, c.parsed.password) << c.address;
        EXPECT_EQ(p.node, c.parsed.node) << c.address;
        EXPECT_EQ(ReporterArguments("F", p), c.args) << c.address;
    }
}

TEST(BugReportAddress, ABadNodeIdWarnsWithoutTheUserPart) {
    test::TempLog log;
    const TParsedBugReportAddress p = ParseBugReportAddress("admin:s3cret@srv/agent/12x");
    EXPECT_EQ(p.node, 0);
    const std::string written = test::TempLog::Read(GetRealLogFileName());
    // The warning quotes the address from behind the "@", so neither the user name nor the
    // password reaches the log.
    EXPECT_NE(written.find("cannot parse node-id: srv/agent/12x"), std::string::npos) << written;
    EXPECT_EQ(written.find("admin"), std::string::npos);
    EXPECT_EQ(written.find("s3cret"), std::string::npos);
}

TEST(BugReportAddress, TheLoggedCommandLineMasksItsPassword) {
    test::TempLog log;
    // The address may be an argument of its own or follow an equals sign, and both forms must be
    // masked. User and server stay readable.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"kiv", "--bugreport", "u:s3cret@srv/a/1"},
                                                 std::vector<std::string>{"kiv", "--bugreport=u:s3cret@srv/a/1"}}) {
        TLogEnvironment env = log.Environment();
        env.commandLine = args;
        SetLogEnvironment(env);
        const std::string line = GetLogCommandLine();
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_NE(line.find("u:"), std::string::npos) << line;
        EXPECT_NE(line.find("@srv/a/1"), std::string::npos) << line;
    }
}

TEST(BugReportAddress, TheReporterGetsThePasswordApartFromItsArguments) {
    std::vector<std::string> args;
    std::string handed;
    // The hook stands in for starting a program. It receives the password as a separate parameter
    // and writes to locals of this test, so it has to be removed before they go.
    LaunchNewClient = [&](const std::vector<std::string>& a, std::string& password) {
        args = a;
        handed = password;
    };
    // The space in the password shows that it is handed on unchanged, not split or quoted.
    BugReportAddress = "user:pa ss@srv/agent/3";
    ExecuteSeparateReporter("/r/");
    BugReportAddress.clear();
    LaunchNewClient = nullptr;
    EXPECT_EQ(args,
              (std::vector<std::string>{"--sendbug", "/r/", "--server", "srv", "--db", "agent", "--user", "user"}));
    EXPECT_EQ(handed, "pa ss");
    // With the address empty and the hook removed, the call has to throw, not return as if a
    // report had been sent.
    EXPECT_THROW(ExecuteSeparateReporter("/r/"), std::exception);
}

}  // namespace
}  // namespace kiv
