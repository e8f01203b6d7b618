// The form designer's editor of a build-up component's form (TDesignBuildUpFormID): one of the
// forms of the component's build-up node, picked in the form selection dialog.
#pragma once

#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace buildup {

class TBpFormIDPropertyEditor : public kiv::TPropertyEditor {
public:
    TBpFormIDPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override { return form_value.value > 0 ? form_name : std::string(); }
    void EditButtonClick() override;
    void ClearValue() override;
    // A form the node no longer holds reads as an empty name.
    void UpdateValue() override;

private:
    // The node whose forms are offered: that of the last object having one.
    void ReadBuildUpNode();
    void Write();

    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    std::vector<QObject*> inspected_objects;
    std::string property_name;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    kiv::TDesignBuildUpFormID form_value;
    std::string form_name;
    kiv::TDesignBuildUpNodeID buildupid;
};

class TBpFormIDPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TBpFormIDPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
};

}  // namespace buildup
