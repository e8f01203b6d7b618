// The listeners of a datamodel tree by table: every data source that shows a stored table is entered
// under its table id, so that a change of that table (a replicated record, another source's edit)
// reaches each source that shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kivnet {

struct DataNotification {
    enum Kind : int32_t { kContentChanged = 0, kRowGone = 2, kIdReplaced = 3 };
    int32_t kind = 0;  // 0 changed, 1 appended, 2 deleted, 3 the row's id replaced after a commit
    double tableId = 0;
    double rowId = 0;
    double newRowId = 0;  // kind 3: the id that replaces rowId
    bool reload = false;  // kind 0: the content is to be reloaded
};

class DataNotificationListener {
public:
    virtual void OnNotification(const DataNotification& event) = 0;

protected:
    ~DataNotificationListener() = default;
};

class DataNotificationList {
public:
    // An earlier entry of the same listener is dropped first: a listener stands under one table.
    void Add(double tableId, DataNotificationListener* listener);
    void Remove(DataNotificationListener* listener) noexcept;
    // To every listener entered under the event's table id, in entry order.
    void Send(const DataNotification& event);
    bool Contains(double tableId, const DataNotificationListener* listener) const noexcept;
    size_t Count() const noexcept { return tableOf_.size(); }

private:
    // Each listener's table, and the listeners of a table in entry order: a tree of many sources
    // enters and leaves without walking every entry.
    std::unordered_map<const DataNotificationListener*, double> tableOf_;
    std::unordered_map<double, std::vector<DataNotificationListener*>> byTable_;
};

}  // namespace kivnet
