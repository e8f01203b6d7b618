// links: agent_core sqlite3
// kva's table-data requests against their twin, the same SELECTs run directly on kva's database
// file through SQLite's C API with the rows packed into a buffer: 31 with records over a table of
// 100,000 rows, and 30 for 1,000 ids of it. kva runs on a demo database in a temporary folder; the
// table is made by its test command.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "agent/DataTables.h"
#include "agent/PackedRecordWriter.h"
#include "agent/TagStream.h"
#include "platform/text/CodePages.h"

namespace {

using namespace kva::test;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kIds = 1000;
constexpr double kDatabase = 400, kProjects = 100;

using kivbench::Items;

// The base class supplies kva and the database connection db, and it is built first, so both are
// there when the admin client logs in. The table is made once and then only read, which lets the
// four benchmarks run in any order.
struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double table = 0;
    // Record ids as raw doubles laid end to end: KvaRecords sends the string as it is, and
    // TwinRecords copies it back into an array.
    std::string ids;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        const Outcome made = admin->Call(60012, kDatabase, Items({{1, D(kProjects)}, {2, "bench"}, {3, U(kRows)}}));
        // The first item of the reply is the new table's id; at(0) throws if the reply is empty,
        // so no benchmark runs without a table.
        table = As<double>(ItemsOf(made.data).at(0).second);
        // Every hundredth row, spread over the table.
        for (uint32_t i = 0; i < kIds; ++i) ids += D(1 + i * (kRows / kIds));
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// The twin's packing of a row of the bench table (N integer, X number, NAME text, WIDE Unicode
// text), as kva packs it.
std::string PackRow(sqlite3_stmt* s) {
    kva::PackedRecordWriter w(4);
    // NULL has to be asked for by type, because sqlite3_column_int would return a plain 0 for it.
    if (sqlite3_column_type(s, 1) == SQLITE_NULL)
        w.Null();
    else
        w.Int32(sqlite3_column_int(s, 1));
    if (sqlite3_column_type(s, 2) == SQLITE_NULL)
        w.Null();
    else
        w.Double(sqlite3_column_double(s, 2));
    kivbench::PackAnsiText(w, s, 3);
    // There is no NULL branch here: SQLite gives a null pointer and length 0 for a NULL column,
    // which makes an empty view and so an empty text.
    const std::string_view wide(reinterpret_cast<const char*>(sqlite3_column_text(s, 4)),
                                static_cast<size_t>(sqlite3_column_bytes(s, 4)));
    w.WideText(kiv::platform::Utf8ToUtf16(wide));
    return w.Take();
}

// PackRow reads columns by position, so this order is binding: ID is column 0, and f1 to f4 are
// columns 1 to 4.
std::string SelectList() { return "\"ID\", \"f1\", \"f2\", \"f3\", \"f4\""; }

void KvaCursor(benchmark::State& state) {
    Fixture& f = F();
    const std::string body = Items({{5, D(f.table)}, {3, U(0)}, {10, ""}});
    for (auto _ : state) {
        const Outcome o = f.admin->Call(31, f.table, body);
        // A lower bound on size, 100,000 * 20 = 2,000,000 bytes, stands in for counting the
        // records, which would add client work to the timed loop.
        if (o.kind != Outcome::Data || o.data.size() < kRows * 20) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(KvaCursor)->Name("TableData/31 rows:100000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinCursor(benchmark::State& state) {
    Fixture& f = F();
    sqlite3_stmt* s = nullptr;
    // A table name can't be a bound parameter, so it is built into the SQL from the table's id.
    const std::string sql = "SELECT " + SelectList() + " FROM \"" + kva::RowsTableName(static_cast<int64_t>(f.table)) +
                            "\" ORDER BY \"ID\"";
    sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr);
    for (auto _ : state) {
        // The stream is new in each iteration, so the cost of growing its buffer is part of the
        // time.
        kva::TagStream out;
        uint32_t rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            out.Empty(21).Double(1, sqlite3_column_double(s, 0)).Bytes(2, PackRow(s));
            ++rows;
        }
        // Rewinds the statement; the next iteration then reads from the first row again.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(out.Data().data());
        if (rows != kRows) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TwinCursor)->Name("TableData/31 rows:100000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

void KvaRecords(benchmark::State& state) {
    Fixture& f = F();
    // Item 6 gives the number of ids and item 7 the ids themselves, so the two must agree.
    const std::string body = Items({{5, D(f.table)}, {8, U(1)}, {6, U(kIds)}, {7, f.ids}});
    for (auto _ : state) {
        const Outcome o = f.admin->Call(30, kDatabase, body);
        if (RecordIds(o.data).size() != kIds) state.SkipWithError("wrong reply");
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(KvaRecords)->Name("TableData/30 ids:1000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinRecords(benchmark::State& state) {
    Fixture& f = F();
    // The same two IN lists of 500 placeholders.
    std::string sql = "SELECT " + SelectList() + " FROM \"" + kva::RowsTableName(static_cast<int64_t>(f.table)) +
                      "\" WHERE \"ID\" IN (";
    // Only the first placeholder goes without a comma: "?,?,?" and so on up to 500.
    for (uint32_t i = 0; i < kIds / 2; ++i) sql += i ? ",?" : "?";
    sql += ") ORDER BY \"ID\"";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr);
    std::vector<double> ids(kIds);
    // The string must be exactly kIds doubles long, 1,000 * 8 = 8,000 bytes, or the copy would not
    // match the array.
    std::memcpy(ids.data(), f.ids.data(), f.ids.size());
    for (auto _ : state) {
        kva::TagStream out;
        uint32_t rows = 0;
        for (uint32_t half = 0; half < 2; ++half) {
            // Parameters count from 1 and ids from 0. In the second half, i = 0 binds parameter 1
            // to ids[500], which is record 1 + 500 * 100 = 50001.
            for (uint32_t i = 0; i < kIds / 2; ++i)
                sqlite3_bind_double(s, static_cast<int>(i + 1), ids[half * kIds / 2 + i]);
            while (sqlite3_step(s) == SQLITE_ROW) {
                out.Double(1, sqlite3_column_double(s, 0)).Bytes(2, PackRow(s));
                ++rows;
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before the second half is bound.
            sqlite3_reset(s);
        }
        benchmark::DoNotOptimize(out.Data().data());
        if (rows != kIds) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(TwinRecords)->Name("TableData/30 ids:1000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
