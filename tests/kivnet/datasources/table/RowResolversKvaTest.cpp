// Child-row resolvers over kva's demo: the departments ("Подразделения", each with a parent
// department) with their child departments under them by link kind 3 and their staff
// ("Сотрудники") by the staff's reference field, and a directory over the departments under the
// staff. The resolvers answer per master row without moving the rowsets the host reads; the
// parent-link resolver fetches the children of 30 master rows with one multiple links request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../../ScriptedServer.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/DirectoryRowResolver.h"
#include "kivnet/datasources/table/GetMultiLinksRequest.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/datasources/table/RowResolvers.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestMonitor.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDepartmentsUid = 2;
constexpr int32_t kChildrenUid = 3;
constexpr int32_t kStaffUid = 4;
constexpr int32_t kDeptField = 2;

// The requests that went on the wire, with their command and body.
class SentRequests final : public kivnet::RequestMonitor {
public:
    SentRequests() : previous_(kivnet::CurrentRequestMonitor()) { kivnet::SetRequestMonitor(this); }
    ~SentRequests() { kivnet::SetRequestMonitor(previous_); }
    void RequestExecuted(kivnet::Request& request) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(
            {request.Command(), std::string(reinterpret_cast<const char*>(request.Body()), request.BodySize())});
    }
    std::vector<std::pair<uint32_t, std::string>> Of(uint32_t command) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const auto& s : sent_)
            if (s.first == command) out.push_back(s);
        return out;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_.size();
    }

private:
    kivnet::RequestMonitor* previous_;
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::string>> sent_;
};

// A row handed out, released with its holder.
struct HeldRow {
    kiv::IDbRow* row = nullptr;
    kiv::TRowInfo info;
    ~HeldRow() {
        if (row) row->Release();
    }
    double Id() const {
        double id = 0;
        if (row) row->GetID(id);
        return id;
    }
};

class RowResolversKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start();
        kivnet::RegisterTableDataSource();
        kivnet::RegisterDirectoryDataSource();
        kivnet::RegisterRootDataSource();
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
        Load();
    }
    void TearDown() override {
        for (kiv::IUnknown* held : held_) held->Release();
        DatamodelKvaSuite::TearDown();
    }
    // The root, the departments (2), their child departments by link kind 3 (3) and their staff
    // by the link kind given (4), active and synchronous.
    void Load(int32_t staffLink = 1) {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, kDepartmentsUid);
        Element(bytes, 1, Int32(kChildrenUid));
        Element(bytes, 151, Double(departments));
        Element(bytes, 21, Int32(3));
        Kind(bytes, 2, kDepartmentsUid);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        Element(bytes, 21, Int32(staffLink));
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        ASSERT_EQ(MessageOf(error), "");
        dm->SetActive(true, &error);
        ASSERT_EQ(MessageOf(error), "");
    }
    kiv::IChildRowResolver* Resolver(int32_t master, int32_t detail) {
        kiv::IChildRowResolver* resolver = nullptr;
        dm->CreateChildRowResolver(master, detail, &resolver);
        if (resolver) held_.push_back(resolver);
        return resolver;
    }
    // The ids of the master's rows in its rowset's order.
    std::vector<double> MasterIds(int32_t uid) {
        kiv::IDbRowset& rowset = Rowset(uid);
        std::vector<double> ids;
        for (int32_t i = 0; i < rowset.GetRowCount(); ++i) {
            HeldRow row;
            if (rowset.GetRow(i, &row.row, &row.info)) ids.push_back(row.info.id);
        }
        return ids;
    }
    // Every detail row the resolver gives for the master row, in order.
    static std::vector<double> DetailIds(kiv::IChildRowResolver& resolver, int32_t masterIndex) {
        std::vector<double> ids;
        for (int32_t i = 0;; ++i) {
            HeldRow row;
            resolver.GetChildRow(masterIndex, &row.row, row.info, i);
            if (!row.row) break;
            ids.push_back(row.Id());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    kivnet::DirectoryDataSource& DirectoryUnderStaff() {
        kiv::IDbRowset* made = nullptr;
        kiv::IError* error = nullptr;
        dm->CreateDirectoryDataSource(departments, reinterpret_cast<const void*>(static_cast<uintptr_t>(kDeptField)),
                                      kStaffUid, 0, &made, &error);
        EXPECT_EQ(MessageOf(error), "");
        if (made) held_.push_back(made);
        for (auto it = dm->DataSources().rbegin(); it != dm->DataSources().rend(); ++it)
            if (auto* directory = dynamic_cast<kivnet::DirectoryDataSource*>(it->get())) return *directory;
        throw std::runtime_error("no directory source");
    }

    std::vector<kiv::IUnknown*> held_;
    double departments = 0;
    double staff = 0;
};

// The kind each pair gets, made once per pair.
TEST_F(RowResolversKvaTest, EachPairGetsItsResolverOnce) {
    struct Case {
        int32_t master, detail;
        bool parentLink, direct;
    } const cases[] = {
        {kDepartmentsUid, kChildrenUid, true, false},
        {kDepartmentsUid, kStaffUid, false, false},
        {kStaffUid, kDepartmentsUid, false, true},  // the master is no ancestor of the detail
        {kDepartmentsUid, kDepartmentsUid, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.master) + " -> " + std::to_string(c.detail));
        kiv::IChildRowResolver* first = Resolver(c.master, c.detail);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Resolver(c.master, c.detail), first);
        EXPECT_EQ(dynamic_cast<kivnet::ParentLinkRowResolver*>(first) != nullptr, c.parentLink);
        auto* general = dynamic_cast<kivnet::GeneralDataSourceRowResolver*>(first);
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->Direct(), c.direct);
    }
    kiv::IChildRowResolver* none = nullptr;
    dm->CreateChildRowResolver(kDepartmentsUid, 99, &none);
    EXPECT_EQ(none, nullptr);
}

// Hidden copies move row by row; the host's rowsets stay where they are.
TEST_F(RowResolversKvaTest, TheGeneralResolverGivesEveryMastersDetailRowsWithoutMovingTheHostsRows) {
    const std::vector<double> masters = MasterIds(kDepartmentsUid);
    ASSERT_EQ(masters.size(), 10u);
    kiv::IDbRowset& master = Rowset(kDepartmentsUid);
    kiv::TRowInfo before;
    master.GetCurrentRowInfo(before);
    kiv::IChildRowResolver* resolver = Resolver(kDepartmentsUid, kStaffUid);
    ASSERT_NE(resolver, nullptr);
    for (const int32_t index : {3, 0, 9, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(DetailIds(*resolver, index), StaffOf(masters[index]));
        EXPECT_EQ(resolver->HasChildRows(index), static_cast<int32_t>(StaffOf(masters[index]).size()));
    }
    kiv::TRowInfo after;
    master.GetCurrentRowInfo(after);
    EXPECT_EQ(after.id, before.id) << "the host's master row did not move";

    // The same source: row masterIndex itself, only as detail 0.
    kiv::IChildRowResolver* same = Resolver(kDepartmentsUid, kDepartmentsUid);
    HeldRow itself, second;
    same->GetChildRow(2, &itself.row, itself.info, 0);
    same->GetChildRow(2, &second.row, second.info, 1);
    EXPECT_EQ(itself.Id(), masters[2]);
    EXPECT_EQ(second.row, nullptr);
    EXPECT_EQ(same->HasChildRows(5), 1);

    // Direct: the detail's current row, whatever the master index; detail 1 is nil.
    kiv::IChildRowResolver* direct = Resolver(kStaffUid, kDepartmentsUid);
    HeldRow current, other;
    direct->GetChildRow(7, &current.row, current.info, 0);
    direct->GetChildRow(7, &other.row, other.info, 1);
    EXPECT_EQ(current.Id(), before.id);
    EXPECT_EQ(other.row, nullptr);
    EXPECT_EQ(direct->HasChildRows(0), 1);
}

TEST_F(RowResolversKvaTest, TheParentLinkResolverFetchesThirtyMastersInOneRequest) {
    const std::vector<double> masters = MasterIds(kDepartmentsUid);
    ASSERT_EQ(masters.size(), 10u);
    auto* resolver = dynamic_cast<kivnet::ParentLinkRowResolver*>(Resolver(kDepartmentsUid, kChildrenUid));
    ASSERT_NE(resolver, nullptr);
    auto* detailCopy = dynamic_cast<kivnet::TableDataSource*>(resolver->DetailCopy());
    ASSERT_NE(detailCopy, nullptr);
    EXPECT_TRUE(detailCopy->LocalCursorsMode());

    SentRequests sent;
    // Another detail index: nil and the info left as it was, nothing asked.
    HeldRow second;
    second.info.id = 77;
    second.info.index = 5;
    resolver->GetChildRow(0, &second.row, second.info, 1);
    EXPECT_EQ(second.row, nullptr);
    EXPECT_EQ(second.info.id, 77);
    EXPECT_EQ(second.info.index, 5);
    EXPECT_TRUE(sent.Of(kivnet::GetMultiLinksRequest::kCommand).empty());

    // The host shows the children of its current master row: that cursor is loaded already
    // and answers at once.
    kiv::IDbRowset& shown = Rowset(kChildrenUid);
    EXPECT_EQ(shown.GetRowCount(), static_cast<int32_t>(ChildrenOf(masters[0]).size()));
    HeldRow current;
    resolver->GetChildRow(0, &current.row, current.info, 0);
    EXPECT_EQ(current.row != nullptr, !ChildrenOf(masters[0]).empty());
    EXPECT_TRUE(sent.Of(kivnet::GetMultiLinksRequest::kCommand).empty());

    // Not loaded: nil now, one request for the masters from the second on whose detail is not
    // loaded (the first's is), and the rows past the end as 0.
    HeldRow first;
    resolver->GetChildRow(1, &first.row, first.info, 0);
    EXPECT_EQ(first.row, nullptr);
    const auto requests = sent.Of(kivnet::GetMultiLinksRequest::kCommand);
    ASSERT_EQ(requests.size(), 1u);
    std::string expected =
        TagBytes(1, LeInt(0)) + TagBytes(2, LeDouble(departments)) + TagBytes(4, LeDouble(departments));
    for (int i = 1; i < 1 + kivnet::ParentLinkRowResolver::kMastersPerRequest; ++i)
        expected += TagBytes(5, LeDouble(i < 10 ? masters[i] : 0));
    EXPECT_EQ(requests[0].second, expected);

    // Then every master answers from the loaded copy, without another request.
    const size_t sentBefore = sent.Count();
    for (int32_t index = 0; index < 10; ++index) {
        SCOPED_TRACE(masters[index]);
        const std::vector<double> children = ChildrenOf(masters[index]);
        HeldRow row;
        resolver->GetChildRow(index, &row.row, row.info, 0);
        if (children.empty()) {
            EXPECT_EQ(row.row, nullptr);
        } else {
            ASSERT_NE(row.row, nullptr);
            EXPECT_NE(std::find(children.begin(), children.end(), row.Id()), children.end());
        }
        EXPECT_EQ(resolver->HasChildRows(index), children.empty() ? 0 : 1);
        std::vector<double> shown;
        detailCopy->Rowset()->GetRowIds(shown);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, children);
    }
    EXPECT_EQ(sent.Count(), sentBefore);
}

TEST_F(RowResolversKvaTest, TheDirectoryResolverFollowsTheStaffsDepartment) {
    kivnet::DirectoryDataSource& directory = DirectoryUnderStaff();
    const std::vector<double> rows = MasterIds(kStaffUid);
    ASSERT_FALSE(rows.empty());
    auto* resolver = dynamic_cast<kivnet::DirectoryRowResolver*>(Resolver(kStaffUid, directory.Uid()));
    ASSERT_NE(resolver, nullptr);
    ASSERT_EQ(resolver->Steps().size(), 1u);
    EXPECT_EQ(resolver->Steps()[0].linkFieldId, kivnet::DirectoryRowResolver::kLastStep);
    EXPECT_EQ(resolver->LinkFieldId(), kDeptField);
    for (int32_t index = 0; index < static_cast<int32_t>(rows.size()); ++index) {
        const double row = rows[index];
        const auto i = static_cast<int32_t>(row);
        SCOPED_TRACE(row);
        HeldRow found;
        resolver->GetChildRow(index, &found.row, found.info, 0);
        if (i % 15 == 0) {
            EXPECT_EQ(found.row, nullptr) << "a null link field gives nil";
            EXPECT_EQ(resolver->HasChildRows(index), 0);
            continue;
        }
        ASSERT_NE(found.row, nullptr);
        EXPECT_EQ(found.Id(), i % 10 + 1);
        EXPECT_EQ(found.info.id, i % 10 + 1);
        EXPECT_EQ(found.info.index, 0);
        EXPECT_EQ(resolver->HasChildRows(index), 1);
        HeldRow other;
        resolver->GetChildRow(index, &other.row, other.info, 1);
        EXPECT_EQ(other.row, nullptr);
    }
}

// A record the cache lacks is asked for once; one the server lacks gives nil.
TEST_F(RowResolversKvaTest, AMissingDirectoryRecordIsLoadedOnce) {
    kivnet::DirectoryDataSource& directory = DirectoryUnderStaff();
    auto* resolver = dynamic_cast<kivnet::DirectoryRowResolver*>(Resolver(kStaffUid, directory.Uid()));
    ASSERT_NE(resolver, nullptr);
    kiv::IDbRowset& rows = Rowset(kStaffUid);
    HeldRow staffRow;
    ASSERT_TRUE(rows.GetRow(0, &staffRow.row, &staffRow.info));
    const int32_t index = staffRow.row->IndexOfField(kDeptField);
    ASSERT_GE(index, 0);
    // The host's edits of a row are taken only inside a transaction.
    dm->StartTransaction(nullptr);
    for (const double department : {9.0, 999.0}) {
        SCOPED_TRACE(department);
        ASSERT_TRUE(staffRow.row->SetDouble(index, department));
        SentRequests sent;
        kiv::TRowInfo info;
        kivnet::Row* found = resolver->ResolveRow(*staffRow.row, info);
        EXPECT_EQ(found != nullptr, department == 9.0);
        if (found) {
            EXPECT_EQ(found->Id(), department);
            found->Release();
        }
        EXPECT_LE(sent.Count(), 1u) << "at most one load for the record";
        if (department == 999.0) {
            EXPECT_EQ(sent.Count(), 1u);
        }
    }
}

// A resolver the host still holds keeps its datamodel: the last release of both ends it.
TEST_F(RowResolversKvaTest, AHeldResolverKeepsItsDatamodel) {
    kiv::IChildRowResolver* resolver = nullptr;
    dm->CreateChildRowResolver(kDepartmentsUid, kStaffUid, &resolver);
    ASSERT_NE(resolver, nullptr);
    const int32_t id = dm->GetId();
    const auto live = [id] {
        for (Datamodel* d : kivnet::DatamodelTree::Live())
            if (d->GetId() == id) return true;
        return false;
    };
    for (kiv::IUnknown* held : held_) held->Release();
    held_.clear();
    dm->Release();
    dm = nullptr;
    ASSERT_TRUE(live());
    EXPECT_EQ(DetailIds(*resolver, 0).empty(), false) << "its copies are still there";
    resolver->Release();
    EXPECT_FALSE(live());
}

// A calculated column's value path: the staff's department field into the departments, each
// step through the datamodel's table source of its table (a hidden one made when there is none).
TEST_F(RowResolversKvaTest, AValuePathFollowsItsStepsThroughTheTablesSources) {
    kivnet::DataSource& staffSource = *dm->FindDataSourceByUid(kStaffUid);
    kivnet::ValuePath path;
    path.field_id = 7;
    path.path = {{staff, kDeptField}, {departments, 1}};
    const size_t before = dm->DataSources().size();
    kivnet::DirectoryRowResolver resolver(staffSource, path);
    EXPECT_EQ(dm->DataSources().size(), before) << "the departments' own source serves";
    ASSERT_EQ(resolver.Steps().size(), 1u) << "the first step names the link field itself";
    EXPECT_EQ(resolver.Steps()[0].source, dm->FindDataSourceByUid(kDepartmentsUid));
    EXPECT_EQ(resolver.Steps()[0].linkFieldId, kivnet::DirectoryRowResolver::kLastStep);
    adt::StringBuilder text;
    EXPECT_EQ(resolver.AppendMissingMetadataText(text), 0);
    EXPECT_EQ(std::string(text.c_str()), "");
    kiv::IDbRowset& rows = Rowset(kStaffUid);
    for (int32_t index = 0; index < 3; ++index) {
        HeldRow row;
        ASSERT_TRUE(rows.GetRow(index, &row.row, &row.info));
        kiv::TRowInfo info;
        kivnet::Row* found = resolver.ResolveRow(*row.row, info);
        const auto i = static_cast<int32_t>(row.info.id);
        EXPECT_EQ(found ? found->Id() : 0, i % 15 == 0 ? 0 : i % 10 + 1) << row.info.id;
        if (found) found->Release();
    }

    // A table without a source of the datamodel gets a hidden one; one unknown to the server has
    // no metadata, which the text names.
    kivnet::ValuePath unknown;
    unknown.path = {{staff, kDeptField}, {987654, 1}};
    kivnet::DirectoryRowResolver missing(staffSource, unknown);
    EXPECT_EQ(dm->DataSources().size(), before + 1);
    ASSERT_EQ(missing.Steps().size(), 1u);
    EXPECT_EQ(missing.Steps()[0].source->State(), 1) << "the hidden source selects its cursor at its first load";
    adt::StringBuilder missingText;
    EXPECT_EQ(missing.AppendMissingMetadataText(missingText), 987654);
    EXPECT_EQ(std::string(missingText.c_str()), "Не найдены метаданные таблицы [987654]");
}

// kva refuses the request (the staff have no parent field): the caller gets nil, the log the
// request's texts at level 2.
TEST_F(RowResolversKvaTest, ARefusedRequestIsDroppedForTheCallerAndLogged) {
    for (kiv::IUnknown* held : held_) held->Release();
    held_.clear();
    dm->Release();
    ASSERT_NO_FATAL_FAILURE(Load(3));
    auto* resolver = dynamic_cast<kivnet::ParentLinkRowResolver*>(Resolver(kDepartmentsUid, kStaffUid));
    ASSERT_NE(resolver, nullptr);
    SentRequests sent;
    HeldRow row;
    resolver->GetChildRow(0, &row.row, row.info, 0);
    EXPECT_EQ(row.row, nullptr);
    EXPECT_EQ(sent.Of(kivnet::GetMultiLinksRequest::kCommand).size(), 1u);
    const std::string refusal = "не ссылается на таблицу " + std::to_string(static_cast<int64_t>(staff));
    bool logged = false;
    for (const LoggedLine& line : log->Lines())
        logged |= line.level == adt::kLogWarn && line.text.find("ParentLinkRowResolver::GetChildRow") == 0 &&
                  line.text.find(refusal) != std::string::npos;
    EXPECT_TRUE(logged) << log->All();
    EXPECT_EQ(resolver->HasChildRows(0), 0);
}

}  // namespace
}  // namespace kivtest
