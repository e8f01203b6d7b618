/*
 * Turns a mouse press on a web control into a drag that moves it, resizes it or changes a margin.
 * The factory functions near the end test the press point against the control's edges and the
 * kinds the caller allows, and make one dragger that remembers the point and a bounds rectangle.
 * StarDrag then runs the drag loop, which passes offsets from the press to DragOver for the marker
 * and to DragDrop for the change. With an undo buffer, a drop is one transaction, and each change
 * is recorded before it is made.
 */
#include "rtl/core/web/WebDraggers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/ui/DesignCursors.h"
#include "rtl/core/web/WebControl.h"
#include "rtl/gui/designer/UndoActions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

namespace {

bool Has(TWebDraggerKinds allow, TWebDraggerKind kind) { return (allow & WebDragKind(kind)) != 0; }

// One undo transaction around a drop, when there is a buffer; ended however the drop ends.
class TDropTransaction {
public:
    explicit TDropTransaction(TUndoBuffer* buffer) : buffer_(buffer) {
        if (buffer_) buffer_->BeginTransaction();
    }
    // Runs on early returns and exceptions too, so a drop handler may leave at any point after
    // opening the transaction.
    ~TDropTransaction() {
        if (buffer_) buffer_->EndTransaction();
    }
    TDropTransaction(const TDropTransaction&) = delete;
    TDropTransaction& operator=(const TDropTransaction&) = delete;

private:
    TUndoBuffer* buffer_;
};

// Callers record first and set the property afterwards. Without a buffer nothing is recorded and
// the change still goes ahead.
void RecordProp(TUndoBuffer* buffer, const std::string& name, QObject* object) {
    if (buffer) buffer->InsertAction(std::make_unique<TObjectPropUndoAction>(name, object));
}

// The 2D point plus the offset.
TPoint2D Shifted(const TPoint2D& p, const TPoint2D& d) { return {p.x + d.x, p.y + d.y}; }

// A control counts as inside itself, so the test also refuses a drop of a container onto itself.
bool InsideOf(const TWebControl* control, const TWebControl* ancestor) {
    for (const TWebControl* c = control; c; c = c->Parent())
        if (c == ancestor) return true;
    return false;
}

// The press point and bounds are filled in after construction, so a dragger's constructor cannot
// use them. The result is a bare pointer that the caller owns.
template <class Dragger, class... Args>
TWebDragger* Made(const TPoint2D& pt, TWebControl* control, const TRect2D& bounds, Args&&... args) {
    auto* d = new Dragger(control, std::forward<Args>(args)...);
    d->start_pos = pt;
    d->bound_rect = bounds;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The base

bool TWebDragger::DragDrop(const TPoint2D&) { return false; }

bool TWebDragger::DragOver(const TPoint2D&, TRect&) { return false; }

void TWebDragger::Init() {
    switch (drag_type) {
        case WDT_MOVE: InitFeedback(TDragFeedback::Move); break;
        case WDT_SIZE: InitFeedback(TDragFeedback::Size); break;
        case WDT_MOVE_LINE_HORZ: InitFeedback(TDragFeedback::HorzLine); break;
        case WDT_MOVE_LINE_VERT: InitFeedback(TDragFeedback::VertLine); break;
        default: InitFeedback(TDragFeedback::None); break;
    }
}

// Offsets from the loop are relative to the press, so the moving code adds start_pos to get a
// point on the form. A loop already running makes this answer WDR_IGNORE before any feedback is
// set up.
TWebDraggerResult TWebDragger::StarDrag(int, int) {
    if (platform::DragLoopRunning()) return WDR_IGNORE;
    Init();
    const platform::TDragLoopResult result = RunLoop(
        GetWebDesignCursor(drag_type),
        [this](const TPoint2D& offset) -> std::optional<TRect> {
            TRect marker;
            // False from DragOver means there is no marker for this position; the rectangle is
            // then ignored.
            if (DragOver(offset, marker)) return marker;
            return std::nullopt;
        },
        [this](const TPoint2D& offset) { return DragDrop(offset); });
    switch (result) {
        case platform::TDragLoopResult::Ok: return WDR_OK;
        case platform::TDragLoopResult::Cancel: return WDR_CANCEL;
        default: return WDR_IGNORE;
    }
}

// ---------------------------------------------------------------------------------------------
// Moving

TWebControlContainer* TWebMoveDragger::TargetAt(const TPoint2D& pt) const {
    // The search starts at the QObject owner, not at Parent(): the owner is the form root, so a
    // drag can reach containers anywhere on the form.
    auto* owner = qobject_cast<TWebControlContainer*>(_control->parent());
    if (!owner) return nullptr;
    TWebControlContainer* container = owner;
    const QMetaObject* cls = _control->metaObject();
    // A band item skips the hit test and can land only in the root itself. For other controls the
    // hit may be a plain control, whose parent is then the candidate; a candidate that refuses the
    // class leaves the root as the target.
    if (!_control->IsBandItem()) {
        if (TWebControl* hit = owner->ControlAt(pt)) {
            auto* candidate = qobject_cast<TWebControlContainer*>(hit);
            if (!candidate) candidate = hit->Parent();
            if (candidate && candidate->CanDropControl(cls, pt)) container = candidate;
        }
    }
    // The root has not been asked yet when it is the fallback, so acceptance is tested here for
    // whichever container was chosen. Both sides must agree: the container on the class and point,
    // the control on the container's class.
    if (!container->CanDropControl(cls, pt) || !_control->CanDropTo(container->metaObject())) return nullptr;
    return container;
}

int TWebMoveDragger::DropIndexAt(const TWebControlContainer& container, const TPoint2D& pt) const {
    int i = container.GetDropIndex(pt);
    // An index that names no child, such as -1 or Count(), is passed on unchanged, because there
    // are no bounds to compare with. Callers must check the range.
    if (i < 0 || i >= container.Items().Count()) return i;
    auto arrangement = WebQuery<IWebArrangement>(const_cast<TWebControlContainer*>(&container));
    if (!arrangement) return i;
    const TRect2D b = container.Items()[i]->Bounds();
    // Past the first third of the child, the drop goes after it. With a child from x = 30 and 60
    // wide the limit is 50: a drop at 45 keeps index i, one at 55 gives i + 1.
    switch (arrangement->GetArrangeDirection()) {
        case wadHorizontal:
            if (pt.x > b.left + b.width() / 3) ++i;
            break;
        case wadVertical:
            if (pt.y > b.top + b.height() / 3) ++i;
            break;
    }
    return i;
}

bool TWebMoveDragger::DragOver(const TPoint2D& offset, TRect& rect) {
    const TPoint2D p = Shifted(start_pos, offset);
    TWebControlContainer* container = TargetAt(p);
    if (!container) return false;
    const int count = container->Items().Count();
    const int i = DropIndexAt(*container, p);
    TRect2D r;
    TWebPlacementAction placement = wpaLeft;
    // An index equal to count is valid and means the place after the last child. In an empty
    // container, or without an index, the marker stands at the container's top left corner with
    // the dragged control's height.
    if (count > 0 && i >= 0 && i <= count) {
        placement = container->GetDropPlacement(i, r);
    } else {
        const TRect2D& c = container->Bounds();
        r = {c.left, c.top, c.left + _control->BoundsWidth(), c.top + _control->BoundsHeight()};
    }
    // Scales to device units, rounds and makes the result relative to org_pos. A scaled value of
    // 10.6 with origin 4 gives trunc(11.1) - 4 = 7.
    auto dev = [this](double v, int origin) { return static_cast<int32_t>(std::trunc(v * to_dev + 0.5)) - origin; };
    const int32_t left = dev(r.left, org_pos.X), top = dev(r.top, org_pos.Y), right = dev(r.right, org_pos.X),
                  bottom = dev(r.bottom, org_pos.Y);
    // The marker is a bar 3 units thick lying just outside the chosen edge of r. wpaNone shows
    // none.
    switch (placement) {
        case wpaLeft: rect = {left - 3, top, left, bottom}; return true;
        case wpaTop: rect = {left, top - 3, right, top}; return true;
        case wpaRight: rect = {right, top, right + 3, bottom}; return true;
        case wpaBottom: rect = {left, bottom, right, bottom + 3}; return true;
        case wpaNone: break;
    }
    return false;
}

bool TWebMoveDragger::DragDrop(const TPoint2D& offset) {
    const TPoint2D p = Shifted(start_pos, offset);
    TWebControlContainer* container = TargetAt(p);
    if (!container) return false;
    int i = DropIndexAt(*container, p);
    TWebControlContainer* old = _control->Parent();
    const int count = container->Items().Count();
    if (container == old) {
        // With four children and the control at 1, a drop index of 3 becomes 2 and the control
        // moves one place on. An index of 2 becomes 1, its own place, and nothing changes.
        const int own = container->Items().IndexOf(_control);
        // The index is where it goes in among the others: past its own place that is one less (the
        // place after the last child is the last index).
        if (own < i) --i;
        // A drop on its own place, or at an index the container does not have, changes nothing.
        if (i == own || i < 0 || i >= count) return false;
        // Opened only after the tests above, so a drop that changes nothing leaves no transaction
        // behind.
        TDropTransaction transaction(undo_buffer);
        _control->InsertSelectionUndoAction();
        InsertWebUndoAction(undo_buffer, [&](IWebUndoActions& a) { return a.ShiftAction(_control); });
        container->Items().Move(own, i);
        container->NotifySizeChanged();
        return true;
    }
    // Putting a container into itself or one of its descendants would close the parent chain into
    // a loop.
    if (InsideOf(container, _control)) return false;
    TDropTransaction transaction(undo_buffer);
    _control->InsertSelectionUndoAction();
    // Must come before DetachItem, while the control still stands in its old container and place.
    InsertWebUndoAction(undo_buffer, [&](IWebUndoActions& a) { return a.MoveAction(_control); });
    if (old) old->DetachItem(_control);
    container->DropControl(_control, p);
    // An arranged container takes it where the marker showed it.
    const int at = container->Items().IndexOf(_control);
    // DropControl places the control by the container's own rule, so its index may differ from i.
    // If it was appended at 3 and the marker stood at 1, it moves from 3 to 1. The clamp keeps i
    // within the list, since count was taken before the drop.
    if (WebQuery<IWebArrangement>(container) && at >= 0 && i >= 0 && i <= count && at != i)
        container->Items().Move(at, std::min(i, container->Items().Count() - 1));
    // A container emptied by the move is removed as well if it allows that. With an undo buffer it
    // is only detached, because the delete action still refers to it; without one nothing else
    // needs it and it is freed here.
    if (old && old->IsEmpty() && old->CanDelete()) {
        TWebControlContainer* above = old->Parent();
        if (undo_buffer) {
            InsertWebUndoAction(undo_buffer, [&](IWebUndoActions& a) { return a.DeleteAction(old); });
            if (above) above->DetachItem(old);
        } else {
            if (above) above->DetachItem(old);
            delete old;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Margins, sizes

bool TWebBottomMarginDragger::DragDrop(const TPoint2D& offset) {
    // The margin belongs to a band, so the search climbs from the control to the nearest band item
    // and gives up when there is none.
    TWebControl* band = _control;
    while (band && !band->IsBandItem()) band = band->Parent();
    if (!band) return false;
    auto* container = qobject_cast<TWebControlContainer*>(band);
    if (!container) throw Exception("Invalid class typecast");
    const double dy = offset.y;
    // The signs differ because a top margin grows upwards and a bottom one downwards. On the band
    // itself, a top margin of 5 dragged by dy = -2 becomes 7, and a bottom margin of 5 dragged by
    // dy = 2 also becomes 7.
    double value =
        band == _control ? (m_top ? container->TopMargin() - dy : container->BottomMargin() + dy) : (m_top ? -dy : dy);
    if (value < 0) value = 0;
    value = RoundToTenth(value);
    TDropTransaction transaction(undo_buffer);
    if (undo_buffer) {
        _control->InsertSelectionUndoAction();
        RecordProp(undo_buffer, m_top ? "TopMargin" : "BottomMargin", container);
    }
    if (m_top)
        container->SetTopMargin(value);
    else
        container->SetBottomMargin(value);
    return true;
}

namespace {

// The float property plus the offset, to a tenth; a negative result is 1.
void GrowProp(TUndoBuffer* buffer, QObject* control, const std::string& name, double offset) {
    // For example, 20.0 with an offset of 3.33 is stored as 23.3, while 5.0 with an offset of -8
    // gives -3 and is stored as 1.
    double value = RoundToTenth(GetFloatProp(control, name) + offset);
    if (value < 0) value = 1.0;
    RecordProp(buffer, name, control);
    SetFloatProp(control, name, value);
}

// AutoSize is recorded along with the size although nothing here writes it. Controls that do not
// publish it are passed over.
void RecordAutoSize(TUndoBuffer* buffer, QObject* control) {
    if (buffer && IsPublishedProp(control, "AutoSize")) RecordProp(buffer, "AutoSize", control);
}

}  // namespace

bool TWebSizeDragger::DragDrop(const TPoint2D& offset) {
    TDropTransaction transaction(undo_buffer);
    if (undo_buffer) _control->InsertSelectionUndoAction();
    if (offset.x == 0 && offset.y == 0) return false;
    RecordAutoSize(undo_buffer, _control);
    // Each axis is handled alone, so a purely horizontal drag neither rewrites nor rounds the
    // height.
    if (offset.x != 0) GrowProp(undo_buffer, _control, propW, offset.x);
    if (offset.y != 0) GrowProp(undo_buffer, _control, propH, offset.y);
    return true;
}

bool TWebWidthDragger::DragDrop(const TPoint2D& offset) {
    TDropTransaction transaction(undo_buffer);
    if (undo_buffer) _control->InsertSelectionUndoAction();
    // AxisOffset reduces the drag to one signed distance and prop_name says which property takes
    // it, so this body does not depend on the direction.
    const double d = AxisOffset(offset);
    if (d == 0) return false;
    RecordAutoSize(undo_buffer, _control);
    GrowProp(undo_buffer, _control, prop_name, d);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The factory

TWebDragger* CreateStdWebSizeDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                     const std::string& width, const std::string& height) {
    // The properties are checked by name first, since the drop will read and write them by name.
    // Null tells the factory to try the next kind.
    if (!IsPublishedProp(control, width) || !IsPublishedProp(control, height) ||
        !canvas->HotboxHit(control->Bounds(), pt, {hbpBottomRight}))
        return nullptr;
    return Made<TWebSizeDragger>(pt, control, control->Bounds(), width, height);
}

TWebDragger* CreateStdWebWidthDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                      const std::string& property) {
    if (!IsPublishedProp(control, property) || !canvas->HotboxHit(control->Bounds(), pt, {hbpRigh})) return nullptr;
    return Made<TWebWidthDragger>(pt, control, control->Bounds(), property);
}

TWebDragger* CreateStdWebHeightDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                       const std::string& property) {
    if (!IsPublishedProp(control, property) || !canvas->HotboxHit(control->Bounds(), pt, {hbpBottom})) return nullptr;
    return Made<TWebHeightDragger>(pt, control, control->Bounds(), property);
}

TWebDragger* CreateStdWebDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control, TWebDraggerKinds allow) {
    // A child dragger must be made by the control itself; asking for one here is a mistake in the
    // caller.
    KIV_ASSERT_MSG(!Has(allow, WDK_CHILD), "client/rtl/core/WebControl: a child dragger is not a standard one");
    if (allow == 0) return nullptr;
    const struct {
        TWebDraggerKind width, height;
        const char *widthProp, *heightProp;
    } sizes[] = {{WDK_WIDTH, WDK_HEIGHT, "Width", "Height"},
                 {WDK_MIN_WIDTH, WDK_MIN_HEIGHT, "DragMinWidth", "DragMinHeight"}};
    // The first match wins: ordinary sizes come before minimum sizes, and within a pair the corner
    // comes before the right and bottom edges. The corner needs both kinds allowed.
    for (const auto& s : sizes) {
        TWebDragger* d = nullptr;
        if (Has(allow, s.width) && Has(allow, s.height))
            d = CreateStdWebSizeDragger(canvas, pt, control, s.widthProp, s.heightProp);
        if (!d && Has(allow, s.width)) d = CreateStdWebWidthDragger(canvas, pt, control, s.widthProp);
        if (!d && Has(allow, s.height)) d = CreateStdWebHeightDragger(canvas, pt, control, s.heightProp);
        if (d) return d;
    }
    // Only the stored bounds may come from the parent; the hit tests below use the control's own
    // rectangle.
    const TRect2D& marginBounds =
        control->IsBandItem() || !control->Parent() ? control->Bounds() : control->Parent()->Bounds();
    if (Has(allow, WDK_TOP_MARGIN) && canvas->HotboxHit(control->Bounds(), pt, {hbpTopLeft, hbpTopMiddle, hbpTopRight}))
        return Made<TWebTopMarginDragger>(pt, control, marginBounds);
    if (Has(allow, WDK_BOTTOM_MARGIN) &&
        canvas->HotboxHit(control->Bounds(), pt, {hbpBottomLeft, hbpBottomMiddle, hbpBottomRight}))
        return Made<TWebBottomMarginDragger>(pt, control, marginBounds);
    // Tested last, because the whole area of the control matches and would otherwise take presses
    // meant for an edge or corner.
    if (Has(allow, WDK_MOVE) && PointInRect(pt, control->Bounds()))
        return Made<TWebMoveDragger>(pt, control, control->Bounds());
    return nullptr;
}

// Answers the kind of drag at a point without making a dragger. The corner is tested before the
// edges, as in the factory, and the inside of the control gives WDT_NONE.
TWebDraggerType StdWebDraggerAt(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control, TWebDraggerKinds allow) {
    const TRect2D& b = control->Bounds();
    const bool size =
        (Has(allow, WDK_WIDTH) && Has(allow, WDK_HEIGHT)) || (Has(allow, WDK_MIN_WIDTH) && Has(allow, WDK_MIN_HEIGHT));
    if (size && canvas->HotboxHit(b, pt, {hbpBottomRight})) return WDT_SIZE;
    // Dragging the right edge moves a vertical line sideways, hence the vertical type for a width;
    // heights and margins use the horizontal one.
    if ((Has(allow, WDK_WIDTH) || Has(allow, WDK_MIN_WIDTH)) && canvas->HotboxHit(b, pt, {hbpRigh}))
        return WDT_MOVE_LINE_VERT;
    if ((Has(allow, WDK_TOP_MARGIN) && canvas->HotboxHit(b, pt, {hbpTopLeft})) ||
        ((Has(allow, WDK_BOTTOM_MARGIN) || Has(allow, WDK_HEIGHT) || Has(allow, WDK_MIN_HEIGHT)) &&
         canvas->HotboxHit(b, pt, {hbpBottom})))
        return WDT_MOVE_LINE_HORZ;
    return WDT_NONE;
}

// The table is indexed by the type's number, so its entries must stay in the order of the enum. A
// type outside the range falls back to the entry for WDT_NONE.
const QCursor& GetWebDesignCursor(TWebDraggerType type) {
    static constexpr platform::TDragCursorEntry kCursors[] = {
        {nullptr, Qt::ArrowCursor},        {"RPSELLINE", Qt::ArrowCursor}, {"RPRSELLINE", Qt::ArrowCursor},
        {"RPSELCOL", Qt::ArrowCursor},     {"RPBSELCOL", Qt::ArrowCursor}, {"RPSELCTL", Qt::ArrowCursor},
        {nullptr, Qt::PointingHandCursor}, {nullptr, Qt::SizeFDiagCursor}, {nullptr, Qt::SizeVerCursor},
        {nullptr, Qt::SizeHorCursor}};
    return platform::DragCursor(kCursors[type >= WDT_NONE && type <= WDT_MOVE_LINE_VERT ? type : WDT_NONE]);
}

}  // namespace kiv
