// links: kivrtl
// A measured line string of 100,000 points (X, Y, M) read from its field value and written back,
// beside its twin: copying the same bytes with memcpy, and a loop of std::bit_cast doubles over
// them (the least a reader of the coordinates must do).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>

#include "rtl/script/GeoObjects.h"

namespace {

using namespace kiv;

// Times reading and writing one geometry value against plain work on the same bytes. MeasuredLine
// assembles the value once and passes it through CreateGeometryObject and RawData, so every
// benchmark here works on bytes the library itself wrote. Each one reports the full size of that
// value per iteration, which makes their rates directly comparable.
constexpr uint32_t kPoints = 100'000;

// Built on the first call and then shared; the callers first ask for it before their timed loops.
const std::vector<uint8_t>& MeasuredLine() {
    static const std::vector<uint8_t> raw = [] {
        ComPtr<TGeoObject> made = CreateGeometryObject([] {
            TDataOutputStream w;
            w.PutByte(1);
            w.PutDWord(kGeoHasM | gkLineString);
            w.PutDWord(kPoints);
            for (uint32_t i = 0; i < kPoints; ++i) {
                // Point 2, for example, is X 1.0, Y 0.5, M 2.0.
                w.PutDouble(i * 0.5);
                w.PutDouble(i * 0.25);
                w.PutDouble(i);
            }
            TDataOutputStream container;
            container.PutRaw(std::vector<uint8_t>{1, 4, 3, 0, 0, 0, 0xFF, 2});
            const std::vector<uint8_t> wkb = w.ToBytes();
            // The length precedes the body, so the body is finished in its own stream first: 9
            // header bytes plus 100,000 points of 24 bytes, 2,400,009 in all.
            container.PutDWord(static_cast<uint32_t>(wkb.size()));
            container.PutRaw(wkb);
            return container.ToBytes();
        }());
        return made->RawData();
    }();
    return raw;
}

void BM_ReadMeasuredLine(benchmark::State& state) {
    const auto& raw = MeasuredLine();
    // The temporary object dies within the iteration, so its release is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(CreateGeometryObject(raw));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_ReadMeasuredLine)->Unit(benchmark::kMicrosecond);

void BM_WriteMeasuredLine(benchmark::State& state) {
    ComPtr<TGeoObject> line = CreateGeometryObject(MeasuredLine());
    for (auto _ : state) benchmark::DoNotOptimize(line->RawData());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MeasuredLine().size()));
}
BENCHMARK(BM_WriteMeasuredLine)->Unit(benchmark::kMicrosecond);

void BM_TwinMemcpy(benchmark::State& state) {
    const auto& raw = MeasuredLine();
    std::vector<uint8_t> copy(raw.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), raw.data(), raw.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_TwinMemcpy)->Unit(benchmark::kMicrosecond);

void BM_TwinBitCastDoubles(benchmark::State& state) {
    const auto& raw = MeasuredLine();
    // Counted back from the end, so the header's length need not be known; this relies on the
    // coordinates being the last 2,400,000 bytes.
    const size_t first = raw.size() - size_t{kPoints} * 24;  // the coordinates, after the headers
    std::vector<double> ords(size_t{kPoints} * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < ords.size(); ++i) {
            uint64_t bits;
            // Copied through memcpy because the coordinates may start at an address not aligned
            // for a 64-bit read.
            std::memcpy(&bits, raw.data() + first + i * 8, 8);
            ords[i] = std::bit_cast<double>(bits);
        }
        benchmark::DoNotOptimize(ords.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_TwinBitCastDoubles)->Unit(benchmark::kMicrosecond);

}  // namespace
