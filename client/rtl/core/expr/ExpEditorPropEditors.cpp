/*
 * Connects the object inspector to the items of the expression editor. A reading call first runs
 * UpdateValue, which looks up the first inspected item and, for the pick lists, the rows on offer;
 * the value or the current row is then taken from that item's element. PickListClick and
 * GetPickListRow do not look again, so they work on what the last reading call found. Changes go
 * through the item rather than straight to the inspector's text, so the item can refresh what the
 * editor shows.
 */
#include "rtl/core/expr/ExpEditorPropEditors.h"

#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/core/expr/ExpEditorValueEdits.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

constexpr uint32_t kEditButtonFlag = 256;
// OperationsInfo is read as two blocks: rows 0 to 4 for the standard operations, then 13 rows, 5
// to 17, for the others.
constexpr int32_t kStandardRows = 5;
constexpr int32_t kOtherRows = 13;

}  // namespace

// Only the front item counts when several are inspected. The dynamic_cast crosses from
// IInspectable to the item class, so an item of another class ends in the assertion.
template <class I>
I* TItemPropertyEditorBase::Inspected() const {
    KIV_ASSERT(!FEnv.items.empty());
    auto* item = dynamic_cast<I*>(FEnv.items.front());
    KIV_ASSERT(item != nullptr);
    KIV_ASSERT(item->Owner() != nullptr);
    return item;
}

// ---- argument

void TArgumentPropertyEditor::UpdateValue() {
    // Cleared first, so that a failed assertion in Inspected leaves no pointer to an earlier item
    // behind.
    FItem = nullptr;
    FItem = Inspected<TArgumentItem>();
}

void TArgumentPropertyEditor::GetOptions(TPropOptions& options) { options.flags = kEditButtonFlag; }

std::string TArgumentPropertyEditor::GetValue() {
    std::string value = "Не настроено";
    UpdateValue();
    if (FItem && !FItem->IsEmpty()) value = FItem->Element()->TextPresentation();
    return value;
}

void TArgumentPropertyEditor::EditButtonClick() {
    UpdateValue();
    if (FItem) FItem->DoTune();
}

void TArgumentPropertyEditor::ClearValue() {
    UpdateValue();
    if (FItem) FItem->Clear();
}

// ---- function or data-source property id

void TFunctionIDPropertyEditor::UpdateValue() {
    FItem = nullptr;
    _dsPropItem = nullptr;
    // "PropID" belongs to an argument item, any other name to a function item; exactly one of the
    // two pointers is set afterwards.
    if (FEnv.prop_name == "PropID") {
        _dsPropItem = Inspected<TArgumentItem>();
        FFunctions = _dsPropItem->Owner()->GetDatasourceProps();
    } else {
        FItem = Inspected<TFunctionItem>();
        FItem->Owner()->GetFunctionsArray(FFunctions);
    }
}

void TFunctionIDPropertyEditor::GetPickListRow(int32_t index, TPickListRow& row) {
    KIV_ASSERT(index >= 0 && index < GetPickListCount());
    row.text = FFunctions[index].caption;
}

int32_t TFunctionIDPropertyEditor::PickListItemIndex() {
    UpdateValue();
    const int32_t id = _dsPropItem ? _dsPropItem->GetDatasourcePropID() : FItem->GetFunctionID();
    for (size_t i = 0; i < FFunctions.size(); ++i)
        if (FFunctions[i].ID == id) return static_cast<int32_t>(i);
    // An id that is not in the list, or an empty list, selects row 0.
    return 0;
}

void TFunctionIDPropertyEditor::PickListClick(int32_t index) {
    KIV_ASSERT(index >= 0 && index < GetPickListCount());
    if (_dsPropItem)
        _dsPropItem->SetDatasourcePropID(FFunctions[index].ID);
    else
        FItem->SetFunctionID(FFunctions[index].ID);
}

std::string TFunctionIDPropertyEditor::GetValue() {
    UpdateValue();
    // The two item classes are siblings, so one branch must be cast to their base for the
    // conditional to have a type.
    TProxyRVLabelItemInfo* item = _dsPropItem ? static_cast<TProxyRVLabelItemInfo*>(_dsPropItem) : FItem;
    return item->Element() ? item->Element()->TextPresentation() : std::string();
}

// ---- operation

TOperationPropertyEditor::TOperationPropertyEditor(IKivoraKernel* kernel, const TItemPropertyEditorEnv& env)
    : TItemPropertyEditorBase(kernel, env) {
    if (FKernel) FKernel->GetImageList(FImages, size16x16);
}

void TOperationPropertyEditor::UpdateValue() {
    FItem = nullptr;
    FStartIndex = 0;
    FItem = Inspected<TOperationItem>();
    FStartIndex = FItem->IsStandard() ? 0 : kStandardRows;
}

int32_t TOperationPropertyEditor::GetPickListCount() {
    // Before the first UpdateValue there is no item, and the standard count is given.
    return FItem && !FItem->IsStandard() ? kOtherRows : kStandardRows;
}

void TOperationPropertyEditor::GetPickListRow(int32_t index, TPickListRow& row) {
    KIV_ASSERT(index >= 0 && index < GetPickListCount());
    const TUEOperationInfo& info = OperationsInfo[FStartIndex + index];
    row.text = info.translation;
    row.image_index = info.image;
    row.images = FImages;
}

// Searches only the block of the item's own kind, and the result is relative to FStartIndex: a
// match in row 7 of the table gives 2 for a non-standard operation.
int32_t TOperationPropertyEditor::Position() const {
    for (int32_t i = 0; i < (FItem->IsStandard() ? kStandardRows : kOtherRows); ++i)
        if (OperationsInfo[FStartIndex + i].operation == FItem->GetOperation()) return i;
    return -1;
}

std::string TOperationPropertyEditor::GetValue() {
    UpdateValue();
    const int32_t at = Position();
    return at < 0 ? std::string() : OperationsInfo[FStartIndex + at].translation;
}

int32_t TOperationPropertyEditor::PickListItemIndex() {
    UpdateValue();
    return std::max(Position(), 0);
}

void TOperationPropertyEditor::PickListClick(int32_t index) {
    KIV_ASSERT(index >= 0 && index < GetPickListCount());
    // The offset turns the list row back into a table row: row 3 of the non-standard list is row 8
    // of OperationsInfo.
    FItem->SetOperation(OperationsInfo[FStartIndex + index].operation);
}

// ---- constant value

void TConstantValuePropertyEditor::UpdateValue() {
    FItem = nullptr;
    FItem = Inspected<TConstantItem>();
}

TConstantExprElement* TConstantValuePropertyEditor::Element() const {
    return static_cast<TConstantExprElement*>(FItem->Element());
}

std::string TConstantValuePropertyEditor::GetEditText() {
    UpdateValue();
    return Element()->ToText(nullptr);
}

std::string TConstantValuePropertyEditor::GetValue() { return GetEditText(); }

std::string TConstantValuePropertyEditor::GetEditMask() {
    return FItem && Element()->DataType() == 4 ? kDateTimeMask : std::string();
}

// Text that is no number is stored as 0, while text that is no date-time leaves the old value in
// place. The item is marked modified and refreshed in either case.
void TConstantValuePropertyEditor::SetEditText(const std::string& text) {
    UpdateValue();
    TConstantExprElement* element = Element();
    switch (element->DataType()) {
        case 2: element->SetNumberValue(TextToFloat(text).value_or(0)); break;
        case 3: element->SetTextValue(text); break;
        case 4:
            if (std::optional<double> value = TextToDateTime(text)) element->SetDateTimeValue(*value);
            break;
        default: break;
    }
    FItem->SetModified();
    FItem->Refresh();
}

void TConstantValuePropertyEditor::ClearValue() {
    UpdateValue();
    TConstantExprElement* element = Element();
    switch (element->DataType()) {
        case 2:
        case 10: element->SetNumberValue(0); break;
        case 3: element->SetTextValue({}); break;
        case 4: element->SetDateTimeValue(0); break;
        default: break;
    }
    FItem->Refresh();
}

}  // namespace kiv
