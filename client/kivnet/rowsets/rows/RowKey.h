// Column values that the host fills and hands to a rowset to find the row whose columns match them
// (the rowset's key search). One value per field of the metadata, by column index.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Row;

class RowKey final : public kiv::IDbRowKey, public adt::HeapObject {
public:
    // Counted from 0: the creator adds the first reference.
    explicit RowKey(RowsetMetadata& metadata);
    RowKey(const RowKey&) = delete;
    RowKey& operator=(const RowKey&) = delete;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() noexcept override;
    void Clear() noexcept override;
    bool ClearValue(int32_t index) noexcept override;
    bool SetValue(int32_t index, const kiv::TVariantFieldValue& value) noexcept override;

    // True when at least one value is used and every used one agrees with the row's column: the
    // same nullness, then the value converted to the column's store type.
    bool Matches(Row& row) const;

private:
    struct KeyValue {
        bool used = false;
        bool null = false;
        ColumnValue value;
    };
    ~RowKey();

    std::atomic<uint32_t> count_{0};
    RowsetMetadata* metadata_;
    std::vector<KeyValue> values_;
};

}  // namespace kivnet
