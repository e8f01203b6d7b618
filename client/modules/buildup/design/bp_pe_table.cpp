/*
 * Edits the table id of search methods as a choice among the tables of the settings that own the
 * first selected method. Every lookup goes afresh through Tables, so the rows follow the list as
 * it is now, and a method outside any list simply has no rows. Reading uses the first object only,
 * while Write stores the chosen id in all selected objects.
 */
#include "modules/buildup/design/bp_pe_table.h"

#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The image of a table in the kernel's shared list.
constexpr int32_t kTableImage = 6;

}  // namespace

TTableNodeIDPropertyEditor::TTableNodeIDPropertyEditor(const kiv::TPropertyEditorEnv& env)
    : inspected_objects(env.objects),
      property_name(env.prop_name),
      designer(env.designer),
      FObject(env.objects.empty() ? nullptr : qobject_cast<TBpSearchMethod*>(env.objects.front())) {
    // A failed cast and an empty selection both give null; the other methods use FObject
    // unchecked.
    KIV_ASSERT_MSG(FObject, "bp_pe_table: the inspected object is no search method");
}

const TBpTableInfoList* TTableNodeIDPropertyEditor::Tables() const {
    const TBpSearchMethodList* list = FObject->SearchMethodList();
    return list ? list->TableInfoList : nullptr;
}

int32_t TTableNodeIDPropertyEditor::CurrentIndex() const {
    const TBpTableInfoList* tables = Tables();
    if (!tables) return -1;
    for (int32_t i = 0; i < tables->Count(); ++i)
        if (tables->GetItem(i)->FNodeID == FObject->FTable) return i;
    return -1;
}

void TTableNodeIDPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    if (FObject->FTable != 0) options.image_index = kTableImage;
}

std::string TTableNodeIDPropertyEditor::GetValue() {
    const int32_t at = CurrentIndex();
    return at < 0 ? std::string() : Tables()->GetItem(at)->FText;
}

void TTableNodeIDPropertyEditor::UpdateValue() {
    // Index -1 also covers a method that has no table list, so its table id is cleared as well.
    if (CurrentIndex() < 0) FObject->FTable = 0;
}

int32_t TTableNodeIDPropertyEditor::GetPickListCount() {
    const TBpTableInfoList* tables = Tables();
    return tables ? tables->Count() : 0;
}

int32_t TTableNodeIDPropertyEditor::PickListItemIndex() {
    const int32_t at = CurrentIndex();
    // The pick list gets row 0 when no table is set, whereas GetValue shows an empty text for the
    // same state.
    return at < 0 ? 0 : at;
}

void TTableNodeIDPropertyEditor::GetPickListRow(int32_t index, kiv::TPickListRow& row) {
    if (index < 0 || index >= GetPickListCount()) return;
    row.text = Tables()->GetItem(index)->FText;
    row.image_index = kTableImage;
}

// Zero is the value for "no table", which is what ClearValue passes.
void TTableNodeIDPropertyEditor::Write(double value) {
    node_id_value = value;
    for (QObject* object : inspected_objects) kiv::SetFloatProp(object, property_name, node_id_value);
    if (designer) designer->SetModified();
}

void TTableNodeIDPropertyEditor::PickListClick(int32_t index) {
    if (index < 0 || index >= GetPickListCount()) return;
    Write(Tables()->GetItem(index)->FNodeID);
}

void TTableNodeIDPropertyEditor::ClearValue() { Write(0); }

kiv::ComPtr<kiv::IPropertyEditor> TTableNodeIDPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TTableNodeIDPropertyEditor(env));
    // Updating before the editor is handed out means that its first GetValue and GetOptions
    // already see a stale table id reset to 0.
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
