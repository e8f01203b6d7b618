// The cursor handle of a rowset: made only while the source has a current cursor, holding the
// cursor's lock count and the rowset while it lives, reading ids by index and changing the cursor
// with the source's notifications.
#include "kivnet/rowsets/rowset/DbCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RowsetTestSource.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

class DbCursorTest : public RowsetFixture {
protected:
    // The caller owns the handle's one reference and must release it; until then the cursor stays
    // locked.
    kiv::IDbCursor* HandleOf(RowsetSource& source) {
        kiv::IDbCursor* handle = nullptr;
        source.rows->GetCursor(&handle, nullptr);
        return handle;
    }
};

TEST_F(DbCursorTest, ASourceWithoutACurrentCursorGivesNone) {
    RowsetSource& source = Source(5);
    // A non-null start value proves that GetCursor writes null itself rather than leaving the
    // pointer alone.
    kiv::IDbCursor* handle = reinterpret_cast<kiv::IDbCursor*>(0x1);
    source.rows->GetCursor(&handle, nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(source.waits.size(), 1u) << "the cursor is waited for first";
}

TEST_F(DbCursorTest, TheHandleLocksTheCursorAndHoldsTheRowset) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({10, 20, 30});
    source.rows->AssignCursor(cursor, true);
    // Counted after the cursor is bound, so the difference seen below comes from the handle alone.
    const uint32_t before = datamodel->RefCount();
    kiv::IDbCursor* handle = HandleOf(source);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(cursor.lock_count, 1);
    EXPECT_EQ(datamodel->RefCount(), before + 1);
    void* out = &cursor;
    EXPECT_EQ(handle->QueryInterface(kiv::IDbRowsetSorting::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    kiv::IError* error = reinterpret_cast<kiv::IError*>(0x1);
    EXPECT_EQ(handle->GetCount(&error), 3);
    EXPECT_EQ(error, nullptr) << "cleared first";
    double id = -1;
    EXPECT_TRUE(handle->GetRowID(2, id, nullptr));
    EXPECT_EQ(id, 30);
    // Reset so that a failed read can be told from one that wrote something. Index 3 is one past
    // the last of three rows, and -1 lies before the first.
    id = -1;
    for (const int32_t index : {3, -1}) {
        EXPECT_FALSE(handle->GetRowID(index, id, nullptr)) << index;
        EXPECT_EQ(id, -1) << "not written";
    }
    // This is the last reference: its release unlocks the cursor and gives up the hold on the
    // datamodel, both checked below.
    EXPECT_EQ(handle->Release(), 0u);
    EXPECT_EQ(cursor.lock_count, 0);
    EXPECT_EQ(datamodel->RefCount(), before);
}

TEST_F(DbCursorTest, ChangesOfTheCursorAreNotifiedToTheSource) {
    RowsetSource& source = Source(5);
    CachedCursor& cursor = Cursor({10, 20, 30});
    source.rows->AssignCursor(cursor, true);
    kiv::IDbCursor* handle = HandleOf(source);
    ASSERT_NE(handle, nullptr);
    // Notifications sent while binding are dropped, so the comparison sees just those of the
    // removal.
    source.notified.clear();
    // The argument is an index, not an id: index 1 of {10, 20, 30} takes out 20. The source hears
    // 8 and then 9, in that order.
    handle->RemoveRow(1, nullptr);
    EXPECT_EQ(CursorIds(cursor), (std::vector<double>{10, 30}));
    EXPECT_EQ(source.notified, (std::vector<int32_t>{8, 9}));

    // Without a rows cache no row can be found for the source.
    source.notified.clear();
    kiv::IError* error = nullptr;
    // The call fails before the source is told anything, so neither notification arrives. The
    // error object belongs to the caller, who releases it.
    handle->AddRow(40, nullptr, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Невозможно добавить запись в выборку");
    EXPECT_STREQ(error->GetDetailing(), "Отсутствует запись в кеше");
    error->Release();
    EXPECT_TRUE(source.notified.empty());

    // Clearing sends the same pair as a removal and leaves the emptied cursor COMPLETE, not
    // waiting for a load.
    handle->Clear(nullptr);
    EXPECT_TRUE(CursorIds(cursor).empty());
    EXPECT_EQ(cursor.state, CachedCursor::COMPLETE);
    EXPECT_EQ(source.notified, (std::vector<int32_t>{8, 9}));
    handle->Release();
}

}  // namespace
}  // namespace kivtest
