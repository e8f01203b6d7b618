#include "kivnet/datasources/DataNotificationList.h"

#include <algorithm>

namespace kivnet {

void DataNotificationList::Add(double tableId, DataNotificationListener* listener) {
    Remove(listener);
    entries_.push_back({tableId, listener});
}

void DataNotificationList::Remove(DataNotificationListener* listener) noexcept {
    std::erase_if(entries_, [listener](const Entry& e) { return e.listener == listener; });
}

void DataNotificationList::Send(const DataNotification& event) {
    // A listener may leave or enter the list while it is told; the ones listed now are told.
    std::vector<DataNotificationListener*> targets;
    for (const Entry& e : entries_)
        if (e.tableId == event.tableId) targets.push_back(e.listener);
    for (DataNotificationListener* listener : targets) listener->OnNotification(event);
}

bool DataNotificationList::Contains(double tableId, const DataNotificationListener* listener) const noexcept {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.tableId == tableId && e.listener == listener; });
}

}  // namespace kivnet
