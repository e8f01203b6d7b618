// The records of changes not yet committed: an edited, appended or deleted row, a changed primary
// key, cloned elements, a link between rows, and the direct records of a table writer. A
// ModificationList holds the records of one datamodel transaction (or of one table writer) and
// owns them; the datamodel's commit turns them into the commit sent to the server.
// Lists and records are used on one thread at a time; only the change-number counter is shared by
// the whole process.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/datasources/settings/DataSourceSettings.h"

namespace kivnet {

class RowsCache;
class Row;
class RowsetMetadata;

// The data source's texts for fields that must contain a value, shared by its records.
using FieldMessages = std::shared_ptr<const std::vector<RequiredValueMessage>>;

enum ModificationKind : int32_t {
    kEditModification = 0,
    kAppendModification = 1,
    kDeleteModification = 2,
    kChangePriKeyModification = 3,
    kCloneElementsModification = 4,
    kLinkRowModification = 5,
    kLinkRowKind6Modification = 6,
    kLinkElementRowModification = 7,
    kDirectAppendModification = 8,
    kDirectEditModification = 9,
    kDirectDeleteModification = 10,
};

// The next number of the process-wide counter of records: 2 for the first, then 4, 6, ...
int32_t NextModificationChangeNo() noexcept;

class Modification {
public:
    Modification(const Modification&) = delete;
    Modification& operator=(const Modification&) = delete;
    virtual ~Modification() = default;

    // Lists the field as changed (once) and moves the field-list state: 0 -> 1 for the first field
    // of an edit in attach mode 1, else to 2. With stamp fields in the metadata, a field of stamp
    // kind 0 stamps the row's modification time and a field the metadata lacks is not listed; an
    // edit or a direct edit makes the row remember this record's index.
    void AttachField(Row& row, RowsetMetadata* metadata, int32_t fieldId, int32_t attachMode);
    // Kinds 0, 1 and 3 keep a list of changed fields.
    bool HasFieldList() const noexcept;
    bool IsDirect() const noexcept { return kind >= kDirectAppendModification; }

    const int32_t kind;
    double table_id = 0;
    double row_id = 0;
    // When positive, sent instead of row_id for edits and appends.
    double replacement_row_id = 0;
    RowsCache* rows_cache = nullptr;  // none for direct records
    double owner_id = 0;
    int32_t source_uid = 0;
    int32_t number = 0;  // the transaction that made the record
    int32_t index = -1;  // the position in the list when added: edits and appends only
    // Deletes: the key bytes sent instead of the row id when present.
    std::vector<uint8_t> key_data;
    const int32_t change_no;
    bool has_dependants = false;
    double parent_table_id = 0;
    double parent_row_id = 0;
    FieldMessages field_messages;

protected:
    explicit Modification(int32_t kind) noexcept;
};

class EditModification : public Modification {
public:
    EditModification() noexcept : Modification(kEditModification) {}

    std::vector<int32_t> fields;
    // 0 before the first field; 1 when it came silently on an edit; 2 otherwise.
    int32_t field_state = 0;

protected:
    explicit EditModification(int32_t kind) noexcept : Modification(kind) {}
};

class AppendModification final : public EditModification {
public:
    AppendModification() noexcept : EditModification(kAppendModification) { field_state = 2; }

    int32_t parent_link_kind = 0;  // 0 none, 1-4
    double parent_link_table_id = 0;
    double parent_link_row_id = 0;
    double source_row_id = 0;  // 0: not a copy of another row
};

class ChangePriKeyModification final : public EditModification {
public:
    ChangePriKeyModification() noexcept : EditModification(kChangePriKeyModification) {}

    double previous_row_id = 0;
};

class DeleteModification final : public Modification {
public:
    DeleteModification() noexcept : Modification(kDeleteModification) {}

    adt::String text;
};

class CloneElemetsModification final : public Modification {
public:
    CloneElemetsModification() noexcept : Modification(kCloneElementsModification) {}

    double source_table_id = 0;
    double source_row_id = 0;
    adt::String text;
};

class LinkRowModification final : public Modification {
public:
    // kind 5 or 6
    explicit LinkRowModification(int32_t kind) noexcept : Modification(kind) {}

    double linked_table_id = 0;
    double linked_row_id = 0;
};

class LinkElementRowModification final : public Modification {
public:
    LinkElementRowModification() noexcept : Modification(kLinkElementRowModification) {}

    double linked_table_id = 0;
    double linked_row_id = 0;
};

// One value of a direct record; it owns its bytes.
struct DirectValue {
    int32_t field_id = 0;
    int32_t field_type = 0;
    bool is_null = true;
    int32_t int_value = 0;
    double double_value = 0;
    // Text bytes, UTF-16 bytes or blob bytes.
    std::vector<uint8_t> data;
};

class DirectModification : public Modification {
public:
    std::vector<DirectValue> values;
    double database_id = 0;
    int32_t agent_session = 0;

protected:
    explicit DirectModification(int32_t kind) noexcept : Modification(kind) {}
};

class DirectAppendModification final : public DirectModification {
public:
    DirectAppendModification() noexcept : DirectModification(kDirectAppendModification) {}
};

class DirectEditModification final : public DirectModification {
public:
    DirectEditModification() noexcept : DirectModification(kDirectEditModification) {}
};

class DirectDeleteModification final : public DirectModification {
public:
    DirectDeleteModification() noexcept : DirectModification(kDirectDeleteModification) {}
};

class ModificationList {
public:
    // FindEdit looks back at most this many records.
    static constexpr size_t kEditSearchDepth = 1024;

    ModificationList() = default;
    ModificationList(const ModificationList&) = delete;
    ModificationList& operator=(const ModificationList&) = delete;

    // Finds or makes the record of the kind: an edit merges with the row's edit of this
    // transaction, a direct append or edit reuses the last record when it is the same row's. A
    // new record takes the list's number and the arguments (a direct one no owner and no source)
    // and is appended; a record with a rows cache is a real change (only shared caches record).
    // Answers the last record when it belongs to this transaction, else none; none for an unknown
    // kind.
    Modification* AddModification(int32_t kind, RowsCache* cache, int32_t sourceUid, int32_t indexHint, double tableId,
                                  double rowId, double ownerId);
    // With a hint inside the list only the record there; else backwards from the last record, at
    // most kEditSearchDepth of them, up to the first of another transaction. Kinds 0 and 1 of the
    // same table, row and cache.
    EditModification* FindEdit(double tableId, double rowId, RowsCache* cache, int32_t indexHint) const;
    // A record built by its maker, appended as AddModification appends; realChange: it comes from
    // a shared rows cache. Answers the record.
    Modification* Append(std::unique_ptr<Modification> record, bool realChange);
    // Every record of the row (by row id alone), then, when one of them had dependants, the
    // records of the rows whose parent it was.
    void RemoveRowCascade(double tableId, double rowId);
    // From the last record to the first.
    void RemoveByChangeNumbers(const std::unordered_set<int32_t>& changeNumbers);
    // Takes the records out in order, leaving the list empty (the flag and number stay).
    std::vector<std::unique_ptr<Modification>> TakeAll() noexcept;
    void Clear() noexcept;
    // Clear, and the array's storage freed.
    void DeleteAll() noexcept;
    bool HasRealChanges() noexcept;
    void SetHasRealChanges(bool value) noexcept { has_real_changes_ = value; }
    // The row's state by its records, newest first: the first of kind 1 or 8 gives 1 (appended),
    // of kind 2 or 10 gives 2 (deleted); any other kind up to 10 gives 3 (changed) unless an older
    // record decides; kinds above 10 do not count; no record gives 0. Read from an index of the
    // records by table and row, so a grid's question costs the row's own records only.
    int32_t RowState(double tableId, double rowId) const;
    // A record's row id once it is in the list changes here alone (a key change rewriting the
    // row's append), so that the index follows it.
    void ChangeRowId(Modification& record, double rowId);

    size_t Count() const noexcept { return records_.size(); }
    bool Empty() const noexcept { return records_.empty(); }
    Modification* At(size_t index) const noexcept { return records_[index].get(); }
    Modification* Last() const noexcept { return records_.empty() ? nullptr : records_.back().get(); }
    const std::vector<std::unique_ptr<Modification>>& Records() const noexcept { return records_; }
    int32_t Number() const noexcept { return number_; }
    void SetNumber(int32_t number) noexcept { number_ = number; }

private:
    struct RowKey {
        double table, row;
        bool operator==(const RowKey&) const = default;
    };
    struct RowKeyHash {
        size_t operator()(const RowKey& key) const noexcept;
    };
    void Index(Modification& record);
    void Reindex();

    std::vector<std::unique_ptr<Modification>> records_;
    // The records of kinds up to 10 of each row, in list order.
    std::unordered_map<RowKey, std::vector<Modification*>, RowKeyHash> byRow_;
    bool has_real_changes_ = false;
    int32_t number_ = 0;
};

}  // namespace kivnet
