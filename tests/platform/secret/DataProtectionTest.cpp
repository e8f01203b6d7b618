#include "platform/secret/DataProtection.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace kiv::platform {
namespace {

namespace fs = std::filesystem;

// The folders the protection reads from the environment, pointed into a temporary folder; no
// session bus is named, so the key file is used unless a test names one.
class ProtectionFolders {
public:
    ProtectionFolders() {
        char pattern[] = "/tmp/kiv-secret-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_directories(dir_ + "/run");
        fs::permissions(dir_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
        for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~ProtectionFolders() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "HOME"})
            unsetenv(name);
        for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::vector<uint8_t> ProtectOrFail(std::string_view data) {
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(Protect(data, blob, error)) << error;
    return blob;
}

std::string UnprotectText(const std::vector<uint8_t>& blob, std::string* error = nullptr) {
    SecretString data;
    std::string text;
    if (!Unprotect(blob, data, error ? *error : text)) return "<none>";
    return std::string(data.View());
}

TEST(DataProtection, RoundTripThroughThePrivateKeyFile) {
    ProtectionFolders folders;
    const std::string password = "\xcf\xe0\xf0\xee\xeb\xfc-42";  // "Пароль-42" in 1251
    std::vector<uint8_t> blob = ProtectOrFail(password);
    EXPECT_TRUE(IsProtectedBlob(blob));
    EXPECT_EQ(UnprotectText(blob), password);
    // Two blobs of one text differ: the nonce is fresh each time.
    EXPECT_NE(ProtectOrFail(password), blob);
    // Neither the text nor its bytes appear in the blob.
    EXPECT_EQ(std::search(blob.begin(), blob.end(), password.begin(), password.end()), blob.end());

    struct stat st {};
    ASSERT_EQ(lstat(ProtectionKeyFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(fs::path(ProtectionKeyFile()).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The key file is not in the settings folder.
    EXPECT_EQ(ProtectionKeyFile().rfind(folders.Dir() + "/data/", 0), 0u);
}

TEST(DataProtection, RandomBytesRoundTrip) {
    ProtectionFolders folders;
    std::mt19937 random(7);
    for (size_t size : {0, 1, 15, 16, 17, 255, 1000}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(random());
        EXPECT_EQ(UnprotectText(ProtectOrFail(data)), data) << size;
    }
}

TEST(DataProtection, DamagedForeignAndOrphanedBlobsReadAsNothing) {
    ProtectionFolders folders;
    const std::vector<uint8_t> blob = ProtectOrFail("secret");
    // Every single flipped bit, header, nonce, ciphertext and tag alike, is found.
    for (size_t bit = 0; bit < blob.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = blob;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_EQ(UnprotectText(damaged), "<none>") << bit;
    }
    // Cut short, or not a blob at all.
    EXPECT_EQ(UnprotectText(std::vector<uint8_t>(blob.begin(), blob.begin() + 20)), "<none>");
    EXPECT_EQ(UnprotectText({'s', 'e', 'c'}), "<none>");
    EXPECT_FALSE(IsProtectedBlob({'s', 'e', 'c'}));

    // A blob of another user's key: another data folder.
    std::vector<uint8_t> foreign;
    {
        ProtectionFolders other;
        foreign = ProtectOrFail("secret");
    }
    EXPECT_EQ(UnprotectText(foreign), "<none>");

    // The key is lost: a new one is made, the old blob stays unreadable.
    ASSERT_TRUE(fs::remove(ProtectionKeyFile()));
    std::string error;
    EXPECT_EQ(UnprotectText(blob, &error), "<none>");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos);
    EXPECT_EQ(UnprotectText(ProtectOrFail("other")), "other");
    EXPECT_EQ(UnprotectText(blob), "<none>");
}

TEST(DataProtection, UnsafeKeyFilesAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(const std::string& key);
        const char* reason;
    };
    const Case cases[] = {
        {"readable by others", [](const std::string& key) { chmod(key.c_str(), 0644); }, "read by other users"},
        {"a link",
         [](const std::string& key) {
             fs::rename(key, key + ".real");
             fs::create_symlink(key + ".real", key);
         },
         "is a link"},
        {"not one key", [](const std::string& key) { std::ofstream(key, std::ios::app) << "x"; },
         "does not hold a key"},
    };
    for (const Case& c : cases) {
        ProtectionFolders folders;
        const std::vector<uint8_t> blob = ProtectOrFail("secret");
        c.spoil(ProtectionKeyFile());
        std::string error;
        EXPECT_EQ(UnprotectText(blob, &error), "<none>") << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        std::vector<uint8_t> refused;
        error.clear();
        EXPECT_FALSE(Protect("secret", refused, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// ---- the desktop secret store ----------------------------------------------------------------
// The test runs a private session bus (dbus-run-session) with a keyring daemon unlocked by a
// throw-away password, and inside it this program twice more, each time as one step chosen by
// the environment: the first protects a password and makes no key file, the second, another
// process, reads it back still without one, so the key can only have come from the store.

constexpr const char* kStepVariable = "KIV_SECRET_STORE_STEP";

// 0 when the step did what it should.
int RunStep(const std::string& step) {
    const std::string blobFile = std::string(std::getenv("HOME")) + "/blob";
    if (step == "protect") {
        std::vector<uint8_t> blob;
        std::string error;
        if (!Protect("store-secret", blob, error)) return 10;
        if (fs::exists(ProtectionKeyFile())) return 11;
        std::ofstream(blobFile, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), blob.size());
        return 0;
    }
    if (step == "protect-locked") {
        // The store answers on the bus but its keyring stays locked: the key file serves.
        std::vector<uint8_t> blob;
        std::string error;
        if (!Protect("locked-store-secret", blob, error)) return 50;
        if (!fs::exists(ProtectionKeyFile())) return 51;
        SecretString data;
        if (!Unprotect(blob, data, error) || data.View() != "locked-store-secret") return 52;
        return 0;
    }
    if (step == "unprotect") {
        std::ifstream in(blobFile, std::ios::binary);
        std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SecretString data;
        std::string error;
        if (!Unprotect(blob, data, error)) return 20;
        if (data.View() != "store-secret") return 21;
        return fs::exists(ProtectionKeyFile()) ? 22 : 0;
    }
    return 30;
}

// A step runs in place of the tests, before GoogleTest's main.
const int stepRunner = [] {
    if (const char* step = std::getenv(kStepVariable)) _exit(RunStep(step));
    return 0;
}();

bool OnPath(const char* tool) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        if (access((path.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A session bus whose only service is a prompter that starts and never answers, and that waits
// for it far longer than any test runs; the prompter goes with the bus. The bus's configuration
// file.
std::string SilentPrompterBus(const std::string& dir) {
    fs::create_directories(dir + "/services");
    const std::string prompter = dir + "/services/prompter.sh";
    std::ofstream(prompter) << "#!/bin/sh\nwhile kill -0 $PPID 2>/dev/null; do sleep 1; done\n";
    fs::permissions(prompter, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(dir + "/services/org.gnome.keyring.SystemPrompter.service")
        << "[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=" << prompter << "\n";
    const std::string config = dir + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:tmpdir="
                          << dir << "</listen><servicedir>" << dir
                          << "/services</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "<limit name=\"service_start_timeout\">600000</limit></busconfig>\n";
    return config;
}

TEST(DataProtection, TheDesktopSecretStoreKeepsTheKeyOrGivesWayInTime) {
    ASSERT_TRUE(OnPath("dbus-run-session") && OnPath("gnome-keyring-daemon"))
        << "dbus-run-session and gnome-keyring-daemon are installed by scripts/setup";
    struct Case {
        const char* name;
        const char* script;  // $0 is this program
        bool silentPrompter;
    } cases[] = {
        {"an unlocked store keeps the key",
         "printf %s throw-away | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 40; "
         "KIV_SECRET_STORE_STEP=protect \"$0\" || exit $?; "
         "KIV_SECRET_STORE_STEP=unprotect \"$0\"",
         false},
        // No keyring exists and none is unlocked: making one asks the desktop's prompter, which here
        // starts and never answers, as a locked keyring's prompt that no one sees.
        {"a locked store gives way to the key file",
         "gnome-keyring-daemon --start --components=secrets >/dev/null || exit 40; "
         "KIV_SECRET_STORE_STEP=protect-locked \"$0\"",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ProtectionFolders folders;
        // Children that the keyring daemon leaves when it goes into the background come back to
        // us, so that none outlives the test.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const std::string self = fs::read_symlink("/proc/self/exe");
        std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", k.script, self};
        if (k.silentPrompter) args.insert(args.begin() + 1, "--config-file=" + SilentPrompterBus(folders.Dir()));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(posix_spawnp(&child, "dbus-run-session", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The daemon ends with its bus; wait for every child left.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "10-11: protect, 20-22: unprotect, 40: the keyring daemon, 50-52: with the store locked";
    }
}

TEST(DataProtection, WithoutASessionBusTheKeyFileServes) {
    ProtectionFolders folders;
    // A bus named but not there counts as none.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folders.Dir() + "/run/no-bus").c_str(), 1);
    EXPECT_EQ(UnprotectText(ProtectOrFail("x")), "x");
    EXPECT_TRUE(fs::exists(ProtectionKeyFile()));
}

}  // namespace
}  // namespace kiv::platform
