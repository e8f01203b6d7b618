// links: kivrtl ZLIB::ZLIB
// A 64 MiB ZIP archive of 1,000 deflated entries written and read in memory with the archive
// classes, beside zlib's own raw deflate and inflate of the same 1,000 pieces (the twin: the
// archive's work less its own).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rtl/zip/ZipIO.h"

namespace {

using namespace kiv;

constexpr int kEntries = 1000;
constexpr size_t kEntrySize = 64 * 1024 + 1024;  // 65 MiB in all, near 64 MiB of data
using Bytes = std::vector<uint8_t>;

// Text-like bytes: words from a small vocabulary, so that deflate works as it does on documents.
const Bytes& Data() {
    static const Bytes data = [] {
        static const char* const words[] = {"запрос ", "node ", "value ", "ответ ", "1234 ", "field ", "\n", "<tag/> "};
        std::mt19937 gen(42);
        Bytes d;
        d.reserve(kEntries * kEntrySize);
        while (d.size() < kEntries * kEntrySize) {
            const char* w = words[gen() % 8];
            d.insert(d.end(), w, w + std::strlen(w));
        }
        d.resize(kEntries * kEntrySize);
        return d;
    }();
    return data;
}

Bytes WriteArchive() {
    TMemoryStream out;
    TZipWriter w(&out, true);
    for (int i = 0; i < kEntries; ++i) {
        w.NextEntry("entry" + std::to_string(i), TCompressionLevel::CompressionDefault, 0);
        w.Write(Data().data() + i * kEntrySize, kEntrySize);
    }
    w.Finish();
    return out.TakeBytes();
}

void BM_ZipWrite(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WriteArchive());
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ZipWrite)->Unit(benchmark::kMillisecond);

void BM_ZipRead(benchmark::State& state) {
    const Bytes archive = WriteArchive();
    Bytes buffer(kEntrySize);
    for (auto _ : state) {
        TZipReader r;
        r.OpenMemory(archive);
        for (int64_t i = 0; i < r.EntryCount(); ++i) {
            const auto s = r.CreateContentStream(i);
            s->ReadBuffer(buffer.data(), kEntrySize);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ZipRead)->Unit(benchmark::kMillisecond);

// The twin: zlib alone, one raw deflate stream per piece, as the archive has one per entry.
std::vector<Bytes> ZlibDeflateAll() {
    std::vector<Bytes> pieces(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        Bytes& out = pieces[i];
        out.resize(deflateBound(&z, kEntrySize));
        z.next_in = const_cast<Bytef*>(Data().data() + i * kEntrySize);
        z.avail_in = kEntrySize;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
    }
    return pieces;
}

void BM_ZlibDeflate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ZlibDeflateAll());
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

// With range(0) = 1 the twin also takes zlib's CRC-32 of every piece, which the archive checks.
void BM_ZlibInflate(benchmark::State& state) {
    const std::vector<Bytes> pieces = ZlibDeflateAll();
    Bytes buffer(kEntrySize);
    uLong crc = 0;
    for (auto _ : state) {
        for (const Bytes& piece : pieces) {
            z_stream z{};
            inflateInit2(&z, -15);
            z.next_in = const_cast<Bytef*>(piece.data());
            z.avail_in = static_cast<uInt>(piece.size());
            z.next_out = buffer.data();
            z.avail_out = kEntrySize;
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (state.range(0)) crc = ::crc32(0, buffer.data(), kEntrySize);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ZlibInflate)->ArgName("crc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
