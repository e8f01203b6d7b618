// links: kiv_core z
// StoreIfModified over 4,000 unchanged topics of 1 KiB each (nothing is sent: every CRC matches),
// beside the floor: zlib's crc32 over the same bytes alone (the twin).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../../../tests/support/NullSessionOperations.h"
#include "../../../tests/support/StateConnection.h"
#include "kiv/mainwindow/window/Configuration.h"

namespace {

using namespace kiv;

class TSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<kivtest::TStateConnection> connection{new kivtest::TStateConnection};
    void GetConnection(IConnection** out) noexcept override {
        *out = connection.Get();
        connection->AddRef();
    }
};

constexpr int kTopics = 4000;
constexpr size_t kTopicSize = 1024;

std::vector<uint8_t> Topic(int i) {
    std::vector<uint8_t> bytes(kTopicSize);
    for (size_t k = 0; k < kTopicSize; ++k) bytes[k] = static_cast<uint8_t>(i * 31 + k);
    return bytes;
}

void BM_StoreIfModifiedUnchanged(benchmark::State& state) {
    ComPtr<TSession> session(new TSession);
    TConfCache cache(1, ComPtr<IKivoraSession>(session.Get()), nullptr);
    std::vector<uint8_t> content;
    {
        TConfCache source(0, nullptr, nullptr);
        for (int i = 0; i < kTopics; ++i) source.SetTopic("topic" + std::to_string(i), Topic(i), 0);
        content = source.Content();
    }
    cache.LoadContent(content);  // the CRCs of what was loaded
    for (auto _ : state) cache.Store(false);
    state.SetBytesProcessed(state.iterations() * kTopics * static_cast<int64_t>(kTopicSize));
}
BENCHMARK(BM_StoreIfModifiedUnchanged)->Unit(benchmark::kMicrosecond);

void BM_Crc32Floor(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> topics;
    for (int i = 0; i < kTopics; ++i) topics.push_back(Topic(i));
    for (auto _ : state) {
        uLong sum = 0;
        for (const auto& t : topics) sum ^= crc32(0, t.data(), static_cast<uInt>(t.size()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kTopics * static_cast<int64_t>(kTopicSize));
}
BENCHMARK(BM_Crc32Floor)->Unit(benchmark::kMicrosecond);

}  // namespace
