// Rows caches against kva: records of "Заказы" loaded through a rows cache; another client's
// change pushed as a replication and the row read again with the new value; server-made field
// values (96) and the rights they need; readers on several threads while replications arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../agent/RawClient.h"
#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../../rowsets/RowTestSupport.h"
#include "RecordsTestSupport.h"
#include "kivnet/caches/records/FieldValuesRequest.h"
#include "kivnet/caches/records/RowsCache.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::RecordRequester;
using kivnet::RowCacheProvider;
using kivnet::RowRef;
using kivnet::RowsCache;
using kivnet::RowsCacheSettings;
using KvaProcess = kva::test::KvaProcess;

// kAmount is a field of kOrders and kQuantity one of kLines. Table and field have to be chosen
// together, as the threaded test does by the parity of its counter.
constexpr double kDatabase = 400, kOrders = 101, kLines = 107, kCurrencies = 301;
constexpr int32_t kAmount = 2, kQuantity = 3;
// The demo's tag-59 kind of "Заказы": the kind of its server-made row ids.
constexpr int32_t kOrdersIdKind = 1;

RowsCacheSettings Table(double table) {
    RowsCacheSettings s;
    s.tableId = table;
    s.databaseId = kDatabase;
    return s;
}

// Another client of kva: the administrator, who changes rows.
class Changer {
public:
    explicit Changer(uint16_t port) : client_(port) {
        kva::test::LoginOptions o;
        o.password = kva::test::kAdminPassword;
        // A constructor cannot use the ASSERT macros, which return from the function, so a refused
        // login is noted and the object is still built.
        EXPECT_EQ(client_.Login(o).outcome, kva::test::LoginResult::Accepted);
    }
    // The field of the row takes the value, and the other sessions are told.
    void Change(double table, double row, int32_t field, double value) {
        // Requests are numbered from 1 within the connection. The views made by RawOf point at the
        // parameters of this call, which live until the items are encoded.
        client_.Request(++number_, 60015, kivnet::EncodeItems({{1, RawOf(row)}, {2, RawOf(field)}, {3, RawOf(value)}}),
                        false, table);
        // Waits for the reply, so kva has finished the request when Change returns. The push to
        // other sessions travels separately, and readers still have to wait for it.
        const kivnet::ServerUnit unit = client_.Next();
        EXPECT_EQ(unit.kind, kivnet::ServerUnit::Finished);
    }

private:
    template <class T>
    static std::string_view RawOf(const T& v) {
        return {reinterpret_cast<const char*>(&v), sizeof v};
    }
    kva::test::RawClient client_;
    uint32_t number_ = 0;
};

// One kva process serves the whole suite, while connection, provider and cache folder are made
// anew for each test. Changes made in kva therefore outlast a test, so values are best compared
// with what was read before.
class RowsCacheAtKva : public LiveConnectionTest {
protected:
    static void SetUpTestSuite() {
        LiveConnectionTest::SetUpTestSuite();
        kva_ = new KvaProcess;
    }
    static void TearDownTestSuite() {
        delete kva_;
        kva_ = nullptr;
    }
    void SetUp() override {
        LiveConnectionTest::SetUp();
        // Set before the connection and the provider are made, so that what they keep in the
        // user's cache folder goes to this test's scratch folder.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        provider = std::make_unique<RowCacheProvider>(listeners);
    }
    void TearDown() override {
        // The provider's caches go while the connection they use is still there.
        provider.reset();
        LiveConnectionTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // Reads the row until the field holds the value, applying queued reloads as a datamodel does.
    static bool ReadsAs(RowsCache& cache, double row, int32_t field, double value) {
        // The sleeps alone add up to 4000 times 2 ms, so the wait lasts at least 8 seconds before
        // it gives up. Queued replications are applied before the load, because they decide which
        // records must be read again.
        for (int i = 0; i < 4000; ++i) {
            cache.Storage()->ApplyReplications(RecordRequester{});
            EXPECT_TRUE(cache.LoadRows({row}, {}));
            RowRef got = cache.GetRow(row);
            if (got && got->LoadState() == 2 && StoredNumber(*got.Get(), field) == value) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static KvaProcess* kva_;
    kiv::test::ScratchFolder cache_;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<RowCacheProvider> provider;
};

KvaProcess* RowsCacheAtKva::kva_ = nullptr;

TEST_F(RowsCacheAtKva, RecordsOfOrdersLoadThroughARowsCache) {
    RowsCache& cache = *provider->GetRowsCache(Table(kOrders));
    ASSERT_EQ(cache.GetTableMetadata()->GetFieldCount(), 17) << log->All();
    kiv::IError* error = nullptr;
    // Row 999999 does not exist, yet the load succeeds: a missing row is not an error, but is
    // remembered as absent.
    EXPECT_TRUE(cache.LoadRows({1, 2, 3, 999999}, {}, &error)) << (error ? error->GetMessage() : "");
    for (const double id : {1.0, 2.0, 3.0}) {
        RowRef row = cache.GetRow(id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->LoadState(), 2);
        EXPECT_FALSE(std::isnan(StoredNumber(*row.Get(), 1))) << "NUM of row " << id;
    }
    EXPECT_TRUE(cache.IsRecordAbsent(999999));
    EXPECT_FALSE(cache.GetRow(999999));
}

TEST_F(RowsCacheAtKva, AnotherClientsChangeIsPushedAndTheRowReadAgain) {
    RowsCache& cache = *provider->GetRowsCache(Table(kOrders));
    ASSERT_TRUE(cache.LoadRows({3}, {}));
    RowRef before = cache.GetRow(3);
    ASSERT_TRUE(before);
    const double was = StoredNumber(*before.Get(), kAmount);
    // The temporary client lives for this statement only. The new value is derived from the one
    // read, so it differs from it whatever earlier tests left in the table.
    Changer(kva_->Port()).Change(kOrders, 3, kAmount, was + 100.5);
    EXPECT_TRUE(ReadsAs(cache, 3, kAmount, was + 100.5)) << log->All();
    EXPECT_GE(cache.Storage()->SliceCount(), 1u) << "the change came as a replication";
}

TEST_F(RowsCacheAtKva, FieldValuesGiveRowIdsOfKvasOwnAndSequenceNumbers) {
    RowsCache& cache = *provider->GetRowsCache(Table(kOrders));
    PlainRequest block(118);
    kiv::IError* error = nullptr;
    ASSERT_TRUE(block.Execute(&error, true));
    adt::MemoryBuffer reply;
    block.CopyResult(reply);
    double base = 0;
    // Tag 1 holds the 8-byte start of the id block given to this client. The block runs from base
    // + 1 to base + 1000, and the row ids checked below must lie outside it.
    for (const auto& [tag, data] : Elements(std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size())))
        if (tag == 1) std::memcpy(&base, data.data(), 8);

    std::vector<double> numbers;
    for (int call = 0; call < 2; ++call) {
        kivnet::FieldValuesRequest request(0, kOrders, 0, -1);
        ASSERT_EQ(cache.GetTableMetadata()->Tag59(), kOrdersIdKind);
        request.AddItem(-1, kOrdersIdKind, "");
        // The row id was asked for first, so it is results[0]. The table's own automatic field, 1,
        // follows as results[1].
        request.AddAutoValueItems(*cache.GetTableMetadata());
        const auto& results = request.Execute(&error);
        ASSERT_EQ(error, nullptr) << error->GetMessage();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].fieldId, -1);
        EXPECT_FALSE(results[0].value > base && results[0].value <= base + 1000) << "not in the client's block";
        EXPECT_EQ(results[1].fieldId, 1);
        numbers.push_back(results[1].value);
    }
    EXPECT_GT(numbers[0], 200) << "above every number the table holds";
    // The second request gets the next number although no row was saved with the first: asking is
    // enough to move the sequence on.
    EXPECT_EQ(numbers[1], numbers[0] + 1);
}

TEST_F(RowsCacheAtKva, FieldValuesNeedTheRightToChangeTheTable) {
    kivnet::FieldValuesRequest request(0, kCurrencies, 0, -1);
    request.AddItem(-1, 1, "");
    kiv::IError* error = nullptr;
    // Without the right the request gives an empty result and an error, which the caller has to
    // release.
    EXPECT_TRUE(request.Execute(&error).empty());
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Недостаточно прав для операции над узлом 301");
    error->Release();
}

// Readers on four threads, each through a rows cache of its own over one shared storage per
// table, while kva pushes a change every 10 ms; afterwards every row reads as kva holds it.
TEST_F(RowsCacheAtKva, ReadersOnFourThreadsWhileReplicationsArrive) {
    constexpr auto kDuration = std::chrono::seconds(5);
    constexpr int kRows = 20;
    std::vector<double> ids;
    for (int i = 1; i <= kRows; ++i) ids.push_back(i);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    // Each reader's rows cache is made here, its storage shared with the others of its table;
    // from then on the reader alone uses it.
    std::vector<std::unique_ptr<kivnet::DataNotificationList>> own;
    // Each provider keeps a reference to its list in own. The lists are held by pointer, so they
    // stay in place when the vector grows, and own is declared first, so it is destroyed after the
    // providers.
    std::vector<std::unique_ptr<RowCacheProvider>> mine;
    for (int t = 0; t < 4; ++t) {
        own.push_back(std::make_unique<kivnet::DataNotificationList>());
        mine.push_back(std::make_unique<RowCacheProvider>(*own.back()));
    }
    std::vector<RowsCache*> caches;
    // Readers 0 and 2 take the orders and readers 1 and 3 the lines, so each storage is shared by
    // two threads.
    for (int t = 0; t < 4; ++t) caches.push_back(mine[size_t(t)]->GetRowsCache(Table(t % 2 ? kLines : kOrders)));
    EXPECT_EQ(caches[0]->Storage(), caches[2]->Storage());
    EXPECT_EQ(caches[1]->Storage(), caches[3]->Storage());
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // starts.
        readers.emplace_back([&, t] {
            RowsCache& cache = *caches[size_t(t)];
            while (!stop.load()) {
                cache.Storage()->ApplyReplications(RecordRequester{});
                cache.LoadRows(ids, {});
                for (const double id : ids) {
                    if (cache.GetRow(id)) reads.fetch_add(1);
                }
            }
        });
    }
    Changer changer(kva_->Port());
    double last = 0;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        last = 1000 + n;
        changer.Change(n % 2 ? kLines : kOrders, 1 + n % kRows, n % 2 ? kQuantity : kAmount, last);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_GT(reads.load(), 0);

    // The last values of each table and row, as kva holds them now.
    std::map<std::pair<double, double>, double> held;
    const int changes = int(last - 1000) + 1;
    // Replays the writer's formula, later values replacing earlier ones. If last is 1250, there
    // were 251 changes, n from 0 to 250. The loop above and this one must be changed together.
    for (int n = 0; n < changes; ++n) held[{n % 2 ? kLines : kOrders, 1 + n % kRows}] = 1000 + n;
    RowsCache& orders = *provider->GetRowsCache(Table(kOrders));
    RowsCache& lines = *provider->GetRowsCache(Table(kLines));
    for (const auto& [key, value] : held) {
        RowsCache& cache = key.first == kOrders ? orders : lines;
        EXPECT_TRUE(ReadsAs(cache, key.second, key.first == kOrders ? kAmount : kQuantity, value))
            << key.first << " row " << key.second;
    }
}

}  // namespace
}  // namespace kivtest
