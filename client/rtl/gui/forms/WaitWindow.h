// A small dialog that a long operation shows while it runs: a wrapped message, a progress bar and
// "Отмена". While shown it disables the application's other windows (as a modal window would,
// without a modal loop of its own) and is the kernel's server-wait callback: a server request that
// waits then shows its state and the time elapsed in the window until it ends or the user cancels.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kiv {

// What the wait loop takes from its surroundings; tests replace it. Empty members take the defaults.
struct TWaitFormEnvironment {
    std::function<uint32_t()> tickCount;     // milliseconds
    std::function<void(uint32_t ms)> sleep;  // one pause of the wait loop
};

class TWaitForm : public QDialog {
public:
    explicit TWaitForm(IKivoraKernel* kernel, QWidget* parent = nullptr, TWaitFormEnvironment environment = {});
    ~TWaitForm() override;

    bool GetVisible() const { return isVisible(); }
    void SetVisible(bool value) { value ? ShowWindow() : HideWindow(); }
    void ShowWindow();
    void HideWindow();
    // The user asked to stop: "Отмена" or closing the window.
    bool ButtonClicked() const { return button_clicked; }

    void SetMessage(const QString& text);
    // Fits the height to the message (only while visible).
    void Adjust();

    // The kernel's server-wait callback; the window must be shown.
    void WaitRequestCallback(IWaitState* State, const std::string& Text);

    QLabel* MessageLabel() const { return _label; }
    QLabel* RequestLabel() const { return WaitRequestLabel; }
    QProgressBar* Progress() const { return _progress; }
    QPushButton* CancelButton() const { return _button; }

protected:
    // Called on every pass of the wait loop: lets the application process what is pending (input
    // to the other windows cannot reach them, they are disabled), so that "Отмена" is seen.
    virtual void DoIdle();
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Register(bool on);
    uint32_t Now() const;

    QWidget* _label_panel;
    QLabel* _label;
    QLabel* WaitRequestLabel;
    QWidget* _progress_panel;
    QProgressBar* _progress;
    QWidget* _button_panel;
    QPushButton* _button;

    QPointer<QWidget> active_window;
    std::vector<QPointer<QWidget>> window_list;
    bool is_visible = false;
    bool button_clicked = false;
    bool waitRequestResult = false;
    IKivoraKernel* kernel;
    TWaitFormEnvironment env_;
};

}  // namespace kiv
