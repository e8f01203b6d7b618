// links: agent_core sqlite3
// kva's multiple links request beside its twin: the child departments of 30 master departments
// (20 each, 600 rows with their records) through one 47, and the same rows through 30 separate
// cursor loads (31, link kind 3, one per master row), each one round trip of its own. kva runs on
// a demo database in a temporary folder; the 630 departments are appended by one commit first.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"

namespace {

using namespace kva::test;

constexpr int kMasters = 30;
constexpr int kChildren = 20;
constexpr double kDatabase = 400;

using kivbench::Items;

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin, user;
    double departments = 0;
    std::vector<double> masters;
    bool ready = false;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        user = std::make_unique<TreeClient>(kva, "user");
        departments = kva.DemoValue("cursor-departments");
        const Outcome block = admin->Call(118, 0);
        const double base = As<double>(ItemsOf(block.data).at(0).second);
        // The masters first, then 20 children under each: appends of one commit.
        std::string body = Items({{29, D(0)}, {28, D(0)}});
        int number = 0;
        auto append = [&](double id, double parent) {
            std::string values = Items({{4, U(1)}, {13, Ansi("Отдел " + std::to_string(static_cast<int64_t>(id)))}});
            if (parent != 0) values += Items({{4, U(2)}, {12, D(parent)}});
            body += Items({{30, D(0)},
                           {31, U(0)},
                           {5, D(departments)},
                           {38, U(static_cast<uint32_t>(++number))},
                           {2, D(id)},
                           {19, std::string(20, '\0')},
                           {202, values}});
        };
        for (int m = 0; m < kMasters; ++m) {
            masters.push_back(base + 1 + m);
            append(masters.back(), 0);
        }
        for (int m = 0; m < kMasters; ++m)
            for (int c = 0; c < kChildren; ++c) append(base + 1 + kMasters + m * kChildren + c, masters[m]);
        ready = admin->Call(32, kDatabase, body, {}, 0xFFFFFFFF).kind != Outcome::Refused;
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaMultiLinks(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ready) return state.SkipWithError("the departments were not appended");
    std::string body = Items({{1, U(0)}, {2, D(f.departments)}, {4, D(f.departments)}});
    for (const double m : f.masters) body += Items({{5, D(m)}});
    for (auto _ : state) {
        const Outcome o = f.user->Call(47, f.departments, body);
        size_t rows = 0;
        for (const auto& [tag, d] : ItemsOf(o.data)) rows += tag == 3;
        if (o.kind != Outcome::Data || rows != kMasters * kChildren) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kMasters * kChildren);
}
BENCHMARK(KvaMultiLinks)->Unit(benchmark::kMillisecond);

void ThirtyCursorLoads(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ready) return state.SkipWithError("the departments were not appended");
    std::vector<std::string> bodies;
    for (const double m : f.masters) bodies.push_back(Items({{10, ""}, {3, U(3)}, {9, D(f.departments)}, {4, D(m)}}));
    for (auto _ : state) {
        size_t rows = 0;
        for (const std::string& body : bodies) {
            const Outcome o = f.user->Call(31, f.departments, body);
            rows += RecordIds(o.data).size();
        }
        if (rows != kMasters * kChildren) state.SkipWithError("wrong rows");
    }
    state.SetItemsProcessed(state.iterations() * kMasters * kChildren);
}
BENCHMARK(ThirtyCursorLoads)->Unit(benchmark::kMillisecond);

}  // namespace
