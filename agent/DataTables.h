// kva's table data in SQLite, beside the node tree: a registry row per table node with its
// fields and relations, and one SQLite table of rows per table node ("ID" REAL PRIMARY KEY and a
// column per stored field). kva names those tables and columns itself, from the node id and the
// field ids, so no text from a client ever names one; every value is bound. The table node's
// content is the metadata stream generated from the registry, stored again with a new stamp on
// every change of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/TableMetadataWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kva {

class AgentLog;
class Database;
class TreeStore;

// One value of a row to store. Texts are UTF-8; blobs are bytes. A blob file whose content is
// not stored keeps only its length.
struct Cell {
    enum Kind { Null, Integer, Real, Text, Blob, Length } kind = Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;

    static Cell Int(int64_t v) { return {Integer, v, 0, {}}; }
    static Cell Number(double v) { return {Real, 0, v, {}}; }
    static Cell Utf8(std::string v) { return {Text, 0, 0, std::move(v)}; }
    static Cell Bytes(std::string v) { return {Blob, 0, 0, std::move(v)}; }
    static Cell KnownLength(int64_t v) { return {Length, v, 0, {}}; }
};
struct Statement;
// Binds the value as parameter i of the statement.
void BindCell(Statement& s, int i, const Cell& c);

struct RowValues {
    double id = 0;
    std::vector<std::pair<int32_t, Cell>> cells;  // by field id; fields left out are NULL
};

struct SortField {
    int32_t field = 0;
    bool ascending = true;
};

// A row as it is sent: its id and, when asked for, its packed record.
using RowVisitor = std::function<void(double id, const std::string* record)>;

class DataTables {
public:
    DataTables(Database& db, TreeStore& tree);  // makes the registry tables when missing
    ~DataTables();
    DataTables(const DataTables&) = delete;
    DataTables& operator=(const DataTables&) = delete;

    // Blob values up to this size travel inside the records (0: never).
    void SetInlineBlobLimit(uint64_t bytes) { inlineBlobs_ = bytes; }
    // The most rows one cursor reply holds, and how long one of its statements may run.
    void SetCursorLimits(uint32_t rows, uint32_t statementMs) {
        cursorRows_ = rows;
        statementMs_ = statementMs;
    }
    uint32_t CursorRowCap() const { return cursorRows_; }
    uint32_t StatementMs() const { return statementMs_; }
    // Where a text that Windows-1251 cannot hold is reported, once per table.
    void SetLog(AgentLog* log) { log_ = log; }

    // The demo tables (agent/PROTOCOL.md lists them) on the demo tree's table nodes.
    void AddDemo();

    // A new table on an existing node: its registry rows, its rows table, its content.
    void Define(const TableDescription& table);
    // A field more: the revision grows by one and the content is made again.
    TableDescription AddField(int64_t table, const FieldDescription& field);
    void Insert(int64_t table, const std::vector<RowValues>& rows);
    // The id after the largest row id of a table (1 for an empty one), for rows kva adds itself.
    double NextRowId(int64_t table);
    // A numeric or date-time field of one row takes the value; false when the table has no such row.
    bool UpdateNumber(int64_t table, double row, int32_t field, double value);

    // The registry's description of a table node, or none when the node holds no table.
    std::optional<TableDescription> Find(int64_t node);
    // The number of stored rows of a table node; 0 when the node holds no table.
    int64_t RowCount(int64_t node);

    // The select list of a table's stored columns ("ID" first), each taken from alias.
    static std::string SelectColumns(const TableDescription& table, const std::string& alias);

    // The column layout of the records: k x {field id, field type}.
    static std::string ColumnLayout(const TableDescription& table);
    // The next number of the field's sequence: one above both the last number it gave and the
    // largest value the field holds.
    int64_t NextSequenceValue(int64_t table, int32_t field);

    // A blob field's value in a row: its bytes, and the length a blob file keeps without them
    // (-1 when it keeps none). Nothing for a row kva does not have.
    struct StoredBlob {
        std::optional<std::string> bytes;
        int64_t length = -1;
    };
    std::optional<StoredBlob> BlobValue(const TableDescription& table, double row, int32_t field);

    // Visits the stored rows among ids (each once), with their packed records.
    void Records(const TableDescription& table, const std::vector<double>& ids, const RowVisitor& visit);

    // The rows of a table in order, a batch at a time: the rows are read under the database's
    // lock only while a batch is made, so others' requests go on between batches.
    class Cursor {
    public:
        ~Cursor();
        // Visits rows until about batchBytes were visited; false when no row was left.
        bool Next(size_t batchBytes, const RowVisitor& visit);
        // Asked while the statement runs: true interrupts it (Next then throws Interrupted).
        void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }

    private:
        friend class DataTables;
        Cursor(DataTables& owner, const TableDescription& table, bool records);
        DataTables& owner_;
        TableDescription table_;
        bool records_;
        sqlite3_stmt* stmt_ = nullptr;
        bool done_ = false;
        uint32_t left_ = 0xFFFFFFFF;  // rows still to visit
        std::function<bool()> stop_;
    };
    // A statement stopped by its cursor's stop test.
    class Interrupted : public std::runtime_error {
    public:
        Interrupted() : std::runtime_error("interrupted") {}
    };
    // Sorted by the given stored fields (then by ID), ascending by ID without them; at most
    // limit rows (0: all).
    std::unique_ptr<Cursor> Open(const TableDescription& table, const std::vector<SortField>& order, bool records,
                                 uint32_t limit);
    // A statement of the cursor query builder, whose select list is SelectColumns of the table;
    // bind gives it its values once prepared; at most rows rows are visited.
    std::unique_ptr<Cursor> OpenStatement(const TableDescription& table, const std::string& sql, bool records,
                                          uint32_t rows, const std::function<void(sqlite3_stmt*)>& bind);

private:
    void Publish(const TableDescription& table);
    std::string Pack(const TableDescription& table, sqlite3_stmt* row, int firstColumn);
    std::string Ansi(const TableDescription& table, const std::string& utf8);

    Database& db_;
    TreeStore& tree_;
    AgentLog* log_ = nullptr;
    uint64_t inlineBlobs_ = 0;
    uint32_t cursorRows_ = 1000000;
    uint32_t statementMs_ = 60000;
    std::mutex warnedMutex_;
    std::set<int64_t> warned_;  // tables whose lossy texts were reported
};

// The links between rows that commits make (kinds 5, 6 and 7), made when missing.
void PrepareDataRowLinks(sqlite3* h);

// The SQLite names kva gives a table node's rows and a field's columns.
std::string RowsTableName(int64_t node);
std::string FieldColumnName(int32_t field);
// A blob file's column of the length of a content that is not stored.
std::string LengthColumnName(int32_t field);

}  // namespace kva
