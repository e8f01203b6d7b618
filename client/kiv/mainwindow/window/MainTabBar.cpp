/*
 * Draws and drives a strip of overlapping tabs on top of QTabBar: the base class keeps order,
 * layout and sliding, while entries_ holds the data, pinned flag and images of each tab under the
 * same index. Insertion, removal and moves must therefore change both; moves arrive through the
 * tabMoved signal, including those the base class makes during a drag. Clicks, hints, drag
 * pictures and drops leave through optional callbacks, and the owner decides what follows. A press
 * remembers the tab's data, mouse moves decide whether it has left the strip, and the release
 * reports the drop.
 */
#include "kiv/mainwindow/window/MainTabBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "kiv/mainwindow/window/MainMdiForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/gui/forms/Screen.h"

namespace kiv {

namespace {

// The strip's look.
const QColor kOutline(121, 121, 121);
const QColor kActiveTop(248, 249, 248), kActiveBottom(255, 255, 255);
const QColor kHot(217, 221, 225);
const QColor kInactive(201, 206, 212);
const QColor kBaseLine(159, 154, 150);
constexpr int kContentLeft = 14;  // from the tab's rectangle to its image or text
constexpr int kImageSize = 16, kTreeIconSize = 24, kImageGap = 4;
constexpr int kCloseSize = 16;
// The drop-down button: 15 x 15, 6 pixels from the top, 4 right of the last tab.
constexpr int kListSize = 15, kListTop = 6, kListOffset = 4;
const QSize kDragImageSize(320, 240);

// The close button: a cross of two-pixel strokes.
class TCrossButton final : public QAbstractButton {
public:
    explicit TCrossButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kCloseSize, kCloseSize);
        setCursor(Qt::ArrowCursor);
        // Without focus of its own, a click on the cross leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setToolTip("Закрыть вкладку");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHot.darker(115));
            p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        }
        p.setPen(QPen(underMouse() ? Qt::black : kOutline.darker(130), 2.0));
        // Five pixels off each side of the 16-pixel button leave a 6 x 6 square for the two
        // strokes.
        const QRect r = rect().adjusted(5, 5, -5, -5);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
    // The paint code reads underMouse(), so entering and leaving must each ask for a repaint or
    // the hover look would lag behind.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The add button that opens the list of tabs: a box with a downward triangle.
class TListButton final : public QAbstractButton {
public:
    explicit TListButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kListSize, kListSize);
        setFocusPolicy(Qt::NoFocus);
        setToolTip("Список вкладок");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The outline is drawn on the last pixel, so the far corner is size minus one: 14 for the
        // 15-pixel button. The triangle below then has its tip at (7, 11) and its upper corners at
        // (2, 3) and (12, 3).
        const int w = width() - 1, h = height() - 1;
        p.setPen(kOutline);
        p.setBrush(underMouse() ? kHot : kInactive);
        p.drawPolygon(QPolygon({QPoint(0, h), QPoint(0, 0), QPoint(w, 0), QPoint(w, h)}));
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(w / 2, h - 3), QPoint(2, 3), QPoint(w - 2, 3)}));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

}  // namespace

TMainTabBar::TMainTabBar(QWidget* parent) : QTabBar(parent) {
    // The base class slides tabs under the mouse and reports each change of place by tabMoved,
    // which Moved needs to keep entries_ in step.
    setMovable(true);
    setExpanding(false);
    // The layout leaves captions whole; PaintTab shortens them to the room that image and cross
    // leave.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setDrawBase(false);
    // Moves must arrive with no button pressed too, since mouseMoveEvent finds the hot tab from
    // them.
    setMouseTracking(true);
    listButton_ = new TListButton(this);
    connect(listButton_, &QAbstractButton::clicked, this, [this] {
        if (onListClick) onListClick();
    });
    connect(this, &QTabBar::tabMoved, this, &TMainTabBar::Moved);
}

TMainTabBar::~TMainTabBar() = default;

// Takes over the data and returns the index the tab really got; an index out of range appends.
// Image and overlay start at -1, meaning none.
int TMainTabBar::InsertDataTab(int index, const QString& caption, ComPtr<TTabData> data, bool pinned) {
    if (index < 0 || index > count()) index = count();
    // The entry comes first: the bar may emit its change signals from inside insertTab.
    entries_.insert(entries_.begin() + index, TEntry{std::move(data), pinned, -1, -1});
    index = insertTab(index, caption);
    // insertTab has already run tabInserted, so an onCountChanged handler sees the new tab before
    // it has its cross.
    SetCloseButton(index, !pinned);
    return index;
}

void TMainTabBar::SetCloseButton(int index, bool shown) {
    if (!shown) {
        if (QWidget* old = tabButton(index, QTabBar::RightSide)) {
            // Setting nullptr only detaches and hides the old button; it stays a child of the bar
            // until deleted here.
            setTabButton(index, QTabBar::RightSide, nullptr);
            old->deleteLater();
        }
        return;
    }
    // A tab that already has its cross keeps it, so repeated calls do not stack buttons.
    if (tabButton(index, QTabBar::RightSide)) return;
    auto* button = new TCrossButton(this);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // The index is looked up at the click from the button itself, because moves and removals
        // shift indexes after the button was made. The loop ends with the callback, which may
        // change the tabs.
        for (int i = 0; i < count(); ++i)
            if (tabButton(i, QTabBar::RightSide) == button && onCloseClick) return onCloseClick(i);
    });
    setTabButton(index, QTabBar::RightSide, button);
}

// Returns the tab's index after the change, which callers must use from then on; an invalid index
// or an unchanged state returns the index as given.
int TMainTabBar::SetPinned(int index, bool pinned) {
    if (index < 0 || index >= count() || Pinned(index) == pinned) return index;
    entries_[static_cast<size_t>(index)].pinned = pinned;
    SetCloseButton(index, !pinned);
    // The pinned ones stay at the front: the tab goes to the end of that group.
    int to = 0;
    // Counting the other pinned tabs gives the right place in both directions. With A and B pinned
    // before C and D, pinning D gives 2 and the order A B D C; unpinning A instead gives 1 and the
    // order B A C D.
    for (int i = 0; i < count(); ++i)
        if (i != index && Pinned(i)) ++to;
    // moveTab emits tabMoved, so Moved carries the entry along; moving it here as well would shift
    // it twice.
    if (to != index) moveTab(index, to);
    update();
    return to;
}

void TMainTabBar::tabInserted(int index) {
    QTabBar::tabInserted(index);
    if (onCountChanged) onCountChanged();
}

void TMainTabBar::tabRemoved(int index) {
    QTabBar::tabRemoved(index);
    // The hot index may now point past the last tab; the next mouse move finds it anew.
    if (hot_ >= count()) hot_ = -1;
    if (onCountChanged) onCountChanged();
}

void TMainTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    PlaceListButton();
}

void TMainTabBar::resizeEvent(QResizeEvent* e) {
    QTabBar::resizeEvent(e);
    PlaceListButton();
}

void TMainTabBar::PlaceListButton() {
    if (!listButton_) return;  // the bar lays itself out already while it is made
    // An unpinned tab's slanted edge reaches kOverlap / 2 beyond its rectangle, so the button is
    // measured from there: 4 + 2 = 6 pixels further right. Without tabs it is hidden.
    const int right = count() > 0 ? tabRect(count() - 1).right() + kOverlap / 2 : 0;
    listButton_->move(right + kListOffset + kListOffset / 2, kListTop);
    listButton_->setVisible(count() > 0);
}

void TMainTabBar::DeleteTab(int index) {
    if (index < 0 || index >= count()) return;
    // The data is held here while its entry goes, so that the signals and callbacks raised inside
    // removeTab find entries_ already without the tab.
    ComPtr<TTabData> data = std::move(entries_[static_cast<size_t>(index)].data);
    entries_.erase(entries_.begin() + index);
    removeTab(index);
    // The data (and with it an unparented form) goes last, after the bar is consistent.
    data = nullptr;
}

TTabData* TMainTabBar::Data(int index) const {
    // The check is against entries_ and not count(), as the two differ for a moment while a tab is
    // inserted or removed. An index of -1, as tabAt gives for empty space, yields nil.
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].data.Get()
                                                                   : nullptr;
}

bool TMainTabBar::Pinned(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) && entries_[static_cast<size_t>(index)].pinned;
}

bool TMainTabBar::IsTreeTab(int index) const { return Data(index) && Data(index)->IsTreeForm(); }

// Compares addresses only and never reads through the pointer, so a tab that has gone meanwhile
// simply gives -1.
int TMainTabBar::IndexOfData(const TTabData* data) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].data.Get() == data) return static_cast<int>(i);
    return -1;
}

int TMainTabBar::Image(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].image : -1;
}

void TMainTabBar::SetImage(int index, int image) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    // exchange stores the new image and returns the old one, so an unchanged image costs no
    // repaint.
    if (std::exchange(entries_[static_cast<size_t>(index)].image, image) != image) update();
}

int TMainTabBar::Overlay(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].overlay : -1;
}

void TMainTabBar::SetOverlay(int index, int image) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    if (std::exchange(entries_[static_cast<size_t>(index)].overlay, image) != image) update();
}

void TMainTabBar::SetTreeIcon(const QPixmap& icon) {
    // Copies of one pixmap share their cache key, so setting the same icon again is recognised
    // without comparing pixels.
    if (icon.cacheKey() == treeIcon_.cacheKey()) return;
    treeIcon_ = icon;
    update();
}

TCharWidths TMainTabBar::CaptionWidths() const {
    // The function keeps its own copy of the font metrics, so it measures with the font of this
    // moment even if the bar's font changes later. It returns one width per QChar, each measured
    // alone, so the result is as long as the text.
    return [metrics = fontMetrics()](const QString& text) {
        std::vector<int> widths;
        widths.reserve(static_cast<size_t>(text.size()));
        for (QChar ch : text) widths.push_back(metrics.horizontalAdvance(ch));
        return widths;
    };
}

QSize TMainTabBar::tabSizeHint(int index) const {
    if (IsTreeTab(index)) {
        // As wide as its content needs, at most the widest tab.
        const int content = kTreeIconSize + kImageGap + fontMetrics().horizontalAdvance(tabText(index)) + kContentLeft;
        return QSize(std::min(kMaxTabWidth, content + 10), kHeight);
    }
    // The others share the strip left of the drop-down button, between the narrowest and widest.
    int room = width() - kListSize - 2 * kListOffset - kOverlap;
    int shared = 0;
    for (int i = 0; i < count(); ++i) {
        if (IsTreeTab(i))
            room -= tabSizeHint(i).width();
        else
            ++shared;
    }
    const int each = shared > 0 ? room / shared : kMaxTabWidth;
    return QSize(std::clamp(each, kMinTabWidth, kMaxTabWidth), kHeight);
}

// With the minimum equal to the wanted size, the base layout cannot squeeze tabs below the width
// computed above.
QSize TMainTabBar::minimumTabSizeHint(int index) const { return tabSizeHint(index); }

// The outline runs from the bottom left over the top to the bottom right, in the bar's
// coordinates.
QPolygon TMainTabBar::TabShape(int index) const {
    const QRect r = tabRect(index);
    const bool active = index == currentIndex();
    // The active tab's bottom edge falls one pixel below its rectangle, so it looks open towards
    // the form; an inactive one is closed by a line on its last row.
    const int h = r.height() - (active ? 0 : 1);
    QList<QPoint> points;
    if (!Pinned(index)) {
        // Slanted edges that reach half the overlap under each neighbour.
        const int w = r.width() + kOverlap;
        points = {{0, h},      {4, h - 3},  {12, 3},     {13, 2},     {14, 1},        {16, 0},
                  {w - 16, 0}, {w - 14, 1}, {w - 13, 2}, {w - 12, 3}, {w - 4, h - 3}, {w, h}};
        return QPolygon(points).translated(r.left() - kOverlap / 2, r.top());
    }
    // Hidden tabs are skipped, since the right edge must fit the neighbour that is really seen.
    int next = index + 1;
    while (next < count() && !isTabVisible(next)) ++next;
    const bool hasNext = next < count();
    const int w = r.width() + 1 + (hasNext && Pinned(next) ? 6 : 0);
    if (IsTreeTab(index)) {
        // In a maximised window the left outline moves one pixel outside the tab's rectangle, off
        // the strip when the tab stands at its left end.
        const int x = window()->isMaximized() ? -1 : 0;
        points = {{x, h}, {x, 2}, {x + 1, 0}};
    } else {
        points = {{-6, h}, {-2, h - 3}, {6, 3}, {7, 2}, {8, 1}, {10, 0}};
    }
    points << QPoint(w - 16, 0) << QPoint(w - 14, 1) << QPoint(w - 13, 2) << QPoint(w - 12, 3);
    // Tabs are painted over their right neighbour, so a full slant here would cover the left slant
    // of an unpinned one. The edge turns back at half height instead and leaves it visible; the
    // active tab keeps its full edge.
    if (hasNext && !Pinned(next) && !active)
        points << QPoint(w - 9, h / 2 - 1) << QPoint(w - 9, h / 2 + 1) << QPoint(w - 12, h - 3) << QPoint(w - 16, h);
    else
        points << QPoint(w - 4, h - 3) << QPoint(w, h);
    return QPolygon(points).translated(r.topLeft());
}

void TMainTabBar::PaintTab(QPainter& p, int index) const {
    const QRect r = tabRect(index);
    const bool active = index == currentIndex();
    const QPolygon shape = TabShape(index);
    if (active) {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, kActiveTop);
        fill.setColorAt(1, kActiveBottom);
        p.setBrush(fill);
    } else {
        p.setBrush(index == hot_ ? kHot : kInactive);
    }
    p.setPen(kOutline);
    p.drawPolygon(shape);
    // The caption starts 14 pixels in without an image, 14 + 16 + 4 = 34 with one, and 14 + 24 - 4
    // + 4 = 38 beside the tree icon, which itself begins 4 pixels further left.
    int textLeft = r.left() + kContentLeft;
    const int image = Image(index);
    if (IsTreeTab(index) && !treeIcon_.isNull()) {
        p.drawPixmap(QRect(textLeft - 4, r.top() + (r.height() - kTreeIconSize) / 2 + 1, kTreeIconSize, kTreeIconSize),
                     treeIcon_);
        textLeft += kTreeIconSize - 4 + kImageGap;
    } else if (image >= 0) {
        const int y = r.top() + (r.height() - kImageSize) / 2 + 1;
        // Without a kernel or image manager nothing is drawn, yet the space stays reserved and the
        // caption does not jump. The overlay goes on top at the same place, and only where there
        // is an image.
        if (ComPtr<IImageManager> images = QuorvelKernel ? QuorvelKernel->GetImageManager() : nullptr) {
            images->Draw(image, &p, textLeft, y, size16x16, true, true);
            if (Overlay(index) >= 0) images->Draw(Overlay(index), &p, textLeft, y, size16x16, true, true);
        }
        textLeft += kImageSize + kImageGap;
    }
    // Unpinned tabs give up another 16 pixels for their cross; in a very narrow tab the width
    // stops at 0.
    const int textRight = r.right() - kContentLeft / 2 - (Pinned(index) ? 0 : kCloseSize);
    const QRect text(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());
    p.setPen(Qt::black);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(tabText(index), Qt::ElideRight, text.width()));
}

// Replaces the base class's painting altogether; the crosses and the list button are child widgets
// and paint themselves. The base line comes first so that the tabs cover it.
void TMainTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kBaseLine);
    p.drawLine(0, height() - 1, width(), height() - 1);
    // Right to left, so each tab lies over the one right of it; the active one over all.
    for (int i = count() - 1; i >= 0; --i)
        if (i != currentIndex() && isTabVisible(i)) PaintTab(p, i);
    if (currentIndex() >= 0) PaintTab(p, currentIndex());
}

bool TMainTabBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int index = tabAt(help->pos());
        const QString text = index >= 0 && onHint ? onHint(index) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, tabRect(index));
        // The event ends here even without a hint, so the base class does not show a tool tip of
        // its own.
        return true;
    }
    return QTabBar::event(e);
}

void TMainTabBar::contextMenuEvent(QContextMenuEvent* e) {
    // Over empty space the index passed on is -1.
    if (onContextMenu) onContextMenu(tabAt(e->pos()), e->globalPos());
    e->accept();
}

void TMainTabBar::leaveEvent(QEvent* e) {
    if (std::exchange(hot_, -1) >= 0) update();
    QTabBar::leaveEvent(e);
}

void TMainTabBar::KeepPinnedFirst() {
    for (int i = 1; i < count(); ++i) {
        if (!Pinned(i) || Pinned(i - 1)) continue;
        int to = 0;
        while (Pinned(to)) ++to;
        return moveTab(i, to);
    }
}

void TMainTabBar::Moved(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= static_cast<int>(entries_.size()) ||
        to >= static_cast<int>(entries_.size()))
        return;
    // Taking out and then inserting gives the same meaning of the target index as moveTab: the
    // place after the removal. Moving 0 to 2 turns A B C into B C A.
    TEntry entry = std::move(entries_[static_cast<size_t>(from)]);
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, std::move(entry));
}

void TMainTabBar::mousePressEvent(QMouseEvent* e) {
    // The data is remembered rather than the index, because the base class may move the tab while
    // it is dragged. Another button or empty space gives nil, and no drag out follows.
    dragged_ = e->button() == Qt::LeftButton ? Data(tabAt(e->position().toPoint())) : nullptr;
    draggedOut_ = false;
    QTabBar::mousePressEvent(e);
}

void TMainTabBar::mouseMoveEvent(QMouseEvent* e) {
    const int hot = tabAt(e->position().toPoint());
    if (std::exchange(hot_, hot) != hot) update();
    // The strip counts as widened by its own height above and below, but not at its sides: 30
    // pixels high, it reaches from -30 to 59. Once outside, the drag stays marked until release,
    // even if the pointer comes back.
    if (dragged_ && !rect().adjusted(0, -height(), 0, height()).contains(e->position().toPoint())) draggedOut_ = true;
    // The picture is made once per drag; while the callback has no widget to show, each further
    // move asks again.
    if (draggedOut_ && !dragImage_ && onDragImage)
        if (QWidget* shown = onDragImage(dragged_); shown && shown->width() > 0 && shown->height() > 0) {
            // A reduced picture of the tab's form, half transparent, as the window it would become.
            auto* image = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            image->setWindowOpacity(0.7);
            // The picture fits into 320 x 240 with its proportions kept: a grab of 1600 x 900
            // becomes 320 x 180.
            image->setPixmap(shown->grab().scaled(kDragImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            image->adjustSize();
            dragImage_.reset(image);
            SetWindowOwned(image);
            dragImage_->show();
        }
    if (dragImage_) dragImage_->move(e->globalPosition().toPoint() + QPoint(12, 12));
    QTabBar::mouseMoveEvent(e);
}

void TMainTabBar::mouseReleaseEvent(QMouseEvent* e) {
    // The drag state is cleared before anything else is called, and the picture goes before the
    // widget under the pointer is looked up.
    TTabData* dragged = std::exchange(dragged_, nullptr);
    const bool out = std::exchange(draggedOut_, false);
    dragImage_.reset();
    QTabBar::mouseReleaseEvent(e);
    KeepPinnedFirst();
    // Only now is the index final, as both the base class's release and KeepPinnedFirst can move
    // tabs.
    const int index = IndexOfData(dragged);
    if (!out || !dragged || index < 0 || !onDragDrop) return;
    const QPoint global = e->globalPosition().toPoint();
    TMainTabBar* target = nullptr;
    // The pointer may be over a child such as a cross, so the search climbs through the parents
    // until it meets a strip. Outside the program's windows there is no widget, and the target
    // stays nil.
    for (QWidget* w = QApplication::widgetAt(global); w && !target; w = w->parentWidget())
        target = qobject_cast<TMainTabBar*>(w);
    const int targetIndex = target ? target->tabAt(target->mapFromGlobal(global)) : -1;
    // The call comes last because the handler may take the tab out of this bar.
    onDragDrop(index, global, target, targetIndex);
}

}  // namespace kiv
