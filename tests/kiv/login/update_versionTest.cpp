// The self-update's decision and its lock: the client-version block read and rewritten (a table of
// blocks), the decision steps in order with their log lines, the archive's size and signature
// checks, and the update lock between processes (a second start ends, a killed holder frees it).
#include "kiv/login/update_version.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "../../support/NullSessionOperations.h"
#include "../../support/StateConnection.h"
#include "../NodeDoubles.h"
#include "LoginSettingsFixture.h"
#include "UpdateSigning.h"
#include "kiv/login/LoginConnect.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/update/UpdateFiles.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A block item by item, as the server writes it.
struct TBlock {
    // Items pile up here in the order of the calls, and each setter returns the block itself, so a
    // chained expression reads like the wire order and may repeat a tag.
    TMemoryTaggedWriter w;
    TBlock& Int(TBinTag tag, int32_t v) {
        w.PutInt(tag, v);
        return *this;
    }
    TBlock& Text(TBinTag tag, const std::string& v) {
        w.PutAnsi(tag, v);
        return *this;
    }
    // Text goes through PutAnsi and Compact through PutString. The two encodings are kept apart
    // because the reader may turn item 9 from the second into the first.
    TBlock& Compact(TBinTag tag, const std::string& v) {
        w.PutString(tag, v);
        return *this;
    }
    TBlock& Raw(TBinTag tag, const Bytes& v) {
        w.PutBytes(tag, v);
        return *this;
    }
    // The list is one item 7 whose bytes are themselves a tagged stream: tags 1, 2 and 3 repeat
    // for each version, with no count before them. The build number is not written, so a value
    // given for it is lost.
    TBlock& Bad(std::vector<TVersionInfo> versions) {
        TMemoryTaggedWriter nested;
        for (const TVersionInfo& v : versions) {
            nested.PutInt(1, v.major);
            nested.PutInt(2, v.minor);
            nested.PutInt(3, v.release);
        }
        w.PutBytes(7, nested.ToByteArray());
        return *this;
    }
    // Returns the bytes by value, so the result outlives the temporary TBlock that a chained
    // expression builds.
    Bytes Done() { return w.ToByteArray(); }
};

// Just a recognisable filler of 64 equal bytes, for tests that carry a signature through a block
// and never verify it.
const Bytes kSignature(64, 0x5a);

// Lists the tags in stream order, repeats included. A tag of 0 ends the loop, and the values are
// left unread, so NextTag has to step over them.
std::vector<TBinTag> TagsOf(const Bytes& block) {
    std::vector<TBinTag> tags;
    TMemoryTaggedReader r(block.data(), block.size());
    while (TBinTag t = r.NextTag()) tags.push_back(t);
    return tags;
}

// Feeds one block with every item from 1 to 11 except 6, which would end the reading, and with
// item 8 twice.
TEST(ReadVersionRec, ReadsEveryItemAndRewritesWhatTheRequestCarries) {
    Bytes block = TBlock()
                      .Int(1, 5)
                      .Int(2, 2)
                      .Int(3, 1300)
                      .Int(4, 4096)
                      .Text(5, "5.2\\kiv.zip")
                      .Bad({{5, 2, 1205, 0}, {5, 1, 7, 0}})
                      .Text(8, "/srv/a")
                      .Compact(9, "Исправлена печать")
                      .Raw(10, kSignature)
                      .Int(11, 1)
                      .Text(8, "/srv/b")
                      .Done();
    TVersionRec rec;
    Bytes rewrite;
    ASSERT_TRUE(ReadVersionRec(block, rec, &rewrite, nullptr));
    EXPECT_EQ(rec.info.major, 5);
    EXPECT_EQ(rec.info.minor, 2);
    EXPECT_EQ(rec.info.release, 1300);
    // No item of the block carries a build, so it stays 0.
    EXPECT_EQ(rec.info.build, 0);
    EXPECT_EQ(rec.fileSize, 4096);
    EXPECT_EQ(rec.signature, kSignature);
    ASSERT_EQ(rec.badVersionList.size(), 2u);
    EXPECT_EQ(rec.badVersionList[1].major, 5);
    EXPECT_EQ(rec.badVersionList[1].minor, 1);
    EXPECT_EQ(rec.badVersionList[1].release, 7);
    // Items 7 and 11 are missing from the rewrite, while the second 8 is still copied although it
    // follows the dropped 11. The order is that of the source block.
    EXPECT_EQ(TagsOf(rewrite), (std::vector<TBinTag>{1, 2, 3, 4, 5, 8, 9, 10, 8}));
    // The description stays the compact text it was (none was asked for).
    TMemoryTaggedReader r(rewrite.data(), rewrite.size());
    while (r.NextTag() != 9) {
    }
    EXPECT_EQ(r.GetString(), "Исправлена печать");
}

struct TRecCase {
    const char* name;
    Bytes block;
    TVersionTags tags;
    // Chooses whether a description string or nullptr is passed, which also decides how item 9 is
    // rewritten.
    bool withDescription;
    // The expected return value. It does not hang on the major number alone: a lone size or a lone
    // bad list answers true with major 0, while minor and release without a major answer false.
    bool answer;
    int32_t major;
    std::vector<TBinTag> rewritten;  // the tags of the rewrite
    std::string description;
};

class ReadVersionRecCases : public ::testing::TestWithParam<TRecCase> {};

// Runs one row of the table through ReadVersionRec and checks the answer, the major number, the
// rewrite and, where asked for, the description.
TEST_P(ReadVersionRecCases, AnswerRecordAndRewrite) {
    const TRecCase& c = GetParam();
    TVersionRec rec;
    rec.fileSize = 77;  // cleared by the reading
    // A value put in beforehand, so that a rewrite left untouched can be told from one that was
    // emptied.
    const Bytes sentinel{0xee};
    Bytes rewrite = sentinel;
    std::string description = "old";
    EXPECT_EQ(ReadVersionRec(c.block, rec, &rewrite, c.withDescription ? &description : nullptr, c.tags), c.answer);
    EXPECT_EQ(rec.info.major, c.major);
    // The case name steers the check: a row whose block holds item 6 must have a name starting
    // with "tag6", and its list of rewritten tags is then not looked at.
    if (std::string(c.name).rfind("tag6", 0) == 0) {
        EXPECT_EQ(rewrite, sentinel);  // item 6 skips the rewrite
    } else {
        EXPECT_EQ(TagsOf(rewrite), c.rewritten);
    }
    if (c.withDescription) {
        EXPECT_EQ(description, c.description);
    }
}

// Item 6 stops the reading where it stands. In "tag6first" the major 5 comes after it and is not
// seen, so 0 is expected; in "tag6after" it comes before and is kept. In "filtered" the set is 1,
// 2, 3 and 9: items 4, 5 and 8 pass all the same, 7 and 10 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadVersionRecCases,
    ::testing::Values(TRecCase{"empty", {}, {}, false, false, 0, {}, ""},
                      TRecCase{"noMajor", TBlock().Int(2, 2).Int(3, 9).Done(), {}, false, false, 0, {2, 3}, ""},
                      TRecCase{"sizeAlone", TBlock().Int(4, 10).Done(), {}, false, true, 0, {4}, ""},
                      TRecCase{"badListAlone", TBlock().Bad({{5, 2, 1, 0}}).Done(), {}, false, true, 0, {}, ""},
                      TRecCase{"tag6first", TBlock().Int(6, 0).Int(1, 5).Int(2, 3).Done(), {}, false, true, 0, {}, ""},
                      TRecCase{"tag6after", TBlock().Int(1, 5).Int(6, 0).Int(2, 3).Done(), {}, false, true, 5, {}, ""},
                      // Outside the set only 1 to 5 and 8 are copied; 9 asked for is rewritten as 8-bit text.
                      TRecCase{"filtered",
                               TBlock()
                                   .Int(1, 5)
                                   .Int(4, 10)
                                   .Text(5, "p")
                                   .Bad({{1, 1, 1, 0}})
                                   .Text(8, "/m")
                                   .Compact(9, "Новое")
                                   .Raw(10, kSignature)
                                   .Done(),
                               TVersionTags{1, 2, 3, 9},
                               true,
                               true,
                               5,
                               {1, 4, 5, 8, 9},
                               "Новое"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the first test: the same kind of item 9 goes in, but a description string is
// passed, so the rewrite holds it in the form GetAnsi reads while the caller gets the text itself.
TEST(ReadVersionRec, AnAskedDescriptionIsRewrittenAsEightBitText) {
    TVersionRec rec;
    Bytes rewrite;
    std::string description;
    ReadVersionRec(TBlock().Int(1, 5).Compact(9, "Печать").Done(), rec, &rewrite, &description);
    TMemoryTaggedReader r(rewrite.data(), rewrite.size());
    ASSERT_EQ(r.NextTag(), 1u);
    ASSERT_EQ(r.NextTag(), 9u);
    EXPECT_EQ(r.GetAnsi(), StringToAnsi("Печать"));
    EXPECT_EQ(description, "Печать");
}

// The short form of the reading, giving just the offered version and its text. An empty block
// answers false, and nullptr is accepted for the description.
TEST(ReadNewVersionInfo, GivesTheOfferAndItsDescription) {
    TVersionInfo info;
    std::string description;
    EXPECT_TRUE(ReadNewVersionInfo(TBlock().Int(1, 5).Int(2, 3).Int(3, 7).Compact(9, "Да").Done(), info, &description));
    // Comparing the three numbers as vectors makes a failure print them together.
    EXPECT_EQ((std::vector<int32_t>{info.major, info.minor, info.release}), (std::vector<int32_t>{5, 3, 7}));
    EXPECT_EQ(description, "Да");
    EXPECT_FALSE(ReadNewVersionInfo({}, info, nullptr));
}

// A connection that serves a block set by the test. The counter lets a test tell a refusal made
// before the server was asked from one based on the block.
class BlockConnection : public kivtest::TStateConnection {
public:
    Bytes block;
    int asked = 0;
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override {
        ++asked;
        bytes = block;
    }
};

// Fixture for the decision: Decide puts a block into the connection, runs IsClientUpdateNeeded and
// leaves the resulting block in decided_ for the test to look at.
class UpdateDecision : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        LoginSettingsFixture::SetUp();
        // The closing slash matters, since file and folder names are appended to this string
        // directly.
        install_ = log_.Dir() + "bin/";
    }
    void TearDown() override {
        // The replaced file-system lookup would outlive the test, so it is reset here too, for a
        // test that stops before its own reset.
        SetUpdateFileSystem({});
        LoginSettingsFixture::TearDown();
    }
    bool Decide(Bytes block) {
        connection_.block = std::move(block);
        // Emptied before each call, so bytes left by an earlier decision cannot pass for the
        // result of this one.
        decided_.clear();
        return IsClientUpdateNeeded(&connection_, decided_, install_);
    }
    BlockConnection connection_;
    Bytes decided_;
    std::string install_;
};

struct TDecisionCase {
    const char* name;
    Bytes block;
    bool update;
    const char* line;  // the INFO line; nil: none of the decision's lines
};

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class UpdateDecisionCases : public UpdateDecision, public ::testing::WithParamInterface<TDecisionCase> {};

// A row without a line demands that the shared prefix is absent from the log altogether, so a
// silent refusal really has to be silent.
TEST_P(UpdateDecisionCases, AnswersAndLogs) {
    const TDecisionCase& c = GetParam();
    EXPECT_EQ(Decide(c.block), c.update);
    const std::string log = LogText();
    if (c.line)
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("update client: "), std::string::npos) << log;
}

// The rows are measured against a running version of 5.2.1205. If that version is on the bad list,
// even the older 5.1.7 is taken; a list naming 5.2.1204 changes nothing. 5.1.9999 counts as older
// because the minor number weighs before the release. With item 6 first no major is read, so the
// server counts as having no updates.
INSTANTIATE_TEST_SUITE_P(
    Blocks, UpdateDecisionCases,
    ::testing::Values(
        TDecisionCase{
            "empty", {}, false, "update client: server does not contain updates, the update will not be executed"},
        TDecisionCase{"noMajor", TBlock().Int(2, 2).Int(3, 1300).Done(), false,
                      "update client: server does not contain updates, the update will not be executed"},
        TDecisionCase{"ownBadOfferOlder", TBlock().Int(1, 5).Int(2, 1).Int(3, 7).Bad({{5, 2, 1205, 0}}).Done(), true,
                      "update client: the version 5.2.1205 is marked bad, update will be made"},
        TDecisionCase{"sameRelease", TBlock().Int(1, 5).Int(2, 2).Int(3, 1205).Bad({{5, 2, 1204, 0}}).Done(), false,
                      nullptr},
        TDecisionCase{"newer", TBlock().Int(1, 5).Int(2, 2).Int(3, 1300).Done(), true,
                      "update client: new version 5.2.1300 is available, update will be made"},
        TDecisionCase{"older", TBlock().Int(1, 5).Int(2, 1).Int(3, 9999).Done(), false, nullptr},
        TDecisionCase{"tag6first", TBlock().Int(6, 0).Int(1, 9).Done(), false,
                      "update client: server does not contain updates, the update will not be executed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The decision hands on the rewritten block, not the received one: item 7 has served its purpose
// by then and is left out.
TEST_F(UpdateDecision, TheBlockKeepsTheRequestItemsInOrderAndNoBadList) {
    ASSERT_TRUE(Decide(TBlock()
                           .Int(1, 5)
                           .Int(2, 2)
                           .Int(3, 1300)
                           .Int(4, 100)
                           .Text(5, "kiv.zip")
                           .Bad({{5, 1, 1, 0}})
                           .Text(8, "/srv/m")
                           .Compact(9, "Новое")
                           .Raw(10, kSignature)
                           .Done()));
    EXPECT_EQ(TagsOf(decided_), (std::vector<TBinTag>{1, 2, 3, 4, 5, 8, 9, 10}));
}

// Item 6 comes after the version, so 1300 is still seen and the update goes ahead. As the reading
// skips the rewrite in that case, decided_ holds the received bytes, with item 6 and the size
// behind it.
TEST_F(UpdateDecision, ABlockEndedEarlyIsLeftAsTheServerSentIt) {
    const Bytes block = TBlock().Int(1, 5).Int(2, 2).Int(3, 1300).Int(6, 0).Int(4, 3).Done();
    EXPECT_TRUE(Decide(block));
    EXPECT_EQ(decided_, block);
}

TEST_F(UpdateDecision, ASpoiltBlockOffersNothing) {
    Bytes block = TBlock().Int(1, 5).Int(2, 2).Done();
    // Cutting two bytes leaves the last number incomplete. The reading fails, and the decision
    // turns that into a log line and a plain false instead of letting an exception out.
    block.resize(block.size() - 2);
    EXPECT_FALSE(Decide(block));
    EXPECT_NE(LogText().find("update client: the client-version block cannot be read"), std::string::npos);
}

// Goes through three reasons to refuse, one at a time, each with a block that would otherwise lead
// to an update.
TEST_F(UpdateDecision, RefusalsComeBeforeTheBlockIsAsked) {
    const Bytes newer = TBlock().Int(1, 5).Int(2, 2).Int(3, 1300).Done();
    application.auto_update.int_val = 0;
    EXPECT_FALSE(Decide(newer));
    EXPECT_NE(LogText().find("update client: auto update client is disabled, the update will not be executed"),
              std::string::npos);
    // Auto update has to be on again from here, or the refusals below would come from the setting
    // and not from the folder.
    Arguments({});
    // The temporary stream is closed at the end of the statement, so the marker file exists before
    // the decision looks for it.
    std::ofstream(install_ + ".noupdate") << "";
    EXPECT_FALSE(Decide(newer));
    EXPECT_NE(LogText().find("update client: folder \"" + install_ +
                             "\"  is not suitable for client updates, the update will not be executed"),
              std::string::npos);
    fs::remove(install_ + ".noupdate");
    // Replacing the lookup makes the folder appear to lie on a network file system without
    // mounting one.
    TUpdateFileSystem remote;
    remote.fileSystemType = [](const std::string&) -> int64_t { return 0x6969; };  // NFS
    SetUpdateFileSystem(remote);
    EXPECT_FALSE(Decide(newer));
    SetUpdateFileSystem({});
    // One count covers the three refusals. The last call then shows that the same block does lead
    // to an update, so it was not the block that was refused.
    EXPECT_EQ(connection_.asked, 0);
    EXPECT_TRUE(Decide(newer));
    EXPECT_EQ(connection_.asked, 1);
}

// One child holds the running-client mark while a second one, the death test, makes its decision.
TEST_F(UpdateDecision, AnotherRunningClientSuppressesTheUpdate) {
    const Bytes newer = TBlock().Int(1, 5).Int(2, 2).Int(3, 1300).Done();
    // The running-client mark lasts for the process: both clients live in children of the test.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child writes its byte after making the mark and then sleeps. The read in the parent
    // blocks until that byte arrives, so the second client cannot start too early.
    const pid_t first = fork();
    if (first == 0) {
        CreateClientMutex();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // The fast style forks from this very point, so the child inherits the fixture and the block.
    // The threadsafe style would run the test again from its start in a new process.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child's variables are lost to the parent, so the exit code carries the outcome: 7 if the
    // update was refused and the server was not asked, 1 otherwise.
    EXPECT_EXIT(
        {
            CreateClientMutex();
            std::exit(Decide(newer) || connection_.asked != 0 ? 1 : 7);
        },
        ::testing::ExitedWithCode(7), "");
    // The first child never ends by itself, so it is killed and then waited for, which leaves no
    // zombie behind.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // The line was logged in the child, whose memory the parent does not share, so it is found
    // through the log itself.
    EXPECT_NE(LogText().find("update client: running another client, the update will not be executed"),
              std::string::npos);
}

// A session whose executors are all the same recording object, so each request sent through it
// ends up in one list the test can read.
class TRecordingSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // Made together with the session, so the test can set the error before UpdateClient asks for
    // an executor.
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { test::HandOut(sync.Get(), out); }
};

// Follows a decided block into the request. Items 7 and 11 go into the decision but must not reach
// the server, and an empty item 8 is added at the end.
TEST_F(UpdateDecision, TheRequestCarriesTheDecidedBlockAndAnEmptyMirrorItem) {
    ASSERT_TRUE(Decide(TBlock().Int(1, 5).Int(2, 2).Int(3, 1300).Int(4, 7).Bad({{5, 1, 1, 0}}).Int(11, 3).Done()));
    ComPtr<TRecordingSession> session(new TRecordingSession);
    // The reported error stops UpdateClient right after its request, so the test needs no archive
    // and can look at what a failed update leaves behind.
    session->sync->error = "Сервер занят";
    TUpdateClientSeams seams;
    seams.installFolder = install_;
    EXPECT_THROW(UpdateClient(session.Get(), decided_, platform::SecretString("p"), true, seams), Exception);
    ASSERT_EQ(session->sync->sent.size(), 1u);
    const test::TSentRequest& sent = session->sync->sent[0];
    EXPECT_EQ(sent.code, 69u);
    EXPECT_EQ(sent.nodeId, 0);
    EXPECT_EQ(sent.sessionId, -1);
    // Comparing the whole body fixes the encoding and the order of the items, which a list of tags
    // would not.
    const Bytes golden{0x01, 0x04, 0x05, 0x00, 0x00, 0x00, 0x02, 0x04, 0x02, 0x00, 0x00, 0x00, 0x03,
                       0x04, 0x14, 0x05, 0x00, 0x00, 0x04, 0x04, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(sent.body, golden);
    // The folders were made, nothing was moved, and the lock is free again.
    EXPECT_TRUE(fs::is_directory(install_ + "AutoUpdate/New/5-2-1300"));
    EXPECT_TRUE(fs::is_directory(install_ + "AutoUpdate/Backup"));
    // Getting the lock shows that UpdateClient let go of it on its way out through the exception.
    EXPECT_TRUE(AcquireUpdateMutex(install_));
    ReleaseUpdateMutex();
    EXPECT_NE(LogText().find("update client error: Сервер занят"), std::string::npos);
}

// Makes a key pair for each test and puts the public half into the installation folder, where
// CheckUpdateArchive looks for it. The base SetUp must run first, as install_ lies in the log
// folder.
class UpdateArchiveCheck : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        LoginSettingsFixture::SetUp();
        install_ = log_.Dir() + "bin/";
        key_.WritePublicKey(install_ + "update-key.pem");
    }
    std::string install_;
    test::TUpdateSigningKey key_;
};

TEST_F(UpdateArchiveCheck, OnlyTheAnnouncedSizeAndAValidSignaturePass) {
    // Seven bytes that only begin like a zip. The check goes by size and signature and does not
    // open the archive.
    const Bytes archive{'P', 'K', 3, 4, 1, 2, 3};
    TVersionRec rec;
    rec.fileSize = static_cast<int32_t>(archive.size());
    const Bytes good = key_.Sign(archive);
    EXPECT_NO_THROW(CheckUpdateArchive(archive, rec, good, install_));
    rec.fileSize = 0;  // not announced: any size
    EXPECT_NO_THROW(CheckUpdateArchive(archive, rec, good, install_));

    Bytes flipped = good;
    // A single changed bit is enough to spoil the signature, and below likewise the archive, whose
    // length stays the same.
    flipped[10] ^= 1;
    Bytes other = archive;
    other.back() ^= 1;
    // Each row breaks one thing. The first announces 8 bytes for an archive of 7 with a good
    // signature; the others announce 0, which turns the size check off, so the signature alone
    // must refuse them.
    struct {
        const char* name;
        Bytes archive, signature;
        int32_t size;
    } refused[] = {{"wrong size", archive, good, 8},
                   {"no signature", archive, {}, 0},
                   {"bad signature", archive, flipped, 0},
                   {"other archive", other, good, 0}};
    for (const auto& r : refused) {
        rec.fileSize = r.size;
        EXPECT_THROW(CheckUpdateArchive(r.archive, rec, r.signature, install_), Exception) << r.name;
    }
    EXPECT_NE(LogText().find("update client: signature check failed"), std::string::npos);
    // Without the installation's key nothing passes.
    fs::remove(install_ + "update-key.pem");
    EXPECT_THROW(CheckUpdateArchive(archive, rec, good, install_), Exception);
}

// A redirect is known by the mark PutSignature writes at its start, and its item 10 then wins over
// the signature of the version block. Bytes starting with PK are an archive, so the block's
// signature stays in force.
TEST(RedirectSignature, ARedirectCarriesItsOwnElseTheBlocks) {
    // Different fill values show which of the two signatures came back.
    const Bytes fromBlock(64, 1), fromRedirect(64, 2);
    TMemoryTaggedWriter redirect;
    redirect.PutSignature();
    redirect.PutAnsi(5, "kiv.zip");
    redirect.PutBytes(10, fromRedirect);
    EXPECT_EQ(RedirectSignature(redirect.ToByteArray(), fromBlock), fromRedirect);
    EXPECT_EQ(RedirectSignature({'P', 'K', 3, 4}, fromBlock), fromBlock);
}

// The lock is held against other processes, so the fixture supplies a child as the competing
// holder.
class UpdateLock : public test::LoginSettingsFixture {
protected:
    void SetUp() override {
        LoginSettingsFixture::SetUp();
        install_ = log_.Dir() + "bin/";
    }
    // A child that holds the lock until it is killed.
    pid_t Holder() {
        // The child reports through the pipe whether it got the lock, so Holder returns after the
        // attempt has been made and not merely after the fork.
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            // Taken after the fork, so the lock belongs to the child and not to the test process.
            char c = AcquireUpdateMutex(install_) ? 1 : 0;
            (void)!write(ready[1], &c, 1);
            pause();
            _exit(0);
        }
        // Starts at 0, so a failed read counts as a lock not held and the caller gets -1, which
        // the tests catch with their check for a positive pid.
        char c = 0;
        const bool held = read(ready[0], &c, 1) == 1 && c == 1;
        close(ready[0]);
        close(ready[1]);
        return held ? pid : -1;
    }
    // SIGKILL gives the child no chance to release anything, so the lock can be freed only by the
    // system. Waiting for the child makes sure it is gone before the lock is tried again.
    static void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::string install_;
};

// Taking and releasing the lock first shows that it was free, so the later refusal is due to the
// child.
TEST_F(UpdateLock, OneHolderAtATimeAndAKilledHolderFreesIt) {
    ASSERT_TRUE(AcquireUpdateMutex(install_));
    ReleaseUpdateMutex();
    const pid_t holder = Holder();
    ASSERT_GT(holder, 0);
    EXPECT_FALSE(AcquireUpdateMutex(install_));
    // Another installation has a lock of its own.
    EXPECT_TRUE(AcquireUpdateMutex(install_ + "other/"));
    ReleaseUpdateMutex();
    Kill(holder);
    EXPECT_TRUE(AcquireUpdateMutex(install_));
    ReleaseUpdateMutex();
}

// Two spellings of a path that differ in case share one lock file, while a different folder gets
// its own. The file lies in the runtime folder, not in the installation.
TEST_F(UpdateLock, TheLockIsNamedByTheUpperCasePath) {
    EXPECT_EQ(UpdateLockFile("/opt/Kiv/"), UpdateLockFile("/OPT/KIV/"));
    EXPECT_NE(UpdateLockFile("/opt/kiv/"), UpdateLockFile("/opt/kiv2/"));
    // rfind with start position 0 can match at the beginning alone, so this is a test for a
    // prefix.
    EXPECT_EQ(UpdateLockFile("/opt/kiv/").rfind(RuntimeFolder() + "/", 0), 0u);
}

TEST_F(UpdateLock, ASecondStartDuringAnUpdateLogsAndEnds) {
    const pid_t holder = Holder();
    ASSERT_GT(holder, 0);
    GTEST_FLAG_SET(death_test_style, "fast");
    // The second start ends with code 0, an ordinary exit and not a failure. It runs in a
    // death-test child because CheckFolderNotUpdating ends the process.
    EXPECT_EXIT(CheckFolderNotUpdating(install_), ::testing::ExitedWithCode(0), "");
    Kill(holder);
    EXPECT_NE(LogText().find("Попытка запуска клиента во время его обновления."), std::string::npos);
    // Free again: the check passes and leaves the lock free.
    CheckFolderNotUpdating(install_);
    // The check must not keep the lock it tried, or a later update would find it taken.
    EXPECT_TRUE(AcquireUpdateMutex(install_));
    ReleaseUpdateMutex();
}

}  // namespace
}  // namespace kiv
