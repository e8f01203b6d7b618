// The folder renewal against kva's renewals (--renewals): a newer archive swaps the folder and keeps
// the old one in "Backup"; kva's own version not newer (an empty reply), an older server, a
// ".noupdate" marker and a failing install each answer false with the old folder in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../KvaSession.h"
#include "UpdateArchives.h"
#include "kiv/update/UpdateFiles.h"
#include "kiv/update/renewal.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders and replaces an existing file, so tests can use it both to
// lay out a folder and to change a version number in place.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Unlike Write it creates no folders, so the parent must already exist.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const std::string& path) { return test::TempLog::Read(path); }

// kva's renewals folder: "dictionaries" at 3.2 with its archive.
struct TRenewalsFolder {
    TRenewalsFolder() {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kiv-renewals-XXXXXX";
        dir = mkdtemp(pattern);
        Write(dir + "/dictionaries/version.no", "3.2");
        // The archive carries its own version.no, which is how the renewed folder comes to be at
        // 3.2 afterwards. The entry "extra/" with a trailing slash stands for an empty folder.
        WriteBytes(dir + "/dictionaries.zip",
                   test::MakeArchive({{"ru.dic", "новые слова"}, {"version.no", "3.2"}, {"extra/", ""}}));
    }
    ~TRenewalsFolder() {
        std::error_code ec;
        // The overload with an error code does not throw when an entry can't be removed, which
        // matters inside a destructor.
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// Both servers run for the whole suite, while the installed folder is rebuilt for each test.
// Server logs therefore accumulate over the tests, and a check that nothing was requested has to
// compare counts.
class RenewalKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        // The library is chosen once per process: it stays loaded whatever runs after.
        static const bool chosen = (test::UseKvaTestLibrary(*log_), true);
        (void)chosen;
        SetLogFileName(log_->Dir() + "client.log");
        folder_ = new TRenewalsFolder;
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--renewals", folder_->dir, "--log-requests"};
        kva_ = new kva::test::KvaProcess(settings);
        // The second server gets the same arguments plus a lower announced version, so the version
        // is the only setting in which the two differ.
        settings.arguments.insert(settings.arguments.end(), {"--announce-version", "4.12.83"});
        oldKva_ = new kva::test::KvaProcess(settings);
    }
    static void TearDownTestSuite() {
        // The servers go before the folder they serve, and the log folder goes last because it
        // also holds the client's log.
        delete kva_;
        kva_ = nullptr;
        delete oldKva_;
        oldKva_ = nullptr;
        delete folder_;
        folder_ = nullptr;
        delete log_;
        log_ = nullptr;
    }
    void SetUp() override {
        install_ = GetModulePath();
        // A backup left by an earlier test would make ExpectOldFolder fail, so the whole
        // AutoUpdate folder goes. Each test then starts at 3.1.15, older than kva's 3.2.
        fs::remove_all(install_ + "AutoUpdate");
        fs::remove_all(install_ + "dictionaries");
        Write(install_ + "dictionaries/ru.dic", "старые слова");
        Write(install_ + "dictionaries/version.no", "3.1.15");
    }
    void TearDown() override {
        // Done here and not at the end of a test, so a replaced rename or a leftover marker can't
        // reach the next test even when an assertion ends one early.
        SetUpdateFileSystem({});
        fs::remove(install_ + ".noupdate");
    }
    static ComPtr<IKivoraSession> Login(kva::test::KvaProcess& kva) {
        return ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(kva, strings_, arrays_, "admin", kva::test::kAdminPassword));
    }
    // Old content alone would not show a half-finished swap; the missing backup proves that the
    // folder was either never moved or moved back.
    void ExpectOldFolder() const {
        EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "старые слова");
        EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/Backup/dictionaries"));
    }

    static inline test::TempLog* log_ = nullptr;
    static inline TRenewalsFolder* folder_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline kva::test::KvaProcess* oldKva_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    std::string install_;
};

TEST_F(RenewalKva, ANewerArchiveSwapsTheFolderAndKeepsTheOldOne) {
    ComPtr<IKivoraSession> session = Login(*kva_);
    ASSERT_TRUE(session);
    EXPECT_TRUE(RenewFolder(session.Get(), "dictionaries"));
    EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "новые слова");
    EXPECT_TRUE(fs::is_directory(install_ + "dictionaries/extra"));
    EXPECT_EQ(Read(install_ + "AutoUpdate/Backup/dictionaries/ru.dic"), "старые слова");
    EXPECT_NE(kva_->Log().find("request 110"), std::string::npos) << kva_->Log();

    // Now at 3.2 like kva: the reply is empty and the folder stays (the backup folder is emptied
    // before the server is asked, as for every renewal).
    EXPECT_FALSE(RenewFolder(session.Get(), "dictionaries"));
    EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "новые слова");
}

TEST_F(RenewalKva, RefusalsLeaveTheOldFolderInPlace) {
    ComPtr<IKivoraSession> session = Login(*kva_);
    ASSERT_TRUE(session);
    // "3.2.0" and "3.2" must compare as equal: a plain text comparison would see a difference, but
    // the missing part counts as zero.
    Write(install_ + "dictionaries/version.no", "3.2.0");
    EXPECT_FALSE(RenewFolder(session.Get(), "dictionaries")) << "kva's version is not newer: an empty reply";
    ExpectOldFolder();
    // Back to a version below 3.2, so the refusals that follow can't be explained by the version
    // of the folder.
    Write(install_ + "dictionaries/version.no", "3.1");

    Write(install_ + ".noupdate", "");
    EXPECT_FALSE(RenewFolder(session.Get(), "dictionaries"));
    ExpectOldFolder();
    // Without this the next call would be refused because of the marker and would say nothing
    // about the unknown folder name.
    fs::remove(install_ + ".noupdate");

    EXPECT_FALSE(RenewFolder(session.Get(), "unknown")) << "a folder kva does not renew";

    ComPtr<IKivoraSession> old = Login(*oldKva_);
    ASSERT_TRUE(old);
    // Taken after the login, so the comparison below covers just the renewal call. An equal count
    // shows that the client decides by the announced version, 4.12.83, before it sends the
    // request.
    const size_t asked = test::Count(oldKva_->Log(), "request 110");
    EXPECT_FALSE(RenewFolder(old.Get(), "dictionaries")) << "a server below 4.12.84";
    ExpectOldFolder();
    EXPECT_EQ(test::Count(oldKva_->Log(), "request 110"), asked) << "nothing asked of it";
}

TEST_F(RenewalKva, AFailureOfTheSecondMoveLeavesTheOldFolder) {
    ComPtr<IKivoraSession> session = Login(*kva_);
    ASSERT_TRUE(session);
    const std::string target = install_ + "dictionaries";
    TUpdateFileSystem system;
    system.rename = [target](const std::string& from, const std::string& to) {
        // Only the move of the unpacked folder into place fails. Moving the old folder to the
        // backup and back again doesn't start in "AutoUpdate/New", so both go through to the real
        // call and the undo can succeed.
        if (to == target && from.find("/AutoUpdate/New/") != std::string::npos) return ENOSPC;
        // The replacement must keep the same contract, 0 or an errno value. RENAME_NOREPLACE makes
        // the move fail with EEXIST when the target exists, so no folder is overwritten.
        return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    SetUpdateFileSystem(system);
    EXPECT_FALSE(RenewFolder(session.Get(), "dictionaries"));
    ExpectOldFolder();
    // The version has to stay old together with the content; at 3.2 the next renewal would take
    // the folder for current and never repeat the failed update.
    EXPECT_EQ(Read(install_ + "dictionaries/version.no"), "3.1.15");
}

}  // namespace
}  // namespace kiv
