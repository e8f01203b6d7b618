// links: agreement_core agent_core
// A route of 2,000 points and 6,000 arcs (kva's long route of kind 2, test command 60043) read
// through the real network library against kva on loopback: TRoute's Load, its arcs and
// CheckRoute, beside the twin: the table reader alone reading the same rows (the same two stored
// searches, every field the route reads), the floor any route load stands on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/agent/AgreementDefinitions.h"
#include "../../../support/KvaClient.h"
#include "../../../support/SharedSetup.h"
#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/TableMetadata.h"

namespace {

constexpr double kKind = 2, kSettingsNode = 19001;
constexpr uint32_t kPoints = 2000;
// This count is not sent to kva, only kPoints is. It has to match what the command builds for
// 2,000 points, so changing kPoints alone makes both benchmarks stop at their count checks.
constexpr int kArcs = 6000;

// Everything the two benchmarks share is prepared here, outside the timing. The constructor leaves
// early on failure, and ready then stays false.
struct Setup : kivbench::KvaClient {
    std::unique_ptr<agreement::TAgreementSettings> settings;
    // The searches the route sends for the points and the arcs in force.
    std::vector<uint8_t> pointsSearch, arcsSearch;
    bool ready = false;

    Setup() : KvaClient({"--demo-agreement"}) {
        // The route has to exist at kva before anything is loaded, so an administrator's
        // connection makes it first. An answer of another kind than Data, or a failed login, ends
        // the set-up.
        kva::test::TreeClient admin(*kva, "admin");
        const kva::test::Outcome made =
            admin.Call(60043, 0,
                       kva::test::agreement::It(1, kva::test::U(static_cast<uint32_t>(kKind))) +
                           kva::test::agreement::It(2, kva::test::D(45000)) +
                           kva::test::agreement::It(3, kva::test::U(kPoints)));
        if (made.kind != kva::test::Outcome::Data || !LoggedIn()) return;
        // InForce finds the datamodel factory by this name in the same kernel, so the components
        // are registered before the searches are built.
        kernel->components["datamodel"] =
            kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInDatamodelFactory(kernel.Get()).Get());
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInTableFactory(kernel.Get()).Get());
        settings = std::make_unique<agreement::TAgreementSettings>(nullptr, kernel.Get());
        // The node supplies the table and field numbers that the two searches below are built
        // from, so it is loaded before them.
        settings->LoadNode(kSettingsNode);
        // Both searches are stored as bytes once, so the twin's time holds no search building,
        // only the loading of the stored form.
        pointsSearch = InForce(settings->RouteNodes.Table.value, settings->RouteNodes.DocKindField.value,
                               settings->RouteNodes.DTimeField.value);
        arcsSearch = InForce(settings->RouteArcs.Table.value, settings->RouteArcs.DocKindField.value,
                             settings->RouteArcs.DTimeField.value);
        ready = true;
    }
    bool Ready() const { return ready; }

    // The kind's rows in force, as the route asks at moment 0.
    std::vector<uint8_t> InForce(double table, int32_t kindField, int32_t deletedField) {
        kiv::ComPtr<kiv::IDatamodelFactory> factory =
            kiv::GetKernelComponent<kiv::IDatamodelFactory>(kernel.Get(), "datamodel");
        kiv::ComPtr<kiv::IFindGenerator> find;
        factory->CreateFindGenerator(find);
        find->SetTable(table);
        find->AddCondition({{1, kindField}}, kiv::cndEqual, kKind);
        find->And();
        // An empty QVariant as the operand asks for rows whose field holds no value. Together with
        // the kind condition it leaves out rows of the same kind that are no longer in force.
        find->AddCondition({{1, deletedField}}, kiv::cndEqual, QVariant());
        std::vector<uint8_t> data;
        find->GetSearchData(data);
        return data;
    }
};

Setup* Get(benchmark::State& state) {
    return kivbench::SharedSetup<Setup>(state, "no long route at kva (its agreement demo and test command 60043)");
}

void RouteLoadArcsAndCheck(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    for (auto _ : state) {
        try {
            // A new route for each pass means Load starts from an empty object. Its construction
            // and destruction are part of the time.
            agreement::TRoute route(nullptr, s->kernel.Get(), s->settings.get());
            route.Load(kKind, 0);
            // The counts are compared before the check, so a short or foreign route ends the
            // benchmark instead of giving a flattering time.
            if (route.Nodes().Count() != static_cast<int>(kPoints) || route.Arcs().Count() != kArcs)
                return state.SkipWithError("the route is not the one made");
            route.CheckRoute();
        } catch (const std::exception& e) {
            // An exception that escaped the benchmark function would end the whole program, so it
            // becomes this benchmark's error message.
            return state.SkipWithError(e.what());
        }
    }
}

// Every row of the search with the fields given read, as the route reads them; the row count.
int ReadAll(Setup& s, const std::vector<uint8_t>& search, const std::vector<int32_t>& fields) {
    kiv::ComPtr<kiv::ISearchConditions> conditions;
    s.kernel->session->CreateSearchConditions(conditions.Put());
    kiv::ComPtr<kiv::IError> error;
    // This runs inside the timed loop, so the twin pays for decoding the search on each read.
    conditions->Load(search, error.Put());
    // -1 can equal neither expected count, so the caller's comparison catches a failure without a
    // separate error path.
    if (error) return -1;
    kiv::ComPtr<kiv::IDbTableReader> reader;
    s.kernel->session->CreateTableReader(reader.Put(), 0);
    reader->OpenSearch(conditions.Get(), nullptr);
    // The key is asked for as field -1 and read for each row beside the listed fields.
    const int32_t key = reader->IndexOfField(-1);
    std::vector<int32_t> columns;
    // Field numbers are turned into column positions once, so the row loop reads by position and
    // does no lookups.
    for (const int32_t f : fields) columns.push_back(reader->IndexOfField(f));
    int rows = 0;
    double value = 0;
    bool isNull = true;
    // Next returns false both at the end of the rows and on a failure. The error tested after the
    // loop tells them apart, so a partly read table is not reported as a row count.
    while (reader->Next(error.Put())) {
        ++rows;
        reader->GetDouble(key, value, isNull);
        // isNull is ignored: only the cost of the read matters here, and each value overwrites the
        // last.
        for (const int32_t c : columns) reader->GetDouble(c, value, isNull);
        benchmark::DoNotOptimize(value);
    }
    return error ? -1 : rows;
}

void TableReaderTwin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const agreement::TAgreementSettings& t = *s->settings;
    for (auto _ : state) {
        const int points = ReadAll(*s, s->pointsSearch,
                                   {t.RouteNodes.TypeField.value, t.RouteNodes.TokenField.value,
                                    t.RouteNodes.SubjectsConfigurationField.value});
        const int arcs = ReadAll(*s, s->arcsSearch,
                                 {t.RouteArcs.TypeField.value, t.RouteArcs.StartNodeField.value,
                                  t.RouteArcs.EndNodeField.value});
        if (points != static_cast<int>(kPoints) || arcs != kArcs) return state.SkipWithError("the rows are not the route's");
    }
}

// Seven repetitions are run and, with aggregates-only off, each one's time is reported beside the
// mean and median, so an outlier stays visible.
BENCHMARK(RouteLoadArcsAndCheck)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);
BENCHMARK(TableReaderTwin)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);

}  // namespace
