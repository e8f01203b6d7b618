// A commit's body (32) written by hand, item by item as a client writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TreeClient.h"

namespace kva::test {

// A tagged stream written by hand.
class Items {
public:
    Items& Raw(uint8_t tag, std::string_view data) {
        out_ += kivnet::EncodeItems({{tag, data}});
        return *this;
    }
    Items& Dbl(uint8_t tag, double v) { return Raw(tag, D(v)); }
    Items& Int(uint8_t tag, int32_t v) { return Raw(tag, U(static_cast<uint32_t>(v))); }
    Items& Empty(uint8_t tag) { return Raw(tag, ""); }
    Items& Block(uint8_t tag, const Items& nested) { return Raw(tag, nested.out_); }
    // A field and its value item.
    Items& Field(int32_t field, uint8_t item, std::string_view data) { return Int(4, field).Raw(item, data); }
    // The common items of a record: 30 owner, 31 source, 5 table.
    Items& Start(double table) { return Dbl(30, 0).Int(31, 0).Dbl(5, table); }
    Items& Append(double table, int32_t number, double id, const Items& values) {
        return Start(table).Int(38, number).Dbl(2, id).Raw(19, std::string(20, '\0')).Block(202, values);
    }
    Items& Edit(double table, int32_t number, double id, const Items& values) {
        return Start(table).Int(38, number).Dbl(1, id).Block(202, values);
    }
    Items& Delete(double table, double id) { return Start(table).Dbl(3, id); }
    const std::string& Bytes() const { return out_; }

private:
    std::string out_;
};

}  // namespace kva::test
