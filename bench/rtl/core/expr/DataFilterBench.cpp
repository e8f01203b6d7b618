// links: kivrtl
// A client-side data filter over 1,000,000 in-memory rows: a name containing a text ignoring case
// (Cyrillic), a price between two numbers, a date within a month. Beside it the twin: a
// hand-written loop testing the same three conditions on the same rows.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <string>
#include <vector>

#include "../../../../tests/rtl/core/expr/FilterFakes.h"
#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/expr/TextFold.h"

namespace {

using namespace kiv;

// Times a filter executor and a hand-written loop over one shared table that is built once, on
// first use. The executor calls AcceptRecord for each row index between BeginDataScan and
// EndDataScan, and the provider turns the fields of the current row into variants. The loop reads
// the same fields directly. Both publish the rows accepted in one pass, so the two counts can be
// compared, and the time per row.
constexpr int kRows = 1000000;
constexpr int32_t kName = 1, kPrice = 2, kDate = 3;
constexpr double kMarch1 = 45352, kApril1 = 45383;

struct Row {
    std::string name;
    double price;
    double date;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        static const char* const words[] = {"Ёлка новогодняя", "Сосна", "ЕЛЬ голубая", "Пихта", "Лиственница"};
        std::vector<Row> v;
        v.reserve(kRows);
        // The remainders keep the data repeatable. Row 15 gets the first word, price 15 and day
        // offset 105. Since 7 and 366 share no factor, the dates run through all 366 days, and the
        // added 0.5 keeps them off midnight.
        for (int i = 0; i < kRows; ++i)
            v.push_back({std::string(words[i % 5]) + " " + std::to_string(i % 997), double(i % 40),
                         45292 + (i * 7) % 366 + 0.5});
        return v;
    }();
    return rows;
}

// The host's rowset: typed values, handed out as the house's variants.
class RowsProvider : public test::TFakeValueProvider {
public:
    // The type codes 3, 2 and 4 must agree with the columns registered in the benchmark and with
    // its conditions. The index is not checked, so current must lie within 0 to kRows - 1.
    void GetColumnValue(int32_t& dataType, QVariant& value, double columnId) noexcept override {
        const Row& row = Rows()[static_cast<size_t>(current)];
        switch (static_cast<int32_t>(columnId)) {
            case kName: dataType = 3, value = QString::fromStdString(row.name); break;
            case kPrice: dataType = 2, value = row.price; break;
            default: dataType = 4, value = DateTimeVariant(row.date); break;
        }
    }
};

void BM_DataFilterAcceptRecord(benchmark::State& state) {
    ComPtr<RowsProvider> provider(new RowsProvider);
    provider->columns[kName] = {"Имя", 3};
    provider->columns[kPrice] = {"Цена", 2};
    provider->columns[kDate] = {"Дата", 4};
    TDataFilterExpression filter(nullptr, nullptr);
    filter.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
    test::TFilterBuilder build(filter);
    build.Condition(kName, opLike, 3, {QString("ёл")}, opStringCaseInsensitive);
    build.Connector(opAnd);
    build.Between(kPrice, false, 2, 10, 20);
    build.Connector(opAnd);
    // Day 45366 lies in the twin's range from 45352 up to but not including 45383.
    build.Condition(kDate, opEqual, 4, {DateTimeVariant(45366)}, opDateRangeMY);
    ComPtr<TDataFilterExecutor> executor(new TDataFilterExecutor);
    executor->Init(&filter, ComPtr<IValueProvider>(provider.Get()));
    // Builds the table before the timing starts.
    Rows();
    int64_t accepted = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter holds one pass and not the sum of them all.
        accepted = 0;
        executor->BeginDataScan();
        for (int i = 0; i < kRows; ++i) accepted += executor->AcceptRecord(i, i + 1);
        executor->EndDataScan();
        benchmark::DoNotOptimize(accepted);
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    // The inverted rate is seconds per row: a pass of 50 ms gives 50 ms / 1,000,000 = 50 ns.
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DataFilterAcceptRecord)->Unit(benchmark::kMillisecond);

void BM_TwinHandWrittenLoop(benchmark::State& state) {
    // The needle is folded once, outside the timing, while each row's name is folded inside it.
    const std::string needle = FoldCase("ёл");
    const std::vector<Row>& rows = Rows();
    int64_t accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (const Row& row : rows) {
            if (FoldCase(row.name).find(needle) == std::string::npos) continue;
            // Both bounds are strict. Among rows with the first word the price is a multiple of 5,
            // so only 15 passes.
            if (!(row.price > 10 && row.price < 20)) continue;
            if (!(row.date >= kMarch1 && row.date < kApril1)) continue;
            ++accepted;
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwinHandWrittenLoop)->Unit(benchmark::kMillisecond);

}  // namespace
