// links: kivnet_core agent_core sqlite3
// The Post of a table writer holding 1,000 appended rows of 20 fields (integers, numbers, texts and
// one Unicode text) against kva, beside the twin: kva's own commit (32) of the same rows with the
// same values sent by its raw client, as kva's commit benchmark sends it. Both commit into one table
// made by kva's test commands; the ids come from a fresh id block of each session per iteration and
// the writer's rows are appended outside the timing, so both sides time one commit on the wire and
// in kva.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../../../../tests/kivnet/SessionIdBlock.h"
#include "../../../../tests/support/HostManagers.h"
#include "../../../support/CacheFolder.h"
#include "../../../support/KvaConnection.h"
#include "../../../support/KvaCommitTable.h"
#include "agent/DataTables.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/direct/TableWriter.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using namespace kva::test;

using kivbench::CommitFieldType;
using kivbench::kCommitFields;
using kivbench::kCommitRows;

struct Fixture : kivbench::KvaTwinBase {
    kivbench::CacheFolder cache;
    kivtest::HostStrings strings;
    kivtest::HostWideStrings wide;
    kivtest::HostArrays arrays;
    std::unique_ptr<TreeClient> admin;
    std::unique_ptr<kivnet::ServerConnection> connection;
    double table = 0;

    Fixture() {
        adt::StartStaticObjects();
        adt::SetSessionManagers(&strings, &wide, &arrays);
        admin = std::make_unique<TreeClient>(kva, "admin");
        table = kivbench::MakeCommitTable(*admin);
        connection = kivbench::ConnectAs(kva.Port(), "admin", kAdminPassword);
    }
    ~Fixture() {
        if (connection) connection->StopIoThreads();
    }

    // The rows of the table in kva's database file.
    int64_t RowCount() const {
        sqlite3_stmt* s = nullptr;
        const std::string sql = "SELECT count(*) FROM \"" + kva::RowsTableName(static_cast<int64_t>(table)) + "\"";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// The writer's rows: ids base + 1 ... base + kCommitRows, every field set. Empty, or what was refused.
std::string AppendRows(kivnet::TableWriter& writer, double base) {
    int32_t columns[kCommitFields + 1];
    for (int32_t f = 1; f <= kCommitFields; ++f)
        if ((columns[f] = writer.IndexOfField(f)) < 0) return "no column for field " + std::to_string(f);
    for (uint32_t row = 1; row <= kCommitRows; ++row) {
        writer.AppendRow(base + row);
        for (int32_t f = 1; f <= kCommitFields; ++f) {
            bool set = false;
            switch (CommitFieldType(f)) {
                case 1: set = writer.SetInt(columns[f], static_cast<int32_t>(row)); break;
                case 2: set = writer.SetDouble(columns[f], row * 0.5); break;
                case 13: set = writer.SetWideString(columns[f], u"row"); break;
                default: set = writer.SetString(columns[f], kivbench::CommitRowText(row)); break;
            }
            if (!set) return "field " + std::to_string(f) + " refused its value";
        }
    }
    return {};
}

void WriterPost(benchmark::State& state) {
    Fixture& f = F();
    if (!f.connection || f.connection->GetConnectionState() != kivnet::CS_CONNECTED) {
        state.SkipWithError("the writer's session did not log in");
        return;
    }
    const int64_t before = f.RowCount();
    for (auto _ : state) {
        state.PauseTiming();
        auto* writer = new kivnet::TableWriter(f.connection->Route(), f.table, f.connection->PackedServerVersion());
        const double base = kivtest::SessionIdBlock(f.connection->Route());
        std::string refused = base > 0 ? AppendRows(*writer, base) : "no id block";
        state.ResumeTiming();
        if (refused.empty()) {
            kiv::IError* error = nullptr;
            writer->Post(&error);
            if (error) {
                refused = std::string("post refused: ") + error->GetMessage();
                error->Release();
            } else if (!writer->Records().Empty()) {
                refused = "the post kept its records";
            }
        }
        state.PauseTiming();
        writer->Release();
        state.ResumeTiming();
        if (!refused.empty()) {
            state.SkipWithError(refused.c_str());
            break;
        }
    }
    if (!state.error_occurred() && f.RowCount() - before != static_cast<int64_t>(state.iterations() * kCommitRows))
        state.SkipWithError("the posts did not add their rows to the table");
    state.SetItemsProcessed(state.iterations() * kCommitRows);
}
BENCHMARK(WriterPost)->Name("Post/appends:1000 fields:20/writer")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows with the same values, as kva's raw client commits them.
void KvaCommit(benchmark::State& state) {
    Fixture& f = F();
    kivbench::TimeKvaCommits(state, *f.admin, f.table, kCommitRows);
}
BENCHMARK(KvaCommit)->Name("Post/appends:1000 fields:20/twin")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
