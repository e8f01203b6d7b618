// The inspector's editor of a THelpNodeAction property (a hyperlink's NodeAction): a pick list of
// the commands of the node the inspected object's "HelpNode" names, as the metadata tree lists
// them. The list is read again whenever that node changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/kernel/core_intf.h"

namespace pagora {

class TNodeActionPropertyEditor : public kiv::TImplements<kiv::TPropertyEditor, kiv::IPropertyPicklist> {
public:
    // The tree is the kernel's "metabase"; without it no node has commands.
    TNodeActionPropertyEditor(kiv::IKivoraKernel* kernel, const kiv::TPropertyEditorEnv& env);

    // IPropertyPicklist: the commands' titles; the current one's row.
    int32_t GetPickListCount() override { return static_cast<int32_t>(f_NodeActions.size()); }
    int32_t PickListItemIndex() override { return f_ValueIndex; }
    // The property := the command; the designer's SetModified.
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, kiv::TPickListRow& row) override;

    // IPropertyEditor: the current command's title (empty for none); clearing sets command 0.
    std::string GetValue() override;
    void ClearValue() override;
    bool IsReadOnly() override { return false; }
    // Reads the object's HelpNode, the node's commands when it changed (or none were read yet)
    // and the position of the property's command among them.
    void UpdateValue() override;

private:
    void Write(int32_t command);

    kiv::ComPtr<kiv::ITreeManipulator> f_TreeManI;
    QPointer<QObject> f_Object;
    std::string f_PropName;
    kiv::ComPtr<kiv::ICommonDesigner> f_DesignerI;
    double f_NodeId = 0;
    int32_t f_ValueIndex = -1;
    bool f_Listed = false;
    kiv::TKivNodeActionArray f_NodeActions;
};

class TNodeActionPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TNodeActionPropertyEditorFactory(kiv::IKivoraKernel* kernel) : f_Kernel(kernel) {}
    // A new editor, its value read.
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
};

}  // namespace pagora
