// The rows of the value-list window "Список значений" (TMultiParamEditor) and the rules on them
// that do not depend on the window: the rows made of the offered and the current values, the
// results the window gives back, the trimming of trailing empty rows, the pasted values, the
// float texts typed, the OK check of directory references and the window's place on a work area.
#pragma once

#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// One row: the value, what is shown for it (the display text of a referenced record, otherwise a
// copy of the value) and whether it is offered but not chosen (its check box clear).
struct TOptionalVariant {
    QVariant value;
    QVariant display;
    bool unused = false;
};
using TOptionalVariants = std::vector<TOptionalVariant>;

// Unassigned, Null or an empty text.
bool IsBlankValue(const QVariant& value);

// The offered values as unused rows; then each element of the current value (or the value itself
// when it is no array) marks the first row of the same text used, or is appended as a used row.
TOptionalVariants RowsFromValues(const QVariant& current, const QVariantList& offered);

// At least two rows, the last one blank and some other row blank too.
bool LastIsOtherNull(const TOptionalVariants& rows);

// What OK gives back. No row or one: the row's value (Null for none or an unused row), allValues
// untouched. Two or more: the last row dropped when LastIsOtherNull; allValues the values of all
// rows; value the array of the used rows' values (an array also for one or none).
void ResultOfRows(TOptionalVariants rows, QVariant& value, QVariantList& allValues);

// Selecting a row other than the last trims the list from its end: for strings (data type 3)
// trailing rows of empty text, never the first such row of the list; then trailing Null rows,
// never the first Null row of the list.
void TrimTrailingRows(TOptionalVariants& rows, int32_t dataType);

// Puts pasted values in: each fills the only row when that row is blank, else is appended; each
// is used. Answers the indexes of the rows that took them, in order.
std::vector<size_t> PasteValues(TOptionalVariants& rows, const QVariantList& values);

// The text of a typed float that the format converts: the leading full stops set aside, a rest
// with two or more full stops is cut before its second one ("1.2.3" and "..1.2.3" give "1.2");
// otherwise the text as typed.
std::string FloatTextToConvert(const std::string& typed);

// OK for directory references: every row holds a value.
bool AllRowsHoldValues(const TOptionalVariants& rows);

// A boolean row toggled: blank becomes true (1), a value greater than 0 false (0), anything else
// true (1).
QVariant ToggledBoolean(const QVariant& value);

// Where the window opens for the cell rectangle place on the work area: left, width and top from
// place, its bottom put at place's top when the room below it is less than the minimum height
// (then no taller than the room above). Right and bottom are exclusive.
TRect PlaceValueList(const TRect& place, const TRect& workArea, int32_t minWidth, int32_t minHeight, int32_t height);

// The client height for rows: (row height + grid line) per row, the bottom panel and 12, at most
// two thirds of the desktop height.
int32_t ValueListClientHeight(int32_t rowHeight, int32_t lineWidth, int32_t rows, int32_t panelHeight,
                              int32_t desktopHeight);

}  // namespace kiv
