// links: agent_core sqlite3
// kva's cursor queries against their twin, the same SELECTs run directly on kva's database file
// through SQLite's C API with the rows packed into a buffer: 31 with records over the demo journal
// (10,000 rows) in id order, and sorted through the departments' directory (a LEFT JOIN). kva runs
// on a demo database in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "agent/DataTables.h"
#include "agent/PackedRecordWriter.h"
#include "agent/TagStream.h"
#include "platform/text/CodePages.h"

namespace {

using namespace kva::test;

// Runs one reading query in two orders, each through kva and directly on its file. Kva and Twin
// hold the common loops, and the four small functions supply only what differs: extra request
// items for kva, a join and an order for SQLite. Every round checks the row count, so a query that
// loses rows is reported as an error.
constexpr uint32_t kRows = 10000;

// Joins the integers as 4-byte words in host order: three words give 12 bytes.
std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> user;
    double journal = 0, departments = 0;

    Fixture() {
        user = std::make_unique<TreeClient>(kva, "user");
        journal = kva.DemoValue("cursor-journal");
        departments = kva.DemoValue("cursor-departments");
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void Kva(benchmark::State& state, const std::string& extra) {
    Fixture& f = F();
    const std::string body = kivnet::EncodeItems({{5, D(f.journal)}, {3, U(0)}, {10, ""}}) + extra;
    for (auto _ : state) {
        // Picking the record ids out of the reply is timed as well, as a client's cost of reading
        // it.
        const Outcome o = f.user->Call(31, f.journal, body);
        if (o.kind != Outcome::Data || RecordIds(o.data).size() != kRows) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void Twin(benchmark::State& state, const std::string& from, const std::string& order) {
    Fixture& f = F();
    auto rows = [](double node) { return "\"" + kva::RowsTableName(static_cast<int64_t>(node)) + "\""; };
    std::string sql =
        "SELECT j.\"ID\", j.\"f1\", j.\"f2\", j.\"f3\", j.\"f4\" FROM " + rows(f.journal) + " AS j" + from;
    // `from` carries only the join keyword; the directory and its condition are added here. An
    // empty `from` leaves a plain scan of the journal.
    if (!from.empty()) sql += rows(f.departments) + " AS d ON d.\"ID\" = j.\"f4\"";
    sql += " ORDER BY " + order;
    sqlite3_stmt* s = nullptr;
    // Prepared once, before the loop, so the twin's figure leaves out SQL parsing; the reset after
    // each round lets the statement run again.
    sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr);
    for (auto _ : state) {
        kva::TagStream out;
        uint32_t n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            out.Empty(21).Double(1, sqlite3_column_double(s, 0)).Bytes(2, kivbench::PackJournalRow(s));
            ++n;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(out.Data().data());
        if (n != kRows) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void KvaById(benchmark::State& state) { Kva(state, ""); }
BENCHMARK(KvaById)->Name("CursorQuery/31 rows:10000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinById(benchmark::State& state) { Twin(state, "", "j.\"ID\""); }
BENCHMARK(TwinById)->Name("CursorQuery/31 rows:10000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

void KvaThroughPath(benchmark::State& state) {
    // Tag 19 holds the departments' node followed by one word, and this sort is meant to match the
    // twin's order by the department's f1.
    Kva(state, kivnet::EncodeItems({{12, Words({1, 1, 1})}, {19, D(F().departments) + Words({4})}}));
}
BENCHMARK(KvaThroughPath)
    ->Name("CursorQuery/31 rows:10000 path sort/kva")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The left join keeps journal rows without a department, so the count stays 10,000. Such rows sort
// last, and the id settles ties.
void TwinThroughPath(benchmark::State& state) { Twin(state, " LEFT JOIN ", "d.\"f1\" ASC NULLS LAST, j.\"ID\""); }
BENCHMARK(TwinThroughPath)
    ->Name("CursorQuery/31 rows:10000 path sort/twin")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
