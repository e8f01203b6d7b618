// Record contents by row id (30), and the test commands that make tables and change their field
// lists. Table data is read with the view bit and the bit the client tests before it reads data
// (0x4000000); agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"
#include "agent/TableMetadataWriter.h"
#include "agent/TreeStore.h"

namespace kva {

class RequestContext;

namespace tableright {
// The client's meaning of the two data bits (kva's tree names them the other way round).
enum : uint32_t { kReadRows = 0x4000000, kWriteRows = 0x2000000 };
}  // namespace tableright

// The rows a reply part holds at most, in bytes: parts stay about this size.
constexpr size_t kTablePartBytes = 256 * 1024;

// The caller as the tree knows it, without a role its session gave up.
Principal Caller(RequestContext& r);

// The table of node id as the caller may read its rows; throws TreeError ("Узел N не найден" for
// a node unseen or no whole number, the rights refusal, or a node that holds no table).
TableDescription ReadableTable(RequestContext& r, double id);
// The table as the caller may change its rows: readable, and the change bit (0x2000000) on the node
// ("Недостаточно прав для операции над узлом N" without it).
TableDescription ChangeableTable(RequestContext& r, double id);

// Runs a table-data command, turning a refusal into its error and any other failure into a
// general one (logged, without kva's own names of tables and columns).
void RunTableCommand(RequestContext& r, void (*command)(RequestContext&));
// The same as a command's run function.
template <void (*Command)(RequestContext&)>
void AsTableCommand(RequestContext& r) {
    RunTableCommand(r, Command);
}

// nil when code is none of these (test commands only with testCommands).
const Command* FindRecordCommand(uint32_t code, bool testCommands) noexcept;

}  // namespace kva
