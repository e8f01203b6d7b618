/*
 * Takes the field map from the first inspected object and keeps a plain pointer to it, so the
 * dialog and the clearing work on that map directly and nothing is written back through the
 * property. The factory runs UpdateValue before it hands an editor out, because the other methods
 * use the pointer without a test. An accepted edit or a clearing then marks the designer, when
 * there is one, as modified.
 */
#include "modules/buildup/design/pe_bp_table_map.h"

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The inspector's bit that this editor sets beside the edit button.
constexpr uint32_t kFieldMapFlag = 4;

}  // namespace

TBpFieldMapPropertyEditor::TBpFieldMapPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& e,
                                                     TJuxtapositionRun aJuxtaposition)
    : kernel(aKernel), env(e), juxtaposition(std::move(aJuxtaposition)) {}

void TBpFieldMapPropertyEditor::UpdateValue() {
    QObject* object = env.objects.empty() ? nullptr : env.objects.front();
    const kiv::TPropInfo info = object ? kiv::GetPropInfo(object, env.prop_name, {kiv::tkClass}) : kiv::TPropInfo{};
    // A property that is absent, not of class type or holding another class ends as a null
    // pointer, which the assertion below reports by the property's name.
    prop = info.IsNil() ? nullptr : qobject_cast<TBpFieldMap*>(kiv::GetObjectProp(object, info));
    KIV_ASSERT_MSG(prop, "pe_bp_table_map: the inspected object has no field map \"" + env.prop_name + "\"");
}

void TBpFieldMapPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = kPropEditButton | kFieldMapFlag;
    if (!prop->Setuped()) options.flags |= kPropHighlighted;
}

std::string TBpFieldMapPropertyEditor::GetValue() { return prop->Count() > 0 ? "настроено" : std::string(); }

void TBpFieldMapPropertyEditor::EditButtonClick() {
    // A false answer from the run leaves the designer unmarked. A map without a table id passes 0.
    if (!juxtaposition(kernel.Get(), prop->bp_fields, prop->bp_field_count, *prop,
                       prop->table_id ? *prop->table_id : 0))
        return;
    if (env.designer) env.designer->SetModified();
}

void TBpFieldMapPropertyEditor::ClearValue() {
    prop->Clear();
    if (env.designer) env.designer->SetModified();
}

kiv::ComPtr<kiv::IPropertyEditor> TBpFieldMapPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TBpFieldMapPropertyEditor(kernel.Get(), env, juxtaposition));
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
