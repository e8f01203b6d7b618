/*
 * Shows a stored field path as a chain of field names and lets the user pick another one. The path
 * belongs to the first inspected object, while the start table is looked up over all of them.
 * UpdateValue reconciles the two and rebuilds the text from table metadata; picking and clearing
 * change the local copy and then store it through Write, which also marks the designer modified.
 */
#include "modules/buildup/design/pe_bp_field_path.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

TBpFieldPathPropertyEditor::TBpFieldPathPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env)
    : kernel(aKernel),
      inspected_objects(env.objects),
      property_name(env.prop_name),
      Factory(kiv::GetKernelComponent<kiv::ITableFactory>(aKernel, "table_metadata")),
      designer(env.designer) {
    // Path takes the front of this list unchecked, so an empty list has to stop here.
    KIV_ASSERT_MSG(!inspected_objects.empty(), "pe_bp_field_path: no inspected object");
    table_id = StartTable();
}

double TBpFieldPathPropertyEditor::StartTable() const {
    double start = 0;
    for (QObject* object : inspected_objects)
        if (kiv::IsPublishedProp(object, "Table")) start = kiv::GetFloatProp(object, "Table");
    return start;
}

TBpTableFieldPath* TBpFieldPathPropertyEditor::Path() const {
    return inspected_objects.front()->property(property_name.c_str()).value<TBpTableFieldPath*>();
}

void TBpFieldPathPropertyEditor::UpdateValue() {
    const double start = StartTable();
    if (start != table_id) {
        // The constructor has already stored the start table, so a first update with the same
        // table clears nothing. Going from 5 to 7 empties the stored path; going from 0 to 7 only
        // records the new table.
        if (table_id != 0) ClearValue();
        table_id = start;
    }
    const TBpTableFieldPath* path = Path();
    fields = path ? path->path : kiv::TTableFieldPath{};
    // A path that begins at another table is hidden from the editor here, but the stored one stays
    // until the next Write.
    if (!fields.empty() && fields.front().table_id != table_id) fields.clear();
    if (!fields.empty()) Rebuild();
}

void TBpFieldPathPropertyEditor::Rebuild() {
    field_name.clear();
    for (auto step = fields.rbegin(); step != fields.rend(); ++step) {
        kiv::TFieldDescriptor field;
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        if (Factory) Factory->GetTableMetadata(metadata.Put(), step->table_id);
        const bool found = metadata && metadata->GetFieldByID(step->field_id, field);
        if (step == fields.rbegin()) {
            field_image_index = found ? kiv::getFieldTypeToImage(field.DataType) : -1;
        } else {
            field_name += " <-- ";
        }
        field_name += found ? field.Name : "???";
    }
}

void TBpFieldPathPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = kPropEditButton;
    if (!fields.empty()) options.image_index = field_image_index;
}

void TBpFieldPathPropertyEditor::Unavailable() { TellUnavailableOnce(unavailableTold, "table_metadata"); }

void TBpFieldPathPropertyEditor::Write() {
    if (TBpTableFieldPath* path = Path()) path->path = fields;
    if (designer) designer->SetModified();
}

void TBpFieldPathPropertyEditor::EditButtonClick() {
    kiv::ComPtr<kiv::ITableFieldSelectorCh> picker;
    if (Factory) Factory->CreateFieldSelector(picker.Put());
    if (!picker) return Unavailable();
    const double start = StartTable();
    picker->CreateNodes(designer.Get(), start);
    // The picker works on a copy, so cancelling leaves the current path and its text as they were.
    kiv::TTableFieldPath picked = fields;
    if (!picker->DoSelection(picked)) return;
    fields = picked;
    Rebuild();
    Write();
}

void TBpFieldPathPropertyEditor::ClearValue() {
    fields.clear();
    field_name.clear();
    field_image_index = -1;
    Write();
}

kiv::ComPtr<kiv::IPropertyEditor> TBpFieldPathPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TBpFieldPathPropertyEditor(kernel.Get(), env));
    // Fills the text and image before the editor is handed out, since the constructor only records
    // the start table.
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
