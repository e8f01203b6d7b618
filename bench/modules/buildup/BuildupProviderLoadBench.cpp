// links: buildup_core kiv_core agent_core
// The run-time data provider of a list form: 200 moves of the form's equipment source over the
// rows of kva's build-up demo (the seven items in turn), each having the external results source
// load through the provider (the node's settings read, the calculation for the row, its rows and
// detail rows written through the maps), beside its twin: ReCalc called directly for the same 200
// rows with each item's settings loaded (and its per-object values read) once. Every timed load checks that the source
// shows as many rows as the twin's calculation of that row gave, and that the provider was asked once per move.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/kiv/KvaKernel.h"
#include "../../../tests/support/ScratchFolders.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/BenchApp.h"
#include "../../support/KvaSession.h"
#include "../../support/SharedSetup.h"
#include "modules/buildup/calc/Bp_Calc.h"
#include "modules/buildup/calc/bp_data_provider.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace buildup;

constexpr double kPlain = 17021, kEquipment = 17004, kResults = 17011, kRepairResults = 17012, kStopResults = 17013;
constexpr int kRows = 200, kItems = 7;
constexpr int32_t kResultsUid = 3;

double Day(int y, unsigned m, unsigned d) {
    return kiv::EncodeDate(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// The provider the form's source asks, counting the loads.
class CountingProvider final : public kiv::TInterfacedObject, public kiv::IRowsetDataProvider {
public:
    explicit CountingProvider(kiv::ComPtr<kiv::IRowsetDataProvider> p) : inner(std::move(p)) {}
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TInterfacedObject::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TInterfacedObject::AddRef(); }
    uint32_t Release() noexcept override { return TInterfacedObject::Release(); }
    void LoadRowsetData(kiv::IDbRowset* rowset, kiv::TRowsetDataProviderParams& params) override {
        ++loads;
        inner->LoadRowsetData(rowset, params);
    }
    kiv::ComPtr<kiv::IRowsetDataProvider> inner;
    int loads = 0;
};

// A datamodel description: the equipment, the results under it with the node's input parameters,
// and the repair and stop details under them.
std::vector<uint8_t> Description() {
    return kiv::WithTaggedWriter([](kiv::TTaggedWriter& w) {
        const auto source = [&](int32_t kind, int32_t master, int32_t uid, double table) {
            w.PutInt(3, kind);
            w.PutInt(2, master);
            w.PutInt(1, uid);
            w.PutDouble(151, table);
        };
        w.PutInt(3, 1);  // the root
        w.PutInt(2, 0);
        source(2, -1, 2, kEquipment);
        source(5, 2, kResultsUid, kResults);
        w.PutEmpty(35);
        w.PutDouble(151, kPlain);
        for (const auto& [uid, table] : {std::pair{4, kRepairResults}, std::pair{5, kStopResults}}) {
            source(2, kResultsUid, uid, table);
            w.PutInt(21, 1);
            w.PutEmpty(32);
        }
    });
}

TBldupPropertyRec Year2010ByMonths() {
    TBldupPropertyRec p;
    p.StartDate = Day(2010, 1, 1);
    p.EndDate = Day(2010, 12, 31);
    p.bYears = p.bMonths = p.IsDaylightSavingTime = true;
    return p;
}

struct Setup {
    kiv::test::ScratchFolder scratch;
    kva::test::KvaProcess kva{kva::test::KvaProcess::Settings{}, {"--demo-buildup"}};
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<kiv::TKivoraKernel> kernel;
    TBuildupProviderKeeper keeper;
    kiv::ComPtr<kiv::IDatamodel> dm;
    kiv::ComPtr<kiv::IDbRowset> equipment, results;
    kiv::ComPtr<CountingProvider> provider;
    // The node's settings with the per-object values of each item, as the provider reads them
    // from the form's equipment record.
    std::vector<std::unique_ptr<TBpParameters>> settings;

    Setup() {
        kivbench::App();
        kiv::SetLogFileName(scratch.Dir() + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        kiv::ComPtr<kiv::IKivoraSession> session =
            kivbench::OpenKvaSession(kva.Port(), strings, arrays, "admin", kva::test::kAdminPassword);
        if (!kivbench::LoggedIn(session.Get())) return;
        kernel = kiv::test::KernelOver(session, "admin", kva::test::kAdminPassword);
        // The network library keeps the profile of every released datamodel in a history it makes
        // at the first release; made now, it outlives the form's datamodel this set-up releases at
        // the program's exit.
        session->CreateDatamodel(0, "Пустая модель", 0, dm.Put());
        dm = nullptr;
        session->CreateDatamodel(0, "Форма наработки", 0, dm.Put());
        if (!dm) return;
        const std::vector<uint8_t> description = Description();
        kiv::ComPtr<kiv::IError> error;
        dm->Load(description.data(), static_cast<int32_t>(description.size()), error.Put());
        if (error) return;
        dm->SetFlags(1);
        dm->GetRowset(2, equipment.Put());
        dm->GetRowset(kResultsUid, results.Put());
        if (!equipment || !results) return;
        void* out = nullptr;
        if (!keeper.Create(kiv::IRuntimeDataProvider::IID, kernel.Get(), &out)) return;
        const auto runtime =
            kiv::ComPtr<kiv::IRuntimeDataProvider>::Attach(static_cast<kiv::IRuntimeDataProvider*>(out));
        kiv::ComPtr<kiv::IRowsetDataProvider> rows;
        runtime->GetRowsetProvider(kPlain, 0, rows.Put(), error.Put());
        if (!rows) return;
        auto& host = *static_cast<TRuntimeBuildupDataProvider*>(runtime.Get());
        provider = kiv::ComPtr<CountingProvider>(new CountingProvider(rows));
        results->SetDataProvider(provider.Get());
        void* params = nullptr;
        if (results->QueryInterface(kiv::IParamList::IID, &params) != kiv::S_OK) return;
        auto* list = static_cast<kiv::IParamList*>(params);
        list->SetDouble(81, Day(2010, 1, 1), false, nullptr);
        list->SetDouble(82, Day(2010, 12, 31), false, nullptr);
        list->SetInteger(85, 1, false, nullptr);
        list->Release();
        dm->SetActive(true, error.Put());
        if (error) return;
        for (int item = 0; item < kItems; ++item) {
            equipment->SetCurrentRow(item, error.Put());
            if (error) return;
            auto& s = *settings.emplace_back(std::make_unique<TBpParameters>());
            s.FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
            s.BuildUpNodeID = kPlain;
            s.LoadParameters();
            host.datamodel = dm;
            host.buildup_data = results;
            s.SetHost(&host);
            host.datamodel = nullptr;
            host.buildup_data = nullptr;
        }
    }
    ~Setup() {
        if (results) results->SetDataProvider(nullptr);
        results = nullptr;
        equipment = nullptr;
        dm = nullptr;
        provider = nullptr;
        keeper.GiveBackAll();
        settings.clear();
        if (kernel) kernel->FinalizeKernel();
    }
    bool Ready() const { return kernel && provider && equipment && settings.size() == kItems; }
};

Setup* Get(benchmark::State& state) { return kivbench::SharedSetup<Setup>(state, "no build-up form at kva"); }

// The twin's rows of each demo item, by item.
std::vector<int32_t> TwinRowCounts(Setup& s) {
    std::vector<int32_t> counts;
    for (int item = 1; item <= kItems; ++item) {
        TBpCalc calc(nullptr, s.kernel.Get(), 0);
        calc.BpParams = s.settings[static_cast<size_t>(item - 1)].get();
        try {
            calc.ReCalc(kEquipment, item, Year2010ByMonths(), false);
            counts.push_back(calc.BldupData.Count());
        } catch (const std::exception&) {
            counts.push_back(1);  // the provider's error row
        }
    }
    return counts;
}

void BM_Provider(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const std::vector<int32_t> expected = TwinRowCounts(*s);
    for (auto _ : state) {
        const int before = s->provider->loads;
        for (int i = 0; i < kRows; ++i) {
            const int item = i % kItems;
            kiv::ComPtr<kiv::IError> error;
            s->equipment->SetCurrentRow(item, error.Put());
            if (error || s->results->GetRowCount() != expected[static_cast<size_t>(item)]) {
                state.SkipWithError("the form's results differ from the calculation's rows");
                return;
            }
        }
        if (s->provider->loads - before != kRows) {
            state.SkipWithError("the provider was not asked once per row");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Provider)
    ->Name("BuildupProviderLoad/list form rows:200 months year/LoadRowsetData")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Twin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            TBpCalc calc(nullptr, s->kernel.Get(), 0);
            calc.BpParams = s->settings[static_cast<size_t>(i % kItems)].get();
            try {
                calc.ReCalc(kEquipment, i % kItems + 1, Year2010ByMonths(), false);
            } catch (const std::exception&) {
            }
            benchmark::DoNotOptimize(calc.BldupData.Count());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Twin)
    ->Name("BuildupProviderLoad/list form rows:200 months year/ReCalc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
