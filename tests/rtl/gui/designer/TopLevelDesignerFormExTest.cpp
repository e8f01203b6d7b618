// Designers with content on a virtual clock: change counting, the local copy's timing, its file,
// loading from it, saving with the content's stamp.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "../../../QtTestApp.h"
#include "../../tools/TempLog.h"
#include "../../../support/ChildProcesses.h"
#include "../../TreeDouble.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "../support/DesignerContent.h"

namespace kiv {
namespace {

constexpr double kNode = 1001;
constexpr const char* kCrashFolder = "KIV_DESIGNER_CRASH_FOLDER";
constexpr double kDay = 46000.5;  // 2025-12-09 12:00

// Node records and the contents of the kernel's storage, read as the metabase module reads them.
class TContentTree : public test::TTreeDouble {
public:
    // The storage is held by reference, so whatever a test changes in it, such as a stamp or an
    // erased node, is seen by the next OpenNode without any refresh.
    explicit TContentTree(test::TContentStorage& storage) : storage_(storage) {}
    std::map<double, TKivNodeInfo> nodes;
    int opens = 0, unlocks = 0;

    void UnlockAsync(double, double) override { ++unlocks; }
    // Content times handed out only to a read that asks for tmOnlyFresh. An ordinary read keeps
    // the time in nodes, so a test can tell which kind of read produced a date.
    std::map<double, double> freshTimes;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info = it->second;
        if (InSet(options, tmOnlyFresh) && freshTimes.count(id)) info.NodeTime.contentModification = freshTimes[id];
        return true;
    }
    // A node absent from the storage throws even when nodes still has its record. This lets a test
    // make the content unreachable while the node itself remains known.
    void OpenNode(double id, int64_t& stamp, std::vector<uint8_t>& content) override {
        ++opens;
        auto it = storage_.nodes.find(id);
        if (it == storage_.nodes.end()) throw DetailedException("Узел не найден");
        stamp = it->second.stamp;
        content = it->second.bytes;
    }

private:
    test::TContentStorage& storage_;
};

class DesignerContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        RegisterFormResource(TTopLevelNodeDesignerFormEx::staticMetaObject,
                             [](TTopLevelForm* form) { form->SetCaption("Конструктор"); });
    }
    // Runs before each test and wires the doubles together: the global kernel first, then the tree
    // as its metabase component, then one node known to the tree, the storage and the assistant
    // under the same id.
    void SetUp() override {
        QuorvelKernel = kernel;
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        TKivNodeInfo info;
        info.NodeID = kNode;
        info.Text = "Заказы";
        info.NodeTime.contentModification = kDay;
        tree->nodes[kNode] = info;
        storage().nodes[kNode] = {test::TextsContent({"первый", "второй"}), 40};
        // One day later than the time in the tree, so that a base date of kDay + 1 after a save
        // can only have come from the assistant.
        assistant().times[kNode] = kDay + 1;
    }
    // The designer goes first, while the global kernel is still set, because closing it still has
    // work to do: it deletes the local copy and drops the savepoint listener.
    void TearDown() override {
        designer.reset();
        QuorvelKernel = nullptr;
    }
    test::TContentStorage& storage() { return *kernel->session->storage; }
    test::TAutosaveDouble& assistant() { return *kernel->assistant; }

    // A locked node designer with its content loaded.
    TTextsDesigner* Open(double record = 0) {
        designer = std::make_unique<TTextsDesigner>(nullptr, TTopLevelNodeDesignerForm::TDescriptor{kNode, record, 0});
        designer->SetNodeLocked();
        if (record == 0) designer->LoadNode();
        return designer.get();
    }
    // Each virtual second is one clock step followed by one timer call, so Tick(10) gives the
    // designer ten chances to act and takes no real time.
    void Tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.now += 1000;
            designer->WMTimer();
        }
    }
    // Counts the content writes made for local copies, which carry Silent; an ordinary save is not
    // counted. A write that fails counts as well, since the options are recorded for the attempt.
    int Copies() const {
        int n = 0;
        for (auto o : designer->savedWith) n += InSet(o, TTopLevelNodeDesignerFormEx::TSavingOption::Silent);
        return n;
    }

    test::TempLog log;
    test::TDesignerClock clock;
    // The order of these members matters. The tree's initializer dereferences the kernel, so the
    // kernel must come before it, and the designer is last so that it is destroyed before
    // everything it uses.
    ComPtr<test::TDesignerKernel> kernel{new test::TDesignerKernel};
    ComPtr<TContentTree> tree{new TContentTree(*kernel->session->storage)};
    std::unique_ptr<TTextsDesigner> designer;
};

TEST_F(DesignerContent, ChangeNumbersCountModuloTwoToThe32) {
    TTextsDesigner* d = Open();
    EXPECT_EQ(d->texts, (std::vector<std::string>{"первый", "второй"}));
    EXPECT_TRUE(d->Loaded());
    EXPECT_TRUE(d->TimerStarted());
    EXPECT_FALSE(d->IsModified());
    EXPECT_FALSE(d->NeedStoreLocalCopy());
    EXPECT_EQ(d->ContentStamp(), 40);
    EXPECT_EQ(d->Base().Date, kDay);
    EXPECT_EQ(d->Base().Size, storage().nodes[kNode].bytes.size());

    // The change number is the designer's own counter plus advChanges, modulo 2^32. Here it is 0 +
    // 0xFFFFFFFF, and ResetChangeNo takes that as the unmodified state. The next IncModified makes
    // it 1 + 0xFFFFFFFF = 0, which differs from the reset number and so still means modified.
    d->advChanges = 0xFFFFFFFFu;
    EXPECT_TRUE(d->IsModified());
    d->ResetChangeNo();
    EXPECT_FALSE(d->IsModified());
    d->IncModified();
    EXPECT_EQ(d->GetModChangeNo(), 0u) << "the sum wraps";
    EXPECT_TRUE(d->IsModified());
    EXPECT_FALSE(d->NeedStoreLocalCopy()) << "0 is also the number of the last copy: none yet";
    d->IncModified();
    EXPECT_TRUE(d->NeedStoreLocalCopy());
    // The own counter stands at 2 after the two increments above, so three more with advChanges at
    // 0 give 5.
    d->advChanges = 0;
    d->IncModified();
    d->IncModified();
    d->IncModified();
    EXPECT_EQ(d->GetModChangeNo(), 5u);
}

// Scripts: c a change, a / u a change / its undo in the descendant's counter, tN N idle seconds,
// s save, m a savepoint.
TEST_F(DesignerContent, TheLocalCopyFollowsTheFirstChangeTheTimerSawByTenSeconds) {
    // The wait starts at the timer call that first sees the change, not at the change itself. With
    // a start of 5000, the first tick at 6000 notices it, the tenth at 15000 is only 9 s later,
    // and the eleventh at 16000 makes the copy. Hence t10 leaves a change pending and t11 does
    // not.
    const struct {
        const char* name;
        // The clock's first value in milliseconds. From 0xFFFFF000 the change is seen at
        // 0xFFFFF3E8 and the eleventh tick reads 6904 after the wrap; the difference modulo 2^32
        // is still 10000, so the copy is due as usual.
        uint32_t start;
        const char* script;
        int copies;
        bool copyAtEnd;
        bool modifiedAtEnd;
        bool pendingAtEnd;  // a change not yet in a copy
    } cases[] = {
        {"ten seconds after the change seen is not yet", 5000, "c t10", 0, false, true, true},
        {"one change then idle: one copy", 5000, "c t11 t20", 1, true, true, false},
        {"two changes 5 s apart: the first one counts", 5000, "c t5 c t6", 1, true, true, false},
        {"a change after the copy waits again", 5000, "c t11 c t10", 1, true, true, true},
        {"a change after the copy is copied too", 5000, "c t11 c t11", 2, true, true, false},
        {"undone before 10 s: nothing is pending", 5000, "a t5 u t10", 0, false, false, false},
        {"undone and changed again counts afresh", 5000, "a t5 u t1 a t10", 0, false, true, true},
        {"across the wrap of the 32-bit tick", 0xFFFFF000u, "c t11", 1, true, true, false},
        {"save deletes the copy", 5000, "c t11 s", 1, false, false, false},
        {"a savepoint copies at once", 5000, "c m m", 1, true, true, false},
        {"a savepoint with nothing new does nothing", 5000, "m c t11 m", 1, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets the clock anew before opening, so the ticks of the previous case do not
        // shift its timing.
        clock.now = c.start;
        TTextsDesigner* d = Open();
        std::istringstream in(c.script);
        std::string step;
        while (in >> step) {
            switch (step[0]) {
                case 'c': d->Add("x" + std::to_string(d->texts.size())); break;
                // Only the descendant's counter moves here, so the matching undo brings the change
                // number back to its old value. A change made by Add cannot be taken back this
                // way.
                case 'a': ++d->advChanges; break;
                case 'u': --d->advChanges; break;
                case 't': Tick(std::stoi(step.substr(1))); break;
                case 's': d->Save(); break;
                case 'm': kernel->MakeSavepoint(); break;
            }
        }
        EXPECT_EQ(Copies(), c.copies);
        EXPECT_EQ(assistant().CopyExists(kNode), c.copyAtEnd);
        EXPECT_EQ(d->IsModified(), c.modifiedAtEnd);
        EXPECT_EQ(d->NeedStoreLocalCopy(), c.pendingAtEnd);
        // In the case with a save the copy is already gone by now; in the others this close is
        // what removes it.
        designer.reset();
        EXPECT_FALSE(assistant().CopyExists(kNode)) << "closing without saving deletes the copy";
        EXPECT_TRUE(kernel->listeners.empty()) << "the savepoint listener goes with the designer";
        // The save case replaced the content and moved the stamp, so both are put back for the
        // next case.
        storage().nodes[kNode] = {test::TextsContent({"первый", "второй"}), 40};
    }
}

TEST_F(DesignerContent, TheCopyFileIsPrivateAndHoldsTheFourItems) {
    // Contents of 240 and 241 bytes: a text item with its 2-byte header.
    const struct {
        // With the 2-byte item header the contents are 240 (0xF0) and 241 (0xF1) bytes. The first
        // still fits the short form, tag and one length byte; the second needs the long form:
        // 0xFF, the tag, then four length bytes, lowest first.
        size_t textLength;
        std::string contentHeader;
    } cases[] = {{238, std::string("\x04\xF0", 2)}, {239, std::string("\xFF\x04\xF1\x00\x00\x00", 6)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textLength);
        TTextsDesigner* d = Open();
        d->texts.clear();
        d->Add(std::string(c.textLength, 'q'));
        // Called directly, so the copy is written at once without waiting for the timer.
        d->TrySaveLocalCopy();
        std::string expected;
        // Tag 1, length 8, then the base date as a double. The explicit count of 10 is needed
        // because the literal contains zero bytes, at which a plain string conversion would stop.
        expected += std::string("\x01\x08\x00\x00\x00\x00\x10\x76\xE6\x40", 10);  // 46000.5
        expected += "\x02\x04";
        // The second item holds the size of the content stored on the server, the base of the
        // edit, and not the size of the edited content that follows in the copy.
        const uint32_t size = static_cast<uint32_t>(storage().nodes[kNode].bytes.size());
        expected.append(reinterpret_cast<const char*>(&size), 4);
        expected += std::string("\x03\x04\x99\x4D\x0B\x20", 6);  // CRC-32 of "4.12.90"
        expected += c.contentHeader;
        // The content itself: one text item with tag 5, a length byte and the text. Lengths 238
        // and 239 both fit in one byte, so only the outer header differs between the two cases.
        expected += std::string(1, '\x05') + static_cast<char>(c.textLength) + std::string(c.textLength, 'q');
        const std::vector<uint8_t> file = assistant().CopyBytes(kNode);
        EXPECT_EQ(std::string(file.begin(), file.end()), expected);

        struct stat st {};
        // lstat examines the entry itself, so the mode checked is not that of some link's target.
        ASSERT_EQ(::lstat(assistant().PathOf(kNode).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(assistant().PathOf(kNode) + ".tmp")));
        designer.reset();
    }
}

TEST_F(DesignerContent, OpeningOffersTheCopyAndKeepsTheServersConflictCheck) {
    // A copy that the timer wrote, left as a crash leaves it.
    Open()->Add("несохранённое");
    designer->TrySaveLocalCopy();
    // The bytes are taken before the close and written back after it, because an orderly close
    // deletes the copy and a crash would not.
    const std::vector<uint8_t> copy = assistant().CopyBytes(kNode);
    designer.reset();
    assistant().WriteCopy(kNode, copy);
    // Another session saved meanwhile.
    storage().nodes[kNode].stamp = 41;

    TTextsDesigner* d = Open();
    ASSERT_EQ(assistant().questions.size(), 1u);
    EXPECT_EQ(assistant().questions[0].storedTime, kDay);
    // Real dates on this scale are above 40000, so the value cannot be the virtual clock's or an
    // unset zero.
    EXPECT_GT(assistant().questions[0].fileTime, 40000) << "the file's own time";
    EXPECT_EQ(assistant().questions[0].node, kNode);
    EXPECT_EQ(d->texts, (std::vector<std::string>{"первый", "второй", "несохранённое"}));
    EXPECT_TRUE(d->IsModified());
    EXPECT_FALSE(d->NeedStoreLocalCopy()) << "its copy is already written";
    EXPECT_TRUE(d->Loaded());
    EXPECT_TRUE(d->TimerStarted());
    // The content came from the copy but the stamp from the storage, where it is 41 by now. A save
    // compares this stamp, which is why the next change to 42 is detected.
    EXPECT_EQ(d->ContentStamp(), 41) << "the node's current stamp is read";
    EXPECT_EQ(d->Base().Date, kDay);

    // A later write by another session is refused, not overwritten.
    storage().nodes[kNode].stamp = 42;
    try {
        d->Save();
        ADD_FAILURE() << "the stale save went through";
    } catch (const EInterfaceError& e) {
        EXPECT_NE(std::string(e.what()).find("Содержимое узла изменено другим пользователем"), std::string::npos);
    }
    EXPECT_TRUE(d->IsModified());
    EXPECT_TRUE(assistant().CopyExists(kNode)) << "the copy stays while the work is unsaved";

    // With the stamp back at the one the designer read, the same save is accepted and moves it
    // from 41 to 42.
    storage().nodes[kNode].stamp = 41;
    d->Save();
    EXPECT_FALSE(d->IsModified());
    EXPECT_EQ(d->ContentStamp(), 42);
    EXPECT_EQ(storage().nodes[kNode].bytes, test::TextsContent({"первый", "второй", "несохранённое"}));
    EXPECT_EQ(d->Base().Date, kDay + 1) << "the new content time from the assistant";
    EXPECT_FALSE(assistant().CopyExists(kNode));
}

TEST_F(DesignerContent, CopiesWithoutATimeOrContentOrThatAreDamaged) {
    // Builds a copy file from items in the given order, so that cases can leave items out, add
    // unknown tags or give a value the wrong length.
    auto file = [](std::initializer_list<std::pair<TBinTag, std::vector<uint8_t>>> items) {
        TMemoryTaggedWriter w;
        for (const auto& [tag, bytes] : items) w.PutBytes(tag, bytes);
        return w.ToByteArray();
    };
    const std::vector<uint8_t> content = test::TextsContent({"из копии"});
    // A 300-byte item has the 6-byte long header, so after the cut to 100 bytes its header still
    // announces 300 while only 94 follow.
    std::vector<uint8_t> truncated = file({{4, std::vector<uint8_t>(300, 5)}});
    truncated.resize(100);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool answer;
        int questions;
        // Compared only in cases where a question is expected; elsewhere the value has no effect.
        double storedTime;
        std::vector<std::string> texts;
    } cases[] = {
        {"no time: 0 is the stored time", file({{2, {1, 0, 0, 0}}, {4, content}}), true, 1, 0, {"из копии"}},
        {"unknown items are skipped",
         file({{9, {7}}, {1, {0, 0, 0, 0, 0x10, 0x76, 0xE6, 0x40}}, {4, content}}),
         true,
         1,
         kDay,
         {"из копии"}},
        {"no content: no question", file({{1, std::vector<uint8_t>(8, 0)}}), true, 0, 0, {"первый", "второй"}},
        {"declined: the server's content", file({{4, content}}), false, 1, 0, {"первый", "второй"}},
        {"a cut item: the server's content", truncated, true, 0, 0, {"первый", "второй"}},
        {"a time of the wrong size: the server's content",
         file({{1, {1, 2}}, {4, content}}),
         true,
         0,
         0,
         {"первый", "второй"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assistant().questions.clear();
        // One answer is prepared per case and replaces whatever an earlier case left unused, as
        // the cases without a question do.
        assistant().answers = {c.answer};
        assistant().WriteCopy(kNode, c.bytes);
        TTextsDesigner* d = Open();
        EXPECT_EQ(static_cast<int>(assistant().questions.size()), c.questions);
        if (c.questions == 1) {
            EXPECT_EQ(assistant().questions[0].storedTime, c.storedTime);
        }
        EXPECT_EQ(d->texts, c.texts);
        // Only the copy's content has a single text, so the size tells which source was loaded.
        // Work taken from a copy counts as modified; the server's content does not.
        EXPECT_EQ(d->IsModified(), c.texts.size() == 1);
        designer.reset();
    }
}

// The link's target is a well-formed copy with content. If the link were followed, the designer
// would ask its question, so the absence of questions shows that it was not.
TEST_F(DesignerContent, ALinkInPlaceOfTheCopyIsNotFollowed) {
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.path().toStdString() + "/secret";
    {
        // The inner scope closes the file, which flushes it, before the designer is opened.
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<uint8_t> bytes = [] {
            TMemoryTaggedWriter w;
            w.PutBytes(4, test::TextsContent({"чужое"}));
            return w.ToByteArray();
        }();
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    std::string folder, name;
    // The two results are not used. The call is made for its effect, because the link below can be
    // created only in a folder that exists.
    assistant().CreateAutosaveFilePath(folder, name, kNode);
    ASSERT_EQ(::symlink(target.c_str(), assistant().PathOf(kNode).c_str()), 0);
    TTextsDesigner* d = Open();
    EXPECT_TRUE(assistant().questions.empty());
    EXPECT_EQ(d->texts, (std::vector<std::string>{"первый", "второй"}));
    EXPECT_NE(test::TempLog::Read(log.LogFolder() + "Kiv.warn").find("cannot be read"), std::string::npos);

    // Writing replaces the link itself and leaves its target alone.
    d->Add("новое");
    d->TrySaveLocalCopy();
    struct stat st {};
    ASSERT_EQ(::lstat(assistant().PathOf(kNode).c_str(), &st), 0);
    // lstat does not follow links, so a regular file here means that the link itself was replaced.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    QFile t(QString::fromStdString(target));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll().indexOf("новое"), -1);
}

TEST_F(DesignerContent, ACopyThatDoesNotLoadIsKeptForLater) {
    const struct {
        const char* name;
        bool contentRefused, serverUnreachable;
    } cases[] = {{"the content does not load", true, false}, {"the server's stamp cannot be read", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryTaggedWriter w;
        w.PutBytes(4, test::TextsContent({"битое"}));
        assistant().WriteCopy(kNode, w.ToByteArray());
        // Only the storage loses the node; the tree still has its record. The failure therefore
        // comes when OpenNode is asked for the stamp, after the node has been found.
        if (c.serverUnreachable) storage().nodes.erase(kNode);
        // Built by hand and not through Open, because the exception from LoadNode has to be caught
        // by the check below.
        designer = std::make_unique<TTextsDesigner>(nullptr, TTopLevelNodeDesignerForm::TDescriptor{kNode, 0, 0});
        if (c.contentRefused) designer->refuse = "битое";
        EXPECT_THROW(designer->LoadNode(), DetailedException);
        EXPECT_FALSE(designer->Loaded());
        designer.reset();
        // Closing deletes the copy of a designer that has loaded, but here Loaded() is false and
        // the copy survives the close, so a later opening can offer it again.
        EXPECT_TRUE(assistant().CopyExists(kNode)) << "the unsaved work is not deleted";
        storage().nodes[kNode] = {test::TextsContent({"первый", "второй"}), 40};
    }
}

TEST_F(DesignerContent, AFailedWriteStopsFurtherCopiesWithOneWarning) {
    const struct {
        const char* name;
        bool folderFails;
        // With 1, only the first write fails and a second would succeed. A missing copy at the end
        // thus proves that no second attempt was made.
        int writesToFail;
    } cases[] = {{"the folder cannot be made", true, 0}, {"the content cannot be written", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives a single case, so it is removed to let the count of warnings below
        // cover this case alone.
        std::remove((log.LogFolder() + "Kiv.warn").c_str());
        assistant().folderFails = c.folderFails;
        TTextsDesigner* d = Open();
        d->writesToFail = c.writesToFail;
        d->Add("x");
        // Ten ticks stop one short of the copy. The eleventh is made by hand, since it is the one
        // that throws.
        Tick(10);
        clock.now += 1000;
        EXPECT_THROW(d->WMTimer(), DetailedException) << "the error passes on";
        EXPECT_TRUE(d->LocalCopiesStopped());
        d->Add("y");
        Tick(30);
        kernel->MakeSavepoint();
        // A folder failure comes before any content is written, giving 0. A content failure leaves
        // its one recorded attempt, giving 1. The later change, 30 more ticks and the savepoint
        // must add nothing.
        EXPECT_EQ(Copies(), c.writesToFail) << "no further copy is tried";
        EXPECT_FALSE(assistant().CopyExists(kNode));
        const std::string warn = test::TempLog::Read(log.LogFolder() + "Kiv.warn");
        const std::string line = "TTopLevelNodeDesignerFormEx.SaveLocalCopy(1001) failed";
        ASSERT_NE(warn.find(line), std::string::npos) << warn;
        // Searches again from just past the first match, so a repeated warning would be found.
        EXPECT_EQ(warn.find(line, warn.find(line) + 1), std::string::npos) << "one warning";
        EXPECT_TRUE(d->IsModified()) << "the work itself is kept";
        designer.reset();
        assistant().folderFails = false;
    }
}

TEST_F(DesignerContent, ANestedCopyIsRefusedWithTheStack) {
    class TNesting : public TTextsDesigner {
    public:
        using TTextsDesigner::TTextsDesigner;
        int nested = 0;
        void SaveContent(TTaggedWriter& Writer, TSavingOptions Options) override {
            // Only the first call starts a nested copy. If the nested one were not refused, its
            // own SaveContent would skip this branch, so the test would fail on the count below
            // instead of recursing without end.
            if (nested++ == 0) TrySaveLocalCopy();
            TTextsDesigner::SaveContent(Writer, Options);
        }
    };
    auto* d = new TNesting(nullptr, {kNode, 0, 0});
    designer.reset(d);
    d->LoadNode();
    d->Add("x");
    d->TrySaveLocalCopy();
    // The nested attempt would have recorded a second silent write. The outer copy is completed in
    // spite of the refusal.
    EXPECT_EQ(Copies(), 1);
    EXPECT_TRUE(assistant().CopyExists(kNode));
    EXPECT_NE(test::TempLog::Read(log.LogFolder() + "Kiv.warn").find("Nested TrySaveLocalCopy()"), std::string::npos);
}

TEST_F(DesignerContent, SavingNeedsTheLockAndRecordFieldDesignersKeepNoCopies) {
    designer = std::make_unique<TTextsDesigner>(nullptr, TTopLevelNodeDesignerForm::TDescriptor{kNode, 0, 0});
    designer->LoadNode();
    designer->Add("x");
    EXPECT_THROW(designer->Save(), EAssertionFailed) << "not locked";
    // The lock is checked before anything reaches the storage.
    EXPECT_TRUE(storage().writeStamps.empty());
    designer.reset();
    // Closing the loaded designer above is itself recorded as a deletion, so the list is emptied
    // to show only what the field designer does.
    assistant().deleted.clear();

    TTextsDesigner* field = Open(77);
    EXPECT_THROW(field->LoadNode(), EAssertionFailed);
    EXPECT_THROW(field->Save(), EAssertionFailed);
    field->Add("x");
    kernel->MakeSavepoint();
    field->WMTimer();
    EXPECT_FALSE(field->Loaded());
    EXPECT_TRUE(field->savedWith.empty());
    designer.reset();
    EXPECT_TRUE(assistant().deleted.empty()) << "no assistant, no copy to delete";
    EXPECT_FALSE(assistant().CopyExists(kNode));
}

TEST_F(DesignerContent, WithoutAnAssistantNoCopiesAndTheSaveReadsTheNewTime) {
    // Must be set before the designer is opened, so that it never gets an assistant.
    kernel->withoutAssistant = true;
    // Differs from both the tree's ordinary time, kDay, and the assistant's, kDay + 1. Finding it
    // in the base after the save shows that the node was read again with tmOnlyFresh.
    tree->freshTimes[kNode] = kDay + 2;
    TTextsDesigner* d = Open();
    d->Add("x");
    // Well beyond the 11 ticks after which a designer with an assistant would have written a copy.
    Tick(30);
    kernel->MakeSavepoint();
    EXPECT_EQ(Copies(), 0);
    d->Save();
    EXPECT_FALSE(d->IsModified());
    EXPECT_EQ(d->Base().Date, kDay + 2);
    designer.reset();
    EXPECT_TRUE(assistant().deleted.empty());
}

TEST_F(DesignerContent, TheTimerKeepsTheLockActionCurrent) {
    designer = std::make_unique<TTextsDesigner>(nullptr, TTopLevelNodeDesignerForm::TDescriptor{kNode, 0, 0});
    ASSERT_NE(designer->ActionLock(), nullptr);
    EXPECT_EQ(designer->ActionLock()->parent(), designer.get());
    // Disabled on purpose, so that the enabled state seen next can only be the timer's work.
    designer->ActionLock()->setEnabled(false);
    designer->WMTimer();
    EXPECT_TRUE(designer->ActionLock()->isEnabled()) << "read-only: the lock can be taken";
    designer->SetNodeLocked();
    designer->WMTimer();
    EXPECT_FALSE(designer->ActionLock()->isEnabled());
}

// The crashing client's side: skipped unless the test below started this program as that client.
// It makes a change, lets the timer write the copy, says so and waits to be killed.
TEST_F(DesignerContent, CrashingClient) {
    const char* folder = std::getenv(kCrashFolder);
    if (!folder) GTEST_SKIP() << "runs only as the client that the crash test kills";
    // The parent chooses the folder, because it must find the copy there after this process is
    // gone. It is set before opening, as the designer looks for a copy at that point.
    assistant().base = folder;
    TTextsDesigner* d = Open();
    d->Add("до сбоя");
    Tick(11);
    ASSERT_TRUE(assistant().CopyExists(kNode));
    std::printf("copy written\n");
    // Standard output is a pipe here and so is buffered in full. Without the flush the parent
    // would not see the line and would wait until its timeout.
    std::fflush(stdout);
    // Blocks on input so that the designer stays open and its copy is not deleted. If the parent
    // ends early, its end of the pipe closes, getline fails and the client does not linger.
    for (std::string line; std::getline(std::cin, line);) {
    }
}

TEST_F(DesignerContent, AKilledClientLeavesACopyTheNextOpeningOffers) {
    char self[4096] = {};
    // readlink does not terminate the string. One byte less than the zeroed buffer is offered, so
    // the last byte always remains as the terminator.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    platform::UniqueFd in[2], out[2];
    ASSERT_TRUE(platform::OpenPipe(in) && platform::OpenPipe(out));
    const std::string folder = assistant().root.path().toStdString() + "/crash";
    // Set before the start so that the client inherits it, and removed before the result is
    // asserted, so that a failed start does not leave it set for later tests in this process.
    setenv(kCrashFolder, folder.c_str(), 1);
    platform::ChildProcess client;
    const bool started =
        client.Start(self, {self, "--gtest_filter=DesignerContent.CrashingClient"}, "", in[0].Get(), out[1].Get());
    unsetenv(kCrashFolder);
    ASSERT_TRUE(started);
    // The parent drops its copies of the client's pipe ends. If it kept out[1], a client that died
    // early would never show as end of file and the wait would last for the whole timeout. in[1]
    // stays open, which keeps the client waiting.
    in[0].Reset();
    out[1].Reset();
    std::string output;
    // The message may arrive in pieces or after the test framework's own output, so everything is
    // collected and searched. Each wait is limited to 60 s, and a read of 0 means the client ended
    // without writing its copy.
    while (output.find("copy written\n") == std::string::npos) {
        pollfd p{out[0].Get(), POLLIN, 0};
        ASSERT_GT(platform::Poll(&p, 1, 60000), 0) << "the client did not write its copy: " << output;
        char buffer[4096];
        const ssize_t n = platform::ReadSome(out[0].Get(), buffer, sizeof buffer);
        ASSERT_GT(n, 0) << output;
        output.append(buffer, static_cast<size_t>(n));
    }
    // The kill gives the client no chance to run its destructors, so the copy stays as after a
    // real crash.
    client.Kill();
    EXPECT_TRUE(WIFSIGNALED(client.Status()) && WTERMSIG(client.Status()) == SIGKILL);
    EXPECT_EQ(kivtest::ChildProcesses(), std::vector<pid_t>{}) << "the client is reaped";

    // Only now is this process pointed at the client's folder, and the opening that follows finds
    // the copy there.
    assistant().base = folder;
    TTextsDesigner* d = Open();
    ASSERT_EQ(assistant().questions.size(), 1u) << "the copy is offered";
    EXPECT_EQ(assistant().questions[0].storedTime, kDay);
    EXPECT_EQ(d->texts, (std::vector<std::string>{"первый", "второй", "до сбоя"}));
    EXPECT_TRUE(d->IsModified());
}

}  // namespace
}  // namespace kiv
