/*
 * Checks that reads and writes under a TFileConfinement reach plain files inside its roots and
 * nothing else, using real files in a scratch directory. The fixture builds the roots and a small
 * size limit before each test. Its two helpers turn a raised Exception into its message, so a test
 * can compare whole refusal texts, and give an empty string on success. The last test bypasses the
 * fixture's confinement and looks at the one derived from the environment.
 */
#include "rtl/tools/files/ConfinedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "../../../support/ScratchFolders.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// Two roots ("home" and "cache") beside a folder outside them.
class ConfinedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        confinement.roots = {scratch.Folder("home"), scratch.Folder("cache")};
        // Small enough for the limit test to place one file exactly at 8 bytes and another just
        // over it at 9.
        confinement.sizeLimit = 8;
        scratch.Folder("outside");
        scratch.Write("outside/secret", {1, 2, 3});
    }
    // The message of what reading the path raises; empty when it reads.
    std::string ReadError(const std::string& path) {
        try {
            ReadConfinedFile(path, confinement);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    std::string WriteError(const std::string& path) {
        try {
            // Two bytes stay below the limit of 8, so a refusal here comes from the path and not
            // from the size.
            WriteConfinedFile(path, Bytes{9, 9}, confinement);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    test::ScratchFolder scratch;
    TFileConfinement confinement;
};

TEST_F(ConfinedFilesTest, FilesInsideTheRootsAreWrittenPrivateAndReadBack) {
    const std::string file = scratch.Path("home/data.bin");
    WriteConfinedFile(file, Bytes{1, 2, 3, 4}, confinement);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadConfinedFile(file, confinement), (Bytes{1, 2, 3, 4}));
    // A shorter write empties the file first; a path with "\" and with ".." inside the root is the same file.
    WriteConfinedFile(scratch.Path("cache/../home\\data.bin"), Bytes{7}, confinement);
    EXPECT_EQ(scratch.Read("home/data.bin"), (Bytes{7}));
    scratch.Folder("home/sub");
    EXPECT_EQ(ReadConfinedFile(scratch.Path("home/sub/../data.bin"), confinement), (Bytes{7}));
}

TEST_F(ConfinedFilesTest, PathsThatLeaveTheRootsOrAreNoPlainFilesAreRefused) {
    ASSERT_EQ(::symlink(scratch.Path("outside/secret").c_str(), scratch.Path("home/link").c_str()), 0);
    ASSERT_EQ(::symlink(scratch.Path("outside").c_str(), scratch.Path("home/away").c_str()), 0);
    // A blocking open of a FIFO waits for the other end, so opening it that way before checking
    // its type would hang the test.
    ASSERT_EQ(::mkfifo(scratch.Path("home/fifo").c_str(), 0600), 0);
    // The link's target lies inside a root but does not exist. A write that followed the link
    // would create home/missing, which the last check of this test would notice.
    ASSERT_EQ(::symlink(scratch.Path("home/missing").c_str(), scratch.Path("home/dangling").c_str()), 0);
    const std::string refused[] = {
        scratch.Path("outside/secret"),
        scratch.Path("home/../outside/secret"),
        scratch.Path("home/link"),
        scratch.Path("home/away/secret"),
        scratch.Path("home/fifo"),
        scratch.Path("home/dangling"),
        scratch.Path("home"),
        scratch.Path("home/.."),
        scratch.Path("missing/folder/file"),
        "/dev/null",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // The message carries the path as the caller spelled it, for example with
        // "home/../outside/secret" unresolved.
        EXPECT_EQ(ReadError(path), "Доступ к файлу запрещен: " + path);
        EXPECT_EQ(WriteError(path), "Доступ к файлу запрещен: " + path);
    }
    // Four of the spellings above lead to this file, so its old bytes show that no write got
    // through before the error was raised.
    EXPECT_EQ(scratch.Read("outside/secret"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("home/missing")));
}

TEST_F(ConfinedFilesTest, AFileOverTheLimitIsRefusedAndAMissingOneCannotBeOpened) {
    scratch.Write("home/big", Bytes(9, 1));
    scratch.Write("home/fits", Bytes(8, 1));
    EXPECT_EQ(ReadError(scratch.Path("home/big")), "Доступ к файлу запрещен: " + scratch.Path("home/big"));
    EXPECT_EQ(ReadConfinedFile(scratch.Path("home/fits"), confinement), Bytes(8, 1));
    // A missing file inside a root gets a different error from a refused one. Only the start of
    // the text is compared, since rfind from position 0 gives 0 just for a prefix.
    EXPECT_EQ(ReadError(scratch.Path("home/none")).rfind("Cannot open file \"" + scratch.Path("home/none") + "\"", 0),
              0u);
}

TEST_F(ConfinedFilesTest, WithoutMachineSettingsTheRootsAreHomeTempAndCache) {
    setenv("HOME", scratch.Path("home").c_str(), 1);
    setenv("TMPDIR", scratch.Folder("tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", scratch.Path("cache").c_str(), 1);
    const TFileConfinement defaults = ScriptFileConfinement();
    // 256 << 20 is 268435456 bytes.
    EXPECT_EQ(defaults.sizeLimit, int64_t{256} << 20);
    // Vector equality also fixes the order. HOME is taken as it is, while the temporary folder
    // gains a part with the user id and the cache folder gains "kiv".
    EXPECT_EQ(defaults.roots,
              (std::vector<std::string>{scratch.Path("home"), scratch.Path("tmp/kiv-" + std::to_string(::getuid())),
                                        scratch.Path("cache/kiv")}));
}

}  // namespace
}  // namespace kiv
