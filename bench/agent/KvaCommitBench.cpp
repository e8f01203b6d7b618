// links: agent_core sqlite3 pq
// kva's commit (32) of 10,000 appended rows of 20 fields against two twins: the same INSERTs run
// in one transaction directly on kva's database file through SQLite's C API, and the same rows
// sent by COPY to a PostgreSQL server the benchmark starts itself (libpq, loopback). kva runs on a
// demo database in a temporary folder; the table is made by its test commands.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "../support/PgServer.h"
#include "agent/DataTables.h"

namespace {

using namespace kva::test;

constexpr uint32_t kRows = 10000;
// kva hands out ids in blocks of 1,000 (118).
constexpr uint32_t kBlock = 1000;
constexpr int32_t kFields = 20;
constexpr double kDatabase = 400, kProjects = 100;

using kivbench::Items;

// Field i (5 ... 20): integers, numbers and texts in turn.
int32_t TypeOf(int32_t field) { return field % 3 == 1 ? 1 : field % 3 == 2 ? 2 : 3; }
// The test table's first four fields are N (integer), X (number), NAME (text), WIDE (Unicode text).
int32_t Type(int32_t field) { return field <= 4 ? (field == 4 ? 13 : field) : TypeOf(field); }

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double table = 0;
    sqlite3* writer = nullptr;
    double twinId = 1e15;
    kivbench::PgServer pg;
    bool pgTable = false;
    double pgId = 0;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        const Outcome made = admin->Call(60012, kDatabase, Items({{1, D(kProjects)}, {2, "bench"}, {3, U(0)}}));
        table = As<double>(ItemsOf(made.data).at(0).second);
        for (int32_t f = 5; f <= kFields; ++f)
            admin->Call(60013, table, Items({{1, U(f)}, {2, U(TypeOf(f))}, {3, "F" + std::to_string(f)}}));
        sqlite3_open_v2(kva.Database().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(writer, 5000);
        if (pg.Connected()) {
            std::string columns = "id double precision PRIMARY KEY";
            for (int32_t field = 1; field <= kFields; ++field)
                columns += ", f" + std::to_string(field) + (Type(field) == 1   ? " integer"
                                                           : Type(field) == 2 ? " double precision"
                                                                              : " text");
            pgTable = pg.Exec(("CREATE TABLE appended (" + columns + ")").c_str());
        }
    }
    ~Fixture() { sqlite3_close(writer); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

std::string Values(uint32_t row) {
    std::string v;
    for (int32_t f = 1; f <= kFields; ++f) {
        v += Items({{4, U(f)}});
        switch (Type(f)) {
            case 1: v += Items({{11, U(row)}}); break;
            case 2: v += Items({{12, D(row * 0.5)}}); break;
            case 13: v += Items({{24, std::string("r\0o\0w\0", 6)}}); break;
            default: v += Items({{13, "row " + std::to_string(row)}});
        }
    }
    return v;
}

void KvaCommit(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        state.PauseTiming();
        std::string body = Items({{30, D(0)}, {31, U(0)}, {5, D(f.table)}});
        double base = 0;
        for (uint32_t i = 1; i <= kRows; ++i) {
            if (i % kBlock == 1) base = As<double>(ItemsOf(f.admin->Call(118, 0).data).at(0).second) - (i - 1);
            if (i > 1) body += Items({{30, D(0)}, {31, U(0)}});
            body += Items({{38, U(2 * i)}, {2, D(base + i)}, {19, std::string(20, '\0')}, {202, Values(i)}});
        }
        state.ResumeTiming();
        const Outcome o = f.admin->Call(32, kDatabase, body, {}, 0xFFFFFFFF);
        if (o.kind != Outcome::Data) state.SkipWithError(("commit refused: " + o.error).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(KvaCommit)->Name("Commit/appends:10000 fields:20/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinCommit(benchmark::State& state) {
    Fixture& f = F();
    std::string names = "\"ID\"", marks = "?1";
    for (int32_t field = 1; field <= kFields; ++field) {
        names += ", \"" + kva::FieldColumnName(field) + "\"";
        marks += ", ?" + std::to_string(field + 1);
    }
    const std::string sql = "INSERT INTO \"" + kva::RowsTableName(static_cast<int64_t>(f.table)) + "\" (" + names +
                            ") VALUES (" + marks + ")";
    for (auto _ : state) {
        sqlite3_exec(f.writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(f.writer, sql.c_str(), -1, &s, nullptr);
        for (uint32_t i = 1; i <= kRows; ++i) {
            sqlite3_bind_double(s, 1, ++f.twinId);
            const std::string text = "row " + std::to_string(i);
            for (int32_t field = 1; field <= kFields; ++field) {
                switch (Type(field)) {
                    case 1: sqlite3_bind_int64(s, field + 1, i); break;
                    case 2: sqlite3_bind_double(s, field + 1, i * 0.5); break;
                    case 13: sqlite3_bind_text(s, field + 1, "row", 3, SQLITE_TRANSIENT); break;
                    default:
                        sqlite3_bind_text(s, field + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(f.writer));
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
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!copying) {
            state.SkipWithError(PQerrorMessage(f.pg.conn));
            break;
        }
        std::string batch;
        for (uint32_t i = 1; i <= kRows; ++i) {
            batch += std::to_string(++f.pgId);
            const std::string text = "row " + std::to_string(i);
            for (int32_t field = 1; field <= kFields; ++field) {
                batch += '\t';
                switch (Type(field)) {
                    case 1: batch += std::to_string(i); break;
                    case 2: batch += std::to_string(i * 0.5); break;
                    case 13: batch += "row"; break;
                    default: batch += text;
                }
            }
            batch += '\n';
            if (batch.size() > (1 << 16)) {
                PQputCopyData(f.pg.conn, batch.data(), static_cast<int>(batch.size()));
                batch.clear();
            }
        }
        PQputCopyData(f.pg.conn, batch.data(), static_cast<int>(batch.size()));
        PQputCopyEnd(f.pg.conn, nullptr);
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
