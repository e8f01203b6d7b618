// A tag stream written into a byte string: the bodies of generated node contents and the items of
// table-data replies. Items up to 240 bytes take the short header, longer ones the long one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kva {

class TagStream {
public:
    TagStream& Bytes(uint8_t tag, std::string_view data) {
        // The header in one append: a listing writes some twenty items per record.
        char header[6];
        size_t length = 2;
        if (data.size() <= 240) {
            header[0] = static_cast<char>(tag);
            header[1] = static_cast<char>(data.size());
        } else {
            const auto n = static_cast<uint32_t>(data.size());
            header[0] = static_cast<char>(0xFF);
            header[1] = static_cast<char>(tag);
            std::memcpy(header + 2, &n, 4);
            length = 6;
        }
        out_.append(header, length);
        out_.append(data);
        return *this;
    }
    template <class T>
    TagStream& Value(uint8_t tag, const T& v) {
        return Bytes(tag, {reinterpret_cast<const char*>(&v), sizeof v});
    }
    TagStream& Int(uint8_t tag, int32_t v) { return Value(tag, v); }
    TagStream& Double(uint8_t tag, double v) { return Value(tag, v); }
    TagStream& Empty(uint8_t tag) { return Bytes(tag, {}); }
    // An empty marker element followed by an 8-byte id in element 151.
    TagStream& MarkedId(uint8_t tag, double id) { return Empty(tag).Double(151, id); }
    // An empty marker element followed by a nested stream in element 202.
    TagStream& MarkedBlock(uint8_t tag, std::string_view nested) { return Empty(tag).Bytes(202, nested); }

    size_t Size() const { return out_.size(); }
    bool IsEmpty() const { return out_.empty(); }
    const std::string& Data() const { return out_; }
    std::string Take() { return std::move(out_); }
    // Empty again, keeping its memory for the next items.
    void Clear() { out_.clear(); }

private:
    std::string out_;
};

}  // namespace kva
