// links: kivnet_core ZLIB::ZLIB
// The CRC-64 checksum of 64 MiB handed to the encoder in one piece and in the 64 KiB pieces a
// file upload reads, beside the twin: zlib's crc32 over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kivnet/auth/Crc64Encoder.h"

namespace {

// Both benchmarks read one shared 64 MiB buffer, filled at the first call of Data and kept until
// the process ends. The encoder is reset, fed piece by piece and asked for its digest in every
// iteration, while the twin passes the whole buffer to zlib in one call. Both report bytes per
// second.
constexpr size_t kBytes = size_t{64} << 20;

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kBytes);
        std::mt19937_64 random(68);
        // Each draw fills eight bytes, low byte first; the inner index stays in range because
        // kBytes is a multiple of 8.
        for (size_t i = 0; i < d.size(); i += 8) {
            const uint64_t v = random();
            for (size_t b = 0; b < 8; ++b) d[i + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        return d;
    }();
    return data;
}

void BM_Crc64Encoder(benchmark::State& state) {
    const std::vector<uint8_t>& data = Data();
    // An argument of 0 means one piece of the whole buffer; 64 << 10 gives 1,024 updates of 65,536
    // bytes.
    const size_t piece = state.range(0) ? static_cast<size_t>(state.range(0)) : data.size();
    auto* encoder = new kivnet::Crc64Encoder;
    std::vector<uint8_t> digest;
    for (auto _ : state) {
        encoder->Reset();
        // The minimum cuts a last piece that would run past the end.
        for (size_t at = 0; at < data.size(); at += piece)
            encoder->Update(data.data() + at, static_cast<int32_t>(std::min(piece, data.size() - at)));
        encoder->GetResult(digest);
        if (digest.size() != 8) {
            state.SkipWithError("no digest");
            break;
        }
        benchmark::DoNotOptimize(digest.data());
    }
    encoder->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc64Encoder)->ArgName("piece")->Arg(0)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void BM_TwinZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t>& data = Data();
    for (auto _ : state) {
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32_z(crc, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_TwinZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
