/*
 * Sends each line a script prints to the message window when the process has a kernel and a
 * window, and otherwise to the client log, after a hop to the application's thread if the call
 * came from another one.
 */
#include "rtl/script/ScriptOutput.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <mutex>
#include <string>

#include "rtl/gui/debug/LogViewer.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

QtMessageHandler previousHandler = nullptr;

void TakeScriptMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The category may be null, so it is tested before strcmp reads it.
    if (type != QtFatalMsg && context.category && std::strcmp(context.category, "js") == 0) {
        WriteScriptOutput(text.toStdString());
        return;
    }
    // Qt gives its own default handler when none was installed before.
    previousHandler(type, context, text);
}

void WriteOnGuiThread(const std::string& line) {
    IKivoraKernel* kernel = QuorvelKernel.Get();
    TFormShowLog* window = kernel ? GetLogViewer(kernel) : nullptr;
    if (window)
        window->WriteLog(line, true, false);
    else
        Put(TLogLevel::INFO, "script: " + LogSafeText(line));
}

}  // namespace

void InstallScriptOutput() {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(TakeScriptMessages); });
}

void WriteScriptOutput(std::string_view line) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The lambda owns a copy of the text: the view may point at memory already gone when the
        // queued call runs.
        QMetaObject::invokeMethod(app, [text = std::string(line)] { WriteOnGuiThread(text); }, Qt::QueuedConnection);
        return;
    }
    WriteOnGuiThread(std::string(line));
}

}  // namespace kiv
