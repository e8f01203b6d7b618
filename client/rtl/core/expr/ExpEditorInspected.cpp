/*
 * Chooses the Qt class for an editor item by the item's dynamic type, which is what makes the
 * unchecked casts in TInspectedItem::As valid.
 */
#include "rtl/core/expr/ExpEditorInspected.h"

#include "rtl/core/expr/UniFunctionArgs.h"

namespace kiv {

QObject* TInspectedFunction::GetArgs() const { return As<TFunctionItem>()->Args(); }

// The first match wins, so an item class derived from another one tested here would have to be
// tested before its base.
std::unique_ptr<TInspectedItem> MakeInspectedItem(TProxyRVLabelItemInfo* item) {
    if (!item) return nullptr;
    if (dynamic_cast<TFunctionItem*>(item)) return std::make_unique<TInspectedFunction>(item);
    if (dynamic_cast<TOperationItem*>(item)) return std::make_unique<TInspectedOperation>(item);
    if (dynamic_cast<TSymbolItem*>(item)) return std::make_unique<TInspectedSymbol>(item);
    if (dynamic_cast<TGroupItem*>(item)) return std::make_unique<TInspectedGroup>(item);
    if (dynamic_cast<TInsertItem*>(item)) return std::make_unique<TInspectedInsert>(item);
    if (dynamic_cast<TArgumentItem*>(item)) return std::make_unique<TInspectedArgument>(item);
    if (dynamic_cast<TConstantItem*>(item)) return std::make_unique<TInspectedConstant>(item);
    // A decoration, and a kind with no properties of its own: the base's.
    return std::make_unique<TInspectedItem>(item);
}

}  // namespace kiv
