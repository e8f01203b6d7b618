/*
 * Checks where a script's console output ends up: in the message window, or in the client log when
 * the kernel is in batch mode. The fixture publishes its own log kernel through QuorvelKernel
 * before each test; a test then evaluates a script, or calls WriteScriptOutput itself, and reads
 * the window's text or Kiv.log. TearDown closes the viewer while the kernel is still published.
 */
#include "rtl/script/ScriptOutput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <thread>

#include "../../QtTestApp.h"
#include "../../velmora/ScriptHost.h"
#include "../gui/debug/LogKernel.h"
#include "../tools/TempLog.h"
#include "rtl/gui/debug/LogViewer.h"

namespace kiv {
namespace {

// The message windows alive now.
int Windows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormShowLog*>(w)) ++n;
    return n;
}

class ScriptOutput : public test::ScriptTest {
protected:
    static void SetUpTestSuite() {
        testing::App();  // the widgets' application before the engine's tests make a plain one
        ScriptTest::SetUpTestSuite();
    }
    void SetUp() override {
        ScriptTest::SetUp();
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
    }
    void TearDown() override {
        CloseLogViewer();
        // No event loop runs here, so an object given to deleteLater would live on until these
        // events are delivered. A window left that way would still be counted by Windows() in the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuorvelKernel = nullptr;
    }
    std::string LogText() const { return test::TempLog::Read(log_.LogFolder() + "Kiv.log"); }

    test::TempLog log_;
    ComPtr<test::TLogKernel> kernel_{new test::TLogKernel};
};

TEST_F(ScriptOutput, EachConsoleCallIsALineOfTheMessageWindow) {
    ASSERT_EQ(Eval("console.log('a'); console.info('b'); console.warn('c'); console.error('d'); console.debug('e');"),
              S_OK);
    TFormShowLog* window = GetLogViewer(kernel_.Get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetText(), "a\nb\nc\nd\ne\n");
    EXPECT_EQ(LogText().find("script: "), std::string::npos) << "the window alone takes them";
    qWarning("not a script's");
    EXPECT_EQ(window->GetText(), "a\nb\nc\nd\ne\n") << "the host's own messages go on to Qt";
}

TEST_F(ScriptOutput, ABatchRunWritesTheLinesToTheClientLogAndMakesNoWindow) {
    kernel_->batchMode = true;
    ASSERT_EQ(Eval("console.log('a'); console.log('b\\nforged');"), S_OK);
    EXPECT_EQ(Windows(), 0);
    const std::string text = LogText();
    const size_t a = text.find("script: a");
    // The script's newline must arrive as the four characters \x0A, so one console call stays one
    // line of the log.
    const size_t b = text.find("script: b\\x0Aforged");
    EXPECT_NE(a, std::string::npos) << text;
    EXPECT_NE(b, std::string::npos) << text;
    EXPECT_LT(a, b);
}

TEST_F(ScriptOutput, ALineFromAnotherThreadIsWrittenOnTheGuiThread) {
    std::thread writer([] { WriteScriptOutput("from a worker"); });
    writer.join();
    EXPECT_EQ(Windows(), 0) << "not made on the worker";
    // Delivers the work the worker posted; until then no window exists.
    QCoreApplication::sendPostedEvents();
    TFormShowLog* window = GetLogViewer(kernel_.Get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetText(), "from a worker\n");
}

}  // namespace
}  // namespace kiv
