// The wait window of the main program behind the real network library's waits against kva: a
// slow reply shows its task in the window, which goes when the reply comes; the close command
// answered Yes to "Прервать выполнение всех операций" sends the cancel (kva logs it) and the
// window goes with the task.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTimer>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../agent/KvaProcess.h"
#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../KvaSession.h"
#include "kiv/kernel/TaskListener.h"
#include "kiv/kernel/TaskWaitForm.h"
#include "kiv/kernel/WaitForm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr uint32_t kSlowReply = 60005;

// An interactive kernel whose session is the test's and whose wait window is the real listener's.
class TSessionKernel : public test::TKernelDouble {
public:
    TSessionKernel() { batchMode = false; }
    ComPtr<IKivoraSession> session;
    ComPtr<TTaskListener> listener;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    void TaskListener(ITaskListener** out) override {
        *out = listener ? ComPtr<ITaskListener>(static_cast<ITaskListener*>(listener.Get())).Detach() : nullptr;
    }
};

class TaskListenerKva : public ::testing::Test {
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
    void SetUp() override {
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--test-commands", "--log-requests"};
        kva_ = std::make_unique<kva::test::KvaProcess>(settings);
        session_ = ComPtr<IKivoraSession>::Attach(
            test::OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword));
        ASSERT_TRUE(session_);
        kernel_->session = session_;
        TTaskListenerEnvironment env;
        env.confirm = [this](const QString& q) {
            questions_.push_back(q.toStdString());
            return true;
        };
        kernel_->listener = ComPtr<TTaskListener>(new TTaskListener(kernel_.Get(), env));
        ComPtr<IConnection> connection;
        session_->GetConnection(connection.Put());
        window_ = ComPtr<TNotifyWindow>(new TNotifyWindow(connection, kernel_.Get()));
        session_->SetNotifyWindow(window_.Get());
    }
    void TearDown() override {
        if (session_) {
            session_->SetNotifyWindow(nullptr);
            session_->Close();
        }
        if (kernel_->listener) kernel_->listener->Close();
        kernel_->listener.Reset();
        kernel_->session.Reset();
        session_.Reset();
        window_.Reset();
        kva_.reset();
    }
    // A slow reply of ms; the request's error text, empty when it succeeded. onShown runs once,
    // as soon as the wait window is seen showing.
    std::string SlowReply(uint32_t ms, std::function<void(TTaskWaitForm*)> onShown = {}) {
        TMemoryTaggedWriter params;
        params.PutUint(1, ms);
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TTaskWaitForm* form = kernel_->listener->Form();
            if (!form || !form->isVisible() || shown_) return;
            shown_ = true;
            caption_ = form->windowTitle().toStdString();
            if (onShown) onShown(form);
        });
        watch.start();
        ComPtr<ISyncExecutor> executor;
        session_->CreateSyncExecutor(executor.Put());
        TRequestHeader header;
        header.RequestID = kSlowReply;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put());
        return error ? std::string(error->GetText()) : "";
    }
    // The window may go through the delayed event: its events are let run, for a bounded time.
    bool WindowGone() {
        const QDeadlineTimer deadline(10000);
        while (kernel_->listener->Form() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return kernel_->listener->Form() == nullptr;
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    std::unique_ptr<kva::test::KvaProcess> kva_;
    ComPtr<IKivoraSession> session_;
    ComPtr<TSessionKernel> kernel_{new TSessionKernel};
    ComPtr<TNotifyWindow> window_;
    std::vector<std::string> questions_;
    bool shown_ = false;
    std::string caption_;
};

TEST_F(TaskListenerKva, ASlowReplyShowsItsTaskUntilTheReplyComes) {
    ASSERT_EQ(SlowReply(0), "");
    EXPECT_FALSE(shown_) << "a quick reply shows no window";
    EXPECT_EQ(kernel_->listener->Form(), nullptr);
    EXPECT_EQ(SlowReply(3500), "");
    EXPECT_TRUE(shown_) << "the wait passed the library's delay";
    EXPECT_EQ(caption_, "Выполнение запроса на сервере");
    EXPECT_TRUE(WindowGone()) << "the reply took the window";
    EXPECT_FALSE(IsClientWaiting());
    EXPECT_TRUE(questions_.empty());
}

TEST_F(TaskListenerKva, CancellingAllOperationsSendsTheCancelAndTheWindowGoes) {
    const std::string error = SlowReply(60000, [](TTaskWaitForm* form) { form->close(); });
    ASSERT_TRUE(shown_);
    EXPECT_EQ(questions_, std::vector<std::string>{"Прервать выполнение всех операций"});
    EXPECT_NE(error.find("Запрос прерван"), std::string::npos) << error;
    EXPECT_TRUE(WindowGone());
    EXPECT_FALSE(IsClientWaiting());
    const QDeadlineTimer deadline(10000);
    while (kva_->Log().find("cancel ") == std::string::npos && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_NE(kva_->Log().find("cancel "), std::string::npos) << kva_->Log();
}

}  // namespace
}  // namespace kiv
