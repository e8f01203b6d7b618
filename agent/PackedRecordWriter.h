// A packed record written column by column in the order of its column layout: a presence bitmap
// (least significant bit first), then the values of the present columns without gaps, numbers
// little-endian. Texts come in as the bytes to send (Windows-1251, or UTF-16LE code units) and
// get their terminating zero here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kva {

// The origin of a blob value: its table, row and field (the mode is the writer's call's).
struct BlobHeader {
    double table = 0;
    double row = 0;
    int32_t field = 0;
};

class PackedRecordWriter {
public:
    explicit PackedRecordWriter(size_t columns);

    void Null() { ++column_; }
    void Int32(int32_t v) { Put(&v, sizeof v); }
    void Double(double v) { Put(&v, sizeof v); }
    void Text(std::string_view bytes);                                  // types 3 and 12: the bytes and a 0 byte
    void WideText(std::u16string_view units);                           // type 13: the units and a 0 unit
    void Blob(const BlobHeader& header);                                // mode 1
    void BlobLength(const BlobHeader& header, int64_t length);          // mode 3
    void BlobInline(const BlobHeader& header, std::string_view value);  // mode 4

    std::string Take();

private:
    void Present();
    void Put(const void* data, size_t n) {
        Present();
        values_.append(static_cast<const char*>(data), n);
    }
    void Header(int32_t mode, const BlobHeader& h);

    std::string bitmap_;
    std::string values_;
    size_t column_ = 0;
};

}  // namespace kva
