// The self-update against kva's client updates (--client-updates with a signing key of the run),
// on an installation of the test's own in a temporary folder: the silent update swaps the files
// and keeps the old ones in "Backup", through the archive or a redirect to two mirror folders (one
// missing); the progress window installs and restarts into the new client with the password on its
// pipe, a title-bar close during the request ends with Cancel, an error in the install undoes both
// lists and ends with Abort; an archive signed by another key and one of another size than offered
// leave the installation as it was.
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
#include "rtl/gui/AppUi.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::string Read(const std::string& path) { return test::TempLog::Read(path); }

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
            WriteBytes(dir + folder + "/kiv.zip", archive);
        }
        Write(dir + "/direct/offer.ini", offer);
        Write(dir + "/mirrored/offer.ini",
              offer + "mirror = " + dir + "/missing\nmirror = " + dir + "/mirror\nmirror-path = kiv.zip\n");
        fs::create_directories(dir + "/mirror");
        WriteBytes(dir + "/mirror/kiv.zip", archive);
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
        Write(install_ + "kiv", "old program");
        Write(install_ + "libkivrtl.so", "old runtime");
        Write(install_ + "Modules/kernel.ini", "old modules");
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
        EXPECT_EQ(Read(install_ + "kiv"), "old program");
        EXPECT_EQ(Read(install_ + "libkivrtl.so"), "old runtime");
        EXPECT_EQ(Read(install_ + "Modules/kernel.ini"), "old modules");
    }
    void ExpectNewInstallation() const {
        EXPECT_EQ(Read(install_ + "kiv"), "new program");
        EXPECT_EQ(Read(install_ + "libkivrtl.so"), "new runtime");
        EXPECT_EQ(Read(install_ + "Modules/kernel.ini"), "new modules");
        const std::string backup = install_ + "AutoUpdate/Backup/";
        EXPECT_EQ(Read(backup + "kiv"), "old program");
        EXPECT_EQ(Read(backup + "libkivrtl.so"), "old runtime");
        EXPECT_EQ(Read(backup + "Modules/kernel.ini"), "old modules");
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

TEST_F(UpdateClientKva, TheSilentUpdateSwapsTheFilesAndKeepsTheOldOnes) {
    const Bytes block = Offer(*direct_);
    UpdateClient(session_.Get(), block, password_, true, seams_);
    ExpectNewInstallation();
    EXPECT_TRUE(AcquireUpdateMutex(install_));  // given up at the end
    ReleaseUpdateMutex();
    const std::string log = LogText();
    for (const char* line :
         {"update client: begin", "update client: sending request", "update client: unpack new client",
          "update client: backup current client", "update client: install new client"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(UpdateClientKva, ARedirectIsReadFromTheMirrorThatIsThere) {
    const Bytes block = Offer(*mirrored_);
    SetMirrorChooser([](size_t) { return size_t{0}; });  // the missing one first
    UpdateClient(session_.Get(), block, password_, true, seams_);
    ExpectNewInstallation();
    const std::string log = LogText();
    EXPECT_NE(log.find("update client: download from mirror: " + offers_->dir + "/missing/kiv.zip"), std::string::npos);
    EXPECT_NE(log.find("update client: download from mirror: " + offers_->dir + "/mirror/kiv.zip"), std::string::npos);
}

TEST_F(UpdateClientKva, RefusedArchivesLeaveTheInstallationAsItWas) {
    {
        const Bytes block = Offer(*stranger_);
        EXPECT_THROW(UpdateClient(session_.Get(), block, password_, true, seams_), Exception);
        ExpectOldInstallation();
        EXPECT_NE(LogText().find("update client: signature check failed"), std::string::npos);
    }
    {
        // The size the block announces is not the archive's.
        Bytes block = Offer(*direct_);
        TVersionRec rec;
        ReadVersionRec(block, rec, nullptr, nullptr);
        TMemoryTaggedWriter w;
        w.PutInt(1, rec.info.major);
        w.PutInt(2, rec.info.minor);
        w.PutInt(3, rec.info.release);
        w.PutInt(4, rec.fileSize + 1);
        w.PutBytes(10, rec.signature);
        EXPECT_THROW(UpdateClient(session_.Get(), w.ToByteArray(), password_, true, seams_), Exception);
        ExpectOldInstallation();
    }
    EXPECT_TRUE(started_.empty());
}

TEST_F(UpdateClientKva, TheWindowInstallsAndRestartsIntoTheNewClient) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) { return result = form.exec(); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrOk);
    ExpectNewInstallation();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program.rfind(install_, 0), 0u) << started_[0].program;
    const auto& args = started_[0].arguments;
    EXPECT_NE(std::find(args.begin(), args.end(), "--already-updated"), args.end());
    EXPECT_EQ(passwords_, std::vector<std::string>{"секрет"});
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_NE(LogText().find("update client: restarting"), std::string::npos);
}

TEST_F(UpdateClientKva, AFailedRestartEndsWithOne) {
    const Bytes block = Offer(*direct_);
    seams_.showModal = [](TAutoUpdateFrm& form) { return form.exec(); };
    seams_.startClient = [](const TClientCommandLine&, std::string&) -> int { throw Exception("no such file"); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(exits_, std::vector<int>{1});
    EXPECT_NE(LogText().find("update client CreateProcess error: no such file"), std::string::npos);
}

TEST_F(UpdateClientKva, ATitleBarCloseDuringTheRequestEndsWithCancel) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) {
        QTimer::singleShot(0, &form, [&form] { form.close(); });
        return result = form.exec();
    };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrCancel);
    ExpectOldInstallation();
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(LogText().find("update client: cancelling"), std::string::npos);  // the executor was not cancelled
}

TEST_F(UpdateClientKva, TheCancelButtonDuringTheRequestCancelsIt) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) {
        QTimer::singleShot(0, &form, [&form] { form.CancelBtn->click(); });
        return result = form.exec();
    };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrCancel);
    ExpectOldInstallation();
    EXPECT_NE(LogText().find("update client: cancelling"), std::string::npos);
}

TEST_F(UpdateClientKva, AnErrorInTheInstallUndoesBothListsAndEndsWithAbort) {
    const Bytes block = Offer(*direct_);
    TUpdateFileSystem failing;
    failing.rename = [this](const std::string& from, const std::string& to) -> int {
        // The new program's move into the installation fails; every other move is made.
        if (from.find("/AutoUpdate/New/") != std::string::npos && to == install_ + "kiv") return EACCES;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    int64_t now = 0;
    failing.nowMs = [&now] { return now; };
    failing.sleepMs = [&now](int ms) { now += ms; };
    SetUpdateFileSystem(failing);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) { return result = form.exec(); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrAbort);
    ExpectOldInstallation();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].rfind("Обновление клиента было прервано в результате ошибки:\r\"", 0), 0u) << alerts_[0];
    const std::string log = LogText();
    EXPECT_NE(log.find("update client: undo install new client"), std::string::npos);
    EXPECT_NE(log.find("update client: undo backup current client"), std::string::npos);
    EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace kiv
