// The generic grid without its widget: records and options, the sparse column and row extents,
// counts and fixed cells, collapsed columns and united cells, the layout of each axis, the mapping
// between cells and pixels, the visible range and the scroll ranges, the current cell and the
// selection, and the invalidation of what changed. The widget (TGenericGrid) owns one of these
// and answers its hooks; a test answers them itself and runs without a display.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

struct TGridCoord {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

// Inclusive cell indexes.
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    void SetTopLeft(TGridCoord c) { Left = c.X, Top = c.Y; }
    void SetBottomRight(TGridCoord c) { Right = c.X, Bottom = c.Y; }
    bool operator==(const TGridRect&) const = default;
};

// A united block as its cells see it: at the root (top-left) cell Right and Down count the
// further columns and rows of the block and Root is set; at any other cell they are the offsets
// (zero or negative) back to the root.
struct TCellInfo {
    int32_t Right = 0;
    int32_t Down = 0;
    bool Root = true;
};

using TGetExtentsFunc = std::function<int32_t(int32_t Index)>;

// The layout of one axis; every boundary is a pixel position in client coordinates.
struct TGridAxisDrawInfo {
    int32_t EffectiveLineWidth = 0;
    int32_t SelectableBoundary = 0;
    int32_t FixedBoundary = 0;
    int32_t GridBoundary = 0;
    int32_t GridExtent = 0;
    int32_t LastFullVisibleCell = 0;
    bool IsLastFullVisibleCell = false;
    int32_t FullVisBoundary = 0;
    int32_t FixedCellCount = 0;
    int32_t FirstSelectableCell = 0;
    int32_t FirstGridCell = 0;
    int32_t GridCellCount = 0;
    TGetExtentsFunc GetExtent;
};

struct TGridDrawInfo {
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};

// Options, bit 0 first; TGridOptions is the 16-bit set of them.
using TGridOptions = uint16_t;
enum TGridOption : TGridOptions {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
    goCollapsing = 1u << 15,
};
inline constexpr TGridOptions kDefaultGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goThumbTracking;

enum class TGridState : uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

using TGridDrawState = uint8_t;
enum TGridDrawStateFlag : TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4, gdCurrentRow = 8 };

using TGridScrollDirection = uint8_t;
enum TGridScrollDirectionFlag : TGridScrollDirection { sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8 };

enum class TEditStyle : uint8_t { esSimple, esEllipsis, esPickList, esSpin, esDropDown };
enum class TEditButtonState : uint8_t { ebsNormal, ebsDown, ebsTopDown, ebsBottomDown };

using TDrawCellStyles = uint8_t;
enum TDrawCellStyle : TDrawCellStyles { dcsNormal = 1, dcsCustomUnitedHeader = 2, dcsCustomUnitedRow = 4 };

enum class TPopupMenuLayout : uint8_t { pmlFull, pmlShort, pmlCustom };
struct TPropertyTranslation {
    std::string_view Name;
    std::string_view Caption;
};
// The object inspector's captions of the property and its values.
extern const TPropertyTranslation PopupMenuLayoutTranslations[4];

enum class TGridAxisKind : uint8_t { gakHorz, gakVert };
using TGridAxesSet = uint8_t;
inline constexpr TGridAxesSet kAxisHorz = 1, kAxisVert = 2, kAxesBoth = 3;

// Every misuse of a grid; the grid keeps its previous state.
class EInvalidGridOperation : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInvalidGridOperation"; }
};

inline constexpr std::string_view SGridIndexOutOfRange = "Grid index out of range";
inline constexpr std::string_view SFixedColTooBig = "Fixed column count must be less than column count";
inline constexpr std::string_view SFixedRowTooBig = "Fixed row count must be less than row count";
inline constexpr std::string_view SGridTooLarge = "Grid too large for operation";
inline constexpr std::string_view STooManyDeleted = "Too many rows or columns deleted";

// Explicitly set widths or heights; -1 is "the default". The array never ends with a -1 entry,
// and an index past its end reads as the default.
class TSparseExtents {
public:
    static constexpr int32_t kMaxEntries = 134217725;

    int32_t Get(int32_t index, int32_t defaultValue) const;
    // The stored entry (-1 when default).
    int32_t Entry(int32_t index) const;
    // Stores the entry, growing the array with -1 entries; returns the previous entry.
    int32_t Set(int32_t index, int32_t value);
    // Cuts the array to at most count entries.
    void Cut(int32_t count);
    // The entry at from travels to to, the entries between shift by one.
    void Move(int32_t from, int32_t to);
    bool Stored() const { return !entries_.empty(); }
    const std::vector<int32_t>& Entries() const { return entries_; }

private:
    void SetLength(int64_t length);
    void Trim();
    std::vector<int32_t> entries_;
};

// CellPos = From becomes To; another position between the two (inclusive) shifts by one.
void MoveAdjust(int32_t& CellPos, int32_t FromIndex, int32_t ToIndex);

// A rectangle from its edges, right and bottom exclusive.
inline QRect EdgeRect(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The up to four rectangles around the intersection of two rectangles that cover their symmetric
// difference; both whole when they do not intersect. Empty pieces are left out.
std::vector<QRect> SelectionDifference(const QRect& a, const QRect& b);

// Geometry of one axis.
void CalcAxisVisible(TGridAxisDrawInfo& axis, int32_t extent);
int32_t AxisLinePos(const TGridAxisDrawInfo& axis, int32_t cell);
int32_t AxisCoordFromPoint(const TGridAxisDrawInfo& axis, int32_t pos);
int32_t AxisMaxTopLeft(const TGridAxisDrawInfo& axis, int32_t coord);
// Pixels between two first cells (negative when moving forward), counted only up to limit.
int32_t AxisScrollDistance(const TGridAxisDrawInfo& axis, int32_t oldFirst, int32_t newFirst, int32_t limit);

class TGridModel {
public:
    static constexpr int32_t kCollapsedWidth = 16;
    static constexpr int32_t kCollapseButtonSize = 7;

    TGridModel();
    virtual ~TGridModel() = default;
    TGridModel(const TGridModel&) = delete;
    TGridModel& operator=(const TGridModel&) = delete;

    // --- Hooks with the grid's base behaviour; the widget forwards them to its own slots.
    virtual bool GetCollapsed(int32_t Index) const;
    virtual bool IsCustomUnite(int32_t ACol, int32_t ARow) const;
    virtual bool IsCustomUniteSelect(int32_t& ACol, int32_t& ARow) const { return IsCustomUnite(ACol, ARow); }
    virtual void GetCellInfo(int32_t ACol, int32_t ARow, TCellInfo& Info) const;
    virtual int32_t GetColWidths(int32_t Index) const;
    virtual int32_t GetRowHeights(int32_t Index) const;
    virtual void ResizeCol(int32_t, int32_t, int32_t) { InvalidateGrid(); }
    virtual void ResizeRow(int32_t, int32_t, int32_t) { InvalidateGrid(); }
    virtual bool SelectCell(int32_t, int32_t) { return true; }
    virtual void SelectedCell() {}
    virtual bool CanCollapse(int32_t, int32_t) const { return false; }
    virtual void GetSelectableArea(TGridRect& Area) const;
    virtual void ColumnMoved(int32_t, int32_t) {}
    virtual void RowMoved(int32_t, int32_t) {}
    virtual void SizeChanged(int32_t, int32_t) {}
    virtual void TopLeftChanged() {}
    virtual void ColWidthsChanged() { UpdateScrollRange(); }
    virtual void RowHeightsChanged() { UpdateScrollRange(); }
    virtual void InvalidateRowAt(int32_t) {}

    // --- What the window supplies. Without a window nothing is invalidated, scrolled or clamped.
    virtual bool HasWindow() const { return true; }
    // Client size now, and the room the shown scroll bars take (added back for the ranges).
    virtual QSize ClientSize() const = 0;
    virtual QSize ScrollBarRoom() const { return {}; }
    // Height of "Wgj" in the grid's font.
    virtual int32_t MeasureTextHeight() const = 0;
    virtual void InvalidateClientRect(const QRect&) {}
    virtual void InvalidateAll() {}
    // Moves the pixels of the client rectangle by (dx, dy) and repaints what they uncover.
    virtual void ScrollClient(int32_t, int32_t, const QRect&) {}
    // A scroll bar (0 horizontal, 1 vertical) with the range 0..maximum, page and position.
    virtual void ApplyScrollRange(int32_t, int32_t, int32_t) {}
    virtual void ApplyScrollPos(int32_t, int32_t) {}
    virtual int32_t ScrollBarPos(int32_t) const { return 0; }
    // The bottom band below the last row (one default row high) is drawn.
    virtual bool HasBottomBand() const { return false; }

    // --- Counts and fixed cells
    int32_t ColCount() const { return colCount_; }
    int32_t RowCount() const { return rowCount_; }
    int32_t FixedCols() const { return fixedCols_; }
    int32_t FixedRows() const { return fixedRows_; }
    bool Empty() const { return empty_; }
    void SetColCount(int32_t N);
    void SetRowCount(int32_t N);
    void SetFixedCols(int32_t N);
    void SetFixedRows(int32_t N);
    void ChangeSize(int32_t NewColCount, int32_t NewRowCount);
    void Initialize(bool Full);

    // --- Extents
    int32_t DefaultColWidth() const { return defaultColWidth_; }
    int32_t DefaultRowHeight() const;
    bool CustomDefaultRowHeight() const { return customDefaultRowHeight_; }
    void SetDefaultColWidth(int32_t value);
    void SetDefaultRowHeight(int32_t value);
    // Forgets a measured default row height (the font changed).
    void FontChanged();
    void SetColWidths(int32_t Index, int32_t Value);
    void SetRowHeights(int32_t Index, int32_t Value);
    const TSparseExtents& ColWidths() const { return colWidths_; }
    const TSparseExtents& RowHeights() const { return rowHeights_; }
    int32_t GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int32_t value);

    // --- Collapsed columns
    void SetCollapsed(int32_t Index, bool Value);
    void Collapse(int32_t Col, int32_t Row, bool Value);
    bool InCollapsingButtonRect(int32_t X, int32_t Y);
    size_t CollapsedCount() const { return collapsed_.size(); }

    // --- Options and styles
    TGridOptions Options() const { return options_; }
    bool Has(TGridOption option) const { return (options_ & option) != 0; }
    // Stores the options (goThumbTracking always, goRowSelect drops goAlwaysShowEditor); false
    // when nothing changed.
    bool StoreOptions(TGridOptions value);
    TDrawCellStyles DrawCellStyle() const { return drawCellStyle_; }
    void SetDrawCellStyle(TDrawCellStyles value) { drawCellStyle_ = value; }
    bool IsUnitedRowCell(int32_t ACol, int32_t ARow) const {
        return (drawCellStyle_ & dcsCustomUnitedRow) && IsCustomUnite(ACol, ARow);
    }

    // --- Layout and mapping
    void CalcFixedInfo(TGridDrawInfo& DrawInfo) const;
    void CalcDrawInfoXY(TGridDrawInfo& DrawInfo, int32_t UseWidth, int32_t UseHeight) const;
    void CalcDrawInfo(TGridDrawInfo& DrawInfo) const;
    TGridCoord CalcCoordFromPoint(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const;
    TGridCoord CalcMaxTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo) const;
    void GridRectToScreenRect(const TGridRect& GridRect, QRect& ScreenRect, bool IncludeLine) const;
    TGridCoord MouseCoord(int32_t X, int32_t Y) const;
    QRect CellRect(int32_t ACol, int32_t ARow) const { return BoxRect(ACol, ARow, ACol, ARow); }
    QRect BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const;
    QRect RawCellRect(TGridCoord Cell) const { return RawBoxRect(Cell, Cell); }
    QRect RawBoxRect(TGridCoord Cell1, TGridCoord Cell2) const;
    int32_t VisibleColCount() const;
    int32_t VisibleRowCount() const;
    int32_t GridWidth() const;
    int32_t GridHeight() const;

    // --- Visible range and scrolling
    TGridCoord TopLeft() const { return topLeft_; }
    int32_t LeftCol() const { return topLeft_.X; }
    int32_t TopRow() const { return topLeft_.Y; }
    void SetLeftCol(int32_t v) { MoveTopLeft(v, topLeft_.Y); }
    void SetTopRow(int32_t v) { MoveTopLeft(topLeft_.X, v); }
    int32_t ScrollRowCount() const { return rowCount_ + (HasBottomBand() ? 1 : 0); }
    int32_t ColOffset() const { return colOffset_; }
    void MoveTopLeft(int32_t ALeft, int32_t ATop);
    void ClampInView(const TGridCoord& Coord);
    void MakeCurrentVisible() { ClampInView(current_); }
    void TopLeftMoved(const TGridCoord& OldTopLeft);
    void ScrollDataInfo(int32_t DX, int32_t DY, const TGridDrawInfo& DrawInfo);
    void UpdateScrollRange();
    void UpdateScrollPos();
    // The scroll codes of the classic scroll bar.
    enum TScrollCode : int32_t {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
        SB_LEFT = SB_TOP,
        SB_RIGHT = SB_BOTTOM,
    };
    // ScrollBar 0 horizontal, 1 vertical. lineStep is the pixel step of a one-column grid.
    void ModifyScrollBar(int32_t ScrollBar, int32_t ScrollCode, int32_t Pos, int32_t lineStep = 8);
    // Pauses the scroll-range updates while non-zero.
    int32_t skipUpdateScrollBars = 0;
    enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
    TScrollStyle scrollBars = TScrollStyle::ssBoth;
    // Rows are computed on the fly: a change of size repaints everything.
    bool VirtualView = false;

    // --- Current cell and selection
    TGridCoord Current() const { return current_; }
    TGridCoord Anchor() const { return anchor_; }
    int32_t Col() const { return current_.X; }
    int32_t Row() const { return current_.Y; }
    void SetCol(int32_t N);
    void SetRow(int32_t N);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& R);
    void MoveCurrentEx(int32_t ACol, int32_t ARow, TGridAxesSet Show, bool MoveAnchor);
    void MoveCurrent(int32_t ACol, int32_t ARow, bool Show, bool MoveAnchor) {
        MoveCurrentEx(ACol, ARow, Show ? kAxesBoth : 0, MoveAnchor);
    }
    void MoveAnchor(const TGridCoord& NewAnchor);
    void SelectionMoved(const TGridRect& OldSel);

    // --- Invalidation
    void InvalidateCell(int32_t ACol, int32_t ARow);
    void InvalidateCol(int32_t ACol);
    void InvalidateRow(int32_t ARow);
    void InvalidateRect(const TGridRect& ARect);
    void InvalidateGrid() {
        if (HasWindow()) InvalidateAll();
    }

    // --- Moving and deleting
    void MoveColumn(int32_t FromIndex, int32_t ToIndex);
    void MoveRow(int32_t FromIndex, int32_t ToIndex);
    void DeleteColumn(int32_t ACol);
    void DeleteRow(int32_t ARow);

private:
    void CalcAxisFixed(TGridAxisDrawInfo& axis, bool horz) const;
    void ApplyScrollBarRange(int32_t bar, const TGridAxisDrawInfo& axis, int32_t maxFirst, int32_t count, int32_t fixed,
                             int32_t& first, int32_t oldFirst);
    void RepaintAfterSizeChange(const TGridDrawInfo& old, bool hadLayout);
    void ScrollSingleColumn(int32_t code, int32_t pos, int32_t lineStep);

    int32_t colCount_ = 0, rowCount_ = 0, fixedCols_ = 0, fixedRows_ = 0;
    int32_t defaultColWidth_ = 64;
    mutable int32_t defaultRowHeight_ = 0;
    bool customDefaultRowHeight_ = false;
    int32_t gridLineWidth_ = 1;
    TGridOptions options_ = kDefaultGridOptions;
    TDrawCellStyles drawCellStyle_ = 0;
    TGridCoord topLeft_, current_, anchor_;
    TSparseExtents colWidths_, rowHeights_;
    std::vector<bool> collapsed_;
    bool empty_ = false;
    int32_t colOffset_ = 0;
};

}  // namespace kiv
