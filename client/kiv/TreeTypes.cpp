/*
 * Finds commands and module actions by scanning their lists in order; an id that no command has
 * gives nullptr.
 */
#include "kiv/TreeTypes.h"

namespace kiv {

TCommand* TCommandList::GetByID(int32_t id) const {
    for (const auto& item : items_)
        if (item->ID == id) return item.get();
    return nullptr;
}

TCommand* TCommandList::GetByName(std::string_view name) const { return FirstNamed(name); }

TModuleAction* TModuleActionList::GetByName(std::string_view name) const { return FirstNamed(name); }

}  // namespace kiv
