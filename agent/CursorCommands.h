// Cursor rows: the rows of a table (31), of a calculated table (504), of a query or a
// parameterized table (506), the SQL text of such a load (562; 36 and 505 in 1251) and the rows
// of a table-reader script (99), in result parts; agent/PROTOCOL.md gives every tag.
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"

namespace kva {

struct Principal;

// nil when code is none of these.
const Command* FindCursorCommand(uint32_t code) noexcept;

// A content that holds an SQL template is stored by administrators only, and only when the
// template is one read-only SELECT; throws TreeError with the refusal.
void CheckContentTemplate(RequestContext& r, const Principal& who, const std::string& content);

}  // namespace kva
