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

#include "../tests/agent/TreeClient.h"
#include "../tests/support/HostManagers.h"
#include "KvaConnection.h"
#include "KvaTwin.h"
#include "kivnet/adt/LibraryValues.h"
#include "kivnet/adt/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/DataSourceKinds.h"
#include "kivnet/datasources/Datamodel.h"
#include "kivnet/datasources/table/RowResolvers.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/Errors_intf.h"

namespace {

using namespace kva::test;

// Measures row lookups after loading, so that no request to kva is meant to fall inside the timed
// loops. One shared fixture appends the departments through an admin client, opens a second
// connection, activates the datamodel over it and then walks the masters to fill the resolver's
// detail copy. Both benchmarks repeat their read once for each master row, so their item rates
// compare directly. A setup step that fails leaves its text in `error` and the resolver null, so
// each benchmark tests `error` before it uses the resolver.
constexpr int kAppended = 10000;
constexpr int kPerCommit = 1000;  // one id block of 118
constexpr double kDatabase = 400;

std::string Items(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}

// Appends one element as tag byte, size byte and the raw bytes in host order. On a little-endian
// machine, tag 3 with the 4-byte value 1 becomes 3, 4, 1, 0, 0, 0. The size must match the object
// behind `data`, because that many bytes are read from it.
void Element(std::vector<uint8_t>& out, uint8_t tag, const void* data, uint8_t size) {
    out.push_back(tag);
    out.push_back(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

struct Fixture : kivbench::KvaTwinBase {
    // The session keeps pointers to these three managers, so they are members declared before the
    // connection: members are destroyed in reverse order, and the managers outlast it.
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
        Append(departments);
        if (!error.empty()) return;
        connection = kivbench::ConnectAsUser(kva.Port());
        kivnet::RegisterTableDataSource();
        std::vector<uint8_t> description;
        const int32_t root = 1, table = 2, rootParent = 0, underRoot = -1, masterUid = 2, detailUid = 3, link = 3;
        // Elements are read in groups, each opened by a tag 3: the root, the master under it, and
        // the detail whose tag 2 names the master's uid. Master and detail carry the same
        // departments node, so the table is linked to itself.
        Element(description, 3, &root, 4);
        Element(description, 2, &rootParent, 4);
        Element(description, 3, &table, 4);
        Element(description, 2, &underRoot, 4);
        Element(description, 1, &masterUid, 4);
        Element(description, 151, &departments, 8);
        Element(description, 3, &table, 4);
        Element(description, 2, &masterUid, 4);
        Element(description, 1, &detailUid, 4);
        Element(description, 151, &departments, 8);
        Element(description, 21, &link, 4);
        datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr,
                                          &kivnet::ContentCacheOf(connection->Route()));
        // Set before loading, since the code below reads the row count right after SetActive
        // without waiting for anything.
        datamodel->SetFlags(kivnet::Datamodel::kSynchronous);
        kiv::IError* e = nullptr;
        datamodel->Load(description.data(), static_cast<int32_t>(description.size()), &e);
        if (!e) datamodel->SetActive(true, &e);
        if (e) {
            error = e->GetText();
            e->Release();
            return;
        }
        kiv::IDbRowset* rowset = nullptr;
        datamodel->GetRowset(masterUid, &rowset);
        masters = rowset ? rowset->GetRowCount() : 0;
        if (rowset) rowset->Release();
        kiv::IChildRowResolver* made = nullptr;
        datamodel->CreateChildRowResolver(masterUid, detailUid, &made);
        // The benchmarks need DetailCopy, which they call on the concrete class, hence the cast. A
        // null `made` also casts to null and ends in the same error. On success the fixture keeps
        // this reference until its destructor.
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
            // Only the loading that the call causes matters here, so the row is given back at
            // once.
            if (row) row->Release();
        }
    }
    ~Fixture() {
        // The resolver goes before its datamodel, and the I/O threads stop last, when neither of
        // them is left to use the connection. Each test covers a constructor that returned early.
        if (resolver) resolver->Release();
        if (datamodel) datamodel->Release();
        if (connection) connection->StopIoThreads();
    }
    // 10,000 departments, each the child of the one before, in commits of one id block each.
    void Append(double departments) {
        TreeClient admin(kva, "admin");
        // The first appended department hangs from the one with id 1. The variable lives outside
        // the block loop, so the chain runs on across commits: row 1,001 is the child of row
        // 1,000.
        double parent = 1;
        for (int done = 0; done < kAppended; done += kPerCommit) {
            const Outcome block = admin.Call(118, 0);
            // The ids used are base + 1 to base + 1,000; the base itself is not given to a row.
            const double base = As<double>(ItemsOf(block.data).at(0).second);
            std::string body = Items({{29, D(0)}, {28, D(0)}});
            for (int i = 0; i < kPerCommit; ++i) {
                const double id = base + 1 + i;
                const std::string values =
                    Items({{4, U(1)}, {13, Ansi("Отдел " + std::to_string(done + i))}, {4, U(2)}, {12, D(parent)}});
                // One record per department. The number under tag 38 restarts at 1 in each commit,
                // while the id under tag 2 stays distinct over all of them.
                body += Items({{30, D(0)},
                               {31, U(0)},
                               {5, D(departments)},
                               {38, U(static_cast<uint32_t>(i + 1))},
                               {2, D(id)},
                               {19, std::string(20, '\0')},
                               {202, values}});
                parent = id;
            }
            const Outcome committed = admin.Call(32, kDatabase, body, {}, 0xFFFFFFFF);
            // Stops at the first refusal, because the next block would name a parent that was not
            // stored.
            if (committed.kind == Outcome::Refused) {
                error = "the commit was refused: " + committed.error;
                return;
            }
        }
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so the setup is not
// measured.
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
        // Department 1 and the first 9,999 appended rows each have a child, which makes at least
        // 10,000 hits. The last appended row has none, so the count is not compared with
        // `masters`.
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
        // Keeps the count observable, so the compiler cannot drop the work that leads to it.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * f.masters);
}
BENCHMARK(DetailCopyRowsetTwin)->Unit(benchmark::kMillisecond);

}  // namespace
