// links: kivnet_core
// Values written through a table writer (100,000 SetDouble and SetString calls into direct
// appends of 1,000 rows) and 10,000 edited rows recorded in a transaction's modification list,
// beside appending the same values to plain vectors (the twins).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/direct/TableWriter.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

// Two pairs of benchmarks share the metadata that Metadata parses from a small hand-made stream.
// The first pair writes kValues values in rows of kPerRow, through a TableWriter and into nested
// vectors. The second pair records two field edits for each of kRows rows, in a ModificationList
// and in vectors with an index beside them. Rows and metadata are prepared outside the timed
// loops, while every pass starts with an empty writer, list or vector.
constexpr int kValues = 100000;
constexpr int kPerRow = 100;
constexpr int kRows = 10000;

// Writes tag, length 4 and the raw integer. The explicit length in append matters, because the
// value's bytes can be zero.
void Element(std::string& s, uint8_t tag, int32_t value) {
    s += char(tag);
    s += char(4);
    s.append(reinterpret_cast<const char*>(&value), 4);
}

// Fields 1 fractional number and 2 text.
kivnet::TableMetadata* Metadata() {
    std::string s;
    Element(s, 1, 1);
    // Each field takes two elements, 10 with its number and then 12 with its type.
    Element(s, 10, 1);
    Element(s, 12, 2);
    Element(s, 10, 2);
    Element(s, 12, 3);
    adt::MemoryBuffer content;
    content.Assign(s.data(), uint32_t(s.size()));
    adt::TaggedBufferReader reader(content);
    // The caller gets the reference made here and has to release it.
    auto* metadata = new kivnet::TableMetadata;
    metadata->ReadStream(reader);
    return metadata;
}

// Adds before it returns, so the first id is 2. The counter is never reset, so ids do not repeat
// between iterations.
double Next() {
    static double id = 1;
    return id += 1;
}

void BM_TableWriterSetters(benchmark::State& state) {
    kivnet::SetUniqueIdSource(&Next);
    kivnet::TableMetadata* metadata = Metadata();
    const std::string text = "значение поля";
    for (auto _ : state) {
        auto* writer = new kivnet::TableWriter(0, 1000, metadata);
        // Each step writes two values, so a row begins every 50 steps and a pass makes 1,000 rows.
        // The very first step appends a row, so the setters always have one to write to. They take
        // column positions 0 and 1, while the twin stores field numbers 1 and 2.
        for (int i = 0; i < kValues; i += 2) {
            if (i % kPerRow == 0) writer->AppendRow(0);
            writer->SetDouble(0, i * 0.5);
            writer->SetString(1, text);
        }
        benchmark::DoNotOptimize(writer->Records().Count());
        writer->Release();
    }
    metadata->Release();
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_TableWriterSetters)->Unit(benchmark::kMillisecond);

// A number leaves bytes empty, and a text leaves number at 0.
struct PlainValue {
    int32_t field;
    double number;
    std::vector<uint8_t> bytes;
};

void BM_TwinPlainVectors(benchmark::State& state) {
    const std::string text = "значение поля";
    for (auto _ : state) {
        std::vector<std::vector<PlainValue>> rows;
        for (int i = 0; i < kValues; i += 2) {
            if (i % kPerRow == 0) rows.emplace_back();
            rows.back().push_back({1, i * 0.5, {}});
            rows.back().push_back({2, 0, std::vector<uint8_t>(text.begin(), text.end())});
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_TwinPlainVectors)->Unit(benchmark::kMillisecond);

// Each row's edit found again by the row's remembered index, as the rows cache finds it.
void BM_EditedRowsInATransaction(benchmark::State& state) {
    kivnet::TableMetadata* metadata = Metadata();
    std::vector<kivnet::RowRef> rows;
    for (int i = 0; i < kRows; ++i) {
        auto store = std::make_unique<kivnet::RecordStore>();
        store->Init(i + 1, *metadata, 2);
        // The row takes over the store, and Adopt takes over the reference that new created, so
        // the vector keeps the row alive.
        rows.push_back(kivnet::RowRef::Adopt(new kivnet::Row(std::move(store))));
        rows.back()->SetMetadata(metadata);
    }
    for (auto _ : state) {
        kivnet::ModificationList list;
        for (kivnet::RowRef& row : rows) {
            // The index remembered from the last pass belongs to a list that is gone, so it is
            // cleared before the first edit. The second field can then use the index of this pass.
            row->SetRowIndex(-1);
            for (const int32_t field : {1, 2}) {
                kivnet::Modification* m =
                    list.AddModification(kivnet::kEditModification, nullptr, 1, row->RowIndex(), 1000, row->Id(), 5);
                m->AttachField(*row.Get(), metadata, field, 2);
            }
        }
        benchmark::DoNotOptimize(list.Count());
    }
    metadata->Release();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EditedRowsInATransaction)->Unit(benchmark::kMillisecond);

void BM_TwinEditedRowsInVectors(benchmark::State& state) {
    struct Edit {
        double row;
        std::vector<int32_t> fields;
    };
    for (auto _ : state) {
        std::vector<Edit> edits;
        // Holds the position of each row's edit, or -1 for none. For i = 4, field 1 adds an edit
        // for row 5 and stores position 4, and field 2 is then appended to that same edit.
        std::vector<int32_t> index(kRows, -1);
        for (int i = 0; i < kRows; ++i)
            for (const int32_t field : {1, 2}) {
                if (index[size_t(i)] < 0) {
                    index[size_t(i)] = int32_t(edits.size());
                    edits.push_back({double(i + 1), {}});
                }
                edits[size_t(index[size_t(i)])].fields.push_back(field);
            }
        benchmark::DoNotOptimize(edits.data());
    }
    // Counts rows and not field edits, as the benchmark above does, so the two rates can be
    // compared.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TwinEditedRowsInVectors)->Unit(benchmark::kMillisecond);

}  // namespace
