// The inspector's editor of one events-directory row (TDesignEventRowID): the row is picked among
// the values of the events table's event field.
#pragma once

#include <string>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace buildup {

// The events table's event field of the inspected object's settings ("BpParams"), as a one-step
// path; raises naming unit when the object has no settings.
kiv::TTableFieldPath EventFieldPath(QObject* object, const char* unit);

class TEventRowIDPropertyEditor : public kiv::TPropertyEditor {
public:
    // selector: the "avaluable_values" component, nil when the build has none.
    TEventRowIDPropertyEditor(kiv::IKivoraKernel* aKernel, kiv::IAvaluableValuesSelector* selector,
                              const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override { return str_val; }
    // Without the selector the button tells the user once that the component is missing.
    void EditButtonClick() override;
    void ClearValue() override;
    bool IsReadOnly() override { return !values; }
    void UpdateValue() override;

private:
    void RebuildText(bool force);
    void Modified();

    kiv::TTableFieldPath field_path;
    std::string str_val = "<не настроено>";
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    kiv::ComPtr<kiv::IAvaluableValuesSelector> values;
    kiv::TPropertyEditorEnv env;
    TDesignEventRowID* prop = nullptr;
    double cached_row_id = 0;
    bool unavailableTold = false;
};

// The factory of the editors over the events table's event field: the value selector is fetched
// at the first editor and handed to every one; each editor reads the objects at once.
template <class TEditor>
class TEventFieldEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TEventFieldEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override {
        if (!fetched) {
            values = kiv::GetKernelComponent<kiv::IAvaluableValuesSelector>(kernel.Get(), "avaluable_values");
            fetched = true;
        }
        kiv::ComPtr<kiv::IPropertyEditor> editor(new TEditor(kernel.Get(), values.Get(), env));
        editor->UpdateValue();
        return editor;
    }

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    kiv::ComPtr<kiv::IAvaluableValuesSelector> values;
    bool fetched = false;
};

using TEventRowIDPropertyEditorFactory = TEventFieldEditorFactory<TEventRowIDPropertyEditor>;

}  // namespace buildup
