// The control sums of a table (529): one MD5 digest over the whole table and one per field, each
// over the values in row-id order in one canonical byte form, so that anyone holding the rows
// can compute the same digests (agent/PROTOCOL.md defines the form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/Commands.h"
#include "agent/TableMetadataWriter.h"

namespace kva {

class Database;

struct FieldSum {
    int32_t field = 0;
    std::string title;   // Windows-1251
    std::string digest;  // 32 lower-case hex digits
};

struct TableSums {
    std::string digest;
    int64_t records = 0;
    std::vector<FieldSum> fields;  // in field order
};

// One scan of the table's rows, under the database's lock.
TableSums ComputeSums(Database& db, const TableDescription& table);

// nil when code is not 529.
const Command* FindControlSumsCommand(uint32_t code) noexcept;

}  // namespace kva
