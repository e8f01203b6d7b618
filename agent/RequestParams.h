// Parameter values as the client sends them with a search or a server-side table: per parameter
// 1 its id, then 7 (ignored), 13 (a constant's id), 12 (a date function's id), 2 (no values), or
// its values: 2 null, 3 int32, 4 double, 5 date-time, 6 text, 8 + 9 a period, 10 bytes, 11 UTF-16.
// Every size is checked and the counts are bounded: a body never makes an unbounded statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kva {

// One value, as SQLite keeps it: texts in UTF-8.
struct ParamValue {
    enum Kind { Null, Integer, Real, Text, Bytes, Period } kind = Null;
    int64_t integer = 0;
    double real = 0;  // and a period's first day
    double end = 0;   // a period's last day (a day's period: the next midnight)
    std::string text;
};

struct RequestParam {
    int32_t id = 0;
    bool ignored = false;
    enum Binding { None, Function, Constant } binding = None;
    int32_t bindArg = 0;
    std::vector<ParamValue> values;
};

// The most parameters and values one request carries.
inline constexpr size_t kMaxParams = 1000;
inline constexpr size_t kMaxParamValues = 10000;

// Throws MalformedBody on a wrong size, a value before any tag 1, a tag 8 without its tag 9, or
// more than the bounds above.
std::vector<RequestParam> ReadRequestParams(std::string_view block);

const RequestParam* FindParam(const std::vector<RequestParam>& params, int32_t id);

}  // namespace kva
