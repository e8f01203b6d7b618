// links: kiv_core
// The wait window with 100 task rows: one 75 ms step of UpdateView (the rows recounted, the time
// label refreshed and the rows repainted, here rendered at once), beside the twin, a QTableView
// of the same 100 rows repainted after one cell changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/rtl/KernelDouble.h"
#include "../../support/BenchApp.h"
#include "kiv/kernel/TaskListener.h"
#include "kiv/kernel/TaskWaitForm.h"

namespace {

// The first benchmark drives a real listener and its window through a clock it moves by hand, so
// no time is spent waiting between steps. The twin changes one cell of a plain table model per
// step. Both grab their widget in the loop, which forces the repaint to happen inside the measured
// time.
constexpr int kRows = 100;

using kivbench::App;

void BM_UpdateView100Rows(benchmark::State& state) {
    App();
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    kernel->batchMode = false;
    uint32_t now = 1000;
    kiv::TTaskListenerEnvironment env;
    // The clock is captured by reference, so now must outlive the listener; it is declared earlier
    // and therefore destroyed later.
    env.tickCount = [&now] { return now; };
    kiv::ComPtr<kiv::TTaskListener> listener(new kiv::TTaskListener(kernel.Get(), env));
    std::vector<std::unique_ptr<kiv::TTask>> tasks;
    for (int i = 0; i < kRows; ++i) {
        tasks.push_back(std::make_unique<kiv::TTask>(
            kiv::TTaskType::ttClient,
            kiv::ComPtr<kiv::ITaskListener>(static_cast<kiv::ITaskListener*>(listener.Get()))));
        tasks.back()->SetInstruction("Задача " + std::to_string(i));
        tasks.back()->SetText("шаг 1 из 10");
        tasks.back()->Activate(0);
    }
    kiv::TTaskWaitForm* form = listener->Form();
    // The first full update is done here, outside the timing.
    form->UpdateView(true);
    int step = 0;
    for (auto _ : state) {
        // One millisecond more than the step, so a full interval has passed before each
        // UpdateView(false).
        now += kiv::kWaitViewStepMs + 1;
        ++step;
        tasks[static_cast<size_t>(step % kRows)]->SetProgressPos(step % 100);
        form->UpdateView(false);
        benchmark::DoNotOptimize(form->Grid()->grab());
    }
    // The tasks hold references to the listener, so they are destroyed before it is closed. The
    // form pointer is borrowed from the listener and is not used after this.
    tasks.clear();
    listener->Close();
}
BENCHMARK(BM_UpdateView100Rows)->Unit(benchmark::kMicrosecond);

void BM_TableViewRepaint100Rows(benchmark::State& state) {
    App();
    QStandardItemModel model(kRows, 2);
    for (int i = 0; i < kRows; ++i) {
        // The model takes ownership of the items.
        model.setItem(i, 0, new QStandardItem("Задача " + QString::number(i) + "\nшаг 1 из 10"));
        model.setItem(i, 1, new QStandardItem("00:00"));
    }
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(kiv::kTaskRowHeight);
    // The height has room for all 100 rows, so the grab renders every one and not just a scrolled
    // part.
    view.resize(484, kiv::kTaskRowHeight * kRows + 40);
    view.show();
    int step = 0;
    for (auto _ : state) {
        ++step;
        model.item(step % kRows, 1)->setText(QString::number(step));
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}
BENCHMARK(BM_TableViewRepaint100Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
