// links: kiv_core
// Reloading a folder of the metadata tree: 1% of its children changed on the server (half of them
// gone, as many new ones, the rest renamed), against building the same children fresh (the twin).
// The server is a prepared reply in memory, so what is measured is the node's own work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../../../tests/support/NullSessionOperations.h"
#include "../../../tests/support/NullSyncExecutorOperations.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;

class TBytes : public TImplements<TInterfacedObject, IInputStream> {
public:
    explicit TBytes(const std::vector<uint8_t>* bytes) : bytes_(bytes) {}
    int32_t Read(void* buffer, int32_t count) noexcept override {
        const size_t n = std::min(bytes_->size() - at_, static_cast<size_t>(count));
        if (n) std::memcpy(buffer, bytes_->data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    void Close() noexcept override {}

private:
    const std::vector<uint8_t>* bytes_;
    size_t at_ = 0;
};

// Answers every request with the reply it points at.
class TServer : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    const std::vector<uint8_t>* reply = nullptr;
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown** result, IError** err) noexcept override {
        *err = nullptr;
        IInputStream* stream = new TBytes(reply);
        stream->AddRef();
        *result = stream;
    }
    bool ExecuteBytes(const TRequestHeader&, const std::vector<uint8_t>&, std::vector<uint8_t>&,
                      IError** err) noexcept override {
        *err = nullptr;
        return true;
    }
};

class TSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<ISyncExecutor> sync;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = sync.Get();
        sync->AddRef();
    }
};

// The children's records: ids from first, names "node <id>" with a suffix.
std::vector<uint8_t> Children(int count, int first, const char* suffix) {
    TMemoryTaggedWriter w;
    for (int i = 0; i < count; ++i) {
        const int id = first + i;
        w.PutDouble(1, id);
        w.PutInt(2, 9);
        w.PutAnsi(4, "node " + std::to_string(id) + suffix);
        w.PutUint(18, 0x70000000);
    }
    return w.ToByteArray();
}

struct TFixture {
    ComPtr<TServer> server{new TServer};
    ComPtr<TSession> session{new TSession};
    std::unique_ptr<TRequestExecutor> executor;
    TIntfRec rec;
    std::vector<uint8_t> before, after;

    explicit TFixture(int count) {
        session->sync = server;
        executor = std::make_unique<TRequestExecutor>(session.Get(), nullptr);
        rec.TreeManipulator = executor.get();
        before = Children(count, 1, "");
        // 1% changed: the first 0.5% gone, as many new ones at the end, the next 0.5% renamed.
        const int changed = std::max(2, count / 100), half = changed / 2;
        after = Children(half, 1 + half, " renamed");
        for (const std::vector<uint8_t>& more :
             {Children(count - changed, 1 + changed, ""), Children(half, count + 1, "")})
            after.insert(after.end(), more.begin(), more.end());
    }
    std::unique_ptr<TKivNode> Root() {
        auto root = std::make_unique<TKivNode>();
        root->IntfRec = &rec;
        return root;
    }
};

void BM_ReloadOnePercentChanged(benchmark::State& state) {
    TFixture f(static_cast<int>(state.range(0)));
    auto root = f.Root();
    for (auto _ : state) {
        state.PauseTiming();
        f.server->reply = &f.before;
        root->ReloadChildren(false);
        f.server->reply = &f.after;
        state.ResumeTiming();
        root->ReloadChildren(false);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildFresh(benchmark::State& state) {
    TFixture f(static_cast<int>(state.range(0)));
    f.server->reply = &f.after;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = f.Root();
        state.ResumeTiming();
        root->ReloadChildren(false);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReloadOnePercentChanged)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
