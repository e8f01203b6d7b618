// The main program's wait window: one row per running task of the task listener (caption,
// instruction, text, icon, progress and elapsed time), the state and total time on top, the
// buttons "Отменить" and "Закрыть", "Закрыть по завершении" and a log pane under the rows. Shown,
// it disables the other top-level windows (no event loop of its own: the task keeps running and
// calls Idle) and enables again exactly those it disabled. Its width is kept in the application
// configuration's topic "WaitWindow". Made and freed by the listener only; GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/net/Errors_intf.h"

class QCheckBox;
class QLabel;
class QMovie;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kiv {

class TTaskListener;
class TTaskDescriptor;

// Row height of the task list.
inline constexpr int kTaskRowHeight = 40;
// The time label and the rows are refreshed at most this often unless forced.
inline constexpr uint32_t kWaitViewStepMs = 75;
// The log pane's height when it first opens.
inline constexpr int kLogPaneHeight = 200;

// "nn:ss", or "hhч. nn:ss" from one hour on.
QString ElapsedText(uint32_t ms);

class TTaskWaitForm final : public QWidget {
public:
    explicit TTaskWaitForm(TTaskListener* listener);
    ~TTaskWaitForm() override;

    void BeginModal();
    void EndModal();
    void UpdateView(bool force);
    // The result display; false when nothing is to be waited for ("Закрыть по завершении").
    bool ShowResult(IError* error, bool cancelled);
    void ResetResult();
    void AppendLog(const std::vector<std::string>& lines);
    void CollapseLog();

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }
    bool Showing() const { return isVisible(); }
    bool DelayedFree() const { return _delayedFree; }
    void SetDelayedFree(bool value) { _delayedFree = value; }
    // Set while a result is shown or a cancel question is open: the elapsed times stand still.
    const std::optional<uint32_t>& SyncTime() const { return _syncTime; }
    void SetSyncTime(std::optional<uint32_t> value) { _syncTime = value; }
    bool AdminRole() const { return _adminRole; }
    int RowCount() const { return rowCount_; }

    QLabel* StateLabel() const { return lblState; }
    QLabel* TimeLabel() const { return lblTime; }
    QCheckBox* AutoContinue() const { return chkAutoContinue; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* SyncButton() const { return btnSync; }
    QPlainTextEdit* Log() const { return memLog; }
    QToolButton* ToggleLog() const { return btnToggleLog; }
    QWidget* Grid() const { return grdTasks; }
    // The windows BeginModal disabled and not yet enabled again.
    int DisabledWindows() const { return static_cast<int>(disabled_.size()); }

    // Paints one row; public for the grid that hosts the rows.
    void DrawRow(class QPainter& painter, int row, const QRect& rect);
    void RowDoubleClicked(int row);
    void StateClicked();
    void ToggleLogClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool UpdateRowCount(uint32_t now);
    void LoadWindowWidth();
    void StoreWindowWidth();
    void Center();
    void SetStateLook(const QColor& color, bool bold, bool underline);
    uint32_t Elapsed(uint32_t since) const;

    TTaskListener* _listener;
    QMovie* _gifka = nullptr;
    QWidget* pnlButtons = nullptr;
    QLabel* imgState = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblTime = nullptr;
    QCheckBox* chkAutoContinue = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSync = nullptr;
    QWidget* grdTasks = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QToolButton* btnToggleLog = nullptr;
    std::optional<uint32_t> _syncTime;
    ComPtr<IError> _error;
    bool _delayedFree = false;
    bool _adminRole = false;
    bool collapsed_ = false;  // the log pane is collapsed
    int logHeight_ = kLogPaneHeight;
    int rowCount_ = 0;
    int modalResult_ = 0;
    uint32_t chnoLstn_ = 0, chnoTasks_ = 0, chnoTime_ = 0;
    bool chnoValid_ = false;
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<QWidget> activeWindow_;
};

}  // namespace kiv
