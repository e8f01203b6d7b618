/*
 * Runs a log writer against temporary folders and a settable clock, then reads the files back and
 * compares them line by line. In the fixture tests time flows from g_now through TestClock into
 * the writer, and the text comes back through ReadFile, Lines and TextOf. The two queue tests also
 * stop the writing thread inside the clock, using a Gate, so that they decide what is queued while
 * a batch is under way. The clock state is global or per thread and outlives a test, which is why
 * SetUp resets it. The last two tests reach the log through LogMessage and the library's hooks
 * instead of a writer of their own.
 */
#include "kivnet/adt/logs/LogWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../LogCapture.h"
#include "../TempFolder.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/memory/StaticObjects.h"

namespace {

using kivtest::ReadFile;
using kivtest::TempFolder;
using kivtest::WriteFile;

// The whole part of the result is the day number and the fraction is the time of day in
// milliseconds over 86,400,000. The default time 10:11:12.345 is 36,672,345 ms, a fraction of
// about 0.4244.
double At(int year, int month, int day, int hour = 10, int minute = 11, int second = 12, int ms = 345) {
    adt::DateTimeParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    return p.GetDayNumber() + (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
}

// The test clock. A thread may be held at chosen calls of it, so that a test decides when the
// thread that writes the daily file goes on.
std::atomic<double> g_now{At(2026, 12, 15)};

// A turnstile built on two counters that only grow: the n-th Hold returns once Open has been
// called n times. Because openings are counted, an Open that comes before its Hold is not lost;
// that Hold then passes at once.
class Gate {
public:
    void Hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        const int me = ++held_;
        changed_.notify_all();
        // The wait gives up the mutex, so WaitHeld and Open can run while a thread is stopped
        // here. The condition also covers spurious wake-ups and openings meant for an earlier
        // arrival.
        changed_.wait(lock, [&] { return opened_ >= me; });
    }
    // Waits for the n-th arrival since the gate was made, not for n threads stopped at once. One
    // thread that stops twice is therefore awaited with 1 and then with 2.
    void WaitHeld(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return held_ >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++opened_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    int opened_ = 0;
};

// A plain pointer without a lock: set it before the thread that will be held starts, and clear it
// only after that thread is joined. The Gate must live for that whole span.
Gate* g_gate = nullptr;
// Per thread, so a test can stop its writer thread while its own thread, whose list stays empty,
// passes through the same clock freely.
thread_local std::vector<int> t_holdAtCalls;
// A new thread starts counting at 0. SetUp resets only the count of the thread that runs the test.
thread_local int t_calls = 0;

// The count goes up before the comparison, so the first call of a thread is number 1. The time is
// loaded after the hold, so a thread that was stopped returns the time valid when it is let go.
double TestClock() noexcept {
    ++t_calls;
    if (g_gate && std::find(t_holdAtCalls.begin(), t_holdAtCalls.end(), t_calls) != t_holdAtCalls.end()) g_gate->Hold();
    return g_now.load();
}

std::string Pid() { return std::to_string(getpid()); }

std::string ProgramPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Splits at the line feed and then drops one carriage return, so CRLF lines and lines ending in a
// bare line feed both work. A last piece without an end also counts as a line, so this function
// cannot show whether the file ends properly; an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The text of a log line after its head.
std::string TextOf(const std::string& line) {
    // The first "] " is taken as the end of the head, so a later one in the message stays in the
    // result. With no such mark the whole line comes back, which makes a failed comparison show it
    // in full.
    const size_t close = line.find("] ");
    return close == std::string::npos ? line : line.substr(close + 2);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so each one gets a folder of its own and
// may count the files in it.
class LogWriterTest : public ::testing::Test {
protected:
    adt::LogWriterSettings Settings() {
        adt::LogWriterSettings s;
        s.clock = &TestClock;
        return s;
    }
    std::string base() const { return dir / "client"; }
    // Call this before the first line is logged: the base decides where the files go, and the tail
    // is also printed in the program start line.
    void Use(adt::LogWriter& writer, int tail) {
        writer.SetBase(base().c_str());
        writer.SetTail(tail);
    }
    // Earlier tests may have moved the clock or left call counts behind in this process.
    void SetUp() override {
        g_now = At(2026, 12, 15);
        t_calls = 0;
        t_holdAtCalls.clear();
    }

    TempFolder dir;
};

TEST_F(LogWriterTest, LineLayoutAndTheProgramStartLine) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    w.SystemWriteLog(1, "hello");
    // The expected head stops at the comma after the process id; what follows it up to the bracket
    // is not compared.
    const std::string stamp = "2026/12/15 10:11:12:345 [" + Pid() + ",";
    const std::vector<std::string> lines = Lines(ReadFile(base() + ".log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, stamp.size()), stamp);
    EXPECT_EQ(TextOf(lines[0]), "Program start: " + ProgramPath() + " logtail: 0");
    EXPECT_EQ(lines[1].substr(0, stamp.size()), stamp);
    EXPECT_EQ(TextOf(lines[1]), "INFO  hello");
    // Lines strips the carriage return, so the CRLF at the end has to be checked on the raw text.
    EXPECT_EQ(ReadFile(base() + ".log").substr(ReadFile(base() + ".log").size() - 2), "\r\n");

    // Without a base the program's file name serves (this one has no extension to lose), in the
    // "log" folder beside it: the test's folder may be written.
    adt::LogWriter unnamed(Settings());
    adt::StringBuilder name;
    unnamed.SideFileName(".err", name);
    const std::filesystem::path program = ProgramPath();
    EXPECT_EQ(std::string(name.c_str()), (program.parent_path() / "log" / program.filename()).string() + ".err");
}

TEST_F(LogWriterTest, LevelWords) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    // INFO is followed by two spaces and the other words by one. Level 9 has no word, yet the
    // separating space remains, which gives " t".
    const std::pair<int, const char*> cases[] = {{0, "DBG t"}, {1, "INFO  t"},  {2, "WARN t"}, {3, "ERR t"},
                                                 {4, "DDL t"}, {5, "DANGER t"}, {6, "SEC t"},  {9, " t"}};
    for (const auto& [level, expected] : cases) {
        w.SystemWriteLog(level, "t");
        EXPECT_EQ(TextOf(Lines(ReadFile(base() + ".log")).back()), expected) << level;
    }
    // Once set, the version text stands between the level word and the message of an error line,
    // while the warning written after it stays without one.
    w.SetVersionText(adt::String("v5.2.156/5.2.160"));
    w.SystemWriteLog(3, "failed");
    w.SystemWriteLog(2, "warned");
    const std::vector<std::string> lines = Lines(ReadFile(base() + ".log"));
    EXPECT_EQ(TextOf(lines[lines.size() - 2]), "ERR v5.2.156/5.2.160 failed");
    EXPECT_EQ(TextOf(lines.back()), "WARN warned");
}

TEST_F(LogWriterTest, FilesAreUtf8) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    // The first word is given as six single bytes that are not valid UTF-8, the second as UTF-8.
    // Both must come out as the same word, and the control characters 0x07 and 0x0B must vanish.
    w.SystemWriteLog(1,
                     "\xCE\xF8\xE8\xE1\xEA\xE0 / Ошибка / \x07\x0B"
                     "日本");
    EXPECT_EQ(TextOf(Lines(ReadFile(base() + ".log")).back()), "INFO  Ошибка / Ошибка / 日本");
}

TEST_F(LogWriterTest, LogTailZeroWritesOneFileWithoutADate) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    w.SystemWriteLog(1, "one");
    g_now = At(2026, 12, 16);
    w.SystemWriteLog(1, "two");
    // Three lines: the program start, "one" and "two". The change of day between the two calls
    // neither opens a second file nor repeats the start line.
    EXPECT_EQ(Lines(ReadFile(base() + ".log")).size(), 3u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(LogWriterTest, DailyFilesAndTheirCleanup) {
    auto daily = [&](int month, int day) {
        char name[32];
        std::snprintf(name, sizeof name, "-2026-%02d-%02d.log", month, day);
        return base() + name;
    };
    std::vector<std::string> existing;
    for (int d = 27; d <= 30; ++d) existing.push_back(daily(11, d));
    for (int d = 1; d <= 15; ++d) existing.push_back(daily(12, d));
    for (const std::string& name : existing) WriteFile(name, "old\r\n");

    adt::LogWriter w(Settings());
    Use(w, 7);
    w.SystemWriteLog(1, "today");
    // 2026-12-15 with 7 days: the nine days 2026-12-07 back to 2026-11-29 go.
    for (const std::string& name : existing) {
        // Comparing names as strings gives date order because month and day are padded to two
        // digits. November 27 and 28 lie before the cleaned range and stay, as do December 8 to
        // 15.
        const bool gone = name >= daily(11, 29) && name <= daily(12, 7);
        EXPECT_EQ(std::filesystem::exists(name), !gone) << name;
    }
    EXPECT_EQ(TextOf(Lines(ReadFile(daily(12, 15))).back()), "INFO  today");
    EXPECT_TRUE(Contains(ReadFile(daily(12, 15)), "logtail: 7"));

    w.SystemWriteLog(1, "same day");  // the cleanup runs once a day
    // Moving one day on shifts the range by one: December 8 goes now, December 9 is still within
    // the 7 days, and November 28 remains out of reach.
    g_now = At(2026, 12, 16);
    w.SystemWriteLog(1, "next day");
    EXPECT_FALSE(std::filesystem::exists(daily(12, 8)));
    EXPECT_TRUE(std::filesystem::exists(daily(12, 9)));
    EXPECT_TRUE(std::filesystem::exists(daily(11, 28)));
    const std::vector<std::string> nextDay = Lines(ReadFile(daily(12, 16)));
    // The new day's file holds the message alone, since the program start line was already written
    // on the 15th.
    ASSERT_EQ(nextDay.size(), 1u);
    EXPECT_EQ(TextOf(nextDay[0]), "INFO  next day");

    adt::StringBuilder name;
    // The cast drops the time of day, because the name is made from a whole day number.
    w.DailyFileName(static_cast<int32_t>(At(2027, 1, 2)), name);
    EXPECT_EQ(std::string(name.c_str()), base() + "-2027-01-02.log");
}

// Going back by the tail must not break the date arithmetic. A negative day number less INT32_MAX
// is below the 32-bit range, and 2,000,000 days are over 5,000 years, which leads from 2026 to
// before year 1.
TEST_F(LogWriterTest, ATailLongerThanTheCalendarStillLogs) {
    struct Case {
        int32_t tail;
        int year;
        const char* suffix;
    } cases[] = {
        {INT32_MAX, 1800, "-1800-12-15.log"}, {INT32_MAX, 2026, "-2026-12-15.log"}, {2000000, 2026, "-2026-12-15.log"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        g_now = At(c.year, 12, 15, 0, 0, 0, 0);  // a clock set before 1899 gives negative day numbers
        adt::LogWriter w(Settings());
        Use(w, c.tail);
        w.SystemWriteLog(1, "kept for ever");
        EXPECT_EQ(TextOf(Lines(ReadFile(base() + c.suffix)).back()), "INFO  kept for ever");
    }
}

TEST_F(LogWriterTest, SideFiles) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    w.SystemWriteLog(1, "info");  // the program-start line goes here
    const std::pair<int, const char*> cases[] = {{3, ".err"}, {4, ".ddl.log"}, {5, ".danger.log"}};
    for (const auto& [level, suffix] : cases) {
        w.SystemWriteLog(level, suffix);
        const std::vector<std::string> side = Lines(ReadFile(base() + suffix));
        ASSERT_EQ(side.size(), 1u) << suffix;
        // The side file must hold the very line of the main file, head included, so the two are
        // compared whole and not by their text.
        EXPECT_EQ(side[0], Lines(ReadFile(base() + ".log")).back()) << suffix;
    }
    w.SystemWriteLog(2, "warn");
    w.SystemWriteLog(6, "sec");
    // Still the one line from level 3: warnings and level 6 go to the main file only.
    EXPECT_EQ(Lines(ReadFile(base() + ".err")).size(), 1u);

    // This call goes to the error file alone, whatever the level given, so the main file must not
    // contain the text.
    w.WriteErrorFileLine(2, "danger mutex SysLog");
    EXPECT_EQ(TextOf(Lines(ReadFile(base() + ".err")).back()), "WARN danger mutex SysLog");
    EXPECT_FALSE(Contains(ReadFile(base() + ".log"), "danger mutex"));
    // Four files in all: .log, .err, .ddl.log and .danger.log.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
}

TEST_F(LogWriterTest, TheFirstLineOfAProcessMayGoToASideFile) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    w.SystemWriteLog(3, "first");
    const std::vector<std::string> err = Lines(ReadFile(base() + ".err"));
    // The start line and the message both land in the error file, while the main file gets just
    // one line.
    ASSERT_EQ(err.size(), 2u);
    EXPECT_TRUE(Contains(err[0], "Program start: "));
    EXPECT_EQ(Lines(ReadFile(base() + ".log")).size(), 1u);
}

// Steps of 7 through 26 letters visit each letter once before repeating (a, h, o, v, c and so on),
// so a cut that is off by a few bytes changes the text and is noticed.
std::string Pattern(size_t size) {
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
    return s;
}

TEST_F(LogWriterTest, SideFilesAreCutToTheirLastPart) {
    struct Case {
        size_t size;
        uint64_t limit;
        uint32_t keep;
        std::string kept;  // what stays before the new line
    };
    const std::string old = Pattern(10000);
    // The first two cases fix the boundary: a file of exactly the limit is cut, one a byte below
    // it is not. The marker line appears only when old text is kept, so a keep of 0 leaves nothing
    // before the new line.
    const Case cases[] = {
        {10000, 10000, 1000, "Log above is cutted\n" + old.substr(9000)},
        {10000, 10001, 1000, old},
        {10000, 10000, 0, ""},
        {10000, 0, 1000, old},  // no limit
        {500, 400, 1000, ""},   // a file shorter than the kept part is emptied
    };
    for (const Case& c : cases) {
        TempFolder folder;
        adt::LogWriterSettings s = Settings();
        s.sideFileLimit = c.limit;
        s.sideFileKeep = c.keep;
        adt::LogWriter w(s);
        w.SetBase((folder / "client").c_str());
        w.SetTail(0);
        // Uses up the program start line, which would otherwise land in the error file and spoil
        // the exact comparison below.
        w.SystemWriteLog(1, "start");
        WriteFile(folder / "client.err", old.substr(0, c.size));
        w.SystemWriteLog(3, "after");
        const std::string err = ReadFile(folder / "client.err");
        // Lines removed the line end, so it is put back before comparing with the raw bytes.
        const std::string line = Lines(ReadFile(folder / "client.log")).back() + "\r\n";
        EXPECT_EQ(err, c.kept + line) << c.size << " " << c.limit << " " << c.keep;
    }
}

// Only the clock is set here, so this checks the limit and the kept size that the settings have by
// default: 10,485,760 and 1,048,576 bytes.
TEST_F(LogWriterTest, TenMebibyteSideFileKeepsItsLastMebibyte) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    w.SystemWriteLog(1, "start");
    const std::string old = Pattern(10485760);
    WriteFile(base() + ".danger.log", old);
    w.SystemWriteLog(5, "after");
    const std::string danger = ReadFile(base() + ".danger.log");
    const std::string line = Lines(ReadFile(base() + ".log")).back() + "\r\n";
    // The 20 is the length of the marker "Log above is cutted" with its line feed; the kept part
    // and the new line follow it.
    ASSERT_EQ(danger.size(), 20 + 1048576 + line.size());
    EXPECT_EQ(danger.substr(0, 20), "Log above is cutted\n");
    // Compared inside EXPECT_TRUE so that a failure does not print a mebibyte of text.
    EXPECT_TRUE(danger.compare(20, 1048576, old, old.size() - 1048576, 1048576) == 0);
    EXPECT_EQ(danger.substr(20 + 1048576), line);
}

TEST_F(LogWriterTest, OneFileOverItsLimitIsEmptiedByTheFirstLine) {
    struct Case {
        int tail;
        size_t size;
        bool emptied;
    };
    // Unlike a side file, a single file of exactly the limit (100) is left alone. With a tail of 3
    // the limit does not apply at all, even at 200 bytes.
    const Case cases[] = {{0, 200, true}, {0, 100, false}, {3, 200, false}};
    for (const Case& c : cases) {
        TempFolder folder;
        adt::LogWriterSettings s = Settings();
        s.singleFileLimit = 100;
        adt::LogWriter w(s);
        w.SetBase((folder / "client").c_str());
        w.SetTail(c.tail);
        const std::string name = folder / (c.tail == 0 ? "client.log" : "client-2026-12-15.log");
        const std::string old = std::string(c.size - 2, 'o') + "\r\n";
        WriteFile(name, old);
        w.SystemWriteLog(1, "first");
        w.SystemWriteLog(1, "second");
        const std::string text = ReadFile(name);
        EXPECT_EQ(text.compare(0, old.size(), old) == 0, !c.emptied) << c.tail << " " << c.size;
        // The three new lines are the program start, "first" and "second"; the old content adds
        // one more line when it was kept.
        EXPECT_EQ(Lines(text).size(), (c.emptied ? 0u : 1u) + 3u) << c.tail << " " << c.size;
    }
}

TEST_F(LogWriterTest, ALinkInPlaceOfALogFileIsNotWrittenThrough) {
    const std::string victim = dir / "victim";
    kivtest::WriteFile(victim, "precious");
    for (const char* suffix : {".log", ".err"}) std::filesystem::create_symlink(victim, base() + suffix);
    adt::LogWriter w(Settings());
    Use(w, 0);
    // An error line is meant for both the main file and the error file, so one call tries both
    // links.
    w.SystemWriteLog(adt::kLogError, "through a link?");
    w.WriteCrash("crash through a link?");
    EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(LogWriterTest, AFolderThatDoesNotExistWritesNothing) {
    adt::LogWriter w(Settings());
    w.SetBase((dir / "nowhere/client").c_str());
    w.SetTail(0);
    w.SystemWriteLog(3, "lost");
    w.SystemWriteLog(1, "lost");
    // The missing folder is not created either, and both calls return normally.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

// A line queued while the last batch was written reaches the file before the writer returns, with
// no further log call.
TEST_F(LogWriterTest, TheWriterHandsOverOnlyWithAnEmptyQueue) {
    adt::LogWriter w(Settings());
    Use(w, 0);
    // Gets the program start line out of the way, so that the other thread's first batch is A1
    // alone.
    w.SystemWriteLog(1, "start");
    Gate gate;
    g_gate = &gate;
    std::thread writer([&] {
        t_holdAtCalls = {2, 3};  // held before its first and its second batch
        w.SystemWriteLog(1, "A1");
    });
    // B1 may be logged only once the other thread is known to be the one writing; otherwise this
    // thread could write the line itself and nothing would be queued.
    gate.WaitHeld(1);
    w.SystemWriteLog(1, "B1");  // queued: the other thread writes
    gate.Open();
    gate.WaitHeld(2);
    w.SystemWriteLog(1, "B2");  // queued while B1 is written
    gate.Open();
    // The join comes before the file is read and before g_gate is cleared, since the other thread
    // reads that pointer. No log call follows, so B2 can only have been written by that thread.
    writer.join();
    g_gate = nullptr;

    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadFile(base() + ".log"))) texts.push_back(TextOf(line));
    // The start line is compared with itself, as its text is not at issue here; the order of the
    // rest is.
    EXPECT_EQ(texts, (std::vector<std::string>{texts[0], "INFO  start", "INFO  A1", "INFO  B1", "INFO  B2"}));
    EXPECT_EQ(w.DroppedLines(), 0u);
}

// The queue keeps what fits; a writer that stays stuck makes later lines drop, counted and
// reported when it moves again.
TEST_F(LogWriterTest, AFullQueueKeepsItsLinesAndReportsDrops) {
    adt::LogWriterSettings s = Settings();
    // Small enough that some of the 20 lines fit and others do not, with a short wait so that each
    // refused call gives up quickly.
    s.pendingLimit = 300;
    s.queueWaitMs = 20;
    adt::LogWriter w(s);
    Use(w, 0);
    w.SystemWriteLog(1, "start");
    Gate gate;
    g_gate = &gate;
    std::thread writer([&] {
        t_holdAtCalls = {2};
        w.SystemWriteLog(1, "A1");
    });
    gate.WaitHeld(1);
    for (int i = 0; i < 20; ++i) w.SystemWriteLog(1, ("queued " + std::to_string(i)).c_str());
    // Read while the writer is still held, so the figure can be compared with the one in the
    // report line.
    const uint64_t dropped = w.DroppedLines();
    gate.Open();
    writer.join();
    g_gate = nullptr;
    w.SystemWriteLog(1, "later");

    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadFile(base() + ".log"))) texts.push_back(TextOf(line));
    // Both bounds matter: the queue must have kept something and refused something, or the test
    // would prove nothing.
    ASSERT_GT(dropped, 0u);
    ASSERT_LT(dropped, 20u);
    const size_t kept = 20 - dropped;
    std::vector<std::string> expected{texts[0], "INFO  start", "INFO  A1"};
    // The kept lines must be the earliest ones without gaps. With 13 dropped, for example, "queued
    // 0" to "queued 6" are followed by a report of 13 lines and then by "later".
    for (size_t i = 0; i < kept; ++i) expected.push_back("INFO  queued " + std::to_string(i));
    expected.push_back("WARN log queue full: " + std::to_string(dropped) + " lines dropped");
    expected.push_back("INFO  later");
    EXPECT_EQ(texts, expected);
}

// Lines of 16 threads, 10,000 each, all reach the file, each thread's in its order; also when
// the queue limit makes callers wait for room all the time.
TEST_F(LogWriterTest, SixteenThreadsLoseNoLine) {
    constexpr int kThreads = 16;
    constexpr int kLines = 10000;
    for (uint32_t limit : {65536u, 512u}) {
        TempFolder folder;
        // Does not use Settings(), so the writer runs on its default clock and not on the test
        // clock.
        adt::LogWriterSettings s;
        s.pendingLimit = limit;
        adt::LogWriter w(s);
        w.SetBase((folder / "client").c_str());
        w.SetTail(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&w, t] {
                for (int i = 0; i < kLines; ++i)
                    w.SystemWriteLog(1, ("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
            });
        // The threads hold a reference to the writer, and the file is complete only when they have
        // all returned.
        for (std::thread& t : threads) t.join();

        // For each thread, the number its next line must have.
        std::vector<int> next(kThreads, 0);
        size_t count = 0;
        bool ordered = true;
        for (const std::string& line : Lines(ReadFile(folder / "client.log"))) {
            int t = -1;
            int i = -1;
            // Skips lines of another form, such as the program start line.
            if (std::sscanf(TextOf(line).c_str(), "INFO  thread %d line %d", &t, &i) != 2) continue;
            ++count;
            // The range check comes first because t is used as an index.
            if (t < 0 || t >= kThreads || next[t] != i) ordered = false;
            if (t >= 0 && t < kThreads) next[t] = i + 1;
        }
        // The order check cannot notice lines missing at the end of a thread's run, so the total
        // of 160,000 is checked as well.
        EXPECT_EQ(count, size_t{kThreads} * kLines) << "limit " << limit;
        EXPECT_TRUE(ordered) << "limit " << limit;
        EXPECT_EQ(w.DroppedLines(), 0u) << "limit " << limit;
    }
}

TEST(LogMessage, FlushWritesAndEmpties) {
    kivtest::LogCapture log;
    {
        // The inner block destroys both messages before the capture is read, so a line written by
        // a destructor would show up as a third one.
        adt::LogMessage m(2);
        EXPECT_TRUE(m.Enabled());
        // A null pointer and an empty string add nothing to the text.
        m << "piece " << nullptr << ""
          << "two";
        EXPECT_STREQ(m.Text().c_str(), "piece two");
        m.Flush();
        EXPECT_EQ(m.Text().Length(), 0u);
        m.Flush();  // an empty text is still a line
        adt::LogMessage unflushed(1);
        unflushed << "never written";
    }
    const std::vector<kivtest::LoggedLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "piece two");
    EXPECT_EQ(lines[1].text, "");
}

// The library-wide writer takes over the base library's log hooks when the static objects are
// built; the messages, assertions, lock reports and crashes of the library reach its files.
TEST(LibraryLogWriter, TakesOverTheLibraryHooks) {
    // If the static objects were already started in this process, the takeover cannot be observed
    // from the beginning, so the test is skipped.
    if (adt::StaticObjectsStarted()) GTEST_SKIP() << "the start-up runs once per process";
    TempFolder dir;
    adt::StartStaticObjects();
    adt::LogWriter& w = adt::LibraryLogWriter();
    // Set before the first message, so that the library's files go into the temporary folder and
    // not beside the program.
    w.SetBase((dir / "lib").c_str());
    w.SetTail(0);

    adt::WriteLogMessage(1, "entry point");
    {
        adt::LogMessage m(2);
        m << "collected "
          << "line";
        m.Flush();
        adt::LogMessage unflushed(1);
        unflushed << "never written";
        adt::LogMessage disabled(1);
        disabled.SetEnabled(false);
        disabled << "disabled";
        disabled.Flush();
    }
    // A failed assertion both throws and logs; its line is expected in the daily file and in the
    // error file.
    EXPECT_THROW(ADT_ASSERT(1 + 1 == 3), adt::Exception);
    // Goes to the error file only, whereas the crash text in the next call must reach both files
    // as an error line.
    adt::LogWriteErrorFile(2, "danger mutex report");
    adt::LogWriteCrash("Access Violation(read of address 0x00000000) crash text");

    const std::string daily = ReadFile(dir / "lib.log");
    const std::string err = ReadFile(dir / "lib.err");
    EXPECT_TRUE(Contains(daily, "INFO  entry point\r\n"));
    EXPECT_TRUE(Contains(daily, "WARN collected line\r\n"));
    EXPECT_FALSE(Contains(daily, "never written"));
    EXPECT_FALSE(Contains(daily, "disabled"));
    EXPECT_TRUE(Contains(daily, "ERR ASSERT: 1 + 1 == 3 at "));
    EXPECT_TRUE(Contains(err, "ERR ASSERT: 1 + 1 == 3 at "));
    EXPECT_TRUE(Contains(err, "WARN danger mutex report\r\n"));
    EXPECT_FALSE(Contains(daily, "danger mutex report"));
    EXPECT_TRUE(Contains(daily, "ERR Access Violation(read of address 0x00000000) crash text\r\n"));
    EXPECT_TRUE(Contains(err, "ERR Access Violation(read of address 0x00000000) crash text\r\n"));
    // Empties the hooks, so that messages from later tests in this process no longer go to a
    // writer whose base lies in this test's folder.
    adt::SetLogHooks({});
}

}  // namespace
