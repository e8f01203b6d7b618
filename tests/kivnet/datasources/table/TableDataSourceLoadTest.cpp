// The loading decisions of the table data source without a server: the state each case ends in,
// the reason its refresh log names and the body of the request it builds (held, never sent, so
// that its cursor stays loading).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../adt/LogCapture.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using Bytes = std::vector<uint8_t>;

// The elements go out in the order given, repeated tags included, and nothing closes the list.
// Expected request bodies are compared whole, so the order of the pairs in a test is part of what
// it checks. Inside this namespace the plain name hides the stream-writing class of the same name,
// which later tests therefore reach as kivtest::Stream.
Bytes Stream(const std::vector<std::pair<uint8_t, Bytes>>& elements) {
    Bytes out;
    for (const auto& [tag, data] : elements) Element(out, tag, data);
    return out;
}

// A rowset that only remembers rows, loaded or still loading.
struct MasterRowset final : FakeRowset {
    using FakeRowset::FakeRowset;
    // The tests set 1 for a master that is still loading and leave 2 for a loaded one. With 1 and
    // no current row a linked detail gets no cursor key; with 2 the master counts as empty.
    int32_t LoadState() override { return state; }
    // The current row by index among the rows, for a walk over them.
    void GetCurrentRowInfo(kiv::TRowInfo& info) noexcept override {
        // The record is emptied and the index set to -1 before the search, so a current id that is
        // not among the rows leaves no position. With rows 6, 7, 8, 9, 10 and current 8 the answer
        // is index 2, id 8.
        info = {};
        info.index = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == current) info.index = static_cast<int32_t>(i), info.id = current;
    }
    // An index outside the rows is ignored: the current row stays and no error is set. With rows 6
    // to 10, index 3 makes 9 current.
    void SetCurrentRow(int32_t index, kiv::IError**) noexcept override {
        if (index >= 0 && index < static_cast<int32_t>(rows.size())) current = rows[index];
    }
    // Loaded unless a test says otherwise, so a master given neither a state nor a row stands for
    // the empty one, not for the loading one.
    int32_t state = 2;
};

// Keeps the requests it builds instead of sending them.
class HeldTable final : public kivnet::TableDataSource {
public:
    // False makes this an unscripted source. A scripted one holds no load requests and refuses an
    // SQL text, as the end of TheSqlTextIsRefusedWhereNoRequestWouldBeSent checks.
    explicit HeldTable(Datamodel& datamodel) : TableDataSource(datamodel, false) {
        auto rowset = std::make_unique<MasterRowset>(datamodel);
        // The plain pointer is taken before the move hands the rowset over. It stays good for as
        // long as the source keeps this rowset.
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    // For settings that count by being present: the element has a tag and no data.
    void Flag(uint8_t tag) { Feed(Stream({{tag, {}}})); }
    // NextTag is called once, so one call loads one setting. Nested data goes inside that element,
    // as with tag 53 in the prefetch test; a second setting in the same stream would stay unread.
    void Feed(const Bytes& stream) {
        adt::MemoryBuffer buffer;
        buffer.Assign(stream.data(), static_cast<uint32_t>(stream.size()));
        adt::TaggedBufferReader reader(buffer);
        Load(reader.NextTag(), reader);
    }
    int32_t StateNow() const { return state_; }
    // Writes the protected buffer directly, so a case gets a filter without a search or a stored
    // description. The bytes leave in the request under tag 46, unless the host has switched the
    // filter off.
    void Filter(const Bytes& bytes) { localFilter_.Assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // One entry for each request built, in the order of sending; an empty list is how a test sees
    // that nothing was sent.
    std::vector<Bytes> bodies;
    // Owns the requests, so a test can still read the command, node and note of one after
    // LoadCursor returns. They go in TearDown, before the datamodel.
    std::vector<std::unique_ptr<kivnet::CursorRowsRequest, kivnet::RequestDestroyer>> held;
    // Not owned: it points at the rowset handed to the source in the constructor.
    MasterRowset* rows;

protected:
    // The body is copied before the request is stored, so later use of the request object cannot
    // change what the test compares. Taking the address into held makes this class the owner, and
    // no reply arrives to finish the load.
    void SendRequest(kivnet::CursorRowsRequest& request) override {
        const adt::MemoryBuffer& body = request.BodyBytes();
        bodies.emplace_back(body.Data(), body.Data() + body.Size());
        held.emplace_back(&request);
    }
};

// Every test gets a datamodel of its own with a loaded root. Sources made by Add belong to that
// datamodel, and those in one test share its cursors, so two sources with equal keys meet on one
// cursor.
class TableDataSourceLoadTest : public DatamodelTest {
protected:
    // The static objects and the host managers are started before the base fixture and before the
    // datamodel is made. The root is appended and set before any source, because Add hangs sources
    // under it.
    void SetUp() override {
        adt::StartStaticObjects();
        InstallHostManagers();
        DatamodelTest::SetUp();
        // A server that takes prefetch lists only where a test says so.
        made_.push_back(new Datamodel(0, nullptr, "test", nullptr, 0, nullptr, &cache_));
        dm = made_.back();
        root = dm->AppendLoadedSource(std::make_unique<TestRoot>(*dm), nullptr);
        dm->SetRoot(static_cast<kivnet::BaseRootDataSource*>(root));
        // Links and stamps name the root by this uid: the stamp {1, -1, 9} below means parameter 9
        // of the root.
        root->SetUid(-1);
    }
    void TearDown() override {
        // The requests it holds keep a datamodel alive: they go first.
        for (const auto& source : dm->DataSources())
            if (auto* held = dynamic_cast<HeldTable*>(source.get())) held->held.clear();
        // Last, after the held requests are gone, since they would otherwise still refer to the
        // datamodel being taken down.
        DatamodelTest::TearDown();
    }
    // The reference stays owned by the datamodel, so callers do not delete it. A uid may be given
    // more than once: the case loops add uid 5 and 6 again for every case and work with the newest
    // pair.
    HeldTable& Add(kivnet::DataSource* master, int32_t uid, double table) {
        auto* t = static_cast<HeldTable*>(dm->AppendLoadedSource(std::make_unique<HeldTable>(*dm), master));
        t->SetUid(uid);
        t->InitDataSource();  // without a table id: no rows cache is asked for
        // The table id comes after InitDataSource and must stay there, or the initialisation would
        // already see a table.
        t->SetTableId(table);
        return *t;
    }
    // Cuts the reason out of the front line of the refresh log. An empty log gives an empty
    // string, which is what the cases that send a request expect. A line without the marker comes
    // back whole, so an unexpected entry shows up in the failed comparison.
    static std::string LastReason(HeldTable& t) {
        if (t.RefreshLog().empty()) return {};
        const std::string& line = t.RefreshLog().front();
        const size_t at = line.find(" DatamodelRefreshFailed: ");
        if (at == std::string::npos) return line;
        // The marker is 25 characters long, both its spaces included. What follows is kept as it
        // stands, which is why some expected reasons begin with a space.
        std::string reason = line.substr(at + 25);
        // The line may end in a dump of the source starting at "[id: "; that part is cut off, so
        // expected reasons do not depend on ids.
        const size_t dump = reason.find("[id: ");
        return dump == std::string::npos ? reason : reason.substr(0, dump);
    }

    // The datamodel is built with this object's address, so it lives in the fixture rather than in
    // SetUp. The prefetch test sets the server's version on it.
    kivnet::NodeContentCache cache_;
    Datamodel* dm = nullptr;
    kivnet::DataSource* root = nullptr;
};

// Each case adds a master (uid 5, table 50) and a detail (uid 6, table 100), changes them, loads
// the detail once and compares state, reason and body. In the bodies tag 5 carries the table, 3
// the link kind, 9 the master's table and 4 the master's row.
TEST_F(TableDataSourceLoadTest, EachCaseEndsInItsStateWithItsReasonAndBody) {
    struct Case {
        const char* what;
        // False puts the detail directly under the root; the master is still made, as its sibling.
        bool underMaster;
        std::function<void(HeldTable& master, HeldTable& detail)> set;
        // Bound is also the end state where nothing is sent, so the state alone does not tell a
        // refused load from a started one; reason and bodies do.
        int32_t state;
        std::string reason;
        // Empty where the load is refused, otherwise one body, compared byte for byte.
        std::vector<Bytes> bodies;
    };
    const std::vector<Case> cases = {
        {"plain",
         false,
         [](HeldTable&, HeldTable&) {},
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(0)}, {10, {}}})}},
        {"master still loading",
         true,
         [](HeldTable& m, HeldTable& d) {
             // Loading and without a row: the row to link to is unknown, so no key can be made and
             // the detail waits. It is the one case here that does not end bound.
             m.rows->state = 1;
             d.SetLinkKind(1);
         },
         kivnet::DSS_WAITING_PARENT,
         "!GetCursorKey(cursor_key)",
         {}},
        {"master loaded and empty",
         true,
         [](HeldTable&, HeldTable& d) { d.SetLinkKind(1); },
         kivnet::DSS_BOUND,
         "!parent_info.recordExists && !local_relations && parent->IsCursorLoaded()",
         {}},
        {"linked to the master's row",
         true,
         [](HeldTable& m, HeldTable& d) {
             // The row list stays empty; the current id alone is enough for the link. It goes out
             // as tag 4 with 7, beside link kind 1 in tag 3 and the master's table 50 in tag 9.
             m.rows->current = 7;
             d.SetLinkKind(1);
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(1)}, {9, Double(50)}, {4, Double(7)}, {10, {}}})}},
        {"fetch limit 0",
         false,
         [](HeldTable&, HeldTable& d) { d.SetFetchLimit(0); },
         kivnet::DSS_BOUND,
         " fetch_limit==0",
         {}},
        {"execution type",
         false,
         [](HeldTable&, HeldTable& d) { d.SetDefaultExecutionType(2); },
         kivnet::DSS_BOUND,
         " execution_type==2",
         {}},
        {"local cursors",
         false,
         [](HeldTable&, HeldTable& d) { d.SetLocalCursorsMode(true); },
         kivnet::DSS_BOUND,
         "local_cursors_mode",
         {}},
        {"filter bytes",
         false,
         [](HeldTable&, HeldTable& d) {
             d.Filter({1, 2});
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{46, {1, 2}}, {5, Double(100)}, {3, Int32(0)}, {10, {}}})}},
        {"filter switched off by the host",
         false,
         [](HeldTable&, HeldTable& d) {
             d.Filter({1, 2});
             // The bytes stay in the source but tag 46 is left out, so the body equals that of the
             // plain case.
             d.SetFilterDisabled(true);
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(0)}, {10, {}}})}},
        {"fetch limit and the two flags",
         false,
         [](HeldTable&, HeldTable& d) {
             // The limit travels as tag 23. Stored tag 30 leaves as request tag 24 and stored tag
             // 51 as 48, in that order after tag 10.
             d.SetFetchLimit(5);
             d.Flag(30);
             d.Flag(51);
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(0)}, {10, {}}, {23, Int32(5)}, {24, {}}, {48, {}}})}},
        {"a fixed content stamp",
         false,
         [](HeldTable&, HeldTable& d) {
             d.SetUsesContentStamp(true);
             // Kind 2 is a fixed value: the uid and field are not used, and the eight bytes of the
             // double are copied in below. The request carries them as tag 33, between the link
             // kind and tag 10.
             kivnet::TableDataSource::StampSource stamp{2, 0, 0, {}};
             const double value = 4.5;
             std::memcpy(stamp.value, &value, 8);
             d.SetStamp(stamp);
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(0)}, {33, Double(4.5)}, {10, {}}})}},
        {"a content stamp of a floating parameter does not resolve",
         false,
         [this](HeldTable&, HeldTable& d) {
             // Parameter 9 holds the same 4.5 as the fixed stamp, but with data type 2. The stamp
             // does not resolve from it, and the request goes out without tag 33 instead of being
             // refused.
             kivnet::ParamEntry& param = dm->Root()->Params().AddParam();
             param.id = 9;
             param.data_type = 2;
             param.values.Add().SetDouble(4.5);
             d.SetUsesContentStamp(true);
             d.SetStamp({1, -1, 9, {}});
             d.SetFetchLimit(7);  // a cursor of its own: the plain case's is still loading
         },
         kivnet::DSS_BOUND,
         "",
         {Stream({{5, Double(100)}, {3, Int32(0)}, {10, {}}, {23, Int32(7)}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldTable& master = Add(root, 5, 50);
        HeldTable& detail = Add(c.underMaster ? static_cast<kivnet::DataSource*>(&master) : root, 6, 100);
        // Applied after both sources are initialised and have their table ids, so a case overrides
        // the finished setup.
        c.set(master, detail);
        detail.LoadCursor();
        EXPECT_EQ(detail.StateNow(), c.state);
        EXPECT_EQ(LastReason(detail), c.reason);
        EXPECT_EQ(detail.bodies, c.bodies);
        // The held load ends: the next case with the same key finds its cursor complete (a source
        // whose cursors are filled elsewhere completes none itself).
        if (kivnet::CachedCursor* cursor = detail.GetCursor()) cursor->SetComplete();
    }
}

// The parent-link resolver's detail copy: a cursor nobody filled stays unloaded (no request, not
// completed empty); once filled it is shown as it is.
TEST_F(TableDataSourceLoadTest, ASourceFilledElsewhereWaitsForItsCursorToBeFilled) {
    HeldTable& t = Add(root, 6, 101);
    t.SetLocalCursorsMode(true);
    // The first load binds the rowset to a cursor but leaves that cursor cleared, which separates
    // "not filled yet" from "filled with no rows".
    t.LoadCursor();
    kivnet::CachedCursor* cursor = t.GetCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->state, kivnet::CachedCursor::CLEARED);
    EXPECT_TRUE(t.bodies.empty());
    // Plays the part of whoever fills the cursor: it is put into the loading state, given its rows
    // and only then completed. The load after it must neither clear these two rows nor send a
    // request.
    cursor->Clear(kivnet::CachedCursor::LOADING, true);
    cursor->AddRow(5);
    cursor->AddRow(9);
    cursor->SetComplete();
    t.LoadCursor();
    EXPECT_EQ(cursor->state, kivnet::CachedCursor::COMPLETE);
    EXPECT_EQ(kivnet::CursorRowCount(*cursor), 2) << "kept as it was filled";
    EXPECT_EQ(t.StateNow(), kivnet::DSS_BOUND);
    EXPECT_TRUE(t.bodies.empty());
}

TEST_F(TableDataSourceLoadTest, NoReadRightSendsNothing) {
    // Withdrawn before the source is made. The load then stops at the access check with the source
    // bound, not waiting, since no parent is going to change this.
    dm->SetAccessMask(0);
    HeldTable& t = Add(root, 6, 100);
    t.LoadCursor();
    EXPECT_EQ(t.StateNow(), kivnet::DSS_BOUND);
    EXPECT_EQ(LastReason(t), "(GetAccessMask()&AB_READ_DATA)==0");
    EXPECT_TRUE(t.bodies.empty());
}

// The uid is not part of the key: sources 6 and 7 show table 100 with the same settings. The first
// load leaves the shared cursor loading, so the second joins it and logs that state as its reason
// for sending nothing.
TEST_F(TableDataSourceLoadTest, TwoSourcesWithEqualKeysSendOneRequest) {
    HeldTable& a = Add(root, 6, 100);
    HeldTable& b = Add(root, 7, 100);
    a.LoadCursor();
    b.LoadCursor();
    EXPECT_EQ(a.bodies.size(), 1u);
    EXPECT_TRUE(b.bodies.empty());
    EXPECT_EQ(LastReason(b), "cursor->state==CachedCursor::LOADING");
    EXPECT_EQ(a.Rowset()->CursorId(), b.Rowset()->CursorId());
}

TEST_F(TableDataSourceLoadTest, ASynchronousDatamodelIgnoresAReload) {
    // Set before the reload, which then returns without building a request.
    dm->SetFlags(Datamodel::kSynchronous);
    HeldTable& t = Add(root, 6, 100);
    t.ReloadCursor();
    EXPECT_TRUE(t.bodies.empty());
}

// A search of table 100 with one integer parameter (id 1) linked to the field of the source given.
// A search of table 100 with one integer parameter.
Bytes LinkedSearchContent() {
    // One parameter record is eight bytes: the id, then the type, both 1. It is nested under tag 1
    // inside the 202 element that follows the empty tag 4.
    Bytes pair = Int32(1);
    const Bytes type = Int32(1);
    pair.insert(pair.end(), type.begin(), type.end());
    return Stream({{1, {}}, {151, Double(100)}, {4, {}}, {202, Stream({{1, pair}})}});
}

// The caller owns the reference returned. The tests hand the search to a source and then call
// Release, leaving the source's own reference to keep it alive.
kivnet::SearchConditions* LinkedSearch(int32_t sourceUid, int32_t fieldId) {
    const Bytes content = LinkedSearchContent();
    auto* search = new kivnet::SearchConditions(nullptr);
    search->LoadFromBuffer(content.data(), static_cast<int32_t>(content.size()), nullptr);
    kiv::IError* error = nullptr;
    search->AddParamLink(1, sourceUid, fieldId, &error);
    // EXPECT and not ASSERT, because a googletest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(MessageOf(error), "");
    return search;
}

TEST_F(TableDataSourceLoadTest, ASearchLinkedToItsOwnSourceMakesNoKeyAndDisablesTheSource) {
    HeldTable& t = Add(root, 6, 100);
    HeldTable& below = Add(&t, 7, 100);
    // Source 7 hangs below source 6, and the search of 6 takes its parameter from 7. Each would
    // need the other's row first, so no key can be made.
    t.AttachDependant(below);
    kivnet::SearchConditions* search = LinkedSearch(7, 3);
    t.SetSearchConditions(search);
    search->Release();
    std::string before;
    // Empties the shared error list, so that the text taken after MakeCursorKey is what this test
    // caused.
    kivnet::AsyncErrors().TakeContent(before);
    kiv::IError* error = nullptr;
    adt::String text;
    // Asking for the SQL text runs the same check but hands the message to the caller and leaves
    // the source enabled.
    t.GetSqlRepresentation(0, -1, 0, text, &error);
    const std::string refusal = MessageOf(error);
    EXPECT_NE(refusal.find(") отключен, так как неправильно настроен:"), std::string::npos) << refusal;
    EXPECT_FALSE(t.Disabled()) << "the check for a caller disables nothing";
    kivnet::CursorKey key;
    // Here the failed check has its effects: the source and its dependant are disabled and the
    // message goes to the asynchronous error list.
    EXPECT_FALSE(t.MakeCursorKey(key));
    EXPECT_TRUE(t.Disabled());
    EXPECT_TRUE(below.Disabled());
    std::string errors;
    kivnet::AsyncErrors().TakeContent(errors);
    // rfind with position 0 finds the text only at the very start, so this is a "starts with"
    // check; what follows the colon is left open.
    EXPECT_EQ(errors.rfind("Источник данных (uid: 6, таблица: 100, поиск: 0)\r\nиз модели данных 'test' (узел: 0) "
                           "отключен, так как неправильно настроен:",
                           0),
              0u)
        << errors;
    t.LoadCursor();
    EXPECT_TRUE(t.bodies.empty());
    // Once disabled, the source answers with the short refusal and no longer with the details of
    // the wrong link.
    t.GetSqlRepresentation(0, -1, 0, text, &error);
    EXPECT_EQ(MessageOf(error), "Источник отключен");
}

TEST_F(TableDataSourceLoadTest, ALinkToADependantIsLoggedAndNotTakenAsADependency) {
    HeldTable& t = Add(root, 6, 100);
    HeldTable& below = Add(&t, 7, 100);
    HeldTable& other = Add(root, 8, 100);
    t.AttachDependant(below);
    kivnet::SearchConditions* search = LinkedSearch(7, 3);
    kiv::IError* error = nullptr;
    // The same parameter 1 gets a second link, to source 8, which is not below source 6. One check
    // therefore has a link to refuse and a link to accept.
    search->AddParamLink(1, 8, 2, &error);
    EXPECT_EQ(MessageOf(error), "");
    t.SetSearchConditions(search);
    search->Release();
    // Made just before the check, so that the captured log belongs to it.
    LogCapture log;
    t.CheckSearchParams();
    EXPECT_NE(log.All().find("Ошибка инициализации модели данных: Неверно настроены параметры поиска: параметру "
                             "поиска(источник:7)сопоставлено поле из нижестоящего источника"),
              std::string::npos)
        << log.All();
    const auto& listeners = other.Listeners();
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), &t), listeners.end()) << "the other source is one";
    const auto& belowListeners = below.Listeners();
    // The refused link leaves no trace: the source does not listen to its own dependant, which
    // would close a circle.
    EXPECT_EQ(std::find(belowListeners.begin(), belowListeners.end(), &t), belowListeners.end());
}

TEST_F(TableDataSourceLoadTest, TheSqlTextIsRefusedWhereNoRequestWouldBeSent) {
    struct Case {
        const char* what;
        // Builds the sources when the loop calls it, not when the table is filled, so a case's
        // sources come into being in its own turn.
        std::function<HeldTable&()> make;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"no master row yet",
         [this]() -> HeldTable& {
             HeldTable& m = Add(root, 5, 50);
             // No row while the master is loading: the key cannot be made. The next case differs
             // in the load state alone and gets the message about an empty master.
             m.rows->state = 1;
             HeldTable& d = Add(&m, 6, 100);
             d.SetLinkKind(1);
             return d;
         },
         "Ошибка получения ключа выборки(GetCursorKey)"},
        {"an empty master",
         [this]() -> HeldTable& {
             HeldTable& d = Add(&Add(root, 5, 50), 6, 100);
             d.SetLinkKind(1);
             return d;
         },
         "Пустой вышестоящий источник"},
        {"fetch limit 0",
         [this]() -> HeldTable& {
             HeldTable& d = Add(root, 6, 100);
             d.SetFetchLimit(0);
             return d;
         },
         "Источник(не содержит запросов загрузки данных)"},
        {"a calculated table",
         [this]() -> HeldTable& {
             HeldTable& d = Add(root, 6, 100);
             auto* table = new kivnet::ServerSideTable(nullptr, 900, 6, 48);
             d.SetServerSideTable(table);
             // The source keeps its own reference, so the creator's is given back at once.
             table->Release();
             return d;
         },
         "Расчетная таблиц не имеет sql представления"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::IError* error = nullptr;
        adt::String text;
        c.make().GetSqlRepresentation(0, -1, 0, text, &error);
        EXPECT_EQ(MessageOf(error), c.refusal);
        EXPECT_TRUE(text.IsEmpty());
    }
    // Stands outside the datamodel's list and is owned by the test; the refusal needs neither a
    // uid nor a table.
    auto scripted = std::make_unique<kivnet::TableDataSource>(*dm, true);
    kiv::IError* error = nullptr;
    adt::String text;
    scripted->GetSqlRepresentation(0, -1, 0, text, &error);
    EXPECT_EQ(MessageOf(error), "Скриптовый источник(не содержит запросов загрузки данных)");
}

TEST_F(TableDataSourceLoadTest, AServerSideTableSendsItsCommandNodeAndParameterBlockBeforeTheLink) {
    // One declared text parameter (id 2), set by the host.
    kivtest::Stream descriptors;
    descriptors.Pair(1, 2, 3).Text(16, "name").Text(12, "declared");
    kivtest::Stream block;
    block.Nested(153, descriptors);
    kivtest::Stream description;
    const int32_t fields[] = {4, 5};
    description.Tag(9).Tag(12, fields, 8).Int(13, 501).Int(15, 7).Tag(152).Nested(202, block);
    const std::vector<uint8_t> stored = description.Bytes();
    // The block expected under tag 36: the parameter's id 2, then the host's text in place of the
    // declared one.
    const Bytes params = kivtest::Stream().Int(1, 2).Text(6, "host").Bytes();

    // The parameter block, then the table's own request form (tag 14), then the link record.
    const std::vector<std::pair<uint8_t, Bytes>> plain = {{5, Double(100)}, {3, Int32(0)}, {10, {}}};
    const std::vector<std::pair<uint8_t, Bytes>> linked = {
        {5, Double(100)}, {3, Int32(1)}, {9, Double(50)}, {4, Double(7)}, {10, {}}};
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t command;
        bool underMaster;
    };
    const Case cases[] = {
        {"a calculated table", 48, 504, false},
        {"a query", 49, 506, false},
        {"a query under the master's row", 49, 506, true},
    };
    // Two uids are used up per case: the tables get nodes 922, 924 and 926, so no case finds a
    // cursor of an earlier one.
    int32_t uid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldTable& master = Add(root, ++uid, 50);
        master.rows->current = 7;
        HeldTable& t = Add(c.underMaster ? static_cast<kivnet::DataSource*>(&master) : root, ++uid, 100);
        if (c.underMaster) t.SetLinkKind(1);
        auto* table = new kivnet::ServerSideTable(nullptr, 900 + uid, uid, c.kind, stored.data(),
                                                  static_cast<uint32_t>(stored.size()));
        // Set before the source gets the table and before the load, so the value is already in the
        // block the request carries.
        ASSERT_TRUE(table->SetString(2, "host", false, nullptr));
        t.SetServerSideTable(table);
        table->Release();  // the source holds it
        t.LoadCursor();
        // The form is read back from the table itself. The test thus fixes where it stands in the
        // body, behind the parameters and ahead of tag 5, and not its contents.
        const adt::MemoryBuffer& form = table->SearchBlock();
        ASSERT_GT(form.Size(), 0u);
        std::vector<std::pair<uint8_t, Bytes>> expected = {{36, params}, {14, kivtest::BufferBytes(form)}};
        for (const auto& element : c.underMaster ? linked : plain) expected.push_back(element);
        EXPECT_EQ(t.bodies, std::vector<Bytes>{Stream(expected)});
        ASSERT_EQ(t.held.size(), 1u);
        // A calculated table (kind 48) loads with command 504 and a query (kind 49) with 506; both
        // address the table's own node.
        EXPECT_EQ(t.held.front()->Command(), c.command);
        EXPECT_EQ(t.held.front()->NodeId(), 900 + uid);
    }
}

TEST_F(TableDataSourceLoadTest, ACalculatedTableReportsTheServersProgressOfItsQueuedLoad) {
    struct Case {
        const char* what;
        int32_t kind;  // of the server-side table; 0 none
        bool queued;
        bool answers;
    };
    const Case cases[] = {
        {"a calculated table's load in the queue", 48, true, true},
        {"a calculated table with nothing queued", 48, false, false},
        {"a query", 49, true, false},
        {"a plain table", 0, true, false},
    };
    int32_t uid = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++uid;
        // A table id that grows with the uid keeps the cases on separate cursors, also the last
        // one, which has no node of its own.
        HeldTable& t = Add(root, uid, 100 + uid);
        // The queue is asked by datamodel id and source uid, as the last two checks of the loop
        // show, so the source is given its number before the load.
        t.SetOrgUid(uid);
        if (c.kind) {
            // A node of its own: no cursor shared with the last case.
            auto* table = new kivnet::ServerSideTable(nullptr, 900 + uid, uid, c.kind);
            t.SetServerSideTable(table);
            table->Release();
        }
        t.LoadCursor();
        ASSERT_EQ(t.held.size(), 1u);
        kivnet::CursorRowsRequest& request = *t.held.front();
        adt::MemoryBuffer block;
        adt::TaggedBufferWriter writer(block);
        const std::string caption = "расчет";
        // Stored as tag, length byte and text. The caption is 12 bytes in UTF-8, so the block
        // starts with 1 and 12.
        writer.WriteTag(1, caption.data(), static_cast<uint32_t>(caption.size()));
        request.ProcessServerRequestState(block.Data(), block.Size());
        // The state sits in the request in every case; what changes is whether the queue knows the
        // request and whether the source is a calculated table. Both must hold for an answer.
        if (c.queued) kivnet::AwaitingQueue().Add(request, false);
        std::vector<uint8_t> state;
        EXPECT_EQ(t.GetServerRequestState(state), c.answers);
        if (c.answers) {
            ASSERT_GE(state.size(), 2u + caption.size());
            EXPECT_EQ(state[0], 1);
            EXPECT_EQ(std::string(state.begin() + 2, state.begin() + 2 + state[1]), caption);
        } else {
            EXPECT_TRUE(state.empty());
        }
        // Another datamodel's or another source's request is not this source's.
        EXPECT_FALSE(kivnet::AwaitingQueue().GetServerRequestState(dm->GetId() + 1, uid, state));
        EXPECT_FALSE(kivnet::AwaitingQueue().GetServerRequestState(dm->GetId(), uid + 100, state));
        // Called for the unqueued case too. The request must be out of the queue before TearDown
        // destroys it.
        kivnet::AwaitingQueue().Remove(request);
    }
}

TEST_F(TableDataSourceLoadTest, ASearchOrQueryParameterCarriesTheNeighbouringMasterValues) {
    struct Case {
        const char* what;
        bool query;                      // through a query's parameter 1, else a search's
        uint32_t release;                // of server 5.2
        double current;                  // the master's current row id; its rows are the ids around it
        // A search made in memory travels whole (its content, then its parameter block); a query
        // sends its parameter block.
        std::vector<std::pair<uint8_t, Bytes>> parts;
        const char* prefetch;            // the request's note of its prefetch cursors; "" none
    };
    // The values take the master column's type: row ids are floating. With the window of 1 the
    // request fills the cursors of three master rows.
    const Bytes carried = kivtest::Stream().Int(1, 1).Double(4, 8).Double(4, 9).Double(4, 7).Bytes();
    const Case cases[] = {
        {"a search: the current row's value, the next one's, then the one before",
         false,
         134,
         8,
         {{14, LinkedSearchContent()}, {15, carried}},
         "prefetch(3)"},
        {"a search on a server before prefetch lists: the linked value alone, of the parameter's type",
         false,
         133,
         108,
         {{14, LinkedSearchContent()}, {15, kivtest::Stream().Int(1, 1).Int(3, 108).Bytes()}},
         ""},
        // The master has no metadata here: the query's link reads nothing of its rows, so every
        // neighbour's key is the current one's and is skipped.
        {"a query: the current row's value alone",
         true,
         134,
         8,
         {{36, kivtest::Stream().Int(1, 1).Double(4, 8).Bytes()}},
         "prefetch(1)"},
        {"a query on a server before prefetch lists: the link's null",
         true,
         133,
         108,
         {{36, kivtest::Stream().Int(1, 1).Tag(2).Bytes()}},
         ""},
    };
    int32_t uid = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::TVersionInfo version;
        version.major = 5;
        version.minor = 2;
        version.release = static_cast<int32_t>(c.release);
        // Set before the load, since the release chooses the form of the parameter block: 134 gets
        // prefetch lists and 133 a single value.
        cache_.SetServerVersion(version);
        // Rows of their own: no cursor shared with the last case.
        HeldTable& master = Add(root, ++uid, 50);
        // Two rows on each side with the current one in the middle, so a window of 1 has a
        // neighbour both ways and leaves the outer rows untouched. For 8 the rows are 6 to 10.
        master.rows->rows = {c.current - 2, c.current - 1, c.current, c.current + 1, c.current + 2};
        master.rows->current = c.current;
        HeldTable& detail = Add(&master, ++uid, 100);
        // Parameter 1 takes the master's row id; the detail's row id is the key of the reply.
        if (c.query) {
            auto* table = new kivnet::ServerSideTable(nullptr, 900 + uid, uid, 49);
            kivtest::Reader links(
                kivtest::Stream().Nested(202, kivtest::Stream().Int(1, 2).Int(2, 1).Int(21, master.Uid()).Int(22, -1)));
            table->ReadLinks(*links);
            detail.SetServerSideTable(table);
            table->Release();
        } else {
            kivnet::SearchConditions* search = LinkedSearch(master.Uid(), -1);
            detail.SetSearchConditions(search);
            search->Release();
        }
        // Inner 1 is the key field of the reply (-1, the row id), inner 2 the parameter that
        // carries the master's values (1) and inner 4 the window of one row to each side.
        detail.Feed(Stream({{53, Stream({{1, Int32(-1)}, {2, Int32(1)}, {4, Int32(1)}})}}));
        detail.LoadCursor();
        std::vector<std::pair<uint8_t, Bytes>> body = c.parts;
        // The rest is the plain body. Link kind stays 0, because the detail depends on its master
        // through the parameter and not through the row link.
        body.insert(body.end(), {{5, Double(100)}, {3, Int32(0)}, {10, {}}});
        EXPECT_EQ(detail.bodies, std::vector<Bytes>{Stream(body)});
        EXPECT_EQ(master.rows->current, c.current) << "the walk puts the master back on its row";
        ASSERT_EQ(detail.held.size(), 1u);
        // A query has its own command; a search loads with the table's command 31.
        EXPECT_EQ(detail.held.front()->Command(), c.query ? 506u : 31u);
        const std::string note = detail.held.front()->Note().c_str();
        // An empty string in the case means that the note must not mention prefetch at all.
        if (*c.prefetch)
            EXPECT_NE(note.find(c.prefetch), std::string::npos) << note;
        else
            EXPECT_EQ(note.find("prefetch("), std::string::npos) << note;
    }
}

}  // namespace
}  // namespace kivtest
