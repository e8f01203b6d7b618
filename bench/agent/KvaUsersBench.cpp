// links: agent_core sqlite3
// kva's load of a user's settings (115) for a user with 100 constant values and 50 database
// logins, against its twin: the same SELECTs run directly on kva's database file. kva runs on a
// demo database in a temporary folder; the user is stored through request 4 first.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../tests/agent/TreeClient.h"

namespace {

using namespace kva::test;

constexpr int kConstants = 100, kLogins = 50;
constexpr double kUser = 40;

struct Fixture {
    KvaProcess kva;
    std::unique_ptr<TreeClient> admin;
    sqlite3* db = nullptr;

    Fixture() {
        admin = std::make_unique<TreeClient>(kva, "admin");
        std::string constants, logins;
        for (int32_t i = 0; i < kConstants; ++i)
            constants += Body({{19, RawOf(i)}, {15, "value " + std::to_string(i)}, {30, "comment"}});
        for (int i = 0; i < kLogins; ++i)
            logins += Body({{1, D(1000 + i)}, {3, "login " + std::to_string(i)}, {4, "password"}, {2, ""}});
        const Outcome o = admin->Call(4, kUser, Body({{37, constants}, {45, logins}}));
        if (o.kind != Outcome::Empty) throw std::runtime_error("store refused: " + o.error);
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Fixture() { sqlite3_close(db); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void KvaLoad(benchmark::State& state) {
    Fixture& f = F();
    const std::string body = Body({{1, ""}, {2, ""}});
    for (auto _ : state) {
        const Outcome o = f.admin->Call(115, kUser, body);
        if (!Item(o.data, 45) || ItemsOf(*Item(o.data, 37)).size() != 3 * kConstants)
            state.SkipWithError("wrong reply");
    }
}
BENCHMARK(KvaLoad)->Name("Users/115 constants:100 logins:50/kva")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The twin: the rows kva reads for one load (the node, its settings, its tree user, logins,
// addresses and constants, the login key, and its group's constants), read column by column.
void TwinLoad(benchmark::State& state) {
    Fixture& f = F();
    const char* queries[] = {
        "SELECT type, name FROM nodes WHERE id = ?1",
        "SELECT * FROM account_settings WHERE node = ?1",
        "SELECT display, locked, role, groups FROM tree_users WHERE node = ?1",
        "SELECT db_node, login, password, props FROM account_db_logins WHERE node = ?1 ORDER BY ord",
        "SELECT ip, host FROM account_addresses WHERE node = ?1 ORDER BY ord",
        "SELECT const_id, kind, value, sel_node, sel_field, comment, access FROM account_constants WHERE node = ?1 "
        "ORDER BY ord",
        "SELECT u.id, u.salt, u.key FROM tree_users t JOIN users u ON u.id = t.login WHERE t.node = ?1",
    };
    std::vector<sqlite3_stmt*> statements;
    for (const char* q : queries) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(f.db, q, -1, &s, nullptr);
        statements.push_back(s);
    }
    for (auto _ : state) {
        int rows = 0;
        // The user's rows, then the group of all users' rows (its constants).
        for (const int64_t node : {int64_t{40}, int64_t{20}}) {
            for (sqlite3_stmt* s : statements) {
                sqlite3_bind_int64(s, 1, node);
                while (sqlite3_step(s) == SQLITE_ROW) {
                    for (int c = 0; c < sqlite3_column_count(s); ++c)
                        benchmark::DoNotOptimize(sqlite3_column_blob(s, c));
                    ++rows;
                }
                sqlite3_reset(s);
            }
        }
        if (rows < kConstants + kLogins) state.SkipWithError("wrong rows");
    }
    for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
}
BENCHMARK(TwinLoad)->Name("Users/115 constants:100 logins:50/twin")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
