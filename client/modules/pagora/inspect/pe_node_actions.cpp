/*
 * Lets the inspector pick one of a tree node's commands as the value of an object's property.
 * UpdateValue fetches the node's command list and finds the row of the stored command; the list,
 * title and row queries then answer from that cached state. Picking a row or clearing writes the
 * property through Write, which runs UpdateValue again so that the shown row follows what the
 * object really holds.
 */
#include "modules/pagora/inspect/pe_node_actions.h"

#include <QVariant>

#include "rtl/intf/design/DesignTypes.h"

namespace pagora {

namespace {

// The linked node's id: the float property "HelpNode", published as the design type or a number.
double HelpNodeOf(const QObject* object) {
    // An object without this property gives an invalid variant, which reads as 0 and so lists no
    // commands.
    const QVariant value = object->property("HelpNode");
    if (value.canConvert<kiv::TDesignMetatreeNodeID>()) return value.value<kiv::TDesignMetatreeNodeID>().value;
    return value.toDouble();
}

int32_t CommandOf(const QObject* object, const std::string& propName) {
    const QVariant value = object->property(propName.c_str());
    if (value.canConvert<kiv::THelpNodeAction>()) return value.value<kiv::THelpNodeAction>().value;
    return value.toInt();
}

}  // namespace

// With several objects inspected only the first is read and written; with none the editor stays
// empty.
TNodeActionPropertyEditor::TNodeActionPropertyEditor(kiv::IKivoraKernel* kernel, const kiv::TPropertyEditorEnv& env)
    : f_TreeManI(kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase")),
      f_Object(env.objects.empty() ? nullptr : env.objects.front()),
      f_PropName(env.prop_name),
      f_DesignerI(env.designer) {}

void TNodeActionPropertyEditor::UpdateValue() {
    f_ValueIndex = -1;
    if (!f_Object) return;
    const double node = HelpNodeOf(f_Object);
    // f_Listed forces the first read, since a first node of 0 would equal the initial f_NodeId.
    if (!f_Listed || node != f_NodeId) {
        f_NodeActions = f_TreeManI && node > 0 ? f_TreeManI->GetNodeActions(node) : kiv::TKivNodeActionArray{};
        f_NodeId = node;
        f_Listed = true;
    }
    const int32_t command = CommandOf(f_Object, f_PropName);
    for (size_t i = 0; i < f_NodeActions.size(); ++i)
        if (f_NodeActions[i].Command == command) {
            f_ValueIndex = static_cast<int32_t>(i);
            break;
        }
}

void TNodeActionPropertyEditor::GetPickListRow(int32_t index, kiv::TPickListRow& row) {
    if (index >= 0 && index < GetPickListCount()) row.text = f_NodeActions[static_cast<size_t>(index)].Title;
}

void TNodeActionPropertyEditor::PickListClick(int32_t index) {
    if (index < 0 || index >= GetPickListCount()) return;
    Write(f_NodeActions[static_cast<size_t>(index)].Command);
    if (f_DesignerI) f_DesignerI->SetModified();
}

std::string TNodeActionPropertyEditor::GetValue() {
    // The index is in range because UpdateValue sets it anew after each change of the list.
    return f_ValueIndex >= 0 ? f_NodeActions[static_cast<size_t>(f_ValueIndex)].Title : std::string();
}

void TNodeActionPropertyEditor::ClearValue() { Write(0); }

void TNodeActionPropertyEditor::Write(int32_t command) {
    if (f_Object) f_Object->setProperty(f_PropName.c_str(), QVariant::fromValue(kiv::THelpNodeAction{command}));
    UpdateValue();
}

kiv::ComPtr<kiv::IPropertyEditor> TNodeActionPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TNodeActionPropertyEditor(f_Kernel.Get(), env));
    // The constructor reads nothing, so without this call the new editor would show no value.
    editor->UpdateValue();
    return editor;
}

}  // namespace pagora
