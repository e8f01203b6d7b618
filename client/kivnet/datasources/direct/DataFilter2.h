// The conditions of a direct read, gathered into the tagged block the server takes as tag 8. All
// conditions of a filter are on one table (the first step of their paths): a condition on another
// table, or with no path, spoils the filter, which then drops it and every later one (those
// gathered before stay).
#pragma once

#include <cstdint>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataFilter2 final : public adt::InterfacedObject, public kiv::IDataDirectFilter {
public:
    // One reference, the caller's.
    DataFilter2() noexcept { AddRef(); }

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void AddCondition(const kiv::TDataPathStep* path, int32_t steps, int32_t operation) noexcept override;
    void AddIntCondition(const kiv::TDataPathStep* path, int32_t steps, int32_t value,
                         int32_t operation) noexcept override;
    void AddFloatCondition(const kiv::TDataPathStep* path, int32_t steps, double value,
                           int32_t operation) noexcept override;
    void AddIdCondition(const kiv::TDataPathStep* path, int32_t steps, double id, int32_t operation) noexcept override;
    void AddTextCondition(const kiv::TDataPathStep* path, int32_t steps, const char* text,
                          int32_t operation) noexcept override;
    void AddIdPairCondition(const kiv::TDataPathStep* path, int32_t steps, double firstId, double secondId,
                            int32_t operation) noexcept override;

    // The block gathered so far.
    const uint8_t* Data() noexcept;
    uint32_t Size() noexcept;
    double TableId() const noexcept { return tableId_; }
    bool Invalid() const noexcept { return invalid_; }

private:
    // Checks the path against the filter's table and writes the condition: 10, 11 and 1 per step,
    // 12, then what writeValue writes.
    template <class WriteValue>
    void Add(const kiv::TDataPathStep* path, int32_t steps, int32_t operation, WriteValue writeValue) noexcept;

    double tableId_ = 0;
    bool invalid_ = false;
    adt::MemoryTaggedWriter writer_;
};

}  // namespace kivnet
