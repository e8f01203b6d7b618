// Dragging web controls with the mouse in the web-form designer: the standard dragger factory
// with its hot boxes, the cursor of each drag type, and the draggers that move a control between
// and within containers, size it, drag its width or height, or drag a band's top or bottom
// margin. A drag runs in the modal loop of the platform layer; every drop is one undo step.
#pragma once

#include <QCursor>
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/gui/drawing/Dragger2D.h"

namespace kiv {

class TUndoBuffer;
class TWebControl;
class TWebControlContainer;

enum TWebDraggerKind : uint8_t {
    WDK_MOVE,
    WDK_LEFT_MARGIN,
    WDK_TOP_MARGIN,
    WDK_RIGHT_MARGIN,
    WDK_BOTTOM_MARGIN,
    WDK_WIDTH,
    WDK_HEIGHT,
    WDK_CHILD,
    WDK_MIN_WIDTH,
    WDK_MIN_HEIGHT
};
using TWebDraggerKinds = uint16_t;  // bit n for TWebDraggerKind n
constexpr TWebDraggerKinds WebDragKind(TWebDraggerKind kind) { return TWebDraggerKinds(1u << kind); }

enum TWebDraggerType : int32_t {
    WDT_NONE,
    WDT_SELECT_LEFT,
    WDT_SELECT_RIGHT,
    WDT_SELECT_TOP,
    WDT_SELECT_BOTTOM,
    WDT_SELECT_CONTROL,
    WDT_MOVE,
    WDT_SIZE,
    WDT_MOVE_LINE_HORZ,
    WDT_MOVE_LINE_VERT
};
enum TWebDraggerResult : uint8_t { WDR_IGNORE, WDR_CANCEL, WDR_OK };

class TWebDragger : public TDragger2D {
public:
    explicit TWebDragger(TWebDraggerType type) : drag_type(type) {}

    // The drop at the offset (millimetres) from the start; true when something changed.
    virtual bool DragDrop(const TPoint2D& offset);
    // The insertion marker (device pixels) for the offset; false when none is shown.
    virtual bool DragOver(const TPoint2D& offset, TRect& rect);
    // Chooses the feedback of the drag type.
    virtual void Init();
    // The modal drag; the arguments are not used. WDR_IGNORE when another drag runs or nothing
    // was dragged, WDR_CANCEL when the drag ended without a change, WDR_OK after a drop.
    virtual TWebDraggerResult StarDrag(int mx, int my);

    TWebDraggerType drag_type;
    TUndoBuffer* undo_buffer = nullptr;  // set by the designer; may stay none
};

class TWebControlDragger : public TWebDragger {
public:
    TWebControlDragger(TWebDraggerType type, TWebControl* control) : TWebDragger(type), _control(control) {}
    TWebControl* Control() const { return _control; }

protected:
    TWebControl* _control;
};

class TWebMoveDragger : public TWebControlDragger {
public:
    explicit TWebMoveDragger(TWebControl* control) : TWebControlDragger(WDT_MOVE, control) {}
    bool DragOver(const TPoint2D& offset, TRect& rect) override;
    bool DragDrop(const TPoint2D& offset) override;

    // The container a drop at the point goes to; none when no drop is possible there.
    TWebControlContainer* TargetAt(const TPoint2D& pt) const;
    // Where in the container a drop at the point lands: the container's index, moved past the
    // child there when the point lies beyond its first third along the arrangement. The marker
    // and the drop both use it.
    int DropIndexAt(const TWebControlContainer& container, const TPoint2D& pt) const;
};

class TWebBottomMarginDragger : public TWebControlDragger {
public:
    explicit TWebBottomMarginDragger(TWebControl* control) : TWebControlDragger(WDT_MOVE_LINE_HORZ, control) {}
    bool DragDrop(const TPoint2D& offset) override;

protected:
    bool m_top = false;
};

class TWebTopMarginDragger : public TWebBottomMarginDragger {
public:
    explicit TWebTopMarginDragger(TWebControl* control) : TWebBottomMarginDragger(control) { m_top = true; }
};

class TWebSizeDragger : public TWebControlDragger {
public:
    TWebSizeDragger(TWebControl* control, std::string width, std::string height)
        : TWebControlDragger(WDT_SIZE, control), propW(std::move(width)), propH(std::move(height)) {}
    bool DragDrop(const TPoint2D& offset) override;

private:
    std::string propW, propH;
};

class TWebWidthDragger : public TWebControlDragger {
public:
    TWebWidthDragger(TWebControl* control, std::string property)
        : TWebWidthDragger(WDT_MOVE_LINE_VERT, control, std::move(property)) {}
    bool DragDrop(const TPoint2D& offset) override;

protected:
    TWebWidthDragger(TWebDraggerType type, TWebControl* control, std::string property)
        : TWebControlDragger(type, control), prop_name(std::move(property)) {}
    // The offset along the dragger's axis.
    virtual double AxisOffset(const TPoint2D& offset) const { return offset.x; }
    std::string prop_name;
};

class TWebHeightDragger : public TWebWidthDragger {
public:
    TWebHeightDragger(TWebControl* control, std::string property)
        : TWebWidthDragger(WDT_MOVE_LINE_HORZ, control, std::move(property)) {}

protected:
    double AxisOffset(const TPoint2D& offset) const override { return offset.y; }
};

// The standard dragger of a press at pt on the control among the allowed kinds, or none; the
// caller owns it and sets the window, aspects, origin, limit and undo buffer.
TWebDragger* CreateStdWebDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control, TWebDraggerKinds allow);
TWebDragger* CreateStdWebSizeDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                     const std::string& width, const std::string& height);
TWebDragger* CreateStdWebWidthDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                      const std::string& property);
TWebDragger* CreateStdWebHeightDragger(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control,
                                       const std::string& property);
// The drag type a press at pt would start, for the cursor (the properties are not checked).
TWebDraggerType StdWebDraggerAt(TCanvas2D* canvas, const TPoint2D& pt, TWebControl* control, TWebDraggerKinds allow);
// Made once per type and kept; a type outside the range is WDT_NONE's arrow.
const QCursor& GetWebDesignCursor(TWebDraggerType type);

}  // namespace kiv
