// The dump thread: what a pass writes for the keys held and in which order, nothing without a
// session, the request file with its names, mode and list, the dumps asked for by the two
// signals, an exception that ends the thread alone, and the memory watch that logs once per
// scarce spell.
#include "kiv/kernel/GuiStackLog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "../../rtl/tools/TempLog.h"
#include "../../support/NullSessionOperations.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The request inspector's snapshot: three lists of records, and the bytes and texts by request.
class TScriptedInspector final : public TImplements<TInterfacedObject, IRequestInspector> {
public:
    // The index is the state a record comes back with: 0 for created, 1 for executed, 2 for ready.
    // The getters stamp it on the copy they hand out, so whatever state a test puts in a record
    // here is overwritten.
    std::vector<TRequestInspecting> lists[3];
    // Keyed by requestNo, not by position in a list. A number without an entry makes the matching
    // getter answer false.
    std::map<int32_t, std::vector<uint8_t>> params;
    std::map<int32_t, std::string> messages, notes;

    int32_t GetCreatedCount() noexcept override { return static_cast<int32_t>(lists[0].size()); }
    // The index is not checked, here or in the two getters below, so a caller must stay under the
    // count of the same list.
    void GetCreated(int32_t i, TRequestInspecting& r) noexcept override {
        r = lists[0][static_cast<size_t>(i)];
        r.state = 0;  // the list it came from, as the session reports it
    }
    int32_t GetExecutedCount() noexcept override { return static_cast<int32_t>(lists[1].size()); }
    void GetExecuted(int32_t i, TRequestInspecting& r) noexcept override {
        r = lists[1][static_cast<size_t>(i)];
        r.state = 1;  // the list it came from, as the session reports it
    }
    int32_t GetReadyCount() noexcept override { return static_cast<int32_t>(lists[2].size()); }
    void GetReady(int32_t i, TRequestInspecting& r) noexcept override {
        r = lists[2][static_cast<size_t>(i)];
        r.state = 2;  // the list it came from, as the session reports it
    }
    bool GetParams(int32_t no, std::vector<uint8_t>& bytes) noexcept override { return Find(params, no, bytes); }
    // No request has extra parameters here, and the output vector stays as the caller passed it.
    bool GetExtraParams(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetMessage(int32_t no, std::string& text) noexcept override { return Find(messages, no, text); }
    bool GetNote(int32_t no, std::string& text) noexcept override { return Find(notes, no, text); }

private:
    // Shared by the byte and the text getters. When the number is absent the value is left
    // untouched, so a caller must go by the result and not by an empty value.
    template <class M, class V>
    static bool Find(const M& map, int32_t no, V& value) {
        const auto it = map.find(no);
        if (it == map.end()) return false;
        value = it->second;
        return true;
    }
};

// Overrides just the three debug texts and the inspector, and inherits the rest from the null
// session. The three texts are distinct, so a test can tell from the log which call filled which
// section.
class TDiagnosedSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // Tests fill the lists and maps through this pointer before they ask for a dump.
    ComPtr<TScriptedInspector> inspector{new TScriptedInspector};
    void GetConnectionDebugInfo(std::string& text) noexcept override { text = "main op 12"; }
    void GetRequestsDebugInfo(std::string& text) noexcept override { text = "3 requests"; }
    void GetDatamodelsDebugInfo(std::string& text) noexcept override { text = "2 datamodels"; }
    void GetRequestInspector(IRequestInspector** out) noexcept override {
        *out = inspector.Get();
        // The pointer goes out with a reference of its own, which the receiver releases. Without
        // it that release would use up the reference held by the member, and a second dump of the
        // same session would meet a destroyed inspector.
        inspector->AddRef();
    }
};

// The system's available memory, in per cent of its total.
std::atomic<int64_t> gAvailablePercent{50};
// The total is 100 MiB, so one per cent is one MiB and the percentage only needs shifting: 3 gives
// 3 MiB available of 102400k. The percentage is atomic because a test changes it while the dump
// thread is running.
TSystemMemoryState SystemMemory() {
    TSystemMemoryState s;
    s.total = 100 << 20;
    s.available = gAvailablePercent.load() << 20;
    return s;
}

// Fills just the fields the dump's rules depend on. The state is left out because the inspector
// sets it from the list that holds the record.
TRequestInspecting Record(int32_t no, int32_t id, double owner, double node, int32_t flags) {
    TRequestInspecting r;
    r.requestNo = no;
    r.id = id;
    r.owner = owner;
    r.nodeId = node;
    r.flags = flags;
    return r;
}

// The request files of the dump, in the log's folder, read back as the request inspector reads them.
class RequestFiles : public ::testing::Test {
protected:
    // Request files go to the log's folder when a call names no other, so this one setting sends
    // both the log and the .rql files to the temporary folder.
    void SetUp() override { SetLogFileName(log_.Dir() + "client.log"); }
    // The name is cleared while log_ still exists, so later log lines do not go to the folder of a
    // finished test.
    void TearDown() override { SetLogFileName({}); }
    std::string Log() const { return test::TempLog::Read(log_.Dir() + "client.log"); }
    std::vector<std::string> RqlFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(log_.Dir()))
            if (entry.path().extension() == ".rql") names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order. After sorting, the plain name comes before its
        // numbered sibling, because '.' sorts below '_'.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The requests of a file, in its order.
    std::vector<TInspecting> Requests(const std::string& name) {
        TRequestInspectorModel model(nullptr);
        model.LoadFromFile(log_.Dir() + name);
        std::vector<TInspecting> out;
        // The records are copied because the model, which owns them, ends with this function.
        for (size_t i = 0; i < model.ready.Count(); ++i) out.push_back(*model.ready.GetInspecting(i));
        return out;
    }

    test::TempLog log_;
    // Each field has a single digit or a short value somewhere, so the expected name proves the
    // zero padding: 9:05:07 and 42 ms become 090507042.
    const TLogTime now_{2026, 12, 19, 9, 5, 7, 42};
};

TEST_F(RequestFiles, TwoDumpsInOneMillisecondWriteTwoPrivateFiles) {
    auto session = ComPtr<TDiagnosedSession>(new TDiagnosedSession);
    DumpRequestsToRql(session.Get(), now_);
    // The same time gives the same base name. The first file already holds it, so the second takes
    // the suffix _1 and leaves the first as it was.
    DumpRequestsToRql(session.Get(), now_);
    EXPECT_EQ(RqlFiles(), (std::vector<std::string>{"hng-20261219-090507042.rql", "hng-20261219-090507042_1.rql"}));
    for (const std::string& name : RqlFiles()) {
        struct stat st {};
        ASSERT_EQ(stat((log_.Dir() + name).c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries, leaving read and write for
        // the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        TZipReader zip(log_.Dir() + name);
        EXPECT_EQ(zip.EntryCount(), 2) << "a finished archive of the requests and the readme";
        EXPECT_GE(zip.IndexOfEntry(".data"), 0);
        EXPECT_NE(Log().find("RQL file: " + log_.Dir() + name), std::string::npos) << name;
    }
    DumpRequestsToRql(nullptr, now_);
    EXPECT_EQ(RqlFiles().size(), 2u) << "no session, no file";
}

TEST_F(RequestFiles, TheFileHoldsTheThreeListsWithTheFixUpAndTheTextsTheRefreshReads) {
    auto session = ComPtr<TDiagnosedSession>(new TDiagnosedSession);
    TScriptedInspector& in = *session->inspector;
    // Record 1 has id 112 and no owner, so its node 55 moves to the owner and the node becomes 0.
    // Record 2 has the same id but owner 9, and stays as it is.
    in.lists[0] = {Record(1, 112, 0, 55, 0), Record(2, 112, 9, 56, 4)};
    // Owner 0 again, but id 7: the fix-up belongs to id 112, so node 57 stays where it is.
    in.lists[1] = {Record(3, 7, 0, 57, 4)};
    // Record 4 shows that the fix-up also applies to finished requests. Flags 0x11 bring its
    // error, 0x20 brings the note of record 5, and record 6 with no flags gets neither.
    in.lists[2] = {Record(4, 112, 0, 58, 0x11), Record(5, 8, 1, 2, 0x20), Record(6, 8, 1, 2, 0)};
    // Every request has bytes, a message and a note on offer. An empty field in the file therefore
    // means the dump did not take it, not that there was nothing to take.
    for (int32_t no = 1; no <= 6; ++no) {
        in.params[no] = {static_cast<uint8_t>(no)};
        in.messages[no] = "\xd1\xee\xee\xe1\xf9\xe5\xed\xe8\xe5";  // "Сообщение" in code page 1251
        in.notes[no] = "note";
    }
    DumpRequestsToRql(session.Get(), now_);
    ASSERT_EQ(RqlFiles().size(), 1u);
    const std::vector<TInspecting> list = Requests(RqlFiles()[0]);
    struct Expect {
        int32_t no;
        double owner, node;
        std::vector<uint8_t> params;
        std::string error, note;
    };
    // Unfinished requests always have their error asked; finished ones only by their flags.
    const std::vector<Expect> expect = {
        {1, 55, 0, {}, "Сообщение", ""}, {2, 9, 56, {2}, "Сообщение", ""}, {3, 0, 57, {3}, "Сообщение", ""},
        {4, 58, 0, {}, "Сообщение", ""}, {5, 1, 2, {}, "", "note"},          {6, 1, 2, {}, "", ""},
    };
    // Fatal on a mismatch, since the loop below indexes the list by the expected count.
    ASSERT_EQ(list.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].data.requestNo, expect[i].no) << "the lists in order";
        // The lists hold two, one and three records, so positions 0 and 1 are state 0, position 2
        // is state 1 and positions 3 to 5 are state 2.
        EXPECT_EQ(list[i].data.state, static_cast<int32_t>(i < 2 ? 0 : i < 3 ? 1 : 2)) << "the list it came from";
        EXPECT_EQ(list[i].data.owner, expect[i].owner);
        EXPECT_EQ(list[i].data.nodeId, expect[i].node);
        EXPECT_EQ(list[i].params, expect[i].params) << "parameter bytes only with flag 4";
        EXPECT_EQ(list[i].error, expect[i].error) << "converted from code page 1251";
        EXPECT_EQ(list[i].note, expect[i].note);
    }
}

TEST_F(RequestFiles, NoFileWithoutAFreeNameOrAWritableFolderAndAFailedWriterLogged) {
    auto session = ComPtr<TDiagnosedSession>(new TDiagnosedSession);
    const std::string base = log_.Dir() + "hng-20261219-090507042";
    std::ofstream(base + ".rql") << "";
    // With the plain name this takes 101 names, the base and _1 to _100, after which the dump
    // gives up without writing.
    for (int n = 1; n <= 100; ++n) std::ofstream(base + "_" + std::to_string(n) + ".rql") << "";
    DumpRequestsToRql(session.Get(), now_);
    EXPECT_EQ(Log().find("RQL file: "), std::string::npos) << "every name taken";
    EXPECT_EQ(test::Count(Log(), "ERROR"), 0u) << "names that exist are passed over in silence";

    // A regular file stands where the folder should be, so creating anything below it fails
    // whatever rights the test runs with. Removing write permission would not stop a privileged
    // user.
    std::ofstream(log_.Dir() + "plain") << "";
    DumpRequestsToRql(session.Get(), now_, log_.Dir() + "plain/");
    EXPECT_EQ(Log().find("RQL file: "), std::string::npos) << "a folder that cannot be written";
    EXPECT_EQ(test::Count(Log(), "cannot create the request file"), 1u) << "logged once, not for every name";

    // A server label whose context is no tagged stream fails the reading of the snapshot.
    TRequestInspecting label = Record(1, 9002, 0, 0, 4);
    label.state = 2;
    session->inspector->lists[2] = {label};
    session->inspector->params[1] = {0x01, 0x08, 0xff, 0xff};
    // One second later, because every name for the earlier time is still taken and the dump would
    // end before it read the snapshot.
    DumpRequestsToRql(session.Get(), {2026, 12, 19, 9, 5, 8, 0});
    EXPECT_NE(Log().find("TaggedReaderException"), std::string::npos) << Log();
    EXPECT_NE(Log().find("RQL file: " + log_.Dir() + "hng-20261219-090508000.rql"), std::string::npos)
        << "the dump goes on and names its file";
}

// Runs a real dump thread with a pass every millisecond, reading its keys from the flags below
// instead of from a keyboard. Tests change a flag, let whole passes go by and then judge the log.
class GuiStackLog : public RequestFiles {
protected:
    void SetUp() override {
        // The log name and the memory source are set before the thread exists, so its first pass
        // already uses both.
        RequestFiles::SetUp();
        SetSystemMemoryStateSource(&SystemMemory);
        thread_ = std::make_unique<TGuiStackLogThread>(
            [this] {
                // Thrown on the dump thread, from inside the key query of a pass, so it tests what
                // the thread does with an exception of its own.
                if (throwKeys_) throw std::runtime_error("no keyboard");
                TDumpKeys k;
                k.ctrlAltShift = held_.load();
                k.m = m_.load();
                k.d = d_.load();
                return k;
            },
            1ms);
        thread_->clock = [] { return TLogTime{2026, 12, 19, 9, 5, 7, 42}; };
    }
    void TearDown() override {
        // The thread goes first: its key query captures this fixture, and its passes use the
        // memory source and the log name that the next lines take away.
        thread_.reset();
        SetSystemMemoryStateSource(nullptr);
        // The percentage is a global, so a scarce value left here would carry over to the next
        // test.
        gAvailablePercent = 50;
        RequestFiles::TearDown();
    }
    // The log after two whole passes more: one of them began after the last change.
    std::string LogAfterPasses() {
        const uint64_t now = thread_->Passes();
        // The time limit turns a stalled thread into a failed expectation instead of a test that
        // hangs.
        EXPECT_TRUE(thread_->WaitForPass(now + 2, 10s));
        return Log();
    }

    // The log once the held keys' dumps have paused: while the keys are held a new dump is always
    // under way, so they are let go for two whole passes and the last dump in the log is whole.
    std::string LogOfWholeDumps() {
        // The exchange yields the earlier value, which is put back below, so a test that never
        // held the keys does not find them held afterwards.
        const bool held = held_.exchange(false);
        std::string log = LogAfterPasses();
        held_ = held;
        return log;
    }

    // Written by the test and read by the dump thread, hence atomic. They are declared before
    // thread_, so they are destroyed after it.
    std::atomic<bool> held_{false}, m_{false}, d_{false}, throwKeys_{false};
    std::unique_ptr<TGuiStackLogThread> thread_;
};

// The sections of the last dump in the log, in order.
std::vector<std::string> LastDump(const std::string& log) {
    // The position of the last header. A log without a dump gives npos, nothing is collected and
    // the answer is an empty list.
    const size_t from = log.rfind("+++++++ gui call stack +++++++");
    std::vector<std::pair<size_t, std::string>> found;
    // The plus signs keep two of the heads apart from the debug texts, which contain the same
    // words, as in "3 requests".
    for (const char* head : {"gui call stack", "mtd dump", "+++++++ requests", "RQL file: ", "+++++++ datamodels"}) {
        const size_t at = log.find(head, from);
        if (from != std::string::npos && at != std::string::npos) found.emplace_back(at, head);
    }
    // Sorted by position in the log, so the result shows the order in which the sections were
    // written and not the order of the search above.
    std::sort(found.begin(), found.end());
    std::vector<std::string> heads;
    for (const auto& [at, head] : found) heads.push_back(head);
    return heads;
}

TEST_F(GuiStackLog, TheKeysHeldChooseTheDumpsAndNoSessionWritesNothing) {
    held_ = true;
    std::string log = LogAfterPasses();
    EXPECT_EQ(log.find("gui call stack"), std::string::npos) << "no session yet";
    EXPECT_TRUE(RqlFiles().empty());
    const uint64_t passes = thread_->Passes();
    EXPECT_TRUE(thread_->WaitForPass(passes + 2, 10s)) << "the rhythm goes on without a session";

    thread_->SetSession(ComPtr<IKivoraSession>(new TDiagnosedSession));
    // The result is dropped on purpose. These passes make sure that a dump has begun with the
    // session in place before the next call lets the keys go.
    LogAfterPasses();
    log = LogOfWholeDumps();
    EXPECT_NE(log.find("+++++++ gui call stack +++++++\r\nmain op 12"), std::string::npos);
    EXPECT_NE(log.find("+++++++ requests +++++++\r\n3 requests"), std::string::npos);
    EXPECT_EQ(LastDump(log), (std::vector<std::string>{"gui call stack", "+++++++ requests", "RQL file: "}))
        << "neither M nor D held";

    // The two flags change one after the other, so a pass in between may see M without D. The
    // passes below put such a dump behind the one that is checked.
    m_ = true;
    d_ = true;
    LogAfterPasses();
    log = LogOfWholeDumps();
    EXPECT_EQ(LastDump(log), (std::vector<std::string>{"gui call stack", "mtd dump", "+++++++ requests",
                                                       "RQL file: ", "+++++++ datamodels"}));
    EXPECT_NE(log.find("++++++++++ mtd dump ++++++++++\r\n"), std::string::npos);
    EXPECT_NE(log.find("+++++++ datamodels +++++++\r\n2 datamodels"), std::string::npos);

    thread_->SetSession(nullptr);
    held_ = false;
    EXPECT_FALSE(thread_->Session());
}

TEST_F(GuiStackLog, ADumpAskedForWithoutTheKeys) {
    thread_->SetSession(ComPtr<IKivoraSession>(new TDiagnosedSession));
    // The first argument is the mtd dump and the second the datamodels, as the sections expected
    // below show. The keys stay up throughout, so this request is the sole cause of a dump.
    thread_->RequestDump(false, true);
    std::string log = LogAfterPasses();
    // A second round of passes gives a request that was not used up the chance to show itself as a
    // second dump.
    log = LogAfterPasses();
    EXPECT_EQ(LastDump(log),
              (std::vector<std::string>{"gui call stack", "+++++++ requests", "RQL file: ", "+++++++ datamodels"}));
    EXPECT_EQ(test::Count(log, "gui call stack"), 1u) << "one dump for one request";
}

TEST_F(GuiStackLog, AnExceptionEndsTheThreadAlone) {
    throwKeys_ = true;
    // The thread ends on its own time, so this polls for at most 1000 waits of 10 ms, about ten
    // seconds, and stops as soon as the thread no longer runs.
    for (int i = 0; i < 1000 && thread_->Running(); ++i) thread_->WaitForPass(thread_->Passes(), 10ms);
    EXPECT_FALSE(thread_->Running());
    EXPECT_NE(Log().find("no keyboard"), std::string::npos);
    EXPECT_NE(Log().find("TGuiStackLogThread ended"), std::string::npos);
    const uint64_t passes = thread_->Passes();
    EXPECT_FALSE(thread_->WaitForPass(passes, 20ms)) << "no pass after the end";
}

TEST_F(GuiStackLog, ScarceMemoryIsLoggedOncePerSpell) {
    // Counts over the whole log, so the figures add up across spells: 1 after the first and 2
    // after the second.
    auto count = [](const std::string& log) { return test::Count(log, "memory usage: "); };
    gAvailablePercent = 3;
    LogAfterPasses();
    std::string log = LogAfterPasses();
    EXPECT_EQ(count(log), 1u) << "several scarce passes log once";
    EXPECT_NE(log.find("available: 3% of 102400k"), std::string::npos) << "the report says which";
    gAvailablePercent = 40;
    // At least one pass has to see the 40 per cent. If the value went straight from 3 to 2, the
    // thread would see one unbroken spell and log nothing new.
    LogAfterPasses();
    gAvailablePercent = 2;
    LogAfterPasses();
    log = LogAfterPasses();
    EXPECT_EQ(count(log), 2u) << "again after it went away and came back";
}

TEST(DumpKeys, TheApplicationsKeysUntilTheFocusGoes) {
    constexpr uint32_t all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    NoteDumpKeys(all, Qt::Key_M, true);
    TDumpKeys keys = ApplicationDumpKeys();
    EXPECT_TRUE(keys.ctrlAltShift && keys.m && !keys.d);
    // On a release the modifiers passed are those still down, here Ctrl and Shift. One missing
    // modifier is enough to end the combination.
    NoteDumpKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Alt, false);
    EXPECT_FALSE(ApplicationDumpKeys().ctrlAltShift) << "Alt let go";
    NoteDumpKeys(all, Qt::Key_D, true);
    EXPECT_TRUE(ApplicationDumpKeys().d);
    // Once the focus is elsewhere the key releases go there too, so the remembered keys must be
    // dropped or they would count as held from then on.
    ForgetDumpKeys();
    keys = ApplicationDumpKeys();
    EXPECT_FALSE(keys.ctrlAltShift || keys.m || keys.d) << "the focus went elsewhere";
}

// The process's thread and its two signals.
class DumpSignals : public RequestFiles {
protected:
    void SetUp() override {
        RequestFiles::SetUp();
        StartGuiStackLogThread();
        // Fatal, because the lines below dereference the thread.
        ASSERT_TRUE(GuiStackLogThread());
        GuiStackLogThread()->rqlFolder = log_.Dir();
        // Set after the folder. Without a session nothing is dumped, so no dump can start before
        // the files have the temporary folder to go to.
        SetGuiStackLogSession(ComPtr<IKivoraSession>(new TDiagnosedSession));
    }
    void TearDown() override {
        // Stopped before the log name is cleared, since the thread writes to that log.
        StopGuiStackLogThread();
        RequestFiles::TearDown();
    }
    // Sends the signal and answers the sections of the dump it asked for.
    std::vector<std::string> DumpBy(const std::function<void()>& send) {
        // Both counts are taken before the signal is sent, because the dump may be finished by the
        // time send returns.
        const size_t dumps = test::Count(Log(), "gui call stack");
        const uint64_t before = GuiStackLogThread()->Dumps();
        send();
        // The dump comes at once, not with the next two-second pass; well within the wait.
        for (int i = 0; i < 1000 && GuiStackLogThread()->Dumps() == before; ++i)
            GuiStackLogThread()->WaitForPass(GuiStackLogThread()->Passes(), 10ms);
        EXPECT_EQ(GuiStackLogThread()->Dumps(), before + 1);
        const std::string log = Log();
        EXPECT_EQ(test::Count(log, "gui call stack"), dumps + 1) << "one dump";
        return LastDump(log);
    }
};

TEST_F(DumpSignals, UserSignalsAskForDumps) {
    const std::vector<std::string> plain = {"gui call stack", "+++++++ requests", "RQL file: "};
    const std::vector<std::string> both = {"gui call stack", "mtd dump", "+++++++ requests",
                                           "RQL file: ", "+++++++ datamodels"};
    EXPECT_EQ(DumpBy([] { raise(SIGUSR1); }), plain);
    EXPECT_EQ(DumpBy([] { raise(SIGUSR2); }), both) << "a plain SIGUSR2 asks for everything";
    // A queued signal carries a value, which raise does not. Value 1 adds the mtd dump alone and
    // value 2, below, the datamodels alone.
    EXPECT_EQ(DumpBy([] { sigqueue(getpid(), SIGUSR2, sigval{1}); }),
              (std::vector<std::string>{"gui call stack", "mtd dump", "+++++++ requests", "RQL file: "}));
    EXPECT_EQ(DumpBy([] { sigqueue(getpid(), SIGUSR2, sigval{2}); }),
              (std::vector<std::string>{"gui call stack", "+++++++ requests", "RQL file: ", "+++++++ datamodels"}));
}

}  // namespace
}  // namespace kiv
