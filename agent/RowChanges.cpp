/*
 * Builds and runs the SQL with which a commit reads and changes rows and their links, on a
 * connection it borrows and never closes. Names of row tables and columns are made from node and
 * field ids; cells are bound in the order of the FieldCells list, so the code that writes the text
 * and the loop that binds must walk that list alike. Statements repeated per row come from the
 * prepared_ cache. Nothing here opens a transaction, and the changes do not run the checks for
 * references or required fields: a caller that needs them calls those methods itself.
 */
#include "agent/RowChanges.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "agent/SqlStatement.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
std::string Rows(const TableDescription& t) { return Quoted(RowsTableName(t.node)); }

std::string Caption(const FieldDescription& f) { return f.caption.empty() ? f.code : f.caption; }

// Throws instead of returning null, so an unknown field id, or one of a field that is not stored,
// stops the call before any SQL with it runs.
const FieldDescription& StoredField(const TableDescription& t, int32_t id) {
    const FieldDescription* f = t.Field(id);
    if (!f || !f->Stored()) throw std::invalid_argument("no stored field " + std::to_string(id));
    return *f;
}

// Follows the type SQLite holds in this row, not the field's declared type. The type is asked
// before the value is read, since reading can convert it.
Cell CellOf(Statement& s, int i) {
    switch (sqlite3_column_type(s.stmt, i)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return Cell::Int(s.IntColumn(i));
        case SQLITE_FLOAT: return Cell::Number(s.RealColumn(i));
        case SQLITE_TEXT: return Cell::Utf8(s.Column(i));
        default: return Cell::Bytes(s.Column(i));
    }
}

// "col = ?n" for each value (a blob file's kept length goes with a new value), from ?first on.
std::string Assignments(const TableDescription& t, const FieldCells& values, int first) {
    std::string out;
    int n = first;
    for (const auto& [id, cell] : values) {
        const FieldDescription& f = StoredField(t, id);
        if (!out.empty()) out += ", ";
        out += Quoted(FieldColumnName(f.id)) + " = ?" + std::to_string(n++);
        // The length takes no parameter, so n counts the values alone: with first = 2, a plain
        // field and then a blob file take ?2 and ?3, as Update binds them.
        if (f.type == fieldtype::kBlobFile) out += ", " + Quoted(LengthColumnName(f.id)) + " = NULL";
    }
    return out;
}

}  // namespace

std::string ReplicationEntry(double row, int32_t kind) {
    std::string entry(kivnet::kReplicationRecordSize, '\0');
    std::memcpy(entry.data(), &row, 8);
    std::memcpy(entry.data() + 28, &kind, 4);
    return entry;
}

std::string ReplicationNotice(double table, const std::string& entries) {
    kivnet::ChangeEntry e;
    e.kind = kivnet::ChangeEntry::Replications;
    e.id = table;
    // The entries must be whole records set end to end: 96 bytes give a count of 3.
    e.count = static_cast<int32_t>(entries.size() / kivnet::kReplicationRecordSize);
    e.records = entries;
    return kivnet::EncodeChangeNotification({e});
}

// Statements have to be finalized while the connection is open, so this object must go before h_
// is closed.
RowChanges::~RowChanges() {
    for (const auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
}

// A cached statement is returned without calling makeSql, so one key must always stand for the
// same SQL. The map keeps ownership and hands out the same statement each time; two uses of one
// key must not overlap.
template <class MakeSql>
sqlite3_stmt* RowChanges::PreparedAs(const std::string& key, MakeSql makeSql) {
    sqlite3_stmt*& stmt = prepared_[key];
    if (!stmt &&
        sqlite3_prepare_v3(h_, makeSql().c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        // The lookup above has already made an entry, so a failed prepare takes it out again. stmt
        // refers into that entry and must not be used after this.
        prepared_.erase(key);
        throw std::runtime_error(sqlite3_errmsg(h_));
    }
    return stmt;
}

sqlite3_stmt* RowChanges::Prepared(const std::string& sql) {
    return PreparedAs(sql, [&] { return sql; });
}

bool RowChanges::Exists(const TableDescription& t, double id) {
    Statement s(h_, Prepared("SELECT 1 FROM " + Rows(t) + " WHERE \"ID\" = ?1"));
    s.Real(1, id);
    return s.Step();
}

std::optional<Cell> RowChanges::Value(const TableDescription& t, double id, int32_t field) {
    const FieldDescription& f = StoredField(t, field);
    Statement s(h_, ("SELECT " + Quoted(FieldColumnName(f.id)) + " FROM " + Rows(t) + " WHERE \"ID\" = ?1").c_str());
    s.Real(1, id);
    if (!s.Step()) return std::nullopt;
    return CellOf(s, 0);
}

std::optional<double> RowChanges::FindByValues(const TableDescription& t, const FieldCells& values) {
    if (values.empty()) return std::nullopt;
    std::string where;
    int n = 1;
    for (const auto& [id, cell] : values) {
        const FieldDescription& f = StoredField(t, id);
        // In SQL "= NULL" is never true, so an empty cell is compared with IS. Both forms use up a
        // number: a Null followed by a text gives IS ?1 and = ?2, and the loop below binds the
        // Null too.
        if (!where.empty()) where += " AND ";
        where += Quoted(FieldColumnName(f.id)) + (cell.kind == Cell::Null ? " IS ?" : " = ?") + std::to_string(n++);
    }
    // Two rows are enough to show that the match is not unique.
    Statement s(h_, ("SELECT \"ID\" FROM " + Rows(t) + " WHERE " + where + " LIMIT 2").c_str());
    n = 1;
    for (const auto& [id, cell] : values) BindCell(s, n++, cell);
    if (!s.Step()) return std::nullopt;
    const double found = s.RealColumn(0);
    if (s.Step()) return std::nullopt;
    return found;
}

bool RowChanges::Insert(const TableDescription& t, double id, const FieldCells& values) {
    // Rows of one shape share one statement, found by the table and the field ids (a zero byte
    // first, which no SQL text has), so that a commit's rows do not make its text again.
    std::string key(1, '\0');
    // The order of the ids is part of the key because it decides which column each parameter
    // fills: fields 5, 7 and fields 7, 5 make two statements.
    key.append(reinterpret_cast<const char*>(&t.node), sizeof t.node);
    for (const auto& [field, cell] : values) key.append(reinterpret_cast<const char*>(&field), sizeof field);
    Statement s(h_, PreparedAs(key, [&] {
                    std::string names = "\"ID\"", marks = "?1";
                    int n = 1;
                    for (const auto& [field, cell] : values) {
                        names += ", " + Quoted(FieldColumnName(StoredField(t, field).id));
                        marks += ", ?" + std::to_string(++n);
                    }
                    return "INSERT INTO " + Rows(t) + " (" + names + ") VALUES (" + marks + ")";
                }));
    s.Real(1, id);
    int n = 1;
    for (const auto& [field, cell] : values) BindCell(s, ++n, cell);
    try {
        s.Step();
    } catch (const SqlError& e) {
        // Only a clash on the primary key means that the id is taken; every other failure goes on
        // to the caller.
        if (e.code == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
        throw;
    }
    return true;
}

// One column list serves both the insert and the select, so each column meets its own, a blob
// file's kept length included. Unlike in Insert, a taken id comes out as an exception, not as
// false.
bool RowChanges::Copy(const TableDescription& t, double id, double source) {
    std::string columns;
    for (const FieldDescription& f : t.fields) {
        if (!f.Stored()) continue;
        columns += ", " + Quoted(FieldColumnName(f.id));
        if (f.type == fieldtype::kBlobFile) columns += ", " + Quoted(LengthColumnName(f.id));
    }
    Statement s(h_, ("INSERT INTO " + Rows(t) + " (\"ID\"" + columns + ") SELECT ?1" + columns + " FROM " + Rows(t) +
                     " WHERE \"ID\" = ?2")
                        .c_str());
    s.Real(1, id);
    s.Real(2, source);
    s.Step();
    return sqlite3_changes(h_) > 0;
}

bool RowChanges::Update(const TableDescription& t, double id, const FieldCells& values) {
    // A SET list cannot be empty, so without values only the question of the row's existence is
    // left.
    if (values.empty()) return Exists(t, id);
    Statement s(h_, Prepared("UPDATE " + Rows(t) + " SET " + Assignments(t, values, 2) + " WHERE \"ID\" = ?1"));
    s.Real(1, id);
    int n = 1;
    for (const auto& [field, cell] : values) BindCell(s, ++n, cell);
    s.Step();
    // SQLite counts matched rows even when the new values equal the old, so false means just that
    // no row has the id.
    return sqlite3_changes(h_) > 0;
}

bool RowChanges::Delete(const TableDescription& t, double id) {
    {
        Statement s(h_, ("DELETE FROM " + Rows(t) + " WHERE \"ID\" = ?1").c_str());
        s.Real(1, id);
        s.Step();
        // The count belongs to the last change on the connection, so it is read before the links
        // statement runs. Without a row, the links stay as they are.
        if (sqlite3_changes(h_) == 0) return false;
    }
    const double table = static_cast<double>(t.node);
    Statement links(h_,
                    "DELETE FROM data_row_links WHERE (table_id = ?1 AND row_id = ?2) OR (linked_table = ?1 AND "
                    "linked_row = ?2)");
    links.Real(1, table);
    links.Real(2, id);
    links.Step();
    return true;
}

// Reference fields that hold the old id are not touched; ReplaceReference changes those, one field
// at a time. The row goes first, so an id already in use throws before any link changes.
void RowChanges::ChangeId(const TableDescription& t, double from, double to) {
    {
        Statement s(h_, ("UPDATE " + Rows(t) + " SET \"ID\" = ?2 WHERE \"ID\" = ?1").c_str());
        s.Real(1, from);
        s.Real(2, to);
        s.Step();
    }
    const double table = static_cast<double>(t.node);
    // A link may name the row on either side or on both, hence two passes: with 10 becoming 12, a
    // row's link to itself goes from 10, 10 to 12, 10 and then to 12, 12. OR REPLACE drops a link
    // that stands in the way of the changed one.
    for (const char* sql : {"UPDATE OR REPLACE data_row_links SET row_id = ?3 WHERE table_id = ?1 AND row_id = ?2",
                            "UPDATE OR REPLACE data_row_links SET linked_row = ?3 WHERE linked_table = ?1 AND "
                            "linked_row = ?2"}) {
        Statement s(h_, sql);
        s.Real(1, table);
        s.Real(2, from);
        s.Real(3, to);
        s.Step();
    }
}

std::vector<double> RowChanges::ReplaceReference(const TableDescription& referring, int32_t field, double from,
                                                 double to) {
    const std::string column = Quoted(FieldColumnName(StoredField(referring, field).id));
    std::vector<double> rows;
    {
        // The rows are listed before the update, since afterwards they could not be told from rows
        // that held the new id all along. If rows 3 and 8 hold from and row 9 holds to, the result
        // is 3 and 8.
        Statement s(h_,
                    ("SELECT \"ID\" FROM " + Rows(referring) + " WHERE " + column + " = ?1 ORDER BY \"ID\"").c_str());
        s.Real(1, from);
        while (s.Step()) rows.push_back(s.RealColumn(0));
    }
    Statement s(h_, ("UPDATE " + Rows(referring) + " SET " + column + " = ?2 WHERE " + column + " = ?1").c_str());
    s.Real(1, from);
    s.Real(2, to);
    s.Step();
    return rows;
}

std::optional<Reference> RowChanges::Referencing(int64_t table, double row) {
    std::vector<std::pair<int64_t, int32_t>> fields;
    {
        Statement s(h_,
                    "SELECT f.table_node, f.id FROM data_fields f JOIN data_tables t ON t.node = f.table_node WHERE "
                    "f.type = ?1 AND f.ref_table = ?2 AND f.calculation = 0 AND f.client_calc = 0 ORDER BY "
                    "f.table_node, f.id");
        s.Int(1, fieldtype::kReference);
        s.Real(2, static_cast<double>(table));
        while (s.Step()) fields.emplace_back(s.IntColumn(0), static_cast<int32_t>(s.IntColumn(1)));
    }
    for (const auto& [referring, field] : fields) {
        // A row's reference to itself is passed over only when the tables agree too: for row 7 of
        // table 40, a reference from row 7 of table 41 still counts.
        Statement s(h_, ("SELECT \"ID\" FROM " + Quoted(RowsTableName(referring)) + " WHERE " +
                         Quoted(FieldColumnName(field)) + " = ?1 AND NOT (?2 = ?3 AND \"ID\" = ?1) LIMIT 1")
                            .c_str());
        s.Real(1, row);
        s.Int(2, referring);
        s.Int(3, table);
        if (s.Step()) return Reference{referring, s.RealColumn(0)};
    }
    return std::nullopt;
}

std::optional<Reference> RowChanges::LinkedDetail(int64_t table, double row) {
    Statement s(h_, Prepared("SELECT detail_table, detail_row FROM row_links WHERE master_table = ?1 AND master_row = "
                             "?2 ORDER BY detail_table, detail_row LIMIT 1"));
    s.Real(1, static_cast<double>(table));
    s.Real(2, row);
    if (!s.Step()) return std::nullopt;
    return Reference{static_cast<int64_t>(s.RealColumn(0)), s.RealColumn(1)};
}

std::optional<std::string> RowChanges::MissingRequired(const TableDescription& t, double id) {
    for (const FieldDescription& f : t.fields) {
        if (!f.required || !f.Stored()) continue;
        std::string test = Quoted(FieldColumnName(f.id)) + " IS NULL";
        // A blob file is filled when either its value or its kept length is there, so both must be
        // null for it to be missing.
        if (f.type == fieldtype::kBlobFile) test += " AND " + Quoted(LengthColumnName(f.id)) + " IS NULL";
        Statement s(h_, Prepared("SELECT 1 FROM " + Rows(t) + " WHERE \"ID\" = ?1 AND " + test));
        s.Real(1, id);
        if (s.Step()) return Caption(f);
    }
    return std::nullopt;
}

// A required field left out of the list counts as missing, just like one given as Null. The
// table's field order, not the list's, decides which caption is returned.
std::optional<std::string> RowChanges::MissingRequired(const TableDescription& t, const FieldCells& inserted) {
    for (const FieldDescription& f : t.fields) {
        if (!f.required || !f.Stored()) continue;
        // A blob file's kept length is never set by an insert.
        const auto given = std::find_if(inserted.begin(), inserted.end(), [&](const auto& c) { return c.first == f.id; });
        if (given == inserted.end() || given->second.kind == Cell::Null) return Caption(f);
    }
    return std::nullopt;
}

bool RowChanges::InSessionBlock(double session, double id) {
    // An empty blocksOf_ differs from every session, so the first call reads. It is set only after
    // the read, so a first read that throws is done again.
    if (blocksOf_ != session) {
        blocks_.clear();
        Statement s(h_, "SELECT base, size FROM id_blocks WHERE session = ?1 ORDER BY base");
        s.Real(1, session);
        while (s.Step()) blocks_.emplace_back(s.RealColumn(0), s.RealColumn(1));
        blocksOf_ = session;
    }
    // Blocks never overlap: the one to look at is the last that starts below the id.
    const auto after = std::lower_bound(blocks_.begin(), blocks_.end(), id,
                                        [](const std::pair<double, double>& b, double v) { return b.first < v; });
    // A block covers base + 1 to base + size. With blocks {100, 10} and {200, 5}, id 110 falls to
    // the first and passes, 111 fails; 200 is also tested against the first and fails, while 201
    // passes. An id at or below the lowest base has no block before it.
    return after != blocks_.begin() && id <= std::prev(after)->first + std::prev(after)->second;
}

void RowChanges::AddLink(const RowLink& l) {
    Statement s(h_,
                "INSERT OR REPLACE INTO data_row_links (table_id, row_id, linked_table, linked_row, kind, link) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    s.Real(1, l.table);
    s.Real(2, l.row);
    s.Real(3, l.linkedTable);
    s.Real(4, l.linkedRow);
    s.Int(5, l.kind);
    s.Int(6, l.link);
    s.Step();
}

// Only links that have the source on their first side are copied; those naming it as linked_row
// are left alone. OR IGNORE keeps a link the new row already has.
void RowChanges::CopyLinks(double sourceTable, double sourceRow, double table, double row) {
    Statement s(h_,
                "INSERT OR IGNORE INTO data_row_links (table_id, row_id, linked_table, linked_row, kind, link) "
                "SELECT ?3, ?4, linked_table, linked_row, kind, link FROM data_row_links WHERE table_id = ?1 AND "
                "row_id = ?2");
    s.Real(1, sourceTable);
    s.Real(2, sourceRow);
    s.Real(3, table);
    s.Real(4, row);
    s.Step();
}

void RowChanges::KeepDeletion(const TableDescription& t, double row, const std::string& text, double audit,
                              double user) {
    // The time is in days, UTC: 1970-01-01 00:00 is Julian day 2440587.5 and is kept as 25569.
    Statement s(h_,
                "INSERT INTO data_deletions (table_node, row_id, text, audit_event, user, time) VALUES (?1, ?2, ?3, "
                "?4, ?5, julianday('now') - 2415018.5)");
    s.Int(1, t.node);
    s.Real(2, row);
    s.Text(3, text);
    s.Real(4, audit);
    s.Real(5, user);
    s.Step();
}

}  // namespace kva
