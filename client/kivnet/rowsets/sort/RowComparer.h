// The order of the rows of a data source by its sort fields: each field read through the row (or,
// for a field of a directory source, through the directory row its link values lead to), NULLs
// and 8-bit texts as the table's database orders them, UTF-16 texts by the user's collation, and
// equal rows by their row ids. A whole list is compared by keys: each row's values are read once
// into a compact table before the sort, so a comparison reads no row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/sort/SortSupport.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class SortCollator;
class SortDatamodel;
class SortSource;

// One sort field as the comparer reads it.
struct SortEntry {
    int32_t column = 0;  // in the metadata of its data source
    int32_t uid = 0;     // its data source
    int32_t type = 0;    // field type
    bool ascending = false;
    bool length_first = false;  // shorter 8-bit texts first
};

constexpr int32_t kSortTextBytes = 1024;
constexpr int32_t kSortWideChars = 16384;

class RowComparer {
public:
    // uid: the source whose rows are sorted; the fields, the datamodel, the task (nil: none) and
    // the collator are not owned.
    RowComparer(int32_t uid, const CachedCursor::SortFields& sortFields, SortDatamodel& datamodel,
                const NullSortOrder& nullOrder, const SortTask* task, const SortCollator& collator);
    // The fields must outlive the comparer.
    RowComparer(int32_t uid, CachedCursor::SortFields&& sortFields, SortDatamodel& datamodel,
                const NullSortOrder& nullOrder, const SortTask* task, const SortCollator& collator) = delete;
    RowComparer(const RowComparer&) = delete;
    RowComparer& operator=(const RowComparer&) = delete;

    // True when a comes before b. Throws CancelSort once the task is cancelled; a blob, variant or
    // unknown field type answers false.
    bool Less(kiv::IDbRow* a, kiv::IDbRow* b);
    // One row of a whole-list sort by keys: its index among the rows given to ReadKeys, its row
    // id, and its first field inline when that is a number of the sorted source that is not
    // NULL, so that most comparisons read nothing else.
    struct KeyedItem {
        double first = 0;
        double id = 0;
        uint32_t index = 0;
        uint8_t kind = 0;  // kHiddenRow, kFirstNumber or kKeyedRow
    };
    static constexpr uint8_t kHiddenRow = 0;
    static constexpr uint8_t kFirstNumber = 1;
    static constexpr uint8_t kKeyedRow = 2;

    // The keys of the rows of a whole-list sort, replacing any read before; the items in the
    // rows' order. Nil: a row the local filter hides. The own fields of the shown rows are read
    // here, the fields of directory rows on the first comparison that needs them (as Less reaches
    // them). The rows must outlive the keys.
    std::vector<KeyedItem> ReadKeys(const std::vector<kiv::IDbRow*>& rows);
    // What Less answers for the rows of the items; a hidden row comes after every shown one.
    // Throws CancelSort once the task is cancelled, whichever rows are compared.
    bool LessKeyed(const KeyedItem& a, const KeyedItem& b) {
        if (task_ && *task_) task_->CheckCancelled();
        if (a.kind == kHiddenRow || b.kind == kHiddenRow) return a.kind != kHiddenRow;
        if (a.kind == kFirstNumber && b.kind == kFirstNumber) {
            if (a.first < b.first) return first_ascending_;
            if (b.first < a.first) return !first_ascending_;
            if (first_only_) return a.id < b.id;
            return LessFrom(1, a, b);
        }
        return LessFrom(0, a, b);
    }

    // Built on first use: the fields of the sorted source and of directory sources up to the first
    // field of any other source.
    const std::vector<SortEntry>& Entries();

private:
    struct Value {
        bool is_null = true;
        double number = 0;
    };
    // A value as the comparison sees it: texts zero-terminated, length in characters.
    struct ValueView {
        bool is_null = true;
        double number = 0;
        const char* text = "";
        const char16_t* wide = u"";
        size_t length = 0;
    };
    // One field of one keyed row; the text is an offset into the pool of its kind.
    struct Key {
        double number = 0;
        size_t text = 0;
        uint32_t length = 0;
        bool is_null = true;
        bool read = false;
    };
    // The sources from the field's directory source up to (not including) the sorted source;
    // reachable false when the masters do not lead there.
    struct Path {
        std::vector<SortSource*> sources;
        bool reachable = true;
    };

    void BuildEntries();
    // The row that holds the entry's field: the row itself or one reached through the links; the
    // holder keeps a reached row alive. Nil: the value is NULL.
    kiv::IDbRow* RowOf(size_t entry, kiv::IDbRow* row, RowRef& holder);
    // 8-bit texts go to text, UTF-16 ones to wide.
    void Read(const SortEntry& entry, kiv::IDbRow* row, Value& value, char* text, char16_t* wide);
    // Negative when a comes first; the direction applied.
    int CompareEntry(const SortEntry& entry, size_t index, kiv::IDbRow* a, kiv::IDbRow* b);
    int CompareValues(const SortEntry& entry, const ValueView& a, const ValueView& b) const;
    void ReadKey(size_t entry, kiv::IDbRow* row, Key& key);
    // The keyed comparison of two shown rows from the entry on.
    bool LessFrom(size_t entry, const KeyedItem& a, const KeyedItem& b);
    ValueView ViewOf(const SortEntry& entry, const Key& key) const noexcept;

    int32_t uid_;
    const CachedCursor::SortFields& sort_fields_;
    SortDatamodel& datamodel_;
    std::vector<SortEntry> entries_;
    bool dirty_ = true;
    NullSortOrder null_order_;
    const SortTask* task_;
    const SortCollator& collator_;
    std::vector<Path> paths_;
    std::vector<char> text_a_ = std::vector<char>(kSortTextBytes);
    std::vector<char> text_b_ = std::vector<char>(kSortTextBytes);
    std::vector<char16_t> wide_a_ = std::vector<char16_t>(kSortWideChars);
    std::vector<char16_t> wide_b_ = std::vector<char16_t>(kSortWideChars);
    std::vector<kiv::IDbRow*> keyed_rows_;  // nil: hidden
    std::vector<Key> keys_;                 // the entries of each keyed row, row after row
    std::vector<char> texts_;
    std::vector<char16_t> wides_;
    bool first_ascending_ = true;
    bool first_only_ = false;  // the first field is the only one
};

}  // namespace kivnet
