/*
 * Draws the notification model as a two-level tree, topics above their notifications, with the due
 * moment of postponed ones in a second column. Fill rebuilds the nodes from the model, and each
 * node carries its kind and the bare address of its model item, which the selection getters and
 * Refresh read back. The tree owns none of these items, so whoever removes one from the model must
 * call Fill before the selection is used again.
 */
#include "kiv/mainwindow/notifications/NotifyTree.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <vector>

namespace kiv {

namespace {

using namespace notify;

constexpr int kImageSize = 16;
// Which model item a node shows, and its address.
constexpr int kKindRole = Qt::UserRole;
constexpr int kItemRole = Qt::UserRole + 1;
// The kinds start at 1 because a missing role reads as 0, which then matches neither.
enum TNodeKind { nkTopic = 1, nkNotify = 2 };

QIcon ImageOf(const TNotifyImages& images, double id) { return images(static_cast<int32_t>(id)); }

// Several pictures side by side, as one icon.
QIcon Composed(const std::vector<QIcon>& parts) {
    // The width follows the number of parts, at least one: three give 48 by 16 pixels. A new
    // pixmap's content is undefined, so it is cleared before painting.
    QPixmap strip(kImageSize * static_cast<int>(parts.size()), kImageSize);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].paint(&painter, QRect(static_cast<int>(i) * kImageSize, 0, kImageSize, kImageSize));
    }
    return QIcon(strip);
}

void SetFont(QTreeWidgetItem& row, TNotifyState state) {
    QFont font = row.font(0);
    font.setBold(state != tnsReaded && state != tnsPostponed);
    font.setItalic(state == tnsPostponed);
    row.setFont(0, font);
}

}  // namespace

// Sets text, font, colour and icon again whatever the row showed before, so a row can be redrawn
// after a change of state; the empty QBrush takes back the grey of a postponed one.
void ShowNotifyState(QTreeWidgetItem& row, const TNotify& n, const TNotifyImages& images) {
    row.setText(0, QString::fromStdString(n.TEXT));
    row.setToolTip(0, QString::fromStdString(n.TEXT));
    SetFont(row, n.STATE);
    row.setForeground(0, n.STATE == tnsPostponed ? QBrush(Qt::gray) : QBrush());
    if (n.STATE == tnsReaded) {
        row.setIcon(0, n.ICON == kNotifyImage ? images(kReadNotifyImage)
                                              : QIcon(ImageOf(images, n.ICON).pixmap(kImageSize, QIcon::Disabled)));
    } else if (n.STATE == tnsPostponed) {
        row.setIcon(0, images(kPostponedMarkImage));
    } else {
        row.setIcon(0, ImageOf(images, n.ICON));
    }
}

TNotifyTree::TNotifyTree(QWidget* parent, TNotifyImages images) : QTreeWidget(parent), images_(std::move(images)) {
    setColumnCount(2);
    setHeaderHidden(true);
    // Room for the longest strip ShowNotify builds: the picture, the postponed mark and the
    // history mark.
    setIconSize(QSize(kImageSize * 3, kImageSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void TNotifyTree::Fill(const TTopicsList& topics, bool showPostponed, double now) {
    clear();
    for (const auto& t : topics) {
        // Without showPostponed, a topic with one new and one postponed notification gets a node
        // with the new one alone, and a topic of postponed ones gets no node.
        if (!showPostponed && !t->HasNotPostponedNotify()) continue;
        auto* node = new QTreeWidgetItem(this);
        node->setData(0, kKindRole, nkTopic);
        node->setData(0, kItemRole, QVariant::fromValue<void*>(t.get()));
        node->setText(0, QString::fromStdString(t->TEXT));
        node->setToolTip(0, node->text(0));
        node->setIcon(0, ImageOf(images_, t->ICON));
        QFont font = node->font(0);
        font.setBold(true);
        node->setFont(0, font);
        if (t->IS_SYSTEM) {
            for (int c = 0; c < 2; ++c) node->setBackground(c, QColor(0xC0, 0xC0, 0xC0));
        }
        for (const auto& n : t->NOTIFICATIONS) {
            if (!showPostponed && n->STATE == tnsPostponed) continue;
            auto* row = new QTreeWidgetItem(node);
            row->setData(0, kKindRole, nkNotify);
            row->setData(0, kItemRole, QVariant::fromValue<void*>(n.get()));
            ShowNotify(*row, *n, now);
        }
        node->setExpanded(true);
    }
}

// ShowNotifyState must run first: the single icon it sets is then replaced by the strip of picture
// and marks.
void TNotifyTree::ShowNotify(QTreeWidgetItem& row, const TNotify& n, double now) {
    ShowNotifyState(row, n, images_);
    std::vector<QIcon> icons;
    const int32_t shown =
        n.STATE == tnsReaded && n.ICON == kNotifyImage ? kReadNotifyImage : static_cast<int32_t>(n.ICON);
    icons.push_back(images_(shown));
    if (n.STATE == tnsPostponed) icons.push_back(images_(kPostponedMarkImage));
    if (n.HasHistory()) icons.push_back(images_(kHistoryMarkImage));
    row.setIcon(0, Composed(icons));
    if (n.STATE == tnsPostponed) {
        row.setText(1, QString::fromStdString(FormatNotifyTime(n.POSTPONE_TIME, now)));
        row.setIcon(1, images_(kClockImage));
        row.setForeground(1, QBrush(Qt::gray));
        QFont font = row.font(1);
        font.setItalic(true);
        row.setFont(1, font);
    } else {
        // A row redrawn after having been postponed still holds the old moment and clock, so both
        // are cleared.
        row.setText(1, QString());
        row.setIcon(1, QIcon());
    }
}

TTopic* TNotifyTree::SelectedTopic() const {
    QTreeWidgetItem* item = currentItem();
    // Qt's current item may be unselected, so both conditions are asked.
    if (!item || !item->isSelected() || item->data(0, kKindRole).toInt() != nkTopic) return nullptr;
    return static_cast<TTopic*>(item->data(0, kItemRole).value<void*>());
}

TNotify* TNotifyTree::SelectedNotify() const {
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->isSelected() || item->data(0, kKindRole).toInt() != nkNotify) return nullptr;
    return static_cast<TNotify*>(item->data(0, kItemRole).value<void*>());
}

// Finds the row by address and redraws it in place, which keeps the selection. Rows are neither
// added nor removed, so a change that alters which rows belong in the tree needs Fill. A
// notification without a row is passed over.
void TNotifyTree::Refresh(const TNotify& notify, double now) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j) {
            QTreeWidgetItem* row = node->child(j);
            if (row->data(0, kItemRole).value<void*>() == &notify) ShowNotify(*row, notify, now);
        }
    }
}

}  // namespace kiv
