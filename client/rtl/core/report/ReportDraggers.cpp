/*
 * Finds which handle of a control a press hits, creates the matching dragger and applies the drop
 * to the control. The factory records the start point and bounds in the dragger; StarDrag then
 * chooses the feedback, runs the modal loop and lets it call DragDrop with the offset. A drop
 * first works out whether it can be made, then sets the undo point and only then changes the
 * control. Hit test and factory try the handles in a fixed order, because their areas overlap.
 */
#include "rtl/core/report/ReportDraggers.h"

#include "platform/ui/DesignCursors.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

namespace {

// The set holds one bit per kind, at the position of its enumeration number: the kind numbered 3
// is tested with the value 8.
bool Has(TRcDraggerKinds kinds, TRcDraggerKind kind) { return (kinds & RcDragKind(kind)) != 0; }

// The bottom right corner is also part of the right and bottom edges, so code that accepts several
// kinds must test it first.
constexpr std::initializer_list<THotboxPlace> kCorner{hbpBottomRight};
constexpr std::initializer_list<THotboxPlace> kRightEdge{hbpTopRight, hbpMiddleRight, hbpBottomRight};
constexpr std::initializer_list<THotboxPlace> kTopEdge{hbpTopLeft, hbpTopMiddle, hbpTopRight};
constexpr std::initializer_list<THotboxPlace> kBottomEdge{hbpBottomLeft, hbpBottomMiddle, hbpBottomRight};

bool On(TCanvas2D* canvas, TReportControl* control, const TPoint2D& pt, std::initializer_list<THotboxPlace> places) {
    return canvas->HotboxHit(control->BoundsRect(), pt, places);
}

template <class Dragger>
TReportControlDragger* Made(const TPoint2D& pt, TReportControl* control, const TRect2D& bounds) {
    // The caller owns the new dragger. The start point is kept because a drop receives only an
    // offset.
    auto* d = new Dragger(control);
    d->start_pos = pt;
    d->bound_rect = bounds;
    return d;
}

bool IsInside(const TReportControl* control, const TReportControl* ancestor) {
    // A control counts as inside itself, and a null control is inside nothing.
    for (const TReportControl* c = control; c; c = c->Parent())
        if (c == ancestor) return true;
    return false;
}

// The property plus the offset to a tenth; a negative result is 1 (0 stays 0).
double Grown(QObject* control, const std::string& name, double offset) {
    // For example, 20.04 plus 3.33 gives 23.4, while 5 minus 8 gives -3 and so becomes 1.
    const double value = RoundToTenth(GetFloatProp(control, name) + offset);
    return value < 0 ? 1.0 : value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The base

bool TRCDragger::DragDrop(const TPoint2D&) { return false; }

void TRCDragger::Init() {
    switch (drag_type) {
        case RCDT_MOVE: InitFeedback(TDragFeedback::Move); break;
        case RCDT_RESIZE: InitFeedback(TDragFeedback::Size); break;
        case RCDT_MOVE_HLINE: InitFeedback(TDragFeedback::HorzLine); break;
        case RCDT_MOVE_VLINE: InitFeedback(TDragFeedback::VertLine); break;
        default: InitFeedback(TDragFeedback::None); break;
    }
}

TRCDraggerResult TRCDragger::StarDrag(int, int) {
    // Checked before Init, so a second call during a running drag changes nothing.
    if (platform::DragLoopRunning()) return RCDR_IGNORE;
    // The feedback has to be chosen before the loop starts, as the loop shows it.
    Init();
    switch (RunLoop(GetReportCursor(drag_type), {}, [this](const TPoint2D& offset) { return DragDrop(offset); })) {
        case platform::TDragLoopResult::Ok: return RCDR_OK;
        case platform::TDragLoopResult::Cancel: return RCDR_CANCEL;
        default: return RCDR_IGNORE;
    }
}

void TReportControlDragger::SetUndoPoint() {
    // Without undo support the call does nothing, and the drop still goes ahead.
    if (ComPtr<IReportUndoSupport> undo = _control->FindUndoSupport()) undo->SetUndoPoint();
}

// ---------------------------------------------------------------------------------------------
// The drops

bool TRCWidthDragger::DragDrop(const TPoint2D& offset) {
    // Only the dragger's own axis counts: a purely vertical drag leaves a width alone and sets no
    // undo point.
    const double d = AxisOffset(offset);
    if (d == 0) return false;
    const double value = Grown(_control, prop_name, d);
    SetUndoPoint();
    SetFloatProp(_control, prop_name, value);
    return true;
}

bool TRCSizeDragger::DragDrop(const TPoint2D& offset) {
    if (offset.x == 0 && offset.y == 0) return false;
    // One undo point covers both properties, so a diagonal drag is undone in one step. An axis
    // that did not move is not written, nor rounded.
    SetUndoPoint();
    if (offset.x != 0) SetFloatProp(_control, "Width", Grown(_control, "Width", offset.x));
    if (offset.y != 0) SetFloatProp(_control, "Height", Grown(_control, "Height", offset.y));
    return true;
}

bool TRCBottomMarginDragger::DragDrop(const TPoint2D& offset) {
    // A margin belongs to a line, so a control inside one climbs to its nearest line-like
    // ancestor; without one the drop is refused.
    TReportControl* line = _control;
    while (line && !KindIn(LIKE_LINE, line->ControlKind())) line = line->Parent();
    if (!line) return false;
    auto* container = qobject_cast<TReportControlContainer*>(line);
    if (!container) throw Exception("Invalid class typecast");
    const double dy = offset.y;
    // Dragging the line itself adjusts its present margin: a top margin of 3 dragged up by 2 (dy
    // is -2) becomes 5. From a control inside the line the drag distance alone is the new margin,
    // here 2.
    double value =
        line == _control ? (_top ? container->TopMargin() - dy : container->BottomMargin() + dy) : (_top ? -dy : dy);
    // Dragging a top margin of 3 down by 5 would give -2, which ends as 0.
    if (value < 0) value = 0;
    value = RoundToTenth(value);
    SetUndoPoint();
    if (_top)
        container->SetTopMargin(value);
    else
        container->SetBottomMargin(value);
    return true;
}

bool TRCMoveDragger::DragDrop(const TPoint2D& offset) {
    TReportControl* bandControl = _control;
    ComPtr<IReportBand> band;
    // The climb starts at the control itself and stops at the first one that answers as a band,
    // leaving both the band and its control set.
    for (; bandControl; bandControl = bandControl->Parent())
        if ((band = QueryObject<IReportBand>(bandControl))) break;
    if (!band) return false;
    auto* container = qobject_cast<TReportControlContainer*>(bandControl);
    if (!container) throw Exception("Invalid class typecast");
    const TPoint2D pt{start_pos.x + offset.x, start_pos.y + offset.y};
    // Dropping a control on itself or on something it contains would make it its own descendant,
    // so this is refused before anything is detached.
    if (IsInside(container->ControlAt(pt), _control)) return false;

    if (_control->ControlKind() == rckLine) {
        const int c = container->Items().IndexOf(_control);
        if (c < 0) return false;
        const int d = band->GetInsertIndex(pt);
        // The insert index counts the line while it is still in the list, so moving down loses one
        // place. In A B C D, moving A (0) to index 2 gives target 1 and B A C D; moving D (3) to 1
        // needs no correction.
        const int target = c < d ? d - 1 : d;
        // Dropping just before or just after its own place gives target == c; no undo point is set
        // for such a move.
        if (target == c || target < 0 || target >= container->Count()) return false;
        SetUndoPoint();
        container->DetachItem(_control);
        container->InsertItem(target, _control);
        container->NotifySizeChanged();
        return true;
    }

    // The range check comes first, so an index of -1 from the band is simply not accepted.
    auto accepts = [&](int index) {
        return index >= 0 && index < container->Count() && container->Item(index)->CanDropControl(_control, pt);
    };
    TReportControl* target = nullptr;
    // The item under the point is asked first, then the one at the insert position, unless that is
    // the same item and has already refused.
    const int i = band->GetItemIndexAt(pt);
    if (accepts(i)) {
        target = container->Item(i);
    } else if (const int d = band->GetInsertIndex(pt); d != i && accepts(d)) {
        target = container->Item(d);
    }
    // A line-like control may go into the band itself, while others need a drop target from the
    // band, which can be null.
    if (!target) target = KindIn(LIKE_LINE, _control->ControlKind()) ? container : band->GetDropTarget(pt);
    // No place to take it: nothing is detached.
    if (!target) return false;
    SetUndoPoint();
    // The old parent is remembered before detaching, because it is needed after the drop to see
    // whether it was left empty.
    TReportControlContainer* old = _control->Parent();
    if (old) old->DetachItem(_control);
    target->DropControl(_control, pt);
    // A parent emptied by the move is removed with it if it allows that, but never the band's own
    // container.
    if (old && old != container && old->IsEmpty() && old->CanDelete()) delete old;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hit test and factory

TRCDraggerType StdDraggerAt(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control, TRcDraggerKinds kinds) {
    // With both width and height allowed the corner means resizing; with width alone the same
    // point falls through to the right edge.
    if (Has(kinds, RCDK_WIDTH) && Has(kinds, RCDK_HEIGHT) && On(canvas, control, pt, kCorner)) return RCDT_RESIZE;
    if (Has(kinds, RCDK_WIDTH) && On(canvas, control, pt, kRightEdge)) return RCDT_MOVE_VLINE;
    // Both margins and the height share one type, since each moves a horizontal line; the factory
    // decides which dragger is made.
    if ((Has(kinds, RCDK_TOP_MARGIN) && On(canvas, control, pt, kTopEdge)) ||
        ((Has(kinds, RCDK_BOTTOM_MARGIN) || Has(kinds, RCDK_HEIGHT)) && On(canvas, control, pt, kBottomEdge)))
        return RCDT_MOVE_HLINE;
    // Tested last, because the whole rectangle would otherwise hide the handles lying on it.
    if (Has(kinds, RCDK_MOVE) && PointInRect(pt, control->BoundsRect())) return RCDT_MOVE;
    return RCDT_NONE;
}

TReportControlDragger* CreateStdSizeDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control) {
    // The dragger reads and writes both properties by name, so they must be published.
    if (!IsPublishedProp(control, "Height") || !IsPublishedProp(control, "Width") || !On(canvas, control, pt, kCorner))
        return nullptr;
    return Made<TRCSizeDragger>(pt, control, control->BoundsRect());
}

TReportControlDragger* CreateStdWidthDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control) {
    if (!IsPublishedProp(control, "Width") || !On(canvas, control, pt, kRightEdge)) return nullptr;
    return Made<TRCWidthDragger>(pt, control, control->BoundsRect());
}

TReportControlDragger* CreateStdHeightDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control) {
    if (!IsPublishedProp(control, "Height") || !On(canvas, control, pt, kBottomEdge)) return nullptr;
    return Made<TRCHeightDragger>(pt, control, control->BoundsRect());
}

TReportControlDragger* CreateStdDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control,
                                        TRcDraggerKinds kinds) {
    KIV_ASSERT_MSG(!Has(kinds, RCDK_CHILD), "client/rtl/core/ReportControls: a child dragger is not a standard one");
    if (kinds == 0) return nullptr;
    TReportControlDragger* d = nullptr;
    // The corner goes before the edges it overlaps. Height goes before the bottom margin, so if
    // both are allowed a press on the bottom edge changes the height.
    if (Has(kinds, RCDK_WIDTH) && Has(kinds, RCDK_HEIGHT)) d = CreateStdSizeDragger(canvas, pt, control);
    if (!d && Has(kinds, RCDK_WIDTH)) d = CreateStdWidthDragger(canvas, pt, control);
    if (!d && Has(kinds, RCDK_HEIGHT)) d = CreateStdHeightDragger(canvas, pt, control);
    if (d) return d;
    // A margin drag shows the bounds of the line-like control itself, or those of the parent for a
    // control inside one.
    const TRect2D& marginBounds = KindIn(LIKE_LINE, control->ControlKind()) || !control->Parent()
                                      ? control->BoundsRect()
                                      : control->Parent()->BoundsRect();
    if (Has(kinds, RCDK_TOP_MARGIN) && On(canvas, control, pt, kTopEdge))
        return Made<TRCTopMarginDragger>(pt, control, marginBounds);
    if (Has(kinds, RCDK_BOTTOM_MARGIN) && On(canvas, control, pt, kBottomEdge))
        return Made<TRCBottomMarginDragger>(pt, control, marginBounds);
    if (Has(kinds, RCDK_MOVE) && PointInRect(pt, control->BoundsRect()))
        return Made<TRCMoveDragger>(pt, control, control->BoundsRect());
    return nullptr;
}

const QCursor& GetReportCursor(TRCDraggerType type) {
    // The table is indexed by the type's number, so its order must follow the enumeration, and a
    // new type needs an entry and a wider range check.
    static constexpr platform::TDragCursorEntry kCursors[] = {
        {nullptr, Qt::ArrowCursor},        {nullptr, Qt::ArrowCursor},     {"RPSELLINE", Qt::ArrowCursor},
        {"RPRSELLINE", Qt::ArrowCursor},   {"RPSELCOL", Qt::ArrowCursor},  {"RPBSELCOL", Qt::ArrowCursor},
        {nullptr, Qt::PointingHandCursor}, {nullptr, Qt::SizeFDiagCursor}, {nullptr, Qt::SizeVerCursor},
        {nullptr, Qt::SizeHorCursor}};
    return platform::DragCursor(kCursors[type >= RCDT_NONE && type <= RCDT_MOVE_VLINE ? type : RCDT_NONE]);
}

}  // namespace kiv
