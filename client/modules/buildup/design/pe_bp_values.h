// The inspector's editor of a value list (TBpValues): the values of the inspected object's data
// field, shown by their texts and picked among the values the field holds.
#pragma once

#include <memory>
#include <string>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace buildup {

class TBpValuesPropertyEditor : public kiv::TPropertyEditor {
public:
    // selector, formats: the "avaluable_values" and "format_manager" components, nil when the
    // build has none.
    TBpValuesPropertyEditor(kiv::IAvaluableValuesSelector* aSelector, kiv::IFormatManager* aFormatManager,
                            const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override { return refs; }
    // Without either component the button tells the user once that it is missing.
    void EditButtonClick() override;
    void ClearValue() override;
    // Read-only while the object has no value list, or a component is missing.
    bool IsReadOnly() override;
    void UpdateValue() override;

private:
    void RebuildText();
    // The field's format, nil without the format manager.
    kiv::ComPtr<kiv::IFormat> FieldFormat(const kiv::TDesignDataSourceFieldInfo& info) const;
    void Write(TBpValues* list);

    QObject* inspected = nullptr;
    std::string prop_name;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    kiv::ComPtr<kiv::IAvaluableValuesSelector> selector;
    kiv::ComPtr<kiv::IFormatManager> format_manager;
    bool has_values = false;
    QVariantList values;
    std::string refs;
    kiv::ComPtr<kiv::IDesignDatasource> datasource;
    int32_t field_id = 0;
    // What is written into the object: the setter copies the list out of it.
    std::unique_ptr<TBpValues> written;
    bool unavailableTold = false;
};

// Fetches both components once and hands them to every editor.
class TBpValuesPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TBpValuesPropertyEditorFactory(kiv::IKivoraKernel* aKernel);
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IAvaluableValuesSelector> selector;
    kiv::ComPtr<kiv::IFormatManager> format_manager;
};

}  // namespace buildup
