// links: kivrtl
// Listing the script objects "Dates" (50 methods) and "Formats" (2 methods, 38 constants) through
// their providers into a consumer that only counts, beside the twin: the same number of virtual calls
// into that consumer with strings built beforehand. The counter per_member is the time of one member.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rtl/script/ServerSideJSReflectors.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;

// Feeds one counting consumer in two ways: straight from a reflection provider's GetFields, and by
// replaying a list captured beforehand from the same provider. The replay runs the provider once
// into a recorder, outside the timing, and then drives the consumer through its interface pointer.
// Both paths hand the consumer's total to SetPerMember, which turns it into time per member. The
// totals grow over all iterations and are not reset, so each run needs a fresh consumer.
class TCountingConsumer : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    size_t members = 0;
    size_t characters = 0;
    void AddProperty(const std::string& Name, const std::string& TypeName) override {
        ++members;
        characters += Name.size() + TypeName.size();
    }
    void AddProperty(const std::string& Name, IReflectionProvider*) override {
        ++members;
        characters += Name.size();
    }
    void AddProperty(const std::string& Name, QObject*) override {
        ++members;
        characters += Name.size();
    }
    void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) override {
        ++members;
        characters += Name.size() + Arguments.size() + ResultType.size();
    }
    void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider*) override {
        ++members;
        characters += Name.size() + Arguments.size();
    }
    // lastIndex is inclusive: 37 delivers 38 fields and -1 delivers none. The calls go through the
    // virtual AddProperty, so a derived class's override receives the bulk fields too.
    void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override {
        for (int32_t i = 0; i <= lastIndex; ++i) AddProperty(Fields[i].Name, Fields[i].FieldType);
    }
    TScriptType GetScriptType() override { return stJavaScript; }
};

// A listing written down once: the twin replays it as plain calls.
struct TRecordedMember {
    bool method;
    // For a property, arguments stays empty and result holds the type name.
    std::string name, arguments, result;
};

// Overrides only the overloads that take plain text. Members announced with a provider or an
// object still reach the base class, which counts them without adding them to list, so a replay
// would lack them.
class TRecorder : public TCountingConsumer {
public:
    std::vector<TRecordedMember> list;
    void AddProperty(const std::string& Name, const std::string& TypeName) override {
        list.push_back({false, Name, "", TypeName});
    }
    void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) override {
        list.push_back({true, Name, Arguments, ResultType});
    }
};

// members is the total over the whole run. Inverting the rate gives seconds per member: 100,000
// passes over 50 members in 0.5 s are 5,000,000 members, or 100 ns each.
void SetPerMember(benchmark::State& state, size_t members) {
    state.counters["per_member"] =
        benchmark::Counter(static_cast<double>(members), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ListThroughProvider(benchmark::State& state, ComPtr<IReflectionProvider> (*reflector)()) {
    const ComPtr<IReflectionProvider> provider = reflector();
    ComPtr<TCountingConsumer> consumer(new TCountingConsumer);
    for (auto _ : state) provider->GetFields(consumer.Get());
    // Using the sum keeps the compiler from dropping the additions that produce it.
    benchmark::DoNotOptimize(consumer->characters);
    SetPerMember(state, consumer->members);
}

void ReplayPrebuilt(benchmark::State& state, ComPtr<IReflectionProvider> (*reflector)()) {
    ComPtr<TRecorder> recorder(new TRecorder);
    reflector()->GetFields(recorder.Get());
    const std::vector<TRecordedMember> list = recorder->list;
    ComPtr<TCountingConsumer> counting(new TCountingConsumer);
    IReflectionConsumer* consumer = counting.Get();
    // The calls stay virtual: the compiler must not know what the consumer is.
    benchmark::DoNotOptimize(consumer);
    for (auto _ : state) {
        for (const TRecordedMember& m : list) {
            if (m.method)
                consumer->AddMethod(m.name, m.arguments, m.result);
            else
                consumer->AddProperty(m.name, m.result);
        }
        // Makes the consumer's totals count as observed after each pass, so passes cannot be
        // merged.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counting->characters);
    SetPerMember(state, counting->members);
}

void BM_ListDates(benchmark::State& state) { ListThroughProvider(state, DatesReflector); }
void BM_ListDatesTwin(benchmark::State& state) { ReplayPrebuilt(state, DatesReflector); }
void BM_ListFormats(benchmark::State& state) { ListThroughProvider(state, FormatsReflector); }
void BM_ListFormatsTwin(benchmark::State& state) { ReplayPrebuilt(state, FormatsReflector); }

// A fixed iteration count gives a listing and its twin the same number of passes.
BENCHMARK(BM_ListDates)->Iterations(100000);
BENCHMARK(BM_ListDatesTwin)->Iterations(100000);
BENCHMARK(BM_ListFormats)->Iterations(100000);
BENCHMARK(BM_ListFormatsTwin)->Iterations(100000);

}  // namespace
