/*
 * Draws a grid whose title row can carry a group title above the titles of neighbouring columns,
 * and adds a mode in which rows are ticked through an indicator column. Title height and group
 * rectangles are derived from the column widths and the left visible column, so width changes and
 * scrolling both lead back to RecalcTitleHeight. Ticked rows are kept as row numbers in
 * FSelectedRows; key and mouse handlers change that list and repaint the rows concerned, and
 * DrawCell reads it back.
 */
#include "modules/buildup/viewer/Bp_Grid.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace buildup {

using namespace kiv::platform;
using kiv::TGridCoord;

namespace {

constexpr int32_t kIndicatorColWidth = 11;
constexpr int32_t kTickedImage = 1;
constexpr int32_t kEmptyBoxImage = 0;

// The bottom edge as the window system counts it: one past the last pixel row.
int Bottom(const QRect& r) { return r.y() + r.height(); }

}  // namespace

TMultiLineTitleGrid::TMultiLineTitleGrid(QWidget* AOwner) : kiv::TGrid(AOwner), FIndicators(kiv::GetCheckImageList()) {}

TMultiLineTitleGrid::~TMultiLineTitleGrid() = default;

void TMultiLineTitleGrid::Assign(const kiv::TGrid& Source) {
    setGeometry(Source.geometry());
    setSizePolicy(Source.sizePolicy());
    // Range selection is masked out, whatever the source grid has set.
    SetOptions(Source.Options() & ~kiv::goRangeSelect);
    // The fixed columns must stay fewer than the columns while the count changes.
    SetFixedCols(0);
    SetColCount(Source.ColCount());
    SetFixedCols(Source.FixedCols());
    SetFixedColor(Source.FixedColor());
    for (int32_t c = 0; c < Source.ColCount(); ++c) SetColWidths(c, Source.Model().GetColWidths(c));
    SetDefaultDrawing(Source.DefaultDrawing());
    setContextMenuPolicy(Source.contextMenuPolicy());
    OnColumnMoved = Source.OnColumnMoved;
    OnTopLeftChanged = Source.OnTopLeftChanged;
    OnDrawCell = Source.OnDrawCell;
}

// Both ids must match, so one group with two directions yields two separate group titles. A column
// without an item belongs to no group.
bool TMultiLineTitleGrid::SameGroup(int32_t ACol, int32_t BCol) const {
    if (!HasItem(ACol) || !HasItem(BCol)) return false;
    const TBpFieldForm& a = FColumns.GetItem(ACol);
    const TBpFieldForm& b = FColumns.GetItem(BCol);
    return a.FGroupFieldID == b.FGroupFieldID && a.FDirFieldID == b.FDirFieldID;
}

QString TMultiLineTitleGrid::GroupTitle(int32_t ACol) const {
    if (!HasItem(ACol)) return {};
    // Only negative ids name a constant field with a group title; zero and above give an empty
    // string, which later means a title of one tier.
    const int32_t group = FColumns.GetItem(ACol).FGroupFieldID;
    if (group >= 0) return {};
    const kiv::PFieldDescription field = kiv::BldupConstField(group);
    return field ? QString::fromStdString(field->FName) : QString();
}

// Both ends are included and each column brings its grid line: widths 50 and 60 with a line of 1
// give 112. An empty range (To below From) gives 0, which CalcUpTitleRect relies on when a group
// starts at the left column.
int32_t TMultiLineTitleGrid::SpanOf(int32_t From, int32_t To) const {
    int32_t span = 0;
    for (int32_t c = From; c <= To; ++c) span += Model().GetColWidths(c) + GridLineWidth();
    return span;
}

void TMultiLineTitleGrid::RecalcTitleHeight() {
    FTitleHeight = CalcTitleHeight();
    // Without an item there is no title to measure: the row keeps its height.
    if (FTitleHeight > 0 && RowCount() > 0 && Model().GetRowHeights(0) != FTitleHeight) SetRowHeights(0, FTitleHeight);
    if (LeftCol() != PrevLeftCol) {
        // The group titles are laid out from the left column: all of them move.
        PrevLeftCol = LeftCol();
        InvalidateGrid();
    }
}

// The tallest title decides the row height. Columns scrolled out of view are measured too, and the
// loop is bounded by both the grid's columns and the items, giving 0 when there are no items.
int32_t TMultiLineTitleGrid::CalcTitleHeight() {
    int32_t height = 0;
    for (int32_t c = std::min(ColCount(), FColumns.Count()) - 1; c >= 0; --c) {
        bool oneTitle = false;
        const std::optional<QRect> up = CalcUpTitleRect(GroupTitle(c), c, oneTitle);
        const QString title = QString::fromStdString(FColumns.GetItem(c).FName);
        height = std::max(height, CalcCellSize(title, up, 0, c, oneTitle).height());
    }
    return height;
}

std::optional<QRect> TMultiLineTitleGrid::CalcUpTitleRect(const QString& sUpTitle, int32_t ACol, bool& bOneTitle) {
    bOneTitle = false;
    if (sUpTitle.isEmpty()) return std::nullopt;
    // The group is widened only over visible columns on its left. With columns 2 to 5 in one group
    // and column 3 leftmost, asking for column 4 gives 3 to 5, so the title is centred over what
    // can be seen.
    int32_t first = ACol;
    while (first > LeftCol() && SameGroup(first - 1, ACol)) --first;
    int32_t last = ACol;
    while (last < ColCount() - 1 && HasItem(last + 1) && SameGroup(last + 1, ACol)) ++last;
    // Fixed columns do not scroll, so their width is added to that of the scrolled columns before
    // the group.
    const int32_t left = SpanOf(LeftCol(), first - 1) + SpanOf(0, FixedCols() - 1);
    const int32_t span = SpanOf(first, last);
    QRect rect(left, 0, span, 0);
    // The width passed in limits the wrapping; the measured height becomes the height of the upper
    // tier.
    MeasureGridText(rect, sUpTitle, 0);
    if (first == last) {
        if (rect.width() < span) rect.setWidth(span);
        bOneTitle = true;
    } else {
        // Measuring may have changed the width, so it is put back to the full span of the group.
        rect.setWidth(span);
    }
    return rect;
}

QSize TMultiLineTitleGrid::CalcCellSize(const QString& Text, const std::optional<QRect>& rcUpTitle, unsigned Flags,
                                        int32_t ACol, bool bSingleTitle) const {
    QRect rect(0, 0, std::max(Model().GetColWidths(ACol) - GridLineWidth(), 0), DefaultRowHeight());
    MeasureGridText(rect, Text, Flags);
    int width = rect.width() + 1;
    int height = rect.height() + 2;
    if (rcUpTitle) {
        // Stacks the two tiers with a grid line between them: an upper title 16 high, a line of 1
        // and an own title of 14 plus 2 give 33.
        height = Bottom(*rcUpTitle) + GridLineWidth() + height - rcUpTitle->top();
        if (bSingleTitle && width < rcUpTitle->width()) width = rcUpTitle->width() + 2;
    }
    return {width, height};
}

void TMultiLineTitleGrid::DrawGridText(QPainter& Canvas, QRect Rect, const QString& Text, unsigned Flags) {
    DrawText(Canvas, Text, Rect, Flags | DT_WORDBREAK | DT_NOPREFIX);
}

void TMultiLineTitleGrid::MeasureGridText(QRect& Rect, const QString& Text, unsigned Flags) const {
    // Word wrapping and literal ampersands must match DrawGridText, or the measured height would
    // not fit the drawn text. DT_CALCRECT makes the call adjust Rect.
    MeasureText(QFontMetrics(font()), Text, Rect, Flags | DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
}

void TMultiLineTitleGrid::DrawRaisedInnerEdge(QPainter& Canvas, const QRect& Rect, const QPalette& Palette) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    // Line ends are inclusive in Qt, so the last column is x + width - 1: x 10 and width 5 end at
    // 14. The dark lines come second and take the shared corners.
    const int l = Rect.x(), t = Rect.y(), r = Rect.x() + Rect.width() - 1, b = Bottom(Rect) - 1;
    Canvas.save();
    Canvas.setPen(Palette.color(QPalette::Light));
    Canvas.drawLine(l, b, l, t);
    Canvas.drawLine(l, t, r, t);
    Canvas.setPen(Palette.color(QPalette::Dark));
    Canvas.drawLine(r, t, r, b);
    Canvas.drawLine(r, b, l, b);
    Canvas.restore();
}

void TMultiLineTitleGrid::DrawCellFrame(int32_t ACol, int32_t ARow, const QRect& ARect) {
    QPainter* canvas = Canvas();
    if (!canvas) return;
    // These coordinates lie one pixel past the cell, so the frame falls in the gap of the grid
    // line and not on the cell's content.
    const int right = ARect.x() + ARect.width(), bottom = Bottom(ARect);
    canvas->drawLine(right, ARect.y() - 1, right, bottom - 1);
    canvas->drawLine(right, bottom, ARect.x(), bottom);
    if (ACol < FixedCols() || ARow < FixedRows()) DrawRaisedInnerEdge(*canvas, ARect, palette());
}

void TMultiLineTitleGrid::ColWidthsChanged() {
    kiv::TGrid::ColWidthsChanged();
    // Titles wrap to the column width, so new widths can change the height of the title row.
    RecalcTitleHeight();
    FViewModified = true;
    InvalidateEditor();
    for (int32_t c = 0, n = std::min(ColCount(), FColumns.Count()); c < n; ++c)
        FColumns.GetItem(c).ColumnWidth = Model().GetColWidths(c);
    // The widths are copied into the items first, so the handler receives current values.
    if (OnColumnWidthsStored) OnColumnWidthsStored(FColumns);
}

void TMultiLineTitleGrid::TopLeftChanged() {
    kiv::TGrid::TopLeftChanged();
    // This also runs for vertical scrolling, where an unchanged left column spares the full
    // repaint.
    RecalcTitleHeight();
}

// --- Multi-select mode

void TMultiLineTitleGrid::SetMultiSelect(bool Value) {
    FMultiSelect = Value;
    if (Value) SetColWidths(0, kIndicatorColWidth);
    // The ticks are dropped whether the mode is switched on or off.
    FSelectedRows.Clear();
    InvalidateGrid();
}

bool TMultiLineTitleGrid::IsRowSelected(int32_t ARow) const {
    // Without goRowSelect no row counts as selected, though the list keeps its entries.
    return (Options() & kiv::goRowSelect) && FSelectedRows.FindID(ARow);
}

void TMultiLineTitleGrid::ToggleRow(int32_t ARow) {
    if (FSelectedRows.FindID(ARow))
        FSelectedRows.RemoveID(ARow);
    else
        FSelectedRows.AddID(ARow);
    InvalidateRow(ARow);
}

void TMultiLineTitleGrid::SelectAll() {
    // Starts below title row 0; rows already ticked are skipped so that no number is added twice.
    for (int32_t r = 1; r < RowCount(); ++r)
        if (!FSelectedRows.FindID(r)) FSelectedRows.AddID(r);
    InvalidateGrid();
}

void TMultiLineTitleGrid::ClearSelection() {
    FSelectedRows.Clear();
    InvalidateGrid();
}

// Never returns an empty list: with nothing ticked, the current row is added and stays ticked
// afterwards. The result is the grid's own list in sorted order, so later toggles change it under
// the caller.
TIDList& TMultiLineTitleGrid::GetSelectedRows() {
    if (FSelectedRows.Count() > 0)
        FSelectedRows.Sort();
    else
        FSelectedRows.AddID(Row());
    return FSelectedRows;
}

int32_t TMultiLineTitleGrid::IndicatorImage(int32_t ARow) const {
    if (ARow < FixedRows()) return -1;
    if (IsRowSelected(ARow)) return kTickedImage;
    // The current row shows an empty box as a hint that it can be ticked; other unticked rows show
    // nothing.
    return ARow == Row() ? kEmptyBoxImage : -1;
}

void TMultiLineTitleGrid::InvalidateRows(int32_t A, int32_t B) {
    InvalidateRow(A);
    if (B != A) InvalidateRow(B);
}

void TMultiLineTitleGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    if (!FMultiSelect || !(Options() & kiv::goRowSelect)) {
        kiv::TGrid::KeyDown(Key, Shift);
        return;
    }
    const int32_t oldRow = Row();
    const bool ctrl = (Shift & ssCtrl) != 0;
    if (Shift & ssShift) {
        // The row being left is toggled before the base class moves on. Two Shift+Down presses
        // from row 3 toggle 3 and 4, while row 5 becomes current and keeps its state.
        if (Key == VK_UP || Key == VK_DOWN)
            ToggleRow(Row());
        else if (ctrl && Key == 'A')
            ClearSelection();
    } else if (Key == VK_ESCAPE) {
        ClearSelection();
    } else if (ctrl && Key == 'A') {
        SelectAll();
    }
    kiv::TGrid::KeyDown(Key, Shift);
    // The empty box follows the current row, so both the old and the new row need repainting.
    InvalidateRows(oldRow, Row());
}

void TMultiLineTitleGrid::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because the grid state checked below tells whether the press began
    // something else, in which case no row is toggled.
    kiv::TGrid::mousePressEvent(event);
    if (!FMultiSelect || !(Options() & kiv::goRowSelect) || event->button() != Qt::LeftButton) return;
    const kiv::TGridState state = GridState();
    if (state != kiv::TGridState::gsNormal && state != kiv::TGridState::gsSelecting) return;
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (cell.Y < FixedRows() || cell.Y >= RowCount()) return;
    // A plain click toggles only in the indicator column; elsewhere Ctrl is required.
    if (cell.X != 0 && !(event->modifiers() & Qt::ControlModifier)) return;
    const int32_t oldRow = Row();
    SetRow(cell.Y);
    ToggleRow(cell.Y);
    InvalidateRows(oldRow, cell.Y);
}

void TMultiLineTitleGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!FMultiSelect || !(event->buttons() & Qt::LeftButton)) {
        kiv::TGrid::mouseMoveEvent(event);
        return;
    }
    const int32_t oldRow = Row();
    kiv::TGrid::mouseMoveEvent(event);
    // Dragging can move the current row, and its indicator has to move along.
    InvalidateRows(oldRow, Row());
}

void TMultiLineTitleGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, kiv::TGridDrawState AState) {
    if (FMultiSelect && ARow >= FixedRows()) {
        if (ACol == 0) {
            QPainter* canvas = Canvas();
            if (!canvas) return;
            canvas->fillRect(ARect, FixedColor());
            const int32_t image = IndicatorImage(ARow);
            if (image >= 0 && FIndicators)
                FIndicators->Draw(*canvas, ARect.x() + ARect.width() - FIndicators->Width(),
                                  ARect.y() + (ARect.height() - FIndicators->Height()) / 2, image);
            return;
        }
        // Ticked rows borrow the selected state, so the base class paints them like the selection.
        if (ACol >= FixedCols() && IsRowSelected(ARow)) AState |= kiv::gdSelected;
    }
    kiv::TGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TMultiLineTitleGrid::DrawTitleCell(QPainter& Canvas, int32_t ACol, const QRect& Rect, const QColor& Brush,
                                        const QString& Own, const QString& Group) {
    const QPalette& colours = palette();
    bool one = false;
    const std::optional<QRect> up = Group.isEmpty() ? std::nullopt : CalcUpTitleRect(Group, ACol, one);
    if (up) {
        QRect groupRect = *up;
        // The group rectangle runs from the start of the group but is cut at this cell's right
        // edge, so columns not yet reached are left alone.
        groupRect.setRight(std::min(groupRect.right(), Rect.right()));
        // QRect::bottom is the last pixel row itself. For a cell 40 high and a group title 16
        // high, the lower part starts at 16 and is 24 high.
        const QRect below(Rect.left(), up->bottom() + 1, Rect.width(), Rect.bottom() - up->bottom());
        DrawGridText(Canvas, below.adjusted(1, 1, -1, 0), Own, kiv::platform::DT_CENTER);
        DrawRaisedInnerEdge(Canvas, below, colours);
        Canvas.fillRect(groupRect, Brush);
        // The text is laid out in the uncut rectangle, so every column of the group places it at
        // the same spot and the pieces join up.
        DrawGridText(Canvas, up->adjusted(1, 1, -1, 0), Group, kiv::platform::DT_CENTER);
        DrawRaisedInnerEdge(Canvas, groupRect, colours);
    } else {
        DrawGridText(Canvas, Rect.adjusted(1, 1, -1, 0), Own, kiv::platform::DT_CENTER);
        DrawRaisedInnerEdge(Canvas, Rect, colours);
    }
}

}  // namespace buildup
