// Flexible data sources against kva's demo through a datamodel, as a host uses them: the table is
// chosen through the selector, then the elements of a staff row (element links to the journal), the
// staff that a link field ties to a value, and explicit lists of rows; each selection's request
// body is captured and its rows compared with what kva's demo holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/table/FlexibleDataSource.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::FlexibleDataSource;
using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::pair<uint8_t, Bytes>>;

// Two staff fields with opposite roles: the grade is accepted as a link field, while the name
// exists but cannot hold a row's id and is refused.
constexpr int32_t kGradeField = 5, kNameField = 1;

// Gives the four bytes in the machine's own byte order, so 3 becomes 03 00 00 00 on a
// little-endian machine. Expected items are built with it and compared byte for byte with decoded
// ones.
Bytes Int32Bytes(int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The items of a request body, in order.
Items Decode(const Bytes& body) {
    adt::MemoryBuffer buffer;
    buffer.Assign(body.data(), static_cast<uint32_t>(body.size()));
    adt::TaggedBufferReader reader(buffer);
    Items items;
    // Tag 0 marks the end, and Ready stops the loop when the reader can go no further, so a broken
    // body gives a shorter list instead of an endless loop.
    for (uint8_t tag = reader.NextTag(); tag != 0 && reader.Ready(); tag = reader.NextTag()) {
        Bytes data(reader.Size());
        // An item may have no data, as tag 10 has in the tests; it is kept with an empty vector,
        // and the read is skipped.
        if (!data.empty()) reader.ReadFixed(data.data(), static_cast<uint32_t>(data.size()));
        items.emplace_back(tag, std::move(data));
    }
    return items;
}

// The body's items up to the form id and uid that every load ends with.
Items SelectionItems(const Bytes& body) {
    Items items = Decode(body);
    EXPECT_GE(items.size(), 2u);
    // EXPECT_GE reports but goes on, and with fewer than two items the unsigned size minus 2 would
    // wrap around to a huge index.
    if (items.size() < 2) return items;
    EXPECT_EQ(items[items.size() - 2].first, 41);
    EXPECT_EQ(items.back().first, 42);
    items.resize(items.size() - 2);
    return items;
}

// Keeps the body of every load it sends.
class CapturingFlexible final : public FlexibleDataSource {
public:
    using FlexibleDataSource::FlexibleDataSource;
    // Static because the datamodel makes the sources through a factory and a test may use several.
    // All of them append to this one list, so index 0 is the first load since the last clear,
    // whichever source sent it.
    static inline std::vector<Bytes> bodies;

protected:
    void SendRequest(kivnet::CursorRowsRequest& request) override {
        // The body is read after Send and before LetGo: once this code gives up its hold, the
        // request may be gone, so the bytes are copied out first.
        request.Send();
        const adt::MemoryBuffer& body = request.BodyBytes();
        bodies.emplace_back(body.Data(), body.Data() + body.Size());
        request.LetGo();
    }
};

// Two selections within one millisecond.
uint64_t FrozenTick() noexcept { return 777; }

// A test calls Open, then Selector for a table, then selects through the selector it got. rowset,
// Source and Shown then refer to the source made last.
class FlexibleDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        // The administrator: the element link of a commit needs the right to change the journal.
        Start("admin", kva::test::kAdminPassword);
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        // Replaces the factory for flexible sources, so that CreateFlexibleDataSource builds the
        // capturing class and each load goes through its SendRequest.
        kivnet::TheDataSourceKinds().flexible = [](Datamodel& datamodel) -> std::unique_ptr<kivnet::DataSource> {
            return std::make_unique<CapturingFlexible>(datamodel);
        };
        // The list outlives the fixture, so bodies of an earlier test have to be dropped here.
        CapturingFlexible::bodies.clear();
        staff = kva_->DemoValue("cursor-staff");
        journal = kva_->DemoValue("cursor-journal");
    }
    void TearDown() override {
        // Restores the normal clock for every test, including one that stopped early after
        // freezing it.
        adt::SetTickSource(nullptr);
        // Selectors and rowsets are released before the base class takes down its part of the
        // fixture.
        for (kiv::IUnknown* held : held_) held->Release();
        DatamodelKvaSuite::TearDown();
    }
    // An active datamodel of the root alone.
    void Open(bool synchronous = true) {
        Bytes bytes;
        Kind(bytes, 1, 0);
        dm = new Datamodel(0, nullptr, "kva", nullptr, 0, nullptr, &kivnet::ContentCacheOf(connection_->Route()));
        if (synchronous) dm->SetFlags(Datamodel::kSynchronous);
        kiv::IError* error = nullptr;
        dm->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        ASSERT_EQ(MessageOf(error), "");
        dm->SetActive(true, &error);
        // Load and activation report through error and not by return value, so each is checked
        // before the next step builds on it.
        ASSERT_EQ(MessageOf(error), "");
    }
    // A new flexible source over the table; its rowset is kept in rowset.
    kiv::ITableRowSelector& Selector(double table) {
        kiv::ITableRowSelector* selector = nullptr;
        dm->CreateFlexibleDataSource(&selector);
        EXPECT_NE(selector, nullptr);
        held_.push_back(selector);
        kiv::IError* error = nullptr;
        // Reset so that a SetTable that writes nothing is noticed, instead of the previous
        // source's rowset passing for the new one.
        rowset = nullptr;
        selector->SetTable(table, &rowset, &error);
        EXPECT_EQ(MessageOf(error), "");
        EXPECT_NE(rowset, nullptr);
        if (rowset) held_.push_back(rowset);
        return *selector;
    }
    // Takes the last source of the datamodel, that is, the one made most recently. After a second
    // call of Selector the first source can no longer be reached this way.
    FlexibleDataSource& Source() { return dynamic_cast<FlexibleDataSource&>(*dm->DataSources().back()); }
    // Finds the cursor by the id bound to the rowset. The id is 0 while nothing is bound, so tests
    // that expect no cursor check that id and not this pointer.
    kivnet::CachedCursor* Shown() { return Source().CursorList()->FindCursorByID(Source().Rowset()->CursorId()); }

    kiv::IDbRowset* rowset = nullptr;
    std::vector<kiv::IUnknown*> held_;
    double journal = 0;
};

TEST_F(FlexibleDataSourceKvaTest, TheDatamodelMakesAPersistentDependantOfTheRootKeyedApartFromTableSources) {
    Open();
    kiv::ITableRowSelector* selector = nullptr;
    dm->CreateFlexibleDataSource(&selector);
    ASSERT_NE(selector, nullptr);
    held_.push_back(selector);
    FlexibleDataSource& source = Source();
    EXPECT_TRUE(source.IsPersistent());
    EXPECT_EQ(source.Master(), dm->Root());
    EXPECT_GT(source.Uid(), 0);
    EXPECT_EQ(source.TableId(), 0.0) << "no table before SetTable";
    EXPECT_FALSE(source.Selection().Selected());
    // The key before any selection: -1 for each of the parent parts, and 1, which is the Adler-32
    // checksum of no data at all.
    const kivnet::CursorKey& fresh = source.Selection().Key();
    EXPECT_EQ(fresh.parent_table, -1.0);
    EXPECT_EQ(fresh.parent_row_id, -1.0);
    EXPECT_EQ(fresh.parent_data_link, -1);
    EXPECT_EQ(fresh.adler, 1u);

    kivnet::CursorKey listKey, expected;
    source.SetTableId(journal);
    source.AddToCursorKey(listKey);
    // The expected key is built by hand, item by item. The leading word keeps the cursor list of a
    // flexible source apart from that of a table source over the same table.
    expected.AddString("flexible");
    expected.AddInt64(journal);
    EXPECT_TRUE(listKey.Equals(expected)) << "\"flexible\", then the table source's items";
    kivnet::CursorKey made;
    // Starts with content of its own, so the equality below holds only if MakeCursorKey replaces
    // what was there and does not add to it.
    made.AddString("something");
    EXPECT_TRUE(source.MakeCursorKey(made)) << "true also when nothing is selected";
    EXPECT_TRUE(made.Equals(source.Selection().Key()));
}

TEST_F(FlexibleDataSourceKvaTest, SetTableKeepsASameTableAndStartsAnotherAnew) {
    Open();
    kiv::ITableRowSelector& selector = Selector(journal);
    kivnet::CachedCursorList* journalList = Source().CursorList();
    kiv::IError* error = nullptr;
    selector.SelectElements(staff, 1, &error);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4}));

    // A made-up address that is only compared and not dereferenced. It tells "nothing was written"
    // apart from "null was written".
    auto* untouched = reinterpret_cast<kiv::IDbRowset*>(0x1234);
    kiv::IDbRowset* out = untouched;
    selector.SetTable(journal, &out, &error);
    EXPECT_EQ(out, untouched) << "the same table writes nothing";
    EXPECT_TRUE(Source().Selection().Selected());
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4}));

    out = nullptr;
    selector.SetTable(staff, &out, &error);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_EQ(out, rowset) << "the one rowset of the source, with a reference of the caller's";
    // This reference is in addition to the one that Selector put into held_ for the same rowset,
    // so it is released separately.
    out->Release();
    // Another table drops everything tied to the old one: the selection, the rows, the bound
    // cursor and the cursor list. The rowset object stays, so a host can go on using its pointer.
    EXPECT_FALSE(Source().Selection().Selected());
    EXPECT_EQ(rowset->GetRowCount(), 0);
    EXPECT_EQ(Source().Rowset()->CursorId(), 0);
    EXPECT_EQ(Source().BasedTableId(), staff);
    EXPECT_NE(Source().CursorList(), journalList) << "the staff's own cursor list";
    selector.SelectLinkedRows(staff, 3, kGradeField, &error);
    EXPECT_EQ(MessageOf(error), "");
    // The demo's 60 staff spread evenly over five grades, and 60 / 5 gives 12.
    EXPECT_EQ(rowset->GetRowCount(), 12) << "the staff of grade 3";
}

TEST_F(FlexibleDataSourceKvaTest, SelectionsSendTheirRecordAndShowKvasRows) {
    Open();
    kiv::ITableRowSelector& selector = Selector(journal);
    kiv::IError* error = nullptr;
    selector.SelectElements(staff, 1, &error);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_EQ(CapturingFlexible::bodies.size(), 1u);
    // Tag 5 holds the selected table, tag 9 the given table and tag 4 the given row's id. The two
    // ones differ in form: four bytes of an integer under tag 3, a double under tag 4.
    const Items elements = {{5, Double(journal)}, {3, Int32Bytes(1)}, {9, Double(staff)}, {4, Double(1)}, {10, {}}};
    EXPECT_EQ(SelectionItems(CapturingFlexible::bodies[0]), elements);
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4})) << "three links one way, one the other";
    kivnet::CachedCursor* first = Shown();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Source().State(), 0);

    selector.SelectElements(staff, 1, &error);
    // Sharing the cursor does not save the request: the cursor stays the same object, but the
    // number of bodies goes from 1 to 2.
    EXPECT_EQ(Shown(), first) << "the same ids share the cursor";
    EXPECT_EQ(CapturingFlexible::bodies.size(), 2u) << "and load it again";
    selector.SelectElements(staff, 2, &error);
    EXPECT_NE(Shown(), first);
    EXPECT_EQ(rowset->GetRowCount(), 0) << "staff row 2 has no elements yet";

    // An element link committed through the datamodel shows up in the next selection.
    dm->StartTransaction(nullptr);
    // The link from staff row 2 to journal row 7 is only noted in the rows cache inside the
    // transaction; Commit carries it out. The selection that follows asks again and finds row 7
    // where there was nothing before.
    Source().GetRowsCache()->AddLinkElementModification(staff, *dm, Source().OrgUid(), 2, journal, 7);
    dm->Commit(&error);
    ASSERT_EQ(MessageOf(error), "");
    selector.SelectElements(staff, 2, &error);
    EXPECT_EQ(MessageOf(error), "");
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{7}));

    // Cleared so that index 0 below is the staff's load. The new selector also switches rowset and
    // Source over to the staff.
    CapturingFlexible::bodies.clear();
    kiv::ITableRowSelector& staffSelector = Selector(staff);
    staffSelector.SelectLinkedRows(staff, 3, kGradeField, &error);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_EQ(CapturingFlexible::bodies.size(), 1u);
    // The record, the receiver, then the link field's value: the grade field holding 3.
    const Items linked = {
        {5, Double(staff)}, {3, Int32Bytes(kGradeField)}, {9, Double(staff)}, {4, Double(3)}, {10, {}}};
    Items sent = SelectionItems(CapturingFlexible::bodies[0]);
    // One item more than the plain record: the nested tag 22. It is checked on its own and then
    // removed, so that the rest can be compared with linked in one go.
    ASSERT_EQ(sent.size(), linked.size() + 1);
    EXPECT_EQ(sent.back().first, 22);
    // The inner items name the field, 5, and the value, 3, as integers, matching the integer grade
    // field.
    EXPECT_EQ(Decode(sent.back().second), (Items{{10, Int32Bytes(kGradeField)}, {13, Int32Bytes(3)}}));
    sent.pop_back();
    EXPECT_EQ(sent, linked);
    std::vector<double> expected;
    // Rebuilds the expected ids: i % 5 + 1 == 3 holds when i % 5 is 2, so 2, 7, 12 and so on up to
    // 57, twelve ids in rising order.
    for (int i = 1; i <= 60; ++i)
        if (i % 5 + 1 == 3) expected.push_back(i);
    EXPECT_EQ(OrderedIds(*rowset), expected);
}

// The departments' relation 5 to the staff (its key: the staff's DEPT takes the department's id)
// selects a department's staff: the relation's keys travel in place of a link field's value.
TEST_F(FlexibleDataSourceKvaTest, ARelationOfTheGivenTableSelectsTheRowsItsKeysGive) {
    Open();
    // The number is looked up in the given table, the departments, where 5 is a relation. It has
    // nothing to do with the staff's grade field, which has the same number.
    constexpr int32_t kStaffRelation = 5, kDeptField = 2;
    const double departments = kva_->DemoValue("cursor-departments");
    kiv::ITableRowSelector& selector = Selector(staff);
    kiv::IError* error = nullptr;
    selector.SelectLinkedRows(departments, 2, kStaffRelation, &error);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_EQ(CapturingFlexible::bodies.size(), 1u);
    const Items sent = SelectionItems(CapturingFlexible::bodies[0]);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().first, 22);
    // The field is now the staff's DEPT, 2, and the department's id travels as a double under tag
    // 11, where the grade went as an integer under tag 13.
    EXPECT_EQ(Decode(sent.back().second), (Items{{10, Int32Bytes(kDeptField)}, {11, Double(2)}}));
    // Without this the loop below would pass on an empty rowset without checking anything.
    ASSERT_GT(rowset->GetRowCount(), 0);
    for (int32_t i = 0; i < rowset->GetRowCount(); ++i) {
        kiv::IDbRow* row = nullptr;
        ASSERT_TRUE(rowset->GetRow(i, &row, nullptr));
        double dept = 0;
        bool isNull = true;
        row->GetDouble(row->IndexOfField(kDeptField), dept, isNull);
        // GetRow gives a reference, returned before the checks so that a failing one cannot keep
        // it.
        row->Release();
        EXPECT_FALSE(isNull);
        EXPECT_EQ(dept, 2) << "row " << i;
    }
    // 5 + 1 = 6, which the departments have neither as a relation nor as a field, so the error
    // names field 6.
    selector.SelectLinkedRows(departments, 3, kStaffRelation + 1, &error);
    EXPECT_EQ(MessageOf(error), "Поле 6 таблицы " + std::to_string(static_cast<int64_t>(departments)) + " не найдено")
        << "an id that is neither a relation nor a field of the table";
}

// A rollback and a refresh rebuild a persistent source's cursor from the rows it keeps: the
// selection shown stays.
TEST_F(FlexibleDataSourceKvaTest, ARollbackOrARefreshKeepsTheSelection) {
    Open();
    kiv::ITableRowSelector& selector = Selector(journal);
    kiv::IError* error = nullptr;
    const double rows[] = {9, 8};
    // An explicit list sends no request, so after the rollback there is no query that could bring
    // these rows back. They have to come from the source's own list, and the order 9, 8 shows that
    // it is kept as given.
    selector.SelectRows(rows, 2);
    dm->StartTransaction(nullptr);
    // The pending link points to journal row 9, one of the rows shown, so the rollback does touch
    // the selected table.
    Source().GetRowsCache()->AddLinkElementModification(staff, *dm, Source().OrgUid(), 3, journal, 9);
    dm->Rollback(&error);
    EXPECT_EQ(MessageOf(error), "");
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{9, 8})) << "after the rollback";
    // The second half uses a selection that was loaded by a request, to cover the refresh for that
    // kind as well.
    selector.SelectElements(staff, 1, &error);
    dm->Refresh(&error);
    EXPECT_EQ(MessageOf(error), "");
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4})) << "after the refresh";
}

TEST_F(FlexibleDataSourceKvaTest, AnAsynchronousDatamodelBindsTheCursorAndTheRowsFollow) {
    Open(false);
    kiv::ITableRowSelector& selector = Selector(journal);
    kiv::IError* error = nullptr;
    selector.SelectElements(staff, 1, &error);
    ASSERT_EQ(MessageOf(error), "");
    // The cursor is bound by the call itself and the state is already 0, so neither tells that the
    // rows have arrived. Only after WaitCurrentCursor may the rows be compared.
    ASSERT_NE(Shown(), nullptr) << "bound before the reply";
    EXPECT_EQ(Source().State(), 0);
    Source().WaitCurrentCursor(0, 0);
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(FlexibleDataSourceKvaTest, RefusedSelectionsGiveTheirErrorAndSendNothing) {
    Open();
    kiv::ITableRowSelector* bare = nullptr;
    dm->CreateFlexibleDataSource(&bare);
    ASSERT_NE(bare, nullptr);
    held_.push_back(bare);
    kiv::IError* error = nullptr;
    // The selector is used without SetTable, which is why it is made directly and not through the
    // Selector helper.
    bare->SelectElements(staff, 1, &error);
    EXPECT_EQ(MessageOf(error), "Таблица источника данных не задана");
    bare->SelectRows(nullptr, 0);  // logged, nothing else

    kiv::ITableRowSelector& selector = Selector(staff);
    const std::string table = std::to_string(static_cast<int64_t>(staff));
    // Two ways to fail: fields 9 and 999 do not exist, while field 1, the name, exists but has a
    // type that cannot hold a row's id. Each has its own text.
    const struct {
        double table;
        int32_t field;
        std::string error;
    } cases[] = {
        {staff, 9, "Поле 9 таблицы " + table + " не найдено"},
        {staff, kNameField, "Поле 1 таблицы " + table + " не может хранить идентификатор записи"},
        {staff, 999, "Поле 999 таблицы " + table + " не найдено"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        selector.SelectLinkedRows(c.table, 3, c.field, &error);
        EXPECT_EQ(MessageOf(error), c.error);
    }
    // Covers the bare selector and all three cases: a refused selection is stopped before a
    // request is built, and the rowset stays without a cursor.
    EXPECT_TRUE(CapturingFlexible::bodies.empty());
    EXPECT_EQ(Source().Rowset()->CursorId(), 0) << "nothing bound either";
    // The field is the valid grade field, so only the id is at fault: 2.5 does not fit an integer
    // field, and cutting it to 2 would select the staff of grade 2.
    selector.SelectLinkedRows(staff, 2.5, kGradeField, &error);
    EXPECT_EQ(MessageOf(error), "Поле 5 таблицы " + table + " не может хранить идентификатор записи")
        << "a cut id would select other rows";
}

TEST_F(FlexibleDataSourceKvaTest, ExplicitRowsMakeACursorPerCallWithoutARequest) {
    Open();
    kiv::ITableRowSelector& selector = Selector(staff);
    // With the clock standing still, two calls with the same rows have nothing in time or content
    // to tell them apart, yet each must get its own cursor.
    adt::SetTickSource(&FrozenTick);
    const double rows[] = {5, 3, 9};
    selector.SelectRows(rows, 3);
    kivnet::CachedCursor* first = Shown();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{5, 3, 9})) << "in the order given";
    EXPECT_EQ(Source().State(), 0);
    selector.SelectRows(rows, 3);
    kivnet::CachedCursor* second = Shown();
    EXPECT_NE(second, first) << "the same millisecond, still a cursor of its own";
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{5, 3, 9}));

    // The pointer is valid but the count is 0. The result is a new, empty cursor; the rows shown
    // before do not stay.
    selector.SelectRows(rows, 0);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_NE(Shown(), second);
    EXPECT_EQ(rowset->GetRowCount(), 0) << "count 0 binds an empty cursor";
    EXPECT_TRUE(CapturingFlexible::bodies.empty());

    // Kept to show that the two ignored calls below leave the bound cursor alone. Only a list of
    // the library's own kind replaces it.
    kivnet::CachedCursor* empty = Shown();
    HostRowList foreign({4});
    selector.SelectRowList(&foreign);
    EXPECT_EQ(Shown(), empty) << "a list of the host's is ignored";
    selector.SelectRowList(nullptr);
    EXPECT_EQ(Shown(), empty);
    OwnKindRowList own({7, 2});
    selector.SelectRowList(&own);
    EXPECT_NE(Shown(), empty);
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{7, 2}));
}

TEST_F(FlexibleDataSourceKvaTest, ApplySortSortsOnlyASelectionOfSeveralRows) {
    Open();
    kiv::ITableRowSelector& selector = Selector(staff);
    FlexibleDataSource& source = Source();
    kiv::IError* error = nullptr;
    const kiv::TSortFieldInfo byNameDown{0, kNameField, false};
    // A sort may be set while nothing is selected; it is stored, and ApplySort then has no cursor
    // to work on and makes none.
    ASSERT_TRUE(source.SetSort(&byNameDown, 1, &error)) << MessageOf(error);
    const size_t cursors = source.CursorList()->CursorCount();
    source.ApplySort();
    EXPECT_EQ(source.CursorList()->CursorCount(), cursors) << "nothing selected: nothing done";
    EXPECT_EQ(source.Rowset()->CursorId(), 0);

    const double one = 4;
    selector.SelectRows(&one, 1);
    kivnet::CachedCursor* single = Shown();
    ASSERT_NE(single, nullptr);
    // Together with the empty sort_fields this shows that the cursor of a single row was left
    // untouched, not sorted with the same outcome.
    const int32_t changeNo = single->change_no;
    source.ApplySort();
    EXPECT_EQ(Shown(), single);
    EXPECT_EQ(single->change_no, changeNo);
    EXPECT_TRUE(single->sort_fields.entries.empty()) << "one row only finds the cursor";

    // A synchronous datamodel has the elements loaded, bound and sorted when the call returns:
    // the names of the journal's TEXT field descend ("Запись 4" before "Запись 1").
    kiv::ITableRowSelector& journalSelector = Selector(journal);
    const kiv::TSortFieldInfo byTextDown{0, 3, false};
    // The order is set before the selection, so the loaded rows come out sorted without a call of
    // ApplySort.
    ASSERT_TRUE(Source().SetSort(&byTextDown, 1, &error)) << MessageOf(error);
    journalSelector.SelectElements(staff, 1, &error);
    ASSERT_EQ(MessageOf(error), "");
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(rowset->GetRowCount(), 4);
    kiv::TRowInfo info;
    // In the order 4, 3, 2, 1 index 2 is row 2. After sorting upwards row 2 sits at index 1, so
    // the current row has to be kept by its id and not by its position.
    rowset->SetCurrentRow(2, &error);
    rowset->GetCurrentRowInfo(info);
    const double current = info.id;
    const kiv::TSortFieldInfo byTextUp{0, 3, true};
    ASSERT_TRUE(Source().SetSort(&byTextUp, 1, &error));
    Source().ApplySort();
    EXPECT_EQ(OrderedIds(*rowset), (std::vector<double>{1, 2, 3, 4}));
    rowset->GetCurrentRowInfo(info);
    EXPECT_EQ(info.id, current) << "the current row stays";
}

}  // namespace
}  // namespace kivtest
