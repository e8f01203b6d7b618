// links: velmora_core
// A script loop of 1,000,000 calls of a host object's published method, beside the same loop
// calling a plain script function (the twin): the difference is the cost of the host call.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/script/velmora_intf.h"
#include "velmora/Runtime.h"

namespace {

using namespace kiv;

constexpr int kCalls = 1000000;

// A host object as the engine sees one: its resolver answers "add" as a method, which is what a
// TJsGcObject's published "__Add" answers.
class TCounterHost final : public IPropertyResolver {
public:
    int64_t total = 0;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid != IPropertyResolver::IID && iid != IUnknown::IID) return E_NOINTERFACE;
        *out = static_cast<IPropertyResolver*>(this);
        return S_OK;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void ResolveProp(const char16_t* name, TResovleInfo& info) noexcept override {
        info = {};
        if (std::u16string_view(name) != u"add") return;
        info.kind = rkMethod;
        info.access = raRead;
        info.address = reinterpret_cast<void*>(&Add);
    }
    void GetPropValue(int32_t, TJavaScriptVar&) noexcept override {}
    void SetPropValue(int32_t, const TJavaScriptVar&) noexcept override {}

private:
    static void Add(IPropertyResolver* self, int32_t, IArguments* args) noexcept {
        static_cast<TCounterHost*>(self)->total += args->GetInteger(0);
    }
};

struct Engine {
    Engine() {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        runtime = ComPtr<IScriptRuntime>(new velmora::TScriptRuntime);
        runtime->CreateContext(context.Put());
        context->SetGlobalObject("host", static_cast<IPropertyResolver*>(host.get()));
    }
    void Run(benchmark::State& state, const std::string& source) {
        TEvaluateScriptParams p;
        p.script_source = source.c_str();
        p.script_name = "bench.js";
        for (auto _ : state)
            if (context->EvaluateScript(p) != S_OK) state.SkipWithError("the script failed");
        state.SetItemsProcessed(state.iterations() * kCalls);
    }
    std::unique_ptr<TCounterHost> host = std::make_unique<TCounterHost>();
    ComPtr<IScriptRuntime> runtime;
    ComPtr<IScriptContext> context;
};

void BM_HostMethodCalls(benchmark::State& state) {
    Engine engine;
    engine.Run(state, "var h = host; for (var i = 0; i < " + std::to_string(kCalls) + "; i++) h.add(1);");
}
BENCHMARK(BM_HostMethodCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptFunctionCalls(benchmark::State& state) {
    Engine engine;
    engine.Run(state,
               "var total = 0; function add(x) { total += x; }\n"
               "for (var i = 0; i < " +
                   std::to_string(kCalls) + "; i++) add(1);");
}
BENCHMARK(BM_ScriptFunctionCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
