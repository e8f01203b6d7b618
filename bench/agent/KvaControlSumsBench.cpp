// links: agent_core sqlite3 crypto
// kva's control sums (529) of a table of 100,000 rows beside their twin, the same digests computed
// by one scan of the rows table through SQLite's C API and MD5 through OpenSSL, without a socket.
// kva runs on a demo database in a temporary folder; the table is made by its test command.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../../tests/agent/ControlSumsTwin.h"
#include "../../tests/agent/TreeClient.h"

namespace {

using namespace kva::test;

constexpr uint32_t kRows = 100000;
constexpr double kDatabase = 400, kProjects = 100;

struct Fixture {
    KvaProcess kva;
    std::unique_ptr<TreeClient> admin;
    double table = 0;
    sqlite3* db = nullptr;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        const Outcome made =
            admin->Call(60012, kDatabase, kivnet::EncodeItems({{1, D(kProjects)}, {2, "bench"}, {3, U(kRows)}}));
        table = As<double>(ItemsOf(made.data).at(0).second);
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Fixture() { sqlite3_close(db); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaSums(benchmark::State& state) {
    Fixture& f = F();
    std::string digest;
    for (auto _ : state) {
        const Outcome o = f.admin->Call(529, f.table);
        if (o.kind != Outcome::Data) state.SkipWithError("refused");
        digest = Item(o.data, 1).value_or(std::string());
    }
    if (digest != DigestRows(f.db, f.table, {1, 2, 3, 4}).table) state.SkipWithError("another digest than the twin's");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(KvaSums)->Name("ControlSums/529 rows:100000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinSums(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        const Sums sums = DigestRows(f.db, f.table, {1, 2, 3, 4});
        if (sums.rows != kRows) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(sums.table.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TwinSums)->Name("ControlSums/529 rows:100000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
