// The batch run over the real network library against kva: the node found by its identifier, its
// command run, and the watchdog ending a run whose command waits for a reply kva never sends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../../agent/KvaProcess.h"
#include "../../rtl/KernelDouble.h"
#include "../../rtl/TreeDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/TestPaths.h"
#include "../KvaSession.h"
#include "kiv/kernel/WaitForm.h"
#include "kiv/startup/KivBatch.h"
#include "kiv/startup/cvar.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// The node that SetIdentifier names on kva. The run has to come back with this same number, as the
// 101 in the recorded call and as the one id the tree is asked for.
constexpr double kOrdersTable = 101;
// Must equal the id of the node_type section that BatchRun writes to reports.ini, since the
// command is looked up by the type GetNodeInfo reports.
constexpr int32_t kTableType = 9;
// These two variables carry the port and the log folder from the parent to the child process. The
// port variable being set is also how the test body knows that it runs in the child.
constexpr char kPortVariable[] = "KIV_BATCH_KVA_PORT";
constexpr char kLogVariable[] = "KIV_BATCH_KVA_LOG";

// The node service's record of the node the run found, as the metabase module would give it.
class TreeDouble : public test::TTreeDouble {
public:
    // Answers for whatever id it is given, so a wrong id shows up only in asked, which the test
    // compares with kOrdersTable.
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        asked.push_back(id);
        info.NodeID = id;
        info.NodeTypeID = kTableType;
        info.Text = "Таблица заказов";
        return true;
    }
    std::vector<double> asked;
};

// The module's command: it records its call and then, when hang is set, runs a request that kva
// answers only after ten minutes.
class ActionDouble : public TImplements<TInterfacedObject, INodeAction> {
public:
    // The call is recorded before the hang, as "command|node|type": command 21 on node 101 of type
    // 9 gives "21|101|9". With hang set, the method blocks inside ExecuteBytes on the thread that
    // runs the batch, and an error from the request becomes the command's own result.
    ComPtr<IError> Invoke(int32_t command, const TNodeDescriptor& d, const std::string&, int32_t) noexcept override {
        calls.push_back(std::to_string(command) + "|" + std::to_string(static_cast<int64_t>(d.NodeID)) + "|" +
                        std::to_string(d.NodeType));
        if (!hang) return nullptr;
        ComPtr<ISyncExecutor> executor;
        session->CreateSyncExecutor(executor.Put());
        TMemoryTaggedWriter params;
        // 600000 milliseconds are 600 seconds, the ten minutes named above; a run that must end on
        // its own has to be cut off long before that.
        params.PutUint(1, 600000);
        TRequestHeader header;
        header.RequestID = 60005;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put());
        return error;
    }
    std::vector<std::string> calls;
    // A plain pointer that owns nothing. BatchRun sets it and holds the session in session_; it
    // must not be null when hang is set.
    IKivoraSession* session = nullptr;
    bool hang = false;
};

// Hands the batch the session opened by BatchRun, or null if the login gave none.
class BatchKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IKivoraSession> session;
};

// A logged-in session of admin with the notify window of a batch run, a kernel over it and ini
// files that give the table type the command "export" of the module "reports".
class BatchRun {
public:
    // Builds everything even when the login fails, guarding each use of the session, so a test
    // must check HasSession before it calls SetIdentifier or Run.
    BatchRun(int port, const std::string& folder) {
        session_ = ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(port, strings_, arrays_, "admin", kva::test::kAdminPassword));
        ComPtr<IConnection> connection;
        if (session_) session_->GetConnection(connection.Put());
        TNotifyWindowEnvironment env;
        env.nonInteractive = [] { return true; };
        window_ = ComPtr<TNotifyWindow>(new TNotifyWindow(connection, kernel_.Get(), env));
        if (session_) session_->SetNotifyWindow(window_.Get());
        kernel_->session = session_;
        const std::string modules = folder + "Modules/";
        std::filesystem::create_directories(modules);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before LoadFromDirectory reads it.
        std::ofstream(modules + "reports.ini") << "[module]\nname = reports\n"
                                                  "[node_type]\nid = 9\nname = table\n"
                                                  "[command]\nid = 21\nname = export\n"
                                                  "[node_action]\nnode = table\ncommand = export\n";
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(modules);
        kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
        kernel_->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree_.Get()));
        // The key must match the module name in reports.ini, because the run gets from there the
        // name of the module whose node action it calls.
        kernel_->modules["reports"] = ComPtr<IUnknown>(static_cast<INodeAction*>(action_.Get()));
        action_->session = session_.Get();
    }
    // The window is taken off the session before Close, while window_ and kernel_ still exist;
    // members are destroyed only after this body.
    ~BatchRun() {
        if (session_) {
            session_->SetNotifyWindow(nullptr);
            session_->Close();
        }
    }
    // Gives the orders table its identifier.
    bool SetIdentifier(const std::string& identifier) {
        // Sends request 4 addressed to the node, with the identifier as the single item under tag
        // 13. Any error from the server makes the result false.
        ComPtr<ISyncExecutor> executor;
        session_->CreateSyncExecutor(executor.Put());
        TMemoryTaggedWriter params;
        params.PutAnsi(13, identifier);
        TRequestHeader header;
        header.RequestID = 4;
        header.NodeID = kOrdersTable;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put());
        return !error;
    }
    // Builds an argv with "kiv" as the program name and a closing null pointer. The pointers lead
    // into the strings of store_, so they are collected only once store_ has its final content,
    // and neither vector may change until Batch returns.
    void Run(std::vector<std::string> args) {
        args.insert(args.begin(), "kiv");
        store_ = args;
        pointers_.clear();
        for (std::string& a : store_) pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
        TakeCommandLine(static_cast<int>(store_.size()), pointers_.data());
        Batch(kernel_.Get());
        // Drops the pointers into store_, so that no argument of this run is seen by the next one.
        TakeCommandLine(0, nullptr);
    }

    bool HasSession() const { return static_cast<bool>(session_); }
    ActionDouble& Action() { return *action_; }
    TreeDouble& Tree() { return *tree_; }

private:
    // Static, so the string and array managers given to the session outlive each BatchRun and the
    // session it closes.
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    ComPtr<IKivoraSession> session_;
    ComPtr<BatchKernel> kernel_{new BatchKernel};
    ComPtr<TNotifyWindow> window_;
    ComPtr<TreeDouble> tree_{new TreeDouble};
    ComPtr<ActionDouble> action_{new ActionDouble};
    std::vector<std::string> store_;
    std::vector<char*> pointers_;
};

// Both runs share one session, and the second must leave the list of calls at the single entry of
// the first. Since run is declared after kva, it is destroyed first and closes its session while
// the server is still there.
TEST(KivBatchKva, TheNodeFoundByItsIdentifierRunsItsCommandAndAnUnknownOneEndsTheRun) {
    test::TempLog log;
    test::UseKvaTestLibrary(log);
    kva::test::KvaProcess kva;
    BatchRun run(kva.Port(), log.Dir());
    ASSERT_TRUE(run.HasSession());
    ASSERT_TRUE(run.SetIdentifier("ZAKAZY"));
    run.Run({"--batch", "--launchnode", "zakazy", "--launchaction", "export"});
    EXPECT_EQ(run.Action().calls, std::vector<std::string>{"21|101|9"}) << "found without regard to case";
    EXPECT_EQ(run.Tree().asked, std::vector<double>{kOrdersTable});
    run.Run({"--batch", "--launchnode", "НЕТ_ТАКОГО", "--launchaction", "export"});
    EXPECT_EQ(run.Action().calls.size(), 1u);
    const std::string text = test::TempLog::Read(log.Dir() + "client.log");
    EXPECT_NE(text.find("Batch failed whith error: Node with identifier \"НЕТ_ТАКОГО\" not found"), std::string::npos)
        << text;
}

// The child runs the batch against the parent's kva; the parent reads the child's log.
void RunHangingBatch() {
    // The parent looks for exactly this file name in the folder it passed on.
    SetLogFileName(std::string(getenv(kLogVariable)) + "child.log");
    SetNetLibraryFolder(kivtest::ProgramDir());
    BatchRun run(atoi(getenv(kPortVariable)), getenv(kLogVariable));
    // Exit code 3 keeps a failed setup apart from the 255 that the watchdog is expected to give.
    if (!run.HasSession() || !run.SetIdentifier("ZAKAZY")) _exit(3);
    run.Action().hang = true;
    // Zero minutes is an accepted value and still starts a watchdog. The command is blocked in its
    // request, so the watchdog's end of the process is what the test waits for.
    run.Run({"--batch", "--killtimeout", "0m", "--launchnode", "ZAKAZY", "--launchaction", "export"});
    // Reached only if Batch returns, and then the code 0 fails the parent's expectation of 255.
    _exit(0);
}

TEST(KivBatchKvaDeathTest, ZeroMinutesOfWatchdogEndAHangingRunWithExitCode255) {
    // In this style the child starts the test program afresh and does not inherit the parent's
    // memory, which is why the port and folder travel through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again: only the parent starts kva and keeps the log folder.
    const bool child = getenv(kPortVariable) != nullptr;
    // Left empty in the child, which must use the parent's server and folder and not make its own.
    std::optional<test::TempLog> log;
    std::optional<kva::test::KvaProcess> kva;
    if (!child) {
        log.emplace();
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--test-commands"};
        kva.emplace(settings);
        setenv(kPortVariable, std::to_string(kva->Port()).c_str(), 1);
        setenv(kLogVariable, log->Dir().c_str(), 1);
    }
    EXPECT_EXIT(RunHangingBatch(), ::testing::ExitedWithCode(255), "");
    if (child) return;
    unsetenv(kPortVariable);
    unsetenv(kLogVariable);
    const std::string text = test::TempLog::Read(log->Dir() + "child.log");
    // A start line without an end line shows that the process was ended in the middle of the run,
    // and the line between names the watchdog as the cause.
    EXPECT_NE(text.find("batch start"), std::string::npos) << text;
    EXPECT_NE(text.find("Terminating process due to hang up."), std::string::npos) << text;
    EXPECT_EQ(text.find("batch end"), std::string::npos) << text;
}

}  // namespace
}  // namespace kiv
