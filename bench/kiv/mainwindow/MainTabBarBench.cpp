// links: kiv_core
// The main window's tab strip of 50 tabs painted into an image, beside a plain QTabBar with the
// same 50 captions (the twin): what drawing the tabs' own shapes, images and captions costs over
// the style's drawing. And the adaptation of 50 captions, which runs only when one changes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTabBar>

#include "../../support/BenchApp.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "kiv/mainwindow/window/TabCaptions.h"

namespace {

constexpr int kTabs = 50;
constexpr int kWidth = kTabs * 120;

using kivbench::App;

QString Caption(int i) { return QString("Справочник сотрудников отдела №%1").arg(i); }

template <class Bar>
void Paint(benchmark::State& state, Bar& bar) {
    bar.resize(kWidth, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();
    QImage frame(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bar.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tabs"] = bar.count();
}

void BM_MainTabBarPaint(benchmark::State& state) {
    App();
    kiv::TMainTabBar bar(nullptr);
    for (int i = 0; i < kTabs; ++i) {
        kiv::ComPtr<kiv::TTabData> data(new kiv::TTabData({}));
        data->_caption = Caption(i);
        bar.InsertDataTab(-1, data->_caption, data, false);
    }
    bar.setCurrentIndex(kTabs / 2);
    Paint(state, bar);
}
BENCHMARK(BM_MainTabBarPaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PlainTabBarPaint(benchmark::State& state) {
    App();
    QTabBar bar;
    bar.setTabsClosable(true);
    bar.setExpanding(false);
    for (int i = 0; i < kTabs; ++i) bar.addTab(Caption(i));
    bar.setCurrentIndex(kTabs / 2);
    Paint(state, bar);
}
BENCHMARK(BM_PlainTabBarPaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_AdaptCaptions(benchmark::State& state) {
    App();
    kiv::TMainTabBar bar(nullptr);
    const kiv::TCharWidths widths = bar.CaptionWidths();
    for (auto _ : state) {
        std::vector<kiv::TCaptionTab> tabs(kTabs);
        for (int i = 0; i < kTabs; ++i) {
            tabs[static_cast<size_t>(i)].full = Caption(i);
            tabs[static_cast<size_t>(i)].width = kiv::TMainTabBar::kMinTabWidth;
        }
        kiv::AdaptTabCaptions(tabs, widths);
        benchmark::DoNotOptimize(tabs.data());
    }
}
BENCHMARK(BM_AdaptCaptions)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
