// The batch run over doubles of the session, the metabase tree, a module's node action and ini
// files of its own: every step's end and its exact log line, and the watchdog's life.
#include "kiv/startup/KivBatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../rtl/KernelDouble.h"
#include "../../rtl/TreeDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/NullSyncExecutorOperations.h"
#include "rtl/core/modules/TextError.h"
#include "kiv/startup/Killer.h"
#include "kiv/startup/cvar.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TempLog;

// Plays the server's side of the identifier lookup: it answers with nodeId, or fails with
// errorText if that is set, and keeps what was sent for the tests to read.
class ExecutorDouble : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    // Present only to fail the test if the lookup goes through the interface-based call and not
    // through ExecuteBytes.
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown**, IError**) noexcept override {
        ADD_FAILURE() << "the batch run reads the reply's bytes";
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** error) noexcept override {
        // Recorded before the error check, so requests that fail are counted too; an empty headers
        // list therefore means that nothing was sent.
        headers.push_back(header);
        lastParams = params;
        if (!errorText.empty()) {
            *error = ComPtr<IError>(new TTextError(errorText)).Detach();
            return false;
        }
        TMemoryTaggedWriter reply;
        // The id travels as a double under tag 1. Zero stands for an identifier that no node has,
        // which the "unknown identifier" case relies on.
        reply.PutDouble(1, nodeId);
        result = reply.ToByteArray();
        return true;
    }
    void SetNote(const std::string& text) noexcept override { note = text; }

    double nodeId = 101;
    std::string errorText;
    std::vector<TRequestHeader> headers;
    std::vector<uint8_t> lastParams;
    std::string note;
};

class SessionDouble : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // An empty executor yields a null pointer, which the "no executor" case needs. Otherwise
    // Detach passes a counted reference to the caller, who has to release it.
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = executor ? ComPtr<ISyncExecutor>(static_cast<ISyncExecutor*>(executor.Get())).Detach() : nullptr;
    }
    ComPtr<ExecutorDouble> executor{new ExecutorDouble};
};

class TreeDouble : public test::TTreeDouble {
public:
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        // The options are noted even when the node is unknown, so asked counts the attempts and
        // not just the successes.
        asked.push_back(options);
        if (!known) return false;
        info.NodeID = id;
        info.NodeTypeID = nodeType;
        info.Text = "Отчёт о продажах";
        info.NodePath = "/Отчёты/Отчёт о продажах";
        // 0x13 is 19 in decimal, the form in which ActionDouble writes it into its record.
        info.accessMask = 0x13;
        return true;
    }
    bool known = true;
    int32_t nodeType = 77;
    std::vector<tmOptions> asked;
};

class ActionDouble : public TImplements<TInterfacedObject, INodeAction> {
public:
    // Joins command, node id, type, name, path, access mask, parameter and options with bars, so
    // one string comparison checks the whole descriptor along with the arguments around it.
    ComPtr<IError> Invoke(int32_t command, const TNodeDescriptor& d, const std::string& param,
                          int32_t options) noexcept override {
        calls.push_back(std::to_string(command) + "|" + std::to_string(static_cast<int64_t>(d.NodeID)) + "|" +
                        std::to_string(d.NodeType) + "|" + d.Name + "|" + d.Path + "|" + std::to_string(d.AccessMask) +
                        "|" + param + "|" + std::to_string(options));
        // A null error means success, so a test makes the command fail just by filling errorText.
        return errorText.empty() ? nullptr : ComPtr<IError>(new TTextError(errorText));
    }
    std::vector<std::string> calls;
    std::string errorText;
};

class SessionKernel : public test::TKernelDouble {
public:
    // The check lets a test reset session and have the batch meet a kernel without one.
    ComPtr<IKivoraSession> GetKivoraSession() override {
        return session ? ComPtr<IKivoraSession>(static_cast<IKivoraSession*>(session.Get())) : nullptr;
    }
    ComPtr<SessionDouble> session{new SessionDouble};
};

// The watchdog's ticks: each waits until the thread is told to stop, so nothing is ever killed.
std::atomic<int> gTicking{0}, gStopped{0}, gKilled{0};

// Public: the case table's arrangements reach the doubles through the fixture.
class KivBatchTest : public ::testing::Test {
public:
    // Wires the doubles into the kernel and writes two modules whose sections refer to each other.
    // Only "metabase" and "reports" are registered as modules; "sheets" exists in the ini files
    // alone, which is what the "print" case needs.
    KivBatchTest() {
        const std::string folder = log_.Dir() + "Modules/";
        std::filesystem::create_directories(folder);
        // The node_action for the undeclared type "missing" stands ahead of the valid one, so
        // running export on a report also shows that such an entry does not stop the search.
        std::ofstream(folder + "reports.ini") << "[module]\nname = reports\n"
                                                 "[node_type]\nid = 77\nname = report\n"
                                                 "[command]\nid = 12\nname = export\n"
                                                 "[command]\nid = 13\nname = print\n"
                                                 "[node_action]\nnode = missing\ncommand = export\n"
                                                 "[node_action]\nnode = report\ncommand = export\n";
        // Here "sheets" ties the command print, declared by "reports", to the type report. A run
        // of print on node type 77 is thus sent to "sheets", for which the kernel has no object.
        std::ofstream(folder + "sheets.ini") << "[module]\nname = sheets\n"
                                                "[node_type]\nid = 78\nname = sheet\n"
                                                "[node_action]\nnode = sheet\ncommand = export\n"
                                                "[node_action]\nnode = report\ncommand = print\n";
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder);
        kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
        kernel_->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        kernel_->modules["reports"] = ComPtr<IUnknown>(static_cast<INodeAction*>(action_.Get()));
        TKillerEnvironment env;
        // Ignores the requested time and returns only when told to stop. gTicking therefore counts
        // the watchdogs now waiting, and gStopped those that have been told to stop since the
        // program began.
        env.sleep = [](int32_t, const std::atomic<bool>& stop) {
            gTicking.fetch_add(1);
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gTicking.fetch_sub(1);
            gStopped.fetch_add(1);
        };
        // Counts the call and lets the test process live on; the real end of a process is tested
        // in KivBatchKvaTest.cpp.
        env.terminate = [](int) { gKilled.fetch_add(1); };
        SetKillerEnvironment(env);
    }
    ~KivBatchTest() override {
        // The command line and the start parameter are global, so they are cleared here; otherwise
        // the next test would inherit them, along with pointers into a store_ that is gone.
        TakeCommandLine(0, nullptr);
        application.start_action_param.strVal.clear();
    }
    // Sets the command line and leaves it in force until the next call or the end of the test. The
    // pointers lead into store_, so both vectors are members and are refilled together.
    void Arguments(std::vector<std::string> args) {
        args.insert(args.begin(), "kiv");
        store_ = args;
        pointers_.clear();
        for (std::string& a : store_) pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
        TakeCommandLine(static_cast<int>(store_.size()), pointers_.data());
    }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }

    // Declared first because the constructor puts the ini files in its folder; it is also
    // destroyed last, after the kernel and the doubles.
    TempLog log_;
    ComPtr<SessionKernel> kernel_{new SessionKernel};
    ComPtr<TreeDouble> tree_{new TreeDouble};
    ComPtr<ActionDouble> action_{new ActionDouble};
    std::vector<std::string> store_;
    std::vector<char*> pointers_;
};

// Follows one good run from end to end: the identifier becomes id 101, the tree gives type 77, the
// ini files give command 12 of "reports", and the start parameter reaches the command unchanged.
TEST_F(KivBatchTest, TheNodesCommandRunsWithItsIdDescriptorAndStartParameter) {
    Arguments({"--batch", "--launchnode", "ОТЧЁТ_1", "--launchaction", "export"});
    application.start_action_param.strVal = "за март";
    Batch(kernel_.Get());
    ASSERT_EQ(action_->calls.size(), 1u);
    EXPECT_EQ(action_->calls[0], "12|101|77|Отчёт о продажах|/Отчёты/Отчёт о продажах|19|за март|0");
    ExecutorDouble& executor = *kernel_->session->executor;
    ASSERT_EQ(executor.headers.size(), 1u);
    EXPECT_EQ(executor.headers[0].RequestID, 18u);
    // The lookup is not addressed to a node, since the node is what it asks for; the identifier
    // goes in the parameters under tag 13.
    EXPECT_EQ(executor.headers[0].NodeID, 0);
    // The argument is UTF-8 in this source, while both the note and the request must carry it in
    // code page 1251.
    EXPECT_EQ(executor.note, stringToCP1251("ОТЧЁТ_1"));
    TMemoryTaggedReader params(executor.lastParams);
    ASSERT_EQ(params.NextTag(), 13);
    EXPECT_EQ(params.GetAnsi(), stringToCP1251("ОТЧЁТ_1"));
    // NextTag gives 0 at the end of the data, so this proves that nothing follows the identifier.
    EXPECT_EQ(params.NextTag(), 0) << "one item";
    // One entry means that the node's data was asked for once, with option value 8.
    EXPECT_EQ(tree_->asked, std::vector<tmOptions>{8u});
    const std::string log = Log();
    EXPECT_LT(log.find("batch start"), log.find("batch end"));
    EXPECT_EQ(log.find("Batch failed"), std::string::npos) << log;
}

// Each case starts from an arrangement that would succeed and spoils one thing, so the run stops
// at a known step. The cases follow the order of the steps, from getting the session to the
// command's own failure.
TEST_F(KivBatchTest, EachEarlyEndLogsItsLineAndRunsNoCommand) {
    struct Case {
        const char* name;
        // Called after the loop has restored the doubles, so it need only make its one change.
        std::function<void(KivBatchTest&)> arrange;
        const char* command;
        const char* line;  // nullptr: no line at all
    };
    const Case cases[] = {
        {"no session", [](KivBatchTest& t) { t.kernel_->session.Reset(); }, "export",
         "Batch failed whith error: Could not get Session"},
        {"no executor", [](KivBatchTest& t) { t.kernel_->session->executor.Reset(); }, "export",
         "Batch failed whith error: Could not create SyncExecutor"},
        {"unknown identifier", [](KivBatchTest& t) { t.kernel_->session->executor->nodeId = 0; }, "export",
         "Batch failed whith error: Node with identifier \"ОТЧЁТ_1\" not found"},
        {"server error", [](KivBatchTest& t) { t.kernel_->session->executor->errorText = "Нет прав"; }, "export",
         "Batch failed whith error: Нет прав"},
        {"no tree", [](KivBatchTest& t) { t.kernel_->modules.erase("metabase"); }, "export",
         "Batch failed whith error: Culdnot create TreeManipulator"},
        {"no node info", [](KivBatchTest& t) { t.tree_->known = false; }, "export",
         "Batch failed whith error: Culdnot get node info for node identifier \"ОТЧЁТ_1\""},
        {"no command section", [](KivBatchTest&) {}, "archive", nullptr},
        {"type without node_action", [](KivBatchTest& t) { t.tree_->nodeType = 99; }, "export",
         "Batch failed whith error: Culdnot find module for \"ОТЧЁТ_1.export\""},
        // The command section is found whatever the letter case, the [node_action] only exactly.
        {"command in other letter case", [](KivBatchTest&) {}, "Export",
         "Batch failed whith error: Culdnot find module for \"ОТЧЁТ_1.Export\""},
        // The first [node_action] of the type and command names a module without a node action.
        {"module without node action", [](KivBatchTest&) {}, "print",
         "Batch failed whith error: Culdnot create node action for \"ОТЧЁТ_1.print\""},
        {"failed command", [](KivBatchTest& t) { t.action_->errorText = "Отчёт не построен"; }, "export",
         "Batch failed whith error: Отчёт не построен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log folder for each case, so the count of one line below cannot pick up lines from an
        // earlier case.
        TempLog log;
        KivBatchTest& self = *this;
        // A new session brings a new executor with id 101 and no error text, which undoes the
        // first four cases at once. The lines after it undo the changes to the tree and the
        // action.
        kernel_->session = ComPtr<SessionDouble>(new SessionDouble);
        kernel_->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        tree_->known = true;
        tree_->nodeType = 77;
        action_->calls.clear();
        action_->errorText.clear();
        c.arrange(self);
        Arguments({"--batch", "--launchnode", "ОТЧЁТ_1", "--launchaction", c.command});
        Batch(kernel_.Get());
        const std::string text = TempLog::Read(log.LogFolder() + "Kiv.log");
        // Expected in every case: a run that stops early still logs its end.
        EXPECT_NE(text.find("batch end"), std::string::npos);
        // A null line stands for the quiet end: a command that no ini section declares, such as
        // "archive", is not reported as a failure.
        if (c.line)
            EXPECT_EQ(test::Count(text, c.line), 1u) << text;
        else
            EXPECT_EQ(text.find("Batch failed"), std::string::npos) << text;
        // "failed command" is the one case that gets as far as the module, so it alone records a
        // call, and its error comes from there.
        EXPECT_EQ(action_->calls.size(), std::string(c.name) == "failed command" ? 1u : 0u);
    }
}

TEST(KillTimeout, ItsUnitsAndLimits) {
    // Hours are turned into minutes, so 2h gives 120 and 596h gives 35760. The top value, 35791
    // minutes, is 2147460000 milliseconds, the last whole minute that fits a signed 32-bit count;
    // one more makes 2147520000, which does not.
    const std::pair<const char*, int32_t> good[] = {
        {"90m", 90}, {"2h", 120}, {"0m", 0}, {"35791m", 35791}, {"596h", 35760}};
    for (const auto& [text, minutes] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KillTimeoutMinutes(text), minutes);
    }
    // One text serves for a missing unit, an unknown one and a capital letter, so only a lowercase
    // m or h counts as a unit.
    const std::string unit =
        "Не указаны единицы измерения для времени самоубийства (Пример: --killtimeout 13h или --killtimeout 13m).";
    // The order of the checks shows in the messages: first the unit, then the number without its
    // unit ("xm" complains of 'x'), then the range, which quotes the whole argument. "-1m" is a
    // valid number and fails only on the range; 597h is 35820 minutes, 29 above the limit.
    const std::pair<const char*, std::string> bad[] = {
        {"13", unit},
        {"13H", unit},
        {"13M", unit},
        {"13s", unit},
        {"xm", "'x' is not a valid integer value"},
        {"m", "'' is not a valid integer value"},
        {"35792m", "Время самоубийства должно быть от 0 до 35791 минут (596 часов): 35792m"},
        {"597h", "Время самоубийства должно быть от 0 до 35791 минут (596 часов): 597h"},
        {"-1m", "Время самоубийства должно быть от 0 до 35791 минут (596 часов): -1m"},
    };
    for (const auto& [text, message] : bad) {
        SCOPED_TRACE(text);
        try {
            KillTimeoutMinutes(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// Three runs in one test, because the last one must deal with the watchdog that the second leaves
// behind. Their order matters.
TEST_F(KivBatchTest, TheWatchdogRunsUntilTheEndAndStaysAfterAnEarlyEnd) {
    // A bad value ends the run before anything is asked of the server.
    Arguments({"--batch", "--killtimeout", "13", "--launchnode", "ОТЧЁТ_1", "--launchaction", "export"});
    Batch(kernel_.Get());
    EXPECT_NE(Log().find("Batch failed whith error: Не указаны единицы измерения для времени самоубийства"),
              std::string::npos);
    // No request was sent, so the timeout is checked before the identifier is looked up.
    EXPECT_TRUE(kernel_->session->executor->headers.empty());
    // The rejected value has not started a watchdog either.
    EXPECT_EQ(gTicking.load(), 0);

    // An early end leaves the watchdog running.
    kernel_->session->executor->nodeId = 0;
    Arguments({"--batch", "--killtimeout", "1m", "--launchnode", "ОТЧЁТ_1", "--launchaction", "export"});
    Batch(kernel_.Get());
    EXPECT_TRUE(IsKillTimeoutSet());
    // The watchdog has its own thread, which may not have reached its sleep when Batch returns, so
    // the test polls up to 5000 times, at least a millisecond apart, before it judges the count.
    for (int i = 0; i < 5000 && gTicking.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gTicking.load(), 1) << "still running";
    // The counter is global and is not reset between tests, so only its growth from here on means
    // anything.
    const int stoppedBefore = gStopped.load();

    // A run that reaches its end stops its watchdog and waits for it (the one before goes first).
    kernel_->session->executor->nodeId = 101;
    Arguments({"--batch", "--killtimeout", "2h", "--launchnode", "ОТЧЁТ_1", "--launchaction", "export"});
    Batch(kernel_.Get());
    EXPECT_EQ(action_->calls.size(), 1u);
    // Read without polling: it can be 0 at once only because Batch waits for its watchdog's thread
    // before it returns.
    EXPECT_EQ(gTicking.load(), 0);
    // One stop is the watchdog left by the 1m run, the other is this run's own.
    EXPECT_EQ(gStopped.load(), stoppedBefore + 2);
    EXPECT_EQ(gKilled.load(), 0);
}

// The result comes back through the second argument. The prefix is compared letter for letter, as
// the expected log lines of the cases above repeat it.
TEST(BatchErrorText, PrefixesTheText) {
    std::string message;
    BatchErrorText("unknown", message);
    EXPECT_EQ(message, "Batch failed whith error: unknown");
}

}  // namespace
}  // namespace kiv
