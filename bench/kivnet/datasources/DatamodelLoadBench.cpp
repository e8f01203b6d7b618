// links: kivnet_core
// A datamodel description of 500 and of 5,000 sources (the root, then table sources of 300 tables,
// each under an earlier one, with a uid, an identificator, two sort entries and a settings block)
// loaded into a new datamodel. The twin walks the same bytes with the bare tagged reader, reading each element the
// loader reads. Loading must stay linear in the number of sources.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"

namespace {

using namespace kivnet;

// Description writes the element stream once per benchmark, outside the timing, and both
// benchmarks then go over those same bytes. Setup has to come first, because Load gets its table
// sources from the factory that Setup registers, and that factory builds a BenchSource for each.
// The load side also times creating and releasing the datamodel, while the twin times only the
// buffer copy and the reading.
class BenchSource final : public DataSource {
public:
    // The counter is shared by all instances and runs on across iterations, so table ids cycle
    // through 1 to 300: the first source gets 2, the 299th gets 300 and the 300th gets 1.
    explicit BenchSource(Datamodel& datamodel) : DataSource(datamodel) { SetBasedTableId(++tables_ % 300 + 1); }
    int32_t GetSourceType() override { return 2; }

private:
    static inline int tables_ = 0;
};

// An element is a tag byte, a length byte and the payload, so size must not exceed 255.
void Element(std::vector<uint8_t>& out, uint8_t tag, const void* data, size_t size) {
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void Int(std::vector<uint8_t>& out, uint8_t tag, int32_t v) { Element(out, tag, &v, 4); }

std::vector<uint8_t> Description(int sources) {
    std::vector<uint8_t> out;
    Int(out, 3, 1);
    Int(out, 2, 0);
    for (int i = 1; i < sources; ++i) {
        Int(out, 3, 2);
        // The first table source has no earlier one, and taking it apart also avoids a remainder
        // by zero. For the others the result lies in 1 to i - 1: i = 5 gives 39595 % 4 + 1 = 4.
        Int(out, 2, i == 1 ? -1 : (i * 7919) % (i - 1) + 1);  // an earlier source
        Int(out, 1, i);
        const std::string name = "source" + std::to_string(i);
        Element(out, 5, name.data(), name.size());
        Int(out, 22, 100 + i % 10);
        Int(out, 22, 200);
        Int(out, 23, i);
        const uint8_t block[] = {16, 4, 1, 0, 0, 0, 47, 0};
        Element(out, 6, block, sizeof block);
        Int(out, 45, 1);
    }
    // The zero tag ends the stream; the twin's loop stops when NextTag returns 0.
    out.push_back(0);
    out.push_back(0);
    return out;
}

void Setup() {
    adt::StartStaticObjects();
    TheDataSourceKinds().table = [](Datamodel& datamodel, const TableSourceArgs&) {
        return std::unique_ptr<DataSource>(std::make_unique<BenchSource>(datamodel));
    };
}

void BM_LoadDescription(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = Description(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* datamodel = new Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
        kiv::IError* error = nullptr;
        datamodel->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        // The root counts as a source, so a complete load holds exactly as many sources as the
        // argument says.
        if (error || static_cast<int64_t>(datamodel->DataSources().size()) != state.range(0)) {
            state.SkipWithError("the description did not load");
            break;
        }
        datamodel->Release();
    }
}
BENCHMARK(BM_LoadDescription)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_TwinWalkDescription(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = Description(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        adt::MemoryBuffer buffer;
        buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        adt::TaggedBufferReader reader(buffer);
        int64_t sum = 0;
        adt::String text;
        adt::MemoryBuffer block;
        // Each payload must be taken by the read that fits its tag before NextTag is called again.
        // The sum gives every read a use, so the compiler cannot drop the work.
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == 5) {
                reader.ReadString(text);
                sum += text.Length();
            } else if (tag == 6) {
                reader.ReadMemoryBuffer(6, block);
                sum += block.Size();
            } else {
                sum += reader.ReadInt(tag);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TwinWalkDescription)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
