/*
 * Checks where the per-user folders land for different environments, and that they end up with
 * mode 0700. Each test gets a fresh directory under /tmp, and those that depend on environment
 * variables point them into it through ScopedEnv. Because the environment belongs to the whole
 * process, these tests cannot run side by side in threads.
 */
#include "platform/paths/UserFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's lifetime and puts the old value back.
class ScopedEnv {
public:
    // A value of nullopt removes the variable, which is not the same as setting it to an empty
    // string. The old value is copied at once, because the pointer from getenv may no longer hold
    // after setenv.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Kept as a pointer and not copied, so the name has to outlive the object, as string literals
    // do.
    const char* name_;
    // Empty when the variable was not set before, in which case the destructor removes it again.
    std::optional<std::string> old_;
};

class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X letters, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kiv-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Uses lstat, so a link shows its own mode and not that of its target. A missing path gives 0,
    // which can never pass for the expected 0700.
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }

    std::string root_;
    // The folder name carries the user's id, for example `kiv-1000`, so users who share one temp
    // folder do not meet in it.
    const std::string own_ = "kiv-" + std::to_string(getuid());
};

// TMPDIR ends in a slash here, and the result must still have just one between the parts.
TEST_F(UserFoldersTest, TempFolderIsMadePrivateUnderTmpdir) {
    ScopedEnv tmp("TMPDIR", root_ + "/");
    EXPECT_EQ(kiv::platform::UserTempFolder(), root_ + "/" + own_);
    EXPECT_EQ(Mode(root_ + "/" + own_), 0700u);

    // An existing folder open to others is closed, not refused.
    chmod((root_ + "/" + own_).c_str(), 0755);
    EXPECT_EQ(kiv::platform::UserTempFolder(), root_ + "/" + own_);
    EXPECT_EQ(Mode(root_ + "/" + own_), 0700u);
}

// The link leads to a real directory, so a check that followed it would accept the folder. The
// refusal is an empty string, with errno telling why.
TEST_F(UserFoldersTest, ALinkOrAFileInItsPlaceIsRefused) {
    ScopedEnv tmp("TMPDIR", root_);
    fs::create_directory(root_ + "/elsewhere");
    fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/" + own_);
    EXPECT_EQ(kiv::platform::UserTempFolder(), "");
    EXPECT_EQ(errno, EACCES);

    fs::remove(root_ + "/" + own_);
    std::FILE* file = std::fopen((root_ + "/" + own_).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(kiv::platform::UserTempFolder(), "");
}

// The XDG variable wins when it holds an absolute path. Unset or relative, it gives way to HOME,
// and without HOME the folder goes under the user's private temp folder.
TEST_F(UserFoldersTest, PerUserFoldersFollowXdgThenHomeThenTemp) {
    ScopedEnv tmp("TMPDIR", root_ + "/t");
    fs::create_directory(root_ + "/t");
    struct Folder {
        const char* variable;
        std::string (*get)();
        std::string underXdg, underHome, underTemp;
    } folders[] = {
        {"XDG_STATE_HOME", kiv::platform::UserStateFolder, "/kiv", "/.local/state/kiv", "/state"},
        {"XDG_CACHE_HOME", kiv::platform::UserCacheFolder, "/kiv", "/.cache/kiv", "/cache"},
        {"XDG_CONFIG_HOME", kiv::platform::UserConfigFolder, "/Norvane/Quorvel", "/.config/Norvane/Quorvel", "/config"},
    };
    for (const Folder& f : folders) {
        // The relative case uses `home2` because the case before it has already made the folder
        // under `home`, and a folder left from there would hide a failure to create this one.
        struct Case {
            std::optional<std::string> xdg, home;
            std::string expected;
        } cases[] = {
            {root_ + "/xdg", root_ + "/home", root_ + "/xdg" + f.underXdg},
            {std::nullopt, root_ + "/home", root_ + "/home" + f.underHome},
            {std::string("relative/xdg"), root_ + "/home2", root_ + "/home2" + f.underHome},
            {std::nullopt, std::nullopt, root_ + "/t/" + own_ + f.underTemp},
        };
        for (const Case& c : cases) {
            // Both variables are put back at the end of each pass, so no case sees the values of
            // the one before.
            ScopedEnv xdg(f.variable, c.xdg);
            ScopedEnv home("HOME", c.home);
            EXPECT_EQ(f.get(), c.expected) << f.variable;
            EXPECT_EQ(Mode(c.expected), 0700u) << c.expected;
        }
    }
}

// The program's folder is tried first, and its log folder is made private as well.
TEST_F(UserFoldersTest, LogsGoBesideTheProgramWhenItMayWriteThereElseToThePrivateStateFolder) {
    ScopedEnv xdg("XDG_STATE_HOME", root_ + "/xdg");
    fs::create_directory(root_ + "/bin");
    EXPECT_EQ(kiv::platform::ProgramLogFolder(root_ + "/bin/"), root_ + "/bin/log");
    EXPECT_EQ(Mode(root_ + "/bin/log"), 0700u);

    const std::string privateLog = root_ + "/xdg/kiv/log";
    // No folder can be made where a file stands, and a link in the folder's place is not taken.
    std::FILE* file = std::fopen((root_ + "/plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    fs::create_directory(root_ + "/linked");
    fs::create_directory_symlink(root_ + "/bin", root_ + "/linked/log");
    // Three programs for which the log cannot go beside them: a file in place of the folder, a
    // link in place of `log`, and an empty path. Each has to fall back to the state folder.
    for (const std::string& program : {root_ + "/plain", root_ + "/linked", std::string()}) {
        EXPECT_EQ(kiv::platform::ProgramLogFolder(program), privateLog) << program;
        EXPECT_EQ(Mode(privateLog), 0700u);
    }
}

TEST_F(UserFoldersTest, MakePrivateFolderWantsAnAbsolutePath) {
    EXPECT_FALSE(kiv::platform::MakePrivateFolder(""));
    EXPECT_FALSE(kiv::platform::MakePrivateFolder("relative/folder"));
    EXPECT_EQ(errno, EINVAL);
    // Missing parents are made on the way, and they are private too, not just the last folder.
    EXPECT_TRUE(kiv::platform::MakePrivateFolder(root_ + "/a/b/c"));
    EXPECT_EQ(Mode(root_ + "/a"), 0700u);
    EXPECT_EQ(Mode(root_ + "/a/b/c"), 0700u);
}

}  // namespace
