// links: kiv_core
// A 1,600 × 1,000 tree screen of 60 rows with three images each (a node image, an overlay and a
// collection icon) drawn through the image store, beside the twin: the same 180 images as cached
// QPixmaps drawn with QPainter::drawPixmap. And the store declaring 2,000 images of an ini
// environment (no picture file is read).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "../../../tests/support/ImageBytes.h"
#include "../../support/BenchApp.h"
#include "kiv/images/ImgManager.h"
#include "rtl/tools/settings/IniLoader.h"

namespace {

// Screen prepares a temporary folder with a picture strip and an ini text, loads a store from it
// and owns the canvas. The two drawing benchmarks each build a Screen before timing and walk the
// same grid of rows and columns, one asking the store for each image and the other using pixmaps
// fetched from that store beforehand. The last benchmark needs no Screen: it parses a larger ini
// text once and times only the filling of new stores.
constexpr int kRows = 60;
constexpr int kNodeImages = 20;

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A Modules folder of one strip of 20 node images, one of overlays and a store over it with a
// collection icon.
struct Screen {
    // Declared first, so it is destroyed last: the folder is still there while the loader and the
    // store are released.
    QTemporaryDir dir;
    kiv::ComPtr<kiv::TIniLoader> ini{new kiv::TIniLoader};
    kiv::ComPtr<kiv::TImageManager> store{new kiv::TImageManager};
    // Premultiplied ARGB is a format that QPainter's raster engine blends efficiently, so format
    // conversion does not weigh on either side.
    QImage canvas{1600, 1000, QImage::Format_ARGB32_Premultiplied};

    Screen() {
        QImage strip(16 * kNodeImages, 16, QImage::Format_ARGB32);
        strip.fill(0xFFFF00FF);
        // Each 16-pixel cell gets a 12 by 12 square with a 2-pixel border left in the fill colour.
        // The colour depends on i, so the images differ; at i = 19 red is 190 and blue 105, still
        // within a byte.
        for (int i = 0; i < kNodeImages; ++i)
            for (int y = 2; y < 14; ++y)
                for (int x = 2; x < 14; ++x) strip.setPixel(i * 16 + x, y, qRgb(10 * i, 100, 200 - 5 * i));
        WriteFile(dir.filePath("nodes16.bmp"), kiv::test::BmpBytes(strip));
        std::string names;
        // Gives "100 n0, 101 n1" and so on up to "119 n19", one name for each cell of the strip.
        for (int i = 0; i < kNodeImages; ++i)
            names += (i ? ", " : "") + std::to_string(100 + i) + " n" + std::to_string(i);
        const std::string text = "[image]\nnames = " + names + "\nfile = nodes16.bmp\n";
        WriteFile(dir.filePath("images.ini"), std::vector<uint8_t>(text.begin(), text.end()));
        // Both files must be on disk before the folder is loaded, and the store gets its folders
        // before it is initialised from the loader.
        ini->LoadFromDirectory(dir.path().toStdString());
        store->programFolder = dir.path().toStdString();
        store->modulesFolder = dir.path().toStdString();
        store->InitFromIni(ini.Get());
        store->InitCollectionIcon(7001, kiv::test::IcoBytes({kiv::test::Square(16, 0xFFE66100)}), "", kiv::itIco);
    }
    // Column 2 is the collection icon, whose id lies outside 100 to 119. The others step through
    // the strip: row 7, column 1 gives 22 % 20 = 2, so image 102.
    int32_t Image(int row, int column) const { return column == 2 ? 7001 : 100 + (row * 3 + column) % kNodeImages; }
};

void BM_TreeScreenThroughTheStore(benchmark::State& state) {
    kivbench::App();
    Screen screen;
    for (auto _ : state) {
        QPainter p(&screen.canvas);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < 3; ++column)
                screen.store->Draw(screen.Image(row, column), &p, 20 + column * 16, row * 16, kiv::size16x16, true,
                                   true);
        // Painting is ended before the pixels are accessed, so the canvas has no active painter at
        // that point.
        p.end();
        benchmark::DoNotOptimize(screen.canvas.bits());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 3);
}
BENCHMARK(BM_TreeScreenThroughTheStore)->Unit(benchmark::kMicrosecond);

void BM_TreeScreenTwinCachedPixmaps(benchmark::State& state) {
    kivbench::App();
    Screen screen;
    // Filled in row order before timing, so the image of row 2, column 1 is at index 2 * 3 + 1 =
    // 7. The drawing loop uses the same formula and must keep the same order.
    std::vector<QPixmap> pixmaps;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < 3; ++column) {
            QIcon icon;
            screen.store->GetIcon(screen.Image(row, column), kiv::size16x16, icon);
            pixmaps.push_back(icon.pixmap(16, 16));
        }
    for (auto _ : state) {
        QPainter p(&screen.canvas);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < 3; ++column)
                p.drawPixmap(20 + column * 16, row * 16, pixmaps[static_cast<size_t>(row * 3 + column)]);
        p.end();
        benchmark::DoNotOptimize(screen.canvas.bits());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 3);
}
BENCHMARK(BM_TreeScreenTwinCachedPixmaps)->Unit(benchmark::kMicrosecond);

void BM_InitFromIniOf2000Images(benchmark::State& state) {
    kivbench::App();
    QTemporaryDir dir;
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[image]\nnames = ";
        for (int i = 0; i < 20; ++i) {
            // Ids run without gaps or duplicates from 1000 to 1000 + 99 * 20 + 19 = 2999, twenty
            // to a section.
            const int id = 1000 + s * 20 + i;
            text += (i ? ", " : "") + std::to_string(id) + " image_" + std::to_string(id) + " {метка}";
        }
        text += "\ntags = раздел\nfile = strip" + std::to_string(s) + "_16.bmp\nfile = strip" + std::to_string(s) +
                "_32.bmp\n";
    }
    WriteFile(dir.filePath("images.ini"), std::vector<uint8_t>(text.begin(), text.end()));
    kiv::ComPtr<kiv::TIniLoader> ini(new kiv::TIniLoader);
    // Loaded once outside the loop, so reading and parsing the text is not part of the figure.
    ini->LoadFromDirectory(dir.path().toStdString());
    for (auto _ : state) {
        // A new store each time, so every iteration declares all the images from nothing.
        kiv::ComPtr<kiv::TImageManager> store(new kiv::TImageManager);
        store->programFolder = dir.path().toStdString();
        store->modulesFolder = dir.path().toStdString();
        store->InitFromIni(ini.Get());
        benchmark::DoNotOptimize(store->CliImagesIDs().size());
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_InitFromIniOf2000Images)->Unit(benchmark::kMillisecond);

}  // namespace
