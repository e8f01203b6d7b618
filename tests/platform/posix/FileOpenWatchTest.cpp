// The opens of watched files, each watch reported once per look, links not followed.
#include "platform/posix/FileOpenWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../support/ScratchFolders.h"

namespace kiv::platform {
namespace {

// Opening for reading is enough to be noticed, nothing has to be read. A failed assertion here
// leaves just this helper, and the calling test goes on.
void OpenAndClose(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
}

// The numbers that Add returns are what TakeOpened reports, so the caller can tell which file was
// opened.
TEST(FileOpenWatch, ReportsTheWatchesWhoseFileWasOpenedOnceEach) {
    kiv::test::ScratchFolder scratch;
    scratch.Write("a", {1});
    scratch.Write("b", {2});
    const std::string a = scratch.Path("a"), b = scratch.Path("b");
    FileOpenWatch watch;
    const int wa = watch.Add(a.c_str());
    const int wb = watch.Add(b.c_str());
    ASSERT_GE(wa, 0);
    ASSERT_GE(wb, 0);
    EXPECT_EQ(watch.TakeOpened(), std::vector<int>{}) << "nothing opened yet";
    OpenAndClose(a);
    OpenAndClose(a);
    // Two opens since the last look give one entry. The look also uses it up, so the next one is
    // empty.
    EXPECT_EQ(watch.TakeOpened(), std::vector<int>{wa});
    EXPECT_EQ(watch.TakeOpened(), std::vector<int>{}) << "told once";
    // After removal an open of this file goes unreported, while the other watch works on.
    watch.Remove(wa);
    OpenAndClose(a);
    OpenAndClose(b);
    EXPECT_EQ(watch.TakeOpened(), std::vector<int>{wb});
}

// Add accepts the link but watches the link itself, so opening its target reports nothing. A
// missing file and a null path both give -1, which is no valid watch.
TEST(FileOpenWatch, ALinkOrAMissingFileIsNotWatched) {
    kiv::test::ScratchFolder scratch;
    scratch.Write("a", {1});
    ASSERT_EQ(symlink(scratch.Path("a").c_str(), scratch.Path("link").c_str()), 0);
    FileOpenWatch watch;
    const int link = watch.Add(scratch.Path("link").c_str());
    EXPECT_GE(link, 0) << "the link itself";
    OpenAndClose(scratch.Path("a"));
    EXPECT_EQ(watch.TakeOpened(), std::vector<int>{}) << "the file behind the link is not watched";
    EXPECT_EQ(watch.Add(scratch.Path("none").c_str()), -1);
    EXPECT_EQ(watch.Add(nullptr), -1);
}

}  // namespace
}  // namespace kiv::platform
