// links: agent_core
// runs: kiv
// The program's headless batch start against kva, from the start of the process to its end (the
// log's "main exit" is its last step), beside its twin: kva's raw client making the same login and
// the same requests (5 on node 12, 1 and 10 on the collection 13) on a connection of its own.
#include <benchmark/benchmark.h>

#include "../../tests/agent/TreeClient.h"
#include "../../tests/kiv/KivProcess.h"

namespace {

struct Fixture {
    kva::test::KvaProcess kva;
    kiv::test::KivProcess kiv;
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KivBatchStart(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        const kiv::test::TKivRun run = f.kiv.Run(kiv::test::KivProcess::BatchLogin(f.kva), kva::test::kAdminPassword);
        if (run.exitCode != 0 || run.log.find("main exit") == std::string::npos) state.SkipWithError("failed start");
    }
}
BENCHMARK(KivBatchStart)->Name("Start/batch/kiv")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void TwinBatchStart(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        kva::test::TreeClient client(f.kva, "admin");
        const kva::test::Outcome children = client.Call(5, 12);
        for (double id : kva::test::RecordIds(children.data)) {
            client.Call(1, id);
            client.Call(10, id);
        }
    }
}
BENCHMARK(TwinBatchStart)->Name("Start/batch/twin")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
