// State slices of a source tree: stored in the source and its dependants, restored once with the
// library busy counter raised, nothing on a second restore, and a dependant that had no
// consistent position marked not restorable.
#include "kivnet/datasources/cursors/StateSlice.h"

#include <gtest/gtest.h>

#include "CursorTestSources.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivtest {
namespace {

class StateSliceTest : public CursorWorld {
protected:
    // Rows in data are keyed by the master's current row id, 0 for a source without a master, and
    // SetCurrentRow counts from zero. Index 2 of top is therefore row 30, which gives detail the
    // rows {7, 8}, and index 1 of those is row 8. The position of top has to be set before detail
    // is loaded.
    void SetUp() override {
        CursorWorld::SetUp();
        top = &Source(5, 7);
        top->data[0] = {10, 20, 30};
        detail = &Source(6, 8, top);
        detail->data[10] = {1, 2};
        detail->data[30] = {7, 8};
        Load(*top);
        top->rows->SetCurrentRow(2, nullptr);
        Load(*detail);
        detail->rows->SetCurrentRow(1, nullptr);
        ASSERT_EQ(detail->rows->CurrentRowId(), 8);
    }
    // The caller holds the reference it gets and gives it back with Release.
    kiv::IDbRowsetState* Take() {
        kiv::IDbRowsetState* slice = nullptr;
        top->rows->GetStateSlice(&slice);
        return slice;
    }
    // Leaves the stored position for row 10, whose dependent rows are {1, 2}. The dependant has to
    // load for the new master row before its rows can be compared.
    void Move() {
        top->rows->SetCurrentRow(0, nullptr);
        detail->EnsureLoaded();
        ASSERT_EQ(Ids(*detail->rows), (std::vector<double>{1, 2}));
    }

    CursorSource* top = nullptr;
    CursorSource* detail = nullptr;
};

TEST_F(StateSliceTest, StoreMoveRestorePutsTheTreesRowsBackOnce) {
    kiv::IDbRowsetState* slice = Take();
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(top->rows->HasStateSlice());
    EXPECT_NE(detail->AttachedSlice(), nullptr) << "the dependants belong to the slice";
    Move();

    int32_t busyInRestore = -1;
    bool windowAllowed = true;
    // Both values are read while detail waits, since they are back to normal once Restore has
    // returned. They start at -1 and true, so a restore that does not get to the wait fails the
    // checks below.
    detail->onWait = [&] {
        busyInRestore = kivnet::LibraryBusyCount();
        windowAllowed = kivnet::WaitWindowAllowed();
    };
    EXPECT_EQ(slice->Restore(), 0) << "lowered again";
    EXPECT_EQ(top->rows->CurrentRowId(), 30);
    EXPECT_EQ(Ids(*detail->rows), (std::vector<double>{7, 8}));
    EXPECT_EQ(detail->rows->CurrentRowId(), 8);
    EXPECT_EQ(busyInRestore, 1) << "the dependant waited for its cursor inside the restore";
    EXPECT_FALSE(windowAllowed);
    EXPECT_TRUE(kivnet::WaitWindowAllowed());
    EXPECT_FALSE(top->rows->HasStateSlice());
    EXPECT_EQ(detail->AttachedSlice(), nullptr);

    Move();
    // Reset after Move, not before it, because the load in Move may run onWait too.
    busyInRestore = -1;
    EXPECT_EQ(slice->Restore(), 0);
    EXPECT_EQ(top->rows->CurrentRowId(), 10) << "a detached slice restores nothing";
    EXPECT_EQ(busyInRestore, -1);
    slice->Release();
}

TEST_F(StateSliceTest, ADependantWithoutAConsistentPositionIsNotRestorable) {
    // The state is set on detail alone, so the mark has to land there and leave top restorable.
    detail->rows->SetState(1);
    kiv::IDbRowsetState* slice = Take();
    ASSERT_NE(slice, nullptr);
    EXPECT_FALSE(top->NotRestorable());
    EXPECT_TRUE(detail->NotRestorable());
    slice->Release();
    EXPECT_FALSE(top->rows->HasStateSlice());
    EXPECT_EQ(detail->AttachedSlice(), nullptr) << "the last release detaches the whole tree";
}

TEST_F(StateSliceTest, ASecondSliceWaitsUntilTheFirstIsGone) {
    kiv::IDbRowsetState* first = Take();
    kiv::IDbRowsetState* second = Take();
    EXPECT_EQ(top->AttachedSlice(), first);
    Move();
    // Move left top on row 10; had this restore taken effect, top would be back on row 30.
    EXPECT_EQ(second->Restore(), 0);
    EXPECT_EQ(top->rows->CurrentRowId(), 10) << "the source holds the first slice";
    second->Release();
    EXPECT_EQ(top->AttachedSlice(), first);
    first->Release();
    EXPECT_EQ(top->AttachedSlice(), nullptr);
}

}  // namespace
}  // namespace kivtest
