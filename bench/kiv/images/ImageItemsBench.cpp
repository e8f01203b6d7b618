// links: kiv_core
// The icons of 1,000 collection icons (ICO content of 16-, 32- and 48-pixel entries) made at all
// seven sizes, beside the twin: QImageReader decoding every entry of the same ICO bytes. And the
// image cache taking 1,025 distinct 1 KiB images and then the same 1,025 again, beside the twin:
// a std::unordered_map from the same bytes to an id.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageReader>
#include <string>
#include <unordered_map>

#include "../../../tests/support/ImageBytes.h"
#include "../../support/BenchApp.h"
#include "kiv/images/ImgItems.h"
#include "rtl/gui/images/ImageCache.h"

namespace {

// Two pairs of benchmarks share their input within each pair, so a figure and its twin come from
// the same bytes. The icon pair reads one ICO file held in memory for the whole run, and the cache
// pair gets its list from Images before timing starts. Items, caches and maps are built inside the
// timed loop, so each iteration starts cold and pays for construction and destruction too.
constexpr int kIcons = 1000;
constexpr int kImages = 1025;

const std::vector<uint8_t>& IconContent() {
    // Built on the first call and then handed out by reference, so later calls cost next to
    // nothing and the bytes stay valid until the program ends.
    static const std::vector<uint8_t> ico = kiv::test::IcoBytes(
        {kiv::test::Square(16, 0xFFFF0000, 2, 2, 0xFF000000), kiv::test::Square(32, 0xFF00FF00, 2, 2, 0xFF000000),
         kiv::test::Square(48, 0xFF0000FF, 2, 2, 0xFF000000)},
        true);
    return ico;
}

void BM_CollectionIconsAtSevenSizes(benchmark::State& state) {
    kivbench::App();
    for (auto _ : state) {
        for (int i = 0; i < kIcons; ++i) {
            // A new item for each icon, so no picture made for an earlier one can be reused. The
            // size loop relies on the enumerators being consecutive, and it also asks for sizes
            // above 48 pixels, the largest entry in the file.
            kiv::TCollectionIconImageItem item(i + 1, kiv::itIco, IconContent());
            for (int s = kiv::size16x16; s <= kiv::size256x256; ++s)
                benchmark::DoNotOptimize(item.GetIcon(static_cast<kiv::TImageSize>(s)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_CollectionIconsAtSevenSizes)->Unit(benchmark::kMillisecond);

void BM_TwinQImageReaderDecodesTheEntries(benchmark::State& state) {
    kivbench::App();
    const auto& ico = IconContent();
    for (auto _ : state) {
        for (int i = 0; i < kIcons; ++i) {
            // fromRawData wraps the bytes without copying them, so they must outlive the buffer
            // and the reader; the static vector does.
            QByteArray data =
                QByteArray::fromRawData(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "ico");
            for (int entry = 0; entry < reader.imageCount(); ++entry) {
                reader.jumpToImage(entry);
                benchmark::DoNotOptimize(reader.read());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_TwinQImageReaderDecodesTheEntries)->Unit(benchmark::kMillisecond);

std::vector<std::vector<uint8_t>> Images() {
    std::vector<std::vector<uint8_t>> images;
    for (int i = 0; i < kImages; ++i) {
        std::vector<uint8_t> bytes(1024);
        // The pattern alone repeats every 256 images: images 0 and 256 would be equal, since only
        // the low byte of the sum is kept. Writing i over the first four bytes makes all 1,025
        // distinct, which the first round depends on.
        for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(b * 31 + i);
        std::memcpy(bytes.data(), &i, sizeof i);
        images.push_back(std::move(bytes));
    }
    return images;
}

void BM_ImageCacheDistinctThenRepeated(benchmark::State& state) {
    const auto images = Images();
    for (auto _ : state) {
        kiv::TImageCache cache;
        int32_t id = 0;
        for (int round = 0; round < 2; ++round)
            for (const auto& image : images) {
                cache.PutImage(image, id);
                benchmark::DoNotOptimize(id);
            }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kImages);
}
BENCHMARK(BM_ImageCacheDistinctThenRepeated)->Unit(benchmark::kMicrosecond);

void BM_TwinUnorderedMapOfTheBytes(benchmark::State& state) {
    const auto images = Images();
    for (auto _ : state) {
        std::unordered_map<std::string, int32_t> ids;
        std::vector<std::vector<uint8_t>> stored;
        for (int round = 0; round < 2; ++round)
            for (const auto& image : images) {
                // The id is the count stored so far plus one, so the first image gets 1 and the
                // last 1025. In the second round try_emplace finds the key, leaves the old id in
                // place and reports added as false. The key string is passed as a temporary, so
                // its copy is paid for in both rounds.
                auto [it, added] =
                    ids.try_emplace(std::string(image.begin(), image.end()), static_cast<int32_t>(stored.size() + 1));
                if (added) stored.push_back(image);
                benchmark::DoNotOptimize(it->second);
            }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kImages);
}
BENCHMARK(BM_TwinUnorderedMapOfTheBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
