/*
 * Keeps two maps in step: removal and membership start from the listener, sending starts from the
 * table.
 */
#include "kivnet/datasources/DataNotificationList.h"

#include <algorithm>

namespace kivnet {

void DataNotificationList::Add(double tableId, SourceChangeListener* listener) {
    // Without this a second Add would list the listener under the new table while emplace left the
    // old one in tableOf_.
    Remove(listener);
    byTable_[tableId].push_back(listener);
    tableOf_.emplace(listener, tableId);
}

void DataNotificationList::Remove(SourceChangeListener* listener) noexcept {
    const auto it = tableOf_.find(listener);
    if (it == tableOf_.end()) return;
    const auto table = byTable_.find(it->second);
    std::erase(table->second, listener);
    // Empty lists are not kept, so a table that Send finds has at least one listener.
    if (table->second.empty()) byTable_.erase(table);
    tableOf_.erase(it);
}

void DataNotificationList::Send(const SourceChange& event, const SourceChangeListener* sender) {
    const auto table = byTable_.find(event.tableId);
    if (table == byTable_.end()) return;
    // A listener may leave or enter the list while it is told; the ones listed now are told.
    const std::vector<SourceChangeListener*> targets = table->second;
    for (SourceChangeListener* listener : targets)
        if (listener != sender) listener->OnSourceChange(event);
}

bool DataNotificationList::Contains(double tableId, const SourceChangeListener* listener) const noexcept {
    const auto it = tableOf_.find(listener);
    return it != tableOf_.end() && it->second == tableId;
}

}  // namespace kivnet
