#include "kivnet/adt/containers/HashList.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace adt {
namespace {

constexpr uint32_t kPrimes[] = {29,    59,    127,    257,    521,    1049,    2099,    4201,    8419,    16843,
                                33703, 67409, 134837, 269683, 539389, 1078787, 2157587, 4315183, 8630387, 17260781};

}  // namespace

uint32_t NextBucketCount(uint32_t present) noexcept {
    for (uint32_t p : kPrimes)
        if (p > present) return p;
    return 2 * present + 1;
}

HashList::~HashList() {
    Clear();
    HeapHookFree(table_);
    bucketCount_ = 0;
}

void HashList::Grow() {
    const uint32_t count = NextBucketCount(bucketCount_);
    auto** table = static_cast<HashListItem**>(HeapNewZeroed(count, sizeof(HashListItem*)));
    for (uint32_t i = 0; i < bucketCount_; ++i) {
        for (HashListItem* item = table_[i]; item;) {
            HashListItem* next = item->next_;
            HashListItem*& head = table[item->HashCode() % count];
            item->next_ = head;
            head = item;
            item = next;
        }
    }
    HeapHookFree(table_);
    table_ = table;
    bucketCount_ = count;
    threshold_ = static_cast<uint32_t>(std::min<uint64_t>(2 * uint64_t{count}, INT32_MAX));
}

void HashList::Add(HashListItem* item) {
    if (itemCount_ >= threshold_) Grow();
    HashListItem*& head = table_[item->HashCode() % bucketCount_];
    item->next_ = head;
    head = item;
    ++itemCount_;
}

void HashList::Raise(HashListItem* previous, HashListItem* item) noexcept {
    previous->next_ = item->next_;
    HashListItem*& head = table_[item->HashCode() % bucketCount_];
    item->next_ = head;
    head = item;
}

void HashList::Clear() noexcept {
    for (uint32_t i = 0; i < bucketCount_; ++i)
        for (HashListItem* item = std::exchange(table_[i], nullptr); item;) delete std::exchange(item, item->next_);
    itemCount_ = 0;
}

void HashList::Remove(HashListItem* item) noexcept {
    if (!bucketCount_) return;
    for (HashListItem** link = &table_[item->HashCode() % bucketCount_]; *link; link = &(*link)->next_) {
        if (*link != item) continue;
        *link = item->next_;
        --itemCount_;
        delete item;
        return;
    }
}

void HashList::MoveToFront(HashListItem* item, HashListItem* previous) noexcept {
    if (!previous) return;
    HashListItem*& head = table_[item->HashCode() % bucketCount_];
    previous->next_ = item->next_;
    item->next_ = head;
    head = item;
}

}  // namespace adt
