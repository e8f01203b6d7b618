/*
 * Drives a TUndoBuffer through inserts, undos, redos and clears and compares the exact order in
 * which its actions are called and freed. Recording actions append to an event log, which the
 * tests empty between steps so that an expectation covers just the latest calls. Neighbouring
 * actions with one transaction number move together, while CurrentAction marks the border between
 * what can be undone and what can be redone. A derived buffer shows how the context hook can use
 * up a call before any action runs.
 */
#include "rtl/tools/undo/UndoSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using Events = std::vector<std::string>;

// The destructor logs too, so the tests can tell when the buffer frees an action. The log is
// borrowed and must outlive the action.
class TRecordedAction : public TUndoAction {
public:
    TRecordedAction(Events* events, std::string name) : events_(events), name_(std::move(name)) {}
    ~TRecordedAction() override { events_->push_back("free " + name_); }
    void Undo() override { events_->push_back("undo " + name_); }
    void Redo() override { events_->push_back("redo " + name_); }
    void Cleanup() override { events_->push_back("cleanup " + name_); }

private:
    Events* events_;
    std::string name_;
};

class UndoBufferTest : public ::testing::Test {
protected:
    void Insert(const std::string& name) { buffer.InsertAction(std::make_unique<TRecordedAction>(&events, name)); }
    Events Take() { return std::exchange(events, {}); }

    // Declared before the buffer and so destroyed after it: actions freed by the buffer's
    // destructor still write to this log.
    Events events;
    TUndoBuffer buffer;
};

TEST_F(UndoBufferTest, FreshBufferHasNothingToUndo) {
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    // The root stands for the empty history: while it is current, there is nothing to undo.
    EXPECT_EQ(buffer.CurrentAction, buffer.RootAction());
    EXPECT_EQ(buffer.RootAction()->TransactionNo, 0);
    buffer.Undo();
    buffer.Redo();
    EXPECT_EQ(buffer.CurrentAction, buffer.RootAction());
    EXPECT_FALSE(buffer.Modified);
    EXPECT_FALSE(buffer.TransactionStarted());
}

TEST_F(UndoBufferTest, ATransactionIsUndoneAndRedoneAsOne) {
    Insert("before");
    buffer.BeginTransaction();
    Insert("a");
    Insert("b");
    Insert("c");
    buffer.EndTransaction();
    EXPECT_TRUE(buffer.Modified);

    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo c", "undo b", "undo a"}));
    EXPECT_TRUE(buffer.CanUndo());
    EXPECT_TRUE(buffer.CanRedo());
    buffer.Redo();
    EXPECT_EQ(Take(), (Events{"redo a", "redo b", "redo c"}));
    EXPECT_FALSE(buffer.CanRedo());

    buffer.Undo();
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo c", "undo b", "undo a", "undo before"}));
    EXPECT_FALSE(buffer.CanUndo());
    buffer.Undo();  // on the root: nothing
    EXPECT_TRUE(events.empty());
}

TEST_F(UndoBufferTest, ChangesOutsideATransactionAreUndoneAlone) {
    Insert("x");
    Insert("y");
    TUndoAction* y = buffer.CurrentAction;
    EXPECT_NE(y->TransactionNo, y->PrevItem->TransactionNo);
    EXPECT_NE(y->TransactionNo, 0);
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo y"}));
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo x"}));
}

TEST_F(UndoBufferTest, TransactionsDoNotNest) {
    buffer.BeginTransaction();
    int32_t number = buffer.TransactionNo;
    Insert("a");
    buffer.BeginTransaction();  // nothing: the open one continues
    EXPECT_EQ(buffer.TransactionNo, number);
    Insert("b");
    buffer.EndTransaction();  // the first end closes it
    EXPECT_FALSE(buffer.TransactionStarted());
    // The first end has already closed the transaction, so c gets a number of its own and the end
    // after it has nothing to close.
    Insert("c");
    buffer.EndTransaction();

    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo c"}));
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo b", "undo a"}));
}

TEST_F(UndoBufferTest, TransactionNumbersAreUniqueAcrossBuffers) {
    TUndoBuffer other;
    buffer.BeginTransaction();
    other.BeginTransaction();
    EXPECT_NE(buffer.TransactionNo, other.TransactionNo);
    EXPECT_NE(buffer.TransactionNo, 0);
}

TEST_F(UndoBufferTest, InsertingAfterUndoDropsTheRedoActions) {
    Insert("a");
    Insert("b");
    Insert("c");
    buffer.Undo();
    buffer.Undo();
    Take();
    // After two undos a is current, and b and c wait for a redo. Inserting d replaces that branch,
    // so both are freed at once.
    Insert("d");
    EXPECT_EQ(Take(), (Events{"free b", "free c"}));  // front to back
    EXPECT_FALSE(buffer.CanRedo());
    buffer.Undo();
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo d", "undo a"}));
}

TEST_F(UndoBufferTest, ModifiedIsSetByInsertAndUndoNotByRedo) {
    Insert("a");
    buffer.Modified = false;
    buffer.Undo();
    EXPECT_TRUE(buffer.Modified);
    buffer.Modified = false;
    buffer.Redo();
    EXPECT_FALSE(buffer.Modified);
}

TEST_F(UndoBufferTest, SkipNextActionDropsOneInsert) {
    Insert("a");
    // The flag sits on the current action and is spent by the next insert: the new action is freed
    // at once, Modified stays as it was, and the insert after that works normally.
    buffer.CurrentAction->skipNextAction = true;
    buffer.Modified = false;
    Insert("skipped");
    EXPECT_EQ(Take(), (Events{"free skipped"}));
    EXPECT_FALSE(buffer.Modified);
    EXPECT_FALSE(buffer.CurrentAction->skipNextAction);
    Insert("b");
    buffer.Undo();
    EXPECT_EQ(Take(), (Events{"undo b"}));
}

TEST_F(UndoBufferTest, ClearCleansUpAndStartsAgain) {
    Insert("a");
    Insert("b");
    Insert("c");
    buffer.Undo();  // c becomes a redo action
    buffer.BeginTransaction();
    int32_t open = buffer.TransactionNo;
    Take();
    // c gets no cleanup because it was already undone. The open transaction outlives the call and
    // keeps its number.
    buffer.Clear();
    // Cleanup of the done actions newest first, then every action freed from the last back.
    EXPECT_EQ(Take(), (Events{"cleanup b", "cleanup a", "free c", "free b", "free a"}));
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_TRUE(buffer.Modified);
    EXPECT_EQ(buffer.TransactionNo, open);
    Insert("d");
    EXPECT_TRUE(buffer.CanUndo());
}

TEST(TUndoBuffer, DestructionWithReferencesRaisesBeforeFreeingActions) {
    Events events;
    auto* buffer = new TUndoBuffer;
    buffer->InsertAction(std::make_unique<TRecordedAction>(&events, "a"));
    ComPtr<IUnknown> reference(buffer);
    // The raise must come before anything is freed: the log stays empty and the buffer usable, so
    // a second Free succeeds once the reference is gone.
    EXPECT_THROW(buffer->Free(), AssertNoRefsException);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(buffer->CanUndo());
    reference.Reset();
    buffer->Free();
    EXPECT_EQ(events, (Events{"cleanup a", "free a"}));
}

// A derived buffer that first brings an action's context to the front.
class TContextBuffer : public TUndoBuffer {
public:
    // True means that the context was switched, which ends the Undo or Redo call; the caller has
    // to repeat it to reach the action. False lets the call go on.
    bool ActivateContext(TUndoAction* action) override {
        if (action->context == active) return false;
        active = action->context;
        return true;
    }
    const void* active = nullptr;
};

TEST(TUndoBuffer, ActivatingAContextStopsUndoAndRedo) {
    Events events;
    TContextBuffer buffer;
    int page = 0;
    auto action = std::make_unique<TRecordedAction>(&events, "a");
    action->context = &page;
    buffer.InsertAction(std::move(action));

    buffer.Undo();  // brings the page to the front only
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(buffer.CanUndo());
    buffer.Undo();
    EXPECT_EQ(events, (Events{"undo a"}));
    buffer.active = nullptr;
    buffer.Redo();
    EXPECT_EQ(events.size(), 1u);
    buffer.Redo();
    EXPECT_EQ(events.back(), "redo a");
}

TEST(TUndoBuffer, BaseHasNoComponentCounts) {
    TUndoBuffer buffer;
    QObject component;
    EXPECT_EQ(buffer.GetComponentRefCount(&component), -1);
}

}  // namespace
}  // namespace kiv
