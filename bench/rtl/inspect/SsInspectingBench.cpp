// links: kivrtl agent_core
// The statement query 542 for 10,000 kept statements: kva's answer on loopback (kva keeps the
// newest 10,000 statements of the administrator's node reads), the client's load of the reply
// into records, and the twin: the tagged reader walking the same reply bytes, every record's
// items and its context's, without building records. Target: the load at most 4× the twin.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/KvaServer.h"
#include "rtl/inspect/rq_inspector_types.h"

namespace {

using namespace kva::test;

constexpr size_t kKept = 10000;

size_t Records(const std::vector<uint8_t>& bytes) { return kiv::ReadSSInspectings(bytes).Count(); }

struct Fixture {
    std::unique_ptr<KvaProcess> kva;
    std::unique_ptr<RawClient> admin;
    uint32_t number = 0;
    std::vector<uint8_t> reply;

    Fixture() {
        KvaProcess::Settings settings;
        settings.arguments = {"--statement-log", std::to_string(kKept)};
        kva = std::make_unique<KvaProcess>(settings);
        admin = kivbench::AdminRawClient(kva->Port());
        if (!admin) return;
        // Node reads until the ring is full.
        for (int i = 0; i < 1000 && Records(Ask()) < kKept; ++i) {
            for (int j = 0; j < 200; ++j) Call(1, 101);
        }
        reply = Ask();
    }
    std::string Call(uint32_t code, double node, const std::string& body = {}) {
        admin->Request(++number, code, body, false, node);
        std::string data;
        for (;;) {
            const kivnet::ServerUnit u = admin->Next();
            if (u.kind == kivnet::ServerUnit::Part) data += u.data;
            if (u.kind == kivnet::ServerUnit::Finished) return data;
            if (u.kind == kivnet::ServerUnit::Error || u.kind == kivnet::ServerUnit::End) return {};
        }
    }
    std::vector<uint8_t> Ask() {
        const std::string data = Call(542, 0);
        return {data.begin(), data.end()};
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void KvaAnswer(benchmark::State& state) {
    Fixture& f = Shared();
    if (Records(f.reply) != kKept) return state.SkipWithError("the log does not hold the statements");
    size_t bytes = 0;
    for (auto _ : state) bytes = f.Ask().size();
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKept));
}
BENCHMARK(KvaAnswer)->Name("SsInspecting/kva542")->Unit(benchmark::kMillisecond)->UseRealTime();

void ClientLoad(benchmark::State& state) {
    Fixture& f = Shared();
    if (Records(f.reply) != kKept) return state.SkipWithError("the log does not hold the statements");
    for (auto _ : state) {
        kiv::TSSInpectingList list = kiv::ReadSSInspectings(f.reply);
        benchmark::DoNotOptimize(list.GetInspecting(kKept - 1)->itemNo);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKept));
}
BENCHMARK(ClientLoad)->Name("SsInspecting/clientLoad")->Unit(benchmark::kMillisecond);

// Every item of a stream, descending into the nested streams of items 8 and 2.
size_t Walk(kiv::TTaggedReader& r, int depth) {
    size_t items = 0;
    std::unique_ptr<kiv::TMemoryTaggedReader> nested;
    for (kiv::TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        ++items;
        if ((depth == 0 && tag == 8) || (depth == 1 && tag == 2)) {
            r.GetStream(nested);
            items += Walk(*nested, depth + 1);
        } else {
            r.Skip();
        }
    }
    return items;
}

void TwinWalk(benchmark::State& state) {
    Fixture& f = Shared();
    if (Records(f.reply) != kKept) return state.SkipWithError("the log does not hold the statements");
    for (auto _ : state) {
        kiv::TMemoryTaggedReader reader(f.reply.data(), f.reply.size());
        benchmark::DoNotOptimize(Walk(reader, 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKept));
}
BENCHMARK(TwinWalk)->Name("SsInspecting/twinWalk")->Unit(benchmark::kMillisecond);

}  // namespace
