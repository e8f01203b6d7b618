// links: kivnet_core agent_core sqlite3
// Pasting rows of kva's staff through the host's field map (the name, and the department found by
// its name through the format-4 rows: one reference resolved per row through the paste's index of
// the departments), beside the twin: the same records decoded and appended directly to the staff's
// rows cache. Both in a transaction of a datamodel over kva's demo on loopback; the clipboard holds
// the 60 demo rows repeated to the row count, so no row is fetched: the paste's one request is the
// departments' cursor, loaded once per paste operation as a host's paste loads it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/kivnet/datasources/clipboard/ClipboardDoubles.h"
#include "../../../tests/support/HostManagers.h"
#include "../../support/CacheFolder.h"
#include "../../support/KvaConnection.h"
#include "../../support/KvaRowsAppend.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The uids are written into the datamodel's description and later used to find its sources. kName
// and kDept serve as field numbers on both the source and the destination side of the map, because
// the rows go back into the table they were copied from.
constexpr int32_t kDepartmentsUid = 2, kStaffUid = 3, kName = 0, kDept = 1;

using Clipboard = kivtest::FakeClipboard;
using Sink = kivtest::ClipboardSink;

// The name, and the department through map 1: the department whose name the staff row's
// department has in format 4.
struct FieldMap final : kivtest::TestOwned<kiv::IFieldMaps> {
    explicit FieldMap(double staff, double departments) : departments(departments) {
        // Link 0 reads the name in one step. Link 1 takes two: the staff row's department, then
        // field 0 of the departments row it refers to.
        links = {{{staff, kName}}, {{staff, kDept}, {departments, 0}}};
    }
    void GetMapInfo(int32_t map, int32_t& count, double& tableId) noexcept override {
        // The counts must agree with GetDestination: map 0 has two entries, the name and the
        // department, and map 1 has one. A number other than these and -1 gets 0.
        count = map == -1 ? 2 : map == 0 ? 2 : map == 1 ? 1 : 0;
        tableId = map == 1 ? departments : 0;
    }
    void GetDestination(int32_t map, int32_t index, kiv::TDstFieldRef& entry) noexcept override {
        // An entry with -1 in the middle takes its value straight from the link given last. The
        // department names map 1 there instead, and that map's one entry reads link 1, the
        // department's name.
        if (map == 1)
            entry = {0, -1, 1};
        else
            entry = index == 0 ? kiv::TDstFieldRef{kName, -1, 0} : kiv::TDstFieldRef{kDept, 1, 0};
    }
    void GetSourceLink(int32_t link, int32_t& count, const kiv::TSrcFieldRef** chain) noexcept override {
        // The chain is lent, not copied: it points into links, which must stay unchanged while the
        // caller reads it. Only links 0 and 1 exist, and the index is not checked.
        count = static_cast<int32_t>(links[size_t(link)].size());
        *chain = links[size_t(link)].data();
    }
    double departments;
    std::vector<std::vector<kiv::TSrcFieldRef>> links;
};

using kivbench::Element;

// Nothing is committed: the rows only need ids of their own, not the session's generator's.
double NextRowId() {
    static double next = 5000000;
    // The counter is never reset, so ids stay distinct across rounds; the first one returned is
    // 5000001.
    return next += 1;
}

// Members are destroyed in reverse order, so the connection goes before the kva process it talks
// to, and the host managers go last. The datamodel is a raw pointer, released by hand in the
// destructor.
struct Fixture {
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    kivbench::CacheFolder cache;
    kva::test::KvaProcess kva;
    std::unique_ptr<kivnet::ServerConnection> connection;
    kivnet::Datamodel* datamodel = nullptr;
    double staff = 0, departments = 0;
    Bytes tables, dependent;
    std::vector<Bytes> records;  // the 60 staff records

    Fixture() {
        adt::StartStaticObjects();
        adt::SetSessionManagers(&strings, &wide, &arrays);
        connection = kivbench::ConnectAsUser(kva.Port());
        // The description loaded below names both kinds of source, so they are registered before
        // Load.
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        kivnet::SetUniqueIdSource(&NextRowId);
        staff = kva.DemoValue("cursor-staff");
        departments = kva.DemoValue("cursor-departments");
        Bytes description;
        // Each source starts with element 3, its kind, then element 2, its parent: 0 for the root,
        // and -1 for the two tables, which puts them under the root. The tables add their uid and
        // their 8-byte table id.
        const int32_t root = 1, table = 2, none = 0, underRoot = -1;
        Element(description, 3, &root, 4);
        Element(description, 2, &none, 4);
        for (const auto& [uid, id] : {std::pair{kDepartmentsUid, departments}, std::pair{kStaffUid, staff}}) {
            Element(description, 3, &table, 4);
            Element(description, 2, &underRoot, 4);
            Element(description, 1, &uid, 4);
            Element(description, 151, &id, 8);
        }
        datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr,
                                          &kivnet::ContentCacheOf(connection->Route()));
        // Set before Load and SetActive, because the code below reads rows right after activation
        // without waiting for anything.
        datamodel->SetFlags(kivnet::Datamodel::kSynchronous);
        datamodel->Load(description.data(), static_cast<int32_t>(description.size()), nullptr);
        datamodel->SetActive(true, nullptr);
        for (const int32_t uid : {kDepartmentsUid, kStaffUid}) {
            // GetRowset hands over a reference, released below once the first row is current; a
            // source that gives no rowset is passed over.
            kiv::IDbRowset* rowset = nullptr;
            datamodel->GetRowset(uid, &rowset);
            if (!rowset) continue;
            rowset->SetCurrentRow(0, nullptr);
            rowset->Release();
        }
        // The same ids feed all three copies. The tables and dependent-rows formats are kept as
        // copied; the records format is taken apart here so that Rows can rebuild it for any row
        // count.
        std::vector<double> ids;
        Staff().Rowset()->GetRowIds(ids);
        tables = Copy(ids, kivnet::kClipboardTables);
        dependent = Copy(ids, kivnet::kClipboardDependentRows);
        // The records of format 3, in list order.
        const Bytes rows = Copy(ids, kivnet::kClipboardRecords);
        // The records lie two levels deep: element 2 of the outer buffer holds a block, and in it
        // element 24 is a row's record. Other elements of the block are skipped.
        adt::MemoryBuffer outer;
        outer.Assign(rows.data(), static_cast<uint32_t>(rows.size()));
        adt::TaggedBufferReader reader(outer);
        adt::MemoryBuffer inner;
        reader.ReadMemoryBuffer(2, inner);
        adt::TaggedBufferReader items(inner);
        for (uint8_t tag = items.NextTag(); items.Ready(); tag = items.NextTag()) {
            if (tag != 24) continue;
            adt::MemoryBuffer record;
            items.ReadMemoryBuffer(24, record);
            const auto* bytes = static_cast<const uint8_t*>(record.Data());
            // The bytes are copied out because the buffers they were read from are gone when the
            // constructor ends.
            records.emplace_back(bytes, bytes + record.Size());
        }
    }
    ~Fixture() {
        // The order matters: open changes are dropped and the datamodel released while the
        // connection still works, then the I/O threads stop, and the id source is cleared only
        // after its last user is gone.
        datamodel->Rollback(nullptr);
        datamodel->Release();
        connection->StopIoThreads();
        kivnet::SetUniqueIdSource(nullptr);
    }
    kivnet::DataSource& Staff() { return *datamodel->FindDataSourceByUid(kStaffUid); }
    Bytes Copy(const std::vector<double>& ids, int32_t mode) {
        // The rowset pointer is used without being released, while the list is a new reference
        // that this method must release.
        kiv::IDbRowset* rowset = Staff().RowsetInterface();
        kiv::IRowList* list = nullptr;
        rowset->CreateRowList(&list);
        for (const double id : ids) list->Add(id);
        Sink sink;
        Staff().CopyRows(list, mode, &sink);
        list->Release();
        return sink.bytes;
    }
    // Format 3 of n rows: the demo's records in turn.
    Bytes Rows(int32_t n) const {
        adt::MemoryTaggedWriter block;
        block.WriteTag(21, &staff, 8);
        for (int32_t i = 0; i < n; ++i) {
            // Row ids run from 1 to n even though records repeat. With 60 records, i = 60 gives id
            // 61 with record 0 again. The remainder needs at least one record.
            const double id = i + 1;
            const Bytes& record = records[size_t(i) % records.size()];
            block.WriteTag(23, &id, 8);
            block.WriteTag(24, record.data(), static_cast<uint32_t>(record.size()));
        }
        adt::MemoryTaggedWriter outer;
        outer.WriteNested(2, block);
        return Bytes(outer.Data(), outer.Data() + outer.Size());
    }
};

Fixture& F() {
    // Built on the first call, so the kva process starts only when a benchmark needs it, and both
    // benchmarks share it.
    static Fixture f;
    return f;
}

void BM_PasteMappedRows(benchmark::State& state) {
    Fixture& f = F();
    const auto n = static_cast<int32_t>(state.range(0));
    Clipboard clipboard;
    clipboard.formats[kivnet::kClipboardTables] = f.tables;
    clipboard.formats[kivnet::kClipboardRecords] = f.Rows(n);
    clipboard.formats[kivnet::kClipboardDependentRows] = f.dependent;
    // Declared before params, so the map outlives the pointer that params holds to it.
    FieldMap map(f.staff, f.departments);
    kiv::TClipboardPasteParams params;
    params.fieldMap = kiv::ComPtr<kiv::IFieldMaps>(&map);
    int32_t pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round drops the rows of the one before, so every paste starts from the same staff
        // rows.
        f.datamodel->Rollback(nullptr);
        f.datamodel->StartTransaction(nullptr);
        f.Staff().EnsureLoaded();
        // Counted after EnsureLoaded; otherwise rows loaded later would be taken for pasted ones.
        const auto before = static_cast<int32_t>(f.Staff().GetRowsCache()->RowItems().size());
        kiv::IClipboardPasting* pasting = nullptr;
        // A new operation each round, so the departments' load is part of every timed Paste.
        f.Staff().CreateClipboardPasting(&clipboard, &pasting);
        state.ResumeTiming();
        kiv::IError* error = nullptr;
        if (!pasting) {
            state.SkipWithError("no paste operation");
            return;
        }
        pasting->Paste(&params, &error);
        state.PauseTiming();
        pasted = static_cast<int32_t>(f.Staff().GetRowsCache()->RowItems().size()) - before;
        pasting->Release();
        if (error) {
            // The text is read before Release, which may destroy the error.
            state.SkipWithError(error->GetText());
            error->Release();
            return;
        }
        // The timer must be running again here, because the next round begins with PauseTiming.
        state.ResumeTiming();
    }
    f.datamodel->Rollback(nullptr);
    state.counters["pasted"] = pasted;
    // The count is that of the last round. A paste that dropped rows would look fast, so a count
    // other than n turns the result into an error.
    if (pasted != n) state.SkipWithError(("not every row was pasted: " + std::to_string(pasted)).c_str());
    state.SetItemsProcessed(state.iterations() * n);
}

// The twin: the same records decoded and appended to the rows cache as they are.
void BM_TwinAppendRecords(benchmark::State& state) {
    Fixture& f = F();
    const auto n = static_cast<int32_t>(state.range(0));
    // The cache and its metadata are looked up once, outside the timing, and used across all the
    // rollbacks.
    kivnet::RowsCache& cache = *f.Staff().GetRowsCache();
    kivnet::RowsetMetadata& metadata = *cache.GetTableMetadata();
    const kivnet::RowLinkData link{0, 1, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        f.datamodel->Rollback(nullptr);
        f.datamodel->StartTransaction(nullptr);
        state.ResumeTiming();
        for (int32_t i = 0; i < n; ++i) {
            const Bytes& record = f.records[size_t(i) % f.records.size()];
            // Allocation, decoding and appending are all timed. Each row needs a store of its own,
            // since AppendRow takes it over.
            auto store = std::make_unique<kivnet::RecordStore>();
            kivnet::RecordReader reader(record.data(), static_cast<uint32_t>(record.size()), metadata);
            store->Prepare(i + 1, metadata, reader, 2);
            benchmark::DoNotOptimize(cache.AppendRow(*f.datamodel, f.Staff(), link, std::move(store), {}));
        }
    }
    f.datamodel->Rollback(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

// Both benchmarks run with the same row counts, so their figures can be compared pair by pair.
BENCHMARK(BM_PasteMappedRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinAppendRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
