// links: kivnet_core agent_core sqlite3 pq
// 1,000,000 rows of one table loaded and read row by row, end to end, against what a user would
// pick instead. The table: an integer key, a text of 20 to 40 Cyrillic letters, a decimal, a date
// and a reference. kiv: kva on loopback (the table added to its demo database before it starts),
// a data source opened as a form opens it: one cursor load with records into its cursor and the
// table's rows cache, the rowset bound to the cursor, then every row read by index through the
// rowset as the host reads it (IDbRowset GetRow, the five values through IDbRow). The twin: libpq reading the same rows
// from a PostgreSQL server that the benchmark starts itself in a temporary folder (its own port and socket folder,
// stopped afterwards) with one SELECT and binary results.
//
// Each side reports its rows per second and its peak memory above what the process held before
// the side ran (the peak is reset through /proc/self/clear_refs before each run).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "../../../support/CacheFolder.h"
#include "../../../support/KvaConnection.h"
#include "../../../support/KvaRowsetSource.h"
#include "../../../support/PgServer.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/TreeStore.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace {

constexpr int kRows = 1000000;
constexpr int64_t kDatabase = 400;

// The row i's values, the same on both servers.
std::string TextOf(int i) {
    static const char* const kLetters[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л", "м", "н", "о",
                                           "п", "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "э", "ю", "я"};
    std::string t;
    const int n = 20 + i % 21;
    for (int k = 0; k < n; ++k) t += kLetters[(i * 7 + k) % 28];
    return t;
}
double AmountOf(int i) { return (i % 100000) * 1.25 + 0.5; }
// Days since 1899-12-30 (kva's date-time) and the same day in PostgreSQL's date.
double DayOf(int i) { return 45000 + i % 3000; }
double DeptOf(int i) { return i % 10 + 1; }

long StatusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(std::string(field) + ":", 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
    return -1;
}
// The high-water mark starts again at the present size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The big table in kva's demo database, made while kva is stopped.
double AddKvaTable(kva::test::KvaProcess& kva) {
    kva.Stop();
    std::string error;
    auto db = kva::Database::Open(kva.Database(), kva::Database::Mode::OpenExisting, error);
    if (!db) return 0;
    double node = 0;
    {
        kva::TreeStore tree(*db);
        kva::DataTables tables(*db, tree);
        const kva::Principal admin = tree.Who(static_cast<int64_t>(db->FindUser("admin")->id));
        std::vector<int64_t> touched;
        kva::NewNode n;
        n.type = kva::nodetype::kTable;
        n.parent = static_cast<int64_t>(kva.DemoValue("cursor-folder"));
        n.name = kva::Ansi("Миллион строк");
        const int64_t id = tree.Add(admin, n, touched);
        kva::TableDescription t;
        t.node = id;
        t.database = kDatabase;
        t.tableName = "MILLION";
        t.title = "Миллион строк";
        t.tag59 = 1;
        auto field = [](int32_t fid, const char* code, int32_t type) {
            kva::FieldDescription f;
            f.id = fid;
            f.code = f.name = f.caption = code;
            f.type = type;
            return f;
        };
        using namespace kva::fieldtype;
        t.fields = {field(1, "N", kInteger), field(2, "TEXT", kText), field(3, "AMOUNT", kNumber),
                    field(4, "DAY", kDateTime), field(5, "DEPT", kReference)};
        t.fields[2].scale = 2;
        t.fields[4].referenceTable = kva.DemoValue("cursor-departments");
        t.fields[4].displayField = 1;
        tables.Define(t);
        std::vector<kva::RowValues> rows;
        for (int i = 1; i <= kRows; ++i) {
            rows.push_back({double(i),
                            {{1, kva::Cell::Int(i)},
                             {2, kva::Cell::Utf8(TextOf(i))},
                             {3, kva::Cell::Number(AmountOf(i))},
                             {4, kva::Cell::Number(DayOf(i))},
                             {5, kva::Cell::Number(DeptOf(i))}}});
            if (rows.size() == 50000) {
                tables.Insert(id, rows);
                rows.clear();
            }
        }
        node = double(id);
    }
    db.reset();
    kva.Restart();
    return node;
}

// The server of the twin with the same rows as kva's table.
struct PgServer : kivbench::PgServer {
    PgServer() {
        if (!Connected()) return;
        Exec(
            "CREATE TABLE million (id bigint PRIMARY KEY, n integer, text varchar(40), amount numeric(15,2), "
            "day date, dept bigint)");
        PQclear(PQexec(conn, "COPY million FROM STDIN"));
        std::string batch;
        char line[256];
        for (int i = 1; i <= kRows; ++i) {
            // kva's dates count days from 1899-12-30.
            const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{1899} / 12 / 30} +
                                                  std::chrono::days{int(DayOf(i))}};
            std::snprintf(line, sizeof line, "%d\t%d\t%s\t%.2f\t%04d-%02u-%02u\t%.0f\n", i, i, TextOf(i).c_str(),
                          AmountOf(i), int(day.year()), unsigned(day.month()), unsigned(day.day()), DeptOf(i));
            batch += line;
            if (batch.size() > (1 << 20)) {
                PQputCopyData(conn, batch.data(), int(batch.size()));
                batch.clear();
            }
        }
        PQputCopyData(conn, batch.data(), int(batch.size()));
        PQputCopyEnd(conn, nullptr);
        PQclear(PQgetResult(conn));
        Exec("VACUUM ANALYZE million");
    }
};

struct Setup {
    kivbench::CacheFolder cache;
    std::unique_ptr<kva::test::KvaProcess> kva;
    double table = 0;
    std::unique_ptr<kivnet::ServerConnection> connection;
    std::unique_ptr<PgServer> pg;

    Setup() {
        adt::StartStaticObjects();
        kva = std::make_unique<kva::test::KvaProcess>();
        table = AddKvaTable(*kva);
        connection = kivbench::ConnectAsUser(kva->Port());
        pg = std::make_unique<PgServer>();
    }
    ~Setup() {
        pg.reset();
        connection->StopIoThreads();
    }
};

Setup& S() {
    static Setup s;
    return s;
}

// CPU milliseconds (user and system) of a process so far; of this process for 0.
double CpuMs(pid_t pid) {
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/stat" : std::string("/proc/self/stat"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // Fields 14 and 15 of the line (utime, stime), counted from the state, which is field 3.
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A numeric column of a row handed out by the rowset; 0 for NULL.
double Number(kiv::IDbRow& row, int32_t column) {
    double value = 0;
    bool isNull = true;
    return row.GetDouble(column, value, isNull) && !isNull ? value : 0;
}

void KivCursorLoad(benchmark::State& state) {
    Setup& s = S();
    if (s.table == 0) state.SkipWithError("no kva table");
    long peakKib = 0;
    double loadMs = 0, readMs = 0, kvaCpuMs = 0, loadCpuMs = 0;
    for (auto _ : state) {
        const long before = StatusKib("VmRSS");
        ResetPeak();
        auto source = std::make_unique<kivbench::KvaRowsetSource>(s.table, kDatabase);
        const auto start = std::chrono::steady_clock::now();
        const double kvaCpu = CpuMs(s.kva->Pid()), ownCpu = CpuMs(0);
        const bool loadedAll = source->Load();
        kiv::IDbRowset& rowset = source->Rows();
        const int32_t n = rowset.GetRowCount();
        if (!loadedAll || n != kRows) {
            state.SkipWithError("the load failed");
            break;
        }
        const auto loaded = std::chrono::steady_clock::now();
        kvaCpuMs += CpuMs(s.kva->Pid()) - kvaCpu;
        loadCpuMs += CpuMs(0) - ownCpu;
        // Row by row, by index: the row handed out by the rowset, its five values.
        double sum = 0;
        size_t letters = 0;
        char text[128];
        for (int32_t i = 0; i < n; ++i) {
            kiv::IDbRow* row = nullptr;
            if (!rowset.GetRow(i, &row, nullptr)) {
                state.SkipWithError("a row was not handed out");
                break;
            }
            bool isNull = true;
            sum += Number(*row, 0) + Number(*row, 2) + Number(*row, 3) + Number(*row, 4);
            if (row->GetString(1, text, sizeof text, isNull) && !isNull) letters += std::strlen(text);
            row->Release();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(letters);
        const auto read = std::chrono::steady_clock::now();
        loadMs += std::chrono::duration<double, std::milli>(loaded - start).count();
        readMs += std::chrono::duration<double, std::milli>(read - loaded).count();
        peakKib = std::max(peakKib, StatusKib("VmHWM") - before);
        source.reset();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MiB"] = double(peakKib) / 1024;
    // Where the time goes: the load (the server's statement and the reply) and the reading.
    state.counters["load_ms"] = loadMs / double(state.iterations());
    state.counters["read_ms"] = readMs / double(state.iterations());
    // The CPU of the load: kva's (its statement, packing and sending) and this process's (the
    // receiving thread's decoding into the cursor and the record storage).
    state.counters["kva_cpu_ms"] = kvaCpuMs / double(state.iterations());
    state.counters["load_cpu_ms"] = loadCpuMs / double(state.iterations());
}
BENCHMARK(KivCursorLoad)
    ->Name("CursorRows/kva rows:1000000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

uint32_t Be32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}
int64_t Be64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return int64_t(be64toh(v));
}
// A binary numeric: count, weight, sign, scale, then base-10000 digits.
double Numeric(const char* p) {
    const int16_t count = int16_t(ntohs(*reinterpret_cast<const uint16_t*>(p)));
    const int16_t weight = int16_t(ntohs(*reinterpret_cast<const uint16_t*>(p + 2)));
    const uint16_t sign = ntohs(*reinterpret_cast<const uint16_t*>(p + 4));
    double v = 0;
    for (int k = 0; k < count; ++k)
        v += ntohs(*reinterpret_cast<const uint16_t*>(p + 8 + 2 * k)) * std::pow(10000.0, weight - k);
    return sign == 0x4000 ? -v : v;
}

void LibpqSelect(benchmark::State& state) {
    Setup& s = S();
    if (!s.pg || !s.pg->conn || PQstatus(s.pg->conn) != CONNECTION_OK) state.SkipWithError("no PostgreSQL");
    long peakKib = 0;
    for (auto _ : state) {
        const long before = StatusKib("VmRSS");
        ResetPeak();
        PGresult* res = PQexecParams(s.pg->conn, "SELECT id, n, text, amount, day, dept FROM million ORDER BY id", 0,
                                     nullptr, nullptr, nullptr, nullptr, 1);
        const int n = PQntuples(res);
        if (PQresultStatus(res) != PGRES_TUPLES_OK || n != kRows) {
            state.SkipWithError(PQerrorMessage(s.pg->conn));
            PQclear(res);
            break;
        }
        double sum = 0;
        size_t letters = 0;
        for (int i = 0; i < n; ++i) {
            sum += double(Be64(PQgetvalue(res, i, 0))) + Be32(PQgetvalue(res, i, 1));
            letters += size_t(PQgetlength(res, i, 2));
            sum += Numeric(PQgetvalue(res, i, 3)) + int32_t(Be32(PQgetvalue(res, i, 4))) +
                   double(Be64(PQgetvalue(res, i, 5)));
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(letters);
        peakKib = std::max(peakKib, StatusKib("VmHWM") - before);
        PQclear(res);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MiB"] = double(peakKib) / 1024;
}
BENCHMARK(LibpqSelect)
    ->Name("CursorRows/libpq rows:1000000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
