// The packed record: the byte form in which the server sends a record and the record storage
// keeps it. A presence bitmap of (n + 7) / 8 bytes (column i is bit i mod 8 of byte i / 8), then
// the values of the present columns in column order, each in its type's form, little-endian and
// without gaps: 4 bytes for integers and booleans, 8 for the doubles, 1251 text with its 0 byte,
// UTF-16 text with its 0 unit, nothing for a variant, and for blobs the 24-byte identity followed
// by what its mode carries (2: as many bytes as the 32-bit word at offset 4 says, skipped; 3: an
// 8-byte length; 4: an 8-byte length and the value itself).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

// The column layout in which the server sent records, with the index of each field id (its
// last entry), built once and kept with the layout.
class ReceivedLayout {
public:
    explicit ReceivedLayout(std::vector<ColumnLayoutEntry> entries);
    const std::vector<ColumnLayoutEntry>& Entries() const noexcept { return entries_; }
    // The last entry with the field id, or -1.
    int32_t IndexOf(int32_t fieldId) const noexcept;

private:
    std::vector<ColumnLayoutEntry> entries_;
    std::unordered_map<int32_t, int32_t> last_;
};

// Walks one packed record column by column. Reading never passes the record's end: a value cut
// short raises adt::Exception.
class RecordReader {
public:
    // In the metadata's current layout; holds a reference on the metadata.
    RecordReader(const void* bytes, uint32_t size, RowsetMetadata& metadata);
    // In a received layout, which must outlive the reader.
    RecordReader(const void* bytes, uint32_t size, const std::vector<ColumnLayoutEntry>& layout);
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    ~RecordReader();

    // The next column; false for an empty record or after the last column.
    bool Next();

    int32_t Index() const noexcept { return index_; }
    int32_t Type() const noexcept { return type_; }
    bool IsNull() const noexcept { return null_; }
    int32_t IntValue() const noexcept { return int_; }
    double DoubleValue() const noexcept { return double_; }
    const adt::String& Text() const noexcept { return text_; }
    const WideBuffer& Wide() const noexcept { return wide_; }
    // A mode-4 value comes out as mode 1, its bytes kept in the process's blob values.
    const BlobRef& Blob() const noexcept { return blob_; }

private:
    const uint8_t* Take(uint32_t n);
    // The bytes after the position; none when the record is shorter than its bitmap.
    uint32_t Left() const noexcept { return position_ < size_ ? size_ - position_ : 0; }
    void ReadBlob();

    RowsetMetadata* metadata_ = nullptr;
    const std::vector<ColumnLayoutEntry>& layout_;
    const uint8_t* bytes_;
    uint32_t size_;
    uint32_t position_ = 0;
    int32_t index_ = -1;
    int32_t type_ = 0;
    bool null_ = true;
    int32_t int_ = 0;
    double double_ = 0;
    adt::String text_;
    WideBuffer wide_;
    BlobRef blob_;
};

// Builds a packed record: the bitmap and the values start in 1,024-byte areas of their own and
// move to the heap only for a record that needs more.
class PackedRecordWriter {
public:
    explicit PackedRecordWriter(int32_t columnCount);
    void SetPresent(int32_t column);
    void Append(const void* data, uint32_t n) { values_.Append(data, n); }
    // The bitmap followed by the values.
    void WriteTo(adt::MemoryBuffer& bytes) const;

private:
    adt::InlineMemoryBuffer bitmap_;
    adt::InlineMemoryBuffer values_;
};

// A record store packed in the metadata's current layout. False (and nothing written) when a blob
// or geometry column holds a value: those are known only by their identity, and the caller has
// the server's record read again instead.
bool PackRecordFromStore(const RecordStore& store, const RowsetMetadata& metadata, adt::MemoryBuffer& bytes);

// A column layout as replies send it (tag 27): {field id, type} per column, 8 bytes each. A size
// that is no whole number of entries, too many columns or an unknown type raise the tag
// stream's error.
std::vector<ColumnLayoutEntry> ReadColumnLayout(const adt::MemoryBuffer& bytes);

// Rewrites a record sent in the received layout into the metadata's current layout: columns
// found by field id, a missing one NULL, one of another type now converted as values between
// stores are. Nothing changes for an empty received layout, nor (unless force is 2) for one equal
// to the current layout.
void ConvertPackedRecord(adt::MemoryBuffer& bytes, const ReceivedLayout& received, RowsetMetadata& metadata,
                         int32_t force, double rowId);

}  // namespace kivnet
