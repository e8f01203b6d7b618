// The typed key values that tell the detail rows of one master row from those of another: built
// once from the master's current row and once from each arriving record, and compared as their
// serialized bytes. A record's key equals the key of the master row it belongs to.
//
// Every value appends one type byte (0 a value follows in bytes, 1 null) and its bytes; each byte
// appended also goes into the hash as hash = (hash << 3) xor the byte taken as a signed byte (a
// shift, not a rotation).
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/datasources/keys/KeyRelation.h"

namespace kivnet {

class RecordReader;
class RowsetMetadata;

class KeyValueList {
public:
    // Integers of type 1 and every floating type: the 8-byte double.
    void AppendNumber(double value);
    // Booleans (type 7): the 4-byte integer.
    void AppendBoolean(int32_t value);
    // Texts of types 3 and 12 without terminator; an empty one is one zero byte.
    void AppendText(const char* text, uint32_t length);
    // UTF-16 without terminator; an empty one is two zero bytes.
    void AppendWideText(const char16_t* units, uint32_t count);
    // A null read from a row or a record: a type-3 text is an empty text, a type-13 text an empty
    // wide text, any other type the null type byte alone.
    void AppendNull(int32_t type);
    // A column's value in the form of the field type; a value of a type no key takes appends
    // nothing.
    void AppendColumn(int32_t type, const RecordReader& column);
    // An entry's constant: true when it carried one of a type a key takes (a null appends the
    // null type byte alone).
    bool AppendConstant(const KeyRelation& entry);

    bool HasValues() const noexcept { return !types_.empty(); }
    int32_t Hash() const noexcept { return hash_; }
    const std::vector<uint8_t>& Types() const noexcept { return types_; }
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }

    // Nothing for a list without values; else the 4-byte little-endian hash, the presence bitmap
    // of the values (bit i % 8 of byte i / 8), then the bytes.
    void Serialize(std::vector<uint8_t>& out) const;

    // The key of a record in the metadata's current layout: per entry its constant, the row id for
    // an own field of -1, else the record's value at the entry's column (a record that ends before
    // it gives a null). A record cut inside a value raises adt::Exception.
    static void ReadFromRecord(const std::vector<KeyRelation>& entries, double rowId, const void* record, uint32_t size,
                               RowsetMetadata& metadata, std::vector<uint8_t>& out);

private:
    void AppendBytes(const void* data, uint32_t n);

    int32_t hash_ = 0;
    std::vector<uint8_t> types_;
    std::vector<uint8_t> bytes_;
};

}  // namespace kivnet
