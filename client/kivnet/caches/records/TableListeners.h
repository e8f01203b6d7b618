// The datamodel's registry of table listeners: who is told when rows of a table change. The rows
// caches register here under their table; the datamodel hands each notification to the
// listeners of its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kivnet {

// One notification about a row of a table.
struct DataNotification {
    enum Kind : int32_t { kContentChanged = 0, kRowGone = 2, kIdReplaced = 3 };
    int32_t kind = 0;
    double tableId = 0;
    double rowId = 0;
    double newRowId = 0;  // kind 3: the id that replaces rowId
    bool reload = false;  // kind 0: the content is to be reloaded
};

class DataNotificationListener {
public:
    virtual void OnDataNotification(const DataNotification& notification) = 0;

protected:
    ~DataNotificationListener() = default;
};

class TableListeners {
public:
    // Under the table; an older entry of the same listener goes first.
    void Register(double tableId, DataNotificationListener& listener);
    void Unregister(DataNotificationListener& listener);
    // Every listener of the table except the one left out.
    void Notify(const DataNotification& notification, const DataNotificationListener* except = nullptr);
    size_t Count() const noexcept { return entries_.size(); }

private:
    std::vector<std::pair<double, DataNotificationListener*>> entries_;
};

}  // namespace kivnet
