/*
 * Exercises a descriptor owner and thin system-call wrappers against real files, pipes, signals
 * and flock locks. Cases on the fixture work in a temporary folder of their own, so a name such as
 * "lock" can recur between them. A failure shows in the return value and its reason in errno, so
 * nothing that may change errno can go between a failing call and its check. Where a call has to
 * block, a second thread waits until the main thread is asleep in the kernel and only then lets
 * the call finish.
 */
#include "platform/posix/PosixCalls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../../support/ThreadStates.h"

namespace fs = std::filesystem;
using namespace kiv::platform;

namespace {

// F_GETFD changes nothing and fails on a number that is not open. Numbers are reused, so an answer
// about a closed one holds only while nothing has opened a descriptor since.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

class PosixCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kiv-posix-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Path(const char* name) const { return root_ + "/" + name; }

    std::string root_;
};

TEST(UniqueFdTest, ClosesOnceOnEveryPath) {
    int raw = -1;
    {
        UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        // Kept apart from its owner, since after the moves below fd can no longer tell which
        // number to check.
        raw = fd.Get();
        ASSERT_TRUE(fd.Valid());
        UniqueFd moved(std::move(fd));
        // A source that kept its number would close it a second time, perhaps hitting a descriptor
        // opened since under the same number.
        EXPECT_FALSE(fd.Valid());
        EXPECT_EQ(moved.Get(), raw);
        UniqueFd assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));

    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Release gives up ownership without closing, so the test has to close the number itself.
    raw = kept.Release();
    EXPECT_FALSE(kept.Valid());
    EXPECT_TRUE(IsOpen(raw));
    ::close(raw);
}

TEST(UniqueFdTest, ResetKeepsErrnoOfTheFailedCall) {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Set by hand to stand for an earlier failure: an error path may drop its descriptor before
    // the caller reads errno.
    errno = ENOENT;
    fd.Reset();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fd.Valid());
}

TEST_F(PosixCallsTest, EveryDescriptorIsCloseOnExec) {
    // No call here passes a close-on-exec flag, so the flag found below must come from the
    // wrappers. Without it the descriptor would stay open in a program started by exec.
    UniqueFd file = OpenFile(Path("f").c_str(), O_CREAT | O_WRONLY, 0600);
    UniqueFd sock = OpenSocket(AF_UNIX, SOCK_STREAM, 0);
    UniqueFd pipe[2];
    ASSERT_TRUE(OpenPipe(pipe));
    for (int fd : {file.Get(), sock.Get(), pipe[0].Get(), pipe[1].Get()}) {
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    }
}

TEST_F(PosixCallsTest, NoFollowRefusesALinkFollowTakesIt) {
    { UniqueFd target = OpenFile(Path("target").c_str(), O_CREAT | O_WRONLY, 0600); }
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);

    UniqueFd refused = OpenFile(Path("link").c_str(), O_WRONLY);
    EXPECT_FALSE(refused.Valid());
    EXPECT_EQ(errno, ELOOP);
    UniqueFd followed = OpenFile(Path("link").c_str(), O_WRONLY, 0600, Links::Follow);
    EXPECT_TRUE(followed.Valid());

    // The same refusal must hold for a name looked up relative to an open folder, where the path
    // to the folder is not walked again.
    UniqueFd folder = OpenFile(root_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder.Valid());
    EXPECT_FALSE(OpenFileAt(folder.Get(), "link", O_WRONLY).Valid());
    EXPECT_TRUE(OpenFileAt(folder.Get(), "target", O_RDONLY).Valid());
}

TEST_F(PosixCallsTest, NewFilesTakeTheGivenMode) {
    // The mask would clear permission bits and could hide too wide a default; at 0 the file shows
    // just what OpenFile asked for. The mask belongs to the whole process, so it is put back at
    // once.
    const mode_t old = umask(0);
    UniqueFd fd = OpenFile(Path("private").c_str(), O_CREAT | O_WRONLY);
    umask(old);
    struct stat st {};
    ASSERT_EQ(fstat(fd.Get(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PosixCallsTest, WriteAllAndReadFullMoveEveryByteThroughAPipe) {
    UniqueFd pipe[2];
    ASSERT_TRUE(OpenPipe(pipe));
    // More than a pipe holds, so that writes come back short and reads in pieces.
    const std::string data(1 << 20, 'x');
    // Ten bytes more than will arrive, so ReadFull cannot stop at a full buffer and has to go on
    // to the end of the stream.
    std::string got(data.size() + 10, '\0');
    ssize_t read = 0;
    // Reading must run beside the writing: once the pipe is full, WriteAll blocks until someone
    // takes bytes out.
    std::thread reader([&] { read = ReadFull(pipe[0].Get(), got.data(), got.size()); });
    EXPECT_TRUE(WriteAll(pipe[1].Get(), data.data(), data.size()));
    // Closing the only write end gives the reader its end of file. Without this the reader would
    // wait for the ten spare bytes and join would not return.
    pipe[1].Reset();
    reader.join();
    ASSERT_EQ(read, static_cast<ssize_t>(data.size()));
    got.resize(static_cast<std::size_t>(read));
    EXPECT_EQ(got, data);
}

// At an offset: the file position stays where it was, and a read past the end comes back short.
TEST_F(PosixCallsTest, WriteAllAtAndReadFullAtLeaveThePositionAlone) {
    UniqueFd fd = OpenFile(Path("at").c_str(), O_CREAT | O_RDWR);
    ASSERT_TRUE(WriteAll(fd.Get(), "0123456789", 10));
    // Replaces offsets 4 to 6, so the file becomes "0123abc789".
    ASSERT_TRUE(WriteAllAt(fd.Get(), "abc", 3, 4));
    ASSERT_TRUE(WriteAllAt(fd.Get(), "XY", 2, 12));  // past the end: a hole of zeros before it
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 10);
    char buf[20] = {};
    // The file is now 14 bytes long, so from offset 2 there are 12 left for a buffer of 20.
    EXPECT_EQ(ReadFullAt(fd.Get(), buf, sizeof buf, 2), 12);
    // The length is given because the literal holds two zero bytes; without it the string would
    // end after "23abc789".
    EXPECT_EQ(std::string(buf, 12), std::string("23abc789\0\0XY", 12));
    EXPECT_EQ(ReadFullAt(fd.Get(), buf, sizeof buf, 14), 0);
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 10);
    EXPECT_FALSE(WriteAllAt(-1, "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(ReadFullAt(-1, buf, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(PosixCallsTest, FailuresKeepTheCallsErrno) {
    EXPECT_FALSE(OpenFile(Path("missing/x").c_str(), O_RDONLY).Valid());
    EXPECT_EQ(errno, ENOENT);
    char c;
    EXPECT_EQ(ReadSome(-1, &c, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
}

// Raised inside the signal handler on the main thread and read by the writer thread, hence atomic.
std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

// A signal that interrupts a blocked call must neither fail it nor cut its wait short.
TEST_F(PosixCallsTest, InterruptedCallsAreRetried) {
    struct sigaction action {
    }, old{};
    action.sa_handler = CountSignal;  // no SA_RESTART: the calls really see EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

    UniqueFd pipe[2];
    ASSERT_TRUE(OpenPipe(pipe));
    // Signals are aimed at this thread. One sent to the process could be handled by another thread
    // and leave the blocked call undisturbed.
    const pthread_t waiter = pthread_self();
    std::atomic<bool> stop{false};
    std::thread interrupter([&] {
        while (!stop.load()) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    pollfd p{pipe[0].Get(), POLLIN, 0};
    const auto start = std::chrono::steady_clock::now();
    // Signals arrive about every 5 ms, so a retry that began the full 100 ms anew each time would
    // not end while they last. The wait has to go on with the time that is left.
    EXPECT_EQ(Poll(&p, 1, 100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));

    // The bytes come once a signal has broken into the blocked read: asleep in it first, then
    // one more handler run, which only an interrupted read lets in.
    const uint32_t reader = kivtest::KernelThreadId();
    std::atomic<bool> reading{false};
    std::thread writer([&] {
        while (!reading.load()) std::this_thread::yield();
        EXPECT_TRUE(kivtest::WaitUntilAsleep(reader)) << "the read does not block";
        const int signals = g_signals.load();
        // The limit turns a signal that never arrives into a failed check instead of a hang; the
        // bytes are written either way, so the read can return.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_signals.load() == signals && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_GT(g_signals.load(), signals) << "no signal reached the blocked read";
        WriteAll(pipe[1].Get(), "abc", 3);
    });
    char buf[3];
    reading = true;
    EXPECT_EQ(ReadFull(pipe[0].Get(), buf, 3), 3);
    writer.join();
    stop = true;
    interrupter.join();
    // Only after the interrupter is joined: under the default action a late SIGUSR1 would end the
    // whole process.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GT(g_signals.load(), 0);
}

TEST_F(PosixCallsTest, LockTruncateSync) {
    UniqueFd a = OpenFile(Path("lock").c_str(), O_CREAT | O_RDWR);
    // A flock lock belongs to the open file description, so two separate opens compete even within
    // one process. A duplicate of the first descriptor would share its lock.
    UniqueFd b = OpenFile(Path("lock").c_str(), O_RDWR);
    ASSERT_EQ(Lock(a.Get(), LOCK_EX), 0);
    EXPECT_EQ(Lock(b.Get(), LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_TRUE(WriteAll(a.Get(), "12345", 5));
    EXPECT_EQ(Truncate(a.Get(), 2), 0);
    EXPECT_EQ(Sync(a.Get()), 0);
    char buf[8];
    EXPECT_EQ(ReadAt(b.Get(), buf, sizeof buf, 0), 2);
    // Closing the last descriptor of that description drops its lock, with no explicit unlock.
    a.Reset();
    EXPECT_EQ(Lock(b.Get(), LOCK_EX | LOCK_NB), 0);
}

// A lock held elsewhere is waited for only as long as asked; one let go meanwhile is taken.
TEST_F(PosixCallsTest, LockWithinWaitsNoLongerThanAsked) {
    UniqueFd holder = OpenFile(Path("lock").c_str(), O_CREAT | O_RDWR);
    UniqueFd waiter = OpenFile(Path("lock").c_str(), O_RDWR);
    ASSERT_EQ(Lock(holder.Get(), LOCK_EX), 0);

    // With 0 the held lock is reported without a required wait; with 40 the failure may not come
    // before 40 ms have passed.
    for (int timeoutMs : {0, 40}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LockWithin(waiter.Get(), LOCK_EX, timeoutMs), -1) << timeoutMs;
        EXPECT_EQ(errno, EWOULDBLOCK);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeoutMs));
    }
    EXPECT_EQ(LockWithin(waiter.Get(), LOCK_SH, 0), -1);  // a shared lock waits for it too

    // Let go once the wait has found the lock held and sleeps before its next try.
    const uint32_t waiting = kivtest::KernelThreadId();
    std::atomic<bool> trying{false};
    std::thread release([&] {
        while (!trying.load()) std::this_thread::yield();
        EXPECT_TRUE(kivtest::WaitUntilAsleep(waiting)) << "the wait does not wait";
        Lock(holder.Get(), LOCK_UN);
    });
    trying = true;
    // Ten seconds is only an upper limit: the call should return soon after the other thread
    // unlocks.
    EXPECT_EQ(LockWithin(waiter.Get(), LOCK_EX, 10000), 0);
    release.join();
    EXPECT_EQ(Lock(holder.Get(), LOCK_EX | LOCK_NB), -1);  // the waiter holds it now
    EXPECT_EQ(LockWithin(-1, LOCK_EX, 10000), -1);         // other failures are not waited out
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
