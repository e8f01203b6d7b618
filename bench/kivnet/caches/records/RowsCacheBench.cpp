// links: kivnet_core agent_core sqlite3
// Rows of a table of 100,000 rows through a rows cache: GetRow from the pool (1,000 rows read 100
// times each) and from the record storage (each of the 100,000 rows once, every read building its
// row from the packed record), and LoadRecords of 10,000 ids from kva on loopback. The twin reads
// the same rows with SQLite's C API in kva's database file: a prepared point SELECT per row for
// GetRow, the same SELECTs with IN lists of 500 ids, the rows packed, for LoadRecords.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/agent/TreeClient.h"
#include "../../../support/CacheFolder.h"
#include "../../../support/KvaConnection.h"
#include "agent/DataTables.h"
#include "agent/PackedRecordWriter.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/records/RowsCache.h"

namespace {

using namespace kva::test;

// Setup has kva make a table, loads all its rows into a rows cache over the connection, and opens
// the same database file directly with SQLite for the twins. The GetRow benchmarks read rows that
// are already loaded, while LoadRecords fetches them again in every iteration. All of them share
// one Setup, and LoadRecords clears the shared storage and refills it with only 10,000 ids, so the
// GetRow benchmarks count on running before it.
constexpr uint32_t kRows = 100000, kLoadIds = 10000, kPoolRows = 1000;
constexpr double kDatabase = 400, kProjects = 100;

struct Setup {
    kivbench::CacheFolder cache;
    std::unique_ptr<KvaProcess> kva;
    double table = 0;
    std::unique_ptr<kivnet::ServerConnection> connection;
    // The provider is built on this list, so the list is declared first and outlives it.
    kivnet::DataNotificationList listeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    kivnet::RowsCache* rows = nullptr;
    std::vector<double> all;
    sqlite3* db = nullptr;
    std::string error;

    Setup() {
        adt::StartStaticObjects();
        kva = std::make_unique<KvaProcess>();
        {
            TreeClient admin(*kva, "admin");
            // Tag 3 asks for the number of rows; the first item of the answer carries the new
            // table's id as a double, which the cache settings and the twins' SQL both use.
            const Outcome made =
                admin.Call(60012, kDatabase, kivnet::EncodeItems({{1, D(kProjects)}, {2, "bench"}, {3, U(kRows)}}));
            table = As<double>(ItemsOf(made.data).at(0).second);
        }
        // Every read here relies on the row ids running from 1 to 100,000 without gaps.
        for (uint32_t i = 1; i <= kRows; ++i) all.push_back(i);
        connection = kivbench::ConnectAsUser(kva->Port());
        provider = std::make_unique<kivnet::RowCacheProvider>(listeners);
        kivnet::RowsCacheSettings s;
        s.tableId = table;
        s.databaseId = kDatabase;
        rows = provider->GetRowsCache(s);
        // Ten loads of 10,000 ids each. The end of a part is not clamped, so kRows must stay a
        // multiple of kLoadIds.
        for (uint32_t from = 0; from < kRows; from += kLoadIds) {
            const std::vector<double> part(all.begin() + from, all.begin() + from + kLoadIds);
            if (!rows->LoadRows(part, {})) error = "the rows were not loaded";
        }
        // Opened read-only, so the twins cannot change the file kva is serving.
        sqlite3_open_v2(kva->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Setup() {
        sqlite3_close(db);
        // The caches go while the connection still has its I/O threads; the connection and then
        // the kva process follow as members, in reverse order of declaration.
        provider.reset();
        connection->StopIoThreads();
    }
};

Setup& S() {
    static Setup s;
    return s;
}

// Gives the statement without a condition, for the callers to add their own. Consume reads the
// columns by position, so their order here must match it.
std::string Select(double table) {
    return "SELECT \"ID\", \"f1\", \"f2\", \"f3\", \"f4\" FROM \"" + kva::RowsTableName(static_cast<int64_t>(table)) +
           "\"";
}

// The row's columns read as a reader of them would.
void Consume(sqlite3_stmt* s, kva::PackedRecordWriter* pack) {
    // Column 0 is the ID and is not read; f1 to f4 are columns 1 to 4.
    const int64_t n = sqlite3_column_int64(s, 1);
    const double x = sqlite3_column_double(s, 2);
    const unsigned char* name = sqlite3_column_text(s, 3);
    const unsigned char* wide = sqlite3_column_text(s, 4);
    benchmark::DoNotOptimize(n + x);
    // The text pointers hold only until the statement is stepped, reset or finalized, so any
    // packing has to be done within this call.
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(wide);
    if (pack) {
        pack->Int32(static_cast<int32_t>(n));
        pack->Double(x);
        pack->Text(reinterpret_cast<const char*>(name));
        pack->Text(reinterpret_cast<const char*>(wide));
    }
}

void GetRowFromPool(benchmark::State& state) {
    Setup& s = S();
    if (!s.error.empty()) state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        // 100 rounds over ids 1 to 1,000 make 100,000 reads, the same number as the storage
        // benchmark and the twin, so the times compare directly.
        for (uint32_t round = 0; round < kRows / kPoolRows; ++round) {
            for (uint32_t id = 1; id <= kPoolRows; ++id) benchmark::DoNotOptimize(s.rows->GetRow(id).Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(GetRowFromPool)->Name("RowsCache/GetRow rows:100000/pool")->Unit(benchmark::kMillisecond)->UseRealTime();

void GetRowFromStorage(benchmark::State& state) {
    Setup& s = S();
    if (!s.error.empty()) state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        // The pool keeps 11 rows a bucket: reading every row once builds each from its record.
        for (const double id : s.all) benchmark::DoNotOptimize(s.rows->GetRow(id).Get());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(GetRowFromStorage)
    ->Name("RowsCache/GetRow rows:100000/storage")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TwinPointReads(benchmark::State& state) {
    Setup& s = S();
    sqlite3_stmt* st = nullptr;
    // Prepared once outside the loop, so the timing covers only binding, stepping, reading and
    // resetting.
    sqlite3_prepare_v2(s.db, (Select(s.table) + " WHERE \"ID\" = ?1").c_str(), -1, &st, nullptr);
    for (auto _ : state) {
        for (const double id : s.all) {
            sqlite3_bind_double(st, 1, id);
            if (sqlite3_step(st) == SQLITE_ROW) Consume(st, nullptr);
            // Without the reset SQLite would refuse the next bind, as the statement still stands
            // on a row.
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TwinPointReads)->Name("RowsCache/GetRow rows:100000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadRecords(benchmark::State& state) {
    Setup& s = S();
    const std::vector<double> ids(s.all.begin(), s.all.begin() + kLoadIds);
    for (auto _ : state) {
        // Emptied first, so that the load cannot be met from the records of the round before; the
        // clearing is part of the measured time.
        s.rows->Storage()->Clear();
        if (!s.rows->LoadRows(ids, {})) state.SkipWithError("the load failed");
    }
    state.SetItemsProcessed(state.iterations() * kLoadIds);
}
BENCHMARK(LoadRecords)->Name("RowsCache/LoadRecords ids:10000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinLoadRecords(benchmark::State& state) {
    Setup& s = S();
    constexpr uint32_t kList = 500;
    std::string sql = Select(s.table) + " WHERE \"ID\" IN (";
    // Makes 500 placeholders, as in ?,?,? for three; SQLite numbers them from 1, hence the i + 1
    // when binding.
    for (uint32_t i = 0; i < kList; ++i) sql += i ? ",?" : "?";
    sql += ") ORDER BY \"ID\"";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr);
    for (auto _ : state) {
        std::vector<std::string> packed;
        packed.reserve(kLoadIds);
        // 20 runs of the statement cover the 10,000 ids. Each run binds all 500 places, which
        // needs kLoadIds to be a multiple of kList.
        for (uint32_t from = 0; from < kLoadIds; from += kList) {
            for (uint32_t i = 0; i < kList; ++i) sqlite3_bind_double(st, int(i + 1), s.all[from + i]);
            while (sqlite3_step(st) == SQLITE_ROW) {
                kva::PackedRecordWriter w(4);
                Consume(st, &w);
                packed.push_back(w.Take());
            }
            sqlite3_reset(st);
        }
        // The step loop ends on an error just as it does on the last row, so this count is what
        // shows that rows are missing.
        if (packed.size() != kLoadIds) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kLoadIds);
}
BENCHMARK(TwinLoadRecords)->Name("RowsCache/LoadRecords ids:10000/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
