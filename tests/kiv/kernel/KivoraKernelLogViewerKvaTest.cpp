// The message window over the kernel of a session to kva: the server-log line that kva sends for
// a traced cursor query reaches the window through the kernel's pull, as sent, and the client log
// escaped.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../KvaSession.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/gui/debug/LogViewer.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

class KernelLogViewerKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        testing::App();
        KvaSuite::SetUpTestSuite();
    }
    void SetUp() override {
        RegisterMetatreeModule();
        session_ = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session_);
        kernel_ = ComPtr<TKivoraKernel>(new TKivoraKernel);
        TLoginData login;
        login.AgentName = "demo";
        login.UserName = "admin";
        kernel_->InitializeKernel(session_, login, SessionType_Net);
    }
    void TearDown() override {
        CloseLogViewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (kernel_) kernel_->FinalizeKernel();
    }
    // The rows of a demo table, with kva's server trace asked for (item 47).
    void TracedCursorQuery() {
        const double table = kva_->DemoValue("cursor-staff");
        TMemoryTaggedWriter body;
        body.PutDouble(5, table);
        body.PutEmpty(10);
        body.PutInt(23, 3);
        body.PutEmpty(47);
        TRequestHeader header;
        header.RequestID = 31;
        header.NodeID = table;
        header.SessionID = -1;
        ComPtr<ISyncExecutor> executor;
        session_->CreateSyncExecutor(executor.Put());
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
        ASSERT_FALSE(error);
    }
    ComPtr<IKivoraSession> session_;
    ComPtr<TKivoraKernel> kernel_;
};

TEST_F(KernelLogViewerKva, TheServerLogLineOfATracedQueryIsShownAndLoggedEscaped) {
    TFormShowLog* window = GetLogViewer(kernel_.Get());
    ASSERT_TRUE(window) << "an interactive kernel";
    window->CheckServerLog();
    EXPECT_EQ(window->GetText(), "") << "nothing sent yet";
    TracedCursorQuery();
    window->CheckServerLog();
    const std::string shown = window->GetText();
    ASSERT_NE(shown.find("SELECT"), std::string::npos) << shown;
    // kva ends its line with CR LF: a line break in the window, escaped in the client log.
    const std::string line = shown.substr(0, shown.find('\n'));
    EXPECT_EQ(shown, line + "\n\n") << "the server's line break, then the new-line flag's";
    const std::string logged = test::TempLog::Read(log_->Dir() + "client.log");
    EXPECT_NE(logged.find(LogSafeText(line) + "\\x0D\\x0A"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(line + "\r\n"), std::string::npos) << "no line of the server's own";
    window->CheckServerLog();
    EXPECT_EQ(window->GetText(), shown) << "a line is pulled once";
}

}  // namespace
}  // namespace kiv
