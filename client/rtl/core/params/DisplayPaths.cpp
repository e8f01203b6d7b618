/*
 * Works out the field path through which a parameter's value is displayed. GetFullDisplayFieldPath
 * starts at the parameter's table; GetSelectDisplayFieldPath builds on it but aims at the chosen
 * row or directory entry. Both look up tables through TableMetadataOf and give an empty path for
 * an empty one.
 */
#include "rtl/core/params/DisplayPaths.h"

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// Date-times count in days, and a day has 86,400,000 milliseconds.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

bool FieldOf(ITableFactory* factory, const TFieldPathItem& item, TFieldDescriptor& field) {
    const ComPtr<ITableMetadata> metadata = TableMetadataOf(factory, item.table_id);
    return metadata && metadata->GetFieldByID(item.field_id, field);
}

}  // namespace

ComPtr<ITableMetadata> TableMetadataOf(ITableFactory* factory, double tableId) {
    ComPtr<ITableMetadata> metadata;
    if (factory) factory->GetTableMetadata(metadata.Put(), tableId);
    return metadata;
}

// The result points at the caller's own variable, so it is valid only as long as that variable.
double* GetActualPoint(double& dateTime) {
    if (dateTime > 0 && dateTime < kOneMillisecond) return nullptr;
    return &dateTime;
}

bool GetParameterField(ITableMetadata* metadata, TFieldDescriptor& field) {
    if (!metadata) return false;
    const int32_t count = metadata->GetFieldCount();
    if (count <= 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        TFieldDescriptor f;
        metadata->GetFieldByIndex(i, f);
        if (f.UseForParams) {
            field = f;
            return true;
        }
    }
    // No field is marked for parameters; count is above 0 here, so index 0 exists.
    metadata->GetFieldByIndex(0, field);
    return true;
}

TTableFieldPath GetFullDisplayFieldPath(ITableFactory* factory, const TTableFieldPath& path,
                                        const TTableFieldPath& displayPath) {
    if (path.empty()) return {};
    TTableFieldPath result = path;
    if (!displayPath.empty()) {
        // Joins the two paths. With (table, field) items, (5,1) and (7,3) give (5,1),(7,3). If the
        // tables meet, (5,1) and (5,2) give (5,2), while (5,1) and (5,2),(7,3) give (5,1),(7,3).
        if (path.back().table_id != displayPath.front().table_id)
            result.insert(result.end(), displayPath.begin(), displayPath.end());
        else if (displayPath.size() == 1)
            result.back().field_id = displayPath.front().field_id;
        else
            result.insert(result.end(), displayPath.begin() + 1, displayPath.end());
        return result;
    }
    const ComPtr<ITableMetadata> metadata = TableMetadataOf(factory, result.back().table_id);
    if (!metadata) return result;
    // This must precede the lookup below, so that a row whose first field is a directory field is
    // also extended to the reference field.
    if (result.back().field_id == -1 && metadata->GetFieldCount() > 0) {
        TFieldDescriptor first;
        metadata->GetFieldByIndex(0, first);
        result.back().field_id = first.ID;
    }
    TFieldDescriptor last;
    if (metadata->GetFieldByID(result.back().field_id, last) && last.DataType == 6)
        result.push_back({last.DirectoryID, last.ReferenceFieldID});
    return result;
}

TTableFieldPath GetSelectDisplayFieldPath(ITableFactory* factory, const TTableFieldPath& path,
                                          const TTableFieldPath& displayPath) {
    if (path.empty()) return {};
    const TFieldPathItem last = path.back();
    if (last.field_id == -1) {
        if (!displayPath.empty()) return displayPath;
        TFieldDescriptor field;
        // Without a parameter field the row item itself is returned, still with field -1.
        if (!GetParameterField(TableMetadataOf(factory, last.table_id).Get(), field)) return {last};
        return {{last.table_id, field.ID}};
    }
    TFieldDescriptor field;
    if (FieldOf(factory, last, field) && field.DataType == 6) {
        if (displayPath.empty()) return {{field.DirectoryID, field.ReferenceFieldID}};
        TTableFieldPath full = GetFullDisplayFieldPath(factory, path, displayPath);
        // Drops the parameter's own table so that the path starts at the directory: (5,1),(7,3)
        // becomes (7,3). The size check keeps a single item from being removed.
        if (full.size() > 1 && full.front().table_id == last.table_id) full.erase(full.begin());
        return full;
    }
    return GetFullDisplayFieldPath(factory, path, displayPath);
}

}  // namespace kiv
