// links: kiv_core agent_core gtest
// A whole-node block of 1,000 nodes (a folder and 999 forms, each with a name and a small
// content) made anew below a fresh folder of kva: by the tree operations through the real network
// library (every node a request 2 and a request 67, the block read and checked first), beside its
// twin, the same 2 + 67 pairs sent by kva's raw client, so that the client's share of the cost is
// told apart from the server's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/agent/TreeClient.h"
#include "../../../tests/kiv/KvaSession.h"
#include "../../../tests/kiv/TreeFrameDoubles.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/BenchApp.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/operations/TreeOperations.h"

namespace {

using namespace kiv;

// Each round makes a fresh target folder below node 100 while the clock is stopped, then makes the
// 1,000 nodes of one prebuilt block below it while the clock runs. KvaUpload hands the packed
// bytes to UploadWholeNode in a single call; TwinUpload walks the same records one at a time and
// maps old ids to the ids kva gives out. Both work on one shared Server, which holds the kva
// process, the session, the raw client and the block, and is built by whichever benchmark runs
// first.
constexpr int kNodes = 1000;
constexpr int32_t kFolder = 0, kForm = 11;

struct TRecord {
    double oldID, oldParent;
    int32_t type;
    std::string content;  // the elements after tag 1
};

// The block and its records as the raw client sends them.
struct Block {
    QByteArray bytes;
    std::vector<TRecord> records;
    Block() {
        TMemoryTaggedWriter all;
        for (int i = 0; i < kNodes; ++i) {
            // Record 0 is the folder, with old id 1 and a parent of -1 that matches no old id.
            // Records 1 to 999 are forms with old ids 2 to 1000 and parent 1, so a parent always
            // comes before its children.
            TRecord r{double(i + 1), i == 0 ? -1.0 : 1.0, i == 0 ? kFolder : kForm, {}};
            TMemoryTaggedWriter props;
            props.PutAnsi(3, (i == 0 ? std::string("upload") : "form " + std::to_string(i)));
            // The same elements go into the block after the head, so both ways carry equal
            // properties and content; only here are they kept per record, as the body of request
            // 67.
            TMemoryTaggedWriter rest;
            rest.PutRaw(2, props.Memory(), props.MemorySize());
            if (i > 0) rest.PutAnsi(3, "content of form " + std::to_string(i));
            r.content.assign(reinterpret_cast<const char*>(rest.Memory()), rest.MemorySize());
            // Bytes 0 to 7 take the old id, 8 to 15 the old parent, 16 to 19 the type; the last
            // four stay zero.
            uint8_t head[24] = {};
            std::memcpy(head, &r.oldID, 8);
            std::memcpy(head + 8, &r.oldParent, 8);
            std::memcpy(head + 16, &r.type, 4);
            all.PutRaw(1, head, sizeof head);
            all.PutRaw(2, props.Memory(), props.MemorySize());
            if (i > 0) all.PutAnsi(3, "content of form " + std::to_string(i));
            records.push_back(std::move(r));
        }
        bytes = QByteArray(reinterpret_cast<const char*>(all.Memory()), qsizetype(all.MemorySize()));
    }
};

struct Server {
    test::TempLog log;
    kva::test::KvaProcess kva;
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    IKivoraSession* session = nullptr;
    std::unique_ptr<kva::test::TreeClient> admin;
    Block block;

    Server() {
        kivbench::App();
        test::UseKvaTestLibrary(log);
        admin = std::make_unique<kva::test::TreeClient>(kva, "admin");
        session = test::OpenKvaSession(kva, strings, arrays, "admin", kva::test::kAdminPassword);
    }
    ~Server() {
        // The session is closed here, before the members go, because it was opened on kva, strings
        // and arrays, which are still alive at this point.
        session->Close();
        session->Release();
    }
    double Add(double parent, const std::string& name, int32_t type) {
        using namespace kva::test;
        return RecordIds(admin->Call(2, 0, Body({{2, RawOf(type)}, {3, D(parent)}, {4, name}})).data).at(0);
    }
};

Server& S() {
    static Server s;
    return s;
}

void KvaUpload(benchmark::State& state) {
    Server& s = S();
    auto executor = std::make_unique<TRequestExecutor>(s.session, nullptr);
    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    // The record holds plain pointers to locals declared before it or beside it, so the frame and
    // the operations, declared last, are destroyed while these still exist.
    rec.TreeManipulator = executor.get();
    rec.NodeTypes = &types;
    rec.Commands = &commands;
    ComPtr<test::TManipulator> manipulator(new test::TManipulator(executor.get(), &rec));
    ComPtr<test::TKernel> kernel(new test::TKernel);
    kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
    TMetaTreeFrame frame;
    frame.Init(kernel.Get(), &rec, 100, {});
    TTreeOperations ops(frame);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TKivNode target;
        target.IntfRec = &rec;
        target.ID = s.Add(100, "kiv upload " + std::to_string(++round), kFolder);
        state.ResumeTiming();
        if (ops.UploadWholeNode(s.block.bytes, &target) == 0) {
            state.SkipWithError("nothing made");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void TwinUpload(benchmark::State& state) {
    using namespace kva::test;
    Server& s = S();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double target = s.Add(100, "raw upload " + std::to_string(++round), kFolder);
        state.ResumeTiming();
        std::map<double, double> made;
        for (const TRecord& r : s.block.records) {
            // The folder's parent -1 is not found, so it goes below the target; its new id is
            // stored under 1, where the 999 forms then find it.
            auto parent = made.find(r.oldParent);
            const double id =
                s.Add(parent != made.end() ? parent->second : target, r.type == kFolder ? "upload" : "form", r.type);
            made[r.oldID] = id;
            if (s.admin->Call(67, id, r.content).kind == Outcome::Refused) {
                state.SkipWithError("67 refused");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// A fixed count keeps the growth of the database known: each round adds 1,001 nodes with its
// target, and nothing here removes them. Real time is used because kva works in a process of its
// own.
BENCHMARK(KvaUpload)
    ->Name("TreeOperations/UploadWholeNode nodes:1000/kiv")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(TwinUpload)
    ->Name("TreeOperations/UploadWholeNode nodes:1000/raw 2+67")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
