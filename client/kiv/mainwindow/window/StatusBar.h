// The main window's status bar: the session's traffic and its requests (since the network library
// started, less what a click put aside), the memory in use, the text of the focused control, the
// active form's action buttons and the connection. The counters ask the network library at most
// once a second, the connection text is made again only when the session connected anew.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <cstdint>
#include <functional>

#include "rtl/intf/ComBase.h"

class QAction;
class QHBoxLayout;
class QLabel;

namespace kiv {

class IKivoraKernel;
class ISessionMonitor;
class TTopLevelForm;

// The property of a status action that runs nothing and only tells something: it reads as plain
// text, without the buttons' minimum width.
inline constexpr const char* kStatusTextProperty = "statusText";

// A status-bar button that carries one action of the active form.
class TSBActionButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TSBActionButton(QWidget* parent);
};

class TMainStatusBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 23;
    static constexpr uint32_t kCountersMs = 1000;

    explicit TMainStatusBar(QWidget* parent);
    ~TMainStatusBar() override;

    // Milliseconds of a clock that may wrap (the tick count); tests put their own.
    std::function<uint32_t()> tickCount;
    // The session's counters; nil while there is no session.
    std::function<ComPtr<ISessionMonitor>()> monitor;
    // The process's memory in use, in bytes.
    std::function<uint64_t()> memoryInUse;
    // The extra items of the debug menu the active form offers.
    std::function<QList<QAction*>()> formDebugItems;
    // Shows the request inspectors' debug menu with the extra items; by default the runtime
    // library's pop-up at the mouse position.
    std::function<void(const QList<QAction*>& items)> showDebugMenu;

    // The connection text when the session's connect count changed since the last call.
    void UpdateSession(IKivoraKernel* kernel);
    // The counters when a second has passed since they were last refreshed, or at once.
    void UpdateCounters(bool now = false);
    // The caption and hint of the focused control's status text (cleared for a control without).
    void UpdateCustomText(QWidget* activeControl);
    // The buttons of the active form's status actions (none without a form).
    void UpdateActions(TTopLevelForm* active);

    // A click on the traffic: it counts from 0 again.
    void TrafficClick();
    // A click on the requests: with Shift the processed ones count from 0 again; without, the
    // request inspectors' debug menu opens with the form's debug items and the image statistics.
    void RequestsClick(bool shift);
    // Starts or ends collecting the statistics of the images drawn.
    void ToggleImageStatistics(IKivoraKernel* kernel);

    QToolButton* Traffic() const { return traffic_; }
    QToolButton* Requests() const { return requests_; }
    QLabel* Memory() const { return memory_; }
    QLabel* CustomText() const { return custom_; }
    QLabel* Session() const { return session_; }
    QAction* CollectIconStat() const { return collectIconStat_; }
    QAction* ShowIconStat() const { return showIconStat_; }
    // The action buttons, visible or not, in order.
    QList<TSBActionButton*> ActionButtons() const;

private:
    QHBoxLayout* layout_ = nullptr;
    QToolButton* traffic_ = nullptr;
    QToolButton* requests_ = nullptr;
    QLabel* memory_ = nullptr;
    QFrame* actionsStart_ = nullptr;  // the separator the action buttons follow
    QLabel* custom_ = nullptr;
    QLabel* session_ = nullptr;
    QAction* collectIconStat_ = nullptr;
    QAction* showIconStat_ = nullptr;
    uint32_t luSbar_ = 0;
    bool countersShown_ = false;
    int32_t cProcessed_ = 0;
    int64_t bSended_ = 0, bReceived_ = 0;
    int32_t connectionStateChangeNo_ = 0;
    bool sessionShown_ = false;
};

// The resident set of the process from /proc/self/statm, in bytes; 0 when it cannot be read.
uint64_t ResidentMemory();

}  // namespace kiv
