// A blob value of an order opened in an outside program: the file is tracked for the order's scan
// ("Заказы", field 8); when another program rewrites it, the datamodel's commit writes the new
// bytes into the row inside the transaction and sends them, so that kva holds them; a rollback
// untracks the file and sends nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/OutsideRewrite.h"
#include "../../../support/ScopedEnv.h"
#include "../../../support/ScratchFolders.h"
#include "../../KvaDatabaseValue.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/caches/TrackingFilesThread.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "platform/paths/UserFolders.h"

namespace kivtest {
namespace {

constexpr double kOrders = 101;
constexpr int32_t kOrdersUid = 2, kScan = 8;

class TrackedBlobFileKvaTest : public DatamodelKvaSuite {
protected:
    // The orders under the root; logged in as the administrator, who may write.
    void SetUp() override {
        Start("admin", kva::test::kAdminPassword);
        kivnet::RegisterTableDataSource();
        Kind(description_, 1, 0);
        AddTableSource(description_, kOrdersUid, kOrders);
        Activate(description_);
        folder_ = kiv::platform::UserTempFolder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        if (row_) row_->Release();
        row_ = nullptr;
        DatamodelKvaSuite::TearDown();
    }
    std::optional<std::string> StoredScan(double rowId) const {
        return KvaStoredField(kva_->Database(), kOrders, kScan, rowId);
    }
    // The order at the index, its scan written to a private file and tracked; answers the path.
    std::string TrackScanOf(int32_t index, const std::string& name) {
        kiv::IDbRowset& orders = Rowset(kOrdersUid);
        EXPECT_TRUE(orders.GetRow(index, &row_, &info_));
        const std::string file = folder_ + "/" + name;
        std::ofstream(file, std::ios::binary) << "the scan as saved";
        std::string path;
        dm->TrackBlobFile(file, "Скан", &orders, row_, kScan, path);
        EXPECT_EQ(path, file);
        return path;
    }
    kivnet::TableDataSource& Source(int32_t uid) {
        return dynamic_cast<kivnet::TableDataSource&>(*dm->FindDataSourceByUid(uid));
    }
    bool Tracked() const {
        kiv::TTrackingFileKey key;
        key.datamodelId = dm->GetId();
        key.tableId = kOrders;
        key.uid = kOrdersUid;
        key.fieldId = kScan;
        key.rowId = info_.id;
        return kivnet::TrackingFilesThread::Instance().IsTrackFile(key);
    }

    std::vector<uint8_t> description_;
    kiv::test::ScratchFolder scratch_;
    ScopedEnv tmp_{"TMPDIR", scratch_.Dir()};
    std::string folder_;
    kiv::IDbRow* row_ = nullptr;
    kiv::TRowInfo info_;
};

TEST_F(TrackedBlobFileKvaTest, ACommitSendsTheRewrittenFileAndARollbackSendsNothing) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const std::string file = TrackScanOf(commit ? 3 : 4, commit ? "commit.bin" : "rollback.bin");
        const std::optional<std::string> before = StoredScan(info_.id);
        ASSERT_TRUE(before);
        dm->StartTransaction(nullptr);
        EXPECT_FALSE(dm->IsModified());
        RewriteByHelper(file, "the scan as edited");
        ASSERT_TRUE(WaitFor([&] { return dm->HasChangedTrackedFiles(); }));
        EXPECT_TRUE(dm->IsModified());
        EXPECT_TRUE(dm->Modifications().Empty()) << "the file reaches the row only at the commit";

        kiv::IError* error = nullptr;
        if (commit)
            dm->Commit(&error);
        else
            dm->Rollback(&error);
        ASSERT_EQ(MessageOf(error), "");
        EXPECT_FALSE(dm->HasChangedTrackedFiles());
        EXPECT_TRUE(dm->Modifications().Empty());
        EXPECT_EQ(StoredScan(info_.id), commit ? std::optional<std::string>("the scan as edited") : before);
        EXPECT_EQ(Tracked(), commit) << "a commit keeps the file tracked, a rollback does not";
        row_->Release();
        row_ = nullptr;
    }
}

// Another datamodel deleted the order on kva behind its rows (as another client does: no file of
// this process is asked about) while its file stayed open here; the file changes afterwards: the
// write-back finds no row to write into, and the commit fails with that. (The demo's order lines
// name the orders up to 50 only, so a later one may go.)
TEST_F(TrackedBlobFileKvaTest, TheWriteBackIntoAnOrderDeletedElsewhereFailsTheCommit) {
    constexpr int32_t kIndex = 70;
    const std::string file = TrackScanOf(kIndex, "deleted.bin");
    ASSERT_GT(info_.id, 50);
    kivnet::Datamodel* own = std::exchange(dm, nullptr);
    std::vector<kiv::IDbRowset*> ownRowsets = std::exchange(heldRowsets_, {});
    Activate(description_);
    kiv::IError* error = nullptr;
    dm->StartTransaction(nullptr);
    Rowset(kOrdersUid);
    Source(kOrdersUid).GetRowsCache()->DeleteRow(info_.id, *dm, kOrdersUid, adt::String());
    dm->Commit(&error);
    ASSERT_EQ(MessageOf(error), "");
    ReleaseDatamodel();
    dm = own;
    heldRowsets_ = std::move(ownRowsets);
    ASSERT_FALSE(StoredScan(info_.id));

    dm->StartTransaction(nullptr);
    RewriteByHelper(file, "the scan of a deleted order");
    ASSERT_TRUE(WaitFor([&] { return dm->HasChangedTrackedFiles(); }));
    dm->Commit(&error);
    const std::string message = MessageOf(error);
    EXPECT_EQ(message.rfind(" Ошибка получения записи: \"Запись не найдена\"(form: ", 0), 0u) << message;
    EXPECT_NE(message.find(", record: " + KvaNumberText(info_.id) + ")"), std::string::npos) << message;
    EXPECT_FALSE(StoredScan(info_.id));
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

}  // namespace
}  // namespace kivtest
