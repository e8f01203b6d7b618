/*
 * Keeps the locks in a map from a (node, item) pair to its holder, each operation under one mutex;
 * an empty result means success, and a returned holder is the other session in the way.
 */
#include "agent/MetadataLocks.h"

#include <iterator>

namespace kva {

std::optional<LockHolder> MetadataLocks::Take(double node, double item, const LockHolder& holder) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing entry untouched, so a session that takes its lock again keeps
    // the holder data stored first.
    auto [it, inserted] = locks_.try_emplace({node, item}, holder);
    if (!inserted && it->second.sessionId != holder.sessionId) return it->second;
    return std::nullopt;
}

std::optional<LockHolder> MetadataLocks::Release(double node, double item, double sessionId) {
    std::lock_guard lock(mutex_);
    auto found = locks_.find({node, item});
    // Releasing a lock nobody holds counts as success.
    if (found == locks_.end()) return std::nullopt;
    if (found->second.sessionId != sessionId) return found->second;
    locks_.erase(found);
    return std::nullopt;
}

void MetadataLocks::ReleaseSession(double sessionId) {
    std::lock_guard lock(mutex_);
    std::erase_if(locks_, [&](const auto& entry) { return entry.second.sessionId == sessionId; });
}

size_t MetadataLocks::Count() {
    std::lock_guard lock(mutex_);
    return locks_.size();
}

}  // namespace kva
