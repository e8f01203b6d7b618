/*
 * Shows traffic, request counts, memory, session and the active form's actions in one row, each
 * part refreshed by its own Update method. Traffic and processed requests are shown relative to
 * baselines that clicks reset, so the click handlers end in a forced UpdateCounters. Action
 * buttons sit in the layout between a separator and the custom text label and are reused from form
 * to form, which makes the layout's order part of the logic.
 */
#include "kiv/mainwindow/window/StatusBar.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <fstream>

#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr int kTrafficWidth = 35, kRequestsWidth = 50, kMemoryWidth = 50;
constexpr int kActionHeight = 19, kActionWidth = 70;

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Milliseconds since the first call, which starts the timer and so gives about 0. The cast wraps
// after 2^32 ms, some 49.7 days.
uint32_t ProcessTicks() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(timer.elapsed());
}

std::string LoginName(IKivoraSession* session) {
    char name[1024] = {};
    session->GetLoginInfo(nullptr, name, sizeof name, nullptr);
    return AnsiToString(name);
}

}  // namespace

uint64_t ResidentMemory() {
    // The first two numbers are total and resident size in pages: 25600 resident pages of 4096
    // bytes make 104857600 bytes, shown as 100. If reading fails the result is 0.
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TSBActionButton::TSBActionButton(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFixedHeight(kActionHeight);
}

TMainStatusBar::TMainStatusBar(QWidget* parent)
    : QFrame(parent), tickCount(&ProcessTicks), memoryInUse(&ResidentMemory) {
    setFixedHeight(kHeight);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(2, 1, 2, 1);
    layout_->setSpacing(2);
    auto button = [this](const char* name, const QString& hint, int width) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(hint);
        b->setMinimumWidth(width);
        return b;
    };
    traffic_ = button("SBTraffic", "Трафик: отправлено/принято килобайт", kTrafficWidth);
    requests_ = button("SBRequests", "Запросы: оправка/прием/обработано", kRequestsWidth);
    memory_ = new QLabel(this);
    memory_->setObjectName("SBMemory");
    memory_->setToolTip("Оперативная память: выделено мегабайт");
    memory_->setAlignment(Qt::AlignCenter);
    memory_->setMinimumWidth(kMemoryWidth);
    custom_ = new QLabel(this);
    custom_->setObjectName("SBCustomText");
    session_ = new QLabel(this);
    session_->setObjectName("SBSession");
    // UpdateActions and ActionButtons find the buttons by their place right after this separator;
    // a different widget put in between would cut their range short.
    actionsStart_ = Separator(this);
    layout_->addWidget(traffic_);
    layout_->addWidget(Separator(this));
    layout_->addWidget(requests_);
    layout_->addWidget(Separator(this));
    layout_->addWidget(memory_);
    layout_->addWidget(actionsStart_);
    layout_->addWidget(custom_);
    layout_->addStretch(1);
    layout_->addWidget(session_);
    connect(traffic_, &QToolButton::clicked, this, [this] { TrafficClick(); });
    connect(requests_, &QToolButton::clicked, this,
            [this] { RequestsClick(QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)); });
    showDebugMenu = [](const QList<QAction*>& items) { ShowInspectorsDebugMenu(items); };
}

TMainStatusBar::~TMainStatusBar() = default;

// Without a kernel or session the last text stays. The text is rebuilt only when the connect count
// changes; sessionShown_ forces the first pass, when the count may equal the field's starting
// value.
void TMainStatusBar::UpdateSession(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    if (!session) return;
    const int32_t count = session->GetConnectCount();
    if (sessionShown_ && count == connectionStateChangeNo_) return;
    sessionShown_ = true;
    connectionStateChangeNo_ = count;
    // The lambda below holds no reference of its own and relies on session, so it must not be kept
    // past this call.
    IKivoraSession* s = session.Get();
    const std::string text = GetConnectionInfoText(
        [s] {
            TConnectionFacts facts;
            facts.login = LoginName(s);
            ComPtr<IConnection> connection;
            s->GetConnection(connection.Put());
            if (connection) connection->GetConnectionInfo(facts.info);
            facts.clientProcessID = static_cast<uint32_t>(getpid());
            return facts;
        },
        false, true);
    session_->setText(QString::fromStdString(text));
}

// Refreshes at most once per kCountersMs unless now is set. Without a monitor the traffic and
// request texts stay as they were, while memory is still refreshed.
void TMainStatusBar::UpdateCounters(bool now) {
    const uint32_t ticks = tickCount();
    // Unsigned differences: the wrap of the clock is harmless.
    if (!now && countersShown_ && ticks - luSbar_ < kCountersMs) return;
    luSbar_ = ticks;
    countersShown_ = true;
    if (ComPtr<ISessionMonitor> m = monitor ? monitor() : nullptr) {
        int64_t sent = 0, received = 0;
        m->GetTraffic(&sent, &received);
        sent -= bSended_;
        received -= bReceived_;
        // Rounding comes after the sum, so the button may exceed the hint's parts: 3000 and 2500
        // bytes give 5 here but 2 + 2 there.
        traffic_->setText(QString::number((sent + received) / 1024));
        traffic_->setToolTip(QString::asprintf("Сетевой трафик:\n %d кб отправлено + %d кб принято",
                                               static_cast<int32_t>(sent / 1024),
                                               static_cast<int32_t>(received / 1024)));
        int32_t sending = 0, receiving = 0, processed = 0;
        m->GetQueueCounts(sending, receiving, processed);
        // With 120 processed, a baseline of 100, 2 sending and 3 receiving this reads 20/5.
        requests_->setText(QString::asprintf("%d/%d", processed - cProcessed_, sending + receiving));
        requests_->setToolTip(QString::asprintf("Запросы к агенту:\n %d обработано\n %d отправляется + %d принимается",
                                                processed - cProcessed_, sending, receiving));
    }
    memory_->setText(QString::number(memoryInUse() / (1024 * 1024)));
}

void TMainStatusBar::UpdateCustomText(QWidget* activeControl) {
    ComPtr<IStatusBarTextProvider> provider = SupportsIntf<IStatusBarTextProvider>(activeControl);
    std::string text, hint;
    // With no provider both strings stay empty, which clears what the previous control had set.
    if (provider) provider->GetStatusBarText(text, hint);
    custom_->setText(QString::fromStdString(text));
    custom_->setToolTip(QString::fromStdString(hint));
}

QList<TSBActionButton*> TMainStatusBar::ActionButtons() const {
    QList<TSBActionButton*> buttons;
    // Hidden buttons left from an earlier form are listed too. The walk ends at the custom text
    // label, the first widget that is no action button.
    for (int i = layout_->indexOf(actionsStart_) + 1; i < layout_->count(); ++i) {
        auto* button = qobject_cast<TSBActionButton*>(layout_->itemAt(i)->widget());
        if (!button) break;
        buttons << button;
    }
    return buttons;
}

// After a form with three actions, a form with one rebinds the first button and hides the other
// two; a null form hides them all.
void TMainStatusBar::UpdateActions(TTopLevelForm* active) {
    const QList<QAction*> actions = active ? active->StatusBarActions() : QList<QAction*>();
    setUpdatesEnabled(false);
    int at = layout_->indexOf(actionsStart_) + 1;
    for (QAction* action : actions) {
        // The label, stretch and session text follow the buttons, so this position exists. A new
        // button goes in front of the label, which keeps the buttons together.
        auto* button = qobject_cast<TSBActionButton*>(layout_->itemAt(at)->widget());
        if (!button) {
            button = new TSBActionButton(this);
            layout_->insertWidget(at, button);
        }
        ++at;
        // An action nobody runs reads as a plain text.
        const bool runs = !action->property(kStatusTextProperty).toBool();
        // Colour and width are set in both cases, because a reused button still carries those of
        // its last action.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, runs ? QApplication::palette().color(QPalette::ButtonText)
                                                    : QApplication::palette().color(QPalette::WindowText));
        button->setPalette(palette);
        button->setMinimumWidth(runs ? kActionWidth : 0);
        button->setDefaultAction(action);
        button->setVisible(true);
    }
    // The buttons left over stay for the next form, hidden and without actions.
    for (; at < layout_->count(); ++at) {
        auto* button = qobject_cast<TSBActionButton*>(layout_->itemAt(at)->widget());
        if (!button) break;
        if (QAction* old = button->defaultAction()) button->removeAction(old);
        button->setVisible(false);
    }
    setUpdatesEnabled(true);
}

void TMainStatusBar::TrafficClick() {
    // The current totals become the baselines, so the forced refresh counts traffic from this
    // click on; without a monitor the baselines stay.
    if (ComPtr<ISessionMonitor> m = monitor ? monitor() : nullptr) m->GetTraffic(&bSended_, &bReceived_);
    UpdateCounters(true);
}

void TMainStatusBar::RequestsClick(bool shift) {
    // Shift makes the processed total the new baseline and discards the other two counts; a plain
    // click opens the debug menu.
    if (shift) {
        if (ComPtr<ISessionMonitor> m = monitor ? monitor() : nullptr) {
            int32_t sending = 0, receiving = 0;
            m->GetQueueCounts(sending, receiving, cProcessed_);
        }
        UpdateCounters(true);
        return;
    }
    QList<QAction*> items;
    if (formDebugItems) items << formDebugItems();
    if (!collectIconStat_) {
        collectIconStat_ = new QAction(this);
        collectIconStat_->setCheckable(true);
        connect(collectIconStat_, &QAction::triggered, this, [this] { ToggleImageStatistics(QuorvelKernel.Get()); });
    }
    const bool collecting = collectIconStat_->isChecked();
    // The text names what the next click does, so it is set anew each time the menu is built.
    collectIconStat_->setText(collecting ? "Завершить сбор статистики использования рисунков"
                                         : "Сбор статистики использования рисунков");
    items << collectIconStat_;
    // Exists only after a collection has ended, and is left out while another runs.
    if (!collecting && showIconStat_) items << showIconStat_;
    showDebugMenu(items);
    UpdateCounters(true);
}

void TMainStatusBar::ToggleImageStatistics(IKivoraKernel* kernel) {
    // The action has flipped its own check already.
    if (!kernel) return;
    // Checked here means collecting was just switched on. RequestsClick creates this action, so it
    // must have run before.
    if (collectIconStat_->isChecked()) {
        kernel->CollectImageStatistics(iscBeginCollect);
        return;
    }
    kernel->CollectImageStatistics(iscEndCollect);
    // Made once, at the first end of a collection; when clicked it uses the global kernel of that
    // moment, not the one passed here.
    if (!showIconStat_) {
        showIconStat_ = new QAction("Показать статистику использования рисунков", this);
        connect(showIconStat_, &QAction::triggered, this, [] {
            if (QuorvelKernel) QuorvelKernel->CollectImageStatistics(iscShowStatistics);
        });
    }
}

}  // namespace kiv
