// links: kivnet_core agent_core sqlite3 ZLIB::ZLIB
// Packing the 10,000 rows of a rowset (IDbRowset PackRows: the field list, per row its key and
// its values by type through the deflating tagged writer), beside the twin: zlib's compress2 at the
// writer's level of the same uncompressed tag stream. The rows are those of a table kva made on
// loopback, all loaded into the table's rows cache before timing; the rowset is bound to a cursor
// in memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/agent/TreeClient.h"
#include "../../../../tests/support/HostManagers.h"
#include "../../../support/BenchCursors.h"
#include "../../../support/CacheFolder.h"
#include "../../../support/KvaConnection.h"
#include "kivnet/adt/streams/Compression.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/Rowset.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using namespace kivnet;
using namespace kva::test;

constexpr uint32_t kRows = 10000;
constexpr double kDatabase = 400, kProjects = 100;

class BenchSource final : public DataSource {
public:
    BenchSource(Datamodel& datamodel, CachedCursorList& list, RowsCache& cache) : DataSource(datamodel) {
        SetUid(5);
        cursorList_ = &list;
        rowsCache_ = &cache;
        SetRowsetMetadata(cache.GetTableMetadata());
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    int32_t GetSourceType() override { return 2; }
    kivnet::Rowset* rows = nullptr;
};

struct Manager final : CursorListManager {};

// kva with a table of 10,000 rows, its rows in a rows cache, a rowset showing them all.
struct Setup {
    // The host's managers, which hand the packed bytes over.
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    kivbench::CacheFolder cache;
    std::unique_ptr<KvaProcess> kva;
    std::unique_ptr<ServerConnection> connection;
    DataNotificationList listeners;
    std::unique_ptr<RowCacheProvider> provider;
    Datamodel* datamodel = nullptr;
    Manager manager;
    std::unique_ptr<CachedCursorList> list;
    std::unique_ptr<BenchSource> source;
    std::string error;

    Setup() {
        adt::StartStaticObjects();
        adt::SetSessionManagers(&strings, &wide, &arrays);
        kva = std::make_unique<KvaProcess>();
        double table = 0;
        {
            TreeClient admin(*kva, "admin");
            const Outcome answer =
                admin.Call(60012, kDatabase, kivnet::EncodeItems({{1, D(kProjects)}, {2, "pack"}, {3, U(kRows)}}));
            table = As<double>(ItemsOf(answer.data).at(0).second);
        }
        std::vector<double> ids;
        for (uint32_t i = 1; i <= kRows; ++i) ids.push_back(i);
        connection = kivbench::ConnectAsUser(kva->Port());
        provider = std::make_unique<RowCacheProvider>(listeners);
        RowsCacheSettings settings;
        settings.tableId = table;
        settings.databaseId = kDatabase;
        RowsCache* cache = provider->GetRowsCache(settings);
        if (!cache || !cache->GetTableMetadata() || !cache->LoadRows(ids, {})) error = "the rows were not loaded";
        datamodel = new Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
        list = std::make_unique<CachedCursorList>(&manager, 0);
        if (!error.empty()) return;
        source = std::make_unique<BenchSource>(*datamodel, *list, *cache);
        source->rows->AssignCursor(kivbench::FilledCursor(*list, ids), true);
    }
    ~Setup() {
        source.reset();
        list.reset();
        datamodel->Release();
        provider.reset();
        connection->StopIoThreads();
    }
    // The packed bytes of every row; empty on an error.
    std::vector<uint8_t> Pack() {
        std::vector<uint8_t> bytes;
        kiv::IError* failure = nullptr;
        source->rows->PackRows(nullptr, nullptr, bytes, nullptr, &failure);
        if (failure) {
            error = failure->GetMessage() ? failure->GetMessage() : "PackRows failed";
            failure->Release();
            bytes.clear();
        }
        return bytes;
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void BM_PackRows10000(benchmark::State& state) {
    Setup& s = S();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = s.Pack();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    if (size == 0) state.SkipWithError(s.error.empty() ? "nothing packed" : s.error.c_str());
    state.counters["bytes"] = static_cast<double>(size);
}

// The twin: the same tag stream, inflated once, deflated by compress2 at the writer's level 6.
void BM_TwinCompress2Of10000(benchmark::State& state) {
    Setup& s = S();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    const std::vector<uint8_t> packed = s.Pack();
    adt::MemoryBuffer in;
    in.Assign(packed.data(), static_cast<uint32_t>(packed.size()));
    adt::CompressionMemoryStream stream(in);
    std::string plain;
    char buffer[65536];
    for (uint32_t n = stream.Read(buffer, sizeof buffer); n > 0; n = stream.Read(buffer, sizeof buffer))
        plain.append(buffer, n);
    if (plain.empty()) return state.SkipWithError("nothing packed");
    std::vector<Bytef> out(compressBound(static_cast<uLong>(plain.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["plain"] = static_cast<double>(plain.size());
    state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_PackRows10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwinCompress2Of10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
