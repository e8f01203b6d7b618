// links: agent_core sqlite3
// kva's commit (32) of 1,000 appended rows of 20 fields against its twin, the same INSERTs run in
// one transaction directly on kva's database file through SQLite's C API. kva runs on a demo
// database in a temporary folder; the table is made by its test commands.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../support/KvaCommitTable.h"
#include "agent/DataTables.h"

namespace {

using namespace kva::test;

using kivbench::CommitFieldType;
using kivbench::kCommitFields;
using kivbench::kCommitRows;

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double table = 0;
    sqlite3* writer = nullptr;
    double twinId = 1e15;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        table = kivbench::MakeCommitTable(*admin);
        sqlite3_open_v2(kva.Database().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(writer, 5000);
    }
    ~Fixture() { sqlite3_close(writer); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaCommit(benchmark::State& state) {
    Fixture& f = F();
    kivbench::TimeKvaCommits(state, *f.admin, f.table);
}
BENCHMARK(KvaCommit)->Name("Commit/appends:1000 fields:20/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinCommit(benchmark::State& state) {
    Fixture& f = F();
    std::string names = "\"ID\"", marks = "?1";
    for (int32_t field = 1; field <= kCommitFields; ++field) {
        names += ", \"" + kva::FieldColumnName(field) + "\"";
        marks += ", ?" + std::to_string(field + 1);
    }
    const std::string sql = "INSERT INTO \"" + kva::RowsTableName(static_cast<int64_t>(f.table)) + "\" (" + names +
                            ") VALUES (" + marks + ")";
    for (auto _ : state) {
        sqlite3_exec(f.writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(f.writer, sql.c_str(), -1, &s, nullptr);
        for (uint32_t i = 1; i <= kCommitRows; ++i) {
            sqlite3_bind_double(s, 1, ++f.twinId);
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
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(f.writer, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kCommitRows);
}
BENCHMARK(TwinCommit)->Name("Commit/appends:1000 fields:20/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
