/*
 * Decodes packed records into typed column values, builds them again, and moves a record from one
 * column layout to another. The reader takes values strictly in column order, because a value's
 * place is known only once those before it have been consumed. The writer collects bitmap and
 * values apart and joins them at the end, so a column's bit can be set after its bytes are
 * appended. Conversion links the two through a RecordStore: it reads in the received layout, finds
 * each current column by field id, converts where types differ and packs the result.
 */
#include "kivnet/rowsets/records/PackedRecord.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/BlobValues.h"

namespace kivnet {

std::vector<ColumnLayoutEntry> ReadColumnLayout(const adt::MemoryBuffer& bytes) {
    // A received layout names at most as many columns as a record's column slots can count.
    constexpr uint32_t kMaxLayoutColumns = 32767;
    constexpr int32_t kLastFieldType = 14;
    // Both size checks come before the allocation. 24 bytes give 3 entries, 20 bytes raise, and an
    // empty buffer gives an empty layout, which ConvertPackedRecord takes as nothing to convert.
    if (bytes.Size() % 8 != 0) throw adt::TaggedReaderException("Column layout of a wrong size");
    if (bytes.Size() / 8 > kMaxLayoutColumns) throw adt::TaggedReaderException("Column layout too long");
    std::vector<ColumnLayoutEntry> layout(bytes.Size() / 8);
    for (size_t i = 0; i < layout.size(); ++i) {
        // Copied instead of cast, so the buffer needs no alignment. Entry 2 has its id in bytes 16
        // to 19 and its type in bytes 20 to 23.
        std::memcpy(&layout[i].field_id, bytes.Data() + 8 * i, 4);
        std::memcpy(&layout[i].field_type, bytes.Data() + 8 * i + 4, 4);
        if (layout[i].field_type < 0 || layout[i].field_type > kLastFieldType)
            throw adt::TaggedReaderException("Column layout with an unknown field type");
    }
    return layout;
}

namespace {

// Rounds up to whole bytes: 8 columns take 1 byte, 9 take 2, and none take 0.
constexpr uint32_t BitmapSize(size_t columns) noexcept { return uint32_t((columns + 7) / 8); }

// The value of a blob of another mode than 2 and 4 ends with its header, or its length (mode 3).
void AppendBlob(PackedRecordWriter& out, const BlobRef& blob) {
    uint8_t header[BlobIdentity::kSize];
    blob.identity.Write(header);
    out.Append(header, sizeof header);
    // ReadBlob takes these 8 bytes for mode 3; without them it would eat into the next column's
    // value. A mode 4 blob that went through the reader arrives here as mode 1, so its value is
    // not written again.
    if (blob.identity.mode == 3) out.Append(&blob.length, 8);
}

// Whether a value of the source type reaches a column of the target type through the copy
// between stores; false where the copy leaves the target as it was.
bool Converts(int32_t target, int32_t source) noexcept {
    // Asked only when the two types differ, so two different blob types count as not convertible
    // although they share a slot kind. Text to a double passes, a blob to text does not.
    const SlotKind t = SlotKindOf(target), s = SlotKindOf(source);
    if (t == SlotKind::kNone || t == SlotKind::kBlob || t == SlotKind::kVariant) return false;
    return s != SlotKind::kNone && s != SlotKind::kBlob;
}

}  // namespace

ReceivedLayout::ReceivedLayout(std::vector<ColumnLayoutEntry> entries) : entries_(std::move(entries)) {
    last_.reserve(entries_.size());
    // A later entry overwrites an earlier one with the same id: for the ids 7, 9, 7 the index of 7
    // is 2.
    for (size_t i = 0; i < entries_.size(); ++i) last_[entries_[i].field_id] = int32_t(i);
}

int32_t ReceivedLayout::IndexOf(int32_t fieldId) const noexcept {
    const auto found = last_.find(fieldId);
    return found == last_.end() ? -1 : found->second;
}

RecordReader::RecordReader(const void* bytes, uint32_t size, RowsetMetadata& metadata)
    : metadata_(&metadata),
      layout_(metadata.GetColumnLayout()),
      bytes_(static_cast<const uint8_t*>(bytes)),
      size_(bytes ? size : 0) {
    // layout_ refers to the metadata's own layout, so this reference must last as long as the
    // reader; the destructor gives it back.
    metadata.AddRef();
    // The values start right behind the bitmap, at offset 2 for 10 columns. In a record shorter
    // than its bitmap this lies past the end, which Take and Left both allow for.
    position_ = BitmapSize(layout_.size());
}

RecordReader::RecordReader(const void* bytes, uint32_t size, const std::vector<ColumnLayoutEntry>& layout)
    : layout_(layout), bytes_(static_cast<const uint8_t*>(bytes)), size_(bytes ? size : 0) {
    position_ = BitmapSize(layout_.size());
}

RecordReader::~RecordReader() {
    if (metadata_) metadata_->Release();
}

const uint8_t* RecordReader::Take(uint32_t n) {
    // n may come from the record itself, so the test avoids position_ + n, which could wrap
    // around; the first half keeps size_ - n from doing so. With size 100 and position 90, n = 10
    // passes and n = 11 raises.
    if (n > size_ || position_ > size_ - n) throw adt::Exception("Packed record ends inside a value");
    const uint8_t* at = bytes_ + position_;
    position_ += n;
    return at;
}

bool RecordReader::Next() {
    if (size_ == 0) return false;
    // index_ starts at -1, so a layout without columns ends here on the first call.
    if (index_ + 1 >= int32_t(layout_.size())) return false;
    ++index_;
    type_ = layout_[size_t(index_)].field_type;
    const uint32_t byte = uint32_t(index_) / 8;
    // The bitmap is checked byte by byte as columns are reached, so a record cut short inside it
    // raises here and not in the constructor.
    if (byte >= size_) throw adt::Exception("Packed record ends inside its bitmap");
    // A set bit means the value is present. Column 10 is bit 2 of byte 1.
    null_ = !(bytes_[byte] & (1u << (uint32_t(index_) % 8)));
    // Most columns are no texts: clearing an empty text would still touch the shared empty one.
    if (!text_.IsEmpty()) text_.Clear();
    if (wide_.Size()) wide_.Assign(nullptr, 0);
    // The fields are reset for each column, so a null column, or one of another kind, does not
    // show the value of the column before it.
    int_ = 0;
    double_ = 0;
    blob_ = BlobRef{};
    // A null column has no bytes in the record, so the position must stay where it is.
    if (null_) return true;
    switch (SlotKindOf(type_)) {
        case SlotKind::kInt: std::memcpy(&int_, Take(4), 4); break;
        case SlotKind::kDouble: std::memcpy(&double_, Take(8), 8); break;
        case SlotKind::kText: {
            const uint8_t* start = bytes_ + position_;
            const void* end = Left() ? std::memchr(start, 0, Left()) : nullptr;
            if (!end) throw adt::Exception("Packed record ends inside a text");
            // n leaves out the 0 byte, but Take consumes it too: "abc" gives n = 3 and moves the
            // position by 4.
            const uint32_t n = uint32_t(static_cast<const uint8_t*>(end) - start);
            text_.Assign(reinterpret_cast<const char*>(Take(n + 1)), n);
            break;
        }
        case SlotKind::kWide: {
            uint32_t n = 0;
            // Units are tested as byte pairs because a value may start at an odd offset. The final
            // n includes the 0 unit, so "ab" takes 6 bytes and wide_ keeps its terminator.
            for (;;) {
                if (Left() < n + 2) throw adt::Exception("Packed record ends inside a text");
                const uint8_t* unit = bytes_ + position_ + n;
                n += 2;
                if (unit[0] == 0 && unit[1] == 0) break;
            }
            wide_.Assign(Take(n), n);
            break;
        }
        case SlotKind::kBlob: ReadBlob(); break;
        case SlotKind::kVariant:
        case SlotKind::kNone: break;
    }
    return true;
}

void RecordReader::ReadBlob() {
    const uint8_t* header = Take(BlobIdentity::kSize);
    blob_.identity = BlobIdentity::Read(header);
    switch (blob_.identity.mode) {
        case 2: {
            // The count sits inside the identity header. The bytes it covers are consumed only so
            // that the next column's value is found.
            uint32_t skip;
            std::memcpy(&skip, header + 4, 4);
            Take(skip);
            break;
        }
        case 3: std::memcpy(&blob_.length, Take(8), 8); break;
        case 4: {
            int64_t length;
            std::memcpy(&length, Take(8), 8);
            // Changed before the value is stored, so the storage is given the same mode 1 identity
            // that Blob() hands out.
            blob_.identity.mode = 1;
            // A negative length has its high bits set and raises here as well. What passes fits 32
            // bits, and Take then checks it against the record.
            if (uint64_t(length) >> 32) throw adt::Exception("Blob length too big");
            const uint32_t size = uint32_t(length);
            const uint8_t* value = Take(size);
            // The value came with the record: kept as if fetched, so nobody asks the server for it.
            OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
            // Releases this function's hold on the value when the scope ends, also when
            // SetInlineData or Add throws.
            struct Hold {
                OriginBlobValue* value;
                ~Hold() { value->Release(); }
            } fetched{new OriginBlobValue(blob_.identity, -1, 0, false, 0, storage.Server(), false)};
            fetched.value->SetInlineData(value, size);
            storage.Add(blob_.identity, *fetched.value);
            break;
        }
        default: break;
    }
}

PackedRecordWriter::PackedRecordWriter(int32_t columnCount) {
    const uint32_t n = BitmapSize(size_t(columnCount > 0 ? columnCount : 0));
    bitmap_.SetSize(n);
    // A cleared bitmap makes each column NULL until SetPresent is called for it.
    if (n) std::memset(bitmap_.Data(), 0, n);
}

void PackedRecordWriter::SetPresent(int32_t column) {
    // The column is not checked here: it must lie between 0 and the column count given to the
    // constructor.
    bitmap_.Data()[uint32_t(column) / 8] |= uint8_t(1u << (uint32_t(column) % 8));
}

void PackedRecordWriter::WriteTo(adt::MemoryBuffer& bytes) const {
    // The target may be the buffer the record was read from, as in ConvertPackedRecord. That works
    // because everything to be written already lies in the writer's own areas.
    bytes.Assign(nullptr, 0);
    bytes.Reserve(bitmap_.Size() + values_.Size());
    bytes.Append(bitmap_.Data(), bitmap_.Size());
    bytes.Append(values_.Data(), values_.Size());
}

void ConvertPackedRecord(adt::MemoryBuffer& bytes, const ReceivedLayout& received, RowsetMetadata& metadata,
                         int32_t force, double rowId) {
    const std::vector<ColumnLayoutEntry>& from = received.Entries();
    if (from.empty()) return;
    const std::vector<ColumnLayoutEntry>& current = metadata.GetColumnLayout();
    if (force != 2 && from == current) return;

    RecordStore record;
    {
        RecordReader reader(bytes.Data(), bytes.Size(), from);
        record.ReadFrom(int32_t(from.size()), reader, 2, rowId);
    }
    // One column of the current type, for values whose type changed on the server.
    RecordStore converted;

    const int32_t m = int32_t(current.size());
    PackedRecordWriter out(m);
    for (int32_t f = 0; f < m; ++f) {
        int32_t id = 0;
        metadata.GetFieldID(f, id);
        const int32_t j = received.IndexOf(id);
        // Leaving the loop body early keeps the column's bit clear, so it comes out NULL.
        if (j < 0 || !record.HasValue(j)) continue;
        const int32_t type = current[size_t(f)].field_type;
        const RecordStore* store = &record;
        int32_t column = j;
        if (record.columns[size_t(j)].type != type) {
            if (!Converts(type, record.columns[size_t(j)].type)) continue;
            // The scratch store is reused for each converted column. Emptying its vectors makes
            // the element added below number 0, matching the slot set here. Blobs and variants
            // need no clearing, since Converts refuses them as targets.
            converted.columns.clear();
            converted.ints.clear();
            converted.doubles.clear();
            converted.texts.clear();
            converted.wideTexts.clear();
            converted.ResizeColumns(1);
            converted.columns[0].type = int8_t(type);
            converted.columns[0].slot = 0;
            switch (SlotKindOf(type)) {
                case SlotKind::kInt: converted.ints.emplace_back(); break;
                case SlotKind::kDouble: converted.doubles.emplace_back(); break;
                case SlotKind::kText: converted.texts.emplace_back(); break;
                default: converted.wideTexts.emplace_back(); break;
            }
            // For example, the text "12abc" sent for a column that is now an integer becomes 12.
            converted.CopyValue(0, j, record);
            store = &converted;
            column = 0;
        }
        const size_t slot = size_t(store->columns[size_t(column)].slot);
        switch (SlotKindOf(type)) {
            case SlotKind::kInt: out.Append(&store->ints[slot], 4); break;
            case SlotKind::kDouble: out.Append(&store->doubles[slot], 8); break;
            case SlotKind::kText: {
                const adt::String& text = store->texts[slot];
                // An empty text is dropped together with its bit and so becomes NULL, whereas
                // PackRecordFromStore writes it as a present value of one 0 byte.
                if (text.IsEmpty()) continue;
                out.Append(text.c_str(), text.Length() + 1);
                break;
            }
            case SlotKind::kWide: {
                const WideBuffer& wide = store->wideTexts[slot];
                // A wide text read from a record includes its 0 unit, so even an empty one has 2
                // bytes and stays present.
                if (wide.Size() == 0) continue;
                out.Append(wide.Data(), wide.Size());
                break;
            }
            case SlotKind::kBlob: AppendBlob(out, store->blobs[slot]); break;
            case SlotKind::kVariant:
            case SlotKind::kNone: continue;
        }
        out.SetPresent(f);
    }
    out.WriteTo(bytes);
}

bool PackRecordFromStore(const RecordStore& store, const RowsetMetadata& metadata, adt::MemoryBuffer& bytes) {
    const std::vector<ColumnLayoutEntry>& layout = metadata.GetColumnLayout();
    // The two column counts may differ. Layout columns beyond the store stay NULL, as the bitmap
    // covers the whole layout, and store columns beyond the layout are left out.
    const int32_t count = std::min(int32_t(layout.size()), store.ColumnCount());
    PackedRecordWriter writer(int32_t(layout.size()));
    for (int32_t i = 0; i < count; ++i) {
        if (!store.HasValue(i)) continue;
        const ColumnEntry& c = store.columns[size_t(i)];
        const size_t slot = size_t(c.slot);
        // The layout's type picks the vector while the slot comes from the store, so both must
        // agree on the kind of each column.
        switch (SlotKindOf(layout[size_t(i)].field_type)) {
            case SlotKind::kInt: writer.Append(&store.ints[slot], 4); break;
            case SlotKind::kDouble: writer.Append(&store.doubles[slot], 8); break;
            case SlotKind::kText: {
                const adt::String& text = store.texts[slot];
                writer.Append(text.c_str(), text.Length() + 1);
                break;
            }
            case SlotKind::kWide: {
                const WideBuffer& wide = store.wideTexts[slot];
                static const uint8_t zero[2] = {0, 0};
                const uint32_t n = wide.Size();
                // Wide bytes may have been set without a 0 unit, which the reader needs to find
                // the end. 4 bytes of "ab" grow to 6, and an empty buffer becomes the 2 zero bytes
                // of a present, empty text.
                const bool terminated = n >= 2 && wide.Data()[n - 1] == 0 && wide.Data()[n - 2] == 0;
                writer.Append(wide.Data(), n);
                if (!terminated) writer.Append(zero, 2);
                break;
            }
            case SlotKind::kBlob: return false;
            case SlotKind::kVariant:
            case SlotKind::kNone: continue;
        }
        writer.SetPresent(i);
    }
    writer.WriteTo(bytes);
    return true;
}

}  // namespace kivnet
