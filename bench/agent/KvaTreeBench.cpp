// links: agent_core sqlite3
// kva's tree requests against their twin, the same SELECTs run directly on kva's database file:
// request 5 on folders of 10,000 and 100,000 children, request 554 for the records of 500 nodes,
// and request 37 finding nodes by name from the root of trees of those sizes beside one scan of
// the nodes table that compares every name. kva runs on a demo database in a temporary folder,
// the large folder made with it in one step; its last 1,000 children are added through request
// 2, and the rate of those adds is reported beside the rate of as many adds into an empty folder
// (flat when the siblings cost nothing). The kva rows count kva's own CPU time per request
// (kva_cpu_ms) beside the client's wall time and its own CPU time (the CPU column); the client
// reads the replies in place, without copying their items out, so that its CPU stays small
// beside kva's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/agent/TreeClient.h"

namespace {

using namespace kva::test;

constexpr int kBatch = 500;
// The adds timed at the end of the filling and into an empty folder.
constexpr int kRateWindow = 1000;

// User and system CPU seconds a process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Fixture {
    KvaProcess kva;
    std::unique_ptr<TreeClient> admin;
    int size = 0;
    double folder = 0;
    std::vector<double> children;
    sqlite3* db = nullptr;
    // Request 2's rate over kRateWindow adds into an empty folder and into the large one.
    double addsPerSecondEmpty = 0, addsPerSecondFull = 0;

    explicit Fixture(int n) : kva(KvaProcess::Settings{}, {"--demo-folder", std::to_string(n - kRateWindow)}), size(n) {
        admin = std::make_unique<TreeClient>(kva, "admin");
        folder = kva.DemoValue("demo-folder");
        const double empty =
            RecordIds(admin->Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(0)}, {4, "bench"}})).data).at(0);
        addsPerSecondEmpty = Adds(empty);
        addsPerSecondFull = Adds(folder);
        children = RecordIds(admin->Call(5, folder).data);
        if (children.size() != static_cast<size_t>(n)) throw std::runtime_error("the folder is not whole");
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Fixture() { sqlite3_close(db); }

    double Adds(double parent) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRateWindow; ++i) {
            const std::string name = "child " + std::to_string(i);
            admin->Call(2, 0, Body({{2, RawOf(int32_t{11})}, {3, D(parent)}, {4, name}}));
        }
        return kRateWindow / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// One kva per folder size, made when a benchmark first asks for it.
Fixture& F(int size) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& f = made[size];
    if (!f) f = std::make_unique<Fixture>(size);
    return *f;
}

// kva's CPU time per iteration, in milliseconds, as a counter beside the wall time.
void CountKvaCpu(benchmark::State& state, const Fixture& f, double cpuBefore) {
    state.counters["kva_cpu_ms"] =
        (CpuSeconds(f.kva.Pid()) - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
}

void KvaChildren(benchmark::State& state) {
    Fixture& f = F(static_cast<int>(state.range(0)));
    const double cpuBefore = CpuSeconds(f.kva.Pid());
    for (auto _ : state) {
        const Outcome o = f.admin->Call(5, f.folder);
        if (RecordIds(o.data).size() != static_cast<size_t>(f.size)) state.SkipWithError("wrong reply");
    }
    CountKvaCpu(state, f, cpuBefore);
    // Request 2's rate into an empty folder and into this one at its size.
    state.counters["adds_per_s_empty"] = f.addsPerSecondEmpty;
    state.counters["adds_per_s_full"] = f.addsPerSecondFull;
    state.SetItemsProcessed(state.iterations() * f.size);
}
BENCHMARK(KvaChildren)
    ->Name("Tree/5 children/kva")
    ->ArgName("children")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TwinChildren(benchmark::State& state) {
    Fixture& f = F(static_cast<int>(state.range(0)));
    sqlite3_stmt* s = nullptr;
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
            benchmark::DoNotOptimize(sqlite3_column_blob(s, 4));
            ++rows;
        }
        sqlite3_reset(s);
        if (rows != f.size) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * f.size);
}
BENCHMARK(TwinChildren)
    ->Name("Tree/5 children/twin")
    ->ArgName("children")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void KvaBatch(benchmark::State& state) {
    Fixture& f = F(10000);
    std::string body;
    for (int i = 0; i < kBatch; ++i) body += Body({{1, U(4)}, {5, D(f.children[static_cast<size_t>(i)])}});
    const double cpuBefore = CpuSeconds(f.kva.Pid());
    for (auto _ : state) {
        const Outcome o = f.admin->Call(554, 0, body);
        if (ItemCount(o.data) != kBatch) state.SkipWithError("wrong reply");
    }
    CountKvaCpu(state, f, cpuBefore);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(KvaBatch)->Name("Tree/554 nodes:500/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinBatch(benchmark::State& state) {
    Fixture& f = F(10000);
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
            for (sqlite3_stmt* s : {node, children, size}) {
                sqlite3_bind_int64(s, 1, id);
                if (sqlite3_step(s) == SQLITE_ROW && s == node) ++rows;
                sqlite3_reset(s);
            }
        }
        if (rows != kBatch) state.SkipWithError("wrong rows");
    }
    for (sqlite3_stmt* s : {node, children, size}) sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(TwinBatch)->Name("Tree/554 nodes:500/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

// The name the find looks for: the large folder's children are "Узел 1" and on, so it names one
// child of the smaller tree and eleven of the larger one.
const std::string& Sought() {
    static const std::string name = Ansi("Узел 9000");
    return name;
}

// The nodes whose name holds the sought name, by one scan of kva's nodes table.
int ScanForName(sqlite3_stmt* s) {
    int matches = 0;
    const std::string& sought = Sought();
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* name = static_cast<const char*>(sqlite3_column_blob(s, 1));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 1));
        if (name && std::string_view(name, size).find(sought) != std::string_view::npos) ++matches;
    }
    sqlite3_reset(s);
    return matches;
}

sqlite3_stmt* NameScan(const Fixture& f) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT id, name FROM nodes", -1, &s, nullptr);
    return s;
}

// 37 by name from the root, in the form the find panel sends it (4 the name, 57, 2 and 59 empty).
void KvaFind(benchmark::State& state) {
    Fixture& f = F(static_cast<int>(state.range(0)));
    sqlite3_stmt* scan = NameScan(f);
    const auto expected = static_cast<size_t>(ScanForName(scan));
    sqlite3_finalize(scan);
    const std::string body = Body({{4, Sought()}, {57, ""}, {2, ""}, {59, ""}});
    const double cpuBefore = CpuSeconds(f.kva.Pid());
    for (auto _ : state) {
        const Outcome o = f.admin->Call(37, 0, body);
        if (expected == 0 || RecordIds(o.data).size() != expected) {
            state.SkipWithError("wrong nodes found");
            break;
        }
    }
    CountKvaCpu(state, f, cpuBefore);
    state.SetItemsProcessed(state.iterations() * f.size);
}
BENCHMARK(KvaFind)
    ->Name("Tree/37 find by name/kva")
    ->ArgName("nodes")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TwinFind(benchmark::State& state) {
    Fixture& f = F(static_cast<int>(state.range(0)));
    sqlite3_stmt* scan = NameScan(f);
    for (auto _ : state) {
        if (ScanForName(scan) == 0) {
            state.SkipWithError("no name found");
            break;
        }
    }
    sqlite3_finalize(scan);
    state.SetItemsProcessed(state.iterations() * f.size);
}
BENCHMARK(TwinFind)
    ->Name("Tree/37 find by name/twin")
    ->ArgName("nodes")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
