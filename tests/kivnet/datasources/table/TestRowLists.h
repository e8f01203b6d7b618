// Row lists a test hands the library: one the host made itself over ids it holds, and one posing as
// the library's own kind, whose table (and rowset) the test names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kivnet/rowsets/ids/OwnRowList.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

// Lives on the test's stack: the references are not counted.
class HostRowList : public kiv::IRowList {
public:
    explicit HostRowList(std::vector<double> ids = {}) : ids_(std::move(ids)) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    bool IsEmpty() noexcept override { return ids_.empty(); }
    void Assign(kiv::IRowList*) noexcept override {}
    void Clear() noexcept override { ids_.clear(); }
    void Add(double id) noexcept override { ids_.push_back(id); }
    void Remove(double id) noexcept override { std::erase(ids_, id); }
    // The host's list has no rowset to select from.
    void SelectAll() noexcept override {}
    void InvertSelection() noexcept override {}
    bool Contains(double id) noexcept override { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }
    int32_t GetCount() noexcept override { return static_cast<int32_t>(ids_.size()); }
    void GetID(int32_t index, double& id) noexcept override {
        id = index >= 0 && index < GetCount() ? ids_[static_cast<size_t>(index)] : 0;
    }

protected:
    std::vector<double> ids_;
};

class OwnKindRowList final : public HostRowList, public kivnet::OwnRowList {
public:
    explicit OwnKindRowList(std::vector<double> ids, double tableId = 0, kiv::IDbRowset* rowset = nullptr)
        : HostRowList(std::move(ids)), tableId_(tableId), rowset_(rowset) {}
    const std::vector<double>& ListedRowIds() const noexcept override { return ids_; }
    double ListedTableId() const noexcept override { return tableId_; }
    kiv::IDbRowset* ListedRowset() const noexcept override { return rowset_; }

private:
    double tableId_;
    kiv::IDbRowset* rowset_;
};

}  // namespace kivtest
