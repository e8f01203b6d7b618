// links: kivrtl agent_core
// The "table_metadata" stand-in's description of the build-up demo's result table (17011, 27
// fields): 1,000 rounds of its GetTableMetadata and GetFieldByID for every field, through the real
// network library against kva on loopback, beside the twin: the session's own GetTableMetadata and
// IndexOfFieldID for the same fields. The metadata comes from the session's cache in both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../support/KvaClient.h"
#include "../../support/SharedSetup.h"
#include "rtl/standins/TableMetadata.h"

namespace {

constexpr int kRounds = 1000;
constexpr int32_t kFields = 27;

struct Setup : kivbench::KvaClient {
    kiv::ComPtr<kiv::ITableFactory> factory;
    const double table = 17011;  // "Расcчитанные данные по наработке"
    std::vector<int32_t> ids;

    Setup() : KvaClient({"--demo-buildup"}) {
        if (!LoggedIn()) return;
        factory = kiv::CreateStandInTableFactory(kernel.Get());
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        factory->GetTableMetadata(metadata.Put(), table);
        for (int32_t i = 0; metadata && i < metadata->GetFieldCount(); ++i) {
            kiv::TFieldDescriptor field;
            metadata->GetFieldByIndex(i, field);
            ids.push_back(field.ID);
        }
    }
    bool Ready() const { return static_cast<int32_t>(ids.size()) == kFields; }
};

Setup* Get(benchmark::State& state) {
    return kivbench::SharedSetup<Setup>(state, "no 27-field result table at kva (its build-up demo)");
}

void StandInMetadata(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    kiv::TFieldDescriptor field;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            kiv::ComPtr<kiv::ITableMetadata> metadata;
            s->factory->GetTableMetadata(metadata.Put(), s->table);
            if (!metadata) return state.SkipWithError("no metadata");
            for (const int32_t id : s->ids)
                if (!metadata->GetFieldByID(id, field)) return state.SkipWithError("a field went missing");
            benchmark::DoNotOptimize(field.ID);
        }
    }
}

void SessionMetadataTwin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            kiv::IDbRowsetMetadata* raw = nullptr;
            kiv::ComPtr<kiv::IError> error;
            if (!s->kernel->session->GetTableMetadata(s->table, &raw, error.Put()) || !raw)
                return state.SkipWithError("no metadata");
            const kiv::ComPtr<kiv::IDbRowsetMetadata> metadata = kiv::ComPtr<kiv::IDbRowsetMetadata>::Attach(raw);
            int32_t index = -1;
            for (const int32_t id : s->ids) {
                metadata->IndexOfFieldID(id, index);
                if (index < 0) return state.SkipWithError("a field went missing");
            }
            benchmark::DoNotOptimize(index);
        }
    }
}

BENCHMARK(StandInMetadata)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);
BENCHMARK(SessionMetadataTwin)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);

}  // namespace
