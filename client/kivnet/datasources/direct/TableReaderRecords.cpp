/*
 * Passes received chunks from the thread that adds them to the thread that decodes them, and turns
 * their tagged bytes into records. Add and Pop share a locked first-in, first-out queue, and the
 * same lock guards the metadata pointer. A popped chunk carries its own reader, so each decode
 * call resumes where the last one stopped. Table records come out still packed, converted if a
 * layout was received, while script records are filled value by value into a new store.
 */
#include "kivnet/datasources/direct/TableReaderRecords.h"

#include <string>

#include "kivnet/adt/core/AdtString.h"
#include "platform/text/CodePages.h"

namespace kivnet {

// The bytes must be in place before the reader is made over them, and both live in the chunk, so
// the read position moves with it.
TableReaderChunck::TableReaderChunck(const void* data, uint32_t size) {
    bytes.Assign(data, size);
    reader = std::make_unique<adt::TaggedBufferReader>(bytes);
}

TableReaderRecords::~TableReaderRecords() {
    if (metadata_) metadata_->Release();
}

void TableReaderRecords::Add(std::unique_ptr<TableReaderChunck> chunk) {
    {
        adt::MutexLock hold(lock_, "TableReaderRecords::Add");
        // After Detach a late chunk is dropped here, and nobody is signalled.
        if (detached_) return;
        chunks_.push_back(std::move(chunk));
    }
    // Signalled after the lock is released, so that a woken thread does not run straight into it.
    arrived.Signal();
}

// Does not wait: null means that nothing is queued at this moment, not that the data has ended.
std::unique_ptr<TableReaderChunck> TableReaderRecords::Pop() {
    adt::MutexLock hold(lock_, "TableReaderRecords::Pop");
    if (chunks_.empty()) return nullptr;
    std::unique_ptr<TableReaderChunck> first = std::move(chunks_.front());
    chunks_.pop_front();
    return first;
}

bool TableReaderRecords::IsEmpty() {
    adt::MutexLock hold(lock_, "TableReaderRecords::IsEmpty");
    return chunks_.empty();
}

void TableReaderRecords::Detach() {
    adt::MutexLock hold(lock_, "TableReaderRecords::Add");
    detached_ = true;
    chunks_.clear();
}

// Adds no reference, so the pointer is only sure to last until SetMetadata replaces it;
// HoldMetadata serves longer use.
RowsetMetadata* TableReaderRecords::Metadata() noexcept {
    adt::MutexLock hold(lock_, "TableReaderRecords::Pop");
    return metadata_;
}

// The caller's held pointer must be null or own a reference. AddRef happens under the lock, so
// SetMetadata cannot release the object between the read and the AddRef; an unchanged pointer
// costs no reference calls.
RowsetMetadata* TableReaderRecords::HoldMetadata(RowsetMetadata*& held) noexcept {
    adt::MutexLock hold(lock_, "TableReaderRecords::Pop");
    if (metadata_ != held) {
        if (metadata_) metadata_->AddRef();
        if (held) held->Release();
        held = metadata_;
    }
    return held;
}

// Takes over the caller's reference, which the next call or the destructor releases.
void TableReaderRecords::SetMetadata(RowsetMetadata* metadata) noexcept {
    adt::MutexLock hold(lock_, "TableReaderRecords::Add");
    if (metadata_) metadata_->Release();
    metadata_ = metadata;
}

bool DecodeTableRecord(TableReaderChunck& chunk, std::unique_ptr<ReceivedLayout>& layout, RowsetMetadata* metadata,
                       double& rowId, adt::MemoryBuffer& record) {
    adt::TaggedBufferReader& r = *chunk.reader;
    for (uint8_t tag = r.NextTag(); r.Ready(); tag = r.NextTag()) {
        if (tag == 27) {
            adt::MemoryBuffer entries;
            r.ReadMemoryBuffer(27, entries);
            // The caller keeps the layout, so it applies to all following records, in later chunks
            // too, until another tag 27 replaces it.
            layout = std::make_unique<ReceivedLayout>(ReadColumnLayout(entries));
        } else if (tag == 21) {
            r.NextTag();
            r.ReadExpected(1, &rowId, 8);
            r.NextTag();
            r.ReadMemoryBuffer(2, record);
            // Without a received layout the record is in the metadata's own.
            if (metadata && layout) ConvertPackedRecord(record, *layout, *metadata, 0, rowId);
            return true;
        }
    }
    return false;
}

namespace {

// One script value element into its column: 11 an int32, 12 and 13 a floating value, 14 a text;
// a value the column's kind cannot hold leaves it null, as does any other tag.
void ReadScriptValue(adt::TaggedBufferReader& r, uint8_t tag, RecordStore& store, ColumnEntry& entry) {
    const SlotKind kind = SlotKindOf(entry.type);
    const size_t slot = size_t(entry.slot);
    switch (tag) {
        case 11: {
            int32_t v = 0;
            // Read before the kind is checked, so a value that the column cannot hold is still
            // consumed and the next column starts at its own element.
            r.ReadFixed(&v, 4);
            if (kind == SlotKind::kInt)
                store.ints[slot] = v;
            else if (kind == SlotKind::kDouble)
                store.doubles[slot] = v;
            else
                return;
            break;
        }
        case 12:
        case 13: {
            double v = 0;
            r.ReadFixed(&v, 8);
            if (kind == SlotKind::kDouble)
                store.doubles[slot] = v;
            else if (kind == SlotKind::kInt)
                store.ints[slot] = TruncateToInt(v);
            else
                return;
            break;
        }
        case 14: {
            adt::String text;
            r.ReadUtf8String(text);
            if (kind == SlotKind::kText) {
                store.texts[slot] = text;
            } else if (kind == SlotKind::kWide) {
                const std::u16string wide = kiv::platform::Utf8ToUtf16(std::string(text.c_str(), text.Length()));
                // The size is in bytes and includes the terminator: two UTF-16 units give (2 + 1)
                // * 2 = 6.
                store.wideTexts[slot].Assign(wide.c_str(), uint32_t((wide.size() + 1) * sizeof(char16_t)));
            } else {
                return;
            }
            break;
        }
        default: return;
    }
    // Reached only when a value was stored; the early returns above leave the flag unset.
    entry.flags |= kColumnHasValue;
}

}  // namespace

std::unique_ptr<RecordStore> DecodeScriptRecord(TableReaderChunck& chunk, RowsetMetadata* metadata) {
    adt::TaggedBufferReader& r = *chunk.reader;
    for (uint8_t tag = r.NextTag(); r.Ready(); tag = r.NextTag()) {
        if (tag != 1) continue;
        auto store = std::make_unique<RecordStore>();
        const double ordinal = ++chunk.records;
        // A metadata without columns gives a record at every tag 1.
        if (metadata)
            store->Init(ordinal, *metadata, 2);
        else
            store->id = ordinal;
        // Values are matched by position, one element per column: for an int and a text column,
        // tags 1, 11, 14 fill both, while 1, 11, 12 leave the text null.
        for (int32_t c = 0; c < store->ColumnCount(); ++c) {
            const uint8_t t = r.NextTag();
            // A chunk that ends inside a record yields null, and the partly filled store is
            // discarded.
            if (!r.Ready()) return nullptr;
            ReadScriptValue(r, t, *store, store->columns[size_t(c)]);
        }
        return store;
    }
    return nullptr;
}

}  // namespace kivnet
