/*
 * Pins down the path helpers: string clean-up, captions, the private cache folder, folders
 * remembered in the registry and a file test with a time limit. Much of this rests on state shared
 * by the whole process, so tests that install a key provider, a kernel or an attributes provider
 * must take it away again. The group path tests use different load and store keys where they need
 * to see which one a call touches. The time limit tests hold probe threads on a gate to fill the
 * pool, then open the gate and watch the pool recover through the log.
 */
#include "rtl/tools/files/PathUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "../../KernelDouble.h"
#include "../TempConfig.h"
#include "../TempLog.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/sync/UriExists.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

TEST(PathUtilsTest, QuotesAndSeparators) {
    // A lone opening quote is dropped as well, as in the third case. GetCorrectPath unquotes first
    // and then adds "/" unless the path is empty or already ends in either separator, so "C:\dir\"
    // stays as it is.
    const struct {
        const char* in;
        const char* unquoted;
        const char* corrected;
    } cases[] = {
        {"\"/opt/kiv\"", "/opt/kiv", "/opt/kiv/"},
        {"'/opt/kiv/'", "/opt/kiv/", "/opt/kiv/"},
        {"\"/opt/kiv", "/opt/kiv", "/opt/kiv/"},
        {"C:\\dir\\", "C:\\dir\\", "C:\\dir\\"},
        {"\"\"", "\"\"", "\"\"/"},  // shorter than 3: kept as it is
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        // Works in place, hence the copy; GetCorrectPath returns its result instead.
        UnquoteString(s);
        EXPECT_EQ(s, c.unquoted) << c.in;
        EXPECT_EQ(GetCorrectPath(c.in), c.corrected) << c.in;
    }
    std::string p = "a\\b/c\\";
    NormalizePath(p);
    EXPECT_EQ(p, "a/b/c/");
    std::string name = "a\"b*c/d:e<f>g?h\\i|j.txt";
    // All nine special characters are replaced, both separators among them, so this is for a bare
    // file name: a whole path would lose its folders.
    CorrectFileNameWithoutPath(name, '_');
    EXPECT_EQ(name, "a_b_c_d_e_f_g_h_i_j.txt");
}

TEST(PathUtilsTest, ParentFolderParts) {
    struct TCase {
        const char* path;
        bool parent;
    };
    // Only a part that is exactly ".." counts. Dots inside a longer part, as in "a..b" or "...",
    // do not.
    for (const TCase c : {TCase{"..", true}, TCase{"../a", true}, TCase{"a/../b", true}, TCase{"/srv/a/..", true},
                          TCase{"a..b/c", false}, TCase{"...", false}, TCase{"a/./b", false}, TCase{"", false},
                          TCase{"/srv/kiv/", false}})
        EXPECT_EQ(HasParentFolderPart(c.path), c.parent) << c.path;
}

TEST(PathUtilsTest, PathCaption) {
    EXPECT_EQ(CreatePathCaption("/a/b", "node", false), "/a/b - node");
    EXPECT_EQ(CreatePathCaption("/a/b", "node", true), "/a/b - node <Только чтение>");
    const std::string path120 = std::string(60, 'p') + std::string(60, 'q');
    const std::string caption = CreatePathCaption(path120, std::string(10, 'n'), false);
    // The path is cut from the left to keep its end: 87 characters of path, 3 of " - " and 10 of
    // name make 100. The leading " ... " comes on top, which gives the 105 below.
    EXPECT_EQ(caption, " ... " + path120.substr(33) + " - " + std::string(10, 'n'));
    EXPECT_EQ(caption.size(), 105u);
    // Characters, not bytes: 87 Cyrillic letters fit just as 87 Latin ones.
    const std::string cyr = [] {
        std::string s;
        for (int i = 0; i < 87; ++i) s += "ж";
        return s;
    }();
    // 87 + 3 + 10 is exactly 100 characters, so nothing is cut, although the letters alone take
    // 174 bytes in UTF-8.
    EXPECT_EQ(CreatePathCaption(cyr, std::string(10, 'n'), false), cyr + " - " + std::string(10, 'n'));
    // A name of 97 and the separator of 3 already use up the 100, so the path is left out
    // altogether.
    EXPECT_EQ(CreatePathCaption("/p", std::string(97, 'n'), false), std::string(97, 'n'));
}

TEST(PathUtilsTest, TheCacheFolderIsPrivate) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kiv-cache-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    const std::string cache = GetTempKivCachePath();
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(cache, dir + "/kiv/KIV_CACHE/");
    struct stat st {};
    // The call has to create the folder, not just name it: the scratch directory was empty before.
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(dir);
}

class GroupPathTest : public ::testing::Test {
protected:
    // The provider outlives the fixture, so an empty one is put back; otherwise later tests would
    // still find keys.
    void TearDown() override { SetGroupPathKeys({}); }
    // Installs a provider that answers as if a kernel were there. Load and store differ, so a read
    // from the wrong key shows up as a wrong value.
    void WithKernel() {
        SetGroupPathKeys([](std::string& load, std::string& store) {
            load = "Software\\Norvane\\Quorvel\\Load";
            store = "Software\\Norvane\\Quorvel\\Store";
            return true;
        });
    }
    test::TempConfig config;
};

TEST_F(GroupPathTest, FoldersAreReadFromTheLoadKeyAndWrittenToTheStoreKey) {
    SetGroupPath("/home/u/x", TTempPathGroup::tpSchemes);  // no kernel: nothing stored
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemes), "");
    WithKernel();
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemes), "");
    SetGroupPath("/home/u/../shared", TTempPathGroup::tpSchemes);
    // The group decides the number in the value's name: 2 for tpSchemes here, 5 for
    // tpSchemesImport below. The path is stored as given, with its ".." unresolved.
    EXPECT_EQ(StringFromRegistry("Software\\Norvane\\Quorvel\\Store", "GroupPath2"), "/home/u/../shared");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemes), "");  // the load key is another one
    StringToRegistry("Software\\Norvane\\Quorvel\\Load", "GroupPath5", "/data/import");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemesImport), "/data/import");
}

// A kernel whose settings are read from one key and written to another.
class TTwoKeysKernel : public test::TKernelDouble {
public:
    std::string GetLoadRegPath() override { return "Software\\Norvane\\Quorvel\\KernelLoad"; }
    std::string GetStoreRegPath() override { return "Software\\Norvane\\Quorvel\\KernelStore"; }
};

TEST_F(GroupPathTest, TheKernelsKeysServeWhileThereIsAKernel) {
    // Installed before any kernel exists: the provider must look at QuorvelKernel on each call,
    // not once when it is set.
    SetGroupPathKeys(KernelGroupPathKeys);
    SetGroupPath("/before", TTempPathGroup::tpExchange);  // no kernel yet: nothing stored
    QuorvelKernel = ComPtr<IKivoraKernel>(new TTwoKeysKernel);
    // The earlier write was dropped, not kept back until a kernel appeared.
    EXPECT_EQ(StringFromRegistry("Software\\Norvane\\Quorvel\\KernelStore", "GroupPath1"), "");
    SetGroupPath("/chosen", TTempPathGroup::tpExchange);
    EXPECT_EQ(StringFromRegistry("Software\\Norvane\\Quorvel\\KernelStore", "GroupPath1"), "/chosen");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), "");
    StringToRegistry("Software\\Norvane\\Quorvel\\KernelLoad", "GroupPath1", "/loaded");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), "/loaded");
    // The registry still holds "/loaded", yet without a kernel there is no key to read it from.
    // Clearing the global also keeps this kernel out of later tests.
    QuorvelKernel = nullptr;
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), "");
}

TEST_F(GroupPathTest, ADefaultNeverReplacesTheUsersChoice) {
    SetGroupPathKeys([](std::string& load, std::string& store) {
        // One key for both, so what is stored can be read back at once. The first default lands
        // because nothing is there; the second finds "/chosen" and changes nothing.
        load = store = "Software\\Norvane\\Quorvel\\Both";
        return true;
    });
    SetDefaultGroupPath(TTempPathGroup::tpExchange, "/default");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), "/default");
    SetGroupPath("/chosen", TTempPathGroup::tpExchange);
    SetDefaultGroupPath(TTempPathGroup::tpExchange, "/other default");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), "/chosen");
}

TEST(PathUtilsTest, GroupTables) {
    // The system and user tables are apart from each other and need no key provider; a group that
    // was never set reads as empty.
    SetSystemGroupPath(TTempPathGroup::tpSchemeLibs, "/sys/libs");
    SetUserGroupPath(TTempPathGroup::tpSchemeLibs, "/user/libs");
    EXPECT_EQ(GetSystemGroupPath(TTempPathGroup::tpSchemeLibs), "/sys/libs");
    EXPECT_EQ(GetUserGroupPath(TTempPathGroup::tpSchemeLibs), "/user/libs");
    EXPECT_EQ(GetUserGroupPath(TTempPathGroup::tpDefault), "");
}

// A path whose attributes never come until released, as on a server that does not answer. The
// probes' threads outlive the share (they are detached and wake after it is gone), so what they
// wait on is shared with them rather than held by the share.
class HangingShare {
public:
    HangingShare() {
        SetPathAttributesProvider([gate = gate_](const std::string& path) -> std::optional<mode_t> {
            // Paths outside "/net/" get a real stat, so a test can ask about an existing file
            // while the share hangs.
            if (path.rfind("/net/", 0) != 0) {
                struct stat st {};
                return stat(path.c_str(), &st) == 0 ? std::optional<mode_t>(st.st_mode) : std::nullopt;
            }
            std::unique_lock<std::mutex> lock(gate->m);
            // The predicate covers spurious wake-ups and also a probe that arrives after the
            // release, which then does not wait at all.
            gate->cv.wait(lock, [&] { return gate->released; });
            return S_IFREG | 0644;
        });
    }
    ~HangingShare() {
        {
            // The flag changes under the mutex, so a probe cannot check it, miss the notification
            // and then sleep for good.
            std::lock_guard<std::mutex> lock(gate_->m);
            gate_->released = true;
        }
        gate_->cv.notify_all();
        SetPathAttributesProvider({});
    }

private:
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST(PathUtilsTest, FileExistsWithinATimeLimit) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    // Starts as true to prove that the call clears it. A false result with timedOut false means
    // "not there", as opposed to "no answer".
    bool timedOut = true;
    EXPECT_TRUE(FileExistsTimeout(self, 5000, timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(FileExistsTimeout("/nonexistent/file", 5000, timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(FileExistsTimeout("/tmp", 5000, timedOut));  // a folder is not a file
}

TEST(PathUtilsTest, ElevenTestsOnAShareThatDoesNotAnswer) {
    test::TempLog log;
    {
        HangingShare share;
        bool timedOut = false;
        // Each call gives up after 5 ms, but its thread stays blocked on the gate and keeps its
        // place in the pool, so ten calls fill it without an overflow.
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(FileExistsTimeout("/net/share/f", 5, timedOut));
            EXPECT_TRUE(timedOut) << i;
        }
        const std::string before = test::TempLog::Read(log.LogFolder() + "Kiv.log");
        EXPECT_EQ(before.find("overflow"), std::string::npos);
        // The eleventh finds the pool full, logs it and asks directly: a file elsewhere answers.
        EXPECT_TRUE(FileExistsTimeout(fs::canonical("/proc/self/exe").string(), 5, timedOut));
        EXPECT_FALSE(timedOut);
        EXPECT_NE(test::TempLog::Read(log.LogFolder() + "Kiv.log")
                      .find(" FileExistsTimeout: the array of the threads are overflow. "),
                  std::string::npos);
    }
    // Once the share has answered, a later call frees the pool and tests on a thread again.
    const std::string self = fs::canonical("/proc/self/exe").string();
    bool pooled = false;
    // The released threads need a moment to finish, so the test retries up to 200 times. The file
    // is found with or without the pool; only an unchanged number of "overflow" entries in the log
    // shows that the call ran on a thread.
    for (int i = 0; i < 200 && !pooled; ++i) {
        const size_t before = test::Count(test::TempLog::Read(log.LogFolder() + "Kiv.log"), "overflow");
        bool timedOut;
        EXPECT_TRUE(FileExistsTimeout(self, 1000, timedOut));
        pooled = test::Count(test::TempLog::Read(log.LogFolder() + "Kiv.log"), "overflow") == before;
    }
    EXPECT_TRUE(pooled);
}

}  // namespace
