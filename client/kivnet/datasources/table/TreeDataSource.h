// The table source whose rowset holds one row, the root of a tree the host shows; its dependants
// follow the root as they follow any current row. The one-row cursor is built on the client from
// the rows cache (no cursor request), and the host moves the root through the IDbRowsetMap part
// it gets from the rowset.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class TreeDataSource final : public TableDataSource, public kiv::IDbRowsetMap {
public:
    explicit TreeDataSource(Datamodel& datamodel);

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TableDataSource::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TableDataSource::AddRef(); }
    uint32_t Release() noexcept override { return TableDataSource::Release(); }

    // IDbRowsetMap
    int32_t GetUid() noexcept override { return Uid(); }
    void SetRootFromRowset(kiv::IDbRowset* rowset) noexcept override;
    // Only the library's rowsets: their source's rows cache becomes the tree's; then the tree
    // opens and every dependant refreshes.
    void SetRootRow(double rowId, kiv::IDbRowset* rowset) noexcept override;
    void GetRootRow(double& rowId) noexcept override { rowId = rootRowId_; }

    void Open() override { OpenCursor(); }
    // Kind 3 (the current row moved): a row other than the root becomes the root; the other kinds
    // are the base's.
    void Notify(int32_t kind, int32_t argument) override;
    // The root, "TreeDataSource" and the unique number; no key without a root in the rows cache
    // (a root that left the cache is dropped).
    bool MakeCursorKey(CursorKey& key) override;
    std::unique_ptr<DataSource> CreateEmptyCopy() override;
    int32_t GetSourceType() override { return 5; }
    void StartCursorLoad() override { OpenCursor(); }
    void ReloadCursor() override { OpenCursor(); }
    // A state slice keeps the root and its rows cache and puts both back.
    void OnStoreStateSlice() override;
    void RestoreStateSlice() override;

    // The rowset shows the root's one-row cursor, or nothing without a key.
    void OpenCursor();

    double RootRowId() const noexcept { return rootRowId_; }

private:
    double rootRowId_ = 0;
    RowsCache* keptRowsCache_ = nullptr;
    double keptRootRowId_ = 0;
};

// The tree kind's entry of the datamodel's kinds table.
void RegisterTreeDataSource();

}  // namespace kivnet
