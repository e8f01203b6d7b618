// The values a paste moves from clipboard records into target records: read from a record's
// column, converted to the target column's type (numbers parsed and printed in the "C" rules,
// texts between Windows-1251 and UTF-16), compared with a row's column, and keyed for the index
// that finds a referenced row by its values.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/caches/BlobIdentity.h"
#include "kivnet/rowsets/records/RecordStore.h"

namespace kivnet {

// A value of one field: the type it comes with, and in ColumnValue's members its number or text.
struct PasteValue {
    bool null = true;
    ColumnValue value;
    BlobRef blob;  // blob, blob file and geometry values

    static PasteValue Number(int32_t type, double number);
};

// The column's value; null without one, and for a Variant column.
PasteValue ColumnPasteValue(const RecordStore& store, int32_t column);

// The value converted to the type: integers from a text's leading decimal part or a number
// truncated; numbers from a text's float parse; texts "%d" or the library's number text; wide
// texts "%g"; blobs keep their reference only into a blob type, every other value gives an empty
// one, and a blob gives 0 or an empty text.
PasteValue ConvertPasteValue(const PasteValue& value, int32_t type);

// The converted value stored in the column (null clears it), marked changed; a Variant column is
// never set. False for a column the store does not have.
bool StorePasteValue(RecordStore& store, int32_t column, const PasteValue& value);

// The key by which two values of the type are equal: a null key for null, integers and booleans
// by value, texts and wide texts whole and byte for byte, the doubles by float equality. False for
// a value that never matches (blob, blob file, geometry and Variant types, a NaN).
bool MatchKey(const PasteValue& value, int32_t type, std::string& key);

// The value matches the column of the row: both keyed alike.
bool MatchValue(const PasteValue& value, const RecordStore& row, int32_t column);

}  // namespace kivnet
