// links: agent_core sqlite3
// kva's commit (32) of 1,000 appended rows of the agreement history (a table a client defined, so
// that its database keeps an audit table), each with its audit row, against its twin: the same
// history rows and audit rows INSERTed in one transaction directly on kva's database file through
// SQLite's C API. kva runs on a demo database in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/AgreementDefinitions.h"
#include "../support/KvaCommitTable.h"
#include "agent/AuditLog.h"
#include "agent/DataTables.h"

namespace {

using namespace kva::test;

// Compares one commit through kva's protocol with the equivalent inserts made straight into its
// database. The fixture defines the history table through the admin client, then opens its own
// writing connection and looks up the audit table's node. Both benchmarks write into these same
// two tables, which therefore grow from round to round, and ids must never repeat. The fixture's
// `why` holds the first setup failure, and both benchmarks skip when it is set.
constexpr uint32_t kRows = kivbench::kCommitRows;
constexpr double kProjects = 100;

struct Fixture : kivbench::KvaTwinBase {
    std::unique_ptr<TreeClient> admin;
    double history = 0, audit = 0;
    std::string why;
    sqlite3* writer = nullptr;
    // Raised before each use, so the first twin row gets 1e15 + 1. Doubles hold whole numbers
    // exactly up to about 9e15, so adding one still gives a new id here.
    double twinId = 1e15;
    double twinAuditId = 0;  // counted down: below the ids kva gives its audit rows

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        const Outcome settings = admin->Call(
            2, 0, agreement::It(2, agreement::I(41)) + agreement::It(3, D(kProjects)) + agreement::It(4, Ansi("bench")));
        if (settings.kind != Outcome::Data) {
            why = settings.error;
            return;
        }
        const agreement::HistorySet h = agreement::MakeHistory(*admin, As<double>(*Item(settings.data, 1)));
        why = h.why;
        history = h.history;
        sqlite3_open_v2(kva.Database().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        // kva has the same file open, so a lock it holds is waited for, up to five seconds,
        // instead of failing at once.
        sqlite3_busy_timeout(writer, 5000);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(writer, "SELECT node FROM data_audit_tables WHERE database = 400", -1, &s, nullptr);
        // Without a matching row `audit` stays 0, which the test below takes as a missing table.
        if (sqlite3_step(s) == SQLITE_ROW) audit = sqlite3_column_double(s, 0);
        sqlite3_finalize(s);
        // An earlier failure from MakeHistory keeps its own text.
        if (why.empty() && audit == 0) why = "no audit table";
    }
    // Closing a null handle does nothing, which covers the early return in the constructor.
    ~Fixture() { sqlite3_close(writer); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// A history entry's values: document, date, route point, comment, iteration.
std::string EntryValues(uint32_t i) {
    // Each value follows a tag 4 with its field number, and its own tag differs by type. The dates
    // lie one second apart: i = 864 gives 46000.01. TwinCommitWithAudit binds the same five
    // values, so a change here must be made there too.
    return kivbench::Items({{4, U(1)}, {12, D(i)}, {4, U(2)}, {14, D(46000 + i / 86400.0)}, {4, U(3)}, {12, D(i)},
                            {4, U(6)}, {13, kivbench::CommitRowText(i)}, {4, U(8)}, {11, U(1)}});
}

void KvaCommitWithAudit(benchmark::State& state) {
    Fixture& f = F();
    if (!f.why.empty()) {
        state.SkipWithError(f.why.c_str());
        return;
    }
    for (auto _ : state) {
        // Reserving the ids and building the body stay outside the timing; the call with its reply
        // is what is measured.
        state.PauseTiming();
        const double base = As<double>(ItemsOf(f.admin->Call(118, 0).data).at(0).second);
        std::string body = kivbench::Items({{30, D(0)}, {31, U(0)}, {5, D(f.history)}});
        for (uint32_t i = 1; i <= kRows; ++i) {
            // Only the first record names the history table under tag 5; the later ones are sent
            // without it.
            if (i > 1) body += kivbench::Items({{30, D(0)}, {31, U(0)}});
            body += kivbench::Items({{38, U(2 * i)}, {2, D(base + i)}, {19, std::string(20, '\0')}, {202, EntryValues(i)}});
        }
        state.ResumeTiming();
        const Outcome o = f.admin->Call(32, kivbench::kCommitDatabase, body, {}, 0xFFFFFFFF);
        if (o.kind == Outcome::Refused) {
            state.SkipWithError(("commit refused: " + o.error).c_str());
            break;
        }
    }
    // Counts history rows alone, not their audit rows, in both benchmarks.
    state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall time is needed because kva works in another process, whose CPU time this one does not see.
BENCHMARK(KvaCommitWithAudit)->Name("AuditedCommit/history rows:1000/kva")->Unit(benchmark::kMillisecond)->UseRealTime();

void TwinCommitWithAudit(benchmark::State& state) {
    Fixture& f = F();
    if (!f.why.empty()) {
        state.SkipWithError(f.why.c_str());
        return;
    }
    using kva::FieldColumnName;
    const std::string rows = kva::RowsTableName(static_cast<int64_t>(f.history));
    const std::string audits = kva::RowsTableName(static_cast<int64_t>(f.audit));
    const std::string entry = "INSERT INTO " + rows + " (\"ID\", " + FieldColumnName(1) + ", " + FieldColumnName(2) +
                              ", " + FieldColumnName(3) + ", " + FieldColumnName(6) + ", " + FieldColumnName(8) +
                              ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
    const std::string row = "INSERT INTO " + audits + " (\"ID\", f1, f2, f3, f4, f5) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
    const double user = f.admin->Login().userId;
    for (auto _ : state) {
        // Takes the write lock at the start, so any wait for kva happens here and not at the first
        // INSERT. The single transaction spares a commit per row.
        sqlite3_exec(f.writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* e = nullptr;
        sqlite3_stmt* a = nullptr;
        sqlite3_prepare_v2(f.writer, entry.c_str(), -1, &e, nullptr);
        sqlite3_prepare_v2(f.writer, row.c_str(), -1, &a, nullptr);
        for (uint32_t i = 1; i <= kRows; ++i) {
            // The counters live in the fixture, so ids stay unique over rounds and over repeated
            // runs of this function.
            const double id = ++f.twinId;
            const std::string text = kivbench::CommitRowText(i);
            sqlite3_bind_double(e, 1, id);
            sqlite3_bind_double(e, 2, i);
            sqlite3_bind_double(e, 3, 46000 + i / 86400.0);
            sqlite3_bind_double(e, 4, i);
            sqlite3_bind_text(e, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(e, 6, 1);
            if (sqlite3_step(e) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(f.writer));
            // A statement must be reset before it can be bound and stepped again for the next row.
            sqlite3_reset(e);
            // Gives -1, -2 and so on. The audit row's fourth parameter is the id of the history
            // row just inserted.
            sqlite3_bind_double(a, 1, --f.twinAuditId);
            sqlite3_bind_int64(a, 2, kva::audit::kInsert);
            sqlite3_bind_double(a, 3, f.history);
            sqlite3_bind_double(a, 4, id);
            sqlite3_bind_double(a, 5, 46000);
            sqlite3_bind_double(a, 6, user);
            if (sqlite3_step(a) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(f.writer));
            sqlite3_reset(a);
        }
        sqlite3_finalize(e);
        sqlite3_finalize(a);
        sqlite3_exec(f.writer, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TwinCommitWithAudit)->Name("AuditedCommit/history rows:1000/sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
