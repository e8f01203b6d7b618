// Request 542: the SQL statements kva ran for requests, from the statement log, as the client's
// server-module inspector asks for them. A user who is no administrator is told only the
// statements of its own login session, whatever it asks; agent/PROTOCOL.md describes the body.
#pragma once

#include <cstdint>
#include <string_view>

#include "agent/Commands.h"
#include "agent/StatementLog.h"

namespace kva {

// The narrowing the body of 542 asks for; throws MalformedBody.
StatementQuery ReadStatementQuery(std::string_view body);

// nil for a code that is not 542.
const Command* FindInspectorCommand(uint32_t code) noexcept;

}  // namespace kva
