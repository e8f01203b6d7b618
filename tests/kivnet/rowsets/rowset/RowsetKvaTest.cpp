// The rowset against kva's demo: a source loads its cursor with the cursor-rows request and the
// host reads the rows by index through IDbRowset; the journal's 10,000 ids arrive without records
// and are read in loading windows; a sort field the server cannot sort leaves the cursor marked
// unsorted, and the rowset shows it sorted on the client; the records the rows refer to are
// prefetched in one request.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../../caches/records/RecordsTestSupport.h"
#include "../RowTestSupport.h"
#include "DigestTestSupport.h"
#include "KvaTableSource.h"
#include "RowsetTestSource.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/rowsets/rowset/BlobValueDescriptor.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::RowsCache;

constexpr double kDemoDatabase = 400;

// A field of a row handed out by the rowset; NaN for NULL, texts in the 8-bit code page.
double Number(kiv::IDbRow& row, int32_t fieldId) {
    double value = 0;
    bool isNull = true;
    if (!row.GetDouble(row.IndexOfField(fieldId), value, isNull) || isNull) return std::nan("");
    return value;
}

std::string Text(kiv::IDbRow& row, int32_t fieldId) {
    char text[256] = {};
    bool isNull = true;
    if (!row.GetString(row.IndexOfField(fieldId), text, sizeof text, isNull) || isNull) return {};
    return text;
}

// The row at the index through the host's interface, with its id.
struct HandedRow {
    kiv::IDbRow* row = nullptr;
    double id = 0;
    HandedRow(kiv::IDbRowset& rowset, int32_t index) {
        kiv::TRowInfo info;
        if (rowset.GetRow(index, &row, &info)) id = info.id;
    }
    ~HandedRow() {
        if (row) row->Release();
    }
    HandedRow(const HandedRow&) = delete;
    HandedRow& operator=(const HandedRow&) = delete;
};

class RowsetKvaTest : public LiveKvaSuiteTest, protected RowsetWorld {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        StartWorld();
        provider = std::make_unique<kivnet::RowCacheProvider>(listeners);
    }
    void TearDown() override {
        made.clear();
        StopWorld();
        provider.reset();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // A source of the demo table, not opened.
    KvaTableSource& Make(const char* table, bool withRecords, const std::vector<std::pair<int32_t, bool>>& sort) {
        return MakeOf(kva_->DemoValue(table), withRecords, sort);
    }
    KvaTableSource& MakeOf(double id, bool withRecords, const std::vector<std::pair<int32_t, bool>>& sort) {
        kivnet::RowsCacheSettings s;
        s.tableId = id;
        s.databaseId = kDemoDatabase;
        RowsCache& cache = *provider->GetRowsCache(s);
        EXPECT_NE(cache.GetTableMetadata(), nullptr) << log->All();
        made.push_back(std::make_unique<KvaTableSource>(*datamodel, static_cast<int32_t>(made.size()) + 5, *list, cache,
                                                        id, withRecords));
        KvaTableSource& source = *made.back();
        source.SortBy(sort);
        return source;
    }
    // An opened source of the demo table: its rowset is loaded (or the load's failure is shown).
    KvaTableSource& Open(const char* table, bool withRecords, const std::vector<std::pair<int32_t, bool>>& sort = {}) {
        return Opened(Make(table, withRecords, sort));
    }
    KvaTableSource& Opened(KvaTableSource& source) {
        EXPECT_TRUE(source.EnsureLoaded());
        EXPECT_EQ(source.loadState, kivnet::Request::kDone) << source.loadMessage << log->All();
        return source;
    }

    kiv::test::ScratchFolder cache_;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    std::vector<std::unique_ptr<KvaTableSource>> made;
};

TEST_F(RowsetKvaTest, TheStaffLoadedWithTheirRecordsAreReadByIndex) {
    KvaTableSource& source = Open("cursor-staff", true, {{5, true}});
    kiv::IDbRowset& rowset = *source.rows;
    ASSERT_EQ(rowset.GetState(), 2);
    ASSERT_EQ(rowset.GetRowCount(), 60);
    EXPECT_FALSE(source.cursor->server_unsorted.load());
    int32_t grade = 0;
    double lastId = 0;
    for (int32_t i = 0; i < 60; ++i) {
        HandedRow r(rowset, i);
        ASSERT_NE(r.row, nullptr) << i;
        const int id = static_cast<int>(r.id);
        EXPECT_EQ(Number(*r.row, 5), id % 5 + 1) << id;
        EXPECT_EQ(Text(*r.row, 1), Ansi((id % 3 == 0 ? "Иванов " : "Петров ") + std::to_string(id)));
        EXPECT_EQ(std::isnan(Number(*r.row, 4)), id % 10 == 0) << id;
        // By grade, then by id.
        const int32_t g = static_cast<int32_t>(Number(*r.row, 5));
        EXPECT_TRUE(g > grade || (g == grade && r.id > lastId)) << id << " after " << lastId;
        grade = g;
        lastId = r.id;
    }
}

// Without records each row read asks for its loading window: at most 55 ids around the row, so
// that 10,000 rows read in index order take windows that cover them all once.
TEST_F(RowsetKvaTest, TheJournalsIdsArriveAloneAndTheRowsComeInWindowsOfAtMost55) {
    KvaTableSource& source = Open("cursor-journal", false, {{1, true}});
    kiv::IDbRowset& rowset = *source.rows;
    RowsCache& cache = *source.GetRowsCache();
    ASSERT_EQ(rowset.GetRowCount(), 10000);
    std::vector<double> ids;
    source.GetRowIds(ids, 0);
    ASSERT_EQ(ids.size(), 10000u);
    ASSERT_FALSE(cache.IsRecordContentLoaded(ids[0])) << "the load brought ids only";

    int32_t windows = 0;
    int32_t loaded = 0;
    for (int32_t i = 0; i < 10000; ++i) {
        const bool had = cache.IsRecordContentLoaded(ids[size_t(i)]);
        HandedRow r(rowset, i);
        ASSERT_NE(r.row, nullptr) << i;
        // N ascending: the ids run from 10,000 down.
        ASSERT_EQ(r.id, 10000 - i);
        ASSERT_EQ(Number(*r.row, 1), 10001 - r.id);
        const std::string text = Text(*r.row, 3);
        ASSERT_EQ(text, Ansi("Запись " + std::to_string(static_cast<int>(r.id))));
        if (had) continue;
        ++windows;
        int32_t fresh = 0;
        for (int32_t k = std::max(0, i - 60); k < std::min(10000, i + 60); ++k)
            if (cache.IsRecordContentLoaded(ids[size_t(k)])) ++fresh;
        fresh -= std::min(i, 60);  // the rows before it were read already
        ASSERT_GE(fresh, 1) << i;
        ASSERT_LE(fresh, 55) << "the window at " << i;
        loaded += fresh;
    }
    EXPECT_EQ(loaded, 10000);
    EXPECT_GE(windows, 10000 / 55);
}

// BONUS is calculated: the server orders by SALARY only and says the rows are unsorted; the
// rowset shows them sorted on the client by both fields, and the cursor takes the source's order.
TEST_F(RowsetKvaTest, ASortFieldTheServerCannotSortIsSortedOnTheClient) {
    KvaTableSource& source = Open("cursor-staff", true, {{6, true}, {4, false}});
    CachedCursor& cursor = *source.cursor;
    EXPECT_TRUE(cursor.server_unsorted.load());
    EXPECT_TRUE(cursor.sort_fields.Equals(source.SortFieldList())) << "the local sort wrote the order";
    kiv::IDbRowset& rowset = *source.rows;
    ASSERT_EQ(rowset.GetRowCount(), 60);
    std::vector<double> salaries;
    std::vector<double> ids;
    for (int32_t i = 0; i < 60; ++i) {
        HandedRow r(rowset, i);
        ASSERT_NE(r.row, nullptr) << i;
        EXPECT_TRUE(std::isnan(Number(*r.row, 6))) << "no stored bonus";
        salaries.push_back(Number(*r.row, 4));
        ids.push_back(r.id);
    }
    // The six NULL salaries stand together at one end; the others descend, equal ones by id.
    const bool nullsFirst = std::isnan(salaries.front());
    for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(std::isnan(salaries[nullsFirst ? k : 59 - k])) << k;
    const size_t from = nullsFirst ? 6 : 0;
    for (size_t k = from + 1; k < from + 54; ++k) {
        ASSERT_FALSE(std::isnan(salaries[k])) << k;
        EXPECT_TRUE(salaries[k - 1] > salaries[k] || (salaries[k - 1] == salaries[k] && ids[k - 1] < ids[k]))
            << ids[k - 1] << " before " << ids[k];
    }
}

// The receiving thread fills the journal's cursors (their records into the rows cache) while this
// thread reads the rowset as the host does: its row count, rows by index and its binding brought
// up to the cursor. What the rowset shows is always a prefix of the ids in N order, and every row
// handed out carries its own record. Two loads by default; KIV_CURSOR_LOAD_SECONDS=N loads for N
// seconds (the ThreadSanitizer soak).
TEST_F(RowsetKvaTest, TheRowsetIsReadWhileTheReceivingThreadFillsItsCursor) {
    const char* text = std::getenv("KIV_CURSOR_LOAD_SECONDS");
    const double seconds = text && *text ? std::atof(text) : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    KvaTableSource& source = Make("cursor-journal", true, {{1, true}});
    kiv::IDbRowset& rowset = *source.rows;
    int32_t loads = 0;
    int64_t reads = 0;
    int64_t torn = 0;
    while (loads < 2 || std::chrono::steady_clock::now() < deadline) {
        KvaTableSource::Held r = source.StartLoad(false);
        CachedCursor& cursor = *source.cursor;
        for (bool over = false; !over;) {
            {
                adt::MutexLock hold(kivnet::CachedCursorMutex(), "test");
                over = cursor.state == CachedCursor::COMPLETE || cursor.has_error;
            }
            source.rows->SyncWithCursor(cursor);
            const int32_t count = rowset.GetRowCount();
            const kivnet::RowEntryList& entries = source.rows->Rows();
            for (int32_t i = 0; i < entries.Count(); ++i)
                if (entries[i].row_id != 10000 - i) ++torn;
            if (count > 0) {
                HandedRow last(rowset, count - 1);
                if (!last.row || Number(*last.row, 1) != 10001 - last.id) ++torn;
            }
            ++reads;
        }
        ASSERT_TRUE(r->WaitResult(true));
        ASSERT_EQ(r->GetState(), kivnet::Request::kDone) << r->Message().c_str();
        source.rows->SyncWithCursor(cursor);
        ASSERT_EQ(rowset.GetRowCount(), 10000);
        ++loads;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_GE(reads, loads);
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// kva's metadata asks the client to check deletions: a department the staff refer to is refused
// by the server's check with kva's message, and stays; a member of the staff is deleted.
TEST_F(RowsetKvaTest, ARowAnotherTableRefersToIsNotDeleted) {
    KvaTableSource& source = Open("cursor-departments", true);
    kiv::IDbRowset& rowset = *source.rows;
    ASSERT_GT(rowset.GetRowCount(), 0);
    datamodel->StartTransaction(nullptr);
    ASSERT_TRUE(datamodel->InTransaction());
    HandedRow first(rowset, 0);
    const int32_t count = rowset.GetRowCount();
    kiv::IError* error = nullptr;
    EXPECT_FALSE(rowset.CanDeleteRow(0, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->GetMessage()).find("нельзя удалить: на неё ссылается запись"), std::string::npos)
        << error->GetMessage();
    error->Release();
    error = nullptr;
    rowset.DeleteRow(0, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetDetailing(), "ссылочное поле");
    error->Release();
    EXPECT_EQ(rowset.GetRowCount(), count);
    HandedRow still(rowset, 0);
    EXPECT_EQ(still.id, first.id);

    // A member of the staff nothing refers to is deleted.
    KvaTableSource& staff = Open("cursor-staff", true);
    const int32_t members = staff.rows->GetRowCount();
    HandedRow member(*staff.rows, 0);
    error = nullptr;
    staff.rows->DeleteRow(0, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(staff.rows->GetRowCount(), members - 1);
    EXPECT_EQ(staff.rows->IndexOf(member.id), -1);
    datamodel->Rollback(nullptr);
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// The demo orders' blob, blob-file and geometry columns are fingerprinted by kva's digests (546)
// of the stored values; a blob file whose bytes kva does not keep adds the null marker, a null
// one nothing.
TEST_F(RowsetKvaTest, TheDescriptorOfTheOrdersTakesKvasDigestsOfTheirBlobs) {
    KvaTableSource& source = Opened(MakeOf(101, true, {}));
    kiv::IDbRowset& rowset = *source.rows;
    ASSERT_GE(rowset.GetRowCount(), 4);
    kiv::IRowList* list = nullptr;
    rowset.CreateRowList(&list);
    std::vector<double> ids;
    for (int32_t i = 0; i < 4; ++i) {
        HandedRow r(rowset, i);
        ids.push_back(r.id);
        list->Add(r.id);
    }
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    rowset.GetBlobValueDescriptor(list, bytes, nullptr, &error);
    list->Release();
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    std::string scan, file, geometry;
    for (const double id : ids) {
        const int r = static_cast<int>(id);
        scan += Md5Of(std::string(r % 50 == 0 ? 20000 : 16, static_cast<char>('a' + r % 26)));
        // No blob file at all adds nothing to a column of server digests; one kept only by its
        // length has no digest, which adds the null marker.
        if (r % 7 != 3) file += r % 2 != 0 ? std::string("\xF0\x00\x0F", 3) : Md5Of("файл " + std::to_string(r));
        geometry += Md5Of(std::string("\x01\x02\x03\x04", 4));
    }
    std::map<int32_t, std::string> digests;
    int32_t field = 0;
    int32_t rows = -1;
    for (const auto& [tag, data] : Elements(std::string(bytes.begin(), bytes.end()))) {
        if (tag == 6) std::memcpy(&rows, data.data(), 4);
        if (tag == 5) std::memcpy(&field, data.data(), 4);
        if (tag == 4) digests[field] = data;
    }
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(digests[8], HexOf(Md5Of(scan)));
    EXPECT_EQ(digests[14], HexOf(Md5Of(geometry)));
    EXPECT_EQ(digests[9], HexOf(Md5Of(file))) << "odd rows keep only a blob file's length";
    std::string idBytes;
    for (const double id : ids) idBytes += LeBytes(id);
    EXPECT_EQ(digests[-1], HexOf(Md5Of(idBytes)));
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// The departments the staff name are fetched for the whole rowset at once: the departments' rows
// cache of the datamodel tree queues each department once, in the staff's order, and one reload
// brings them all when one of them is read. A field that names no table, or no field, fetches
// nothing.
TEST_F(RowsetKvaTest, TheDepartmentsTheStaffNameArePrefetchedInOneReload) {
    KvaTableSource& source = Open("cursor-staff", true, {{2, true}});
    kiv::IDbRowset& rowset = *source.rows;
    ASSERT_EQ(rowset.GetRowCount(), 60);
    for (const int32_t field : {1, 99}) rowset.PrefetchLinkedRecords(field);
    kivnet::RowsCacheSettings settings;
    settings.tableId = kva_->DemoValue("cursor-departments");
    RowsCache& departments = *kivnet::DatamodelCommitCaches::TreeRowsCaches(*datamodel).GetRowsCache(settings);
    ASSERT_NE(departments.Storage(), nullptr) << log->All();
    EXPECT_TRUE(departments.Storage()->ReloadQueue().empty()) << "no reference, nothing fetched";

    rowset.PrefetchLinkedRecords(2);
    // Sorted by department: every department once, the staff without one skipped.
    const std::vector<double> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(departments.Storage()->ReloadQueue(), all) << log->All();
    for (const double id : all) EXPECT_FALSE(departments.IsRecordContentLoaded(id)) << id;

    // Reading one of them sends the whole queue: one request brings every department.
    departments.GetRow(1);
    EXPECT_TRUE(departments.Storage()->ReloadQueue().empty()) << "the queue went in one request";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto loaded = [&] {
        for (const double id : all) {
            kivnet::RowRef row = departments.GetRow(id);
            if (!row || row->LoadState() != 2) return false;
        }
        return true;
    };
    while (!loaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(loaded()) << log->All();
    kivnet::RowRef first = departments.GetRow(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(Text(*first.Get(), 1), Ansi("Бухгалтерия"));
}

}  // namespace
}  // namespace kivtest
