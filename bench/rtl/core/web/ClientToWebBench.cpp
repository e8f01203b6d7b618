// A client form of 2,000 controls (1,980 labels, edits, buttons and check boxes in panels of
// ten, and 20 grids of 50 columns each) taken over into web form records; beside the twin, the
// same bytes copied item by item (nested streams opened and written back) through the bare tagged
// reader and writer. Target: at most 5x the twin.
#include <benchmark/benchmark.h>

#include <vector>

#include "rtl/core/web/ClientToWeb.h"
#include "rtl/intf/design/design_intf.h"

namespace {

using kiv::TagComponentHeader;
using kiv::TMemoryTaggedReader;
using kiv::TMemoryTaggedWriter;
using kiv::TTaggedWriter;

// Composes a form by hand as nested tagged streams, then feeds the same bytes to the converter and
// to a plain recursive copy. Controls are written from the inside out: a control's own items and
// its children are each gathered in a writer of their own and then embedded in the parent's
// stream. The form is built once and shared by both benchmarks, each of which opens a new reader
// per pass because reading uses it up.
constexpr int kGrids = 20;
constexpr int kColumns = 50;
constexpr int kOthers = 1980;
constexpr int kPanelSize = 10;

// One control is a header under tag 2, the stream of its own items, then for a container tag 3
// with the children's stream, and a closing tag 16. Null kids leaves tag 3 and its stream out.
void PutControl(TTaggedWriter& w, int32_t type, int32_t id, TMemoryTaggedWriter& own, TMemoryTaggedWriter* kids) {
    TagComponentHeader h;
    h.type_id = type;
    h.id = id;
    h.bounds = {4, 4, 124, 28};
    w.PutRaw(2, &h, sizeof h);
    w.PutStream(kiv::TagStream, own);
    if (kids) {
        w.PutEmpty(3);
        w.PutStream(kiv::TagStream, *kids);
    }
    w.PutEmpty(16);
}

void PutCommon(TMemoryTaggedWriter& own, int id) {
    // The first byte cycles through 1 to 4: id 5 gives 1 + 5 % 4 = 2.
    const uint8_t align[2] = {static_cast<uint8_t>(1 + id % 4), 0};
    own.PutRaw(5, align, 2);
    own.PutFont(6, kiv::TFont{});
    own.PutColor(11, 0x00FFEEDD);
    own.PutString(13, "Элемент" + std::to_string(id));
    own.PutString(22, "Описание элемента");
}

std::vector<uint8_t> ClientForm() {
    TMemoryTaggedWriter form;
    TMemoryTaggedWriter panel;
    int id = 1;
    // Wraps the gathered children in a panel and empties the writer for the next ten. A panel
    // takes its id after its children: they have 1 to 10, it has 11, and the next child has 12.
    auto flushPanel = [&] {
        TMemoryTaggedWriter own;
        PutCommon(own, id);
        PutControl(form, 7, id++, own, &panel);
        panel.Reset();
    };
    for (int i = 0; i < kOthers; ++i) {
        TMemoryTaggedWriter own;
        PutCommon(own, id);
        static constexpr int32_t kTypes[] = {1, 2, 3, 4};
        const int32_t type = kTypes[i % 4];
        own.PutString(15, "Подпись поля");
        own.PutInt(47, i);
        own.PutInt(54, i);
        own.PutInt(61, 3);
        PutControl(panel, type, id++, own, nullptr);
        // kOthers must stay a multiple of kPanelSize, as controls left in an unfilled panel would
        // not reach the form. 1980 / 10 gives 198 panels.
        if ((i + 1) % kPanelSize == 0) flushPanel();
    }
    for (int g = 0; g < kGrids; ++g) {
        TMemoryTaggedWriter own;
        PutCommon(own, id);
        own.PutInt(41, kColumns);
        for (int c = 0; c < kColumns; ++c) {
            // Tags 44 and 45 bracket each column, and the count under tag 41 must equal the number
            // of such pairs.
            own.PutEmpty(44);
            own.PutString(46, "Колонка " + std::to_string(c));
            own.PutInt(49, 80);
            own.PutInt(50, c);
            own.PutInt(55, 1);
            own.PutInt(82, 2);
            own.PutFont(61, kiv::TFont{});
            own.PutEmpty(114);
            TMemoryTaggedWriter lines;
            const uint8_t thin = 2;
            lines.PutRaw(115, &thin, 1);
            lines.PutColor(119, 0);
            own.PutStream(kiv::TagStream, lines);
            own.PutEmpty(45);
        }
        // Tag 50 is also used inside a column, for its index. This one comes after the last tag 45
        // and so belongs to the grid.
        own.PutInt(50, 1);
        PutControl(form, 11, id++, own, nullptr);
    }
    return form.ToByteArray();
}

void Copy(kiv::TTaggedReader& r, TTaggedWriter& w) {
    while (kiv::TBinTag tag = r.NextTag()) {
        // Nested streams are opened and rebuilt instead of being moved as one block, so that the
        // copy visits the items at every depth.
        if (tag == kiv::TagStream) {
            std::unique_ptr<TMemoryTaggedReader> nested;
            r.GetStream(nested);
            TMemoryTaggedWriter inner;
            Copy(*nested, inner);
            w.PutStream(kiv::TagStream, inner);
        } else {
            r.TransferTag(w);
        }
    }
}

const std::vector<uint8_t>& Form() {
    static const std::vector<uint8_t> form = ClientForm();
    return form;
}

void BM_ClientToWeb(benchmark::State& state) {
    const std::vector<uint8_t>& form = Form();
    size_t out = 0;
    for (auto _ : state) {
        TMemoryTaggedReader client(form.data(), form.size());
        TMemoryTaggedReader web;
        kiv::TClientToWebConverter::ConvertClientControlTagsToWeb(&client, &web);
        // The size of one pass's output, overwritten each time and not summed.
        out = web.RawData().size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["in_bytes"] = static_cast<double>(form.size());
    state.counters["out_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_ClientToWeb)->Unit(benchmark::kMillisecond);

void BM_TaggedCopyTwin(benchmark::State& state) {
    const std::vector<uint8_t>& form = Form();
    for (auto _ : state) {
        TMemoryTaggedReader client(form.data(), form.size());
        TMemoryTaggedWriter copy;
        Copy(client, copy);
        // Compares sizes only; equal sizes do not prove equal contents.
        if (copy.MemorySize() != form.size()) state.SkipWithError("the copy differs in size");
        benchmark::DoNotOptimize(copy.Memory());
    }
    state.counters["in_bytes"] = static_cast<double>(form.size());
}
BENCHMARK(BM_TaggedCopyTwin)->Unit(benchmark::kMillisecond);

}  // namespace
