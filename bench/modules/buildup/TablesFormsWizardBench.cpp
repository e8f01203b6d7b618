// links: buildup_core kiv_core agent_core
// The contents the tables-and-forms wizard stores: the metadata of its eight tables and the source
// form with its datamodel and components, written with the module's writers, beside their twin: a
// plain byte vector that appends the same items (nested streams built the same way). Beside them
// the wizard's own run against kva's build-up demo on loopback through the real kernel and network
// library, a rerun that finds every node and stores every content again: the server round trips
// the writers' time is measured against.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "../../../tests/kiv/KvaKernel.h"
#include "../../../tests/modules/buildup/DesignerDoubles.h"
#include "../../../tests/modules/buildup/WizardPicks.h"
#include "../../../tests/support/ScratchFolders.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/KvaSession.h"
#include "../../support/SharedSetup.h"
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"
#include "modules/buildup/settings/Bp_TablesContent.h"

namespace {

using namespace buildup;
using Bytes = std::vector<uint8_t>;

// The eight tables as the wizard writes them: database 400, the three demo directories, ids of the
// server's own range.
struct Table {
    // Node ids are doubles. The values near 1e15 used here lie below 2^53, so each is held exactly
    // and the subtraction in IdsOf gives back the small number.
    double id;
    int32_t kind;
    // A view of the module's own field list, not a copy.
    std::span<const kiv::TFieldDescription> fields;
};

// The ids 17002 and 17003 are repeated in Contents as the form's directories, and all three in the
// picks of Setup::Run; they change together.
const TBpTableDirectories kDirectories{{17001, 101}, {17002, 201}, {17003, 301}};

std::vector<Table> Tables() {
    const double base = 1e15;
    // The order matters: Contents takes entries 1 to 4 as the date, source, repair and stop cause
    // tables of the form.
    return {{base + 1, 0, kiv::InOutFieldsDesc},        {base + 2, 0, kiv::DateDataFieldsDesc},
            {base + 3, 0, kiv::SrcDataFieldsDesc},      {base + 4, 0, kiv::RepairDataFieldsDesc},
            {base + 5, 0, kiv::StopCauseDataFieldsDesc}, {base + 6, 2, kiv::BuildupDataFields},
            {base + 7, 2, kiv::RepairDetaileFields},    {base + 8, 2, kiv::StopDetaileFields}};
}

std::vector<int32_t> IdsOf(const Table& t) {
    std::vector<int32_t> ids(t.fields.size());
    // Field ids are computed, so the metadata and the form name the same field by the same id. The
    // third table's field 2 gets 0x123400 + 3 * 100 + 2 = 1193262. Each table has a block of 100
    // ids; a longer field list would run into the next table's block.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = 0x123400 + static_cast<int32_t>(t.id - 1e15) * 100 + static_cast<int32_t>(i);
    return ids;
}

TBpFormTable FormTable(const Table& t) {
    TBpFormTable f{t.id, {}};
    const std::vector<int32_t> ids = IdsOf(t);
    for (size_t i = 0; i < t.fields.size(); ++i) {
        kiv::TFieldDescriptor d;
        d.ID = ids[i];
        d.Name = t.fields[i].FName;
        d.Identifier = t.fields[i].FIdentifier;
        d.DataType = t.fields[i].FType;
        d.Format = t.fields[i].FFormat;
        // The directory is looked up by the field's identifier, in the same table of directories
        // that the metadata writer is given.
        d.ReferenceFieldID = kDirectories.For(t.fields[i].FIdentifier).field;
        f.fields.push_back(d);
    }
    return f;
}

struct Contents {
    std::vector<Table> tables = Tables();
    std::vector<std::vector<int32_t>> ids;
    TBpSourceFormTables form;
    Contents() {
        // The ids are filled in the order of the tables, so ids[i] belongs to tables[i]; the
        // form's links below and WriteAll depend on that.
        for (const Table& t : tables) ids.push_back(IdsOf(t));
        form.date = FormTable(tables[1]);
        form.source = FormTable(tables[2]);
        form.repair = FormTable(tables[3]);
        form.stopCause = FormTable(tables[4]);
        form.repairDirectory = 17002;
        form.stopCauseDirectory = 17003;
        // The links use the first field of their table: ids[2][0] is 0x123400 + 300 = 1193260.
        form.sourceRepairField = ids[2][0];
        form.repairRepairField = ids[3][0];
        form.stopCauseStopCauseField = ids[4][0];
    }
};

// Stands in for measuring text with a font, so the form's content is the same on every machine. It
// counts bytes, not letters: four Cyrillic letters take 8 bytes in UTF-8 and give 56.
int32_t SevenPerByte(std::string_view text) { return 7 * static_cast<int32_t>(text.size()); }

// Writes every content into the writer (emptied before each), returning the bytes written.
size_t WriteAll(const Contents& c, kiv::TMemoryTaggedWriter& w) {
    size_t bytes = 0;
    for (size_t i = 0; i < c.tables.size(); ++i) {
        // Without the reset MemorySize would count the earlier contents again. After the return
        // the writer holds only the source form, the last content written.
        w.Reset();
        WriteTableMetadata(w, c.tables[i].id, 400, c.tables[i].kind, c.tables[i].fields, c.ids[i], kDirectories);
        bytes += w.MemorySize();
    }
    w.Reset();
    WriteInitialFormContent(w, kBpSourceFormName);
    bytes += w.MemorySize();
    w.Reset();
    WriteSourceForm(w, c.form, SevenPerByte);
    bytes += w.MemorySize();
    return bytes;
}

// The twin's items: a tag with its data, or with the items of a nested stream.
struct Item {
    uint8_t tag;
    Bytes data;
    std::vector<Item> nested;
};

// Parses a content into a tree, calling itself for the bytes of each nested stream. The items own
// copies of their data, so the tree does not depend on the input afterwards.
std::vector<Item> ItemsOf(std::span<const uint8_t> bytes) {
    std::vector<Item> items;
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    while (reader.Next()) {
        // Braces evaluate their parts from left to right, so the tag is taken before the bytes are
        // read.
        Item item{reader.CurrentTag(), reader.GetBytes(), {}};
        if (item.tag == kiv::TagStream) item.nested = ItemsOf(item.data);
        items.push_back(std::move(item));
    }
    return items;
}

// Writes one item with a short or a long head. Up to 240 bytes the head is the tag and one size
// byte; above that it is 0xFF, the tag and the size in four bytes, lowest first. A size of 240
// gives tag F0, 241 gives FF tag F1 00 00 00, and 1000 gives FF tag E8 03 00 00.
void Append(Bytes& out, uint8_t tag, const uint8_t* data, size_t size) {
    if (size <= 240) {
        out.push_back(tag);
        out.push_back(static_cast<uint8_t>(size));
    } else {
        const uint32_t n = static_cast<uint32_t>(size);
        const uint8_t head[6] = {0xFF, tag, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        out.insert(out.end(), head, head + 6);
    }
    out.insert(out.end(), data, data + size);
}

void AppendItems(Bytes& out, const std::vector<Item>& items) {
    for (const Item& i : items) {
        if (i.tag == kiv::TagStream) {
            // A nested stream is built in a buffer of its own first, because its size stands
            // before its bytes. The raw data kept in the item is not used here, so the twin does
            // the nesting work too.
            Bytes inner;
            AppendItems(inner, i.nested);
            Append(out, i.tag, inner.data(), inner.size());
        } else {
            Append(out, i.tag, i.data.data(), i.data.size());
        }
    }
}

// The twin's input and its expected output. golden[i] holds the bytes from the module's writers
// and contents[i] the same bytes as items: the eight tables, the initial form content, then the
// source form, which BM_WriteTablesAndFormTwin expects to be the last.
struct Recorded {
    std::vector<std::vector<Item>> contents;
    std::vector<Bytes> golden;
    Recorded() {
        const Contents c;
        kiv::TMemoryTaggedWriter w;
        for (size_t i = 0; i < c.tables.size(); ++i) {
            golden.push_back(kiv::WithTaggedWriter([&](kiv::TTaggedWriter& t) {
                WriteTableMetadata(t, c.tables[i].id, 400, c.tables[i].kind, c.tables[i].fields, c.ids[i], kDirectories);
            }));
        }
        golden.push_back(kiv::WithTaggedWriter([](kiv::TTaggedWriter& t) { WriteInitialFormContent(t, kBpSourceFormName); }));
        golden.push_back(kiv::WithTaggedWriter([&](kiv::TTaggedWriter& t) { WriteSourceForm(t, c.form, SevenPerByte); }));
        for (const Bytes& g : golden) contents.push_back(ItemsOf(g));
    }
};

void BM_WriteTablesAndForm(benchmark::State& state) {
    const Contents c;
    // One writer serves all passes; WriteAll empties it before each content.
    kiv::TMemoryTaggedWriter w;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = WriteAll(c, w);
        benchmark::DoNotOptimize(w.Memory());
    }
    if (bytes == 0) state.SkipWithError("nothing was written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteTablesAndForm)->Unit(benchmark::kMicrosecond);

void BM_WriteTablesAndFormTwin(benchmark::State& state) {
    // Recording and parsing happen here, outside the timed loop, which only appends ready items.
    const Recorded r;
    Bytes out;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::vector<Item>& items : r.contents) {
            // clear keeps the vector's capacity, so later passes do not allocate the outer buffer
            // again; the buffers of nested streams are still made anew.
            out.clear();
            AppendItems(out, items);
            bytes += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The twin writes what the writers wrote: the last content compared byte for byte.
    if (out != r.golden.back()) state.SkipWithError("the twin wrote other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteTablesAndFormTwin)->Unit(benchmark::kMicrosecond);

// The wizard's surroundings: a server process, a logged-in session, a kernel over it and one
// build-up node. The constructor also makes the first run, which creates the nodes, so the
// benchmark times only reruns.
struct Setup {
    kiv::test::ScratchFolder scratch;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<kva::test::KvaProcess> kva;
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<kiv::TKivoraKernel> kernel;
    // The tree window's picker only; everything else is the kernel's.
    kiv::ComPtr<test::PickingBrowser> browser{new test::PickingBrowser};
    std::unique_ptr<TBpParameters> settings;
    double node = 0;
    bool ran = false;
    // QApplication keeps references to argc and argv, so they are members and not locals of the
    // constructor.
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};

    Setup() {
        // Qt reads the platform name when the application is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        kva = std::make_unique<kva::test::KvaProcess>(kva::test::KvaProcess::Settings{},
                                                      std::vector<std::string>{"--demo-buildup"});
        kiv::SetLogFileName(scratch.Dir() + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        kiv::ComPtr<kiv::IKivoraSession> session =
            kivbench::OpenKvaSession(kva->Port(), strings, arrays, "admin", kva::test::kAdminPassword);
        // Leaving here keeps ran false, so Ready refuses the setup; the kernel stays null, which
        // the destructor checks for.
        if (!kivbench::LoggedIn(session.Get())) return;
        kernel = kiv::test::KernelOver(session, "admin", kva::test::kAdminPassword);
        const auto tree = kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel.Get(), "metabase");
        node = tree->CreateNode(17000, 17, "Наработка стенда", nullptr);
        settings = std::make_unique<TBpParameters>();
        // Kernel and node id must be in place before LoadParameters, which loads the settings of
        // that node.
        settings->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        settings->BuildUpNodeID = node;
        settings->LoadParameters();
        ran = Run();  // the first run makes the nodes
    }
    ~Setup() {
        // The settings hold a reference to the kernel, so they go first and the kernel is
        // finalized after them.
        settings.reset();
        if (kernel) kernel->FinalizeKernel();
    }
    bool Ready() const { return ran; }
    // One run of all three steps; true when it reached its last page.
    bool Run() {
        TBpTablesFormsWizardForm w;
        // The context, node, settings and picker are handed over before Init, and the nodes are
        // picked only after it. The form is new for each run, while the settings are borrowed and
        // carry over from one run to the next.
        w.GlobalContext = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        w.Params.NodeID = node;
        w.BpParams = settings.get();
        w.FTreeBrowser = kiv::ComPtr<kiv::ITreeBrowser>(browser.Get());
        w.Init();
        test::PickWizardNodes(w, *browser->picker, 400, 17001, 17002, 17003);
        w.cbCreateInOutTable->setChecked(true);
        w.cbCreateSrcTables->setChecked(true);
        w.BtnThen->click();
        // The first run is called while ran is still false and must have created nodes; later runs
        // find ran true and must have created none. One comparison covers both: empty() has to
        // equal ran.
        return w.Notebook->currentWidget() == w.FinishPage && w.CreatedNodes().empty() == ran;
    }
};

void BM_WizardRunAtKva(benchmark::State& state) {
    Setup* s = kivbench::SharedSetup<Setup>(state, "the wizard's first run at kva did not finish");
    if (!s) return;
    for (auto _ : state) {
        if (!s->Run()) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("a rerun did not finish or made a node");
            break;
        }
    }
}
// The count is fixed at 20 passes, so the library does not choose the number of wizard runs
// against the server from their timing.
BENCHMARK(BM_WizardRunAtKva)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
