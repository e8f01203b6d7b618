// links: agent_core sqlite3
// What deflating a reply costs kva, at levels 1 and 6, against a gigabit LAN link: the parts of a
// real reply (kva's records of the demo journal, 10,000 rows, cut into kva's 256 KiB parts) written
// as result parts deflated at each level, and the twin writing them plain. The figures are plain
// bytes per second (a level keeps up with the link when it deflates at least 125 MB/s on one core),
// and the counters the share of the bytes left (compressed / plain) and the time a gigabit link
// takes for the bytes each writes, beside the time the writing took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace {

using namespace kva::test;

constexpr uint32_t kRows = 10000;
constexpr size_t kPartBytes = 256 * 1024;
constexpr double kLinkBytesPerSecond = 125e6;  // 1 Gbit/s

struct Fixture : kivbench::KvaTwinBase {
    std::vector<std::string> parts;

    Fixture() {
        TreeClient user(kva, "user");
        const double journal = kva.DemoValue("cursor-journal");
        const Outcome o = user.Call(31, journal, kivnet::EncodeItems({{5, D(journal)}, {3, U(0)}, {10, ""}}));
        if (o.kind != Outcome::Data || RecordIds(o.data).size() != kRows) return;
        for (size_t at = 0; at < o.data.size(); at += kPartBytes) parts.push_back(o.data.substr(at, kPartBytes));
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Writes every part as a result part, deflated at the level given (0: plain, as kva writes a part
// for a client that did not ask for compression).
void Write(benchmark::State& state, int level) {
    const Fixture& f = F();
    if (f.parts.empty()) {
        state.SkipWithError("the journal's reply did not come");
        return;
    }
    size_t plain = 0;
    size_t written = 0;
    for (const std::string& p : f.parts) plain += p.size();
    for (auto _ : state) {
        adt::MemoryTaggedWriter w;
        uint32_t number = 0;
        for (const std::string& p : f.parts) {
            kivnet::ResultBlock block;
            block.number = ++number;
            kivnet::WriteResultPart(w, block, p, level != 0, {}, level);
        }
        w.Flush();
        written = w.Size();
        benchmark::DoNotOptimize(w.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
    state.counters["left"] = static_cast<double>(written) / static_cast<double>(plain);
    state.counters["gigabit_link_ms"] = 1000.0 * static_cast<double>(written) / kLinkBytesPerSecond;
}

void Level1(benchmark::State& state) { Write(state, 1); }
BENCHMARK(Level1)->Name("ReplyDeflate/journal rows:10000/kva level:1")->Unit(benchmark::kMillisecond);

void Level6(benchmark::State& state) { Write(state, 6); }
BENCHMARK(Level6)->Name("ReplyDeflate/journal rows:10000/kva level:6")->Unit(benchmark::kMillisecond);

void Plain(benchmark::State& state) { Write(state, 0); }
BENCHMARK(Plain)->Name("ReplyDeflate/journal rows:10000/twin plain")->Unit(benchmark::kMillisecond);

}  // namespace
