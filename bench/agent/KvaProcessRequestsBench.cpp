// links: agent_core sqlite3
// kva's process-level requests against their twin, the same SELECTs run directly on kva's
// database file: request 14 with 1,000 constants defined in node 3 (each with a value), and
// request 82 with 1,000 access entries. kva runs on a demo database in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"

namespace {

using namespace kva::test;

constexpr int kConstants = 1000;
constexpr int kEntries = 1000;

// One instance serves both the kva and the twin benchmarks of this file, so they work on the same
// database. The order of setup matters: node 3 is written through kva first, then the constants'
// values go in through a second connection to its file. Because kva is declared first, it is
// destroyed last, after both clients.
struct Fixture {
    KvaProcess kva;
    std::unique_ptr<TreeClient> admin, user;
    // Body of item 1 for request 82, packed once here. Of the 1,000 entries, the ten at i = 0,
    // 100, ... 900 carry principal 20, and the others 1000 + i, such as 1001.
    std::string entries;
    sqlite3* db = nullptr;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        user = std::make_unique<TreeClient>(kva, "user");
        std::string content;
        for (int32_t i = 1; i <= kConstants; ++i) {
            const int32_t head[2] = {i, 1};
            // Each constant is two items: 10 with its number and a 1 as 8 raw bytes, then 11 with
            // its name. Constant 7 gives {7, 1} and "c7".
            content += Body({{10, {reinterpret_cast<const char*>(head), 8}}, {11, "c" + std::to_string(i)}});
        }
        if (admin->Call(134, 3, content).kind == Outcome::Refused) throw std::runtime_error("node 3 not written");
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // kva has the same file open, so a statement that meets its lock waits up to 5 seconds
        // instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        // One transaction around the inserts spares a separate commit for each of the 1,000 rows.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* put = nullptr;
        // ?1 fills both const_id and value, so constant 7 has the value 7. Owner 0 is what
        // TwinConstants selects by.
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO constants (const_id, data_type, owner, kind, value) "
                           "VALUES (?1, 1, 0, 0, ?1)",
                           -1, &put, nullptr);
        for (int i = 1; i <= kConstants; ++i) {
            sqlite3_bind_int(put, 1, i);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Entries of other principals, the user's group among them.
        for (int i = 0; i < kEntries; ++i) entries += D(i % 100 == 0 ? 20 : 1000 + i) + U(0x3) + U(0);
    }
    ~Fixture() { sqlite3_close(db); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaConstants(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        const Outcome o = f.user->Call(14, 0);
        // The reply must hold two items per constant, 2,000 in all.
        if (ItemsOf(o.data).size() != 2 * kConstants) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kConstants);
}
BENCHMARK(KvaConstants)->Name("Process/14 constants:1000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinConstants(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt *content = nullptr, *values = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT data FROM contents WHERE node = 3", -1, &content, nullptr);
    sqlite3_prepare_v2(f.db, "SELECT const_id, data_type, kind, value FROM constants WHERE owner = ?1", -1, &values,
                       nullptr);
    for (auto _ : state) {
        // The blob pointer is valid only until the statement is reset, so it is read first.
        if (sqlite3_step(content) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(content, 0));
        sqlite3_reset(content);
        sqlite3_bind_double(values, 1, 0);
        int rows = 0;
        while (sqlite3_step(values) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(values, 3));
            ++rows;
        }
        sqlite3_reset(values);
        // The count holds only while owner 0 has no constants besides the fixture's 1,000.
        if (rows != kConstants) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(content);
    sqlite3_finalize(values);
    state.SetItemsProcessed(state.iterations() * kConstants);
}
BENCHMARK(TwinConstants)->Name("Process/14 constants:1000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

void KvaMask(benchmark::State& state) {
    Fixture& f = F();
    const std::string body = Body({{1, f.entries}});
    for (auto _ : state) {
        const Outcome o = f.user->Call(82, 0, body);
        if (o.data.size() != 6) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(KvaMask)->Name("Process/82 entries:1000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration is a single row lookup, yet it counts as kEntries items, so that its rate is in
// the same unit as KvaMask's.
void TwinMask(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt* who = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT node, developer, role, groups FROM tree_users WHERE login = 2", -1, &who, nullptr);
    for (auto _ : state) {
        if (sqlite3_step(who) != SQLITE_ROW) state.SkipWithError("no user");
        benchmark::DoNotOptimize(sqlite3_column_text(who, 3));
        sqlite3_reset(who);
    }
    sqlite3_finalize(who);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(TwinMask)->Name("Process/82 entries:1000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
