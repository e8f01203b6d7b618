// One record's typed values in memory: a column entry per column of the metadata and one value
// slot per column in the vector of its field type. Rows read and change it; packed records
// (PackedRecord.h) are read into it and made from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/containers/HashList.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/caches/BlobIdentity.h"

namespace kiv {
class IDbRowsetMetadata;
}

namespace kivnet {

class RecordReader;

template <class T>
using HeapVector = std::vector<T, adt::HeapAllocator<T>>;

// Field types of columns.
enum FieldType : int32_t {
    kNoFieldType = 0,
    kIntegerField = 1,
    kFloatField = 2,
    kTextField = 3,
    kDateTimeField = 4,
    kIntervalField = 5,
    kReferenceField = 6,
    kBooleanField = 7,
    kBlobField = 8,
    kBlobFileField = 9,
    kNodeField = 10,
    kVariantField = 11,
    kBigNumberField = 12,
    kWideTextField = 13,
    kGeometryField = 14,
};

// The vector a field type keeps its values in.
enum class SlotKind { kNone, kInt, kDouble, kText, kBlob, kVariant, kWide };
SlotKind SlotKindOf(int32_t type) noexcept;

// Column flags.
inline constexpr uint8_t kColumnHasValue = 0x40;
inline constexpr uint8_t kColumnChanged = 0x01;
inline constexpr uint8_t kColumnStamp = 0x02;
inline constexpr uint8_t kColumnOriginalKept = 0x04;
inline constexpr uint8_t kColumnNullAtLoad = 0x08;

// A byte buffer that vectors can move (UTF-16 texts with their 0 unit).
class WideBuffer : public adt::MemoryBuffer {
public:
    WideBuffer() noexcept = default;
    WideBuffer(WideBuffer&& other) noexcept : adt::MemoryBuffer() { MoveFrom(other); }
    WideBuffer(const WideBuffer& other) : adt::MemoryBuffer() { Assign(other.Data(), other.Size()); }
    WideBuffer& operator=(WideBuffer&& other) noexcept {
        MoveFrom(other);
        return *this;
    }
    WideBuffer& operator=(const WideBuffer& other) {
        Assign(other.Data(), other.Size());
        return *this;
    }
};

// A typed value: a variant column's, or one a calculator makes.
struct ColumnValue {
    int32_t type = 0;
    int32_t intValue = 0;
    double doubleValue = 0;
    adt::String text;
    WideBuffer wide;
    int32_t tag = -1;

    double ToDouble() const noexcept;
    void ToText(adt::String& out) const;
    void ToWideText(adt::MemoryBuffer& out) const;
};

struct ColumnEntry {
    int8_t type = 0;
    uint8_t flags = 0;
    int16_t slot = -1;
};

// A double truncated toward zero; values an integer cannot hold give 0.
int32_t TruncateToInt(double v) noexcept;
// Text-to-number readings of stored values, with the "C" rules whatever the process locale.
double TextToDouble(const char* text) noexcept;
int32_t TextToInt(const char* text) noexcept;
// UTF-16 (zero-terminated) read the same way; a unit beyond ASCII ends the number.
double WideToDouble(const char16_t* text) noexcept;
int32_t WideToInt(const char16_t* text) noexcept;

// The 20-byte SHA-1 of the file uploaded for a blob-file column, kept in the store's checksums.
struct ColumnChecksum final : adt::HashListItem {
    static constexpr uint32_t kSize = 20;
    int32_t column = 0;
    uint8_t sha1[kSize] = {};
    uint32_t HashCode() const override { return uint32_t(column); }
};

class RecordStore : public adt::HeapObject {
public:
    RecordStore() noexcept = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // A column per metadata column, each with its type, no value and one empty slot; stamp
    // columns flagged.
    void Init(double rowId, kiv::IDbRowsetMetadata& metadata, int32_t loadState);
    // Loaded content (state 2) read whole from the reader, the stamp values kept; else Init.
    void Prepare(double rowId, kiv::IDbRowsetMetadata& metadata, RecordReader& reader, int32_t loadState);
    // No columns, no values and no checksums; the vectors keep their capacity, so that a store read
    // again and again allocates only for its texts.
    void Clear() noexcept;
    // The reader's columns, each with a new slot holding its value; a variant never has one.
    void ReadFrom(int32_t columnCount, RecordReader& reader, int32_t loadState, double rowId);
    // For a stamp column of type 1, 2, 4 or 5: its value at load time (or its NULL) kept.
    void KeepOriginalValue(kiv::IDbRowsetMetadata& metadata, int32_t column);
    // A copy of the bytes as the column's wide text; the column has a changed value.
    void SetBuffer(int32_t column, const adt::MemoryBuffer& bytes);
    // The source store's column value, converted to this column's type.
    void CopyValue(int32_t target, int32_t source, const RecordStore& from);
    void ResizeColumns(int32_t n);
    int32_t AppendVariantSlot();
    // A new last column of the type with an empty slot; answers its index.
    int32_t AppendColumn(int32_t type);
    // The checksum kept for the column, or nil.
    ColumnChecksum* FindChecksum(int32_t column) const noexcept;

    int32_t ColumnCount() const noexcept { return int32_t(columns.size()); }
    bool HasValue(int32_t column) const noexcept {
        return column >= 0 && column < ColumnCount() && (columns[size_t(column)].flags & kColumnHasValue);
    }

    double id = 0;
    int32_t state = 0;
    HeapVector<ColumnEntry> columns;
    HeapVector<int32_t> ints;
    HeapVector<double> doubles;
    HeapVector<BlobRef> blobs;
    HeapVector<adt::String> texts;
    HeapVector<ColumnValue> variants;
    HeapVector<WideBuffer> wideTexts;
    HeapVector<double> loadedValues;
    // The blob-file checksums that rows keep, by column; the store only frees them.
    adt::HashList checksums;

private:
    // An empty slot in the vector of the type; -1 for a type without one.
    int16_t AppendSlot(int32_t type);
};

// Grows a vector's capacity to max(2 x count + 8, needed).
template <class Vector>
void GrowFor(Vector& v, size_t needed) {
    if (needed > v.capacity()) v.reserve(std::max(2 * v.size() + 8, needed));
}

}  // namespace kivnet
