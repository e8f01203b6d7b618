/*
 * Builds a two-column list of a notification's versions and fills it from a list the form takes
 * over. The constructor sets up the grid once; SetNotifiesList may be called repeatedly and
 * rebuilds all rows each time, in the order of the list. Icons come from the images_ callback,
 * which is asked by image id.
 */
#include "kiv/mainwindow/notifications/NotifyHistoryForm.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kiv/mainwindow/notifications/NotifyTree.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

TNotifyHistoryForm::TNotifyHistoryForm(QWidget* owner, TNotifyImages images)
    : QDialog(owner), images_(std::move(images)) {
    setWindowTitle(QStringLiteral("История оповещения"));
    resize(434, 320);
    grid_ = new QTreeWidget(this);
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->setRootIsDecorated(false);
    // Off, because a stretching last section would override the fit-to-contents mode set for
    // column 1 below.
    grid_->header()->setStretchLastSection(false);
    grid_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // A selected row: the highlight mixed twice with white, with blue text.
    QPalette colours = grid_->palette();
    const QColor highlight = colours.color(QPalette::Highlight);
    colours.setColor(QPalette::Highlight, BlendColors(BlendColors(highlight, Qt::white), Qt::white));
    colours.setColor(QPalette::HighlightedText, Qt::blue);
    grid_->setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
}

void TNotifyHistoryForm::SetNotifiesList(notify::TNotificationsList list) {
    history_ = std::move(list);
    // Deletes the rows of the previous list; without it the new versions would be appended to the
    // old.
    grid_->clear();
    for (const auto& n : history_) {
        // The grid given as parent appends the row and owns it.
        auto* row = new QTreeWidgetItem(grid_);
        ShowNotifyState(*row, *n, images_);
        row->setText(1, QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", n->TIME)));
        row->setIcon(1, images_(notify::kClockImage));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

}  // namespace kiv
