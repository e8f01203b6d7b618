// What the sortable list grids share without a window: sort keys and the header-click rule that
// changes them, sorting row numbers by keys, the text test of a cell search, the search of cells
// in reading order with wrap-around, and the text of a search that found nothing.
#pragma once

#include <QDockWidget>  // the find panel's floating panel, held by a guarded pointer
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

class QPainter;

#include "rtl/gui/find/find_panel.h"

namespace kiv {

struct TSortKey {
    int32_t column = 0;
    bool descend = false;
    bool operator==(const TSortKey&) const = default;
};
using TSortKeys = std::vector<TSortKey>;

// A click on a column header. With Ctrl a key column flips its direction and any other column is
// appended ascending; without, a new column becomes the only key ascending, an ascending key the
// only key descending, and a descending key clears all keys.
void ClickSortKey(TSortKeys& keys, int32_t column, bool ctrl);
// The key of that column, or nil.
const TSortKey* FindSortKey(const TSortKeys& keys, int32_t column);
// The position of the column among the keys, -1 when it is none.
int SortKeyPosition(const TSortKeys& keys, int32_t column);

// Sorts the row numbers: compare(column, a, b, ascending) for each key in turn, the first non-zero
// result deciding, negated for a descending key. Rows equal on every key end in no defined order.
template <class Compare>
void SortRowsByKeys(std::vector<int32_t>& rows, const TSortKeys& keys, Compare&& compare) {
    std::sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        for (const TSortKey& k : keys) {
            const int r = compare(k.column, a, b, !k.descend);
            if (r != 0) return k.descend ? r > 0 : r < 0;
        }
        return false;
    });
}

// A forward search of the text: case-sensitive only with frMatchCase; with frWholeWord an
// occurrence counts only when the characters right before and after it, where there are any, are
// neither letters nor digits.
bool ContainsText(const QString& AString, const QString& ASubString, TFindOptions AOptions);

// The first position that matches, visiting down (frDown) the positions after start to last and
// then first to start itself, or up the positions before start to first and then last to start;
// -1 when none matches.
template <class Match>
int64_t FindInReadingOrder(int64_t start, int64_t first, int64_t last, bool down, Match&& match) {
    if (last < first) return -1;
    if (down) {
        for (int64_t p = start + 1; p <= last; ++p)
            if (match(p)) return p;
        for (int64_t p = first; p <= start && p <= last; ++p)
            if (match(p)) return p;
    } else {
        for (int64_t p = std::min(start - 1, last); p >= first; --p)
            if (match(p)) return p;
        for (int64_t p = last; p >= start && p >= first; --p)
            if (match(p)) return p;
    }
    return -1;
}

// The mark of a sort key in a header cell: "▼" (descending) or "▲" in bold grey "Courier New" with
// its top-left corner at (x, top), then ticks grey vertical ticks from top + 4 to top + 7, the
// first after the width of "▲", each 2 pixels after the previous one.
void DrawSortMark(QPainter& Canvas, int x, int top, bool descend, int ticks);

// "Не удается найти" and the text in double quotation marks.
QString NotFoundText(const QString& text);

}  // namespace kiv
