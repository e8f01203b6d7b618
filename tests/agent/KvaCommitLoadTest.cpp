// Commits under load against kva on loopback: writers append and edit rows of one table while
// readers list it (31) and read rows by id (30); afterwards the table holds every appended row
// once and each row the last value its writer gave it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

constexpr double kDatabase = 400, kProjects = 100;
constexpr int kWriters = 8, kReaders = 8;
constexpr auto kDuration = std::chrono::seconds(15);

class KvaCommitLoad : public KvaSuite {};

TEST_F(KvaCommitLoad, WritersAndReadersAtOnceLeaveEveryWritersLastValues) {
    TreeClient maker(*kva_, "admin");
    const Outcome made = maker.Call(60012, kDatabase, Body({{1, D(kProjects)}, {2, "load"}, {3, U(100)}}));
    ASSERT_EQ(made.kind, Outcome::Data) << made.error;
    const double table = As<double>(ItemsOf(made.data).at(0).second);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, commits{0}, reads{0};
    std::vector<std::map<double, int32_t>> last(kWriters);  // row -> the writer's last N
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            TreeClient c(*kva_, "admin");
            double base = As<double>(ItemsOf(c.Call(118, 0).data).at(0).second);
            uint32_t used = 0;
            int32_t number = 0, value = 0;
            std::vector<double> mine;
            while (!stop) {
                std::string body = Body({{30, D(0)}, {31, U(0)}, {5, D(table)}, {38, U(number += 2)}});
                double row;
                ++value;
                if (mine.empty() || value % 3 == 0) {
                    if (used == 1000) {
                        base = As<double>(ItemsOf(c.Call(118, 0).data).at(0).second);
                        used = 0;
                    }
                    row = base + ++used;
                    body += Body({{2, D(row)}, {19, std::string(20, '\0')}});
                } else {
                    row = mine[static_cast<size_t>(value) % mine.size()];
                    body += Body({{1, D(row)}});
                }
                body += Body({{202, Body({{4, U(1)}, {11, U(static_cast<uint32_t>(value))}, {4, U(3)}, {13, "w"}})}});
                const Outcome o = c.Call(32, kDatabase, body, {}, 0xFFFFFFFF);
                if (o.kind == Outcome::Refused) {
                    ADD_FAILURE() << o.error;
                    ++failures;
                    continue;
                }
                if (mine.empty() || row > mine.back()) mine.push_back(row);
                last[static_cast<size_t>(w)][row] = value;
                ++commits;
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            TreeClient c(*kva_, "user");
            const std::string list = Body({{5, D(table)}, {3, U(0)}, {10, ""}});
            const std::string ids = Body({{5, D(table)}, {8, U(1)}, {6, U(2)}, {7, D(1 + r) + D(50 + r)}});
            while (!stop) {
                const Outcome listed = c.Call(31, table, list);
                const Outcome byId = c.Call(30, kDatabase, ids);
                if (listed.kind != Outcome::Data || RecordIds(byId.data).size() != 2) ++failures;
                ++reads;
            }
        });
    }
    std::this_thread::sleep_for(kDuration);
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(commits, kWriters);
    EXPECT_GT(reads, kReaders);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kva_->Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::string rows = "\"rows_" + std::to_string(static_cast<int64_t>(table)) + "\"";
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT count(*), count(DISTINCT ID) FROM " + rows).c_str(), -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT f1 FROM " + rows + " WHERE ID = ?1").c_str(), -1, &s, nullptr),
              SQLITE_OK);
    size_t checked = 0;
    for (const auto& writer : last) {
        for (const auto& [row, value] : writer) {
            sqlite3_bind_double(s, 1, row);
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << "row " << row;
            EXPECT_EQ(sqlite3_column_int(s, 0), value) << "row " << row;
            sqlite3_reset(s);
            ++checked;
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_GT(checked, static_cast<size_t>(kWriters));
}

}  // namespace
}  // namespace kva::test
