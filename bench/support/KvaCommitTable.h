// What the benchmarks of a commit of appended rows share: a table of 20 fields made by kva's test
// commands (integers, numbers, texts and one Unicode text), the values of its n-th row, and kva's
// commit (32) of rows as its raw client sends it, timed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../tests/agent/TreeClient.h"
#include "KvaTwin.h"

namespace kivbench {

// The rows of the client's commit; kva's own commit is timed with ten times as many.
inline constexpr uint32_t kCommitRows = 1000;
// kva hands out ids in blocks of 1,000 (118).
inline constexpr uint32_t kIdBlock = 1000;
inline constexpr int32_t kCommitFields = 20;
inline constexpr double kCommitDatabase = 400;

// The fields added after the test table's own four are integers, numbers and texts in turn.
inline int32_t AddedFieldType(int32_t field) { return field % 3 == 1 ? 1 : field % 3 == 2 ? 2 : 3; }

// The test table's first four fields are N (integer), X (number), NAME (text), WIDE (Unicode text).
inline int32_t CommitFieldType(int32_t field) {
    return field <= 4 ? (field == 4 ? 13 : field) : AddedFieldType(field);
}

// The text fields' value in a row.
inline std::string CommitRowText(uint32_t row) { return "row " + std::to_string(row); }

// The table, made under the demo's projects folder by the administrator; its id.
inline double MakeCommitTable(kva::test::TreeClient& admin) {
    using namespace kva::test;
    constexpr double kProjects = 100;
    const Outcome made = admin.Call(60012, kCommitDatabase, Items({{1, D(kProjects)}, {2, "bench"}, {3, U(0)}}));
    const double table = As<double>(ItemsOf(made.data).at(0).second);
    for (int32_t f = 5; f <= kCommitFields; ++f)
        admin.Call(60013, table, Items({{1, U(f)}, {2, U(AddedFieldType(f))}, {3, "F" + std::to_string(f)}}));
    return table;
}

// A row's values as a commit carries them: each field's id and its value item.
inline std::string CommitRowValues(uint32_t row) {
    using namespace kva::test;
    std::string v;
    for (int32_t f = 1; f <= kCommitFields; ++f) {
        v += Items({{4, U(f)}});
        switch (CommitFieldType(f)) {
            case 1: v += Items({{11, U(row)}}); break;
            case 2: v += Items({{12, D(row * 0.5)}}); break;
            case 13: v += Items({{24, std::string("r\0o\0w\0", 6)}}); break;
            default: v += Items({{13, CommitRowText(row)}});
        }
    }
    return v;
}

// The body of a commit appending rows 1 ... rows to the table; row i takes the id
// bases[(i - 1) / kIdBlock] + (i - 1) % kIdBlock + 1, one id block per 1,000 rows.
inline std::string CommitBody(double table, const std::vector<double>& bases, uint32_t rows) {
    using namespace kva::test;
    std::string body = Items({{30, D(0)}, {31, U(0)}, {5, D(table)}});
    for (uint32_t i = 1; i <= rows; ++i) {
        if (i > 1) body += Items({{30, D(0)}, {31, U(0)}});
        const double id = bases[(i - 1) / kIdBlock] + (i - 1) % kIdBlock + 1;
        body += Items({{38, U(2 * i)}, {2, D(id)}, {19, std::string(20, '\0')}, {202, CommitRowValues(i)}});
    }
    return body;
}

// Times one commit of the given number of appended rows per iteration by the administrator's raw
// client, with fresh id blocks, taken outside the timing.
inline void TimeKvaCommits(benchmark::State& state, kva::test::TreeClient& admin, double table, uint32_t rows) {
    using namespace kva::test;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> bases;
        for (uint32_t i = 0; i < rows; i += kIdBlock)
            bases.push_back(As<double>(ItemsOf(admin.Call(118, 0).data).at(0).second));
        const std::string body = CommitBody(table, bases, rows);
        state.ResumeTiming();
        const Outcome o = admin.Call(32, kCommitDatabase, body, {}, 0xFFFFFFFF);
        if (o.kind != Outcome::Data) {
            state.SkipWithError(("commit refused: " + o.error).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace kivbench
