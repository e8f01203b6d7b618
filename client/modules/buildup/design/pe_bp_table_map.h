// The inspector's editor of a result table's field map: shows whether the map is set up and opens
// the juxtaposition dialog over it.
#pragma once

#include <functional>
#include <string>

#include "modules/buildup/design/bp_juxtapose.h"
#include "rtl/core/objects/DesignObjects.h"

namespace buildup {

// What the edit button runs: ExecuteJuxtaposition unless a test says otherwise.
using TJuxtapositionRun = std::function<bool(kiv::IKivoraKernel* kernel, kiv::PBpFieldArray fields, int32_t count,
                                          TBpFieldMap& map, double tableId)>;

class TBpFieldMapPropertyEditor : public kiv::TPropertyEditor {
public:
    TBpFieldMapPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env,
                              TJuxtapositionRun juxtaposition);

    // 256 and 4; 64 while the map is not set up.
    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override;
    void EditButtonClick() override;
    void ClearValue() override;
    void UpdateValue() override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    kiv::TPropertyEditorEnv env;
    TJuxtapositionRun juxtaposition;
    TBpFieldMap* prop = nullptr;
};

class TBpFieldMapPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TBpFieldMapPropertyEditorFactory(kiv::IKivoraKernel* aKernel,
                                              TJuxtapositionRun aJuxtaposition = ExecuteJuxtaposition)
        : kernel(aKernel), juxtaposition(std::move(aJuxtaposition)) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    TJuxtapositionRun juxtaposition;
};

}  // namespace buildup
