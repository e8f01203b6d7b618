// The internal-events window: its controls as the form defines them, a session without its
// monitor refused, and the event log, the error log and the queue counts of a session that ran
// requests against kva, taken once per ShowLog.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../KvaSession.h"
#include "kiv/kernel/sys_log_frm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv::test {
namespace {

// A kernel whose session is the one the test gives.
class TSessionKernel : public TKernelDouble {
public:
    // Empty until a test assigns it, so a kernel fresh from its constructor stands for a user
    // without a session.
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

TEST(SystemLogForm, TheFormAsDefined) {
    testing::App();
    TSystemLogForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Внутренние события"));
    EXPECT_EQ(form.size(), QSize(592, 304));
    ASSERT_EQ(form.PageControl->count(), 2);
    EXPECT_EQ(form.PageControl->tabText(0), QStringLiteral("События"));
    EXPECT_EQ(form.PageControl->tabText(1), QStringLiteral("Ошибки"));
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    for (QPlainTextEdit* memo : {form.event_log, form.error_log}) {
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap) << memo->objectName().toStdString();
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    EXPECT_EQ(form.StatusBarLabel->text(), QStringLiteral("Количество запросов"));
    // The panel already holds three zeros before any ShowLog, so a later text of this form can
    // only be told from the initial one by its numbers.
    EXPECT_EQ(form.StatusBarPanel->text(), QStringLiteral("0/0/0"));
    EXPECT_TRUE(form.findChild<QWidget*>("SpTBXSeparatorItem1"));
}

// Both refusals go through one form, so the checks at the end also show that neither failed
// ShowLog left the window open or touched the counts.
TEST(SystemLogForm, ASessionWithoutItsMonitorIsRefused) {
    testing::App();
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    TSystemLogForm form;
    EXPECT_THROW(form.ShowLog(kernel.Get()), Exception) << "no session";
    kernel->session = ComPtr<IKivoraSession>(new TStorageSession);
    EXPECT_THROW(form.ShowLog(kernel.Get()), Exception) << "a session that answers neither interface";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.StatusBarPanel->text(), QStringLiteral("0/0/0"));
}

// A session with its monitor and its error list, whose texts are in code page 1251.
class TMonitoredSession final : public kivtest::NullSessionOperations<
                                    TImplements<TInterfacedObject, IKivoraSession, ISessionMonitor, IAssyncErrors>> {
public:
    // Keeps the buffer size the form passed to GetEventLog, so the test can check it after
    // ShowLog.
    int32_t eventBuffer = 0;
    void GetQueueCounts(int32_t& toSend, int32_t& toReceive, int32_t& finished) noexcept override {
        toSend = 2;
        toReceive = 1;
        finished = 40;
    }
    int32_t GetEventCount() noexcept override { return 1; }
    void GetEventLog(char* buffer, int32_t size) noexcept override {
        eventBuffer = size;
        // One ASCII line, a CRLF, then ten bytes that code page 1251 reads as the ten letters of
        // the word the test expects. The write is bounded by the caller's size and ends with a
        // zero.
        std::snprintf(buffer, static_cast<size_t>(size), "%s", "pong\r\n\xd1\xee\xe5\xe4\xe8\xed\xe5\xed\xe8\xe5");
    }
    void ClearEventLog() noexcept override {}
    void GetTraffic(int64_t*, int64_t*) noexcept override {}
    int32_t GetErrorCount() noexcept override { return 1; }
    void GetErrors(char*, int32_t) noexcept override {}
    void GetErrorsContent(std::string& text) noexcept override { text = "\xce\xf8\xe8\xe1\xea\xe0 1"; }
    void TakeServerLog(std::string&) noexcept override {}
    void ClearErrors() noexcept override {}
    void SetAcceptAllErrors(bool) noexcept override {}
};

// The three counts differ, so 2/1/40 also proves their order in the panel: to send, to receive,
// finished.
TEST(SystemLogForm, TheTextsOfTheSystemCodePageAndTheCounts) {
    testing::App();
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    auto session = ComPtr<TMonitoredSession>(new TMonitoredSession);
    // The double implements several interfaces, so the cast picks the session one for the kernel
    // to hand out. The form has to reach the monitor and the error list from that pointer.
    kernel->session = ComPtr<IKivoraSession>(static_cast<IKivoraSession*>(session.Get()));
    TSystemLogForm form;
    form.ShowLog(kernel.Get());
    EXPECT_EQ(session->eventBuffer, 65537);
    // The CRLF of the log comes back as a single line feed, because the editor gives its line
    // breaks as one character. Text read as anything but code page 1251 would fail on the second
    // line.
    EXPECT_EQ(form.event_log->toPlainText(), QStringLiteral("pong\nСоединение"));
    EXPECT_EQ(form.error_log->toPlainText(), QStringLiteral("Ошибка 1"));
    EXPECT_EQ(form.StatusBarPanel->text(), QStringLiteral("2/1/40"));
    EXPECT_TRUE(form.isVisible());
}

class SystemLogFormKva : public KvaSuite {
protected:
    // Sends one request of code on node and waits for its end.
    static void Request(IKivoraSession* session, uint32_t code, double node) {
        ComPtr<ISyncExecutor> executor;
        session->CreateSyncExecutor(executor.Put());
        // A fatal assertion leaves only this helper; the calling test goes on, and the failure is
        // still recorded.
        ASSERT_TRUE(executor);
        TRequestHeader header;
        header.RequestID = code;
        header.NodeID = node;
        std::vector<uint8_t> result;
        ComPtr<IError> error;
        // Result and error are dropped on purpose of the count: what matters to the callers is
        // that the request has ended, whether or not the node could be read.
        executor->ExecuteBytes(header, {}, result, error.Put());
    }
};

TEST_F(SystemLogFormKva, ASnapshotOfTheSessionsLogsAndCountsAtEachShow) {
    testing::App();
    ComPtr<IKivoraSession> session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(session);
    // Three requests end before the form exists, which gives the lower bound checked below for the
    // finished count.
    for (double node : {12.0, 13.0, 999999.0}) Request(session.Get(), 1, node);
    auto kernel = ComPtr<TSessionKernel>(new TSessionKernel);
    kernel->session = session;
    const ComPtr<ISessionMonitor> monitor = session.As<ISessionMonitor>();
    const ComPtr<IAssyncErrors> errors = session.As<IAssyncErrors>();
    ASSERT_TRUE(monitor && errors);

    TSystemLogForm form;
    form.ShowLog(kernel.Get());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isModal());
    // Filled with zeros and of the size the form asks for, so the test's own reading is cut at the
    // same place as the form's.
    std::vector<char> events(65537, '\0');
    // Read after ShowLog with no request of the test in between, so the log should be the one the
    // form has just shown.
    monitor->GetEventLog(events.data(), 65537);
    EXPECT_EQ(form.event_log->toPlainText().toStdString(), AnsiCharsToString(events.data()));
    std::string errorText;
    errors->GetErrorsContent(errorText);
    EXPECT_EQ(form.error_log->toPlainText().toStdString(), AnsiToString(errorText));
    // Starting at -1 makes a count that the monitor failed to write visible, since the panel would
    // hardly show it.
    int32_t toSend = -1, toReceive = -1, finished = -1;
    monitor->GetQueueCounts(toSend, toReceive, finished);
    EXPECT_GE(finished, 3) << "the three requests ran";
    const QString counts = QString("%1/%2/%3").arg(toSend).arg(toReceive).arg(finished);
    EXPECT_EQ(form.StatusBarPanel->text(), counts);

    // A fourth request raises the session's finished count while the window is open. The panel
    // must keep the old text until the next ShowLog, which then has to give a different one.
    Request(session.Get(), 1, 12);
    EXPECT_EQ(form.StatusBarPanel->text(), counts) << "never refreshed on its own";
    form.ShowLog(kernel.Get());
    monitor->GetQueueCounts(toSend, toReceive, finished);
    EXPECT_EQ(form.StatusBarPanel->text(), QString("%1/%2/%3").arg(toSend).arg(toReceive).arg(finished));
    EXPECT_NE(form.StatusBarPanel->text(), counts);
    form.close();
    session->Close();
}

}  // namespace
}  // namespace kiv::test
