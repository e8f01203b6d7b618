/*
 * Keeps ordered lists of docked widgets by row number and turns them into nested box layouts, one
 * inner layout per row. The row map is the source of truth: a change edits the map and sets
 * dirty_, and Relayout then rebuilds the layouts from scratch, at once or when the outermost
 * update bracket closes. Widgets are held through QPointer and are not owned by the rows, so one
 * that is destroyed or reparented is dropped through childEvent. Being a child of the dock and
 * standing in a row are separate states, which is why lookups go through the map.
 */
#include "rtl/gui/docks/ToolDock.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QToolBar>
#include <algorithm>

namespace kiv {

namespace {

// Kept as a dynamic property on the widget itself, so the setting goes along when the widget moves
// to another dock; unset reads as false.
constexpr const char* kFullSizeProperty = "full_size";

bool Horizontal(TToolDockSide side) { return side == tdsTop || side == tdsBottom; }

Qt::ToolBarArea AreaOf(TToolDockSide side) {
    switch (side) {
        case tdsTop: return Qt::TopToolBarArea;
        case tdsBottom: return Qt::BottomToolBarArea;
        case tdsLeft: return Qt::LeftToolBarArea;
        case tdsRight: return Qt::RightToolBarArea;
    }
    return Qt::NoToolBarArea;
}

}  // namespace

TToolDock::TToolDock(TToolDockSide side, QWidget* parent) : QWidget(parent), side_(side) {
    // Rows stack across the side: one under the other at the top and bottom, side by side left
    // and right.
    rowsLayout_ = new QBoxLayout(Horizontal(side) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
}

void TToolDock::Insert(QWidget* bar, int row, int position) {
    if (!bar) return;
    // The bracket holds back the layout that Remove would run, so a move within the dock is laid
    // out once.
    BeginUpdate();
    // Runs before position is clamped, so position counts the row without this widget: moving A to
    // 2 in A, B, C leaves B, C and gives B, C, A. The row reference is also taken only later,
    // because Remove may prune rows from the map.
    Remove(bar);
    if (bar->parentWidget() != this || bar->isWindow()) {
        // A new parent hides the widget; it keeps the visibility it had.
        const bool wasHidden = ExplicitlyHidden(bar);
        bar->setParent(this, Qt::Widget);
        if (!wasHidden) bar->show();
    }
    if (auto* toolbar = qobject_cast<QToolBar*>(bar))
        toolbar->setOrientation(Horizontal(side_) ? Qt::Horizontal : Qt::Vertical);
    Row& target = rows_[std::clamp(row, 0, kMaxRow)];
    position = std::clamp(position, 0, static_cast<int>(target.size()));
    target.insert(target.begin() + position, QPointer<QWidget>(bar));
    dirty_ = true;
    EndUpdate();
}

void TToolDock::Remove(QWidget* bar) {
    for (auto& [number, row] : rows_) {
        const auto it = std::find(row.begin(), row.end(), bar);
        if (it == row.end()) continue;
        row.erase(it);
        Prune();
        dirty_ = true;
        if (!updating_) Relayout();
        // The loop has to end here: Prune may have erased the map entry it stands on.
        return;
    }
}

bool TToolDock::Holds(const QWidget* bar) const { return RowOf(bar) >= 0; }

int TToolDock::RowOf(const QWidget* bar) const {
    for (const auto& [number, row] : rows_)
        if (std::find(row.begin(), row.end(), bar) != row.end()) return number;
    return -1;
}

int TToolDock::PositionOf(const QWidget* bar) const {
    for (const auto& [number, row] : rows_) {
        const auto it = std::find(row.begin(), row.end(), bar);
        if (it != row.end()) return static_cast<int>(it - row.begin());
    }
    return -1;
}

int TToolDock::HighestRow() const { return rows_.empty() ? 0 : rows_.rbegin()->first; }

int TToolDock::ToolbarCount() const {
    int count = 0;
    for (const auto& [number, row] : rows_) count += static_cast<int>(row.size());
    return count;
}

std::vector<QWidget*> TToolDock::Toolbars() const {
    std::vector<QWidget*> all;
    for (const auto& [number, row] : rows_)
        for (const QPointer<QWidget>& bar : row) all.push_back(bar.data());
    return all;
}

bool TToolDock::Accepts(const QWidget* bar) const {
    if (const auto* toolbar = qobject_cast<const QToolBar*>(bar)) return toolbar->isAreaAllowed(AreaOf(side_));
    return bar != nullptr;
}

void TToolDock::SetFullSize(QWidget* bar, bool fullSize) {
    bar->setProperty(kFullSizeProperty, fullSize);
    if (TToolDock* dock = CurrentDock(bar)) {
        dock->dirty_ = true;
        if (!dock->updating_) dock->Relayout();
    }
}

bool TToolDock::IsFullSize(const QWidget* bar) { return bar->property(kFullSizeProperty).toBool(); }

bool TToolDock::ExplicitlyHidden(const QWidget* bar) {
    return bar->isHidden() && bar->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

TToolDock* TToolDock::CurrentDock(const QWidget* bar) {
    // A floating widget can still have the dock as its parent, and Remove leaves a widget as a
    // child without a row, so both the window flag and Holds are tested.
    if (!bar || bar->isWindow()) return nullptr;
    auto* dock = qobject_cast<TToolDock*>(bar->parentWidget());
    return dock && dock->Holds(bar) ? dock : nullptr;
}

void TToolDock::EndUpdate() {
    // Brackets nest; an unmatched call leaves the count at 0.
    if (updating_ > 0) --updating_;
    if (!updating_ && dirty_) Relayout();
}

void TToolDock::childEvent(QChildEvent* e) {
    // A toolbar that floats away, moves elsewhere or is destroyed leaves its row.
    if (e->removed()) {
        bool held = false;
        for (auto& [number, row] : rows_) {
            const auto it = std::find_if(row.begin(), row.end(), [&](const QPointer<QWidget>& bar) {
                // Only addresses are compared, because the child may be partly destroyed by now;
                // its QPointer may already read null, which counts as a match too.
                return static_cast<QObject*>(bar.data()) == e->child() || bar.isNull();
            });
            if (it == row.end()) continue;
            row.erase(it);
            held = true;
        }
        if (held) {
            Prune();
            dirty_ = true;
            if (!updating_) Relayout();
        }
    }
    QWidget::childEvent(e);
}

void TToolDock::Prune() {
    for (auto& [number, row] : rows_) std::erase_if(row, [](const QPointer<QWidget>& bar) { return bar.isNull(); });
    // Erases empty rows but does not renumber the others: with row 2 emptied, rows 0 and 5 keep
    // their numbers.
    std::erase_if(rows_, [](const auto& entry) { return entry.second.empty(); });
}

void TToolDock::Relayout() {
    dirty_ = false;
    // IsFullSize dereferences each widget below, so null entries must be gone first.
    Prune();
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // Deleting the items frees only layout objects; the widgets belong to their parent and
        // stay alive.
        if (QLayout* rowLayout = item->layout())
            while (QLayoutItem* inner = rowLayout->takeAt(0)) delete inner;
        delete item;
    }
    for (const auto& [number, row] : rows_) {
        auto* rowLayout = new QBoxLayout(Horizontal(side_) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        bool fullSize = false;
        for (const QPointer<QWidget>& bar : row) {
            const bool full = IsFullSize(bar);
            rowLayout->addWidget(bar, full ? 1 : 0);
            fullSize = fullSize || full;
        }
        // With no full-size widget in the row, the trailing stretch takes the spare room and keeps
        // the others packed at the start.
        if (!fullSize) rowLayout->addStretch(1);
        rowsLayout_->addLayout(rowLayout);
    }
    updateGeometry();
}

}  // namespace kiv
