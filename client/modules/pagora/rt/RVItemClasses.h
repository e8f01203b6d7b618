// Which class the model makes for an item kind: item classes registered by style number, and the
// class of new text items. The document module registers its own classes at start-up; until then
// the model's plain classes serve.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "modules/pagora/rt/RVItem.h"

namespace pagora::rt {

// Makes an item for the list it is made for (a class of the document module keeps its list).
using TItemFactory = std::function<std::unique_ptr<TCustomRVItemInfo>(TCustomRVData& list)>;

// The class made for items of that (negative) style number; an empty factory removes it.
void RegisterItemClass(int32_t styleNo, TItemFactory factory);
// A new item of that style number for the list; nullptr for a number no class is registered for.
std::unique_ptr<TCustomRVItemInfo> CreateItem(int32_t styleNo, TCustomRVData& list);

// The class of new text items; an empty factory brings back TRVTextItemInfo.
void SetTextItemClass(TItemFactory factory);
std::unique_ptr<TCustomRVItemInfo> CreateTextItem(TCustomRVData& list);

}  // namespace pagora::rt
