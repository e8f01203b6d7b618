// The form designer's editor of a build-up component's node (TDesignBuildUpNodeID): a build-up
// settings node picked in the metadata tree; another node resets the components' form.
#pragma once

#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace buildup {

class TBpIDPropertyEditor : public kiv::TPropertyEditor {
public:
    TBpIDPropertyEditor(kiv::IKivoraKernel* kernel, const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override { return form_value.value > 0 ? form_path : std::string(); }
    // Without "metabase" the button tells the user once that the component is missing.
    void EditButtonClick() override;
    void ClearValue() override;
    bool IsReadOnly() override { return !selector; }
    // Objects holding different nodes read as none.
    void UpdateValue() override;

private:
    // Every object's node := form_value; a form belongs to one node, so every object's form is reset.
    void Write();

    std::vector<QObject*> inspected_objects;
    std::string property_name;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    kiv::TDesignBuildUpNodeID form_value;
    std::string form_path;
    kiv::TDesignBuildUpNodeID form_selected_value;
    kiv::ComPtr<kiv::INodeSelector> selector;
    kiv::ComPtr<kiv::ITreeManipulator> info_resolver;
    bool unavailableTold = false;
};

class TBpIDPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TBpIDPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
};

}  // namespace buildup
