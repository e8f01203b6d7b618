// links: kivnet_core
// LocalSort::SortCursor of a 5,000-row cursor by a UTF-16 text field (Russian words, many repeated)
// and then an integer field, and by the integer field alone, beside the twin: std::sort of the
// same values held in memory, compared by the same ICU collator (made once per sort on both
// sides), then the integer, then the row id. The local sort reads each row's values once through
// its IDbRow getters before it compares; the cursor starts each round in the same shuffled order. The collation locale
// is ru_RU on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../support/SortBenchTable.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/sort/LocalSort.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/sort/SortCollator.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace {

using namespace kivnet;

constexpr int kRows = 5000;
constexpr int32_t kUid = kivbench::SortBenchTable::kUid;
constexpr int32_t kTextField = 1;
constexpr int32_t kIntField = 2;

const bool kRussianCollation = [] { return setenv("LC_ALL", "ru_RU.UTF-8", 1) == 0; }();

struct Value {
    std::u16string text;
    int32_t number = 0;
    double id = 0;
};

// 5,000 rows of a word out of 400 and a number out of 1,000, in a fixed shuffled order.
class Table final : public kivbench::SortBenchTable {
public:
    Table() {
        const char16_t* stems[] = {u"Ёлка",   u"ель",      u"Еж",     u"ёж",     u"банан", u"Арбуз", u"вишня",
                                   u"Груша",  u"дыня",     u"Жёлудь", u"зерно",  u"Игла",  u"кедр",  u"Лиственница",
                                   u"малина", u"Облепиха", u"пихта",  u"рябина", u"Сосна", u"тополь"};
        std::mt19937 random(20261219);
        FieldDescriptor& text = metadata->AppendField();
        text.id = kTextField;
        text.type = 13;
        FieldDescriptor& number = metadata->AppendField();
        number.id = kIntField;
        number.type = 1;
        metadata->EndFilling();
        for (int r = 0; r < kRows; ++r) {
            Value v;
            v.id = r + 1;
            v.text = std::u16string(stems[random() % 20]) + u" " + std::u16string(1, char16_t(u'а' + random() % 20));
            v.number = int32_t(random() % 1000);
            values.push_back(v);
            auto store = std::make_unique<RecordStore>();
            store->Init(v.id, *metadata, 2);
            ColumnEntry& t = store->columns[0];
            t.flags |= kColumnHasValue;
            store->wideTexts[size_t(t.slot)].SetWide(v.text.c_str());
            ColumnEntry& n = store->columns[1];
            n.flags |= kColumnHasValue;
            store->ints[size_t(n.slot)] = v.number;
            Row* row = new Row(std::move(store));
            row->SetMetadata(metadata);
            rows.emplace(v.id, RowRef::Adopt(row));
            order.push_back(v.id);
        }
        std::shuffle(order.begin(), order.end(), random);
        std::vector<Value> shuffled;
        for (double id : order) shuffled.push_back(values[size_t(id) - 1]);
        values = shuffled;
    }

    std::vector<Value> values;  // in the shuffled order
};

Table& Data() {
    static Table table;
    return table;
}

void SortCursor(benchmark::State& state, CachedCursor::SortFields fields) {
    adt::StartStaticObjects();
    benchmark::DoNotOptimize(kRussianCollation);
    Table& t = Data();
    CachedCursor cursor(0, nullptr, kUid, 0);
    cursor.sort_fields = fields;
    for (auto _ : state) {
        cursor.rows = t.order;
        LocalSort::SortCursor(cursor, kUid, t, t, DefaultNullSortOrder(), false);
        benchmark::DoNotOptimize(cursor.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

template <class Less>
void TwinSort(benchmark::State& state, Less less) {
    benchmark::DoNotOptimize(kRussianCollation);
    Table& t = Data();
    for (auto _ : state) {
        std::vector<Value> values = t.values;
        SortCollator collator;
        std::sort(values.begin(), values.end(), [&](const Value& a, const Value& b) { return less(collator, a, b); });
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortCursorByTextAndInt(benchmark::State& state) {
    SortCursor(state, [] {
        CachedCursor::SortFields f;
        f.Add({kUid, kTextField, true});
        f.Add({kUid, kIntField, true});
        return f;
    }());
}
BENCHMARK(BM_SortCursorByTextAndInt)->Unit(benchmark::kMillisecond);

void BM_TwinStdSortByTextAndInt(benchmark::State& state) {
    TwinSort(state, [](const SortCollator& c, const Value& a, const Value& b) {
        const int r = c.Compare(a.text.c_str(), b.text.c_str());
        if (r != 0) return r < 0;
        if (a.number != b.number) return a.number < b.number;
        return a.id < b.id;
    });
}
BENCHMARK(BM_TwinStdSortByTextAndInt)->Unit(benchmark::kMillisecond);

void BM_SortCursorByInt(benchmark::State& state) {
    SortCursor(state, [] {
        CachedCursor::SortFields f;
        f.Add({kUid, kIntField, true});
        return f;
    }());
}
BENCHMARK(BM_SortCursorByInt)->Unit(benchmark::kMillisecond);

void BM_TwinStdSortByInt(benchmark::State& state) {
    TwinSort(state, [](const SortCollator&, const Value& a, const Value& b) {
        if (a.number != b.number) return a.number < b.number;
        return a.id < b.id;
    });
}
BENCHMARK(BM_TwinStdSortByInt)->Unit(benchmark::kMillisecond);

}  // namespace
