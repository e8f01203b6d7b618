// The audit of a database's rows: one table per database (a node "Аудит" beside the database node)
// that holds a row per record a commit applies to any other table of the database: what was done
// (1 insert, 2 edit, 3 delete), to which table and row, when (kva's clock, whole seconds) and by the
// session's user. Only kva's commit path writes it, in the commit's own transaction; clients read
// it as any table (31) and can neither commit into it nor redefine it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "agent/TableMetadataWriter.h"

struct sqlite3;

namespace kva {

class Database;
class DataTables;
class TreeStore;
struct Statement;

namespace audit {
enum Field : int32_t { kOpCode = 1, kTableId = 2, kRecordId = 3, kOpTime = 4, kUserId = 5 };
enum Op : int32_t { kInsert = 1, kEdit = 2, kDelete = 3 };
}  // namespace audit

// The registry of the audit tables, made when missing.
void PrepareAuditTables(sqlite3* h);
// The audit table node of a database, when it has one.
std::optional<int64_t> AuditTableOf(sqlite3* h, int64_t database);
bool IsAuditTable(sqlite3* h, int64_t node);
// The audit table of database, made (node, registry, rows table) when it has none, in one
// transaction with the caller's; gives its node. id: a demo's fixed node id for a new one.
int64_t EnsureAuditTable(Database& db, TreeStore& tree, DataTables& tables, int64_t database,
                         std::optional<int64_t> id = std::nullopt);

// The audit rows of one commit, on its transaction's connection.
class AuditLog {
public:
    explicit AuditLog(sqlite3* h);
    ~AuditLog();
    // A row for the record row of table, unless table is an audit table or its database keeps none.
    void Add(const TableDescription& table, double row, audit::Op op, double user, double nowDays);

private:
    struct Target {
        std::optional<int64_t> node;        // the database's audit table
        std::unique_ptr<Statement> insert;  // prepared once per commit
    };
    sqlite3* h_;
    std::map<int64_t, Target> byDatabase_;
};

}  // namespace kva
