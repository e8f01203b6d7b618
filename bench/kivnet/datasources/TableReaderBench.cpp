// links: kivnet_core agent_core sqlite3
// Reading 100,000 rows of 10 columns from kva through the table reader (the request, the chunks
// over loopback, the receiving thread's queue, each record decoded and every column read by its
// getter) and through a rowset (a data source of an active datamodel opened as a form opens it: one
// cursor load with records into its cursor and the table's rows cache, then every row handed out
// by index and its ten columns read through IDbRow), beside the twin: the same rows read in the
// same process by SQLite's C API from kva's database file, every column taken by its own accessor.
// kva runs on a demo database in a temporary folder; the table is made by its test command.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/support/HostManagers.h"
#include "../../support/CacheFolder.h"
#include "../../support/KvaConnection.h"
#include "../../support/KvaRowsetSource.h"
#include "../../support/KvaTwin.h"
#include "agent/DataTables.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/direct/TableReader.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

// The three benchmarks read one table that the shared fixture creates once through a request to
// kva. Two of them go over the connection, by TableReader and by rowset, and the third steps an
// SQLite statement on the database handle. All three take the ten columns in the same order and
// with matching types, and each checks that exactly kRows rows arrived, so a short read cannot
// pass as a fast one. The fixture is built before any timed loop starts.
constexpr uint32_t kRows = 100000;
constexpr int32_t kColumns = 10;
// These are doubles because kProjects goes into the request body by its address as 8 raw bytes;
// another type would change the body.
constexpr double kDatabase = 400, kProjects = 100;

// Takes the command at construction, so a single request can be sent without a class of its own.
class PlainRequest final : public kivnet::Request {
public:
    explicit PlainRequest(uint32_t command) { SetCommand(command); }
};

// The base is built first and destroyed last, so kva's port is known when the connection is made.
// The managers are declared before the connection and therefore outlive it. A table of 0 means
// that none was made, and the benchmarks over the connection skip themselves on it.
struct Fixture : kivbench::KvaTwinBase {
    kivbench::CacheFolder cache;
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    std::unique_ptr<kivnet::ServerConnection> connection;
    double table = 0;

    Fixture() {
        adt::StartStaticObjects();
        // The managers are handed over by address and are in place before the connection is
        // opened.
        adt::SetSessionManagers(&strings, &wide, &arrays);
        connection = kivbench::ConnectAsUser(kva.Port());
        // The ten-column test table of kva's test command.
        adt::MemoryTaggedWriter body;
        body.WriteTag(1, &kProjects, 8);
        body.WriteTag(2, "bench", 5);
        body.WriteInt(3, static_cast<int32_t>(kRows));
        body.WriteInt(4, 1);
        PlainRequest make(60012);
        make.SetNodeId(kDatabase);
        make.SetBody(body.Data(), body.Size());
        kiv::IError* error = nullptr;
        if (make.Execute(&error, true)) {
            std::vector<uint8_t> reply;
            make.CopyResultBytes(reply);
            // The table id is the 8-byte double after the first two bytes of a 10-byte reply. It
            // is copied with memcpy because that offset need not be aligned for a double. A reply
            // of any other length leaves table at 0.
            if (reply.size() == 10) std::memcpy(&table, reply.data() + 2, 8);
        }
        if (error) error->Release();
    }
    // The io threads are stopped here, before the members they may still use are destroyed.
    ~Fixture() { connection->StopIoThreads(); }
};

// Built on the first call and shared by all benchmarks, so the table is filled only once per
// process.
Fixture& F() {
    static Fixture f;
    return f;
}

void TableReaderFromKva(benchmark::State& state) {
    Fixture& f = F();
    if (f.table == 0) {
        state.SkipWithError("no table");
        return;
    }
    for (auto _ : state) {
        auto* reader = new kivnet::TableReader(f.connection->Route(), 0);
        reader->OpenTable(f.table);
        int32_t column[kColumns + 1];
        // The column positions are looked up once per opened table, not for each row. Field
        // numbers start at 1, so element 0 stays unused.
        for (int32_t field = 1; field <= kColumns; ++field) column[field] = reader->IndexOfField(field);
        kiv::IError* error = nullptr;
        uint32_t rows = 0;
        int32_t i = 0;
        double d = 0;
        bool isNull = true;
        std::string text;
        std::u16string wideText;
        // The loop also ends when reading fails, so the error is looked at only afterwards.
        while (reader->Next(&error)) {
            ++rows;
            reader->GetInt(column[1], i, isNull);
            reader->GetDouble(column[2], d, isNull);
            reader->GetString(column[3], text, isNull);
            reader->GetWideString(column[4], wideText, isNull);
            reader->GetDateTime(column[5], d, isNull);
            reader->GetInt(column[6], i, isNull);
            reader->GetInt(column[7], i, isNull);
            reader->GetDouble(column[8], d, isNull);
            reader->GetString(column[9], text, isNull);
            reader->GetDouble(column[10], d, isNull);
            benchmark::DoNotOptimize(d);
        }
        if (error) {
            // The text is passed on before the error is released, since it may belong to the
            // error.
            state.SkipWithError(error->GetText());
            error->Release();
        }
        reader->Release();
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void RowsetFromKva(benchmark::State& state) {
    Fixture& f = F();
    if (f.table == 0) {
        state.SkipWithError("no table");
        return;
    }
    for (auto _ : state) {
        // The source lives for one iteration, so each pass pays for its own load and its own
        // teardown.
        kivbench::KvaRowsetSource source(f.table, kDatabase);
        const bool loaded = source.Load();
        kiv::IDbRowset& rowset = source.Rows();
        const int32_t n = rowset.GetRowCount();
        // Rows are read only after a successful load with the full count; otherwise the loop below
        // does not run at all.
        bool read = loaded && n == static_cast<int32_t>(kRows);
        int32_t column[kColumns + 1] = {};
        int32_t i = 0;
        double d = 0;
        bool isNull = true;
        std::string text;
        std::u16string wideText;
        for (int32_t index = 0; read && index < n; ++index) {
            kiv::IDbRow* row = nullptr;
            if (!rowset.GetRow(index, &row, nullptr)) {
                read = false;
                break;
            }
            // Here the positions come from a row, so they are looked up on the first one and
            // reused for the rest.
            if (index == 0) {
                for (int32_t field = 1; field <= kColumns; ++field) column[field] = row->IndexOfField(field);
            }
            row->GetInt(column[1], i, isNull);
            row->GetDouble(column[2], d, isNull);
            row->GetText(column[3], text, isNull);
            row->GetWideString(column[4], wideText, isNull);
            row->GetDateTime(column[5], d, isNull);
            row->GetInt(column[6], i, isNull);
            row->GetInt(column[7], i, isNull);
            row->GetDouble(column[8], d, isNull);
            row->GetText(column[9], text, isNull);
            row->GetDouble(column[10], d, isNull);
            benchmark::DoNotOptimize(d);
            // Each row handed out is released before the next is asked for, so references do not
            // pile up over 100,000 rows.
            row->Release();
        }
        if (!read) {
            state.SkipWithError(loaded ? "the rows were not all handed out" : "the load failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void SqliteTwin(benchmark::State& state) {
    Fixture& f = F();
    // Result column 0 is the ID, which puts f1 to f10 at 1 to 10, the same numbers as the fields
    // above. The id is held as a double and becomes an integer for the table name.
    const std::string sql =
        "SELECT \"ID\", \"f1\", \"f2\", \"f3\", \"f4\", \"f5\", \"f6\", \"f7\", \"f8\", \"f9\", \"f10\" FROM \"" +
        kva::RowsTableName(static_cast<int64_t>(f.table)) + "\" ORDER BY \"ID\"";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(f.db));
        return;
    }
    for (auto _ : state) {
        uint32_t rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            benchmark::DoNotOptimize(sqlite3_column_double(s, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(s, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(s, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 3));
            // The text is asked for as UTF-16 to match GetWideString, and SQLite converts it if it
            // is stored in another encoding.
            benchmark::DoNotOptimize(sqlite3_column_text16(s, 4));
            benchmark::DoNotOptimize(sqlite3_column_double(s, 5));
            benchmark::DoNotOptimize(sqlite3_column_int(s, 6));
            benchmark::DoNotOptimize(sqlite3_column_int(s, 7));
            benchmark::DoNotOptimize(sqlite3_column_double(s, 8));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 9));
            benchmark::DoNotOptimize(sqlite3_column_double(s, 10));
        }
        // The reset rewinds the statement, so it is prepared once and each iteration starts again
        // at the first row.
        sqlite3_reset(s);
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// Wall time is measured because part of the work happens on the receiving thread and in kva, which
// the CPU time of the benchmark thread would miss.
BENCHMARK(TableReaderFromKva)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RowsetFromKva)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SqliteTwin)->Unit(benchmark::kMillisecond)->UseRealTime();
