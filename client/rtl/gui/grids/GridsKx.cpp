/*
 * Turns Qt events into operations on a grid model and paints the visible cells, lines, buttons and
 * focus marks from the layout the model computes. The model calls back through a link object, so
 * overridable widget operations take part in its decisions. Keys and clicks commit the in-place
 * editor before the current cell moves, and a refused commit stops the move by exception. A mouse
 * press sets a gesture state which mouse moves and timer ticks then act on, until the release
 * applies the result and returns it to normal. FInplaceCol and FInplaceRow name the cell that owns
 * the editor's text, which can differ from the current cell.
 */
#include "rtl/gui/grids/GridsKx.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "platform/ui/XorLines.h"
#include "rtl/gui/grids/GridInput.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/grids/PickLists.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// Bound on the fixed rows when headers are united; paintEvent asserts it before it sizes
// headerDrawn_.
constexpr int kMaxHeaderRows = 32;
const QColor kDataLineColor(0xC0, 0xC0, 0xC0);
// Used when the cell background is itself 0xC0 grey, on which lines of the normal colour would not
// show.
const QColor kDataLineColorOnSilver(0x80, 0x80, 0x80);
const QColor kBorderColor(127, 157, 185);

}  // namespace

// The model's hooks answered by the widget's overridable operations and its window.
class TGenericGrid::TLink final : public TGridModel {
public:
    // The link is the model itself, made while the grid's own members are still being constructed,
    // so it only stores the reference here and must not use the grid yet.
    explicit TLink(TGenericGrid& g) : grid(g) {}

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
        if (!r.isEmpty()) grid.viewport()->scroll(dx, dy, r);
    }
    // Bar 0 is horizontal, any other is vertical. Changing the range can clamp the bar's value and
    // so call scrollContentsBy at once; the raised counter tells it that the change came from the
    // model.
    void ApplyScrollRange(int32_t bar, int32_t maximum, int32_t page) override {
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
    setViewportMargins(1, 1, 1, 1);
    // Qt no longer erases the viewport before painting, so paintEvent has to cover all of it:
    // cells, the lines between them and the empty area beyond. A gap would keep old pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    color_ = palette().color(QPalette::Base);
    fixedColor_ = palette().color(QPalette::Button);
    FButtonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    overlay_ = new platform::TXorLineOverlay(viewport());
    // The signal arrives after Qt has moved the slider position but before the value follows,
    // which lets OnScrollAction put its own position in place.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(0, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(1, a); });
    gestureTimer_ = new QTimer(this);
    // Sets the pace of scrolling while a gesture is held outside the cells: about 16 ticks a
    // second, with at most one cell per direction on each.
    gestureTimer_->setInterval(60);
    connect(gestureTimer_, &QTimer::timeout, this, [this] { GestureTimerTick(); });
    // Moves must arrive without a pressed button too, or the cursor could not change over a sizing
    // line.
    viewport()->setMouseTracking(true);
    // The extra 2 pixels are the frame, one on each side: 5 columns of 64 pixels ask for a width
    // of 322.
    resize(model_->ColCount() * model_->DefaultColWidth() + 2, model_->RowCount() * model_->DefaultRowHeight() + 2);
    // Hooks that the model calls from here reach this class's own versions, since no derived part
    // exists yet while this constructor runs.
    model_->Initialize(true);
}

TGenericGrid::~TGenericGrid() {
    // The editor must not call back into a grid that is being destroyed.
    if (FInplaceEdit) FInplaceEdit->SetGrid(nullptr);
    // The viewport is the editor's parent; deleting the editor here also removes it from the
    // parent's children, so Qt does not delete it a second time.
    delete FInplaceEdit;
}

void TGenericGrid::SetOptions(TGridOptions v) {
    // The flag is read from the model before and after storing, so the editor opens or closes only
    // when it really changed; setting some other option leaves the editor as it was.
    const bool wasAlways = model_->Has(goAlwaysShowEditor);
    if (!model_->StoreOptions(v)) return;
    const bool always = model_->Has(goAlwaysShowEditor);
    if (always && !wasAlways)
        SetEditorMode(true);
    else if (!always && wasAlways)
        SetEditorMode(false);
    InvalidateGrid();
}

// --- Properties

void TGenericGrid::SetHideSelection(bool v) {
    if (v == fHideSelection) return;
    fHideSelection = v;
    InvalidateGrid();
}

void TGenericGrid::SetOnDrawBottom(TDrawBottomEvent handler) {
    FOnDrawBottom = std::move(handler);
    // The model asks HasBottomBand, which depends on this handler, so setting or clearing it calls
    // for a new scroll range.
    model_->UpdateScrollRange();
}

void TGenericGrid::SetDefaultDrawing(bool v) {
    FDefaultDrawing = v;
    InvalidateGrid();
}

void TGenericGrid::SetScrollBars(TGridModel::TScrollStyle v) {
    model_->scrollBars = v;
    using S = TGridModel::TScrollStyle;
    setHorizontalScrollBarPolicy(v == S::ssHorizontal || v == S::ssBoth ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v == S::ssVertical || v == S::ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    model_->UpdateScrollRange();
}

void TGenericGrid::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    // The margin leaves room for the frame that event() paints; without it the viewport would
    // cover the line.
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

// Moves without committing an open editor; where typed text may be pending, FocusCellCommitted is
// the way in. AClick only decides about the signal, which is emitted whatever the model did with
// the move.
void TGenericGrid::FocusCell(int32_t ACol, int32_t ARow, bool AClick, bool AMoveAnchor) {
    model_->MoveCurrent(ACol, ARow, true, AMoveAnchor);
    if (AClick) emit Click();
}

// The focus is on the grid or inside it (its editor).
bool TGenericGrid::IsActiveControl() const {
    const QWidget* f = QApplication::focusWidget();
    return hasFocus() || (f && (f == this || isAncestorOf(f)));
}

// Working a scroll bar also takes the focus, as a click on a cell does. scrollContentsBy goes to
// the model directly and so leaves the focus alone.
void TGenericGrid::ModifyScrollBar(int32_t ScrollBar, int32_t ScrollCode, int32_t Pos) {
    if (isVisible() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
    model_->ModifyScrollBar(ScrollBar, ScrollCode, Pos, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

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
    const int pos =
        bar == 0 ? (model_->ColCount() == 1 ? model_->ColOffset() : LeftCol() - FixedCols()) : TopRow() - FixedRows();
    // Bar positions count scrollable cells, so the fixed ones are taken off: with 1 fixed row and
    // TopRow 8 the slider goes to 7. A grid with a single column scrolls sideways by pixels and
    // uses ColOffset instead.
    b->setSliderPosition(pos);
}

void TGenericGrid::scrollContentsBy(int, int) {
    // The model made this change itself through ApplyScrollRange or ApplyScrollPos; following it
    // would feed the model its own position.
    if (settingScrollPos_ != 0) return;
    // A scroll bar moved without an action (the wheel over it, a program): follow it.
    const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
    // Each bar is compared with where the grid stands, so a vertical move does not also send the
    // model a horizontal one.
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
// The coordinates come by reference, so an override can change them; the base version leaves them
// as they are.
bool TGenericGrid::IsCustomUniteSelect(int32_t& ACol, int32_t& ARow) { return IsCustomUnite(ACol, ARow); }
int32_t TGenericGrid::GetHomeCol() { return FixedCols(); }
bool TGenericGrid::IsCellSelected(int32_t ACol, int32_t ARow, const TGridRect& S) {
    return PointInGridRect(ACol, ARow, S);
}
bool TGenericGrid::IsFirstColumnAutoSizable() { return true; }
void TGenericGrid::GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info) {
    // The qualified call is essential here and in the other getters written this way. An
    // unqualified one would land in TLink, which forwards to this method again without end.
    model_->TGridModel::GetCellInfo(ACol, ARow, Info);
}
bool TGenericGrid::GetTabStops(int32_t) { return false; }
int32_t TGenericGrid::GetColWidths(int32_t Index) { return model_->TGridModel::GetColWidths(Index); }
int32_t TGenericGrid::GetRowHeights(int32_t Index) { return model_->TGridModel::GetRowHeights(Index); }
void TGenericGrid::SetColWidths(int32_t Index, int32_t Value) { model_->SetColWidths(Index, Value); }
void TGenericGrid::SetRowHeights(int32_t Index, int32_t Value) { model_->SetRowHeights(Index, Value); }
void TGenericGrid::ResizeCol(int32_t, int32_t, int32_t) { InvalidateGrid(); }
void TGenericGrid::ResizeRow(int32_t, int32_t, int32_t) { InvalidateGrid(); }
// Tells whether the text may be edited, not whether an editor may appear: with
// FEnableSubCellTextSelection, UpdateEdit shows a read-only editor even when this is false.
bool TGenericGrid::CanEditShow() { return (Options() & goEditing) && !(Options() & goRowSelect); }
bool TGenericGrid::SelectCell(int32_t, int32_t) { return true; }
void TGenericGrid::SelectedCell() {}
void TGenericGrid::InvalidateRowAt(int32_t) {}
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
void TGenericGrid::TopLeftChanged() {
    // The editor is a child widget at a fixed place, so it has to be moved when its cell scrolls.
    if (FEditorMode && FInplaceEdit) FInplaceEdit->UpdateLoc(InplaceEditorRect(Col(), Row()));
}
void TGenericGrid::ColWidthsChanged() {
    // Range first, then the editor, whose rectangle comes from the new widths. UpdateEdit without
    // force keeps the text being typed as long as the cell is the same.
    model_->UpdateScrollRange();
    UpdateEdit(false);
}
void TGenericGrid::RowHeightsChanged() {
    model_->UpdateScrollRange();
    UpdateEdit(false);
}

// --- Persistence

void TGenericGrid::WriteExtentProperties(TTaggedWriter& Writer, const TGenericGrid* Ancestor) const {
    if (!FSaveCellExtents) return;
    // The size getters are overridable and not const, so const is cast away just to read the sizes
    // in effect.
    auto& self = const_cast<TGenericGrid&>(*this);
    // Columns and rows are judged separately. Without an ancestor, sizes count as different once
    // the model has stored any; with one, a different count or a single different size is enough.
    auto differs = [&](bool cols) {
        if (!Ancestor) return cols ? model_->ColWidths().Stored() : model_->RowHeights().Stored();
        auto& anc = const_cast<TGenericGrid&>(*Ancestor);
        const int32_t n = cols ? ColCount() : RowCount();
        if (n != (cols ? Ancestor->ColCount() : Ancestor->RowCount())) return true;
        for (int32_t i = 0; i < n; ++i)
            if ((cols ? self.GetColWidths(i) : self.GetRowHeights(i)) !=
                (cols ? anc.GetColWidths(i) : anc.GetRowHeights(i)))
                return true;
        return false;
    };
    // Writes the whole array even if one size differs, because the values carry no index and
    // ReadExtentProperties assigns them by position.
    auto write = [&](uint8_t tag, bool cols) {
        const int32_t n = cols ? ColCount() : RowCount();
        std::vector<int32_t> values(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = cols ? self.GetColWidths(i) : self.GetRowHeights(i);
        Writer.PutIntArray(tag, values);
    };
    if (differs(true)) write(TagGridColWidths, true);
    if (differs(false)) write(TagGridRowHeights, false);
}

void TGenericGrid::ReadExtentProperties(TTaggedReader& Reader) {
    // A zero tag ends the loop, and tags other than the two size arrays are passed over.
    while (const TBinTag tag = Reader.NextTag()) {
        if (tag != TagGridColWidths && tag != TagGridRowHeights) continue;
        const std::vector<int32_t> values = Reader.GetIntArray();
        const bool cols = tag == TagGridColWidths;
        // The shorter side wins: 5 stored widths in a grid of 3 columns set columns 0 to 2, while
        // 2 widths leave column 2 unchanged.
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
    // Only paint events of the outer widget end here. QAbstractScrollArea delivers the viewport's
    // paint events to paintEvent, which draws the cells.
    if (e->type() == QEvent::Paint) {
        // The one-pixel frame round the client area.
        QPainter p(this);
        if (FBorderStyle == TBorderStyle::bsSingle) {
            p.setPen(kBorderColor);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return true;
    }
    if (e->type() == WheelUnderMouseEvent) return WheelUnderMouse(static_cast<TWheelUnderMouseEvent*>(e));
    return QAbstractScrollArea::event(e);
}

void TGenericGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A lone column fills the viewport: a viewport 300 pixels wide makes column 0 300 wide. This
    // comes before the scroll range, which has to reckon with the new width.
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
    InvalidateGrid();
    // A closing popup hands the focus back without the user having left the grid, so the editor is
    // left alone.
    if (!FInplaceEdit || e->reason() == Qt::PopupFocusReason || focusFromEditor_) return;
    // Focus handed back by the own editor must not reload it.
    if (!FInplaceEdit->isVisible()) Guarded([this] { UpdateEdit(false); });
}

void TGenericGrid::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    InvalidateGrid();
    // A popup takes the focus only for a while; the editor and its text stay open behind it.
    if (e->reason() == Qt::PopupFocusReason) return;
    QWidget* to = QApplication::focusWidget();
    // Focus passing to the editor stays inside the grid. Going on would commit and hide the editor
    // at the moment it is entered.
    if (FInplaceEdit && to == FInplaceEdit) return;
    // HideEdit commits the text, and if that is refused its exception skips DoExit. DoExit then
    // ends the editing mode, except with goAlwaysShowEditor.
    Guarded([this] {
        HideEdit();
        DoExit();
    });
}

// --- Painting

QColor BlendColors(const QColor& C1, const QColor& C2) {
    // Averages each channel, rounding down: 255 and 0 give 127. Alpha takes no part, and the
    // result is opaque.
    return QColor((C1.red() + C2.red()) >> 1, (C1.green() + C2.green()) >> 1, (C1.blue() + C2.blue()) >> 1);
}

QColor TGenericGrid::CalcRowHighlightColor(const QColor& BackgroundColor, TGridDrawState DrawState) const {
    // The highlight is mixed only into the plain grid background. A cell area painted in another
    // colour keeps it, as do fixed cells and a grid without the focus.
    if (BackgroundColor == color_ && (DrawState & gdCurrentRow) && !(DrawState & gdFixed) && IsActiveControl())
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
    // The shared painter pointer is valid only during this event. The guard is declared after p
    // and so destroyed before it, which clears the pointer on any exit, exceptions included; the
    // drawing helpers that test it then do nothing.
    canvas_ = &p;
    struct TEndPaint {
        TGenericGrid& g;
        ~TEndPaint() { g.canvas_ = nullptr; }
    } endPaint{*this};

    const TDrawCellStyles styles = DrawCellStyle();
    // One flag per column, cleared by DrawCells at the start of each row, so that a cell united
    // across columns is painted once in that row.
    if (styles & dcsCustomUnitedRow) unitedRowDrawn_.assign(static_cast<size_t>(ColCount()), 0);
    if (styles & dcsCustomUnitedHeader) {
        KIV_ASSERT_MSG(FixedRows() <= kMaxHeaderRows, "GridsKx: more than 32 header rows with united headers");
        // These flags last for the whole event, since a united header can span several rows and
        // run from the fixed columns into the scrolled ones, which separate DrawCells calls paint.
        headerDrawn_.assign(static_cast<size_t>(FixedRows()), std::vector<uint8_t>(static_cast<size_t>(ColCount()), 0));
    }
    TGridDrawInfo info;
    model_->CalcDrawInfo(info);
    const TGridAxisDrawInfo& h = info.Horz;
    const TGridAxisDrawInfo& v = info.Vert;

    // Lines come before cells, so that a united cell can cover the lines inside its block.
    if (h.EffectiveLineWidth != 0 || v.EffectiveLineWidth != 0) PaintLines(p, info);

    const int32_t colOffset = model_->ColOffset();
    const bool fixedSelectable = h.SelectableBoundary != h.FixedBoundary;
    // The areas follow in order: fixed corner, fixed rows, fixed columns, data. Scrolled areas
    // begin at LeftCol or TopRow, and colOffset shifts them left by pixels: a boundary of 0 and an
    // offset of 15 start the first cell at -15.
    DrawCells(p, info, 0, 0, 0, 0, h.FixedBoundary, v.FixedBoundary, fixedColor_, gdFixed, region);
    DrawCells(p, info, LeftCol(), 0, h.FixedBoundary - colOffset, 0, h.GridBoundary, v.FixedBoundary, fixedColor_,
              gdFixed, region);
    if (!fixedSelectable) {
        DrawCells(p, info, 0, TopRow(), 0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary, fixedColor_, gdFixed,
                  region);
    } else {
        // Here the fixed columns split in two. Those before SelectableBoundary keep the fixed
        // look, while the rest are drawn like data, with color_ and without gdFixed.
        DrawCells(p, info, 0, TopRow(), 0, v.FixedBoundary, h.SelectableBoundary, v.GridBoundary, fixedColor_, gdFixed,
                  region);
        DrawCells(p, info, h.FirstSelectableCell, TopRow(), h.SelectableBoundary, v.FixedBoundary, h.FixedBoundary,
                  v.GridBoundary, color_, 0, region);
    }
    DrawCells(p, info, LeftCol(), TopRow(), h.FixedBoundary - colOffset, v.FixedBoundary, h.GridBoundary,
              v.GridBoundary, color_, 0, region);

    // With goRowSelect one focus frame surrounds the row, and DrawCells draws none. It comes after
    // the cells because it crosses several areas, whose painting would cover it.
    if ((Options() & goRowSelect) && FDefaultDrawing && hasFocus()) {
        const QRect r = model_->RawBoxRect(Selection().TopLeft(), Selection().BottomRight());
        if (!r.isEmpty()) {
            TGridDrawInfo full;
            model_->CalcDrawInfoXY(full, width(), height());
            DrawCellFocusRect(EdgeRect(r.left(), r.top(), full.Horz.GridBoundary, r.top() + GetRowHeights(Row())));
        }
    }
    FillEmptyArea(info);
    // The band follows FillEmptyArea, which would otherwise wipe it. It is one default row high
    // and lies right below the last row: a boundary of 200 and a height of 20 give 200 to 220.
    // Without space below the rows there is no band.
    if (FOnDrawBottom && v.GridBoundary < v.GridExtent) {
        const QRect band = EdgeRect(0, v.GridBoundary, h.GridExtent, v.GridBoundary + DefaultRowHeight());
        if (region.intersects(band)) FOnDrawBottom(p, band);
    }
}

void TGenericGrid::PaintLines(QPainter& p, const TGridDrawInfo& info) {
    const TGridAxisDrawInfo& h = info.Horz;
    const TGridAxisDrawInfo& v = info.Vert;
    const QColor dataLine = color_ == QColor(0xC0, 0xC0, 0xC0) ? kDataLineColorOnSilver : kDataLineColor;
    const QColor shadow = palette().color(QPalette::Dark);
    DrawAreaLines(p, info, 0, 0, EdgeRect(0, 0, h.FixedBoundary, v.FixedBoundary), true, shadow, fixedColor_);
    DrawAreaLines(p, info, LeftCol(), 0, EdgeRect(h.FixedBoundary, 0, h.GridBoundary, v.FixedBoundary), true, shadow,
                  fixedColor_);
    DrawAreaLines(p, info, 0, TopRow(), EdgeRect(0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary), true, shadow,
                  fixedColor_);
    DrawAreaLines(p, info, LeftCol(), TopRow(),
                  EdgeRect(h.FixedBoundary, v.FixedBoundary, h.GridBoundary, v.GridBoundary), false, dataLine, color_);
    // Selectable fixed cells are lined like the data area and set off from it by a black line.
    const bool colsSelectable = h.SelectableBoundary != h.FixedBoundary;
    const bool rowsSelectable = v.SelectableBoundary != v.FixedBoundary;
    const int32_t lw = GridLineWidth();
    if (colsSelectable) {
        // Drawn over the fixed lines laid down before. The area stops two line widths short of the
        // boundary: with boundary 100 and width 1 it ends at 98, and the black line takes 99 to
        // 100.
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

// Fills the line gaps of one area. Lines that are switched off are still painted, in the
// background colour, because the gaps belong to no cell and the viewport is not erased.
void TGenericGrid::DrawAreaLines(QPainter& p, const TGridDrawInfo& info, int32_t col, int32_t row, const QRect& bounds,
                                 bool fixedOptions, const QColor& on, const QColor& off) {
    const TGridOptions opts = Options();
    const bool vertOn = opts & (fixedOptions ? goFixedVertLine : goVertLine);
    const bool horzOn = opts & (fixedOptions ? goFixedHorzLine : goHorzLine);
    const int32_t left = bounds.left(), top = bounds.top();
    // QRect::right() and bottom() name the last pixel inside, so the outer edges are worked out
    // from the sizes.
    const int32_t right = left + bounds.width(), bottom = top + bounds.height();
    // Strokes as filled bands, one GridLineWidth wide, centred where the line falls.
    auto strokes = [&](const TGridAxisDrawInfo& axis, int32_t first, int32_t nearB, int32_t farB, bool vertical) {
        std::vector<QRect> out;
        const int32_t w = axis.EffectiveLineWidth;
        if (w == 0) return out;
        int32_t cell = first;
        // Puts each stroke straight after its cell, in the same steps as DrawCells: with 10 pixel
        // cells and 1 pixel lines from 0, strokes lie at 10 and 21, and cells cover 0 to 9 and 11
        // to 20.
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
    // What is drawn last owns the crossings. Visible horizontal lines go over the vertical ones,
    // so that switched-off vertical lines cut no gaps in them; hidden horizontal lines go
    // underneath for the same reason.
    if (horzOn) {
        draw(vertical, vertOn ? on : off);
        draw(horizontal, on);
    } else {
        draw(horizontal, off);
        draw(vertical, vertOn ? on : off);
    }
}

// Paints one area, starting with cell (ACol, ARow) at (StartX, StartY) and ending at the stop
// edges or the last cell. For each cell it works out the state, sets aside an edit button,
// replaces a united cell by its whole block, fills the background and then calls DrawCell.
void TGenericGrid::DrawCells(QPainter& p, const TGridDrawInfo& info, int32_t ACol, int32_t ARow, int32_t StartX,
                             int32_t StartY, int32_t StopX, int32_t StopY, const QColor& AreaColor,
                             TGridDrawState IncludeDrawState, const QRegion& region) {
    const int32_t lwX = info.Horz.EffectiveLineWidth, lwY = info.Vert.EffectiveLineWidth;
    const TDrawCellStyles styles = DrawCellStyle();
    const int32_t colCount = ColCount(), rowCount = RowCount(), fixedRows = FixedRows(), fixedCols = FixedCols();
    const TGridRect selection = Selection();
    const bool focused = IsActiveControl();
    // This asks for the focus of the grid itself, unlike focused above, so a selection set to hide
    // also disappears while the editor has the focus.
    const bool showSelection = !fHideSelection || hasFocus();
    const TGridOptions opts = Options();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QColor text = palette().color(QPalette::Text);
    bool clipped = false;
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
        if (styles & dcsCustomUnitedRow) std::fill(unitedRowDrawn_.begin(), unitedRowDrawn_.end(), 0);
        int32_t curX = StartX;
        for (int32_t col = ACol; curX < StopX && col < colCount; ++col) {
            const int32_t colWidth = GetColWidths(col);
            QRect where = EdgeRect(curX, curY, curX + colWidth, curY + rowHeight);
            const int32_t nextX = curX + colWidth + lwX;
            // Cells outside the region are stepped over, but their width still counts for the
            // position of those after them.
            if (!region.intersects(where)) {
                curX = nextX;
                continue;
            }
            TGridDrawState state = IncludeDrawState;
            const bool united = (styles & dcsCustomUnitedRow) && IsCustomUnite(col, row);
            QRect button;
            TEditStyle editStyle = TEditStyle::esSimple;
            // In a united row each cell counts as focused, whatever the current column, because
            // the block may be reached through a cell other than the current one.
            if (focused && row == Row() && (col == Col() || united)) {
                state |= gdFocused;
                editStyle = GetEditStyle(col, row);
                if (editStyle != TEditStyle::esSimple) {
                    // The button never gets wider than its column: a button width of 17 leaves 83
                    // pixels of a 100 pixel column to the text, and a 10 pixel column is all
                    // button.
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
                // A negative Right or Down marks a cell inside a block and leads back to its first
                // cell: Right -2 in column 5 means column 3. The second GetCellInfo then gives the
                // size of the block as seen from there.
                if (block.Right < 0 || block.Down < 0) {
                    drawCol = col + block.Right;
                    drawRow = row + block.Down;
                    GetCellInfo(drawCol, drawRow, block);
                }
                int32_t top = curY;
                // Goes back from the current cell to the block's start, which may be scrolled out
                // of sight, and then forward over its full size. Each cell adds the line after it
                // and the last line is taken off again: two 20 pixel rows with 1 pixel lines give
                // 41.
                for (int32_t r = drawRow; r < row; ++r) top -= GetRowHeights(r) + lwY;
                int32_t bottom = top;
                for (int32_t r = drawRow; r <= drawRow + block.Down; ++r) bottom += GetRowHeights(r) + lwY;
                bottom -= lwY;
                int32_t left = curX;
                for (int32_t c = drawCol; c < col; ++c) {
                    // A block that starts in the fixed columns and continues into the data leaves
                    // out columns that are scrolled away: with 1 fixed column and LeftCol 4,
                    // columns 1 to 3 add no width.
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
                // A block that begins left of this area would paint over its neighbour, so drawing
                // is limited to the area from here on. One save is enough for the call, and the
                // guard above undoes it.
                if (drawCol < ACol && !clipped) {
                    p.save();
                    p.setClipRect(EdgeRect(StartX, StartY, StopX, StopY), Qt::IntersectClip);
                    clipped = true;
                }
            }
            // Judged by the block's first cell, so that the whole block has one look.
            if (IsCellSelected(drawCol, drawRow, selection)) state |= gdSelected;
            if (drawRow == Row()) state |= gdCurrentRow;

            // The first visible cell of a block paints all of it and sets the flag; the others
            // find the flag set and only advance the position.
            bool draw = true;
            if (header) {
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
                    // Font, brush and pen are set anew for each cell, so that what DrawCell does
                    // to them does not carry over to the next.
                    p.setFont(font());
                    // The focused cell keeps the normal background to stand out in a selected
                    // range, unless it is united or the options ask for the highlight there too.
                    const bool selectedLook =
                        showSelection && (state & gdSelected) &&
                        (!(state & gdFocused) || united || (opts & goDrawFocusSelected) || (opts & goRowSelect));
                    if (selectedLook) {
                        p.setBrush(highlight);
                        p.setPen(highlightText);
                    } else {
                        p.setBrush(CalcRowHighlightColor(AreaColor, state));
                        p.setPen(text);
                    }
                    p.fillRect(where, p.brush());
                }
                DrawCell(drawCol, drawRow, where, state);
                if (fixedRows > 0 && drawRow < fixedRows && drawCol >= fixedCols && CanCollapse(drawCol, drawRow))
                    DrawCollapseButton(p, where, GetCollapsed(drawCol));
                // Painted again because the rectangle of a united cell spans the whole block, and
                // its fill went over the button.
                if (!button.isNull()) DrawEditButton(button, editStyle, FEditButtonState);
                // There is no cell frame where something else marks the place: an editor that is
                // always open, the row frame of paintEvent, or a united cell.
                if (FDefaultDrawing && (state & gdFocused) && !((opts & goEditing) && (opts & goAlwaysShowEditor)) &&
                    !(opts & goRowSelect) && !united)
                    DrawCellFocusRect(where);
            }
            curX = nextX;
        }
        curY += rowHeight + lwY;
    }
}

void TGenericGrid::DrawCollapseButton(QPainter& p, const QRect& where, bool collapsed) {
    const QRect box(where.left(), where.top(), TGridModel::kCollapseButtonSize, TGridModel::kCollapseButtonSize);
    // With default drawing this brush holds the cell's background, so the box blends in. It is
    // kept and put back at the end because the outline needs NoBrush.
    const QBrush brush = p.brush();
    p.fillRect(box, brush);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const int midY = box.top() + box.height() / 2, midX = box.left() + box.width() / 2;
    p.setPen(collapsed ? palette().color(QPalette::Highlight) : QColor(0x80, 0x80, 0x80));
    p.drawLine(box.left() + 2, midY, box.right() - 2, midY);
    // The second stroke turns the minus of an expanded column into the plus of a collapsed one.
    if (collapsed) p.drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    p.setBrush(brush);
}

void TGenericGrid::DrawCellFocusRect(const QRect& ARect) {
    if (!canvas_ || ARect.isEmpty()) return;
    // A dotted frame that inverts what lies under it.
    QPolygon dots;
    const int l = ARect.left(), t = ARect.top(), r = ARect.right(), b = ARect.bottom();
    for (int x = l; x <= r; x += 2) dots << QPoint(x, t) << QPoint(x, b);
    // Starts 2 below the top and stops before the bottom, since the loop above has set the corners
    // already; a dot drawn twice would invert back to what was there.
    for (int y = t + 2; y < b; y += 2) dots << QPoint(l, y) << QPoint(r, y);
    canvas_->save();
    // A paint engine without raster operations gets plain white dots.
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
    // The two strips do not overlap: the first lies right of the last column down to the end of
    // the rows, the second takes the full width below them.
    canvas_->fillRect(EdgeRect(h.GridBoundary, 0, h.GridExtent, v.GridBoundary), color_);
    canvas_->fillRect(EdgeRect(0, v.GridBoundary, h.GridExtent, v.GridExtent), color_);
}

// --- Cell buttons

void TGenericGrid::DrawEditButton(const QRect& Rect, TEditStyle Style, TEditButtonState State) {
    if (!canvas_) return;
    canvas_->save();
    // Buttons with a single face are pressed in any state but normal. The spin button gets the
    // state itself, to tell which half is down.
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
    opt.state = QStyle::State_Enabled | (pushed ? QStyle::State_Sunken : QStyle::State_Raised);
    w->style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, w);
}

}  // namespace

// Builds the triangle from Size + 1 rows, each one pixel high. Size 2 pointing down at a centre y
// of 10 gives 5 pixels at 10, 3 at 11 and 1 at 12; pointing up it gives 1 at 9, 3 at 10 and 5 at
// 11.
void DrawArrow(QPainter& Canvas, QPoint Center, int Size, bool Up, const QColor& Color) {
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(Color);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const int dir = Up ? -1 : 1;
    const int tipY = Center.y() + dir * Size / 2 + (Up ? 0 : 1);
    for (int i = 0; i <= Size; ++i) {
        const int y = tipY - dir * i;
        Canvas.drawRect(QRect(Center.x() - i, y, 2 * i + 1, 1));
    }
    Canvas.restore();
}

void TGenericGrid::DrawDropDownButton(const QRect& Rect, bool Pressed) {
    // The cell colour goes under the bevel, so that pixels the style leaves out do not show old
    // content.
    canvas_->fillRect(Rect, color_);
    DrawPushButton(this, *canvas_, Rect, Pressed);
    DrawArrow(*canvas_, QPoint(Rect.left() + (Rect.width() + 1) / 2, Rect.top() + (Rect.height() + 1) / 2), 2, false,
              Qt::black);
}

void TGenericGrid::DrawEllipsisButton(const QRect& Rect, bool Pressed) {
    canvas_->fillRect(Rect, color_);
    DrawPushButton(this, *canvas_, Rect, Pressed);
    // Pressing moves the dots one pixel right and down. In a 16 by 20 button at 0, 0 they start at
    // x 3, 7 and 11 and y 14, and when pressed at 4, 8 and 12 and y 15.
    const int press = Pressed ? 1 : 0;
    const int x = Rect.left() + Rect.width() / 2 + press - 1;
    const int y = Rect.top() + Rect.height() + press - 6;
    for (int dx : {-4, 0, 4}) canvas_->fillRect(QRect(x + dx, y, 2, 2), Qt::black);
}

void TGenericGrid::DrawSpinButton(const QRect& Rect, TEditButtonState State) {
    canvas_->fillRect(Rect, color_);
    // An odd height gives its extra row to the upper half: 21 splits into 11 and 10.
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
    // Calls come in pairs: one shows the line and the next, with the same FSizingPos, removes it.
    // So the position may change only after the old line has been toggled off.
    overlay_->Toggle(line);
}

const std::vector<platform::TXorLine>& TGenericGrid::FeedbackLines() const { return overlay_->Lines(); }

// Marks where the dragged row or column would land: beyond the target when moving forward, before
// it when moving back. Row 2 dragged to row 5 shows the line below row 5; dragged to row 1, above
// row 1. It toggles like the sizing line, so call it once before FMovePos changes and once after.
void TGenericGrid::DrawMove() {
    platform::TXorLine line;
    line.width = 5;
    line.style = Qt::DotLine;
    const QSize client = viewport()->size();
    if (FGridState == TGridState::gsRowMoving) {
        const QRect r = model_->RawCellRect({FixedCols() > 0 ? 0 : LeftCol(), FMovePos});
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
    Images->Draw(Canvas, Rect.left() + 2, Rect.top() + (Rect.height() - Images->Height()) / 2, ImageIndex, true);
}

void DrawGridCellText(QPainter& Canvas, const QRect& Rect, const QString& Text, int Alignment) {
    QRect r = Rect;
    unsigned flags = platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_END_ELLIPSIS | platform::DT_NOPREFIX;
    // 0 aligns left, 1 right, anything else centres. The common right margin comes on top of the
    // one taken here, so right-aligned text ends 4 pixels before the edge.
    if (Alignment == 0) {
        r.setLeft(r.left() + 2);
    } else if (Alignment == 1) {
        r.setRight(r.right() - 2);
        flags |= platform::DT_RIGHT;
    } else {
        flags |= platform::DT_CENTER;
    }
    r.setRight(r.right() - 2);
    platform::DrawText(Canvas, Text, r, flags);
}

void DrawGridCellItem(QPainter& Canvas, const QRect& Rect, const platform::TImageList* Images, int ImageIndex,
                      const QString& Text) {
    DrawGridCellImage(Canvas, Rect, Images, ImageIndex);
    QRect r = Rect;
    // DrawGridCellText adds 2 more pixels on the left: with a 16 pixel image, drawn from 2 to 18,
    // the text begins at 20.
    r.setLeft(Rect.left() + (Images ? Images->Width() : 0) + 2);
    DrawGridCellText(Canvas, r, Text, 0);
}

int CalculateDefaultGridRowHeight(const QFont& Font, int MinHeight) {
    static const int height = std::max(QFontMetrics(Font).height(), MinHeight) + 4;
    return height;
}

// All four edges belong to the rectangle, so a single cell has equal edges, and a rectangle with
// swapped edges contains nothing.
bool PointInGridRect(int32_t Col, int32_t Row, const TGridRect& Rect) {
    return Col >= Rect.Left && Col <= Rect.Right && Row >= Rect.Top && Row <= Rect.Bottom;
}

}  // namespace kiv

namespace kiv {

using namespace platform;

// --- Editing

TInplaceEdit* TGenericGrid::CreateEditor() { return new TInplaceEdit(viewport()); }
bool TGenericGrid::CanEditAcceptKey(QChar) { return true; }
bool TGenericGrid::CanGridAcceptKey(TVirtualKey, TShiftState) { return true; }
bool TGenericGrid::CanEditModify() { return FCanEditModify; }
QString TGenericGrid::GetEditText(int32_t, int32_t) { return {}; }
void TGenericGrid::SetEditText(int32_t, int32_t, const QString&) {}
QString TGenericGrid::GetEditMask(int32_t, int32_t) { return {}; }
// LoadEditor takes -1 as text that may not be modified; the 0 returned here allows changes.
int32_t TGenericGrid::GetEditLimit() { return 0; }

void TGenericGrid::EditTextChanged(int32_t, int32_t ARow, const QString&) {
    if (!FEditorMode || !FInplaceEdit || !FInplaceEdit->MultiLine()) return;
    // Only a multi-line editor gets here. The row is invalidated before the rectangle is asked
    // for, so that an override which measures the row anew decides where the editor goes.
    FInplaceEdit->Hide();
    InvalidateRowAt(ARow);
    FInplaceEdit->Move(InplaceEditorRect(Col(), Row()));
    viewport()->update();
}

QRect TGenericGrid::InplaceEditorRect(int32_t ACol, int32_t ARow) {
    QRect r = CellRect(ACol, ARow);
    // Keeps the edit button beside the editor uncovered.
    if (GetEditStyle(ACol, ARow) != TEditStyle::esSimple) r.setRight(r.right() - FButtonWidth);
    return r;
}

void TGenericGrid::EditCommitRefused(const std::exception&) { QApplication::beep(); }

void TGenericGrid::SetEditorMode(bool Value) {
    if (!Value) {
        HideEditor();
        return;
    }
    // Opening the editor reduces a selected range to the current cell: the anchor joins it and the
    // model learns of the old range. The cell is scrolled into view before the editor is placed
    // over it.
    const TGridRect old = Selection();
    model_->MoveAnchor(Current());
    model_->SelectionMoved(old);
    model_->MakeCurrentVisible();
    ShowEditor();
}

// This is only a request: UpdateEdit clears FEditorMode again when no editor may be shown, so a
// caller that depends on the editor checks the mode afterwards.
void TGenericGrid::ShowEditor() {
    FEditorMode = true;
    UpdateEdit(false);
}

void TGenericGrid::HideEditor() {
    const bool was = FEditorMode;
    // The mode goes off before the commit, so that an UpdateEdit called while the text is being
    // stored does not open the editor again.
    FEditorMode = false;
    try {
        HideEdit();
    } catch (...) {
        FEditorMode = was;  // the refused text stays in the open editor
        throw;
    }
}

void TGenericGrid::CancelEdit() {
    if (!FInplaceEdit) return;
    // With this flag HideEdit drops the typed text or the picked row instead of storing it.
    FInplaceEdit->canceled = true;
    SetEditorMode(false);
}

void TGenericGrid::InvalidateEditor() {
    // Forgetting the cell makes UpdateEdit see another one and load the text anew. UpdateText
    // stores nothing for column -1, so what was typed is discarded.
    FInplaceCol = FInplaceRow = -1;
    UpdateEdit(false);
}

bool TGenericGrid::ShowEditorChar(QChar Ch) {
    bool accept = true;
    if (OnShowEditorChar) OnShowEditorChar(this, Ch, accept);
    // True means the character is used up. One refused by the handler is swallowed, while false
    // below lets keyPressEvent pass it on to KeyPress.
    if (!accept) return true;
    if (!CanEditShow()) return false;
    // Makes LoadEditor select all the text even under an edit mask, so that the character replaces
    // it. The guard clears the flag however this method ends.
    openedByTyping_ = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{openedByTyping_};
    ShowEditor();
    if (!FEditorMode || !FInplaceEdit) return false;
    // Has to follow ShowEditor, because LoadEditor switches smart arrows off.
    FInplaceEdit->SetSmartArrows(FSmartArrows);
    // The character reaches the editor as a key press of its own, with key and modifiers from the
    // event in progress. Outside such an event only backspace, code 8, gets a real key.
    const int key = charEvent_ ? charEvent_->key() : (Ch.unicode() == 8 ? Qt::Key_Backspace : Qt::Key_unknown);
    const Qt::KeyboardModifiers mods = charEvent_ ? charEvent_->modifiers() : Qt::NoModifier;
    QKeyEvent typed(QEvent::KeyPress, key, mods, QString(Ch));
    QApplication::sendEvent(FInplaceEdit, &typed);
    return true;
}

bool TGenericGrid::InternalCanEditShow() {
    // With goAlwaysShowEditor the focus does not matter; otherwise the grid or its editor must
    // have it.
    return !model_->Empty() && FEditorMode && (Options() & goAlwaysShowEditor || IsActiveControl());
}

void TGenericGrid::LoadEditor() {
    // From here on the text belongs to this cell, and a commit writes to it even if the current
    // cell has moved on.
    FInplaceCol = Col();
    FInplaceRow = Row();
    FInplaceEdit->SetSmartArrows(false);
    FInplaceEdit->UpdateContents();
    if (CanEditShow()) {
        FInplaceEdit->setPalette(palette());
        FCanEditModify = GetEditLimit() != -1;
        if (openedByTyping_ || FInplaceEdit->EditMask().isEmpty())
            FInplaceEdit->selectAll();
        else
            FInplaceEdit->Deselect();
    } else {
        // Text that can only be viewed stands on the window's background colour, or on color_ when
        // there is no window, and changes are refused through FCanEditModify.
        QPalette pal = FInplaceEdit->palette();
        pal.setColor(QPalette::Base, window() ? window()->palette().color(QPalette::Window) : color_);
        FInplaceEdit->setPalette(pal);
        FCanEditModify = false;
    }
}

// Brings the editor in line with the current cell. On the same cell the text stays, unless Force
// is set, and the editor is only placed again; on another cell the old text is committed first. If
// the editor may not be shown, the mode goes off.
void TGenericGrid::UpdateEdit(bool Force) {
    if (InternalCanEditShow()) {
        const bool editable = CanEditShow();
        if (editable || FEnableSubCellTextSelection) {
            if (!FInplaceEdit) {
                FInplaceEdit = CreateEditor();
                FInplaceEdit->SetGrid(this);
                FInplaceEdit->setParent(viewport());
                LoadEditor();
            } else if (FInplaceCol != Col() || FInplaceRow != Row()) {
                // If the old text is refused, the exception skips LoadEditor, and the editor keeps
                // its text and its cell.
                HideEdit();
                LoadEditor();
            } else if (Force) {
                LoadEditor();
            }
            FInplaceEdit->setReadOnly(!editable);
            // Asked again because committing and loading run overridable code, which may have
            // ended the mode.
            if (InternalCanEditShow()) {
                if (OnShowInplaceEditor) OnShowInplaceEditor(this, FInplaceEdit);
                FInplaceEdit->Move(InplaceEditorRect(Col(), Row()));
            }
            return;
        }
    }
    FEditorMode = false;
}

void TGenericGrid::HideEdit() {
    // Storing the text can lead back here, for instance through a change of focus; the flag stops
    // the second commit.
    if (!FInplaceEdit || FUpdatingText) return;
    FUpdatingText = true;
    // A pick list typed into hands over its row instead of the text.
    TPickListViewer* viewer = FInplaceEdit->FAvailData;
    // Detached before the commit, so that code run by it finds no list pending. The handler below
    // attaches it again if the row is refused.
    FInplaceEdit->FAvailData = nullptr;
    try {
        if (!viewer)
            UpdateText();
        else if (!FInplaceEdit->canceled && viewer->ItemIndex >= 0)
            SetDirectoryRec(FInplaceCol, FInplaceRow, viewer);
    } catch (...) {
        FInplaceEdit->FAvailData = viewer;  // the editor stays open as it was
        FUpdatingText = false;
        throw;
    }
    FUpdatingText = false;
    // The repaint needs the cell, so it comes before the cell is forgotten.
    if (FInplaceCol >= 0) InvalidateCell(FInplaceCol, FInplaceRow);
    FInplaceCol = FInplaceRow = -1;
    FInplaceEdit->Hide();
}

void TGenericGrid::SetDirectoryRec(int32_t, int32_t, TPickListViewer*) {}

// Opens the editor on the current cell with a pick list attached and offers it the typed
// character. As long as the list is attached, HideEdit stores the chosen row through
// SetDirectoryRec and not the text. A control character or a null viewer changes nothing.
bool TGenericGrid::AutoCompleteDirectoryField(TPickListViewer* Viewer, QChar Ch, bool DropDown) {
    if (Ch.unicode() < 32 || !Viewer) return false;
    // Text pending for another cell is committed before FInplaceCol and FInplaceRow are
    // overwritten.
    if (FInplaceEdit && FInplaceCol >= 0 && (FInplaceCol != Col() || FInplaceRow != Row())) HideEdit();
    if (!FInplaceEdit) {
        FInplaceEdit = new TInplaceEdit(viewport());
        FInplaceEdit->SetGrid(this);
    }
    TInplaceEdit* edit = FInplaceEdit;
    edit->FSkipKeyEvents = true;
    struct Reset {
        TInplaceEdit* e;
        ~Reset() { e->FSkipKeyEvents = false; }
    } reset{edit};
    edit->FSearchWordPos = 0;
    FInplaceCol = Col();
    FInplaceRow = Row();
    edit->UpdateContents();
    edit->FAvailData = Viewer;
    // -1 stands for no row chosen, and HideEdit then stores nothing.
    Viewer->ItemIndex = -1;
    if (!edit->TakePickListRow(QString(Ch).toUpper())) edit->clear();
    edit->Move(InplaceEditorRect(Col(), Row()));
    FEditorMode = true;
    if (DropDown) DropDownPickList(QChar());
    return false;
}

void TGenericGrid::UpdateText() {
    // Nothing is stored without a cell or after a cancel. Unchanged text is skipped unless
    // alwaysSetEditText is set, but empty text always goes through ClearText, even if the cell was
    // empty before.
    if (FInplaceCol < 0 || !FInplaceEdit || FInplaceEdit->canceled) return;
    const QString text = FInplaceEdit->text();
    if (text.isEmpty())
        ClearText();
    else if (FInplaceEdit->alwaysSetEditText || text != FInplaceEdit->initialText)
        SetEditText(FInplaceCol, FInplaceRow, text);
}

void TGenericGrid::ClearText() { SetEditText(FInplaceCol, FInplaceRow, QString()); }

void TGenericGrid::UpdateEditingText() {
    if (FInplaceEdit && FInplaceCol >= 0) EditTextChanged(FInplaceCol, FInplaceRow, FInplaceEdit->text());
}

void TGenericGrid::FocusCellCommitted(int32_t ACol, int32_t ARow, bool MoveAnchor) {
    const bool always = (Options() & goAlwaysShowEditor) != 0;
    // The commit has to come before the move. With the always-open editor only HideEdit runs,
    // which leaves the mode on, and UpdateEdit opens it on the new cell; otherwise moving ends the
    // editing.
    if (FInplaceEdit && FInplaceCol >= 0 && (ACol != Col() || ARow != Row())) {
        // A refused commit ends the move here.
        if (always)
            HideEdit();
        else
            HideEditor();
    }
    FocusCell(ACol, ARow, true, MoveAnchor);
    if (always) UpdateEdit(false);
}

// --- Keyboard

void TGenericGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    // A refused key becomes 0, which fits no case below and ends before navigation.
    if (!CanGridAcceptKey(Key, Shift)) Key = 0;
    switch (Key) {
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: FIncrementalSearchWord.clear(); break;
        default: break;
    }
    if (Shift & ssCtrl) {
        if (Key == VK_RETURN) {
            // Ctrl+Enter is what closes a multi-line editor, since KeyPress leaves plain Enter to
            // it.
            if (!(Options() & goAlwaysShowEditor) && FEditorMode && FInplaceEdit && FInplaceEdit->MultiLine()) {
                HideEditor();
                Key = 0;
            }
            return;
        }
    } else {
        if (Key == VK_ESCAPE) {
            CancelEdit();
            return;
        }
        if (Key == VK_F2) {
            EditCell();
            return;
        }
        if (Key == VK_DOWN && (Shift & ssAlt)) return;  // drops the pick list down; never scrolls
    }
    if (Key == 0 || model_->Empty()) return;
    // Navigation moves through FocusCellCommitted, so a key that leaves the cell commits the
    // editor first.
    TGridNavHooks hooks;
    hooks.GetTabStops = [this](int32_t c) { return GetTabStops(c); };
    hooks.GetHomeCol = [this] { return GetHomeCol(); };
    hooks.FocusCell = [this](int32_t c, int32_t r, bool anchor) { FocusCellCommitted(c, r, anchor); };
    GridNavigate(*model_, Key, Shift, hooks);
}

bool TGenericGrid::KeyPress(QChar Ch) {
    // Only Enter, code 13, is handled: it closes a visible single-line editor and, when the mode
    // is off, opens the editor unless DisableEditModeByEnter is set. False means that the
    // character was not used.
    if (Options() & goAlwaysShowEditor || Ch.unicode() != 13) return false;
    if (FEditorMode && FInplaceEdit && FInplaceEdit->isVisible()) {
        if (FInplaceEdit->MultiLine()) return false;
        HideEditor();
        return true;
    }
    if (FEditorMode || DisableEditModeByEnter) return false;
    ShowEditor();
    return true;
}

void TGenericGrid::keyPressEvent(QKeyEvent* e) {
    e->accept();
    // Escape calls off a pressed edit button without a click and does nothing else.
    if (!trackedButton_.isNull() && e->key() == Qt::Key_Escape) {
        EndButtonTracking({}, false);
        return;
    }
    TVirtualKey key = VirtualKeyFromQt(e->key());
    const TShiftState shift = ShiftStateFromQt(e->modifiers()) & (ssShift | ssAlt | ssCtrl);
    // Kept only for this call, for ShowEditorChar to copy key and modifiers from.
    charEvent_ = e;
    Guarded([&] {
        if (key) KeyDown(key, shift);
        const QChar ch = TypedChar(e);
        if (ch.isNull() || (shift & ssCtrl)) return;
        // Backspace and characters from 32 up open the editor. Enter is 13, so it goes on to
        // KeyPress.
        if ((Options() & goEditing) && (ch.unicode() == 8 || ch.unicode() >= 32) && ShowEditorChar(ch)) return;
        KeyPress(ch);
    });
    charEvent_ = nullptr;
}

bool TGenericGrid::focusNextPrevChild(bool next) {
    // Returning false stops Qt from moving the focus to another widget, so that Tab arrives as a
    // key and moves between cells.
    if ((Options() & goTabs) && !(Options() & goRowSelect)) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TGenericGrid::DoExit() {
    if (!(Options() & goAlwaysShowEditor)) HideEditor();
}

// --- Mouse

void TGenericGrid::StartGestureTimer() { gestureTimer_->start(); }
void TGenericGrid::StopGestureTimer() { gestureTimer_->stop(); }

void TGenericGrid::mousePressEvent(QMouseEvent* e) { MouseDown(e, false); }
void TGenericGrid::mouseDoubleClickEvent(QMouseEvent* e) { MouseDown(e, true); }

// Offers the press to one use after another: a tracked button, the collapse box, a sizing line,
// the edit button, a double click, the start of a row or column move, range selection, and last a
// plain click. The first that fits ends it.
void TGenericGrid::MouseDown(QMouseEvent* e, bool dbl) {
    e->accept();
    if (model_->Empty()) return;
    if (!trackedButton_.isNull()) {
        EndButtonTracking({}, false);
        return;
    }
    FIncrementalSearchWord.clear();
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    // The focus may not have come, for example when its old owner kept it; the press then has no
    // effect.
    if (!IsActiveControl()) return;
    const int32_t x = e->position().toPoint().x(), y = e->position().toPoint().y();
    lastMousePos_ = {x, y};
    const TShiftState shift = ShiftStateFromQt(e->modifiers(), e->buttons());
    const bool left = e->button() == Qt::LeftButton;
    const TGridCoord cell = MouseCoord(x, y);
    mWasCollapsed = false;
    // The state includes the buttons, so equality means the left button alone, without Shift, Ctrl
    // or Alt.
    if (shift == ssLeft && left && InCollapsingButtonRect(x, y)) {
        Collapse(cell.X, cell.Y, !GetCollapsed(cell.X));
        mWasCollapsed = true;
        return;
    }
    Guarded([&] {
        if (FEditorMode && !(cell == Current())) SetEditorMode(false);
        if (left) {
            // Only the start of sizing is recorded here; the size is set on release. FSizingOfs is
            // added to the mouse position later, so that the line does not jump to the pointer.
            const TGridSizingHit hit = CalcSizingState(*model_, x, y, Options());
            if (hit.State != TGridState::gsNormal) {
                FGridState = hit.State;
                FSizingIndex = hit.Index;
                FSizingPos = hit.SizingPos;
                FSizingOfs = hit.SizingOfs;
                TGridDrawInfo di;
                model_->CalcDrawInfo(di);
                DrawSizingLine(di);
                return;
            }
            if (cell == Current() && GetEditStyle(cell.X, cell.Y) != TEditStyle::esSimple) {
                QRect r = CellRect(cell.X, cell.Y);
                // Matches where DrawCells puts the button: with a right edge at 99 and a width of
                // 17 it covers 83 to 99. A cell no wider than the button counts as button
                // entirely.
                if (r.width() > FButtonWidth) r.setLeft(r.right() + 1 - FButtonWidth);
                if (r.contains(x, y)) {
                    TrackEditButton(r, GetEditStyle(cell.X, cell.Y));
                    return;
                }
            }
        }
        // A press that reaches this point commits the text, on the current cell too. If it is
        // refused, none of the steps below happen.
        HideEdit();
        if (left && dbl) {
            const TGridRect sel = Selection();
            // A double click inside a selection of several rows reduces it to the clicked cell.
            if (sel.Bottom > sel.Top && cell.Y >= sel.Top && cell.Y <= sel.Bottom)
                FocusCell(cell.X, cell.Y, false, true);
            emit DblClick();
            return;
        }
        if (!(left || (e->button() == Qt::RightButton && FRightButtonSelect))) return;
        TGridRect a;
        GetSelectableArea(a);
        if (cell.X < a.Left || cell.Y < a.Top) {
            if (!left) return;
            // Fixed columns start a row move, fixed rows a column move. The corner where they meet
            // starts neither, nor does a point outside the cells, whose coordinate is below 0.
            if ((Options() & goRowMoving) && cell.X >= 0 && cell.X < a.Left && cell.Y >= a.Top) {
                FGridState = TGridState::gsRowMoving;
                FMoveIndex = FMovePos = cell.Y;
            } else if ((Options() & goColMoving) && cell.Y >= 0 && cell.Y < a.Top && cell.X >= a.Left) {
                FGridState = TGridState::gsColMoving;
                FMoveIndex = FMovePos = cell.X;
            } else {
                return;
            }
            // Painted at once, so that the move line is drawn over finished cells.
            viewport()->repaint();
            DrawMove();
            StartGestureTimer();
            return;
        }
        if (Options() & goRangeSelect) {
            // In this branch the Click signal comes from mouseReleaseEvent, once the range is
            // complete.
            FGridState = TGridState::gsSelecting;
            StartGestureTimer();
            if (shift & ssShift)
                model_->MoveAnchor(cell);
            else
                model_->MoveCurrent(cell.X, cell.Y, true, true);
            return;
        }
        // The first click on a cell only moves there; with fMouseEditing a second one opens the
        // editor.
        if (!(cell == Current())) {
            model_->MoveCurrent(cell.X, cell.Y, true, true);
            if (fMouseEditing) UpdateEdit(false);
        } else if (fMouseEditing) {
            ShowEditor();
        }
        emit Click();
    });
}

void TGenericGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    lastMousePos_ = p;
    const bool gesture = FGridState == TGridState::gsSelecting || FGridState == TGridState::gsRowMoving ||
                         FGridState == TGridState::gsColMoving;
    // The button went up without a release reaching the grid, so the gesture is dropped, and a
    // move line still showing is toggled off first.
    if (gesture && !(e->buttons() & Qt::LeftButton)) {
        if (FGridState != TGridState::gsSelecting) DrawMove();
        FGridState = TGridState::gsNormal;
        StopGestureTimer();
    }
    if (!trackedButton_.isNull()) {
        if (!(e->buttons() & Qt::LeftButton)) {
            EndButtonTracking(p, false);
            return;
        }
        const TEditButtonState now = EditButtonHitTest(trackedButton_, p, trackedStyle_);
        if (now != FEditButtonState) {
            FEditButtonState = now;
            viewport()->update(trackedButton_);
        }
        return;
    }
    TGridDrawInfo di;
    model_->CalcDrawInfo(di);
    if (FGridState == TGridState::gsRowSizing || FGridState == TGridState::gsColSizing) {
        // The old line has to go while FSizingPos still holds its place; the second call shows the
        // new one.
        DrawSizingLine(di);
        FSizingPos = (FGridState == TGridState::gsRowSizing ? p.y() : p.x()) + FSizingOfs;
        DrawSizingLine(di);
        return;
    }
    if (FGridState == TGridState::gsNormal) {
        // The cursor tells a sizing line.
        const TGridSizingHit hit =
            model_->Empty() ? TGridSizingHit{} : CalcSizingState(*model_, p.x(), p.y(), Options());
        if (hit.State == TGridState::gsRowSizing)
            viewport()->setCursor(Qt::SplitVCursor);
        else if (hit.State == TGridState::gsColSizing)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        return;
    }
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    // Fixed cells and cells more than one past the last fully visible one are ignored here;
    // GestureTimerTick deals with them at its own pace.
    if (cell.X < FixedCols() || cell.Y < FixedRows() || cell.X > di.Horz.LastFullVisibleCell + 1 ||
        cell.Y > di.Vert.LastFullVisibleCell + 1)
        return;
    if (FGridState == TGridState::gsSelecting) {
        // With several rows selected, moving inside them changes nothing: with rows 3 to 6
        // selected, going back to row 5 keeps the range, while row 7 takes the anchor along.
        const TGridRect sel = Selection();
        if ((sel.Top == sel.Bottom || cell.Y < sel.Top || cell.Y > sel.Bottom) && !(cell == model_->Anchor()))
            model_->MoveAnchor(cell);
    } else if (FGridState == TGridState::gsRowMoving) {
        MoveAndScroll(p.y(), cell.Y, true);
    } else {
        MoveAndScroll(p.x(), cell.X, false);
    }
}

// Moves the drop mark to the cell under the pointer. Past an edge it scrolls by one cell per call
// and keeps the mark on the outermost cell, so repeated timer ticks carry it on.
void TGenericGrid::MoveAndScroll(int32_t Mouse, int32_t CellHit, bool Rows) {
    TGridDrawInfo di;
    model_->CalcDrawInfo(di);
    const TGridAxisDrawInfo& a = Rows ? di.Vert : di.Horz;
    const int32_t last = (Rows ? RowCount() : ColCount()) - 1;
    if (CellHit == FMovePos) return;
    // The mark is already on the first or last cell it can take, and the pointer is beyond it.
    if (FMovePos == a.FixedCellCount && Mouse < a.SelectableBoundary) return;
    if (FMovePos == last && Mouse > a.GridBoundary) return;
    // The line is toggled off before any scrolling, which would move its pixels away from the
    // recorded place.
    DrawMove();
    int32_t target = CellHit;
    const auto scrollTo = [&](int32_t first) {
        if (Rows)
            SetTopRow(first);
        else
            SetLeftCol(first);
        viewport()->repaint();
    };
    if (Mouse < a.SelectableBoundary) {
        const int32_t first = Rows ? TopRow() : LeftCol();
        // With TopRow 10 and 1 fixed row, a pointer above the rows scrolls to 9, and row 9 becomes
        // the target.
        if (FMovePos > a.FixedCellCount && first > a.FixedCellCount) scrollTo(first - 1);
        target = Rows ? TopRow() : LeftCol();
    } else if (Mouse >= a.FullVisBoundary) {
        // The view scrolls only once the mark stands on the last full cell, so the first call past
        // the edge just brings it there. The layout is then computed again, as scrolling has
        // changed that cell.
        if (FMovePos == a.LastFullVisibleCell && FMovePos < last) scrollTo((Rows ? TopRow() : LeftCol()) + 1);
        model_->CalcDrawInfo(di);
        target = Rows ? di.Vert.LastFullVisibleCell : di.Horz.LastFullVisibleCell;
    } else if (CellHit < 0) {
        target = FMovePos;
    }
    FMovePos = target;
    DrawMove();
}

void TGenericGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (!trackedButton_.isNull()) {
        // Only the left button's release over the button clicks it.
        Guarded([&] { EndButtonTracking(p, e->button() == Qt::LeftButton); });
        return;
    }
    // Puts the state back to normal even if a commit below throws, but not before the switch and
    // its cases have read it.
    struct Normal {
        TGridState& s;
        ~Normal() { s = TGridState::gsNormal; }
    } normal{FGridState};
    Guarded([&] {
        switch (FGridState) {
            case TGridState::gsSelecting: {
                // Replays the release point as a move, so that the selection ends exactly there.
                // It must claim the left button is held, or mouseMoveEvent would drop the gesture.
                QMouseEvent move(QEvent::MouseMove, e->position(), e->globalPosition(), Qt::NoButton, Qt::LeftButton,
                                 e->modifiers());
                mouseMoveEvent(&move);
                StopGestureTimer();
                UpdateEdit(false);
                emit Click();
                break;
            }
            case TGridState::gsRowSizing:
            case TGridState::gsColSizing: {
                TGridDrawInfo di;
                model_->CalcDrawInfo(di);
                DrawSizingLine(di);
                int32_t size = SizedExtent(*model_, FGridState, FSizingIndex, FSizingPos);
                // A drag to 1 pixel or less is ignored, so a row or column cannot be made to
                // vanish this way.
                if (size > 1) {
                    if (FGridState == TGridState::gsColSizing) {
                        UserChangingColWidth(FSizingIndex, size);
                        SetColWidths(FSizingIndex, size);
                    } else {
                        SetRowHeights(FSizingIndex, size);
                    }
                }
                break;
            }
            case TGridState::gsRowMoving:
            case TGridState::gsColMoving:
                DrawMove();
                StopGestureTimer();
                // Dropping a row or column on its own place moves nothing.
                if (FMovePos != FMoveIndex) {
                    if (FGridState == TGridState::gsColMoving)
                        model_->MoveColumn(FMoveIndex, FMovePos);
                    else
                        model_->MoveRow(FMoveIndex, FMovePos);
                }
                UpdateEdit(false);
                break;
            default: UpdateEdit(false); break;
        }
    });
    lastMousePos_ = p;
}

// Carries on a selection or move while the pointer rests past an edge, where no mouse events
// arrive; it works from the last known position.
void TGenericGrid::GestureTimerTick() {
    const QPoint p = lastMousePos_;
    TGridDrawInfo di;
    model_->CalcDrawInfo(di);
    if (FGridState == TGridState::gsSelecting) {
        // The directions combine: a pointer below and right of the cells sets sdDown and sdRight
        // and moves the anchor diagonally.
        TGridScrollDirection dir = 0;
        if (p.x() < di.Horz.FixedBoundary) dir |= sdLeft;
        if (p.x() > di.Horz.FullVisBoundary) dir |= sdRight;
        if (p.y() < di.Vert.FixedBoundary) dir |= sdUp;
        if (p.y() > di.Vert.FullVisBoundary) dir |= sdDown;
        if (dir) TimedScroll(dir);
    } else if (FGridState == TGridState::gsRowMoving || FGridState == TGridState::gsColMoving) {
        const TGridCoord cell = MouseCoord(p.x(), p.y());
        if (FGridState == TGridState::gsRowMoving)
            MoveAndScroll(p.y(), cell.Y, true);
        else
            MoveAndScroll(p.x(), cell.X, false);
    }
}

// Steps the anchor by one cell each way and keeps it off the fixed cells and inside the grid: with
// 2 fixed rows it stops at row 2. At the limit the model is not called.
void TGenericGrid::TimedScroll(TGridScrollDirection Direction) {
    TGridCoord a = model_->Anchor();
    const TGridCoord old = a;
    if ((Direction & sdLeft) && a.X > FixedCols()) --a.X;
    if ((Direction & sdRight) && a.X < ColCount() - 1) ++a.X;
    if ((Direction & sdUp) && a.Y > FixedRows()) --a.Y;
    if ((Direction & sdDown) && a.Y < RowCount() - 1) ++a.Y;
    if (!(a == old)) model_->MoveAnchor(a);
}

// --- Edit button

TEditButtonState TGenericGrid::EditButtonHitTest(const QRect& Rect, QPoint Point, TEditStyle Style) const {
    if (Style == TEditStyle::esSimple || !Rect.contains(Point)) return TEditButtonState::ebsNormal;
    if (Style != TEditStyle::esSpin) return TEditButtonState::ebsDown;
    // A spin button 20 pixels high counts rows 0 to 9 as its top half and 10 to 19 as its bottom
    // half.
    return Point.y() < Rect.top() + Rect.height() / 2 ? TEditButtonState::ebsTopDown : TEditButtonState::ebsBottomDown;
}

// Starts following a press on the edit button. A spin button needs the editor open and fails if
// the cell cannot be edited; the other kinds close the editor first, and a refused text then
// prevents the press.
bool TGenericGrid::TrackEditButton(const QRect& Rect, TEditStyle Style) {
    FEditButtonState = TEditButtonState::ebsNormal;
    if (Style == TEditStyle::esSpin) {
        if (!FEditorMode) {
            if (!CanEditShow()) return false;
            ShowEditor();
        }
    } else if (FEditorMode) {
        SetEditorMode(false);
        viewport()->repaint();
    }
    trackedButton_ = Rect;
    trackedStyle_ = Style;
    // Relies on MouseDown having stored the press position beforehand.
    FEditButtonState = EditButtonHitTest(Rect, lastMousePos_, Style);
    viewport()->update(Rect);
    return true;
}

// Ends the tracking and clicks only if the button was released over it. The result is worked out
// first and all tracking state cleared before the handler runs, so the handler may open a window
// or take the focus.
void TGenericGrid::EndButtonTracking(QPoint releasedAt, bool released) {
    const QRect r = trackedButton_;
    const TEditButtonState state =
        released ? EditButtonHitTest(r, releasedAt, trackedStyle_) : TEditButtonState::ebsNormal;
    trackedButton_ = QRect();
    FEditButtonState = TEditButtonState::ebsNormal;
    viewport()->update(r.adjusted(-4, -4, 4, 4));
    if (state == TEditButtonState::ebsNormal) return;
    // A pick list button gets no click from here.
    if (trackedStyle_ == TEditStyle::esSpin)
        SpinButtonClick(state);
    else if (trackedStyle_ != TEditStyle::esPickList)
        EditButtonClick();
}

// --- Wheel, hints

void TGenericGrid::wheelEvent(QWheelEvent* e) {
    e->accept();
    const int delta = e->angleDelta().y();
    // A purely horizontal wheel move has no vertical delta and does nothing.
    if (delta == 0) return;
    // What lies under the pointer goes first; the grid scrolls itself only if nothing there took
    // the wheel.
    if (HandleMouseWheelAt(e->globalPosition().toPoint(), delta)) return;
    // Only the sign counts: a delta of 240 moves one step, just like 120.
    if (delta < 0)
        DoMouseWheelDown();
    else
        DoMouseWheelUp();
}

bool TGenericGrid::WheelUnderMouse(TWheelUnderMouseEvent* e) {
    e->Result = true;
    Guarded([&] {
        if (e->WheelDelta() < 0)
            DoMouseWheelDown();
        else
            DoMouseWheelUp();
    });
    return true;
}

bool TGenericGrid::DoMouseWheelDown() {
    if (FMouseWheellChangeRow) {
        // Moving the current row commits an open editor first, so here the wheel also works while
        // editing.
        if (Row() < RowCount() - 1) FocusCellCommitted(Col(), Row() + 1, true);
        return true;
    }
    // An open editor keeps the view still, yet the wheel counts as handled.
    if (FEditorMode) return true;
    TGridDrawInfo di;
    model_->CalcDrawInfo(di);
    int32_t next = di.Vert.LastFullVisibleCell + 1;
    // When the bottom band fits below the last full row it is in view as well, so next goes one
    // further. With LastFullVisibleCell 9 it becomes 11, and a ScrollRowCount of 11 then stops the
    // scrolling.
    if (FOnDrawBottom && next < model_->ScrollRowCount() &&
        di.Vert.FullVisBoundary + DefaultRowHeight() <= viewport()->height())
        ++next;
    if (next < model_->ScrollRowCount()) SetTopRow(TopRow() + 1);
    return true;
}

bool TGenericGrid::DoMouseWheelUp() {
    if (FMouseWheellChangeRow) {
        if (Row() > FixedRows()) FocusCellCommitted(Col(), Row() - 1, true);
        return true;
    }
    if (!FEditorMode && TopRow() > FixedRows()) SetTopRow(TopRow() - 1);
    return true;
}

void TGenericGrid::DoShowHint(QString& Hint, bool& CanShow) {
    if (OnShowHint) OnShowHint(this, Hint, CanShow);
}

bool TGenericGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const TGridCoord cell = MouseCoord(he->pos().x(), he->pos().y());
        if (cell.X < 0 || cell.Y < 0) return QAbstractScrollArea::viewportEvent(e);
        // The widget's own tooltip is the starting text, and OnShowHint may change it or turn it
        // off. Passing the cell's rectangle makes Qt hide the hint once the pointer leaves that
        // cell.
        QString hint = toolTip();
        bool canShow = !hint.isEmpty();
        DoShowHint(hint, canShow);
        if (canShow && !hint.isEmpty())
            QToolTip::showText(he->globalPos(), hint, viewport(), CellRect(cell.X, cell.Y));
        else
            QToolTip::hideText();
        return true;
    }
    // The event may be sent to the viewport as well as to the grid, so both routes lead to the
    // same handler.
    if (e->type() == WheelUnderMouseEvent) return WheelUnderMouse(static_cast<TWheelUnderMouseEvent*>(e));
    return QAbstractScrollArea::viewportEvent(e);
}

}  // namespace kiv
