// The listeners of a datamodel tree by table: every data source that shows a stored table is entered
// under its table id, so that a change of that table (a replicated record, another source's edit)
// reaches each source that shows it. The cursor lists of the tree stand in it the same way, so that
// a deleted row, a replaced id and a link made or broken reach the cursors that hold the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivnet {

// A change of one table's rows, from the datamodel (replicated records) or from a data source that
// changed them, to every other listener of that table.
struct SourceChange {
    enum Kind : int32_t {
        kContentChanged = 0,
        kRowAppended = 1,
        kRowGone = 2,
        kIdReplaced = 3,
        kRowsReordered = 4,
        kRowsLinked = 5,
        kRowsUnlinked = 6
    };
    int32_t kind = 0;  // 0 changed, 1 appended, 2 deleted, 3 the row's id replaced after a commit
    double tableId = 0;
    double rowId = 0;
    double newRowId = 0;   // kind 3: the id that replaces rowId
    bool reload = false;   // kind 0: the content is to be reloaded
    int32_t fieldId = 0;   // kind 0 from a source: the field that changed
    int32_t cursorId = 0;  // the sender's cursor
    // Kinds 5 and 6: the master row the rows were linked to or unlinked from.
    double secondTableId = 0;
    double secondRowId = 0;
    bool flag = false;
};

class SourceChangeListener {
public:
    virtual void OnSourceChange(const SourceChange& event) = 0;
    // Events of one table sent at once, in their order; by default told one by one.
    virtual void OnSourceChanges(const std::vector<SourceChange>& events) {
        for (const SourceChange& event : events) OnSourceChange(event);
    }

protected:
    ~SourceChangeListener() = default;
};

class DataNotificationList final : public CursorListNotifications {
public:
    // An earlier entry of the same listener is dropped first: a listener stands under one table.
    void Add(double tableId, SourceChangeListener* listener);
    void Remove(SourceChangeListener* listener) noexcept;
    // To every listener entered under the event's table id but the sender, in entry order; the
    // listeners of other tables are not walked.
    void Send(const SourceChange& event, const SourceChangeListener* sender = nullptr);
    // Events of the first one's table, each listener told them all at once (a cursor list drops
    // the deleted rows of all its cursors in one pass per cursor).
    void Send(const std::vector<SourceChange>& events, const SourceChangeListener* sender = nullptr);
    bool Contains(double tableId, const SourceChangeListener* listener) const noexcept;
    size_t Count() const noexcept { return tableOf_.size(); }

    // A cursor list enters under its table like a listener; it hears the deletions (2), the
    // replaced ids (3) and the links made (5) or broken (6) of that table's rows.
    void AddCursorList(double tableId, CachedCursorList* list) override;
    void RemoveCursorList(CachedCursorList* list) noexcept override;

private:
    // The removed entries of the tables told while an event was being sent, dropped once the
    // outermost Send ends.
    void Compact() noexcept;
    // Each listener of the table but the sender told, as Send walks them.
    template <class Tell>
    void TellListeners(double tableId, const SourceChangeListener* sender, Tell tell);

    // Each listener's table, and the listeners of a table in entry order: a tree of many sources
    // enters and leaves without walking every entry. While an event is being sent a listener that
    // leaves is only cleared to nil, so that Send walks its table's entries in place.
    std::unordered_map<const SourceChangeListener*, double> tableOf_;
    std::unordered_map<double, std::vector<SourceChangeListener*>> byTable_;
    int32_t sending_ = 0;
    std::vector<double> cleared_;
    // The entry that stands for a cursor list: the event as the list reads it.
    class CursorListEntry final : public SourceChangeListener {
    public:
        explicit CursorListEntry(CachedCursorList* list) : list_(list) {}
        void OnSourceChange(const SourceChange& event) override;
        void OnSourceChanges(const std::vector<SourceChange>& events) override;

    private:
        CachedCursorList* list_;
    };
    std::unordered_map<const CachedCursorList*, std::unique_ptr<CursorListEntry>> cursorLists_;
};

}  // namespace kivnet
