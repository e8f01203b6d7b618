// The cursor load without a server: the bodies its operations write (golden bytes), recorded
// replies fed chunk by chunk into cursors and a stand-in rows cache, prefetch to several cursors
// with its problems, related rows, the memory limit at its edges, and the ends of the request.
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../RequestTestSupport.h"
#include "../CursorRowsTestSupport.h"
#include "../ParamTestStreams.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/loads/HostAllocatedTotal.h"
#include "kivnet/datasources/keys/KeyValueList.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::CursorRowsRequest;
using kivnet::LoadCursorRowsRequest;
using kivnet::PrefetchCursorSet;
using kivnet::SqlRepresentationRequest;

// A load whose received count the test sets.
class Probe final : public LoadCursorRowsRequest {
public:
    using LoadCursorRowsRequest::LoadCursorRowsRequest;
    // Raises the counter that the memory limit looks at, so that the limit can be reached without
    // feeding hundreds of megabytes.
    void Receive(uint32_t n) { AddReceivedBytes(n); }

private:
    // Being private, it keeps a Probe off the stack and out of a plain delete in the tests; they
    // hold it through Held.
    ~Probe() override = default;
};

std::string BodyOf(const CursorRowsRequest& r) {
    // The size is passed explicitly because bodies contain zero bytes, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(r.BodyBytes().Data()), r.BodyBytes().Size());
}

class CursorLoadTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        AsyncErrors().Clear();
        datamodel = new kivnet::Datamodel(4242, nullptr, "test", nullptr, 0, nullptr, nullptr);
    }
    void TearDown() override {
        // The allocation source and the trace flag are set through free functions and outlast a
        // test. The source must go in particular: the memory limit test installs a lambda that
        // refers to its loop variable.
        kivnet::SetHostAllocatedTotalSource(nullptr);
        kivnet::SetServerTraceRequested(false);
        // The requests are locals of the test bodies and are gone by now, so no request still uses
        // a cursor deleted here.
        for (CachedCursor* c : cursors) delete c;
        datamodel->Release();
        AsyncErrors().Clear();
        RequestTest::TearDown();
    }
    static kivnet::AsyncErrorList& AsyncErrors() { return kivnet::AsyncErrors(); }

    // The fixture owns the cursor and deletes it in TearDown. Rows given here stand for an earlier
    // load, so that a test can see when they are cleared or replaced.
    CachedCursor* Cursor(int32_t mode = 0, std::vector<double> rows = {}) {
        auto* c = new CachedCursor(1, nullptr, 0, mode);
        for (double id : rows) c->AddRow(id);
        cursors.push_back(c);
        return c;
    }
    template <class R = LoadCursorRowsRequest>
    Held<R> Load(CachedCursor* cursor, bool withCache = true) {
        Held<R> r(new R(CursorRowsRequest::Header{datamodel, 5, cursor, false, 77}));
        // SetReceiver writes an empty tag 10 into the body, so tests that compare body bytes pass
        // withCache as false.
        if (withCache) r->SetReceiver(&cache, nullptr);
        return r;
    }
    static void Feed(kivnet::Request& r, const std::string& chunk) {
        // Hands the bytes to the request on the test's own thread, so the effects of a chunk can
        // be checked as soon as this returns.
        r.ProcessChunck(chunk.data(), static_cast<uint32_t>(chunk.size()));
    }

    kivnet::Datamodel* datamodel = nullptr;
    FakeRowsCache cache;
    std::vector<CachedCursor*> cursors;
};

// ---------------------------------------------------------------------------------------------
// The body

TEST_F(CursorLoadTest, TheHeaderNamesTheTableAndTheRowsCachesAgentSession) {
    auto r = Load(nullptr, false);
    // The session and the node are the 5 and the 77 that Load puts into the header; the body stays
    // empty until an operation writes to it.
    EXPECT_EQ(r->Command(), 31u);
    EXPECT_EQ(r->NodeId(), 77);
    EXPECT_EQ(r->SessionId(), 5u);
    EXPECT_EQ(BodyOf(*r), "");
}

TEST_F(CursorLoadTest, BodyOperationsWriteTheirTags) {
    const std::vector<kivnet::SortPathEntry> path = {{11, 2}, {12, 3}};
    adt::MemoryBuffer key, empty, search, filter;
    key.Assign("K", 1);
    search.Assign("S", 1);
    filter.Assign("FF", 2);
    struct Case {
        const char* name;
        std::function<void(LoadCursorRowsRequest&)> write;
        std::string bytes;
    } cases[] = {
        {"link without master",
         [](auto& r) {
             // A zero in first place means no master: it is written as tag 3, and the 8 and 9 are
             // left out. The next case has 5 there, and both values follow as tags 9 and 4.
             r.SetLink({0, 7, 8, 9});
         },
         TagBytes(5, D(7)) + TagBytes(3, I(0))},
        {"link with master",
         [](auto& r) {
             r.SetLink({5, 7, 8, 9});
         },
         TagBytes(5, D(7)) + TagBytes(3, I(5)) + TagBytes(9, D(8)) + TagBytes(4, D(9))},
        {"sort without and with a path",
         [&](auto& r) {
             // Tag 12 carries the field, the direction and the number of path entries. Only a
             // non-empty path adds tag 19, which packs 12 bytes an entry: a double and an int, 24
             // bytes for the two here.
             r.SetSort(3, true, {});
             r.SetSort(4, false, path);
         },
         TagBytes(12, I(3) + I(1) + I(0)) + TagBytes(12, I(4) + I(0) + I(2)) +
             TagBytes(19, D(11) + I(2) + D(12) + I(3))},
        {"field value, empty and not",
         [&](auto& r) {
             // An empty value writes nothing, not even a tag without content, so the two calls
             // leave a single tag 22.
             r.SetFieldValue(empty);
             r.SetFieldValue(key);
         },
         TagBytes(22, "K")},
        {"content stamp", [](auto& r) { r.SetContentStamp(0x0102030405060708); },
         TagBytes(33, LeBytes(int64_t{0x0102030405060708}))},
        {"receiver", [&](auto& r) { r.SetReceiver(&cache, nullptr); }, TagBytes(10, "")},
        {"filter without node", [&](auto& r) { r.SetFilter(&search, 0, &filter, 0); },
         TagBytes(14, "S") + TagBytes(15, "FF")},
        {"filter of a node", [](auto& r) { r.SetFilter(nullptr, 99, nullptr, 555); }, TagBytes(31, D(555))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each case: operations append to the body, so bytes of one case would
        // otherwise stand before those of the next.
        auto r = Load(nullptr, false);
        c.write(*r);
        EXPECT_EQ(BodyOf(*r), c.bytes);
    }
}

TEST_F(CursorLoadTest, TheFilterNodeBecomesTheFilterOfTheRequest) {
    auto r = Load(nullptr, false);
    r->SetFilter(nullptr, 99, nullptr, 555);
    kiv::TRequestInspecting info;
    r->GetInspectingInfo(info);
    EXPECT_EQ(r->FilterText().c_str(), std::string("filterId=555"));
    EXPECT_EQ(info.filter, 555);
    // The stamp 99 is seen only here: the body of such a filter, checked in the table above,
    // carries the node 555 and no stamp.
    EXPECT_EQ(info.filterContentStamp, 99);
    auto plain = Load(nullptr, false);
    plain->SetFilter(nullptr, 0, nullptr, 0);
    // The same info object is passed again and still holds 555 from the first request, so the zero
    // below shows that the field is written even without a filter.
    plain->GetInspectingInfo(info);
    EXPECT_TRUE(plain->FilterText().IsEmpty());
    EXPECT_EQ(info.filter, 0);
}

TEST_F(CursorLoadTest, AServerSideTableGivesItsCodeNodeParametersAndSearch) {
    Stream fields;
    const int32_t ids[] = {4, 5};
    Stream description;
    description.Tag(9).Tag(12, ids, 8).Int(13, 501).Int(15, 7);
    const std::vector<uint8_t> d = description.Bytes();
    // The table's node is 40. It replaces the 77 of the header as the request's node and also
    // appears in the filter text.
    auto* table = new kivnet::ServerSideTable(nullptr, 40, 0, 48, d.data(), static_cast<uint32_t>(d.size()));
    adt::MemoryBuffer params;
    params.Assign("PP", 2);
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace);
        kivnet::SetServerTraceRequested(trace);
        auto r = Load(nullptr, false);
        r->SetServerSideTable(*table, params);
        const std::string search(reinterpret_cast<const char*>(d.data()), d.size());
        // The parameters come first, then the table's description byte for byte as the search.
        // Tracing changes nothing but the end, where it adds an empty tag 47.
        EXPECT_EQ(BodyOf(*r), TagBytes(36, "PP") + TagBytes(14, search) + (trace ? TagBytes(47, "") : ""));
        EXPECT_EQ(r->Command(), 504u);
        EXPECT_EQ(r->NodeId(), 40);
        EXPECT_TRUE(r->ServerComputed());
        EXPECT_EQ(r->FilterText().c_str(), std::string("filterId=40"));
    }
    // Released after the loop, when both requests that were given the table are gone.
    table->Release();
}

TEST_F(CursorLoadTest, SqlParametersAtTheirEdges) {
    struct Case {
        int32_t word;
        double target;
        int32_t number;
        std::string bytes;
    } cases[] = {
        {0, 0, -1, ""},
        {3, 8, 0, TagBytes(52, I(3)) + TagBytes(54, D(8)) + TagBytes(55, I(0))},
        {0, 0, 2, TagBytes(55, I(2))},
    };
    for (const Case& c : cases) {
        auto r = Load<SqlRepresentationRequest>(nullptr, false);
        r->SetParams(c.word, c.target, c.number);
        EXPECT_EQ(BodyOf(*r), c.bytes) << c.word << " " << c.number;
    }
}

TEST_F(CursorLoadTest, SendEndsTheBodyWithFormIdAndUidAndKeepsACopy) {
    // While requests are not accepted, posting fails the request at once: its end runs.
    kivnet::SetRequestsAccepted(false);
    CachedCursor* c = Cursor(0, {1, 2});
    auto r = Load(c, false);
    kiv::TExecutorContext context;
    context.owner = 4242;
    context.datasource = 9;
    r->SetContext(context);
    r->SetLink({0, 77, 0, 0});
    r->Send();
    // Send appends tags 41 and 42 after what the caller wrote, with the owner and the datasource
    // taken from the context set above.
    const std::string body = TagBytes(5, D(77)) + TagBytes(3, I(0)) + TagBytes(41, D(4242)) + TagBytes(42, I(9));
    EXPECT_EQ(BodyOf(*r), body);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->Body()), r->BodySize()), body);
    const adt::MemoryBuffer& kept = r->KeptParameters();
    // The kept copy must still match after the request has failed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.Data()), kept.Size()), body);
    EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
    // The failure reached the cursor, which is no longer in the request's hands.
    EXPECT_TRUE(c->has_error);
    // COMPLETE means that the load has ended, not that it succeeded; has_error tells the two
    // apart.
    EXPECT_EQ(c->state, CachedCursor::COMPLETE);
    EXPECT_EQ(c->cursor_user, nullptr);
    EXPECT_EQ(r->MainCursor(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Replies

TEST_F(CursorLoadTest, IdsInChunksFillAPlainCursorAsTheyArriveAndAPrivateOneAtTheEnd) {
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // The old rows have negative ids, so they cannot be confused with the 1 to 1000 of the
        // reply.
        CachedCursor* c = Cursor(mode, {-1, -2, -3});
        auto r = Load(c);
        // The load cleared a plain cursor; a private one shows its old rows.
        EXPECT_EQ(RowsOf(*c).size(), mode == 0 ? 0u : 3u);
        for (int chunk = 0; chunk < 10; ++chunk) {
            std::string part;
            // Ids run on across chunks: chunk 3 brings 301 to 400.
            for (int i = 0; i < 100; ++i) part += TagBytes(1, D(chunk * 100 + i + 1));
            Feed(*r, part);
            // A plain cursor grows by 100 with each chunk, so readers see a partial result. A
            // private one keeps its three old rows until EndOfResult puts all 1000 in their place.
            EXPECT_EQ(RowsOf(*c).size(), mode == 0 ? size_t(chunk + 1) * 100 : 3u) << chunk;
        }
        r->EndOfResult(false);
        const std::vector<double> rows = RowsOf(*c);
        ASSERT_EQ(rows.size(), 1000u);
        EXPECT_EQ(rows.front(), 1);
        EXPECT_EQ(rows.back(), 1000);
        EXPECT_EQ(c->state, CachedCursor::COMPLETE);
        EXPECT_EQ(r->RecordCount(), 1000u);
        EXPECT_FALSE(c->has_error);
    }
}

TEST_F(CursorLoadTest, RecordsGoToTheRowsCacheAndDeletedRowsAreCountedButNotAdded) {
    // One deleted row comes as a bare id and the other with a record, so both ways into the cursor
    // are covered.
    cache.deleted = {2, 12};
    CachedCursor* c = Cursor();
    auto r = Load(c);
    // The layout goes first, ahead of the records it describes.
    Feed(*r, LayoutElement() + TagBytes(1, D(1)) + TagBytes(1, D(2)) + TagBytes(8, I(5)) + Group(11, Record(1, "a")) +
                 Group(12, Record(2, "b")) + Group(13, Record(3, nullptr)));
    r->EndOfResult(false);
    EXPECT_EQ(RowsOf(*c), (std::vector<double>{1, 11, 13}));
    // All five ids count: 1, 2, 11, 12 and 13. LoadedRecords is 2, because the record of the
    // deleted row 12 is not stored and rows 1 and 2 brought none.
    EXPECT_EQ(r->RecordCount(), 5u);
    EXPECT_EQ(r->LoadedRecords(), 2);
    EXPECT_EQ(cache.records.size(), 2u);
    EXPECT_EQ(cache.records[11], Record(1, "a"));
    EXPECT_EQ(cache.records[13], Record(3, nullptr));
}

TEST_F(CursorLoadTest, ABlockOfRecordsFillsOnlyTheRowsCacheAndIsSkippedWithoutOne) {
    // The block nests pairs of id and record inside one tag 11. Those ids are meant for the rows
    // cache alone and must not turn up as rows of the cursor.
    const std::string block = TagBytes(11, TagBytes(1, D(5)) + TagBytes(2, Record(5, "x")) + TagBytes(8, I(0)) +
                                               TagBytes(1, D(6)) + TagBytes(2, Record(6, "y")));
    for (const bool withCache : {false, true}) {
        SCOPED_TRACE(withCache);
        cache.records.clear();
        CachedCursor* c = Cursor();
        auto r = Load(c, withCache);
        Feed(*r, LayoutElement() + block + TagBytes(1, D(9)));
        // Id 9 stands after the block and is the only row, which also shows that skipping the
        // block leaves the reader at the right place.
        EXPECT_EQ(RowsOf(*c), (std::vector<double>{9}));
        EXPECT_EQ(cache.records.size(), withCache ? 2u : 0u);
        EXPECT_EQ(r->LoadedRecords(), withCache ? 2 : 0);
        // With a cache the count covers 5, 6 and 9; without one the block is passed over whole and
        // only 9 counts.
        EXPECT_EQ(r->RecordCount(), withCache ? 3u : 1u);
    }
}

TEST_F(CursorLoadTest, MalformedRepliesRaiseTheReadersErrors) {
    struct Case {
        const char* name;
        std::string chunk;
        const char* begins;
    } cases[] = {
        {"layout of 12 bytes", TagBytes(27, std::string(12, '\0')), "Invalid tag size("},
        {"id of 4 bytes", TagBytes(1, I(1)), "Invalid tag size("},
        {"unsorted of 4 bytes", TagBytes(44, I(1)), "Invalid tag size("},
        {"force of 8 bytes", TagBytes(39, D(1)), "Invalid tag size("},
        {"group without id", TagBytes(21, "") + TagBytes(2, Record(1, "a")), "Invalid tag"},
        {"group without record", TagBytes(21, "") + TagBytes(1, D(1)) + TagBytes(1, D(2)), "Invalid tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CachedCursor* cursor = Cursor();
        auto r = Load(cursor);
        std::string what;
        try {
            Feed(*r, c.chunk);
        } catch (const adt::TaggedReaderException& e) {
            what = e.what();
        }
        // Compares the beginning only, since the rest of the message is not fixed here. If nothing
        // was thrown, the text is empty and the check fails.
        EXPECT_EQ(what.rfind(c.begins, 0), 0u) << what;
        // What the receiving thread does with it: the request fails, the cursor ends with the error.
        r->SetError(what.c_str(), nullptr, nullptr);
        EXPECT_TRUE(cursor->has_error);
        EXPECT_EQ(cursor->error_text.c_str(), what);
        EXPECT_EQ(cursor->state, CachedCursor::COMPLETE);
    }
}

TEST_F(CursorLoadTest, UnsortedForceAndVirtualRecordsMarks) {
    FakeRowsCache virtualCache;
    cache.virtualCache = &virtualCache;
    CachedCursor* c = Cursor();
    // Gives the cursor a sort to lose: without it the empty list expected after tag 44 would prove
    // nothing.
    c->sort_fields.Add({0, 1, true});
    auto* source = new NamedSource(*datamodel, "x");
    auto r = Load(c, false);
    r->SetReceiver(&cache, source);
    // A record with a byte after its values: kept as sent while the layouts agree, repacked once
    // 39 asks for a conversion whatever the layouts.
    const std::string padded = Record(1, "a") + "!";
    // The order matters, as each mark acts on what follows it: record 1 comes before tag 39 and
    // record 2 after it, and tag 38 stands before record 3.
    Feed(*r, LayoutElement() + Group(1, padded) + TagBytes(39, I(2)) + Group(2, padded) + TagBytes(44, "\x01") +
                 TagBytes(38, "") + Group(3, Record(3, "c")));
    EXPECT_EQ(cache.records[1], padded);
    EXPECT_EQ(cache.records[2], Record(1, "a"));
    EXPECT_TRUE(c->server_unsorted);
    EXPECT_TRUE(c->sort_fields.entries.empty());
    EXPECT_TRUE(c->virtual_records);
    EXPECT_EQ(cache.records.count(3), 0u);
    // After tag 38 records go to the virtual cache instead of the main one, while their ids still
    // join the cursor's rows.
    EXPECT_EQ(virtualCache.records.count(3), 1u);
    EXPECT_EQ(RowsOf(*c), (std::vector<double>{1, 2, 3}));
    // The request was given the source as a plain pointer, so it goes first.
    r.reset();
    delete source;
}

// ---------------------------------------------------------------------------------------------
// Prefetch and related rows

class PrefetchTest : public CursorLoadTest {
protected:
    // Cursors of the keys 10, 20 and 30; the key is the record's first column unless given.
    Held<LoadCursorRowsRequest> WithPrefetch(int32_t keyColumn = 0) {
        main = Cursor(0, {100});
        auto r = Load(main);
        auto set = std::make_unique<PrefetchCursorSet>(keyColumn);
        for (int i = 0; i < 3; ++i) {
            by_key[i] = Cursor(0, {200});
            set->Add(10.0 * (i + 1), by_key[i]);
        }
        // The main cursor is in the set as well, under key 40, which makes four entries. It
        // receives only the rows with that key, not the rest.
        set->Add(40, main);
        r->SetPrefetch(std::move(set));
        return r;
    }
    size_t Logged(const std::string& text) const {
        size_t n = 0;
        // Adds 1 for each line that starts with the text; a line that merely contains it is not
        // counted.
        for (const LoggedLine& line : log->Lines()) n += line.text.rfind(text, 0) == 0;
        return n;
    }
    CachedCursor* main = nullptr;
    CachedCursor* by_key[3] = {};
};

TEST_F(PrefetchTest, RowsGoToTheCursorsTheirKeysName) {
    auto r = WithPrefetch();
    EXPECT_EQ(r->Note().c_str(), std::string("prefetch(4)"));
    for (CachedCursor* c : by_key) {
        // The row 200 each cursor was made with is gone already: SetPrefetch clears the cursors
        // and takes them over before a reply arrives.
        EXPECT_TRUE(RowsOf(*c).empty());
        EXPECT_EQ(c->cursor_user, r.get());
    }
    // Set after SetPrefetch on purpose: the other cursors can only get this sort and filter if
    // Send copies them.
    main->sort_fields.Add({0, 2, false});
    main->sorted_filter = {1, 2};
    kivnet::SetRequestsAccepted(false);
    r->Send();  // fails at once: the sorts were copied before
    for (CachedCursor* c : by_key) {
        EXPECT_EQ(c->sort_fields.entries.size(), 1u);
        EXPECT_EQ(c->sorted_filter, (std::vector<uint8_t>{1, 2}));
    }

    // Makes four new cursors and points main and by_key at them; the earlier ones stay in the
    // fixture's list until TearDown.
    auto fresh = WithPrefetch();
    // Row 3 comes without a record and so without a key. It follows row 2 into the cursor of key
    // 30, which therefore ends with 2 and 3.
    Feed(*fresh, LayoutElement() + Group(1, Record(10, "a")) + Group(2, Record(30, "b")) + TagBytes(1, D(3)) +
                     Group(4, Record(20, "c")) + Group(5, Record(10, "d")) + Group(6, Record(40, "e")));
    fresh->EndOfResult(false);
    EXPECT_EQ(RowsOf(*by_key[0]), (std::vector<double>{1, 5}));
    EXPECT_EQ(RowsOf(*by_key[1]), (std::vector<double>{4}));
    EXPECT_EQ(RowsOf(*by_key[2]), (std::vector<double>{2, 3}));
    EXPECT_EQ(RowsOf(*main), (std::vector<double>{6}));
    for (CachedCursor* c : by_key) {
        EXPECT_EQ(c->state, CachedCursor::COMPLETE);
        EXPECT_EQ(c->cursor_user, nullptr);
        // The locks on these cursors end with the load, while the request itself still exists.
        EXPECT_EQ(c->lock_count, 0);
    }
}

TEST_F(PrefetchTest, MissingAndNullKeysAreReportedOnceAndTheirRowsDropped) {
    auto r = WithPrefetch();
    // Key 50 comes twice but is logged once, which with 60 makes two lines. Groups 4 and 5 are
    // built by hand to have no value in the key column, and share one line.
    Feed(*r, LayoutElement() + Group(1, Record(50, "a")) + Group(2, Record(50, "b")) + Group(3, Record(60, "c")) +
                 Group(4, std::string(1, '\x02') + "n") + Group(5, std::string(1, '\x02') + "m") +
                 Group(6, Record(10, "d")));
    r->EndOfResult(false);
    EXPECT_EQ(Logged("prefetch: cursor not found"), 2u);
    EXPECT_EQ(Logged("prefetch: null-key received"), 1u);
    EXPECT_TRUE(r->MissingKeys().Contains(50));
    EXPECT_TRUE(r->MissingKeys().Contains(60));
    // Row 6 comes after all the problems and still reaches its cursor: unknown and null keys cost
    // their own rows, not the load.
    EXPECT_EQ(RowsOf(*by_key[0]), (std::vector<double>{6}));
    EXPECT_TRUE(RowsOf(*main).empty());
    EXPECT_EQ(r->GetState(), kivnet::Request::kInactive);
    std::string errors;
    AsyncErrors().GetContent(errors);
    EXPECT_EQ(errors, "");
}

TEST_F(PrefetchTest, KeysThatCannotNameACursorFailTheLoad) {
    struct Case {
        const char* name;
        int32_t keyColumn;
        std::string record;
        const char* text;
    } cases[] = {
        {"a text key", 1, Record(10, "a"), "prefetch: unsupported key type: 3"},
        {"a record without the key column", 0, "", "prefetch: key-field not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check below looks at the start of the list, so the error of the previous case must
        // not stand there.
        AsyncErrors().Clear();
        auto r = WithPrefetch(c.keyColumn);
        // The second group is well formed, and its key 10 names a cursor, so the empty cursors
        // below show that it was not handled after the first had failed.
        Feed(*r, LayoutElement() + Group(1, c.record) + Group(2, Record(10, "b")));
        EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
        EXPECT_EQ(std::string(r->Message().c_str()).rfind(c.text, 0), 0u) << r->Message().c_str();
        std::string errors;
        AsyncErrors().GetContent(errors);
        EXPECT_EQ(errors.rfind(c.text, 0), 0u) << errors;
        // The chunk ended there; every cursor ended with the error.
        for (CachedCursor* cursor : by_key) {
            EXPECT_TRUE(RowsOf(*cursor).empty());
            EXPECT_TRUE(cursor->has_error);
        }
    }
}

TEST_F(PrefetchTest, ACursorLetGoBeforeTheReplyIsReportedFreed) {
    CachedCursor* c = Cursor();
    auto r = Load(c);
    auto set = std::make_unique<PrefetchCursorSet>(0);
    set->Add(10, Cursor());
    set->Add(20, nullptr);  // its list dropped it while the source built the set
    r->SetPrefetch(std::move(set));
    // Key 20 is in the set but has no cursor. That fails the load, unlike a key absent from the
    // set, which is only logged.
    Feed(*r, LayoutElement() + Group(1, Record(10, "a")) + Group(2, Record(20, "b")) + Group(3, Record(10, "c")));
    EXPECT_EQ(r->GetState(), kivnet::Request::kFailed);
    EXPECT_EQ(std::string(r->Message().c_str()).rfind("prefetch: cursor freed", 0), 0u) << r->Message().c_str();
}

TEST_F(CursorLoadTest, RelatedRowsAreSplitByTheKeyOfTheirRecords) {
    CachedCursor* c = Cursor();
    auto r = Load(c);
    std::vector<kivnet::KeyRelation> keys(1);
    keys[0].own_field = 1;
    keys[0].own_index = 0;
    keys[0].own_type = 1;
    r->SetRelatedRows(&keys);
    Feed(*r, LayoutElement() + Group(1, Record(7, "a")) + Group(2, Record(8, "b")) + Group(3, Record(7, "c")));
    r->EndOfResult(false);
    // Builds the lookup key by serializing a list of one number, the form under which the load
    // files its parts.
    auto keyOf = [](double v) {
        kivnet::KeyValueList list;
        list.AppendNumber(v);
        kivnet::KeyRecord key;
        list.Serialize(key.bytes);
        return key;
    };
    // Splitting does not take rows away: the cursor keeps all three in order of arrival, and each
    // part lists its own again.
    EXPECT_EQ(RowsOf(*c), (std::vector<double>{1, 2, 3}));
    // FindPart returns pointers into the cursor, so the mutex is held for as long as they are
    // read. Being the last local, the lock is let go before the request is destroyed.
    adt::MutexLock lock(kivnet::CachedCursorMutex(), "test");
    ASSERT_NE(c->FindPart(keyOf(7)), nullptr);
    EXPECT_EQ(c->FindPart(keyOf(7))->rows, (std::vector<double>{1, 3}));
    ASSERT_NE(c->FindPart(keyOf(8)), nullptr);
    EXPECT_EQ(c->FindPart(keyOf(8))->rows, (std::vector<double>{2}));
}

// ---------------------------------------------------------------------------------------------
// Memory limit and ends

TEST_F(CursorLoadTest, TheMemoryLimitAtAndOnePastEachThreshold) {
    struct Case {
        uint32_t received;
        uint32_t allocated;
        bool fails;
    } cases[] = {
        {262144000, 1258291201, false},
        {262144001, 1258291200, false},
        {262144001, 1258291201, true},
    };
    auto* source = new NamedSource(*datamodel, "Заказы");
    source->SetUid(7);
    source->SetOrgUid(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        AsyncErrors().Clear();
        // The source reads the case through a reference, so it is valid for this pass only; the
        // next pass replaces it and TearDown removes the last one.
        kivnet::SetHostAllocatedTotalSource([&c] { return c.allocated; });
        CachedCursor* cursor = Cursor();
        Held<Probe> r(new Probe(CursorRowsRequest::Header{datamodel, 5, cursor, false, 77}));
        r->SetReceiver(&cache, source);
        // The count is raised before the chunk is fed, because the limit is tested while a chunk
        // is processed. On failure the id in that chunk is not added, hence zero rows here and
        // zero records in the message.
        r->Receive(c.received);
        Feed(*r, TagBytes(1, D(1)));
        EXPECT_EQ(r->GetState() == kivnet::Request::kFailed, c.fails);
        EXPECT_EQ(RowsOf(*cursor).size(), c.fails ? 0u : 1u);
        if (!c.fails) continue;
        const std::string detail = "загружено 262144001 байт, 0 записей, всего выделено памяти 1258291201 байт";
        // The two uids were set on the source above, while the owner is the number the datamodel
        // was created with.
        const std::string first = "источник Заказы [uid: 7(3), owner: 4242]";
        std::string errors;
        AsyncErrors().GetContent(errors);
        EXPECT_EQ(errors, "Не хватает памяти для загрузки данных источника\r\n" + first + "\r\n" + detail + "\r\n");
        EXPECT_EQ(r->Message().c_str(), std::string("Запрос прерван: Не хватает памяти для загрузки данных источника"));
        // The request puts the numbers before the source, the error list the source before the
        // numbers.
        EXPECT_EQ(r->Detailing().c_str(), detail + "\r\n" + first);
        EXPECT_TRUE(cursor->has_error);
        EXPECT_EQ(cursor->error_text.c_str(), std::string(r->Message().c_str()));
    }
    // Deleted after the loop, when each request that was given it has been released.
    delete source;
}

TEST_F(CursorLoadTest, TheEndLogsTheErrorAndMarksLoadedContent) {
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error);
        // The log is shared and may already hold events, so the test compares with the count taken
        // here instead of an absolute number.
        const int32_t events = kivnet::ConnectionEvents().Count();
        CachedCursor* c = Cursor();
        auto r = Load(c);
        Feed(*r, LayoutElement() + Group(1, Record(1, "a")) + Group(2, Record(2, "b")));
        if (error)
            r->SetError("broken", nullptr, "detail");
        else
            r->EndOfResult(false);
        EXPECT_EQ(kivnet::ConnectionEvents().Count(), events + 1);
        EXPECT_EQ(c->content_loaded, !error);
        EXPECT_EQ(c->has_error, error);
        // An error takes back the two rows that had already arrived; no partial result is left
        // behind.
        EXPECT_EQ(RowsOf(*c).size(), error ? 0u : 2u);
        if (error) {
            EXPECT_EQ(c->error_text.c_str(), std::string("broken"));
            // The detail repeats the message, followed by a line break and the text passed as the
            // last argument.
            EXPECT_EQ(c->error_detail.c_str(), std::string("broken\r\ndetail"));
        }
        // A second end changes nothing.
        r->EndOfResult(true);
        EXPECT_EQ(c->has_error, error);
    }
}

TEST_F(CursorLoadTest, DetachingACursorOfTheRequest) {
    CachedCursor* c = Cursor();
    CachedCursor* other = Cursor();
    auto r = Load(c);
    // A cursor the request does not hold is refused, and the request keeps its own.
    EXPECT_FALSE(r->DetachCursor(other));
    EXPECT_EQ(c->cursor_user, r.get());
    EXPECT_TRUE(r->DetachCursor(c));
    EXPECT_EQ(c->cursor_user, nullptr);
    // The lock stays, the records go nowhere now.
    EXPECT_EQ(c->lock_count, 1);
    Feed(*r, LayoutElement() + Group(1, Record(1, "a")));
    EXPECT_TRUE(cache.records.empty());
    // The id still becomes a row of the detached cursor; only the record is dropped.
    EXPECT_EQ(RowsOf(*c), (std::vector<double>{1}));
    // The lock left by the detaching goes with the request, so the cursor must outlive it.
    r.reset();
    EXPECT_EQ(c->lock_count, 0);
}

}  // namespace
}  // namespace kivtest
