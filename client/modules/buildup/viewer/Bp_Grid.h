// The grid of build-up results: the runtime library's grid with one form column per grid column
// and a title row of two levels. Adjacent columns of one group (equal group field and directory
// field) share a group title above their own titles; both are word-wrapped and the title row grows
// to the tallest. The users draw the cells themselves through the cell-drawing handler and measure
// with the grid's operations. An optional multi-select mode keeps a list of selected rows.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "modules/buildup/settings/Bp_Forms.h"
#include "modules/buildup/settings/Bp_IDList.h"
#include "rtl/gui/grids/EventGrid.h"

class QColor;
class QPainter;
class QPalette;

namespace kiv::platform {
class TImageList;
}  // namespace kiv::platform

namespace buildup {

class TMultiLineTitleGrid : public kiv::TGrid {
    Q_OBJECT

public:
    explicit TMultiLineTitleGrid(QWidget* AOwner = nullptr);
    ~TMultiLineTitleGrid() override;

    // Takes over the settings of a grid laid out on a form: its placement, options without range
    // selection, column count, fixed columns and colour, every column width, default drawing, the
    // context menu policy and the handlers of moved columns, scrolling and cell drawing. Row
    // count, fixed rows, row height, font and colour stay this grid's own. The form connects the
    // signals (clicks, double clicks) and event filters of its grid to this one itself.
    void Assign(const kiv::TGrid& Source);

    // One item per grid column, fixed columns included; a column beyond the list has no item.
    TBpFieldFormList& Columns() { return FColumns; }
    const TBpFieldFormList& Columns() const { return FColumns; }
    bool HasItem(int32_t ACol) const { return ACol >= 0 && ACol < FColumns.Count(); }
    // The height of the title row as last calculated.
    int32_t TitleHeight() const { return FTitleHeight; }
    // Set when a column width changed.
    bool ViewModified() const { return FViewModified; }
    void SetViewModified(bool Value) { FViewModified = Value; }
    // Told after the column widths were copied into the items (the parameters page keeps them).
    std::function<void(TBpFieldFormList& Columns)> OnColumnWidthsStored;

    // Two adjacent columns are in one group when both have items with equal group field and
    // directory field ids.
    bool SameGroup(int32_t ACol, int32_t BCol) const;
    // The name of the constant result field of the column's negative group field id; empty for
    // none (a column without an item, or with group field 0 or a positive one).
    QString GroupTitle(int32_t ACol) const;

    // The title row's height from every titled column; repaints when the left column moved.
    void RecalcTitleHeight();
    // The largest title height over the columns that have an item, last column first.
    virtual int32_t CalcTitleHeight();
    // The rectangle of the group title of ACol over its group's visible columns, with the height of
    // the wrapped title; none for an empty title. bOneTitle is set for a group of one column, whose
    // rectangle is no wider than its title when the title is narrower than the column.
    virtual std::optional<QRect> CalcUpTitleRect(const QString& sUpTitle, int32_t ACol, bool& bOneTitle);
    // The size of a text in column ACol: the measured width + 1 and height + 2; with a group
    // rectangle the height counts from the group's top, and a single title under a wider group
    // takes the group's width + 2.
    QSize CalcCellSize(const QString& Text, const std::optional<QRect>& rcUpTitle, unsigned Flags, int32_t ACol,
                       bool bSingleTitle) const;
    // Draws a text with the given flags plus word breaking and no prefix processing.
    static void DrawGridText(QPainter& Canvas, QRect Rect, const QString& Text, unsigned Flags);
    // Measures as DrawGridText would draw: the rectangle's right and bottom move to fit the text.
    void MeasureGridText(QRect& Rect, const QString& Text, unsigned Flags) const;
    // The frame of a cell drawn without an item: a line down the right edge (from one pixel above
    // the top) and along the bottom; fixed cells also get a raised inner edge. Draws on the
    // paint in progress only.
    void DrawCellFrame(int32_t ACol, int32_t ARow, const QRect& ARect);
    // A title cell: with a group title, the group's rectangle (clipped to the cell's right edge,
    // filled with the brush) over the column's own title below it; without one the own title in
    // the whole cell; each with a raised edge. Draws on the canvas given.
    void DrawTitleCell(QPainter& Canvas, int32_t ACol, const QRect& Rect, const QColor& Brush, const QString& Own,
                       const QString& Group);
    // A raised inner edge on the rectangle: light at the top and left, shadow at the right and
    // bottom, inside it.
    static void DrawRaisedInnerEdge(QPainter& Canvas, const QRect& Rect, const QPalette& Palette);

    // --- Multi-select mode (rows count as selected only with the row-select option)
    bool MultiSelect() const { return FMultiSelect; }
    // Switching on makes column 0 the 11-pixel indicator column; the selection is emptied.
    void SetMultiSelect(bool Value);
    bool IsRowSelected(int32_t ARow) const;
    // Removes or adds the row's number and repaints the row.
    void ToggleRow(int32_t ARow);
    // Adds the data rows not selected yet.
    void SelectAll() override;
    void ClearSelection();
    // The selection sorted, or the current row when none is selected.
    TIDList& GetSelectedRows();
    // The check image shown in column 0 of a data row: ticked for a selected row, an empty box for
    // the current row when it is not selected, -1 for none.
    int32_t IndicatorImage(int32_t ARow) const;
    const kiv::platform::TImageList* Indicators() const { return FIndicators; }

    void KeyDown(kiv::platform::TVirtualKey& Key, kiv::platform::TShiftState Shift) override;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, kiv::TGridDrawState AState) override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Width plus grid line of the columns From to To.
    int32_t SpanOf(int32_t From, int32_t To) const;
    void InvalidateRows(int32_t A, int32_t B);

    int32_t PrevLeftCol = -1;
    const kiv::platform::TImageList* FIndicators;
    TIDList FSelectedRows;
    int32_t FTitleHeight = 0;
    TBpFieldFormList FColumns;
    bool FViewModified = false;
    bool FMultiSelect = false;
};

}  // namespace buildup
