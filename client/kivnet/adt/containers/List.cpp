#include "kivnet/adt/containers/List.h"

#include <utility>

namespace adt {

void List::AddFirst(ListItem* item) noexcept {
    item->prev_ = nullptr;
    item->next_ = first_;
    (first_ ? first_->prev_ : last_) = item;
    first_ = item;
}

void List::AddLast(ListItem* item) noexcept {
    item->next_ = nullptr;
    item->prev_ = last_;
    (last_ ? last_->next_ : first_) = item;
    last_ = item;
}

void List::Remove(ListItem* item) noexcept {
    (item->prev_ ? item->prev_->next_ : first_) = item->next_;
    (item->next_ ? item->next_->prev_ : last_) = item->prev_;
    item->prev_ = item->next_ = nullptr;
}

void List::DeleteAll() noexcept {
    ListItem* item = std::exchange(first_, nullptr);
    last_ = nullptr;
    while (item) delete std::exchange(item, item->next_);
}

}  // namespace adt
