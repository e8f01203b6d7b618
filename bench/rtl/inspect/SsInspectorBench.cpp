// The server-module inspector's list work on 10,000 statement records: read from the reply's
// bytes, filtered on two columns (the component's kind equal to a text, the time greater than a
// number) and sorted on three keys (module, time descending, item number), beside its twin: the
// same records, already read, copied as plain values and put in order with std::stable_sort on
// the same three keys. Target: at most 3× the twin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/inspect/rq_inspector_types.h"
#include "rtl/inspect/ssrq_inspector.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

constexpr int32_t kRecords = 10000;

std::vector<uint8_t> ContextStream(int32_t i) {
    TMemoryTaggedWriter w;
    w.PutInt(16, 0);
    w.PutInt(1, 1000 + i / 4);
    w.PutInt(2, 31);
    w.PutDouble(3, 77);
    w.PutDouble(4, 5 + i % 7);
    w.PutInt(5, 0);
    w.PutDouble(6, 46000.5 + i / 1e6);
    w.PutDouble(7, 101 + i % 13);
    w.PutDouble(8, 40);
    w.PutInt(9, 7);
    w.PutInt(10, 31);
    w.PutDouble(11, 500 + i % 17);
    w.PutInt(9, i % 3 == 0 ? 4 : 3);
    w.PutInt(10, i % 50);
    w.PutDouble(11, 400 + i % 11);
    w.PutDouble(14, 101 + i % 13);
    return w.ToByteArray();
}

// A reply of kRecords records, each a statement of some 60 characters.
const std::vector<uint8_t>& Reply() {
    static const std::vector<uint8_t> bytes = [] {
        TMemoryTaggedWriter w;
        w.PutSignature();
        for (int32_t i = 1; i <= kRecords; ++i) {
            TMemoryTaggedWriter r;
            r.PutInt64(1, i);
            r.PutBytes(2, ContextStream(i));
            r.PutString(3, "SELECT id, name, amount FROM orders WHERE id = ? AND part = " + std::to_string(i % 97));
            r.PutInt(7, i % 5);
            r.PutInt(8, (i * 7919) % 40);
            r.PutInt64(9, i % 100);
            r.PutDouble(10, 46000.5 + i / 1e6);
            w.PutBytes(8, r.ToByteArray());
        }
        return w.ToByteArray();
    }();
    return bytes;
}

const TSSInspectingSortList kKeys = {
    {TSSInspectingColumn::sicModule, false}, {TSSInspectingColumn::sicTime, true}, {TSSInspectingColumn::sicItemNo, false}};

bool Passes(const TSSInspecting& item) {
    static const TInspectingFilterValue kind{TInspectingFilterOp::ifoEqual, 3, {}, "sql statament"};
    static const TInspectingFilterValue time{TInspectingFilterOp::ifoGrater, 0, {5}, ""};
    return SSFilterAccepts(kind, TSSInspectingColumn::sicComponentType, item) &&
           SSFilterAccepts(time, TSSInspectingColumn::sicTime, item);
}

void ReadFilterSort(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Reply();
    size_t shown = 0;
    for (auto _ : state) {
        TSSInpectingList all = ReadSSInspectings(bytes);
        TSSInpectingList filtered(false);
        for (size_t i = 0; i < all.Count(); ++i)
            if (Passes(*all.GetInspecting(i))) filtered.Add(all.GetInspecting(i));
        filtered.Sort(kKeys);
        if (all.Count() != kRecords || filtered.Count() == 0) return state.SkipWithError("records were lost");
        shown = filtered.Count();
        benchmark::DoNotOptimize(filtered.GetInspecting(0));
    }
    state.counters["shown"] = static_cast<double>(shown);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ReadFilterSort)->Name("SsInspector/readFilterSort10k")->Unit(benchmark::kMillisecond)->UseRealTime();

// The twin: the read records copied as values and ordered on the same keys by their fields.
void CopyStableSort(benchmark::State& state) {
    const TSSInpectingList source = ReadSSInspectings(Reply());
    for (auto _ : state) {
        std::vector<TSSInspecting> copy;
        copy.reserve(source.Count());
        for (size_t i = 0; i < source.Count(); ++i) copy.push_back(*source.GetInspecting(i));
        std::stable_sort(copy.begin(), copy.end(), [](const TSSInspecting& a, const TSSInspecting& b) {
            const double ma = a.GetModuleID(), mb = b.GetModuleID();
            if (ma != mb) return ma < mb;
            if (a.closeTime != b.closeTime) return a.closeTime > b.closeTime;
            const auto ia = static_cast<int32_t>(a.itemNo), ib = static_cast<int32_t>(b.itemNo);
            if (ia != ib) return ia < ib;
            return a.root.requestNo < b.root.requestNo;
        });
        if (copy.size() != kRecords) return state.SkipWithError("records were lost");
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(CopyStableSort)->Name("SsInspector/twin/copyStableSort10k")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
