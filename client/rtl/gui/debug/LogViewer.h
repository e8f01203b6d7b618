// The window "Сообщения": the process's one window for text messages, what scripts write and the
// server log lines the kernel pulls. Callers append text in pieces or line by line; the window
// shows it read-only, follows the end while the user's caret stays on the last line, and copies,
// selects all, finds, saves as text and clears. It is no viewer of the log files, though what it
// receives may also go into the client log. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <string>
#include <string_view>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QMenu;
class QPlainTextEdit;

namespace kiv {

class TFindPanel;

class TFormShowLog final : public QWidget {
    Q_OBJECT
public:
    explicit TFormShowLog(QWidget* owner);
    ~TFormShowLog() override;

    // Binds the window to the kernel: its configuration of kind 70 gives the window's bounds back,
    // its small image list the actions' images. Called once, by GetLogViewer.
    void SetFormProperty(IKivoraKernel* kernel);

    // Appends the text (UTF-8): the first of its lines continues the last line of the window, the
    // others follow as lines of their own; newLine ends the text with a line break, so that the
    // next text starts a line. toLog also writes the text to the client log, its control
    // characters escaped. The window is shown when hidden; it follows the end only when its caret
    // was on the last line (or it was empty).
    void WriteLog(std::string_view text, bool newLine, bool toLog);
    // The server log text the kernel pulls, written with both flags; nothing while the window goes.
    void CheckServerLog();
    void ClearLog();
    QPlainTextEdit* GetMemo() const { return Memo; }
    std::string GetText() const;
    bool IsToolWindow() const { return true; }

    // The editor's lines into the file, as UTF-8; raises when the file cannot be written.
    void SaveToFile(const QString& fileName) const;
    // Searches the editor from its caret for the last searched text with the last options; tells
    // "Не найдено!" when there is no further match.
    void FindAgain();

    QMenu* TBXPopupMenu;
    QAction* SaveAsAction;
    QAction* ClearAction;
    QAction* CopyAction;
    QAction* SelectAllAction;
    QAction* FindAction;
    QAction* FindAgainAction;

    QString FindText;
    QTextDocument::FindFlags SynSearchOption;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void PopupOpening();
    void SaveAsActionExecute();
    void FindActionExecute();
    void FindPanelFind();

    ComPtr<IKivoraKernel> _kernel;
    ComPtr<IConfiguration> Config;
    QPlainTextEdit* Memo;
    QPointer<TFindPanel> FindDialog;
    bool destroying_ = false;
};

// The window, made on first call and bound to the kernel (which must be given); nil in batch mode,
// where no window is made.
TFormShowLog* GetLogViewer(IKivoraKernel* kernel);
// Hides the window when there is one.
void HideLogViewer();
// Closes the window when there is one: its bounds are kept and it is freed.
void CloseLogViewer();

// The text as a client log line: CR, LF and the other control characters written as "\xNN" and the
// backslash doubled, so that an outside text cannot make lines of its own.
std::string LogSafeText(std::string_view text);

}  // namespace kiv
