#include "rtl/tools/errors/SysLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "../../../support/CountingAllocations.h"
#include "../../../support/ThreadStates.h"
#include "../TempLog.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using test::Count;
using test::TempLog;

// An id as the log shows it: at least four characters, padded with blanks.
std::string Id4(int id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", id);
    return buf;
}

std::string Pid() { return Id4(static_cast<int>(getpid())); }

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < s.size();) {
        auto e = s.find("\r\n", p);
        if (e == std::string::npos) e = s.size();
        lines.push_back(s.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// ---------------------------------------------------------------------------------------------

TEST(LogNames, DerivedFromTheProgram) {
    TempLog log;
    struct Case {
        std::string program;
        int logTail;
        std::string main, base;
    } cases[] = {
        // The derived file names are lower case.
        {"bin/Kiv", 0, "Kiv.log", "Kiv"},
        {"bin/Kiv", 7, "Kiv-2024-03-05.log", "Kiv"},
        {"bin/Kiv.exe", 0, "Kiv.log", "Kiv"},
        {"bin/KIV.Client", 0, "KIV.Client.log", "KIV.Client"},
    };
    for (const auto& c : cases) {
        TLogEnvironment env = log.Environment();
        env.programPath = log.Dir() + c.program;
        SetLogEnvironment(env);
        Startup("5.2.1", nullptr, c.logTail);
        EXPECT_EQ(GetRealLogFileName(), log.LogFolder() + c.main) << c.program;
        EXPECT_EQ(GetLogFileNameTemplate(), log.LogFolder() + c.base);
        EXPECT_EQ(GetLogTail(), c.logTail);
        EXPECT_EQ(GetModulePath(), log.Dir() + "bin/");
        Put(TLogLevel::WARN, "w");
        Put(TLogLevel::ERROR, "e");
        EXPECT_TRUE(TempLog::Exists(log.LogFolder() + c.main));
        EXPECT_TRUE(TempLog::Exists(log.LogFolder() + c.base + ".warn"));
        EXPECT_TRUE(TempLog::Exists(log.LogFolder() + c.base + ".err"));
    }
}

TEST(LogNames, ShortProgramPathGoesToTheDefaultLog) {
    TempLog log;
    TLogEnvironment env = log.Environment();
    env.programPath = "/a";
    SetLogEnvironment(env);
    Startup("5.2.1", nullptr, 7);
    const std::string fallback = log.Dir() + "user/default.log";
    EXPECT_EQ(GetRealLogFileName(), fallback);
    EXPECT_EQ(GetLogTail(), 0);
    Put(TLogLevel::WARN, "warned");
    Put(TLogLevel::ERROR, "failed");
    const std::string all = TempLog::Read(fallback);
    EXPECT_EQ(Count(all, "warned"), 2u);  // the warning stream and the main stream are one file
    EXPECT_EQ(Count(all, "failed"), 2u);
}

TEST(LogNames, UnwritableProgramFolderUsesThePerUserFolder) {
    TempLog log;
    WriteFile(log.Dir() + "bin/log", "a file where the folder should be");
    Put(TLogLevel::INFO, "here");
    EXPECT_EQ(GetRealLogFileName(), log.Dir() + "user/Kiv.log");
    EXPECT_NE(TempLog::Read(log.Dir() + "user/Kiv.log").find("INFO  here"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((log.Dir() + "user").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The folder beside the program holds the log only when it is a real folder of the user's own
// that nobody else may write; otherwise someone else could put links or files under its names.
TEST(LogNames, TheProgramsLogFolderMustBeTheUsersOwn) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder, const std::string& dir)> make;  // false: cannot here
        bool beside;
    } cases[] = {
        {"a private folder", [](const std::string& f, const std::string&) { return mkdir(f.c_str(), 0700) == 0; },
         true},
        {"a folder others may read",
         [](const std::string& f, const std::string&) {
             return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0755) == 0;
         },
         true},
        {"a link to a folder of the user's",
         [](const std::string& f, const std::string& dir) {
             return mkdir((dir + "elsewhere").c_str(), 0700) == 0 &&
                    symlink((dir + "elsewhere").c_str(), f.c_str()) == 0;
         },
         false},
        {"a folder everybody may write",
         [](const std::string& f, const std::string&) {
             return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0777) == 0;
         },
         false},
        {"a folder the group may write",
         [](const std::string& f, const std::string&) {
             return mkdir(f.c_str(), 0700) == 0 && chmod(f.c_str(), 0770) == 0;
         },
         false},
        {"someone else's folder",
         [](const std::string& f, const std::string&) {
             return mkdir(f.c_str(), 0700) == 0 && chown(f.c_str(), getuid() + 1, static_cast<gid_t>(-1)) == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        TempLog log;
        const std::string folder = log.Dir() + "bin/log";
        if (!c.make(folder, log.Dir())) {
            EXPECT_EQ(errno, EPERM) << c.what;  // only a change of owner needs rights the test may lack
            continue;
        }
        Put(TLogLevel::INFO, "here");
        const std::string expected = c.beside ? log.LogFolder() + "Kiv.log" : log.Dir() + "user/Kiv.log";
        EXPECT_EQ(GetRealLogFileName(), expected) << c.what;
        EXPECT_NE(TempLog::Read(expected).find("INFO  here"), std::string::npos) << c.what;
        if (!c.beside) {
            EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.log")) << c.what;
        }
    }
}

// A log name that is a link is not followed: the line goes to the fallback file, and neither it
// nor a cut touches what the link points to.
TEST(LogNames, LinksUnderTheLogsNamesAreNotFollowed) {
    TempLog log;
    log.SetSizeLimit(100, 10);
    GetRealLogFileName();  // makes the log folder
    const std::string victim = log.Dir() + "victim";
    const std::string content(200, 'v');
    WriteFile(victim, content);
    ASSERT_EQ(symlink(victim.c_str(), (log.LogFolder() + "Kiv.log").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (log.LogFolder() + "side.txt").c_str()), 0);
    Put(TLogLevel::INFO, "line");
    PutInFile("side.txt", "side");
    EXPECT_EQ(TempLog::Read(victim), content);
    const std::string fallback = TempLog::Read(log.LogFolder() + "default.log");
    EXPECT_NE(fallback.find("INFO  line\r\n"), std::string::npos) << fallback;
    EXPECT_EQ(fallback.find("side"), std::string::npos);  // side files have no fallback
}

TEST(LogNames, SetLogFileName) {
    TempLog log;
    struct Case {
        std::string name, templ;
    } cases[] = {
        {"logs\\client.log", log.Dir() + "bin/logs/client"},
        {"logs/other", log.Dir() + "bin/logs/other"},
        {log.Dir() + "abs/y.log", log.Dir() + "abs/y"},
        {log.Dir() + "abs/Y.LOG", log.Dir() + "abs/Y.LOG"},
    };
    for (const auto& c : cases) {
        SetLogFileName(c.name);
        EXPECT_EQ(GetLogFileNameTemplate(), c.templ);
        EXPECT_EQ(GetRealLogFileName(), c.templ + ".log");
        Put(TLogLevel::ERROR, "x");
        EXPECT_TRUE(TempLog::Exists(c.templ + ".err")) << c.name;
    }
    Startup("1", nullptr, 3);  // names stay until the next SetLogFileName
    EXPECT_EQ(GetRealLogFileName(), log.Dir() + "abs/Y.LOG.log");
    SetLogFileName("logs/client");
    EXPECT_EQ(GetRealLogFileName(), log.Dir() + "bin/logs/client-2024-03-05.log");
}

// ---------------------------------------------------------------------------------------------

TEST(LogBanner, SecretsOfTheCommandLineAreMasked) {
    TempLog log;
    struct Case {
        std::vector<std::string> args;
        std::string logged;
    } cases[] = {
        // Nothing after "--password" and the character after it: the value and all later options go.
        {{"kiv", "--password", "s3cret", "--db", "main"}, "kiv --password "},
        {{"kiv", "--password=s3cret", "--user", "ivan"}, "kiv --password="},
        {{"kiv", "--db", "main", "--password:s3cret"}, "kiv --db main --password:"},
        {{"kiv", "--password2=s3cret"}, "kiv --password2"},
        {{"kiv", "--password-stdin", "--db", "main"}, "kiv --password-"},
        {{"kiv", "--password"}, "kiv --password"},
        {{"kiv", "--PASSWORD", "s3cret", "--db", "main"}, "kiv --PASSWORD *** --db main"},
        {{"kiv", "--http-proxy-passwd", "pw", "--batch"}, "kiv --http-proxy-passwd *** --batch"},
        {{"kiv", "--HTTP-PROXY-PASSWD=pw"}, "kiv --HTTP-PROXY-PASSWD=***"},
        {{"kiv", "--server", "https://bob:pw@host:8080/x"}, "kiv --server https://bob:***@host:8080/x"},
        {{"kiv", "--http-proxy=bob:pw@proxy:3128"}, "kiv --http-proxy=bob:***@proxy:3128"},
        // Secrets that hold the characters of addresses are masked whole.
        {{"kiv", "--server", "https://bob:pa/ss@host/x"}, "kiv --server https://bob:***@host/x"},
        {{"kiv", "--http-proxy=bob:p=w@proxy"}, "kiv --http-proxy=bob:***@proxy"},
        {{"kiv", "--http-proxy", "bob:p@ss,w@proxy"}, "kiv --http-proxy bob:***@proxy"},
        {{"kiv", "--server", "https://bob:p w@host"}, "kiv --server https://bob:***@host"},
        {{"kiv", "--user", "ivan@corp", "--server", "host:8080"}, "kiv --user ivan@corp --server host:8080"},
        {{"/opt/my kiv/kiv", "--ini", "a b.ini"}, "\"/opt/my kiv/kiv\" --ini \"a b.ini\""},
    };
    for (const auto& c : cases) {
        TLogEnvironment env = log.Environment();
        env.commandLine = c.args;
        SetLogEnvironment(env);
        EXPECT_EQ(GetLogCommandLine(), c.logged);
    }

    TLogEnvironment env = log.Environment();
    env.commandLine = {"kiv", "--password", "s3cret", "--http-proxy", "bob:pw@proxy"};
    SetLogEnvironment(env);
    Startup("5.2.1", nullptr, 0);
    EXPECT_EQ(TempLog::Read(log.LogFolder() + "Kiv.log"), "\r\n\r\nЗапуск 5.2.1 [" + Pid() + "] kiv --password \r\n");
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.warn"));
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.err"));
}

// ---------------------------------------------------------------------------------------------

TEST(LogLines, LevelsFilesAndHeaders) {
    TempLog log;
    std::string server;
    Startup(
        "5.2.1", [&] { return server; }, 0);
    Put(TLogLevel::INFO, "first");
    Put(TLogLevel::WARN, "careful");
    Put(TLogLevel::ERROR, "broken");
    server = "/5.2.100";
    Put(TLogLevel::ERROR, "again");

    const std::string stamp = "2024/03/05 14:07:09:042 [" + Pid() + ",";
    const std::string header = "## 5.2.1 [" + Pid() + "]";
    auto main = Lines(TempLog::Read(log.LogFolder() + "Kiv.log"));
    ASSERT_EQ(main.size(), 9u);
    EXPECT_EQ(main[2], "Запуск 5.2.1 [" + Pid() + "] " + log.Dir() + "bin/Kiv");
    EXPECT_EQ(main[3].rfind(stamp, 0), 0u);
    EXPECT_TRUE(main[3].ends_with("] INFO  first")) << main[3];
    EXPECT_EQ(main[4], header);
    EXPECT_TRUE(main[5].ends_with("] WARN  careful"));
    EXPECT_EQ(main[6], header);
    EXPECT_TRUE(main[7].ends_with("] ERROR v5.2.1 broken")) << main[7];
    EXPECT_TRUE(main[8].ends_with("] ERROR v5.2.1/5.2.100 again")) << main[8];

    auto warn = Lines(TempLog::Read(log.LogFolder() + "Kiv.warn"));
    ASSERT_EQ(warn.size(), 2u);
    EXPECT_EQ(warn[0], header);
    EXPECT_EQ(warn[1], main[5]);
    auto err = Lines(TempLog::Read(log.LogFolder() + "Kiv.err"));
    ASSERT_EQ(err.size(), 3u);
    EXPECT_EQ(err[0], header);
    EXPECT_EQ(err[1], main[7]);
    EXPECT_EQ(err[2], main[8]);

    // The thread id follows the process id (padded like it, so that small ids are found too).
    EXPECT_NE(main[3].find(stamp + Id4(static_cast<int>(gettid())) + "] INFO  "), std::string::npos) << main[3];
}

TEST(LogLines, HeaderEveryEightyLinesOfALevel) {
    TempLog log;
    Startup("7", nullptr, 0);
    for (int i = 1; i <= 161; ++i) Put(TLogLevel::INFO, std::to_string(i));
    auto lines = Lines(TempLog::Read(log.LogFolder() + "Kiv.log"));
    std::vector<std::string> before;  // the line after each header
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].starts_with("## 7 [")) before.push_back(lines[i + 1].substr(lines[i + 1].rfind(' ') + 1));
    EXPECT_EQ(before, (std::vector<std::string>{"80", "160"}));
}

TEST(LogLines, NoHeaderBeforeStartup) {
    TempLog log;
    Put(TLogLevel::WARN, "early");
    const std::string warn = TempLog::Read(log.LogFolder() + "Kiv.warn");
    EXPECT_EQ(warn.find("##"), std::string::npos);
    EXPECT_NE(warn.find("WARN  early\r\n"), std::string::npos);
}

TEST(LogLines, PutFmtAndUtf8) {
    TempLog log;
    PutFmt(TLogLevel::INFO, "%s=%d, %.2f", "Сумма", 12, 3.5);
    std::string long_(2000, 'x');
    PutFmt(TLogLevel::INFO, "[%s]", long_.c_str());
    const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(main.find("INFO  \xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0=12, 3.50\r\n"), std::string::npos);
    EXPECT_NE(main.find("[" + long_ + "]\r\n"), std::string::npos);
}

TEST(LogLines, DebugLinesOnlyWhileTheDebugLevelIsOn) {
    {
        TempLog log;
        Startup("7", nullptr, 0);
        EXPECT_FALSE(DebugLogOn());
        Put(TLogLevel::DEBUG, "hidden");
        PutFmt(TLogLevel::DEBUG, "hidden %d", 2);
        SetDebugLog(true);
        Put(TLogLevel::DEBUG, "shown");
        PutFmt(TLogLevel::DEBUG, "shown %d", 2);
        SetDebugLog(false);
        Put(TLogLevel::DEBUG, "hidden again");
        const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
        EXPECT_EQ(main.find("hidden"), std::string::npos) << main;
        EXPECT_NE(main.find("] DEBUG shown\r\n"), std::string::npos) << main;
        EXPECT_NE(main.find("] DEBUG shown 2\r\n"), std::string::npos) << main;
        // Neither warning nor error: the side files get nothing.
        EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.warn"));
        EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.err"));
        SetDebugLog(true);
    }
    // A new environment starts with the level off, as the process does.
    TempLog log;
    EXPECT_FALSE(DebugLogOn());
}

std::string gReport;
std::string Report() { return gReport; }

TEST(LogLines, MemoryReportFollowsErrorLines) {
    TempLog log;
    const TMemoryPressureReport installed = GetMemoryPressureReport();  // the host memory manager's
    SetMemoryPressureReport(&Report);
    gReport = "";
    Put(TLogLevel::ERROR, "quiet");
    gReport = "memory: 1900 MiB\r\n";
    Put(TLogLevel::INFO, "info");
    Put(TLogLevel::ERROR, "loud");
    SetMemoryPressureReport(nullptr);
    Put(TLogLevel::ERROR, "no report");
    SetMemoryPressureReport(installed);
    const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_EQ(Count(main, "memory: 1900 MiB"), 1u);
    EXPECT_NE(main.find("loud\r\nmemory: 1900 MiB\r\n"), std::string::npos);
    EXPECT_NE(err.find("loud\r\nmemory: 1900 MiB\r\n"), std::string::npos);
    EXPECT_TRUE(err.ends_with("no report\r\n"));
}

std::function<std::string()> gReportBody;
std::string ReportBody() { return gReportBody(); }

// The server-version callback and the memory report are outside code: the log holds no lock while
// they run, so they may log themselves and other threads go on logging meanwhile.
TEST(LogLines, OutsideCallsRunWithoutTheLogsLock) {
    TempLog log;
    std::vector<std::future<void>> others;  // joined after the line, whatever happened
    std::vector<std::string> notThrough;
    auto anotherThreadLogs = [&](const char* text) {
        others.push_back(std::async(std::launch::async, [text] { Put(TLogLevel::INFO, text); }));
        if (others.back().wait_for(std::chrono::seconds(2)) != std::future_status::ready) notThrough.push_back(text);
    };
    Startup(
        "5.2.1",
        [&] {
            anotherThreadLogs("during the version");
            Put(TLogLevel::WARN, "from the callback");
            return std::string("/5.2.100");
        },
        0);
    const TMemoryPressureReport installed = GetMemoryPressureReport();
    gReportBody = [&] {
        anotherThreadLogs("during the report");
        Put(TLogLevel::INFO, "from the report");
        return std::string("memory: 1900 MiB\r\n");
    };
    SetMemoryPressureReport(&ReportBody);
    Put(TLogLevel::ERROR, "broken");
    SetMemoryPressureReport(installed);
    others.clear();
    EXPECT_TRUE(notThrough.empty()) << notThrough.front() << ": the other thread waited for the log";

    const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
    for (const char* text : {"INFO  during the version", "WARN  from the callback", "ERROR v5.2.1/5.2.100 broken",
                             "INFO  during the report", "INFO  from the report", "\r\nmemory: 1900 MiB\r\n"})
        EXPECT_EQ(Count(main, text), 1u) << text << "\n" << main;
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_TRUE(err.ends_with("ERROR v5.2.1/5.2.100 broken\r\nmemory: 1900 MiB\r\n")) << err;
}

TEST(LogLines, PutException) {
    TempLog log;
    PutException();
    try {
        try {
            throw EInternalBug("inner");
        } catch (...) {
            ThrowWithCause(DetailedException("outer"));
        }
    } catch (...) {
        PutException();
    }
    PutException(std::runtime_error("std"));
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_NE(err.find("ERROR v PutException(nil)\r\n"), std::string::npos) << err;
    auto outer = err.find("ERROR v DetailedException: outer\r\n exception in: [");
    auto inner = err.find("\r\ncaused by EInternalBug: inner\r\n exception in: [");
    ASSERT_NE(outer, std::string::npos) << err;
    EXPECT_GT(inner, outer);
    EXPECT_NE(err.find("ERROR v std::runtime_error: std\r\n"), std::string::npos);
}

TEST(LogLines, PutInFile) {
    TempLog log;
    PutInFile("side.txt", "Событие");
    PutInFile(log.Dir() + "abs.txt", "there");
    PutInFile(log.Dir() + "missing/folder.txt", "lost");  // nothing, and no exception
    EXPECT_EQ(TempLog::Read(log.LogFolder() + "side.txt"),
              "2024/03/05 14:07:09:042 (" + std::to_string(getpid()) + ") Событие\r\n");
    EXPECT_TRUE(TempLog::Read(log.Dir() + "abs.txt").ends_with(") there\r\n"));
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "default.log"));
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.log"));
}

// ---------------------------------------------------------------------------------------------

TEST(LogSize, CutToTheTailAboveTheLimit) {
    TempLog log;
    log.SetSizeLimit(100, 10);
    GetRealLogFileName();  // makes the log folder
    const std::string file = log.LogFolder() + "side.txt";
    const std::string line = "2024/03/05 14:07:09:042 (" + std::to_string(getpid()) + ") x\r\n";

    std::string exactly(100, 'a');
    WriteFile(file, exactly);
    PutInFile("side.txt", "x");
    EXPECT_EQ(TempLog::Read(file), exactly + line);  // at the limit: appended, not cut

    std::string above(90, 'b');
    above += "0123456789ABC";  // 103 bytes
    WriteFile(file, above);
    PutInFile("side.txt", "x");
    EXPECT_EQ(TempLog::Read(file), "cut log file\r\n3456789ABC" + line);

    // The main log is cut the same way.
    WriteFile(log.LogFolder() + "Kiv.log", std::string(150, 'c'));
    Put(TLogLevel::INFO, "after");
    const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_EQ(main.rfind("cut log file\r\ncccccccccc2024/03/05", 0), 0u) << main;
    EXPECT_TRUE(main.ends_with("INFO  after\r\n"));
}

// A cut that runs out of memory loses the line and lets the file go: later writes, of this
// process or another, are not locked out.
TEST(LogSize, ACutThatRunsOutOfMemoryLetsTheFileGo) {
    TempLog log;
    log.SetSizeLimit(100, 1 << 24);
    const std::string file = GetRealLogFileName();
    {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 1 << 25), 0);  // sparse: no disk for the bytes
        close(fd);
    }
    kivtest::gFailFrom = 1 << 23;  // the kept tail cannot be had
    Put(TLogLevel::INFO, "lost");
    kivtest::gFailFrom = SIZE_MAX;
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the log still holds the file's lock";
    close(fd);

    log.SetSizeLimit(100, 10);
    Put(TLogLevel::INFO, "kept");
    const std::string main = TempLog::Read(file);
    EXPECT_EQ(main.rfind("cut log file\r\n" + std::string(10, '\0') + "2024/03/05 ", 0), 0u);
    EXPECT_TRUE(main.ends_with("INFO  kept\r\n"));
    EXPECT_EQ(main.find("lost"), std::string::npos);
}

// A file that another writer holds for a moment is waited for; the line is not sent elsewhere.
TEST(LogConcurrency, AFileBusyForAMomentIsWaitedFor) {
    TempLog log;
    log.SetSizeLimit(40, 5);
    const std::string file = log.LogFolder() + "Kiv.log";
    Put(TLogLevel::INFO, "first");  // now above the limit

    int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // The lock goes once the writer has found the file held and sleeps before its next try.
    std::atomic<uint32_t> writerId{0};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        writerId = kivtest::KernelThreadId();
        Put(TLogLevel::INFO, "second");
        written = true;
    });
    while (writerId.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(kivtest::WaitUntilAsleep(writerId.load(), [&] { return written.load(); }))
        << "the writer did not wait for the file";
    EXPECT_TRUE(TempLog::Exists(file));
    EXPECT_EQ(TempLog::Read(file).find("second"), std::string::npos);
    flock(fd, LOCK_UN);
    close(fd);
    writer.join();
    const std::string main = TempLog::Read(file);
    EXPECT_TRUE(main.starts_with("cut log file\r\n"));
    EXPECT_TRUE(main.ends_with("INFO  second\r\n"));
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "default.log"));
    EXPECT_FALSE(TempLog::Exists(log.Dir() + "user/default.log"));
}

// Puts lines on other threads and waits a few seconds at most for each; the threads are joined
// when it goes.
class Putter {
public:
    // False when Put does not come back in time.
    bool Returns(const std::string& text, std::chrono::milliseconds* took = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        puts_.push_back(std::async(std::launch::async, [text] { Put(TLogLevel::INFO, text); }));
        const bool returned = puts_.back().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (took)
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return returned;
    }

private:
    std::vector<std::future<void>> puts_;
};

// Another writer's exclusive lock on a file, let go when it goes.
struct LockHolder {
    explicit LockHolder(const std::string& file) : fd(open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    }
    ~LockHolder() {
        if (fd >= 0) close(fd);
    }
    int fd;
    bool locked;
};

// A writer that holds the file past the wait, as one that hangs does, costs the wait once: the
// line and the ones after it go to the fallback file until the file is free again.
TEST(LogConcurrency, AFileHeldPastTheWaitSendsLinesToTheFallback) {
    TempLog log;
    TLogEnvironment env = log.Environment();
    env.lockWaitMs = 300;
    SetLogEnvironment(env);
    const std::string file = log.LogFolder() + "Kiv.log";
    Put(TLogLevel::INFO, "first");

    Putter putter;
    {
        LockHolder holder(file);  // let go before the putter joins its threads
        ASSERT_TRUE(holder.locked);
        std::chrono::milliseconds took{};
        EXPECT_TRUE(putter.Returns("second", &took)) << "Put waits for the holder without end";
        EXPECT_GE(took.count(), 300);
        EXPECT_TRUE(putter.Returns("third", &took));
        EXPECT_LT(took.count(), 300) << "a file known to be stuck is waited for again";
    }
    EXPECT_TRUE(putter.Returns("fourth"));

    const std::string main = TempLog::Read(file);
    EXPECT_NE(main.find("INFO  first\r\n"), std::string::npos);
    EXPECT_NE(main.find("INFO  fourth\r\n"), std::string::npos);
    EXPECT_EQ(main.find("second"), std::string::npos);
    const std::string diverted = TempLog::Read(log.LogFolder() + "default.log");
    EXPECT_NE(diverted.find("INFO  second\r\n"), std::string::npos) << diverted;
    EXPECT_NE(diverted.find("INFO  third\r\n"), std::string::npos) << diverted;
    EXPECT_EQ(diverted.find("fourth"), std::string::npos);
}

void ExpectEveryLineOnce(const std::string& file, const std::set<std::string>& expected) {
    std::multiset<std::string> found;
    for (const std::string& l : Lines(TempLog::Read(file))) found.insert(l.substr(l.rfind(' ') + 1));
    for (const std::string& e : expected) EXPECT_EQ(found.count(e), 1u) << e;
    EXPECT_EQ(found.size(), expected.size());
}

TEST(LogConcurrency, EightThreadsLoseNoLine) {
    TempLog log;
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Put(TLogLevel::INFO, "t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& t : threads) t.join();
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) expected.insert("t" + std::to_string(t) + "-" + std::to_string(i));
    ExpectEveryLineOnce(log.LogFolder() + "Kiv.log", expected);
}

TEST(LogConcurrency, TwoProcessesLoseNoLine) {
    TempLog log;
    log.SetSizeLimit(4000, 2000);  // both processes cut the shared file while the other writes
    constexpr int kLines = 300;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const std::string who = child == 0 ? "c" : "p";
    for (int i = 0; i < kLines; ++i) PutInFile("shared.txt", who + std::to_string(i));
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Each cut keeps the last bytes; what follows the last cut is whole lines only.
    const std::string all = TempLog::Read(log.LogFolder() + "shared.txt");
    ASSERT_TRUE(all.starts_with("cut log file\r\n"));
    auto lines = Lines(all);
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("2024/03/05 14:07:09:042 (")) << lines[i];
    EXPECT_TRUE(all.ends_with(" p" + std::to_string(kLines - 1) + "\r\n") ||
                all.ends_with(" c" + std::to_string(kLines - 1) + "\r\n"));

    // Without cutting, every line of both stays.
    SetLogEnvironment(log.Environment());
    child = fork();
    ASSERT_GE(child, 0);
    const std::string who2 = child == 0 ? "c" : "p";
    for (int i = 0; i < kLines; ++i) Put(TLogLevel::INFO, who2 + std::to_string(i));
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        expected.insert("p" + std::to_string(i));
        expected.insert("c" + std::to_string(i));
    }
    ExpectEveryLineOnce(log.LogFolder() + "Kiv.log", expected);
}

}  // namespace
}  // namespace kiv
