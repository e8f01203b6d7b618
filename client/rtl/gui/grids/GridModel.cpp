/*
 * Holds a grid's state and geometry: counts, fixed cells, sparse widths and heights, current cell,
 * selection anchor and scroll position. The layout is not stored; CalcDrawInfo rebuilds it from
 * the client size when needed, and the Axis functions serve columns and rows alike. Setters change
 * the state first, then repaint or shift pixels, and report through calls such as SizeChanged,
 * TopLeftChanged and SelectedCell. Many paint and scroll steps return early while HasWindow is
 * false, so the state can be set up before there is a window.
 */
#include "rtl/gui/grids/GridModel.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kiv {

// The first pair captions the property itself, the other three its values.
const TPropertyTranslation PopupMenuLayoutTranslations[4] = {
    {"PopupMenuLayout", "Контекстное меню вид"},
    {"pmlFull", "Полное"},
    {"pmlShort", "Краткое"},
    {"pmlCustom", "Выбранные пункты"},
};

namespace {

[[noreturn]] void Fail(std::string_view text) { throw EInvalidGridOperation(std::string(text)); }

// Runs the scroll-range updates again when it goes out of scope, also on failure.
struct TSkipScrollBars {
    // A counter instead of a flag lets scopes nest: updates resume only when it is back at zero.
    explicit TSkipScrollBars(int32_t& c) : count(c) { ++count; }
    ~TSkipScrollBars() { --count; }
    int32_t& count;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sparse extents

int32_t TSparseExtents::Get(int32_t index, int32_t defaultValue) const {
    const int32_t e = Entry(index);
    return e == -1 ? defaultValue : e;
}

// The value -1 means "use the default". An index outside the list, negative ones included, reads
// the same way, so callers need no range check.
int32_t TSparseExtents::Entry(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < entries_.size() ? entries_[static_cast<size_t>(index)] : -1;
}

// Returns the raw old entry, which is -1 for a cell that had the default. On an empty list Set(7,
// 40) creates eight entries, seven of them -1; Set(7, -1) then empties the list again.
int32_t TSparseExtents::Set(int32_t index, int32_t value) {
    if (index < 0) Fail(SGridIndexOutOfRange);
    if (static_cast<size_t>(index) >= entries_.size()) {
        // Resetting a cell past the end would only add entries that Trim removes again.
        if (value == -1) return -1;
        // The sum is done in 64 bits because the highest 32-bit index plus one would overflow
        // before SetLength could reject it.
        SetLength(int64_t(index) + 1);
    }
    const int32_t old = entries_[static_cast<size_t>(index)];
    entries_[static_cast<size_t>(index)] = value;
    Trim();
    return old;
}

// Forgets the entries from count on; a shorter list stays as it is. A negative count ends in the
// STooManyDeleted failure.
void TSparseExtents::Cut(int32_t count) {
    if (static_cast<int64_t>(entries_.size()) > count) SetLength(count);
    Trim();
}

// Takes one entry out and puts it back at to, shifting those between by one place: {10, 20, 30,
// 40} with Move(0, 2) becomes {20, 30, 10, 40}. Both positions must be 0 or more.
void TSparseExtents::Move(int32_t from, int32_t to) {
    if (from == to) return;
    const int64_t need = int64_t(std::max(from, to)) + 1;
    if (static_cast<int64_t>(entries_.size()) < need) {
        // Both positions past the end: every entry between is a default already.
        if (static_cast<int64_t>(entries_.size()) <= std::min(from, to)) return;
        // Both ends of the rotation have to exist, so the list first grows with default entries;
        // Trim drops those left at the end.
        SetLength(need);
    }
    auto b = entries_.begin();
    if (from < to)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else
        std::rotate(b + to, b + from, b + from + 1);
    Trim();
}

void TSparseExtents::SetLength(int64_t length) {
    // Both checks come before the resize, so a refused length leaves the entries untouched.
    if (length > kMaxEntries) Fail(SGridTooLarge);
    if (length < 0) Fail(STooManyDeleted);
    entries_.resize(static_cast<size_t>(length), -1);
}

// Afterwards the last entry is never -1, so an empty list means that every cell has the default
// extent.
void TSparseExtents::Trim() {
    while (!entries_.empty() && entries_.back() == -1) entries_.pop_back();
}

// Keeps an index on the same cell while another cell, or that cell itself, is moved. For a move
// from 2 to 5, index 2 becomes 5, indexes 3 to 5 become 2 to 4, and the rest stay.
void MoveAdjust(int32_t& CellPos, int32_t FromIndex, int32_t ToIndex) {
    if (CellPos == FromIndex) {
        CellPos = ToIndex;
    } else if (CellPos >= std::min(FromIndex, ToIndex) && CellPos <= std::max(FromIndex, ToIndex)) {
        CellPos += ToIndex < FromIndex ? 1 : -1;
    }
}

// Gives the areas to repaint when a selection goes from a to b. Overlapping rectangles leave the
// frame between their union and their intersection, cut into strips above, below, left and right.
// If a selection 20 high grows to 60, only the strip from 20 to 60 results. When the sizes differ
// in both directions, the strips can also cover corners that belong to neither rectangle.
std::vector<QRect> SelectionDifference(const QRect& a, const QRect& b) {
    std::vector<QRect> out;
    const QRect i = a & b;
    if (i.isEmpty()) {
        if (!a.isEmpty()) out.push_back(a);
        if (!b.isEmpty()) out.push_back(b);
        return out;
    }
    const QRect u = a | b;
    // QRect::right() and bottom() give the last pixel inside, so the outer edges are computed from
    // the size.
    const int uL = u.left(), uT = u.top(), uR = u.left() + u.width(), uB = u.top() + u.height();
    const int iL = i.left(), iT = i.top(), iR = i.left() + i.width(), iB = i.top() + i.height();
    for (const QRect& r :
         {EdgeRect(uL, uT, uR, iT), EdgeRect(uL, iB, uR, uB), EdgeRect(uL, iT, iL, iB), EdgeRect(iR, iT, uR, iB)})
        if (r.width() > 0 && r.height() > 0) out.push_back(r);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Axis geometry

void CalcAxisVisible(TGridAxisDrawInfo& axis, int32_t extent) {
    // Adds scrolled cells until one no longer fits; FixedBoundary must be set before. With extent
    // 200, fixed boundary 21, cells of 50 and lines of 1 the sums are 72, 123, 174 and 225. The
    // third cell is then the last full one, FullVisBoundary is 174 and GridBoundary is cut to 200.
    axis.GridExtent = extent;
    axis.GridBoundary = axis.FullVisBoundary = axis.FixedBoundary;
    // If not even the first cell fits, this value stays and IsLastFullVisibleCell, still false,
    // tells the difference.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    axis.IsLastFullVisibleCell = false;
    for (int32_t i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        axis.GridBoundary += axis.GetExtent(i) + axis.EffectiveLineWidth;
        // The added line width lets a cell count as fully visible when only its closing line falls
        // outside.
        if (axis.GridBoundary > extent + axis.EffectiveLineWidth) {
            axis.GridBoundary = extent;
            break;
        }
        axis.LastFullVisibleCell = i;
        axis.IsLastFullVisibleCell = true;
        axis.FullVisBoundary = axis.GridBoundary;
    }
}

// Returns the near edge of a cell, summed from 0 for fixed cells and from FixedBoundary for
// scrolled ones. A cell scrolled away or beyond the extent gives 0, which is also the true
// position of cell 0, so callers must tell these cases apart.
int32_t AxisLinePos(const TGridAxisDrawInfo& axis, int32_t cell) {
    int32_t pos = 0, i = 0;
    if (cell >= axis.FixedCellCount) {
        if (cell < axis.FirstGridCell) return 0;
        pos = axis.FixedBoundary;
        i = axis.FirstGridCell;
    }
    for (; i < cell; ++i) {
        pos += axis.GetExtent(i) + axis.EffectiveLineWidth;
        if (pos > axis.GridExtent) return 0;
    }
    return pos;
}

// Searches the fixed or the scrolled cells, depending on the side of FixedBoundary the point is
// on. A point on a separator line belongs to the cell before it, and one past the last cell gives
// -1.
int32_t AxisCoordFromPoint(const TGridAxisDrawInfo& axis, int32_t pos) {
    int32_t line = 0, i = 0, last = axis.FixedCellCount;
    if (pos >= axis.FixedBoundary) {
        line = axis.FixedBoundary;
        i = axis.FirstGridCell;
        last = axis.GridCellCount;
    }
    for (; i < last; ++i) {
        line += axis.GetExtent(i) + axis.EffectiveLineWidth;
        if (pos < line) return i;
    }
    return -1;
}

// Finds the smallest first cell that still shows coord in full, walking back while the extents
// fit. With extent 200, fixed boundary 21, cells of 50 and lines of 1, what remains is 150, 99 and
// 48, then -3, so the answer is coord - 2. A cell too large to fit is its own answer.
int32_t AxisMaxTopLeft(const TGridAxisDrawInfo& axis, int32_t coord) {
    if (coord < axis.FixedCellCount) return coord;
    int32_t result = coord;
    int32_t remainder = axis.GridExtent + axis.EffectiveLineWidth;
    for (int32_t i = coord; i >= axis.FixedCellCount; --i) {
        remainder -= axis.GetExtent(i) + axis.EffectiveLineWidth;
        if (remainder < axis.FixedBoundary) break;
        result = i;
    }
    return result;
}

// Gives the pixel shift for a change of the first cell, negative when scrolling forward because
// the contents then move back. The sum stops once it passes limit, which keeps long jumps cheap;
// the caller only needs to know that the limit was passed.
int32_t AxisScrollDistance(const TGridAxisDrawInfo& axis, int32_t oldFirst, int32_t newFirst, int32_t limit) {
    const int32_t lo = std::min(oldFirst, newFirst), hi = std::max(oldFirst, newFirst);
    int32_t sum = 0;
    for (int32_t i = lo; i < hi && sum <= limit; ++i) sum += axis.GetExtent(i) + axis.EffectiveLineWidth;
    return newFirst > oldFirst ? -sum : sum;
}

namespace {

// One axis of GridRectToScreenRect; false when the range shows nothing.
bool ScreenRange(const TGridAxisDrawInfo& axis, int32_t first, int32_t last, bool includeLine, int32_t& nearEdge,
                 int32_t& farEdge) {
    // Cells between the fixed part and the first scrolled cell are hidden. A range starting there
    // is cut to its visible part, and one lying wholly there shows nothing.
    if (first >= axis.FixedCellCount && first < axis.FirstGridCell) {
        if (last < axis.FirstGridCell) return false;
        first = axis.FirstGridCell;
    }
    // The range may reach one cell past the last full one, the partly visible cell, unless
    // AxisLinePos reports that this cell is not on screen.
    if (last > axis.LastFullVisibleCell) {
        last = axis.LastFullVisibleCell;
        if (last < axis.GridCellCount - 1) ++last;
        if (AxisLinePos(axis, last) == 0) --last;
    }
    nearEdge = AxisLinePos(axis, first);
    farEdge = AxisLinePos(axis, last);
    // A position of 0 gives no usable start for the last cell, so the extent of the first cell is
    // used instead.
    farEdge = farEdge == 0 ? nearEdge + axis.GetExtent(first) : farEdge + axis.GetExtent(last);
    farEdge = std::min(farEdge, axis.GridExtent);
    // Added after the cut to GridExtent, so the rectangle may end one line width beyond it.
    if (includeLine) farEdge += axis.EffectiveLineWidth;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The model

TGridModel::TGridModel() {
    colCount_ = rowCount_ = 5;
    fixedCols_ = fixedRows_ = 1;
    collapsed_.assign(5, false);
    Initialize(true);
}

// The list may be shorter than the column count; columns past its end are not collapsed.
bool TGridModel::GetCollapsed(int32_t Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < collapsed_.size() && collapsed_[static_cast<size_t>(Index)];
}

bool TGridModel::IsCustomUnite(int32_t, int32_t) const { return false; }

void TGridModel::GetCellInfo(int32_t, int32_t, TCellInfo& Info) const { Info = TCellInfo{}; }

// Collapsing hides the stored width without changing it, so an expanded column gets its old width
// back.
int32_t TGridModel::GetColWidths(int32_t Index) const {
    if (GetCollapsed(Index)) return kCollapsedWidth;
    return colWidths_.Get(Index, defaultColWidth_);
}

int32_t TGridModel::GetRowHeights(int32_t Index) const { return rowHeights_.Get(Index, DefaultRowHeight()); }

void TGridModel::GetSelectableArea(TGridRect& Area) const {
    Area = {fixedCols_, fixedRows_, colCount_ - 1, rowCount_ - 1};
}

// --- Counts and fixed cells

void TGridModel::SetColCount(int32_t N) {
    if (N == colCount_) return;
    if (N <= 0) N = 1;
    // At least one column must stay scrollable, so the fixed count gives way before the size
    // changes.
    if (fixedCols_ >= N) fixedCols_ = N - 1;
    ChangeSize(N, rowCount_);
    collapsed_.resize(static_cast<size_t>(colCount_), false);
    // Widths of removed columns are forgotten; columns added later start with the default.
    colWidths_.Cut(colCount_);
    if (Has(goRowSelect)) {
        // Row selection keeps the anchor in the last column, and that column has just changed.
        anchor_.X = colCount_ - 1;
        InvalidateGrid();
    }
}

// A grid without rows keeps one row and sets empty_. Going from one row to none therefore leaves
// the count alone, and the comparison with emptyChanged is what lets that change through.
void TGridModel::SetRowCount(int32_t N) {
    const bool newEmpty = N == 0;
    const bool emptyChanged = newEmpty != empty_;
    const int32_t count = std::max(N, 1);
    empty_ = newEmpty;
    if (!emptyChanged && count == rowCount_) return;
    if (fixedRows_ >= count) fixedRows_ = count - 1;
    ChangeSize(colCount_, count);
    rowHeights_.Cut(rowCount_);
    if (emptyChanged && HasWindow()) {
        InvalidateAll();
        UpdateScrollRange();
    }
}

// Carries out a size change through one lambda, so that a failure in any step can be answered by
// running the same steps with the old counts before the exception goes on.
void TGridModel::ChangeSize(int32_t NewColCount, int32_t NewRowCount) {
    const bool hadLayout = HasWindow();
    TGridDrawInfo old;
    // The layout has to be taken before the counts change, since the repaint compares it with the
    // new one.
    if (hadLayout) CalcDrawInfo(old);
    const int32_t oldColCount = colCount_, oldRowCount = rowCount_;
    auto apply = [&](int32_t cols, int32_t rows) {
        colCount_ = cols;
        rowCount_ = rows;
        if (fixedCols_ > cols - 1) fixedCols_ = cols - 1;
        if (fixedRows_ > rows - 1) fixedRows_ = rows - 1;
        // A current cell beyond the new end moves to the last cell left, and the anchor then joins
        // it, which ends a range selection.
        const TGridCoord clamped{std::min(current_.X, cols - 1), std::min(current_.Y, rows - 1)};
        if (clamped != current_) MoveCurrent(clamped.X, clamped.Y, true, true);
        if (anchor_ != current_) MoveAnchor(current_);
        RepaintAfterSizeChange(old, hadLayout);
        UpdateScrollRange();
        SizeChanged(oldColCount, oldRowCount);
    };
    try {
        apply(NewColCount, NewRowCount);
    } catch (...) {
        apply(oldColCount, oldRowCount);
        InvalidateGrid();
        throw;
    }
}

// Repaints everything if the first visible cell has changed. Otherwise only the parts from the
// last cell full in both layouts onward are repainted, to the right and below; that cell is
// included.
void TGridModel::RepaintAfterSizeChange(const TGridDrawInfo& old, bool hadLayout) {
    if (!hadLayout) return;
    TGridDrawInfo now;
    CalcDrawInfo(now);
    if (VirtualView || old.Horz.FirstGridCell != now.Horz.FirstGridCell ||
        old.Vert.FirstGridCell != now.Vert.FirstGridCell) {
        InvalidateGrid();
        return;
    }
    const QSize client = ClientSize();
    const int32_t col = std::min(old.Horz.LastFullVisibleCell, now.Horz.LastFullVisibleCell);
    const int32_t row = std::min(old.Vert.LastFullVisibleCell, now.Vert.LastFullVisibleCell);
    const int32_t x = col < colCount_ ? AxisLinePos(now.Horz, col) : now.Horz.GridBoundary;
    const int32_t y = row < rowCount_ ? AxisLinePos(now.Vert, row) : now.Vert.GridBoundary;
    InvalidateClientRect(EdgeRect(x, 0, client.width(), client.height()));
    InvalidateClientRect(EdgeRect(0, y, client.width(), client.height()));
}

// Also sends the scroll position, current cell and anchor back to the start. N must be below the
// column count, so one column can always scroll.
void TGridModel::SetFixedCols(int32_t N) {
    if (N == fixedCols_) return;
    if (N < 0) Fail(SGridIndexOutOfRange);
    if (N >= colCount_) Fail(SFixedColTooBig);
    fixedCols_ = N;
    Initialize(false);
    UpdateScrollRange();
    InvalidateGrid();
}

void TGridModel::SetFixedRows(int32_t N) {
    if (N == fixedRows_) return;
    if (N < 0) Fail(SGridIndexOutOfRange);
    if (N >= rowCount_) Fail(SFixedRowTooBig);
    fixedRows_ = N;
    Initialize(false);
    UpdateScrollRange();
    InvalidateGrid();
}

// With Full the current cell goes to the first scrollable cell, otherwise to the corner of the
// selectable area, which can differ from it. In row selection the anchor in the last column makes
// Selection() span the row.
void TGridModel::Initialize(bool Full) {
    topLeft_ = {fixedCols_, fixedRows_};
    if (Full) {
        current_ = topLeft_;
    } else {
        TGridRect area;
        GetSelectableArea(area);
        current_ = area.TopLeft();
    }
    anchor_ = current_;
    if (Has(goRowSelect)) anchor_.X = colCount_ - 1;
}

// --- Extents

int32_t TGridModel::DefaultRowHeight() const {
    // Zero without a custom height means "not measured yet". The measured result is cached: text
    // 14 high gives 18, text 20 high gives 22.
    if (defaultRowHeight_ == 0 && !customDefaultRowHeight_) {
        const int32_t h = MeasureTextHeight();
        defaultRowHeight_ = h <= 16 ? 18 : h + 2;
    }
    return defaultRowHeight_;
}

void TGridModel::SetDefaultColWidth(int32_t value) {
    defaultColWidth_ = value;
    ColWidthsChanged();
    InvalidateGrid();
}

void TGridModel::SetDefaultRowHeight(int32_t value) {
    defaultRowHeight_ = value;
    // Setting 0 returns to the height measured from the text.
    customDefaultRowHeight_ = value != 0;
    RowHeightsChanged();
    InvalidateGrid();
}

// Drops only a measured height, so that the next request measures the new font; a height set by
// the caller stays.
void TGridModel::FontChanged() {
    if (!customDefaultRowHeight_) defaultRowHeight_ = 0;
}

void TGridModel::SetColWidths(int32_t Index, int32_t Value) {
    if (Index < 0 || Index >= colCount_) Fail(SGridIndexOutOfRange);
    const int32_t old = colWidths_.Set(Index, Value);
    // Compares with the stored entry, not the visible width. Writing the default value into a
    // column that had none gives old = -1 and still counts as a change.
    if (old != Value) {
        ColWidthsChanged();
        ResizeCol(Index, old, Value);
    }
}

void TGridModel::SetRowHeights(int32_t Index, int32_t Value) {
    if (Index < 0 || Index >= rowCount_) Fail(SGridIndexOutOfRange);
    const int32_t old = rowHeights_.Set(Index, Value);
    if (old != Value) {
        ResizeRow(Index, old, Value);
        RowHeightsChanged();
    }
}

void TGridModel::SetGridLineWidth(int32_t value) {
    if (value == gridLineWidth_) return;
    gridLineWidth_ = value;
    InvalidateGrid();
}

// --- Collapsed columns

void TGridModel::SetCollapsed(int32_t Index, bool Value) {
    if (Index < 0) return;
    // Any index of 0 or more is accepted, even past the column count; the list grows to hold it.
    if (collapsed_.size() <= static_cast<size_t>(Index)) collapsed_.resize(static_cast<size_t>(Index) + 1, false);
    collapsed_[static_cast<size_t>(Index)] = Value;
    ColWidthsChanged();
}

// Works on a whole united heading: a cell in column 2 with Right 3 changes columns 2 to 5. Unlike
// SetCollapsed it also repaints the grid.
void TGridModel::Collapse(int32_t Col, int32_t Row, bool Value) {
    TCellInfo info;
    GetCellInfo(Col, Row, info);
    const int32_t last = Col + std::max(info.Right, 0);
    if (Col < 0) return;
    if (collapsed_.size() <= static_cast<size_t>(last)) collapsed_.resize(static_cast<size_t>(last) + 1, false);
    for (int32_t c = Col; c <= last; ++c) collapsed_[static_cast<size_t>(c)] = Value;
    ColWidthsChanged();
    InvalidateGrid();
}

// True when the point is in the top left corner of a heading cell that can collapse. Only cells in
// the fixed rows above scrollable columns qualify.
bool TGridModel::InCollapsingButtonRect(int32_t X, int32_t Y) {
    const TGridCoord c = MouseCoord(X, Y);
    if (c.X < 0 || !CanCollapse(c.X, c.Y)) return false;
    if (c.Y >= fixedRows_ || c.X < fixedCols_) return false;
    TCellInfo info;
    GetCellInfo(c.X, c.Y, info);
    if (info.Right < 0 || info.Down < 0) return false;
    const QRect r = CellRect(c.X, c.Y);
    return X - r.left() <= kCollapseButtonSize && Y - r.top() <= kCollapseButtonSize;
}

// --- Options

bool TGridModel::StoreOptions(TGridOptions value) {
    // Thumb tracking is forced on before the comparison, so passing the current options without it
    // does not count as a change.
    value |= goThumbTracking;
    if (value == options_) return false;
    // Row selection and a permanently shown editor exclude each other, and row selection wins.
    if (value & goRowSelect) value &= static_cast<TGridOptions>(~goAlwaysShowEditor);
    options_ = value;
    // Selecting the current cell again lets the selection take the shape that row selection needs.
    if (Has(goRowSelect)) MoveCurrent(current_.X, current_.Y, false, true);
    InvalidateGrid();
    return true;
}

// --- Layout and mapping

void TGridModel::CalcAxisFixed(TGridAxisDrawInfo& axis, bool horz) const {
    const TGridOptions lines = horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
    // One width holds for the whole axis: lines switched on for the fixed or for the scrolled
    // cells alone already give both parts their spacing.
    axis.EffectiveLineWidth = (options_ & lines) ? gridLineWidth_ : 0;
    TGridRect area;
    GetSelectableArea(area);
    axis.FixedCellCount = horz ? fixedCols_ : fixedRows_;
    axis.FirstSelectableCell = horz ? area.Left : area.Top;
    axis.FirstGridCell = horz ? topLeft_.X : topLeft_.Y;
    axis.GridCellCount = horz ? colCount_ : rowCount_;
    // The lambda holds this and reads live extents, so the draw info must not outlive the model
    // and later width changes show through it.
    if (horz)
        axis.GetExtent = [this](int32_t i) { return GetColWidths(i); };
    else
        axis.GetExtent = [this](int32_t i) { return GetRowHeights(i); };
    axis.FixedBoundary = axis.SelectableBoundary = 0;
    for (int32_t i = 0; i < axis.FixedCellCount; ++i) {
        axis.FixedBoundary += axis.GetExtent(i) + axis.EffectiveLineWidth;
        // Stops following at the first selectable cell, so fixed cells that can be selected lie
        // beyond SelectableBoundary.
        if (i < axis.FirstSelectableCell) axis.SelectableBoundary = axis.FixedBoundary;
    }
}

void TGridModel::CalcFixedInfo(TGridDrawInfo& DrawInfo) const {
    CalcAxisFixed(DrawInfo.Horz, true);
    CalcAxisFixed(DrawInfo.Vert, false);
}

void TGridModel::CalcDrawInfoXY(TGridDrawInfo& DrawInfo, int32_t UseWidth, int32_t UseHeight) const {
    // The fixed part comes first because the visible part starts counting at its boundary.
    CalcFixedInfo(DrawInfo);
    CalcAxisVisible(DrawInfo.Horz, UseWidth);
    CalcAxisVisible(DrawInfo.Vert, UseHeight);
}

void TGridModel::CalcDrawInfo(TGridDrawInfo& DrawInfo) const {
    const QSize s = ClientSize();
    CalcDrawInfoXY(DrawInfo, s.width(), s.height());
}

TGridCoord TGridModel::CalcCoordFromPoint(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const {
    return {AxisCoordFromPoint(DrawInfo.Horz, X), AxisCoordFromPoint(DrawInfo.Vert, Y)};
}

TGridCoord TGridModel::CalcMaxTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo) const {
    return {AxisMaxTopLeft(DrawInfo.Horz, Coord.X), AxisMaxTopLeft(DrawInfo.Vert, Coord.Y)};
}

void TGridModel::GridRectToScreenRect(const TGridRect& GridRect, QRect& ScreenRect, bool IncludeLine) const {
    ScreenRect = QRect(0, 0, 0, 0);
    if (GridRect.Left > GridRect.Right || GridRect.Top > GridRect.Bottom) return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // One cell past the last full one is let through because it may be partly visible.
    if (GridRect.Left > info.Horz.LastFullVisibleCell + 1 || GridRect.Top > info.Vert.LastFullVisibleCell + 1) return;
    int32_t l = 0, r = 0, t = 0, b = 0;
    if (!ScreenRange(info.Horz, GridRect.Left, GridRect.Right, IncludeLine, l, r)) return;
    if (!ScreenRange(info.Vert, GridRect.Top, GridRect.Bottom, IncludeLine, t, b)) return;
    ScreenRect = EdgeRect(l, t, r, b);
}

TGridCoord TGridModel::MouseCoord(int32_t X, int32_t Y) const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridCoord c = CalcCoordFromPoint(X, Y, info);
    // A point outside on one axis is outside the grid, so callers can test either coordinate.
    if (c.X == -1 || c.Y == -1) c = {-1, -1};
    return c;
}

QRect TGridModel::BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const {
    // A single united cell stands for its row up to the last column.
    if (ALeft == ARight && ATop == ABottom && IsUnitedRowCell(ALeft, ATop)) ARight = colCount_ - 1;
    return RawBoxRect({ALeft, ATop}, {ARight, ABottom});
}

QRect TGridModel::RawBoxRect(TGridCoord Cell1, TGridCoord Cell2) const {
    const TGridRect r{std::min(Cell1.X, Cell2.X), std::min(Cell1.Y, Cell2.Y), std::max(Cell1.X, Cell2.X),
                      std::max(Cell1.Y, Cell2.Y)};
    QRect out;
    GridRectToScreenRect(r, out, false);
    return out;
}

int32_t TGridModel::VisibleColCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Counts the scrolled columns that fit in full, without fixed ones. It is 1 even when the
    // first does not fit, as LastFullVisibleCell then equals the first cell.
    return info.Horz.LastFullVisibleCell - topLeft_.X + 1;
}

int32_t TGridModel::VisibleRowCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Vert.LastFullVisibleCell - topLeft_.Y + 1;
}

int32_t TGridModel::GridWidth() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Horz.GridBoundary;
}

int32_t TGridModel::GridHeight() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Vert.GridBoundary;
}

// --- Visible range and scrolling

void TGridModel::MoveTopLeft(int32_t ALeft, int32_t ATop) {
    // Takes the values unchecked; callers such as ModifyScrollBar limit them beforehand.
    if (ALeft == topLeft_.X && ATop == topLeft_.Y) return;
    const TGridCoord old = topLeft_;
    topLeft_ = {ALeft, ATop};
    TopLeftMoved(old);
}

// Scrolls as little as needed to show the cell in full. A cell before the view becomes the first
// one, a cell behind it becomes the last full one. Fixed cells are on screen anyway and leave
// their axis alone.
void TGridModel::ClampInView(const TGridCoord& Coord) {
    if (!HasWindow()) return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridCoord c = Coord;
    // Aims one row past the last, which leaves a default row height free for the bottom band below
    // it.
    if (HasBottomBand() && c.Y == rowCount_ - 1) c.Y = rowCount_;
    if (c.X >= topLeft_.X && c.X <= info.Horz.LastFullVisibleCell && c.Y >= topLeft_.Y &&
        c.Y <= info.Vert.LastFullVisibleCell)
        return;
    const TGridCoord old = topLeft_;
    const TGridCoord maxTopLeft = CalcMaxTopLeft(c, info);
    if (c.X >= fixedCols_) {
        if (c.X < topLeft_.X)
            topLeft_.X = std::max(c.X, fixedCols_);
        else if (c.X > info.Horz.LastFullVisibleCell)
            topLeft_.X = maxTopLeft.X;
    }
    if (c.Y >= fixedRows_) {
        if (c.Y < topLeft_.Y)
            topLeft_.Y = std::max(c.Y, fixedRows_);
        else if (c.Y > info.Vert.LastFullVisibleCell)
            topLeft_.Y = maxTopLeft.Y;
    }
    if (topLeft_ != old) TopLeftMoved(old);
}

// Expects topLeft_ to hold the new position already and uses the old one to find the shift.
void TGridModel::TopLeftMoved(const TGridCoord& OldTopLeft) {
    UpdateScrollPos();
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int32_t limitX = info.Horz.GridBoundary - info.Horz.FixedBoundary;
    const int32_t limitY = info.Vert.GridBoundary - info.Vert.FixedBoundary;
    const int32_t dx = AxisScrollDistance(info.Horz, OldTopLeft.X, topLeft_.X, limitX);
    const int32_t dy = AxisScrollDistance(info.Vert, OldTopLeft.Y, topLeft_.Y, limitY);
    // A shift beyond the scrolled area leaves no pixel worth keeping, so the grid is repainted
    // instead of moved.
    if (std::abs(dx) > limitX || std::abs(dy) > limitY)
        InvalidateGrid();
    else
        ScrollDataInfo(dx, dy, info);
    TopLeftChanged();
}

void TGridModel::ScrollDataInfo(int32_t DX, int32_t DY, const TGridDrawInfo& DrawInfo) {
    if (!HasWindow()) return;
    const TGridAxisDrawInfo& h = DrawInfo.Horz;
    const TGridAxisDrawInfo& v = DrawInfo.Vert;
    if (DY != 0) {
        if (DX != 0) {
            // On a diagonal scroll the fixed rows move only sideways, the fixed columns only up or
            // down, and the data both ways. The corner where the fixed parts meet stays.
            ScrollClient(DX, 0, EdgeRect(h.FixedBoundary, 0, h.GridExtent, v.FixedBoundary));
            ScrollClient(0, DY, EdgeRect(0, v.FixedBoundary, h.FixedBoundary, v.GridExtent));
            ScrollClient(DX, DY, EdgeRect(h.FixedBoundary, v.FixedBoundary, h.GridExtent, v.GridExtent));
        } else {
            ScrollClient(0, DY, EdgeRect(0, v.FixedBoundary, h.GridExtent, v.GridExtent));
        }
    } else if (DX != 0) {
        ScrollClient(DX, 0, EdgeRect(h.FixedBoundary, v.FixedBoundary, h.GridExtent, v.GridExtent));
        // On a purely sideways scroll the fixed rows are repainted, not shifted.
        InvalidateClientRect(EdgeRect(0, 0, h.GridExtent, v.FixedBoundary));
        if (HasBottomBand())
            InvalidateClientRect(EdgeRect(0, v.GridBoundary, h.GridExtent, v.GridBoundary + DefaultRowHeight()));
    }
}

void TGridModel::ApplyScrollBarRange(int32_t bar, const TGridAxisDrawInfo& axis, int32_t maxFirst, int32_t count,
                                     int32_t fixed, int32_t& first, int32_t oldFirst) {
    if (maxFirst > fixed) {
        // The thumb must reach every first cell that a scroll code can reach in the current view.
        const int32_t reachable = std::max(maxFirst, AxisMaxTopLeft(axis, count - 1));
        // Bar positions count from the first scrollable cell. With 100 rows, one of them fixed,
        // and 90 as both limits, the range is 89 and the page 10.
        ApplyScrollRange(bar, reachable - fixed, count - maxFirst);
    } else {
        ApplyScrollRange(bar, 0, 0);
    }
    // The view has grown or cells have gone, so the old first cell would leave empty space at the
    // end; it moves back, but not into the fixed cells.
    if (maxFirst < oldFirst) {
        InvalidateGrid();
        first = std::max(maxFirst, fixed);
    }
}

void TGridModel::UpdateScrollRange() {
    if (skipUpdateScrollBars != 0 || scrollBars == TScrollStyle::ssNone || !HasWindow()) return;
    // Setting a range can change the client size and lead back here; the counter makes such a
    // nested call return at once.
    TSkipScrollBars skip(skipUpdateScrollBars);
    const bool horz = scrollBars != TScrollStyle::ssVertical;
    const bool vert = scrollBars != TScrollStyle::ssHorizontal;
    if (empty_) {
        if (horz) ApplyScrollRange(0, 0, 0);
        if (vert) ApplyScrollRange(1, 0, 0);
        return;
    }
    const TGridCoord old = topLeft_;
    const QSize full = ClientSize() + ScrollBarRoom();
    TGridDrawInfo info;
    CalcDrawInfoXY(info, full.width(), full.height());
    const TGridCoord maxTopLeft = CalcMaxTopLeft({colCount_ - 1, ScrollRowCount() - 1}, info);
    if (topLeft_.X > maxTopLeft.X) topLeft_.X = std::max(maxTopLeft.X, fixedCols_);
    if (topLeft_.Y > maxTopLeft.Y) topLeft_.Y = std::max(maxTopLeft.Y, fixedRows_);

    // A lambda because it may have to run twice, with the layout computed afresh each time.
    auto horizontal = [&] {
        if (!horz) return;
        TGridDrawInfo now;
        CalcDrawInfo(now);
        // A single column has no next column to scroll to, so its bar counts pixels instead of
        // columns.
        if (colCount_ == 1)
            ApplyScrollRange(0, std::max(0, GetColWidths(0) - ClientSize().width()), ClientSize().width());
        else
            ApplyScrollBarRange(0, now.Horz, maxTopLeft.X, colCount_, fixedCols_, topLeft_.X, old.X);
    };
    const int32_t width = ClientSize().width();
    horizontal();
    if (vert) {
        TGridDrawInfo now;
        CalcDrawInfo(now);
        ApplyScrollBarRange(1, now.Vert, maxTopLeft.Y, ScrollRowCount(), fixedRows_, topLeft_.Y, old.Y);
    }
    // The vertical bar has changed the room for columns, so the horizontal range is worked out
    // again.
    if (ClientSize().width() != width) horizontal();
    UpdateScrollPos();
    if (topLeft_ != old) TopLeftMoved(old);
}

void TGridModel::UpdateScrollPos() {
    if (!HasWindow() || scrollBars == TScrollStyle::ssNone) return;
    if (scrollBars != TScrollStyle::ssVertical) {
        int32_t pos = topLeft_.X - fixedCols_;
        if (colCount_ == 1) {
            TGridDrawInfo info;
            CalcDrawInfo(info);
            const int32_t visible = ClientSize().width() - info.Horz.FixedBoundary;
            const int32_t width = GetColWidths(0);
            // Keeps the column's right end from pulling away from the edge: width 500, offset 300
            // and 250 visible would leave 50 pixels blank, so the offset becomes 250.
            if (colOffset_ > 0 && width - colOffset_ < visible) {
                colOffset_ = std::max(0, width - visible);
                InvalidateGrid();
            }
            pos = colOffset_;
        }
        if (pos != ScrollBarPos(0)) ApplyScrollPos(0, pos);
    }
    if (scrollBars != TScrollStyle::ssHorizontal) {
        const int32_t pos = topLeft_.Y - fixedRows_;
        if (pos != ScrollBarPos(1)) ApplyScrollPos(1, pos);
    }
}

void TGridModel::ModifyScrollBar(int32_t ScrollBar, int32_t ScrollCode, int32_t Pos, int32_t lineStep) {
    if (ScrollBar == 0 && colCount_ == 1) {
        ScrollSingleColumn(ScrollCode, Pos, lineStep);
        return;
    }
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridCoord m = CalcMaxTopLeft({colCount_ - 1, ScrollRowCount() - 1}, info);
    const bool horz = ScrollBar == 0;
    const TGridAxisDrawInfo& axis = horz ? info.Horz : info.Vert;
    const int32_t fixed = horz ? fixedCols_ : fixedRows_;
    const int32_t maxFirst = horz ? m.X : m.Y;
    int32_t t = horz ? topLeft_.X : topLeft_.Y;
    switch (ScrollCode) {
        case SB_LINEUP: --t; break;
        case SB_LINEDOWN: ++t; break;
        // Paging up makes the old first cell the last full one, and paging down makes the old last
        // full cell the first. Both move at least one cell, even if a single cell fills the view.
        case SB_PAGEUP: t -= std::max(1, t - AxisMaxTopLeft(axis, t)); break;
        case SB_PAGEDOWN: t += std::max(1, axis.LastFullVisibleCell - t); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: t = fixed + Pos; break;
        case SB_TOP: t = fixed; break;
        case SB_BOTTOM: t = maxFirst; break;
        default: break;
    }
    // Unknown codes leave t as it was, and MoveTopLeft returns when nothing has changed.
    t = std::max(fixed, std::min(t, std::max(maxFirst, fixed)));
    if (horz)
        MoveTopLeft(t, topLeft_.Y);
    else
        MoveTopLeft(topLeft_.X, t);
}

void TGridModel::ScrollSingleColumn(int32_t code, int32_t pos, int32_t lineStep) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const QSize client = ClientSize();
    const int32_t visible = client.width() - info.Horz.FixedBoundary;
    const int32_t maxOffset = GetColWidths(topLeft_.X) - visible;
    int32_t offset = colOffset_;
    switch (code) {
        case SB_LINEUP: offset -= lineStep; break;
        case SB_LINEDOWN: offset += lineStep; break;
        case SB_PAGEUP: offset -= visible; break;
        case SB_PAGEDOWN: offset += visible; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: offset = pos; break;
        case SB_LEFT: offset = 0; break;
        case SB_RIGHT: offset = maxOffset; break;
        default: break;
    }
    // A column narrower than the view has a negative maxOffset, and its offset is held at 0.
    offset = std::max(0, std::min(offset, std::max(0, maxOffset)));
    if (offset == colOffset_) return;
    // A growing offset moves the contents left, hence old minus new.
    const int32_t dx = colOffset_ - offset;
    colOffset_ = offset;
    if (!HasWindow()) return;
    ScrollClient(dx, 0, EdgeRect(info.Horz.FixedBoundary, 0, client.width(), client.height()));
    for (int32_t r = 0; r <= fixedRows_; ++r) InvalidateCell(0, r);
    ApplyScrollPos(0, offset);
}

// --- Current cell and selection

void TGridModel::SetCol(int32_t N) {
    // Only the axis that changes is scrolled into view.
    if (N != current_.X) MoveCurrentEx(N, current_.Y, kAxisHorz, true);
}

void TGridModel::SetRow(int32_t N) {
    if (N != current_.Y) MoveCurrentEx(current_.X, N, kAxisVert, true);
}

TGridRect TGridModel::Selection() const {
    return {std::min(current_.X, anchor_.X), std::min(current_.Y, anchor_.Y), std::max(current_.X, anchor_.X),
            std::max(current_.Y, anchor_.Y)};
}

// Sets both corners directly: SelectCell is not asked, nothing scrolls and SelectedCell is not
// called.
void TGridModel::SetSelection(const TGridRect& R) {
    const TGridRect old = Selection();
    anchor_ = R.TopLeft();
    current_ = R.BottomRight();
    SelectionMoved(old);
}

void TGridModel::MoveCurrentEx(int32_t ACol, int32_t ARow, TGridAxesSet Show, bool MoveAnchor) {
    if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_) Fail(SGridIndexOutOfRange);
    // A refused cell ends the move without an error, unlike an index out of range, which throws.
    if (!SelectCell(ACol, ARow)) return;
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = current_;
    const bool united = (drawCellStyle_ & dcsCustomUnitedRow) && IsCustomUniteSelect(ACol, ARow);
    const bool wholeRow = united || Has(goRowSelect);
    current_ = {ACol, ARow};
    // Without range selection the anchor follows the current cell whatever the caller asked for.
    if (MoveAnchor || !Has(goRangeSelect)) {
        anchor_ = current_;
        if (wholeRow) anchor_.X = colCount_ - 1;
    }
    // With the anchor in the last column and the current cell in the first scrollable one, the
    // selection covers the row.
    if (wholeRow) current_.X = fixedCols_;
    if (Show != 0) {
        // Starting from topLeft_ means that an axis not named in Show counts as visible and does
        // not scroll.
        TGridCoord c = topLeft_;
        if (Show & kAxisHorz) c.X = current_.X;
        if (Show & kAxisVert) c.Y = current_.Y;
        ClampInView(c);
    }
    SelectionMoved(oldSel);
    // Within one row the two cells are enough; between rows both are repainted in full.
    if (oldCurrent.Y == current_.Y) {
        InvalidateCell(oldCurrent.X, oldCurrent.Y);
        InvalidateCell(current_.X, current_.Y);
    } else {
        InvalidateRow(oldCurrent.Y);
        InvalidateRow(current_.Y);
    }
    SelectedCell();
}

void TGridModel::MoveAnchor(const TGridCoord& NewAnchor) {
    // Without range selection a separate anchor cannot exist, so the current cell moves there
    // instead.
    if (!Has(goRangeSelect)) {
        MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
        return;
    }
    const TGridRect old = Selection();
    anchor_ = NewAnchor;
    if (Has(goRowSelect)) anchor_.X = colCount_ - 1;
    ClampInView(NewAnchor);
    SelectionMoved(old);
}

void TGridModel::SelectionMoved(const TGridRect& OldSel) {
    if (!HasWindow()) return;
    QRect a, b;
    GridRectToScreenRect(OldSel, a, true);
    GridRectToScreenRect(Selection(), b, true);
    for (const QRect& r : SelectionDifference(a, b)) InvalidateClientRect(r);
}

// --- Invalidation

void TGridModel::InvalidateCell(int32_t ACol, int32_t ARow) {
    if (ACol < 0 || ARow < 0 || !HasWindow()) return;
    // A united cell reaches across its row, so repainting its own column would leave the rest
    // stale.
    if (IsUnitedRowCell(ACol, ARow))
        InvalidateRow(ARow);
    else
        InvalidateRect({ACol, ARow, ACol, ARow});
}

void TGridModel::InvalidateCol(int32_t ACol) { InvalidateRect({ACol, 0, ACol, rowCount_ - 1}); }

// The right end lies past the last column on purpose-free ground: the screen mapping cuts it back
// to the last visible column.
void TGridModel::InvalidateRow(int32_t ARow) { InvalidateRect({0, ARow, colCount_ + 1, ARow}); }

void TGridModel::InvalidateRect(const TGridRect& ARect) {
    if (!HasWindow()) return;
    QRect r;
    GridRectToScreenRect(ARect, r, true);
    if (!r.isEmpty()) InvalidateClientRect(r);
}

// --- Moving and deleting

void TGridModel::MoveColumn(int32_t FromIndex, int32_t ToIndex) {
    if (FromIndex == ToIndex) return;
    // Asked before the move; with only default widths there is nothing to move and no width change
    // to report.
    const bool stored = colWidths_.Stored();
    if (stored) colWidths_.Move(FromIndex, ToIndex);
    const size_t need = static_cast<size_t>(std::max(FromIndex, ToIndex)) + 1;
    if (collapsed_.size() < need) collapsed_.resize(need, false);
    auto b = collapsed_.begin();
    if (FromIndex < ToIndex)
        std::rotate(b + FromIndex, b + FromIndex + 1, b + ToIndex + 1);
    else
        std::rotate(b + ToIndex, b + FromIndex, b + FromIndex + 1);
    // The current cell and the anchor stay on the columns they were on, wherever these end up.
    MoveAdjust(current_.X, FromIndex, ToIndex);
    MoveAdjust(anchor_.X, FromIndex, ToIndex);
    // Every visible row of the columns between, whatever the vertical scroll position.
    InvalidateRect({std::min(FromIndex, ToIndex), 0, std::max(FromIndex, ToIndex), rowCount_ - 1});
    // Called once widths, collapse flags and selection are in the new order, so the receiver sees
    // a consistent grid.
    ColumnMoved(FromIndex, ToIndex);
    if (stored) ColWidthsChanged();
}

void TGridModel::MoveRow(int32_t FromIndex, int32_t ToIndex) {
    if (FromIndex == ToIndex) return;
    const bool stored = rowHeights_.Stored();
    if (stored) rowHeights_.Move(FromIndex, ToIndex);
    // Rows have no collapse flags, so only heights, current cell and anchor have to follow.
    MoveAdjust(current_.Y, FromIndex, ToIndex);
    MoveAdjust(anchor_.Y, FromIndex, ToIndex);
    InvalidateRect({0, std::min(FromIndex, ToIndex), colCount_ - 1, std::max(FromIndex, ToIndex)});
    RowMoved(FromIndex, ToIndex);
    if (stored) RowHeightsChanged();
}

// Moves the column to the end and cuts it off there, so the remaining columns keep their widths
// and flags. Deleting column 2 of six runs MoveColumn(2, 5) and then sets the count to 5.
void TGridModel::DeleteColumn(int32_t ACol) {
    MoveColumn(ACol, colCount_ - 1);
    SetColCount(colCount_ - 1);
}

void TGridModel::DeleteRow(int32_t ARow) {
    // Receivers of RowMoved see this move before the row count drops. Deleting the only row sets
    // the count to 0, which leaves an empty grid that still holds one row.
    MoveRow(ARow, rowCount_ - 1);
    SetRowCount(rowCount_ - 1);
}

}  // namespace kiv
