// A list of row ids without repeats, in the order they were first added.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace kivnet {

class RowIdList {
public:
    // Appends the id unless the list holds it already; answers whether it was appended.
    bool Add(double id);
    const std::vector<double>& Ids() const noexcept { return ids_; }
    size_t Count() const noexcept { return ids_.size(); }
    bool Contains(double id) const { return set_.count(id) != 0; }
    void Clear() noexcept;

private:
    std::vector<double> ids_;
    std::unordered_set<double> set_;
};

}  // namespace kivnet
