// links: kivnet_core
// The metadata of a table of 1,000 fields read from its content in memory into a new table
// metadata (the fields, the end-of-stream rules, the column layout), beside the twin: the same
// bytes walked with the bare tagged reader, reading every element the metadata reads (texts from
// Windows-1251 to UTF-8, numbers, the node references after their markers) and keeping nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

using namespace kivnet;

constexpr int kFields = 1000;

// The field types of the table, in turn: integer, float, string, date, reference, boolean, blob,
// Unicode string.
constexpr int32_t kTypes[] = {1, 2, 3, 4, 6, 7, 8, 13};

class Content {
public:
    void Int(uint8_t tag, int32_t v) { w_.WriteTag(tag, &v, 4); }
    void Dbl(uint8_t tag, double v) { w_.WriteTag(tag, &v, 8); }
    void Text(uint8_t tag, const std::string& ansi) {
        w_.WriteTag(tag, ansi.data(), static_cast<uint32_t>(ansi.size()));
    }
    void Flag(uint8_t tag) { w_.WriteTag(tag, nullptr, 0); }
    void Ref(uint8_t tag, double id) {
        Flag(tag);
        Dbl(151, id);
    }
    void Into(adt::MemoryBuffer& b) const { b.Assign(w_.Data(), w_.Size()); }

private:
    adt::MemoryTaggedWriter w_;
};

// A table as the server describes it: its revision, name and database, then every field with its
// id, code, type, caption (Cyrillic, in Windows-1251), name, and what its type brings: lengths of
// the texts, the referenced table and its display field, the scale and format of the floats,
// limits on some integers, the required mark on every fifth field.
const adt::MemoryBuffer& TableContent() {
    static adt::MemoryBuffer content;
    if (content.Size() != 0) return content;
    {
        Content c;
        c.Int(1, 3);
        c.Text(23, "\xC7\xE0\xEA\xE0\xE7\xFB");  // "Заказы"
        c.Ref(20, 1);
        for (int i = 0; i < kFields; ++i) {
            const int32_t type = kTypes[i % std::size(kTypes)];
            c.Int(10, i + 1);
            c.Text(11, "F" + std::to_string(i + 1));
            c.Int(12, type);
            c.Text(13, "\xCF\xEE\xEB\xE5 " + std::to_string(i + 1));  // "Поле N"
            c.Text(19, "field_" + std::to_string(i + 1));
            c.Int(32, type == 3 || type == 13 ? 81 : 8);
            if (type == 3 || type == 13) c.Int(14, 80);
            if (type == 6) {
                c.Ref(16, 1000 + i);
                c.Int(17, 2);
            }
            if (type == 2) {
                c.Int(69, 2);
                c.Int(21, 4);
            }
            if (type == 1 && i % 10 == 0) {
                c.Dbl(35, 1000);
                c.Dbl(36, 0);
            }
            if (i % 5 == 0) c.Flag(24);
        }
        c.Into(content);
    }
    return content;
}

void BM_TableMetadataRead(benchmark::State& state) {
    adt::StartStaticObjects();
    const adt::MemoryBuffer& content = TableContent();
    for (auto _ : state) {
        auto* metadata = new TableMetadata;
        adt::TaggedBufferReader reader(content);
        metadata->ReadStream(reader);
        const bool whole = metadata->GetFieldCount() == kFields && metadata->GetColumnLayout().size() == kFields &&
                           metadata->DatabaseId() == 1;
        metadata->Release();
        if (!whole) {
            state.SkipWithError("the metadata did not read whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFields);
    state.SetBytesProcessed(state.iterations() * content.Size());
}
BENCHMARK(BM_TableMetadataRead)->Unit(benchmark::kMicrosecond);

void BM_TwinTaggedWalk(benchmark::State& state) {
    adt::StartStaticObjects();
    const adt::MemoryBuffer& content = TableContent();
    for (auto _ : state) {
        adt::TaggedBufferReader reader(content);
        adt::String text;
        int64_t sum = 0;
        int fields = 0;
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case 11:
                case 13:
                case 19:
                case 23:
                    reader.ReadUtf8String(text);
                    sum += text.Length();
                    break;
                case 16:
                case 20: {
                    double id = 0;
                    reader.NextTag();
                    reader.ReadExpected(151, &id, sizeof id);
                    sum += static_cast<int64_t>(id);
                    break;
                }
                case 35:
                case 36: {
                    double v = 0;
                    reader.ReadFixed(&v, sizeof v);
                    sum += static_cast<int64_t>(v);
                    break;
                }
                case 24: ++sum; break;
                default: {
                    int32_t v = 0;
                    reader.ReadFixed(&v, sizeof v);
                    sum += v;
                    fields += tag == 10;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        if (fields != kFields) {
            state.SkipWithError("the walk did not see every field");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFields);
    state.SetBytesProcessed(state.iterations() * content.Size());
}
BENCHMARK(BM_TwinTaggedWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
