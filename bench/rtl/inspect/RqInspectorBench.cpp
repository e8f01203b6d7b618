// links: kivrtl ZLIB::ZLIB
// The client request inspector over a large registry and its files. The refresh of 100,000
// finished requests (taking the snapshot's records, the lists, the filter and the default order)
// beside its twin, copying the same records out of the snapshot with GetReady alone: target at
// most 3× (a live inspector's refresh; a new inspector's first one is measured beside it). The request file of 10,000 requests: StoreRQLToZip (records, tagged stream, deflate,
// readme) beside zlib's deflate of the same ".data" bytes, target at most 1.5×; and LoadFromFile
// (inflate, records, lists, order) beside zlib's inflate of those bytes, target at most 3×.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../support/RqInspectorRegistry.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/Streams.h"
#include "rtl/zip/ZipIO.h"

namespace {

using namespace kiv;
using kivbench::Record;
using kivbench::Snapshot;

constexpr int32_t kRegistry = kivbench::kRegistry;
constexpr int32_t kFile = 10000;

// The refresh's work without the kernel that hands the snapshot over: the lists, the request
// filter, then the filters and the default order; the first shown is the newest.
bool RefreshOnce(TRequestInspectorModel& model, Snapshot& snapshot) {
    model.ReadSnapshot(&snapshot, nullptr);
    return model.Shown().Count() != 0 && model.Shown().GetInspecting(0)->data.requestNo == kRegistry;
}

TRequestInspectorModel& RefreshedModel() {
    static TRequestInspectorModel* model = [] {
        auto* m = new TRequestInspectorModel(nullptr);
        m->SetRequestFilter([](int32_t datamodel, int32_t) { return datamodel != 3; });
        return m;
    }();
    return *model;
}

// The refresh of a live inspector (the toolbar's "Обновить"): the same frame reads the registry
// again.
void Refresh(benchmark::State& state) {
    Snapshot& snapshot = kivbench::Registry();
    TRequestInspectorModel& model = RefreshedModel();
    for (auto _ : state) {
        if (!RefreshOnce(model, snapshot)) return state.SkipWithError("the refresh lost requests");
        benchmark::DoNotOptimize(model.Shown().GetInspecting(0));
    }
    state.SetItemsProcessed(state.iterations() * kRegistry);
}
BENCHMARK(Refresh)->Name("RqInspector/refresh100k")->Unit(benchmark::kMillisecond)->UseRealTime();

// The first refresh of a new inspector: every request made.
void FirstRefresh(benchmark::State& state) {
    Snapshot& snapshot = kivbench::Registry();
    for (auto _ : state) {
        TRequestInspectorModel model(nullptr);
        model.SetRequestFilter([](int32_t datamodel, int32_t) { return datamodel != 3; });
        if (!RefreshOnce(model, snapshot)) return state.SkipWithError("the refresh lost requests");
        benchmark::DoNotOptimize(model.Shown().GetInspecting(0));
    }
    state.SetItemsProcessed(state.iterations() * kRegistry);
}
BENCHMARK(FirstRefresh)->Name("RqInspector/first_refresh100k")->Unit(benchmark::kMillisecond)->UseRealTime();

void RefreshTwin(benchmark::State& state) {
    Snapshot& snapshot = kivbench::Registry();
    std::vector<kiv::TRequestInspecting> copy(kRegistry);
    for (auto _ : state) {
        const int32_t count = snapshot.GetReadyCount();
        for (int32_t i = 0; i < count; ++i) snapshot.GetReady(i, copy[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRegistry);
}
BENCHMARK(RefreshTwin)->Name("RqInspector/refresh100k_twin_GetReady")->Unit(benchmark::kMillisecond)->UseRealTime();

struct FileFixture {
    TInpectingList list;
    std::vector<uint8_t> data;  // the ".data" entry's bytes
    std::vector<uint8_t> deflated;
    std::string file;
    FileFixture() {
        for (int32_t i = 1; i <= kFile; ++i) {
            auto item = std::make_unique<TInspecting>();
            item->data = Record(i);
            list.Add(std::move(item));
        }
        TMemoryTaggedWriter w;
        w.PutSignature();
        for (size_t i = 0; i < list.Count(); ++i) {
            TMemoryTaggedWriter record;
            StoreInspecting(*list.GetInspecting(i), record);
            w.PutStream(1, record);
        }
        data = w.ToByteArray();
        deflated = Deflate(data);
        char name[] = "/tmp/kiv-rqlbench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) ::close(fd);
        file = name;
        TZipWriter zip(file);
        StoreRQLToZip(list, zip, {}, {}, nullptr);
        zip.Finish();
    }
    ~FileFixture() { std::remove(file.c_str()); }
    static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::vector<uint8_t> out(deflateBound(&z, in.size()));
        z.next_in = const_cast<uint8_t*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    std::vector<uint8_t> Inflate() const {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        std::vector<uint8_t> out(data.size());
        z.next_in = const_cast<uint8_t*>(deflated.data());
        z.avail_in = static_cast<uInt>(deflated.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }
};

FileFixture& Files() {
    static FileFixture* f = new FileFixture;
    return *f;
}

void Store(benchmark::State& state) {
    FileFixture& f = Files();
    for (auto _ : state) {
        TMemoryStream out;
        TZipWriter zip(&out);
        StoreRQLToZip(f.list, zip, {}, {}, nullptr);
        zip.Finish();
        if (out.Size() == 0) return state.SkipWithError("nothing written");
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetItemsProcessed(state.iterations() * kFile);
    state.counters["data_bytes"] = static_cast<double>(f.data.size());
}
BENCHMARK(Store)->Name("RqInspector/store10k")->Unit(benchmark::kMillisecond)->UseRealTime();

void StoreTwin(benchmark::State& state) {
    FileFixture& f = Files();
    for (auto _ : state) benchmark::DoNotOptimize(FileFixture::Deflate(f.data).size());
    state.SetItemsProcessed(state.iterations() * kFile);
}
BENCHMARK(StoreTwin)->Name("RqInspector/store10k_twin_deflate")->Unit(benchmark::kMillisecond)->UseRealTime();

void Load(benchmark::State& state) {
    FileFixture& f = Files();
    for (auto _ : state) {
        TRequestInspectorModel model(nullptr);
        model.LoadFromFile(f.file);
        if (model.ready.Count() != static_cast<size_t>(kFile)) return state.SkipWithError("the file lost requests");
        benchmark::DoNotOptimize(model.Shown().Count());
    }
    state.SetItemsProcessed(state.iterations() * kFile);
}
BENCHMARK(Load)->Name("RqInspector/load10k")->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadTwin(benchmark::State& state) {
    FileFixture& f = Files();
    for (auto _ : state) {
        if (f.Inflate().size() != f.data.size()) return state.SkipWithError("inflate failed");
    }
    state.SetItemsProcessed(state.iterations() * kFile);
}
BENCHMARK(LoadTwin)->Name("RqInspector/load10k_twin_inflate")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
