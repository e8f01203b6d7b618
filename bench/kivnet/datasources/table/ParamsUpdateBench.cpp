// links: kivnet_core
// The end of an update bracket of a datamodel's 200 parameters, all changed, with 50 consumer
// sources of four parameters each, beside the twin: a loop that calls the same consumers' refresh
// for each of their parameters directly. The bracket collects the changed parameters in list order
// and walks the consumer entries once per changed parameter.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/RootDataSource.h"

namespace {

constexpr int kParams = 200;
constexpr int kConsumers = 50;
constexpr int kPerConsumer = kParams / kConsumers;

class Consumer final : public kivnet::DataSource {
public:
    explicit Consumer(kivnet::Datamodel& datamodel) : DataSource(datamodel) {}
    int32_t GetSourceType() override { return 2; }
    void Notify(int32_t kind, int32_t argument) override { sum += kind + argument; }
    long sum = 0;
};

struct Model {
    Model() : datamodel(new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr)) {
        kivnet::RegisterRootDataSource();
        root = static_cast<kivnet::RootDataSource*>(&datamodel->EnsureRootDataSource());
        for (int i = 1; i <= kParams; ++i) {
            kivnet::ParamEntry& entry = root->Params().AddParam();
            entry.id = i;
            entry.data_type = 1;
        }
        for (int c = 0; c < kConsumers; ++c) {
            auto made = std::make_unique<Consumer>(*datamodel);
            consumers.push_back(made.get());
            datamodel->AddDataSource(std::move(made));
            std::vector<int32_t> ids;
            for (int k = 1; k <= kPerConsumer; ++k) ids.push_back(c * kPerConsumer + k);
            root->AddParamConsumer(*consumers.back(), ids);
        }
        kiv::IError* error = nullptr;
        datamodel->SetActive(true, &error);
    }
    ~Model() { datamodel->Release(); }
    kivnet::Datamodel* datamodel;
    kivnet::RootDataSource* root = nullptr;
    std::vector<Consumer*> consumers;
};

void BM_EndParamsUpdate200Params50Consumers(benchmark::State& state) {
    Model model;
    kivnet::ParamList& params = model.root->Params();
    for (auto _ : state) {
        model.root->BeginParamsUpdate();
        for (int i = 0; i < kParams; ++i) ++params[i].changes;
        model.root->EndParamsUpdate();
    }
    benchmark::DoNotOptimize(model.consumers.front()->sum);
}
BENCHMARK(BM_EndParamsUpdate200Params50Consumers);

void BM_TwinDirectRefreshOf50Consumers(benchmark::State& state) {
    Model model;
    kivnet::ParamList& params = model.root->Params();
    std::vector<kivnet::DataSource*> targets(model.consumers.begin(), model.consumers.end());
    benchmark::DoNotOptimize(targets.data());
    for (auto _ : state) {
        for (int i = 0; i < kParams; ++i) ++params[i].changes;
        for (int c = 0; c < kConsumers; ++c)
            for (int k = 1; k <= kPerConsumer; ++k) targets[c]->Notify(9, c * kPerConsumer + k);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(model.consumers.front()->sum);
}
BENCHMARK(BM_TwinDirectRefreshOf50Consumers);

}  // namespace
