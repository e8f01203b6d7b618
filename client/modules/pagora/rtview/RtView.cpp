#include "modules/pagora/rtview/RtView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <string>

namespace pagora::rt {

namespace {

// The number of places an offset can move through in an item. Anything but text counts as one
// character: offset 0 is before it, 1 after it.
int32_t ItemLength(const TRtLayout& layout, size_t item) {
    return layout.Data().Item(item).IsTextLike() ? static_cast<int32_t>(layout.ItemText(item).size()) : 1;
}

QString ListText(const TRtLayout& layout, size_t fromItem, int32_t fromOffset, size_t toItem, int32_t toOffset);

// Cells of a row are parted by tabs and rows by line ends, with one more at the table's end: two
// rows of two cells give "a\tb\nc\td\n".
QString TableText(const TRtLayout& layout, size_t item) {
    const TRtPara& para = layout.Paras()[layout.ParaOf(item)];
    QString out;
    if (!para.table) return out;
    size_t row = 0;
    bool first = true;
    for (const TRtCellBox& cb : para.table->cells) {
        if (!first) out += cb.row != row ? QStringLiteral("\n") : QStringLiteral("\t");
        first = false;
        row = cb.row;
        const TRtLayout& cell = *cb.content;
        // An empty cell still keeps its separator, so columns stay in step; the test also keeps
        // ItemCount() - 1 from wrapping round at zero.
        if (cell.Data().ItemCount() > 0)
            out += ListText(cell, 0, 0, cell.Data().ItemCount() - 1, ItemLength(cell, cell.Data().ItemCount() - 1));
    }
    return out + QStringLiteral("\n");
}

// The text between two places of one list. The start must not come after the end; SelectedText
// puts them in order first.
QString ListText(const TRtLayout& layout, size_t fromItem, int32_t fromOffset, size_t toItem, int32_t toOffset) {
    QString out;
    const TCustomRVData& data = layout.Data();
    for (size_t i = fromItem; i <= toItem && i < data.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = data.Item(i);
        // An item that opens a new paragraph or line adds a line end, unless the text already ends
        // with one, as it does after a table.
        if (i != fromItem && (!item.SameAsPrev || item.BR) && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
        if (item.IsTextLike()) {
            const std::u16string& t = layout.ItemText(i);
            // The offsets cut the first and last item alone, and are clamped to the text's length;
            // items between them are taken whole.
            const auto a = static_cast<size_t>(i == fromItem ? std::clamp<int32_t>(fromOffset, 0, static_cast<int32_t>(t.size())) : 0);
            const auto b = static_cast<size_t>(i == toItem ? std::clamp<int32_t>(toOffset, 0, static_cast<int32_t>(t.size()))
                                                           : static_cast<int32_t>(t.size()));
            if (b > a) out += QString(reinterpret_cast<const QChar*>(t.data() + a), static_cast<qsizetype>(b - a));
        } else if (dynamic_cast<const TRVTabItemInfo*>(&item)) {
            // Offsets do not cut a tab or a table: whichever is reached comes whole. Other items
            // that are not text, such as pictures, add nothing.
            out += QLatin1Char('\t');
        } else if (dynamic_cast<const TRVTableItemInfo*>(&item)) {
            out += TableText(layout, i);
        }
    }
    return out;
}

}  // namespace

RtView::RtView(QWidget* parent) : DocumentScrollArea(parent) {
    SetReadOnly(true);
    // Tracking delivers mouse moves with no button held, which the hand cursor over links needs.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

RtView::~RtView() = default;

void RtView::SetDocument(TCustomRVData* data, const TRtImageLists* images) {
    // The painter holds a reference to the layout, so it goes first. The data is read through
    // data_ for as long as it is shown and must live until another document, or null, is set.
    painter_.reset();
    layout_.reset();
    data_ = data;
    if (data_) {
        layout_ = std::make_unique<TRtLayout>(*data_, images);
        painter_ = std::make_unique<TRtPainter>(*layout_);
        // The view keeps its own options, so they carry over to each new document's painter.
        painter_->options = options_;
    }
    Format();
}

// Laying out anew drops the selection and the misspellings, which point into the old lists;
// misspellings have to be set again afterwards. The width is kept at a pixel or more for a window
// narrower than its margins.
void RtView::Format() {
    if (layout_) {
        painter_->selection = {};
        painter_->misspellings.clear();
        layout_->Format(std::max(viewport()->width() - 2 * kMargin, 1));
    }
    Changed();
}

// Unlike Format, this keeps ranges in the root list, with their item numbers and offsets
// unchanged.
void RtView::FormatTail(size_t item) {
    if (layout_) {
        layout_->FormatTail(item);
        // The cells of the paragraph laid out again are new lists: ranges in the old ones go.
        const TRtLayout* root = layout_.get();
        if (painter_->selection.layout != root) painter_->selection = {};
        std::erase_if(painter_->misspellings, [root](const TRtRange& r) { return r.layout != root; });
    }
    Changed();
}

void RtView::Changed() {
    SetDocumentHeight(layout_ ? layout_->Height() + 2 * kMargin : 0);
    viewport()->update();
}

// The value is stored for later painters and given to the present one. The marks take no room in
// the layout, so a repaint is enough.
void RtView::SetShowCheckpoints(bool value) {
    options_.showCheckpoints = value;
    if (painter_) painter_->options.showCheckpoints = value;
    viewport()->update();
}

void RtView::SetShowSpecialCharacters(bool value) {
    options_.showSpecialCharacters = value;
    if (painter_) painter_->options.showSpecialCharacters = value;
    viewport()->update();
}

bool RtView::ScrollToItem(const TRtLayout& layout, size_t item) {
    TRtRect rect;
    if (!layout.ItemRect(item, rect)) return false;
    int32_t ox = 0, oy = 0;
    // ItemRect is relative to the item's own list, which may be a table cell; Origin adds where
    // that list lies in the document. A cell at 300 with the item at 40 scrolls to 340.
    layout.Origin(ox, oy);
    // The item's line comes to the window's top, as far as the document scrolls.
    SetVScrollPos(oy + rect.y);
    return true;
}

// Checkpoints are looked up by the number's decimal text, 12 as "12", and the one found may lie in
// a cell's list.
bool RtView::GotoAnchor(int id) {
    TRtItemRef ref;
    if (!layout_ || !layout_->FindCheckpoint(std::to_string(id), ref)) return false;
    return ScrollToItem(*ref.layout, ref.item);
}

// Without a document this refers to a lasting empty range; otherwise to the painter's own, which
// is gone once SetDocument replaces the painter.
const TRtRange& RtView::Selection() const {
    static const TRtRange none;
    return painter_ ? painter_->selection : none;
}

void RtView::SelectAll() {
    // The test for no items comes before the subtraction, which would wrap round at zero.
    if (!layout_ || data_->ItemCount() == 0) return;
    const size_t last = data_->ItemCount() - 1;
    painter_->selection = {layout_.get(), 0, 0, last, ItemLength(*layout_, last)};
    viewport()->update();
}

void RtView::Deselect() {
    if (painter_) painter_->selection = {};
    viewport()->update();
}

QString RtView::SelectedText() const {
    const TRtRange& s = Selection();
    if (s.Empty()) return {};
    // Copies are sorted, so the selection itself keeps the direction it was dragged in: from (5,
    // 3) back to (2, 7) is read as (2, 7) to (5, 3).
    size_t a = s.startItem, b = s.endItem;
    int32_t ao = s.startOffset, bo = s.endOffset;
    if (b < a || (a == b && bo < ao)) {
        std::swap(a, b);
        std::swap(ao, bo);
    }
    return ListText(*s.layout, a, ao, b, bo);
}

bool RtView::CopySelection() {
    const QString text = SelectedText();
    // A selection without text, a lone picture for instance, leaves the clipboard as it was.
    if (text.isEmpty()) return false;
    QApplication::clipboard()->setText(text);
    return true;
}

// Replaces all earlier ranges; each must name the list it lies in, or no line will draw it.
void RtView::SetMisspellings(std::vector<TRtRange> ranges) {
    if (painter_) painter_->misspellings = std::move(ranges);
    viewport()->update();
}

void RtView::SetRightMarginCallback(std::function<int()> callback) {
    rightMargin_ = std::move(callback);
    viewport()->update();
}

// The reverse of the shift in paintEvent: scrolled by 200, a point 10 pixels below the top margin
// is at 210 in the document.
QPoint RtView::ToDocument(const QPoint& viewPoint) const {
    return {viewPoint.x() - kMargin, viewPoint.y() - kMargin + VScrollPos()};
}

void RtView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!layout_) return;
    // The repainted part of the window becomes a band of the document; QRect's bottom is
    // inclusive, so one is added for the half-open band.
    const int top = VScrollPos() - kMargin + event->rect().top();
    const int bottom = VScrollPos() - kMargin + event->rect().bottom() + 1;
    painter.translate(kMargin, kMargin - VScrollPos());
    painter_->Paint(painter, top, bottom);
    if (const int margin = RightMargin(); margin > 0) {
        painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        painter.drawLine(margin, top, margin, bottom);
    }
}

// A change of height alone keeps the layout, and with it the selection.
void RtView::resizeEvent(QResizeEvent* event) {
    DocumentScrollArea::resizeEvent(event);
    // The scroll area has placed its window already: a new width lays the document out again.
    if (layout_ && layout_->Width() != std::max(viewport()->width() - 2 * kMargin, 1)) Format();
}

bool RtView::JumpAt(const QPoint& viewPoint, TRtItemRef& ref) const {
    if (!layout_) return false;
    const QPoint p = ToDocument(viewPoint);
    if (p.y() < 0 || p.y() >= layout_->Height()) return false;
    const TRtHit hit = layout_->HitTest(p.x(), p.y());
    int32_t ox = 0, oy = 0;
    hit.layout->Origin(ox, oy);
    TRtRect rect;
    // Only a point on the link's own box counts, not one past its line's end.
    if (!hit.layout->ItemRect(hit.item, rect)) return false;
    const TRtPara& para = hit.layout->Paras()[hit.layout->ParaOf(hit.item)];
    bool onRun = false;
    // A link wrapped over lines has several runs, so every run of the item is tried.
    for (const TRtLine& line : para.lines)
        for (size_t r = line.firstRun; r < line.endRun; ++r) {
            const TRtRun& run = para.runs[r];
            if (run.item == hit.item &&
                TRtRect{ox + run.x, oy + para.top + line.top, run.width, line.height}.Contains(p.x(), p.y()))
                onRun = true;
        }
    // A negative id marks an item that is no link; ref is written on success alone.
    if (!onRun || layout_->JumpIdOf(hit.layout, hit.item) < 0) return false;
    ref = {hit.layout, hit.item};
    return true;
}

void RtView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (!layout_ || event->button() != Qt::LeftButton) return;
    pressedOnJump_ = JumpAt(event->position().toPoint(), pressedJump_);
    const QPoint p = ToDocument(event->position().toPoint());
    const TRtHit hit = layout_->HitTest(p.x(), p.y());
    // Start and end are the same place, so a press drops the old selection and sets the point a
    // drag extends from.
    painter_->selection = {hit.layout, hit.item, hit.offset, hit.item, hit.offset};
    selecting_ = true;
    viewport()->update();
}

void RtView::mouseMoveEvent(QMouseEvent* event) {
    TRtItemRef ref;
    viewport()->setCursor(JumpAt(event->position().toPoint(), ref) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (!selecting_ || !layout_) return;
    const QPoint p = ToDocument(event->position().toPoint());
    const TRtHit hit = layout_->HitTest(p.x(), p.y());
    // A selection stays in the list it began in.
    if (hit.layout != painter_->selection.layout) return;
    // The start stays fixed while the end follows the mouse, so the end may come before it.
    painter_->selection.endItem = hit.item;
    painter_->selection.endOffset = hit.offset;
    // Once the drag has selected something the press no longer counts as a click on the link, even
    // if the mouse returns to where it began.
    pressedOnJump_ = pressedOnJump_ && painter_->selection.Empty();
    viewport()->update();
}

void RtView::mouseReleaseEvent(QMouseEvent* event) {
    // The release of any button ends the drag.
    selecting_ = false;
    if (!pressedOnJump_ || event->button() != Qt::LeftButton) return;
    pressedOnJump_ = false;
    TRtItemRef ref;
    if (!JumpAt(event->position().toPoint(), ref) || ref.layout != pressedJump_.layout || ref.item != pressedJump_.item)
        return;
    // The press is cleared before the signal goes out, and nothing is read after it, so a slot may
    // set another document.
    emit jump(layout_->JumpIdOf(ref.layout, ref.item), &ref.layout->Data().Item(ref.item));
}

void RtView::keyPressEvent(QKeyEvent* event) {
    // Copying and selecting all come before the painter test because both cope with having no
    // document.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (!painter_) {
        DocumentScrollArea::keyPressEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    TRtRange& s = painter_->selection;
    switch (event->key()) {
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
        case Qt::Key_Home:
            // Home and End scroll with Ctrl held; without it they are taken and do nothing.
            if (event->modifiers() & Qt::ControlModifier) bar->setValue(0);
            return;
        case Qt::Key_End:
            if (event->modifiers() & Qt::ControlModifier) bar->setValue(bar->maximum());
            return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Shift and an arrow move the selection's end by a character within its list.
            if (!(event->modifiers() & Qt::ShiftModifier) || !s.layout || s.layout->Data().ItemCount() == 0) break;
            const TRtLayout& list = *s.layout;
            if (event->key() == Qt::Key_Right) {
                // The end of one item and the start of the next are one place on screen, so
                // crossing over also takes a character: from the end of item 0 to offset 1 of item
                // 1, or 0 if that item is empty.
                if (s.endOffset < ItemLength(list, s.endItem))
                    ++s.endOffset;
                else if (s.endItem + 1 < list.Data().ItemCount())
                    s = {s.layout, s.startItem, s.startOffset, s.endItem + 1, std::min(1, ItemLength(list, s.endItem + 1))};
            } else {
                // Backwards likewise: from offset 0 of item 1 to offset 2 of an item 0 that is 3
                // long.
                if (s.endOffset > 0)
                    --s.endOffset;
                else if (s.endItem > 0)
                    s = {s.layout, s.startItem, s.startOffset, s.endItem - 1, ItemLength(list, s.endItem - 1) - 1};
            }
            viewport()->update();
            return;
        }
        default: break;
    }
    DocumentScrollArea::keyPressEvent(event);
}

}  // namespace pagora::rt
