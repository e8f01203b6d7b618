// The notify window as the real network library's wait handler against kva: a request that kva
// does not answer (kva held with SIGSTOP, then let go) or a kva killed and started again. The wait
// window is the recording task listener, which cancels as the user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../agent/KvaProcess.h"
#include "../../rtl/tools/TempLog.h"
#include "../KvaSession.h"
#include "ListeningKernel.h"
#include "kiv/kernel/WaitForm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr uint32_t kContentRequest = 10;

// Whether the process has come to a stop within 10 s (a stop signal takes effect when each of
// its threads next enters the kernel: on a loaded machine not at once).
bool Stopped(pid_t pid) {
    // A thousand looks 10 ms apart make up the 10 s. If the stat file cannot be read, the line
    // stays empty and the look counts as not stopped.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The process name stands in parentheses and may itself contain spaces or a parenthesis,
        // so the search runs from the end. In "1234 (kva) T 1" the last parenthesis is at index 9
        // and the state letter two further on, at 11.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') return true;
        usleep(10000);
    }
    return false;
}
constexpr uint32_t kSlowReply = 60005;

// The log and the library setup are shared by the suite, while every test gets its own kva,
// session and window through Start. Start is called by the test and not by SetUp because the
// arguments of kva differ.
class WaitFormKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::App();
        log_ = new test::TempLog;
        test::UseKvaTestLibrary(*log_);
    }
    static void TearDownTestSuite() {
        delete log_;
        log_ = nullptr;
    }
    // The order is fixed by what each step needs: a running kva, a session to it, the session's
    // connection for the window, and then the window handed back to the session. If the session
    // does not open, window_ stays empty, which TearDown allows for.
    void Start(std::vector<std::string> arguments) {
        kva::test::KvaProcess::Settings settings;
        settings.arguments = std::move(arguments);
        kva_ = std::make_unique<kva::test::KvaProcess>(settings);
        session_ = ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword));
        ASSERT_TRUE(session_);
        ComPtr<IConnection> connection;
        session_->GetConnection(connection.Put());
        window_ = ComPtr<TNotifyWindow>(new TNotifyWindow(connection, kernel_.Get()));
        session_->SetNotifyWindow(window_.Get());
    }
    void TearDown() override {
        // A test that ends early may leave kva stopped, and a stopped process could not take part
        // in the closing below. For a running process the signal changes nothing.
        if (kva_ && kva_->Pid() > 0) kill(kva_->Pid(), SIGCONT);
        if (session_) {
            // The window is detached before the session closes and before window_ is released. kva
            // goes last, so the session still has its server while it closes.
            session_->SetNotifyWindow(nullptr);
            session_->Close();
        }
        session_.Reset();
        window_.Reset();
        kva_.reset();
    }
    // The request's error text; empty when it succeeded.
    std::string Execute(uint32_t code, double node, const std::vector<uint8_t>& params = {}) {
        ComPtr<ISyncExecutor> executor;
        session_->CreateSyncExecutor(executor.Put());
        TRequestHeader header;
        header.RequestID = code;
        header.NodeID = node;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        // This blocks until a reply or an error is there, and the notify window does its waiting
        // inside the call. Whatever a test wants to happen meanwhile must be in onIdle beforehand.
        executor->ExecuteBytes(header, params, reply, error.Put());
        return error ? std::string(error->GetText()) : "";
    }
    kivtest::RecordingTaskListener& Listener() { return *kernel_->listener; }

    static inline test::TempLog* log_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    std::unique_ptr<kva::test::KvaProcess> kva_;
    ComPtr<IKivoraSession> session_;
    ComPtr<test::ListeningKernel> kernel_{new test::ListeningKernel};
    ComPtr<TNotifyWindow> window_;
};

TEST_F(WaitFormKva, AStalledRequestShowsItsCaptionAndStateAndCancelBecomesItsError) {
    Start({});
    // The quick request proves that the session works and leaves the list of descriptors empty, so
    // the single one counted later belongs to the stalled request.
    ASSERT_EQ(Execute(kContentRequest, 13), "") << "kva answers while it runs";
    ASSERT_TRUE(Listener().descriptors.empty()) << "a quick request shows no window";
    ASSERT_EQ(kill(kva_->Pid(), SIGSTOP), 0);
    ASSERT_TRUE(Stopped(kva_->Pid())) << "kva holds still before the request leaves";
    std::string caption, text;
    int idles = 0;
    // Each idle overwrites both strings, so they keep what the window showed last before the
    // cancel on the tenth.
    Listener().onIdle = [&](ITask* task) {
        caption = task->GetCaption();
        text = task->GetText();
        if (++idles == 10) task->Cancel();
    };
    const std::string error = Execute(kContentRequest, 13);
    // kva runs again before the first check that could leave the test, and in time for the closing
    // request.
    kill(kva_->Pid(), SIGCONT);
    EXPECT_EQ(caption, "Выполнение запроса: Получение контента узла") << "error: " << error << ", idles: " << idles;
    EXPECT_EQ(text, "ожидание результата") << "the request's state text";
    EXPECT_NE(error.find("Запрос прерван: прервано пользователем"), std::string::npos) << error;
    // One descriptor means that a server which is merely silent is not taken for a lost
    // connection; that would have added a second task.
    ASSERT_EQ(Listener().descriptors.size(), 1u);
    EXPECT_EQ(Listener().types[0], TTaskType::ttServer);
    // The callback refers to locals of this test, so it is removed while they still exist.
    Listener().onIdle = nullptr;
    EXPECT_EQ(Execute(kContentRequest, 13), "") << "the session goes on after the cancel";
}

TEST_F(WaitFormKva, AKilledServerShowsTheLostConnectionAndTheWindowRecoversWhenItIsBack) {
    Start({"--test-commands"});
    TMemoryTaggedWriter params;
    params.PutUint(1, 8000);
    bool killed = false, restarted = false, recovered = false;
    std::string lost;
    int idles = 0;
    Listener().onIdle = [&](ITask* task) {
        auto& d = Listener().descriptors;
        // Bounds of a failing run (about 50 ms an idle): the server comes back, then the wait ends.
        if (++idles == 600 && !restarted) {
            restarted = true;
            kva_->Restart();
        }
        // 1200 idles are about a minute, and the restart bound of 600 is about half of that.
        if (idles == 1200) task->Cancel();
        // The first idle comes while the slow request is under way, so the kill hits a request
        // that has been sent. The return leaves it to later idles to find the loss.
        if (!killed) {
            killed = true;
            kva_->Kill();
            return;
        }
        // The second descriptor is the connection task. Its instruction is read before the
        // restart, since the window lets go of the task once the server is back.
        if (!restarted && d.size() == 2) {
            lost = d[1]->task->GetInstruction();
            restarted = true;
            kva_->Restart();
            return;
        }
        // A count of 1 means that only the listener's list still holds the descriptor.
        if (restarted && d.size() == 2 && d[1]->RefCount() == 1) recovered = true;
    };
    // The returned text is dropped on purpose: the checks concern what the window showed, not how
    // the interrupted request ended.
    Execute(kSlowReply, 0, params.ToByteArray());
    EXPECT_TRUE(killed);
    EXPECT_EQ(lost, "разрыв связи >>");
    EXPECT_TRUE(recovered) << "the connection task was left once the server was back";
    ASSERT_FALSE(Listener().descriptors.empty());
    Listener().onIdle = nullptr;
    EXPECT_EQ(Execute(kContentRequest, 13), "") << "the session works again";
}

}  // namespace
}  // namespace kiv
