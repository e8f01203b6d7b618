// The program updates itself: a copy of the built installation in a temporary folder, kva offering
// a newer client signed by a key of the run (the installation holds its public half). "--checkupdate"
// installs the offer and keeps the old files in "Backup"; a program started while another process
// holds the installation's update lock writes the lock line and ends. Offered the next build of the
// program itself, the program installs it in its progress window and restarts into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/TestPaths.h"
#include "KivProcess.h"
#include "login/UpdateSigning.h"
#include "update/UpdateArchives.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Waits for the child to end, at most timeout; its exit code, -1 when it did not end or was killed.
int AwaitExit(pid_t pid, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A child of this process (orphans come back to it as their subreaper) running program; 0 when none
// appears within timeout.
pid_t AwaitChildRunning(const fs::path& program, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const std::string self = std::to_string(getpid());
    do {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...: the command may hold blanks and brackets, the last ')' ends it.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid != self) continue;
            std::error_code linkError;
            if (fs::read_symlink(entry.path() / "exe", linkError) == program)
                return static_cast<pid_t>(std::stoi(name));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}

std::string CommandLineOf(pid_t pid) {
    std::string line = Read(fs::path("/proc") / std::to_string(pid) / "cmdline");
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

class KivSelfUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kiv-install-XXXXXX";
        root_ = mkdtemp(pattern);
        install_ = root_ / "kiv";
        fs::create_directory(install_);
        for (const char* file : {"kiv", "libkivnet.so"})
            fs::copy_file(fs::path(kivtest::ProgramDir()) / file, install_ / file);
        fs::copy(fs::path(kivtest::ProgramDir()) / "Modules", install_ / "Modules", fs::copy_options::recursive);
        key_.WritePublicKey((install_ / "update-key.pem").string());
        kiv_.SetProgram((install_ / "kiv").string());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_, install_;
    test::TUpdateSigningKey key_;
    test::KivProcess kiv_;
};

TEST_F(KivSelfUpdate, CheckUpdateInstallsTheSignedOffer) {
    const fs::path offers = root_ / "offers";
    fs::create_directory(offers);
    const std::vector<uint8_t> archive =
        test::MakeArchive({{"kiv", "#!/bin/sh\nexit 0\n", 0100755}, {"Modules/", ""}, {"Modules/kernel.ini", "new"}});
    std::ofstream(offers / "kiv.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    std::ofstream(offers / "offer.ini") << "[offer]\nversion = 5.2.1300\narchive = kiv.zip\n";
    key_.WritePrivateKey((root_ / "signing.pem").string());
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--client-updates", offers.string(), "--update-signing-key",
                          (root_ / "signing.pem").string()};
    kva::test::KvaProcess kva(settings);
    const uintmax_t oldSize = fs::file_size(install_ / "kiv");

    std::vector<std::string> args = {"--checkupdate", "--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()),
                                     "--db",          "demo",    "--user",   "admin"};
    const test::TKivRun run = kiv_.Run(args, kva::test::kAdminPassword);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(Read(install_ / "kiv"), "#!/bin/sh\nexit 0\n") << run.log;
    EXPECT_EQ(Read(install_ / "Modules/kernel.ini"), "new");
    EXPECT_EQ(fs::file_size(install_ / "AutoUpdate/Backup/kiv"), oldSize);
    EXPECT_TRUE(fs::exists(install_ / "AutoUpdate/Backup/Modules"));
    EXPECT_NE(run.log.find("update client: new version 5.2.1300 is available, update will be made"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("Exit after check update version"), std::string::npos) << run.log;
}

TEST_F(KivSelfUpdate, TheProgressWindowInstallsTheNextBuildAndTheProgramRestartsIntoIt) {
    // The restarted program outlives the one that started it: it comes back to this process.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path offers = root_ / "offers";
    fs::create_directory(offers);
    const std::string next = Read(kivtest::BuildDir() + "/tests/next/kiv_next_version");
    // What the backup takes away comes with the offer: the program, the network library, the modules
    // and the installation's key.
    std::vector<test::TArchiveEntry> entries = {
        {"kiv", next, 0100755},
        {"libkivnet.so", Read(install_ / "libkivnet.so"), 0100755},
        {"update-key.pem", Read(install_ / "update-key.pem")},
        {"Modules/", ""},
    };
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(install_ / "Modules")) {
        const std::string name = "Modules/" + fs::relative(e.path(), install_ / "Modules").string();
        entries.push_back(e.is_directory() ? test::TArchiveEntry{name + "/", ""}
                                           : test::TArchiveEntry{name, Read(e.path())});
    }
    const std::vector<uint8_t> archive = test::MakeArchive(entries, TCompressionLevel::CompressionNone);
    std::ofstream(offers / "kiv.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    std::ofstream(offers / "offer.ini") << "[offer]\nversion = 5.2.1206\narchive = kiv.zip\n";
    key_.WritePrivateKey((root_ / "signing.pem").string());
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--client-updates", offers.string(), "--update-signing-key",
                          (root_ / "signing.pem").string()};
    kva::test::KvaProcess kva(settings);
    const std::string old = Read(install_ / "kiv");
    // The installation's settings take the update without asking (nobody answers a question here).
    std::ofstream(install_ / "kiv.ini") << "[application]\nconfirm_update=0\n";
    // Font configuration keeps its caches for the life of a process that shows windows; a sanitized
    // program that ends from its window reports them.
    std::ofstream(root_ / "lsan.supp") << "leak:libfontconfig\n";
    const char* lsan = getenv("LSAN_OPTIONS");
    const std::string savedLsan = lsan ? lsan : "";
    setenv("LSAN_OPTIONS", ("suppressions=" + (root_ / "lsan.supp").string()).c_str(), 1);

    const pid_t first = kiv_.Start(
        {"--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()), "--db", "demo", "--user", "admin"},
        kva::test::kAdminPassword);
    if (lsan)
        setenv("LSAN_OPTIONS", savedLsan.c_str(), 1);
    else
        unsetenv("LSAN_OPTIONS");
    ASSERT_GT(first, 0);
    EXPECT_EQ(AwaitExit(first, std::chrono::seconds(180)), 0);
    const std::string log = (install_ / "log/kiv.log").string();
    const std::string firstLog = test::KivProcess::OwnLog(first, log);
    EXPECT_NE(firstLog.find("update client: show progress form"), std::string::npos) << firstLog;
    EXPECT_NE(firstLog.find("update client: restarting"), std::string::npos) << firstLog;
    EXPECT_EQ(Read(install_ / "kiv"), next) << "the next build is installed";
    EXPECT_EQ(Read(install_ / "AutoUpdate/Backup/kiv"), old) << "the old one is kept";

    const pid_t second = AwaitChildRunning(install_ / "kiv", std::chrono::seconds(60));
    ASSERT_GT(second, 0) << firstLog;
    const std::string secondLog =
        test::KivProcess::AwaitOwnLog(second, "mainStage:210", std::chrono::seconds(180), log);
    const std::string commandLine = CommandLineOf(second);
    kill(second, SIGTERM);
    AwaitExit(second, std::chrono::seconds(30));
    EXPECT_NE(secondLog.find("Запуск 5.2.1206"), std::string::npos) << secondLog;
    EXPECT_NE(secondLog.find("mainStage:210"), std::string::npos) << "it logged in and started: " << secondLog;
    EXPECT_EQ(secondLog.find("Неверное имя пользователя"), std::string::npos) << secondLog;
    EXPECT_NE(commandLine.find("--already-updated"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find(kva::test::kAdminPassword), std::string::npos) << "the password came through the pipe";
}

TEST_F(KivSelfUpdate, AStartDuringAnUpdateEnds) {
    // The lock of the installation as the program names it in its runtime folder.
    const std::string folder = install_.string() + "/";
    const QByteArray md5 =
        QCryptographicHash::hash(QString::fromStdString(folder).toUpper().toUtf8(), QCryptographicHash::Md5).toHex();
    const fs::path runtime = kiv_.Folder() / "runtime" / "kiv";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string lock = (runtime / ("update-" + md5.toStdString() + ".lock")).string();
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const test::TKivRun run = kiv_.Run({"--batch"}, "");
    close(fd);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("Попытка запуска клиента во время его обновления."), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("mainStage:30"), std::string::npos) << "the start ended at the lock";
}

}  // namespace
}  // namespace kiv
