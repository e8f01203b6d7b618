// The display values of table rows that parameters hold by row id, read one row at a time through
// the session's row lookups: a field of the rows of a table, and the display field of the
// directory row that a directory field refers to.
#pragma once

#include <QVariant>
#include <cstdint>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The values of field fieldId (-1: the table's parameter field) of the rows rowIds of table tableId:
// with one row id the value itself, with several an array in their order. Unassigned for a table or
// field of 0, a field the table lacks and, element by element, a row that cannot be had or a NULL.
QVariant GetRefFieldValue(IKivoraKernel* kernel, double tableId, int32_t fieldId, const std::vector<double>& rowIds);
// The same, one element per row id whatever their number; empty where the whole read is
// unassigned.
QVariantList GetRefFieldValues(IKivoraKernel* kernel, double tableId, int32_t fieldId,
                               const std::vector<double>& rowIds);
// The same of the reference field of a directory field's directory.
QVariant GetRefFieldValue(IKivoraKernel* kernel, const TFieldDescriptor& descriptor, const std::vector<double>& rowIds);

// The display value of the directory row rowId that the directory field fieldId of metadata refers
// to: its field displayFieldId, else its reference field. Null for every miss (no such directory
// field, row or field, a NULL value); a lookup that fails raises.
QVariant GetDirectoryFieldValue(IKivoraSession* session, ITableMetadata* metadata, int32_t fieldId,
                                int32_t displayFieldId, double rowId);

// A row lookup of the table through session; raises when the session gives none.
ComPtr<ITableRowLookup> TableRowLookup(IKivoraSession* session, double tableId);

// The row's field as the row holds it: types 1 and 7 an integer, 2, 4, 5 and 6 a double (a date for
// type 4), 3 a text. Unassigned for a NULL, a field the row lacks or another type; *type (when
// given) receives the field's type, 0 when the row lacks it.
QVariant RowFieldValue(ITableRowLookup* lookup, IDbRow* row, int32_t fieldId, int32_t* type = nullptr);

// One value per row: the value itself for one, an array for several, unassigned for none.
QVariant OneOrArray(QVariantList values);

}  // namespace kiv
