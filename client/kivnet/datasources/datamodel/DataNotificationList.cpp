/*
 * Routes changes of a table's rows to the listeners entered under that table's id. Two maps are
 * kept in step, one from listener to table and one from table to its listeners in entry order.
 * Cursor lists take part through adapter entries that turn events into the list's own calls.
 * Listeners may enter or leave while they are being told: a removal then clears the slot, and the
 * outermost Send sweeps the cleared slots as it ends.
 */
#include "kivnet/datasources/datamodel/DataNotificationList.h"

#include <algorithm>

namespace kivnet {

void DataNotificationList::CursorListEntry::OnSourceChange(const SourceChange& event) {
    DataNotification notification;
    notification.kind = event.kind;
    notification.row_id = event.rowId;
    switch (event.kind) {
        case SourceChange::kRowGone: break;
        case SourceChange::kIdReplaced: notification.value = event.newRowId; break;
        case SourceChange::kRowsLinked:
        case SourceChange::kRowsUnlinked:
            notification.master_table_id = event.secondTableId;
            notification.value = event.secondRowId;
            break;
        default: return;  // a list keeps no field values: a changed or reordered row stays in its cursors
    }
    list_->OnDataNotification(notification);
}

// The one-pass removal is used when the whole batch is deletions. The ids are merely collected
// until that is known, so the first event of another kind can still hand the complete batch to the
// one-by-one path, in its order. With {row 5 gone, row 7 replaced by 9}, the second event triggers
// this and both are told singly.
void DataNotificationList::CursorListEntry::OnSourceChanges(const std::vector<SourceChange>& events) {
    std::vector<double> gone;
    gone.reserve(events.size());
    for (const SourceChange& event : events) {
        if (event.kind != SourceChange::kRowGone) {
            SourceChangeListener::OnSourceChanges(events);
            return;
        }
        gone.push_back(event.rowId);
    }
    list_->RemoveRows(gone);
}

void DataNotificationList::AddCursorList(double tableId, CachedCursorList* list) {
    // Without this, emplace would keep the earlier entry for the list and destroy the new one,
    // whose address already stands in the table's vector.
    RemoveCursorList(list);
    auto entry = std::make_unique<CursorListEntry>(list);
    Add(tableId, entry.get());
    cursorLists_.emplace(list, std::move(entry));
}

void DataNotificationList::RemoveCursorList(CachedCursorList* list) noexcept {
    const auto it = cursorLists_.find(list);
    if (it == cursorLists_.end()) return;
    Remove(it->second.get());  // while an event is being sent the entry is only cleared in place
    cursorLists_.erase(it);
}

void DataNotificationList::Add(double tableId, SourceChangeListener* listener) {
    // Entering again moves the listener to the end of the order, even under the same table.
    Remove(listener);
    byTable_[tableId].push_back(listener);
    tableOf_.emplace(listener, tableId);
}

void DataNotificationList::Remove(SourceChangeListener* listener) noexcept {
    const auto it = tableOf_.find(listener);
    if (it == tableOf_.end()) return;
    const auto table = byTable_.find(it->second);
    // Erasing here would shift the entries a running Send walks by index: with [A, B, C], if A
    // left during its own call, B would slide to index 0 and be skipped. Clearing gives [nil, B,
    // C]. The table's map entry also stays, even when nothing but nils is left, because Send holds
    // a reference to its vector.
    if (sending_ > 0) {
        std::replace(table->second.begin(), table->second.end(), listener, static_cast<SourceChangeListener*>(nullptr));
        cleared_.push_back(it->second);
    } else {
        std::erase(table->second, listener);
        if (table->second.empty()) byTable_.erase(table);
    }
    tableOf_.erase(it);
}

void DataNotificationList::Send(const SourceChange& event, const SourceChangeListener* sender) {
    TellListeners(event.tableId, sender, [&](SourceChangeListener& listener) { listener.OnSourceChange(event); });
}

// The first event's table chooses the listeners for the whole batch, so the caller must not mix
// tables. An empty batch has no first event and returns at once.
void DataNotificationList::Send(const std::vector<SourceChange>& events, const SourceChangeListener* sender) {
    if (events.empty()) return;
    TellListeners(events.front().tableId, sender,
                  [&](SourceChangeListener& listener) { listener.OnSourceChanges(events); });
}

template <class Tell>
void DataNotificationList::TellListeners(double tableId, const SourceChangeListener* sender, Tell tell) {
    const auto table = byTable_.find(tableId);
    if (table == byTable_.end()) return;
    // The entries listed now are told; one that enters meanwhile is appended past the count, one
    // that leaves is cleared in place. The table's list itself stays while any Send runs.
    std::vector<SourceChangeListener*>& targets = table->second;
    const size_t count = targets.size();
    ++sending_;
    try {
        for (size_t i = 0; i < count; ++i) {
            // Read by index on each step, since a listener entering during the call may make the
            // vector reallocate.
            SourceChangeListener* listener = targets[i];
            if (listener && listener != sender) tell(*listener);
        }
    } catch (...) {
        // The count must come down on this path too, or later removals would go on clearing slots
        // that no sweep reaches.
        if (--sending_ == 0) Compact();
        throw;
    }
    if (--sending_ == 0 && !cleared_.empty()) Compact();
}

// A table is listed once per removal, so its id can recur; if the first pass dropped the emptied
// table, the next finds nothing and moves on.
void DataNotificationList::Compact() noexcept {
    for (const double id : cleared_) {
        const auto table = byTable_.find(id);
        if (table == byTable_.end()) continue;
        std::erase(table->second, nullptr);
        if (table->second.empty()) byTable_.erase(table);
    }
    cleared_.clear();
}

bool DataNotificationList::Contains(double tableId, const SourceChangeListener* listener) const noexcept {
    const auto it = tableOf_.find(listener);
    return it != tableOf_.end() && it->second == tableId;
}

}  // namespace kivnet
