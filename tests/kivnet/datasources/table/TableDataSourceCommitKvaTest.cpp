// A datamodel with a table source over kva's demo "Заказы" changes rows through the source's rows
// cache and commits them through IDatamodel: the rows take kva's values, a rollback forgets them,
// a refused commit keeps the transaction, a lost reply is resent once, and a server transaction
// holds its changes in kva until 51 (or drops them with 52, a close or a failed 51); rowsets of
// other clients follow what many clients commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../KvaDatabaseValue.h"
#include "OrdersDatamodel.h"
#include "../../LiveConnection.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/commit/CommitRequest.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/rows/Row.h"
#include "platform/text/CodePages.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::RowRef;
using kivnet::RowsCache;
using Bytes = std::vector<uint8_t>;

constexpr double kOrders = orders::kTable, kDemoDatabase = 400;
constexpr int32_t kNum = 1, kNote = orders::kNote, kRowStamp = 16, kAuthor = 17;

std::string Ansi(const std::string& utf8) {
    std::string ansi(utf8.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, ansi.data(), static_cast<int>(ansi.size()));
    ansi.resize(n < 0 ? 0 : size_t(n));
    return ansi;
}

// The error's message and extra text, released.
struct Outcome {
    std::string message, extra;
};
Outcome Take(kiv::IError* error) {
    Outcome out;
    if (!error) return out;
    out.message = error->GetMessage() ? error->GetMessage() : "";
    out.extra = error->GetExtraText() ? error->GetExtraText() : "";
    error->Release();
    return out;
}

class TableDataSourceCommitKvaTest : public LiveKvaSuiteTest {
protected:
    static void SetUpTestSuite() {
        LiveKvaSuiteTest::SetUpTestSuite();
        InstallHostManagers();
    }
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port(), "admin", kva::test::kAdminPassword);
        // The server's version is known once the login is through: a first request waits for it.
        ASSERT_TRUE(Send(118, {}));
        adt::StartStaticObjects();
        kivnet::TheDataSourceKinds() = {};
        kivnet::RegisterTableDataSource();
    }
    void TearDown() override {
        for (Datamodel* d : datamodels_) d->Release();
        for (const auto& other : others_) other->StopIoThreads();
        others_.clear();
        kivnet::TheDataSourceKinds() = {};
        LiveKvaSuiteTest::TearDown();
        kivnet::DatamodelTree::FreeDelayedDatamodels();
        EXPECT_TRUE(kivnet::DatamodelTree::Delayed().empty());
        unsetenv("XDG_CACHE_HOME");
    }

    // Another client of the same kva: a connection of its own, logged in as the administrator too,
    // to which kva pushes what the first one commits.
    uint32_t OtherClient() {
        kivnet::ServerConnection& other =
            *others_.emplace_back(std::make_unique<kivnet::ServerConnection>(0, 1372, RoadTimings()));
        other.SetNotifyWindow(true);
        OpenParams p;
        p.server = Loopback(kva_->Port());
        p.user = "admin";
        p.password = kva::test::kAdminPassword;
        other.SetConnectionParams(p.Get());
        other.StartIoThreads();
        return other.Route();
    }
    // A top datamodel of the owner node with the orders as source 2, active, on the first
    // connection unless a route is named.
    Datamodel& Open(uint32_t route = 0, double owner = 0) {
        return *datamodels_.emplace_back(orders::Opened(route ? route : connection_->Route(), owner));
    }
    void Close(Datamodel& d) {
        std::erase(datamodels_, &d);
        d.Release();
    }
    static kivnet::DataSource& Source(Datamodel& d) { return orders::Source(d); }
    static RowsCache& Cache(Datamodel& d) { return orders::Cache(d); }
    static int32_t Column(RowsCache& cache, int32_t fieldId) { return orders::Column(cache, fieldId); }
    // The row's NOTE set through the rows cache, as the host's edit of a cell records it.
    // The row the datamodel shows, its record read from kva when the cache lacks it.
    static RowRef Shown(Datamodel& d, double rowId) {
        RowsCache& cache = Cache(d);
        kiv::IError* error = nullptr;
        EXPECT_TRUE(cache.LoadRecords({rowId}, 0, {}, &error));
        EXPECT_EQ(Take(error).message, "");
        return cache.GetRow(rowId);
    }
    static void EditNote(Datamodel& d, double rowId, const std::string& utf8) {
        RowsCache& cache = Cache(d);
        RowRef row = Shown(d, rowId);
        ASSERT_TRUE(row) << rowId;
        cache.AddModifiedRow(d, *row.Get(), kNote, Source(d), 2);
        ASSERT_TRUE(row->SetString(Column(cache, kNote), Ansi(utf8).c_str()));
    }
    // A new row (its id from kva) with its NOTE; 0 when it could not be made.
    static double AppendWithNote(Datamodel& d, const std::string& utf8) {
        std::string error;
        const double id = orders::AppendWithNote(d, Ansi(utf8), error);
        EXPECT_EQ(error, "");
        return id;
    }
    static std::optional<std::string> Note(Datamodel& d, double rowId) {
        RowRef row = Shown(d, rowId);
        if (!row) return std::nullopt;
        char text[512] = {};
        bool isNull = true;
        row->GetString(Column(Cache(d), kNote), text, sizeof text, isNull);
        if (isNull) return std::nullopt;
        std::u16string wide(sizeof text, u'\0');
        const int n = kiv::platform::MultiByteToWide(1251, text, wide.data(), static_cast<int>(wide.size()));
        wide.resize(n < 0 ? 0 : size_t(n));
        return kiv::platform::Utf16ToUtf8(wide);
    }

    std::optional<std::string> Value(const std::string& sql) const { return KvaDatabaseValue(kva_->Database(), sql); }
    std::optional<std::string> StoredNote(double rowId) const {
        return Value("SELECT f3 FROM rows_101 WHERE ID = " + KvaNumberText(rowId));
    }
    // A test command of kva (or request 118) on the connection.
    bool Send(int32_t command, const std::vector<std::pair<uint8_t, uint32_t>>& items) {
        std::unique_ptr<kivnet::Request, kivnet::RequestDestroyer> request(new kivnet::Request());
        request->SetCommand(command);
        request->SetRoute(connection_->Route());
        adt::MemoryBuffer body;
        adt::TaggedBufferWriter w(body);
        for (const auto& [tag, value] : items) w.WriteInt(tag, static_cast<int32_t>(value));
        w.Flush();
        if (body.Size()) request->SetBody(body.Data(), body.Size());
        kiv::IError* error = nullptr;
        const bool done = request->Execute(&error, true);
        EXPECT_EQ(Take(error).message, "");
        return done;
    }

    kiv::test::ScratchFolder cache_;
    std::vector<Datamodel*> datamodels_;
    std::vector<std::unique_ptr<kivnet::ServerConnection>> others_;
};

TEST_F(TableDataSourceCommitKvaTest, ACommitSendsEditsAppendsAndDeletesAndTheRowsTakeKvasValues) {
    Datamodel& d = Open();
    RowsCache& cache = Cache(d);
    const std::optional<std::string> stampBefore = Value("SELECT f16 FROM rows_101 WHERE ID = 61");
    d.StartTransaction(nullptr);
    EditNote(d, 61, "Правка в транзакции");
    const double newId = AppendWithNote(d, "Новый заказ");
    ASSERT_NE(newId, 0);
    ASSERT_TRUE(Value("SELECT ID FROM rows_101 WHERE ID = 121"));
    cache.DeleteRow(121, d, 2, adt::String());
    EXPECT_TRUE(d.IsModified());
    EXPECT_EQ(d.GetRowModificationState(kOrders, 61), 3);
    EXPECT_EQ(d.GetRowModificationState(kOrders, newId), 1);
    EXPECT_EQ(d.GetRowModificationState(kOrders, 121), 2);

    kiv::IError* error = nullptr;
    d.Commit(&error);
    ASSERT_EQ(Take(error).message, "");
    EXPECT_FALSE(d.InTransaction());
    EXPECT_TRUE(d.Modifications().Empty());
    EXPECT_EQ(StoredNote(61), "Правка в транзакции");
    EXPECT_NE(Value("SELECT f16 FROM rows_101 WHERE ID = 61"), stampBefore) << "kva stamped the row";
    EXPECT_EQ(StoredNote(newId), "Новый заказ");
    EXPECT_FALSE(Value("SELECT ID FROM rows_101 WHERE ID = 121"));

    // What kva set is in the rows the datamodel shows.
    RowRef shown = Shown(d, newId);
    ASSERT_TRUE(shown);
    double number = 0, author = 0;
    bool isNull = true;
    ASSERT_TRUE(shown->GetDouble(Column(cache, kNum), number, isNull));
    EXPECT_FALSE(isNull);
    EXPECT_EQ(KvaNumberText(number),
              Value("SELECT f1 FROM rows_101 WHERE ID = " + KvaNumberText(newId)).value_or("none"));
    shown->GetDouble(Column(cache, kAuthor), author, isNull);
    EXPECT_FALSE(isNull) << "the author kva set";
    RowRef edited = Shown(d, 61);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->IsNull(Column(cache, kRowStamp)));

    // A second datamodel of the process reads the committed rows.
    Datamodel& other = Open();
    EXPECT_EQ(Note(other, 61), "Правка в транзакции");
    EXPECT_EQ(Note(other, newId), "Новый заказ");
}

// The items of a tagged stream in order, nested blocks unopened.
std::vector<std::pair<uint8_t, Bytes>> Items(const uint8_t* data, uint32_t size) {
    adt::MemoryBuffer buffer;
    buffer.Assign(data, size);
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, Bytes>> items;
    while (const uint8_t tag = reader.NextTag()) {
        Bytes bytes(reader.Size());
        reader.ReadFixed(bytes.data(), static_cast<uint32_t>(bytes.size()));
        items.emplace_back(tag, std::move(bytes));
    }
    return items;
}

// A rows cache made with its own owner (isolated, its settings' key field the order number):
// its edit and its delete name the owner node in 5 and the row by its key values in 37, and kva
// changes the rows the keys name in the table that the owner's source loaded.
TEST_F(TableDataSourceCommitKvaTest, AKeyedCachesEditAndDeleteNameTheOwnerAndTheRowsKey) {
    // The owner: the demo's database node, which the administrator may see.
    const double owner = kDemoDatabase;
    Datamodel& d = Open(0, owner);
    kivnet::RowsCacheSettings settings;
    settings.tableId = kOrders;
    settings.isIsolated = true;
    settings.ownerId = owner;
    settings.columns = {kNum};
    RowsCache* keyed = kivnet::DatamodelCommitCaches::TreeRowsCaches(d).GetRowsCache(settings);
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(keyed, &Cache(d));
    const double edited = 63, deleted = 64;
    const std::optional<std::string> editedNumber = Value("SELECT f1 FROM rows_101 WHERE ID = 63");
    const std::optional<std::string> deletedNumber = Value("SELECT f1 FROM rows_101 WHERE ID = 64");
    ASSERT_TRUE(editedNumber && deletedNumber);
    // The records come as the owner's source asks for them: kva learns which table the owner reads.
    kivnet::RecordRequester requester;
    requester.ownerId = owner;
    kiv::IError* error = nullptr;
    ASSERT_TRUE(keyed->LoadRecords({edited, deleted}, 0, requester, &error));
    ASSERT_EQ(Take(error).message, "");

    d.StartTransaction(nullptr);
    RowRef row = keyed->GetRow(edited);
    ASSERT_TRUE(row);
    keyed->AddModifiedRow(d, *row.Get(), kNote, Source(d), 2);
    ASSERT_TRUE(row->SetString(Column(*keyed, kNote), Ansi("Правка по ключу").c_str()));
    keyed->DeleteRow(deleted, d, 2, adt::String());

    // The body the commit sends, as the datamodel's commit caches answer for the cache.
    kivnet::DatamodelCommitCaches caches(kivnet::DatamodelCommitCaches::TreeRowsCaches(d), nullptr,
                                         connection_->PackedServerVersion());
    EXPECT_EQ(caches.KeyedOwnerId(*keyed), owner);
    EXPECT_EQ(caches.KeyFields(*keyed), std::vector<int32_t>{kNum});
    EXPECT_EQ(caches.KeyedOwnerId(Cache(d)), 0.0) << "the source's shared cache is not keyed";
    kivnet::CommitRequest request(connection_->PackedServerVersion(), &caches);
    for (const auto& record : d.Modifications().Records()) request.AddModification(kDemoDatabase, *record);
    request.PrepareBody();
    const adt::MemoryBuffer& body = request.BodyBuffer();
    std::vector<Bytes> tables, keys;
    for (const auto& [tag, data] : Items(body.Data(), body.Size())) {
        if (tag == 5) tables.push_back(data);
        if (tag == 37) keys.push_back(data);
    }
    ASSERT_EQ(tables, std::vector<Bytes>{Double(owner)}) << "the owner in place of the table, once for both";
    ASSERT_EQ(keys.size(), 2u) << "the edit's key and the delete's";
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto key = Items(keys[i].data(), static_cast<uint32_t>(keys[i].size()));
        ASSERT_EQ(key.size(), 2u);
        EXPECT_EQ(key[0], (std::pair<uint8_t, Bytes>{4, Int32(kNum)}));
        EXPECT_EQ(key[1].first, 11) << "the number's value item";
        int32_t number = 0;
        ASSERT_EQ(key[1].second.size(), 4u);
        std::memcpy(&number, key[1].second.data(), 4);
        EXPECT_EQ(std::to_string(number), i == 0 ? *editedNumber : *deletedNumber);
    }

    d.Commit(&error);
    ASSERT_EQ(Take(error).message, "");
    EXPECT_EQ(StoredNote(edited), "Правка по ключу");
    EXPECT_FALSE(Value("SELECT ID FROM rows_101 WHERE ID = 64")) << "the row the delete's key names";
    EXPECT_TRUE(Value("SELECT ID FROM rows_101 WHERE ID = 65")) << "its neighbour stays";
}

TEST_F(TableDataSourceCommitKvaTest, RollbackForgetsTheChangesAndCommitAndContinueKeepsTheTransactionOpen) {
    Datamodel& d = Open();
    const std::optional<std::string> before = StoredNote(62);
    d.StartTransaction(nullptr);
    EditNote(d, 62, "Отменено");
    kiv::IError* error = nullptr;
    d.Rollback(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_FALSE(d.InTransaction());
    EXPECT_TRUE(d.Modifications().Empty());
    EXPECT_EQ(Cache(d).FindRowItem(62), nullptr) << "the rows caches are emptied";
    EXPECT_EQ(StoredNote(62), before);
    EXPECT_EQ(Note(d, 62), before) << "read again from kva";

    d.StartTransaction(nullptr);
    EditNote(d, 63, "Продолжение");
    error = nullptr;
    d.CommitAndContinue(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_TRUE(d.InTransaction());
    EXPECT_TRUE(d.Modifications().Empty());
    EXPECT_EQ(StoredNote(63), "Продолжение");
    EditNote(d, 63, "Ещё раз");
    error = nullptr;
    d.Commit(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_EQ(StoredNote(63), "Ещё раз");
}

TEST_F(TableDataSourceCommitKvaTest, ARefusedCommitKeepsTheTransactionWithEveryRecordAndKvasText) {
    Datamodel& d = Open();
    d.StartTransaction(nullptr);
    EditNote(d, 64, "Верно");
    // The order lines of orders 1 … 50 refer to them.
    Cache(d).DeleteRow(10, d, 2, adt::String());
    ASSERT_EQ(d.Modifications().Count(), 2u);
    kiv::IError* error = nullptr;
    d.Commit(&error);
    const Outcome refused = Take(error);
    EXPECT_EQ(refused.message.rfind("Запись 10 таблицы 101 нельзя удалить: на неё ссылается запись ", 0), 0u)
        << refused.message;
    EXPECT_TRUE(d.InTransaction());
    EXPECT_TRUE(d.IsModified());
    EXPECT_EQ(d.Modifications().Count(), 2u);
    EXPECT_EQ(d.GetRowModificationState(kOrders, 10), 2);
    EXPECT_NE(StoredNote(64), "Верно") << "one transaction: nothing applied";
    EXPECT_TRUE(Value("SELECT ID FROM rows_101 WHERE ID = 10"));

    error = nullptr;
    d.Rollback(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_TRUE(d.Modifications().Empty());
    EXPECT_FALSE(Cache(d).IsRowDeleted(10));
}

TEST_F(TableDataSourceCommitKvaTest, ACommitWhoseReplyIsLostWithTheConnectionIsAppliedOnce) {
    Datamodel& d = Open();
    d.StartTransaction(nullptr);
    const double newId = AppendWithNote(d, "Потерянный ответ");
    ASSERT_NE(newId, 0);
    // kva applies the next commit and closes the connection instead of replying.
    ASSERT_TRUE(Send(60018, {{1, 0}, {2, 1}}));
    kiv::IError* error = nullptr;
    d.Commit(&error);
    EXPECT_EQ(Take(error).message, "");
    EXPECT_NE(kva_->Log().find("came again: answered as recorded"), std::string::npos);
    EXPECT_EQ(Value("SELECT count(*) FROM rows_101 WHERE ID = " + KvaNumberText(newId)), "1");
    EXPECT_FALSE(d.InTransaction());
}

// The server transaction's changes as kva's database shows them to everybody else.
TEST_F(TableDataSourceCommitKvaTest, AServerTransactionHoldsItsChangesUntil51AndDropsThemOtherwise) {
    enum End { kCommit, kRollback, kClose, kFailedCommit };
    struct Case {
        End end;
        double row;
        bool kept;
        const char* message;
        const char* extra;
    };
    const Case cases[] = {
        {kCommit, 70, true, "", ""},
        {kRollback, 71, false, "", ""},
        {kClose, 72, false, "", ""},
        {kFailedCommit, 73, false, "Тестовый отказ фиксации транзакции", "изменения серверной транзакции отменены"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        const std::optional<std::string> before = StoredNote(c.row);
        Datamodel& d = Open();
        kiv::IError* error = nullptr;
        d.StartServerTransaction(&error);
        ASSERT_EQ(Take(error).message, "");
        EXPECT_TRUE(d.InTransaction());
        EXPECT_EQ(d.GetServerSessionId(kDemoDatabase), -1) << "only a tree marked by flag 0x40 names its holder";
        EditNote(d, c.row, "Серверная транзакция");
        error = nullptr;
        d.CommitAndContinue(&error);
        ASSERT_EQ(Take(error).message, "");
        EXPECT_TRUE(d.IsModified()) << "sent, not yet committed";
        EXPECT_EQ(StoredNote(c.row), before) << "nobody else sees the changes yet";
        if (c.end == kFailedCommit) {
            ASSERT_TRUE(Send(60017, {}));
        }
        error = nullptr;
        switch (c.end) {
            case kCommit:
            case kFailedCommit: d.Commit(&error); break;
            case kRollback: d.Rollback(&error); break;
            case kClose: Close(d); break;
        }
        const Outcome outcome = Take(error);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.extra, c.extra);
        if (c.end != kClose) {
            EXPECT_FALSE(d.InTransaction());
            EXPECT_FALSE(d.IsServerTransaction());
            EXPECT_EQ(d.GetServerSessionId(kDemoDatabase), -1);
        }
        EXPECT_EQ(StoredNote(c.row), c.kept ? std::optional<std::string>("Серверная транзакция") : before);
    }
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// The rowset of a source, as the host holds it.
struct HeldRowset {
    kiv::IDbRowset* rowset = nullptr;
    HeldRowset(Datamodel& d, int32_t uid) { d.GetRowset(uid, &rowset); }
    ~HeldRowset() {
        if (rowset) rowset->Release();
    }
    HeldRowset(const HeldRowset&) = delete;
    HeldRowset& operator=(const HeldRowset&) = delete;
    kiv::IDbRowset& operator*() const { return *rowset; }
};

double CurrentId(kiv::IDbRowset& rowset) {
    kiv::TRowInfo info;
    rowset.GetCurrentRowInfo(info);
    return info.id;
}

// Client A appends, edits and deletes orders and commits; client B, with the orders open in a
// rowset, gets kva's push, and after its datamodel applies the replications and the rowset is read
// again it shows the new row, the changed note and no deleted row, its current row kept. B cannot
// delete an order that order lines refer to: kva's check refuses it.
TEST_F(TableDataSourceCommitKvaTest, AnotherClientsRowsetShowsTheCommittedChangesAfterThePush) {
    Datamodel& a = Open();
    // A's new row takes its id from a block kva gave A's session: it is made before B connects,
    // since the process's sessions of one database ask for id blocks on the latest connection.
    a.StartTransaction(nullptr);
    const double newId = AppendWithNote(a, "Заказ другого клиента");
    ASSERT_NE(newId, 0);
    Datamodel& b = Open(OtherClient());
    HeldRowset shown(b, 2);
    ASSERT_NE(shown.rowset, nullptr);
    kiv::IDbRowset& rowset = *shown;
    ASSERT_TRUE(Source(b).EnsureLoaded());
    const int32_t before = rowset.GetRowCount();
    ASSERT_GT(before, 100);
    ASSERT_GE(rowset.IndexOf(119), 0);
    ASSERT_EQ(Note(b, 66), StoredNote(66));
    kiv::IError* error = nullptr;
    rowset.SetCurrentRowByID(5, &error);
    ASSERT_EQ(Take(error).message, "");
    const uint32_t changeNo = Cache(b).CacheChangeNo();

    EditNote(a, 66, "Правка другого клиента");
    Cache(a).DeleteRow(119, a, 2, adt::String());
    error = nullptr;
    a.Commit(&error);
    ASSERT_EQ(Take(error).message, "");
    ASSERT_EQ(StoredNote(66), "Правка другого клиента");

    // The push arrives on B's receiving thread; B's storage counts it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Cache(b).CacheChangeNo() == changeNo && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(Cache(b).CacheChangeNo(), changeNo) << "no replication pushed to the other client";
    EXPECT_EQ(rowset.GetRowCount(), before) << "nothing changes before the rowset is read again";

    // The push queued the edited row's reload; the datamodel sends it, and its answer comes on
    // the receiving thread.
    kivnet::RecordContentStorage& storage = *Cache(b).Storage();
    const uint32_t answers = storage.ChangeCount();
    b.ApplyReplications();
    while (storage.ChangeCount() == answers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(storage.ChangeCount(), answers) << "the queued reload was not sent";
    rowset.RefreshIfChanged();
    ASSERT_TRUE(Source(b).EnsureLoaded());
    EXPECT_EQ(rowset.GetRowCount(), before);
    EXPECT_GE(rowset.IndexOf(newId), 0) << "the appended row";
    EXPECT_EQ(rowset.IndexOf(119), -1) << "the deleted row";
    EXPECT_EQ(std::to_string(rowset.GetRowCount()), Value("SELECT count(*) FROM rows_101").value_or("none"));
    EXPECT_EQ(CurrentId(rowset), 5) << "the current row stays";
    EXPECT_EQ(Note(b, 66), "Правка другого клиента");
    EXPECT_EQ(Note(b, newId), "Заказ другого клиента");

    // Order lines refer to order 10: kva's check refuses B's deletion and the row stays.
    b.StartTransaction(nullptr);
    const int32_t index = rowset.IndexOf(10);
    ASSERT_GE(index, 0);
    error = nullptr;
    rowset.DeleteRow(index, &error);
    EXPECT_NE(Take(error).message.find("нельзя удалить: на неё ссылается запись"), std::string::npos);
    EXPECT_EQ(rowset.IndexOf(10), index);
    b.Rollback(nullptr);
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

std::vector<double> SortedIds(kivnet::DataSource& source) {
    std::vector<double> ids;
    source.Rowset()->GetRowIds(ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Five clients commit appends and deletes of orders round after round while five others keep
// the orders open in a rowset and read it again between rounds, as kva's pushes arrive on their
// receiving threads. Afterwards every open rowset shows exactly the rows kva stores, its current
// row kept, and the notes of the rows appended last. Bounded: 5 × 13 commits and 60 s.
TEST_F(TableDataSourceCommitKvaTest, RowsetsKeptOpenWhileOthersCommitEndWithTheStoredRows) {
    constexpr int kWriters = 5, kReaders = 5, kRounds = 12;
    std::vector<Datamodel*> writers;
    std::vector<std::vector<double>> appended(kWriters);
    auto round = [&](int r) {
        for (int w = 0; w < kWriters; ++w) {
            Datamodel& d = *writers[size_t(w)];
            d.StartTransaction(nullptr);
            const double id = AppendWithNote(d, "Заказ " + std::to_string(w) + "-" + std::to_string(r));
            ASSERT_NE(id, 0) << w << "-" << r;
            std::vector<double>& own = appended[size_t(w)];
            own.push_back(id);
            // The row appended two rounds ago goes: nothing refers to it.
            if (own.size() > 2) {
                Cache(d).DeleteRow(own[own.size() - 3], d, 2, adt::String());
                own.erase(own.end() - 3);
            }
            kiv::IError* error = nullptr;
            d.Commit(&error);
            ASSERT_EQ(Take(error).message, "") << w << "-" << r;
        }
    };
    std::vector<Datamodel*> readers;
    for (int v = 0; v < kReaders; ++v) {
        Datamodel& d = *readers.emplace_back(&Open(OtherClient()));
        ASSERT_TRUE(Source(d).EnsureLoaded());
        kiv::IError* error = nullptr;
        Source(d).Rowset()->RowsetInterface()->SetCurrentRowByID(5, &error);
        ASSERT_EQ(Take(error).message, "");
        ASSERT_EQ(Source(d).Rowset()->CurrentRowId(), 5);
    }
    // The writers work on the first connection, and so do their requests for new ids: kva takes
    // a new row only from the session its id was given to.
    const kivnet::RequestRouteScope onRoute(connection_->Route());
    for (int w = 0; w < kWriters; ++w) ASSERT_TRUE(Source(*writers.emplace_back(&Open())).EnsureLoaded());
    auto read = [&](Datamodel& d) {
        d.ApplyReplications();
        kiv::IDbRowset& rowset = *Source(d).Rowset()->RowsetInterface();
        rowset.RefreshIfChanged();
        EXPECT_TRUE(Source(d).EnsureLoaded());
    };
    for (int r = 0; r <= kRounds; ++r) {
        round(r);
        if (HasFatalFailure()) return;
        for (Datamodel* d : readers) read(*d);
    }

    std::vector<double> stored;
    const std::string list = Value("SELECT group_concat(ID) FROM (SELECT ID FROM rows_101 ORDER BY ID)").value_or("");
    for (size_t from = 0; from < list.size();) {
        const size_t comma = std::min(list.find(',', from), list.size());
        stored.push_back(std::stod(list.substr(from, comma - from)));
        from = comma + 1;
    }
    for (const std::vector<double>& own : appended)
        for (const double id : own) EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), id)) << id;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (Datamodel* d : readers) {
        while (SortedIds(Source(*d)) != stored && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            read(*d);
        }
        EXPECT_EQ(SortedIds(Source(*d)), stored);
        EXPECT_EQ(Source(*d).Rowset()->CurrentRowId(), 5) << "the current row stays";
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(Note(*d, appended[size_t(w)].back()),
                      "Заказ " + std::to_string(w) + "-" + std::to_string(kRounds));
    }
}

}  // namespace
}  // namespace kivtest
