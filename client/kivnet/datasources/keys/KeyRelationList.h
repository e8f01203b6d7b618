// The key relation list of a data source: pairs of an own field and the master field (or constant)
// whose value it must equal. With local relations the rows of every master row arrive in one load
// and are split on the client by the key these entries make; the list's shape also keys the cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/datasources/keys/KeyRelation.h"

namespace adt {
class MemoryBuffer;
class TaggedReader;
}  // namespace adt

namespace kiv {
class IDbRow;
}

namespace kivnet {

class DataSource;
struct CursorKey;
struct KeyRecord;

class KeyRelationList {
public:
    // The element after the current one must be of tag 202: its inner elements 1 (a new entry with
    // its own field), 2 (the entry's master uid) and 3 (its master field) replace the whole list;
    // other inner tags are skipped.
    void Read(adt::TaggedReader& reader);
    // Columns and masters looked up for the source; the entries whose field, master or master field
    // is not found, whose master is the source or below it, or whose types do not agree are dropped.
    void Resolve(DataSource& source);
    // Per entry: own field, own type, master field and, with a resolved master, its table id.
    void AddShapeToKey(CursorKey& key) const;
    // The key of the masters' current rows: per entry its constant or the master's current value
    // (the master's cursor waited for first; nothing without a current row), serialized; the
    // record's stamp is the last 8-byte value appended.
    void KeyFromMasters(KeyRecord& out);
    // The same key made of a row of the source itself: per entry its constant, the row id for an
    // own field of -1, else the row's value at the entry's column; it equals the key of the master
    // row the row belongs to.
    void KeyFromRow(kiv::IDbRow& row, double rowId, KeyRecord& out) const;
    // The key parameter block: per entry tag 10 with the own field, then its constant or the
    // master's current value by its type (tag 12 for a null or no current row, 80 with the type
    // for a type without a form).
    void WriteKeyTags(adt::MemoryBuffer& out);
    bool HasOwnField(int32_t fieldId) const noexcept;
    // Every entry of the other list, masters unresolved; the copy adds nothing from a relation.
    void Assign(const KeyRelationList& other);
    void Clear() noexcept;

    const std::vector<KeyRelation>& Entries() const noexcept { return items_; }
    std::vector<KeyRelation>& Entries() noexcept { return items_; }
    bool Empty() const noexcept { return items_.empty(); }
    DataSource* Owner() const noexcept { return owner_; }
    bool Copied() const noexcept { return copied_; }
    void SetCopied(bool copied) noexcept { copied_ = copied; }

    // The types a number of one kind may take from a number of another: 1, 2, 5, 6, 10 and -1.
    static bool IsNumericKind(int32_t type) noexcept;

private:
    std::vector<KeyRelation> items_;
    DataSource* owner_ = nullptr;
    bool copied_ = false;
};

// The column of the field in the source's metadata (-1 names the row id), -2 when not found; type
// gets the column's field type (-1 for the row id).
int32_t FindColumn(DataSource& source, int32_t fieldId, int32_t& type);
// The source is candidate itself or one of its dependants: met walking up from candidate.
bool IsSelfOrBelow(const DataSource& source, const DataSource* candidate) noexcept;

}  // namespace kivnet
