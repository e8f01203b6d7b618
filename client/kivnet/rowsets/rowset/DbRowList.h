// A selection of row ids of one rowset handed to the host for operations on many rows (deleting,
// copying, linking, loading, packing): the ids in the order they were added, and the same ids
// sorted for the membership test. An id is held once. The list holds a reference on its rowset
// (and so on the rowset's source and datamodel) for its life; it is not told of the rowset's
// changes, so it may keep ids of rows deleted meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/rowsets/ids/OwnRowList.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Rowset;

class DbRowList final : public adt::InterfacedObject, public kiv::IRowList, public kiv::IDbRowList, public OwnRowList {
public:
    explicit DbRowList(Rowset& owner) noexcept;
    ~DbRowList() override;

    // Neither interface answers another.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return InterfacedObject::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return InterfacedObject::AddRef(); }
    uint32_t Release() noexcept override { return InterfacedObject::Release(); }

    bool IsEmpty() noexcept override { return ordered_ids.empty(); }
    void Assign(kiv::IRowList* other) noexcept override;
    void Clear() noexcept override;
    // A NaN id marks no row and is never held.
    void Add(double id) noexcept override;
    void Remove(double id) noexcept override;
    void SelectAll() noexcept override;
    void InvertSelection() noexcept override;
    bool Contains(double id) noexcept override;
    int32_t GetCount() noexcept override { return static_cast<int32_t>(ordered_ids.size()); }
    void GetID(int32_t index, double& id) noexcept override;
    bool GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;

    // The library's own list behind an interface, or nil.
    static DbRowList* Of(kiv::IRowList* list) noexcept;
    // Every id of the sorted set given removed, in one pass over both vectors.
    void RemoveAll(const std::vector<double>& sortedIds);
    const std::vector<double>& OrderedIds() const noexcept { return ordered_ids; }
    // What the flexible source selects from and row linking links.
    const std::vector<double>& ListedRowIds() const noexcept override { return ordered_ids; }
    kiv::IDbRowset* ListedRowset() const noexcept override;
    double ListedTableId() const noexcept override;
    const std::vector<double>& SortedIds() const noexcept { return sorted_ids; }
    Rowset& Owner() const noexcept { return *owner_; }

private:
    // The ids given become the list: repeated ones dropped (the first kept), sorted once.
    void TakeIds(std::vector<double> ids);

    Rowset* owner_;
    std::vector<double> ordered_ids;
    std::vector<double> sorted_ids;
};

}  // namespace kivnet
