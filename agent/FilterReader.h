// kva's reader of a data filter's stored form (a cursor load's tag 46, a saved filter's content):
// the marker 5, per condition block its id (2), operation (3) and range (6), the elements as kind
// (1) and stream (202), a 4 closing a block. The elements become the tree the client evaluates:
// Or over And over Not over conditions and brackets, each condition a field compared with a
// constant or with a second field. The filter comes from outside: every size is checked, the
// depth, the conditions and the values are bounded, and anything that is not a filter's element
// is an error naming the filter, never a condition dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/TreeStore.h"

namespace kva {

// Bounds of one filter: past them it is refused.
inline constexpr int kMaxFilterDepth = 64;  // brackets and negations inside one another
inline constexpr size_t kMaxFilterConditions = 1000;
inline constexpr size_t kMaxFilterValues = 10000;  // the constants' values of all conditions
inline constexpr size_t kMaxFilterElements = 20000;

// The operations a filter's comparison or connector stores.
namespace filterop {
enum : int32_t {
    kLess = 5,
    kLessEqual,
    kMore,
    kMoreEqual,
    kEqual,
    kAnd,
    kOr,
    kNo,
    kNoEqual,
    kLike,
    kNotLike,
    kStartWith,
    kNotStartWith,
    kBetween,
    kBetweenInclusive
};
}
// The ranges of a comparison: periods of dates, and texts compared ignoring case.
namespace filterrange {
enum : int32_t { kDay = 1, kMonth, kQuarter, kYear, kCaseless };
}

class FilterError : public TreeError {
public:
    explicit FilterError(const std::string& why) : TreeError("Фильтр данных не разбирается: " + why) {}
};

// A field of the filter: the data source, the path of field ids (the first one of the queried
// table, each further one of the directory the previous one links to) and the grid column.
struct FilterField {
    int32_t datasource = 0;
    std::vector<int32_t> path;
    double column = 0;
};

struct FilterValue {
    bool null = false;
    std::string text;   // texts (UTF-8)
    double number = 0;  // numbers, dates (days since 1899-12-30), booleans as 0 and 1
};

struct FilterConstant {
    int32_t type = 0;  // the client's data type
    std::vector<FilterValue> values;
};

struct FilterNode {
    enum Kind { True, False, Not, And, Or, Compare, FieldCompare };
    Kind kind = True;
    std::unique_ptr<FilterNode> left, right;  // Not: left
    int32_t op = 0;                           // Compare, FieldCompare
    int32_t range = 0;
    FilterField field, argument;  // argument: FieldCompare
    FilterConstant constant;      // Compare
};

struct Filter {
    std::unique_ptr<FilterNode> root;  // none: the filter has no condition
    size_t conditions = 0;
};

// Throws FilterError on a broken or too large filter.
Filter ReadFilter(std::string_view bytes);

}  // namespace kva
