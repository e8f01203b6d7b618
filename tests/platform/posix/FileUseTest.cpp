// A file's state without following links, and what makes it count as in use: a lock anybody
// holds, or a descriptor of another process of this user.
#include "platform/posix/FileUse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../../support/ScratchFolders.h"
#include "platform/posix/ChildProcess.h"

namespace kiv::platform {
namespace {

// Everything but a regular file named by an absolute path is turned down: a link even to a regular
// file, a directory, a relative path and a missing file.
TEST(FileUse, StateOfRegularFilesOnlyByAbsolutePath) {
    kiv::test::ScratchFolder scratch;
    scratch.Write("a", {1, 2, 3});
    const std::string file = scratch.Path("a");
    ASSERT_EQ(symlink(file.c_str(), scratch.Path("link").c_str()), 0);
    FileState state;
    ASSERT_TRUE(GetRegularFileState(file.c_str(), state));
    EXPECT_EQ(state.size, 3u);
    EXPECT_FALSE(GetRegularFileState(scratch.Path("link").c_str(), state));
    EXPECT_FALSE(GetRegularFileState(scratch.Dir().c_str(), state));
    EXPECT_FALSE(GetRegularFileState("relative/a", state));
    EXPECT_FALSE(GetRegularFileState(scratch.Path("none").c_str(), state));
}

TEST(FileUse, ALockMakesAFileInUseAndOurOwnDescriptorDoesNot) {
    kiv::test::ScratchFolder scratch;
    scratch.Write("a", {1});
    const std::string file = scratch.Path("a");
    // This descriptor stays open through all the checks, so the results change with the lock
    // alone.
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(IsFileInUse(file.c_str()));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This kind of lock belongs to the open file description and not to the process, so it can be
    // seen even from the process that holds it. A traditional lock would never conflict with its
    // own process. The zeroed start and length make it cover the whole file.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(IsFileInUse(file.c_str()));
    lock.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_FALSE(IsFileInUse(file.c_str()));
    close(fd);
    EXPECT_FALSE(IsFileInUse(scratch.Path("none").c_str()));
}

// The argument has to match as a whole: the path with one more letter contains the file's name but
// does not name the file.
TEST(FileUse, AnotherProgramStartedWithTheFilesNameOrURINamesIt) {
    kiv::test::ScratchFolder scratch;
    scratch.Write("a", {1});
    const std::string file = scratch.Path("a");
    EXPECT_FALSE(IsNamedByAnotherProgram(file.c_str()));
    const struct {
        const char* what;
        std::string argument;
        bool names;
    } cases[] = {
        {"the path", file, true},
        {"its file URI", "file://" + file, true},
        {"a longer name", file + "x", false},
    };
    for (const auto& c : cases) {
        // The child waits on a pipe this side never writes; its command line is set once started.
        int input[2];
        // Close-on-exec keeps the write end out of the child. It stays open on this side until the
        // check is done, so the shell blocks in read and is still running when its command line is
        // looked at.
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ChildProcess child;
        // The shell takes the argument after the script as its `$0`, so the path shows up in the
        // command line while the file is never opened.
        ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "read -r rest", c.argument}, "", input[0], input[0]));
        close(input[0]);
        EXPECT_EQ(IsNamedByAnotherProgram(file.c_str()), c.names) << c.what;
        child.Kill();
        close(input[1]);
    }
    EXPECT_FALSE(IsNamedByAnotherProgram("relative/a"));
    EXPECT_FALSE(IsNamedByAnotherProgram(nullptr));
}

}  // namespace
}  // namespace kiv::platform
