/*
 * Turns the key relations of a detail source into keys, so that a master's current row can be
 * matched with the detail records that belong to it. Read fills the entries; Resolve ties them to
 * columns and master sources and drops those that do not fit. After that KeyFromMasters makes the
 * key of the masters' current rows and KeyFromRow that of a single record. Both walk the entries
 * in the same order through a KeyValueList, which is what lets their keys be compared.
 * WriteKeyTags puts the masters' values into tagged elements instead.
 */
#include "kivnet/datasources/keys/KeyRelationList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/keys/KeyValueList.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivnet {

// The kinds whose values go into a key as a double. Resolve lets any of them pair with any other,
// so an integer field may follow a master's row id (-1). Types 4 and 7 are left out and pair only
// with their own type.
bool KeyRelationList::IsNumericKind(int32_t type) noexcept {
    return type == 1 || type == 2 || type == 5 || type == 6 || type == 10 || type == -1;
}

// Gives the column of a field and its type. -1 is a valid answer, the row id, so callers must
// compare with -2 and not test for a negative index.
int32_t FindColumn(DataSource& source, int32_t fieldId, int32_t& type) {
    type = 0;
    if (fieldId == -1) {
        type = -1;
        return -1;
    }
    kiv::IDbRowsetMetadata* metadata = source.Metadata();
    if (!metadata) return -2;
    int32_t index = -1;
    metadata->IndexOfFieldID(fieldId, index);
    // An index outside the metadata's fields counts as not found, and type is still 0 then.
    if (index < 0 || index >= metadata->GetFieldCount()) return -2;
    type = metadata->GetFieldType(index);
    return index;
}

// Climbs from the candidate through its masters and is true when it meets source, so for source
// itself and for its details at any depth. Resolve uses it to keep a source from taking its key
// from a row that depends on that same source. A null candidate gives false.
bool IsSelfOrBelow(const DataSource& source, const DataSource* candidate) noexcept {
    for (const DataSource* walk = candidate; walk; walk = walk->Master())
        if (walk == &source) return true;
    return false;
}

void KeyRelationList::Read(adt::TaggedReader& reader) {
    adt::MemoryBuffer block;
    reader.NextTag();
    reader.ReadMemoryBuffer(202, block);
    // The old entries go only after the block has been read, so a throw while reading it leaves
    // the list unchanged.
    items_.clear();
    owner_ = nullptr;
    adt::TaggedBufferReader inner(block);
    for (uint8_t tag = inner.NextTag(); tag != 0; tag = inner.NextTag()) {
        // Tag 1 opens an entry, and 2 and 3 fill the one opened last: 1=5, 2=7, 3=9 makes own
        // field 5 follow field 9 of source 7. A 2 or 3 ahead of the first 1 has no entry to go to
        // and is passed over.
        if (tag == 1) {
            items_.emplace_back();
            items_.back().own_field = inner.ReadInt(1);
        } else if ((tag == 2 || tag == 3) && !items_.empty()) {
            const int32_t value = inner.ReadInt(tag);
            (tag == 2 ? items_.back().master_uid : items_.back().master_field) = value;
        }
    }
}

void KeyRelationList::Resolve(DataSource& source) {
    owner_ = &source;
    std::vector<int32_t> dropped;
    for (KeyRelation& entry : items_) {
        entry.own_index = FindColumn(source, entry.own_field, entry.own_type);
        DataSource* master =
            entry.own_index == -2 ? nullptr : source.GetDatamodel().FindDataSourceByUid(entry.master_uid);
        if (master && IsSelfOrBelow(source, master)) master = nullptr;
        int32_t masterType = 0;
        if (master) entry.master_index = FindColumn(*master, entry.master_field, masterType);
        // An own type 1 agrees with a master type 10, since both are numeric, while 3 and 13 do
        // not agree although both are texts.
        const bool agree = IsNumericKind(entry.own_type) ? IsNumericKind(masterType) : entry.own_type == masterType;
        if (!master || entry.master_index == -2 || !agree) {
            dropped.push_back(entry.own_field);
            continue;
        }
        entry.master = master;
    }
    // Erasing waits until the loop above is done, because it would invalidate that loop's
    // iterators.
    for (int32_t field : dropped) {
        const auto it = std::find_if(items_.rbegin(), items_.rend(),
                                     [field](const KeyRelation& entry) { return entry.own_field == field; });
        // A reverse iterator's base() is one past its element, hence the step: for the element at
        // position 2, base() is position 3 and std::next(it).base() is position 2, the one to
        // erase.
        if (it != items_.rend()) items_.erase(std::next(it).base());
    }
    if (items_.empty()) owner_ = nullptr;
}

// Describes the structure of the relations and not the row values, so moving to another master row
// does not change what is added here. The master's table is added only for an entry that has its
// master.
void KeyRelationList::AddShapeToKey(CursorKey& key) const {
    for (const KeyRelation& entry : items_) {
        key.AddInt(entry.own_field);
        key.AddInt(entry.own_type);
        key.AddInt(entry.master_field);
        if (entry.master) key.AddInt64(entry.master->BasedTableId());
    }
}

namespace {

// The master row's value at the column as a key value of the entry's type; true when it took 8 bytes.
bool AppendRowValue(KeyValueList& list, kiv::IDbRow& row, int32_t column, int32_t type, uint64_t& last) {
    // For the types handled below, a failed read is treated like a null and recorded with its
    // type, so the entry keeps its place in the key. last changes only when an 8-byte value was
    // added.
    bool isNull = true;
    if (type == 3 || type == 12) {
        std::string text;
        if (!row.GetText(column, text, isNull) || isNull) return list.AppendNull(type), false;
        list.AppendText(text.data(), static_cast<uint32_t>(text.size()));
        return false;
    }
    if (type == 13) {
        std::u16string text;
        if (!row.GetWideString(column, text, isNull) || isNull) return list.AppendNull(type), false;
        list.AppendWideText(text.data(), static_cast<uint32_t>(text.size()));
        return false;
    }
    if (type == 7) {
        int32_t value = 0;
        if (!row.GetInt(column, value, isNull) || isNull) return list.AppendNull(type), false;
        list.AppendBoolean(value);
        return false;
    }
    // A type outside the numeric kinds and 4, such as 8 or 9, adds nothing to the key, not even a
    // null.
    if (!KeyRelationList::IsNumericKind(type) && type != 4) return false;
    double value = 0;
    if (!row.GetDouble(column, value, isNull) || isNull) return list.AppendNull(type), false;
    list.AppendNumber(value);
    // The double's bits are copied, not converted: 1.0 leaves 0x3FF0000000000000 in last.
    std::memcpy(&last, &value, sizeof last);
    return true;
}

}  // namespace

void KeyRelationList::KeyFromMasters(KeyRecord& out) {
    KeyValueList list;
    uint64_t last = 0;
    for (KeyRelation& entry : items_) {
        // A constant needs no master. If AppendConstant does not take it, the entry goes on to the
        // master row like any other.
        if (entry.fixed_type != 0 && list.AppendConstant(entry)) {
            if (!entry.is_null && entry.fixed_type != 3 && entry.fixed_type != 12 && entry.fixed_type != 13 &&
                entry.fixed_type != 7)
                std::memcpy(&last, entry.value, sizeof last);
            continue;
        }
        if (!entry.master && owner_) entry.master = owner_->GetDatamodel().FindDataSourceByUid(entry.master_uid);
        DataSource* master = entry.master;
        // Without a master, a rowset or a current row (index below 0) the entry is left out of the
        // key, whereas a null field in an existing row is recorded as a null.
        if (!master) continue;
        master->WaitCurrentCursor(0, 0);
        kiv::IDbRowset* rowset = master->RowsetInterface();
        if (!rowset) continue;
        kiv::TRowInfo info;
        rowset->GetCurrentRowInfo(info);
        if (info.index < 0) continue;
        if (entry.master_field == -1) {
            list.AppendNumber(info.id);
            std::memcpy(&last, &info.id, sizeof last);
            continue;
        }
        // Attach takes over the reference that TakeCurrentRow returns, so the row is released at
        // the end of this pass.
        const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(*master, *rowset, info.id));
        if (row) AppendRowValue(list, *row, entry.master_index, entry.own_type, last);
    }
    out.bytes.clear();
    list.Serialize(out.bytes);
    // The last 8-byte value wins: a row id 5 followed by a text leaves the bits of 5.0, and a key
    // of texts alone leaves 0.
    out.stamp = last;
}

namespace {

void WriteNumber(adt::TaggedWriter& writer, uint8_t tag, double value) { writer.WriteTag(tag, &value, 8); }

// A value of the type: 13 integers and booleans, 14 the floating types, 15 texts, 16 date-time,
// 11 the row id, 80 with the type for any other.
void WriteTyped(adt::TaggedWriter& writer, int32_t type, int32_t integer, double number, const std::string& text) {
    switch (type) {
        case 1:
        case 7: writer.WriteInt(13, integer); break;
        case 2:
        case 5:
        case 6:
        case 10: WriteNumber(writer, 14, number); break;
        case 3:
        case 12: writer.WriteTag(15, text.data(), static_cast<uint32_t>(text.size())); break;
        case 4: WriteNumber(writer, 16, number); break;
        case -1: WriteNumber(writer, 11, number); break;
        default: writer.WriteInt(80, type); break;
    }
}

}  // namespace

void KeyRelationList::WriteKeyTags(adt::MemoryBuffer& out) {
    out.SetSize(0);
    adt::TaggedBufferWriter writer(out);
    // Each entry writes exactly two elements, its own field under 10 and then a value or an empty
    // 12. A missing master or row therefore shows up as a null here, where KeyFromMasters would
    // skip the entry.
    for (KeyRelation& entry : items_) {
        writer.WriteInt(10, entry.own_field);
        if (entry.fixed_type != 0) {
            if (entry.is_null) {
                writer.WriteTag(12, nullptr, 0);
                continue;
            }
            int32_t integer = 0;
            double number = 0;
            // Both readings of the same eight bytes are taken, and WriteTyped uses the one that
            // fits the type. memcpy is needed because a byte array may not be aligned for a
            // double.
            std::memcpy(&integer, entry.value, 4);
            std::memcpy(&number, entry.value, 8);
            WriteTyped(writer, entry.fixed_type, integer, number, entry.text.c_str());
            continue;
        }
        if (!entry.master && owner_) entry.master = owner_->GetDatamodel().FindDataSourceByUid(entry.master_uid);
        kiv::IDbRowset* rowset = entry.master ? entry.master->RowsetInterface() : nullptr;
        kiv::TRowInfo info;
        if (rowset) {
            entry.master->WaitCurrentCursor(0, 0);
            rowset->GetCurrentRowInfo(info);
        }
        if (!rowset || info.index < 0) {
            writer.WriteTag(12, nullptr, 0);
            continue;
        }
        if (entry.own_type == -1 || entry.master_field == -1) {
            WriteNumber(writer, 11, info.id);
            continue;
        }
        const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(*entry.master, *rowset, info.id));
        bool isNull = true;
        int32_t integer = 0;
        double number = 0;
        std::string text;
        const int32_t type = entry.own_type;
        bool read = false;
        if (row) {
            if (type == 1 || type == 7)
                read = row->GetInt(entry.master_index, integer, isNull);
            else if (type == 3 || type == 12)
                read = row->GetText(entry.master_index, text, isNull);
            else
                read = row->GetDouble(entry.master_index, number, isNull);
        }
        if (!read || isNull)
            writer.WriteTag(12, nullptr, 0);
        else
            WriteTyped(writer, type, integer, number, text);
    }
    writer.Flush();
}

void KeyRelationList::KeyFromRow(kiv::IDbRow& row, double rowId, KeyRecord& out) const {
    KeyValueList list;
    uint64_t last = 0;
    for (const KeyRelation& entry : items_) {
        if (entry.fixed_type != 0 && list.AppendConstant(entry)) continue;
        if (entry.own_type == -1) {
            list.AppendNumber(rowId);
            std::memcpy(&last, &rowId, sizeof last);
            continue;
        }
        // Reads the record at own_index, where KeyFromMasters reads the master row at
        // master_index. With the own field in column 3 and the master's in column 0, equal numbers
        // in the two columns add the same value to both keys.
        AppendRowValue(list, row, entry.own_index, entry.own_type, last);
    }
    out.bytes.clear();
    list.Serialize(out.bytes);
    out.stamp = last;
}

bool KeyRelationList::HasOwnField(int32_t fieldId) const noexcept {
    return std::any_of(items_.begin(), items_.end(),
                       [fieldId](const KeyRelation& entry) { return entry.own_field == fieldId; });
}

void KeyRelationList::Assign(const KeyRelationList& other) {
    items_ = other.items_;
    // The copied pointers refer to sources found for the other list, so they are cleared together
    // with the owner. Column indexes and types are kept, but masters cannot be looked up until
    // Resolve sets an owner.
    for (KeyRelation& entry : items_) entry.master = nullptr;
    owner_ = nullptr;
    copied_ = true;
}

// Leaves copied_ as it was; only the entries and the owner go.
void KeyRelationList::Clear() noexcept {
    items_.clear();
    owner_ = nullptr;
}

}  // namespace kivnet
