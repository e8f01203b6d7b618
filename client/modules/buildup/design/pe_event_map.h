// The inspector's editor of a calculated state's events (TDesingEventMapItem): the rows of the
// events directory that mean the state, picked among the values of the events table's event field.
#pragma once

#include <string>

#include "modules/buildup/design/pe_bp_event_row.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace buildup {

class TEventMapPropertyEditor : public kiv::TPropertyEditor {
public:
    // selector: the "avaluable_values" component, nil when the build has none.
    TEventMapPropertyEditor(kiv::IKivoraKernel* aKernel, kiv::IAvaluableValuesSelector* selector,
                            const kiv::TPropertyEditorEnv& env);

    // 256; 320 while no event is mapped.
    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override;
    // Without the selector the button tells the user once that the component is missing.
    void EditButtonClick() override;
    void ClearValue() override;
    bool IsReadOnly() override { return !values; }
    void UpdateValue() override;

private:
    void RebuildText(bool force);
    std::vector<double>& Events() const { return prop->map->map; }

    kiv::TTableFieldPath field_path;
    std::string str_val;
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    kiv::ComPtr<kiv::IAvaluableValuesSelector> values;
    kiv::TPropertyEditorEnv env;
    TDesingEventMapItem* prop = nullptr;
    bool unavailableTold = false;
};

using TEventMapPropertyEditorFactory = TEventFieldEditorFactory<TEventMapPropertyEditor>;

}  // namespace buildup
