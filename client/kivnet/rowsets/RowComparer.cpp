/*
 * Decides whether one row sorts before another. Less walks a list of entries, built from the sort
 * fields on first use, and the first entry whose values differ decides; row ids settle a full tie.
 * For each entry RowOf finds the row that holds the value, Read copies the value out, and
 * CompareEntry orders the two values. The text buffers are members that each comparison
 * overwrites, so two threads must not share a comparer.
 */
#include "kivnet/rowsets/RowComparer.h"

#include <climits>
#include <cstring>

#include "kivnet/rowsets/SortCollator.h"
#include "kivnet/rowsets/SortSources.h"

namespace kivnet {

namespace {

// What CompareEntry answers for a field that cannot be compared: the whole comparison is false.
constexpr int kNotComparable = INT_MIN;
// Masters followed at most from a field's directory source: a longer chain is a circle.
constexpr size_t kMaxMasterSteps = 64;

bool IsText(int32_t type) noexcept { return type == 3 || type == 12; }

// Lets through 1 to 7, 10, 12 and 13.
bool IsComparable(int32_t type) noexcept { return type >= 1 && type <= 13 && type != 8 && type != 9 && type != 11; }

int Sign(double a, double b) noexcept { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

RowComparer::RowComparer(int32_t uid, const CachedCursor::SortFields& sortFields, SortDatamodel& datamodel,
                         const NullSortOrder& nullOrder, const SortTask* task, const SortCollator& collator)
    : uid_(uid),
      sort_fields_(sortFields),
      datamodel_(datamodel),
      null_order_(nullOrder),
      task_(task),
      collator_(collator) {}

const std::vector<SortEntry>& RowComparer::Entries() {
    if (dirty_) BuildEntries();
    return entries_;
}

void RowComparer::BuildEntries() {
    entries_.clear();
    paths_.clear();
    for (const kiv::TSortFieldInfo& field : sort_fields_.entries) {
        SortSource* source = datamodel_.FindSortSource(field.uid);
        const bool own = field.uid == uid_;
        // Another source's field counts only through a directory source; the first that is not
        // one ends the list.
        if (!own && (!source || !source->IsDirectorySource())) break;
        // Only a field of the sorted source itself gets here without a source; it is skipped and
        // later fields still count.
        if (!source) continue;
        kiv::IDbRowsetMetadata* metadata = source->SortMetadata();
        if (!metadata) continue;
        int32_t column = -1;
        metadata->IndexOfFieldID(field.field_id, column);
        if (column < 0) continue;
        SortEntry entry;
        entry.column = column;
        entry.uid = field.uid;
        entry.type = metadata->GetFieldType(column);
        entry.ascending = field.ascending;
        entry.length_first = source->IsClientSortedField(field.field_id) || (metadata->GetFieldFlags(column) & 2) != 0;
        Path path;
        if (!own) {
            SortSource* step = source;
            // With source 5 sorted, a field of A, whose master is B, whose master is 5, gives the
            // path [A, B] and stops at 5.
            while (step && step->SortUid() != uid_ && path.sources.size() < kMaxMasterSteps) {
                path.sources.push_back(step);
                step = step->IsDirectorySource() ? step->MasterSource() : nullptr;
            }
            path.reachable = step && step->SortUid() == uid_;
        }
        // entries_ and paths_ grow in step: RowOf uses one index for both.
        entries_.push_back(entry);
        paths_.push_back(std::move(path));
    }
    // Cleared last, so a build that throws is started again by the next call.
    dirty_ = false;
}

kiv::IDbRow* RowComparer::RowOf(size_t entry, kiv::IDbRow* row, RowRef& holder) {
    if (entries_[entry].uid == uid_) return row;
    const Path& path = paths_[entry];
    if (!path.reachable) return nullptr;
    kiv::IDbRow* current = row;
    // Down from the sorted source: each link value names the row of the next directory source.
    for (size_t k = path.sources.size(); k-- > 0;) {
        // For the path [A, B] the sorted row's link finds the row of B, and that row's link finds
        // the row of A.
        SortSource* next = path.sources[k];
        const int32_t column = current->IndexOfField(next->MasterLinkFieldId());
        if (column < 0) return nullptr;
        double id = 0;
        bool isNull = true;
        // A link value of 0 counts as no link, just like NULL.
        if (!current->GetDouble(column, id, isNull) || isNull || id == 0) return nullptr;
        RowRef found = next->Rows().GetSortRow(id);
        if (!found) {
            next->Rows().LoadMissingRecords({id});
            found = next->Rows().GetSortRow(id);
        }
        if (!found) return nullptr;
        // This releases the row reached in the step before, so its link value has to be read by
        // now.
        holder = std::move(found);
        current = holder.Get();
    }
    return current;
}

void RowComparer::Read(const SortEntry& entry, kiv::IDbRow* row, Value& value, char* text, char16_t* wide) {
    value = Value{};
    // Emptied first because CompareEntry measures these buffers even when there is no row.
    text[0] = '\0';
    wide[0] = u'\0';
    if (!row) return;
    bool isNull = true;
    bool read = false;
    switch (entry.type) {
        case 1:
        case 7: {
            int32_t number = 0;
            read = row->GetInt(entry.column, number, isNull);
            // Any nonzero number of type 7 becomes 1, so 1 and 5 compare as equal.
            value.number = entry.type == 7 ? (number != 0 ? 1 : 0) : number;
            break;
        }
        case 3:
        case 12: read = row->GetString(entry.column, text, kSortTextBytes, isNull); break;
        case 13: read = row->GetUnicode(entry.column, wide, kSortWideChars, isNull); break;
        default: read = row->GetDouble(entry.column, value.number, isNull); break;
    }
    // A failed read counts as NULL.
    value.is_null = !read || isNull;
    if (value.is_null) {
        text[0] = '\0';
        wide[0] = u'\0';
    }
}

int RowComparer::CompareEntry(const SortEntry& entry, size_t index, kiv::IDbRow* a, kiv::IDbRow* b) {
    if (!IsComparable(entry.type)) return kNotComparable;
    RowRef holdA;
    RowRef holdB;
    Value va;
    Value vb;
    Read(entry, RowOf(index, a, holdA), va, text_a_.data(), wide_a_.data());
    Read(entry, RowOf(index, b, holdB), vb, text_b_.data(), wide_b_.data());
    const int direction = entry.ascending ? 1 : -1;
    if (IsText(entry.type) && entry.length_first) {
        // Before the NULL rule: a NULL text is the shortest.
        const size_t la = std::strlen(text_a_.data());
        const size_t lb = std::strlen(text_b_.data());
        // Ascending, "9" comes before "10" because 1 is less than 2. Equal lengths fall through,
        // so NULL against an empty text is left to the NULL rule.
        if (la != lb) return (la < lb ? -1 : 1) * direction;
    }
    // CompareNulls is given the direction, so its answer is not multiplied by it here.
    if (va.is_null || vb.is_null) return CompareNulls(null_order_.mode, va.is_null, vb.is_null, entry.ascending);
    int result = 0;
    if (IsText(entry.type))
        result = CompareTexts(null_order_, text_a_.data(), text_b_.data());
    else if (entry.type == 13)
        result = collator_.Compare(wide_a_.data(), wide_b_.data());
    else
        result = Sign(va.number, vb.number);
    // Reduced to -1, 0 or 1 before the direction is applied, so a comparison result can neither
    // overflow nor be taken for kNotComparable.
    return (result < 0 ? -1 : (result > 0 ? 1 : 0)) * direction;
}

bool RowComparer::Less(kiv::IDbRow* a, kiv::IDbRow* b) {
    if (task_) task_->CheckCancelled();
    if (dirty_) BuildEntries();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int result = CompareEntry(entries_[i], i, a, b);
        // The row ids are not consulted here, but a difference in an earlier entry has already
        // decided.
        if (result == kNotComparable) return false;
        if (result != 0) return result < 0;
    }
    // The tie goes to the lower id whatever the direction of the fields. A row is never less than
    // itself, as a strict order requires.
    double idA = 0;
    double idB = 0;
    a->GetID(idA);
    b->GetID(idB);
    return idA < idB;
}

}  // namespace kivnet
