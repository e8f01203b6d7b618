// The notification window's tree: a node per topic with its notifications under it, drawn by
// state (new bold, read regular, postponed italic and grey with the moment it falls due), and the
// notification rows of the history window drawn the same way.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <cstdint>
#include <functional>

#include "kiv/mainwindow/notifications/Notifications.h"

namespace kiv {

// The 16-pixel picture of an image id of the kernel's image manager; null when there is none.
using TNotifyImages = std::function<QIcon(int32_t imageId)>;

// Column 0 of a notification's row as its state draws it: the text in the state's font and
// colour, and the icon (the read form of the default icon, or the icon greyed, for a read one; the
// postponed mark for a postponed one).
void ShowNotifyState(QTreeWidgetItem& row, const notify::TNotify& notify, const TNotifyImages& images);

class TNotifyTree : public QTreeWidget {
    Q_OBJECT

public:
    TNotifyTree(QWidget* parent, TNotifyImages images);

    // Builds the nodes anew: topics with a notification that is not postponed and those
    // notifications, or everything when showPostponed.
    void Fill(const notify::TTopicsList& topics, bool showPostponed, double now);
    // The model item of the selected node; nil when none, or when it is of the other kind.
    notify::TTopic* SelectedTopic() const;
    notify::TNotify* SelectedNotify() const;
    // The row of a notification's node redrawn after its state changed.
    void Refresh(const notify::TNotify& notify, double now);

private:
    void ShowNotify(QTreeWidgetItem& row, const notify::TNotify& notify, double now);

    TNotifyImages images_;
};

}  // namespace kiv
