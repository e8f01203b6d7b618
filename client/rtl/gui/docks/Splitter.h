// A splitter bar bound to one associated control, not to its neighbour: dragging the bar resizes
// the associate within limits that keep the container's other aligned controls visible. The bar
// takes the associate's parent and alignment and sits on the associate's inner edge; a band in the
// middle of the bar does not start a drag.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "rtl/gui/docks/AlignLayout.h"
#include "rtl/gui/mouse/DragUtils.h"

namespace kiv {

class TCustomUniversalSplitter : public QWidget {
public:
    explicit TCustomUniversalSplitter(QWidget* parent = nullptr);

    QWidget* Associate() const { return m_Associate; }
    // Binds the bar to the control (nil unbinds): the bar moves into the control's parent with its
    // alignment, right after it, and is placed next to it.
    void SetAssociate(QWidget* control);
    // Pixels kept free at both ends of the container.
    int Limit() const { return m_Limit; }
    void SetLimit(int limit) { m_Limit = limit; }
    // Called after a drag resized the associate.
    std::function<void()> onMoved() const { return m_onMoved; }
    void SetOnMoved(std::function<void()> handler) { m_onMoved = std::move(handler); }

    // Places the bar on the associate's inner edge by the associate's alignment.
    void AdjustPosition();
    // The middle band of the bar, in its own coordinates.
    QRect CalcZoomRect() const;
    // A bar along a top- or bottom-aligned associate, or one wider than high.
    bool IsHorizontal() const;
    // What a drag does with the mouse at `at` (the bar's coordinates): nothing unless the bar has an
    // associate, the left button alone is held and the mouse is outside the middle band; else the
    // bar is dragged and the associate resized by its offset. True when the associate was resized.
    bool MouseMove(QPoint at, Qt::MouseButtons buttons);
    // The bar's rectangle (container coordinates) follows the mouse's offset from start, kept
    // inside the area; true, with the rectangle at its new place, when the left button ended the
    // drag and the bar moved.
    bool DragSplitter(QWidget* container, const TTrackRect& area, TTrackRect& rect, QPoint start);
    // The growth the associate may take of delta pixels, in height or in width.
    int LimitVertGrowing(int delta) const;
    int LimitHorzGrowing(int delta) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A press does nothing: the first move with the left button held starts the drag.
    void mousePressEvent(QMouseEvent* event) override;

private:
    TAlign AssociateAlign() const;
    void ResizeAssociate(int offset);
    QPointer<QWidget> m_Associate;
    int m_Limit = 30;
    std::function<void()> m_onMoved;
};

}  // namespace kiv
