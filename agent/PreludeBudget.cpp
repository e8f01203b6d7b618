/*
 * Keeps the count of taken places in total and per address under one mutex; Enter raises both
 * counts together and the Place it returns lowers both once.
 */
#include "agent/PreludeBudget.h"

namespace kva {

std::optional<PreludeBudget::Place> PreludeBudget::Enter(const std::string& address) {
    std::lock_guard lock(mutex_);
    size_t& mine = byAddress_[address];
    if (used_ >= total_ || mine >= perAddress_) {
        // The lookup above creates a zero entry for a new address; a refusal must not leave it in
        // the map.
        if (mine == 0) byAddress_.erase(address);
        return std::nullopt;
    }
    ++used_;
    ++mine;
    return Place(*this, address);
}

void PreludeBudget::Place::Leave() noexcept {
    if (!budget_) return;
    std::lock_guard lock(budget_->mutex_);
    --budget_->used_;
    auto found = budget_->byAddress_.find(address_);
    if (found != budget_->byAddress_.end() && --found->second == 0) budget_->byAddress_.erase(found);
    budget_ = nullptr;
}

}  // namespace kva
