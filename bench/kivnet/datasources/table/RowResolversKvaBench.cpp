// links: kivnet_core agent_core sqlite3
// The parent-link resolver over 10,000 loaded master rows: kva's departments with 10,000 more
// appended (each the child of the one before), a datamodel of the departments and their children
// (link kind 3), and the resolver's detail copy filled for every master row by its multiple links
// requests first. GetChildRow of detail row 0 for every master row, beside the twin: row 0 of the
// detail copy's rowset read directly, without moving the master copy. kva runs on its demo
// database in a temporary folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/support/HostManagers.h"
#include "../../../support/KvaConnection.h"
#include "../../../support/KvaRowsAppend.h"
#include "../../../support/KvaTwin.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/RowResolvers.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using namespace kva::test;
using kivbench::Element;
using kivbench::Items;

constexpr int kAppended = 10000;

struct Fixture : kivbench::KvaTwinBase {
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    std::unique_ptr<kivnet::ServerConnection> connection;
    kivnet::Datamodel* datamodel = nullptr;
    kivnet::ParentLinkRowResolver* resolver = nullptr;
    int32_t masters = 0;
    std::string error;

    Fixture() {
        adt::StartStaticObjects();
        adt::SetSessionManagers(&strings, &wide, &arrays);
        const double departments = kva.DemoValue("cursor-departments");
        // Each appended department the child of the one before.
        std::vector<double> appended;
        double parent = 1;
        error = kivbench::AppendRows(kva, departments, kAppended, appended, [&](int n, double id) {
            const std::string values =
                Items({{4, U(1)}, {13, Ansi("Отдел " + std::to_string(n))}, {4, U(2)}, {12, D(parent)}});
            parent = id;
            return values;
        });
        if (!error.empty()) return;
        connection = kivbench::ConnectAsUser(kva.Port());
        kivnet::RegisterTableDataSource();
        std::vector<uint8_t> description;
        const int32_t table = 2, masterUid = 2, detailUid = 3, link = 3;
        kivbench::RootAndTable(description, masterUid, departments);
        Element(description, 3, &table, 4);
        Element(description, 2, &masterUid, 4);
        Element(description, 1, &detailUid, 4);
        Element(description, 151, &departments, 8);
        Element(description, 21, &link, 4);
        datamodel = kivbench::ActiveDatamodel(connection->Route(), description, error);
        if (!datamodel) return;
        kiv::IDbRowset* rowset = nullptr;
        datamodel->GetRowset(masterUid, &rowset);
        masters = rowset ? rowset->GetRowCount() : 0;
        if (rowset) rowset->Release();
        kiv::IChildRowResolver* made = nullptr;
        datamodel->CreateChildRowResolver(masterUid, detailUid, &made);
        resolver = dynamic_cast<kivnet::ParentLinkRowResolver*>(made);
        if (!resolver) {
            error = "no parent-link resolver";
            return;
        }
        // Every master's detail filled: the first call of each 30 sends the request.
        for (int32_t i = 0; i < masters; i += kivnet::ParentLinkRowResolver::kMastersPerRequest) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            resolver->GetChildRow(i, &row, info, 0);
            if (row) row->Release();
        }
    }
    ~Fixture() {
        if (resolver) resolver->Release();
        if (datamodel) datamodel->Release();
        if (connection) connection->StopIoThreads();
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void GetChildRowOfLoadedMasters(benchmark::State& state) {
    Fixture& f = F();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) {
        int32_t found = 0;
        for (int32_t i = 0; i < f.masters; ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            f.resolver->GetChildRow(i, &row, info, 0);
            if (row) {
                ++found;
                row->Release();
            }
        }
        if (found < kAppended) state.SkipWithError("a master's child is missing");
    }
    state.SetItemsProcessed(state.iterations() * f.masters);
}
BENCHMARK(GetChildRowOfLoadedMasters)->Unit(benchmark::kMillisecond);

void DetailCopyRowsetTwin(benchmark::State& state) {
    Fixture& f = F();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    kiv::IDbRowset* rowset = f.resolver->DetailCopy()->RowsetInterface();
    for (auto _ : state) {
        int32_t found = 0;
        for (int32_t i = 0; i < f.masters; ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::TRowInfo info;
            if (rowset->GetRow(0, &row, &info) && row) {
                ++found;
                row->Release();
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * f.masters);
}
BENCHMARK(DetailCopyRowsetTwin)->Unit(benchmark::kMillisecond);

}  // namespace
