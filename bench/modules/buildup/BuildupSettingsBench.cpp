// links: buildup_core
// The load and the save of a build-up node's settings (every item of the content, three
// equipment tables, movement, write-offs, span, detailing and 50 forms of 40 columns) through a
// node storage and the events table's metadata held in memory, beside its twin: the same items
// read and written with the tagged reader and writer alone, nested streams included.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../tests/modules/buildup/NodeContent.h"

namespace {

using namespace buildup;
using Bytes = std::vector<uint8_t>;

constexpr int kForms = 50, kColumns = 40;

test::SettingsWorld& World() {
    static test::SettingsWorld* world = [] {
        auto* w = new test::SettingsWorld;
        test::AddEventsTable(*w);
        w->storage->contents[test::kFullNode] = test::FullContent();
        // The full content with its two forms replaced by fifty of forty columns each.
        TBpParameters settings;
        w->Bind(settings, test::kFullNode);
        settings.LoadParameters();
        settings.BpFormList.Clear();
        for (int f = 0; f < kForms; ++f) {
            TBpForm& form = settings.BpFormList.Add();
            form.IDForm = f + 1;
            SetFormName(form, "Форма просмотра наработки " + std::to_string(f + 1));
            for (int c = 0; c < kColumns; ++c) {
                TBpFieldForm& column = form.Fields->Add();
                column.FID = -1 - c;
                column.ColumnWidth = 80 + c;
                column.FName = "Число часов в работе общее, столбец " + std::to_string(c + 1);
                column.FType = 5;
                column.FKind = 1 + c % 2;
            }
        }
        w->storage->contents[test::kFullNode] = settings.StoredContent();
        return w;
    }();
    return *world;
}

const Bytes& Content() { return World().storage->contents[test::kFullNode]; }

void BM_LoadAndSaveSettings(benchmark::State& state) {
    test::SettingsWorld& world = World();
    const Bytes content = Content();
    for (auto _ : state) {
        TBpParameters settings;
        world.Bind(settings, test::kFullNode);
        settings.LoadParameters();
        settings.SaveParameters();
        benchmark::DoNotOptimize(settings.contentStamp);
    }
    if (world.storage->contents[test::kFullNode] != content) state.SkipWithError("the save changed the content");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_LoadAndSaveSettings)->Unit(benchmark::kMicrosecond);

// Every item read and written again; a nested stream is read and written the same, item by item.
void CopyItems(kiv::TTaggedReader& reader, kiv::TTaggedWriter& writer) {
    while (reader.Next()) {
        if (reader.CurrentTag() == kiv::TagStream) {
            kiv::TMemoryTaggedReader nested;
            reader.GetStreamInPlace(kiv::TagStream, nested);
            kiv::TMemoryTaggedWriter inner;
            CopyItems(nested, inner);
            writer.PutStream(inner);
        } else {
            const kiv::TBinTag tag = reader.CurrentTag();
            writer.PutBytes(tag, reader.GetBytes());
        }
    }
}

void BM_LoadAndSaveSettingsTwin(benchmark::State& state) {
    const Bytes content = Content();
    Bytes copy;
    for (auto _ : state) {
        kiv::TMemoryTaggedReader reader(content);
        kiv::TMemoryTaggedWriter writer;
        CopyItems(reader, writer);
        copy = writer.ToByteArray();
        benchmark::DoNotOptimize(copy.data());
    }
    if (copy != content) state.SkipWithError("the twin changed the content");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_LoadAndSaveSettingsTwin)->Unit(benchmark::kMicrosecond);

}  // namespace
