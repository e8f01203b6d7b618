// links: buildup_core
// The result viewer's columns for a form of 40 fields (36 single values and the four values by
// repair kind) with 20 repair kinds, over 400 result rows: the columns the form expands into
// (BuildColumns, 116 columns), laid into the multi-line title grid with their titles measured, and
// each column widened to its widest cell (AutoSizeColumns, every cell measured by the grid),
// beside the twin: a QTableView over the same cell texts sizing its columns to their contents
// (resizeColumnsToContents). Both run on the offscreen platform with the same font.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../support/BenchApp.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "modules/buildup/viewer/Bp_ViewerModel.h"
#include "platform/ui/VclText.h"
#include "rtl/intf/tags/Bp_consts.h"

namespace {

using namespace buildup;

constexpr int kPlainFields = 36, kRepairKinds = 20, kRows = 400;
constexpr int32_t kFormID = 1;
// 1 + 36 + 4 * 20 = 117: one leading column before the 116 that the form's fields expand into. The
// checks of both benchmarks rest on this number, so it must follow any change in the form that
// Setup builds.
constexpr int32_t kColumns = 1 + kPlainFields + 4 * kRepairKinds;
constexpr double kToday = 46000;

bool InList(int32_t id, const auto& list) { return std::find(list.begin(), list.end(), id) != list.end(); }

// The single values of the designer's catalogue (no detail lists, no switch times).
std::vector<int32_t> PlainFieldIds() {
    std::vector<int32_t> ids;
    for (const int32_t id : kiv::BuidlupFormFieldList)
        if (!InList(id, kiv::cfiRepairDetail) && !InList(id, kiv::cfiNIRepairDetail) && !InList(id, kiv::cfiNIDetail) &&
            id != -1 && id != -2 && id != -14 && id != -13)
            ids.push_back(id);
    return ids;
}

// One result set for both benchmarks. The constructor builds the form, then the calculated rows,
// then the columns, and copies the finished cell texts last, so the twin measures the very strings
// that the model shows.
struct Setup {
    TBpViewerModel model{nullptr, kToday};
    TMultiLineTitleGrid grid;
    // texts[c][0] is the model's row kFixedRows, since the title rows are left out.
    std::vector<std::vector<QString>> texts;  // by column, then data row

    Setup() {
        grid.resize(816, 300);
        TBpForm& form = model.BpParams->BpFormList.Add();
        form.IDForm = kFormID;
        const std::vector<int32_t> plain = PlainFieldIds();
        // A field's title and type come from the catalogue entry of its id. The width of 60 is
        // also the twin's default section size, so both sides start from equal columns.
        auto addField = [&](int32_t id) {
            TBpFieldForm& f = form.Fields->Add();
            f.FID = id;
            f.FName = kiv::BldupConstField(id)->FName;
            f.FType = TypeOfConstField(id);
            f.FKind = 1;
            f.ColumnWidth = 60;
        };
        // The index wraps round, so a catalogue with fewer than 36 single values still fills the
        // form: with 30 ids, i = 30 takes plain[0] again.
        for (int i = 0; i < kPlainFields; ++i) addField(plain[static_cast<size_t>(i) % plain.size()]);
        for (const int32_t id : kiv::cfiRepairDetail) addField(id);
        model.FFormID = kFormID;

        model.bpCalc = std::make_unique<TBpCalc>();
        // Kinds get the ids 1000 to 1019. The detail rows below repeat them in IDDirRow, and the
        // two must stay in step.
        for (int k = 0; k < kRepairKinds; ++k)
            model.bpCalc->lRepDetails.Add().Init(1000 + k, "Ремонт вида " + std::to_string(k + 1));
        for (int r = 0; r < kRows; ++r) {
            auto values = std::make_unique<TFieldsData>();
            // Every plain id gets a value, also one beyond the first 36 that has no column. Texts
            // differ by row and by field: for r = 2 and an id of -4, type 5 formats 2.74 + 2 =
            // 4.74 as a duration, another type gives 14 + 12 = 26.
            for (const int32_t id : plain)
                values->Add(kiv::BldupConstField(id)->FType == 5 ? DurationToText(r * 1.37 + id * -0.5)
                                                                 : std::to_string(r * 7 + 3 * -id),
                            id);
            auto repairs = std::make_unique<TReapirDetailsData>();
            for (int k = 0; k < kRepairKinds; ++k) {
                TRepairDetailsRow& d = repairs->Add();
                d.IDDirRow = 1000 + k;
                d.Time = r * 0.25 + k;
                d.StopCount = r + k;
                d.Quantity = k;
                d.StartCount = r % 17;
            }
            TBpDataRec rec;
            rec.NamePeriod.Assign("Период " + std::to_string(r + 1));
            // The row takes over its value and repair objects. The other detail lists are passed
            // as empty objects, not as null.
            model.bpCalc->BldupData.Add(std::move(values), rec, std::move(repairs), std::make_unique<TDetailsData>(),
                                        std::make_unique<TNIDetailsData>(), std::make_unique<TNIRepairDetailData>(),
                                        std::make_unique<TNIDetailsData>());
        }
        // The columns must be built before ColCount and CellText are asked for the copy. Each
        // inner list must end up with kRows texts, because the twin's rowCount answers kRows
        // whatever the lists hold.
        model.BuildColumns();
        texts.resize(static_cast<size_t>(model.ColCount()));
        for (int32_t c = 0; c < model.ColCount(); ++c)
            for (int32_t r = TBpViewerModel::kFixedRows; r < model.RowCount(); ++r)
                texts[static_cast<size_t>(c)].push_back(QString::fromStdString(model.CellText(c, r)));
    }
};

// The application comes first, as Qt needs it before any widget is made. The setup is created at
// the first call and never deleted, so references to it and to its texts hold until the process
// ends.
Setup& Get() {
    kivbench::App();
    static Setup* setup = new Setup;
    return *setup;
}

// The viewer's work: the columns of the form, laid into the grid, then sized to their cells.
void LayColumns(Setup& s) {
    s.grid.Columns() = s.model.Columns();
    // The column count is set before the widths, which are assigned by column number.
    s.grid.SetColCount(s.model.ColCount());
    for (int32_t c = 0; c < s.model.ColCount(); ++c)
        s.grid.SetColWidths(c, s.model.ColWidths()[static_cast<size_t>(c)]);
    s.grid.SetRowCount(s.model.RowCount());
}

void BM_ResultColumns(benchmark::State& state) {
    Setup& s = Get();
    for (auto _ : state) {
        s.model.BuildColumns();
        // Laid twice on purpose: the measuring below asks the grid by column number, so the grid
        // must already hold these columns, and the second call carries the measured widths back
        // into it.
        LayColumns(s);
        // The model leaves measuring to this callback and gets a width in pixels. The view is
        // converted with its explicit length because a string_view need not end in a zero byte.
        s.model.AutoSizeColumns([&](int32_t col, std::string_view text, bool singleLine) {
            return s.grid
                .CalcCellSize(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), std::nullopt,
                              singleLine ? kiv::platform::DT_SINGLELINE : 0u, col, false)
                .width();
        });
        LayColumns(s);
        benchmark::DoNotOptimize(s.grid.TitleHeight());
    }
    // One title row is expected above the 400 data rows, so RowCount must be 401.
    if (s.model.ColCount() != kColumns || s.model.RowCount() != kRows + 1) {
        state.SkipWithError("the form did not expand into its columns and rows");
        return;
    }
    // Every value column was given a width.
    for (int32_t c = 1; c < kColumns; ++c)
        if (s.model.ColWidths()[static_cast<size_t>(c)] <= 1) {
            state.SkipWithError("a column was not sized");
            return;
        }
    state.counters["columns"] = kColumns;
    state.counters["cells"] = static_cast<double>(kColumns) * kRows;
}
BENCHMARK(BM_ResultColumns)->Unit(benchmark::kMillisecond);

// A read-only model over the texts of Setup. It keeps a reference and copies nothing, so the lists
// must outlive it.
class Texts : public QAbstractTableModel {
public:
    explicit Texts(const std::vector<std::vector<QString>>& t) : t_(t) {}
    int rowCount(const QModelIndex& = {}) const override { return kRows; }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(t_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // Roles other than the display text get an empty value, which leaves font, alignment and
        // size to the view's defaults.
        if (role != Qt::DisplayRole) return {};
        return t_[static_cast<size_t>(index.column())][static_cast<size_t>(index.row())];
    }
    // Nothing changes between the two calls; the reset only makes the view take the model as new,
    // so that each pass starts alike.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<std::vector<QString>>& t_;
};

void BM_QTableViewTwin(benchmark::State& state) {
    Setup& s = Get();
    Texts texts(s.texts);
    QTableView view;
    // Size and font are the grid's own, otherwise the two sides would measure different widths for
    // the same text.
    view.resize(816, 300);
    view.setFont(s.grid.font());
    view.horizontalHeader()->setDefaultSectionSize(60);
    view.setModel(&texts);
    for (auto _ : state) {
        texts.Reset();
        // Qt looks at up to 1000 rows by default when it sizes a column, so all 400 are measured
        // here. With kRows above that limit the twin would do less work than the viewer.
        view.resizeColumnsToContents();
        benchmark::DoNotOptimize(view.columnWidth(kColumns - 1));
    }
    if (view.model()->columnCount() != kColumns || view.columnWidth(1) <= 1) {
        state.SkipWithError("the view did not size its columns");
        return;
    }
    state.counters["columns"] = kColumns;
    state.counters["cells"] = static_cast<double>(kColumns) * kRows;
}
BENCHMARK(BM_QTableViewTwin)->Unit(benchmark::kMillisecond);

}  // namespace
