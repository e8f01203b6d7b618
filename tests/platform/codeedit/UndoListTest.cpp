/*
 * Drives the undo list through single changes, nested blocks and merged typing, and checks the
 * numbers that bind items into steps. PeekItem shows the newest item and leaves it in place, while
 * PopStep takes off the newest item together with those that share its number.
 */
#include "platform/codeedit/UndoList.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(UndoList, ItemsOutsideABlockTakeNumbersOfTheirOwn) {
    TSynEditUndoList list;
    // An empty list gives null, so a caller has to check before reading the item.
    EXPECT_EQ(list.PeekItem(), nullptr);
    list.AddChange(crInsert, {1, 1}, {2, 1}, "a");
    list.AddChange(crDelete, {1, 1}, {2, 1}, "a");
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.PeekItem()->ChangeReason, crDelete);
    EXPECT_EQ(list.PeekItem()->ChangeNumber, 2);
    EXPECT_EQ(list.PopStep().size(), 1u);
    EXPECT_EQ(list.PeekItem()->ChangeNumber, 1);
}

// Ending the inner block leaves the outer one open, so the paste after it still joins the step.
// The five items therefore make three steps of one, three and one: the first pop takes `e`, the
// second the whole block, and the first `a` remains.
TEST(UndoList, NestedBlocksShareOneNumberAndPopAsOneStep) {
    TSynEditUndoList list;
    list.AddChange(crInsert, {1, 1}, {2, 1}, "a");
    list.BeginBlock();
    list.AddChange(crDelete, {1, 1}, {2, 1}, "a");
    list.BeginBlock();
    list.AddChange(crInsert, {1, 1}, {3, 1}, "bc", smColumn);
    list.EndBlock();
    EXPECT_TRUE(list.InBlock());
    list.AddChange(crPaste, {3, 1}, {4, 1}, "d");
    list.EndBlock();
    EXPECT_FALSE(list.InBlock());
    list.AddChange(crInsert, {4, 1}, {5, 1}, "e");
    EXPECT_EQ(list.PopStep().size(), 1u);
    const auto step = list.PopStep();
    ASSERT_EQ(step.size(), 3u);
    EXPECT_EQ(step[0].ChangeReason, crPaste);  // newest first
    EXPECT_EQ(step[1].ChangeSelMode, smColumn);
    EXPECT_EQ(step[0].ChangeNumber, step[2].ChangeNumber);
    EXPECT_EQ(list.ItemCount(), 1);
}

// A false result means that nothing was merged, but the text is still added as an item of its own.
// The typing of `a` and `b` becomes one item from column 1 to 3, and `c`, `d` and `e` stand alone,
// which makes four items. Three pops bring `ab` back to the top.
TEST(UndoList, TypingMergesOnlyWhenItGoesOnWhereTheLastTypingEnded) {
    TSynEditUndoList list;
    EXPECT_FALSE(list.MergeTyping({1, 1}, {2, 1}, "a"));
    EXPECT_TRUE(list.MergeTyping({2, 1}, {3, 1}, "b"));
    EXPECT_FALSE(list.MergeTyping({5, 1}, {6, 1}, "c"));  // elsewhere
    list.AddChange(crPaste, {6, 1}, {7, 1}, "d");
    EXPECT_FALSE(list.MergeTyping({7, 1}, {8, 1}, "e"));  // after another kind of change
    ASSERT_EQ(list.ItemCount(), 4);
    list.PopStep();
    list.PopStep();
    list.PopStep();
    EXPECT_EQ(list.PeekItem()->ChangeString, "ab");
    EXPECT_EQ(list.PeekItem()->ChangeEndPos, (TBufferCoord{3, 1}));
}

// With one counter the numbers run on across both lists, 1 in undo and 2 in redo, so they tell the
// order of changes between them. The lists use the counter through a pointer, so it has to outlive
// them.
TEST(UndoList, TwoListsShareTheEditorsCounter) {
    int counter = 0;
    TSynEditUndoList undo, redo;
    undo.SetCounter(&counter);
    redo.SetCounter(&counter);
    undo.AddChange(crInsert, {1, 1}, {2, 1}, "a");
    redo.AddChange(crInsert, {1, 1}, {2, 1}, "a");
    EXPECT_EQ(undo.PeekItem()->ChangeNumber, 1);
    EXPECT_EQ(redo.PeekItem()->ChangeNumber, 2);
    EXPECT_EQ(counter, 2);
}

}  // namespace
}  // namespace kiv
