// links: agent_core sqlite3 pq
// kva's commit (32) of 10,000 appended rows of 20 fields against two twins: the same INSERTs run
// in one transaction directly on kva's database file through SQLite's C API, and the same rows
// sent by COPY to a PostgreSQL server the benchmark starts itself (libpq, loopback). kva runs on a
// demo database in a temporary folder; the table is made by its test commands.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../support/KvaCommitTable.h"
#include "../support/PgServer.h"
#include "agent/DataTables.h"

namespace {

using namespace kva::test;

using kivbench::CommitFieldType;
using kivbench::kCommitFields;

// Times the same batch of rows along three ways into a database. The fixture makes kva's table,
// opens a second connection to its file and, if a PostgreSQL server came up, creates a table of
// matching columns there. CommitFieldType and CommitRowText decide types and texts for both twins,
// which keeps their rows alike. The id counters sit in the fixture because every round appends to
// tables that already hold the earlier rounds' rows.
constexpr uint32_t kRows = 10 * kivbench::kCommitRows;

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double table = 0;
    sqlite3* writer = nullptr;
    // Counted up before each insert, from 1e15 + 1, a range where doubles still tell neighbouring
    // whole numbers apart.
    double twinId = 1e15;
    kivbench::PgServer pg;
    // Stays false when there is no server or the table could not be made; PgCopy then skips while
    // the other two still run.
    bool pgTable = false;
    double pgId = 0;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        table = kivbench::MakeCommitTable(*admin);
        sqlite3_open_v2(kva.Database().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(writer, 5000);
        if (pg.Connected()) {
            std::string columns = "id double precision PRIMARY KEY";
            // Types 1 and 2 get numeric columns and all others text, the same split that the
            // switches below make when they write values.
            for (int32_t field = 1; field <= kCommitFields; ++field)
                columns += ", f" + std::to_string(field) + (CommitFieldType(field) == 1   ? " integer"
                                                           : CommitFieldType(field) == 2 ? " double precision"
                                                                              : " text");
            // The primary key makes PostgreSQL reject a repeated id, so `pgId` must go on rising
            // between rounds.
            pgTable = pg.Exec(("CREATE TABLE appended (" + columns + ")").c_str());
        }
    }
    ~Fixture() { sqlite3_close(writer); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaCommit(benchmark::State& state) {
    Fixture& f = F();
    // The timing loop is in the shared support code; only the table and the row count are chosen
    // here.
    kivbench::TimeKvaCommits(state, *f.admin, f.table, kRows);
}
BENCHMARK(KvaCommit)->Name("Commit/appends:10000 fields:20/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinCommit(benchmark::State& state) {
    Fixture& f = F();
    std::string names = "\"ID\"", marks = "?1";
    for (int32_t field = 1; field <= kCommitFields; ++field) {
        names += ", \"" + kva::FieldColumnName(field) + "\"";
        // Parameter 1 is the id, so field n is bound to parameter n + 1: field 1 to ?2, field 20
        // to ?21.
        marks += ", ?" + std::to_string(field + 1);
    }
    const std::string sql = "INSERT INTO \"" + kva::RowsTableName(static_cast<int64_t>(f.table)) + "\" (" + names +
                            ") VALUES (" + marks + ")";
    for (auto _ : state) {
        // One transaction for the whole round, with the write lock taken before the first row.
        sqlite3_exec(f.writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(f.writer, sql.c_str(), -1, &s, nullptr);
        for (uint32_t i = 1; i <= kRows; ++i) {
            sqlite3_bind_double(s, 1, ++f.twinId);
            // Made once per row and bound to each of its text fields except those of type 13,
            // which get the constant "row".
            const std::string text = kivbench::CommitRowText(i);
            for (int32_t field = 1; field <= kCommitFields; ++field) {
                switch (CommitFieldType(field)) {
                    case 1: sqlite3_bind_int64(s, field + 1, i); break;
                    case 2: sqlite3_bind_double(s, field + 1, i * 0.5); break;
                    case 13: sqlite3_bind_text(s, field + 1, "row", 3, SQLITE_TRANSIENT); break;
                    default:
                        sqlite3_bind_text(s, field + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(f.writer));
            // Readies the statement for the next row; all parameters are bound anew, so no old
            // value carries over.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(f.writer, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows as COPY text lines, written and sent in the timing (as a client of PostgreSQL
// would make them from its values), one COPY per round.
void PgCopy(benchmark::State& state) {
    Fixture& f = F();
    if (!f.pgTable) {
        state.SkipWithError("no PostgreSQL");
        return;
    }
    for (auto _ : state) {
        PGresult* start = PQexec(f.pg.conn, "COPY appended FROM STDIN");
        // After this status the connection accepts only copy data until the copy is ended, so any
        // other status must leave the round here.
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!copying) {
            state.SkipWithError(PQerrorMessage(f.pg.conn));
            break;
        }
        std::string batch;
        for (uint32_t i = 1; i <= kRows; ++i) {
            // The id is a double, so it is written with six decimals, such as 1.000000, which a
            // double precision column reads back exactly.
            batch += std::to_string(++f.pgId);
            const std::string text = kivbench::CommitRowText(i);
            for (int32_t field = 1; field <= kCommitFields; ++field) {
                batch += '\t';
                switch (CommitFieldType(field)) {
                    case 1: batch += std::to_string(i); break;
                    case 2: batch += std::to_string(i * 0.5); break;
                    case 13: batch += "row"; break;
                    // Goes in without escaping. COPY's text format gives tab, newline and
                    // backslash a meaning, so CommitRowText must return none of them.
                    default: batch += text;
                }
            }
            batch += '\n';
            // Sends whenever more than 65,536 bytes have gathered, which bounds the buffer without
            // a library call per row. The test follows the newline, so chunks end on whole rows.
            if (batch.size() > (1 << 16)) {
                PQputCopyData(f.pg.conn, batch.data(), static_cast<int>(batch.size()));
                batch.clear();
            }
        }
        PQputCopyData(f.pg.conn, batch.data(), static_cast<int>(batch.size()));
        // A null message ends the copy normally; a text here would make the server fail it.
        PQputCopyEnd(f.pg.conn, nullptr);
        // Waits for the server's verdict, so the round includes its work, and errors in the rows
        // sent show up here.
        PGresult* done = PQgetResult(f.pg.conn);
        const bool copied = PQresultStatus(done) == PGRES_COMMAND_OK;
        PQclear(done);
        if (!copied) state.SkipWithError(PQerrorMessage(f.pg.conn));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PgCopy)->Name("Commit/appends:10000 fields:20/pgcopy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwinCommit)->Name("Commit/appends:10000 fields:20/sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
