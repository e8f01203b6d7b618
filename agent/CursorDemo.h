// The demo's data for cursor queries (agent/PROTOCOL.md lists it): a folder "Кадры" with a
// directory of departments (a parent field, and relation 5 to the staff), the staff referring to
// it, a search, a calculated table, a query, a script, a journal of 10,000 rows and a payroll
// table that "user" may not read; links of department 1 to three of the staff.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kva {

class Database;
class DataTables;
class TreeStore;

// The nodes made, by name ("cursor-staff" …), in the order made.
std::vector<std::pair<std::string, int64_t>> AddCursorDemo(Database& db, TreeStore& tree, DataTables& tables,
                                                           int64_t adminLogin);

}  // namespace kva
