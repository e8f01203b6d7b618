/*
 * Checks a registry kept in one text file, mostly by writing through one RegistryStore and reading
 * back through another, so that what is compared has passed through the file. The fixture gives
 * each case its own folder and collects the store's warnings in a list. Cases about several
 * writers and about a crash fork child processes, which report to the parent through their exit
 * codes.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kiv::platform;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The data is just the characters, with no closing zero, so comparisons of stored bytes are exact.
RegValue Str(std::string_view s) { return {RegType::String, std::vector<uint8_t>(s.begin(), s.end())}; }

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // tmpfs where there is one: the many-writer case syncs thousands of times.
        std::string base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/kiv-reg-XXXXXX";
        dir_ = mkdtemp(pattern.data());
        // None of these folders exists yet, so the first write has to create them. The part below
        // conf matches what RegistryFile builds for the user root, which the last case relies on.
        file_ = dir_ + "/conf/Norvane/Quorvel/user.reg";
        warnings_.clear();
        SetRegistryWarningSink([this](std::string_view w) { warnings_.emplace_back(w); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be taken out before the object goes
        // away.
        SetRegistryWarningSink({});
        fs::remove_all(dir_);
    }
    // Runs body in a child process and returns its exit status.
    template <class F>
    static pid_t Spawn(F body) {
        // The parent gets the child's process id, to be passed to Wait. The child leaves through
        // _exit, so it neither returns into GoogleTest to run further tests nor reaches TearDown,
        // which would delete the folder the parent still uses.
        pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(0);
        }
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, which no exit code can equal, so it cannot pass for
        // an expected result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_, file_;
    std::vector<std::string> warnings_;
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveARestart) {
    // Chosen to strain a line-based text format: backslash and percent sign, zero and newline
    // bytes, data of length zero, and a name containing the blanks that separate fields. The empty
    // value must come back as present but empty, not as missing.
    const std::vector<std::pair<std::string, RegValue>> values = {
        {"Text", Str("C:\\x y%z")},
        {"Bytes", {RegType::Binary, {0, 1, 255, '\n', ' '}}},
        {"Empty", {RegType::Binary, {}}},
        {"Flag", {RegType::Dword, {1, 0, 0, 0}}},
        {"name with blanks\tand tab", Str("v")},
    };
    {
        RegistryStore store(file_);
        for (const auto& [name, value] : values)
            ASSERT_TRUE(store.SetValue("Software\\Norvane\\Kiv", name, value)) << name;
    }
    RegistryStore again(file_);  // a new process sees only the file
    for (const auto& [name, value] : values) {
        auto got = again.GetValue("Software\\Norvane\\Kiv", name);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(got->type, value.type) << name;
        EXPECT_EQ(got->data, value.data) << name;
    }
    // The file and its folder must be closed to other users, whatever values are stored in them.
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(fs::path(file_).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndSeparatorForms) {
    RegistryStore store(file_);
    ASSERT_TRUE(store.SetValue("Software\\Norvane\\Kiv", "GroupPath0", Str("a")));
    ASSERT_TRUE(store.SetValue("software/NORVANE/kiv/", "grouppath0", Str("b")));
    auto got = store.GetValue("\\SOFTWARE\\norvane\\KIV", "GROUPPATH0");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, Str("b").data);  // one value, replaced

    // Never created by name: a level counts as a key because something lies below it.
    EXPECT_TRUE(store.KeyExists("Software"));
    EXPECT_TRUE(store.KeyExists("software\\norvane"));
    EXPECT_FALSE(store.KeyExists("Software\\Norv"));  // a prefix of a level is not a key
    EXPECT_FALSE(store.KeyExists("Other"));

    ASSERT_TRUE(store.CreateKey("Software\\Empty\\Key"));
    EXPECT_TRUE(store.KeyExists("Software\\Empty\\Key"));
    EXPECT_FALSE(store.GetValue("Software\\Empty\\Key", "x"));

    ASSERT_TRUE(store.DeleteValue("Software\\Norvane\\Kiv", "GroupPath0"));
    EXPECT_FALSE(store.GetValue("Software\\Norvane\\Kiv", "GroupPath0"));
    EXPECT_TRUE(store.KeyExists("Software\\Norvane\\Kiv"));  // the key stays
    // Deleting what is not there succeeds, even under a missing key, since the wanted state
    // already holds.
    EXPECT_TRUE(store.DeleteValue("Software\\Nowhere", "x"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNoValue) {
    constexpr int kEach = 1000;
    // Each child opens its own store, and the names do not overlap: a0 to a999 and b0 to b999. A
    // writer that saved from a stale copy of the file would drop the other's values, which the
    // count below would show.
    auto writer = [this](char who) {
        RegistryStore store(file_);
        for (int i = 0; i < kEach; ++i)
            if (!store.SetValue("Software\\Load", std::string(1, who) + std::to_string(i), Str(std::to_string(i))))
                _exit(1);
    };
    pid_t a = Spawn([&] { writer('a'); });
    pid_t b = Spawn([&] { writer('b'); });
    ASSERT_EQ(Wait(a), 0);
    ASSERT_EQ(Wait(b), 0);

    RegistryStore store(file_);
    int missing = 0;
    for (char who : {'a', 'b'})
        for (int i = 0; i < kEach; ++i) {
            auto v = store.GetValue("Software\\Load", std::string(1, who) + std::to_string(i));
            if (!v || v->data != Str(std::to_string(i)).data) ++missing;
        }
    EXPECT_EQ(missing, 0);
}

TEST_F(RegistryTest, ACrashBeforeTheRenameLeavesThePreviousStore) {
    ASSERT_TRUE(RegistryStore(file_).SetValue("K", "old", Str("1")));
    const std::string before = ReadText(file_);

    pid_t pid = Spawn([&] {
        // The third argument is called during the write, before the new file takes the old one's
        // place. Leaving there with _exit runs no destructors, much as a crash would, and status 7
        // proves that the write got that far.
        RegistryStore crashing(file_, false, [] { _exit(7); });
        crashing.SetValue("K", "new", Str("2"));
    });
    ASSERT_EQ(Wait(pid), 7);

    EXPECT_EQ(ReadText(file_), before);
    RegistryStore store(file_);
    EXPECT_TRUE(store.GetValue("K", "old"));
    EXPECT_FALSE(store.GetValue("K", "new"));
    // The temporary file the crash left does not stand in the way of the next write.
    ASSERT_TRUE(store.SetValue("K", "new", Str("3")));
    EXPECT_TRUE(store.GetValue("K", "new"));
    EXPECT_TRUE(store.GetValue("K", "old"));
}

TEST_F(RegistryTest, ADamagedStoreIsKeptAsideAndAFreshOneStarted) {
    // Each text but the first breaks one rule of the format: a header line, k lines that open a
    // key, v lines with name, type number and hex bytes, and a closing end line. The end line is
    // what reveals a file cut between two complete lines.
    const std::vector<std::string> damaged = {
        "garbage",
        "kivreg 1\nk A\nv x 1 4142\n",       // cut before the end line
        "kivreg 1\nv x 1 41\nend\n",         // a value outside any key
        "kivreg 1\nk A\nv x 1 4\nend\n",     // an odd number of hex digits
        "kivreg 1\nk A\nv x one 41\nend\n",  // a type that is not a number
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        // Clears the file set aside in the previous round, so that exactly one is found below.
        fs::remove_all(dir_ + "/conf");
        fs::create_directories(fs::path(file_).parent_path());
        { std::ofstream(file_, std::ios::binary) << text; }
        warnings_.clear();

        RegistryStore store(file_);
        EXPECT_FALSE(store.GetValue("A", "x"));
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_NE(warnings_[0].find("damaged"), std::string::npos);

        std::vector<fs::path> aside;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        for (const auto& e : fs::directory_iterator(fs::path(file_).parent_path()))
            if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadText(aside[0]), text);

        ASSERT_TRUE(store.SetValue("A", "x", Str("fresh")));
        EXPECT_TRUE(store.GetValue("A", "x"));
        // Still the one warning: the damage is reported once, and the fresh store reads back
        // without complaint.
        EXPECT_EQ(warnings_.size(), 1u);
    }
}

TEST_F(RegistryTest, AReadOnlyStoreNeverWrites) {
    ASSERT_TRUE(RegistryStore(file_).SetValue("Machine", "v", Str("1")));
    // The second argument makes the store read-only. The file was written beforehand through a
    // writable one, since this one could not create it.
    RegistryStore machine(file_, true);
    EXPECT_TRUE(machine.GetValue("Machine", "v"));
    EXPECT_FALSE(machine.SetValue("Machine", "w", Str("2")));
    EXPECT_FALSE(machine.CreateKey("Other"));
    EXPECT_FALSE(machine.DeleteValue("Machine", "v"));
    EXPECT_TRUE(machine.GetValue("Machine", "v"));

    { std::ofstream(file_, std::ios::binary) << "garbage"; }
    // The same object returned this value a moment ago, so it must notice that the file has
    // changed and not answer from what it read earlier.
    EXPECT_FALSE(machine.GetValue("Machine", "v"));
    EXPECT_EQ(ReadText(file_), "garbage");  // not renamed: it is not ours to change
    EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(RegistryTest, TheUserRootFollowsTheConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards old serves only to
    // tell a variable that was unset from one that was empty, so that the right state is restored.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir_ + "/conf").c_str(), 1);
    EXPECT_EQ(RegistryFile(RegRoot::CurrentUser), file_);
    EXPECT_EQ(RegistryStore::ForRoot(RegRoot::CurrentUser).File(), file_);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    // The machine file lies beside the running program, here the test binary. The store for that
    // root refuses writes, so the last check leaves nothing behind there.
    std::string machine = RegistryFile(RegRoot::LocalMachine);
    EXPECT_EQ(fs::path(machine).filename(), "machine.reg");
    EXPECT_EQ(fs::path(machine).parent_path(), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_FALSE(RegistryStore::ForRoot(RegRoot::LocalMachine).SetValue("K", "v", Str("x")));
}

}  // namespace
