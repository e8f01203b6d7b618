// links: kivnet_core
// The row's getters over 100,000 rows of 20 columns (integers, doubles, texts; one cell in seven
// NULL), called through IDbRow as the host calls them, and SetDouble on a column of scale 2. The
// twin reads the same values straight from the record stores' vectors (and for the setter writes
// the value rounded by multiplying, rounding and dividing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

using namespace kivnet;

// Each benchmark walks one shared table that is built on first use and kept until the program
// ends. The getter pairs go through EachCell, which picks the columns of one type and hands each
// cell to a lambda; the lambda's sum ends in DoNotOptimize, so the reads can't be dropped as
// unused. The setter pair has its own loop over column 19 and writes into the same rows, so what
// it stores stays there for whatever runs after it.
constexpr int kRows = 100000;
constexpr int kColumns = 20;
// Integers, doubles and texts in turn; column 19 is the double of scale 2 the setter writes.
constexpr int32_t kTypes[kColumns] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2};

struct Table {
    VirtualMetadata* metadata = new VirtualMetadata;
    std::vector<RowRef> rows;

    Table() {
        for (int c = 0; c < kColumns; ++c) {
            FieldDescriptor& f = metadata->AppendField();
            f.id = 100 + c;
            f.type = kTypes[c];
            f.scale = c == kColumns - 1 ? 2 : -1;
        }
        // The columns are complete before the first store is set up, because Init takes its layout
        // from this metadata.
        metadata->EndFilling();
        rows.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            auto store = std::make_unique<RecordStore>();
            store->Init(r + 1, *metadata, 2);
            for (int c = 0; c < kColumns; ++c) {
                // A skipped cell never gets kColumnHasValue, which is what makes it NULL: row 0
                // leaves out columns 0, 7 and 14, row 3 leaves out 4, 11 and 18.
                if ((r + c) % 7 == 0) continue;
                // The column number indexes only the entries; the value lives in the vector of its
                // type at e.slot.
                ColumnEntry& e = store->columns[size_t(c)];
                e.flags |= kColumnHasValue;
                switch (kTypes[c]) {
                    case 1: store->ints[size_t(e.slot)] = r * 31 + c; break;
                    case 2: store->doubles[size_t(e.slot)] = r * 0.25 + c / 3.0; break;
                    default:
                        store->texts[size_t(e.slot)] = ("name " + std::to_string(r) + "/" + std::to_string(c)).c_str();
                }
            }
            Row* row = new Row(std::move(store));
            row->SetMetadata(metadata);
            rows.push_back(RowRef::Adopt(row));
        }
    }
    ~Table() {
        // The rows were given this metadata, so they go first. Left to the member destructors,
        // they would outlive the Release below.
        rows.clear();
        metadata->Release();
    }
};

Table& Rows() {
    // The first caller builds the table, and callers ask for it before their timed loop, so the
    // building isn't measured.
    static Table table;
    return table;
}

template <class Read>
void EachCell(benchmark::State& state, int32_t type, Read read) {
    Table& t = Rows();
    for (auto _ : state) {
        for (const RowRef& row : t.rows)
            for (int c = 0; c < kColumns; ++c)
                if (kTypes[c] == type) read(*row.Get(), c);
    }
    int columns = 0;
    // Types 1 and 2 have 7 columns each and type 3 has 6. NULL cells count as items too, so an
    // integer pass is 700,000 items.
    for (int32_t t : kTypes) columns += t == type;
    state.SetItemsProcessed(state.iterations() * kRows * columns);
}

void BM_RowGetInt(benchmark::State& state) {
    int64_t sum = 0;
    EachCell(state, 1, [&](Row& row, int c) {
        kiv::IDbRow& host = row;
        // Reset for each cell, so a value from the previous cell can't be added again.
        int32_t v = 0;
        bool isNull = true;
        host.GetInt(c, v, isNull);
        sum += v;
    });
    benchmark::DoNotOptimize(sum);
}

void BM_TwinGetInt(benchmark::State& state) {
    int64_t sum = 0;
    EachCell(state, 1, [&](Row& row, int c) {
        const RecordStore& s = row.Store();
        const ColumnEntry& e = s.columns[size_t(c)];
        if (e.flags & kColumnHasValue) sum += s.ints[size_t(e.slot)];
    });
    benchmark::DoNotOptimize(sum);
}

void BM_RowGetDouble(benchmark::State& state) {
    double sum = 0;
    EachCell(state, 2, [&](Row& row, int c) {
        kiv::IDbRow& host = row;
        double v = 0;
        bool isNull = true;
        host.GetDouble(c, v, isNull);
        sum += v;
    });
    benchmark::DoNotOptimize(sum);
}

void BM_TwinGetDouble(benchmark::State& state) {
    double sum = 0;
    EachCell(state, 2, [&](Row& row, int c) {
        const RecordStore& s = row.Store();
        const ColumnEntry& e = s.columns[size_t(c)];
        if (e.flags & kColumnHasValue) sum += s.doubles[size_t(e.slot)];
    });
    benchmark::DoNotOptimize(sum);
}

void BM_RowGetString(benchmark::State& state) {
    char buffer[64];
    size_t total = 0;
    EachCell(state, 3, [&](Row& row, int c) {
        kiv::IDbRow& host = row;
        bool isNull = true;
        host.GetString(c, buffer, sizeof buffer, isNull);
        // One character is enough to make the result depend on the copy.
        total += size_t(buffer[0]);
    });
    benchmark::DoNotOptimize(total);
}

void BM_TwinGetString(benchmark::State& state) {
    char buffer[64];
    size_t total = 0;
    EachCell(state, 3, [&](Row& row, int c) {
        const RecordStore& s = row.Store();
        const ColumnEntry& e = s.columns[size_t(c)];
        // A NULL cell then adds 0 instead of the first character left by the cell before.
        buffer[0] = 0;
        if (e.flags & kColumnHasValue) {
            const adt::String& text = s.texts[size_t(e.slot)];
            // At most 63 bytes are copied, which leaves room for the terminator; the longest text
            // here, "name 99999/17", has 13.
            const size_t n = std::min<size_t>(text.Length(), sizeof buffer - 1);
            std::memcpy(buffer, text.c_str(), n);
            buffer[n] = 0;
        }
        total += size_t(buffer[0]);
    });
    benchmark::DoNotOptimize(total);
}

constexpr int kScaled = kColumns - 1;

void BM_RowSetDoubleScale2(benchmark::State& state) {
    Table& t = Rows();
    double v = 0.125;
    for (auto _ : state) {
        for (const RowRef& row : t.rows) {
            kiv::IDbRow& host = *row.Get();
            host.SetDouble(kScaled, v);
            // The value moves on with every row and isn't reset between iterations, so the
            // rounding keeps meeting new input. The twin starts at the same 0.125 and takes the
            // same steps.
            v += 1.0 / 3;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TwinSetDoubleScale2(benchmark::State& state) {
    Table& t = Rows();
    double v = 0.125;
    for (auto _ : state) {
        for (const RowRef& row : t.rows) {
            RecordStore& s = row->Store();
            ColumnEntry& e = s.columns[size_t(kScaled)];
            // 0.125 becomes 12.5, rounds away from zero to 13 and is stored as 0.13; the next
            // value, about 0.4583, is stored as 0.46.
            s.doubles[size_t(e.slot)] = std::round(v * 100) / 100;
            // Cells of column 19 that were built NULL, such as the one in row 2, hold a value from
            // here on.
            e.flags |= kColumnHasValue | kColumnChanged;
            v += 1.0 / 3;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Benchmarks run in the order of registration by default, so the getters read the table as it was
// built. With the setters first, the double getters would meet other values in column 19.
BENCHMARK(BM_RowGetInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinGetInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowGetDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinGetDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowGetString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinGetString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSetDoubleScale2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinSetDoubleScale2)->Unit(benchmark::kMillisecond);

}  // namespace
