// An intrusive doubly linked list. Items live on the library heap and are deleted by the list.
#pragma once

#include "kivnet/adt/memory/Heap.h"

namespace adt {

class ListItem : public HeapObject {
public:
    ListItem() noexcept = default;
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;
    virtual ~ListItem() = default;

    ListItem* Prev() const noexcept { return prev_; }
    ListItem* Next() const noexcept { return next_; }

private:
    friend class List;
    ListItem* prev_ = nullptr;
    ListItem* next_ = nullptr;
};

class List {
public:
    List() noexcept = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { DeleteAll(); }

    ListItem* First() const noexcept { return first_; }
    ListItem* Last() const noexcept { return last_; }
    bool IsEmpty() const noexcept { return first_ == nullptr; }

    // The item must not be on a list.
    void AddFirst(ListItem* item) noexcept;
    void AddLast(ListItem* item) noexcept;
    // Unlinks the item without deleting it; its links are cleared.
    void Remove(ListItem* item) noexcept;
    // Detaches every item first, then deletes them front to back.
    void DeleteAll() noexcept;

private:
    ListItem* first_ = nullptr;
    ListItem* last_ = nullptr;
};

}  // namespace adt
