#include "rtl/tools/debug/DebugSys.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../TempLog.h"
#include "rtl/tools/debug/ExpMM.h"

namespace {

// Every name the debug-information library is asked for under, in this process.
std::mutex gOpenedMutex;
std::string gOpened;

}  // namespace

// Stands between the runtime library and the loader, to see what it asks the loader for.
extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libtessik")) {
        std::lock_guard lock(gOpenedMutex);
        gOpened += std::string(gOpened.empty() ? "" : " ") + file;
    }
    return real(file, mode);
}

namespace kiv {
namespace {

using test::TempLog;

// The library is looked for once per process: each case runs in a child of its own, which sends
// back what the loader was asked for, what GetLocationInfo answered and the log's error lines.
std::string InChild(const std::string& programPath, const TempLog& log) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        TLogEnvironment env = log.Environment();
        env.programPath = programPath;
        SetLogEnvironment(env);
        TLocationInformation info;
        const bool first = GetLocationInfo(reinterpret_cast<const void*>(&InChild), info);
        const bool second = GetLocationInfo(reinterpret_cast<const void*>(&InChild), info);
        // The error file: in the default log, which takes all three streams, each line stands twice.
        const std::string errors = TempLog::Read(
            GetRealLogFileName().ends_with("default.log") ? GetRealLogFileName() : GetLogFileNameTemplate() + ".err");
        std::string report = "opened [" + gOpened + "] answered " + std::to_string(first) + std::to_string(second);
        for (std::size_t p = errors.find("GetLocationInfo::"); p != std::string::npos;
             p = errors.find("GetLocationInfo::", p + 1))
            report += " " + errors.substr(p, errors.find("\r\n", p) - p);
        const bool sent = write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed: " + got;
}

TEST(DebugInformation, LoadedOnlyByFullPathFromTheProgramsFolder) {
    TempLog log;
    struct Case {
        std::string program;
        std::string expected;
    } cases[] = {
        // The program's folder unknown: the loader's search is never asked.
        {"Kiv", "opened [] answered 00 GetLocationInfo::LoadLibrary=2 GetLocationInfo::LoadLibrary=2"},
        {log.Dir() + "bin/Kiv",
         "opened [" + log.Dir() + "bin/libtessik.so] answered 00 GetLocationInfo::LoadLibrary=2"},
    };
    for (const Case& c : cases) EXPECT_EQ(InChild(c.program, log), c.expected) << c.program;
}

std::vector<std::string> gCaptions;
void WriteCaption(const std::string& caption) { gCaptions.push_back(caption); }

TProcessHeapState FixedHeap() {
    TProcessHeapState state;
    state.allocated = 2048 * 1024;
    state.reserved = 4096 * 1024;
    return state;
}

TEST(MemoryTracker, PutsTheMemoryReportIntoTheActiveFormsCaption) {
    InitMemoryTracker();  // no application yet: nothing starts
    int argc = 1;
    char name[] = "DebugSysTest";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    SetProcessHeapStateSource(&FixedHeap);
    SetActiveFormCaptionWriter(&WriteCaption);
    InitMemoryTracker();
    InitMemoryTracker();  // started once only

    const QList<QTimer*> timers = application.findChildren<QTimer*>(QStringLiteral("MemoryTracker"));
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 1000);
    EXPECT_TRUE(timers[0]->isActive());
    timers[0]->setInterval(1);  // so that the test need not wait seconds
    const QDeadlineTimer deadline(10000);
    while (gCaptions.size() < 2 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SetActiveFormCaptionWriter(nullptr);
    SetProcessHeapStateSource(nullptr);

    ASSERT_GE(gCaptions.size(), 2u);
    EXPECT_EQ(gCaptions[0], "total: 2 048k/0 os: 4 096k");
    EXPECT_EQ(gCaptions[1], gCaptions[0]);
}

}  // namespace
}  // namespace kiv
