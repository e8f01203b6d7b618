// A datamodel's commit and rollback through its rows caches, against a scripted server that
// serves a table (10, 30) and answers the commit (32) with the values it set.
#include "kivnet/caches/records/DatamodelCommitCaches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../rowsets/RowTestSupport.h"
#include "RecordsTestSupport.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::RowRef;
using kivnet::RowsCache;

// The smallest source a datamodel accepts. The datamodel takes ownership of it, and the fixture
// keeps only a borrowed pointer.
class PlainSource final : public kivnet::DataSource {
public:
    explicit PlainSource(kivnet::Datamodel& datamodel) : DataSource(datamodel) {}
    int32_t GetSourceType() override { return 2; }
};

class DatamodelCommitCachesTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        database = FreshDatabase();
        // The table number follows from the database number, for example 12 gives 120, so both
        // change together.
        table = database * 10;
        tables.SetTable(table, {{1, Record(7, "один")}, {2, Record(8, "два")}});
        // The handler reads changeNo when the request arrives, not here, so a test can fill it in
        // after its edit but must do so before Commit. The 70.0 is the value the row is expected
        // to take over.
        tables.server.Run(32, [this](const SentRequest&) -> ScriptedServer::Parts {
            return {TagBytes(38, LeBytes(changeNo)) + TagBytes(39, LeBytes(int32_t{1})) + TagBytes(40, LeBytes(70.0))};
        });
        tables.server.Start();
        // The 77 and the 5 return in the expected commit body, under tags 29 and 30 and under tag
        // 28. The cache settings below name the same 77 as the owner.
        datamodel = new kivnet::Datamodel(77, nullptr, "orders", nullptr, 5, nullptr, nullptr);
        source = datamodel->AddDataSource(std::make_unique<PlainSource>(*datamodel));
        provider = std::make_unique<kivnet::RowCacheProvider>(datamodel->GetRootSharedData().notifications);
        caches = std::make_unique<kivnet::DatamodelCommitCaches>(*provider, nullptr, 0x05020064);
        // Shared data only borrows the pointer, which is why TearDown clears it before the object
        // goes.
        datamodel->GetRootSharedData().caches = caches.get();
        kivnet::RowsCacheSettings s;
        s.tableId = table;
        s.databaseId = database;
        s.ownerId = 77;
        // The cache belongs to the provider, so this pointer is valid only until the provider is
        // reset.
        cache = provider->GetRowsCache(s);
    }
    void TearDown() override {
        // Taken apart in the reverse order of SetUp: the caches refer to the provider, and the
        // provider to the datamodel's notifications, so the datamodel is released after both.
        datamodel->GetRootSharedData().caches = nullptr;
        caches.reset();
        provider.reset();
        datamodel->Release();
        tables.server.Stop();
        tables.server.ServeQueued();
        RequestTest::TearDown();
    }
    // Loads the record from the server and registers it as modified without changing its value, so
    // a commit of row 1 sends the original 7. A function that returns a value cannot use ASSERT,
    // hence the extra test before the row is dereferenced.
    RowRef Edited(double id) {
        EXPECT_TRUE(cache->LoadRecords({id}, 0, {}));
        RowRef row = cache->GetRow(id);
        EXPECT_TRUE(row);
        if (row) cache->AddModifiedRow(*datamodel, *row.Get(), 1, *source, 2);
        return row;
    }

    TableServer tables;
    double database = 0, table = 0;
    int32_t changeNo = 0;
    kivnet::Datamodel* datamodel = nullptr;
    kivnet::DataSource* source = nullptr;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    std::unique_ptr<kivnet::DatamodelCommitCaches> caches;
    RowsCache* cache = nullptr;
};

TEST_F(DatamodelCommitCachesTest, ACommittedEditTakesTheServersValueAndLeavesTheCache) {
    datamodel->StartTransaction(nullptr);
    RowRef row = Edited(1);
    ASSERT_EQ(datamodel->Modifications().Count(), 1u);
    // The scripted answer must name the change that the datamodel has just numbered, so this has
    // to come before Commit.
    changeNo = datamodel->Modifications().At(0)->change_no;
    EXPECT_EQ(datamodel->GetRowModificationState(table, 1), 3);
    EXPECT_TRUE(datamodel->IsModified());
    kiv::IError* error = nullptr;
    datamodel->Commit(&error);
    // The message is evaluated only when the assertion fails, so a null error is never
    // dereferenced.
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    const std::vector<SentRequest> commits = tables.Sent(32);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].nodeId, database);
    const std::string values = TagBytes(4, LeBytes(int32_t{1})) + TagBytes(11, LeBytes(int32_t{7}));
    // The body is compared byte for byte, so the order of the tags counts as much as their values.
    // The field's number and value are nested inside tag 202.
    const std::string expected = TagBytes(29, LeBytes(77.0)) + TagBytes(28, LeBytes(5.0)) +
                                 TagBytes(30, LeBytes(77.0)) + TagBytes(31, LeBytes(source->Uid())) +
                                 TagBytes(5, LeBytes(table)) + TagBytes(38, LeBytes(changeNo)) +
                                 TagBytes(1, LeBytes(1.0)) + TagBytes(202, values);
    EXPECT_EQ(commits[0].body, expected);
    EXPECT_TRUE(datamodel->Modifications().Empty());
    EXPECT_FALSE(datamodel->InTransaction());
    EXPECT_EQ(cache->FindRowItem(1), nullptr) << "the committed row is the storage's again";
    int32_t value = 0;
    bool isNull = true;
    // The row reference outlives the cache entry that was just dropped. The row held 7 before the
    // commit, so 70 can only come from the answer.
    ASSERT_TRUE(row->GetInt(0, value, isNull));
    EXPECT_EQ(value, 70) << "the server's value";
}

TEST_F(DatamodelCommitCachesTest, ARollbackEmptiesTheCachesAndARefusedCommitKeepsTheRecords) {
    datamodel->StartTransaction(nullptr);
    Edited(2);
    ASSERT_NE(cache->FindRowItem(2), nullptr);
    tables.server.Fail(32, "Запись 2 не найдена в таблице");
    kiv::IError* error = nullptr;
    datamodel->Commit(&error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetMessage()), "Запись 2 не найдена в таблице");
    // The caller owns the error and releases it; clearing the pointer keeps the check after
    // Rollback from seeing the old one.
    error->Release();
    error = nullptr;
    // A refused commit leaves the change and the transaction in place, so the user can try again
    // or roll back.
    EXPECT_EQ(datamodel->Modifications().Count(), 1u);
    EXPECT_TRUE(datamodel->InTransaction());
    datamodel->Rollback(&error);
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    EXPECT_TRUE(datamodel->Modifications().Empty());
    EXPECT_EQ(cache->FindRowItem(2), nullptr);
    EXPECT_FALSE(datamodel->InTransaction());
}

// The commit reads a blob file's checksum from the row that was given the file; a column without
// one, or a field the row does not have, gives none.
TEST_F(DatamodelCommitCachesTest, ABlobFilesChecksumIsTheOneTheRowKeeps) {
    kivnet::RowsetMetadata* metadata = MakeMetadata(TableSpec{
        .fields = {FieldSpec{.id = 1, .type = 8}, FieldSpec{.id = 2, .type = 9}, FieldSpec{.id = 3, .type = 9}},
        .tableId = 101});
    kivnet::Row* row = MakeRow(*metadata, 5);
    std::vector<uint8_t> sha1(20);
    for (size_t i = 0; i < sha1.size(); ++i) sha1[i] = uint8_t(0xA0 + i);
    // The row takes a column index while the checksum is asked for by field id: index 1 is the
    // field with id 2.
    ASSERT_TRUE(row->SetBlobFile(1, sha1, 4096));
    struct Case {
        int32_t fieldId;
        bool found;
    };
    // Field 3 has the same type as field 2 but was given no file, field 1 is of another type, and
    // 77 is not in the row.
    for (const Case c : {Case{2, true}, Case{3, false}, Case{1, false}, Case{77, false}}) {
        SCOPED_TRACE(c.fieldId);
        uint8_t checksum[20] = {};
        EXPECT_EQ(caches->BlobFileCheckSum(*row, c.fieldId, checksum), c.found);
        if (c.found) {
            EXPECT_EQ(std::vector<uint8_t>(checksum, checksum + 20), sha1);
        }
    }
    // The row was built on the metadata, so it is released first.
    row->Release();
    metadata->Release();
}

TEST_F(DatamodelCommitCachesTest, TheRowsMemoryCountsTheCachesPoolsAndChangedRows) {
    datamodel->StartTransaction(nullptr);
    RowRef edited = Edited(1);
    ASSERT_TRUE(cache->LoadRecords({2}, 0, {}));
    RowRef pooled = cache->GetRow(2);
    ASSERT_TRUE(pooled);
    std::vector<const kivnet::Row*> inPool;
    // Collects bare pointers, which are used only before the rollback below, while the test still
    // holds its row references.
    cache->Pool().ForEachRow([&](const kivnet::Row& row) { inPool.push_back(&row); });
    EXPECT_FALSE(inPool.empty()) << "a row built from the storage is pooled";
    kiv::TDmStat stat;
    caches->AddRowsMemoryStat(stat);
    EXPECT_EQ(stat.rowCacheCount, 1);
    EXPECT_EQ(stat.rowCount, static_cast<int32_t>(inPool.size()));
    EXPECT_EQ(stat.modifiedRowCount, 1) << "the edited row";
    // The item list counts by its capacity, not by the rows in it, since that is the memory it
    // occupies. The edited row is added on its own, and each pooled row adds its pool entry as
    // well as its own size.
    size_t expected = sizeof(kivnet::RowCacheProvider) + sizeof(RowsCache) +
                      sizeof(RowsCache::RowItem) * cache->RowItems().capacity() +
                      static_cast<size_t>(edited->CalcMemorySize());
    for (const kivnet::Row* row : inPool)
        expected += sizeof(kivnet::NativeRowsCache::RowItem) + static_cast<size_t>(row->CalcMemorySize());
    EXPECT_EQ(stat.rowsMemory, static_cast<int32_t>(expected));
    // Comes after the comparison, because a rollback empties the caches whose memory was just
    // measured.
    datamodel->Rollback(nullptr);
}

}  // namespace
}  // namespace kivtest
