// Texts made of many pieces: a 100 MiB text built from 10-character pieces with
// TUnicodeStringBuilder beside std::u16string::append (the twin), and a 10 MiB node content
// exported to XML beside QXmlStreamWriter writing the same elements (the twin).
#include <benchmark/benchmark.h>

#include <QString>
#include <QXmlStreamWriter>
#include <memory>
#include <string>

#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/tools/streams/StringBuilder.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

// Two pairs are timed here: appending pieces to a long text, and turning tagged content into XML.
// Within a pair both sides get the same input and report the same byte count, so their rates
// compare directly.
constexpr size_t kTextBytes = 100u << 20;  // 100 MiB of UTF-16
// Two bytes per character and ten characters per piece: 104,857,600 / 2 / 10 = 5,242,880 pieces,
// with no remainder.
constexpr size_t kPieces = kTextBytes / 2 / 10;
// The array also holds a terminating zero, so the appends pass the length 10 themselves.
constexpr char16_t kPiece[] = u"0123456789";

void BM_UnicodeStringBuilder(benchmark::State& state) {
    for (auto _ : state) {
        // A new builder in each pass, so its growth and release are timed.
        auto b = std::make_unique<kiv::TUnicodeStringBuilder>();
        for (size_t i = 0; i < kPieces; ++i) b->Append(kPiece, 10);
        // Only the length is asked for; no joined string is requested, so the figure is for
        // appending.
        benchmark::DoNotOptimize(b->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_UnicodeStringBuilder)->Unit(benchmark::kMillisecond);

void BM_TwinU16StringAppend(benchmark::State& state) {
    for (auto _ : state) {
        // Starts empty with no reserve, so the reallocations and copies of a growing string are
        // included.
        std::u16string s;
        for (size_t i = 0; i < kPieces; ++i) s.append(kPiece, 10);
        benchmark::DoNotOptimize(s.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK(BM_TwinU16StringAppend)->Unit(benchmark::kMillisecond);

// About 10 MiB of content: integer, float and text items of a module's namespace.
struct Content {
    std::vector<uint8_t> bytes;
    size_t items = 0;
    Content() {
        kiv::TMemoryTaggedWriter w;
        // The size is tested before each group of three items, so the content passes 10,485,760
        // bytes by at most one group.
        while (w.MemorySize() < (10u << 20)) {
            // items moves in steps of 3, so the integers run 0, 3, 6 and the doubles 0, 1.5, 3.
            w.PutInt(1, static_cast<int32_t>(items));
            w.PutDouble(2, static_cast<double>(items) * 0.5);
            w.PutAnsi(3, std::u16string_view(u"Наименование строки"));
            items += 3;
        }
        bytes = w.ToByteArray();
    }
};
const Content& TheContent() {
    // Built on the first call, which both XML benchmarks make before their timed loops.
    static const Content c;
    return c;
}

// The definitions a module would give for the content.
void DefineTags(kiv::TXtd& defs) {
    // The namespace name must agree with Root below and with the link's Symbolic in BM_XmlExport.
    // The tag numbers and types must match what Content writes.
    kiv::TNamespace* ns = defs.CreateNamespace("Content", "");
    ns->AddTagDef(1, "Number", kiv::ttInt, "", "");
    ns->AddTagDef(2, "Amount", kiv::ttFloat, "", "");
    ns->AddTagDef(3, "Caption", kiv::ttString, "", "");
    defs.Root = "Content";
}

void BM_XmlExport(benchmark::State& state) {
    const Content& c = TheContent();
    // One exporter serves all passes, so each pass clears it first; otherwise output would pile
    // up.
    kiv::TXmlStringExporter ex(nullptr);
    for (auto _ : state) {
        ex.Clear();
        // Reading moves the reader to the end of the data, so each pass needs a new one.
        kiv::TMemoryTaggedReader r(c.bytes.data(), c.bytes.size());
        kiv::TXtd defs;
        DefineTags(defs);
        // The definitions are rebuilt and merged within the timed loop, before ExportItem needs
        // them to name the elements.
        ex.Exporter().TagDefinitions.Merge(defs);
        kiv::TLink link;
        link.Symbolic = "Content";
        ex.Exporter().ExportItem(link, "Content", r, ex, "", -1, true);
        // Comes before the size is read, so that output still held back is counted.
        ex.Flush();
        benchmark::DoNotOptimize(ex.RawData.size());
    }
    // The bytes are those of the tagged input, not of the XML produced; the twin counts the same.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}
BENCHMARK(BM_XmlExport)->Unit(benchmark::kMillisecond);

void BM_TwinQXmlStreamWriter(benchmark::State& state) {
    const Content& c = TheContent();
    for (auto _ : state) {
        QString out;
        QXmlStreamWriter w(&out);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement("Content");
        kiv::TMemoryTaggedReader r(c.bytes.data(), c.bytes.size());
        // The twin decodes the same stream, but picks element names by comparing tags, with no
        // definitions to consult.
        while (const kiv::TBinTag tag = r.NextTag()) {
            if (tag == 1) {
                w.writeTextElement("Number", QString::number(r.GetInt()));
            } else if (tag == 2) {
                // Up to 15 significant digits without trailing zeros: 1.5 is written as 1.5 and
                // 3.0 as 3.
                w.writeTextElement("Amount", QString::number(r.GetDouble(), 'g', 15));
            } else {
                // Takes any tag but 1 and 2, which in this content means 3. The text was written
                // with PutAnsi, so it is read back with GetAnsi.
                std::u16string s;
                r.GetAnsi(s);
                w.writeTextElement("Caption", QString::fromStdU16String(s));
            }
        }
        w.writeEndElement();
        w.writeEndDocument();
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}
BENCHMARK(BM_TwinQXmlStreamWriter)->Unit(benchmark::kMillisecond);

}  // namespace
