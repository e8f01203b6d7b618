// links: kiv_core
// The resolved block of 1,000 loaded global constants, 50 of them changed by scripts, beside its
// twin: the same 50 items written straight into a memory writer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../../tests/support/NullNodesStorageOperations.h"
#include "../../../tests/support/NullSessionOperations.h"
#include "../../../tests/support/NullSyncExecutorOperations.h"
#include "kiv/kernel/const_data.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;

// The fake session hands out a storage that defines the constants and an executor that supplies
// their values, and LoadedLibrary drives a real TGlobalConsts through them. Loading and changing
// the constants happens before the loop, so only writing the block is timed. The twin writes the
// items for the same ids and values, and both report their size in a counter of the same name,
// which lets the outputs be compared.
constexpr int kConstants = 1000;
constexpr int kChanged = 50;

// Request 14 answered with one integer per constant.
class TBenchSync : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown** r, IError** e) noexcept override {
        *r = nullptr;
        *e = nullptr;
    }
    bool ExecuteBytes(const TRequestHeader&, const std::vector<uint8_t>&, std::vector<uint8_t>& result,
                      IError** e) noexcept override {
        *e = nullptr;
        // The header is not examined, so any request gets this answer: an id under tag 19 followed
        // by its value under tag 13, for example 20 and then 60.
        TMemoryTaggedWriter w;
        for (int32_t id = 1; id <= kConstants; ++id) {
            w.PutInt(19, id);
            w.PutInt(13, id * 3);
        }
        result = w.ToByteArray();
        return true;
    }
};

// Node 3 defining the integer constants 1 to 1,000.
class TBenchStorage : public kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
public:
    bool GetContent(double, int64_t&, std::vector<uint8_t>& bytes, IError** e, uint32_t&) noexcept override {
        *e = nullptr;
        // The node id is ignored as well. Each constant is a pair of 32-bit integers under tag 10
        // and a name under tag 11; constant 7 becomes {7, 1} and "c7".
        TMemoryTaggedWriter w;
        for (int32_t id = 1; id <= kConstants; ++id) {
            const int32_t head[2] = {id, 1};
            w.PutRaw(10, head, sizeof head);
            w.PutAnsi(11, "c" + std::to_string(id));
        }
        bytes = w.ToByteArray();
        return true;
    }
};

class TBenchSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<TBenchSync> sync{new TBenchSync};
    ComPtr<TBenchStorage> storage{new TBenchStorage};
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = sync.Get();
        // The session keeps its own reference, so the one given to the caller needs an AddRef of
        // its own.
        sync->AddRef();
    }
    void GetNodesStorage(INodesStorage** out) noexcept override {
        *out = storage.Get();
        storage->AddRef();
    }
    void GetLoginInfo(double* id, char* name, int32_t size, int32_t*) noexcept override {
        // Both outputs are optional, and the name is cut to an empty string only if there is room
        // for the terminator.
        if (id) *id = 40;
        if (name && size > 0) name[0] = 0;
    }
};

ComPtr<TGlobalConsts> LoadedLibrary() {
    ComPtr<TBenchSession> session(new TBenchSession);
    ComPtr<TGlobalConsts> consts(new TGlobalConsts);
    consts->Init(ComPtr<IKivoraSession>(session.Get()), 0);
    consts->LoadConstants();
    // Must follow LoadConstants, since the constants are looked up by id and used without a null
    // check. The ids are 20, 40 up to 1000, so a kChanged above 50 would ask for one that was
    // never defined. Each new value differs from the loaded one: constant 20 was loaded as 60 and
    // becomes 1.
    for (int32_t id = 1; id <= kChanged; ++id) consts->ConstByID(id * 20)->SetAsNumber(id);
    return consts;
}

void BM_WriteConstants(benchmark::State& state) {
    ComPtr<TGlobalConsts> consts = LoadedLibrary();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new output for each pass, so the size read below is that of one block and not a
        // running total.
        ComPtr<TMemoryOutput> out(new TMemoryOutput);
        consts->WriteConstants(out.Get());
        bytes = out->ToByteArray().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    consts->Done();
}
BENCHMARK(BM_WriteConstants);

// The twin: the 50 changed constants' items alone, written by hand.
void BM_TwinFiftyItems(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        TMemoryTaggedWriter w;
        // Three items per constant; for id 3 they are 60 under tag 19, 1 under tag 31 and 3 under
        // tag 13.
        for (int32_t id = 1; id <= kChanged; ++id) {
            w.PutInt(19, id * 20);
            w.PutInt(31, 1);
            w.PutInt(13, id);
        }
        w.Flush();
        bytes = w.ToByteArray().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TwinFiftyItems);

}  // namespace
