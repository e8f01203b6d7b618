/*
 * Lists the table fields that a property may refer to and translates between the field ID stored
 * in the property and a row of that list. UpdateValue comes first: it refills the list and finds
 * the current row, which the value text, image and pick list then read by index. Picking a row
 * writes its field ID to the object.
 */
#include "rtl/gui/designer/pe_bp_field_id.h"

#include <algorithm>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/designer/pe_tbl_field_id.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

TBpFieldIdPropertyEditor::TBpFieldIdPropertyEditor(IKivoraKernel* k, const TPropertyEditorEnv& e)
    : kernel(k), env(e), images_(KernelSmallImages(k)) {}

void TBpFieldIdPropertyEditor::UpdateValue() {
    // Cleared before the early returns, so an object without TableID or a table without metadata
    // leaves an empty list, and the editor is then read-only.
    fields.clear();
    field_index = -1;
    QObject* object = Object();
    if (!object || !IsPublishedProp(object, "TableID")) return;
    table_id = GetFloatProp(object, "TableID");
    const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(kernel.Get(), "table_metadata");
    if (!factory) return;
    ComPtr<ITableMetadata> metadata;
    factory->GetTableMetadata(metadata.Put(), table_id);
    if (!metadata) return;
    // Stays empty when the object does not offer ISupportedDataTypes; ListFields takes an empty
    // list as no restriction.
    std::vector<int32_t> allowed;
    if (const ComPtr<ISupportedDataTypes> types = QueryObject<ISupportedDataTypes>(object))
        types->GetSupportedDataTypes(env.prop_name, allowed);
    ListFields(*metadata, allowed);
    const auto current = static_cast<int32_t>(GetOrdProp(object, env.prop_name));
    // An ID that is not listed, for example because its type was filtered out, leaves field_index
    // at -1, and GetValue returns an empty string.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].ID == current) {
            field_index = static_cast<int32_t>(i);
            break;
        }
}

void TBpFieldIdPropertyEditor::ListFields(ITableMetadata& metadata, const std::vector<int32_t>& allowed) {
    auto isAllowed = [&allowed](int32_t type) {
        return allowed.empty() || std::find(allowed.begin(), allowed.end(), type) != allowed.end();
    };
    // The extra descriptor sits at index n, one past the counted fields, and is listed first: with
    // 3 fields, index 3 is read before 0 to 2. Without a type restriction it is left out.
    const int32_t n = metadata.GetFieldCount();
    // The extra descriptor after the fields is read only when the table keeps one.
    if (!allowed.empty() && !metadata.OmitsExtraField()) {
        TFieldDescriptor extra;
        metadata.GetFieldByIndex(n, extra);
        if (isAllowed(extra.DataType)) fields.push_back(std::move(extra));
    }
    for (int32_t i = 0; i < n; ++i) {
        TFieldDescriptor d;
        metadata.GetFieldByIndex(i, d);
        if (isAllowed(d.DataType)) fields.push_back(std::move(d));
    }
}

std::string TBpFieldIdPropertyEditor::GetValue() {
    return field_index >= 0 ? fields[static_cast<size_t>(field_index)].Name : std::string();
}

void TBpFieldIdPropertyEditor::GetOptions(TPropOptions& options) {
    if (field_index < 0) return;
    options.images = images_;
    options.image_index = getFieldTypeToImage(fields[static_cast<size_t>(field_index)].DataType);
}

void TBpFieldIdPropertyEditor::GetPickListRow(int32_t Index, TPickListRow& row) {
    if (Index < 0 || Index >= GetPickListCount()) return;
    const TFieldDescriptor& d = fields[static_cast<size_t>(Index)];
    row.images = images_;
    row.image_index = getFieldTypeToImage(d.DataType);
    row.text = d.Name;
}

void TBpFieldIdPropertyEditor::PickListClick(int32_t Index) {
    QObject* object = Object();
    if (!object || Index < 0 || Index >= GetPickListCount()) return;
    field_index = Index;
    // The property takes the field's ID, not the row number: if the rows have IDs 7 and 12,
    // picking row 1 writes 12.
    SetOrdProp(object, env.prop_name, fields[static_cast<size_t>(Index)].ID);
}

void TBpFieldIdPropertyEditor::ClearValue() {
    if (QObject* object = Object()) SetOrdProp(object, env.prop_name, 0);
}

ComPtr<IPropertyEditor> TBpFieldIDPropertyEditorFactory::CreatePropertyEditor(const TPropertyEditorEnv& env) {
    return ComPtr<IPropertyEditor>(new TBpFieldIdPropertyEditor(kernel_.Get(), env));
}

}  // namespace kiv
