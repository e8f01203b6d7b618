// History entries in memory: the setters' marks, the lookups of a document's history, the
// current-arrival marks and the request that fetches a formatted comment.
#include "modules/agreement/model/ag_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/intf/kernel/core_intf.h"

namespace agreement {
namespace {

// Checks how history entries record their own changes and how a document's history looks them up.
// The fixture builds entries through `Add`, which hands ownership to the history and gives the
// test a plain pointer to inspect afterwards. Entries start with the modified mark cleared, so a
// mark seen later comes from the step under test. The remaining tests need no shared history: one
// provokes a failure for want of a service, the other compares a request byte by byte.
class HistoryEntries : public ::testing::Test {
protected:
    // Declared before the nodes and the history, which are given its address: members are built in
    // this order and destroyed in reverse, so the settings outlive them.
    TAgreementSettings settings{nullptr, nullptr};
    TRouteNode start{nullptr, &settings, 1, 1, 1};
    TRouteNode lawyer{nullptr, &settings, 2, 2, 2};
    TDocumentHistory history{&settings, nullptr};

    TDocumentHistoryEntry* Add(int32_t iteration, TRouteNode* node, double date, TDocumentOperation operation) {
        auto entry = std::make_unique<TDocumentHistoryEntry>(&settings, nullptr);
        entry->SetIteration(iteration);
        entry->SetRouteNode(node);
        entry->SetActionDate(date);
        entry->SetOperation(operation);
        // The setters above mark the entry as modified, so the mark is cleared last.
        entry->SetIsModified(false);
        // The pointer has to be taken before the move, which leaves `entry` null.
        TDocumentHistoryEntry* made = entry.get();
        history.Add(std::move(entry));
        return made;
    }
};

TEST_F(HistoryEntries, SettersMarkOnlyADifferentValue) {
    TDocumentHistoryEntry entry(&settings, nullptr);
    EXPECT_EQ(entry.Operation(), doUnknown);
    EXPECT_FALSE(entry.IsModified());
    // The steps share one entry and run in order, so each "same" step relies on the value left by
    // the defaults or by an earlier step. "same restart" passes true because "new restart" has
    // just set it.
    const struct {
        const char* step;
        std::function<void()> set;
        bool marks;
    } steps[] = {
        {"same id", [&] { entry.SetID(0); }, false},
        {"new id", [&] { entry.SetID(7); }, true},
        {"same contragent", [&] { entry.SetContragent(0); }, false},
        {"new contragent", [&] { entry.SetContragent(2); }, true},
        {"same operation", [&] { entry.SetOperation(doUnknown); }, false},
        {"new operation", [&] { entry.SetOperation(doSent); }, true},
        {"same skip", [&] { entry.SetSkipPoint(false); }, false},
        {"new skip", [&] { entry.SetSkipPoint(true); }, true},
        {"new restart", [&] { entry.SetRestart(true); }, true},
        {"same restart", [&] { entry.SetRestart(true); }, false},
        {"new arrival mark", [&] { entry.SetIsLastActionDate(true); }, true},
        {"same node", [&] { entry.SetRouteNode(nullptr); }, false},
        {"new node", [&] { entry.SetRouteNode(&start); }, true},
    };
    for (const auto& s : steps) {
        // Without this reset a mark left by the previous step would pass for one made by the
        // current step.
        entry.SetIsModified(false);
        s.set();
        EXPECT_EQ(entry.IsModified(), s.marks) << s.step;
    }
}

TEST_F(HistoryEntries, FormattedCommentAndFilesMarkOnlyWhenTheyDiffer) {
    TSubjectHistoryEntry entry(&settings, nullptr);
    entry.SetCommentRaw({});
    EXPECT_FALSE(entry.IsModified());
    EXPECT_EQ(entry.CommentRawRowId(), 0);
    entry.SetCommentRaw({1, 2, 3});
    EXPECT_TRUE(entry.IsModified());
    // Different bytes also move the row id from 0 to -1, while the empty comment set above left it
    // at 0.
    EXPECT_EQ(entry.CommentRawRowId(), -1);
    EXPECT_EQ(entry.CommentRaw(), (std::vector<uint8_t>{1, 2, 3}));
    entry.SetIsModified(false);
    entry.SetCommentRaw({1, 2, 3});
    EXPECT_FALSE(entry.IsModified());

    const TCommentFilesArr files{{"акт.pdf", {1, 2}}, {"счёт.txt", {}}};
    entry.SetCommentFilesArr(files);
    EXPECT_TRUE(entry.IsModified());
    // A new file list sets two marks, the entry's general one and one for the files alone.
    EXPECT_TRUE(entry.CommentFilesArrModified());
    // The lists are compared by name, bytes, length and position: the same two files swapped still
    // count as a change.
    const struct {
        const char* name;
        TCommentFilesArr files;
        bool marks;
    } cases[] = {
        {"the same", files, false},
        {"other bytes", {{"акт.pdf", {1, 3}}, {"счёт.txt", {}}}, true},
        {"other name", {{"акт.doc", {1, 2}}, {"счёт.txt", {}}}, true},
        {"one fewer", {{"акт.pdf", {1, 2}}}, true},
        {"other order", {{"счёт.txt", {}}, {"акт.pdf", {1, 2}}}, true},
    };
    for (const auto& c : cases) {
        // The previous case may have replaced the list, so the baseline is put back first. That
        // call can set both marks itself, which is why they are cleared after it.
        entry.SetCommentFilesArr(files);
        entry.SetIsModified(false);
        entry.SetCommentFilesArrModified(false);
        entry.SetCommentFilesArr(c.files);
        EXPECT_EQ(entry.IsModified(), c.marks) << c.name;
        EXPECT_EQ(entry.CommentFilesArrModified(), c.marks) << c.name;
    }
}

TEST_F(HistoryEntries, DocumentHistoryFindsAndMakesEntriesOfThePointItself) {
    TDocumentHistoryEntry* first = Add(1, &start, 10, doReceived);
    Add(1, &start, 11, doSent)->SetIsDeleted(true);
    TDocumentHistoryEntry* second = Add(2, &lawyer, 12, doReceived);
    // The newer entry for this iteration and node is a deleted departure, and the lookup still
    // returns the arrival added before it.
    EXPECT_EQ(history.FindEntry(1, &start), first);
    EXPECT_EQ(history.FindEntry(2, &lawyer), second);
    // An entry of a lower iteration stops the scan from the newest.
    EXPECT_EQ(history.FindEntry(1, &lawyer), nullptr);
    // No entry matches iteration 2 at the start node, so one is made and appended. The count
    // becomes 4 because the deleted entry is still held, and the new one sits at index 3.
    TDocumentHistoryEntry* made = history.GetEntry(2, &start);
    EXPECT_EQ(history.Count(), 4);
    EXPECT_EQ(history.Item(3), made);
    EXPECT_EQ(made->Iteration(), 2);
    EXPECT_EQ(made->RouteNode(), &start);
    EXPECT_EQ(made->Contragent(), 0);
    // A repeated call finds the entry just made instead of adding a duplicate.
    EXPECT_EQ(history.GetEntry(2, &start), made);
}

TEST_F(HistoryEntries, CurrentArrivalIsTheNewestArrivalOfTheHighestIterationAtEachPoint) {
    struct Row {
        int32_t iteration;
        TRouteNode* node;
        double date;
        TDocumentOperation operation;
        // The mark the entry carries before the recomputation, followed by the one expected after
        // it.
        bool wasMarked;
        bool marked;
    };
    // Two iterations: the second arrival at the start point is current; the lawyer was left in
    // the second iteration at the same moment as it arrived (the departure wins the tie).
    const std::vector<Row> rows = {
        {1, &start, 10, doReceived, true, false}, {1, &start, 11, doSent, false, false},
        {1, &lawyer, 11, doReceived, true, false}, {1, &lawyer, 12, doSent, false, false},
        {2, &start, 13, doReceived, false, true},  {2, &lawyer, 14, doReceived, false, false},
        {2, &lawyer, 14, doSent, false, false},
    };
    std::vector<TDocumentHistoryEntry*> entries;
    for (const Row& r : rows) {
        entries.push_back(Add(r.iteration, r.node, r.date, r.operation));
        entries.back()->SetIsLastActionDate(r.wasMarked);
        // Seeding the mark may itself modify the entry, so this is cleared again.
        entries.back()->SetIsModified(false);
    }
    history.UpdateLastActionDates();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(entries[i]->IsLastActionDate(), rows[i].marked) << "row " << i;
        // Only entries whose mark flips become modified: rows 0 and 2 lose a stale mark, row 4
        // gains one, and the other four stay untouched.
        EXPECT_EQ(entries[i]->IsModified(), rows[i].marked != rows[i].wasMarked) << "row " << i;
    }
    // Recomputed again nothing changes.
    for (TDocumentHistoryEntry* e : entries) e->SetIsModified(false);
    history.UpdateLastActionDates();
    for (TDocumentHistoryEntry* e : entries) EXPECT_FALSE(e->IsModified());
}

TEST_F(HistoryEntries, DeletedEntriesTakePartInTheArrivalMarksAndAnEmptyHistoryCountsAsIterationOne) {
    TDocumentHistoryEntry* arrival = Add(1, &start, 10, doReceived);
    history.UpdateLastActionDates();
    EXPECT_TRUE(arrival->IsLastActionDate());
    // A deleted entry of a higher iteration raises the iteration the marks are computed for.
    Add(2, &lawyer, 11, doReceived)->SetIsDeleted(true);
    history.UpdateLastActionDates();
    // The highest iteration is taken over the whole history, not per node: the start node has no
    // entry in iteration 2, yet its arrival from iteration 1 loses the mark.
    EXPECT_FALSE(arrival->IsLastActionDate());
    EXPECT_TRUE(history.Item(1)->IsLastActionDate());
}

TEST(HistoryActor, WithoutTheTreeServiceTheActorsNodeFailsNamingIt) {
    const kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    TAgreementSettings settings{nullptr, kernel.Get()};
    TDocumentHistoryEntry entry(&settings, nullptr);
    entry.SetActor(40);
    kiv::TKivNodeDrawInfo info;
    try {
        entry.GetActorNodeInfo(info);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "drawn";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Компонент \"metabase\" не найден");
    }
}

TEST(FormattedCommentRequest, HasTheBlobValueLayout) {
    const TBlobValueRequest request = FormattedCommentRequest(19010, 345, 13);
    std::vector<uint8_t> golden;
    // Appends the value's bytes as they lie in memory, so the expected bytes follow the host's
    // byte order.
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        golden.insert(golden.end(), b, b + n);
    };
    // The description: code 33, the table as a float, four zero bytes; then the identity.
    const uint32_t code = 33, mode = 1;
    const double table = 19010, row = 345;
    const int32_t field = 13, zero = 0;
    put(&code, 4);
    put(&table, 8);
    put(&zero, 4);
    put(&mode, 4);
    put(&table, 8);
    put(&row, 8);
    put(&field, 4);
    // The header takes 4 + 8 + 4 = 16 bytes and the identity 4 + 8 + 8 + 4 = 24.
    ASSERT_EQ(golden.size(), 40u);
    std::vector<uint8_t> sent;
    auto take = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        sent.insert(sent.end(), b, b + n);
    };
    // The header is copied field by field, so any padding the compiler puts between its members
    // stays out of the comparison.
    take(&request.Header.RequestID, 4);
    take(&request.Header.NodeID, 8);
    take(&request.Header.SessionID, 4);
    sent.insert(sent.end(), request.Data.begin(), request.Data.end());
    EXPECT_EQ(sent, golden);
    // Little-endian on the wire: the code's first byte is 33 and the field id is last.
    EXPECT_EQ(sent[0], 33);
    // The identity starts right after the 16 header bytes with the mode; the table follows at 20,
    // the row at 28 and the field at 36.
    EXPECT_EQ(sent[16], 1);
    EXPECT_EQ(sent[36], 13);
}

}  // namespace
}  // namespace agreement
