// The order of rows by the host's value getter: each row's keys are asked of the getter once, on
// the row's first comparison, and kept with it; numbers, text lengths (for the kinds the getter
// sorts length first), NULLs and texts decide in turn, equal rows by their row ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/sort/SortSupport.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class SortCollator;

struct ProviderKey {
    std::u16string text;  // empty for a NULL value
    double value = 0;
    bool is_null = true;
    bool ascending = false;
    bool length_first = false;
};

// One sorted row.
struct ProviderSortItem {
    std::vector<ProviderKey> keys;
    double row_id = 0;
    bool computed = false;
    // A row the local filter hides: every key NULL with the value 0.
    bool no_keys = false;
};

class ProviderComparer {
public:
    // The getter, the task (nil: none) and the collator are not owned.
    ProviderComparer(const CachedCursor::GetterSort& sort, kiv::ISortValueGetter* getter,
                     const NullSortOrder& nullOrder, const SortTask* task, const SortCollator& collator);
    ProviderComparer(const ProviderComparer&) = delete;
    ProviderComparer& operator=(const ProviderComparer&) = delete;

    // True when a comes before b; throws CancelSort once the task is cancelled.
    bool Less(ProviderSortItem& a, ProviderSortItem& b);
    // The keys of the item, unless it has them.
    void Compute(ProviderSortItem& item);

private:
    int CompareKeys(const ProviderKey& a, const ProviderKey& b) const noexcept;

    std::vector<CachedCursor::GetterSort::Item> items_;
    kiv::ISortValueGetter* getter_;
    NullSortOrder null_order_;
    const SortTask* task_;
    const SortCollator& collator_;
    // The getter's length-first answer per item, asked once.
    std::vector<bool> length_first_;
    bool asked_ = false;
};

}  // namespace kivnet
