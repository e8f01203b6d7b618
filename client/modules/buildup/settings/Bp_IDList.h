// A list of 32-bit ids, such as the selected rows of a grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace buildup {

class TIDList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // No range check of its own: the index is the caller's to keep.
    int32_t GetItem(int32_t index) const { return items_[static_cast<size_t>(index)]; }
    void SetItem(int32_t index, int32_t id) { items_[static_cast<size_t>(index)] = id; }

    void InsertID(int32_t id, int32_t index);
    void AddID(int32_t id) { items_.push_back(id); }
    // Deletes the first equal entry, if any.
    void RemoveID(int32_t id);
    // The first equal entry, -1 when none.
    int32_t IndexOf(int32_t id) const;
    bool FindID(int32_t id) const { return IndexOf(id) >= 0; }
    // Appends unless the id is 0 or already present.
    void AddUniqueID(int32_t id);
    void AddUnique(const TIDList& source);
    // Ascending.
    void Sort();
    void Clear() { items_.clear(); }

private:
    std::vector<int32_t> items_;
};

}  // namespace buildup
