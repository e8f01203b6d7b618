// links: kivrtl
// The request inspector's window over 100,000 shown requests, scrolled page by page: each step
// paints a full window of rows (the two header rows, the cells with their colours and texts) and
// recomputes and paints the footer's totals. Its twin is a QTableView of the same size over a plain
// model that hands out the same cell texts, made once beforehand, and sums the same columns over
// plain records for its totals. Target: at most 1.5 times the twin.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <array>
#include <string>
#include <vector>

#include "../../support/BenchApp.h"
#include "../../support/RqInspectorRegistry.h"
#include "rtl/inspect/rq_inspector.h"

namespace {

using namespace kiv;
using kivbench::App;

constexpr int kWidth = 1200, kHeight = 800;
constexpr int kColumns = static_cast<int>(kInspectingColumnCount);

// The inspector's frame over the registry, shown offscreen at the window's size.
TRequestInspectorFrame& Frame() {
    static TRequestInspectorFrame* frame = [] {
        App();
        auto* f = new TRequestInspectorFrame(nullptr, nullptr);
        f->model.ReadSnapshot(&kivbench::Registry(), nullptr);
        f->UpdateGrid();
        f->resize(kWidth, kHeight);
        f->show();
        QApplication::processEvents();
        return f;
    }();
    return *frame;
}

// The cell texts of the shown rows, made once, and the plain records the totals sum.
class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(const TRequestInspectorFrame& frame) {
        const TInpectingList& shown = frame.model.Shown();
        texts_.reserve(shown.Count() * kColumns);
        for (size_t i = 0; i < shown.Count(); ++i) {
            const TInspecting& item = *shown.GetInspecting(i);
            records.push_back(item.data);
            for (int c = 0; c < kColumns; ++c)
                texts_.push_back(frame.model.InspectingToText(static_cast<TInspectingColumn>(c), item));
        }
        for (int c = 0; c < kColumns; ++c)
            captions_[static_cast<size_t>(c)] =
                QString::fromUtf8(InspectingColumnText(static_cast<TInspectingColumn>(c)).caption);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(records.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns + 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.column() == 0) return {};
        return QString::fromStdString(
            texts_[static_cast<size_t>(index.row()) * kColumns + static_cast<size_t>(index.column() - 1)]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section == 0) return {};
        return captions_[static_cast<size_t>(section - 1)];
    }
    std::vector<TRequestInspecting> records;

private:
    std::vector<std::string> texts_;
    std::array<QString, kInspectingColumnCount> captions_;
};

// The twin's totals: the same sums over its plain records, as texts.
std::array<QString, 11> TwinTotals(const std::vector<TRequestInspecting>& records) {
    uint64_t time = 0, count = 0, received = 0, recordsSum = 0;
    int64_t sent = 0;
    std::array<uint64_t, 6> phases{};
    for (const TRequestInspecting& r : records) {
        ++count;
        time += r.createTime && r.endReceive ? r.endReceive - r.createTime : 0;
        recordsSum += r.recordCount;
        sent += r.sended;
        received += static_cast<uint64_t>(r.received);
        phases[0] += r.startSend ? r.startSend - r.createTime : 0;
        phases[1] += r.startReceive ? r.startReceive - r.startSend : 0;
        phases[2] += r.endReceive - r.startReceive;
        phases[3] += r.serverReadingTime;
        phases[4] += r.serverRunningTime;
        phases[5] += r.serverStandingTime;
    }
    std::array<QString, 11> out{QString::number(count), QString::number(time), QString::number(recordsSum),
                                QString::number(sent), QString::number(received)};
    for (size_t i = 0; i < phases.size(); ++i) out[5 + i] = QString::number(phases[i]);
    return out;
}

// The first data row of each page, in order, wrapping at the end.
int32_t PageTop(int64_t step, int32_t page, int32_t rows) {
    const int64_t pages = std::max<int64_t>(1, (rows - page) / page);
    return static_cast<int32_t>(2 + (step % pages) * page);
}

void BM_Inspector(benchmark::State& state) {
    TRequestInspectorFrame& frame = Frame();
    TRqGrid& grid = *frame.grid;
    if (frame.model.Shown().Count() != static_cast<size_t>(kivbench::kRegistry))
        return state.SkipWithError("the frame does not show the registry");
    QImage cells(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage footer(grid.Footer()->size(), QImage::Format_ARGB32_Premultiplied);
    const int32_t page = std::max(1, grid.VisibleRowCount());
    int64_t step = 0;
    for (auto _ : state) {
        grid.SetTopRow(PageTop(step++, page, grid.RowCount()));
        grid.viewport()->render(&cells);
        frame.UpdateStatusBar();
        grid.Footer()->render(&footer);
        benchmark::DoNotOptimize(cells.constBits());
        benchmark::DoNotOptimize(footer.constBits());
    }
    if (grid.GRID_FOOTER[0] != QStringLiteral("100 000")) return state.SkipWithError("the footer lost requests");
    state.counters["rows/page"] = page;
}
BENCHMARK(BM_Inspector)->Name("RqInspectorPaint/inspector100k")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Twin(benchmark::State& state) {
    TRequestInspectorFrame& frame = Frame();
    static PlainModel* model = new PlainModel(frame);
    static QTableView* view = [] {
        auto* v = new QTableView;
        v->setModel(model);
        v->verticalHeader()->hide();
        v->verticalHeader()->setDefaultSectionSize(18);
        // The inspector's widths: the same columns in view.
        v->setColumnWidth(0, 10);
        for (int c = 0; c < kColumns; ++c)
            v->setColumnWidth(c + 1, DefaultInspectorColumnWidths()[static_cast<size_t>(c)]);
        v->resize(kWidth, kHeight);
        v->show();
        QApplication::processEvents();
        // The same area of cells as the inspector's grid (without its toolbar and footer).
        const QSize cells = Frame().grid->viewport()->size();
        v->resize(v->size() - (v->viewport()->size() - cells));
        QApplication::processEvents();
        return v;
    }();
    QImage cells(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int page = std::max(1, view->viewport()->height() / 18);
    if (view->viewport()->size() != frame.grid->viewport()->size())
        return state.SkipWithError("the twin's cells differ in size from the inspector's");
    int64_t step = 0;
    std::array<QString, 11> totals;
    for (auto _ : state) {
        view->verticalScrollBar()->setValue(PageTop(step++, page, model->rowCount()) - 2);
        view->viewport()->render(&cells);
        totals = TwinTotals(model->records);
        benchmark::DoNotOptimize(cells.constBits());
        benchmark::DoNotOptimize(totals.data());
    }
    if (totals[0] != QStringLiteral("100000")) return state.SkipWithError("the twin lost requests");
    state.counters["rows/page"] = page;
}
BENCHMARK(BM_Twin)->Name("RqInspectorPaint/twin100k")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
