#include "kivnet/datasources/commit/Modifications.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

namespace {

// Writers and datamodels live on several threads of the process (each on one at a time): two
// records with one number would let RemoveByChangeNumbers drop the wrong one.
std::atomic<int32_t> changeCounter{0};

std::unique_ptr<Modification> MakeRecord(int32_t kind) {
    switch (kind) {
        case kEditModification: return std::make_unique<EditModification>();
        case kAppendModification: return std::make_unique<AppendModification>();
        case kDeleteModification: return std::make_unique<DeleteModification>();
        case kChangePriKeyModification: return std::make_unique<ChangePriKeyModification>();
        case kCloneElementsModification: return std::make_unique<CloneElemetsModification>();
        case kLinkRowModification:
        case kLinkRowKind6Modification: return std::make_unique<LinkRowModification>(kind);
        case kLinkElementRowModification: return std::make_unique<LinkElementRowModification>();
        case kDirectAppendModification: return std::make_unique<DirectAppendModification>();
        case kDirectEditModification: return std::make_unique<DirectEditModification>();
        case kDirectDeleteModification: return std::make_unique<DirectDeleteModification>();
        default: return nullptr;
    }
}

}  // namespace

int32_t NextModificationChangeNo() noexcept { return changeCounter.fetch_add(2, std::memory_order_relaxed) + 2; }

Modification::Modification(int32_t recordKind) noexcept : kind(recordKind), change_no(NextModificationChangeNo()) {}

bool Modification::HasFieldList() const noexcept {
    return kind == kEditModification || kind == kAppendModification || kind == kChangePriKeyModification;
}

void Modification::AttachField(Row& row, RowsetMetadata* metadata, int32_t fieldId, int32_t attachMode) {
    auto* edit = HasFieldList() ? static_cast<EditModification*>(this) : nullptr;
    if (edit && std::find(edit->fields.begin(), edit->fields.end(), fieldId) != edit->fields.end()) return;
    if (edit) {
        if (edit->field_state == 0)
            edit->field_state = attachMode == 1 && kind == kEditModification ? 1 : 2;
        else if (edit->field_state == 1)
            edit->field_state = 2;
    }
    if (metadata && metadata->HasStampFields()) {
        int32_t column = -1;
        metadata->IndexOfFieldID(fieldId, column);
        if (column < 0) return;
        if (metadata->GetStampKind(column) == 0) row.StampModificationTime(*metadata, fieldId);
    }
    if (kind == kEditModification || kind == kDirectEditModification) row.SetRowIndex(index);
    if (edit) edit->fields.push_back(fieldId);
}

Modification* ModificationList::AddModification(int32_t kind, RowsCache* cache, int32_t sourceUid, int32_t indexHint,
                                                double tableId, double rowId, double ownerId) {
    if (records_.empty()) has_real_changes_ = false;
    std::unique_ptr<Modification> made;
    switch (kind) {
        case kEditModification:
            if (EditModification* found = FindEdit(tableId, rowId, cache, indexHint)) {
                // A row changed by several owners or sources is sent as nobody's.
                if (found->owner_id != ownerId) {
                    found->owner_id = 0;
                    found->source_uid = 0;
                } else if (found->source_uid != sourceUid) {
                    found->source_uid = 0;
                }
                return found;
            }
            made = MakeRecord(kind);
            made->index = static_cast<int32_t>(records_.size());
            break;
        case kAppendModification:
            made = MakeRecord(kind);
            made->index = static_cast<int32_t>(records_.size());
            break;
        case kDirectAppendModification:
        case kDirectEditModification: {
            Modification* last = Last();
            if (last && last->kind == kind && last->table_id == tableId && last->row_id == rowId)
                return last->number == number_ ? last : nullptr;
            made = MakeRecord(kind);
            sourceUid = 0;
            ownerId = 0;
            break;
        }
        case kDirectDeleteModification:
            made = MakeRecord(kind);
            sourceUid = 0;
            ownerId = 0;
            break;
        default:
            made = MakeRecord(kind);
            if (!made) return nullptr;
            break;
    }
    made->source_uid = sourceUid;
    made->owner_id = ownerId;
    made->table_id = tableId;
    made->row_id = rowId;
    made->rows_cache = cache;
    Modification* last = Append(std::move(made), cache != nullptr);
    return last->number == number_ ? last : nullptr;
}

Modification* ModificationList::Append(std::unique_ptr<Modification> record, bool realChange) {
    if (records_.empty()) has_real_changes_ = false;
    record->number = number_;
    if (realChange) has_real_changes_ = true;
    records_.push_back(std::move(record));
    Index(*records_.back());
    return records_.back().get();
}

size_t ModificationList::RowKeyHash::operator()(const RowKey& key) const noexcept {
    const size_t table = std::hash<double>()(key.table);
    return table ^ (std::hash<double>()(key.row) + 0x9e3779b97f4a7c15ULL + (table << 6) + (table >> 2));
}

void ModificationList::Index(Modification& record) {
    if (record.kind > kDirectDeleteModification) return;
    byRow_[RowKey{record.table_id, record.row_id}].push_back(&record);
}

void ModificationList::Reindex() {
    byRow_.clear();
    for (const auto& record : records_) Index(*record);
}

int32_t ModificationList::RowState(double tableId, double rowId) const {
    const auto found = byRow_.find(RowKey{tableId, rowId});
    if (found == byRow_.end()) return 0;
    const std::vector<Modification*>& records = found->second;
    for (size_t i = records.size(); i-- > 0;) {
        const int32_t kind = records[i]->kind;
        if (kind == kAppendModification || kind == kDirectAppendModification) return 1;
        if (kind == kDeleteModification || kind == kDirectDeleteModification) return 2;
    }
    return records.empty() ? 0 : 3;
}

void ModificationList::ChangeRowId(Modification& record, double rowId) {
    if (record.row_id == rowId) return;
    record.row_id = rowId;
    // Rare (a key change), and as linear as the key change's own walk over the records.
    Reindex();
}

EditModification* ModificationList::FindEdit(double tableId, double rowId, RowsCache* cache, int32_t indexHint) const {
    auto matches = [&](const Modification& m) {
        return (m.kind == kEditModification || m.kind == kAppendModification) && m.table_id == tableId &&
               m.row_id == rowId && m.rows_cache == cache;
    };
    if (indexHint >= 0 && size_t(indexHint) < records_.size()) {
        Modification& m = *records_[size_t(indexHint)];
        return m.number == number_ && matches(m) ? static_cast<EditModification*>(&m) : nullptr;
    }
    const size_t depth = std::min(records_.size(), kEditSearchDepth);
    for (size_t i = 0; i < depth; ++i) {
        Modification& m = *records_[records_.size() - 1 - i];
        if (m.number != number_) return nullptr;
        if (matches(m)) return static_cast<EditModification*>(&m);
    }
    return nullptr;
}

void ModificationList::RemoveRowCascade(double tableId, double rowId) {
    bool hadDependants = false;
    for (size_t i = records_.size(); i-- > 0;) {
        const Modification& m = *records_[i];
        // Row ids are unique numbers: the table is not compared.
        if (m.table_id != 0 && m.row_id == rowId) {
            hadDependants = hadDependants || m.has_dependants;
            records_.erase(records_.begin() + std::ptrdiff_t(i));
        }
    }
    Reindex();
    if (!hadDependants) return;
    std::vector<std::pair<double, double>> children;
    for (const auto& m : records_)
        if (m->parent_table_id == tableId && m->parent_row_id == rowId) children.emplace_back(m->table_id, m->row_id);
    for (const auto& [childTable, childRow] : children) RemoveRowCascade(childTable, childRow);
}

void ModificationList::RemoveByChangeNumbers(const std::unordered_set<int32_t>& changeNumbers) {
    std::erase_if(records_, [&](const auto& m) { return changeNumbers.count(m->change_no) != 0; });
    Reindex();
}

std::vector<std::unique_ptr<Modification>> ModificationList::TakeAll() noexcept {
    std::vector<std::unique_ptr<Modification>> taken;
    taken.swap(records_);
    byRow_.clear();
    return taken;
}

void ModificationList::Clear() noexcept {
    byRow_.clear();
    records_.clear();
}

void ModificationList::DeleteAll() noexcept {
    byRow_.clear();
    records_.clear();
    records_.shrink_to_fit();
}

bool ModificationList::HasRealChanges() noexcept {
    if (records_.empty()) has_real_changes_ = false;
    return has_real_changes_;
}

}  // namespace kivnet
