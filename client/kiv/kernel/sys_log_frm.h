// The internal-events window "Внутренние события": the session's event log and error log on two
// pages, and its request-queue counts in the status bar. It shows a snapshot taken at each
// ShowLog and is never refreshed on its own. GUI thread only.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TSystemLogForm : public QWidget {
    Q_OBJECT

public:
    explicit TSystemLogForm(QWidget* owner = nullptr);

    // Fills the window from the kernel's session and shows it (not modal). Raises Exception when
    // the kernel has no session or the session lacks its monitor or its error list.
    void ShowLog(IKivoraKernel* kernel);

    QTabWidget* PageControl;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QPlainTextEdit* event_log;
    QPlainTextEdit* error_log;
    QStatusBar* StatusBar;
    QLabel* StatusBarLabel;
    QLabel* StatusBarPanel;

private:
    // The page control fills the window and its first page is active.
    void FormCreate();
};

}  // namespace kiv
