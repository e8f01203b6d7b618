// links: agent_core sqlite3
// Command 31 with a three-condition data filter (N > 2000, TEXT contains "5", AT before 45500)
// over the demo journal grown to 100,000 rows, beside its twin: the same SELECT with the same WHERE
// written by hand, run directly on kva's database file with the rows packed as kva packs them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"
#include "../support/KvaTwin.h"
#include "agent/DataTables.h"
#include "agent/PackedRecordWriter.h"
#include "agent/TagStream.h"
#include "platform/text/CodePages.h"

namespace {

using namespace kva::test;

// Times a filtered read of an enlarged journal. The fixture multiplies the rows directly in kva's
// file before any query runs. The kva benchmark builds the filter as nested tagged items, and the
// count it finds is kept in the fixture for the twin to check against. The two filters are written
// separately, so a change to one must be repeated in the other.
constexpr int kCopies = 10;  // the demo's 10,000 rows and nine copies with other ids

std::string It(uint8_t tag, std::string_view data) { return kivnet::EncodeItems({{tag, data}}); }
std::string Element(int32_t kind, const std::string& stream) { return It(1, U(kind)) + It(202, stream); }
// Builds one condition from three nested elements: the field, the operator and the constant. The
// operator number goes in twice, once directly and once in the middle element, and both come from
// `op`.
std::string Condition(int32_t field, int32_t op, const std::string& constant) {
    return It(2, U(1)) + It(3, U(op)) + Element(1, It(12, U(1)) + It(14, U(field))) + Element(6, It(4, U(op))) +
           Element(2, constant);
}

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> user;
    double journal = 0;
    // Zero means that no count is known yet. The first kva reply sets it, and later rounds must
    // agree.
    size_t expected = 0;

    Fixture() {
        user = std::make_unique<TreeClient>(kva, "user");
        journal = kva.DemoValue("cursor-journal");
        sqlite3* rw = nullptr;
        sqlite3_open(kva.Database().c_str(), &rw);
        // Lets an insert wait up to ten seconds for a lock that kva holds.
        sqlite3_busy_timeout(rw, 10000);
        const std::string rows = "\"" + kva::RowsTableName(static_cast<int64_t>(journal)) + "\"";
        // Each pass copies the original rows with ids shifted by k * 10000, so id 5 also becomes
        // 10005, 20005 and so on up to 90005. The WHERE limit keeps earlier copies from being
        // copied again.
        for (int k = 1; k < kCopies; ++k) {
            const std::string sql = "INSERT INTO " + rows + " (\"ID\", f1, f2, f3, f4) SELECT \"ID\" + " +
                                    std::to_string(k * 10000) + ", f1, f2, f3, f4 FROM " + rows +
                                    " WHERE \"ID\" <= 10000";
            sqlite3_exec(rw, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(rw);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaFiltered(benchmark::State& state) {
    Fixture& f = F();
    // The conditions stand in the order of the twin's WHERE: field 1 above 2000, field 3
    // containing "5", field 2 below 45500. The items between two conditions take the place of its
    // AND.
    const std::string filter = It(5, "") + Condition(1, 7, It(21, U(2)) + It(17, D(2000))) + It(4, "") +
                               Element(6, It(4, U(10))) +
                               Condition(3, 14, It(21, U(3)) + It(7, kivnet::CompactTextFromUtf8("5"))) + It(4, "") +
                               Element(6, It(4, U(10))) + Condition(2, 5, It(21, U(4)) + It(18, D(45500)));
    const std::string body = kivnet::EncodeItems({{5, D(f.journal)}, {3, U(0)}, {10, ""}}) + It(46, filter);
    for (auto _ : state) {
        const Outcome o = f.user->Call(31, f.journal, body);
        const size_t n = RecordIds(o.data).size();
        if (o.kind != Outcome::Data || (f.expected != 0 && n != f.expected)) state.SkipWithError("wrong reply");
        f.expected = n;
    }
    state.counters["rows"] = static_cast<double>(f.expected);
}
BENCHMARK(KvaFiltered)
    ->Name("CursorQuery/31 rows:100000 filter of 3/kva")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TwinFiltered(benchmark::State& state) {
    Fixture& f = F();
    const std::string rows = "\"" + kva::RowsTableName(static_cast<int64_t>(f.journal)) + "\"";
    const std::string sql = "SELECT j.\"ID\", j.\"f1\", j.\"f2\", j.\"f3\", j.\"f4\" FROM " + rows +
                            " AS j WHERE j.f1 > 2000 AND instr(j.f3, '5') > 0 AND j.f2 < 45500 ORDER BY j.\"ID\"";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(f.db, sql.c_str(), -1, &s, nullptr);
    // Declared outside the loop so that the last round's count is still there for the counter.
    size_t n = 0;
    for (auto _ : state) {
        kva::TagStream out;
        n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            out.Empty(21).Double(1, sqlite3_column_double(s, 0)).Bytes(2, kivbench::PackJournalRow(s));
            ++n;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(out.Data().data());
        // Compares only if KvaFiltered has run; it is registered first, but a run limited to the
        // twin leaves `expected` at 0.
        if (f.expected != 0 && n != f.expected) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(s);
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(TwinFiltered)
    ->Name("CursorQuery/31 rows:100000 filter of 3/twin")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
