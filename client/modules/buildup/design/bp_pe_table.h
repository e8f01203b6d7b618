// The inspector's editor of a search method's table: a pick list of the equipment tables of the
// settings the method belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"

namespace buildup {

class TTableNodeIDPropertyEditor : public kiv::TImplements<kiv::TPropertyEditor, kiv::IPropertyPicklist> {
public:
    explicit TTableNodeIDPropertyEditor(const kiv::TPropertyEditorEnv& env);

    double NodeIdValue() const { return node_id_value; }

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override;
    void ClearValue() override;
    // A table no longer among the equipment tables is dropped from the method, unannounced.
    void UpdateValue() override;

    int32_t GetPickListCount() override;
    int32_t PickListItemIndex() override;
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, kiv::TPickListRow& row) override;

private:
    // The entry of the method's table, -1 when none.
    int32_t CurrentIndex() const;
    const TBpTableInfoList* Tables() const;
    void Write(double value);

    std::vector<QObject*> inspected_objects;
    std::string property_name;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    double node_id_value = 0;
    TBpSearchMethod* FObject = nullptr;
};

class TTableNodeIDPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TTableNodeIDPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
};

}  // namespace buildup
