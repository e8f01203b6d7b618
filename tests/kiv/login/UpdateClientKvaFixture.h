// The self-update's suites against kva's client updates (--client-updates with a signing key of
// the run), on an installation of the test's own in a temporary folder: kva offering 5.2.1300
// directly, through two mirror folders (one missing), and signed by a key the installation does
// not know; the starts and the exit of a restart recorded instead of made.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../QtTestApp.h"
#include "../KvaSession.h"
#include "../update/UpdateArchives.h"
#include "LoginSettingsFixture.h"
#include "UpdateSigning.h"
#include "kiv/login/AutoUpdateForm.h"
#include "kiv/login/update_version.h"
#include "kiv/update/ClientCommandLine.h"
#include "kiv/update/MirrorDownload.h"
#include "kiv/update/UpdateFiles.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline void WriteInstalled(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
inline void WriteInstalledBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline std::string ReadInstalled(const std::string& path) { return test::TempLog::Read(path); }

// kva's update folders: the offer of 5.2.1300 signed by the run's key, the same with two mirrors,
// and the same signed by a key the installation does not know.
struct TOffers {
    TOffers() {
        char pattern[] = "/tmp/kiv-offers-XXXXXX";
        dir = mkdtemp(pattern);
        archive = test::MakeArchive({{"kiv", "new program"},
                                     {"libkivrtl.so", "new runtime"},
                                     {"Modules/", ""},
                                     {"Modules/kernel.ini", "new modules"}});
        key.WritePrivateKey(dir + "/signing.pem");
        stranger.WritePrivateKey(dir + "/stranger.pem");
        const std::string offer = "[offer]\nversion = 5.2.1300\narchive = kiv.zip\n";
        for (const char* folder : {"/direct", "/mirrored"}) {
            fs::create_directories(dir + folder);
            WriteInstalledBytes(dir + folder + "/kiv.zip", archive);
        }
        WriteInstalled(dir + "/direct/offer.ini", offer);
        WriteInstalled(dir + "/mirrored/offer.ini",
                       offer + "mirror = " + dir + "/missing\nmirror = " + dir + "/mirror\nmirror-path = kiv.zip\n");
        fs::create_directories(dir + "/mirror");
        WriteInstalledBytes(dir + "/mirror/kiv.zip", archive);
    }
    ~TOffers() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    Bytes archive;
    test::TUpdateSigningKey key, stranger;
};

class UpdateClientKva : public test::LoginSettingsFixture {
protected:
    static void SetUpTestSuite() {
        kvaLog_ = new test::TempLog;
        static const bool chosen = (test::UseKvaTestLibrary(*kvaLog_), true);
        (void)chosen;
        offers_ = new TOffers;
        const auto start = [](const char* folder, const char* key) {
            kva::test::KvaProcess::Settings s;
            s.arguments = {"--client-updates", offers_->dir + folder, "--update-signing-key", offers_->dir + key};
            return new kva::test::KvaProcess(s);
        };
        direct_ = start("/direct", "/signing.pem");
        mirrored_ = start("/mirrored", "/signing.pem");
        stranger_ = start("/direct", "/stranger.pem");
    }
    static void TearDownTestSuite() {
        for (kva::test::KvaProcess** k : {&direct_, &mirrored_, &stranger_}) {
            delete *k;
            *k = nullptr;
        }
        delete offers_;
        offers_ = nullptr;
        delete kvaLog_;
        kvaLog_ = nullptr;
    }
    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        install_ = log_.Dir() + "bin/";
        WriteInstalled(install_ + "kiv", "old program");
        WriteInstalled(install_ + "libkivrtl.so", "old runtime");
        WriteInstalled(install_ + "Modules/kernel.ini", "old modules");
        offers_->key.WritePublicKey(install_ + "update-key.pem");
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts_.push_back(text); });
        seams_.installFolder = install_;
        seams_.startClient = [this](const TClientCommandLine& line, std::string& password) {
            started_.push_back(line);
            passwords_.push_back(password);
            return 4242;
        };
        seams_.exitProcess = [this](int code) { exits_.push_back(code); };
    }
    void TearDown() override {
        AppUi::SetAlertHook({});
        SetUpdateFileSystem({});
        SetMirrorChooser({});
        LoginSettingsFixture::TearDown();
    }

    // Logs in to kva and runs the decision on its block; the session stays for the update.
    Bytes Offer(kva::test::KvaProcess& kva) {
        session_ = ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(kva, strings_, arrays_, "admin", kva::test::kAdminPassword));
        ComPtr<IConnection> connection;
        session_->GetConnection(connection.Put());
        Bytes block;
        EXPECT_TRUE(IsClientUpdateNeeded(connection.Get(), block, install_));
        return block;
    }
    void ExpectOldInstallation() const {
        EXPECT_EQ(ReadInstalled(install_ + "kiv"), "old program");
        EXPECT_EQ(ReadInstalled(install_ + "libkivrtl.so"), "old runtime");
        EXPECT_EQ(ReadInstalled(install_ + "Modules/kernel.ini"), "old modules");
    }
    void ExpectNewInstallation() const {
        EXPECT_EQ(ReadInstalled(install_ + "kiv"), "new program");
        EXPECT_EQ(ReadInstalled(install_ + "libkivrtl.so"), "new runtime");
        EXPECT_EQ(ReadInstalled(install_ + "Modules/kernel.ini"), "new modules");
        const std::string backup = install_ + "AutoUpdate/Backup/";
        EXPECT_EQ(ReadInstalled(backup + "kiv"), "old program");
        EXPECT_EQ(ReadInstalled(backup + "libkivrtl.so"), "old runtime");
        EXPECT_EQ(ReadInstalled(backup + "Modules/kernel.ini"), "old modules");
    }
    const platform::SecretString password_{"секрет"};

    static inline test::TempLog* kvaLog_ = nullptr;
    static inline TOffers* offers_ = nullptr;
    static inline kva::test::KvaProcess* direct_ = nullptr;
    static inline kva::test::KvaProcess* mirrored_ = nullptr;
    static inline kva::test::KvaProcess* stranger_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    ComPtr<IKivoraSession> session_;
    TUpdateClientSeams seams_;
    std::string install_;
    std::vector<std::string> alerts_;
    std::vector<TClientCommandLine> started_;
    std::vector<std::string> passwords_;
    std::vector<int> exits_;
};

}  // namespace kiv::test
