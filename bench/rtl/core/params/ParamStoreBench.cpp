// links: kivrtl
// Parameter lists in their full stored form: Store and Load of 1,000 descriptors with a name, a
// Cyrillic caption and 10 integer values each, beside their twins, which write and read the same
// items with the bare tagged writer and reader into plain records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rtl/core/params/param_list.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

// Builds one parameter list and one stored copy of it, both kept for the whole run, and times four
// paths over them. The two store paths write the shared list into a fresh writer on each pass. The
// two load paths read the bytes that the list's own Store made, so the twin's reader has to follow
// the tags of that format and not just those of its own writer.
constexpr int kParams = 1000;
constexpr int kValues = 10;

// Built on the first call and held through a static pointer that is not deleted, so no destructor
// runs for it at exit.
TParametersList& List() {
    static TParametersList* list = [] {
        auto* l = new TParametersList(nullptr, nullptr);
        for (int i = 0; i < kParams; ++i) {
            PParamDescriptor p = l->Add(false);
            p->ID = i + 2;
            p->DataType = 1;
            p->Name = "param" + std::to_string(i);
            p->Caption = "Параметр номер " + std::to_string(i);
            // Gives every value its own number: parameter 7 holds 700 to 709. IntToParamVal yields
            // a list, of which the first element is taken.
            for (int v = 0; v < kValues; ++v) p->ParamVal.push_back(IntToParamVal(i * 100 + v)[0]);
        }
        return l;
    }();
    return *list;
}

// The first call also builds the list. Both load benchmarks call this ahead of their loops, which
// keeps that work out of their timing.
const TBytes& Stored() {
    static const TBytes bytes = WithTaggedWriter([](TTaggedWriter& w) { List().Store(w); });
    return bytes;
}

struct TwinParam {
    int32_t id = 0, type = 0;
    std::string name, caption;
    std::vector<int32_t> values;
};

void BM_Store(benchmark::State& state) {
    for (auto _ : state) {
        TMemoryTaggedWriter w;
        List().Store(w);
        benchmark::DoNotOptimize(w.MemorySize());
    }
    // An item here is a whole parameter, 1,000 per pass, not a tagged value.
    state.SetItemsProcessed(state.iterations() * kParams);
}

void BM_TwinStore(benchmark::State& state) {
    TParametersList& list = List();
    for (auto _ : state) {
        TMemoryTaggedWriter w;
        w.PutKivoraMTDSignature();
        for (int i = 0; i < list.Count(); ++i) {
            const TParamDescriptor& p = *list.GetItem(i);
            // The id and type travel as one block of 8 bytes under tag 1, which BM_TwinLoad reads
            // back in the same order and size.
            const int32_t raw[2] = {p.ID, p.DataType};
            w.PutRaw(1, raw, sizeof raw);
            w.PutAnsi(16, std::string_view(StringToAnsi(p.Name)));
            w.PutAnsi(2, std::string_view(StringToAnsi(p.Caption)));
            // The count goes ahead of the values so that a reader can reserve room for them.
            w.PutInt(15, static_cast<int32_t>(p.ParamVal.size()));
            for (const TSingleValue& v : p.ParamVal) w.PutInt(10, static_cast<int32_t>(v.toInt()));
        }
        benchmark::DoNotOptimize(w.MemorySize());
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}

void BM_Load(benchmark::State& state) {
    const TBytes& bytes = Stored();
    for (auto _ : state) {
        // A new list on each pass, so making and freeing it are part of the time.
        TParametersList list(nullptr, nullptr);
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        list.Load(r);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}

void BM_TwinLoad(benchmark::State& state) {
    const TBytes& bytes = Stored();
    for (auto _ : state) {
        std::vector<TwinParam> params;
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        // A zero tag ends the stream.
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            switch (tag) {
                // Tag 1 opens a new record, and the items after it go to params.back(). It must
                // therefore come first in each parameter, since back() on an empty vector is
                // undefined.
                case 1: {
                    int32_t raw[2];
                    r.GetRaw(raw, sizeof raw);
                    params.push_back({raw[0], raw[1], {}, {}, {}});
                    break;
                }
                case 16: params.back().name = AnsiToString(r.GetAnsi()); break;
                case 2: params.back().caption = AnsiToString(r.GetAnsi()); break;
                case 15: params.back().values.reserve(static_cast<size_t>(r.GetInt())); break;
                case 10: params.back().values.push_back(r.GetInt()); break;
                // Tags the twin has no use for are passed over without reading their values.
                default: break;
            }
        }
        benchmark::DoNotOptimize(params.size());
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}

BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinLoad)->Unit(benchmark::kMillisecond);

}  // namespace
