// The key of a flexible source's selection: what the host selected (the elements of a row, the
// rows a link field ties to a row, or an explicit list of rows) as the key of the cursor that holds
// those rows. The same selection finds the same cursor; a key with nothing appended selects
// nothing.
#pragma once

#include <cstdint>

#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivnet {

class SelectionKey {
public:
    // Nothing selected: ids and uid -1, adler-32 1, hash, length and count 0.
    SelectionKey() = default;

    // Back to nothing selected (the ids and the uid stay).
    void Reset() noexcept;
    // "elements" and the two ids.
    void SelectElements(double firstId, double secondId);
    // "data_link", the link field, the table and the row.
    void SelectLinkedRows(int32_t linkField, double tableId, double rowId);
    // "row_enum", the millisecond tick and a number of this process's own: calls within one
    // millisecond still make keys of their own.
    void SelectRows(uint32_t tick, uint32_t number);

    bool Selected() const noexcept { return key_.count != 0; }
    const CursorKey& Key() const noexcept { return key_; }

private:
    CursorKey key_;
};

// 1, 2, 3 … for the explicit lists of this process (after 0xFFFFFFFF comes 0); any thread may ask.
uint32_t NextRowListNumber() noexcept;

}  // namespace kivnet
