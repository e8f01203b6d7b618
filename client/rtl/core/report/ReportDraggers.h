// Dragging report controls with the mouse in the report designer: the standard hit test and
// dragger factory over the selected control's handles, the draggers that move a control within
// its band, change its width and height, or drag a line's top and bottom margins, and the modal
// drag with its rubber band. Each drop sets one undo point of the report.
#pragma once

#include <QCursor>
#include <string>

#include "rtl/core/report/ReportControls.h"
#include "rtl/gui/drawing/Dragger2D.h"

namespace kiv {

enum TRCDraggerResult : uint8_t { RCDR_IGNORE, RCDR_CANCEL, RCDR_OK };

constexpr TRcDraggerKinds RcDragKind(TRcDraggerKind kind) { return TRcDraggerKinds(1u << kind); }

class TRCDragger : public TDragger2D {
public:
    explicit TRCDragger(TRCDraggerType type) : drag_type(type) {}

    // The drop at the offset (millimetres) from the start; true when the change was made.
    virtual bool DragDrop(const TPoint2D& offset);
    // Chooses the rubber band of the drag type.
    virtual void Init();
    // The modal drag; the arguments are not used. RCDR_IGNORE when another drag runs or nothing
    // was dragged (a click), RCDR_CANCEL when it ended without a change, RCDR_OK after a change.
    TRCDraggerResult StarDrag(int mx, int my);

    TRCDraggerType drag_type;
};

class TReportControlDragger : public TRCDragger {
public:
    TReportControlDragger(TRCDraggerType type, TReportControl* control) : TRCDragger(type), _control(control) {}
    TReportControl* Control() const { return _control; }

protected:
    // The undo point of the report the control belongs to; nothing without one.
    void SetUndoPoint();
    TReportControl* _control;
};

class TRCMoveDragger : public TReportControlDragger {
public:
    explicit TRCMoveDragger(TReportControl* control) : TReportControlDragger(RCDT_MOVE, control) {}
    bool DragDrop(const TPoint2D& offset) override;
};

class TRCBottomMarginDragger : public TReportControlDragger {
public:
    explicit TRCBottomMarginDragger(TReportControl* control) : TReportControlDragger(RCDT_MOVE_HLINE, control) {}
    bool DragDrop(const TPoint2D& offset) override;

protected:
    bool _top = false;
};

class TRCTopMarginDragger : public TRCBottomMarginDragger {
public:
    explicit TRCTopMarginDragger(TReportControl* control) : TRCBottomMarginDragger(control) { _top = true; }
};

class TRCSizeDragger : public TReportControlDragger {
public:
    explicit TRCSizeDragger(TReportControl* control) : TReportControlDragger(RCDT_RESIZE, control) {}
    bool DragDrop(const TPoint2D& offset) override;
};

class TRCWidthDragger : public TReportControlDragger {
public:
    explicit TRCWidthDragger(TReportControl* control) : TRCWidthDragger(RCDT_MOVE_VLINE, control, "Width") {}
    bool DragDrop(const TPoint2D& offset) override;

protected:
    TRCWidthDragger(TRCDraggerType type, TReportControl* control, std::string property)
        : TReportControlDragger(type, control), prop_name(std::move(property)) {}
    virtual double AxisOffset(const TPoint2D& offset) const { return offset.x; }
    std::string prop_name;
};

class TRCHeightDragger : public TRCWidthDragger {
public:
    explicit TRCHeightDragger(TReportControl* control) : TRCWidthDragger(RCDT_MOVE_HLINE, control, "Height") {}

protected:
    double AxisOffset(const TPoint2D& offset) const override { return offset.y; }
};

// The drag type a press at pt on the (selected) control would start among the kinds.
TRCDraggerType StdDraggerAt(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control, TRcDraggerKinds kinds);
// The dragger of a press at pt among the kinds, or none; the caller owns it and sets the window,
// origin, scales and limit.
TReportControlDragger* CreateStdDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control,
                                        TRcDraggerKinds kinds);
TReportControlDragger* CreateStdSizeDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control);
TReportControlDragger* CreateStdWidthDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control);
TReportControlDragger* CreateStdHeightDragger(TCanvas2D* canvas, const TPoint2D& pt, TReportControl* control);
// Made once per type and kept; a value outside the enumeration is RCDT_NONE's arrow.
const QCursor& GetReportCursor(TRCDraggerType type);

}  // namespace kiv
