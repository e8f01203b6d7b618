/*
 * Checks the time stamp, file name, private file and escaping helpers by real writes into a test
 * folder, then reads bytes and modes back. Tests that touch files or the clock build the folder
 * object first, because it also sets the log base and the fixed local time their expected texts
 * rely on. The lock test plays a second writer by holding a lock of its own while appends run on
 * another thread.
 */
#include "kivnet/diagnostics/DiagnosticFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "../DiagnosticTestSupport.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace {

using kivtest::DiagnosticFolder;
using kivtest::FakeLocalTime;

TEST(DiagnosticFiles, TimeStampOfTheLocalClock) {
    DiagnosticFolder folder;
    adt::StringBuilder text;
    kivnet::AppendLocalTimeStamp(text);
    // Changes the time of day alone, the date stays. Fields are zero padded, so 3, 4, 5, 7 becomes
    // 03:04:05:007, and the trailing space belongs to the stamp.
    FakeLocalTime::Set(3, 4, 5, 7);
    kivnet::AppendLocalTimeStamp(text);
    EXPECT_STREQ(text.c_str(), "2026/12/17 10:20:30:045 2026/12/17 03:04:05:007 ");
}

TEST(DiagnosticFiles, FileNamesFollowTheLogBaseAndAreCut) {
    DiagnosticFolder folder;
    adt::StringBuilder name;
    kivnet::DiagnosticFileName(".request.log", name);
    EXPECT_EQ(std::string(name.c_str()), folder.Path(".request.log"));
    // The base by itself is longer than 260 bytes, so the cut falls inside the run of b's and
    // nothing of the suffix is left.
    const std::string longBase = folder.Folder() + "/" + std::string(300, 'b');
    adt::LibraryLogWriter().SetBase(longBase.c_str());
    adt::StringBuilder cut;
    kivnet::DiagnosticFileName(".request.log", cut);
    EXPECT_EQ(cut.Length(), 260u);
    EXPECT_EQ(std::string(cut.c_str()), longBase.substr(0, 260));
}

TEST(DiagnosticFiles, AppendsToAPrivateFileAndSwallowsErrors) {
    DiagnosticFolder folder;
    const std::string path = folder.Path(".x.log");
    kivnet::AppendToFile(path.c_str(), "ab", 2);
    kivnet::AppendToFile(path.c_str(), "cd", 2);
    EXPECT_EQ(DiagnosticFolder::Read(path), "abcd");
    EXPECT_EQ(DiagnosticFolder::Mode(path), 0600u);

    // A file an older run left readable by others is made private.
    chmod(path.c_str(), 0644);
    kivnet::AppendToFile(path.c_str(), "e", 1);
    EXPECT_EQ(DiagnosticFolder::Mode(path), 0600u);
    EXPECT_EQ(DiagnosticFolder::Read(path), "abcde");

    const std::string missing = folder.Folder() + "/no/such/folder.log";
    kivnet::AppendToFile(missing.c_str(), "x", 1);
    EXPECT_EQ(DiagnosticFolder::Mode(missing), 0xFFFFu);
}

// Another writer that keeps the file locked costs one bounded wait and the text, never the caller:
// the next write to that file does not wait at all (else it would sit out the minute set here), and
// once the lock is free a write gets through again.
TEST(DiagnosticFiles, AFileLockedByAnotherWriterIsWaitedForOnlyOnce) {
    DiagnosticFolder folder;
    const std::string path = folder.Path(".x.log");
    kivnet::AppendToFile(path.c_str(), "a", 1);
    // flock belongs to the open file description, so a separate open conflicts with the append
    // even within one process.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // Gives false when the append takes over 20 seconds. The future's destructor still waits for
    // the thread, so the captured references stay valid.
    const auto appendReturns = [&](const char* text) {
        auto done = std::async(std::launch::async, [&] { kivnet::AppendToFile(path.c_str(), text, 1); });
        return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    kivnet::SetDiagnosticLockWait(50);
    EXPECT_TRUE(appendReturns("b"));
    kivnet::SetDiagnosticLockWait(60000);
    EXPECT_TRUE(appendReturns("c"));
    EXPECT_EQ(DiagnosticFolder::Read(path), "a");

    // "b" and "c" were dropped, not queued: after the unlock the file goes from "a" to "ad".
    ASSERT_EQ(flock(holder, LOCK_UN), 0);
    EXPECT_TRUE(appendReturns("d"));
    EXPECT_EQ(DiagnosticFolder::Read(path), "ad");
    close(holder);
    kivnet::SetDiagnosticLockWait(-1);
}

TEST(DiagnosticFiles, NewPrivateFileNeverReplacesOne) {
    DiagnosticFolder folder;
    const std::string path = folder.Path(".ctr");
    {
        // The inner scope destroys this object first, so the refusal below comes from the existing
        // file and not from a live PrivateFile.
        kivnet::PrivateFile file;
        ASSERT_TRUE(file.CreateNew(path.c_str()));
        file.Write("first", 5);
    }
    EXPECT_EQ(DiagnosticFolder::Mode(path), 0600u);
    kivnet::PrivateFile again;
    EXPECT_FALSE(again.CreateNew(path.c_str()));
    EXPECT_FALSE(again.IsOpen());
    EXPECT_EQ(DiagnosticFolder::Read(path), "first");
}

TEST(DiagnosticFiles, ServerTextsHaveTheirControlCharactersEscaped) {
    struct Case {
        std::string in;
        const char* out;
    };
    // Control bytes and 0x7F become \x with two upper case hex digits, and a backslash is doubled
    // so that real text can't pass for an escape. Quotes, angle brackets and UTF-8 bytes stay. The
    // explicit length 3 keeps the zero byte in the input.
    const Case cases[] = {
        {"plain text", "plain text"},        {"line\r\n<rq id=\"1\"/>", "line\\x0D\\x0A<rq id=\"1\"/>"},
        {std::string("a\0b", 3), "a\\x00b"}, {"tab\there\x7f", "tab\\x09here\\x7F"},
        {"back\\slash", "back\\\\slash"},    {"текст", "текст"},
    };
    for (const Case& c : cases) {
        adt::StringBuilder text;
        kivnet::AppendEscapedText(text, c.in);
        EXPECT_STREQ(text.c_str(), c.out) << c.out;
    }
}

}  // namespace
