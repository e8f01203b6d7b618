// The earlier versions of one notification, oldest first and the current one last, each with the
// moment it was received.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <functional>

#include "kiv/mainwindow/notifications/NotifyTree.h"

class QTreeWidget;

namespace kiv {

class TNotifyHistoryForm : public QDialog {
    Q_OBJECT

public:
    TNotifyHistoryForm(QWidget* owner, TNotifyImages images);

    // The form keeps the list in place of the one it had.
    void SetNotifiesList(notify::TNotificationsList list);
    QTreeWidget* Grid() const { return grid_; }

private:
    TNotifyImages images_;
    QTreeWidget* grid_;
    notify::TNotificationsList history_;
};

}  // namespace kiv
