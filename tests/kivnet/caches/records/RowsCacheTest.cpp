// Rows caches against a scripted server: the row item array, where a row is found (items, pool,
// storage), virtual and private caches, id translation, notifications, content stamps, and which
// settings share a cache or a storage.
#include "kivnet/caches/records/RowsCache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordsTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/caches/records/RowsCacheSortRows.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/rows/NativeRowsCache.h"

namespace kivtest {
namespace {

using kivnet::RowCacheProvider;
using kivnet::RowRef;
using kivnet::RowsCache;
using kivnet::RowsCacheSettings;
using kivnet::SourceChange;

// Reads the integer of the first column through its slot in the store. The records in these tests
// hold positive numbers, so -1 clearly means that the column has no value.
int32_t Number(const kivnet::Row& row) {
    const kivnet::RecordStore& s = row.Store();
    if (!s.HasValue(0)) return -1;
    return s.ints[size_t(s.columns[0].slot)];
}

// Each test gets a table of its own with rows 1, 2 and 3 holding 10, 20 and 30, and a provider
// over a notification list that the test can send to directly.
class RowsCacheTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        database = FreshDatabase();
        table = database * 10;
        tables.SetTable(table, {{1, Record(10, "a")}, {2, Record(20, "b")}, {3, Record(30, "c")}});
        tables.server.Start();
        provider = std::make_unique<RowCacheProvider>(listeners);
    }
    void TearDown() override {
        // The provider goes first, because destroying it can send a request: it closes a personal
        // session, as the server transaction test checks. The server must still be running then.
        provider.reset();
        tables.server.Stop();
        tables.server.ServeQueued();
        RequestTest::TearDown();
    }
    RowsCacheSettings Settings() const {
        RowsCacheSettings s;
        s.tableId = table;
        s.databaseId = database;
        s.ownerId = 500;
        return s;
    }
    // Asks the provider anew on each call. For an ordinary table this finds the same cache again,
    // but for a table with client calculations each call makes another.
    RowsCache& Shared() { return *provider->GetRowsCache(Settings()); }
    // Sends through the list on which the caches are registered, so a cache hears of the change
    // the way it would from another source.
    void Notify(int32_t kind, double row, double newRow = 0, bool reload = false) {
        SourceChange n;
        n.kind = kind;
        n.tableId = table;
        n.rowId = row;
        n.newRowId = newRow;
        n.reload = reload;
        listeners.Send(n);
    }
    static std::vector<double> ItemIds(const RowsCache& cache) {
        std::vector<double> ids;
        for (const RowsCache::RowItem& item : cache.RowItems()) ids.push_back(item.id);
        return ids;
    }

    TableServer tables;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<RowCacheProvider> provider;
    double database = 0;
    double table = 0;
};

TEST_F(RowsCacheTest, TheRowItemArrayStaysSortedById) {
    // This cache is built without a provider or a table, as the test needs nothing but the array
    // of items.
    RowsCache cache(true);
    for (const double id : {5.0, 1.0, 3.0}) cache.InsertRowItem(id, {}, true);
    EXPECT_EQ(ItemIds(cache), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(cache.FindRowItem(2), nullptr);
    EXPECT_EQ(cache.IndexOfRowItem(3), 1);
    EXPECT_EQ(cache.IndexOfRowItem(4), -1);
    // The true given to InsertRowItem is what sets this state. An item inserted with false is
    // dropped by PurgeUnusedRows, as a later test shows.
    EXPECT_EQ(cache.FindRowItem(1)->state, RowsCache::kReferenced);

    // The cases build on each other, starting from {1, 3, 5}. Moving 1 to 9 puts the item at the
    // end, and moving 9 to 4 puts it between 3 and 5, so a renamed item is also put in its new
    // place. The result is false only when neither id has an item.
    struct Case {
        double from, to;
        bool result;
        std::vector<double> order;
    } cases[] = {
        {1, 9, true, {3, 5, 9}},
        {2, 7, false, {3, 5, 9}},
        {4, 5, true, {3, 5, 9}},  // no item of the old id, but one of the new
        {9, 4, true, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.ChangeRowItemID(c.from, c.to), c.result) << c.from << "->" << c.to;
        EXPECT_EQ(ItemIds(cache), c.order) << c.from << "->" << c.to;
    }
    // The ids need not be sorted, and 8, which has no item, is passed over.
    cache.RemoveRowItems({5, 3, 8});
    EXPECT_EQ(ItemIds(cache), std::vector<double>{4});
    // Index 7 lies beyond the one item left, and the call changes nothing.
    cache.RemoveRowItemAt(7);
    cache.RemoveRowItem(4);
    EXPECT_TRUE(cache.RowItems().empty());
}

TEST_F(RowsCacheTest, ARowIdChangeRenamesTheRowToo) {
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRecords({1, 3}, 0, {}));
    // Row 5 has no record on the server, but its item is there and takes part in the ordering like
    // the others.
    for (const double id : {1.0, 3.0, 5.0}) cache.InsertRowItem(id, cache.LoadRow(id), true);
    Notify(SourceChange::kIdReplaced, 1, 9);
    EXPECT_EQ(ItemIds(cache), (std::vector<double>{3, 5, 9}));
    EXPECT_EQ(cache.FindRowItem(9)->row->Id(), 9);

    // A row of the pool moves into the items under its new id.
    ASSERT_TRUE(cache.LoadRecords({2}, 0, {}));
    // GetRow puts the row into the pool and makes no item for it, so the notification has to
    // create one. The row object must stay the same, since a reader may already hold it.
    RowRef pooled = cache.GetRow(2);
    Notify(SourceChange::kIdReplaced, 2, 4);
    ASSERT_NE(cache.FindRowItem(4), nullptr);
    EXPECT_EQ(cache.FindRowItem(4)->row.Get(), pooled.Get());
    EXPECT_EQ(pooled->Id(), 4);
    EXPECT_EQ(cache.FindRowItem(4)->state, RowsCache::kReferenced);
    EXPECT_EQ(ItemIds(cache), (std::vector<double>{3, 4, 5, 9}));
}

TEST_F(RowsCacheTest, ARowIsReadFromThePoolUntilTheStorageChanges) {
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRows({1, 2}, {}));
    RowRef first = cache.GetRow(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(Number(*first.Get()), 10);
    EXPECT_EQ(cache.GetRow(1).Get(), first.Get()) << "the same row from the pool";
    EXPECT_EQ(cache.FindRow(1), nullptr) << "a row built from the storage is not an item";

    const std::string changed = Record(11, "a2");
    // Replacing the stored record makes the pooled row out of date. The next GetRow builds another
    // object, and the one held in first is not changed.
    cache.AddRecord(1, changed.data(), uint32_t(changed.size()));
    RowRef second = cache.GetRow(1);
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(Number(*second.Get()), 11);

    // An item's row comes before the pool and the storage.
    cache.InsertRowItem(2, first, true);
    EXPECT_EQ(cache.GetRow(2).Get(), first.Get());
    EXPECT_EQ(first->ChangeState(), RowsCache::kReferenced);
    EXPECT_FALSE(cache.GetRow(7)) << "no record, no row";
}

// Rows read one after the other push older ones out of the pool. The row pushed out is rebuilt
// in place for the next record only when nothing but the pool holds it, and then reads as a row
// just built over that record; a row a reader still holds keeps its own record.
TEST_F(RowsCacheTest, ARowPushedOutOfThePoolIsRebuiltOnlyWhenNobodyHoldsIt) {
    // Thirteen ids that fall into one bucket of the pool, so that they compete for the same
    // places. The first eleven fill it, and the last two push out ids[0] and ids[1] in turn.
    std::vector<double> ids;
    const uint32_t bucket = kivnet::NativeRowsCache::BucketOf(1);
    for (double id = 1; ids.size() < 13; id += 1)
        if (kivnet::NativeRowsCache::BucketOf(id) == bucket) ids.push_back(id);
    std::map<double, std::string> records;
    // The number tells the row's index: ids[0] reads 100, ids[11] reads 111 and ids[12] reads 112.
    for (size_t i = 0; i < ids.size(); ++i) records[ids[i]] = Record(100 + int32_t(i), "r");
    tables.SetTable(table, records);
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRows(ids, {}));

    RowRef held = cache.GetRow(ids[0]);
    ASSERT_TRUE(held);
    // A plain pointer on purpose: a RowRef would count as a holder and keep the pool from using
    // the row again.
    kivnet::Row* second = nullptr;
    for (size_t i = 1; i <= 10; ++i) {
        RowRef row = cache.GetRow(ids[i]);
        ASSERT_TRUE(row) << i;
        if (i == 1) second = row.Get();
    }
    // The eleventh row of the bucket pushes out the held first one, which is not touched.
    RowRef eleventh = cache.GetRow(ids[11]);
    ASSERT_TRUE(eleventh);
    EXPECT_NE(eleventh.Get(), held.Get());
    EXPECT_EQ(Number(*eleventh.Get()), 111);
    EXPECT_EQ(Number(*held.Get()), 100) << "a held row keeps its record";
    EXPECT_EQ(held->Id(), ids[0]);
    // Given up so that, apart from the first row, the pool is the only holder of its rows again.
    eleventh = RowRef();

    // The second one is held by the pool alone: give it some state of a life it had.
    const int32_t oldSerial = second->Serial();
    // The four settings leave traces in the row index, change state, flags and edit count. Each
    // must be back at its initial value after the rebuild, or the next record would inherit them.
    second->SetRowIndex(5);
    second->SetChangeState(kivnet::Row::kDeleted);
    second->SetFlags(kivnet::Row::kUnchecked);
    second->BeginEdit();
    RowRef twelfth = cache.GetRow(ids[12]);
    ASSERT_TRUE(twelfth);
    EXPECT_EQ(twelfth.Get(), second) << "rebuilt in place";
    EXPECT_EQ(twelfth->Id(), ids[12]);
    EXPECT_EQ(Number(*twelfth.Get()), 112);
    EXPECT_EQ(twelfth->LoadState(), 2);
    EXPECT_GT(twelfth->Serial(), oldSerial) << "a new row to whoever compares serials";
    EXPECT_EQ(twelfth->RowIndex(), -1);
    EXPECT_EQ(twelfth->ChangeState(), 0);
    EXPECT_EQ(twelfth->Flags(), 0);
    EXPECT_EQ(twelfth->EditCount(), 0);
    EXPECT_EQ(twelfth->Metadata(), cache.GetTableMetadata());
    EXPECT_EQ(cache.GetRow(ids[12]).Get(), twelfth.Get()) << "pooled under its new id";
    // The object that showed this row now belongs to ids[12], so the row is built again from its
    // stored record.
    RowRef secondAgain = cache.GetRow(ids[1]);
    ASSERT_TRUE(secondAgain);
    EXPECT_EQ(secondAgain->Id(), ids[1]);
    EXPECT_EQ(Number(*secondAgain.Get()), 101);
    EXPECT_EQ(Number(*held.Get()), 100);
}

TEST_F(RowsCacheTest, AVirtualCacheGivesNoRowAndLoadsNothing) {
    RowsCacheSettings s = Settings();
    s.isVirtual = true;
    RowsCache& cache = *provider->GetRowsCache(s);
    EXPECT_TRUE(cache.IsVirtual());
    // Clears what was sent while the cache was set up, so that the check below sees only requests
    // caused by the loads.
    tables.server.ClearSent();
    // Loading reports success although nothing is asked of the server, so callers need no special
    // case for a virtual cache.
    EXPECT_TRUE(cache.LoadRecords({1, 2}, 0, {}));
    EXPECT_TRUE(cache.LoadNewRecords({1}, {}, nullptr));
    cache.ReloadRecords({1}, {});
    EXPECT_FALSE(cache.GetRow(1));
    EXPECT_FALSE(cache.NeedsRecordContent(1));
    EXPECT_TRUE(tables.Sent(30).empty());
    EXPECT_EQ(cache.CacheChangeNo(), 0u);
    EXPECT_EQ(provider->GetRowsCache(s), &cache) << "virtual settings find the virtual cache";
}

TEST_F(RowsCacheTest, IdsOfRowsOfThisDatamodelAreTranslatedBeforeLoading) {
    RowsCache& cache = Shared();
    cache.InsertRowItem(100, {}, true).state = RowsCache::kAppended;  // appended here
    cache.InsertRowItem(101, {}, true).sourceId = 3;                  // a clone of record 3
    std::vector<double> out;
    // Row 100 was appended here and has no record on the server, so it is left out. Row 101 is
    // replaced by its source 3, while 1 and 2 have no item and pass unchanged. The order of the
    // input is kept.
    cache.TranslateRowIDs({1, 100, 101, 2}, out);
    EXPECT_EQ(out, (std::vector<double>{1, 3, 2}));

    tables.server.ClearSent();
    ASSERT_TRUE(cache.LoadRecords({100, 101}, 0, {}));
    ASSERT_EQ(tables.Sent(30).size(), 1u);
    EXPECT_EQ(IdsOf(tables.Sent(30)[0].body), std::vector<double>{3});
    RowsCache::RowItem* clone = cache.FindRow(101);
    ASSERT_TRUE(clone && clone->row);
    // The clone shows the content of record 3 but keeps its own id, so it can be told from the
    // original row.
    EXPECT_EQ(clone->row->Id(), 101);
    EXPECT_EQ(Number(*clone->row.Get()), 30);

    cache.PurgeUnusedRows();
    EXPECT_EQ(ItemIds(cache), (std::vector<double>{100, 101}));
    // This item is not marked as referenced and its state stays at the default. That is what lets
    // the purge take it while 100 and 101 remain.
    cache.InsertRowItem(50, {}, false);
    cache.PurgeUnusedRows();
    EXPECT_EQ(ItemIds(cache), (std::vector<double>{100, 101}));
}

TEST_F(RowsCacheTest, EqualSettingsShareACacheAndIsolatedOnesDoNot) {
    RowsCache& a = Shared();
    EXPECT_EQ(&Shared(), &a);
    RowsCacheSettings isolated = Settings();
    isolated.isIsolated = true;
    RowsCache* b = provider->GetRowsCache(isolated);
    RowsCache* c = provider->GetRowsCache(isolated);
    EXPECT_NE(b, &a);
    EXPECT_NE(b, c);
    EXPECT_TRUE(b->HasOwnOwner());
    EXPECT_EQ(b->Storage()->OwnerId(), 500);
    EXPECT_NE(b->Storage(), a.Storage());
    RowsCacheSettings keyed = Settings();
    keyed.key = 7;
    EXPECT_NE(provider->GetRowsCache(keyed), &a);
    EXPECT_EQ(&Shared(), &a) << "own-owner caches are never handed out again";
    // The shared cache, the two isolated ones and the keyed one are each registered. The repeated
    // calls of Shared() added none, and removing a cache also ends its registration.
    EXPECT_EQ(listeners.Count(), 4u);
    provider->RemoveRowsCache(c);
    EXPECT_EQ(listeners.Count(), 3u);
}

TEST_F(RowsCacheTest, CachesOfATableWithClientCalculationsNeverShareAStorage) {
    // The last argument gives the table client calculations. Their results depend on the cache's
    // own parameters, so even equal settings get separate caches and storages.
    tables.SetTable(table, {}, true);
    RowsCache& a = Shared();
    RowsCache& b = Shared();
    EXPECT_NE(&a, &b);
    EXPECT_NE(a.Storage(), b.Storage());
    const std::string params = "search";
    a.StoreSearchParams(params.data(), uint32_t(params.size()));
    ASSERT_TRUE(a.LoadRecords({1}, 0, {}));
    bool sentParams = false;
    // Some element of the last load request must have both the tag 32 and exactly the stored
    // bytes; the other elements do not matter.
    for (const auto& [tag, data] : Elements(tables.Sent(30).back().body)) sentParams |= tag == 32 && data == params;
    EXPECT_TRUE(sentParams);
}

TEST_F(RowsCacheTest, NotificationsReachThePoolAndTheReloadQueue) {
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRecords({1, 2}, 0, {}));
    // The row is held here, so the failed lookup in the pool below means that the pool let it go
    // and not that the row ceased to exist.
    RowRef first = cache.GetRow(1);
    Notify(SourceChange::kContentChanged, 1, 0, true);
    EXPECT_EQ(cache.ChangeNo(), 1u);
    EXPECT_EQ(cache.Storage()->ReloadQueue(), std::vector<double>{1});
    EXPECT_EQ(cache.Pool().FindRow(1), nullptr);
    RowRef two = cache.GetRow(2);
    // A vanished row leaves the pool without raising the change number, which stays at 1 from the
    // content change. The unknown kind 42 changes nothing either.
    Notify(SourceChange::kRowGone, 2);
    EXPECT_EQ(cache.Pool().FindRow(2), nullptr);
    Notify(42, 2);
    EXPECT_EQ(cache.ChangeNo(), 1u);
}

TEST_F(RowsCacheTest, ANewContentStampForgetsTheStoredRecords) {
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRecords({1, 2}, 0, {}));
    struct Step {
        int64_t stamp;
        // The steps run on one cache. An unset stamp is ignored, the first 5 drops the records,
        // the same 5 again keeps them, and 6 drops them once more.
        bool set;
        bool kept;
    } steps[] = {{0, false, true}, {5, true, false}, {5, true, true}, {6, true, false}};
    for (const Step& s : steps) {
        // Loaded again in each step, because the step before may have dropped the record, and the
        // check would then say nothing about this stamp.
        ASSERT_TRUE(cache.LoadRecords({1}, 0, {}));
        cache.SetContentStamp(s.stamp, s.set);
        EXPECT_EQ(cache.IsRecordContentLoaded(1), s.kept) << s.stamp;
    }
}

TEST_F(RowsCacheTest, APrivateCacheCopiesRowsAndMarksMissingOnesAbsent) {
    RowsCache& shared = Shared();
    ASSERT_TRUE(shared.LoadRecords({1}, 0, {}));
    RowsCacheSettings own = Settings();
    own.isPrivate = true;
    RowsCache& cache = *provider->GetRowsCache(own);
    ASSERT_NE(&cache, &shared);
    // A private cache counts as virtual because it loads no rows itself, yet unlike an ordinary
    // virtual cache it does give the rows copied into it.
    EXPECT_TRUE(cache.IsVirtual());
    EXPECT_TRUE(cache.CopyRowFromCache(1, shared, false));
    RowRef copy = cache.GetRow(1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Number(*copy.Get()), 10);
    // The shared cache has no record 8 to copy, so the call reports false.
    EXPECT_FALSE(cache.CopyRowFromCache(8, shared, false));
    tables.server.ClearSent();
    EXPECT_TRUE(cache.LoadRows({2}, {}));
    EXPECT_TRUE(tables.Sent(30).empty()) << "a private cache loads no rows";
    // There is nowhere to reload the row from, so instead of being queued it is marked absent.
    cache.PostReloadRecords({2});
    EXPECT_TRUE(cache.IsRecordAbsent(2));
    EXPECT_EQ(cache.CacheCount(), 1u);
}

TEST_F(RowsCacheTest, AVirtualCacheOfARowsetNeedsAnExistingAgentSession) {
    RowsCacheSettings s = Settings();
    // A second fresh database has no agent session yet, and without a source cache the call does
    // not open one but throws.
    s.databaseId = FreshDatabase();
    try {
        provider->GetVirtualRowsCache(s, nullptr);
        FAIL() << "no agent session";
    } catch (const adt::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Can`t getExistingAgentSession(0," + std::to_string(int64_t(s.databaseId)) + ")");
    }
    RowsCache& source = Shared();
    // With a source cache no session is looked for. The new cache has an owner of its own, but
    // uses the very metadata object of the source.
    RowsCache* own = provider->GetVirtualRowsCache(Settings(), &source);
    EXPECT_TRUE(own->HasOwnOwner());
    EXPECT_TRUE(own->Storage()->IsPrivate());
    EXPECT_EQ(own->Storage()->GetMetadata(), source.Storage()->GetMetadata());
}

TEST_F(RowsCacheTest, AnInitialisationKeepsTheWaitWindowShut) {
    EXPECT_TRUE(kivnet::RowsCacheInitGuard::Idle());
    {
        // Guards are counted, so a nested initialisation ending first does not open the wait
        // window while the outer one is still running.
        kivnet::RowsCacheInitGuard outer;
        kivnet::RowsCacheInitGuard inner;
        EXPECT_FALSE(kivnet::RowsCacheInitGuard::Idle());
        EXPECT_FALSE(kivnet::WaitWindowAllowed());
    }
    EXPECT_TRUE(kivnet::RowsCacheInitGuard::Idle());
    EXPECT_TRUE(kivnet::WaitWindowAllowed());
    // Counted also when the initialisation fails.
    RowsCacheSettings s = Settings();
    s.databaseId = FreshDatabase();
    // The exception leaves the initialisation halfway. The count is back at 0 only because the
    // guard's destructor runs while the stack unwinds.
    EXPECT_THROW(provider->GetVirtualRowsCache(s, nullptr), adt::Exception);
    EXPECT_EQ(kivnet::RowsCacheInitGuard::Count(), 0);
}

TEST_F(RowsCacheTest, AServerTransactionMovesEveryCacheToThePersonalSessionAndItsEndClosesIt) {
    // The reply to 24 gives the personal session the number 77, which later requests must carry;
    // 25 closes that session.
    tables.server.Answer(24, {TagBytes(1, LeBytes(int32_t{77}))});
    tables.server.Answer(25, {""});
    RowsCache& cache = Shared();
    kivnet::RecordContentStorage* shared = cache.Storage();
    kivnet::TableMetadata* metadata = shared->GetMetadata();
    const int32_t key = int32_t(database);  // a key of this test's own
    // The cache object stays and only its storage is exchanged, so references to the cache remain
    // valid. The previous storage is kept, as rows built from it may still be in use.
    provider->SetAgentSession(key);
    EXPECT_NE(cache.Storage(), shared);
    EXPECT_EQ(cache.PreviousStorage(), shared) << "kept for the rows built from it";
    EXPECT_EQ(cache.Storage()->GetMetadata(), metadata) << "the old metadata object goes along";
    double db = 0;
    int32_t session = 0;
    cache.GetDatabase(db, session);
    EXPECT_EQ(db, database);
    EXPECT_EQ(session, 77);
    tables.server.ClearSent();
    ASSERT_TRUE(cache.LoadRecords({1}, 0, {}));
    ASSERT_EQ(tables.Sent(30).size(), 1u);
    EXPECT_EQ(tables.Sent(30)[0].sessionId, 77u);

    RowsCache& later = Shared();
    EXPECT_EQ(&later, &cache) << "a cache made later is found on the personal session as well";
    // The provider is destroyed here and not in TearDown, so that the closing request can be
    // checked while the server is still running.
    provider.reset();
    ASSERT_EQ(tables.Sent(25).size(), 1u);
    EXPECT_EQ(tables.Sent(25)[0].sessionId, 77u);
    EXPECT_EQ(kivnet::AgentSessions().GetExistingAgentSession(database, key), nullptr);
}

TEST_F(RowsCacheTest, ASortReadsTheCacheAndLoadsOnlyTheRecordsItLacks) {
    RowsCache& cache = Shared();
    ASSERT_TRUE(cache.LoadRecords({1}, 0, {}));
    kivnet::RowsCacheSortRows rows(cache, {});
    tables.server.ClearSent();
    // Record 1 is already stored, so only 2 and 3 are requested, together in a single request.
    rows.LoadMissingRecords({1, 2, 3});
    ASSERT_EQ(tables.Sent(30).size(), 1u);
    EXPECT_EQ(IdsOf(tables.Sent(30)[0].body), (std::vector<double>{2, 3}));
    RowRef row = rows.GetSortRow(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(Number(*row.Get()), 20);
    // GetSortRow only looks into the cache. An id has to go through LoadMissingRecords first, and
    // 4 was never in such a list.
    EXPECT_FALSE(rows.GetSortRow(4)) << "an id the cache lacks gives no row";
    tables.server.ClearSent();
    rows.LoadMissingRecords({1, 2, 3});
    EXPECT_TRUE(tables.Sent(30).empty()) << "loaded records are not asked again";

    RowsCacheSettings v = Settings();
    v.isVirtual = true;
    kivnet::RowsCacheSortRows virtualRows(*provider->GetRowsCache(v), {});
    virtualRows.LoadMissingRecords({1, 5});
    EXPECT_TRUE(tables.Sent(30).empty()) << "a virtual cache loads nothing";
}

TEST_F(RowsCacheTest, NullsSortAsTheSessionSaysUnlessTheSortTypeForcesThem) {
    RowsCacheSettings v = Settings();
    v.isVirtual = true;
    RowsCache& virtualCache = *provider->GetRowsCache(v);
    const struct {
        int32_t sortType;
        int32_t order;
    } cases[] = {{0, 2}, {1, 1}, {2, 0}, {3, 2}};
    // Sort types 1 and 2 fix the order at 1 and 0 whatever the session says. Types 0 and 3 force
    // nothing, and both get 2.
    for (const auto& c : cases) {
        const kivnet::NullSortOrder order = kivnet::NullSortOrderOf(virtualCache, c.sortType);
        EXPECT_EQ(order.mode, c.order) << c.sortType;
        EXPECT_EQ(order.compare_text, &adt::CompareTextCaseless) << "a virtual cache keeps the byte-weight order";
    }
}

TEST(RowsCacheTextCompare, EachCollationHasItsComparer) {
    EXPECT_EQ(kivnet::CollationTextCompare(kivnet::Collation::Plain), &adt::CompareTextCaseless);
    EXPECT_EQ(kivnet::CollationTextCompare(kivnet::Collation::WordSort), &adt::CompareTextByWeight);
}

}  // namespace
}  // namespace kivtest
