// Rows of kva's demo read through a rows cache and its blob values: a scan read whole and by its
// header, a blob file's length asked of the server once, and a multi-lookup over a directory row
// the server does not have.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../RowTestSupport.h"
#include "kivnet/caches/records/RowsCache.h"

namespace kivtest {
namespace {

using kivnet::Row;
using kivnet::RowRef;
using kivnet::RowsCache;
using kivnet::RowsCacheSettings;
using KvaProcess = kva::test::KvaProcess;

constexpr double kDatabase = 400, kOrders = 101, kCurrencies = 301;

RowsCacheSettings Table(double table) {
    RowsCacheSettings s;
    s.tableId = table;
    s.databaseId = kDatabase;
    return s;
}

// The directory rows of a link, loaded through the directory's rows cache.
class CacheResolver final : public kivnet::LinkPathResolver {
public:
    CacheResolver(RowsCache& cache, int32_t linkColumn) : cache_(cache), linkColumn_(linkColumn) {}
    Row* ResolveRow(Row& row) override {
        double link = 0;
        bool isNull = true;
        if (!row.GetDouble(linkColumn_, link, isNull) || isNull) return nullptr;
        // Loads the directory row before looking it up; a row that the server does not have leaves
        // the lookup empty, and null is returned.
        cache_.LoadRows({link}, {});
        RowRef found = cache_.GetRow(link);
        Row* out = found.Get();
        // The local RowRef gives its reference back on return, so the caller needs one of its own.
        if (out) out->AddRef();
        return out;
    }
    // A record known to be absent ends the wait just as a loaded one does; otherwise a link to a
    // missing row would be waited for in vain.
    bool LoadEnded(double rowId) override {
        return cache_.IsRecordContentLoaded(rowId) || cache_.IsRecordAbsent(rowId);
    }
    double AppendMissingMetadataText(adt::StringBuilder&) override { return 0; }

private:
    RowsCache& cache_;
    int32_t linkColumn_;
};

class RowAtKva : public LiveConnectionTest {
protected:
    // One kva process serves all tests of the suite, while each test makes its own connection and
    // provider in SetUp. A test may therefore stop its connection's threads without stopping the
    // server.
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
        // Points the cache home at the test's scratch folder before anything connects or a
        // provider is made.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        provider = std::make_unique<kivnet::RowCacheProvider>(listeners);
    }
    void TearDown() override {
        // The provider goes while the connection is still up. The orders pointer and the blob list
        // lent to the source must not be used after this.
        provider.reset();
        LiveConnectionTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // An order of the demo, bound to a source double that reads the cache's blob values.
    RowRef Order(double id) {
        // Sets the orders member too, so source.lent can be taken from it only after this call.
        orders = provider->GetRowsCache(Table(kOrders));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the
        // callers check the returned row themselves.
        EXPECT_TRUE(orders->LoadRows({id}, {}));
        RowRef row = orders->GetRow(id);
        EXPECT_TRUE(row) << id;
        if (row) row->SetDataSource(&source);
        return row;
    }
    kivnet::BlobRef& Blob(Row& row, int32_t column) {
        // The column's slot, not the column's index, is the place in the blobs array. The
        // reference lets a test change the stored blob in place.
        return row.Store().blobs[size_t(row.Store().columns[size_t(column)].slot)];
    }

    static KvaProcess* kva_;
    kiv::test::ScratchFolder cache_;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    RowsCache* orders = nullptr;
    // The blob values belong to the cache: the double only lends them.
    class LentBlobs final : public SourceDouble {
    public:
        kivnet::BlobValueList* RowBlobValues() override { return lent; }
        kivnet::BlobValueList* lent = nullptr;
    } source;
};

KvaProcess* RowAtKva::kva_ = nullptr;

// Order 50 is read whole through a reader, order 100 only by its first 100 bytes. The header read
// must leave the column state at 0, or a later read would take the cut bytes for the whole scan.
TEST_F(RowAtKva, AScanOfAnOrderReadsWholeAndByItsHeader) {
    RowRef row = Order(50);
    ASSERT_TRUE(row);
    source.lent = orders->BlobValues();
    ASSERT_NE(source.lent, nullptr);
    const int32_t scan = row->IndexOfField(8);
    kiv::IBlobReader* reader = nullptr;
    bool isNull = true;
    ASSERT_TRUE(row->GetBlob(scan, &reader, isNull)) << log->All();
    EXPECT_FALSE(isNull);
    ASSERT_NE(reader, nullptr);
    // The bytes may still be on their way when GetBlob returns, so they are taken only after the
    // wait.
    reader->Wait();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(reader->GetBytes(bytes, nullptr));
    reader->Release();
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 20000 characters.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == std::string(20000, 'y')) << bytes.size();

    RowRef other = Order(100);
    ASSERT_TRUE(other);
    std::vector<uint8_t> header;
    kiv::IError* error = nullptr;
    ASSERT_TRUE(other->GetBlobHeader(scan, 100, header, &error)) << (error ? error->GetMessage() : "");
    EXPECT_TRUE(std::string(header.begin(), header.end()) == std::string(100, 'w')) << header.size();
    EXPECT_EQ(other->GetColState(scan), 0) << "a cut value is not kept as the value";
}

TEST_F(RowAtKva, ABlobFilesLengthIsAskedOfTheServerOnce) {
    RowRef row = Order(1);
    ASSERT_TRUE(row);
    source.lent = orders->BlobValues();
    const int32_t file = row->IndexOfField(9);
    // A record that carries no length.
    kivnet::BlobRef& blob = Blob(*row.Get(), file);
    // Mode 1 with length -1 is set by hand to make the length unknown. GetValueSize then has to
    // ask, stores 1001 in the blob and turns the mode to 3.
    blob.identity.mode = 1;
    blob.length = -1;
    kiv::IError* error = nullptr;
    EXPECT_EQ(row->GetValueSize(file, &error), 1001) << (error ? error->GetMessage() : "");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(blob.identity.mode, 3);
    EXPECT_EQ(blob.length, 1001);
    // Without the server the length still comes: it is not asked again.
    connection_->StopIoThreads();
    EXPECT_EQ(row->GetValueSize(file, &error), 1001);
    EXPECT_EQ(row->GetColState(file), 2);
}

TEST_F(RowAtKva, AFailedLengthQuestionLeavesModeOneAndTheError) {
    RowRef row = Order(3);
    ASSERT_TRUE(row);
    source.lent = orders->BlobValues();
    const int32_t file = row->IndexOfField(9);
    kivnet::BlobRef& blob = Blob(*row.Get(), file);
    // Flagged by hand so that the column counts as having a value, whatever order 3 carries; the
    // identity below names mode 1, the orders table, row 3 and field 9.
    row->Store().columns[size_t(file)].flags |= kivnet::kColumnHasValue;
    blob.identity = {1, kOrders, 3, 9};
    blob.length = -1;
    connection_->StopIoThreads();
    // With the threads stopped and requests refused, the question about the length has to fail.
    kivnet::SetRequestsAccepted(false);
    kiv::IError* error = nullptr;
    EXPECT_EQ(row->GetValueSize(file, &error), 0);
    // A successful answer would have turned the mode to 3. After a failure it stays 1, the size
    // reads as 0, and the error belongs to the caller, who releases it.
    EXPECT_EQ(blob.identity.mode, 1);
    EXPECT_EQ(blob.length, 0);
    ASSERT_NE(error, nullptr);
    error->Release();
}

TEST_F(RowAtKva, AMultiLookupOverADirectoryRowKvaDoesNotHaveEndsWithNull) {
    RowsCache& currencies = *provider->GetRowsCache(Table(kCurrencies));
    ASSERT_GT(currencies.GetTableMetadata()->GetFieldCount(), 1);
    kivnet::RowsetMetadata* metadata = MakeMetadata(TableSpec{
        .fields = {
            FieldSpec{.id = 6, .type = 6, .referenceTable = kCurrencies},
            FieldSpec{.id = 7, .type = 3, .calcKind = 1, .paths = {{.field_id = 6, .path = {{kCurrencies, 2}}}}}}});
    RowRef row = RowRef::Adopt(MakeRow(*metadata, 1));
    row->SetDataSource(&source);
    // The path is ignored because the row has a single link, in column 0.
    source.makeResolver = [&](const kivnet::ValuePath&) { return std::make_unique<CacheResolver>(currencies, 0); };
    ASSERT_TRUE(row->SetDouble(0, 3));
    std::string text;
    bool isNull = true;
    ASSERT_TRUE(row->GetText(1, text, isNull));
    EXPECT_FALSE(isNull) << log->All();
    // The new link makes the column compute again, so the text found for currency 3 must give way
    // to NULL. The cache marks 999999 as absent, which is what lets CacheResolver::LoadEnded end
    // the wait.
    ASSERT_TRUE(row->SetDouble(0, 999999));
    ASSERT_TRUE(row->GetText(1, text, isNull));
    EXPECT_TRUE(isNull);
    EXPECT_TRUE(currencies.IsRecordAbsent(999999));
    EXPECT_EQ(row->LoadState(), 2);
    row = RowRef();
    // The source is a fixture member and outlives this metadata, so the calculators made for it
    // are dropped by hand, after the row and before the metadata is released.
    source.calculators.clear();
    metadata->Release();
}

}  // namespace
}  // namespace kivtest
