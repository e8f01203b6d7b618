// links: kivnet_core
// The profiles of every datamodel as the host's profile view asks for them: EnumProfiles over
// 1,000 live datamodels with 100,000 request items in the inspector, beside the twin, one plain walk
// of the inspector's lists under the same lock that adds up the fields a profile reads of each item
// (its datamodel, its time and its rows).
#include <benchmark/benchmark.h>

#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"
#include "kivnet/diagnostics/RequestInspector.h"

namespace {

constexpr int kDatamodels = 1000;
constexpr int kRequests = 100000;

struct Fixture {
    Fixture() {
        adt::StartStaticObjects();
        kivnet::RequestInspector& inspector = kivnet::TheRequestInspector();
        inspector.Clear();
        inspector.SetLimit(kivnet::RequestInspector::kUnlimited);
        for (int i = 0; i < kDatamodels; ++i)
            datamodels.push_back(new kivnet::Datamodel(i, nullptr, "form", nullptr, 0, nullptr, nullptr));
        for (int i = 0; i < kRequests; ++i) {
            kiv::TRequestInspecting r;
            r.requestNo = i + 1;
            r.datamodel = datamodels[static_cast<size_t>(i % kDatamodels)]->GetId();
            r.datasource = i % 7;
            r.createTime = static_cast<uint32_t>(i);
            r.endReceive = static_cast<uint32_t>(i + 10);
            r.recordCount = static_cast<uint32_t>(i % 50);
            inspector.RequestCreated(r);
        }
    }
    ~Fixture() {
        for (kivnet::Datamodel* datamodel : datamodels) datamodel->Release();
        kivnet::TheRequestInspector().Clear();
    }
    std::vector<kivnet::Datamodel*> datamodels;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_EnumProfiles(benchmark::State& state) {
    TheFixture();
    std::vector<kiv::TDMProfDatamodel> items(kDatamodels + kivnet::DatamodelProfiles::kHistorySlots);
    for (auto _ : state) {
        const int32_t filled =
            kivnet::DatamodelProfiles::EnumProfiles(items.data(), static_cast<int32_t>(items.size()));
        benchmark::DoNotOptimize(filled);
        if (filled < kDatamodels || items[0].rq_count == 0) state.SkipWithError("the profiles missed the requests");
    }
}
BENCHMARK(BM_EnumProfiles)->Unit(benchmark::kMillisecond);

void BM_EnumProfilesTwin(benchmark::State& state) {
    TheFixture();
    for (auto _ : state) {
        uint64_t total = 0;
        kivnet::TheRequestInspector().ForEachRequest([&](const kiv::TRequestInspecting& r) {
            total += r.datamodel + (r.endReceive - r.createTime) + r.recordCount;
        });
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EnumProfilesTwin)->Unit(benchmark::kMillisecond);

}  // namespace
