// The record content storage against a scripted server: which ids request 30 asks for and how
// its body is laid out, absent records and what ends them, failed loads, the change count,
// replications and the reloads they queue, and how storages are shared or made anew.
#include "kivnet/caches/records/RecordContentStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "RecordsTestSupport.h"
#include "kivnet/requests/Error.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {
namespace {

using kivnet::AgentSessionItem;
using kivnet::AgentSessions;
using kivnet::RecordContentStorage;
using kivnet::RecordRequester;

// Gives each test a table of its own with rows 1 to 3 on the scripted server. The agent sessions
// are shared by the whole process, so the fresh numbers are what keeps storages apart: a database
// 90001 has table 900010. Tables lie 10 apart, so table + 1 belongs to no other test.
class RecordContentStorageTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        database = FreshDatabase();
        table = database * 10;
        tables.SetTable(table, {{1, Record(10, "один")}, {2, Record(20, "два")}, {3, Record(30, "три")}});
        tables.server.Start();
    }
    void TearDown() override {
        tables.server.Stop();
        // Runs requests still waiting after the stop, so that a posted reload is not left over
        // when the fixture goes.
        tables.server.ServeQueued();
        RequestTest::TearDown();
    }
    AgentSessionItem& Session() { return AgentSessions().GetAgentSession(table, database, 0); }
    // Asks for a storage that may be shared. The StorageRef takes over the reference and releases
    // it at the end of its scope, so a test decides by scope how long a storage stays held.
    StorageRef Shared(kiv::IDbRowsetMetadata* compareWith = nullptr) {
        return StorageRef(RecordContentStorage::GetRecordStorage(Session(), table, false, compareWith));
    }
    // The ids of each request 30 sent since the last call.
    std::vector<std::vector<double>> Asked() {
        std::vector<std::vector<double>> out;
        for (const SentRequest& s : tables.Sent(30)) out.push_back(IdsOf(s.body));
        // Because the sent requests are forgotten here, a bare call of Asked() marks a starting
        // point: what went before, such as the requests made while getting a storage, no longer
        // counts.
        tables.server.ClearSent();
        return out;
    }
    bool Load(RecordContentStorage& s, std::vector<double> ids, kiv::IError** error = nullptr) {
        // 77 and 5 are arbitrary but fixed: the body test expects them back in tags 41 and 42.
        return s.LoadRecords(ids, RecordRequester{77, 0, 0, 5}, error);
    }
    static std::string Bytes(RecordContentStorage& s, double id) {
        adt::MemoryBuffer out;
        // Keeps a record that is not held apart from one that is held with no bytes.
        if (!s.CopyRecordContent(id, out, {})) return "<none>";
        return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
    }

    TableServer tables;
    double database = 0;
    double table = 0;
};

// The cases run in order on one storage and build on each other: the second needs the records
// loaded by the first, and the fourth needs id 4 marked absent by the third. Reordering them
// changes what is sent.
TEST_F(RecordContentStorageTest, LoadsAskOnlyForWhatIsNeitherLoadedNorAbsent) {
    StorageRef s = Shared();
    Asked();
    struct Case {
        const char* what;
        std::vector<double> load;
        std::vector<std::vector<double>> sent;
    } cases[] = {
        {"one id asked twice in a call is sent once", {1, 2, 1}, {{1, 2}}},
        {"loaded ids are not asked again", {1, 2}, {}},
        {"an id the server leaves out is asked once", {3, 4}, {{3, 4}}},
        {"and is absent from then on", {4, 3}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Load(*s.s, c.load)) << c.what;
        EXPECT_EQ(Asked(), c.sent) << c.what;
    }
    EXPECT_TRUE(s->IsRecordAbsent(4));
    EXPECT_FALSE(s->IsRecordAbsent(3));
    EXPECT_EQ(Bytes(*s.s, 2), Record(20, "два"));
    EXPECT_EQ(s->RecordState(4), -1) << "an absent id keeps no buffer";

    // Records the server did not have may exist after a commit.
    AgentSessions().NotifyCommit();
    // The commit alone lifts the mark, before any new request is made.
    EXPECT_FALSE(s->IsRecordAbsent(4));
    // Without the commit above, this new row would stay unseen, as an absent id is not asked for
    // again.
    tables.SetRow(table, 4, Record(40, "четыре"));
    EXPECT_TRUE(Load(*s.s, {4}));
    EXPECT_EQ(Asked(), (std::vector<std::vector<double>>{{4}}));
    EXPECT_EQ(Bytes(*s.s, 4), Record(40, "четыре"));
}

// Id 2 exists on the server and id 5 does not, but a failed request proves neither. Were 5 marked
// absent here, later loads would skip it without the server ever having answered for it.
TEST_F(RecordContentStorageTest, AFailedLoadMarksNothingAbsentAndASecondLoadAsksAgain) {
    StorageRef s = Shared();
    ASSERT_TRUE(Load(*s.s, {1}));
    Asked();
    tables.server.Fail(30, "связь потеряна");
    kiv::IError* error = nullptr;
    EXPECT_FALSE(Load(*s.s, {2, 5}, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "связь потеряна");
    error->Release();
    for (const double id : {2.0, 5.0}) {
        EXPECT_FALSE(s->IsRecordAbsent(id)) << id;
        EXPECT_FALSE(s->IsRecordContentLoaded(id)) << id;
    }
    EXPECT_EQ(Bytes(*s.s, 1), Record(10, "один")) << "records stored before stay";

    tables.server.Heal(30);
    // Forgets the failed attempt, so the next check sees the second load alone.
    Asked();
    EXPECT_TRUE(Load(*s.s, {2, 5}));
    // Both ids go out again; the mark for 5 comes from this answer, which leaves it out.
    EXPECT_EQ(Asked(), (std::vector<std::vector<double>>{{2, 5}}));
    EXPECT_TRUE(s->IsRecordAbsent(5));
}

// Each reply starts with a good layout and the whole record 1, then breaks. Record 1 must stay
// stored, while id 2 must be neither loaded nor absent, since a broken reply does not show that
// the server lacks it.
TEST_F(RecordContentStorageTest, MalformedRepliesFailTheirPartAndKeepWhatCameBefore) {
    StorageRef s = Shared();
    const std::string one = TagBytes(1, LeBytes(1.0)) + TagBytes(2, Record(10, "один"));
    struct Case {
        const char* what;
        std::string part;
    } cases[] = {
        {"a layout not of 8-byte columns", one + TagBytes(27, "1234567")},
        {"a layout with type 15", one + TagBytes(27, LeBytes(int32_t{1}) + LeBytes(int32_t{15}))},
        {"an id not followed by its record", one + TagBytes(1, LeBytes(2.0)) + TagBytes(9, "x")},
        {"an id of 4 bytes", one + TagBytes(1, LeBytes(int32_t{2}))},
    };
    for (const Case& c : cases) {
        // Removes record 1, so that finding it below proves this case's reply stored it. Absent
        // marks outlast Clear, so a wrong mark on id 2 would show in the later cases too.
        s->Clear();
        tables.SetReply30({TagBytes(27, Layout()) + c.part});
        kiv::IError* error = nullptr;
        EXPECT_FALSE(Load(*s.s, {1, 2}, &error)) << c.what;
        if (error) error->Release();
        EXPECT_EQ(Bytes(*s.s, 1), Record(10, "один")) << c.what;
        EXPECT_FALSE(s->IsRecordAbsent(2)) << c.what;
        EXPECT_FALSE(s->IsRecordContentLoaded(2)) << c.what;
    }
}

// Checks the order of the tags as well as their data. Tag 32 is sent just when search parameters
// are set, and tag 33 just when a stamp is; the other six are in each body.
TEST_F(RecordContentStorageTest, TheBodyNamesTheTableRevisionIdsAndWhatTheStorageKeeps) {
    struct Case {
        std::string search;
        bool stamp;
        std::vector<uint8_t> tags;
    } cases[] = {
        {"", false, {5, 8, 6, 7, 41, 42}},
        {"params", false, {5, 8, 6, 7, 32, 41, 42}},
        {"", true, {5, 8, 6, 7, 33, 41, 42}},
        {"params", true, {5, 8, 6, 7, 32, 33, 41, 42}},
    };
    double id = 1;
    for (const Case& c : cases) {
        // A private storage for each case keeps the search parameters and stamp of one case out of
        // the next.
        StorageRef s(RecordContentStorage::GetRecordStorage(Session(), table, true, nullptr));
        s->SetSearchParams(c.search.data(), uint32_t(c.search.size()));
        if (c.stamp) s->SetContentStamp(0x1122334455667788, true);
        Asked();
        ASSERT_TRUE(Load(*s.s, {id}));
        const auto sent = tables.Sent(30);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].nodeId, database);
        EXPECT_EQ(sent[0].sessionId, 0xFFFFFFFFu) << "a shared agent session";
        std::vector<uint8_t> tags;
        // Lists the data for both optional tags even where a case sends neither; which tags were
        // sent, and in what order, is checked after the loop. A tag not listed here makes at()
        // throw.
        const std::map<uint8_t, std::string> expected = {
            {5, LeBytes(table)}, {8, LeBytes(int32_t{4})}, {6, LeBytes(int32_t{1})},
            {7, LeBytes(id)},    {32, c.search},           {33, LeBytes(int64_t{0x1122334455667788})},
            {41, LeBytes(77.0)}, {42, LeBytes(int32_t{5})}};
        for (const auto& [tag, data] : Elements(sent[0].body)) {
            tags.push_back(tag);
            EXPECT_EQ(data, expected.at(tag)) << int(tag);
        }
        EXPECT_EQ(tags, c.tags) << c.search << " " << c.stamp;
        // Moves to an id not used before. The last case asks for 4, which the table lacks, and the
        // load still succeeds.
        id += 1;
    }
}

// New bytes are compared with those held now, not with all that were ever held: a, a, b, b, a
// gives 0, 0, 1, 1, 2. The first store does not count, and going back to a does. Both records are
// 7 bytes long, so comparing sizes would not tell them apart.
TEST_F(RecordContentStorageTest, OnlyDifferentBytesRaiseTheChangeCount) {
    StorageRef s = Shared();
    const std::string a = Record(1, "a"), b = Record(2, "b");
    struct Step {
        const std::string* bytes;
        uint32_t count;
    } steps[] = {{&a, 0}, {&a, 0}, {&b, 1}, {&b, 1}, {&a, 2}};
    for (const Step& step : steps) {
        s->AddRecord(9, step.bytes->data(), uint32_t(step.bytes->size()));
        EXPECT_EQ(s->ChangeCount(), step.count);
    }
    EXPECT_EQ(s->RecordState(9), 2);
}

// Clear drops the records but not the knowledge of what the server lacks, so loading 1 and 8 again
// sends 1 alone.
TEST_F(RecordContentStorageTest, ClearKeepsTheAbsentMarks) {
    StorageRef s = Shared();
    ASSERT_TRUE(Load(*s.s, {1, 8}));
    ASSERT_TRUE(s->IsRecordAbsent(8));
    s->Clear();
    EXPECT_EQ(s->RecordCount(), 0u);
    EXPECT_TRUE(s->IsRecordAbsent(8));
    Asked();
    ASSERT_TRUE(Load(*s.s, {1, 8}));
    EXPECT_EQ(Asked(), (std::vector<std::vector<double>>{{1}}));
}

TEST_F(RecordContentStorageTest, ReplicationsDropDeletedRecordsAndReloadChangedOnes) {
    StorageRef s = Shared();
    ASSERT_TRUE(Load(*s.s, {1, 2, 3}));
    // With the server stopped, a posted request waits until ServeQueued, which lets the test look
    // at the storage between the replication and its reload.
    tables.server.Stop();
    tables.SetRow(table, 1, Record(11, "новый"));

    // Each pair is an id and a kind: 2 is deleted, 1 is to be reloaded, and 3 has a kind that is
    // ignored.
    AgentSessions().ApplyReplications(table, ReplicationEntries({{2, 2}, {1, 0}, {3, 5}}));
    EXPECT_EQ(s->RecordState(2), -1) << "kind 2 removes the record at once";
    EXPECT_EQ(s->ReloadQueue(), std::vector<double>{1});
    EXPECT_EQ(Bytes(*s.s, 3), Record(30, "три")) << "other kinds change nothing";
    // One call with three entries leaves each of these counts at 1.
    EXPECT_EQ(s->SliceCount(), 1u);
    EXPECT_EQ(s->CacheChangeNo(), 1u);
    EXPECT_EQ(s->ReloadCount(), 1u);

    // The next read posts the reload and gives the row as not loaded until the answer is stored.
    std::unique_ptr<kivnet::RecordStore> read = s->GetRecordContent(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->state, 1);
    EXPECT_TRUE(s->ReloadQueue().empty());
    // Exactly one request was waiting, the one posted by the read; ServeQueued answers it with the
    // row as changed above.
    EXPECT_EQ(tables.server.ServeQueued(), 1);
    // The record is fetched anew to see the state after the reload.
    read = s->GetRecordContent(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->state, 2);
    EXPECT_EQ(Bytes(*s.s, 1), Record(11, "новый"));
    EXPECT_EQ(tables.Sent(30).back().nodeId, database);

    // Replications of another table, or for a personal agent session, reach none of these.
    AgentSessions().ApplyReplications(table + 1, ReplicationEntries({{3, 2}}));
    EXPECT_EQ(s->RecordState(3), 2);
}

// Row 1 was loaded before the reload and row 2 was not. After the failure the old content of row 1
// is gone rather than served as current, and row 2 is not taken for absent, so both can be asked
// for again.
TEST_F(RecordContentStorageTest, AFailedReloadLeavesTheRowsNotLoaded) {
    StorageRef s = Shared();
    ASSERT_TRUE(Load(*s.s, {1}));
    tables.server.Stop();
    tables.server.Fail(30, "сервер недоступен");
    s->ReloadRecords({1, 2}, {});
    EXPECT_EQ(tables.server.ServeQueued(), 1);
    EXPECT_EQ(s->RecordState(1), -1);
    EXPECT_FALSE(s->IsRecordAbsent(2));
    // The reload is given no out error, so its failure is looked for in the log. The cast matches
    // the whole number in the message, as to_string of a double would add ".000000".
    EXPECT_NE(
        log->All().find("Ошибка получения записей (table:" + std::to_string(int64_t(table)) + ") сервер недоступен"),
        std::string::npos)
        << log->All();
}

// The references are held to the end of the test, so two storages cannot share an address by one
// being freed and the other put in its place, and comparing pointers is meaningful.
TEST_F(RecordContentStorageTest, StoragesAreSharedUntilTheirMetadataIsOutOfDate) {
    StorageRef first = Shared();
    StorageRef again = Shared();
    EXPECT_EQ(first.s, again.s);
    StorageRef own(RecordContentStorage::GetRecordStorage(Session(), table, true, nullptr));
    EXPECT_NE(own.s, first.s);
    EXPECT_TRUE(own->IsPrivate());

    AgentSessions().SetTableMetadataOutOfDate(table);
    EXPECT_TRUE(first->MetadataOutOfDate());
    // The outdated storage stays with those who hold it, while new callers get another, which is
    // then shared in its turn.
    StorageRef beside = Shared();
    EXPECT_NE(beside.s, first.s);
    EXPECT_FALSE(beside->MetadataOutOfDate());
    EXPECT_EQ(Shared().s, beside.s);
}

TEST_F(RecordContentStorageTest, ATableWithClientCalculationsGetsAStorageForEveryCache) {
    // Has to come before the first Shared(), so that the storage is made from the metadata with
    // client calculations.
    tables.SetTable(table, {}, true);
    StorageRef a = Shared();
    // Makes sure the flag was read from the metadata; without it the two storages would be
    // expected to be the same one.
    ASSERT_TRUE(a->GetMetadata()->HasClientCalculations());
    StorageRef b = Shared();
    EXPECT_NE(a.s, b.s);
}

// The totals over the agent sessions may include storages from elsewhere in the process, so they
// are checked as lower bounds, while this storage's own figure must be exactly 2.
TEST_F(RecordContentStorageTest, TheStatisticsCountStoragesAndRecords) {
    StorageRef s = Shared();
    ASSERT_TRUE(Load(*s.s, {1, 2}));
    kiv::TDmStat stat;
    AgentSessions().CalculateStat(stat);
    kiv::TDmStat before;
    s->CalculateStat(before);
    EXPECT_GE(stat.contentCacheCount, 1);
    EXPECT_GE(stat.rowContentCount, 2);
    EXPECT_EQ(before.rowContentCount, 2);
    // More than the bare object, so the memory of the records has to be counted in.
    EXPECT_GT(before.contentMemory, int32_t(sizeof(RecordContentStorage)));
}

}  // namespace
}  // namespace kivtest
