/*
 * Orders rows by a list of sort fields, one pair at a time through Less or a whole list through
 * ReadKeys and LessKeyed. BuildEntries resolves the fields once into entries_ and the parallel
 * paths_, and both ways of comparing run on these. RowOf finds the row that holds a field, Read
 * turns the field into a value, and CompareValues puts two values in order with the direction
 * applied. For a whole list ReadKeys must run first, because LessFrom works on the table and text
 * pools it fills. The text buffers and pools are members, so one comparer serves one thread at a
 * time.
 */
#include "kivnet/rowsets/sort/RowComparer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kivnet/rowsets/sort/SortCollator.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace kivnet {

namespace {

// What CompareEntry answers for a field that cannot be compared: the whole comparison is false.
constexpr int kNotComparable = INT_MIN;
// Masters followed at most from a field's directory source: a longer chain is a circle.
constexpr size_t kMaxMasterSteps = 64;

// These types are read with GetString into the 8-bit buffers. Type 13 is text too, but it is
// UTF-16 and goes to the collator, so callers test it separately.
bool IsText(int32_t type) noexcept { return type == 3 || type == 12; }

// Read takes each type it does not name as a double, so a type admitted here without a case there
// is ordered as a number.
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

// Entry i and path i describe the same field, so both vectors are cleared and extended together. A
// field whose metadata or column is not found is left out and the later ones still count.
void RowComparer::BuildEntries() {
    entries_.clear();
    paths_.clear();
    for (const kiv::TSortFieldInfo& field : sort_fields_.entries) {
        SortSource* source = datamodel_.FindSortSource(field.uid);
        const bool own = field.uid == uid_;
        // Another source's field counts only through a directory source; the first that is not
        // one ends the list.
        if (!own && (!source || !source->IsDirectorySource())) break;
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
        // Set for a field of whatever type, but CompareValues heeds it for 8-bit texts alone.
        entry.length_first = source->IsClientSortedField(field.field_id) || (metadata->GetFieldFlags(column) & 2) != 0;
        Path path;
        if (!own) {
            SortSource* step = source;
            // Climbs from the field's source to the sorted one. With sorted source 1, source 2
            // under it and source 3 under 2, a field of 3 gives sources {3, 2}. A circle stops at
            // the step limit on a source that is not uid_, so the path stays unreachable and its
            // values count as NULL.
            while (step && step->SortUid() != uid_ && path.sources.size() < kMaxMasterSteps) {
                path.sources.push_back(step);
                step = step->IsDirectorySource() ? step->MasterSource() : nullptr;
            }
            path.reachable = step && step->SortUid() == uid_;
        }
        entries_.push_back(entry);
        paths_.push_back(std::move(path));
    }
    dirty_ = false;
}

kiv::IDbRow* RowComparer::RowOf(size_t entry, kiv::IDbRow* row, RowRef& holder) {
    if (entries_[entry].uid == uid_) return row;
    const Path& path = paths_[entry];
    if (!path.reachable) return nullptr;
    kiv::IDbRow* current = row;
    // Down from the sorted source: each link value names the row of the next directory source.
    for (size_t k = path.sources.size(); k-- > 0;) {
        SortSource* next = path.sources[k];
        const int32_t column = current->IndexOfField(next->MasterLinkFieldId());
        if (column < 0) return nullptr;
        double id = 0;
        bool isNull = true;
        // An id of 0 counts as no link, the same as NULL or a failed read.
        if (!current->GetDouble(column, id, isNull) || isNull || id == 0) return nullptr;
        RowRef found = next->Rows().GetSortRow(id);
        if (!found) {
            // A row missing from the cache is loaded once, and the call waits for it. If the
            // second lookup misses too, the value is NULL.
            next->Rows().LoadMissingRecords({id});
            found = next->Rows().GetSortRow(id);
        }
        if (!found) return nullptr;
        // The holder's former row is the one current points to, so it may be replaced only now
        // that the link has been read from it.
        holder = std::move(found);
        current = holder.Get();
    }
    return current;
}

void RowComparer::Read(const SortEntry& entry, kiv::IDbRow* row, Value& value, char* text, char16_t* wide) {
    // The outputs are reset first, so a null row leaves a NULL value and empty texts, not those of
    // the row read before.
    value = Value{};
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
            // Type 7 is reduced to 0 or 1, so that -1 and 1 compare equal.
            value.number = entry.type == 7 ? (number != 0 ? 1 : 0) : number;
            break;
        }
        case 3:
        case 12: read = row->GetString(entry.column, text, kSortTextBytes, isNull); break;
        case 13: read = row->GetUnicode(entry.column, wide, kSortWideChars, isNull); break;
        default: read = row->GetDouble(entry.column, value.number, isNull); break;
    }
    value.is_null = !read || isNull;
    // A failed read may leave characters behind. They are dropped because the length-first rule
    // looks at the length even of a NULL.
    if (value.is_null) {
        text[0] = '\0';
        wide[0] = u'\0';
    }
}

int RowComparer::CompareValues(const SortEntry& entry, const ValueView& a, const ValueView& b) const {
    const int direction = entry.ascending ? 1 : -1;
    // With this rule "9" (length 1) comes before "10" (length 2) when ascending. Texts of equal
    // length fall through to the ordinary comparison.
    if (IsText(entry.type) && entry.length_first) {
        // Before the NULL rule: a NULL text is the shortest.
        if (a.length != b.length) return (a.length < b.length ? -1 : 1) * direction;
    }
    // CompareNulls has already applied the direction, so its answer is not multiplied again.
    if (a.is_null || b.is_null) return CompareNulls(null_order_.mode, a.is_null, b.is_null, entry.ascending);
    int result = 0;
    if (IsText(entry.type))
        result = CompareTexts(null_order_, a.text, b.text);
    else if (entry.type == 13)
        result = collator_.Compare(a.wide, b.wide);
    else
        result = Sign(a.number, b.number);
    // Cut to -1, 0 or 1 before the direction is applied: a text comparer may return any int, and
    // INT_MIN could not be negated and would read as kNotComparable.
    return (result < 0 ? -1 : (result > 0 ? 1 : 0)) * direction;
}

int RowComparer::CompareEntry(const SortEntry& entry, size_t index, kiv::IDbRow* a, kiv::IDbRow* b) {
    if (!IsComparable(entry.type)) return kNotComparable;
    // Each side has its own holder and buffers, because both values must stay readable until
    // CompareValues returns.
    RowRef holdA;
    RowRef holdB;
    Value va;
    Value vb;
    Read(entry, RowOf(index, a, holdA), va, text_a_.data(), wide_a_.data());
    Read(entry, RowOf(index, b, holdB), vb, text_b_.data(), wide_b_.data());
    const bool text = IsText(entry.type);
    const ValueView viewA{va.is_null, va.number, text_a_.data(), wide_a_.data(),
                          text ? std::strlen(text_a_.data()) : 0};
    const ValueView viewB{vb.is_null, vb.number, text_b_.data(), wide_b_.data(),
                          text ? std::strlen(text_b_.data()) : 0};
    return CompareValues(entry, viewA, viewB);
}

// Appends the text to its pool and stores an offset, since a pointer would dangle once the pool
// grows.
void RowComparer::ReadKey(size_t entry, kiv::IDbRow* row, Key& key) {
    const SortEntry& e = entries_[entry];
    RowRef holder;
    Value value;
    Read(e, RowOf(entry, row, holder), value, text_a_.data(), wide_a_.data());
    key.number = value.number;
    key.is_null = value.is_null;
    // Set before the early returns below, so that an empty text is not read again on each
    // comparison.
    key.read = true;
    // Empty texts share the terminator at the start of each pool.
    if (IsText(e.type)) {
        const char* text = text_a_.data();
        const size_t length = std::strlen(text);
        if (length == 0) return;
        key.text = texts_.size();
        key.length = static_cast<uint32_t>(length);
        texts_.insert(texts_.end(), text, text + length + 1);
    } else if (e.type == 13) {
        const char16_t* wide = wide_a_.data();
        const size_t length = static_cast<size_t>(std::find(wide, wide + kSortWideChars - 1, u'\0') - wide);
        if (length == 0) return;
        key.text = wides_.size();
        key.length = static_cast<uint32_t>(length);
        wides_.insert(wides_.end(), wide, wide + length);
        wides_.push_back(u'\0');
    }
}

// The view points into the pools and is good only until the next ReadKey. LessFrom therefore reads
// both keys before it makes a view.
RowComparer::ValueView RowComparer::ViewOf(const SortEntry& entry, const Key& key) const noexcept {
    ValueView view{key.is_null, key.number, "", u"", key.length};
    if (IsText(entry.type))
        view.text = texts_.data() + key.text;
    else if (entry.type == 13)
        view.wide = wides_.data() + key.text;
    return view;
}

std::vector<RowComparer::KeyedItem> RowComparer::ReadKeys(const std::vector<kiv::IDbRow*>& rows) {
    keyed_rows_ = rows;
    keys_.clear();
    texts_.assign(1, '\0');
    wides_.assign(1, u'\0');
    std::vector<KeyedItem> items(rows.size());
    size_t shown = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        items[r].index = static_cast<uint32_t>(r);
        if (!rows[r]) continue;
        rows[r]->GetID(items[r].id);
        items[r].kind = kKeyedRow;
        ++shown;
    }
    // Without two shown rows no comparison reads a field, so the fields are not even looked up.
    if (shown < 2) return items;
    if (dirty_) BuildEntries();
    const size_t count = entries_.size();
    // The key of field e in row r is at r * count + e: with 3 fields, field 1 of row 2 is key 7.
    // The table keeps its size until the next ReadKeys, so pointers to keys stay valid while the
    // pools grow.
    keys_.assign(rows.size() * count, Key{});
    const bool firstNumber = count > 0 && entries_[0].uid == uid_ && IsComparable(entries_[0].type) &&
                             !IsText(entries_[0].type) && entries_[0].type != 13;
    first_ascending_ = count > 0 && entries_[0].ascending;
    first_only_ = count == 1;
    for (size_t r = 0; r < keyed_rows_.size(); ++r) {
        if (!keyed_rows_[r]) continue;
        Key* keys = keys_.data() + r * count;
        // No comparison gets past a field that cannot be compared.
        for (size_t e = 0; e < count && IsComparable(entries_[e].type); ++e)
            if (entries_[e].uid == uid_) ReadKey(e, keyed_rows_[r], keys[e]);
        // A NULL first number stays kKeyedRow, which sends its comparisons through LessFrom(0) and
        // so through the NULL rule.
        if (firstNumber && !keys[0].is_null) {
            items[r].kind = kFirstNumber;
            items[r].first = keys[0].number;
        }
    }
    return items;
}

// Starts at entry 1 when LessKeyed has found the first numbers equal, otherwise at 0. Keys of
// directory fields are read here when first needed and kept for later comparisons.
bool RowComparer::LessFrom(size_t entry, const KeyedItem& a, const KeyedItem& b) {
    kiv::IDbRow* rowA = keyed_rows_[a.index];
    kiv::IDbRow* rowB = keyed_rows_[b.index];
    const size_t count = entries_.size();
    Key* keysA = keys_.data() + size_t(a.index) * count;
    Key* keysB = keys_.data() + size_t(b.index) * count;
    for (size_t i = entry; i < count; ++i) {
        const SortEntry& e = entries_[i];
        if (!IsComparable(e.type)) return false;
        if (!keysA[i].read) ReadKey(i, rowA, keysA[i]);
        if (!keysB[i].read) ReadKey(i, rowB, keysB[i]);
        const Key& keyA = keysA[i];
        const Key& keyB = keysB[i];
        if (!keyA.is_null && !keyB.is_null && !IsText(e.type) && e.type != 13) {
            // Two numbers, as CompareValues orders them, without its call.
            if (keyA.number < keyB.number) return e.ascending;
            if (keyB.number < keyA.number) return !e.ascending;
            continue;
        }
        // The lengths are compared first, so std::equal stays within the second text. A match
        // saves the collator call.
        if (e.type == 13 && !keyA.is_null && !keyB.is_null && keyA.length == keyB.length &&
            std::equal(wides_.begin() + ptrdiff_t(keyA.text), wides_.begin() + ptrdiff_t(keyA.text + keyA.length),
                       wides_.begin() + ptrdiff_t(keyB.text)))
            continue;  // equal texts are equal in any collation
        const int result = CompareValues(e, ViewOf(e, keyA), ViewOf(e, keyB));
        if (result != 0) return result < 0;
    }
    return a.id < b.id;
}

// Neither row may be null: when all fields tie, both are asked for their ids.
bool RowComparer::Less(kiv::IDbRow* a, kiv::IDbRow* b) {
    if (task_) task_->CheckCancelled();
    if (dirty_) BuildEntries();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int result = CompareEntry(entries_[i], i, a, b);
        if (result == kNotComparable) return false;
        if (result != 0) return result < 0;
    }
    double idA = 0;
    double idB = 0;
    a->GetID(idA);
    b->GetID(idB);
    return idA < idB;
}

}  // namespace kivnet
