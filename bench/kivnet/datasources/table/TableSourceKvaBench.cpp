// links: kivnet_core agent_core sqlite3
// Opening a table source of kva's 10,000-row journal through a datamodel as a host does (the
// description loaded, the datamodel active, the rowset counted and every row's four fields read
// through IDbRow), beside the twin: the table reader reading the same rows and fields from kva.
// kva runs on its demo database in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/support/HostManagers.h"
#include "../../../support/KvaConnection.h"
#include "../../../support/KvaTwin.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/direct/TableReader.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

// Times reading the same journal rows by two routes over one shared connection. One benchmark
// rebuilds a datamodel from a small binary description on every iteration and walks its rowset,
// while the other steps a table reader. Both take the connection and the journal id from a fixture
// built on first use, so server start and connecting stay outside the timed loops. Each pass must
// yield exactly this many rows, or the benchmark is marked as failed.
constexpr int32_t kRows = 10000;

struct Fixture : kivbench::KvaTwinBase {
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    std::unique_ptr<kivnet::ServerConnection> connection;
    double journal = 0;

    Fixture() {
        adt::StartStaticObjects();
        // The managers are passed as pointers to members, so the fixture must outlive the session
        // code that uses them. Being declared before the connection, they are also destroyed after
        // it.
        adt::SetSessionManagers(&strings, &wide, &arrays);
        connection = kivbench::ConnectAsUser(kva.Port());
        journal = kva.DemoValue("cursor-journal");
        kivnet::RegisterTableDataSource();
    }
    // Runs before any member is destroyed, so the I/O threads are told to stop while the
    // connection, the managers and kva still exist.
    ~Fixture() { connection->StopIoThreads(); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Appends one tag, one length byte and the raw value in host byte order. On a little-endian
// machine, tag 1 with the int32 value 2 becomes 01 04 02 00 00 00. The single length byte limits a
// value to 255 bytes.
void Element(std::vector<uint8_t>& out, uint8_t tag, const void* data, uint8_t size) {
    out.push_back(tag);
    out.push_back(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void TableSourceOfTheJournal(benchmark::State& state) {
    Fixture& f = F();
    std::vector<uint8_t> description;
    const int32_t root = 1, table = 2, rootParent = 0, underRoot = -1, uid = 2;
    // Five 4-byte elements and one 8-byte element make 5 * 6 + 10 = 40 bytes. They are built once,
    // before timing starts.
    Element(description, 3, &root, 4);
    Element(description, 2, &rootParent, 4);
    Element(description, 3, &table, 4);
    Element(description, 2, &underRoot, 4);
    Element(description, 1, &uid, 4);
    Element(description, 151, &f.journal, 8);
    for (auto _ : state) {
        auto* datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr,
                                                &kivnet::ContentCacheOf(f.connection->Route()));
        datamodel->SetFlags(kivnet::Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        datamodel->Load(description.data(), static_cast<int32_t>(description.size()), &error);
        // Each step runs only if the previous one left no error, so a failure falls through to the
        // releases below with a null rowset.
        if (!error) datamodel->SetActive(true, &error);
        kiv::IDbRowset* rowset = nullptr;
        // The uid must equal the one written into the description under tag 1.
        if (!error) datamodel->GetRowset(uid, &rowset);
        int32_t rows = 0;
        if (rowset) {
            rows = rowset->GetRowCount();
            int32_t i = 0;
            double d = 0;
            bool isNull = true;
            std::string text;
            for (int32_t index = 0; index < rows; ++index) {
                kiv::IDbRow* row = nullptr;
                if (!rowset->GetRow(index, &row, nullptr) || !row) continue;
                row->GetInt(0, i, isNull);
                row->GetDouble(1, d, isNull);
                row->GetText(2, text, isNull);
                row->GetDouble(3, d, isNull);
                benchmark::DoNotOptimize(d);
                row->Release();
            }
            rowset->Release();
        }
        datamodel->Release();
        if (error) {
            state.SkipWithError(error->GetText());
            error->Release();
            return;
        }
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TableSourceOfTheJournal)->Unit(benchmark::kMillisecond);

void TableReaderTwin(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        auto* reader = new kivnet::TableReader(f.connection->Route(), 0);
        reader->OpenTable(f.journal);
        int32_t column[5];
        // Field ids 1 to 4 serve directly as subscripts, so slot 0 stays unused. The positions are
        // looked up once per opening, not per row.
        for (int32_t field = 1; field <= 4; ++field) column[field] = reader->IndexOfField(field);
        kiv::IError* error = nullptr;
        int32_t rows = 0;
        int32_t i = 0;
        double d = 0;
        bool isNull = true;
        std::string text;
        // The loop ends both at the last row and on failure; the error pointer tells the two
        // apart.
        while (reader->Next(&error)) {
            ++rows;
            reader->GetInt(column[1], i, isNull);
            reader->GetDateTime(column[2], d, isNull);
            reader->GetString(column[3], text, isNull);
            reader->GetDouble(column[4], d, isNull);
            benchmark::DoNotOptimize(d);
        }
        if (error) {
            state.SkipWithError(error->GetText());
            error->Release();
        }
        reader->Release();
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TableReaderTwin)->Unit(benchmark::kMillisecond);

}  // namespace
