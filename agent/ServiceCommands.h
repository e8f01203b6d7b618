// The service requests of the tree window and the diagnostics: the server information of the
// about box (78), the check of kva's own tables (550), the incompatible connections of a search or
// a query (531), and kva's own requests of an administrator: posting a notification and ending
// another session. agent/PROTOCOL.md describes each one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/Commands.h"

struct sqlite3;

namespace kva {

namespace command {
enum : uint32_t {
    kPostNotification = 61001,
    kEndOtherSession = 61002,
};
}

// nil for a code that is not one of them.
const Command* FindServiceCommand(uint32_t code) noexcept;

// The lines of the check of kva's tables (Windows-1251): the tables present, SQLite's integrity
// check, the foreign keys; a failed step's lines contain "Ошибка".
std::vector<std::string> CheckSystemTables(sqlite3* h);

}  // namespace kva
