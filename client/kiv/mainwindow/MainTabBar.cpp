/*
 * Keeps one TEntry per tab in entries_, in the same order as the tabs Qt holds, so that a tab
 * index finds its data, pin and image. InsertDataTab and DeleteTab change both lists together, and
 * Moved repeats on entries_ each move Qt reports, so tabs must be added and removed through those
 * two methods. The mouse handlers follow a pressed tab by its data pointer and report a drop off
 * the strip through onDragDrop.
 */
#include "kiv/mainwindow/MainTabBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <utility>

#include "kiv/mainwindow/MainMdiForm.h"

namespace kiv {

TMainTabBar::TMainTabBar(QWidget* parent) : QTabBar(parent) {
    setMovable(true);
    setTabsClosable(true);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    connect(this, &QTabBar::tabMoved, this, &TMainTabBar::Moved);
    connect(this, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (onCloseClick) onCloseClick(index);
    });
}

TMainTabBar::~TMainTabBar() = default;

int TMainTabBar::InsertDataTab(int index, const QString& caption, ComPtr<TTabData> data, bool pinned) {
    if (index < 0 || index > count()) index = count();
    // The entry comes first: the bar may emit its change signals from inside insertTab.
    entries_.insert(entries_.begin() + index, TEntry{std::move(data), pinned, -1});
    index = insertTab(index, caption);
    // setTabsClosable makes insertTab add a close button, so a pinned tab can lose it only after
    // insertion.
    if (pinned) setTabButton(index, QTabBar::RightSide, nullptr);
    return index;
}

void TMainTabBar::tabInserted(int index) {
    QTabBar::tabInserted(index);
    if (onCountChanged) onCountChanged();
}

void TMainTabBar::tabRemoved(int index) {
    QTabBar::tabRemoved(index);
    if (onCountChanged) onCountChanged();
}

void TMainTabBar::DeleteTab(int index) {
    if (index < 0 || index >= count()) return;
    // Moving the reference out keeps the data alive while removeTab runs callbacks, and erasing
    // the entry first means they already see entries_ without it.
    ComPtr<TTabData> data = std::move(entries_[static_cast<size_t>(index)].data);
    entries_.erase(entries_.begin() + index);
    removeTab(index);
    // The data (and with it an unparented form) goes last, after the bar is consistent.
    data = nullptr;
}

TTabData* TMainTabBar::Data(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].data.Get()
                                                                   : nullptr;
}

bool TMainTabBar::Pinned(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) && entries_[static_cast<size_t>(index)].pinned;
}

int TMainTabBar::IndexOfData(const TTabData* data) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].data.Get() == data) return static_cast<int>(i);
    return -1;
}

int TMainTabBar::Image(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].image : -1;
}

void TMainTabBar::SetImage(int index, int image) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) entries_[static_cast<size_t>(index)].image = image;
}

// [A, P, B] with only P pinned becomes [P, A, B]. moveTab emits tabMoved, so Moved brings entries_
// into line.
void TMainTabBar::KeepPinnedFirst() {
    for (int i = 1; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[static_cast<size_t>(i)].pinned && !entries_[0].pinned) return moveTab(i, 0);
}

void TMainTabBar::Moved(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= static_cast<int>(entries_.size()) ||
        to >= static_cast<int>(entries_.size()))
        return;
    // The index to counts after the removal: moving 0 to 2 in [A, B, C] leaves [B, C], then
    // inserts at 2 for [B, C, A].
    TEntry entry = std::move(entries_[static_cast<size_t>(from)]);
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, std::move(entry));
}

void TMainTabBar::mousePressEvent(QMouseEvent* e) {
    dragged_ = e->button() == Qt::LeftButton ? Data(tabAt(e->position().toPoint())) : nullptr;
    draggedOut_ = false;
    QTabBar::mousePressEvent(e);
}

void TMainTabBar::mouseMoveEvent(QMouseEvent* e) {
    // The margin is one strip height above and below: at height 30, y from -30 to 59 is still on
    // the strip. Once set, the flag stays until release or the next press.
    if (dragged_ && !rect().adjusted(0, -height(), 0, height()).contains(e->position().toPoint())) draggedOut_ = true;
    QTabBar::mouseMoveEvent(e);
}

void TMainTabBar::mouseReleaseEvent(QMouseEvent* e) {
    // Both fields are cleared first, so Dragging() is already false in whatever the calls below
    // trigger.
    TTabData* dragged = std::exchange(dragged_, nullptr);
    const bool out = std::exchange(draggedOut_, false);
    QTabBar::mouseReleaseEvent(e);
    KeepPinnedFirst();
    // Looked up after the last move; -1 means the tab went away during the drag.
    const int index = IndexOfData(dragged);
    if (!out || !dragged || index < 0 || !onDragDrop) return;
    const QPoint global = e->globalPosition().toPoint();
    TMainTabBar* target = nullptr;
    // widgetAt gives the innermost widget, which may be a child of a strip, so the parents are
    // climbed.
    for (QWidget* w = QApplication::widgetAt(global); w && !target; w = w->parentWidget())
        target = qobject_cast<TMainTabBar*>(w);
    const int targetIndex = target ? target->tabAt(target->mapFromGlobal(global)) : -1;
    onDragDrop(index, global, target, targetIndex);
}

}  // namespace kiv
