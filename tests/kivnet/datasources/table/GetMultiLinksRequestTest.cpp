// The multiple links request by hand: the body it writes over its entries, and the reply it reads
// into the entries' cursors and the rows cache, element by element (a reply part may end between
// a master's row id and its record), with the errors a broken order raises.
#include "kivnet/datasources/table/GetMultiLinksRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../CursorRowsTestSupport.h"
#include "kivnet/adt/core/AdtException.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::GetMultiLinksRequest;

std::string BodyOf(const GetMultiLinksRequest& r) {
    return std::string(reinterpret_cast<const char*>(r.BodyBytes().Data()), r.BodyBytes().Size());
}

// The reply elements of one detail row of a master.
std::string DetailRow(double master, double row, const std::string& record) {
    return TagBytes(5, D(master)) + TagBytes(3, D(row)) + TagBytes(2, record);
}

class GetMultiLinksRequestTest : public RequestTest {
protected:
    void TearDown() override {
        for (CachedCursor* c : cursors) delete c;
        RequestTest::TearDown();
    }
    CachedCursor* Cursor(std::vector<double> rows = {}) {
        auto* c = new CachedCursor(1, nullptr, 0, 0);
        for (double id : rows) c->AddRow(id);
        cursors.push_back(c);
        return c;
    }
    // Masters 11, 12 and 13 (12 twice), then one past the end.
    Held<GetMultiLinksRequest> Request(int32_t filterId = 3) {
        entries = {{11, Cursor({1, 2})}, {12, Cursor()}, {13, Cursor()}, {12, Cursor()}, {0, nullptr}};
        return Held<GetMultiLinksRequest>(new GetMultiLinksRequest(filterId, cache, 500, entries, 400));
    }
    static void Feed(kivnet::Request& r, const std::string& chunk) {
        r.ProcessChunck(chunk.data(), static_cast<uint32_t>(chunk.size()));
    }

    FakeRowsCache cache;
    std::vector<CachedCursor*> cursors;
    std::vector<GetMultiLinksRequest::Entry> entries;
};

TEST_F(GetMultiLinksRequestTest, TheBodyNamesTheKindTheTablesAndEveryMasterRow) {
    for (const int32_t filterId : {3, 4}) {
        SCOPED_TRACE(filterId);
        auto r = Request(filterId);
        EXPECT_EQ(r->Command(), 47u);
        EXPECT_EQ(r->NodeId(), 500);
        EXPECT_EQ(r->SessionId(), 0xFFFFFFFFu);
        std::string expected = TagBytes(1, I(filterId == 3 ? 0 : 1)) + TagBytes(2, D(500)) + TagBytes(4, D(400));
        for (double master : {11.0, 12.0, 13.0, 12.0, 0.0}) expected += TagBytes(5, D(master));
        EXPECT_EQ(BodyOf(*r), expected);
        EXPECT_EQ(entries[0].cursor->state, CachedCursor::LOADING) << "emptied for the reply's rows";
        EXPECT_TRUE(RowsOf(*entries[0].cursor).empty());
    }
}

TEST_F(GetMultiLinksRequestTest, TheReplyFillsEachMastersCursorsInEntryOrder) {
    auto r = Request();
    // The column list first, a skipped element, then the rows; the parts split between a row id
    // and its record.
    const std::string reply = TagBytes(17, I(1) + I(1) + I(2) + I(3)) + TagBytes(60, "x") +
                              DetailRow(11, 101, Record(1, "a")) + DetailRow(11, 102, Record(2, nullptr)) +
                              TagBytes(5, D(12)) + TagBytes(3, D(201)) + TagBytes(2, Record(3, "b")) +
                              TagBytes(3, D(201)) + TagBytes(2, Record(3, "b")) + TagBytes(5, D(99));
    const size_t split = reply.size() - TagBytes(5, D(99)).size() - TagBytes(2, Record(3, "b")).size();
    Feed(*r, reply.substr(0, split));
    Feed(*r, reply.substr(split));
    r->EndOfResult(false);
    EXPECT_EQ(RowsOf(*entries[0].cursor), (std::vector<double>{101, 102}));
    EXPECT_EQ(RowsOf(*entries[1].cursor), (std::vector<double>{201}));
    EXPECT_EQ(RowsOf(*entries[3].cursor), (std::vector<double>{201})) << "a master named twice gets its rows twice";
    EXPECT_TRUE(RowsOf(*entries[2].cursor).empty());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(entries[i].cursor->state, CachedCursor::COMPLETE) << i;
    EXPECT_EQ(cache.records.size(), 3u);
    EXPECT_EQ(cache.records[101], Record(1, "a"));
    EXPECT_EQ(cache.records[102], Record(2, nullptr));
    EXPECT_EQ(r->StoredRecords(), 4);
    EXPECT_NE(r->GetState(), kivnet::Request::kFailed);
}

TEST_F(GetMultiLinksRequestTest, ABrokenOrderRaisesTheReadersErrorAndKeepsWhatWasRead) {
    struct Case {
        const char* name;
        std::string chunk;
    } const cases[] = {
        {"a row id without its record", TagBytes(5, D(11)) + TagBytes(3, D(101)) + TagBytes(5, D(11))},
        {"a master without its row id", TagBytes(5, D(11)) + TagBytes(2, Record(1, "a"))},
        {"a row id of 4 bytes", TagBytes(5, D(11)) + TagBytes(3, I(101))},
        {"a master id of 4 bytes", TagBytes(5, I(11))},
        {"a column list of 12 bytes", TagBytes(17, std::string(12, '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Request();
        const std::string good = DetailRow(13, 301, Record(7, "z"));
        std::string what;
        try {
            Feed(*r, good + c.chunk);
        } catch (const adt::TaggedReaderException& e) {
            what = e.what();
        }
        EXPECT_FALSE(what.empty());
        EXPECT_EQ(RowsOf(*entries[2].cursor), (std::vector<double>{301})) << "what was read stays";
        // What the receiving thread does with it: the request fails; the cursors end complete.
        r->SetError(what.c_str(), nullptr, nullptr);
        EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
        EXPECT_EQ(entries[2].cursor->state, CachedCursor::COMPLETE);
    }
}

TEST_F(GetMultiLinksRequestTest, AReplyThatEndsInsideARowFailsTheRequest) {
    auto r = Request();
    Feed(*r, TagBytes(5, D(11)) + TagBytes(3, D(101)));
    r->EndOfResult(false);
    EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
    EXPECT_EQ(std::string(r->Message().c_str()), "GetMultiLinksRequest: the reply ends inside a detail row");
    EXPECT_EQ(RowsOf(*entries[0].cursor), (std::vector<double>{101}));
}

}  // namespace
}  // namespace kivtest
