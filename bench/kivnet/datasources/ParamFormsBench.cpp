// links: kivnet_core
// A descriptor stream of 1,000 parameters (integers, texts and floating values, each with a
// caption, a name, a format and a default value) read into a parameter list, and the list written
// in the request form. The twin walks the same bytes with the bare tagged reader, reading each
// element the list reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/ParamList.h"

namespace {

using namespace kivnet;

// Descriptors produces one tagged stream of kParams parameters, copied into a buffer before the
// timing starts. The main benchmark reads that buffer into a new ParamList and writes the list out
// again as a request on every pass. The twin only steps through the elements, so the gap between
// the two is the cost of building the list and writing the request. Both report time per
// parameter, which makes them directly comparable.
constexpr int kParams = 1000;

std::vector<uint8_t> Descriptors() {
    adt::MemoryTaggedWriter writer;
    for (int32_t i = 1; i <= kParams; ++i) {
        // The types take turns: i = 1 gives 1, i = 2 gives 2 and i = 3 gives 3, so the three kinds
        // are mixed almost evenly.
        const int32_t type = i % 3 == 0 ? 3 : i % 3 == 1 ? 1 : 2;
        // The parameter's number and type travel together as one 8-byte element, which the twin
        // reads back with a single ReadFixed.
        const int32_t head[2] = {i, type};
        writer.WriteTag(1, head, sizeof head);
        const std::string caption = "Parameter " + std::to_string(i);
        writer.WriteString(2, caption.c_str());
        writer.WriteString(16, ("p" + std::to_string(i)).c_str());
        writer.WriteInt(3, 0);
        // The tag of the default value follows the type: 10 for an integer, 11 for an 8-byte
        // double, 12 for a text.
        if (type == 1) {
            writer.WriteInt(10, i);
        } else if (type == 2) {
            const double v = i + 0.5;
            writer.WriteTag(11, &v, sizeof v);
        } else {
            writer.WriteString(12, caption.c_str());
        }
    }
    // The bytes are copied out because the writer ends with this function.
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

void BM_ReadDescriptorsAndWriteRequest(benchmark::State& state) {
    adt::StartStaticObjects();
    const std::vector<uint8_t> bytes = Descriptors();
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (auto _ : state) {
        // A new list and a new reader on each pass start from the first element, so the count
        // checked below belongs to this pass alone.
        ParamList list;
        adt::TaggedBufferReader reader(buffer);
        list.ReadDescriptors(reader);
        adt::MemoryBuffer request;
        adt::TaggedBufferWriter writer(request);
        list.WriteRequestParams(writer, nullptr);
        if (list.GetCount() != kParams || request.Size() == 0) {
            state.SkipWithError("the descriptors did not read");
            break;
        }
        benchmark::DoNotOptimize(request.Data());
    }
    // Rate and invert together give seconds per parameter: 10 iterations in 0.02 s are 10,000
    // parameters, shown as 2 microseconds each.
    state.counters["per_param"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParams,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDescriptorsAndWriteRequest)->Unit(benchmark::kMicrosecond);

void BM_TwinWalkDescriptors(benchmark::State& state) {
    adt::StartStaticObjects();
    const std::vector<uint8_t> bytes = Descriptors();
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (auto _ : state) {
        adt::TaggedBufferReader reader(buffer);
        int64_t sum = 0;
        adt::String text;
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == 2 || tag == 16 || tag == 12) {
                reader.ReadString(text);
                sum += text.Length();
            } else if (tag == 1 || tag == 11) {
                // Tags 1 and 11 both carry 8 bytes but need different types: two integers for the
                // head, one double for the value. The cast drops the fraction, so 2.5 adds 2.
                double v[1];
                int32_t head[2];
                if (tag == 1)
                    reader.ReadFixed(head, 8), sum += head[0];
                else
                    reader.ReadFixed(v, 8), sum += static_cast<int64_t>(v[0]);
            } else {
                sum += reader.ReadInt(tag);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_param"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParams,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwinWalkDescriptors)->Unit(benchmark::kMicrosecond);

}  // namespace
