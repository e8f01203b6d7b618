#include "kivnet/caches/records/TableListeners.h"

#include <algorithm>

namespace kivnet {

void TableListeners::Register(double tableId, DataNotificationListener& listener) {
    Unregister(listener);
    entries_.emplace_back(tableId, &listener);
}

void TableListeners::Unregister(DataNotificationListener& listener) {
    std::erase_if(entries_, [&](const auto& e) { return e.second == &listener; });
}

void TableListeners::Notify(const DataNotification& notification, const DataNotificationListener* except) {
    // A copy: a listener may register or leave while it is told.
    const auto entries = entries_;
    for (const auto& [tableId, listener] : entries) {
        if (tableId == notification.tableId && listener != except) listener->OnDataNotification(notification);
    }
}

}  // namespace kivnet
