/*
 * Checks how datamodels are numbered, nested, searched, opened and ended. Most tests build a small
 * tree with Top, Child and Table, make a call on one datamodel and look at its sources, its
 * relatives or the data shared by the tree. Reference counts decide the end: a rowset or another
 * interface keeps its datamodel alive until it is released. The tests on DatamodelEndTest release
 * datamodels that still have registered requests; these move to a delayed list and are destroyed
 * by a later walk over it, once their requests are unregistered.
 */
#include "kivnet/datasources/datamodel/Datamodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "../../LibraryEnvironment.h"
#include "../../adt/LogCapture.h"
#include "../DatasourceTestKinds.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DatamodelTree;
using kivnet::DataSource;

// Other suites of the process make datamodels first: the ids are checked from the first one made here.
TEST_F(DatamodelTest, IdsKeepGrowingAfterFrees) {
    auto* first = new Datamodel(0, nullptr, "a", nullptr, 0, nullptr, nullptr);
    const int32_t id = first->GetId();
    EXPECT_GE(id, 1);
    first->Release();
    EXPECT_TRUE(DatamodelTree::Live().empty());
    Datamodel& second = Top();
    Datamodel& third = Top();
    // The id of the freed datamodel is not given out again, although no datamodel was live in
    // between. The live list and the statistic items both follow the order of creation.
    EXPECT_EQ(second.GetId(), id + 1);
    EXPECT_EQ(third.GetId(), id + 2);
    EXPECT_EQ(DatamodelTree::Live(), (std::vector<Datamodel*>{&second, &third}));
    EXPECT_EQ(DatamodelTree::StatisticItems(), (std::vector<int32_t>{id + 1, id + 2}));
}

// One call of SetFlags on a top datamodel or on its child. The flags in before are set first,
// expected is what the target then holds, and serverMode is what the tree's shared data must show.
struct FlagsCase {
    const char* name;
    bool child;
    int32_t before;
    int32_t flags;
    int32_t expected;
    bool serverMode;
};

TEST_F(DatamodelTest, SetFlagsKeepsWhatTheTreeAllows) {
    // A top datamodel drops 0x10 and 0x40, yet 0x50 there still turns on the tree's server
    // transaction mode. On a child 0x10 joins the 0x1 set before and gives 0x11, while 0x20 after
    // 0x41 leaves 0.
    const FlagsCase cases[] = {
        {"0x10 on a top datamodel", false, 0, 0x10, 0, false}, {"0x20 on a child", true, 0x41, 0x20, 0, false},
        {"0x50 on a top datamodel", false, 0, 0x50, 0, true},  {"0x1|0x2", false, 0, 0x3, 0x3, false},
        {"0x10 on a child", true, 0x1, 0x10, 0x11, false},     {"0x40 on a child", true, 0, 0x40, 0x40, true},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Datamodel& top = Top();
        Datamodel& target = c.child ? Child(top) : top;
        if (c.before) {
            target.SetFlags(c.before);
            // The 0x40 within an earlier 0x41 turns server mode on in the shared data. Resetting
            // the data makes the checks below see the effect of the second call alone.
            top.GetRootSharedData() = {};
        }
        target.SetFlags(c.flags);
        EXPECT_EQ(target.GetFlags(0), c.expected);
        EXPECT_EQ(top.GetRootSharedData().serverTransactionMode, c.serverMode);
        if (c.serverMode) {
            EXPECT_EQ(top.GetRootSharedData().serverTransactionHolder, target.GetId());
        }
    }
    Datamodel& top = Top();
    top.SetFlags(0x3);
    // A mask picks out the flags asked for, so 0x3 under 0x2 gives 0x2. The mask 0 used in the
    // loop above answers all flags instead.
    EXPECT_EQ(top.GetFlags(0x2), 0x2);
    EXPECT_EQ(top.GetFlags(0x4), 0);
}

TEST_F(DatamodelTest, ChangeLockCountAnswersTheStep) {
    Datamodel& dm = Top();
    // The answer is the change made, not the resulting count. Counts from zero would run -1, 0, 1
    // here, while the steps are -1, 1, 1.
    const std::pair<bool, int32_t> cases[] = {{true, -1}, {false, 1}, {false, 1}};
    for (auto [release, step] : cases) EXPECT_EQ(dm.ChangeLockCount(release), step);
}

TEST_F(DatamodelTest, GetRowsetFindsSourcesByUid) {
    Datamodel& dm = Top();
    kiv::IDbRowset* none = nullptr;
    dm.GetRowset(-1, &none);
    EXPECT_EQ(none, nullptr) << "no root yet";
    dm.EnsureRootDataSource();
    kiv::IDbRowset* first = nullptr;
    dm.GetRowset(-2, &first);
    EXPECT_EQ(first, nullptr) << "-2 without a second source";

    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11);
    kiv::IDbRowset* staticRowset = nullptr;
    dm.CreateStaticDataSource(b.Uid(), &staticRowset);
    ASSERT_NE(staticRowset, nullptr);
    staticRowset->Release();
    const int32_t staticUid = dm.StaticDataSources().front()->Uid();

    // -1 names the root and -2 the first source after it. A static source is not reachable this
    // way, although FindDataSourceByUid does find it by the same uid.
    const std::pair<int32_t, kiv::IDbRowset*> cases[] = {
        {-1, dm.Root()->RowsetInterface()},
        {-2, a.RowsetInterface()},
        {a.Uid(), a.RowsetInterface()},
        {b.Uid(), b.RowsetInterface()},
        {0, nullptr},
        {-5, nullptr},
        {99, nullptr},
        {staticUid, nullptr},
    };
    for (auto [uid, expected] : cases) {
        SCOPED_TRACE(uid);
        kiv::IDbRowset* rowset = nullptr;
        dm.GetRowset(uid, &rowset);
        EXPECT_EQ(rowset, expected);
        // Each rowset handed out carries a reference that the caller must give back; one kept here
        // would hold the datamodel beyond the test.
        if (rowset) rowset->Release();
    }
    EXPECT_EQ(dm.FindDataSourceByUid(staticUid), dm.StaticDataSources().front().get());
    EXPECT_EQ(dm.FindDataSourceByUid(-2), &a);
}

TEST_F(DatamodelTest, NewSourcesNumberedByTheRootAndPlacedUnderTheirParent) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11, a.Uid());
    TestSource& c = Table(dm, 12, 777);
    // The root has uid -1 and does not use up a number, so the first table gets 1.
    EXPECT_EQ(a.Uid(), 1);
    EXPECT_EQ(b.Uid(), 2);
    EXPECT_EQ(c.Uid(), 3);
    EXPECT_EQ(b.OrgUid(), 2);
    EXPECT_EQ(b.Master(), &a);
    EXPECT_EQ(c.Master(), dm.Root()) << "an unknown parent uid places the source under the root";
    EXPECT_EQ(a.inits, 1);
    // Making a table source also enters it in the tree's notifications under its table id, which
    // is how changes to that table reach it.
    EXPECT_TRUE(dm.GetRootSharedData().notifications.Contains(10, &a));
}

TEST_F(DatamodelTest, ALinkedSourceFollowsItsOriginWithItsSettings) {
    Datamodel& dm = Top();
    TestSource& master = Table(dm, 10);
    TestSource& origin = Table(dm, 11, master.Uid());
    std::vector<uint8_t> settings;
    Element(settings, 45, Int32(2));
    Element(settings, 156, Int32(0x5));
    adt::MemoryBuffer buffer;
    buffer.Assign(settings.data(), static_cast<uint32_t>(settings.size()));
    adt::TaggedBufferReader reader(buffer);
    // Tag 0 marks the end of the buffer. The two elements become the blobReceiving value 2 and the
    // access mask 0x5, which the linked source must take over below.
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) origin.Load(tag, reader);

    kiv::IError* error = nullptr;
    // Without a place for the rowset no source is made, so the list still holds the root, the
    // master and the origin.
    dm.CreateLinkedDataSource(origin.Uid(), 0, 1, nullptr, &error);
    EXPECT_EQ(dm.DataSources().size(), 3u) << "nothing without an out rowset";
    kiv::IDbRowset* rowset = nullptr;
    dm.CreateLinkedDataSource(origin.Uid(), master.Uid(), 1, &rowset, &error);
    ASSERT_NE(rowset, nullptr) << MessageOf(error);
    auto& linked = static_cast<TestSource&>(*dm.DataSources().back());
    EXPECT_EQ(rowset, linked.RowsetInterface());
    rowset->Release();
    EXPECT_EQ(linked.Uid(), 3);
    // The linked source has a uid of its own, 3, but shares the origin's OrgUid, so the two can
    // still be recognized as the same source.
    EXPECT_EQ(linked.OrgUid(), origin.OrgUid());
    EXPECT_EQ(linked.Master(), &master);
    EXPECT_EQ(linked.inits, 1);
    EXPECT_EQ(linked.Settings().blobReceiving, 2);
    EXPECT_EQ(linked.GetAccessMask(), 0x5);

    rowset = nullptr;
    dm.CreateLinkedDataSource(99, 0, 1, &rowset, &error);
    EXPECT_EQ(rowset, nullptr);
}

TEST_F(DatamodelTest, StaticSourcesSnapshotAndBindUnderTheRoot) {
    Datamodel& dm = Top();
    TestSource& master = Table(dm, 10);
    TestSource& detail = Table(dm, 11, master.Uid());
    master.SetSortFields({{master.Uid(), 3, true}, {detail.Uid(), 4, true}});
    kiv::IDbRowset* snapshot = nullptr;
    dm.CreateStaticDataSource(master.Uid(), &snapshot);
    ASSERT_NE(snapshot, nullptr);
    snapshot->Release();
    DataSource& made = *dm.StaticDataSources().front();
    EXPECT_EQ(made.Uid(), 3);
    EXPECT_EQ(made.OrgUid(), master.OrgUid());
    EXPECT_EQ(made.Master(), dm.Root());
    // Sort fields that name the origin's own uid are turned to the snapshot's: {1, 3} becomes {3,
    // 3}. The field of the detail keeps its uid 2.
    EXPECT_EQ(made.SortFieldList(), (kivnet::SortFields{{3, 3, true}, {detail.Uid(), 4, true}}));
    kiv::IDbRowset* none = nullptr;
    dm.CreateStaticDataSource(-2, &none);
    EXPECT_EQ(none, nullptr) << "only an exact uid";

    // Binding works only for a source whose master is the origin of the snapshot. The master
    // itself hangs under the root and is refused, while the detail hangs under the master and gets
    // a second static source with uid 4.
    dm.BindStaticDataSource(made.Uid(), master.Uid(), &none);
    EXPECT_EQ(none, nullptr) << "the source's master is not the snapshot's origin";
    kiv::IDbRowset* bound = nullptr;
    dm.BindStaticDataSource(made.Uid(), detail.Uid(), &bound);
    ASSERT_NE(bound, nullptr);
    bound->Release();
    EXPECT_EQ(dm.StaticDataSources().size(), 2u);
    EXPECT_EQ(dm.StaticDataSources().back()->Uid(), 4);
}

TEST_F(DatamodelTest, AKindNotThereAnswersNilWithItsError) {
    Datamodel& dm = Top();
    // With the maker of table sources taken out, the call must come back with a null rowset and a
    // message in the error object.
    kivnet::TheDataSourceKinds().table = nullptr;
    kiv::IDbRowset* rowset = nullptr;
    kiv::IError* error = nullptr;
    dm.CreateTableDataSource(10, 0, -1, 0, &rowset, &error);
    EXPECT_EQ(rowset, nullptr);
    EXPECT_EQ(MessageOf(error), "The table data source is not built yet");
    kiv::ITableRowSelector* selector = nullptr;
    dm.CreateFlexibleDataSource(&selector);
    EXPECT_EQ(selector, nullptr);
}

TEST_F(DatamodelTest, GetTableDataSourceFindsOrMakesTheSourceUnderItsParent) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    kiv::IDbRowset* found = nullptr;
    kiv::IError* error = nullptr;
    dm.GetTableDataSource(10, 0, 0, false, &found, &error);
    EXPECT_EQ(found, a.RowsetInterface()) << "parent uid 0 is the root";
    found->Release();

    // A marker address that is only compared and never followed. It shows that a search that finds
    // nothing, and may not make a source, leaves the out parameter as it was.
    auto* untouched = reinterpret_cast<kiv::IDbRowset*>(0x1234);
    kiv::IDbRowset* out = untouched;
    dm.GetTableDataSource(20, 0, 0, false, &out, &error);
    EXPECT_EQ(out, untouched);
    dm.GetTableDataSource(20, 0, 0, true, &out, &error);
    ASSERT_NE(out, untouched);
    EXPECT_EQ(out, dm.DataSources().back()->RowsetInterface());
    EXPECT_EQ(dm.DataSources().back()->Master(), dm.Root());
    out->Release();
}

TEST_F(DatamodelTest, FindDataSourceComparesTheIdentificatorByteForByte) {
    Datamodel& dm = Top();
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(5));
    Element(bytes, 5, {'O', 'r', 'd', 'e', 'r', 's'});
    kiv::IError* error = nullptr;
    dm.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    ASSERT_EQ(MessageOf(error), "");
    const std::pair<const char*, int32_t> cases[] = {{"Orders", 5}, {"orders", 0}, {"Order", 0}, {"", -1}};
    for (auto [name, uid] : cases) {
        // The start value -7 is not among the expected answers, so each case proves that the call
        // writes its result. Another letter case or a shortened name is a miss and gives 0.
        int32_t found = -7;
        dm.FindDataSource(name, found);
        EXPECT_EQ(found, uid) << name;
    }
}

TEST_F(DatamodelTest, WalksOverATreeOfFourLevels) {
    Datamodel& top = Top();
    top.SetAuditEventId(42);
    Datamodel& child = Child(top);
    Datamodel& own = Child(child);
    own.SetFlags(Datamodel::kOwnTransaction);
    own.SetAuditEventId(7);
    Datamodel& leaf = Child(own);
    // A fully isolated child is the top of its own tree with its own shared data, and its Parent
    // is null. The link to leaf remains through IsolatedParent, and leaf still counts it among its
    // children.
    Datamodel& isolated = Child(leaf, true);

    // The holder is the nearest datamodel upwards that has its own transaction, or else the top.
    // So child finds top, and leaf stops at own; the audit values 42 and 7 follow the same path.
    EXPECT_EQ(child.GetTransactionHolder(), &top);
    EXPECT_EQ(own.GetTransactionHolder(), &own);
    EXPECT_EQ(leaf.GetTransactionHolder(), &own);
    EXPECT_EQ(leaf.GetTransactionOwnerId(), own.GetId());
    for (Datamodel* dm : {&top, &child, &own, &leaf}) EXPECT_EQ(dm->GetTop(), &top);
    EXPECT_EQ(&leaf.GetRootSharedData(), &top.GetRootSharedData());
    EXPECT_EQ(isolated.GetTop(), &isolated);
    EXPECT_NE(&isolated.GetRootSharedData(), &top.GetRootSharedData());
    EXPECT_EQ(isolated.Parent(), nullptr);
    EXPECT_EQ(isolated.IsolatedParent(), &leaf);

    double audit = 0;
    child.GetAuditEventId(audit);
    EXPECT_EQ(audit, 42);
    leaf.GetAuditEventId(audit);
    EXPECT_EQ(audit, 7) << "a child takes its holder's value";

    EXPECT_EQ(top.GetChildCount(), 1);
    EXPECT_EQ(leaf.GetChildCount(), 1);
    kiv::IDatamodel* got = nullptr;
    leaf.GetChild(0, &got);
    EXPECT_EQ(got, static_cast<kiv::IDatamodel*>(&isolated));
    got->Release();
    // The variable still holds the address released above, so a null afterwards shows that
    // GetChild clears it for an index past the end or below zero.
    for (int32_t index : {1, -1}) {
        leaf.GetChild(index, &got);
        EXPECT_EQ(got, nullptr) << index;
    }
}

TEST_F(DatamodelTest, RefreshAndDataSourceWalksReachChildrenByTheirFlags) {
    Datamodel& top = Top();
    kiv::IError* error = nullptr;
    top.Refresh(&error);
    EXPECT_EQ(MessageOf(error), "Модель данных не активна");
    error = nullptr;

    TestSource& a = Table(top, 10);
    Datamodel& shared = Child(top);
    TestSource& b = Table(shared, 10);
    Datamodel& own = Child(top);
    own.SetFlags(Datamodel::kOwnTransaction);
    TestSource& c = Table(own, 10);
    top.SetActive(true, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_TRUE(top.GetActive());
    // Opening has already notified this source, so its list is emptied to leave only what Refresh
    // sends. The source b needs no clearing: it lies in a child, which opening the top does not
    // notify.
    a.notified.clear();
    top.Refresh(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(a.notified, std::vector<int32_t>{12});
    EXPECT_EQ(b.notified, std::vector<int32_t>{12});
    EXPECT_TRUE(c.notified.empty()) << "a child with its own transaction refreshes on its own";

    top.InvalidateTableRows(10);
    EXPECT_EQ(a.rowset_view->invalidations, 1);
    EXPECT_EQ(c.rowset_view->invalidations, 1) << "rows are invalidated in every child";
}

TEST_F(DatamodelTest, OpeningTheRootTellsItsDependants) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11, a.Uid());
    kiv::IError* error = nullptr;
    dm.SetActive(true, &error);
    EXPECT_EQ(a.notified, std::vector<int32_t>{9});
    EXPECT_EQ(b.notified, std::vector<int32_t>{9}) << "the root tells its own dependants, and they theirs";
    // This source joins when the root is already open; the notice is sent at the moment of opening
    // and not made up for later.
    TestSource& late = Table(dm, 12);
    EXPECT_TRUE(late.notified.empty());
    dm.SetActive(false, &error);
    EXPECT_FALSE(dm.GetActive());
}

TEST_F(DatamodelTest, ARowsetKeepsTheDatamodelAlive) {
    auto* dm = new Datamodel(0, nullptr, "held", nullptr, 0, nullptr, nullptr);
    TestSource& a = Table(*dm, 10);
    TestSource& b = Table(*dm, 11);
    kiv::IDbRowset* rowset = nullptr;
    dm->GetRowset(a.Uid(), &rowset);
    ASSERT_NE(rowset, nullptr);
    // One reference comes from the creation and one from the rowset's source.
    EXPECT_EQ(dm->GetRefCount(), 2);

    // Every part of a source counts on the source's one count.
    void* sorting = nullptr;
    void* linking = nullptr;
    void* other = nullptr;
    ASSERT_EQ(b.QueryInterface(kiv::IDbRowsetSorting::IID, &sorting), kiv::S_OK);
    ASSERT_EQ(b.QueryInterface(kiv::IRowLinking::IID, &linking), kiv::S_OK);
    ASSERT_EQ(b.QueryInterface(kiv::IDbRowsetGroupActions::IID, &other), kiv::S_OK);
    // Three interfaces of the same source add only one reference to the datamodel, giving 3 and
    // not 5. It is given back when the last of the three is released, whichever that is.
    EXPECT_EQ(dm->GetRefCount(), 3);
    static_cast<kiv::IDbRowsetSorting*>(sorting)->Release();
    static_cast<kiv::IRowLinking*>(linking)->Release();
    EXPECT_EQ(dm->GetRefCount(), 3);
    static_cast<kiv::IDbRowsetGroupActions*>(other)->Release();
    EXPECT_EQ(dm->GetRefCount(), 2);
    void* unknown = nullptr;
    // Asking a source for IUnknown leads to the datamodel itself, so this reference is on the
    // datamodel and is released through its interface.
    EXPECT_EQ(b.QueryInterface(kiv::IUnknown::IID, &unknown), kiv::S_OK) << "the datamodel's answer";
    EXPECT_EQ(unknown, static_cast<kiv::IDatamodel*>(dm));
    static_cast<kiv::IDatamodel*>(unknown)->Release();

    // This gives up the creator's reference, but the rowset still holds the datamodel, which is
    // destroyed only when the rowset goes.
    dm->Release();
    EXPECT_EQ(DatamodelTree::Live().size(), 1u);
    rowset->Release();
    EXPECT_TRUE(DatamodelTree::Live().empty());
}

TEST_F(DatamodelTest, TheEnumeratorWalksFromTheRootAndOutlivesTheHost) {
    Datamodel& dm = Top();
    Table(dm, 10);
    kiv::IRowsetEnumerator* enumerator = nullptr;
    dm.GetRowsetEnumerator(&enumerator);
    ASSERT_NE(enumerator, nullptr);
    std::vector<kiv::IDbRowset*> seen;
    kiv::IDbRowset* rowset = nullptr;
    while (enumerator->Next(&rowset)) {
        seen.push_back(rowset);
        if (rowset) rowset->Release();
    }
    EXPECT_EQ(rowset, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], dm.Root()->RowsetInterface()) << "the parameter rowset first";
    EXPECT_FALSE(enumerator->Next(&rowset));
    // The enumerator has already reported its end, yet it finds this new source, so it reads the
    // datamodel's present list and not a copy taken at the start.
    Table(dm, 11);
    EXPECT_TRUE(enumerator->Next(&rowset)) << "a source added later is reached, not past the end";
    rowset->Release();
    enumerator->Release();
}

TEST_F(DatamodelTest, HostValuesAndTheCreationContext) {
    Datamodel& top = Top();
    kiv::TDatamodelCreationContext context;
    context.componentId = 3;
    context.controlType = 4;
    context.componentType = 5;
    context.componentName = "grid";
    kiv::IDatamodel* made = nullptr;
    top.CreateChildDatamodel(77, "orders", &context, &made);
    auto* child = static_cast<Datamodel*>(made);
    made_.insert(made_.begin(), child);

    kiv::TDatamodelCreationContext read;
    // Set to true beforehand because GetCreationContext fills the component fields but leaves this
    // one alone; a false afterwards would mean that it was written.
    read.fullyIsolated = true;
    child->GetCreationContext(read);
    EXPECT_EQ(read.componentId, 3);
    EXPECT_EQ(read.controlType, 4);
    EXPECT_EQ(read.componentType, 5);
    EXPECT_TRUE(read.fullyIsolated) << "not written";
    double owner = 0;
    child->GetOwnerNodeId(owner);
    EXPECT_EQ(owner, 77);
    child->SetHostValue(9);
    int32_t value = 0;
    child->GetHostValue(value);
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(child->Unsupported(1, 2, 3, 4, 5, 6, 7));
    EXPECT_FALSE(child->HasModifiedCursors());
}

TEST_F(DatamodelTest, RunningRequestsUnregisterTheirFirstOccurrence) {
    Datamodel& dm = Top();
    // Made-up addresses are enough, as registering and unregistering only store and compare the
    // pointers.
    auto* r1 = reinterpret_cast<kivnet::Request*>(0x10);
    auto* r2 = reinterpret_cast<kivnet::Request*>(0x20);
    EXPECT_FALSE(dm.HasRuningRequests());
    dm.RegisterRequest(r1);
    dm.RegisterRequest(r2);
    dm.RegisterRequest(r1);
    // The list holds r1, r2, r1. Each call removes a single entry, leaving r2, r1, then r1, then
    // nothing, so a request registered twice must be unregistered twice.
    dm.UnregisterRequest(r1);
    EXPECT_TRUE(dm.HasRuningRequests());
    dm.UnregisterRequest(r2);
    EXPECT_TRUE(dm.HasRuningRequests()) << "the second registration stays";
    dm.UnregisterRequest(r1);
    EXPECT_FALSE(dm.HasRuningRequests());
}

TEST_F(DatamodelTest, ReplicatedRecordsReachTheListenersOfTheirTable) {
    Datamodel& top = Top();
    TestSource& a = Table(top, 10);
    TestSource& other = Table(top, 11);
    Datamodel& child = Child(top);
    TestSource& b = Table(child, 10);
    // Delivered at the child but also received by the source of the top, because both datamodels
    // share the tree's notifications.
    child.DeliverReplication(1, 10, 501);
    // A delivery of kind 3 produces no event: of the three deliveries each listener of table 10
    // sees only the first and the last.
    child.DeliverReplication(3, 10, 502);
    top.DeliverReplication(2, 10, 503);
    for (TestSource* s : {&a, &b}) {
        ASSERT_EQ(s->events.size(), 2u);
        EXPECT_EQ(s->events[0].kind, 1);
        EXPECT_EQ(s->events[0].tableId, 10);
        EXPECT_EQ(s->events[0].rowId, 501);
        EXPECT_EQ(s->events[1].kind, 2);
    }
    EXPECT_TRUE(other.events.empty());
}

// A request standing for a cursor load; ended by its owner as requests are.
struct LoadRequest {
    LoadRequest() = default;
    // The destructor destroys the request, so a copy would destroy it a second time.
    LoadRequest(const LoadRequest&) = delete;
    LoadRequest& operator=(const LoadRequest&) = delete;
    ~LoadRequest() { request->Destroy(); }
    // Taking the address of the wrapper gives the request inside it, so the tests can pass &load
    // wherever a Request pointer is wanted.
    kivnet::Request* operator&() const noexcept { return request; }
    kivnet::Request* operator->() const noexcept { return request; }
    kivnet::Request* request = new kivnet::Request();
};

// The end of a datamodel: what its last release does with the loads that still run for it.
class DatamodelEndTest : public DatamodelTest {
protected:
    // Counts the lines at info level that contain the text anywhere, so a fixed part of a message
    // is enough to find it.
    size_t InfoLines(const std::string& text) const {
        size_t n = 0;
        for (const LoggedLine& line : log_.Lines())
            if (line.level == adt::kLogInfo && line.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Only addresses are compared and the pointer is never followed, so the question may also be
    // asked about a datamodel that has been destroyed.
    static bool IsLive(Datamodel* datamodel) {
        const auto& live = DatamodelTree::Live();
        return std::find(live.begin(), live.end(), datamodel) != live.end();
    }
    // Released by hand: out of the fixture's list.
    Datamodel* Take(Datamodel& datamodel) {
        std::erase(made_, &datamodel);
        return &datamodel;
    }
    static std::string ErrorText(kivnet::Request& request) {
        adt::StringBuilder text;
        request.AppendErrorText(text);
        return text.c_str();
    }

    LogCapture log_;
};

TEST_F(DatamodelEndTest, ASharingChildWithARunningLoadWaitsForItsEnd) {
    Datamodel& top = Top();
    Datamodel* child = Take(Child(top));
    LoadRequest load;
    child->RegisterRequest(&load);
    child->Release();
    EXPECT_TRUE(IsLive(child)) << "delayed, not destroyed";
    EXPECT_TRUE(child->Closed());
    // A child on its parent's tree lets its loads run to the end; the other kinds of datamodel
    // make them fail, as the next test shows.
    EXPECT_EQ(load->GetState(), kivnet::Request::kInactive) << "the load is left running";
    ASSERT_EQ(DatamodelTree::Delayed(), std::vector<Datamodel*>{child});
    const std::string line =
        "Datamodel::Release runing requests detected [Datamodel: " + std::to_string(child->GetId()) +
        " \"child\" node id: 0]";
    EXPECT_EQ(InfoLines(line), 1u) << log_.All();

    kiv::IDatamodel* other = nullptr;
    top.CreateChildDatamodel(0, "other", nullptr, &other);
    EXPECT_TRUE(IsLive(child)) << "the load still runs";
    EXPECT_EQ(InfoLines("delayed free Datamodel"), 0u);
    // With the last registration gone nothing holds the child back any more, and the next walk
    // over the delayed list destroys it.
    child->UnregisterRequest(&load);
    other->Release();  // a final release frees the delayed ones first
    EXPECT_FALSE(IsLive(child));
    EXPECT_TRUE(DatamodelTree::Delayed().empty());
    EXPECT_EQ(InfoLines("delayed free Datamodel"), 1u);
}

TEST_F(DatamodelEndTest, AnyOtherDatamodelFailsItsRunningLoads) {
    struct Case {
        const char* what;
        int kind;  // 0 top, 1 own transaction, 2 fully isolated
    };
    for (const Case c : {Case{"top", 0}, Case{"own transaction", 1}, Case{"isolated", 2}}) {
        SCOPED_TRACE(c.what);
        Datamodel* datamodel = nullptr;
        if (c.kind == 0) {
            datamodel = new Datamodel(5, nullptr, "orders", nullptr, 0, nullptr, nullptr);
        } else {
            datamodel = Take(Child(Top(), c.kind == 2));
            if (c.kind == 1) datamodel->SetFlags(Datamodel::kOwnTransaction);
        }
        LoadRequest load;
        datamodel->RegisterRequest(&load);
        datamodel->Release();
        EXPECT_EQ(load->GetState(), kivnet::Request::kFailed);
        EXPECT_EQ(ErrorText(*load.request), "Запрос прерван: закрытие модели данных");
        // Failing a load does not unregister it. The datamodel has to stay until the owner of the
        // request does so, since that owner still calls into it.
        ASSERT_TRUE(IsLive(datamodel)) << "delayed until the failed load unregistered";
        EXPECT_TRUE(datamodel->Closed());
        datamodel->UnregisterRequest(&load);
        DatamodelTree::FreeDelayedDatamodels();
        EXPECT_FALSE(IsLive(datamodel));
    }
    // The log spans the whole loop, so each of the three kinds adds one line about the delay and
    // one about the late destruction.
    EXPECT_EQ(InfoLines("Datamodel::Release runing requests detected"), 3u);
    EXPECT_EQ(InfoLines("delayed free Datamodel"), 3u);
}

TEST_F(DatamodelEndTest, WithoutRunningRequestsTheReleaseDestroysAtOnceAndLogsNothing) {
    Datamodel& top = Top();
    Datamodel* child = Take(Child(top));
    auto* alone = new Datamodel(0, nullptr, "alone", nullptr, 0, nullptr, nullptr);
    for (Datamodel* datamodel : {child, alone}) {
        datamodel->Release();
        EXPECT_FALSE(IsLive(datamodel));
    }
    EXPECT_TRUE(DatamodelTree::Delayed().empty());
    EXPECT_TRUE(log_.Lines().empty()) << log_.All();
}

TEST_F(DatamodelEndTest, TheDelayedListIsWalkedFromItsLastEntryAndKeepsTheOthersInOrder) {
    LoadRequest loads[3];
    Datamodel* held[3];
    for (int i = 0; i < 3; ++i) {
        held[i] = new Datamodel(0, nullptr, "d", nullptr, 0, nullptr, nullptr);
        held[i]->RegisterRequest(&loads[i]);
        held[i]->Release();
    }
    // The delayed list keeps the order in which the datamodels were released.
    ASSERT_EQ(DatamodelTree::Delayed(), (std::vector<Datamodel*>{held[0], held[1], held[2]}));
    held[0]->UnregisterRequest(&loads[0]);
    held[2]->UnregisterRequest(&loads[2]);
    // Going from the last entry, removing one moves only entries that were already visited. Here
    // index 2 goes, index 1 stays as its load still runs, and index 0 goes, which leaves the
    // middle one alone.
    DatamodelTree::FreeDelayedDatamodels();
    EXPECT_EQ(DatamodelTree::Delayed(), std::vector<Datamodel*>{held[1]});
    EXPECT_FALSE(IsLive(held[0]));
    EXPECT_FALSE(IsLive(held[2]));
    held[1]->UnregisterRequest(&loads[1]);
    DatamodelTree::FreeDelayedDatamodels();
    EXPECT_TRUE(DatamodelTree::Delayed().empty());
}

// Datamodels made and released on this thread while another thread ends their loads and lets go
// of them, as the receiving thread does; the releases race the loads' ends.
TEST_F(DatamodelEndTest, StressOfReleasesAgainstLoadsEndingOnAnotherThread) {
    const char* env = std::getenv("KIV_DATAMODEL_STRESS_SECONDS");
    // The run lasts one second unless the variable asks for more. Text that is not a number reads
    // as 0 and is raised to 1.
    const auto seconds = std::chrono::seconds(env ? std::max(1, std::atoi(env)) : 1);
    struct Load {
        LoadRequest request;
        Datamodel* datamodel;
    };
    // Guards both queues and the stop flag. A load passes from pending to the receiver and then to
    // ended, and one thread at a time works on it.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Load*> pending, ended;
    bool stop = false;
    std::thread receiver([&] {
        std::mt19937 random(7);
        for (;;) {
            Load* load = nullptr;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || !pending.empty(); });
                // Reached with an empty queue only after stop was set, so the receiver finishes
                // all waiting loads before it ends.
                if (pending.empty()) return;
                load = pending.front();
                pending.pop_front();
            }
            if (random() % 2) {
                load->request->FailFromServer("ошибка", nullptr, nullptr);
            } else {
                load->request->ReceivedSend("x", 1);
            }
            // After this call the other thread may destroy the datamodel, so it is not used again.
            // The load enters ended only now, because the main thread deletes what it finds there.
            load->datamodel->UnregisterRequest(&load->request);
            std::lock_guard lock(mutex);
            ended.push_back(load);
        }
    });
    std::mt19937 random(11);
    size_t made = 0, cancelled = 0;
    const auto until = std::chrono::steady_clock::now() + seconds;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<Datamodel*> batch;
        for (int i = 0; i < 50; ++i) {
            auto* top = new Datamodel(0, nullptr, "stress", nullptr, 0, nullptr, nullptr);
            kiv::IDatamodel* child = nullptr;
            top->CreateChildDatamodel(0, "child", nullptr, &child);
            for (Datamodel* d : {top, static_cast<Datamodel*>(child)}) {
                auto* load = new Load;
                load->datamodel = d;
                // Registration comes before queueing; otherwise the receiver could unregister a
                // load that is not registered yet.
                d->RegisterRequest(&load->request);
                std::lock_guard lock(mutex);
                pending.push_back(load);
            }
            wake.notify_one();
            batch.push_back(static_cast<Datamodel*>(child));
            batch.push_back(top);
            made += 2;
        }
        // Mixing the order releases some children before their parents and some after, while their
        // loads are at any stage of ending.
        std::shuffle(batch.begin(), batch.end(), random);
        for (Datamodel* d : batch) d->Release();
        std::deque<Load*> done;
        {
            std::lock_guard lock(mutex);
            // The finished loads are taken over in one step under the lock, so reading their
            // errors and deleting them does not hold up the receiver.
            done.swap(ended);
        }
        for (Load* load : done) {
            if (ErrorText(*load->request.request).find("закрытие модели данных") != std::string::npos) ++cancelled;
            delete load;
        }
        DatamodelTree::FreeDelayedDatamodels();
    }
    {
        std::lock_guard lock(mutex);
        // Changed under the mutex so that the receiver cannot miss it between testing its
        // condition and going to sleep, which would leave the join waiting forever.
        stop = true;
    }
    wake.notify_one();
    receiver.join();
    // The receiver has ended, so the queue is read without the lock.
    for (Load* load : ended) delete load;
    // By now every load is unregistered, so this last walk must empty the delayed list and leave
    // no datamodel live.
    DatamodelTree::FreeDelayedDatamodels();
    EXPECT_TRUE(DatamodelTree::Delayed().empty());
    EXPECT_TRUE(DatamodelTree::Live().empty());
    EXPECT_GT(made, 0u);
    // How many loads are cut off by a release depends on the timing of the two threads, so the
    // number is recorded and not checked.
    RecordProperty("cancelled", static_cast<int>(cancelled));
}

}  // namespace
}  // namespace kivtest
