// A data filter's tree as one SQL boolean expression, accepting the rows the client's evaluator
// accepts. Every constant becomes a bound value and every column comes from the caller's
// metadata: nothing of the filter is ever text of the statement. Texts compared ignoring case go
// through kva_fold (ICU's full case folding, as the client folds), numbers and dates compared as
// texts through kva_text (the client's default text of the value), and a text field compared
// with a number or boolean field through kva_number and kva_bool (the client's conversions); all
// are registered on each connection by RegisterFilterFunctions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/DataTables.h"
#include "agent/FilterReader.h"

struct sqlite3;

namespace kva {

// A filter's field as the query names it: the column's SQL (an alias and a quoted column name
// chosen from metadata) and its field type.
struct FilterColumn {
    std::string sql;
    int32_t type = 0;
};

class FilterColumns {
public:
    virtual ~FilterColumns() = default;
    // Throws TreeError for a field the table does not have.
    virtual FilterColumn Column(const FilterField& field) = 0;
};

// The expression with ? for each value, the values appended to values in their order. Throws
// FilterError for a field no comparison can read (a blob field).
std::string FilterSql(const FilterNode& root, FilterColumns& columns, std::vector<Cell>& values);

// kva_fold(text), kva_text(value, field type), kva_number(value) and kva_bool(value) on the
// connection.
void RegisterFilterFunctions(sqlite3* h);

// The client's texts: a number as its default text shows it, a date as "dd.mm.yyyy" with "hh:mm"
// when it has a time of day, a text folded for comparisons that ignore case.
std::string FilterNumberText(double value);
std::string FilterDateText(double value);
std::string FilterFold(const std::string& utf8);

}  // namespace kva
