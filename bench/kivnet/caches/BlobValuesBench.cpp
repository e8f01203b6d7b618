// links: kivnet_core agent_core sqlite3
// One 4 MiB blob value read three ways into a caller's buffer: the fetched value held in the
// process's store (memory); a new fetch (100) that offers the disk copy, answered "current"
// (status 1), the copy then read from disk; a new fetch without the copy, the whole value over the
// wire from kva on loopback and saved as the disk copy. The twin is a plain open/read/close of the
// copy's file into the same buffer. The value is written into kva's database before kva serves it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/agent/KvaProcess.h"
#include "../../support/CacheFolder.h"
#include "../../support/KvaConnection.h"
#include "agent/Commands.h"
#include "agent/DataTables.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/BlobDiskCache.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/Request.h"

namespace {

constexpr uint32_t kSize = 4u << 20;
// A scan of the demo orders.
const kivnet::BlobIdentity kScan{1, 101, 50, 8};
constexpr double kDatabase = 400;

class EchoRequest final : public kivnet::Request {
public:
    EchoRequest() { SetCommand(kva::command::kEcho); }
};

struct Setup {
    kivbench::CacheFolder cache;
    std::unique_ptr<kva::test::KvaProcess> kva;
    std::unique_ptr<kivnet::ServerConnection> connection;
    kivnet::BlobServer server;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kSize);
    std::string error;

    Setup() {
        adt::StartStaticObjects();
        kva = std::make_unique<kva::test::KvaProcess>();
        std::string value(kSize, '\0');
        for (uint32_t i = 0; i < kSize; ++i) value[i] = char((i * 2654435761u) >> 24);
        sqlite3* db = nullptr;
        sqlite3_open(kva->Database().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        const std::string sql =
            "UPDATE \"" + kva::RowsTableName(101) + "\" SET \"" + kva::FieldColumnName(8) + "\" = ? WHERE \"ID\" = 50";
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        sqlite3_bind_blob(s, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db) != 1) error = "the value was not written";
        sqlite3_finalize(s);
        sqlite3_close(db);

        connection = kivbench::ConnectAsUser(kva->Port());
        auto* echo = new EchoRequest;
        if (!echo->Execute(nullptr, true)) error = "kva does not answer";
        echo->Destroy();
        server = kivnet::BlobServer{connection->ServerVersion()};
    }
    ~Setup() {
        kivnet::OriginBlobValueStorage::Instance().Clear();
        connection->StopIoThreads();
    }
};

Setup& S() {
    static Setup s;
    return s;
}

// The value's bytes copied into the caller's buffer; false when they are not the whole value.
bool Read(kivnet::OriginBlobValue& value, std::vector<uint8_t>& into, uint32_t whole = kSize) {
    value.Wait();
    const void* data = nullptr;
    int32_t size = 0;
    if (!value.GetData(data, size, nullptr) || uint32_t(size) != whole) return false;
    std::memcpy(into.data(), data, whole);
    return true;
}

// A fetch made and read as the rows cache makes it, the wire bytes counted.
void FetchEach(benchmark::State& state, bool offerCopy, const kivnet::BlobIdentity& id = kScan,
               uint32_t whole = kSize) {
    Setup& s = S();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    int64_t wire = 0, fromDisk = 0;
    for (auto _ : state) {
        auto* value = new kivnet::OriginBlobValue(id, -1, 0, false, kDatabase, s.server, offerCopy);
        value->Fetch();
        const bool complete = Read(*value, s.buffer, whole);
        wire += value->ReceivedBytes();
        fromDisk += value->FromDisk() ? 1 : 0;
        value->Release();
        if (!complete) return state.SkipWithError("the value did not come whole");
    }
    state.counters["wire_in_bytes"] = benchmark::Counter(double(wire), benchmark::Counter::kAvgIterations);
    state.counters["from_disk"] = benchmark::Counter(double(fromDisk), benchmark::Counter::kAvgIterations);
}

void BM_FullTransfer(benchmark::State& state) { FetchEach(state, false); }
BENCHMARK(BM_FullTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost of a fetch: a 16-byte value of another row, over the wire.
void BM_SmallValueFullTransfer(benchmark::State& state) { FetchEach(state, false, {1, 101, 1, 8}, 16); }
BENCHMARK(BM_SmallValueFullTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiskCopyAndStatusOne(benchmark::State& state) {
    Setup& s = S();
    // The copy is there after one whole fetch.
    auto* first = new kivnet::OriginBlobValue(kScan, -1, 0, false, kDatabase, s.server, false);
    first->Fetch();
    Read(*first, s.buffer);
    first->Release();
    FetchEach(state, true);
}
BENCHMARK(BM_DiskCopyAndStatusOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memory(benchmark::State& state) {
    Setup& s = S();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    kivnet::OriginBlobValueStorage& storage = kivnet::OriginBlobValueStorage::Instance();
    storage.SetServer(s.server);
    // The first read fetches the value into the store.
    kiv::IBlobReader* fetched = storage.GetValue(kScan, kDatabase, -1);
    fetched->Wait();
    fetched->Release();
    for (auto _ : state) {
        kiv::IBlobReader* reader = storage.GetValue(kScan, kDatabase, -1);
        reader->Wait();
        const void* data = nullptr;
        int32_t size = 0;
        const bool whole = reader->GetData(data, size, nullptr) && uint32_t(size) == kSize;
        if (whole) std::memcpy(s.buffer.data(), data, kSize);
        reader->Release();
        if (!whole) return state.SkipWithError("the value did not come whole");
    }
    storage.Clear();
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwinPlainRead(benchmark::State& state) {
    Setup& s = S();
    const std::string path = kivnet::BlobDiskCache::MakeFilePath(kScan);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t got = 0;
        while (fd >= 0 && got < kSize) {
            const ssize_t n = read(fd, s.buffer.data() + got, kSize - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (fd >= 0) close(fd);
        if (got != kSize) return state.SkipWithError("no copy of the value to read");
    }
}
BENCHMARK(BM_TwinPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
