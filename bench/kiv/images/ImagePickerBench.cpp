// links: kiv_core
// Opening the image picker over 5,000 standard images and 3 icon collections (Init and the first
// paint of its grid), beside the twin: a QListWidget in icon mode built from the same 5,000
// pixmaps and painted once. The store here hands out one cached pixmap per id, so both sides draw
// the same pictures and the figures compare the picker's own work.
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <vector>

#include "../../../tests/support/ImageManagerBase.h"
#include "../../support/BenchApp.h"
#include "kiv/images/ImgViewer.h"

namespace {

// Both benchmarks paint from one small pool of pixmaps, which BenchStore serves to the picker and
// the twin wraps in icons. A window is built, filled, shown, grabbed and destroyed in each
// iteration, so the whole life of the window is timed. App must run before the pool is first used,
// because a QPixmap needs the application object.
constexpr int kImages = 5000;
// Only reported as a counter. The collections themselves are the ids listed in
// GetCollectionIconIDs, so the two have to change together.
constexpr int kCollections = 3;
constexpr int kIconsPerCollection = 200;

const std::vector<QPixmap>& Pixmaps() {
    static std::vector<QPixmap> p = [] {
        std::vector<QPixmap> v;
        for (int i = 0; i < 64; ++i) {
            QPixmap px(16, 16);
            // The hue runs from 0 to 63 * 5 = 315, inside the 0 to 359 that fromHsv accepts.
            px.fill(QColor::fromHsv(i * 5, 200, 200));
            v.push_back(px);
        }
        return v;
    }();
    return p;
}

class BenchStore : public kivtest::ImageManagerBase {
public:
    // A bit mask with one bit per size; only the 16-pixel bit is set.
    void GetImageSizes(int32_t, kiv::TImageSizes& s) override { s = 1u << kiv::size16x16; }
    void Draw(int32_t id, QPainter* p, int32_t x, int32_t y, kiv::TImageSize, bool, bool) override {
        // The remainder maps any id onto the 64 pixmaps, for example id 5000 to index 8, so large
        // collection icon ids need no pictures of their own.
        p->drawPixmap(x, y, Pixmaps()[static_cast<size_t>(id) % Pixmaps().size()]);
    }
    void DrawByWidth(int32_t id, QPainter* p, int32_t x, int32_t y, int32_t w, bool) override {
        p->drawPixmap(QRect(x, y, w, w), Pixmaps()[static_cast<size_t>(id) % Pixmaps().size()]);
    }
    bool HasImageSize(int32_t, kiv::TImageSize) override { return true; }
    bool FindImageByName(const std::string&, int32_t& id) override {
        id = 0;
        return false;
    }
    void GetSmallIcon(int32_t, QIcon&) override {}
    void GetLargeIcon(int32_t, QIcon&) override {}
    std::vector<double> GetCollectionIconIDs() override { return {1001, 1002, 1003}; }
    void GetCollectionIconInfo(double id, std::string& name, std::vector<int32_t>& icons) override {
        name = "collection " + std::to_string(static_cast<int>(id));
        icons.clear();
        // Collection 1001 gets ids 1101000 to 1101199 and 1002 starts at 1102000, so collections
        // overlap neither each other nor the standard ids 1 to 5000. More than 1,000 icons per
        // collection would break this.
        for (int i = 0; i < kIconsPerCollection; ++i) icons.push_back(100000 + static_cast<int>(id) * 1000 + i);
    }
};

std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int i = 1; i <= kImages; ++i) ids.push_back(i);
    return ids;
}

void BM_PickerOpen(benchmark::State& state) {
    kivbench::App();
    kiv::ComPtr<BenchStore> store(new BenchStore);
    const std::vector<int32_t> ids = Ids();
    for (auto _ : state) {
        kiv::TSelectImageForm form;
        form.resize(361, 260);
        form.Init(store.Get(), ids);
        form.show();
        // grab renders the widget at once instead of waiting for the event loop, which puts the
        // paint inside the timed body.
        QImage shot = form.grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
    state.counters["collections"] = kCollections;
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond);

void BM_ListWidgetTwin(benchmark::State& state) {
    kivbench::App();
    for (auto _ : state) {
        QListWidget list;
        list.setViewMode(QListView::IconMode);
        list.setUniformItemSizes(true);
        list.resize(361, 260);
        // The list takes ownership of each item and deletes them all when it goes out of scope at
        // the end of the iteration.
        for (int i = 1; i <= kImages; ++i)
            list.addItem(new QListWidgetItem(QIcon(Pixmaps()[static_cast<size_t>(i) % Pixmaps().size()]), QString()));
        list.show();
        QImage shot = list.grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}
BENCHMARK(BM_ListWidgetTwin)->Unit(benchmark::kMillisecond);

}  // namespace
