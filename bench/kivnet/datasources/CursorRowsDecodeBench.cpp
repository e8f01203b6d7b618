// links: kivnet_core
// Decoding a cursor-load reply of 100,000 rows (layout, then per row 21, the id and a packed record
// of five columns: an integer, a Cyrillic text of 20 to 40 letters, a decimal, a date, a reference)
// in chunks of about 256 KiB, as the receiving thread hands them over: the ids into a cursor, the
// records into a rows-cache stand-in. The twin is a bare tagged-reader walk over the same chunks
// that reads each id and record, read in place as the decoder reads them, and does nothing else.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

constexpr int kRows = 100000;
constexpr size_t kChunk = 256 * 1024;

std::string Element(uint8_t tag, const std::string& data) {
    std::string out;
    if (data.size() <= 240) {
        out += char(tag);
        out += char(data.size());
    } else {
        out += char(0xFF);
        out += char(tag);
        const uint32_t n = uint32_t(data.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
    }
    return out + data;
}

template <class T>
std::string Bytes(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A Windows-1251 Cyrillic text of 20 to 40 letters.
std::string Text(int i) {
    std::string t;
    const int n = 20 + i % 21;
    for (int k = 0; k < n; ++k) t += char(0xC0 + (i + k) % 32);
    return t;
}

std::string Record(int i) {
    std::string r(1, '\x1F');
    r += Bytes(int32_t(i)) + Text(i) + std::string(1, '\0') + Bytes(i * 1.25) + Bytes(45000.0 + i % 1000) +
         Bytes(double(i % 10 + 1));
    return r;
}

const std::vector<std::string>& Chunks() {
    static const std::vector<std::string> chunks = [] {
        std::vector<std::string> out(1);
        std::string layout;
        for (const auto& [id, type] : {std::pair{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}})
            layout += Bytes(int32_t(id)) + Bytes(int32_t(type));
        out.back() = Element(27, layout);
        for (int i = 1; i <= kRows; ++i) {
            if (out.back().size() > kChunk) out.emplace_back();
            out.back() += Element(21, "") + Element(1, Bytes(double(i))) + Element(2, Record(i));
        }
        return out;
    }();
    return chunks;
}

class Receiver final : public kivnet::CursorRecordReceiver {
public:
    Receiver() {
        for (const auto& [id, type] : {std::pair{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}}) {
            kivnet::FieldDescriptor& f = metadata_->AppendField();
            f.id = id;
            f.type = type;
        }
        metadata_->EndFilling();
        bytes.reserve(16 << 20);
    }
    ~Receiver() { metadata_->Release(); }
    bool IsRowDeleted(double) override { return false; }
    kivnet::RowsetMetadata* RecordLayout() override { return metadata_; }
    void AddRecord(double, const void* data, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    kivnet::CursorRecordReceiver* VirtualReceiverOf(kivnet::DataSource&) override { return this; }

    std::vector<uint8_t> bytes;

private:
    kivnet::ParamMetadata* metadata_ = new kivnet::ParamMetadata;
};

void DecodeIntoCursor(benchmark::State& state) {
    // The cursors' mutex is one of the library's static objects.
    static const bool started = (adt::StartStaticObjects(), true);
    benchmark::DoNotOptimize(started);
    const auto& chunks = Chunks();
    Receiver receiver;
    for (auto _ : state) {
        kivnet::CachedCursor cursor(1, nullptr, 0, 0);
        receiver.bytes.clear();
        auto* r = new kivnet::LoadCursorRowsRequest({nullptr, -1, &cursor, false, 1});
        r->SetReceiver(&receiver, nullptr);
        for (const std::string& c : chunks) r->ProcessChunck(c.data(), uint32_t(c.size()));
        r->EndOfResult(false);
        if (cursor.IsEmpty() != kRows || r->LoadedRecords() != kRows) state.SkipWithError("rows lost");
        r->Destroy();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(DecodeIntoCursor)->Unit(benchmark::kMillisecond);

// The twin: the same chunks walked by a bare tagged reader, ids and records read and dropped.
void BareTaggedWalk(benchmark::State& state) {
    const auto& chunks = Chunks();
    adt::MemoryBuffer record;
    for (auto _ : state) {
        int rows = 0;
        for (const std::string& c : chunks) {
            kivnet::ChunkBytes bytes(c.data(), uint32_t(c.size()));
            adt::TaggedBufferReader reader(bytes);
            for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
                if (tag == 1) {
                    double id;
                    reader.ReadFixed(&id, 8);
                    benchmark::DoNotOptimize(id);
                    ++rows;
                } else if (tag == 2) {
                    reader.ReadMemoryBuffer(2, record);
                    benchmark::DoNotOptimize(record.Data());
                }
            }
        }
        if (rows != kRows) state.SkipWithError("rows lost");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BareTaggedWalk)->Unit(benchmark::kMillisecond);

}  // namespace
