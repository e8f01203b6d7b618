// links: kiv_core agent_core gtest
// The metadata tree frame against kva through the real network library, offscreen: Init on a
// folder of 10,000 and of 100,000 children up to the first paint of the frame (the figures of the
// two sizes tell whether the first paint grows with the folder), and ShowNode of a node eight
// levels below the tree's root in a frame just made. The twin runs the same over a node executor that
// answers every request from memory with the bytes kva gave the first time, so that the cost of
// the requests and the cost of the frame are told apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../../tests/agent/TreeClient.h"
#include "../../../tests/kiv/KvaSession.h"
#include "../../../tests/kiv/TreeFrameDoubles.h"
#include "../../../tests/support/BytesInput.h"
#include "../../../tests/support/NullSessionOperations.h"
#include "../../../tests/support/NullSyncExecutorOperations.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/BenchApp.h"
#include "kiv/tree/frame/TreeFrame.h"

namespace {

using namespace kiv;

constexpr int kDepth = 8;

template <class T, class I>
void HandOut(T* object, I** out) {
    *out = object;
    if (object) object->AddRef();
}

// Answers each request from memory: the first time it is passed to kva and its reply is kept.
class TMemoryExecutor : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    explicit TMemoryExecutor(ComPtr<ISyncExecutor> real) : real_(std::move(real)) {}

    void Execute(const TRequestHeader& header, const void* params, int32_t size, IUnknown** result,
                 IError** err) noexcept override {
        *result = nullptr;
        *err = nullptr;
        const auto* p = static_cast<const uint8_t*>(params);
        auto [at, fresh] = replies_.try_emplace(Key(header, std::vector<uint8_t>(p, p + size)));
        if (fresh) {
            IUnknown* reply = nullptr;
            real_->Execute(header, params, size, &reply, err);
            // The reply of a request is its input stream.
            ComPtr<IInputStream> in = ComPtr<IInputStream>::Attach(static_cast<IInputStream*>(reply));
            if (*err) {
                replies_.erase(at);
                return;
            }
            uint8_t chunk[65536];
            for (int32_t n; in && (n = in->Read(chunk, sizeof chunk)) > 0;)
                at->second.insert(at->second.end(), chunk, chunk + n);
        }
        HandOut(static_cast<IInputStream*>(new kivtest::TBytesInput(at->second)),
                reinterpret_cast<IInputStream**>(result));
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        *err = nullptr;
        auto [at, fresh] = replies_.try_emplace(Key(header, params));
        if (fresh) {
            if (!real_->ExecuteBytes(header, params, at->second, err) || *err) {
                replies_.erase(at);
                return false;
            }
        }
        result = at->second;
        return true;
    }

private:
    using TKey = std::tuple<uint32_t, double, std::vector<uint8_t>>;
    static TKey Key(const TRequestHeader& h, std::vector<uint8_t> params) { return {h.RequestID, h.NodeID, params}; }
    ComPtr<ISyncExecutor> real_;
    std::map<TKey, std::vector<uint8_t>> replies_;
};

// The real session, whose synchronous executors are one memory executor in front of its own.
class TMemorySession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    explicit TMemorySession(IKivoraSession* real) {
        ComPtr<ISyncExecutor> sync;
        real->CreateSyncExecutor(sync.Put());
        memory = ComPtr<TMemoryExecutor>(new TMemoryExecutor(sync));
    }
    ComPtr<TMemoryExecutor> memory;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { HandOut(memory.Get(), out); }
};

// kva with a folder of forms under the root (made with the demo database in one step) and a
// chain of eight folders under node 100, and one session of its administrator.
// The network library, set up once for every server of the program.
void UseLibrary() {
    static test::TempLog log;
    static const bool set = (test::UseKvaTestLibrary(log), true);
    (void)set;
}

struct Server {
    kva::test::KvaProcess kva;
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    IKivoraSession* session = nullptr;
    int children = 0;
    double wide = 0;
    double deep = 0;

    explicit Server(int size)
        : kva(kva::test::KvaProcess::Settings{}, {"--demo-folder", std::to_string(size)}), children(size) {
        kivbench::App();
        UseLibrary();
        wide = kva.DemoValue("demo-folder");
        kva::test::TreeClient admin(kva, "admin");
        deep = 100;
        for (int level = 1; level <= kDepth - 1; ++level) deep = Add(admin, deep, "level " + std::to_string(level), 0);
        session = test::OpenKvaSession(kva, strings, arrays, "admin", kva::test::kAdminPassword);
    }
    ~Server() {
        session->Close();
        session->Release();
    }
    static double Add(kva::test::TreeClient& admin, double parent, const std::string& name, int32_t type) {
        using namespace kva::test;
        return RecordIds(admin.Call(2, 0, Body({{2, RawOf(type)}, {3, D(parent)}, {4, name}})).data).at(0);
    }
};

// One kva per folder size, made when a benchmark first asks for it.
Server& S(int size) {
    static std::map<int, std::unique_ptr<Server>> made;
    std::unique_ptr<Server>& s = made[size];
    if (!s) s = std::make_unique<Server>(size);
    return *s;
}

// The module's record and the kernel over one session.
struct Module {
    std::unique_ptr<TRequestExecutor> executor;
    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    ComPtr<test::TManipulator> manipulator;
    ComPtr<test::TKernel> kernel{new test::TKernel};

    explicit Module(IKivoraSession* session) : executor(std::make_unique<TRequestExecutor>(session, nullptr)) {
        for (auto [id, leaf] : {std::pair{0, false}, {9, true}, {11, true}}) {
            TNodeTypeRec* type = types.Add();
            type->Id = id;
            type->IsLeaf = leaf;
        }
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        manipulator = ComPtr<test::TManipulator>(new test::TManipulator(executor.get(), &rec));
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
    }
    std::unique_ptr<TMetaTreeFrame> Frame(double root) {
        auto frame = std::make_unique<TMetaTreeFrame>();
        frame->resize(600, 450);
        frame->Init(kernel.Get(), &rec, root, {});
        return frame;
    }
};

// Init on the wide folder up to the frame's first paint.
void InitToFirstPaint(benchmark::State& state, Module& module, const Server& server) {
    for (auto _ : state) {
        std::unique_ptr<TMetaTreeFrame> frame = module.Frame(server.wide);
        frame->show();
        benchmark::DoNotOptimize(frame->grab());
        if (frame->GetRootNode()->Count() != server.children) {
            state.SkipWithError("wrong children");
            break;
        }
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
}

// ShowNode eight levels down in a frame on the tree's root, its selection change included.
void ShowNodeDeep(benchmark::State& state, Module& module, const Server& server) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TMetaTreeFrame> frame = module.Frame(0);
        state.ResumeTiming();
        const bool shown = frame->ShowNode(server.deep, false);
        QCoreApplication::processEvents();
        if (!shown || frame->GetCurrentNode()->ID != server.deep) {
            state.SkipWithError("not shown");
            break;
        }
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
}

// The modules of one server: straight to kva, and through the memory executor.
struct Modules {
    explicit Modules(Server& server)
        : kva(server.session), memorySession(new TMemorySession(server.session)), memory(memorySession.Get()) {}
    Module kva;
    ComPtr<TMemorySession> memorySession;
    Module memory;
};

Modules& M(int size) {
    // The servers are made first, so that they are gone only after the modules that use them.
    Server& server = S(size);
    static std::map<int, std::unique_ptr<Modules>> made;
    std::unique_ptr<Modules>& m = made[size];
    if (!m) m = std::make_unique<Modules>(server);
    return *m;
}

void KvaInit(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    InitToFirstPaint(state, M(size).kva, S(size));
}
void TwinInit(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    M(size).memory.Frame(S(size).wide)->grab();  // the replies are kept before the runs
    InitToFirstPaint(state, M(size).memory, S(size));
}
constexpr int kShowNodeTree = 10000;
void KvaShowNode(benchmark::State& state) { ShowNodeDeep(state, M(kShowNodeTree).kva, S(kShowNodeTree)); }
void TwinShowNode(benchmark::State& state) {
    Module& memory = M(kShowNodeTree).memory;
    memory.Frame(0)->ShowNode(S(kShowNodeTree).deep, false);
    QCoreApplication::processEvents();
    ShowNodeDeep(state, memory, S(kShowNodeTree));
}

BENCHMARK(KvaInit)
    ->Name("TreeFrame/Init to first paint/kva")
    ->ArgName("children")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TwinInit)
    ->Name("TreeFrame/Init to first paint/memory")
    ->ArgName("children")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(KvaShowNode)->Name("TreeFrame/ShowNode depth:8/kva")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwinShowNode)->Name("TreeFrame/ShowNode depth:8/memory")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
