// Row access to one data source of a datamodel as if its master sources stood on given rows: the
// host registers (master, row) pairs, and each row operation first moves every registered master's
// rowset onto its row for real, waits for the detail source's cursor and then works on the
// detail's rowset. Between BeginPositioning and EndPositioning the masters are moved once and
// stay; the resolver never moves them back. Errors of the rowset calls are dropped.
//
// A plain count: used on one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/datasources/datamodel/Datamodel.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataSource;

class HardChildRowResover final : public kiv::IHardChildRowResolver {
public:
    // With a count of 1 for the caller; holds the datamodel.
    HardChildRowResover(Datamodel& datamodel, DataSource& detail);
    HardChildRowResover(const HardChildRowResover&) = delete;
    HardChildRowResover& operator=(const HardChildRowResover&) = delete;

    // No interface.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override;

    bool SetMasterRow(int32_t masterUid, double rowId) noexcept override;
    bool GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    // A loaded detail with rows and no current row moves to its first (or pending preferred) row.
    bool GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    int32_t GetRowCount() noexcept override;
    void ClearMasterRows() noexcept override;
    void ResolveChildRow(kiv::IChildRowResolver* resolver, int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                         int32_t detailIndex) noexcept override;
    int32_t HasChildRows(kiv::IChildRowResolver* resolver, int32_t masterIndex) noexcept override;
    // Only when every master still has its row: the new row appended with id 0 and mode 0 and
    // made current; the record stays zeroed otherwise.
    void AppendRow(kiv::IDbRow** row, kiv::TRowInfo& info) noexcept override;
    void DeleteRowById(double rowId) noexcept override;
    void BeginPositioning() noexcept override;
    void EndPositioning() noexcept override { positioned_ = false; }
    void CustomMoveRow(kiv::IDbRowsetSorting* sorting, double fromRowId, double toRowId) noexcept override;
    bool GetRowById(double rowId, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;

    // Last to first: each master waited for and moved onto its row (a master holding a state slice
    // takes the found index as it is; otherwise a pending preferred index wins).
    void PositionMasters();
    // The same through IDbRowset SetCurrentRow; false when a row is gone or a move fails.
    bool PositionMastersChecked();

private:
    struct Master {
        DataSource* source;
        double rowId;
    };

    ~HardChildRowResover() = default;
    // The operation on the detail's rowset after the masters were moved (unless a positioning
    // scope holds) and the detail's cursor was waited for; fallback when anything throws.
    template <class Op, class Result>
    Result Positioned(Op&& op, Result fallback) noexcept;

    uint32_t count_ = 1;
    kiv::ComPtr<Datamodel> datamodel_;
    DataSource& detail_;
    std::vector<Master> masters_;
    // Set between BeginPositioning and EndPositioning.
    bool positioned_ = false;
};

// The resolver's entry of the datamodel's kinds table.
void RegisterHardChildRowResover();

}  // namespace kivnet
