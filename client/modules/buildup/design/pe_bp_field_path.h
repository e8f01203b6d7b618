// The inspector's editor of a field path (TBpTableFieldPath): the path's fields, last first,
// picked with the field-path picker of "table_metadata" from the table in the objects' "Table".
#pragma once

#include <string>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace buildup {

class TBpFieldPathPropertyEditor : public kiv::TPropertyEditor {
public:
    TBpFieldPathPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override { return fields.empty() ? std::string() : field_name; }
    // Without "table_metadata" (or its picker) the button tells the user once.
    void EditButtonClick() override;
    void ClearValue() override;
    bool IsReadOnly() override { return !Factory; }
    // Another start table clears a path that was set for the old one.
    void UpdateValue() override;

private:
    // The "Table" of the inspected objects that have one, the last winning; 0 when none has.
    double StartTable() const;
    TBpTableFieldPath* Path() const;
    void Rebuild();
    void Write();
    void Unavailable();

    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    std::vector<QObject*> inspected_objects;
    std::string property_name;
    std::string field_name;
    int32_t field_image_index = -1;
    double table_id = 0;
    kiv::ComPtr<kiv::ITableFactory> Factory;
    kiv::TTableFieldPath fields;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    bool unavailableTold = false;
};

class TBpFieldPathPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TBpFieldPathPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
};

}  // namespace buildup
