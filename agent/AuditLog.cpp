/*
 * Records applied record changes in a per-database audit table. The registry table
 * data_audit_tables maps a database to its audit node, and the lookups here read it, so
 * PrepareAuditTables has to run first. EnsureAuditTable creates the node, the table definition and
 * the registry row together. AuditLog::Add finds the target through the registry on the first
 * change of a database and then reuses one prepared insert for the later ones.
 */
#include "agent/AuditLog.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

FieldDescription AuditField(int32_t id, const char* word, int32_t type) {
    FieldDescription f;
    f.id = id;
    f.type = type;
    // Caption and name alike: a lookup by either finds the field.
    f.code = f.name = f.caption = word;
    return f;
}

TableDescription AuditTable(int64_t node, int64_t database) {
    TableDescription t;
    t.node = node;
    t.database = database;
    t.tableName = "AUDIT";
    t.title = "Аудит";
    t.fields = {AuditField(audit::kOpCode, "OP_CODE", fieldtype::kInteger),
                AuditField(audit::kTableId, "TABLE_ID", fieldtype::kNumber),
                AuditField(audit::kRecordId, "RECORD_ID", fieldtype::kNumber),
                AuditField(audit::kOpTime, "OP_TIME", fieldtype::kDateTime),
                AuditField(audit::kUserId, "USER_ID", fieldtype::kNode)};
    return t;
}

}  // namespace

void PrepareAuditTables(sqlite3* h) {
    Exec(h,
         "CREATE TABLE IF NOT EXISTS data_audit_tables (database INTEGER PRIMARY KEY, node INTEGER NOT NULL "
         "UNIQUE)");
}

std::optional<int64_t> AuditTableOf(sqlite3* h, int64_t database) {
    Statement s(h, "SELECT node FROM data_audit_tables WHERE database = ?1");
    s.Int(1, database);
    if (!s.Step()) return std::nullopt;
    return s.IntColumn(0);
}

bool IsAuditTable(sqlite3* h, int64_t node) {
    Statement s(h, "SELECT 1 FROM data_audit_tables WHERE node = ?1");
    s.Int(1, node);
    return s.Step();
}

// An already registered table keeps its node, and id is then ignored. The lookup runs inside the
// same transaction as the creation, so the answer it gives still holds when the registry row is
// written.
int64_t EnsureAuditTable(Database& db, TreeStore& tree, DataTables& tables, int64_t database,
                         std::optional<int64_t> id) {
    int64_t node = 0;
    db.Transacted([&] {
        if (const std::optional<int64_t> known = db.Locked([&](sqlite3* h) { return AuditTableOf(h, database); })) {
            node = *known;
            return;
        }
        node = tree.AddBeside(database, nodetype::kTable, "Аудит", id);
        tables.Define(AuditTable(node, database));
        // Comes last because it needs the node id that AddBeside returned. The primary key on
        // database and the UNIQUE on node keep the mapping one to one.
        db.Locked([&](sqlite3* h) {
            Statement s(h, "INSERT INTO data_audit_tables (database, node) VALUES (?1, ?2)");
            s.Int(1, database);
            s.Int(2, node);
            s.Step();
        });
    });
    return node;
}

AuditLog::AuditLog(sqlite3* h) : h_(h) {}
// Defined here, where Statement is a complete type; the header only forward-declares it, and
// destroying the unique_ptr in Target needs the full definition.
AuditLog::~AuditLog() = default;

void AuditLog::Add(const TableDescription& table, double row, audit::Op op, double user, double nowDays) {
    auto known = byDatabase_.find(table.database);
    if (known == byDatabase_.end()) {
        Target target;
        target.node = AuditTableOf(h_, table.database);
        if (target.node) {
            // kva's own names of the audit table's rows and columns; the next id above the last one.
            const std::string rows = RowsTableName(*target.node);
            // The subquery runs again at each insert: an empty table gives 0 + 1 = 1, a highest ID
            // of 41 gives 42.
            const std::string sql = "INSERT INTO " + rows + " (\"ID\", " + FieldColumnName(audit::kOpCode) + ", " +
                                    FieldColumnName(audit::kTableId) + ", " + FieldColumnName(audit::kRecordId) +
                                    ", " + FieldColumnName(audit::kOpTime) + ", " + FieldColumnName(audit::kUserId) +
                                    ") VALUES ((SELECT coalesce(max(\"ID\"), 0) + 1 FROM " + rows +
                                    "), ?1, ?2, ?3, ?4, ?5)";
            target.insert = std::make_unique<Statement>(h_, sql.c_str());
        }
        // A database without an audit table is remembered too, with an empty node, so its later
        // rows cost no query. An audit table registered after that goes unseen by this object.
        known = byDatabase_.emplace(table.database, std::move(target)).first;
    }
    const Target& target = known->second;
    // Must stay ahead of the dereference below: insert is null whenever node is empty.
    if (!target.node || *target.node == table.node) return;
    Statement& s = *target.insert;
    // The statement was stepped by the previous call, and SQLite refuses new bindings until it is
    // reset.
    s.Reset();
    s.Int(1, op);
    s.Real(2, static_cast<double>(table.node));
    s.Real(3, row);
    // Days cut down to a whole second: 0.500007 days is 43200.6 s, floored to 43200, stored as
    // 0.5.
    s.Real(4, std::floor(nowDays * 86400.0) / 86400.0);
    s.Real(5, user);
    s.Step();
}

}  // namespace kva
