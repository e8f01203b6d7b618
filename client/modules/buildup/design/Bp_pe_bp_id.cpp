/*
 * Edits a node property shared by the inspected objects, with the node chosen in the metadata
 * tree. UpdateValue caches the common node and its display text; a pick or a clear changes the
 * cache, and Write passes it on to the objects. The selector and the resolver are obtained once,
 * in the constructor, and either may be null, so they are tested before use.
 */
#include "modules/buildup/design/Bp_pe_bp_id.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The image of a build-up node in the kernel's shared list.
constexpr int32_t kBuildUpImage = 2001;

// Runs during static initialisation; the constant exists only for that effect. The form's type is
// registered here too, as the form editor's source file does not do it.
[[maybe_unused]] const bool kNodeTypeRegistered = [] {
    kiv::RegisterDistinctType<kiv::TDesignBuildUpNodeID>();
    kiv::RegisterDistinctType<kiv::TDesignBuildUpFormID>();
    return true;
}();

}  // namespace

TBpIDPropertyEditor::TBpIDPropertyEditor(kiv::IKivoraKernel* kernel, const kiv::TPropertyEditorEnv& env)
    : inspected_objects(env.objects),
      property_name(env.prop_name),
      designer(env.designer),
      info_resolver(kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase")) {
    KIV_ASSERT_MSG(!inspected_objects.empty(), "Bp_pe_bp_id: no inspected object");
    if (const auto browser = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase")) {
        selector = browser->GetNodeSelector();
        if (selector) {
            selector->Init({kBuildUpNodeType}, 0, false);
            selector->SetHomeNode(0);
        }
    }
}

void TBpIDPropertyEditor::UpdateValue() {
    double value = kiv::GetFloatProp(inspected_objects.front(), property_name);
    // Nodes 5, 7, 7 turn the value to 0 at the second object, and it stays 0 because the last 7
    // differs from 0 as well.
    for (QObject* object : inspected_objects)
        if (kiv::GetFloatProp(object, property_name) != value) value = 0;
    if (value == form_value.value) return;
    form_value.value = value;
    // A node that cannot be resolved is cached as 0 and so reads as empty. Node A under X/Y reads
    // as "A  (X/Y/A)".
    kiv::TKivNodeInfo info;
    if (info_resolver && value > 0 && info_resolver->GetNodeInfo(value, info, 0))
        form_path = info.Text + "  (" + info.NodePath + "/" + info.Text + ")";
    else
        form_value.value = 0;
}

void TBpIDPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = 256;
    if (form_value.value > 0) options.image_index = kBuildUpImage;
}

void TBpIDPropertyEditor::Write() {
    for (QObject* object : inspected_objects) kiv::SetFloatProp(object, property_name, form_value.value);
    if (kiv::IsPublishedProp(inspected_objects.front(), "BuildUpForm"))
        for (QObject* object : inspected_objects) kiv::SetOrdProp(object, "BuildUpForm", 0);
    if (designer) designer->SetModified();
}

void TBpIDPropertyEditor::EditButtonClick() {
    if (!selector) {
        return TellUnavailableOnce(unavailableTold, "metabase");
    }
    // The selector is set up again only when the node differs from the one it was last set up for;
    // with no node it keeps its last setup.
    if (form_value.value > 0 && form_value.value != form_selected_value.value) {
        selector->Init({kBuildUpNodeType}, form_value.value, false);
        selector->SetHomeNode(form_value.value);
        form_selected_value = form_value;
    }
    if (!selector->Execute()) return;
    form_value.value = selector->NodeID();
    form_path = selector->NodeName() + "  (" + selector->NodePath() + ")";
    Write();
}

void TBpIDPropertyEditor::ClearValue() {
    // The old path may stay in form_path, since GetValue ignores it while the node is 0.
    form_value.value = 0;
    Write();
}

kiv::ComPtr<kiv::IPropertyEditor> TBpIDPropertyEditorFactory::CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TBpIDPropertyEditor(kernel.Get(), env));
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
