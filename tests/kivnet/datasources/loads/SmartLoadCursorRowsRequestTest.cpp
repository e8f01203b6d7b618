// The reload that leaves a cursor readable: ids collected and applied at the end, a cursor
// modified meanwhile kept as it is, and a failed or abandoned reload that loses nothing.
#include "kivnet/datasources/loads/SmartLoadCursorRowsRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../RequestTestSupport.h"
#include "../CursorRowsTestSupport.h"
#include "kivnet/datasources/datamodel/Datamodel.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::CursorRowsRequest;
using kivnet::SmartLoadCursorRowsRequest;

// Starts each test with a cursor of rows 1, 2 and 3 in its default mode. The ids fed later begin
// at 7, so a row list shows at a glance whether it is the old one or the reloaded one.
class SmartReloadTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        datamodel = new kivnet::Datamodel(1, nullptr, "test", nullptr, 0, nullptr, nullptr);
        cursor = new CachedCursor(1, nullptr, 0, 0);
        for (double id : {1.0, 2.0, 3.0}) cursor->AddRow(id);
    }
    // The requests are locals of the test bodies, so they are gone before the cursor is deleted
    // here. A reload dropped halfway still changes its cursor, which therefore has to outlive it.
    void TearDown() override {
        delete cursor;
        datamodel->Release();
        RequestTest::TearDown();
    }
    // Constructing the request is enough to claim the cursor: its state becomes LOADING and its
    // cursor_user the request, before a byte of the reply is fed.
    Held<SmartLoadCursorRowsRequest> Reload() {
        Held<SmartLoadCursorRowsRequest> r(
            new SmartLoadCursorRowsRequest(CursorRowsRequest::Header{datamodel, -1, cursor, false, 77}));
        r->SetReceiver(&cache, nullptr);
        return r;
    }
    static void Feed(kivnet::Request& r, const std::string& chunk) {
        r.ProcessChunck(chunk.data(), static_cast<uint32_t>(chunk.size()));
    }
    // One reply with ids in two forms: 7 and 9 come as bare tag 1 items, 8 comes with its record
    // inside a group. The ids have to end up in one list in reply order.
    const std::string reply = LayoutElement() + TagBytes(1, D(7)) + Group(8, Record(8, "h")) + TagBytes(1, D(9));

    kivnet::Datamodel* datamodel = nullptr;
    CachedCursor* cursor = nullptr;
    FakeRowsCache cache;
};

TEST_F(SmartReloadTest, TheCursorStaysReadableAndTakesTheIdsAtTheEnd) {
    // The reply names row 9 too, but the cache knows it as deleted, so 7, 8, 9 is collected as 7,
    // 8.
    cache.deleted = {9};
    auto r = Reload();
    EXPECT_EQ(cursor->state, CachedCursor::LOADING);
    EXPECT_EQ(cursor->cursor_user, r.get());
    Feed(*r, reply);
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r->CollectedIds(), (std::vector<double>{7, 8}));
    // The record of row 8 reaches the cache while the reply is being read; just the cursor's row
    // list waits for EndOfResult.
    EXPECT_EQ(cache.records.count(8), 1u);
    r->EndOfResult(false);
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{7, 8}));
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
    EXPECT_EQ(cursor->cursor_user, nullptr);
    EXPECT_FALSE(cursor->has_error);
}

TEST_F(SmartReloadTest, ACursorModifiedDuringTheReloadKeepsItsRows) {
    auto r = Reload();
    Feed(*r, TagBytes(1, D(7)));
    // The user appends a row while the reply is being read (a plain cursor takes it at once).
    cursor->AddRow(4);
    cursor->SetModified(1, 0);
    Feed(*r, TagBytes(1, D(8)));
    EXPECT_TRUE(r->ModifiedSeen());
    r->EndOfResult(false);
    // The reload ends normally, yet ids 7 and 8 are dropped, because applying them would lose row
    // 4. The cursor still returns to COMPLETE.
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
}

TEST_F(SmartReloadTest, AFailedOrAbandonedReloadLosesNothing) {
    // Both passes use the same cursor, so each depends on the one before having left rows 1, 2, 3
    // and no claim on the cursor.
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        cursor->mode = mode;
        {
            auto r = Reload();
            Feed(*r, TagBytes(1, D(7)));
            std::string what;
            try {
                Feed(*r, TagBytes(27, std::string(12, '\0')));
            } catch (const adt::TaggedReaderException& e) {
                what = e.what();
            }
            // rfind with position 0 can match only at the start, so this tests the prefix and
            // leaves the rest of the message open.
            EXPECT_EQ(what.rfind("Invalid tag size(", 0), 0u) << what;
            // The exception leaves ProcessChunck, so the caller reports it to the request; that
            // call stores the text in the cursor and ends its loading.
            r->SetError(what.c_str(), nullptr, nullptr);
            EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3}));
            EXPECT_TRUE(cursor->has_error);
            EXPECT_EQ(cursor->error_text.c_str(), what);
            EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
        }
        cursor->has_error = false;
        {
            // Neither EndOfResult nor SetError is called: leaving the block drops the request, and
            // that alone must free the cursor and its locks.
            auto r = Reload();
            Feed(*r, TagBytes(1, D(7)));
        }
        EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
        EXPECT_EQ(cursor->cursor_user, nullptr);
        EXPECT_EQ(cursor->lock_count, 0);
    }
}

TEST_F(SmartReloadTest, APrivateCursorShowsItsRowsUntilTheIdsReplaceThem) {
    cursor->mode = 1;
    auto r = Reload();
    Feed(*r, reply);
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3}));
    r->EndOfResult(false);
    // Row 9 is kept here because this test marks nothing as deleted in the cache.
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
}

TEST_F(SmartReloadTest, UnsortedMarksTheTargetAndDetachingLetsItGo) {
    auto r = Reload();
    Feed(*r, TagBytes(44, "\x01"));
    EXPECT_TRUE(cursor->server_unsorted);
    CachedCursor other(1, nullptr, 0, 0);
    // A cursor that is not the request's target is refused, and the real target stays attached for
    // the next call.
    EXPECT_FALSE(r->DetachCursor(&other));
    EXPECT_TRUE(r->DetachCursor(cursor));
    EXPECT_EQ(cursor->cursor_user, nullptr);
    // Without a target the reply is no longer read.
    Feed(*r, TagBytes(1, D(7)));
    EXPECT_TRUE(r->CollectedIds().empty());
    r->EndOfResult(false);
    EXPECT_EQ(RowsOf(*cursor), (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace kivtest
