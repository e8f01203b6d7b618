/*
 * Shows a build-up component's form by name while the objects store only its number. UpdateValue
 * copies the property into a cached number and name, from which GetValue and GetOptions answer. A
 * pick or a clear changes the cache first, then Write puts it into the inspected objects and marks
 * the designer modified. A form is looked up within its node, so the node is read again before a
 * lookup or a pick.
 */
#include "modules/buildup/design/Bp_pe_bp_form_id.h"

#include "modules/buildup/settings/Bp_Types.h"
#include "modules/buildup/viewer/Bp_SelectForm.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The image of a build-up node in the kernel's shared list; a form shows its node's image.
constexpr int32_t kBuildUpImage = 2001;
// The property of a build-up component naming its node.
constexpr const char* kBuildUpProp = "BuildUp";

}  // namespace

TBpFormIDPropertyEditor::TBpFormIDPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env)
    : kernel(aKernel), inspected_objects(env.objects), property_name(env.prop_name), designer(env.designer) {
    KIV_ASSERT_MSG(!inspected_objects.empty(), "Bp_pe_bp_form_id: no inspected object");
}

void TBpFormIDPropertyEditor::ReadBuildUpNode() {
    for (QObject* object : inspected_objects)
        if (kiv::IsPublishedProp(object, kBuildUpProp)) buildupid.value = kiv::GetFloatProp(object, kBuildUpProp);
}

void TBpFormIDPropertyEditor::UpdateValue() {
    ReadBuildUpNode();
    for (QObject* object : inspected_objects) {
        if (!kiv::IsPublishedProp(object, property_name)) continue;
        const auto value = static_cast<int32_t>(kiv::GetOrdProp(object, property_name));
        if (value == form_value.value) continue;
        // Zero or less means no form and needs no lookup. Objects holding 3 and 5 leave the editor
        // on 5, the last one read.
        form_name = value > 0 ? GetFormNameByID(kernel.Get(), value, buildupid.value) : std::string();
        form_value.value = value;
    }
}

void TBpFormIDPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = 256;
    if (form_value.value > 0) options.image_index = kBuildUpImage;
}

void TBpFormIDPropertyEditor::Write() {
    for (QObject* object : inspected_objects) kiv::SetOrdProp(object, property_name, form_value.value);
    if (designer) designer->SetModified();
}

void TBpFormIDPropertyEditor::EditButtonClick() {
    ReadBuildUpNode();
    // The dialog works on copies, so a cancelled pick leaves the cached form as it was.
    int32_t picked = form_value.value;
    std::string name = form_name;
    if (!SelectBuildUpForm(kernel.Get(), picked, name, buildupid.value)) return;
    form_value.value = picked;
    form_name = GetFormNameByID(kernel.Get(), picked, buildupid.value);
    Write();
}

void TBpFormIDPropertyEditor::ClearValue() {
    form_value.value = 0;
    form_name.clear();
    Write();
}

kiv::ComPtr<kiv::IPropertyEditor> TBpFormIDPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TBpFormIDPropertyEditor(kernel.Get(), env));
    // Filled here so that a new editor can answer for its value and image at once.
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
