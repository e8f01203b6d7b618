// The rows cache's changes against a scripted server that serves the tables' metadata (10), their
// records (30) and automatic row ids (96): the modification records of the datamodel's
// transaction, the row items, and the cache after a commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../../rowsets/RowTestSupport.h"
#include "RecordsTestSupport.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::Modification;
using kivnet::ModificationList;
using kivnet::RowRef;
using kivnet::RowsCache;
using kivnet::SourceChange;

// The counter is static, so ids go on rising from one test to the next within a process. The first
// id handed out is 5000001. The scripted server's row ids start at 900001, so the size of an id
// shows which of the two made it.
double NextLocalId() {
    static double next = 5000000;
    return next += 1;
}

class TestSource final : public kivnet::DataSource {
public:
    explicit TestSource(kivnet::Datamodel& datamodel) : DataSource(datamodel) {}
    int32_t GetSourceType() override { return 2; }
};

// Keeps a copy of what it hears, in the order of arrival. The fixture registers it directly in the
// datamodel's notification list, where it stands for another source of the same table.
class Listener final : public kivnet::SourceChangeListener {
public:
    void OnSourceChange(const SourceChange& change) override { heard.push_back(change); }
    std::vector<SourceChange> heard;
};

// Fields: 1 integer, 2 text, 3 variant, 4 calculated by the server, 5 the numeric key "NUM" of a
// kind-1 table (or the text field 2 "B" as its key); tag 59 when asked.
std::string Content(int32_t tag59, const char* key = "NUM") {
    std::string s = TagBytes(1, LeBytes(int32_t{4})) + TagBytes(27, LeBytes(int32_t{1})) + TagBytes(42, key);
    // A zero leaves the tag out instead of sending it with a zero value. Content(3) is what gives
    // autoTable its server-made ids, and the same 3 comes back in the body of the id request.
    if (tag59) s += TagBytes(59, LeBytes(tag59));
    // The types have to agree with the layout that the handler for 30 serves: 1, 3, 11, 1, 2 for
    // fields 1 to 5. Otherwise the records would be read with columns unlike those of the
    // metadata.
    const struct {
        int32_t id, type, calc;
        const char* code;
    } fields[] = {{1, 1, 0, "A"}, {2, 3, 0, "B"}, {3, 11, 0, "C"}, {4, 1, 2, "D"}, {5, 2, 0, "NUM"}};
    for (const auto& f : fields) {
        s += TagBytes(10, LeBytes(f.id)) + TagBytes(12, LeBytes(f.type)) + TagBytes(11, f.code);
        if (f.calc) s += TagBytes(40, LeBytes(f.calc));
    }
    return s;
}

// Records of the five columns: 1 and 5 present, and 2 when a text is given.
std::string Stored(int32_t number, double key, const std::string& text = {}) {
    // The first byte marks the columns present, lowest bit first: 0x11 sets bits 0 and 4, which
    // are columns 1 and 5, and 0x13 adds bit 1 for column 2. Values follow in column order, so the
    // zero-terminated text goes between the number and the key.
    if (text.empty()) return std::string(1, '\x11') + LeBytes(number) + LeBytes(key);
    return std::string(1, '\x13') + LeBytes(number) + text + std::string(1, '\0') + LeBytes(key);
}

// Gives each test a datamodel with one source, a rows cache provider and three tables that differ
// only in their metadata. Provider and datamodel use one notification list, so what a cache sends
// about the table reaches the listener as well.
class RowsCacheChangesTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::SetUniqueIdSource(&NextLocalId);
        // The table ids are derived from a fresh database id, which keeps the tests apart in
        // storages that outlive a provider. Database 12 would give tables 120, 121 and 122, and
        // database 13 would start at 130.
        database = FreshDatabase();
        table = database * 10;
        autoTable = table + 1;
        textTable = table + 2;
        // The answer depends on the node asked for: a text key, the plain table, or the table with
        // automatic ids. A node outside these three gets an empty part.
        server.Run(10, [this](const SentRequest& s) -> ScriptedServer::Parts {
            if (s.nodeId == textTable) return {Content(0, "B")};
            return {s.nodeId == table ? Content(0) : s.nodeId == autoTable ? Content(3) : std::string()};
        });
        // A record can be recognised by its id: row 7 comes back as number 7, text "K-7" and key
        // 7. The column layout goes once, ahead of the records, as pairs of field id and type.
        server.Run(30, [](const SentRequest& s) -> ScriptedServer::Parts {
            std::string layout;
            const int32_t types[] = {1, 3, 11, 1, 2};
            for (int32_t i = 0; i < 5; ++i) layout += LeBytes(i + 1) + LeBytes(types[i]);
            std::string part = TagBytes(27, layout);
            // Row 404 is on no table.
            for (const double id : IdsOf(s.body))
                if (id != 404)
                    part +=
                        TagBytes(1, LeBytes(id)) + TagBytes(2, Stored(int32_t(id), id, "K-" + std::to_string(int(id))));
            return {part};
        });
        // The counter is raised before it is sent, so the first id is 900001. The field id -1 in
        // the answer stands for the row id itself and not for a field of the table.
        server.Run(96, [this](const SentRequest&) -> ScriptedServer::Parts {
            return {TagBytes(2, LeBytes(int32_t{-1})) + TagBytes(50, LeBytes(serverId += 1))};
        });
        server.Start();
        // The 77 turns up again as the owner id in the recorded modifications and in the settings
        // of Cache(). The object is given back with Release() in TearDown, not with delete.
        datamodel = new kivnet::Datamodel(77, nullptr, "changes", nullptr, 0, nullptr, nullptr);
        source = datamodel->AddDataSource(std::make_unique<TestSource>(*datamodel));
        provider = std::make_unique<kivnet::RowCacheProvider>(Listeners());
        // The listener is registered for this table alone, so changes in autoTable and textTable
        // are not counted in what it heard.
        Listeners().Add(table, &other);
    }
    void TearDown() override {
        // The order matters: the listener leaves the list while the datamodel that holds the list
        // still exists, and the provider, built over the same list, goes before the datamodel is
        // released. The id source is taken away after both.
        Listeners().Remove(&other);
        provider.reset();
        datamodel->Release();
        server.Stop();
        server.ServeQueued();
        kivnet::SetUniqueIdSource(nullptr);
        RequestTest::TearDown();
    }
    kivnet::DataNotificationList& Listeners() { return datamodel->GetRootSharedData().notifications; }
    RowsCache& Cache(double tableId, bool isPrivate = false) {
        kivnet::RowsCacheSettings s;
        s.tableId = tableId;
        s.databaseId = database;
        s.ownerId = 77;
        s.isPrivate = isPrivate;
        return *provider->GetRowsCache(s);
    }
    ModificationList& List() { return datamodel->GetTransactionModifications(); }
    // Stores and setters of a row take a column index, while modifications and metadata speak of
    // field ids. This turns the second into the first.
    int32_t Column(RowsCache& cache, int32_t fieldId) {
        int32_t column = -1;
        cache.GetTableMetadata()->IndexOfFieldID(fieldId, column);
        return column;
    }

    ScriptedServer server;
    double database = 0, table = 0, autoTable = 0, textTable = 0, serverId = 900000;
    kivnet::Datamodel* datamodel = nullptr;
    kivnet::DataSource* source = nullptr;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    Listener other;
};

TEST_F(RowsCacheChangesTest, AStoredFieldIsRecordedOnceAndAFieldTheServerDoesNotStoreNotAtAll) {
    RowsCache& cache = Cache(table);
    ASSERT_TRUE(cache.LoadRecords({1}, 0, {}));
    RowRef row = cache.GetRow(1);
    ASSERT_TRUE(row);
    struct Case {
        int32_t fieldId;
        bool recorded;
        int32_t state;  // of the row's item afterwards
    };
    // The cases run on the same row, so each starts from the state the one before left. Fields 3
    // and 4 leave the item at state 0. Field 1 comes twice: the second edit still raises the
    // change number, but must not add field 1 to the record again.
    for (const Case c : {Case{3, false, 0}, Case{4, false, 0}, Case{1, true, 1}, Case{2, true, 1}, Case{1, true, 1}}) {
        SCOPED_TRACE(c.fieldId);
        const uint32_t before = cache.ChangeNo();
        cache.AddModifiedRow(*datamodel, *row.Get(), c.fieldId, *source, 2);
        EXPECT_EQ(cache.ChangeNo(), before + (c.recorded ? 1 : 0));
        ASSERT_NE(cache.FindRowItem(1), nullptr);
        EXPECT_EQ(cache.FindRowItem(1)->state, c.state);
    }
    // Three recorded edits of one row end up in a single modification, whose field list grows from
    // {1} to {1, 2} and then stays.
    ASSERT_EQ(List().Count(), 1u);
    auto* edit = static_cast<kivnet::EditModification*>(List().At(0));
    EXPECT_EQ(edit->kind, kivnet::kEditModification);
    EXPECT_EQ(edit->fields, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(edit->owner_id, 77);
    EXPECT_EQ(edit->source_uid, source->Uid());
    EXPECT_EQ(edit->rows_cache, &cache);
    EXPECT_TRUE(List().HasRealChanges());

    // The private cache gets its row by copying it from the shared one. The same call that
    // recorded an edit above must leave the list at one entry here.
    RowsCache& isolated = Cache(table, true);
    ASSERT_TRUE(isolated.CopyRowFromCache(1, cache, true));
    RowRef copy = isolated.GetRow(1);
    ASSERT_TRUE(copy);
    isolated.AddModifiedRow(*datamodel, *copy.Get(), 1, *source, 2);
    EXPECT_EQ(List().Count(), 1u) << "a private cache records nothing";
}

TEST_F(RowsCacheChangesTest, ADeletedAppendedRowLeavesNothingAndAStoredOneIsDeletedOnce) {
    RowsCache& cache = Cache(table);
    kiv::IError* error = nullptr;
    RowRef parent = cache.AppendRowWithId(*datamodel, *source, {}, &error, 0);
    ASSERT_TRUE(parent);
    EXPECT_EQ(error, nullptr);
    const double parentId = parent->Id();
    // A store keeps the values of one type together, and a column's slot is the index among them.
    // The key is a double, so its slot is looked up in doubles.
    EXPECT_EQ(parent->Store().doubles[size_t(parent->Store().columns[size_t(Column(cache, 5))].slot)], parentId)
        << "the key field holds the new id";
    // The link names the table and the id of the parent row. It is what marks the parent's append
    // as having dependants and puts the parent's id into the child's append.
    kivnet::RowLinkData link{table, parentId, 1, 1};
    RowRef child = cache.AppendRowWithId(*datamodel, *source, link, &error, 0);
    ASSERT_TRUE(child);
    cache.AddModifiedRow(*datamodel, *child.Get(), 1, *source, 2);
    ASSERT_EQ(List().Count(), 2u) << "the child's edit goes into its append";
    EXPECT_TRUE(List().At(0)->has_dependants);
    EXPECT_EQ(List().At(1)->parent_row_id, parentId);

    // Both rows exist only as appends that have not been committed, so deleting the parent takes
    // the list from two records to none and adds no delete record.
    cache.DeleteRow(parentId, *datamodel, source->Uid(), "");
    EXPECT_TRUE(List().Empty()) << "the child's records went with its parent's";
    EXPECT_EQ(cache.FindRowItem(parentId), nullptr);
    // The RowRef keeps the row alive after its item is gone, so whoever still holds it can see
    // that it was deleted.
    EXPECT_TRUE(parent->DeletedAppended());

    ASSERT_TRUE(cache.LoadRecords({2, 3}, 0, {}));
    // The second round repeats the same two ids and must find them already deleted, otherwise the
    // list would hold four records.
    for (int i = 0; i < 2; ++i) cache.DeleteRows(*datamodel, source->Uid(), {2, 3}, "причина");
    ASSERT_EQ(List().Count(), 2u) << "each row is deleted once";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(List().At(i)->kind, kivnet::kDeleteModification);
        EXPECT_EQ(static_cast<kivnet::DeleteModification*>(List().At(i))->text.View(), "причина");
    }
    EXPECT_EQ(cache.FindRowItem(2)->state, RowsCache::kDeleted);
    EXPECT_FALSE(cache.IsRowDeleted(2)) << "only DeleteRow tells the provider";
    // Row 4 was never loaded. DeleteRow records the deletion all the same, which makes it the
    // third record.
    cache.DeleteRow(4, *datamodel, source->Uid(), "");
    EXPECT_TRUE(cache.IsRowDeleted(4));
    EXPECT_EQ(List().Count(), 3u);
}

TEST_F(RowsCacheChangesTest, AKeyChangeRewritesTheRowsAppendOrRecordsTheOldKey) {
    RowsCache& cache = Cache(table);
    kiv::IError* error = nullptr;
    RowRef appended = cache.AppendRowWithId(*datamodel, *source, {}, &error, 0);
    ASSERT_TRUE(appended);
    // Taken before the key is set, because the item stays filed under this id until the append is
    // committed.
    const double firstId = appended->Id();
    const int32_t key = Column(cache, 5);
    ASSERT_TRUE(appended->SetDouble(key, 4242));
    // The row is still an uncommitted append, so no key change is recorded: the append itself
    // takes 4242 as its row id and the list keeps its single entry.
    cache.ChangePrimaryKey(*datamodel, *appended.Get(), 5, *source);
    ASSERT_EQ(List().Count(), 1u);
    EXPECT_EQ(List().At(0)->kind, kivnet::kAppendModification);
    EXPECT_EQ(List().At(0)->row_id, 4242);
    EXPECT_NE(cache.FindRowItem(firstId), nullptr);

    ASSERT_TRUE(cache.LoadRecords({7}, 0, {}));
    RowRef stored = cache.GetRow(7);
    ASSERT_TRUE(stored);
    // This edit is made before the key changes, so that there is an earlier record of the row to
    // redirect. The list then holds the append at 0, the edit at 1 and the key change at 2.
    cache.AddModifiedRow(*datamodel, *stored.Get(), 1, *source, 2);
    ASSERT_TRUE(stored->SetDouble(key, 70));
    cache.ChangePrimaryKey(*datamodel, *stored.Get(), 5, *source);
    ASSERT_EQ(List().Count(), 3u);
    auto* change = static_cast<kivnet::ChangePriKeyModification*>(List().At(2));
    EXPECT_EQ(change->kind, kivnet::kChangePriKeyModification);
    EXPECT_EQ(change->previous_row_id, 7);
    EXPECT_EQ(change->row_id, 70);
    EXPECT_EQ(List().At(1)->replacement_row_id, 70) << "the earlier edit is sent under the new key";
    // The append belongs to the other row, so the key change from 7 to 70 must not touch it.
    EXPECT_EQ(List().At(0)->replacement_row_id, 0);
}

TEST_F(RowsCacheChangesTest, NewRowIdsAreLocalUnlessTheTableGetsThemFromTheServer) {
    RowsCache& local = Cache(table);
    const double a = local.NewRowID(*source, nullptr);
    const double b = local.NewRowID(*source, nullptr);
    EXPECT_NE(a, b);
    // Ids of the plain table come from NextLocalId, so no request 96 may have been sent up to
    // here.
    EXPECT_TRUE(
        std::none_of(server.Sent().begin(), server.Sent().end(), [](const SentRequest& s) { return s.command == 96; }));
    RowsCache& automatic = Cache(autoTable);
    for (int i = 1; i <= 3; ++i) {
        kiv::IError* error = nullptr;
        RowRef row = automatic.AppendRowWithId(*datamodel, *source, {}, &error, 0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Id(), 900000 + i);
    }
    size_t asked = 0;
    for (const SentRequest& s : server.Sent())
        if (s.command == 96) {
            ++asked;
            const auto elements = Elements(s.body);
            // The 3 is the value of tag 59 in the table's metadata, and -1 asks for a row id
            // instead of a field's value.
            EXPECT_EQ(elements, (std::vector<std::pair<uint8_t, std::string>>{{1, LeBytes(int32_t{3})},
                                                                              {2, LeBytes(int32_t{-1})}}));
        }
    EXPECT_EQ(asked, 3u) << "once per row";

    server.Fail(96, "нет последовательности");
    kiv::IError* error = nullptr;
    // A failed id request is reported as NaN together with an error object, since each ordinary
    // number could be an id.
    EXPECT_TRUE(std::isnan(automatic.NewRowID(*source, &error)));
    ASSERT_NE(error, nullptr);
    // The caller owns the error. It is released and the pointer cleared before the next call, so
    // the check after that call cannot be met by the old error.
    error->Release();
    error = nullptr;
    EXPECT_FALSE(automatic.AppendRowWithId(*datamodel, *source, {}, &error, 0));
    ASSERT_NE(error, nullptr);
    error->Release();
    server.Heal(96);
}

TEST_F(RowsCacheChangesTest, ACommittedNewKeyMovesTheRowForTheOtherSourcesOfTheTable) {
    RowsCache& cache = Cache(table);
    kiv::IError* error = nullptr;
    RowRef row = cache.AppendRowWithId(*datamodel, *source, {}, &error, 0);
    ASSERT_TRUE(row);
    const double localId = row->Id();
    ASSERT_TRUE(row->SetInt(Column(cache, 1), 15));
    // The row has a data source only while its key is set, and NewKey below then reports the new
    // key. rowSource is declared after row and so destroyed first; detaching it keeps the row from
    // holding a pointer to a dead object.
    SourceDouble rowSource;
    rowSource.tableId = table;
    row->SetDataSource(&rowSource);
    ASSERT_TRUE(row->SetDouble(Column(cache, 5), 8080));
    row->SetDataSource(nullptr);
    double key = 0;
    ASSERT_TRUE(row->NewKey(key));
    cache.ChangePrimaryKey(*datamodel, *row.Get(), 5, *source);
    Modification& append = *List().At(0);
    // Field 2 is not set on this side. Its text arrives with the commit and has to end up in the
    // stored record beside the 15 set locally.
    const std::vector<kivnet::FieldValuesRequest::Result> values = {{2, 0, "server", true}};
    cache.ApplyCommittedModification(append, *datamodel, &values);

    // Appending the row and changing its key told the listener nothing. The one notification comes
    // from the commit and carries both the local id and 8080.
    ASSERT_EQ(other.heard.size(), 1u);
    EXPECT_EQ(other.heard[0].kind, SourceChange::kIdReplaced);
    EXPECT_EQ(other.heard[0].rowId, localId);
    EXPECT_EQ(other.heard[0].newRowId, 8080);
    EXPECT_EQ(cache.FindRowItem(localId), nullptr);
    // A second datamodel's cache reads the stored record under the new id.
    kivnet::DataNotificationList elsewhere;
    // This provider listens to a list of its own, so no notification of the datamodel reaches it.
    // It finds the row only because caches of the same table and database share the stored
    // records.
    kivnet::RowCacheProvider second(elsewhere);
    kivnet::RowsCacheSettings s;
    s.tableId = table;
    s.databaseId = database;
    RowsCache& reader = *second.GetRowsCache(s);
    EXPECT_TRUE(reader.IsRecordContentLoaded(8080));
    EXPECT_FALSE(reader.IsRecordContentLoaded(localId));
    RowRef read = reader.GetRow(8080);
    ASSERT_TRUE(read);
    EXPECT_EQ(StoredNumber(*read.Get(), 1), 15);
    std::string text;
    bool isNull = true;
    ASSERT_TRUE(read->GetText(Column(reader, 2), text, isNull));
    EXPECT_EQ(text, "server");

    // A committed delete drops the stored record and tells every listener to reload.
    ASSERT_TRUE(cache.LoadRecords({9}, 0, {}));
    cache.DeleteRows(*datamodel, source->Uid(), {9}, "");
    // The append is still in the list, so the delete has to be taken from its end. A delete brings
    // no server-made values, hence the null.
    cache.ApplyCommittedModification(*List().Last(), *datamodel, nullptr);
    EXPECT_FALSE(reader.IsRecordContentLoaded(9));
    ASSERT_EQ(other.heard.size(), 2u);
    EXPECT_EQ(other.heard[1].kind, SourceChange::kRowGone);
    EXPECT_TRUE(other.heard[1].reload);
    EXPECT_EQ(cache.FindRowItem(9), nullptr);
}

TEST_F(RowsCacheChangesTest, LinksAreRecordedAndARollbackEmptiesTheItems) {
    RowsCache& cache = Cache(table);
    cache.AddLinkModification(table, *datamodel, 3, 1, 50, 2);
    cache.AddLinkModificationKind6(table, *datamodel, 3, 1, 50, 3);
    cache.AddLinkElementModification(table, *datamodel, 3, 1, 50, 4);
    ASSERT_EQ(List().Count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The three calls produce kinds 5, 6 and 7 in the order they were made. Their third
        // argument, 3 in each call, comes back as source_uid.
        EXPECT_EQ(List().At(i)->kind, int32_t(5 + i));
        EXPECT_EQ(List().At(i)->source_uid, 3);
    }
    EXPECT_EQ(static_cast<kivnet::LinkRowModification*>(List().At(1))->linked_row_id, 3);
    EXPECT_TRUE(cache.HasLinks());
    // With clone details given, one call adds two records: the append at index 3, which names
    // source row 1, and the cloning of elements at index 4.
    const double cloned = cache.AppendClonedRow(*datamodel, *source, {}, 1, {1, table, 1, "копия"});
    EXPECT_EQ(cache.FindRowItem(cloned)->sourceId, 1);
    ASSERT_EQ(List().Count(), 5u);
    EXPECT_EQ(List().At(4)->kind, kivnet::kCloneElementsModification);
    EXPECT_EQ(static_cast<kivnet::AppendModification*>(List().At(3))->source_row_id, 1);
    cache.RemoveRow(*List().At(3));
    EXPECT_EQ(cache.FindRowItem(cloned), nullptr);
    // Appended again so that Clear has an item to remove as well as the links.
    cache.AppendClonedRow(*datamodel, *source, {}, 1, {});
    cache.Clear();
    EXPECT_TRUE(cache.RowItems().empty());
    EXPECT_FALSE(cache.HasLinks());
}

TEST_F(RowsCacheChangesTest, APastedRowTakesALocalIdAndListsEveryStoredField) {
    RowsCache& automatic = Cache(autoTable);
    auto store = std::make_unique<kivnet::RecordStore>();
    store->Init(0, *automatic.GetTableMetadata(), 2);
    // The cache takes over the store, and the caller's pointer is empty after the move. The id is
    // returned because the row did not exist before the call.
    const double id = automatic.AppendRow(*datamodel, *source, {}, std::move(store), {2, table, 8, "вставка"});
    EXPECT_GT(id, 5000000) << "a local id, whatever the table's automatic ids";
    EXPECT_TRUE(
        std::none_of(server.Sent().begin(), server.Sent().end(), [](const SentRequest& s) { return s.command == 96; }));
    ASSERT_EQ(List().Count(), 2u);
    auto* append = static_cast<kivnet::AppendModification*>(List().At(0));
    EXPECT_EQ(append->row_id, id);
    // The list of fields is made from the metadata, not from the values: the store was only
    // initialised, and 1, 2 and 5 are listed all the same.
    EXPECT_EQ(append->fields, (std::vector<int32_t>{1, 2, 5})) << "neither the variant nor the calculated field";
    auto* clone = static_cast<kivnet::CloneElemetsModification*>(List().At(1));
    EXPECT_EQ(clone->source_row_id, 8);
    EXPECT_EQ(clone->text.View(), "вставка");
    ASSERT_NE(automatic.FindRowItem(id), nullptr);
    RowRef row = automatic.FindRowItem(id)->row;
    ASSERT_TRUE(row);
    EXPECT_EQ(StoredNumber(*row.Get(), 5), id) << "the key field holds the id";
    EXPECT_EQ(row->ChangeState(), RowsCache::kAppended);
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// A delete of a row keyed by text carries the row's key (tag 32 with the field id, then the value)
// in place of its id; any other table, or a row the cache cannot have, sends the id alone.
TEST_F(RowsCacheChangesTest, ADeleteOfARowKeyedByTextCarriesItsKey) {
    struct Case {
        const char* what;
        bool textKeyedTable;
        double rowId;
        bool keyed;  // the record carries the key
    };
    // The key must come from a loaded record. Row 7 has the text "K-7", the numeric table needs no
    // key beyond the id, and 404 gets no record from the server, so there is no text to send.
    const Case cases[] = {
        {"a text key", true, 7, true},
        {"a numeric key", false, 8, false},
        {"a row nobody has", true, 404, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowsCache& cache = Cache(c.textKeyedTable ? textTable : table);
        // The row a user deletes is one the cache shows.
        cache.LoadRecords({c.rowId}, 0, {});
        cache.DeleteRow(c.rowId, *datamodel, source->Uid(), "");
        ASSERT_GT(List().Count(), 0u);
        // The cases add to one list, so the record just made is found at its end and not at a
        // fixed index.
        const Modification& record = *List().Last();
        ASSERT_EQ(record.kind, kivnet::kDeleteModification);
        EXPECT_EQ(record.row_id, c.rowId);
        if (!c.keyed) {
            EXPECT_TRUE(record.key_data.empty());
            continue;
        }
        const auto elements = Elements(std::string(record.key_data.begin(), record.key_data.end()));
        ASSERT_EQ(elements.size(), 2u);
        // The 2 is the id of field "B", which the metadata of textTable names as its key.
        EXPECT_EQ(elements[0], std::make_pair(uint8_t{32}, LeBytes(int32_t{2})));
        EXPECT_EQ(elements[1].first, 13);
        // Looks for the text within the element instead of comparing all its bytes, so the test
        // does not depend on how the value is wrapped.
        EXPECT_NE(elements[1].second.find("K-7"), std::string::npos);
    }
}

}  // namespace
}  // namespace kivtest
