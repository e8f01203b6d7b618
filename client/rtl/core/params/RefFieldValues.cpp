#include "rtl/core/params/RefFieldValues.h"

#include <string>

#include "platform/text/CodePages.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr int32_t kDirectoryType = 6;

// The field's column in the lookup's metadata with its type; -1 when the table has no such field.
int32_t ColumnOf(ITableRowLookup* lookup, int32_t fieldId, int32_t& type) {
    ComPtr<IDbRowsetMetadata> metadata;
    lookup->GetMetadata(metadata.Put());
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(fieldId, index);
    type = index >= 0 ? metadata->GetFieldType(index) : 0;
    return index;
}

// The table's parameter field through the kernel's "table_metadata"; 0 when it cannot be had.
int32_t ParameterFieldOf(IKivoraKernel* kernel, double tableId) {
    try {
        ComPtr<ITableFactory> factory;
        kernel->GetComponent("table_metadata", ITableFactory::IID, reinterpret_cast<void**>(factory.Put()));
        TFieldDescriptor field;
        if (factory && GetParameterField(TableMetadataOf(factory.Get(), tableId).Get(), field)) return field.ID;
    } catch (const std::exception&) {
        // Without the component there is no parameter field: the values stay unassigned.
    }
    return 0;
}

}  // namespace

ComPtr<ITableRowLookup> TableRowLookup(IKivoraSession* session, double tableId) {
    ComPtr<ITableRowLookup> lookup;
    if (session) session->CreateTableRowLookup(tableId, 0, lookup.Put());
    if (!lookup) throw Exception("the session gives no row lookup of table " + FloatToStr(tableId));
    return lookup;
}

QVariant RowFieldValue(ITableRowLookup* lookup, IDbRow* row, int32_t fieldId, int32_t* typeOut) {
    int32_t type = 0;
    const int32_t index = ColumnOf(lookup, fieldId, type);
    if (typeOut) *typeOut = type;
    if (index < 0 || row->IsNull(index)) return QVariant();
    bool isNull = false;
    switch (type) {
        case 1:
        case 7: {
            int32_t value = 0;
            row->GetInt(index, value, isNull);
            return QVariant(value);
        }
        case 2:
        case 4:
        case 5:
        case kDirectoryType: {
            double value = 0;
            row->GetDouble(index, value, isNull);
            return type == 4 ? VarFromDateTime(value) : QVariant(value);
        }
        case 3: {
            std::u16string text;
            row->GetWideString(index, text, isNull);
            return VarFromText(platform::Utf16ToUtf8(text));
        }
        default: return QVariant();
    }
}

QVariant OneOrArray(QVariantList values) {
    if (values.size() == 1) return values.front();
    return values.isEmpty() ? QVariant() : QVariant(values);
}

QVariant GetRefFieldValue(IKivoraKernel* kernel, double tableId, int32_t fieldId, const std::vector<double>& rowIds) {
    return OneOrArray(GetRefFieldValues(kernel, tableId, fieldId, rowIds));
}

QVariantList GetRefFieldValues(IKivoraKernel* kernel, double tableId, int32_t fieldId,
                               const std::vector<double>& rowIds) {
    if (!kernel || tableId == 0 || fieldId == 0) return {};
    const ComPtr<ITableRowLookup> lookup = TableRowLookup(kernel->GetKivoraSession().Get(), tableId);
    if (fieldId == -1 && (fieldId = ParameterFieldOf(kernel, tableId)) == 0) return {};
    int32_t type = 0;
    if (ColumnOf(lookup.Get(), fieldId, type) < 0) return {};
    QVariantList values;
    for (double rowId : rowIds) {
        ComPtr<IDbRow> row;
        ComPtr<IError> error;
        lookup->GetRow(rowId, row.Put(), error.Put());
        // A row that cannot be had leaves its element unassigned.
        values.append(row ? RowFieldValue(lookup.Get(), row.Get(), fieldId) : QVariant());
    }
    return values;
}

QVariant GetRefFieldValue(IKivoraKernel* kernel, const TFieldDescriptor& descriptor,
                          const std::vector<double>& rowIds) {
    return GetRefFieldValue(kernel, descriptor.DirectoryID, descriptor.ReferenceFieldID, rowIds);
}

QVariant GetDirectoryFieldValue(IKivoraSession* session, ITableMetadata* metadata, int32_t fieldId,
                                int32_t displayFieldId, double rowId) {
    TFieldDescriptor field;
    if (!metadata || !metadata->GetFieldByID(fieldId, field) || field.DataType != kDirectoryType) return VarNull();
    const ComPtr<ITableRowLookup> lookup = TableRowLookup(session, field.DirectoryID);
    ComPtr<IDbRow> row;
    ComPtr<IError> error;
    lookup->TryGetRow(rowId, row.Put(), error.Put());
    CheckError(error);
    if (!row) return VarNull();
    int32_t type = 0, index = ColumnOf(lookup.Get(), displayFieldId, type);
    if (index < 0) index = ColumnOf(lookup.Get(), field.ReferenceFieldID, type);
    if (index < 0 || row->IsNull(index)) return VarNull();
    bool isNull = false;
    switch (type) {
        case 2:
        case 4:
        case 5:
        case kDirectoryType:
        case 10: {
            // A date stays a double here, as the directory's display shows it.
            double value = 0;
            row->GetDouble(index, value, isNull);
            return QVariant(value);
        }
        default: {
            std::u16string text;
            row->GetWideString(index, text, isNull);
            return VarFromText(platform::Utf16ToUtf8(text));
        }
    }
}

}  // namespace kiv
