// Row lists of the data sources' suites: one the host made itself, whose rows the library cannot
// read, and one that shows itself as the library's own with the ids (and the rowset) given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kivnet/rowsets/OwnRowList.h"
#include "rtl/intf/kivnet_intf.h"

namespace kivtest {

// Holds no rows and takes none: what the library must pass over.
class HostList : public kiv::IRowList {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsEmpty() noexcept override { return true; }
    void Assign(kiv::IRowList*) noexcept override {}
    void Clear() noexcept override {}
    void Add(double) noexcept override {}
    void Remove(double) noexcept override {}
    void SelectAll() noexcept override {}
    void InvertSelection() noexcept override {}
    bool Contains(double) noexcept override { return false; }
    int32_t GetCount() noexcept override { return 0; }
    void GetID(int32_t, double& id) noexcept override { id = 0; }
};

class OwnList final : public HostList, public kivnet::OwnRowList {
public:
    explicit OwnList(std::vector<double> ids) : ids_(std::move(ids)) {}
    OwnList(kiv::IDbRowset* rowset, std::vector<double> ids) : rowset_(rowset), ids_(std::move(ids)) {}
    const std::vector<double>& ListedRowIds() const noexcept override { return ids_; }
    kiv::IDbRowset* ListedRowset() const noexcept override { return rowset_; }
    bool IsEmpty() noexcept override { return ids_.empty(); }
    bool Contains(double id) noexcept override { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }
    int32_t GetCount() noexcept override { return static_cast<int32_t>(ids_.size()); }
    void GetID(int32_t index, double& id) noexcept override {
        id = index >= 0 && index < GetCount() ? ids_[static_cast<size_t>(index)] : 0;
    }

private:
    kiv::IDbRowset* rowset_ = nullptr;
    std::vector<double> ids_;
};

}  // namespace kivtest
