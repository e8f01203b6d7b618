// links: kivrtl
// Writing and reading tagged streams in memory: a million small items (an integer, a double
// and a short text in turn; the text in Latin letters, or with /1 in Cyrillic ones, which take
// the code-page conversion) and a thousand items of 64 KiB.
#include <benchmark/benchmark.h>

#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

// The counts fix the size of a pass. The long items carry 1,000 * 65,536 = 65,536,000 bytes of
// payload.
constexpr int kSmallItems = 1'000'000;
constexpr int kLongItems = 1'000;
constexpr size_t kLongSize = 64 * 1024;

// Reads the benchmark's first argument, so a benchmark that calls this must be registered with
// Arg.
const char* ShortText(const benchmark::State& state) { return state.range(0) ? "текст" : "short text"; }

// The tag goes with the type: 1 integer, 2 double, 3 text, and BM_ReadSmallItems relies on the
// same pairing. Indexes 0 to 999,999 give 333,334 integers and 333,333 each of the others.
void WriteSmallItems(TTaggedWriter& w, const char* text) {
    for (int i = 0; i < kSmallItems; ++i) {
        switch (i % 3) {
            case 0: w.PutInt(1, i); break;
            case 1: w.PutDouble(2, i * 0.5); break;
            default: w.PutString(3, text); break;
        }
    }
}

const std::vector<uint8_t>& LongData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kLongSize);
        // The cast keeps the low byte: i = 36 gives 252 and i = 37 gives 259 - 256 = 3. As 7 is
        // odd, the pattern repeats only after 256 bytes.
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 7);
        return d;
    }();
    return data;
}

void WriteLongItems(TTaggedWriter& w) {
    for (int i = 0; i < kLongItems; ++i) w.PutBytes(4, LongData());
}

void BM_WriteSmallItems(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        // A new writer in each pass, so the growth of its memory is timed along with the encoding.
        TMemoryTaggedWriter w;
        WriteSmallItems(w, ShortText(state));
        // The size is the same in each pass, so the last value serves for the byte total after the
        // loop. It is the encoded size, which depends on the text chosen.
        bytes = w.MemorySize();
        benchmark::DoNotOptimize(w.Memory());
    }
    state.SetItemsProcessed(state.iterations() * kSmallItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteSmallItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadSmallItems(benchmark::State& state) {
    const char* text = ShortText(state);
    // Encoded once before the loop, so only decoding is timed.
    const std::vector<uint8_t> data = WithTaggedWriter([&](TTaggedWriter& w) { WriteSmallItems(w, text); });
    for (auto _ : state) {
        TMemoryTaggedReader r(data.data(), data.size());
        int64_t ints = 0;
        double doubles = 0;
        // This count hides the outer text pointer, which was needed only to encode the data.
        size_t text = 0;
        // A tag of 0 ends the loop, so 0 can't serve as an item's tag here.
        while (TBinTag tag = r.NextTag()) {
            switch (tag) {
                case 1: ints += r.GetInt(); break;
                case 2: doubles += r.GetDouble(); break;
                case 3: text += r.GetString().size(); break;
                // Not reached with this data, which holds tags 1 to 3 only.
                default: r.Skip(); break;
            }
        }
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(doubles);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kSmallItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ReadSmallItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteLongItems(benchmark::State& state) {
    for (auto _ : state) {
        TMemoryTaggedWriter w;
        WriteLongItems(w);
        benchmark::DoNotOptimize(w.Memory());
    }
    state.SetItemsProcessed(state.iterations() * kLongItems);
    // Counts payload alone, without the stream's own tags and sizes, unlike the small-item
    // benchmarks, which count the whole stream.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLongItems * kLongSize));
}
BENCHMARK(BM_WriteLongItems)->Unit(benchmark::kMillisecond);

void BM_ReadLongItems(benchmark::State& state) {
    const std::vector<uint8_t> data = WithTaggedWriter([](TTaggedWriter& w) { WriteLongItems(w); });
    for (auto _ : state) {
        TMemoryTaggedReader r(data.data(), data.size());
        // Summing the sizes uses each result; a pass ends at 65,536,000. All items have tag 4, so
        // the loop needs no switch on the tag.
        size_t total = 0;
        while (r.NextTag()) total += r.GetBytes().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLongItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLongItems * kLongSize));
}
BENCHMARK(BM_ReadLongItems)->Unit(benchmark::kMillisecond);

}  // namespace
