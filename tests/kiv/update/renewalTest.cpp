// The folder renewal over a scripted session: "version.no" texts and the request they give, the
// request made once, the folder set and forgotten, the swap with its backup, and every refusal
// (old server, marker, empty reply, a name that leaves the folder, another renewal running, a
// failing move) with nothing lost.
#include "kiv/update/renewal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "../NodeDoubles.h"
#include "UpdateArchives.h"
#include "kiv/update/UpdateFiles.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TempLog;

// Runs the folder renewal against a scripted session and real folders under the path
// GetModulePath() gives. The fixture writes an old "dictionaries" folder and loads the session's
// sync object with an archive as the reply; a renewal reads version.no, sends request 110, unpacks
// the reply and swaps the folders, keeping the old one under AutoUpdate/Backup. The tests look at
// the requests recorded in sent, the files on disk and the warning log. A refusal has to leave the
// old folder in place, and where it can be decided beforehand, no request may be sent.
class VersionConnection : public kivtest::TStateConnection {
public:
    // New enough for the renewal by default. The tests below place the limit between 4.12.83,
    // refused, and 4.12.84, accepted.
    TVersionInfo version{4, 12, 200, 0};
    void GetServerVersionInfo(TVersionInfo& info) noexcept override { info = version; }
};

// Hands out the same two objects on every call, so a test can set reply, error or version
// beforehand and read sent afterwards.
class ScriptedSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    ComPtr<VersionConnection> connection{new VersionConnection};
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { test::HandOut(sync.Get(), out); }
    void GetConnection(IConnection** out) noexcept override { test::HandOut(connection.Get(), out); }
};

std::string Read(const std::string& path) { return TempLog::Read(path); }

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The body of request 110: the folder name and the version numbers.
struct TRenewalBody {
    std::string folder;
    std::vector<int32_t> version;
};

// Reads tagged fields until the zero tag that ends the loop. Tag 1 is the folder; tag 2 comes once
// per version number, in order, so "3.1.15" arrives as three fields: 3, 1 and 15.
TRenewalBody ReadBody(const std::vector<uint8_t>& body) {
    TRenewalBody b;
    TMemoryTaggedReader reader(body.data(), body.size());
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 1) b.folder = reader.GetAnsi();
        if (tag == 2) b.version.push_back(reader.GetInt());
    }
    return b;
}

class Renewal : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = GetModulePath();
        session_ = ComPtr<ScriptedSession>(new ScriptedSession);
        session_->sync->reply = test::MakeArchive({{"ru.dic", "new words"}, {"version.no", "3.2"}});
        Write(install_ + "dictionaries/ru.dic", "old words");
        Write(install_ + "dictionaries/version.no", "3.1.15");
    }
    // Needed for the tests that install a failing rename; without it the failure would carry over
    // into the next test.
    void TearDown() override { SetUpdateFileSystem({}); }
    std::string Log() const { return Read(log_.LogFolder() + "Kiv.log"); }
    std::string Warn() const { return Read(log_.LogFolder() + "Kiv.warn"); }
    bool Renew() { return RenewFolder(session_.Get(), "dictionaries"); }
    // Nothing moved: the old folder in place, no backup of it.
    void ExpectUntouched() const {
        EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "old words");
        EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/Backup/dictionaries"));
    }

    TempLog log_;
    std::string install_;
    ComPtr<ScriptedSession> session_;
};

TEST_F(Renewal, VersionTextsGiveTheRequestsNumbers) {
    struct TCase {
        const char* name;
        const char* text;  // nullptr: no file
        std::vector<int32_t> version;
        const char* warning;
    };
    // Reading starts at the first digit and goes from full stop to full stop. A part that is no
    // number ends it: the parts before are kept and the bad one is logged, so "3.x.1" gives {3}
    // and "7." gives {7} with an empty part in the warning. 99999999999 does not fit into 32 bits,
    // whose largest value is 2147483647. Without a digit or a file the version is empty and there
    // is no warning.
    const std::vector<TCase> cases = {
        {"a plain version", "3.1.15", {3, 1, 15}, nullptr},
        {"text before the first digit", "  Version 3.1.15\r\n", {3, 1, 15}, nullptr},
        {"a part that is no number ends the reading", "3.x.1", {3}, "Cannot parse version string: x"},
        {"a trailing full stop", "7.", {7}, "Cannot parse version string: "},
        {"a number too large", "1.99999999999", {1}, "Cannot parse version string: 99999999999"},
        {"no digit at all", "none", {}, nullptr},
        {"no file", nullptr, {}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(install_ + "dictionaries/version.no");
        if (c.text) Write(install_ + "dictionaries/version.no", c.text);
        session_->sync->sent.clear();
        // With an empty reply GetContent returns nothing, which keeps this test to the request
        // alone. The request is sent even when there are no version numbers.
        session_->sync->reply.clear();
        TRenewal renewal;
        renewal.Init(session_.Get());
        renewal.SetFolder(" dictionaries ");
        EXPECT_EQ(renewal.Folder(), "dictionaries") << "trimmed";
        EXPECT_EQ(renewal.Version(), c.version);
        if (c.warning) {
            EXPECT_NE(Warn().find(c.warning), std::string::npos);
        }
        EXPECT_TRUE(renewal.GetContent().empty());
        ASSERT_EQ(session_->sync->sent.size(), 1u);
        const test::TSentRequest& sent = session_->sync->sent[0];
        EXPECT_EQ(sent.code, 110u);
        EXPECT_EQ(sent.nodeId, 0);
        EXPECT_EQ(sent.sessionId, 0);
        const TRenewalBody body = ReadBody(sent.body);
        EXPECT_EQ(body.folder, "dictionaries");
        EXPECT_EQ(body.version, c.version);
    }
}

TEST_F(Renewal, TheRequestIsMadeOnceUntilTheFolderChanges) {
    TRenewal renewal;
    renewal.Init(session_.Get());
    EXPECT_TRUE(renewal.GetContent().empty()) << "no folder, no request";
    EXPECT_TRUE(session_->sync->sent.empty());
    renewal.SetFolder("dictionaries");
    const std::vector<uint8_t> first = renewal.GetContent();
    EXPECT_EQ(first, session_->sync->reply);
    renewal.GetContent();
    renewal.SetFolder("dictionaries");
    renewal.GetContent();
    EXPECT_EQ(session_->sync->sent.size(), 1u) << "asked once; the same folder forgets nothing";
    renewal.SetFolder("other");
    // Setting another folder drops the numbers read for the old one, so they cannot go out with
    // the new name.
    EXPECT_TRUE(renewal.Version().empty());
    renewal.GetContent();
    EXPECT_EQ(session_->sync->sent.size(), 2u);

    session_->sync->error = "Обновление папки other: файл other.zip не найден";
    // The folder has to change here: the content for "other" was already asked for, so a further
    // GetContent would send no request and never meet the error.
    renewal.SetFolder("third");
    EXPECT_THROW(renewal.GetContent(), EInterfaceError);
}

TEST_F(Renewal, TheNewFolderTakesThePlaceAndTheOldOneIsKept) {
    EXPECT_TRUE(Renew());
    EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "new words");
    EXPECT_EQ(Read(install_ + "dictionaries/version.no"), "3.2");
    EXPECT_EQ(Read(install_ + "AutoUpdate/Backup/dictionaries/ru.dic"), "old words");
    EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/New/dictionaries"));

    // The next renewal empties the backup first; a folder that did not exist yet is simply made.
    session_->sync->reply = test::MakeArchive({{"a.txt", "a"}});
    EXPECT_TRUE(RenewFolder(session_.Get(), "templates"));
    EXPECT_EQ(Read(install_ + "templates/a.txt"), "a");
    EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/Backup/dictionaries"));
}

TEST_F(Renewal, EveryRefusalLeavesTheFolderAsItWas) {
    struct TCase {
        const char* name;
        std::function<void()> arrange;
        bool asks;  // whether the server is asked
    };
    // The asks value separates refusals known in advance from the empty reply, which can only be
    // seen after asking. The older server has 999 as its last number, which must not make up for
    // 83 in the third place.
    const std::vector<TCase> cases = {
        {"an empty reply", [this] { session_->sync->reply.clear(); }, true},
        {"a .noupdate marker in the installation", [this] { Write(install_ + ".noupdate", ""); }, false},
        {"a .noupdate folder in the renewed folder",
         [this] { fs::create_directories(install_ + "dictionaries/.noupdate"); }, false},
        {"an older server",
         [this] {
             session_->connection->version = {4, 12, 83, 999};
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        session_->sync->sent.clear();
        EXPECT_FALSE(Renew());
        EXPECT_EQ(session_->sync->sent.size(), c.asks ? 1u : 0u);
        ExpectUntouched();
        // Every obstacle is removed and the version and reply are set again, so the next case is
        // refused for its own reason.
        fs::remove_all(install_ + ".noupdate");
        fs::remove_all(install_ + "dictionaries/.noupdate");
        session_->connection->version = {4, 12, 84, 0};
        session_->sync->reply = test::MakeArchive({{"ru.dic", "new words"}});
    }
    TRenewal renewal;
    renewal.Init(session_.Get());
    // 11 in the second place decides before the 900 in the third is looked at. DoRenewal raises an
    // exception for an old server, where RenewFolder answered false above.
    session_->connection->version = {4, 11, 900, 0};
    try {
        renewal.DoRenewal("dictionaries");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Сервер не поддерживает расширенное обновление");
    }
    session_->connection->version = {4, 12, 84, 0};
    EXPECT_TRUE(renewal.DoRenewal("dictionaries"));
    EXPECT_EQ(Read(install_ + "dictionaries/ru.dic"), "new words");
}

TEST_F(Renewal, NamesThatLeaveTheInstallationAreRefused) {
    // The name must be a single folder name. "a/b" would stay inside the installation and is
    // refused all the same, as is the backslash, an ordinary character in Linux file names.
    for (const char* name : {"../outside", "a/b", ".", "..", "a\\b"}) {
        SCOPED_TRACE(name);
        session_->sync->sent.clear();
        EXPECT_FALSE(RenewFolder(session_.Get(), name));
        EXPECT_TRUE(session_->sync->sent.empty());
    }
    EXPECT_FALSE(RenewFolder(session_.Get(), "  ")) << "an empty name";
}

TEST_F(Renewal, AFailedInstallPutsTheOldFolderBack) {
    // The first move (into the backup) works, the second (into the installation) fails.
    const std::string install = install_;
    auto real = [](const std::string& from, const std::string& to) {
        return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    TUpdateFileSystem system;
    system.rename = [install, real](const std::string& from, const std::string& to) {
        // The source has to be tested as well as the target: putting the old folder back goes to
        // the same target, but from Backup. A check on the target alone would block that step too.
        if (to == install + "dictionaries" && from.find("/New/") != std::string::npos) return EIO;
        return real(from, to);
    };
    SetUpdateFileSystem(system);
    EXPECT_FALSE(Renew());
    ExpectUntouched();
    // EIO is 5, shown as 0x00005.
    EXPECT_NE(Warn().find("update client: the folder dictionaries was not renewed: its install failed (0x00005)"),
              std::string::npos);

    // A backup that fails leaves everything where it was.
    system.rename = [install, real](const std::string& from, const std::string& to) {
        // Here the very first move fails, that of the old folder into the backup, so there is
        // nothing to put back.
        return from == install + "dictionaries" ? EBUSY : real(from, to);
    };
    SetUpdateFileSystem(system);
    EXPECT_FALSE(Renew());
    ExpectUntouched();
}

TEST_F(Renewal, AnotherRenewalInProgressAnswersFalse) {
    fs::create_directories(install_ + "AutoUpdate");
    platform::UniqueFd held = platform::OpenFile((install_ + "AutoUpdate/renewal.lock").c_str(), O_RDWR | O_CREAT);
    ASSERT_TRUE(held);
    // An own open file description: flock conflicts with it as with another process's.
    ASSERT_EQ(flock(held.Get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Renew());
    ExpectUntouched();
    EXPECT_TRUE(session_->sync->sent.empty()) << "nothing asked while another renewal swaps";
    EXPECT_NE(Warn().find("is being renewed by another client"), std::string::npos);
    // The lock file stays on disk after the unlock, yet the renewal succeeds: what counts is the
    // lock held on the file, not that the file exists.
    flock(held.Get(), LOCK_UN);
    EXPECT_TRUE(Renew());
}

}  // namespace
}  // namespace kiv
