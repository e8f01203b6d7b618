/*
 * Draws a grid of cells in a scroll area and ties it to a TGridModel that works out geometry,
 * selection and scrolling. Calls run both ways: the widget asks the model to move, scroll and
 * compute boundaries, and the model calls back through TLink into the widget's overridable
 * operations and its viewport. Scroll bar actions become model scroll codes, while
 * settingScrollPos_ keeps the model's own bar updates from returning as user scrolling. A paint
 * computes one TGridDrawInfo, strokes the lines, draws the cells area by area and fills the rest.
 * The drawing helpers share the painter through canvas_, which is set only while paintEvent runs.
 */
#include "rtl/gui/GridsKx.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "platform/ui/XorLines.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {

namespace {

constexpr int kMaxHeaderRows = 32;
const QColor kDataLineColor(0xC0, 0xC0, 0xC0);
const QColor kDataLineColorOnSilver(0x80, 0x80, 0x80);
const QColor kBorderColor(127, 157, 185);

}  // namespace

// The model's hooks answered by the widget's overridable operations and its window.
class TGenericGrid::TLink final : public TGridModel {
public:
    // The widget is still under construction when this runs, so the reference is stored and not
    // used yet.
    explicit TLink(TGenericGrid& g) : grid(g) {}

    // These hooks lead to the widget's operations, so the model sees what a descendant overrides.
    // The widget's base versions answer with a qualified TGridModel:: call; an unqualified one
    // would come back here and recurse without end.
    bool GetCollapsed(int32_t i) const override { return grid.GetCollapsed(i); }
    bool IsCustomUnite(int32_t c, int32_t r) const override { return grid.IsCustomUnite(c, r); }
    bool IsCustomUniteSelect(int32_t& c, int32_t& r) const override { return grid.IsCustomUniteSelect(c, r); }
    void GetCellInfo(int32_t c, int32_t r, TCellInfo& info) const override { grid.GetCellInfo(c, r, info); }
    int32_t GetColWidths(int32_t i) const override { return grid.GetColWidths(i); }
    int32_t GetRowHeights(int32_t i) const override { return grid.GetRowHeights(i); }
    void ResizeCol(int32_t i, int32_t o, int32_t n) override { grid.ResizeCol(i, o, n); }
    void ResizeRow(int32_t i, int32_t o, int32_t n) override { grid.ResizeRow(i, o, n); }
    bool SelectCell(int32_t c, int32_t r) override { return grid.SelectCell(c, r); }
    void SelectedCell() override { grid.SelectedCell(); }
    bool CanCollapse(int32_t c, int32_t r) const override { return grid.CanCollapse(c, r); }
    void GetSelectableArea(TGridRect& a) const override { grid.GetSelectableArea(a); }
    void ColumnMoved(int32_t f, int32_t t) override { grid.ColumnMoved(f, t); }
    void RowMoved(int32_t f, int32_t t) override { grid.RowMoved(f, t); }
    void SizeChanged(int32_t c, int32_t r) override { grid.SizeChanged(c, r); }
    void TopLeftChanged() override { grid.TopLeftChanged(); }
    void ColWidthsChanged() override { grid.ColWidthsChanged(); }
    void RowHeightsChanged() override { grid.RowHeightsChanged(); }
    void InvalidateRowAt(int32_t r) override { grid.InvalidateRowAt(r); }

    QSize ClientSize() const override { return grid.viewport()->size(); }
    QSize ScrollBarRoom() const override {
        QSize room;
        if (grid.verticalScrollBar()->isVisible()) room.rwidth() += grid.verticalScrollBar()->width();
        if (grid.horizontalScrollBar()->isVisible()) room.rheight() += grid.horizontalScrollBar()->height();
        return room;
    }
    int32_t MeasureTextHeight() const override { return QFontMetrics(grid.font()).height(); }
    void InvalidateClientRect(const QRect& r) override { grid.viewport()->update(r); }
    void InvalidateAll() override { grid.viewport()->update(); }
    void ScrollClient(int32_t dx, int32_t dy, const QRect& r) override {
        // The pixels already painted in r are shifted, and Qt repaints the strip that is
        // uncovered.
        if (!r.isEmpty()) grid.viewport()->scroll(dx, dy, r);
    }
    void ApplyScrollRange(int32_t bar, int32_t maximum, int32_t page) override {
        // setRange may clamp the current value, and a changed value reaches scrollContentsBy. The
        // raised counter makes that call return at once, so the model is not asked to scroll while
        // it is updating the bar. It is a counter and not a flag so that nested updates stay
        // guarded until the outermost one ends.
        ++grid.settingScrollPos_;
        QScrollBar* b = bar == 0 ? grid.horizontalScrollBar() : grid.verticalScrollBar();
        b->setPageStep(std::max(page, 1));
        b->setRange(0, maximum);
        --grid.settingScrollPos_;
    }
    void ApplyScrollPos(int32_t bar, int32_t pos) override {
        ++grid.settingScrollPos_;
        (bar == 0 ? grid.horizontalScrollBar() : grid.verticalScrollBar())->setValue(pos);
        --grid.settingScrollPos_;
    }
    int32_t ScrollBarPos(int32_t bar) const override {
        return (bar == 0 ? grid.horizontalScrollBar() : grid.verticalScrollBar())->value();
    }
    bool HasBottomBand() const override { return static_cast<bool>(grid.FOnDrawBottom); }

    TGenericGrid& grid;
};

TGenericGrid::TGenericGrid(QWidget* AOwner) : QAbstractScrollArea(AOwner), model_(std::make_unique<TLink>(*this)) {
    setFrameStyle(QFrame::NoFrame);
    // Leaves one pixel on each side for the frame that event() draws on the widget itself, outside
    // the viewport.
    setViewportMargins(1, 1, 1, 1);
    // Qt does not erase the viewport before a paint any more, so paintEvent has to cover the
    // exposed pixels itself: lines, cells and the empty area beyond them.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    color_ = palette().color(QPalette::Base);
    fixedColor_ = palette().color(QPalette::Button);
    FButtonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    overlay_ = new platform::TXorLineOverlay(viewport());
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(0, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(1, a); });
    // The 2 added pixels are the one-pixel frame on both sides.
    resize(model_->ColCount() * model_->DefaultColWidth() + 2, model_->RowCount() * model_->DefaultRowHeight() + 2);
    // Hooks that the model calls from here run TGenericGrid's own versions, since the descendant
    // part of the object does not exist yet.
    model_->Initialize(true);
}

TGenericGrid::~TGenericGrid() = default;

// --- Properties

void TGenericGrid::SetHideSelection(bool v) {
    if (v == fHideSelection) return;
    fHideSelection = v;
    InvalidateGrid();
}

void TGenericGrid::SetOnDrawBottom(TDrawBottomEvent handler) {
    FOnDrawBottom = std::move(handler);
    // HasBottomBand answers from the handler's presence, so setting or clearing it calls for a new
    // scroll range.
    model_->UpdateScrollRange();
}

void TGenericGrid::SetDefaultDrawing(bool v) {
    FDefaultDrawing = v;
    InvalidateGrid();
}

void TGenericGrid::SetScrollBars(TGridModel::TScrollStyle v) {
    // The model's setting and the two Qt policies must agree, so they change together before the
    // range is worked out again.
    model_->scrollBars = v;
    using S = TGridModel::TScrollStyle;
    setHorizontalScrollBarPolicy(v == S::ssHorizontal || v == S::ssBoth ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v == S::ssVertical || v == S::ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    model_->UpdateScrollRange();
}

void TGenericGrid::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    // The margin has to match the frame in event(): one pixel when it is drawn, none otherwise.
    // The update() below repaints the widget, where the frame lies, and not the viewport.
    const int m = v == TBorderStyle::bsSingle ? 1 : 0;
    setViewportMargins(m, m, m, m);
    update();
}

void TGenericGrid::SetColor(const QColor& c) {
    color_ = c;
    InvalidateGrid();
}

void TGenericGrid::SetFixedColor(const QColor& c) {
    if (c == fixedColor_) return;
    fixedColor_ = c;
    InvalidateGrid();
}

void TGenericGrid::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const {
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

void TGenericGrid::FocusCell(int32_t ACol, int32_t ARow, bool AClick, bool AMoveAnchor) {
    // The move comes first, so listeners to Click find the new current cell.
    model_->MoveCurrent(ACol, ARow, true, AMoveAnchor);
    if (AClick) emit Click();
}

bool TGenericGrid::IsActiveControl() const { return hasFocus() || QApplication::focusWidget() == this; }

void TGenericGrid::ModifyScrollBar(int32_t ScrollBar, int32_t ScrollCode, int32_t Pos) {
    // Scrolling by a bar action takes the focus. scrollContentsBy calls the model directly instead
    // and leaves the focus where it is.
    if (isVisible() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    model_->ModifyScrollBar(ScrollBar, ScrollCode, Pos, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

// Qt emits actionTriggered after it has moved the slider position but before the value follows.
// That gap lets the model decide where the grid goes and lets this method overwrite the position
// Qt had chosen.
void TGenericGrid::OnScrollAction(int bar, int action) {
    QScrollBar* b = bar == 0 ? horizontalScrollBar() : verticalScrollBar();
    int code = -1;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = TGridModel::SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = TGridModel::SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = TGridModel::SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = TGridModel::SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = TGridModel::SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = TGridModel::SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = TGridModel::SB_THUMBTRACK; break;
        default: return;
    }
    ModifyScrollBar(bar, code, b->sliderPosition());
    // The action's own step is replaced by where the grid went.
    const int pos = bar == 0 ? (model_->ColCount() == 1 ? model_->ColOffset() : LeftCol() - FixedCols())
                             : TopRow() - FixedRows();
    // The bar counts scrolled rows or columns from zero: with 2 fixed rows and TopRow 7 the
    // position is 5. A grid of one column has nothing to step through, so its horizontal bar
    // counts pixels of ColOffset.
    b->setSliderPosition(pos);
}

void TGenericGrid::scrollContentsBy(int, int) {
    if (settingScrollPos_ != 0) return;
    // A scroll bar moved without an action (the wheel over it, a program): follow it.
    const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
    // The value is compared with the grid's position before anything moves. After OnScrollAction
    // the two already agree, so the value change it causes ends here without scrolling a second
    // time.
    if (model_->ColCount() == 1) {
        if (h != model_->ColOffset()) model_->ModifyScrollBar(0, TGridModel::SB_THUMBPOSITION, h);
    } else if (h != LeftCol() - FixedCols()) {
        model_->ModifyScrollBar(0, TGridModel::SB_THUMBPOSITION, h);
    }
    if (v != TopRow() - FixedRows()) model_->ModifyScrollBar(1, TGridModel::SB_THUMBPOSITION, v);
}

// --- Overridable operations: the base behaviour

bool TGenericGrid::GetCollapsed(int32_t Index) { return model_->TGridModel::GetCollapsed(Index); }
void TGenericGrid::SetCollapsed(int32_t Index, bool Value) { model_->SetCollapsed(Index, Value); }
bool TGenericGrid::IsCustomUnite(int32_t, int32_t) { return false; }
bool TGenericGrid::IsCustomUniteSelect(int32_t& ACol, int32_t& ARow) { return IsCustomUnite(ACol, ARow); }
int32_t TGenericGrid::GetHomeCol() { return FixedCols(); }
bool TGenericGrid::IsCellSelected(int32_t ACol, int32_t ARow, const TGridRect& S) {
    return PointInGridRect(ACol, ARow, S);
}
bool TGenericGrid::IsFirstColumnAutoSizable() { return true; }
void TGenericGrid::GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info) {
    model_->TGridModel::GetCellInfo(ACol, ARow, Info);
}
bool TGenericGrid::GetTabStops(int32_t) { return false; }
int32_t TGenericGrid::GetColWidths(int32_t Index) { return model_->TGridModel::GetColWidths(Index); }
int32_t TGenericGrid::GetRowHeights(int32_t Index) { return model_->TGridModel::GetRowHeights(Index); }
void TGenericGrid::SetColWidths(int32_t Index, int32_t Value) { model_->SetColWidths(Index, Value); }
void TGenericGrid::SetRowHeights(int32_t Index, int32_t Value) { model_->SetRowHeights(Index, Value); }
// The repaint is done by the base version, so an override that does not call it has to repaint by
// itself.
void TGenericGrid::ResizeCol(int32_t, int32_t, int32_t) { InvalidateGrid(); }
void TGenericGrid::ResizeRow(int32_t, int32_t, int32_t) { InvalidateGrid(); }
bool TGenericGrid::CanEditShow() { return (Options() & goEditing) && !(Options() & goRowSelect); }
bool TGenericGrid::SelectCell(int32_t, int32_t) { return true; }
void TGenericGrid::SelectedCell() {}
void TGenericGrid::InvalidateRowAt(int32_t) {}
// The area comes from the overridable GetSelectableArea, so a descendant that narrows it narrows
// this selection too.
void TGenericGrid::SelectAll() {
    TGridRect area;
    GetSelectableArea(area);
    SetSelection(area);
}
bool TGenericGrid::CanCollapse(int32_t, int32_t) { return false; }
void TGenericGrid::GetSelectableArea(TGridRect& Area) { model_->TGridModel::GetSelectableArea(Area); }
TEditStyle TGenericGrid::GetEditStyle(int32_t, int32_t) { return TEditStyle::esSimple; }
void TGenericGrid::ColumnMoved(int32_t, int32_t) {}
void TGenericGrid::RowMoved(int32_t, int32_t) {}
void TGenericGrid::SizeChanged(int32_t, int32_t) {}
void TGenericGrid::TopLeftChanged() {}
// The scroll range is refreshed here, so an override that leaves out the base call leaves out the
// refresh as well.
void TGenericGrid::ColWidthsChanged() { model_->UpdateScrollRange(); }
void TGenericGrid::RowHeightsChanged() { model_->UpdateScrollRange(); }

// --- Persistence

void TGenericGrid::WriteExtentProperties(TTaggedWriter& Writer, const TGenericGrid* Ancestor) const {
    if (!FSaveCellExtents) return;
    // The extent getters are overridable and not const, which is why a const method needs the
    // cast.
    auto& self = const_cast<TGenericGrid&>(*this);
    // Without an ancestor, extents count as changed when the model has stored ones. With an
    // ancestor, a different count is enough, and otherwise the extents are compared one by one
    // through the overridable getters.
    auto differs = [&](bool cols) {
        if (!Ancestor) return cols ? model_->ColWidths().Stored() : model_->RowHeights().Stored();
        auto& anc = const_cast<TGenericGrid&>(*Ancestor);
        const int32_t n = cols ? ColCount() : RowCount();
        if (n != (cols ? Ancestor->ColCount() : Ancestor->RowCount())) return true;
        for (int32_t i = 0; i < n; ++i)
            if ((cols ? self.GetColWidths(i) : self.GetRowHeights(i)) != (cols ? anc.GetColWidths(i) : anc.GetRowHeights(i)))
                return true;
        return false;
    };
    // Writes the extents of the whole axis, not just the differing ones: one changed width among
    // 10 columns stores 10 values.
    auto write = [&](uint8_t tag, bool cols) {
        const int32_t n = cols ? ColCount() : RowCount();
        std::vector<int32_t> values(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = cols ? self.GetColWidths(i) : self.GetRowHeights(i);
        Writer.PutIntArray(tag, values);
    };
    if (differs(true)) write(TagGridColWidths, true);
    if (differs(false)) write(TagGridRowHeights, false);
}

void TGenericGrid::ReadExtentProperties(TTaggedReader& Reader) {
    while (const TBinTag tag = Reader.NextTag()) {
        if (tag != TagGridColWidths && tag != TagGridRowHeights) continue;
        const std::vector<int32_t> values = Reader.GetIntArray();
        const bool cols = tag == TagGridColWidths;
        // The row and column counts must be set before this is read. Surplus values are dropped
        // and missing ones leave the current extents: 5 stored widths for a grid of 3 columns set
        // 3, and 2 stored widths leave the third column alone.
        const size_t n = std::min(values.size(), static_cast<size_t>(cols ? ColCount() : RowCount()));
        for (size_t i = 0; i < n; ++i) {
            if (cols)
                SetColWidths(static_cast<int32_t>(i), values[i]);
            else
                SetRowHeights(static_cast<int32_t>(i), values[i]);
        }
    }
}

// --- Qt events

bool TGenericGrid::event(QEvent* e) {
    // Paint events of the viewport go to paintEvent, so one that arrives here belongs to the outer
    // widget, where only the margin is visible.
    if (e->type() == QEvent::Paint) {
        // The one-pixel frame round the client area.
        QPainter p(this);
        if (FBorderStyle == TBorderStyle::bsSingle) {
            p.setPen(kBorderColor);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the
            // right and bottom lines would fall outside without the -1.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void TGenericGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The lone column is fitted to the viewport before the scroll range is computed, so the range
    // is based on the new width.
    if (ColCount() == 1 && IsFirstColumnAutoSizable()) SetColWidths(0, viewport()->width());
    model_->UpdateScrollRange();
}

void TGenericGrid::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        model_->FontChanged();
        model_->UpdateScrollRange();
        InvalidateGrid();
    }
    QAbstractScrollArea::changeEvent(e);
}

void TGenericGrid::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // Focus affects more than the current cell: the row highlight, a selection hidden without
    // focus and the focus frame all depend on it. The whole grid is therefore repainted, here and
    // when the focus leaves.
    InvalidateGrid();
}

void TGenericGrid::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    InvalidateGrid();
}

// --- Painting

QColor BlendColors(const QColor& C1, const QColor& C2) {
    // Averages each channel, rounding down: 255 and 0 give 127. Alpha is not carried over, so the
    // result is opaque.
    return QColor((C1.red() + C2.red()) >> 1, (C1.green() + C2.green()) >> 1, (C1.blue() + C2.blue()) >> 1);
}

// Tints only cells painted in the grid's own color, so a cell area with another background keeps
// it. The grid must have the focus, and fixed cells are left out.
QColor TGenericGrid::CalcRowHighlightColor(const QColor& BackgroundColor, TGridDrawState DrawState) const {
    if (BackgroundColor == color_ && (DrawState & gdCurrentRow) && !(DrawState & gdFixed) && hasFocus())
        return BlendColors(BackgroundColor, palette().color(QPalette::Highlight));
    return BackgroundColor;
}

void TGenericGrid::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRegion& region = event->region();
    if (model_->Empty()) {
        p.fillRect(event->rect(), color_);
        return;
    }
    // Without default drawing the cells are painted over an erased background.
    if (!FDefaultDrawing) p.fillRect(event->rect(), color_);
    // The helpers reach the painter through this pointer. TEndPaint clears it on the way out of
    // the method, so it cannot outlive the local painter.
    canvas_ = &p;
    struct TEndPaint {
        TGenericGrid& g;
        ~TEndPaint() { g.canvas_ = nullptr; }
    } endPaint{*this};

    const TDrawCellStyles styles = DrawCellStyle();
    // The flags record which united blocks have been painted. Row flags are sized here and cleared
    // again for each row in DrawCells; header flags last for the whole paint, because a header
    // block may reach across two of the areas drawn below.
    if (styles & dcsCustomUnitedRow) unitedRowDrawn_.assign(static_cast<size_t>(ColCount()), 0);
    if (styles & dcsCustomUnitedHeader) {
        KIV_ASSERT_MSG(FixedRows() <= kMaxHeaderRows, "GridsKx: more than 32 header rows with united headers");
        headerDrawn_.assign(static_cast<size_t>(FixedRows()), std::vector<uint8_t>(static_cast<size_t>(ColCount()), 0));
    }
    TGridDrawInfo info;
    model_->CalcDrawInfo(info);
    const TGridAxisDrawInfo& h = info.Horz;
    const TGridAxisDrawInfo& v = info.Vert;

    if (h.EffectiveLineWidth != 0 || v.EffectiveLineWidth != 0) PaintLines(p, info);

    // Pixels by which the columns are shifted left. Only the two areas starting at LeftCol take it
    // into account; the fixed columns stay in place.
    const int32_t colOffset = model_->ColOffset();
    // Some of the fixed columns may be selectable. The left area is then drawn in two parts: up to
    // SelectableBoundary as fixed cells, and from there to FixedBoundary in the data color and
    // without gdFixed.
    const bool fixedSelectable = h.SelectableBoundary != h.FixedBoundary;
    DrawCells(p, info, 0, 0, 0, 0, h.FixedBoundary, v.FixedBoundary, fixedColor_, gdFixed, region);
    DrawCells(p, info, LeftCol(), 0, h.FixedBoundary - colOffset, 0, h.GridBoundary, v.FixedBoundary, fixedColor_,
              gdFixed, region);
    if (!fixedSelectable) {
        DrawCells(p, info, 0, TopRow(), 0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary, fixedColor_, gdFixed,
                  region);
    } else {
        DrawCells(p, info, 0, TopRow(), 0, v.FixedBoundary, h.SelectableBoundary, v.GridBoundary, fixedColor_,
                  gdFixed, region);
        DrawCells(p, info, h.FirstSelectableCell, TopRow(), h.SelectableBoundary, v.FixedBoundary, h.FixedBoundary,
                  v.GridBoundary, color_, 0, region);
    }
    DrawCells(p, info, LeftCol(), TopRow(), h.FixedBoundary - colOffset, v.FixedBoundary, h.GridBoundary,
              v.GridBoundary, color_, 0, region);

    // With row selection DrawCells draws no frame of its own, so one frame round the whole row is
    // added after the cells, where no cell can paint over it. Its right edge comes from a second
    // draw info measured for the full widget size.
    if ((Options() & goRowSelect) && FDefaultDrawing && hasFocus()) {
        const QRect r = model_->RawBoxRect(Selection().TopLeft(), Selection().BottomRight());
        if (!r.isEmpty()) {
            TGridDrawInfo full;
            model_->CalcDrawInfoXY(full, width(), height());
            DrawCellFocusRect(EdgeRect(r.left(), r.top(), full.Horz.GridBoundary, r.top() + GetRowHeights(Row())));
        }
    }
    FillEmptyArea(info);
    // Must follow FillEmptyArea, which would paint over the band. The handler is called only when
    // space is left below the last row and the band is part of the exposed region.
    if (FOnDrawBottom && v.GridBoundary < v.GridExtent) {
        const QRect band = EdgeRect(0, v.GridBoundary, h.GridExtent, v.GridBoundary + DefaultRowHeight());
        if (region.intersects(band)) FOnDrawBottom(p, band);
    }
}

void TGenericGrid::PaintLines(QPainter& p, const TGridDrawInfo& info) {
    const TGridAxisDrawInfo& h = info.Horz;
    const TGridAxisDrawInfo& v = info.Vert;
    // On a silver grid the usual line color equals the background and the lines would vanish, so a
    // darker gray takes its place.
    const QColor dataLine = color_ == QColor(0xC0, 0xC0, 0xC0) ? kDataLineColorOnSilver : kDataLineColor;
    const QColor shadow = palette().color(QPalette::Dark);
    DrawAreaLines(p, info, 0, 0, EdgeRect(0, 0, h.FixedBoundary, v.FixedBoundary), true, shadow, fixedColor_);
    DrawAreaLines(p, info, LeftCol(), 0, EdgeRect(h.FixedBoundary, 0, h.GridBoundary, v.FixedBoundary), true,
                  shadow, fixedColor_);
    DrawAreaLines(p, info, 0, TopRow(), EdgeRect(0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary), true,
                  shadow, fixedColor_);
    DrawAreaLines(p, info, LeftCol(), TopRow(),
                  EdgeRect(h.FixedBoundary, v.FixedBoundary, h.GridBoundary, v.GridBoundary), false, dataLine, color_);
    // Selectable fixed cells are lined like the data area and set off from it by a black line.
    const bool colsSelectable = h.SelectableBoundary != h.FixedBoundary;
    const bool rowsSelectable = v.SelectableBoundary != v.FixedBoundary;
    const int32_t lw = GridLineWidth();
    // Two line widths are kept free at the boundary and the last one is filled black. With a line
    // width of 1 and FixedBoundary 50, the data lines get bounds ending at 48 and the black line
    // runs from 49 to 50. It is drawn after the ordinary fixed lines so that it covers them.
    if (colsSelectable) {
        DrawAreaLines(p, info, h.FirstSelectableCell, TopRow(),
                      EdgeRect(h.SelectableBoundary, v.FixedBoundary, h.FixedBoundary - 2 * lw, v.GridBoundary), false,
                      dataLine, color_);
        p.fillRect(EdgeRect(h.FixedBoundary - lw, v.SelectableBoundary, h.FixedBoundary, v.GridBoundary), Qt::black);
    }
    if (rowsSelectable) {
        DrawAreaLines(p, info, LeftCol(), v.FirstSelectableCell,
                      EdgeRect(h.FixedBoundary, v.SelectableBoundary, h.GridBoundary, v.FixedBoundary - 2 * lw), false,
                      dataLine, color_);
        if (colsSelectable)
            p.fillRect(EdgeRect(h.FixedBoundary - lw, v.SelectableBoundary, h.FixedBoundary, v.FixedBoundary),
                       Qt::black);
        p.fillRect(EdgeRect(h.SelectableBoundary, v.FixedBoundary - lw, h.GridBoundary, v.FixedBoundary), Qt::black);
    }
}

void TGenericGrid::DrawAreaLines(QPainter& p, const TGridDrawInfo& info, int32_t col, int32_t row,
                                 const QRect& bounds, bool fixedOptions, const QColor& on, const QColor& off) {
    const TGridOptions opts = Options();
    // Lines that are switched off are still stroked, in the off color. The cells do not cover the
    // gaps between them, and the viewport is not erased, so old pixels would show there otherwise.
    const bool vertOn = opts & (fixedOptions ? goFixedVertLine : goVertLine);
    const bool horzOn = opts & (fixedOptions ? goFixedHorzLine : goHorzLine);
    const int32_t left = bounds.left(), top = bounds.top();
    const int32_t right = left + bounds.width(), bottom = top + bounds.height();
    // Strokes as filled bands, one GridLineWidth wide, centred where the line falls.
    auto strokes = [&](const TGridAxisDrawInfo& axis, int32_t first, int32_t nearB, int32_t farB, bool vertical) {
        std::vector<QRect> out;
        const int32_t w = axis.EffectiveLineWidth;
        if (w == 0) return out;
        int32_t cell = first;
        // pos is the middle of a line, and the band starts w / 2 before it. With w 3, nearB 0 and
        // cells of 64, pos is 65 and 132, so the bands start at 64 and 131, each directly behind
        // its cell.
        int32_t pos = nearB + w / 2 + axis.GetExtent(cell);
        while (pos <= farB + w) {
            const int32_t s = pos - w / 2;
            out.push_back(vertical ? EdgeRect(s, top, s + w, bottom) : EdgeRect(left, s, right, s + w));
            ++cell;
            pos += axis.GetExtent(cell) + w;
        }
        return out;
    };
    auto draw = [&](const std::vector<QRect>& rects, const QColor& c) {
        if (rects.empty()) return;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
    };
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    const auto vertical = strokes(info.Horz, col, left, right, true);
    const auto horizontal = strokes(info.Vert, row, top, bottom, false);
    // Whatever is drawn last owns the crossings. Horizontal lines that are on go last and stay
    // unbroken; when they are off they go first, so that their background color does not cut gaps
    // into the vertical ones.
    if (horzOn) {
        draw(vertical, vertOn ? on : off);
        draw(horizontal, on);
    } else {
        draw(horizontal, off);
        draw(vertical, vertOn ? on : off);
    }
}

void TGenericGrid::DrawCells(QPainter& p, const TGridDrawInfo& info, int32_t ACol, int32_t ARow, int32_t StartX,
                             int32_t StartY, int32_t StopX, int32_t StopY, const QColor& AreaColor,
                             TGridDrawState IncludeDrawState, const QRegion& region) {
    // Cells are visited from ACol and ARow, with pixel positions advancing from the start point
    // until the stop point or the end of the grid. The same loop serves fixed and data areas, told
    // apart by AreaColor and IncludeDrawState.
    const int32_t lwX = info.Horz.EffectiveLineWidth, lwY = info.Vert.EffectiveLineWidth;
    const TDrawCellStyles styles = DrawCellStyle();
    const int32_t colCount = ColCount(), rowCount = RowCount(), fixedRows = FixedRows(), fixedCols = FixedCols();
    const TGridRect selection = Selection();
    const bool focused = IsActiveControl();
    const bool showSelection = !fHideSelection || hasFocus();
    const TGridOptions opts = Options();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QColor text = palette().color(QPalette::Text);
    bool clipped = false;
    // Undoes the clip set further down for united blocks. The painter is restored only if it was
    // saved, whichever way the method is left.
    struct TRestoreClip {
        QPainter& p;
        bool& clipped;
        ~TRestoreClip() {
            if (clipped) p.restore();
        }
    } restore{p, clipped};

    int32_t curY = StartY;
    for (int32_t row = ARow; curY < StopY && row < rowCount; ++row) {
        const int32_t rowHeight = GetRowHeights(row);
        // A block in a row is painted once per row, so the flags start afresh here.
        if (styles & dcsCustomUnitedRow) std::fill(unitedRowDrawn_.begin(), unitedRowDrawn_.end(), 0);
        int32_t curX = StartX;
        for (int32_t col = ACol; curX < StopX && col < colCount; ++col) {
            const int32_t colWidth = GetColWidths(col);
            QRect where = EdgeRect(curX, curY, curX + colWidth, curY + rowHeight);
            const int32_t nextX = curX + colWidth + lwX;
            // The position still has to advance past a skipped cell, or the cells after it would
            // land too far left.
            if (!region.intersects(where)) {
                curX = nextX;
                continue;
            }
            TGridDrawState state = IncludeDrawState;
            const bool united = (styles & dcsCustomUnitedRow) && IsCustomUnite(col, row);
            QRect button;
            TEditStyle editStyle = TEditStyle::esSimple;
            // In the current row a united cell counts as focused even when the current column is a
            // different one.
            if (focused && row == Row() && (col == Col() || united)) {
                state |= gdFocused;
                editStyle = GetEditStyle(col, row);
                if (editStyle != TEditStyle::esSimple) {
                    // The button takes the right end of the cell and is never wider than it. With
                    // FButtonWidth 17 and a cell from 0 to 100, the button covers 83 to 99 and the
                    // content is left with 0 to 82.
                    const int32_t bw = std::min(FButtonWidth, colWidth);
                    button = EdgeRect(curX + colWidth - bw, where.top(), curX + colWidth, where.top() + where.height());
                    where.setRight(button.left() - 1);
                    DrawEditButton(button, editStyle, FEditButtonState);
                }
            }
            int32_t drawCol = col, drawRow = row;
            const bool header = (styles & dcsCustomUnitedHeader) && (IncludeDrawState & gdFixed) && row < fixedRows;
            TCellInfo block;
            if (united || header) {
                GetCellInfo(col, row, block);
                // Negative values lead from a covered cell back to the first cell of its block:
                // Right -2 and Down 0 at column 5 point to column 3 in the same row. The first
                // cell is then asked for the block's extent, as the number of further cells to the
                // right and below.
                if (block.Right < 0 || block.Down < 0) {
                    drawCol = col + block.Right;
                    drawRow = row + block.Down;
                    GetCellInfo(drawCol, drawRow, block);
                }
                int32_t top = curY;
                // Walks back from the visited cell to the block's first row. With rows of 20 and a
                // line of 1, a block starting one row up begins at curY - 21, and if it spans 2
                // rows its height is 42 less the trailing line, or 41.
                for (int32_t r = drawRow; r < row; ++r) top -= GetRowHeights(r) + lwY;
                int32_t bottom = top;
                for (int32_t r = drawRow; r <= drawRow + block.Down; ++r) bottom += GetRowHeights(r) + lwY;
                bottom -= lwY;
                int32_t left = curX;
                for (int32_t c = drawCol; c < col; ++c) {
                    // A block that starts in the fixed columns may run on into the scrolled ones.
                    // Columns scrolled out of view between them take no space on screen and must
                    // not add to the width.
                    if (ACol < fixedCols && c >= fixedCols && c < LeftCol()) continue;
                    left -= GetColWidths(c) + lwX;
                }
                int32_t right = left;
                for (int32_t c = drawCol; c <= drawCol + block.Right; ++c) {
                    if (ACol < fixedCols && c >= fixedCols && c < LeftCol()) continue;
                    right += GetColWidths(c) + lwX;
                }
                right -= lwX;
                where = EdgeRect(left, top, right, bottom);
                // The block starts left of this area and would paint over its neighbor, so drawing
                // is limited to the area. The clip is the same for the whole call, so setting it
                // once is enough.
                if (drawCol < ACol && !clipped) {
                    p.save();
                    p.setClipRect(EdgeRect(StartX, StartY, StopX, StopY), Qt::IntersectClip);
                    clipped = true;
                }
            }
            // Selection and current row are judged by the block's first cell, so it looks the same
            // whichever of its cells is reached first.
            if (IsCellSelected(drawCol, drawRow, selection)) state |= gdSelected;
            if (drawRow == Row()) state |= gdCurrentRow;

            bool draw = true;
            if (header) {
                // The first exposed cell of a block paints all of it, even beyond the current
                // area, and marks it. The later cells, including those met in the next DrawCells
                // call of the same paint, find the mark and skip it.
                uint8_t& flag = headerDrawn_[static_cast<size_t>(drawRow)][static_cast<size_t>(drawCol)];
                draw = !flag;
                flag = 1;
            } else if (united) {
                uint8_t& flag = unitedRowDrawn_[static_cast<size_t>(drawCol)];
                draw = !flag;
                flag = 1;
            }
            if (draw) {
                if (FDefaultDrawing) {
                    p.setFont(font());
                    // A focused single cell normally keeps the plain background although it is
                    // selected, and is marked by its frame instead. goDrawFocusSelected,
                    // goRowSelect or a united cell give it the selection colors.
                    const bool selectedLook = showSelection && (state & gdSelected) &&
                                              (!(state & gdFocused) || united || (opts & goDrawFocusSelected) ||
                                               (opts & goRowSelect));
                    if (selectedLook) {
                        p.setBrush(highlight);
                        p.setPen(highlightText);
                    } else {
                        p.setBrush(CalcRowHighlightColor(AreaColor, state));
                        p.setPen(text);
                    }
                    p.fillRect(where, p.brush());
                }
                // With default drawing on, the painter arrives here with font, pen and brush
                // already set for the cell, and the background is filled.
                DrawCell(drawCol, drawRow, where, state);
                if (fixedRows > 0 && drawRow < fixedRows && drawCol >= fixedCols && CanCollapse(drawCol, drawRow))
                    DrawCollapseButton(p, where, GetCollapsed(drawCol));
                // For a united cell the rectangle was computed anew over the full block, so its
                // background may have covered the button drawn earlier.
                if (!button.isNull()) DrawEditButton(button, editStyle, FEditButtonState);
                // An editor that is always shown takes the place of the frame, and with
                // goRowSelect paintEvent frames the entire row.
                if (FDefaultDrawing && (state & gdFocused) &&
                    !((opts & goEditing) && (opts & goAlwaysShowEditor)) && !(opts & goRowSelect) && !united)
                    DrawCellFocusRect(where);
            }
            curX = nextX;
        }
        curY += rowHeight + lwY;
    }
}

void TGenericGrid::DrawCollapseButton(QPainter& p, const QRect& where, bool collapsed) {
    const QRect box(where.left(), where.top(), TGridModel::kCollapseButtonSize, TGridModel::kCollapseButtonSize);
    // The brush still holds the cell's background. It fills the box and is put back at the end,
    // while the pen stays changed.
    const QBrush brush = p.brush();
    p.fillRect(box, brush);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const int midY = box.top() + box.height() / 2, midX = box.left() + box.width() / 2;
    p.setPen(collapsed ? palette().color(QPalette::Highlight) : QColor(0x80, 0x80, 0x80));
    p.drawLine(box.left() + 2, midY, box.right() - 2, midY);
    // The vertical stroke turns the minus of an open column into the plus of a collapsed one.
    if (collapsed) p.drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    p.setBrush(brush);
}

void TGenericGrid::DrawCellFocusRect(const QRect& ARect) {
    if (!canvas_ || ARect.isEmpty()) return;
    // A dotted frame that inverts what lies under it.
    QPolygon dots;
    const int l = ARect.left(), t = ARect.top(), r = ARect.right(), b = ARect.bottom();
    for (int x = l; x <= r; x += 2) dots << QPoint(x, t) << QPoint(x, b);
    // Starts two pixels down and stops before the bottom edge because the corner dots come from
    // the loop above. Under XOR a dot drawn twice would cancel itself out.
    for (int y = t + 2; y < b; y += 2) dots << QPoint(l, y) << QPoint(r, y);
    canvas_->save();
    // XOR with white inverts the pixels beneath. A paint engine without raster operations gets
    // plain white dots.
    if (canvas_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        canvas_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    canvas_->setPen(QPen(Qt::white, 1));
    canvas_->drawPoints(dots);
    canvas_->restore();
}

void TGenericGrid::FillEmptyArea(const TGridDrawInfo& DrawInfo) {
    if (!canvas_) return;
    const TGridAxisDrawInfo& h = DrawInfo.Horz;
    const TGridAxisDrawInfo& v = DrawInfo.Vert;
    // The first strip lies right of the last column and ends with the last row; the second covers
    // the full width below it, so the two do not overlap.
    canvas_->fillRect(EdgeRect(h.GridBoundary, 0, h.GridExtent, v.GridBoundary), color_);
    canvas_->fillRect(EdgeRect(0, v.GridBoundary, h.GridExtent, v.GridExtent), color_);
}

// --- Cell buttons

void TGenericGrid::DrawEditButton(const QRect& Rect, TEditStyle Style, TEditButtonState State) {
    if (!canvas_) return;
    // Keeps the pen and brush that were prepared for the cell unchanged by the button.
    canvas_->save();
    // Every state but the normal one counts as pressed. The spin button gets the state itself,
    // because its two halves sink separately.
    const bool pressed = State != TEditButtonState::ebsNormal;
    switch (Style) {
        case TEditStyle::esEllipsis: DrawEllipsisButton(Rect, pressed); break;
        case TEditStyle::esPickList:
        case TEditStyle::esDropDown: DrawDropDownButton(Rect, pressed); break;
        case TEditStyle::esSpin: DrawSpinButton(Rect, State); break;
        case TEditStyle::esSimple: break;
    }
    canvas_->restore();
}

namespace {

void DrawPushButton(QWidget* w, QPainter& p, const QRect& r, bool pushed) {
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.rect = r;
    // Assigned after initFrom, so the grid's own state, such as having the focus, does not show on
    // the button.
    opt.state = QStyle::State_Enabled | (pushed ? QStyle::State_Sunken : QStyle::State_Raised);
    w->style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, w);
}

}  // namespace

void DrawArrow(QPainter& Canvas, QPoint Center, int Size, bool Up, const QColor& Color) {
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(Color);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const int dir = Up ? -1 : 1;
    // The arrow is built from one-pixel rows that widen away from the tip. Size 2 gives rows of 1,
    // 3 and 5 pixels: pointing down they lie at y + 2, y + 1 and y, pointing up at y - 1, y and y
    // + 1, with y the given center.
    const int tipY = Center.y() + dir * Size / 2 + (Up ? 0 : 1);
    for (int i = 0; i <= Size; ++i) {
        const int y = tipY - dir * i;
        Canvas.drawRect(QRect(Center.x() - i, y, 2 * i + 1, 1));
    }
    Canvas.restore();
}

void TGenericGrid::DrawDropDownButton(const QRect& Rect, bool Pressed) {
    // Gives the button a defined background in case the style leaves parts of the bevel, such as
    // its corners, unpainted.
    canvas_->fillRect(Rect, color_);
    DrawPushButton(this, *canvas_, Rect, Pressed);
    DrawArrow(*canvas_, QPoint(Rect.left() + (Rect.width() + 1) / 2, Rect.top() + (Rect.height() + 1) / 2), 2, false,
              Qt::black);
}

void TGenericGrid::DrawEllipsisButton(const QRect& Rect, bool Pressed) {
    canvas_->fillRect(Rect, color_);
    DrawPushButton(this, *canvas_, Rect, Pressed);
    const int press = Pressed ? 1 : 0;
    // Three dots of 2 by 2 pixels, 4 apart, moved one pixel right and down while pressed. In a
    // button 17 wide and 20 high at the origin they start at x 3, 7 and 11 and at y 14.
    const int x = Rect.left() + Rect.width() / 2 + press - 1;
    const int y = Rect.top() + Rect.height() + press - 6;
    for (int dx : {-4, 0, 4}) canvas_->fillRect(QRect(x + dx, y, 2, 2), Qt::black);
}

void TGenericGrid::DrawSpinButton(const QRect& Rect, TEditButtonState State) {
    canvas_->fillRect(Rect, color_);
    // An odd height gives the extra pixel to the upper half: 21 splits into 11 and 10.
    const int mid = Rect.top() + (Rect.height() + 1) / 2;
    const QRect upper = EdgeRect(Rect.left(), Rect.top(), Rect.left() + Rect.width(), mid);
    const QRect lower = EdgeRect(Rect.left(), mid, Rect.left() + Rect.width(), Rect.top() + Rect.height());
    DrawPushButton(this, *canvas_, upper, State == TEditButtonState::ebsTopDown);
    DrawArrow(*canvas_, QPoint(upper.left() + upper.width() / 2, upper.top() + upper.height() / 3 + 1), 2, true,
              Qt::black);
    DrawPushButton(this, *canvas_, lower, State == TEditButtonState::ebsBottomDown);
    DrawArrow(*canvas_, QPoint(lower.left() + lower.width() / 2, lower.top() + lower.height() / 2), 2, false,
              Qt::black);
}

// --- Sizing and moving feedback

void TGenericGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo) {
    platform::TXorLine line;
    line.width = 1;
    line.style = Qt::DotLine;
    if (FGridState == TGridState::gsRowSizing)
        line.line = QLine(0, FSizingPos, DrawInfo.Horz.GridBoundary, FSizingPos);
    else if (FGridState == TGridState::gsColSizing)
        line.line = QLine(FSizingPos, 0, FSizingPos, DrawInfo.Vert.GridBoundary);
    else
        return;
    // The line depends on FGridState, FSizingPos and the grid boundaries alone, so a second call
    // before any of them changes toggles the same line.
    overlay_->Toggle(line);
}

const std::vector<platform::TXorLine>& TGenericGrid::FeedbackLines() const { return overlay_->Lines(); }

void TGenericGrid::DrawMove() {
    platform::TXorLine line;
    line.width = 5;
    line.style = Qt::DotLine;
    const QSize client = viewport()->size();
    if (FGridState == TGridState::gsRowMoving) {
        // Index 0 is sure to be in view only when it is fixed; otherwise the first visible column
        // stands in for it, since just the row's vertical position is needed.
        const QRect r = model_->RawCellRect({FixedCols() > 0 ? 0 : LeftCol(), FMovePos});
        // The line shows where the row would land. Moving row 2 to 5 puts it below row 5, moving 5
        // to 2 puts it above row 2. Columns work the same way with right and left.
        const int y = FMoveIndex < FMovePos ? r.top() + r.height() : r.top();
        line.line = QLine(0, y, client.width(), y);
    } else if (FGridState == TGridState::gsColMoving) {
        const QRect r = model_->RawCellRect({FMovePos, FixedRows() > 0 ? 0 : TopRow()});
        const int x = FMoveIndex < FMovePos ? r.left() + r.width() : r.left();
        line.line = QLine(x, 0, x, client.height());
    } else {
        return;
    }
    overlay_->Toggle(line);
}

// --- Drawing helpers

void DrawGridCellImage(QPainter& Canvas, const QRect& Rect, const platform::TImageList* Images, int ImageIndex) {
    if (!Images) return;
    // Centered vertically: an image 16 high in a cell of 20 starts 2 pixels down.
    Images->Draw(Canvas, Rect.left() + 2, Rect.top() + (Rect.height() - Images->Height()) / 2, ImageIndex, true);
}

void DrawGridCellText(QPainter& Canvas, const QRect& Rect, const QString& Text, int Alignment) {
    QRect r = Rect;
    // DT_NOPREFIX keeps an ampersand in the text as a visible character.
    unsigned flags = platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_END_ELLIPSIS | platform::DT_NOPREFIX;
    if (Alignment == 0) {
        r.setLeft(r.left() + 2);
    } else if (Alignment == 1) {
        r.setRight(r.right() - 2);
        flags |= platform::DT_RIGHT;
    } else {
        flags |= platform::DT_CENTER;
    }
    // Applies to each alignment, so right-aligned text ends 4 pixels inside the cell, while
    // left-aligned text starts 2 pixels in.
    r.setRight(r.right() - 2);
    platform::DrawText(Canvas, Text, r, flags);
}

void DrawGridCellItem(QPainter& Canvas, const QRect& Rect, const platform::TImageList* Images, int ImageIndex,
                      const QString& Text) {
    DrawGridCellImage(Canvas, Rect, Images, ImageIndex);
    QRect r = Rect;
    // DrawGridCellText adds 2 more pixels. With images 16 wide the text starts 20 pixels into the
    // cell, without an image list at 4.
    r.setLeft(Rect.left() + (Images ? Images->Width() : 0) + 2);
    DrawGridCellText(Canvas, r, Text, 0);
}

int CalculateDefaultGridRowHeight(const QFont& Font, int MinHeight) {
    static const int height = std::max(QFontMetrics(Font).height(), MinHeight) + 4;
    return height;
}

// All four edges belong to the rectangle, so equal corners describe one cell, and a rectangle with
// Right below Left contains none.
bool PointInGridRect(int32_t Col, int32_t Row, const TGridRect& Rect) {
    return Col >= Rect.Left && Col <= Rect.Right && Row >= Rect.Top && Row <= Rect.Bottom;
}

}  // namespace kiv
