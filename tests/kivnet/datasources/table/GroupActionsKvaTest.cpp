// The group actions of a data source over kva's demo: the staff ("Сотрудники", source 3) and the
// departments ("Подразделения", source 2), both under the root. Deleting goes through the rowset's
// server check (kva's 35) into the transaction; a commit removes the rows from kva's database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../KvaDatabaseValue.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/rowset/DbRowList.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DataSource;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDepartmentsUid = 2, kStaffUid = 3, kJournalUid = 4;
constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";
constexpr char kNotActive[] = "Модель данных не активна";

class GroupActionsKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        // The administrator: a commit's deletes need the right to change the table.
        Start("admin", kva::test::kAdminPassword);
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        staff = kva_->DemoValue("cursor-staff");
        departments = kva_->DemoValue("cursor-departments");
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        // The journal's first ten rows: the records of the others stay on kva.
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kJournalUid));
        Element(bytes, 151, Double(kva_->DemoValue("cursor-journal")));
        Element(bytes, 31, Int32(10));
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        ASSERT_EQ(TakeError(error), "");
        dm->SetActive(true, &error);
        ASSERT_EQ(TakeError(error), "");
        // Each rowset on its first row: loaded, every id shown.
        for (const int32_t uid : {kDepartmentsUid, kStaffUid}) {
            Rowset(uid).SetCurrentRow(0, &error);
            ASSERT_EQ(TakeError(error), "");
        }
        ASSERT_EQ(Rowset(kDepartmentsUid).GetRowCount(), 10);
        // kva lives for the suite: a committed deletion of an earlier test leaves fewer staff.
        ASSERT_GE(Rowset(kStaffUid).GetRowCount(), 50);
    }
    void TearDown() override {
        for (kiv::IUnknown* held : held_) held->Release();
        DatamodelKvaSuite::TearDown();
    }

    DataSource& Source(int32_t uid) { return *dm->FindDataSourceByUid(uid); }
    kiv::IDbRowsetGroupActions& Actions(int32_t uid) {
        void* part = nullptr;
        EXPECT_EQ(Source(uid).QueryInterface(kiv::IDbRowsetGroupActions::IID, &part), kiv::S_OK);
        auto* actions = static_cast<kiv::IDbRowsetGroupActions*>(part);
        held_.push_back(actions);
        return *actions;
    }
    // The library's own list of the source's rowset holding the ids.
    kivnet::DbRowList& List(int32_t uid, const std::vector<double>& ids) {
        kiv::IRowList* made = nullptr;
        Rowset(uid).CreateRowList(&made);
        EXPECT_NE(made, nullptr);
        held_.push_back(made);
        kivnet::DbRowList& list = *kivnet::DbRowList::Of(made);
        for (const double id : ids) list.Add(id);
        return list;
    }
    void Begin() {
        kiv::IError* error = nullptr;
        dm->StartTransaction(&error);
        ASSERT_EQ(TakeError(error), "");
    }
    bool Shows(int32_t uid, double id) { return Rowset(uid).IndexOf(id) >= 0; }
    // The rows of the table with these ids in kva's database, as another reader sees them.
    std::string StoredCount(double table, const std::string& ids) {
        const std::string sql = "SELECT count(*) FROM \"rows_" + std::to_string(static_cast<int64_t>(table)) +
                                "\" WHERE ID IN (" + ids + ")";
        return KvaDatabaseValue(kva_->Database(), sql).value_or("none");
    }

    double staff = 0, departments = 0;
    std::vector<kiv::IUnknown*> held_;
};

TEST_F(GroupActionsKvaTest, GroupDeletionInATransactionLeavesKvaWithoutTheRowsAfterTheCommit) {
    Begin();
    kivnet::DbRowList& list = List(kStaffUid, {11, 12, 13});
    kiv::IError* error = nullptr;
    Actions(kStaffUid).DeleteRows(&list, &error);
    ASSERT_EQ(TakeError(error), "");
    EXPECT_TRUE(list.IsEmpty()) << "a clean deletion empties the list";
    for (const double id : {11.0, 12.0, 13.0}) EXPECT_FALSE(Shows(kStaffUid, id)) << id;
    EXPECT_TRUE(Shows(kStaffUid, 14));
    EXPECT_EQ(StoredCount(staff, "11, 12, 13"), "3") << "nothing reaches kva before the commit";
    dm->Commit(&error);
    ASSERT_EQ(TakeError(error), "");
    EXPECT_EQ(StoredCount(staff, "11, 12, 13"), "0");
    EXPECT_EQ(StoredCount(staff, "10, 14"), "2") << "the neighbours stay";
}

// The datamodel's state is checked before the transaction; a refused deletion keeps list and rows.
TEST_F(GroupActionsKvaTest, DeletionIsRefusedOutsideATransactionOrAnActiveDatamodel) {
    const struct Case {
        const char* name;
        bool active;
        const char* text;
    } cases[] = {
        {"outside a transaction", true, kNoTransaction},
        {"an inactive datamodel", false, kNotActive},
    };
    for (const Case& c : cases) {
        kivnet::DbRowList& list = List(kStaffUid, {21, 22});
        kiv::IError* error = nullptr;
        if (!c.active) {
            dm->SetActive(false, &error);
            ASSERT_EQ(TakeError(error), "") << c.name;
        }
        Source(kStaffUid).DeleteRows(&list, &error);
        EXPECT_EQ(TakeError(error), c.text) << c.name;
        EXPECT_EQ(list.OrderedIds(), (std::vector<double>{21, 22})) << c.name;
        if (c.active) {
            EXPECT_TRUE(Shows(kStaffUid, 21)) << c.name;
        }
    }
}

TEST_F(GroupActionsKvaTest, AVirtualRowsCacheDeletesOutsideATransaction) {
    DataSource& source = Source(kStaffUid);
    ASSERT_NE(source.MakeVirtualRowsCache(), nullptr);
    ASSERT_TRUE(source.GetRowsCache()->IsVirtual());
    kivnet::DbRowList& list = List(kStaffUid, {23, 24});
    kiv::IError* error = nullptr;
    source.DeleteRows(&list, &error);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(Shows(kStaffUid, 23));
    EXPECT_EQ(StoredCount(staff, "23, 24"), "2");
}

TEST_F(GroupActionsKvaTest, TheListStaysWhenKvaRefusesAReferencedRow) {
    Begin();
    // Staff rows refer to every department.
    kivnet::DbRowList& list = List(kDepartmentsUid, {1, 2});
    kiv::IError* error = nullptr;
    Actions(kDepartmentsUid).DeleteRows(&list, &error);
    EXPECT_NE(TakeError(error).find("нельзя удалить"), std::string::npos);
    EXPECT_EQ(list.OrderedIds(), (std::vector<double>{1, 2}));
    EXPECT_TRUE(Shows(kDepartmentsUid, 1));
    EXPECT_TRUE(Shows(kDepartmentsUid, 2));
}

TEST_F(GroupActionsKvaTest, LoadRowsBringsTheMissingRecordsInOneLoadAndHandsOutTheList) {
    DataSource& journal = Source(kJournalUid);
    ASSERT_EQ(Rowset(kJournalUid).GetRowCount(), 10);
    const std::vector<double> ids = {5001, 5002, 5003, 5004};
    kivnet::RowsCache& cache = *journal.GetRowsCache();
    for (const double id : ids) ASSERT_FALSE(cache.IsRecordContentLoaded(id)) << id << " is loaded already";
    kivnet::DbRowList& list = List(kJournalUid, ids);
    kiv::IDbRowsetGroupActions& actions = Actions(kJournalUid);

    uint32_t finished = kivnet::FinishedRequestCount();
    kiv::IDbRowList* rows = nullptr;
    actions.LoadRows(&list, &rows);
    EXPECT_EQ(kivnet::FinishedRequestCount() - finished, 1u);
    for (const double id : ids) EXPECT_TRUE(cache.IsRecordContentLoaded(id)) << id;
    ASSERT_EQ(rows, static_cast<kiv::IDbRowList*>(&list));
    EXPECT_EQ(rows->GetCount(), 4);
    rows->Release();

    // Held records are not asked for again; a list the host made loads nothing and gives nil.
    finished = kivnet::FinishedRequestCount();
    actions.LoadRows(&list, &rows);
    ASSERT_NE(rows, nullptr);
    rows->Release();
    HostRowList host({6000});
    actions.LoadRows(&host, &rows);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(kivnet::FinishedRequestCount(), finished);
    EXPECT_FALSE(cache.IsRecordContentLoaded(6000));
}

// A copy needs the host's writer; a paste without a clipboard has nothing to paste.
TEST_F(GroupActionsKvaTest, ACopyWithoutAWriterIsRefusedAndAPasteWithoutAClipboardIsEmpty) {
    kiv::IDbRowsetGroupActions& actions = Actions(kStaffUid);
    EXPECT_EQ(actions.CopyRows(&List(kStaffUid, {1}), 1, nullptr), kiv::E_POINTER);
    kiv::IClipboardPasting* pasting = nullptr;
    ASSERT_EQ(actions.CreateClipboardPasting(nullptr, &pasting), kiv::S_OK);
    ASSERT_NE(pasting, nullptr);
    double table = -1;
    pasting->GetSourceTableId(table);
    EXPECT_EQ(table, 0);
    EXPECT_FALSE(pasting->IsSameAgent());
    Begin();
    kiv::TClipboardPasteParams params;
    kiv::IError* error = nullptr;
    pasting->Paste(&params, &error);
    EXPECT_EQ(TakeError(error), "В буфере обмена нет данных для вставки");
    pasting->Release();
}

}  // namespace
}  // namespace kivtest
