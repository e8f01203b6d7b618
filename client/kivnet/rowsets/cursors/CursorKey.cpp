/*
 * Reduces appended values to the four words by which keys are compared. The typed appenders all
 * end in one byte routine, so two keys match only when the same bytes came in the same order and
 * in the same number of appends. Parent, restriction and key-record fields are carried beside
 * these words and have no part in equality. The unique numbers come from a separate counter shared
 * by the process.
 */
#include "kivnet/rowsets/cursors/CursorKey.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {
namespace {

std::atomic<uint32_t> g_uniqueNumber{0};

}  // namespace

// The append is counted before the empty test, so an empty text still changes the key through
// count alone. With size 0, data may be null.
void CursorKey::AddBytes(const void* data, size_t size) {
    ++count;
    if (size == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    length += static_cast<int32_t>(size);
    // adler32 takes its length as uInt, so a longer block goes in pieces; carrying adler over
    // gives the same sum as one call.
    for (size_t done = 0; done < size;) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(size - done, UINT_MAX));
        adler = static_cast<uint32_t>(adler32(adler, bytes + done, piece));
        done += piece;
    }
    // Bytes 1, 2 on a zero hash give 1, then 8 ^ 2 = 10; in the order 2, 1 they give 17.
    for (size_t i = 0; i < size; ++i) hash = bytes[i] ^ ((hash << 3) | (hash >> 29));
}

void CursorKey::AddInt(int32_t value) {
    const uint32_t word = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    AddBytes(bytes, sizeof bytes);
}

// Takes the bit pattern without converting to an integer, so 0.0 and -0.0 give different keys.
void CursorKey::AddInt64(double value) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    AddBytes(bytes, sizeof bytes);
}

void CursorKey::AddString(const char* text) { AddBytes(text, text ? std::strlen(text) : 0); }

void CursorKey::SetVirtual(int32_t number) {
    AddString("virtual");
    AddInt(number);
    cursor_type = 1;
}

void CursorKey::Set(double parentTable, double parentRowId, const KeyRecord& keyRecord, int32_t parentDataLink,
                    bool isRestricted) {
    parent_table = parentTable;
    parent_row_id = parentRowId;
    key = keyRecord;
    parent_data_link = parentDataLink;
    restricted = isRestricted;
}

void CursorKey::Assign(const CursorKey& other) {
    first_word = other.first_word;
    parent_table = other.parent_table;
    parent_row_id = other.parent_row_id;
    parent_data_link = other.parent_data_link;
    restricted = other.restricted;
    cursor_type = other.cursor_type;
    adler = other.adler;
    hash = other.hash;
    length = other.length;
    count = other.count;
    key = other.key;
}

void CursorKey::Dump(adt::StringBuilder& out) const {
    out.Append("cursor_key parent_table: ").AppendDouble(parent_table);
    out.Append(",cursor_key parent_row_id: ").AppendDouble(parent_row_id);
    out.Append(",cursor_key parent_data_link: ").AppendInt(parent_data_link);
    out.Append(",cursor_key cursor_type: ").AppendInt(cursor_type);
}

uint32_t NextUniqueNumber() noexcept {
    // fetch_add returns the old value, hence the + 1. Relaxed order is enough because the numbers
    // need only differ; a sum that wraps to 0 is drawn again and gives 1.
    uint32_t number = g_uniqueNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    while (number == 0) number = g_uniqueNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return number;
}

}  // namespace kivnet
