// The object inspector's editors of the expression editor's item properties that plain strings,
// booleans and enumerations do not cover: an argument (tuned by its dialog), a function or
// data-source property id (a pick list), an operation (a pick list of its kind's operations) and
// a constant's value (text with a mask for date-times). Each finds its item again before every
// reading operation, since the inspected item may change between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/expr/ExpEditorTypes.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv {

// The inspector's environment with the inspected editor items (which are no Qt objects).
struct TItemPropertyEditorEnv : TPropertyEditorEnv {
    std::vector<IInspectable*> items;
};

// What the four editors share: the kernel and the environment.
class TItemPropertyEditorBase {
protected:
    TItemPropertyEditorBase(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env) : FKernel(kernel), FEnv(env) {}
    // The first inspected item, which must be of class I and belong to an editor control.
    template <class I>
    I* Inspected() const;

    ComPtr<IKivoraKernel> FKernel;
    TItemPropertyEditorEnv FEnv;
};

class TArgumentPropertyEditor : public TPropertyEditor, TItemPropertyEditorBase {
public:
    TArgumentPropertyEditor(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env)
        : TItemPropertyEditorBase(kernel, env) {}
    void GetOptions(TPropOptions& options) override;
    std::string GetValue() override;
    void EditButtonClick() override;
    void ClearValue() override;
    void UpdateValue() override;

private:
    TArgumentItem* FItem = nullptr;
};

class TFunctionIDPropertyEditor : public TImplements<TPropertyEditor, IPropertyPicklist>, TItemPropertyEditorBase {
public:
    TFunctionIDPropertyEditor(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env)
        : TItemPropertyEditorBase(kernel, env) {}
    std::string GetValue() override;
    void UpdateValue() override;
    int32_t GetPickListCount() override { return static_cast<int32_t>(FFunctions.size()); }
    int32_t PickListItemIndex() override;
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, TPickListRow& row) override;

private:
    TFunctionItem* FItem = nullptr;
    TArgumentItem* _dsPropItem = nullptr;
    TUEFunctionsInfo FFunctions;
};

class TOperationPropertyEditor : public TImplements<TPropertyEditor, IPropertyPicklist>, TItemPropertyEditorBase {
public:
    TOperationPropertyEditor(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env);
    std::string GetValue() override;
    void UpdateValue() override;
    int32_t GetPickListCount() override;
    int32_t PickListItemIndex() override;
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, TPickListRow& row) override;

private:
    // The position in the offered rows of the item's operation; -1 when it is not among them.
    int32_t Position() const;

    TOperationItem* FItem = nullptr;
    int32_t FStartIndex = 0;
    QObject* FImages = nullptr;
};

class TConstantValuePropertyEditor : public TImplements<TPropertyEditor, IPropertyTextEdit>, TItemPropertyEditorBase {
public:
    TConstantValuePropertyEditor(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env)
        : TItemPropertyEditorBase(kernel, env) {}
    std::string GetValue() override;
    void ClearValue() override;
    void UpdateValue() override;
    bool CanEditShow() override { return true; }
    std::string GetEditText() override;
    std::string GetEditMask() override;
    void SetEditText(const std::string& text) override;

private:
    TConstantExprElement* Element() const;

    TConstantItem* FItem = nullptr;
};

}  // namespace kiv
