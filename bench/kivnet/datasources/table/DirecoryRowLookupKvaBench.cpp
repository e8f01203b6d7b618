// links: kivnet_core agent_core sqlite3
// The directory lookup over 10,000 master rows: kva's staff with 10,000 more appended, each
// pointing to a department of its own (10,000 departments appended), a datamodel of the staff and
// the directory lookup over their department field. Row by row (the staff rowset's current row
// moved to each, as a grid scrolls), the department of the row is asked of the directory lookup,
// which loads the departments of a page of 110 staff rows at once; beside the twin, the plain
// lookup of the same department ids one by one. Before each pass the departments' record storage
// is emptied, so both start cold. kva runs on its demo database in a temporary folder.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/support/HostManagers.h"
#include "../../../support/KvaConnection.h"
#include "../../../support/KvaRowsAppend.h"
#include "../../../support/KvaTwin.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowLookups.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/DirecoryRowLookup.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestMonitor.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using namespace kva::test;
using kivbench::Items;

constexpr int kAppended = 10000;
constexpr uint32_t kRecordContents = 30;
constexpr int32_t kDeptField = 2;

// Counts the record-content requests sent.
struct RecordLoads final : kivnet::RequestMonitor {
    std::atomic<int64_t> count{0};
    void RequestExecuted(kivnet::Request& request) noexcept override {
        if (request.Command() == kRecordContents) count.fetch_add(1);
    }
};

struct Fixture : kivbench::KvaTwinBase {
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    std::unique_ptr<kivnet::ServerConnection> connection;
    kivnet::Datamodel* datamodel = nullptr;
    kiv::IDbRowset* staffRows = nullptr;
    kivnet::DirecoryRowLookup* directory = nullptr;
    kivnet::AgentRowLookup* plain = nullptr;
    std::vector<double> deptIds;  // per staff row; 0 for none
    double departments = 0;
    RecordLoads loads;
    std::string error;

    Fixture() {
        adt::StartStaticObjects();
        adt::SetSessionManagers(&strings, &wide, &arrays);
        departments = kva.DemoValue("cursor-departments");
        const double staff = kva.DemoValue("cursor-staff");
        std::vector<double> made;
        error = kivbench::AppendRows(kva, departments, kAppended, made, [](int n, double) {
            return Items({{4, U(1)}, {13, Ansi("Отдел " + std::to_string(n))}});
        });
        if (!error.empty()) return;
        std::vector<double> staffMade;
        error = kivbench::AppendRows(kva, staff, kAppended, staffMade, [&](int n, double) {
            return Items(
                {{4, U(1)}, {13, Ansi("Сотрудник " + std::to_string(n))}, {4, U(2)}, {12, D(made[size_t(n)])}});
        });
        if (!error.empty()) return;
        connection = kivbench::ConnectAsUser(kva.Port());
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        kivnet::RegisterDirecoryRowLookup();
        std::vector<uint8_t> description;
        const int32_t staffUid = 2;
        kivbench::RootAndTable(description, staffUid, staff);
        datamodel = kivbench::ActiveDatamodel(connection->Route(), description, error);
        if (!datamodel) return;
        datamodel->GetRowset(staffUid, &staffRows);
        if (!staffRows || staffRows->GetRowCount() < kAppended) {
            error = "the staff rows are missing";
            return;
        }
        for (int32_t i = 0; i < staffRows->GetRowCount(); ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            double dept = 0;
            bool isNull = true;
            if (staffRows->GetRow(i, &row, &info) && row) {
                row->GetDouble(row->IndexOfField(kDeptField), dept, isNull);
                row->Release();
            }
            deptIds.push_back(isNull ? 0 : dept);
        }
        kiv::ITableRowLookup* lookup = nullptr;
        datamodel->CreateDirectoryRowLookup(staffUid, nullptr, kDeptField, nullptr, &lookup);
        directory = dynamic_cast<kivnet::DirecoryRowLookup*>(lookup);
        if (!directory) {
            error = "no directory lookup";
            return;
        }
        plain = new kivnet::AgentRowLookup(connection->Route(), departments, 0);
        kivnet::SetRequestMonitor(&loads);
    }
    ~Fixture() {
        kivnet::SetRequestMonitor(nullptr);
        if (plain) plain->Release();
        if (directory) directory->Release();
        if (staffRows) staffRows->Release();
        if (datamodel) datamodel->Release();
        if (connection) connection->StopIoThreads();
    }
    // Both lookups start cold: the departments' records are forgotten.
    void Forget() {
        if (kivnet::DataSource* source = directory->Directory())
            if (kivnet::RowsCache* cache = source->GetRowsCache())
                if (cache->Storage()) cache->Storage()->Clear();
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Asks every staff row's department of the lookup; skips when one is missing.
template <class Ask>
void Pass(benchmark::State& state, Fixture& f, Ask ask) {
    int64_t rows = 0, requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Forget();
        const int64_t before = f.loads.count.load();
        state.ResumeTiming();
        int32_t found = 0;
        for (size_t i = 0; i < f.deptIds.size(); ++i) {
            if (f.deptIds[i] == 0) continue;
            kiv::IDbRow* row = nullptr;
            kiv::IError* error = nullptr;
            ask(static_cast<int32_t>(i), f.deptIds[i], &row, &error);
            if (row) {
                ++found;
                row->Release();
            }
            if (error) error->Release();
            ++rows;
        }
        requests += f.loads.count.load() - before;
        if (found < kAppended) state.SkipWithError("a department is missing");
    }
    state.SetItemsProcessed(rows);
    state.counters["requests_per_row"] = rows ? static_cast<double>(requests) / static_cast<double>(rows) : 0;
}

void DirectoryLookupRowByRow(benchmark::State& state) {
    Fixture& f = F();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    Pass(state, f, [&](int32_t index, double id, kiv::IDbRow** row, kiv::IError** error) {
        f.staffRows->SetCurrentRow(index, nullptr);
        f.directory->GetRow(id, row, error);
    });
}
BENCHMARK(DirectoryLookupRowByRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainLookupTwin(benchmark::State& state) {
    Fixture& f = F();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    Pass(state, f,
         [&](int32_t, double id, kiv::IDbRow** row, kiv::IError** error) { f.plain->GetRow(id, row, error); });
}
BENCHMARK(PlainLookupTwin)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
