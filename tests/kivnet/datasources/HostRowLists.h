// Row lists for the data sources' suites: one the host made itself, which the library must treat
// as a list without rowset, and one of the library's own kind over a rowset (or none).
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "kivnet/rowsets/OwnRowList.h"
#include "rtl/intf/kivnet_intf.h"

namespace kivtest {

// Held on the stack: its reference count is not kept.
class HostRowList : public kiv::IRowList {
public:
    HostRowList() = default;
    explicit HostRowList(std::vector<double> ids) : ids_(std::move(ids)) {}

    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsEmpty() noexcept override { return ids_.empty(); }
    void Assign(kiv::IRowList*) noexcept override { ids_.clear(); }
    void Clear() noexcept override { ids_.clear(); }
    void Add(double id) noexcept override {
        if (!Contains(id)) ids_.push_back(id);
    }
    void Remove(double id) noexcept override { std::erase(ids_, id); }
    // Without a rowset there is nothing to select.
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

class OwnListedRows final : public HostRowList, public kivnet::OwnRowList {
public:
    explicit OwnListedRows(std::vector<double> ids, kiv::IDbRowset* rowset = nullptr)
        : HostRowList(std::move(ids)), rowset_(rowset) {}
    const std::vector<double>& ListedRowIds() const noexcept override { return ids_; }
    kiv::IDbRowset* ListedRowset() const noexcept override { return rowset_; }

private:
    kiv::IDbRowset* rowset_;
};

}  // namespace kivtest
