// The list grid's rows without its window: the data rows shown (after the column filters and the
// sort keys), the selected data rows kept ascending, the moves a row may make, the copy of a
// selection as tab-aligned text and as an HTML table, the flexible column widths and the places
// of the column filter panels. The grid asks its columns through TZvRowSource.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtl/gui/grids/GridSorting.h"

namespace kiv {

// What the rows ask of the columns, by column index.
class TZvRowSource {
public:
    virtual int32_t ColumnCount() = 0;
    virtual int CompareRows(int32_t col, int32_t a, int32_t b) = 0;
    virtual bool CanFilterRow(int32_t col) = 0;
    virtual bool FilterRow(int32_t col, int32_t dataRow) = 0;

protected:
    ~TZvRowSource() = default;
};

enum class TRowMoveKind : uint8_t { rmkDown, rmkUp };

class TZvGridRows {
public:
    int32_t RowCount() const { return FRowCount; }
    const std::vector<int32_t>& VisRows() const { return FVisRows; }
    const std::vector<int32_t>& Selection() const { return FSelection; }
    // The model changed: the count is stored and the shown and selected rows emptied.
    void Reset(int32_t ARowCount);
    // The shown rows become, in model order, the rows every filtering column accepts, or all rows
    // when no column filters; true when some column filtered.
    bool Refilter(TZvRowSource& source);
    // By the keys; without keys ascending by data row (the model's order).
    void Resort(TZvRowSource& source, const TSortKeys& keys);
    // The display position of a data row, -1 when it is not shown.
    int32_t VisIndexOf(int32_t dataRow) const;

    bool IsSelected(int32_t dataRow) const;
    void ToggleRow(int32_t dataRow);
    // Toggles the data rows shown at display positions from..to (inclusive, either order) in one
    // merge of two ascending lists.
    void ToggleRange(int32_t from, int32_t to);
    void ClearSelection() { FSelection.clear(); }
    // Sorted ascending, duplicates dropped.
    void SetSelection(std::vector<int32_t> rows);
    void SelectAllVisible();
    // The selection with the current data row (-1: none) inserted in order when missing.
    std::vector<int32_t> SelectedDataRows(int32_t current) const;

    // A move of the current data row is allowed: the grid can move rows, no sort keys, nothing
    // filtered out, and the row is not the last (down) or the first (up).
    bool CanMoveRowKind(TRowMoveKind kind, int32_t currentVisIndex, bool canMoveDataRow, bool sorted) const;

private:
    int32_t FRowCount = 0;
    std::vector<int32_t> FVisRows;
    std::vector<int32_t> FSelection;
};

// A header line is copied unless at most one row and exactly one column are.
inline bool CopyIncludesHeader(size_t rows, size_t columns) { return !(rows <= 1 && columns == 1); }
// columns[c] holds column c's texts, one per copied row. Lines joined by "\r\n"; each cell but the
// last of a line followed by (column width - text length div 8 + 1) tabs, a column's width being
// its longest text's length div 8.
QString SelectionAsText(const QStringList& captions, const std::vector<QStringList>& columns, bool header);
// "<table>", the head when asked, "<tbody>" with a row per copied row, "</tbody></table>"; the four
// markup characters escaped, nothing else added.
QString SelectionAsHtml(const QStringList& captions, const std::vector<QStringList>& columns, bool header);
QString HtmlEscape(const QString& text);

// The flexible-width pass: the spare client width shared among the flexible columns in order, the
// last taking the remainder; nothing when there is no spare room.
std::optional<std::vector<int32_t>> FlexibleWidths(const std::vector<int32_t>& widths,
                                                   const std::vector<bool>& flexible, int32_t clientWidth,
                                                   int32_t lineWidth);

// Where a column's filter panel goes, in the grid's coordinates, over the header cell (shown
// header) or right-aligned over the column's first row (hidden header).
QRect FilterPanelRect(const QRect& headerCell, int32_t lineWidth, int32_t panelHeight, int32_t borderWidth,
                      bool headerShown);

}  // namespace kiv
