// The order of the rows of a data source by its sort fields: each field read through the row (or,
// for a field of a directory source, through the directory row its link values lead to), NULLs
// and 8-bit texts as the table's database orders them, UTF-16 texts by the user's collation, and
// equal rows by their row ids.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/rowsets/CachedCursor.h"
#include "kivnet/rowsets/Row.h"
#include "kivnet/rowsets/SortSupport.h"
#include "rtl/intf/kivnet_intf.h"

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
    // Built on first use: the fields of the sorted source and of directory sources up to the first
    // field of any other source.
    const std::vector<SortEntry>& Entries();

private:
    struct Value {
        bool is_null = true;
        double number = 0;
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
};

}  // namespace kivnet
