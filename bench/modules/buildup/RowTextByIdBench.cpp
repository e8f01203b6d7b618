// links: buildup_core agent_core sqlite3
// The calculator's directory lookup: 10,000 row texts by id (GetRowTextByID) from a directory of
// 50,000 rows opened once through the real network library against kva on loopback, answered by
// the directory's id -> row index map (made at the first lookup after the open, timed with the
// lookups), beside the twin: the same names read by a prepared SQLite query on kva's database file.
// The scan from the first row that a table that is not a directory keeps is shown for 100 lookups.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../tests/agent/TreeClient.h"
#include "../../../tests/rtl/KernelDouble.h"
#include "../../../tests/support/ScratchFolders.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/KvaSession.h"
#include "../../support/KvaTwin.h"
#include "../../support/SharedSetup.h"
#include "agent/DataTables.h"
#include "modules/buildup/settings/Bp_Types.h"

namespace {

using namespace kva::test;

constexpr double kDatabase = 400, kProjects = 100;
constexpr uint32_t kRows = 50000;
constexpr int kLookups = 10000, kScanLookups = 100;
constexpr int32_t kName = 3;  // "Строка i"

class SessionKernel : public kiv::test::TKernelDouble {
public:
    kiv::ComPtr<kiv::IKivoraSession> session;
    kiv::ComPtr<kiv::IKivoraSession> GetKivoraSession() override { return session; }
};

struct Setup : kivbench::KvaTwinBase {
    kiv::test::ScratchFolder scratch;
    std::unique_ptr<QCoreApplication> app;
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<SessionKernel> kernel{new SessionKernel};
    double table = 0;
    std::vector<double> ids;  // the ids looked up; one in ten names no row
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};

    Setup() : KvaTwinBase({"--demo-buildup"}) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        kiv::SetLogFileName(scratch.Dir() + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        TreeClient admin(kva, "admin");
        const Outcome made =
            admin.Call(60012, kDatabase, Body({{1, RawOf(kProjects)}, {2, "справочник"}, {3, RawOf(kRows)}}));
        if (made.kind != Outcome::Data) return;
        table = As<double>(ItemsOf(made.data).at(0).second);
        kernel->session = kivbench::OpenKvaSession(kva.Port(), strings, arrays, "admin", kva::test::kAdminPassword);
        std::mt19937 random(50000);
        for (int i = 0; i < kLookups; ++i)
            ids.push_back(i % 10 == 9 ? kRows + 1 + i : std::uniform_int_distribution<int>(1, kRows)(random));
    }
    ~Setup() {
        if (kernel->session) kernel->session->Close();
    }
    bool Ready() const { return table != 0 && kivbench::LoggedIn(kernel->session.Get()); }
};

Setup* Get(benchmark::State& state) {
    return kivbench::SharedSetup<Setup>(state, "no test directory of 50,000 rows at kva");
}

// The directory opened; false (with the benchmark's error) when it does not give its rows.
bool Open(benchmark::State& state, Setup& s, buildup::TDataTable& table, bool directory) {
    try {
        if (directory)
            table.OpenDirectory(s.table, -1);
        else
            table.Open(s.table, -1);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
    if (table.RecordCount() == static_cast<int32_t>(kRows)) return true;
    state.SkipWithError("the directory did not give its 50,000 rows");
    return false;
}

// The names of the first lookups are those of rows 1 … 50,000 ("Строка i"), the others empty.
bool Checked(const Setup& s, int i, const std::string& text) {
    const double id = s.ids[static_cast<size_t>(i)];
    return id > kRows ? text.empty() : text == "Строка " + std::to_string(static_cast<int>(id));
}

void BM_Directory(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    std::unique_ptr<buildup::TDataTable> table;
    for (auto _ : state) {
        state.PauseTiming();
        table.reset();
        table = std::make_unique<buildup::TDataTable>(0, 0, s->kernel.Get());
        const bool opened = Open(state, *s, *table, true);
        state.ResumeTiming();
        if (!opened) break;
        bool right = true;
        for (int i = 0; i < kLookups; ++i)
            right &= Checked(*s, i, buildup::GetRowTextByID(*table, kName, s->ids[static_cast<size_t>(i)]));
        if (!right) state.SkipWithError("a wrong name");
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_Directory)
    ->Name("RowTextByID/directory rows:50000 lookups:10000/calculator")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Twin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const std::string sql = "SELECT \"" + kva::FieldColumnName(kName) + "\" FROM \"" +
                            kva::RowsTableName(static_cast<int64_t>(s->table)) + "\" WHERE \"ID\" = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(s->db));
        return;
    }
    for (auto _ : state) {
        bool right = true;
        for (int i = 0; i < kLookups; ++i) {
            sqlite3_bind_double(st, 1, s->ids[static_cast<size_t>(i)]);
            std::string text;
            if (sqlite3_step(st) == SQLITE_ROW)
                text.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            sqlite3_reset(st);
            right &= Checked(*s, i, text);
        }
        if (!right) state.SkipWithError("a wrong name");
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_Twin)
    ->Name("RowTextByID/directory rows:50000 lookups:10000/twin")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Scan(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    buildup::TDataTable table(0, 0, s->kernel.Get());
    if (!Open(state, *s, table, false)) return;
    for (auto _ : state) {
        bool right = true;
        for (int i = 0; i < kScanLookups; ++i)
            right &= Checked(*s, i, buildup::GetRowTextByID(table, kName, s->ids[static_cast<size_t>(i)]));
        if (!right) state.SkipWithError("a wrong name");
    }
    state.SetItemsProcessed(state.iterations() * kScanLookups);
}
BENCHMARK(BM_Scan)->Name("RowTextByID/table rows:50000 lookups:100/scan")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
