// The transaction of a datamodel against a scripted server that answers commits (32) and the ends
// of server transactions (51, 52), with the tree's rows caches stood in for by a recorder.
#include "kivnet/datasources/datamodel/DatamodelTransaction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../ScriptedServer.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::RowsCache;

constexpr uint32_t kOldAgent = 0x05020064;

// The tree's rows caches and agent sessions: what the transaction asked of them.
class RecordingCaches final : public kivnet::TransactionCaches {
public:
    uint32_t AgentVersion() override { return kOldAgent; }
    kivnet::CommitRows* Rows() override { return nullptr; }
    bool IsVirtual(RowsCache& cache) override { return &cache == Virtual(); }
    bool HasChanges(RowsCache&) override { return true; }
    void GetMetadataId(RowsCache&, double& databaseId, int32_t& session) override {
        databaseId = 400;
        session = cacheSession;
    }
    void ApplyCommitted(RowsCache&, kivnet::Modification& record, Datamodel&,
                        const kivnet::ServerModification*) override {
        applied.push_back(record.row_id);
    }
    void Committed(const std::unordered_set<double>& tables) override { committedTables = tables; }
    void ClearAll(bool storages) override { calls.push_back(storages ? "clear all with storages" : "clear all"); }
    void RemoveRow(RowsCache&, kivnet::Modification& record) override {
        calls.push_back("remove " + std::to_string(int(record.row_id)));
    }
    void ClearDeletingRecords() override { calls.push_back("clear deleting"); }
    std::vector<std::pair<double, int32_t>> OrdinaryCaches() override { return {{101, 3}, {102, -1}}; }
    void SwitchToPersonalSessions(int32_t holderId) override {
        calls.push_back("personal " + std::to_string(holderId));
    }
    void LeavePersonalSessions() override { calls.push_back("leave personal"); }
    int32_t PersonalSession(double, int32_t holderId) override { return 20 + holderId; }
    void ClosePersonalSessions(int32_t holderId) override { calls.push_back("close " + std::to_string(holderId)); }
    void AddRowsMemoryStat(kiv::TDmStat& stat) override { ++stat.rowCacheCount; }

    static RowsCache* Virtual() { return reinterpret_cast<RowsCache*>(0x10); }
    static RowsCache* Shared() { return reinterpret_cast<RowsCache*>(0x20); }

    int32_t cacheSession = -1;
    std::vector<double> applied;
    std::unordered_set<double> committedTables;
    std::vector<std::string> calls;
};

class DatamodelTransactionTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::DataSourceKinds& kinds = kivnet::TheDataSourceKinds();
        kinds = {};
        kinds.table = &MakeTable;
        kinds.root = &MakeRoot;
        server.Answer(32, {});
        server.Answer(51, {});
        server.Answer(52, {});
        server.Start();
        top = new Datamodel(900, nullptr, "orders", nullptr, 55, nullptr, nullptr);
        top->GetRootSharedData().caches = &caches;
        kiv::IDbRowset* rowset = nullptr;
        top->CreateTableDataSource(101, 0, -1, 0, &rowset, nullptr);
        rowset->Release();
        source = static_cast<TestSource*>(top->DataSources().back().get());
    }
    void TearDown() override {
        top->Release();
        server.Stop();
        server.ServeQueued();
        kivnet::TheDataSourceKinds() = {};
        RequestTest::TearDown();
    }
    // A direct delete of the row on the database and agent session, added to the list.
    static void Direct(Datamodel& datamodel, double rowId, double database = 400, int32_t session = -1,
                       int32_t kind = kivnet::kDirectDeleteModification) {
        auto record = kind == kivnet::kDirectDeleteModification
                          ? std::unique_ptr<kivnet::DirectModification>(new kivnet::DirectDeleteModification)
                          : std::unique_ptr<kivnet::DirectModification>(new kivnet::DirectAppendModification);
        record->table_id = 101;
        record->row_id = rowId;
        record->database_id = database;
        record->agent_session = session;
        datamodel.GetTransactionModifications().Append(std::move(record), true);
    }
    static void Cached(Datamodel& datamodel, int32_t kind, double rowId, RowsCache* cache, bool real = true) {
        auto* record = datamodel.GetTransactionModifications().AddModification(kind, cache, 0, -1, 101, rowId, 900);
        ASSERT_NE(record, nullptr);
        datamodel.GetTransactionModifications().SetHasRealChanges(real);
    }
    static std::string Take(kiv::IError*& error) {
        std::string text = error ? std::string(error->GetMessage()) + "|" + error->GetExtraText() : "";
        if (error) error->Release();
        error = nullptr;
        return text;
    }
    std::vector<SentRequest> SentOf(uint32_t command) const {
        std::vector<SentRequest> out;
        for (const SentRequest& s : server.Sent())
            if (s.command == command) out.push_back(s);
        return out;
    }

    ScriptedServer server;
    RecordingCaches caches;
    Datamodel* top = nullptr;
    TestSource* source = nullptr;
    kiv::IError* error = nullptr;
};

// Cursors of the tree's lists: one the holder modified, one another datamodel modified, one
// untouched; what each step of the transaction leaves of them.
TEST_F(DatamodelTransactionTest, TheStepsResetTheHoldersMarksOnTheCursorsAndDropTheirRows) {
    auto& cursors = top->GetRootSharedData().cursors;
    cursors = std::make_unique<kivnet::CachedCursorManager>(nullptr);
    kivnet::CursorKey listKey;
    listKey.AddInt64(101);
    listKey.table_id = 101;
    kivnet::CachedCursorList* list = cursors->GetCursorList(listKey);
    auto cursor = [&](int32_t n) {
        kivnet::CursorKey key;
        key.AddInt(n);
        return list->GetCursor(0, key, 0);
    };
    kivnet::CachedCursor* mine = cursor(1);
    kivnet::CachedCursor* others = cursor(2);
    cursor(3);
    struct Step {
        const char* name;
        void (*run)(Datamodel&, kiv::IError**);
        bool dropsRows;  // afterwards only the cursor still modified is left
    };
    const Step steps[] = {
        {"start", [](Datamodel& d, kiv::IError** e) { d.StartTransaction(e); }, false},
        {"commit", [](Datamodel& d, kiv::IError** e) { d.Commit(e); }, false},
        {"rollback", [](Datamodel& d, kiv::IError** e) { d.Rollback(e); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (std::string(step.name) != "start") top->StartTransaction(nullptr);
        mine->SetModified(top->GetId(), 0);
        others->SetModified(top->GetId() + 1000, 0);
        step.run(*top, &error);
        EXPECT_EQ(Take(error), "");
        EXPECT_TRUE(others->modified) << "another datamodel's mark stays";
        if (step.dropsRows) {
            EXPECT_EQ(list->CursorCount(), 1u);
            continue;
        }
        EXPECT_EQ(list->CursorCount(), 3u);
        EXPECT_FALSE(mine->modified);
        EXPECT_EQ(mine->modifier_datamodel, 0);
        others->modified = false;
        others->modifier_datamodel = 0;
    }
}

TEST_F(DatamodelTransactionTest, TheStateOfTheHoldersTransaction) {
    EXPECT_FALSE(top->InTransaction());
    top->Commit(&error);
    EXPECT_EQ(Take(error), "Транзакция не начата, изменения модели данных невозможно|");
    top->Rollback(&error);
    EXPECT_EQ(Take(error), "Транзакция не начата, изменения модели данных невозможно|");
    top->StartTransaction(&error);
    EXPECT_EQ(error, nullptr);
    kiv::IDatamodel* made = nullptr;
    top->CreateChildDatamodel(0, "child", nullptr, &made);
    auto* child = static_cast<Datamodel*>(made);
    EXPECT_TRUE(child->InTransaction()) << "the child shares its holder's";
    child->StartTransaction(&error);
    EXPECT_EQ(Take(error), "Транзакция уже открыта|Datamodel::StartTransaction");
    child->Release();
}

TEST_F(DatamodelTransactionTest, RowStatesAndTheModifiedMark) {
    top->StartTransaction(&error);
    struct Case {
        const char* what;
        std::vector<int32_t> kinds;  // oldest first
        int32_t state;
    };
    const Case cases[] = {
        {"appended then changed", {kivnet::kAppendModification, kivnet::kEditModification}, 1},
        {"changed then deleted", {kivnet::kEditModification, kivnet::kDeleteModification}, 2},
        {"changed", {kivnet::kEditModification}, 3},
        {"a direct append", {kivnet::kDirectAppendModification}, 1},
        {"unknown", {}, 0},
    };
    double row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        row += 1;
        for (const int32_t kind : c.kinds) {
            if (kind >= kivnet::kDirectAppendModification) {
                Direct(*top, row, 400, -1, kind);
            } else {
                Cached(*top, kind, row, RecordingCaches::Shared());
            }
        }
        EXPECT_EQ(top->GetRowModificationState(101, row), c.state);
        EXPECT_EQ(top->GetRowModificationState(102, row), 0) << "another table";
    }
    EXPECT_TRUE(top->IsModified());
    top->GetTransactionModifications().Clear();
    Cached(*top, kivnet::kEditModification, 50, RecordingCaches::Virtual(), false);
    EXPECT_FALSE(top->IsModified()) << "only virtual tables";
    EXPECT_EQ(top->GetModifications(), &top->Modifications());
    EXPECT_EQ(top->ModificationReaders(), 1);
}

TEST_F(DatamodelTransactionTest, ACommitSendsTheHoldersRecordsAndClosesTheTransaction) {
    top->StartTransaction(&error);
    top->Commit(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(SentOf(32).empty()) << "an empty list sends nothing";
    EXPECT_FALSE(top->InTransaction());
    EXPECT_EQ(source->notified.back(), 4);

    top->StartTransaction(&error);
    kiv::IDatamodel* made = nullptr;
    top->CreateChildDatamodel(0, "child", nullptr, &made);
    auto* child = static_cast<Datamodel*>(made);
    Direct(*child, 7);
    Cached(*child, kivnet::kDeleteModification, 8, RecordingCaches::Shared());
    Cached(*child, kivnet::kDeleteModification, 9, RecordingCaches::Virtual());
    child->Commit(&error);
    EXPECT_EQ(Take(error), "");
    const std::vector<SentRequest> commits = SentOf(32);
    ASSERT_EQ(commits.size(), 1u) << "one group, one request";
    EXPECT_EQ(commits[0].nodeId, 400);
    EXPECT_NE(commits[0].body.find(TagBytes(3, LeBytes(7.0))), std::string::npos);
    EXPECT_NE(commits[0].body.find(TagBytes(3, LeBytes(8.0))), std::string::npos);
    EXPECT_EQ(commits[0].body.find(TagBytes(3, LeBytes(9.0))), std::string::npos) << "a virtual table's row";
    EXPECT_TRUE(top->Modifications().Empty());
    EXPECT_FALSE(top->InTransaction());
    EXPECT_EQ(caches.applied, (std::vector<double>{8, 9}));
    EXPECT_EQ(caches.committedTables, (std::unordered_set<double>{101}));
    child->Release();
}

TEST_F(DatamodelTransactionTest, AFailedSendKeepsTheTransactionAndSaysWhatReachedTheServer) {
    struct Case {
        const char* what;
        std::function<void(Datamodel&)> fill;
        std::function<void()> serve;
        std::string error;
        size_t left;  // records left in the list
    };
    const Case cases[] = {
        {"a table without a physical table",
         [this](Datamodel& d) {
             caches.cacheSession = -2;
             Cached(d, kivnet::kDeleteModification, 8, RecordingCaches::Shared());
         },
         [] {},
         "Таблица из модели данных не ссылается на физическую таблицу, применение изменений невозможно|(table "
         "node: 101, database node: 400)",
         1},
        {"two requests with changes in one group",
         [](Datamodel& d) {
             Direct(d, 7, 400, -1);
             Direct(d, 8, 400, 3);
         },
         [] {}, "Пакетная обработка запросов пока не реализована.|", 2},
        {"the second of two groups answered with a malformed part",
         [](Datamodel& d) {
             Direct(d, 7, 400);
             Direct(d, 8, 401);
         },
         [this] {
             server.Run(32, [](const SentRequest& s) -> ScriptedServer::Parts {
                 if (s.nodeId == 401) return {TagBytes(38, "ab")};
                 return {};
             });
         },
         "Invalid tag size(38) [need:4, but:2]|изменения уже зафиксированы в базах данных: 400", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* datamodel = new Datamodel(900, nullptr, "d", nullptr, 55, nullptr, nullptr);
        datamodel->GetRootSharedData().caches = &caches;
        datamodel->StartTransaction(&error);
        server.Heal(32);
        server.Answer(32, {});
        c.fill(*datamodel);
        c.serve();
        datamodel->Commit(&error);
        EXPECT_EQ(Take(error), c.error);
        EXPECT_TRUE(datamodel->InTransaction()) << "the transaction stays open";
        EXPECT_EQ(datamodel->Modifications().Count(), c.left);
        caches.cacheSession = -1;
        datamodel->Release();
    }
    EXPECT_NE(log->All().find("не ссылается на физическую таблицу"), std::string::npos) << "logged as an error";
}

TEST_F(DatamodelTransactionTest, ARollbackEmptiesTheTreesCachesAndRefreshes) {
    top->StartTransaction(&error);
    Cached(*top, kivnet::kEditModification, 8, RecordingCaches::Shared());
    top->Rollback(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(top->InTransaction());
    EXPECT_TRUE(top->Modifications().Empty());
    EXPECT_EQ(caches.calls, (std::vector<std::string>{"clear all", "clear deleting"}));
    EXPECT_EQ(source->notified.back(), 5);
    top->CommitAndContinue(&error);
    EXPECT_EQ(Take(error), "Транзакция не начата, изменения модели данных невозможно|");
    top->StartTransaction(&error);
    top->CommitAndContinue(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(top->InTransaction()) << "committed and started again";
}

TEST_F(DatamodelTransactionTest, ServerTransactionsEndWithOneRequestPerRowsCache) {
    kiv::IDatamodel* made = nullptr;
    top->CreateChildDatamodel(0, "child", nullptr, &made);
    auto* child = static_cast<Datamodel*>(made);
    child->StartServerTransaction(&error);
    EXPECT_EQ(Take(error), "Модель данных не может работать в режиме персональной сессии|");
    child->Release();

    top->StartServerTransaction(&error);
    ASSERT_EQ(error, nullptr);
    top->StartServerTransaction(&error);
    EXPECT_EQ(Take(error), "Модель данных не может работать в режиме персональной сессии|") << "twice";
    EXPECT_TRUE(top->InTransaction());
    Direct(*top, 7);
    top->CommitAndContinue(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(top->InTransaction()) << "the server keeps the changes";
    EXPECT_EQ(SentOf(32).size(), 1u);
    top->Commit(&error);
    EXPECT_EQ(Take(error), "");
    const std::vector<SentRequest> ends = SentOf(51);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].nodeId, 101);
    EXPECT_EQ(ends[0].sessionId, 3u);
    EXPECT_EQ(ends[1].sessionId, 0xFFFFFFFFu);
    EXPECT_TRUE(ends[0].body.empty());
    EXPECT_FALSE(top->InTransaction());
    EXPECT_FALSE(top->IsServerTransaction());
    const std::string id = std::to_string(top->GetId());
    // The sent changes keep the transaction modified: the commit sends (nothing) once more first.
    EXPECT_EQ(caches.calls, (std::vector<std::string>{"personal " + id, "clear deleting", "clear deleting",
                                                      "leave personal", "close " + id}));

    caches.calls.clear();
    top->StartServerTransaction(&error);
    top->Rollback(&error);
    EXPECT_EQ(Take(error), "");
    EXPECT_EQ(SentOf(52).size(), 2u);
    EXPECT_FALSE(top->IsServerTransaction());
    EXPECT_EQ(top->GetServerSessionId(400), -1) << "outside server mode";
}

TEST_F(DatamodelTransactionTest, AFailing51FinishesTheTransactionAsARollback) {
    top->StartServerTransaction(&error);
    Direct(*top, 7);
    top->CommitAndContinue(&error);
    server.Fail(51, "Транзакция не зафиксирована");
    top->Commit(&error);
    EXPECT_EQ(Take(error), "Транзакция не зафиксирована|изменения серверной транзакции отменены");
    EXPECT_EQ(SentOf(51).size(), 1u) << "the first failure stops";
    EXPECT_FALSE(top->IsServerTransaction());
    EXPECT_FALSE(top->InTransaction());
    EXPECT_NE(std::find(caches.calls.begin(), caches.calls.end(), "clear all with storages"), caches.calls.end());
}

}  // namespace
}  // namespace kivtest
