// The notification window: a stay-on-top window at the bottom right of the screen with the tree of
// topics and notifications and the commands on them (run, mark read, delete, postpone, history),
// the tray icon that announces new ones, and the model behind both. The kernel makes one on first
// need and calls its entry points from the server poll. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kiv/mainwindow/notifications/Notifications.h"
#include "kiv/mainwindow/notifications/NotifyTrayIcon.h"
#include "kiv/mainwindow/notifications/NotifyTree.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace kiv {

class TNotifyHistoryForm;
class TPostponeDialog;

class TNotifyView : public QWidget {
    Q_OBJECT

public:
    // versionText: the client's version for the tray's hint. tray: the desktop's tray (the system
    // tray when nil); clock: the date-time now (local time when empty).
    TNotifyView(IKivoraKernel* kernel, const std::string& versionText, std::unique_ptr<TTraySurface> tray = nullptr,
                notify::TNotifyClock clock = {});
    ~TNotifyView() override;

    // The entry points of the kernel's poll.
    void LoadPostponedNotifyList();
    // Merges one notification payload and announces it; a damaged payload is logged and dropped
    // whole.
    void ShowNotifyTrayIcon(std::span<const uint8_t> payload);
    void ShowPostponedNotify();
    void ShowTrayIcon();
    void HideTrayIcon();

    void StopAnimate();
    // Balloons allowed: the user has not the window from the tray, and the setting is on.
    bool CanShowHint() const;
    void FillTree();
    void UpdateCounters();
    void UpdateActions();
    void UpdateInfoPanel();
    // A click on the tray icon or its balloon.
    void TrayIconClick();

    // Postpones the selected notification until the moment; nothing without one.
    void PostponeSelected(double until);
    // The history window, made on first need.
    TNotifyHistoryForm* GetHistoryForm();

    const notify::TNotifications& Model() const { return model_; }
    TNotifyTree* Tree() const { return tree_; }
    TNotifyTrayIcon& Tray() const { return *tray_; }
    QString Title() const;
    QString CountersText() const;
    QString InfoText() const;
    bool InfoVisible() const;

    // The commands, as the toolbar and menus offer them.
    QAction* actReaded;
    QAction* actDelete;
    QAction* actConf;
    QAction* actHide;
    QAction* actExec;
    QAction* actPostponeNotification;
    QAction* actShowPostponedNotifications;
    QAction* actShowNotifyHistory;
    QAction* actSetCustomInterval;
    QAction* actShowHintProp;
    // The quick postpone items (1, 10, 30 and 60 minutes) of the toolbar's and the tree menu's
    // submenus.
    std::vector<QAction*> timedItems;
    QMenu* TreePopupMenu() const { return treeMenu_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    // The dialog the custom postpone asks; a test answers it instead of the user.
    std::function<bool(double& until)> askPostponeMoment;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void LoadViewConfig();
    void StoreViewConfig();
    void StorePostponedNotifyList();
    void ShowBalloon();
    QIcon Image(int32_t id) const;
    QMenu* MakePostponeMenu(QWidget* parent);

    void actExecExecute();
    void actReadedExecute();
    void actDeleteExecute();
    void actPostponeNotificationExecute();
    void actShowNotifyHistoryExecute();
    void actHideExecute();
    void TreePopupMenuPopup();

    IKivoraKernel* f_kernel;  // not counted: the kernel owns the view
    ComPtr<IConfiguration> configuration;
    notify::TNotifications model_;
    std::unique_ptr<TNotifyTrayIcon> tray_;
    TNotifyTree* tree_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* lblCountTopics_ = nullptr;
    QLabel* lblCountMess_ = nullptr;
    QWidget* infoPanel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QToolBar* tbmain_ = nullptr;
    QMenu* treeMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* readSeparator_ = nullptr;
    TNotifyHistoryForm* f_history_form = nullptr;
    bool f_canShowHint = true;
    bool f_exec_activation = false;
    bool noTrayLogged_ = false;
};

}  // namespace kiv
