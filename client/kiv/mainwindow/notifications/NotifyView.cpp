/*
 * Merges incoming notification payloads into a model, shows them in a small window with a tree,
 * and announces them by a blinking tray icon and balloons. A payload goes through the model first;
 * the tree, the counters and the tray are then brought up to date from it, and the postponed
 * notifications are stored in the configuration when they change. Tree rows point into the model,
 * so the code that merges, postpones or deletes goes on to call FillTree. The user's commands work
 * on the tree's current selection, and UpdateActions derives from it which of them are enabled.
 */
#include "kiv/mainwindow/notifications/NotifyView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "kiv/mainwindow/notifications/NotifyHistoryForm.h"
#include "kiv/mainwindow/notifications/PostponeDialog.h"
#include "kiv/startup/UrlActivation.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

using namespace notify;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 670;
// Moments are date-times counted in days, so a minute is 1/1440 and the ten-minute item adds about
// 0.00694.
constexpr double kMinute = 1.0 / (24 * 60);
// The quick postpone items: caption and minutes.
constexpr std::pair<const char*, int> kTimedItems[] = {{"1 мин", 1}, {"10 мин", 10}, {"30 мин", 30}, {"1 час", 60}};

// A command's error (a failed store of the configuration, an activation that raised) reaches the
// application's error display, never Qt's event loop.
template <class F>
void OnTrigger(QAction* action, QObject* context, F command) {
    // The context object bounds the connection: once it is destroyed, the command, which captures
    // the same object, is no longer called.
    QObject::connect(action, &QAction::triggered, context, [command] {
        try {
            command();
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    });
}

// The alert hook is offered the text first; the message is displayed here when the hook does not
// take it.
void ShowAlert(const QString& text) {
    if (!AppUi::PassToAlertHook(text.toStdString(), {})) AppUi::Alert(text);
}

QAction* MakeAction(QWidget* owner, const char* caption, const char* hint, const QKeySequence& shortcut = {}) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    if (hint) action->setToolTip(QString::fromUtf8(hint));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The shortcut works while the focus is in the owner or one of its children. For that the
        // action has to be added to the owner itself, not just to a toolbar or a menu.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(action);
    return action;
}

std::string LoginName(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    if (!session) return {};
    // Zeroed, so that the name reads as empty if the call writes nothing.
    char name[1024] = {};
    session->GetLoginInfo(nullptr, name, sizeof name, nullptr);
    return AnsiToString(name);
}

}  // namespace

// The order matters. BuildWindow makes the labels, actions and menus that the later steps fill in,
// and gives the window the size from which its corner position is computed. The tray comes last,
// since it takes trayMenu_ and its clicks need the finished window.
TNotifyView::TNotifyView(IKivoraKernel* kernel, const std::string& versionText, std::unique_ptr<TTraySurface> tray,
                         TNotifyClock clock)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint),
      f_kernel(kernel),
      configuration(kernel->CreateConfiguration()),
      model_(clock ? std::move(clock) : TNotifyClock(LocalNow)) {
    setWindowTitle(QStringLiteral("Оповещения пользователя"));
    // Without a tray the window shows itself when a notification arrives, and this attribute keeps
    // it from taking the keyboard focus then. TrayIconClick activates it explicitly.
    setAttribute(Qt::WA_ShowWithoutActivating);
    BuildWindow();
    const std::string db = kernel->GetDatabaseName();
    const std::string login = LoginName(kernel);
    const QString place = QStringLiteral(" ( %1 - %2 )").arg(QString::fromStdString(db), QString::fromStdString(login));
    titleLabel_->setText(QStringLiteral("Оповещения") + place);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right and bottom are the last pixels inside the area, hence the + 1. With an
        // available area of 1920 by 1040 at the origin, the 320 by 670 window goes to 1600, 370.
        move(area.right() + 1 - width(), area.bottom() + 1 - height());
    }
    // Set before loading, because the stored settings can switch the hints off but not on.
    actShowHintProp->setChecked(true);
    LoadViewConfig();

    QIcon still;
    kernel->GetMainIcon(48, still);
    QIcon program;
    kernel->GetMainIcon(16, program);
    const QString hint = QStringLiteral("KIV ") + QString::fromStdString(versionText) + place;
    tray_ = std::make_unique<TNotifyTrayIcon>(tray ? std::move(tray) : MakeSystemTraySurface(), still,
                                              std::array<QIcon, 2>{Image(kTopicAlertImage), program}, hint);
    tray_->Surface().clicked = [this] { TrayIconClick(); };
    tray_->Surface().SetContextMenu(trayMenu_);
}

// The history window goes first, while the members its image callback reaches through this view
// are still alive. The tray, whose click handler also captures the view, follows before its
// context menu is destroyed with the child objects.
TNotifyView::~TNotifyView() {
    delete f_history_form;
    tray_.reset();
}

// Gives a null icon when there is no image manager or when it leaves the icon unset. A caller that
// cannot use a null icon has to test for it, as ShowNotifyTrayIcon does.
QIcon TNotifyView::Image(int32_t id) const {
    QIcon icon;
    if (ComPtr<IImageManager> images = f_kernel->GetImageManager()) images->GetSmallIcon(id, icon);
    return icon;
}

// Called twice, for the toolbar's button and for the tree's menu, so timedItems ends up with eight
// actions, while both menus share actSetCustomInterval. That action must exist before the first
// call.
QMenu* TNotifyView::MakePostponeMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Отложить оповещение"), parent);
    for (const auto& [caption, minutes] : kTimedItems) {
        QAction* item = menu->addAction(QString::fromUtf8(caption));
        // The clock is read when the item is chosen, not when the menu is built.
        OnTrigger(item, this, [this, m = minutes] { PostponeSelected(model_.Now() + m * kMinute); });
        timedItems.push_back(item);
    }
    menu->addSeparator();
    menu->addAction(actSetCustomInterval);
    return menu;
}

// The actions are made first because the toolbar and the menus take them. The closing
// UpdateActions reads the tree and readSeparator_, so it cannot move up before they exist.
void TNotifyView::BuildWindow() {
    actReaded = MakeAction(this, " Прочитано", "Пометить как прочитанное");
    actReaded->setCheckable(true);
    actDelete = MakeAction(this, "Удалить", "Удалить оповещение", QKeySequence(Qt::Key_Delete));
    actConf = MakeAction(this, "Настройка", "Настройка");
    actHide = MakeAction(this, "Скрыть", nullptr);
    actExec = MakeAction(this, "Выполнить", "Выполнить", QKeySequence(Qt::Key_F9));
    actPostponeNotification = MakeAction(this, "Отложить оповещение", "Отложить оповещение");
    actShowPostponedNotifications =
        MakeAction(this, "Показать/скрыть отложенные оповещения", "Показать/скрыть отложенные оповещения");
    actShowPostponedNotifications->setCheckable(true);
    actShowNotifyHistory = MakeAction(this, "История оповещения", "История оповещения");
    actSetCustomInterval = MakeAction(this, "Установить вручную", "Установить вручную");
    actShowHintProp = MakeAction(this, "Показывать всплывающие подсказки", "Показывать всплывающие подсказки");
    actShowHintProp->setCheckable(true);

    OnTrigger(actExec, this, [this] { actExecExecute(); });
    OnTrigger(actReaded, this, [this] { actReadedExecute(); });
    OnTrigger(actDelete, this, [this] { actDeleteExecute(); });
    OnTrigger(actPostponeNotification, this, [this] { actPostponeNotificationExecute(); });
    OnTrigger(actSetCustomInterval, this, [this] { actPostponeNotificationExecute(); });
    connect(actShowPostponedNotifications, &QAction::triggered, this, &TNotifyView::FillTree);
    OnTrigger(actShowNotifyHistory, this, [this] { actShowNotifyHistoryExecute(); });
    OnTrigger(actHide, this, [this] { actHideExecute(); });
    // The settings have no window of their own yet.
    actConf->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleLabel_ = new QLabel(this);
    titleLabel_->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(titleLabel_);

    tbmain_ = new QToolBar(this);
    tbmain_->setFloatable(false);
    tbmain_->setMovable(false);
    tbmain_->addAction(actExec);
    tbmain_->addAction(actDelete);
    tbmain_->addSeparator();
    auto* postponeButton = new QToolButton(tbmain_);
    postponeButton->setText(QStringLiteral("Отложить оповещение"));
    postponeButton->setPopupMode(QToolButton::InstantPopup);
    postponeButton->setMenu(MakePostponeMenu(postponeButton));
    QAction* postponeItem = tbmain_->addWidget(postponeButton);
    tbmain_->addAction(actShowPostponedNotifications);
    tbmain_->addSeparator();
    tbmain_->addAction(actConf);
    tbmain_->addSeparator();
    tbmain_->addAction(actShowNotifyHistory);
    layout->addWidget(tbmain_);

    tree_ = new TNotifyTree(this, [this](int32_t id) { return Image(id); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tree_, 1);
    infoPanel_ = new QWidget(this);
    auto* infoLayout = new QHBoxLayout(infoPanel_);
    timeLabel_ = new QLabel(QStringLiteral("Получено: "), infoPanel_);
    infoLayout->addWidget(timeLabel_);
    infoPanel_->hide();
    layout->addWidget(infoPanel_);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    lblCountTopics_ = new QLabel(QStringLiteral("0"), status);
    lblCountMess_ = new QLabel(QStringLiteral("0/0"), status);
    status->addWidget(new QLabel(QStringLiteral("Тем:"), status));
    status->addWidget(lblCountTopics_);
    status->addWidget(new QLabel(QStringLiteral("Оповещений:"), status));
    status->addWidget(lblCountMess_);
    layout->addWidget(status);
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(320, 400);

    treeMenu_ = new QMenu(this);
    treeMenu_->addAction(actExec);
    treeMenu_->addAction(actDelete);
    treeMenu_->addSeparator();
    QMenu* postponeMenu = MakePostponeMenu(treeMenu_);
    treeMenu_->addMenu(postponeMenu);
    treeMenu_->addAction(actShowPostponedNotifications);
    treeMenu_->addSeparator();
    treeMenu_->addAction(actShowNotifyHistory);
    readSeparator_ = treeMenu_->addSeparator();
    treeMenu_->addAction(actReaded);
    connect(treeMenu_, &QMenu::aboutToShow, this, &TNotifyView::TreePopupMenuPopup);
    // The position arrives in the coordinates of the tree's viewport, not of the tree, so it is
    // mapped through the viewport.
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { treeMenu_->popup(tree_->viewport()->mapToGlobal(at)); });

    trayMenu_ = new QMenu(this);
    trayMenu_->addAction(actHide);
    trayMenu_->addAction(actShowHintProp);

    // The postpone submenus follow the selection as the postpone command does.
    connect(actPostponeNotification, &QAction::enabledChanged, postponeItem, &QAction::setEnabled);
    connect(actPostponeNotification, &QAction::enabledChanged, postponeMenu, &QMenu::setEnabled);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        UpdateInfoPanel();
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, actExec, &QAction::trigger);
    UpdateActions();
}

// The setting is stored inverted: tag 1 stands for hints switched off, and its absence leaves the
// checked default. A failure to read is logged and does not keep the window from being made.
void TNotifyView::LoadViewConfig() {
    if (!configuration) return;
    try {
        configuration->Load(configPostponedNotify);
        const std::vector<uint8_t> bytes = configuration->GetTopic(kViewConfigTopic);
        if (TTaggedReader::ContainsTag(1, bytes)) actShowHintProp->setChecked(false);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "Notifications: the window's settings are not read: %s", e.what());
    }
}

void TNotifyView::StoreViewConfig() {
    if (!configuration) return;
    TMemoryTaggedWriter w;
    // The counterpart of LoadViewConfig: the tag is written when the hints are off.
    w.PutEmptyIf(1, !actShowHintProp->isChecked());
    configuration->SetTopic(kViewConfigTopic, w.ToByteArray());
    configuration->Store();
}

// Parsing is finished before the merge starts, so bytes that ParseTopics rejects leave the model
// as it was; the tree and the counters are refreshed either way. An error from loading the
// configuration itself is not caught here and goes to the caller.
void TNotifyView::LoadPostponedNotifyList() {
    if (!configuration) return;
    configuration->Load(configPostponedNotify);
    const std::vector<uint8_t> bytes = configuration->GetTopic(kPostponedTopic);
    if (bytes.empty()) return;
    try {
        TTopicsList stored = ParseTopics(bytes, model_.Now());
        model_.FindAndCompareNotify(stored);
    } catch (const TaggedReaderException& e) {
        PutFmt(TLogLevel::ERROR, "Notifications: the stored postponed notifications are damaged and dropped: %s",
               e.what());
    }
    FillTree();
    UpdateCounters();
}

void TNotifyView::StorePostponedNotifyList() {
    if (!configuration) return;
    configuration->SetTopic(kPostponedTopic, model_.PostponedPayload());
    configuration->Store();
}

void TNotifyView::ShowNotifyTrayIcon(std::span<const uint8_t> payload) {
    // Taken before the merge, to tell afterwards whether the postponed part has changed and the
    // configuration needs a store.
    const std::vector<uint8_t> storedBefore = model_.PostponedPayload();
    TAddResult added;
    try {
        added = model_.Add(payload);
    } catch (const TaggedReaderException& e) {
        PutFmt(TLogLevel::ERROR, "Notifications: a damaged notification payload of %zu bytes is dropped: %s",
               payload.size(), e.what());
        return;
    }
    FillTree();
    // A payload that changed a postponed notification or dropped a topic of postponed ones changes
    // what must come back after a restart.
    if (model_.PostponedPayload() != storedBefore) StorePostponedNotifyList();
    if (added.hasNotifications) {
        tray_->SetBlinking(model_.IsNeedAnimate(CanShowHint()));
        // The payload's first alert picture replaces frame 0. An id without a picture leaves the
        // frame as it is, so that the icon does not blink to an empty one.
        if (added.firstAlertIcon > 0) {
            const QIcon alert = Image(static_cast<int32_t>(added.firstAlertIcon));
            if (!alert.isNull()) tray_->SetFrame(0, alert);
        }
        if (!tray_->Visible()) ShowTrayIcon();
        if (CanShowHint()) ShowBalloon();
    }
    UpdateCounters();
}

// A false result from the model ends the call with nothing redrawn or stored. Otherwise the
// postponed list is stored again, so that the configuration follows the model.
void TNotifyView::ShowPostponedNotify() {
    if (!model_.ShowPostponedNotify()) return;
    if (CanShowHint()) ShowBalloon();
    FillTree();
    UpdateCounters();
    StorePostponedNotifyList();
}

void TNotifyView::ShowBalloon() {
    if (tray_->Available()) {
        tray_->ShowAllNotifyTrayIcon(model_.Topics());
        return;
    }
    // Without a tray the window itself is the announcement, in a run that has a user to see it.
    if (!noTrayLogged_) {
        Put(TLogLevel::INFO, "Notifications: the desktop has no tray; the notification window shows them");
        noTrayLogged_ = true;
    }
    if (!isVisible() && !f_kernel->IsBatchMode()) show();
}

void TNotifyView::ShowTrayIcon() {
    // Blinking is settled first, because the call that shows the icon picks the still picture when
    // blinking is off.
    tray_->SetBlinking(model_.IsNeedAnimate(CanShowHint()));
    tray_->ShowTrayIcon();
}

void TNotifyView::HideTrayIcon() {
    tray_->SetBlinking(false);
    tray_->HideTrayIcon();
}

// Showing the icon once more after the blinking has stopped puts the still picture back in place
// of the frame that happened to be on.
void TNotifyView::StopAnimate() {
    tray_->SetBlinking(false);
    tray_->ShowTrayIcon();
}

// Two switches have to agree: f_canShowHint goes off with a click on the tray and comes back when
// the window is closed, while the menu item holds the user's lasting choice.
bool TNotifyView::CanShowHint() const { return f_canShowHint && actShowHintProp->isChecked(); }

void TNotifyView::TrayIconClick() {
    StopAnimate();
    f_canShowHint = false;
    // A window that is already open keeps its tree and selection and is just brought to the front;
    // a hidden one is refilled with the current time before it appears.
    if (!isVisible()) {
        FillTree();
        show();
    }
    raise();
    activateWindow();
}

// Closing hides the window and does not delete it, so the model and the tray live on. The hint
// setting is stored at this point, not when its menu item is toggled.
void TNotifyView::closeEvent(QCloseEvent* event) {
    f_canShowHint = true;
    StoreViewConfig();
    QWidget::closeEvent(event);
}

// Rebuilding the tree drops the selection, so the commands and the info panel have to be updated
// after it.
void TNotifyView::FillTree() {
    tree_->Fill(model_.Topics(), actShowPostponedNotifications->isChecked(), model_.Now());
    UpdateActions();
    UpdateInfoPanel();
}

void TNotifyView::UpdateCounters() {
    // Three unread notifications of five in two topics read as 3/5 and 2.
    const TNotifyCounts counts = CountNotifications(model_.Topics());
    lblCountMess_->setText(QString::number(counts.unread) + "/" + QString::number(counts.total));
    lblCountTopics_->setText(QString::number(counts.topics));
}

// Has to run after each change of the selection or of the selected notification's state; the
// commands' enabled state is not computed anywhere else.
void TNotifyView::UpdateActions() {
    const TNotify* selected = tree_->SelectedNotify();
    for (QAction* a : {actPostponeNotification, actShowNotifyHistory, actSetCustomInterval}) {
        a->setEnabled(selected != nullptr);
    }
    // A notification without an action node has nothing to run.
    actExec->setEnabled(selected != nullptr && selected->ACTIVATION_NODE > 0);
    for (QAction* a : timedItems) a->setEnabled(selected != nullptr);
    actReaded->setEnabled(selected != nullptr && selected->STATE != tnsPostponed);
    // Qt toggles a checkable action on the click itself, so the mark is set again from the
    // notification's real state. setChecked does not emit triggered, and the command is not run a
    // second time.
    actReaded->setChecked(selected && selected->STATE == tnsReaded);
    actDelete->setEnabled(selected || tree_->SelectedTopic());
    TreePopupMenuPopup();
}

void TNotifyView::UpdateInfoPanel() {
    const TNotify* selected = tree_->SelectedNotify();
    infoPanel_->setVisible(selected != nullptr);
    if (selected) {
        timeLabel_->setText(QStringLiteral("Получено: ") +
                            QString::fromStdString(FormatNotifyTime(selected->TIME, model_.Now())));
    }
}

void TNotifyView::TreePopupMenuPopup() {
    const bool onNotify = tree_->SelectedNotify() != nullptr;
    actReaded->setVisible(onNotify);
    readSeparator_->setVisible(onNotify);
}

QString TNotifyView::Title() const { return titleLabel_->text(); }

QString TNotifyView::CountersText() const {
    return QStringLiteral("Тем: ") + lblCountTopics_->text() + QStringLiteral(" Оповещений: ") + lblCountMess_->text();
}

QString TNotifyView::InfoText() const { return timeLabel_->text(); }

// isHidden asks for the panel's own flag; isVisible would also be false whenever the window itself
// is not shown.
bool TNotifyView::InfoVisible() const { return !infoPanel_->isHidden(); }

void TNotifyView::actExecExecute() {
    TNotify* selected = tree_->SelectedNotify();
    if (!selected) return;
    // The event loop may run during an activation, so the command can be triggered again before
    // the first one ends. The flag refuses the second.
    if (f_exec_activation) {
        ShowAlert(QStringLiteral("Уже имеется запущенная активация!"));
        return;
    }
    f_exec_activation = true;
    // Clears the flag on each way out, exceptions included, so that a failed run does not block
    // the later ones.
    struct TRunning {
        bool& flag;
        ~TRunning() { flag = false; }
    } running{f_exec_activation};
    if (selected->ACTIVATION_NODE <= 0) return;
    TActivationDesc desc;
    desc.nodeId = selected->ACTIVATION_NODE;
    desc.jsFunction = selected->ACTIVATION_FUNC;
    // The parameter travels as a single tagged-object argument; when it is empty, the function is
    // given no arguments at all.
    if (!selected->ACTIVATION_PARAM.empty()) {
        TJavaScriptVar arg;
        arg.var_type = jvkTaggedObject;
        arg.tagged_jso = selected->ACTIVATION_PARAM;
        desc.args.push_back(std::move(arg));
    }
    // The activation may run the event loop, which may merge a payload and rebuild the tree: the
    // selection is asked again afterwards.
    try {
        if (!ActivateThroughModule(f_kernel, desc, 0)) {
            // The node id is printed with format f and no decimals: 1234567 stays whole, where the
            // default format for a double would give 1.23457e+06.
            ShowAlert(QStringLiteral("Действие оповещения не выполнено: узел %1 не найден или его тип неизвестен")
                          .arg(QString::number(desc.nodeId, 'f', 0)));
            return;
        }
    } catch (const EKernelError& e) {
        // The node's type names a module that is absent or opens nothing: an absence, not a fault.
        LogAbsentService(e);
        ShowAlert(QStringLiteral("Действие оповещения не выполнено: в этой установке нет модуля, "
                                 "который открывает узлы этого типа"));
        return;
    }
    // Reached when the activation has reported success; the failure paths above return and leave
    // the state alone. Refresh is enough here, as a notification that becomes read keeps its row.
    if (TNotify* now = tree_->SelectedNotify()) {
        now->STATE = tnsReaded;
        tree_->Refresh(*now, model_.Now());
        UpdateActions();
        UpdateCounters();
    }
}

// When MarkRead refuses, UpdateActions puts back the check mark that the click has already
// toggled. Otherwise the row is redrawn in place and keeps the selection.
void TNotifyView::actReadedExecute() {
    TNotify* selected = tree_->SelectedNotify();
    if (!selected || !model_.MarkRead(*selected)) {
        UpdateActions();
        return;
    }
    tree_->Refresh(*selected, model_.Now());
    UpdateActions();
    UpdateCounters();
}

void TNotifyView::actDeleteExecute() {
    if (const TNotify* selected = tree_->SelectedNotify()) {
        if (model_.DeleteNotify(*selected)) StorePostponedNotifyList();
    } else if (const TTopic* topic = tree_->SelectedTopic()) {
        // Asked before DeleteTopic, since the topic must not be read once the model has dropped
        // it.
        const bool hadPostponed = topic->HasPostponedNotify();
        model_.DeleteTopic(topic->KEY, topic->IS_SYSTEM);
        // A deleted postponed notification must not come back after a restart.
        if (hadPostponed) StorePostponedNotifyList();
    } else {
        return;
    }
    FillTree();
    UpdateCounters();
}

// The argument is an absolute date-time, not a length of time. The tree is rebuilt and not just
// refreshed, because a postponed row leaves it unless postponed notifications are being shown.
void TNotifyView::PostponeSelected(double until) {
    TNotify* selected = tree_->SelectedNotify();
    if (!selected) return;
    model_.Postpone(*selected, until);
    StorePostponedNotifyList();
    FillTree();
    UpdateCounters();
}

// The dialog runs an event loop of its own, in which the tree may be rebuilt. No notification is
// therefore held across it: PostponeSelected asks for the selection afterwards and does nothing if
// there is none by then.
void TNotifyView::actPostponeNotificationExecute() {
    double until = 0;
    if (askPostponeMoment) {
        if (!askPostponeMoment(until)) return;
    } else {
        TPostponeDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        until = dialog.GetSelectedInterval();
    }
    PostponeSelected(until);
}

// One form is made and reused for each showing; the destructor deletes it.
TNotifyHistoryForm* TNotifyView::GetHistoryForm() {
    if (!f_history_form) f_history_form = new TNotifyHistoryForm(this, [this](int32_t id) { return Image(id); });
    return f_history_form;
}

void TNotifyView::actShowNotifyHistoryExecute() {
    const TNotify* selected = tree_->SelectedNotify();
    if (!selected) return;
    if (!selected->HasHistory()) {
        ShowAlert(QStringLiteral("История пуста"));
        return;
    }
    // The earlier states come first and the present one last, so two history entries give a list
    // of three. Each is taken without a history of its own.
    TNotificationsList list;
    for (const auto& h : selected->HISTORY) list.Add(h->GetNotifyWithoutHistory());
    list.Add(selected->GetNotifyWithoutHistory());
    TNotifyHistoryForm* form = GetHistoryForm();
    form->SetNotifiesList(std::move(list));
    form->open();
}

// Takes away both the icon and the window. The next payload that brings notifications shows the
// icon again through ShowNotifyTrayIcon.
void TNotifyView::actHideExecute() {
    HideTrayIcon();
    hide();
}

}  // namespace kiv
