// Row shells: the pool and its count, the warning lines, reuse, each shell's own data source, and
// shells made and released on several threads.
#include "kivnet/rowsets/rows/RowShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "../../adt/LogCapture.h"
#include "../RowTestSupport.h"
#include "kivnet/adt/hooks/LogHook.h"

namespace kivnet {
namespace {

using kivtest::FieldSpec;
using kivtest::TableSpec;

// The fixture shares one row of id 10, with a single column, between all shells made by Take. The
// source double counts the references that shells hold on it, so a test can see when they let go.
class RowShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        metadata = kivtest::MakeMetadata(TableSpec{.fields = {FieldSpec{.id = 1, .type = 1}}});
        row = RowRef::Adopt(kivtest::MakeRow(*metadata, 10));
    }
    void TearDown() override {
        // The row is dropped before the metadata it was made from.
        row = RowRef();
        metadata->Release();
    }
    // A shell with the reference the caller hands out.
    kiv::IDbRow* Take(RowDataSource* source) {
        RowShell* shell = RowShell::Make(source, row.Get());
        // Make leaves the first reference to its caller, so one Release per Take sends the shell
        // back to the pool.
        shell->AddRef();
        return shell;
    }
    static size_t Warnings(const kivtest::LogCapture& log) {
        size_t n = 0;
        for (const kivtest::LoggedLine& l : log.Lines())
            if (l.level == adt::kLogWarn && l.text == "Too many RowShell-s >=2048") ++n;
        return n;
    }

    kivtest::SourceDouble source;
    RowsetMetadata* metadata = nullptr;
    RowRef row;
};

TEST_F(RowShellTest, TheCountWarnsAtTwoThousandFortyEightAndEveryTwoHundredFiftySixthAbove) {
    // Every shell stays held, because a released one would be reused without raising the count and
    // the loops below would never reach their marks.
    std::vector<kiv::IDbRow*> held;
    while (RowShell::CreatedCount() < RowShell::kWarnAt - 1) held.push_back(Take(&source));
    // The count lasts across tests in the process, so the first warning can be seen here only if
    // fewer than 2048 shells exist so far.
    ASSERT_EQ(RowShell::CreatedCount(), RowShell::kWarnAt - 1) << "another suite made more shells first";
    kivtest::LogCapture log;
    held.push_back(Take(&source));
    EXPECT_EQ(RowShell::CreatedCount(), 2048);
    EXPECT_EQ(Warnings(log), 1u);
    while (RowShell::CreatedCount() < 2303) held.push_back(Take(&source));
    // The 2303rd shell is still silent; the next one, 2048 + 256 = 2304, writes the second line.
    EXPECT_EQ(Warnings(log), 1u);
    held.push_back(Take(&source));
    EXPECT_EQ(RowShell::CreatedCount(), 2304);
    EXPECT_EQ(Warnings(log), 2u);
    EXPECT_EQ(source.refs, held.size());
    for (kiv::IDbRow* shell : held) shell->Release();
    EXPECT_EQ(source.refs, 0u);
    EXPECT_EQ(RowShell::CreatedCount(), 2304);  // never lowered
}

TEST_F(RowShellTest, AReleasedShellIsReusedWithoutRaisingTheCount) {
    kiv::IDbRow* first = Take(&source);
    first->Release();
    const int32_t created = RowShell::CreatedCount();
    kiv::IDbRow* second = Take(&source);
    // Expecting the same pointer means that the shell released last is handed out first, however
    // many others are waiting in the pool.
    EXPECT_EQ(second, first);
    EXPECT_EQ(RowShell::CreatedCount(), created);
    second->Release();
    // Without a row there is no shell.
    EXPECT_EQ(RowShell::Make(&source, nullptr), nullptr);
}

TEST_F(RowShellTest, EachShellPointsTheSharedRowAtItsOwnSource) {
    kivtest::SourceDouble other;
    // The two sources differ in their transaction, so the same write to the same row fails through
    // one shell and succeeds through the other.
    other.inTransaction = false;
    kiv::IDbRow* mine = Take(&source);
    kiv::IDbRow* theirs = Take(&other);
    EXPECT_FALSE(theirs->SetInt(0, 5));
    EXPECT_TRUE(mine->SetInt(0, 5));
    EXPECT_EQ(source.refreshes.size(), 1u);
    EXPECT_TRUE(other.refreshes.empty());
    other.inTransaction = true;
    EXPECT_TRUE(theirs->SetInt(0, 6));
    EXPECT_EQ(other.refreshes.size(), 1u);
    EXPECT_EQ(source.refreshes.size(), 1u);
    int32_t v = 0;
    bool isNull = true;
    EXPECT_TRUE(mine->GetInt(0, v, isNull));
    EXPECT_EQ(v, 6);  // one row behind both
    // Both yield the row, and nothing but it.
    EXPECT_EQ(Row::FromInterface(mine), row.Get());
    EXPECT_EQ(Row::FromInterface(theirs), row.Get());
    void* out = nullptr;
    EXPECT_EQ(mine->QueryInterface(kiv::IUnknown::IID, &out), kiv::E_NOINTERFACE);
    mine->Release();
    theirs->Release();
}

TEST_F(RowShellTest, ShellsMadeAndReleasedOnEightThreadsAreNeverShared) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    // A shell held by two threads at once would show a foreign source, row or id. Mismatches are
    // counted here and judged after the join.
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Source and row belong to the thread, while the metadata and the pool are common to
            // all eight.
            kivtest::SourceDouble own;
            RowRef mine = RowRef::Adopt(kivtest::MakeRow(*metadata, 20));
            for (int i = 0; i < kRounds; ++i) {
                RowShell* shell = RowShell::Make(&own, mine.Get());
                shell->AddRef();
                if (shell->Source() != &own || shell->GetRowObject() != mine.Get()) shared.fetch_add(1);
                double id = 0;
                shell->GetID(id);
                if (id != 20) shared.fetch_add(1);
                shell->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared.load(), 0);
}

}  // namespace
}  // namespace kivnet
