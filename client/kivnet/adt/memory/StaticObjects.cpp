#include "kivnet/adt/memory/StaticObjects.h"

namespace adt {
namespace {

// Kept sorted by place, registration order within a place; filled while the library loads.
constinit StaticObjectEntry* first = nullptr;

}  // namespace

StaticObjectEntry::StaticObjectEntry(StaticOrder order) noexcept : order_(order) {
    StaticObjectEntry** link = &first;
    while (*link && (*link)->order_ <= order) link = &(*link)->next_;
    next_ = *link;
    *link = this;
}

void StartStaticObjects() {
    for (StaticObjectEntry* entry = first; entry; entry = entry->next_) {
        if (entry->built_) continue;
        entry->Build();
        entry->built_ = true;
    }
}

bool StaticObjectsStarted() noexcept {
    for (const StaticObjectEntry* entry = first; entry; entry = entry->next_)
        if (!entry->IsBuilt()) return false;
    return true;
}

}  // namespace adt
