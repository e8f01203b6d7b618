// A file's state without following links, and what makes it count as in use: a lock anybody
// holds, or a descriptor of another process of this user.
#include "platform/posix/FileUse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../../support/ScratchFolders.h"

namespace kiv::platform {
namespace {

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
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(IsFileInUse(file.c_str()));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(IsFileInUse(file.c_str()));
    lock.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_FALSE(IsFileInUse(file.c_str()));
    close(fd);
    EXPECT_FALSE(IsFileInUse(scratch.Path("none").c_str()));
}

}  // namespace
}  // namespace kiv::platform
