/*
 * Lays items out in lines, paints them and edits them through a reversible history. A place is an
 * item and an offset, 0 before it and 1 after it; item plus offset gives the linear position, from
 * 0 to the item count. The editing methods build a Splice, Record applies it and keeps its
 * inverse, and Undo and Redo pass inverses between two stacks. Edits other than these two must run
 * between BeginEdit and EndEdit and don't lay out, so Reformat has to follow before the items'
 * rectangles are right again.
 */
#include "rtl/gui/text/ItemSurface.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

namespace kiv {

QFont TSurfaceTextStyle::Font() const {
    QFont font(face);
    font.setPointSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline && !dashedUnderline);
    return font;
}

void TSurfaceTextItem::Paint(QPainter& painter, const QRect& rect, uint32_t state) {
    const TSurfaceTextStyle& style = Surface()->Style(StyleNo);
    if (state & idsSelected)
        painter.fillRect(rect, Surface()->palette().highlight());
    else if (style.background.isValid())
        painter.fillRect(rect, style.background);
    painter.setFont(style.Font());
    painter.setPen(state & idsSelected ? Surface()->palette().highlightedText().color() : style.color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QSize TSurfaceTextItem::Measure() {
    QFontMetrics metrics(Surface()->Style(StyleNo).Font());
    return {std::max(metrics.horizontalAdvance(text), MinWidth), metrics.height()};
}

ItemSurface::ItemSurface(QWidget* parent) : DocumentScrollArea(parent) {
    // Style 0 must exist from the start, as Style falls back to it for a number out of range.
    styles_.push_back(TSurfaceTextStyle());
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

ItemSurface::~ItemSurface() { DestroyItems(); }

void ItemSurface::DestroyItems() {
    // Items may ask the surface while they go; the history first, then the document.
    undo_.clear();
    redo_.clear();
    items_.clear();
}

int ItemSurface::AddStyle(const TSurfaceTextStyle& style) {
    styles_.push_back(style);
    return StyleCount() - 1;
}

const TSurfaceTextStyle& ItemSurface::Style(int number) const {
    if (number < 0 || number >= StyleCount()) return styles_.front();
    return styles_[static_cast<size_t>(number)];
}

TSurfaceItem* ItemSurface::Item(int index) const {
    if (index < 0 || index >= ItemCount()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

int ItemSurface::IndexOf(const TSurfaceItem* item) const {
    for (int i = 0; i < ItemCount(); ++i)
        if (items_[static_cast<size_t>(i)].get() == item) return i;
    return -1;
}

// ---- caret and selection

void ItemSurface::SetCaret(int item, int offset) {
    // Takes numbers out of range too, as ClampCaret corrects them. The selection collapses onto
    // the caret, so code that extends a selection must save its start before calling this.
    caret_ = {item, offset};
    ClampCaret();
    selStart_ = selEnd_ = caret_;
    viewport()->update();
    emit caretMoved();
}

void ItemSurface::SetCaretAtEnd() {
    if (items_.empty())
        SetCaret(0, 0);
    else
        SetCaret(ItemCount() - 1, 1);
}

void ItemSurface::ClampCaret() {
    if (items_.empty()) {
        caret_ = {0, 0};
        return;
    }
    caret_.item = std::clamp(caret_.item, 0, ItemCount() - 1);
    caret_.offset = std::clamp(caret_.offset, 0, 1);
}

int ItemSurface::LinearCaret() const { return items_.empty() ? 0 : caret_.item + caret_.offset; }

void ItemSurface::SetLinearCaret(int position) {
    position = std::clamp(position, 0, ItemCount());
    // Position 3 of 5 items becomes the place before item 3; position 5 has no item to stand
    // before, so it becomes the place after item 4.
    if (position < ItemCount())
        SetCaret(position, 0);
    else
        SetCaretAtEnd();
}

void ItemSurface::SetSelection(TSurfacePlace start, TSurfacePlace end) {
    // The ends are kept in the order given, so selStart_ stays the anchor when a selection grows
    // backwards; GetSelectionBounds sorts them.
    selStart_ = start;
    selEnd_ = end;
    caret_ = end;
    ClampCaret();
    viewport()->update();
    emit caretMoved();
}

void ItemSurface::Deselect() {
    selStart_ = selEnd_ = caret_;
    viewport()->update();
}

namespace {
int Linear(const TSurfacePlace& p) { return p.item + p.offset; }
}  // namespace

void ItemSurface::GetSelectionBounds(TSurfacePlace& start, TSurfacePlace& end) const {
    start = selStart_;
    end = selEnd_;
    if (Linear(end) < Linear(start) || (Linear(end) == Linear(start) && end.item < start.item)) std::swap(start, end);
}

bool ItemSurface::SelectedItems(int& first, int& last) const {
    if (!HasSelection() || items_.empty()) return false;
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    // An item counts only when it lies wholly inside. From after item 1 to before item 3 gives
    // first 2 and last 2; from after item 2 to before item 3 gives first 3 and last 2, which holds
    // nothing and returns false.
    first = start.item + start.offset;
    last = end.item - (end.offset == 0 ? 1 : 0);
    last = std::min(last, ItemCount() - 1);
    return first <= last;
}

// ---- edits

void ItemSurface::BeginEdit() { ++editDepth_; }

void ItemSurface::EndEdit() {
    if (editDepth_ == 0) throw std::logic_error("EndEdit without BeginEdit");
    --editDepth_;
}

void ItemSurface::RequireEdit() const {
    if (editDepth_ == 0) throw std::logic_error("an edit of the item surface outside BeginEdit/EndEdit");
}

// Carries out one step and returns the step that takes it back. Removed items move into the
// inverse and aren't destroyed, so undoing restores the same objects. Steps hold plain indexes and
// a raw flagItem, so they fit only the list they were made for and must be taken back in strict
// reverse order.
ItemSurface::Splice ItemSurface::Apply(Splice step) {
    if (step.swap) {
        auto& a = items_[step.index];
        auto& b = items_[step.index + 1];
        // The line flags belong to the positions: exchanged first, they end up where they were
        // once the items trade places. A swap is its own inverse.
        std::swap(a->SameAsPrev, b->SameAsPrev);
        std::swap(a->BR, b->BR);
        std::swap(a, b);
        return step;
    }
    Splice inverse;
    inverse.index = step.index;
    inverse.count = static_cast<int>(step.items.size());
    if (step.flagItem) {
        inverse.flagItem = step.flagItem;
        inverse.flagSameAsPrev = step.flagItem->SameAsPrev;
    }
    auto at = items_.begin() + step.index;
    for (int i = 0; i < step.count; ++i) {
        // The item is told and announced while it is still in its slot. A handler must not edit
        // the list, because the loop goes on using its iterator.
        at[i]->Inserting(nullptr, true);
        emit itemDeleted(at[i].get());
        inverse.items.push_back(std::move(at[i]));
    }
    at = items_.erase(at, at + step.count);
    for (auto& item : step.items) {
        item->SetSurface(this);
        item->Inserting(this, false);
        // Insertion can move the vector's storage, so the iterator is taken anew each time; adding
        // one keeps the items in order.
        at = items_.insert(at, std::move(item)) + 1;
    }
    if (step.flagItem) step.flagItem->SameAsPrev = step.flagSameAsPrev;
    return inverse;
}

void ItemSurface::Record(Splice step) {
    undo_.push_back(Apply(std::move(step)));
    // The redo steps fit only the list as it was before this edit.
    redo_.clear();
    emit changed();
}

void ItemSurface::InsertItem(std::unique_ptr<TSurfaceItem> item) {
    int index = items_.empty() ? 0 : caret_.item + caret_.offset;
    InsertItemAt(index, std::move(item));
    SetCaret(index, 1);
}

void ItemSurface::InsertItemAt(int index, std::unique_ptr<TSurfaceItem> item) {
    RequireEdit();
    if (!item) throw std::invalid_argument("no item to insert");
    index = std::clamp(index, 0, ItemCount());
    // At index 0 or after NewLine the item opens a line; otherwise it joins the line of the item
    // before it.
    item->SameAsPrev = index > 0 && !newLinePending_;
    item->BR = false;
    Splice step;
    // Put before the first item, the new one starts the line the first one was on.
    if (index == 0 && !newLinePending_ && !items_.empty()) {
        step.flagItem = items_.front().get();
        step.flagSameAsPrev = true;
    } else if (newLinePending_ && index < ItemCount() && !items_[index]->SameAsPrev) {
        // Put at the start of a line, the new item opens it and the line's first item follows it.
        step.flagItem = items_[index].get();
        step.flagSameAsPrev = true;
    }
    newLinePending_ = false;
    step.index = index;
    step.items.push_back(std::move(item));
    Record(std::move(step));
}

// Splits the line at the caret. With A and B on one line and the caret between them, B is flagged
// to start a line and newLinePending_ is set. An X inserted next opens that line and B is flagged
// to follow it, giving A, then X B.
void ItemSurface::NewLine() {
    RequireEdit();
    const int next = items_.empty() ? 0 : caret_.item + caret_.offset;
    // At either end no flag changes and no undo step is made; the request waits for the next
    // insertion, or is dropped on an empty surface.
    if (next >= ItemCount() || next == 0) {
        newLinePending_ = next > 0 || !items_.empty();
        return;
    }
    Splice step;
    step.index = next;
    step.flagItem = Item(next);
    step.flagSameAsPrev = false;
    Record(std::move(step));
    // What is inserted next opens the new line, before the item moved down.
    newLinePending_ = true;
}

void ItemSurface::DeleteItem(int index) {
    RequireEdit();
    if (!Item(index)) return;
    Splice step;
    step.index = index;
    step.count = 1;
    // The line of the deleted item goes on with the item after it.
    if (TSurfaceItem* next = Item(index + 1)) {
        step.flagItem = next;
        // The next item follows only if both did. Deleting A from the line A B, which A starts,
        // makes B start the line; otherwise B would slide up to the line before.
        step.flagSameAsPrev = next->SameAsPrev && Item(index)->SameAsPrev;
    }
    Record(std::move(step));
    SetCaret(index > 0 ? index - 1 : 0, index > 0 ? 1 : 0);
}

bool ItemSurface::DeleteSelection() {
    RequireEdit();
    int first = 0, last = 0;
    if (!SelectedItems(first, last)) return false;
    Splice step;
    step.index = first;
    step.count = last - first + 1;
    if (TSurfaceItem* next = Item(last + 1)) {
        step.flagItem = next;
        // The same rule as in DeleteItem, with the first deleted item standing for the whole
        // range.
        step.flagSameAsPrev = next->SameAsPrev && Item(first)->SameAsPrev;
    }
    Record(std::move(step));
    SetCaret(first > 0 ? first - 1 : 0, first > 0 ? 1 : 0);
    return true;
}

void ItemSurface::ReplaceItem(int index, std::unique_ptr<TSurfaceItem> item) {
    RequireEdit();
    TSurfaceItem* old = Item(index);
    if (!old || !item) return;
    // The new item takes over both flags, so the lines break where they did.
    item->SameAsPrev = old->SameAsPrev;
    item->BR = old->BR;
    Splice step;
    step.index = index;
    step.count = 1;
    step.items.push_back(std::move(item));
    Record(std::move(step));
}

void ItemSurface::SwapItems(int index) {
    RequireEdit();
    if (index < 0 || index + 1 >= ItemCount()) return;
    Splice step;
    step.index = index;
    step.swap = true;
    Record(std::move(step));
}

void ItemSurface::Backspace() {
    RequireEdit();
    if (DeleteSelection()) return;
    if (items_.empty()) return;
    // After item 2 this is 2, the item just passed; before item 0 it is -1 and nothing is deleted.
    const int before = caret_.item + caret_.offset - 1;
    if (before >= 0) DeleteItem(before);
}

void ItemSurface::DeleteKey() {
    RequireEdit();
    if (DeleteSelection()) return;
    if (items_.empty()) return;
    const int after = caret_.item + caret_.offset;
    if (after < ItemCount()) {
        DeleteItem(after);
        SetCaret(after, 0);
    }
}

void ItemSurface::Clear() {
    RequireEdit();
    newLinePending_ = false;
    if (items_.empty()) return;
    Splice step;
    step.count = ItemCount();
    Record(std::move(step));
    SetCaret(0, 0);
}

// ---- undo

void ItemSurface::Undo() {
    // Needs no BeginEdit, and unlike the recorded edits it lays the surface out itself.
    if (undo_.empty()) return;
    Splice step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(Apply(std::move(step)));
    // The step may have taken away the item the caret stood on.
    ClampCaret();
    Reformat();
    emit changed();
}

void ItemSurface::Redo() {
    if (redo_.empty()) return;
    Splice step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(Apply(std::move(step)));
    ClampCaret();
    Reformat();
    emit changed();
}

void ItemSurface::ClearUndo() {
    undo_.clear();
    redo_.clear();
}

// ---- layout

void ItemSurface::Reformat() {
    // A surface not shown yet has had no layout of its viewport: its own size stands for it.
    const int viewWidth = isVisible() ? viewport()->width() : maximumViewportSize().width();
    const int width = std::max(viewWidth - 2 * kMargin, 1);
    int y = kMargin;
    size_t lineStart = 0;
    int x = kMargin, lineHeight = 0;
    auto closeLine = [&](size_t end) {
        // Items stand in the middle of their line.
        for (size_t i = lineStart; i < end; ++i) {
            QRect& r = items_[i]->Rect;
            r.moveTop(y + (lineHeight - r.height()) / 2);
        }
        y += lineHeight;
        lineStart = end;
        x = kMargin;
        lineHeight = 0;
    };
    for (size_t i = 0; i < items_.size(); ++i) {
        TSurfaceItem* item = items_[i].get();
        const QSize size = item->Measure();
        // x less the margin is the width used so far. With 100 available, items of 60 and 30 fill
        // 90 and one of 20 would reach 110, so it starts the next line. An item wider than the
        // window gets a line of its own and sticks out.
        const bool breaks = i > 0 && (!item->SameAsPrev || item->BR || x - kMargin + size.width() > width);
        // The line is closed before the rectangle is set, because closing puts x back to the
        // margin.
        if (breaks && i > lineStart) closeLine(i);
        item->Rect = QRect(x, 0, size.width(), size.height());
        x += size.width();
        lineHeight = std::max(lineHeight, size.height());
    }
    if (lineStart < items_.size()) closeLine(items_.size());
    SetDocumentHeight(y + kMargin);
    if (!PaintSuspended()) viewport()->update();
}

void ItemSurface::ResumePaint() {
    // Suspensions are counted: the last release repaints, and one too many is ignored.
    if (paintSuspended_ > 0 && --paintSuspended_ == 0) viewport()->update();
}

QRect ItemSurface::ItemViewRect(int index) const {
    const TSurfaceItem* item = Item(index);
    if (!item) return {};
    // Rect is in document coordinates; taking off the scroll position gives the viewport
    // coordinates that mouse events and the painter use.
    return item->Rect.translated(0, -verticalScrollBar()->value());
}

int ItemSurface::HitTest(const QPoint& point, int* offset) const {
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemViewRect(i);
        if (r.contains(point)) {
            // The right half counts as after the item. A rectangle starting at x 10 and 40 wide
            // has its centre at 29, so 29 gives 1 and 28 gives 0.
            if (offset) *offset = point.x() >= r.center().x() ? 1 : 0;
            return i;
        }
    }
    return -1;
}

void ItemSurface::ScrollToItem(int index) {
    const TSurfaceItem* item = Item(index);
    if (!item) return;
    // QRect::bottom is the last row inside, while ScrollToSpan takes an end just past the span.
    ScrollToSpan(item->Rect.top(), item->Rect.bottom() + 1);
}

void ItemSurface::PlaceOverItem(QWidget* widget, int index) {
    if (!widget) return;
    // The viewport becomes the widget's parent and so its owner. setParent hides the widget, hence
    // the show at the end.
    widget->setParent(viewport());
    widget->setGeometry(ItemViewRect(index));
    widget->show();
}

void ItemSurface::PaintDocument(QPainter& painter, const QRect& clip) {
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    // These values match no index, so nothing is painted as selected when SelectedItems returns
    // before setting them.
    int first = -1, last = -2;
    SelectedItems(first, last);
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemViewRect(i);
        if (!r.intersects(clip)) continue;
        uint32_t state = 0;
        if (i >= first && i <= last) state |= idsSelected;
        if (i == CurItemNo()) state |= idsCurrent;
        // An item may change the font, pen or clip; the restore keeps that from the next one.
        painter.save();
        items_[static_cast<size_t>(i)]->Paint(painter, r, state);
        painter.restore();
    }
    if (hasFocus() && !HasSelection()) {
        // The caret: a thin bar at the edge of the current item.
        QRect r = items_.empty() ? QRect(kMargin, kMargin, 1, 16) : ItemViewRect(caret_.item);
        const int x = items_.empty() ? kMargin : (caret_.offset ? r.right() : r.left());
        painter.fillRect(QRect(x, r.top(), 1, r.height()), palette().text());
    }
}

void ItemSurface::paintEvent(QPaintEvent*) {
    if (PaintSuspended()) return;
    QPainter painter(viewport());
    PaintDocument(painter, viewport()->rect());
}

void ItemSurface::resizeEvent(QResizeEvent* event) {
    DocumentScrollArea::resizeEvent(event);
    Reformat();
}

void ItemSurface::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    int offset = 0;
    const int index = HitTest(event->position().toPoint(), &offset);
    if (index < 0) {
        if (event->button() == Qt::LeftButton) SetCaretAtEnd();
        return;
    }
    // With Shift the old start stays as the anchor. Without it, a button other than the left
    // leaves an existing selection alone, so a context menu can act on it.
    if (event->modifiers() & Qt::ShiftModifier)
        SetSelection(selStart_, {index, offset});
    else if (event->button() == Qt::LeftButton || !HasSelection())
        SetCaret(index, offset);
}

void ItemSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = HitTest(event->position().toPoint());
    if (index >= 0) emit itemDoubleClicked(index);
}

void ItemSurface::MoveCaret(int delta, bool extend) {
    // Saved first, since SetLinearCaret collapses the selection.
    const TSurfacePlace anchor = selStart_;
    SetLinearCaret(LinearCaret() + delta);
    if (extend) SetSelection(anchor, caret_);
}

void ItemSurface::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // handled goes by reference, so a directly connected slot can claim the key before the surface
    // acts on it.
    emit keyDown(event, handled);
    if (handled) return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Left: MoveCaret(-1, shift); return;
        case Qt::Key_Right: MoveCaret(1, shift); return;
        case Qt::Key_Home: MoveCaret(-LinearCaret(), shift); return;
        case Qt::Key_End: MoveCaret(ItemCount() - LinearCaret(), shift); return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (ReadOnly()) return;
            BeginEdit();
            try {
                if (event->key() == Qt::Key_Backspace)
                    Backspace();
                else if (event->key() == Qt::Key_Delete)
                    DeleteKey();
                else
                    NewLine();
            } catch (...) {
                // The depth must come down on a throw too, or later edits outside BeginEdit and
                // EndEdit would pass RequireEdit.
                EndEdit();
                throw;
            }
            EndEdit();
            Reformat();
            return;
        }
        default: break;
    }
    // Typed text isn't inserted here but handed to the signal's receivers, whatever ReadOnly says.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) emit characterInput(event->text());
}


// Qt delivers moves and the drop only once the enter event is accepted, so entering runs the same
// handling.
void ItemSurface::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void ItemSurface::dragMoveEvent(QDragMoveEvent* event) {
    // The drag is refused unless a slot of dragMoved accepts it; the caret is already at the
    // target by then.
    event->ignore();
    int offset = 0;
    const int index = HitTest(event->position().toPoint(), &offset);
    if (index >= 0) SetCaret(index, offset);
    emit dragMoved(event);
}

void ItemSurface::dropEvent(QDropEvent* event) {
    event->ignore();
    // The caret isn't set again here: it stands where the last move over an item put it.
    emit dropped(event);
}

bool ItemSurface::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = HitTest(help->pos());
        const QString hint = index >= 0 ? Item(index)->Hint() : QString();
        // An empty hint also takes down the tip of an item the mouse has left; the rectangle
        // passed below closes the tip when the mouse moves out of it.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport(), ItemViewRect(index));
        return true;
    }
    return DocumentScrollArea::viewportEvent(event);
}

void AddDefaultStyles(ItemSurface& surface) {
    // The order fixes the numbers: on a surface with no styles added yet these become 1 to 5, with
    // the jump look under both 4 and 5.
    TSurfaceTextStyle heading;
    heading.bold = true;
    heading.color = Qt::blue;
    TSurfaceTextStyle subheading = heading;
    subheading.color = QColor(0, 0, 128);
    TSurfaceTextStyle keywords;
    keywords.italic = true;
    keywords.color = QColor(128, 0, 0);
    TSurfaceTextStyle jump;
    jump.underline = true;
    jump.color = QColor(0, 128, 0);
    // Style 0 is the surface's own.
    for (const TSurfaceTextStyle& style : {heading, subheading, keywords, jump, jump}) surface.AddStyle(style);
}

}  // namespace kiv
