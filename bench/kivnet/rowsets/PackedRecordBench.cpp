// links: kivnet_core
// 100,000 packed records of 20 columns (integers, doubles, 1251 and UTF-16 texts, a boolean, a
// blob header; one cell in seven NULL) decoded into record stores, and converted into the table's
// layout from the layout the server sent them in, a shuffle of it. The twin is a hand-written
// decoder of the same bytes into plain vectors, and for the conversion the same decoder followed
// by packing the values again in the table's order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/records/RecordStore.h"

namespace {

using namespace kivnet;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
constexpr int32_t kTypes[kColumns] = {1, 2, 3, 4, 7, 6, 13, 3, 1, 2, 8, 3, 1, 2, 4, 3, 12, 13, 1, 2};

// The records in one layout, each its own bytes.
struct Records {
    std::vector<ColumnLayoutEntry> layout;
    std::vector<std::string> bytes;
};

void Put(std::string& s, const void* v, size_t n) { s.append(static_cast<const char*>(v), n); }

// Column c of the table holds field id 100 + c; order lists the table's columns in the order sent.
Records Make(const std::vector<int>& order) {
    Records r;
    for (int c : order) r.layout.push_back({100 + c, kTypes[c]});
    r.bytes.reserve(kRecords);
    for (int row = 0; row < kRecords; ++row) {
        std::string s((kColumns + 7) / 8, '\0');
        for (int i = 0; i < kColumns; ++i) {
            const int c = order[size_t(i)];
            if ((row + c) % 7 == 0) continue;
            s[size_t(i) / 8] = char(uint8_t(s[size_t(i) / 8]) | (1u << (i % 8)));
            switch (SlotKindOf(kTypes[c])) {
                case SlotKind::kInt: {
                    const int32_t v = row * 31 + c;
                    Put(s, &v, 4);
                    break;
                }
                case SlotKind::kDouble: {
                    const double v = row * 0.25 + c;
                    Put(s, &v, 8);
                    break;
                }
                case SlotKind::kText: s += "name " + std::to_string(row) + '/' + std::to_string(c) + '\0'; break;
                case SlotKind::kWide: {
                    const std::u16string t = u"текст " + std::u16string(size_t(c % 5 + 1), u'я');
                    Put(s, t.c_str(), (t.size() + 1) * 2);
                    break;
                }
                default: {
                    uint8_t h[BlobIdentity::kSize];
                    BlobIdentity{1, 101, double(row + 1), 100 + c}.Write(h);
                    Put(s, h, sizeof h);
                }
            }
        }
        r.bytes.push_back(std::move(s));
    }
    return r;
}

std::vector<int> Straight() {
    std::vector<int> order(kColumns);
    for (int c = 0; c < kColumns; ++c) order[size_t(c)] = c;
    return order;
}

std::vector<int> Shuffled() {
    std::vector<int> order = Straight();
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    return order;
}

// The table: its metadata and its records sent in its own layout and in a shuffled one.
struct Table {
    ParamMetadata* metadata = new ParamMetadata;
    Records straight = Make(Straight());
    Records shuffled = Make(Shuffled());
    ReceivedLayout received{shuffled.layout};

    Table() {
        adt::StartStaticObjects();
        for (int c = 0; c < kColumns; ++c) {
            FieldDescriptor& f = metadata->AppendField();
            f.id = 100 + c;
            f.type = kTypes[c];
        }
        metadata->EndFilling();
    }
};

Table& T() {
    static Table t;
    return t;
}

// The twin's decoded record.
struct PlainRecord {
    std::vector<bool> present;
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    std::vector<std::u16string> wides;
    std::vector<BlobIdentity> blobs;
};

// The twin's decoder: trusts its input, as a decoder written for these bytes alone would.
void DecodePlain(const std::string& bytes, const std::vector<ColumnLayoutEntry>& layout, PlainRecord& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* v = p + (layout.size() + 7) / 8;
    for (size_t i = 0; i < layout.size(); ++i) {
        const bool present = p[i / 8] & (1u << (i % 8));
        r.present.push_back(present);
        switch (SlotKindOf(layout[i].field_type)) {
            case SlotKind::kInt: {
                int32_t x = 0;
                if (present) std::memcpy(&x, v, 4), v += 4;
                r.ints.push_back(x);
                break;
            }
            case SlotKind::kDouble: {
                double x = 0;
                if (present) std::memcpy(&x, v, 8), v += 8;
                r.doubles.push_back(x);
                break;
            }
            case SlotKind::kText: {
                const char* t = present ? reinterpret_cast<const char*>(v) : "";
                r.texts.emplace_back(t);
                if (present) v += r.texts.back().size() + 1;
                break;
            }
            case SlotKind::kWide: {
                std::u16string t;
                if (present) {
                    for (;; v += 2) {
                        char16_t u;
                        std::memcpy(&u, v, 2);
                        if (u == 0) break;
                        t += u;
                    }
                    v += 2;
                }
                r.wides.push_back(std::move(t));
                break;
            }
            default: {
                BlobIdentity id;
                if (present) id = BlobIdentity::Read(v), v += BlobIdentity::kSize;
                r.blobs.push_back(id);
            }
        }
    }
}

void BM_DecodeIntoRecordStores(benchmark::State& state) {
    Table& t = T();
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row) {
            const std::string& b = t.straight.bytes[size_t(row)];
            RecordReader reader(b.data(), uint32_t(b.size()), *t.metadata);
            RecordStore store;
            store.Prepare(row + 1, *t.metadata, reader, 2);
            benchmark::DoNotOptimize(store.ints.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeIntoRecordStores)->Unit(benchmark::kMillisecond);

void BM_TwinDecodeIntoPlainVectors(benchmark::State& state) {
    Table& t = T();
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row) {
            PlainRecord r;
            DecodePlain(t.straight.bytes[size_t(row)], t.straight.layout, r);
            benchmark::DoNotOptimize(r.ints.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_TwinDecodeIntoPlainVectors)->Unit(benchmark::kMillisecond);

void BM_ConvertFromShuffledLayout(benchmark::State& state) {
    Table& t = T();
    adt::MemoryBuffer bytes;
    const std::string& first = t.shuffled.bytes[0];
    bytes.Assign(first.data(), uint32_t(first.size()));
    ConvertPackedRecord(bytes, t.received, *t.metadata, 0, 1);
    if (std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()) != t.straight.bytes[0])
        state.SkipWithError("the converted record is not the record in the table's layout");
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row) {
            const std::string& b = t.shuffled.bytes[size_t(row)];
            bytes.Assign(b.data(), uint32_t(b.size()));
            ConvertPackedRecord(bytes, t.received, *t.metadata, 0, row + 1);
            benchmark::DoNotOptimize(bytes.Data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ConvertFromShuffledLayout)->Unit(benchmark::kMillisecond);

// The twin's conversion: decode in the sent layout, then pack each column of the table from the
// decoded values (each column found by a position table built once, as the conversion's own map).
void BM_TwinDecodeAndRepack(benchmark::State& state) {
    Table& t = T();
    const std::vector<int> order = Shuffled();
    // For the table's column c: its index in the sent layout and its index among the values of
    // its kind there.
    std::vector<size_t> sent(kColumns), within(kColumns);
    for (size_t i = 0; i < order.size(); ++i) sent[size_t(order[i])] = i;
    for (int c = 0; c < kColumns; ++c) {
        size_t n = 0;
        for (size_t i = 0; i < sent[size_t(c)]; ++i) n += SlotKindOf(kTypes[order[i]]) == SlotKindOf(kTypes[c]) ? 1 : 0;
        within[size_t(c)] = n;
    }
    std::string out;
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row) {
            PlainRecord r;
            DecodePlain(t.shuffled.bytes[size_t(row)], t.shuffled.layout, r);
            out.assign((kColumns + 7) / 8, '\0');
            for (int c = 0; c < kColumns; ++c) {
                if (!r.present[sent[size_t(c)]]) continue;
                out[size_t(c) / 8] = char(uint8_t(out[size_t(c) / 8]) | (1u << (c % 8)));
                const size_t k = within[size_t(c)];
                switch (SlotKindOf(kTypes[c])) {
                    case SlotKind::kInt: Put(out, &r.ints[k], 4); break;
                    case SlotKind::kDouble: Put(out, &r.doubles[k], 8); break;
                    case SlotKind::kText: Put(out, r.texts[k].c_str(), r.texts[k].size() + 1); break;
                    case SlotKind::kWide: Put(out, r.wides[k].c_str(), (r.wides[k].size() + 1) * 2); break;
                    default: {
                        uint8_t h[BlobIdentity::kSize];
                        r.blobs[k].Write(h);
                        Put(out, h, sizeof h);
                    }
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
        if (out != t.straight.bytes[kRecords - 1]) state.SkipWithError("the twin's record is not the table's");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_TwinDecodeAndRepack)->Unit(benchmark::kMillisecond);

}  // namespace
