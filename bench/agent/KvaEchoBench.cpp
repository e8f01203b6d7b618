// links: agent_core
// Echo requests through kva, one round trip at a time: over one connection, and over 16
// connections at once (one client thread each). Each request carries 64 bytes; kva runs with its
// test commands on a demo database in a temporary folder. The figure is requests per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../support/KvaServer.h"
#include "agent/Commands.h"

namespace {

using namespace kva::test;

void Echo(benchmark::State& state) {
    const std::unique_ptr<RawClient> logged = kivbench::AdminRawClient(kivbench::SharedKva().Port());
    if (!logged) {
        state.SkipWithError("login refused");
        return;
    }
    RawClient& client = *logged;
    const std::string body(64, 'e');
    uint32_t number = 0;
    for (auto _ : state) {
        client.Request(++number, kva::command::kEcho, body);
        const kivnet::ServerUnit part = client.Next();
        const kivnet::ServerUnit end = client.Next();
        if (part.kind != kivnet::ServerUnit::Part || end.kind != kivnet::ServerUnit::Finished) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        state.counters["kva_peak_rss_kib"] = static_cast<double>(kivbench::SharedKva().StatusKib("VmHWM"));
}
BENCHMARK(Echo)->Name("KvaEcho/connections:1")->UseRealTime();
BENCHMARK(Echo)->Name("KvaEcho/connections:16")->Threads(16)->UseRealTime();

}  // namespace
