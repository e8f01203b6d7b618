// Delayed file locks on a fake clock: renewals, the sweep 30 s after the last call, postponed
// sweeps, and the lock seen from another open and from another process.
#include "rtl/tools/sync/LockFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeDelayedClock.h"
#include "../QtApplication.h"

using namespace kiv;

namespace {

[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Whether an open file description of this process's own sees a lock on the file.
bool Locked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// What TryLockFileWithDelay answers in a process of its own.
bool LocksInAnotherProcess(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LockFilesTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << "data";
        return path;
    }
    void TearDown() override {
        for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
            TryUnlockFileWithDelay(e.path().string());
    }

    QTemporaryDir dir;
    test::FakeDelayedClock clock;
};

TEST_F(LockFilesTest, TheSecondLockOfAPathRenewsAndKeepsOneDescriptor) {
    const std::string a = File("a");
    const int before = OpenDescriptors();
    EXPECT_TRUE(TryLockFileWithDelay(a));
    EXPECT_FALSE(TryLockFileWithDelay(a));
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_TRUE(Locked(a));
    EXPECT_FALSE(LocksInAnotherProcess(a));
    TryUnlockFileWithDelay(a);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_FALSE(Locked(a));
    EXPECT_TRUE(LocksInAnotherProcess(a));
}

TEST_F(LockFilesTest, ARenewedLockStaysAndTheSweepReleasesItThirtySecondsAfterTheLastCall) {
    const std::string a = File("a");
    ASSERT_TRUE(TryLockFileWithDelay(a));
    for (int i = 0; i < 5; ++i) {
        clock.Advance(10000, 500);
        EXPECT_TRUE(Locked(a)) << i;
        EXPECT_FALSE(TryLockFileWithDelay(a));
    }
    clock.Advance(29000, 500);
    EXPECT_TRUE(Locked(a));
    clock.Advance(1500, 500);
    EXPECT_FALSE(Locked(a));
    EXPECT_TRUE(TryLockFileWithDelay(a));  // gone from the list too
}

TEST_F(LockFilesTest, OtherLocksPostponeTheSweep) {
    const std::string a = File("a"), b = File("b");
    ASSERT_TRUE(TryLockFileWithDelay(a));
    clock.Advance(20000, 500);
    ASSERT_TRUE(TryLockFileWithDelay(b));  // the sweep moves to 50 s
    clock.Advance(29000, 500);             // 49 s: a expired long ago, but no sweep ran
    EXPECT_TRUE(Locked(a));
    EXPECT_TRUE(Locked(b));
    clock.Advance(1500, 500);  // 50.5 s: the sweep releases both
    EXPECT_FALSE(Locked(a));
    EXPECT_FALSE(Locked(b));
}

TEST_F(LockFilesTest, PathsMatchExactly) {
    const std::string upper = File("File"), lower = File("file");
    EXPECT_TRUE(TryLockFileWithDelay(upper));
    EXPECT_TRUE(TryLockFileWithDelay(lower));  // another file
    // Another spelling of a locked file is another entry, and its lock is refused.
    const std::string other = dir.path().toStdString() + "/./File";
    EXPECT_FALSE(TryLockFileWithDelay(other));
    TryUnlockFileWithDelay(other);  // no entry: nothing happens
    TryUnlockFileWithDelay(dir.path().toStdString() + "/never");
    EXPECT_TRUE(Locked(upper));
    EXPECT_FALSE(TryLockFileWithDelay(dir.path().toStdString() + "/missing"));
}

}  // namespace
