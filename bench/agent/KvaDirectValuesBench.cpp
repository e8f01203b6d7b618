// links: agent_core sqlite3
// kva's direct value read (34) against its twin, the same SELECT DISTINCT run directly on kva's
// database file through SQLite's C API with the values packed as kva packs them: the distinct
// values of an integer field of a test table of 100,000 rows that holds 10,000 of them. kva runs
// on a demo database in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "agent/DataTables.h"
#include "agent/TagStream.h"

namespace {

using namespace kva::test;

constexpr double kDatabase = 400, kProjects = 100;
constexpr uint32_t kRows = 100000, kDistinct = 10000;
constexpr int32_t kField = 11;  // i mod 10,000

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double table = 0;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        const Outcome made =
            admin->Call(60012, kDatabase,
                        Body({{1, RawOf(kProjects)}, {2, "distinct"}, {3, RawOf(kRows)}, {4, RawOf(uint32_t{2})}}));
        table = As<double>(ItemsOf(made.data).at(0).second);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_Kva(benchmark::State& state) {
    Fixture& f = F();
    const std::string body = Body({{1, RawOf(f.table)}, {2, RawOf(kField)}, {9, RawOf(int32_t{0})}});
    for (auto _ : state) {
        const Outcome o = f.admin->Call(34, f.table, body);
        // The type, then one element per value.
        if (o.kind != Outcome::Data || ItemCount(o.data) != kDistinct + 1) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Kva)->Name("DirectValues/34 rows:100000 distinct:10000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Twin(benchmark::State& state) {
    Fixture& f = F();
    const std::string sql = "SELECT DISTINCT t.\"" + kva::FieldColumnName(kField) + "\" FROM \"" +
                            kva::RowsTableName(static_cast<int64_t>(f.table)) + "\" AS t ORDER BY 1";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr);
    for (auto _ : state) {
        kva::TagStream out;
        out.Int(3, 1);
        uint32_t n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            out.Int(5, sqlite3_column_int(s, 0));
            ++n;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(out.Data().data());
        if (n != kDistinct) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Twin)
    ->Name("DirectValues/34 rows:100000 distinct:10000/twin")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
