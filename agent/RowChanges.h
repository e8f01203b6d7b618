// The changes of rows that a commit applies, on one SQLite connection inside its transaction:
// inserts, copies, updates and deletes of a table's rows, a row id's change with the references
// to it, the links between rows, and the checks they share (a row still referenced, an id outside
// the session's blocks, a required field left empty). Table and column names come from the
// registry's description only; every value is bound.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/DataTables.h"
#include "agent/TableMetadataWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kva {

using FieldCells = std::vector<std::pair<int32_t, Cell>>;

// A link between two rows, kept in the row-links table with the kind of the record that made it.
struct RowLink {
    double table = 0, row = 0, linkedTable = 0, linkedRow = 0;
    int32_t kind = 0;  // 1 an append's parent link, 5, 6, 7 the link records
    int32_t link = 0;  // the link's own word (the parent link kind, 2 or 1)
};

// A row that refers to another through a reference field (type 6).
struct Reference {
    int64_t table = 0;
    double row = 0;
};

// A 32-byte replication entry as the other sessions receive it: the row id at 0, the kind at 28
// (0 changed or added, 2 deleted), zeros between.
std::string ReplicationEntry(double row, int32_t kind);
// The change notification (58's data) of the entries of one table.
std::string ReplicationNotice(double table, const std::string& entries);

class RowChanges {
public:
    explicit RowChanges(sqlite3* h) noexcept : h_(h) {}
    ~RowChanges();
    RowChanges(const RowChanges&) = delete;
    RowChanges& operator=(const RowChanges&) = delete;

    bool Exists(const TableDescription& t, double id);
    // The value of a stored field of a row; nothing when the row is not there.
    std::optional<Cell> Value(const TableDescription& t, double id, int32_t field);
    // The one row whose fields hold the values; nothing when none or more than one does.
    std::optional<double> FindByValues(const TableDescription& t, const FieldCells& values);

    // false when a row holds the id already: the table's key refuses it, no check before.
    bool Insert(const TableDescription& t, double id, const FieldCells& values);
    // A new row id with the stored fields of source; false when there is no source row.
    bool Copy(const TableDescription& t, double id, double source);
    // The fields take the values; false when there is no such row.
    bool Update(const TableDescription& t, double id, const FieldCells& values);
    // The row and its links go; false when there was no such row.
    bool Delete(const TableDescription& t, double id);
    // The row's id becomes to, and so do its links.
    void ChangeId(const TableDescription& t, double from, double to);
    // The reference field of referring that holds from takes to; the rows changed.
    std::vector<double> ReplaceReference(const TableDescription& referring, int32_t field, double from, double to);

    // A row of any table whose reference field refers to the row (not the row itself): what
    // keeps a row from being deleted.
    std::optional<Reference> Referencing(int64_t table, double row);
    // A row link that names the row as its master: the first detail row, by table and row.
    std::optional<Reference> LinkedDetail(int64_t table, double row);
    // The caption of the first required stored field the row leaves empty.
    std::optional<std::string> MissingRequired(const TableDescription& t, double id);
    // The same for a new row of these values alone, without a read.
    static std::optional<std::string> MissingRequired(const TableDescription& t, const FieldCells& inserted);
    // Whether id lies in an id block handed out to the session (118, or a single id of 96). The
    // session's blocks are read once for the changes' life: every block whose ids a commit's body
    // holds was handed out before the body was written.
    bool InSessionBlock(double session, double id);

    void AddLink(const RowLink& link);
    // The links of the source row, copied to the row (a clone of the rows that depend on it).
    void CopyLinks(double sourceTable, double sourceRow, double table, double row);
    // A deleted row's text, kept with the audit event and the user that deleted it.
    void KeepDeletion(const TableDescription& t, double row, const std::string& text, double audit, double user);

private:
    // A statement prepared once for the changes' life: a commit repeats the same few per row.
    sqlite3_stmt* Prepared(const std::string& sql);
    // The same under a key shorter than its SQL, which is made only the first time.
    template <class MakeSql>
    sqlite3_stmt* PreparedAs(const std::string& key, MakeSql makeSql);

    sqlite3* h_;
    std::map<std::string, sqlite3_stmt*> prepared_;
    // The session's id blocks {base, size} by base, once read.
    std::optional<double> blocksOf_;
    std::vector<std::pair<double, double>> blocks_;
};

}  // namespace kva
