// Static sources over kva's departments ("Подразделения"), their child departments and their staff
// ("Сотрудники"): frozen copies that keep their rows while the origins move on, chains computed by
// lending the static rowsets to the origins, relations and the client's own sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/StaticDataSource.h"
#include "kivnet/datasources/table/StaticRowset.h"
#include "kivnet/rowsets/rows/RowShell.h"

namespace kivtest {
namespace {

using kivnet::StaticDataSource;
using Bytes = std::vector<uint8_t>;

// Uids the parameter stream in SetUp gives the three sources. The children hang from the
// departments and the staff from the children, so moving an outer source's current row changes
// what the inner ones show; tests that position several origins go from the outside in.
constexpr int32_t kDepartmentsUid = 2;
constexpr int32_t kChildrenUid = 3;
constexpr int32_t kStaffUid = 4;
constexpr int32_t kNameField = 1;

// Fixture with one datamodel of three nested origins and helpers that make copies of them. A copy
// lives only as long as somebody holds a reference to it, so Create, Bind and Rowset store theirs
// in held_ and the references they return stay valid until TearDown. Tests about lifetime call the
// datamodel directly and release by hand instead.
class StaticDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        StartWithDirectories();
        kivnet::RegisterStaticDataSource();
        // The departments, their child departments (link kind 3) and the staff of the child
        // department (the relation 5 of the departments to their staff).
        Bytes bytes;
        Kind(bytes, 1, 0);
        // The last argument of these Kind calls is the uid of the source it hangs from: -1 for the
        // outermost, then 2 and 3. Element 1 is the source's own uid, 151 its table and 21 its
        // link to the outer source.
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, kDepartmentsUid);
        Element(bytes, 1, Int32(kChildrenUid));
        Element(bytes, 151, Double(departments));
        Element(bytes, 21, Int32(3));
        Kind(bytes, 2, kChildrenUid);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        Element(bytes, 21, Int32(5));
        // A fatal assertion inside a helper returns from that helper only; the wrapper makes SetUp
        // stop too. The tests wrap their helper calls for the same reason.
        ASSERT_NO_FATAL_FAILURE(Activate(bytes));
    }
    void TearDown() override {
        // Done before the base class tears down, because a snapshot keeps its datamodel alive
        // after the datamodel's own release. The order within held_ is free: a bound snapshot
        // holds its master itself.
        for (kiv::IDbRowset* rowset : held_) rowset->Release();
        DatamodelKvaSuite::TearDown();
    }
    kiv::IDbRowset& Rowset(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        held_.push_back(rowset);
        return *rowset;
    }
    // The source's rowset moved onto the row (loaded first).
    void MoveTo(kivnet::DataSource& source, double rowId) {
        kiv::IDbRowset& rowset = *source.RowsetInterface();
        // The count is asked for its effect as much as its value: it loads the rows, so that the
        // id set next can be found among them.
        ASSERT_GT(rowset.GetRowCount(), 0);
        kiv::IError* error = nullptr;
        rowset.SetCurrentRowByID(rowId, &error);
        ASSERT_EQ(MessageOf(error), "");
        // Compared apart from the error, so a move that quietly ended on another row also stops
        // the test here.
        ASSERT_EQ(source.Rowset()->CurrentRowId(), rowId);
    }
    void MoveTo(int32_t uid, double rowId) { MoveTo(*dm->FindDataSourceByUid(uid), rowId); }
    // Takes over the caller's reference, so a rowset given to it must not be released by the test
    // as well. Casting to a reference throws std::bad_cast for a rowset of another class, so a
    // test can't go on with a source that is no copy.
    StaticDataSource& Snapshot(kiv::IDbRowset* rowset) {
        EXPECT_NE(rowset, nullptr);
        held_.push_back(rowset);
        return dynamic_cast<kivnet::StaticRowset&>(*rowset).Owner();
    }
    StaticDataSource& Create(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->CreateStaticDataSource(uid, &rowset);
        return Snapshot(rowset);
    }
    // The master is a copy, while uid names the origin whose rows are to be copied, not another
    // copy: Bind(top, kChildrenUid) gives the child departments of the row that is current in top.
    StaticDataSource& Bind(StaticDataSource& master, int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->BindStaticDataSource(master.Uid(), uid, &rowset);
        return Snapshot(rowset);
    }
    static std::vector<double> Ids(StaticDataSource& source) { return RowIds(source); }
    // Every origin's rows and current row, to be found unchanged.
    std::vector<std::pair<std::vector<double>, double>> Origins() {
        std::vector<std::pair<std::vector<double>, double>> out;
        for (const int32_t uid : {kDepartmentsUid, kChildrenUid, kStaffUid}) {
            kivnet::DataSource& source = *dm->FindDataSourceByUid(uid);
            // The result is dropped on purpose: after an outer source has moved, this call loads
            // the inner rows that RowIds then reads.
            source.RowsetInterface()->GetRowCount();
            out.emplace_back(RowIds(source), source.Rowset()->CurrentRowId());
        }
        return out;
    }

    // A new row of the copy, appended in a new transaction of the datamodel; the caller releases it.
    void AppendInTransaction(StaticDataSource& copy, kiv::IDbRow*& row) {
        // The transaction stays open and the caller has to end it; both callers roll back, so no
        // commit is sent. The row comes back through a parameter because the ASSERT macros need a
        // function that returns void.
        dm->StartTransaction(nullptr);
        kiv::TRowInfo info;
        kiv::IError* error = nullptr;
        copy.RowsetInterface()->AppendRow(&row, &info, &error, 0, 0);
        ASSERT_EQ(MessageOf(error), "");
        ASSERT_NE(row, nullptr);
    }
    // Whether the datamodel lists the source among its static sources and its root among its
    // dependants.
    bool Listed(const kivnet::DataSource* source) const {
        // Only addresses are compared and the source is never dereferenced, so tests may pass a
        // pointer to a snapshot that has just been deleted.
        const auto& statics = dm->StaticDataSources();
        const bool inList =
            std::any_of(statics.begin(), statics.end(), [&](const auto& s) { return s.get() == source; });
        const auto& dependants = dm->Root()->Dependants();
        const bool underRoot = std::find(dependants.begin(), dependants.end(), source) != dependants.end();
        EXPECT_EQ(inList, underRoot) << "the static list and the root's dependants agree";
        return inList;
    }

    std::vector<kiv::IDbRowset*> held_;
};

TEST_F(StaticDataSourceKvaTest, ASnapshotKeepsItsRowsWhileTheOriginMovesOn) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 7));
    // The copy takes the rows the origin shows at this moment. With child department 7 current
    // that is StaffOf(7), and it must stay so when the origin goes on to StaffOf(4) below.
    StaticDataSource& snapshot = Create(kStaffUid);
    EXPECT_EQ(snapshot.GetSourceType(), 4);
    EXPECT_EQ(snapshot.GetRowsCache(), dm->FindDataSourceByUid(kStaffUid)->GetRowsCache());
    EXPECT_EQ(snapshot.BasedTableId(), staff);
    ASSERT_EQ(Ids(snapshot), StaffOf(7));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 4));
    ASSERT_EQ(Rowset(kStaffUid).GetRowCount(), static_cast<int32_t>(StaffOf(4).size()));
    ASSERT_EQ(RowIds(*dm->FindDataSourceByUid(kStaffUid)), StaffOf(4));
    kiv::IError* error = nullptr;
    // A stronger case than the move: the whole datamodel refreshes, and the copy, though it shares
    // the origin's rows cache, must keep its own list of rows.
    dm->Refresh(&error);
    EXPECT_EQ(MessageOf(error), "");
    EXPECT_EQ(Rowset(kStaffUid).GetRowCount(), static_cast<int32_t>(StaffOf(4).size()));
    snapshot.Open();
    EXPECT_EQ(Ids(snapshot), StaffOf(7)) << "neither the origin's refresh nor opening reloads the copy";
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(snapshot.RowsetInterface()->GetRow(0, &row, nullptr));
    EXPECT_EQ(row->GetState(), 2) << "the copied rows read the origin's records";
    row->Release();
}

TEST_F(StaticDataSourceKvaTest, AThreeLevelChainCopiesTheInnermostRowsAndLeavesTheOrigins) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 4));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 2));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 8));
    // The origins stand on department 2 and child 8, while the copies will work with 3 and 9. With
    // different rows on each side, a position that leaked from a copy into an origin shows up when
    // Origins() is compared with before.
    StaticDataSource& top = Create(kDepartmentsUid);
    MoveTo(top, 3);
    const auto before = Origins();
    // Binding needs the children of department 3, yet the departments' origin stands on 2.
    // MasterRowId records the 3 at this moment and doesn't follow later moves of top.
    StaticDataSource& middle = Bind(top, kChildrenUid);
    EXPECT_EQ(middle.MasterRowId(), 3);
    EXPECT_EQ(Ids(middle), ChildrenOf(3));
    EXPECT_EQ(Origins(), before) << "the origins show their own rows at their own rows again";
    kiv::IError* error = nullptr;
    middle.RowsetInterface()->SetCurrentRowByID(9, &error);
    ASSERT_EQ(MessageOf(error), "");
    // The top moves on; the inner level still follows the middle's binding.
    top.RowsetInterface()->SetCurrentRowByID(1, &error);
    // The staff of 9 is reached through the binding of middle, made for department 3, while top
    // now stands on 1. So top has to be on 3 during the copy and on 1 again afterwards, which the
    // last check of the test verifies.
    StaticDataSource& inner = Bind(middle, kStaffUid);
    EXPECT_EQ(inner.MasterRowId(), 9);
    EXPECT_EQ(Ids(inner), StaffOf(9));
    kivnet::DataSourceLinkInfo info;
    inner.GetMasterInfo(info);
    EXPECT_EQ(info.rowId, 9) << "the master info carries the binding's master row";
    EXPECT_EQ(Origins(), before);
    EXPECT_EQ(top.StaticRows().CurrentRowId(), 1) << "the top is moved back after the copy";
}

TEST_F(StaticDataSourceKvaTest, ABindingToAMasterWithoutACurrentRowCopiesTheRowsOfRowZero) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    StaticDataSource& top = Create(kDepartmentsUid);
    // Index -1 leaves the copy its rows but no current one. The binding then records master row 0
    // and copies what belongs to row 0; it neither fails nor falls back to department 1, on which
    // the origin stands.
    top.Rowset()->SetCurrentRowIndex(-1);
    const auto before = Origins();
    StaticDataSource& bound = Bind(top, kChildrenUid);
    EXPECT_EQ(bound.MasterRowId(), 0);
    EXPECT_EQ(Ids(bound), ChildrenOf(0));
    EXPECT_EQ(Origins(), before);
}

TEST_F(StaticDataSourceKvaTest, AttachingTakesOnlyAStaticRowsetOfTheSameOrigin) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    StaticDataSource& top = Create(kDepartmentsUid);
    StaticDataSource& bound = Bind(top, kChildrenUid);
    ASSERT_EQ(Ids(bound), ChildrenOf(1));
    // The same rowset seen through another interface. The cast takes no reference, so there is
    // nothing to release.
    auto& loader = static_cast<kiv::IRelationDataLoader&>(bound.StaticRows());
    // The master of bound is a copy of the departments, so only another copy of the departments
    // may replace it. This one is a copy of the children; the rowset tried after it has the right
    // origin but is no copy. Both refusals must leave rows and master as they were.
    StaticDataSource& other = Create(kChildrenUid);
    EXPECT_FALSE(loader.AttachStaticRowset(other.RowsetInterface())) << "another origin";
    EXPECT_FALSE(loader.AttachStaticRowset(&Rowset(kDepartmentsUid))) << "not a static rowset";
    EXPECT_EQ(Ids(bound), ChildrenOf(1));
    EXPECT_EQ(bound.MasterStatic(), &top);

    // A copy starts on its origin's current row, so moving the origin to 2 first makes second
    // stand on 2, and attaching it reloads bound from ChildrenOf(1) to ChildrenOf(2).
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 2));
    StaticDataSource& second = Create(kDepartmentsUid);
    ASSERT_TRUE(loader.AttachStaticRowset(second.RowsetInterface()));
    EXPECT_EQ(bound.MasterStatic(), &second);
    EXPECT_EQ(Ids(bound), ChildrenOf(2));
    EXPECT_EQ(bound.StaticRows().CurrentRowId(), ChildrenOf(2).front());
}

TEST_F(StaticDataSourceKvaTest, LoadingRelationsReusesOneRelationSource) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 4));
    StaticDataSource& departmentsCopy = Create(kDepartmentsUid);
    MoveTo(departmentsCopy, 6);
    StaticDataSource& staffCopy = Create(kStaffUid);
    auto& loader = static_cast<kiv::IRelationDataLoader&>(staffCopy.StaticRows());
    EXPECT_FALSE(loader.LoadRelation(&Rowset(kDepartmentsUid), 5));
    // Counted after both copies exist, so the difference seen later is the relation source alone.
    const size_t sources = dm->DataSources().size();
    // Puts the copy's ids in ascending order before the comparison, so the checks cover which rows
    // the relation gives and not their order.
    const auto sorted = [](std::vector<double> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Created after the copies, so whatever loading them sent isn't counted. Each successful
    // LoadRelation adds one: 1 after the first, 2 at the end.
    CommandCount loads(31);
    ASSERT_TRUE(loader.LoadRelation(departmentsCopy.RowsetInterface(), 5));
    EXPECT_EQ(loads.Count(), 1) << "the rows of the relation are asked for";
    EXPECT_EQ(sorted(Ids(staffCopy)), StaffOf(6)) << "the staff of the copy's current department";
    ASSERT_FALSE(Ids(staffCopy).empty());
    EXPECT_EQ(staffCopy.StaticRows().CurrentRowId(), Ids(staffCopy).front()) << "the first row is current";
    EXPECT_EQ(staffCopy.RelationId(), 5);
    kivnet::DataSourceLinkInfo info;
    staffCopy.GetMasterInfo(info);
    EXPECT_EQ(info.tableId, departments);
    EXPECT_EQ(info.rowId, 6);
    ASSERT_NE(staffCopy.RelationSource(), nullptr);
    kivnet::TableDataSource* relation = staffCopy.RelationSource();
    EXPECT_EQ(relation->TableId(), staff);
    EXPECT_EQ(dm->DataSources().size(), sources + 1);
    EXPECT_EQ(relation->LinkKind(), 5);
    MoveTo(departmentsCopy, 2);
    // The second load uses another master row and another link. The source made by the first is
    // set anew instead of a second one being added: its link kind goes from 5 to 1, its address
    // stays, and the datamodel still has sources + 1 entries.
    ASSERT_TRUE(loader.LoadRelation(departmentsCopy.RowsetInterface(), 1));
    EXPECT_EQ(staffCopy.RelationSource(), relation);
    EXPECT_EQ(dm->DataSources().size(), sources + 1) << "one relation source of the table";
    EXPECT_EQ(relation->LinkKind(), 1);
    EXPECT_EQ(relation->LinkRelation(), nullptr) << "link kind 1 names no relation";
    EXPECT_EQ(staffCopy.RelationId(), 1);
    EXPECT_EQ(sorted(Ids(staffCopy)), StaffOf(2)) << "the staff that refer to the department";
    EXPECT_EQ(loads.Count(), 2);
}

TEST_F(StaticDataSourceKvaTest, SortingReordersTheCopyOnTheClient) {
    StaticDataSource& copy = Create(kDepartmentsUid);
    std::vector<double> ids = Ids(copy);
    ASSERT_EQ(ids.size(), 10u);
    CommandCount loads(31);
    kiv::IError* error = nullptr;
    // The last member is false and the order expected below is descending.
    const kiv::TSortFieldInfo byName{copy.Uid(), kNameField, false};
    ASSERT_TRUE(copy.SetSort(&byName, 1, &error));
    EXPECT_EQ(MessageOf(error), "");
    std::vector<std::string> names;
    for (const double id : Ids(copy)) {
        kiv::IDbRow* row = nullptr;
        // Rows are fetched by index, and sorting has changed the indexes, so each id is first
        // turned into its present position. GetRow hands out a reference, released at the end of
        // each turn.
        ASSERT_TRUE(copy.RowsetInterface()->GetRow(copy.StaticRows().RowIndexOf(id), &row, nullptr));
        std::string name;
        bool isNull = true;
        row->GetText(row->IndexOfField(kNameField), name, isNull);
        names.push_back(name);
        row->Release();
    }
    std::vector<std::string> descending = names;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    EXPECT_EQ(names, descending);
    // With both id lists in ascending order, the comparison tells whether a row was lost or
    // doubled, whatever order the sort gave.
    std::vector<double> sorted = Ids(copy);
    std::sort(sorted.begin(), sorted.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(sorted, ids) << "the same rows";
    EXPECT_EQ(loads.Count(), 0) << "no request";
}

TEST_F(StaticDataSourceKvaTest, ASnapshotGoesAtItsLastRelease) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    const size_t before = dm->StaticDataSources().size();
    dm->CreateStaticDataSource(kDepartmentsUid, nullptr);
    EXPECT_EQ(dm->StaticDataSources().size(), before) << "a snapshot nobody took goes at once";

    kiv::IDbRowset* rowset = nullptr;
    dm->CreateStaticDataSource(kDepartmentsUid, &rowset);
    ASSERT_NE(rowset, nullptr);
    // Kept as a plain pointer and not passed through Snapshot, since held_ would release a rowset
    // that this test releases itself.
    StaticDataSource* snapshot = &dynamic_cast<kivnet::StaticRowset&>(*rowset).Owner();
    const int32_t uid = snapshot->Uid();
    ASSERT_TRUE(Listed(snapshot));
    kiv::IDbRowsetSorting* sorting = nullptr;
    // QueryInterface adds a reference of its own, so releasing the rowset next isn't the last
    // release; releasing sorting is.
    ASSERT_EQ(rowset->QueryInterface(kiv::IDbRowsetSorting::IID, reinterpret_cast<void**>(&sorting)), kiv::S_OK);
    rowset->Release();
    EXPECT_TRUE(Listed(snapshot)) << "another part of the source still holds it";
    EXPECT_EQ(snapshot->GetSortFieldCount(), sorting->GetSortFieldCount());
    sorting->Release();
    EXPECT_FALSE(Listed(snapshot));
    EXPECT_EQ(dm->FindDataSourceByUid(uid), nullptr);
    EXPECT_EQ(dm->StaticDataSources().size(), before);
}

TEST_F(StaticDataSourceKvaTest, ABoundSnapshotHoldsItsMasterSnapshot) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 2));
    kiv::IDbRowset* topRowset = nullptr;
    dm->CreateStaticDataSource(kDepartmentsUid, &topRowset);
    ASSERT_NE(topRowset, nullptr);
    StaticDataSource* top = &dynamic_cast<kivnet::StaticRowset&>(*topRowset).Owner();
    kiv::IDbRowset* boundRowset = nullptr;
    dm->BindStaticDataSource(top->Uid(), kChildrenUid, &boundRowset);
    ASSERT_NE(boundRowset, nullptr);
    StaticDataSource* bound = &dynamic_cast<kivnet::StaticRowset&>(*boundRowset).Owner();
    topRowset->Release();
    ASSERT_TRUE(Listed(top)) << "the bound snapshot holds its master";
    auto& loader = static_cast<kiv::IRelationDataLoader&>(bound->StaticRows());
    // Attaches the master that bound already has and that nobody else holds any more. If the old
    // hold were dropped before the new one was taken, top would be deleted in the middle of the
    // call.
    ASSERT_TRUE(loader.AttachStaticRowset(top->RowsetInterface()));
    EXPECT_EQ(Ids(*bound), ChildrenOf(2));
    boundRowset->Release();
    EXPECT_FALSE(Listed(bound));
    EXPECT_FALSE(Listed(top)) << "the master goes with its last holder";
}

TEST_F(StaticDataSourceKvaTest, TheDatamodelOutlivesTheDeletionOfItsLastSnapshot) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 7));
    kiv::IDbRowset* rowset = nullptr;
    dm->CreateStaticDataSource(kStaffUid, &rowset);
    ASSERT_NE(rowset, nullptr);
    // Leaves the fixture a null dm, so teardown has no pointer to release a second time. The local
    // copy serves to give up the reference and, after that, only as an address to look for.
    kivnet::Datamodel* datamodel = std::exchange(dm, nullptr);
    datamodel->Release();
    const auto live = [&] {
        const auto& all = kivnet::DatamodelTree::Live();
        return std::find(all.begin(), all.end(), datamodel) != all.end();
    };
    ASSERT_TRUE(live()) << "the snapshot holds its datamodel";
    // The rows must still be readable after the datamodel's own reference is gone, not just the
    // object still listed.
    ASSERT_EQ(rowset->GetRowCount(), static_cast<int32_t>(StaffOf(7).size()));
    kiv::IDbRow* row = nullptr;
    ASSERT_TRUE(rowset->GetRow(0, &row, nullptr));
    EXPECT_EQ(row->GetState(), 2);
    row->Release();
    // The origin and its datamodel go only once the snapshot is deleted, which still reaches both.
    rowset->Release();
    EXPECT_FALSE(live());
}

// A bound copy of the staff under a copy of the child departments: a row appended to it is the
// staff source's, and the staff's relation fills it from the middle copy's row of the binding
// while both origins show the copies; every origin and copy is where it was afterwards.
TEST_F(StaticDataSourceKvaTest, ANewRowOfABoundCopyBelongsToTheMasterRowOfTheBinding) {
    constexpr int32_t kDepartmentField = 2;
    ASSERT_NO_FATAL_FAILURE(MoveTo(kDepartmentsUid, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kChildrenUid, 4));
    StaticDataSource& top = Create(kDepartmentsUid);
    MoveTo(top, 3);
    StaticDataSource& middle = Bind(top, kChildrenUid);
    ASSERT_EQ(Ids(middle), ChildrenOf(3));
    MoveTo(middle, 9);
    StaticDataSource& inner = Bind(middle, kStaffUid);
    ASSERT_EQ(Ids(inner), StaffOf(9));
    // Moves middle off the row inner was bound to, so the two candidates for the new row's
    // department differ: 9 from the binding, 6 from the current row.
    MoveTo(middle, 6);
    StaticDataSource& unbound = Create(kStaffUid);
    // The unbound copy has the same staff origin as inner, so it is the binding and not the origin
    // that gives a copy its relation.
    const std::pair<StaticDataSource*, bool> relations[] = {{&top, false}, {&unbound, false}, {&inner, true}};
    for (const auto& [source, expected] : relations) EXPECT_EQ(source->HasRelation(), expected) << source->Uid();

    kivnet::DataSource& staffSource = *dm->FindDataSourceByUid(kStaffUid);
    kivnet::DataSource& children = *dm->FindDataSourceByUid(kChildrenUid);
    // The origins show the copies' rowsets while the new row is filled. These pointers let the
    // checks below tell whether each origin got its own rowset back, not merely one with equal
    // rows.
    kivnet::SourceRowset* childrenRows = children.Rowset();
    kivnet::SourceRowset* staffRows = staffSource.Rowset();
    const double staffCurrent = staffRows->CurrentRowId();
    kiv::IDbRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(AppendInTransaction(inner, row));
    double department = 0;
    bool isNull = true;
    row->GetDouble(row->IndexOfField(kDepartmentField), department, isNull);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(department, 9) << "the binding's master row, not the middle copy's current row";
    auto* shell = dynamic_cast<kivnet::RowShell*>(row);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->Source(), staffSource.RowSource()) << "the row is the origin's";
    row->Release();
    EXPECT_EQ(middle.StaticRows().CurrentRowId(), 6) << "the middle copy is moved back";
    EXPECT_EQ(children.Rowset(), childrenRows);
    EXPECT_EQ(childrenRows->CurrentRowId(), 4);
    EXPECT_EQ(staffSource.Rowset(), staffRows);
    EXPECT_EQ(staffRows->CurrentRowId(), staffCurrent);
    EXPECT_EQ(inner.Rowset(), &inner.StaticRows()) << "the copy has its rowset back";
    kiv::IError* error = nullptr;
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

// The orders' number must hold a value; the orders source's settings give its message. A copy
// answers its origin's list, and the records of rows appended to it carry it.
TEST_F(StaticDataSourceKvaTest, ACopyAnswersTheFieldMessagesOfItsOrigin) {
    constexpr int32_t kOrdersUid = 2;
    constexpr double kOrders = 101;  // kva's orders table
    constexpr int32_t kNumberField = 1;
    // The message is a nested block, with the field in item 30 and the text in item 48, put into
    // the orders source as element 6.
    Bytes block;
    Element(block, 30, Int32(kNumberField));
    Element(block, 48, {'N', 'o', '?'});
    Bytes bytes;
    Kind(bytes, 1, 0);
    AddTableSource(bytes, kOrdersUid, kOrders);
    Element(bytes, 6, block);
    // The fixture's datamodel goes first and another takes its place, so uid 2 now means the
    // orders and no longer the departments.
    ReleaseDatamodel();
    ASSERT_NO_FATAL_FAILURE(Activate(bytes));
    kivnet::DataSource& orders = *dm->FindDataSourceByUid(kOrdersUid);
    // The list is held by pointer, so the later comparisons with own ask for the very same list,
    // not for one with equal text.
    const kivnet::FieldMessageList own = orders.GetFieldMessageList();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->size(), 1u);
    EXPECT_EQ(own->front().fieldId, kNumberField);
    EXPECT_EQ(own->front().text.View(), "No?");
    StaticDataSource& copy = Create(kOrdersUid);
    EXPECT_EQ(copy.GetFieldMessageList(), own);

    kiv::IDbRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(AppendInTransaction(copy, row));
    row->Release();
    ASSERT_FALSE(dm->Modifications().Empty());
    // The transaction is new, so the last record is that of the row just appended; it remains
    // after the caller has released the row.
    EXPECT_EQ(dm->Modifications().Records().back()->field_messages, own);
    kiv::IError* error = nullptr;
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
}

}  // namespace
}  // namespace kivtest
