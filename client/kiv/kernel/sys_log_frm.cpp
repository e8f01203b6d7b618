/*
 * Builds the log window once and refills it on each ShowLog call. The constructor creates the
 * widgets in code, puts a read-only text box on each page through Memo and ends with FormCreate.
 * ShowLog takes everything from one session object, asked for two interfaces, and converts the
 * narrow log texts before they reach the widgets.
 */
#include "kiv/kernel/sys_log_frm.h"

#include <QFrame>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The event log is read into a buffer of this size, its last byte kept for the terminating zero.
constexpr int32_t kEventLogBuffer = 65537;

// The layout is installed on the page and takes over the box's geometry, so a page can have only
// one such box. The page owns both the layout and the box.
QPlainTextEdit* Memo(QWidget* page, const char* name) {
    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    return memo;
}

}  // namespace

TSystemLogForm::TSystemLogForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("SystemLogForm");
    setWindowTitle(QStringLiteral("Внутренние события"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    // The pages are made without a parent; addTab below hands them to the tab widget, which then
    // owns them.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    event_log = Memo(TabSheet1, "event_log");
    error_log = Memo(TabSheet2, "error_log");
    PageControl->addTab(TabSheet1, QStringLiteral("События"));
    PageControl->addTab(TabSheet2, QStringLiteral("Ошибки"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    StatusBarLabel = new QLabel(QStringLiteral("Количество запросов"), StatusBar);
    StatusBarLabel->setObjectName("StatusBarLabel");
    auto* separator = new QFrame(StatusBar);
    separator->setObjectName("SpTBXSeparatorItem1");
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    StatusBarPanel = new QLabel(QStringLiteral("0/0/0"), StatusBar);
    StatusBarPanel->setObjectName("StatusBarPanel");
    StatusBar->addWidget(StatusBarLabel);
    StatusBar->addWidget(separator);
    StatusBar->addWidget(StatusBarPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl, 1);
    layout->addWidget(StatusBar);
    resize(592, 304);
    // Has to come after both addTab calls, since it selects a page by its index.
    FormCreate();
}

void TSystemLogForm::FormCreate() { PageControl->setCurrentIndex(0); }

void TSystemLogForm::ShowLog(IKivoraKernel* kernel) {
    // A missing kernel or session is carried down as null, so the single check below covers it
    // together with a missing interface. The check stands before the first widget is touched: when
    // it throws, the window keeps its former content.
    const ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    const ComPtr<ISessionMonitor> monitor = session ? session.As<ISessionMonitor>() : nullptr;
    const ComPtr<IAssyncErrors> errors = session ? session.As<IAssyncErrors>() : nullptr;
    if (!monitor || !errors) throw Exception("TSystemLogForm.ShowLog: the session has no monitor or no error list");
    // Zero-filled, so that the text is empty if GetEventLog writes nothing. The last byte is set
    // again after the call, as a log that fills the buffer may leave no terminator for the
    // conversion, which reads up to the first zero.
    std::vector<char> buffer(kEventLogBuffer, '\0');
    monitor->GetEventLog(buffer.data(), kEventLogBuffer);
    buffer.back() = '\0';
    // Texts of the network library are narrow, in the system code page.
    event_log->setPlainText(QString::fromStdString(AnsiCharsToString(buffer.data())));
    std::string text;
    errors->GetErrorsContent(text);
    error_log->setPlainText(QString::fromStdString(AnsiToString(text)));
    int32_t toSend = 0, toReceive = 0, finished = 0;
    monitor->GetQueueCounts(toSend, toReceive, finished);
    // Large enough for any values: three 32-bit numbers of up to 11 characters, two slashes and
    // the terminator make 36.
    char counts[48];
    std::snprintf(counts, sizeof counts, "%d/%d/%d", toSend, toReceive, finished);
    StatusBarPanel->setText(QString::fromLatin1(counts));
    show();
}

}  // namespace kiv
