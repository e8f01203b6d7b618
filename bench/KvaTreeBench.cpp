// links: agent_core sqlite3
// kva's tree requests against their twin, the same SELECTs run directly on kva's database file:
// request 5 on a folder of 10,000 children, and request 554 for the records of 500 nodes. kva
// runs on a demo database in a temporary folder; the folder is filled through request 2 first.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/agent/TreeClient.h"

namespace {

using namespace kva::test;

// The batch benchmarks index the child list from 0 to kBatch - 1, so kBatch must not exceed
// kChildren.
constexpr int kChildren = 10000;
constexpr int kBatch = 500;

// The order of the members matters: kva is made before the client that talks to it and, as members
// go in reverse, outlives it. The destructor body closes the database handle before either goes.
struct Fixture {
    KvaProcess kva;
    std::unique_ptr<TreeClient> admin;
    double folder = 0;
    std::vector<double> children;
    sqlite3* db = nullptr;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        // at(0) throws when the reply holds no record id, so a failed creation stops the setup
        // here.
        folder = RecordIds(admin->Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(300)}, {4, "bench"}})).data).at(0);
        for (int i = 0; i < kChildren; ++i) {
            const std::string name = "child " + std::to_string(i);
            children.push_back(
                RecordIds(admin->Call(2, 0, Body({{2, RawOf(int32_t{9})}, {3, D(folder)}, {4, name}})).data).at(0));
        }
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Fixture() { sqlite3_close(db); }
};

// Built on the first call and shared by the four benchmarks. Each calls it before its timed loop,
// so filling the folder is not measured.
Fixture& F() {
    static Fixture f;
    return f;
}

void KvaChildren(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        const Outcome o = f.admin->Call(5, f.folder);
        // The ids are decoded inside the timed loop, so the client's parsing counts towards kva's
        // time.
        if (RecordIds(o.data).size() != kChildren) state.SkipWithError("wrong reply");
    }
    // Makes the rate one of children, not requests: 20 iterations count as 200,000 items.
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(KvaChildren)->Name("Tree/5 children:10000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinChildren(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt* s = nullptr;
    // Prepared once, outside the timing. The EXISTS column tells for each child whether it has
    // children of its own.
    sqlite3_prepare_v2(
        f.db,
        "SELECT id, parent, ord, type, name, ident, descr, image, style, action, link, created, content_mod, "
        "attrs_mod, accessed, mod_user, state, audit, replica, trash_origin, "
        "EXISTS (SELECT 1 FROM nodes c WHERE c.parent = nodes.id) FROM nodes WHERE parent = ?1 ORDER BY ord",
        -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, static_cast<int64_t>(f.folder));
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Column 4, counted from 0, is the name; the compiler may not drop the fetch although
            // its result is unused.
            benchmark::DoNotOptimize(sqlite3_column_blob(s, 4));
            ++rows;
        }
        sqlite3_reset(s);
        if (rows != kChildren) state.SkipWithError("wrong rows");
    }
    // sqlite3_close refuses a connection that still has statements, so they are finalized here.
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(TwinChildren)->Name("Tree/5 children:10000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

void KvaBatch(benchmark::State& state) {
    Fixture& f = F();
    std::string body;
    // All 500 items are joined into one body, sent as a single request per iteration.
    for (int i = 0; i < kBatch; ++i) body += Body({{1, U(4)}, {5, D(f.children[static_cast<size_t>(i)])}});
    for (auto _ : state) {
        const Outcome o = f.admin->Call(554, 0, body);
        if (ItemsOf(o.data).size() != kBatch) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(KvaBatch)->Name("Tree/554 nodes:500/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinBatch(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt *node = nullptr, *children = nullptr, *size = nullptr;
    sqlite3_prepare_v2(
        f.db,
        "SELECT id, parent, ord, type, name, ident, descr, image, style, action, link, created, content_mod, "
        "attrs_mod, accessed, mod_user, state, audit, replica, trash_origin FROM nodes WHERE id = ?1",
        -1, &node, nullptr);
    sqlite3_prepare_v2(f.db, "SELECT 1 FROM nodes WHERE parent = ?1 LIMIT 1", -1, &children, nullptr);
    sqlite3_prepare_v2(f.db, "SELECT length(data) FROM contents WHERE node = ?1", -1, &size, nullptr);
    for (auto _ : state) {
        int rows = 0;
        for (int i = 0; i < kBatch; ++i) {
            const auto id = static_cast<int64_t>(f.children[static_cast<size_t>(i)]);
            // Three lookups a node, 1,500 per iteration. Only the node's own row is counted, since
            // a node without children or contents rightly gives none in the other two.
            for (sqlite3_stmt* s : {node, children, size}) {
                sqlite3_bind_int64(s, 1, id);
                if (sqlite3_step(s) == SQLITE_ROW && s == node) ++rows;
                // A statement that has returned a row must be reset before the next id can be
                // bound.
                sqlite3_reset(s);
            }
        }
        if (rows != kBatch) state.SkipWithError("wrong rows");
    }
    for (sqlite3_stmt* s : {node, children, size}) sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(TwinBatch)->Name("Tree/554 nodes:500/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
