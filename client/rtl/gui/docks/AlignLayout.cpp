/*
 * Keeps an ordered list of widgets with their alignments and cuts their places one after another
 * from the parent's rectangle. The sizes come from the widgets' present geometry, so a caller
 * resizes a child first and then has the layout place again. A counter of DisableAlign calls holds
 * the placing back, which lets several changes end in one pass.
 */
#include "rtl/gui/docks/AlignLayout.h"

#include <QWidget>
#include <algorithm>

namespace kiv {

namespace {

// When low exceeds high, low wins, so a minimum takes precedence over a maximum.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAlignLayout::~TAlignLayout() {
    // Deletes the layout items only; the widgets belong to their parent.
    for (const TEntry& e : entries_) delete e.item;
}

TAlignLayout* TAlignLayout::Of(const QWidget* parent) {
    return parent ? dynamic_cast<TAlignLayout*>(parent->layout()) : nullptr;
}

int TAlignLayout::IndexOf(const QWidget* widget) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (widget && entries_[i].item->widget() == widget) return i;
    return -1;
}

void TAlignLayout::AddWidget(QWidget* widget, TAlign align) { InsertWidget(widget, align, nullptr); }

void TAlignLayout::InsertWidget(QWidget* widget, TAlign align, const QWidget* after) {
    // Drops the old entry first, so a widget is held at most once and inserting it again moves it.
    // This has to come before the search for `after`, whose index may shift by the removal.
    if (const int old = IndexOf(widget); old >= 0) delete entries_.takeAt(old).item;
    // Keeps the widget's own size: a reparented widget does not take the layout's first geometry.
    addChildWidget(widget);
    const int at = IndexOf(after);
    entries_.insert(at < 0 ? entries_.size() : at + 1, {new QWidgetItem(widget), align});
    invalidate();
}

TAlign TAlignLayout::AlignOf(const QWidget* widget) const {
    const int i = IndexOf(widget);
    return i < 0 ? alNone : entries_[i].align;
}

void TAlignLayout::SetAlign(QWidget* widget, TAlign align) {
    if (const int i = IndexOf(widget); i >= 0) {
        entries_[i].align = align;
        invalidate();
    }
}

QList<QWidget*> TAlignLayout::Widgets() const {
    QList<QWidget*> widgets;
    for (const TEntry& e : entries_) widgets.append(e.item->widget());
    return widgets;
}

void TAlignLayout::DisableAlign() { ++disabled_; }

void TAlignLayout::EnableAlign() {
    // A surplus call is ignored and the counter never falls below zero, so it cannot cancel a
    // later DisableAlign.
    if (disabled_ > 0 && --disabled_ == 0) Realign();
}

void TAlignLayout::Realign() {
    if (QWidget* parent = parentWidget()) setGeometry(parent->contentsRect());
}

// Items that arrive through the generic QLayout interface start unaligned, so they are held but
// not placed until SetAlign names a side.
void TAlignLayout::addItem(QLayoutItem* item) { entries_.append({item, alNone}); }

QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    return index >= 0 && index < entries_.size() ? entries_.takeAt(index).item : nullptr;
}

int TAlignLayout::count() const { return static_cast<int>(entries_.size()); }

// Walks from the last entry to the first, so the inner children are measured before those wrapped
// around them. Example for entries top (20 high, hint 100 wide), left (50 wide, hint 80 high) and
// client (hint 200 x 150): the client gives 200 x 150, left makes it 250 x 150, top makes it 250 x
// 170.
QSize TAlignLayout::sizeHint() const {
    // The aligned children's own sizes stacked as they are placed, the client one's hint inside.
    int width = 0, height = 0;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        const QWidget* w = it->item->widget();
        if (!w || it->item->isEmpty()) continue;
        switch (it->align) {
            case alTop:
            case alBottom:
                height += w->height();
                width = std::max(width, w->sizeHint().width());
                break;
            case alLeft:
            case alRight:
                width += w->width();
                height = std::max(height, w->sizeHint().height());
                break;
            case alClient:
                width += std::max(0, w->sizeHint().width());
                height += std::max(0, w->sizeHint().height());
                break;
            case alNone: break;
        }
    }
    return QSize(width, height);
}

// A zero minimum keeps the children from limiting how small the parent can get.
QSize TAlignLayout::minimumSize() const { return QSize(0, 0); }

void TAlignLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that contentsRect() reads next, so it must be called
    // first, even while placing is held back.
    QLayout::setGeometry(rect);
    if (disabled_ == 0) Place(contentsRect());
}

// The four edges bound the space still free, right and bottom being one past the last pixel.
// Example: in 200 x 100, a top child of 20, a bottom one of 10 and a left one of 50 leave the
// client child x 50, y 20 and a size of 150 x 70.
void TAlignLayout::Place(const QRect& rect) {
    int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const auto place = [&](TAlign align) {
        for (const TEntry& e : entries_) {
            QWidget* w = e.item->widget();
            // A hidden widget makes its item empty, so it takes no space and its neighbours close
            // up.
            if (e.align != align || !w || e.item->isEmpty()) continue;
            const int h = Clamp(w->height(), w->minimumHeight(), w->maximumHeight());
            const int wd = Clamp(w->width(), w->minimumWidth(), w->maximumWidth());
            switch (align) {
                case alTop:
                    w->setGeometry(left, top, std::max(0, right - left), h);
                    top += h;
                    break;
                case alBottom:
                    bottom -= h;
                    w->setGeometry(left, bottom, std::max(0, right - left), h);
                    break;
                case alLeft:
                    w->setGeometry(left, top, wd, std::max(0, bottom - top));
                    left += wd;
                    break;
                case alRight:
                    right -= wd;
                    w->setGeometry(right, top, wd, std::max(0, bottom - top));
                    break;
                // Moves no edge: should there be several client-aligned children, they all get the
                // same rectangle.
                case alClient: w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top)); break;
                case alNone: break;
            }
        }
    };
    // The order of the passes makes top and bottom children span the full width, while left and
    // right ones fit between them.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) place(align);
}

}  // namespace kiv
