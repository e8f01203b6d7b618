/*
 * Compares rows by keys fetched lazily from the host's getter: Less has Compute fill an item's
 * keys the first time it meets the item, then walks them in sort order until CompareKeys finds a
 * difference. The keys live in the item, so items must stay in place and alive for the whole sort.
 */
#include "kivnet/rowsets/sort/ProviderComparer.h"

#include <algorithm>

#include "kivnet/rowsets/sort/SortCollator.h"

namespace kivnet {

// Copies the sort's items and asks nothing of the getter yet; the first question comes with the
// first Compute.
ProviderComparer::ProviderComparer(const CachedCursor::GetterSort& sort, kiv::ISortValueGetter* getter,
                                   const NullSortOrder& nullOrder, const SortTask* task, const SortCollator& collator)
    : items_(sort.items), getter_(getter), null_order_(nullOrder), task_(task), collator_(collator) {}

void ProviderComparer::Compute(ProviderSortItem& item) {
    if (item.computed) return;
    if (!asked_) {
        length_first_.clear();
        for (const CachedCursor::GetterSort::Item& i : items_)
            length_first_.push_back(getter_ && getter_->IsLengthFirst(i.kind));
        asked_ = true;
    }
    item.keys.assign(items_.size(), ProviderKey{});
    for (size_t k = 0; k < items_.size(); ++k) {
        ProviderKey& key = item.keys[k];
        key.ascending = items_[k].ascending;
        key.length_first = length_first_[k];
        // The key keeps its defaults: NULL, value 0 and empty text.
        if (item.no_keys || !getter_) continue;
        std::u16string text;
        bool isNull = true;
        // The number goes straight into the key, so one supplied along with a NULL still takes
        // part in the comparison.
        getter_->GetValue(item.row_id, items_[k].kind, key.value, text, isNull);
        key.is_null = isNull;
        if (!isNull) key.text = std::move(text);
    }
    // Set last, so an item whose getter call threw is computed afresh next time.
    item.computed = true;
}

int ProviderComparer::CompareKeys(const ProviderKey& a, const ProviderKey& b) const noexcept {
    const int direction = a.ascending ? 1 : -1;
    if (a.value != b.value) return (a.value < b.value ? -1 : 1) * direction;
    // Ascending, "9" comes before "10" because 1 < 2 characters, whatever the collation says.
    if (a.length_first && a.text.size() != b.text.size()) return (a.text.size() < b.text.size() ? -1 : 1) * direction;
    // Returned without applying direction, since CompareNulls receives the ascending flag itself.
    if (a.is_null || b.is_null) return CompareNulls(null_order_.mode, a.is_null, b.is_null, a.ascending);
    // Equal texts are equal in any collation; most ties of a getter's numbers have no text at all.
    const int result = a.text == b.text ? 0 : collator_.Compare(a.text.c_str(), b.text.c_str());
    return (result < 0 ? -1 : (result > 0 ? 1 : 0)) * direction;
}

bool ProviderComparer::Less(ProviderSortItem& a, ProviderSortItem& b) {
    if (task_) task_->CheckCancelled();
    if (!a.computed) Compute(a);
    if (!b.computed) Compute(b);
    const size_t count = std::min(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < count; ++k) {
        const int result = CompareKeys(a.keys[k], b.keys[k]);
        if (result != 0) return result < 0;
    }
    // Ignores the keys' direction and gives rows with distinct ids a definite order, so ties do
    // not depend on how the sort moves items.
    return a.row_id < b.row_id;
}

}  // namespace kivnet
