/*
 * Resolves a chain of field ids: the data source itself answers for the first id, and each later
 * id is looked up in the table that the field before it refers to. One method only tests the
 * chain, the other also gathers captions, format and images along it. Both use the same helpers,
 * which turn a missing factory, table or field into a plain false.
 */
#include "rtl/core/nodes/SSDatasource.h"

#include "rtl/core/nodes/core_consts.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

namespace {

ComPtr<ITableFactory> TableFactory() {
    return GetKernelComponent<ITableFactory>(QuorvelKernel.Get(), "table_metadata");
}

ComPtr<ITableMetadata> OpenTable(ITableFactory* factory, double tableId) {
    ComPtr<ITableMetadata> table;
    if (factory) factory->GetTableMetadata(table.Put(), tableId);
    return table;
}

// The field of that id of the table; false when the table or the field is missing.
bool TableField(ITableFactory* factory, double tableId, int32_t fieldId, TFieldDescriptor& field,
                std::string* tableCaption = nullptr) {
    ComPtr<ITableMetadata> table = OpenTable(factory, tableId);
    if (!table || !table->GetFieldByID(fieldId, field)) return false;
    if (tableCaption) table->GetTableName(*tableCaption);
    return true;
}

}  // namespace

bool SSDatasource::IsFieldPathValid(ISSDatasource* datasource, std::span<const int32_t> path) {
    if (path.empty()) return true;
    TSSFieldInfo first;
    if (!datasource->GetFieldInfo(path[0], first)) return false;
    if (path.size() == 1) return true;
    // A lone field need not be a reference, but a longer path needs a table to continue in.
    if (first.refTable == 0) return false;
    ComPtr<ITableFactory> factory = TableFactory();
    double table = first.refTable;
    for (size_t i = 1; i < path.size(); ++i) {
        TFieldDescriptor field;
        if (!TableField(factory.Get(), table, path[i], field)) return false;
        // For the path {5, 12, 7}, 12 is sought in the table that field 5 refers to and 7 in the
        // DirectoryID of 12. The last field's DirectoryID goes unused, so that field need not be a
        // reference.
        table = field.DirectoryID;
    }
    return true;
}

void SSDatasource::GetFieldPathInfo(ISSDatasource* datasource, std::span<const int32_t> path, TSSFieldPathInfo& info) {
    info = {};
    if (path.empty()) return;
    TSSDatasourceInfo source;
    // Read before the field lookup, because the failure caption needs the source's caption too.
    datasource->GetInfo(source);
    TSSFieldInfo first;
    if (!datasource->GetFieldInfo(path[0], first)) {
        info.caption = info.fullCaption = "??? / " + source.caption;
        return;
    }
    info.fullCaption = source.caption;
    info.baseImageIndex = getFieldTypeToImage(first.dataType);
    ComPtr<ITableFactory> factory = TableFactory();
    if (path.size() == 1) {
        info.dataType = first.dataType;
        info.caption = first.caption;
        info.format = first.format;
        info.fullCaption = first.caption + " / " + source.caption;
        info.imageIndex = info.baseImageIndex;
        TFieldDescriptor own;
        // For a field that comes from a table, the table's own format replaces the data source's;
        // if the lookup fails, the latter stays.
        if (first.table_id != -1 && TableField(factory.Get(), first.table_id, first.id, own)) info.format = own.Format;
        return;
    }
    double table = first.refTable;
    TFieldDescriptor field;
    for (size_t i = 1; i < path.size(); ++i) {
        std::string tableCaption;
        if (!TableField(factory.Get(), table, path[i], field, &tableCaption)) {
            // fullCaption and editTableId keep what the earlier steps gave, while the type, format
            // and imageIndex stay as reset.
            info.caption = "???";
            return;
        }
        // The deepest field comes first: under a source captioned S, steps named B and C give "B /
        // S", then "C / B / S". The table's caption steps in only when the source has none.
        info.fullCaption = field.Name + " / " + (info.fullCaption.empty() ? tableCaption : info.fullCaption);
        table = field.DirectoryID;
        if (i == 1) info.editTableId = table;
    }
    info.dataType = field.DataType;
    info.format = field.Format;
    info.caption = field.Name;
    info.imageIndex = getFieldTypeToImage(field.DataType);
}

}  // namespace kiv
