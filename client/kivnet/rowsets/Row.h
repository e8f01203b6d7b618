// A row of a table as a rows cache hands it out: the typed values of one record, its row id and
// its change state, read against the table's metadata. Counted: the rows cache's items and pool
// and every reader hold references.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kivnet/adt/Heap.h"
#include "kivnet/rowsets/RecordStore.h"
#include "kivnet/rowsets/RowsetMetadata.h"

namespace kivnet {

class Row : public adt::HeapObject {
public:
    // Takes the store over; its id is the row's.
    explicit Row(std::unique_ptr<RecordStore> store) noexcept : store_(std::move(store)) {}
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    uint32_t AddRef() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() noexcept;

    double Id() const noexcept { return store_->id; }
    void SetId(double id) noexcept { store_->id = id; }
    // 0x1 modified or referenced, 0x2 appended, 0x4 deleted.
    int32_t ChangeState() const noexcept { return changeState_; }
    void SetChangeState(int32_t state) noexcept { changeState_ = state; }
    // The record's load state: 2 loaded, 1 on its way (empty columns).
    int32_t LoadState() const noexcept { return store_->state; }
    const RecordStore& Store() const noexcept { return *store_; }
    RecordStore& Store() noexcept { return *store_; }
    RowsetMetadata* Metadata() const noexcept { return metadata_; }
    // Holds a reference on the metadata.
    void SetMetadata(RowsetMetadata* metadata) noexcept;

private:
    ~Row();

    std::unique_ptr<RecordStore> store_;
    RowsetMetadata* metadata_ = nullptr;
    int32_t changeState_ = 0;
    std::atomic<uint32_t> count_{1};
};

// A counted reference on a row.
class RowRef {
public:
    RowRef() noexcept = default;
    // Adopts the caller's reference.
    static RowRef Adopt(Row* row) noexcept {
        RowRef r;
        r.row_ = row;
        return r;
    }
    explicit RowRef(Row* row) noexcept : row_(row) {
        if (row_) row_->AddRef();
    }
    RowRef(const RowRef& other) noexcept : RowRef(other.row_) {}
    RowRef(RowRef&& other) noexcept : row_(other.row_) { other.row_ = nullptr; }
    RowRef& operator=(RowRef other) noexcept {
        std::swap(row_, other.row_);
        return *this;
    }
    ~RowRef() {
        if (row_) row_->Release();
    }
    Row* Get() const noexcept { return row_; }
    Row* operator->() const noexcept { return row_; }
    explicit operator bool() const noexcept { return row_ != nullptr; }

private:
    Row* row_ = nullptr;
};

}  // namespace kivnet
