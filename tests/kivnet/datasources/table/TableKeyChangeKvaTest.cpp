// A row given a new key through its table source's rowset goes to kva as a key change and holds the
// new key afterwards in the rowset, the source's cursor and the rows cache: a row of "Должности"
// (keyed by its number code, which holds the row id) and a row of "Сотрудники" (keyed by the row
// id, through the row-id column). Edits of the row before and after the change go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../KvaDatabaseValue.h"
#include "../../rowsets/RowTestSupport.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivtest {
namespace {

constexpr int32_t kPostsUid = 2, kStaffUid = 3;
constexpr int32_t kCode = 1, kPostName = 2;  // the posts' key (the row id) and name
constexpr int32_t kStaffName = 1;

bool Holds(const std::vector<double>& ids, double id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

class TableKeyChangeKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start("admin", kva::test::kAdminPassword);
        kivnet::RegisterTableDataSource();
        posts = kva_->DemoValue("cursor-posts");
        staff = kva_->DemoValue("cursor-staff");
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        AddTableSource(bytes, kPostsUid, posts);
        AddTableSource(bytes, kStaffUid, staff);
        Activate(bytes);
    }
    void TearDown() override {
        if (other_) other_->StopIoThreads();
        other_.reset();
        DatamodelKvaSuite::TearDown();
    }
    // A second connection of this process to the kva, as another session of the program has it.
    kivnet::ServerConnection& OtherConnection() {
        other_ = std::make_unique<kivnet::ServerConnection>(0, 1372, RoadTimings());
        other_->SetNotifyWindow(true);
        OpenParams p;
        p.server = Loopback(kva_->Port());
        p.user = "admin";
        p.password = kva::test::kAdminPassword;
        other_->SetConnectionParams(p.Get());
        other_->StartIoThreads();
        return *other_;
    }
    kivnet::TableDataSource& Source(int32_t uid) {
        return dynamic_cast<kivnet::TableDataSource&>(*dm->FindDataSourceByUid(uid));
    }
    // A key kva hands out to this session, as a new row of the source would get it.
    double NewKey(int32_t uid) {
        kiv::IError* error = nullptr;
        const double id = Source(uid).GetRowsCache()->NewRowID(Source(uid), &error);
        EXPECT_EQ(MessageOf(error), "");
        return id;
    }
    // The transaction holds one key change, old to new, and the source the new key; the commit goes
    // through and the source still holds the new key, the rows cache nothing under the old one.
    void CommitTheKeyChange(int32_t uid, double oldKey, double newKey) {
        int changes = 0;
        for (const auto& record : dm->Modifications().Records()) {
            if (record->kind != kivnet::kChangePriKeyModification) continue;
            ++changes;
            EXPECT_EQ(static_cast<const kivnet::ChangePriKeyModification&>(*record).previous_row_id, oldKey);
            EXPECT_EQ(record->row_id, newKey);
        }
        EXPECT_EQ(changes, 1);
        ExpectTheSourceHolds(uid, oldKey, newKey);
        kiv::IError* error = nullptr;
        dm->Commit(&error);
        ASSERT_EQ(MessageOf(error), "");
        EXPECT_TRUE(dm->Modifications().Empty());
        ExpectTheSourceHolds(uid, oldKey, newKey);
        EXPECT_FALSE(Source(uid).GetRowsCache()->GetRow(oldKey)) << "no row under the old key";
    }
    std::optional<std::string> Stored(double table, int32_t field, double rowId) const {
        return KvaStoredField(kva_->Database(), table, field, rowId);
    }
    // The text of the field in the row the rows cache gives for the id.
    std::string CachedText(int32_t uid, double rowId, int32_t field) {
        kivnet::RowRef row = Source(uid).GetRowsCache()->GetRow(rowId);
        if (!row) return "";
        std::string text;
        bool isNull = true;
        row->GetText(row->IndexOfField(field), text, isNull);
        return text;
    }
    // The old key is gone and the new one held by the source's rowset and cursor.
    void ExpectTheSourceHolds(int32_t uid, double oldKey, double newKey) {
        const std::vector<double> ids = RowIds(Source(uid));
        EXPECT_TRUE(Holds(ids, newKey));
        EXPECT_FALSE(Holds(ids, oldKey));
        kivnet::CachedCursor* cursor = Source(uid).GetCurrentCachedCursor();
        ASSERT_NE(cursor, nullptr);
        std::vector<double> rows;
        cursor->GetCursorRows(rows);
        EXPECT_TRUE(Holds(rows, newKey));
        EXPECT_FALSE(Holds(rows, oldKey));
    }

    double posts = 0;
    std::unique_ptr<kivnet::ServerConnection> other_;
};

// A post is given a new code; its name is edited before the change, after it, or not at all. kva
// moves the row to the new id with its code and name; the client keeps it under the new key.
TEST_F(TableKeyChangeKvaTest, APostGivenANewCodeMovesToItInKvaAndInTheClient) {
    struct Case {
        const char* name;
        int32_t index;
        const char* before;  // the name set before the key change, or none
        const char* after;   // and after it
        const char* kept;    // the name the row has afterwards
    };
    const Case cases[] = {
        {"the key alone", 0, nullptr, nullptr, "Бухгалтер"},
        {"the name edited first", 1, "Старший кассир", nullptr, "Старший кассир"},
        {"the name edited afterwards", 2, nullptr, "Заведующий складом", "Заведующий складом"},
    };
    kiv::IDbRowset& rowset = Rowset(kPostsUid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held held;
        ASSERT_TRUE(rowset.GetRow(c.index, &held.row, &held.info));
        const double oldKey = held.info.id;
        const int32_t code = held.row->IndexOfField(kCode), name = held.row->IndexOfField(kPostName);
        ASSERT_GE(code, 0);
        dm->StartTransaction(nullptr);
        const double newKey = NewKey(kPostsUid);
        ASSERT_GT(newKey, 0);
        if (c.before) {
            ASSERT_TRUE(held.row->SetString(name, Ansi(c.before).c_str()));
        }
        ASSERT_TRUE(held.row->SetDouble(code, newKey));
        if (c.after) {
            ASSERT_TRUE(held.row->SetString(name, Ansi(c.after).c_str()));
        }
        ASSERT_NO_FATAL_FAILURE(CommitTheKeyChange(kPostsUid, oldKey, newKey));
        EXPECT_EQ(Stored(posts, kPostName, oldKey), std::nullopt) << "no row under the old key";
        EXPECT_EQ(Stored(posts, kPostName, newKey), c.kept);
        EXPECT_EQ(KvaDatabaseValue(kva_->Database(), "SELECT count(*) FROM rows_" + KvaNumberText(posts) +
                                                         " WHERE ID = " + KvaNumberText(newKey) + " AND f1 = ID"),
                  "1")
            << "the code holds the row's new id";
        EXPECT_EQ(CachedText(kPostsUid, newKey, kPostName), Ansi(c.kept));
    }
}

// A row of a table keyed by the row id, whose row-id column is given a new id: the key change names
// the new id (not the old one twice), kva takes it and the client follows.
TEST_F(TableKeyChangeKvaTest, ARowIdColumnGivenANewIdMovesTheRowToIt) {
    kiv::IDbRowset& rowset = Rowset(kStaffUid);
    Held held;
    ASSERT_TRUE(rowset.GetRow(1, &held.row, &held.info));
    const double oldKey = held.info.id;
    const std::optional<std::string> name = Stored(staff, kStaffName, oldKey);
    ASSERT_TRUE(name);
    kiv::IDbRowsetMetadata* metadata = nullptr;
    held.row->GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr);
    const int32_t key = metadata->GetFieldCount();  // the row id's own column
    metadata->Release();

    dm->StartTransaction(nullptr);
    const double newKey = NewKey(kStaffUid);
    ASSERT_GT(newKey, 0);
    ASSERT_NE(newKey, oldKey);
    ASSERT_TRUE(held.row->SetDouble(key, newKey));
    ASSERT_NO_FATAL_FAILURE(CommitTheKeyChange(kStaffUid, oldKey, newKey));
    EXPECT_EQ(Stored(staff, kStaffName, oldKey), std::nullopt);
    EXPECT_EQ(Stored(staff, kStaffName, newKey), name);
    EXPECT_EQ(CachedText(kStaffUid, newKey, kStaffName), Ansi(*name));
}

// With two connections in the process, a new key comes from the datamodel's connection whatever
// route the calling thread has current: kva hands it to that session and takes the commit.
TEST_F(TableKeyChangeKvaTest, ANewKeyComesFromTheDatamodelsConnectionWhateverTheThreadsRoute) {
    kivnet::ServerConnection& other = OtherConnection();
    kiv::IDbRowset& rowset = Rowset(kPostsUid);
    Held held;
    ASSERT_TRUE(rowset.GetRow(0, &held.row, &held.info));
    const double oldKey = held.info.id;
    const std::optional<std::string> name = Stored(posts, kPostName, oldKey);
    ASSERT_TRUE(name);
    const int32_t code = held.row->IndexOfField(kCode);
    ASSERT_GE(code, 0);
    dm->StartTransaction(nullptr);
    double newKey = 0;
    {
        const kivnet::RequestRouteScope onOther(other.Route());
        newKey = NewKey(kPostsUid);
    }
    ASSERT_GT(newKey, 0);
    ASSERT_TRUE(held.row->SetDouble(code, newKey));
    const kivnet::RequestRouteScope onOwn(connection_->Route());
    ASSERT_NO_FATAL_FAILURE(CommitTheKeyChange(kPostsUid, oldKey, newKey));
    EXPECT_EQ(Stored(posts, kPostName, newKey), name);
    EXPECT_EQ(Stored(posts, kPostName, oldKey), std::nullopt);
}

}  // namespace
}  // namespace kivtest
