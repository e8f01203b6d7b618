/*
 * Builds one record in two buffers that grow side by side: presence bits and the bytes of the
 * present values. Each value method first marks its column through Present, then appends its
 * bytes, so calls must follow the layout's column order. Take joins the two, bitmap first, once
 * the last column is written.
 */
#include "agent/PackedRecordWriter.h"

#include <stdexcept>

namespace kva {

// Rounds up to whole bytes: 9 columns need (9 + 7) / 8 = 2.
PackedRecordWriter::PackedRecordWriter(size_t columns) : bitmap_((columns + 7) / 8, '\0') {}

void PackedRecordWriter::Present() {
    if (column_ / 8 >= bitmap_.size()) throw std::logic_error("more columns than the layout has");
    // Column 10, counted from 0, sets bit 2 of byte 1. Null moves past a column without this step,
    // so its bit stays 0 and no value bytes are written.
    bitmap_[column_ / 8] = static_cast<char>(static_cast<uint8_t>(bitmap_[column_ / 8]) | (1u << (column_ % 8)));
    ++column_;
}

void PackedRecordWriter::Text(std::string_view bytes) {
    Present();
    values_.append(bytes);
    values_.push_back('\0');
}

void PackedRecordWriter::WideText(std::u16string_view units) {
    Present();
    for (const char16_t u : units) {
        values_.push_back(static_cast<char>(u & 0xFF));
        values_.push_back(static_cast<char>(u >> 8));
    }
    values_.append(2, '\0');
}

// Appends field by field, 24 bytes in all, so that no struct padding gets into the record.
void PackedRecordWriter::Header(int32_t mode, const BlobHeader& h) {
    Present();
    values_.append(reinterpret_cast<const char*>(&mode), 4);
    values_.append(reinterpret_cast<const char*>(&h.table), 8);
    values_.append(reinterpret_cast<const char*>(&h.row), 8);
    values_.append(reinterpret_cast<const char*>(&h.field), 4);
}

void PackedRecordWriter::Blob(const BlobHeader& h) { Header(1, h); }

void PackedRecordWriter::BlobLength(const BlobHeader& h, int64_t length) {
    Header(3, h);
    values_.append(reinterpret_cast<const char*>(&length), 8);
}

void PackedRecordWriter::BlobInline(const BlobHeader& h, std::string_view value) {
    Header(4, h);
    const auto length = static_cast<int64_t>(value.size());
    values_.append(reinterpret_cast<const char*>(&length), 8);
    values_.append(value);
}

std::string PackedRecordWriter::Take() {
    // The bitmap is moved out, so a writer yields one record.
    std::string out = std::move(bitmap_);
    out += values_;
    return out;
}

}  // namespace kva
