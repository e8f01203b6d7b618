// The program updates itself: a copy of the built installation in a temporary folder, kva offering
// a newer client signed by a key of the run (the installation holds its public half). "--checkupdate"
// installs the offer and keeps the old files in "Backup"; a program started while another process
// holds the installation's update lock writes the lock line and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QString>
#include <filesystem>
#include <fstream>

#include "KivProcess.h"
#include "login/UpdateSigning.h"
#include "update/UpdateArchives.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class KivSelfUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kiv-install-XXXXXX";
        root_ = mkdtemp(pattern);
        install_ = root_ / "kiv";
        fs::create_directory(install_);
        for (const char* file : {"kiv", "libkivnet.so"})
            fs::copy_file(fs::path(KIV_BINARY_DIR) / "bin" / file, install_ / file);
        fs::copy(fs::path(KIV_BINARY_DIR) / "bin" / "Modules", install_ / "Modules", fs::copy_options::recursive);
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
