/*
 * Runs a borderless popup that places itself by a rectangle, may unroll step by step and then
 * blocks its caller until it closes. RollDownForm sizes the form, picks its place and the side it
 * opens on, and hands over to RollDownFormEx, which runs the TDropDownLoop and afterwards hides
 * the form and gives the focus back to the parent. The side picked for the place also decides
 * which way the form unrolls and which of its edges can be dragged. CloseDropDown ends the loop
 * from inside.
 */
#include "rtl/gui/dropdowns/DropDownForm.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "platform/ui/DropDownLoop.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

using AppUi::TRect;

QPoint CalculateDropDownPosition(const TRect& BaseRect, QSize Size, const TRect& WorkArea,
                                 TDropDownPosition& Position) {
    int x = BaseRect.Right - Size.width();
    // A base ending at 100 gives a form 408 wide x = -308, moved to 0 when the area starts there.
    // The right edge is checked last and wins when both cannot hold.
    if (x < WorkArea.Left) x = WorkArea.Left;
    if (x + Size.width() > WorkArea.Right) x = WorkArea.Right - Size.width();
    int y = BaseRect.Bottom;
    Position = ddpBelow;
    if (y + Size.height() > WorkArea.Bottom) {
        y = BaseRect.Top - Size.height();
        Position = ddpAbove;
    }
    return {x, y};
}

TRect WorkAreaAt(QPoint Point) {
    // The monitor that holds the point; the nearest by its centre only when none does.
    const TRect nearest = AppUi::GetNearestMonitorRect(Point);
    for (const TRect& area : AppUi::MonitorWorkAreas())
        if (Point.x() >= area.Left && Point.x() < area.Right && Point.y() >= area.Top && Point.y() < area.Bottom)
            return area;
    return nearest;
}

TDropDownHit DropDownHitTest(QPoint Pos, QSize Size, int Border, TDropDownPosition Position) {
    const int w = Size.width(), h = Size.height(), x = Pos.x(), y = Pos.y();
    if (Position == ddpBelow) {
        // The corner goes first because it overlaps both strips: with a border of 4 in a form of
        // 408 by 220, it starts at x 400 and y 212.
        if (x >= w - 2 * Border && y >= h - 2 * Border) return TDropDownHit::BottomRight;
        if (y >= h - Border) return TDropDownHit::Bottom;
    } else {
        if (x >= w - Border && y < Border) return TDropDownHit::TopRight;
        if (y < Border) return TDropDownHit::Top;
    }
    if (x >= w - Border) return TDropDownHit::Right;
    return TDropDownHit::None;
}

TfmDropDown::TfmDropDown(QWidget* AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fmDropDown"));
    setWindowTitle(QStringLiteral("fmDropDown"));
    // A press outside that ends the drop-down is swallowed, never replayed to the window under it.
    setAttribute(Qt::WA_NoMouseReplay);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the borders.
    setMouseTracking(true);
    resize(408, 220);
    loop_ = std::make_unique<platform::TDropDownLoop>(this);
}

// Defined here, where TDropDownLoop is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TfmDropDown::~TfmDropDown() = default;

bool TfmDropDown::LButtonDown() const { return loop_->LeftButtonDown(); }
bool TfmDropDown::Closing() const { return loop_->Closing(); }

QPoint TfmDropDown::CalculatePosition(const QRect& BaseRect) {
    const TRect base = AppUi::RectOf(BaseRect);
    return CalculateDropDownPosition(base, size(), WorkAreaAt({base.Right, base.Bottom}), FDropDownPostion);
}

void TfmDropDown::RollDownForm(QWidget* ParentForm, const QRect& BaseRect, int StartWidth, int StartHeight) {
    // The size is set first because CalculatePosition reads it; RollDownFormEx then sets the same
    // size again.
    if (StartWidth >= 0) resize(StartWidth, height());
    if (StartHeight >= 0) resize(width(), StartHeight);
    RollDownFormEx(ParentForm, CalculatePosition(BaseRect), StartWidth, StartHeight);
}

void TfmDropDown::RollDownFormEx(QWidget* ParentForm, QPoint Pos, int StartWidth, int StartHeight) {
    if (!ParentForm) throw Exception("DropDownForm must have a parent form.");
    // One parent at a time: a drop-down already open for a parent cannot open for another.
    KIV_ASSERT(!FParentForm);
    FRolledDownOnce = true;
    FDropDownState = StateBit(ddsExpanding);
    FParentForm = ParentForm->window();
    // Events handled by the loop may delete this form; the guarded pointer tells so before a
    // member is touched.
    QPointer<TfmDropDown> self(this);
    move(Pos);
    if (StartWidth >= 0) resize(StartWidth, height());
    if (StartHeight >= 0) resize(width(), StartHeight);
    if (FAnimateDropDown) RollDown();
    FDropDownState = StateBit(ddsShown);
    loop_->Run();
    if (!self) return;  // freed while open
    hide();
    FDropDownState = StateBit(ddsHidden);
    // The parent is kept aside and the member cleared first, so a focus handler that opens the
    // form again passes the assertion above. The copy is null when the parent was destroyed
    // meanwhile.
    QPointer<QWidget> parent = FParentForm;
    FParentForm = nullptr;
    if (parent) {
        parent->activateWindow();
        if (QWidget* focus = parent->focusWidget()) focus->setFocus(Qt::PopupFocusReason);
    }
}

void TfmDropDown::RollDown() {
    // The form appears in 16 steps of a sixteenth of its height each, growing down from its top
    // edge, or up from its bottom edge when it opens above.
    const int h = height();
    show();
    for (int step = 1; step <= kRollDownSteps && isVisible(); ++step) {
        // Multiplying first loses no pixels in the end: a height of 220 shows 13, 27 and so on up
        // to 220 at step 16.
        const int shown = h * step / kRollDownSteps;
        setMask(FDropDownPostion == ddpAbove ? QRegion(0, h - shown, width(), shown) : QRegion(0, 0, width(), shown));
        if (FRollDownSpeed > 0) {
            // A local loop lets the form paint between steps; user input stays queued until later.
            QEventLoop wait;
            QTimer::singleShot(FRollDownSpeed, &wait, &QEventLoop::quit);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    clearMask();
}

void TfmDropDown::CloseDropDown() { loop_->Close(); }

void TfmDropDown::closeEvent(QCloseEvent* event) {
    // Closing hides the form for its next use and ends the loop.
    CloseDropDown();
    QWidget::closeEvent(event);
}

TDropDownHit TfmDropDown::HitTest(QPoint pos) {
    if (!FSizable) return FCurrentNCHitCode = TDropDownHit::None;
    FCurrentNCHitCode = DropDownHitTest(pos, size(), kSizeBorder, FDropDownPostion);
    if (FCurrentNCHitCode == TDropDownHit::Right) loop_->SetLeftButtonDown(false);
    return FCurrentNCHitCode;
}

namespace {

Qt::Edges EdgesOf(TDropDownHit hit) {
    switch (hit) {
        case TDropDownHit::Right: return Qt::RightEdge;
        case TDropDownHit::Bottom: return Qt::BottomEdge;
        case TDropDownHit::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
        case TDropDownHit::Top: return Qt::TopEdge;
        case TDropDownHit::TopRight: return Qt::TopEdge | Qt::RightEdge;
        case TDropDownHit::None: break;
    }
    return {};
}

Qt::CursorShape CursorOf(TDropDownHit hit) {
    switch (hit) {
        case TDropDownHit::Right: return Qt::SizeHorCursor;
        case TDropDownHit::Bottom:
        case TDropDownHit::Top: return Qt::SizeVerCursor;
        case TDropDownHit::BottomRight: return Qt::SizeFDiagCursor;
        case TDropDownHit::TopRight: return Qt::SizeBDiagCursor;
        case TDropDownHit::None: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

void TfmDropDown::mousePressEvent(QMouseEvent* event) {
    const TDropDownHit hit =
        event->button() == Qt::LeftButton ? HitTest(event->position().toPoint()) : TDropDownHit::None;
    if (hit == TDropDownHit::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // When the window system takes the resize over, dragging_ stays None and mouseMoveEvent does
    // no resizing of its own.
    if (windowHandle() && windowHandle()->startSystemResize(EdgesOf(hit))) return;
    dragging_ = hit;
    // Global coordinates, because dragging the top edge moves the window's own origin under the
    // pointer.
    dragStart_ = event->globalPosition().toPoint();
    dragGeometry_ = geometry();
}

void TfmDropDown::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == TDropDownHit::None) {
        setCursor(CursorOf(HitTest(event->position().toPoint())));
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The distance is counted from the press, not from the last move, so a drag stopped at the
    // minimum size picks up again where the pointer meets the edge.
    const QPoint d = event->globalPosition().toPoint() - dragStart_;
    QRect g = dragGeometry_;
    const Qt::Edges edges = EdgesOf(dragging_);
    if (edges & Qt::RightEdge) g.setRight(std::max(g.left() + minimumWidth(), dragGeometry_.right() + d.x()));
    if (edges & Qt::BottomEdge) g.setBottom(std::max(g.top() + minimumHeight(), dragGeometry_.bottom() + d.y()));
    if (edges & Qt::TopEdge) g.setTop(std::min(g.bottom() - minimumHeight(), dragGeometry_.top() + d.y()));
    setGeometry(g);
}

void TfmDropDown::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = TDropDownHit::None;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kiv
