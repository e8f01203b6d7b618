/*
 * A bar that sits on the inner edge of an associated control and resizes that control when
 * dragged. A mouse move with the left button starts the tracking, the resulting shift is limited
 * by the neighbours' sizes, and the parent's alignment layout then places everything again. The
 * associate's alignment in that layout decides the bar's direction, its position and the sign of
 * the resize, and it is looked up afresh each time, so a changed alignment takes effect without
 * further calls.
 */
#include "rtl/gui/docks/Splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr int kBarThickness = 8;
constexpr int kZoomBand = 50;

// The height (or width) a drag leaves to an associate: never below one pixel.
int AtLeastOne(int size) { return size <= 0 ? 1 : size; }

}  // namespace

TCustomUniversalSplitter::TCustomUniversalSplitter(QWidget* parent) : QWidget(parent) {}

TAlign TCustomUniversalSplitter::AssociateAlign() const {
    if (!m_Associate) return alNone;
    const TAlignLayout* layout = TAlignLayout::Of(m_Associate->parentWidget());
    return layout ? layout->AlignOf(m_Associate) : alNone;
}

// Gives the bar the associate's parent and alignment and puts it right after the associate in the
// placing order, so that it lands on the inner edge. With null the bar only forgets its associate
// and stays where it is.
void TCustomUniversalSplitter::SetAssociate(QWidget* control) {
    if (control == m_Associate) return;
    m_Associate = control;
    if (!control) return;
    QWidget* parent = control->parentWidget();
    if (parentWidget() != parent) setParent(parent);
    // Has to precede the insertion: the layout takes a widget's present size as its own, so the
    // bar needs its thickness by then.
    AdjustPosition();
    // Needed because QWidget::setParent hides the widget.
    show();
    if (TAlignLayout* layout = TAlignLayout::Of(parent)) {
        layout->InsertWidget(this, layout->AlignOf(control), control);
        layout->Realign();
    }
}

// Sets the position and thickness across the edge and leaves the other direction to the layout.
// Example: an associate at y 300 gets its bar at y 300 + height when top-aligned and at y 292 when
// bottom-aligned.
void TCustomUniversalSplitter::AdjustPosition() {
    if (!m_Associate) return;
    const QRect a = m_Associate->geometry();
    switch (AssociateAlign()) {
        case alTop:
            setCursor(Qt::SplitVCursor);
            setGeometry(x(), a.y() + a.height(), width(), kBarThickness);
            break;
        case alBottom:
            setCursor(Qt::SplitVCursor);
            setGeometry(x(), a.y() - kBarThickness, width(), kBarThickness);
            break;
        case alLeft:
            setCursor(Qt::SplitHCursor);
            setGeometry(a.x() + a.width(), y(), kBarThickness, height());
            break;
        case alRight:
            setCursor(Qt::SplitHCursor);
            setGeometry(a.x() - kBarThickness, y(), kBarThickness, height());
            break;
        case alNone:
        case alClient: break;
    }
}

bool TCustomUniversalSplitter::IsHorizontal() const {
    switch (AssociateAlign()) {
        case alTop:
        case alBottom: return true;
        case alLeft:
        case alRight: return false;
        // Without an aligned associate the shape of the bar decides.
        default: return width() > height();
    }
}

// The middle band, where MouseMove starts no drag. A horizontal bar 200 wide has it from x 75 to
// 124.
QRect TCustomUniversalSplitter::CalcZoomRect() const {
    if (IsHorizontal()) return QRect(width() / 2 - kZoomBand / 2, 0, kZoomBand, height());
    return QRect(0, height() / 2 - kZoomBand / 2, width(), kZoomBand);
}

void TCustomUniversalSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark), highlight = palette().color(QPalette::Light);
    if (IsHorizontal()) {
        painter.setPen(shadow);
        painter.drawLine(2, 1, width() - 2, 1);
        painter.setPen(highlight);
        painter.drawLine(3, 2, width() - 1, 2);
        return;
    }
    // A grip of dots down the middle band, the relief lines above and below it.
    const QRect band = CalcZoomRect();
    // Each mark covers four pixels, y to y + 3, and the condition keeps it whole inside the band:
    // 50 pixels hold five marks.
    for (int y = band.top(); y + 3 <= band.bottom(); y += 10) {
        painter.setPen(Qt::white);
        painter.drawPoint(2, y);
        painter.drawPoint(2, y + 2);
        painter.setPen(Qt::black);
        painter.drawPoint(3, y + 1);
        painter.drawPoint(3, y + 3);
    }
    for (const auto& [from, to] : {std::pair{0, band.top() - 1}, std::pair{band.bottom() + 1, height() - 1}}) {
        // A bar shorter than the band leaves no room for the lines. At height 40 the band runs
        // from -5 to 44, and both pieces come out reversed.
        if (to < from) continue;
        painter.setPen(shadow);
        painter.drawLine(2, from, 2, to);
        painter.setPen(highlight);
        painter.drawLine(3, from, 3, to);
    }
}

void TCustomUniversalSplitter::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TCustomUniversalSplitter::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->position().toPoint(), event->buttons());
}

// Runs one drag and returns true only when the bar really moved. The comparison demands the left
// button alone, so a drag with a second button held does not start.
bool TCustomUniversalSplitter::MouseMove(QPoint at, Qt::MouseButtons buttons) {
    QWidget* container = parentWidget();
    if (!m_Associate || !container || buttons != Qt::LeftButton || CalcZoomRect().contains(at)) return false;
    const QRect client = container->rect();
    const TTrackRect bar{x(), y(), x() + width(), y() + height()};
    const bool horizontal = IsHorizontal();
    // Along the drag the area is the container less m_Limit at both ends; across it the area
    // equals the bar itself, which leaves no room for a sideways shift.
    const TTrackRect area =
        horizontal ? TTrackRect{bar.Left, client.top() + m_Limit, bar.Right, client.top() + client.height() - m_Limit}
                   : TTrackRect{client.left() + m_Limit, bar.Top, client.left() + client.width() - m_Limit, bar.Bottom};
    TTrackRect rect = bar;
    // The start point is converted to the parent's coordinates because the bar's rectangle is
    // expressed in them too.
    if (!DragSplitter(container, area, rect, mapToParent(at))) return false;
    ResizeAssociate(horizontal ? rect.Top - bar.Top : rect.Left - bar.Left);
    return true;
}

// The caller's rect is changed only when tracking succeeds and the bar ends somewhere else;
// otherwise it keeps the start position and the result is false.
bool TCustomUniversalSplitter::DragSplitter(QWidget* container, const TTrackRect& area, TTrackRect& rect,
                                            QPoint start) {
    const TTrackRect from = rect;
    TTrackRect current = rect;
    const bool done = TrackMouse(
        container,
        [&](QPoint at) -> std::optional<TTrackRect> {
            const QPoint offset = at - start;
            // Computed from the starting rectangle and not from the previous step, so corrections
            // at the edge of the area do not add up while the pointer moves on.
            current = {from.Left + offset.x(), from.Top + offset.y(), from.Right + offset.x(),
                       from.Bottom + offset.y()};
            CorrectRectInArea(area, current);
            return current;
        },
        rect);
    if (!done || current == from) return false;
    rect = current;
    return true;
}

// Applies the bar's shift, positive for down or right, to the associate, which must be set. Top
// and left controls grow with it, bottom and right ones shrink, hence the negated offset for
// those.
void TCustomUniversalSplitter::ResizeAssociate(int offset) {
    const TAlign align = AssociateAlign();
    TAlignLayout* layout = TAlignLayout::Of(parentWidget());
    // Holds the layout back until the new size is set, so that the neighbours are placed once,
    // from the final size.
    if (layout) layout->DisableAlign();
    QWidget* a = m_Associate;
    const QRect g = a->geometry();
    switch (align) {
        case alTop: a->resize(g.width(), AtLeastOne(g.height() + LimitVertGrowing(offset))); break;
        case alBottom: {
            // The top moves, never past the bottom.
            const int height = AtLeastOne(std::max(0, g.height() + LimitVertGrowing(-offset)));
            // The far edge stays fixed. Example: y 300 and height 100 with offset 30 give height
            // 70 and y 330, so the bottom remains at 400.
            a->setGeometry(g.x(), g.y() + g.height() - height, g.width(), height);
            break;
        }
        case alLeft: a->resize(AtLeastOne(g.width() + LimitHorzGrowing(offset)), g.height()); break;
        case alRight: {
            const int width = AtLeastOne(std::max(0, g.width() + LimitHorzGrowing(-offset)));
            a->setGeometry(g.x() + g.width() - width, g.y(), width, g.height());
            break;
        }
        case alNone:
        case alClient: break;
    }
    if (layout) layout->EnableAlign();
    // Follows the placing, which may have moved the associate, and precedes the callback, so that
    // the callback finds the bar in its final position.
    AdjustPosition();
    if (m_onMoved) m_onMoved();
}

namespace {

// The growth of one dimension, as both directions share it: the associate's maximum caps it, then
// the client-aligned control's minimum, or without one the room the aligned controls leave.
struct TAxis {
    // Pointers to the getters of one dimension, width or height, so that a single routine serves
    // both; first and second are the alignments that use up that dimension.
    int (QWidget::*size)() const;
    int (QWidget::*minimum)() const;
    int (QWidget::*maximum)() const;
    int (QRect::*room)() const;
    TAlign first, second;
};

// Returns delta, cut down where a limit would be exceeded. A shrinking, negative delta passes the
// client check as long as the client control already has its minimum.
int LimitGrowing(const QWidget* associate, int delta, const TAxis& axis) {
    KIV_ASSERT_MSG(associate && associate->parentWidget(), "the splitter's associate has no parent");
    const int size = (associate->*axis.size)();
    // Example: size 100, maximum 120 and delta 50 leave 20.
    if (size + delta > (associate->*axis.maximum)()) delta = (associate->*axis.maximum)() - size;
    const QWidget* parent = associate->parentWidget();
    int sum = 0;
    const QWidget* client = nullptr;
    if (const TAlignLayout* layout = TAlignLayout::Of(parent))
        for (const QWidget* w : layout->Widgets()) {
            // Hidden controls take no space in the layout, so they do not count here either.
            if (!w->isVisibleTo(parent)) continue;
            const TAlign align = layout->AlignOf(w);
            if (align == axis.first || align == axis.second)
                sum += (w->*axis.size)();
            else if (align == alClient)
                client = w;
        }
    if (client) {
        const int clientSize = (client->*axis.size)(), clientMinimum = (client->*axis.minimum)();
        // The client control pays for the growth. Example: with size 120, minimum 100 and delta 50
        // it would drop to 70, so only 20 is granted.
        if (clientSize - delta < clientMinimum) delta = std::abs(clientSize - clientMinimum);
    } else {
        const int room = (parent->contentsRect().*axis.room)();
        // The sum includes the associate and the bar. Example: room 400, sum 380 and delta 30 give
        // 410, so 20 remains.
        if (sum + delta > room) delta = std::abs(room - sum);
    }
    return delta;
}

}  // namespace

// Top and bottom controls are counted together because both draw on the parent's height, whichever
// of them is being resized.
int TCustomUniversalSplitter::LimitVertGrowing(int delta) const {
    return LimitGrowing(
        m_Associate, delta,
        {&QWidget::height, &QWidget::minimumHeight, &QWidget::maximumHeight, &QRect::height, alTop, alBottom});
}

// The same limit across the width, shared by left and right controls.
int TCustomUniversalSplitter::LimitHorzGrowing(int delta) const {
    return LimitGrowing(
        m_Associate, delta,
        {&QWidget::width, &QWidget::minimumWidth, &QWidget::maximumWidth, &QRect::width, alLeft, alRight});
}

}  // namespace kiv
