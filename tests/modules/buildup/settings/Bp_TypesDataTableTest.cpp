// The calculator's data tables over a datamodel of the test: what they ask of the session and the
// datamodel when opened (the sort, the link of an element selection), their reads of the current
// record, their field list, a row's text by its id with and without the directory's index map,
// the release of the datamodel after a failed open, and a movement cache over settings without
// movements.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../../rtl/tools/CountedDouble.h"
#include "../../../support/NullDatamodelOperations.h"
#include "../../../support/NullRowOperations.h"
#include "../../../support/NullRowsetMetadataOperations.h"
#include "../../../support/NullRowsetOperations.h"
#include "../../../support/NullRowsetSortingOperations.h"
#include "../RowDoubles.h"
#include "../SettingsDoubles.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

using kiv::test::CountedDouble;

// What a table asked of its rowset's sorting.
struct SortCalls {
    // One entry for each SetSort call, holding a copy of its items, so the list can be checked
    // after the caller's array is gone.
    std::vector<std::vector<kiv::TSortFieldInfo>> sorts;
    int defaults = 0;
    std::string error;  // answered by every call when not empty
};

// Each query for the sorting makes a new one of these, so it keeps nothing itself and writes into
// the SortCalls that outlives it.
class SortingOf : public kivtest::NullRowsetSortingOperations<CountedDouble<kiv::IDbRowsetSorting>> {
public:
    explicit SortingOf(SortCalls& c) : calls(c) {}
    SortCalls& calls;
    // Called after the call has been noted, so a sort that fails is still counted. An empty text
    // leaves the error untouched.
    void Fail(kiv::IError** error) {
        if (!calls.error.empty()) test::SetError(error, calls.error);
    }
    bool SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept override {
        calls.sorts.emplace_back(items, items + count);
        Fail(error);
        // True even when an error was set: the failure reaches the table through the error object,
        // not through this result.
        return true;
    }
    void SetDefaultSort(kiv::IError** error) noexcept override {
        ++calls.defaults;
        Fail(error);
    }
    bool SupportsValueGetterSort() noexcept override { return true; }
};

// The rows of a table; it answers the sorting interface and counts the rows it hands out.
class RowsetOf : public kivtest::NullRowsetOperations<CountedDouble<kiv::IDbRowset>> {
public:
    // The table is taken by value: a rowset keeps the rows it was made with, and later edits of
    // the world's tables show in the next open.
    RowsetOf(TableData t, SortCalls& s) : table(std::move(t)), sortCalls(s) {}
    TableData table;
    SortCalls& sortCalls;
    int rowsHandedOut = 0;

    // The sorting interface comes from a separate object with a reference added for the caller.
    // Other interfaces go to the base.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        if (iid != kiv::IDbRowsetSorting::IID) return CountedDouble<kiv::IDbRowset>::QueryInterface(iid, out);
        auto* sorting = new SortingOf(sortCalls);
        sorting->AddRef();
        *out = static_cast<kiv::IDbRowsetSorting*>(sorting);
        return kiv::S_OK;
    }
    int32_t GetRowCount() noexcept override { return static_cast<int32_t>(table.rows.size()); }
    // An index outside the rows gives null and false and is not counted, so rowsHandedOut holds
    // successful reads alone. The lookup counts further down rely on that.
    bool GetRow(int32_t index, kiv::IDbRow** row, TRowInfo* info) noexcept override {
        *row = nullptr;
        if (index < 0 || index >= GetRowCount()) return false;
        ++rowsHandedOut;
        const auto& [id, values] = table.rows[static_cast<size_t>(index)];
        *row = new RowOf(id, values);
        (*row)->AddRef();
        // The row id travels beside the row for callers that pass an info; a null info is allowed.
        if (info) info->id = id;
        return true;
    }
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override {
        *out = new MetadataOf(table);
        (*out)->AddRef();
    }
};

// Hands out a rowset of its table and notes the selections asked for.
class SelectorOf : public CountedDouble<kiv::ITableRowSelector> {
public:
    // One call of SelectElements (linked false, link 0) or of SelectLinkedRows (linked true, with
    // the link it was given).
    struct Selection {
        bool linked;
        double table, row;
        int32_t link;
        bool operator==(const Selection&) const = default;
    };
    explicit SelectorOf(std::map<double, TableData>& t, SortCalls& s) : tables(t), sortCalls(s) {}
    std::map<double, TableData>& tables;
    SortCalls& sortCalls;
    kiv::ComPtr<RowsetOf> rowset;
    double tableId = 0;
    std::vector<Selection> selections;

    // Must come before a selection, since Show filters the rows of the table noted here. The
    // world's map makes an empty table for an unknown id.
    void SetTable(double id, kiv::IDbRowset** out, kiv::IError**) noexcept override {
        tableId = id;
        // Columns without rows: the rows arrive with the selection, which refills this same rowset
        // in place. A table that holds the rowset therefore sees another parent's rows without
        // getting a new one.
        rowset = kiv::ComPtr<RowsetOf>(new RowsetOf({tables[id].columns, {}}, sortCalls));
        *out = rowset.Get();
        (*out)->AddRef();
    }
    // The rows whose first value is the parent row's id.
    void Show(double parentRow) {
        // Cleared first, so a selection replaces the one before. With the events of the fixture,
        // parent 1 leaves the rows 11 and 12, parent 2 the row 13 and parent 7 none.
        rowset->table.rows.clear();
        for (const auto& row : tables[tableId].rows)
            if (row.second.at(0).toDouble() == parentRow) rowset->table.rows.push_back(row);
    }
    void SelectElements(double table, double row, kiv::IError**) noexcept override {
        selections.push_back({false, table, row, 0});
        Show(row);
    }
    void SelectRows(const double*, int32_t) noexcept override {}
    void SelectRowList(kiv::IRowList*) noexcept override {}
    void SelectLinkedRows(double table, double row, int32_t link, kiv::IError**) noexcept override {
        selections.push_back({true, table, row, link});
        Show(row);
    }
};

// What the tables asked of the datamodel, the tables it serves and the errors it answers.
struct DatamodelWorld {
    std::map<double, TableData> tables;
    SortCalls sortCalls;
    struct Made {
        double owner, audit;
        std::string description;
    };
    // One entry for each datamodel asked of the session, kept after the datamodel itself is gone.
    std::vector<Made> made;
    std::vector<int32_t> flags;
    std::vector<std::vector<double>> sourcesAsked;  // table, filter, parent, flag
    std::vector<std::string> calls;                 // "source", "activate" in order
    // Raised by the constructor of DatamodelOf and lowered by its destructor, so 0 proves that no
    // reference to a datamodel was left behind.
    int alive = 0;
    std::string sourceError, activationError;
    // The selector made last. The reference held here lets a test read its selections whatever the
    // table does with its own.
    kiv::ComPtr<SelectorOf> selector;
};

class DatamodelOf : public kivtest::NullDatamodelOperations<CountedDouble<kiv::IDatamodel>> {
public:
    explicit DatamodelOf(DatamodelWorld& w) : world(w) { ++world.alive; }
    ~DatamodelOf() override { --world.alive; }
    DatamodelWorld& world;
    void SetFlags(int32_t f) noexcept override { world.flags.push_back(f); }
    void SetActive(bool active, kiv::IError** error) noexcept override {
        // Noted before the error is set, so a failed activation still appears in the order of
        // calls.
        world.calls.push_back(active ? "activate" : "deactivate");
        if (!world.activationError.empty()) test::SetError(error, world.activationError);
    }
    void CreateTableDataSource(double table, int32_t filter, int32_t parent, int32_t flag, kiv::IDbRowset** out,
                               kiv::IError** error) noexcept override {
        world.calls.push_back("source");
        // The integers are widened to double so that all four arguments fit one vector and compare
        // in one step.
        world.sourcesAsked.push_back({table, double(filter), double(parent), double(flag)});
        *out = nullptr;
        // A refused source leaves the rowset null; the ask has already been noted.
        if (!world.sourceError.empty()) return test::SetError(error, world.sourceError);
        *out = new RowsetOf(world.tables[table], world.sortCalls);
        (*out)->AddRef();
    }
    void CreateFlexibleDataSource(kiv::ITableRowSelector** out) noexcept override {
        // Each call replaces the selector, so a new table's element selection starts with an empty
        // list of selections.
        world.selector = kiv::ComPtr<SelectorOf>(new SelectorOf(world.tables, world.sortCalls));
        *out = world.selector.Get();
        (*out)->AddRef();
    }
};

class SessionOf : public kivtest::NullSessionOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::IKivoraSession>> {
public:
    explicit SessionOf(DatamodelWorld& w) : world(w) {}
    DatamodelWorld& world;
    void CreateDatamodel(double owner, const char* description, double audit, kiv::IDatamodel** out) noexcept override {
        world.made.push_back({owner, audit, description});
        *out = new DatamodelOf(world);
        (*out)->AddRef();
    }
};

// A parent table's links to other tables, for the link resolution of the element selections.
class LinksOf : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITableMetadata> {
public:
    // A table without an entry gets an empty list, which reads as no links at all.
    std::map<double, kiv::TLinkDescriptorDynArray> links;  // by the other table
    double GetTableID() noexcept override { return 0; }
    void GetTableName(std::string& name) noexcept override { name.clear(); }
    kiv::TTableType GetTableType() noexcept override { return kiv::ttInternal; }
    int32_t GetFieldCount() noexcept override { return 0; }
    void GetFieldByIndex(int32_t, kiv::TFieldDescriptor&) noexcept override {}
    bool GetFieldByID(int32_t, kiv::TFieldDescriptor&) noexcept override { return false; }
    void GetLinksTo(kiv::TLinkDescriptorDynArray& out, double other) noexcept override { out = links[other]; }
};

class MetadataFactory : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITableFactory> {
public:
    std::map<double, kiv::ComPtr<LinksOf>> tables;
    void GetTableMetadata(kiv::ITableMetadata** out, double id) noexcept override {
        *out = nullptr;
        // An unknown table answers null metadata, which is a different case from metadata with no
        // links.
        if (auto it = tables.find(id); it != tables.end()) {
            *out = it->second.Get();
            (*out)->AddRef();
        }
    }
};

// kNode and kAudit go into the constructor of the table and are expected back as owner and audit
// in the world's list; the others are table ids.
constexpr double kNode = 17021, kAudit = 55, kKinds = 10, kEvents = 20, kEquipment = 30, kResults = 40;
// Field ids, not positions: in the kinds table kPrice stands in column 2, and in the events table
// kWhole is column 0.
constexpr int32_t kName = 101, kWhole = 102, kPrice = 103, kFlag = 104;

class DataTables : public ::testing::Test {
protected:
    // The session and the metadata component are set before a test can make a table, because the
    // constructor of TDataTable already asks the session for its datamodel.
    DataTables() {
        kernel->session = kiv::ComPtr<kiv::IKivoraSession>(new SessionOf(world));
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
        // The rows cover the reads at their edges: nulls in different columns, a price with more
        // than four decimals, and a flag of 2 that is neither 0 nor 1. The row ids 1 to 3 are one
        // above the row indexes.
        world.tables[kKinds] = {{{kName, "Name", "Name", 3},
                                 {kWhole, "Whole", "Whole", 1},
                                 {kPrice, "Price", "Price", 2},
                                 {kFlag, "Flag", "Flag", 7}},
                                {{1, {"Текущий", 7, 1.25, 1}},
                                 {2, {"Средний", QVariant(), 0.00016, 2}},
                                 {3, {QVariant(), -3, QVariant(), QVariant()}}}};
        // The first column holds the id of the parent row, the value on which Show filters.
        world.tables[kEvents] = {{{kWhole, "Parent", "Parent", 2}, {kName, "Name", "Name", 3}},
                                 {{11, {1.0, "a"}}, {12, {1.0, "b"}}, {13, {2.0, "c"}}}};
    }
    std::unique_ptr<TDataTable> Table() { return std::make_unique<TDataTable>(kNode, kAudit, kernel.Get()); }

    // Declared first and so destroyed last: the session and the datamodels refer to it, and a
    // datamodel lowers its counter when it goes.
    DatamodelWorld world;
    kiv::ComPtr<MetadataFactory> factory{new MetadataFactory};
    kiv::ComPtr<test::KernelOverStorage> kernel{new test::KernelOverStorage};
};

TEST_F(DataTables, TheTableMakesItsOwnSynchronousDatamodelAndOpensTheWholeTable) {
    auto table = Table();
    ASSERT_EQ(world.made.size(), 1u);
    // Checked before Open: the datamodel and its flags belong to the construction of the table,
    // not to its opening.
    EXPECT_EQ(world.made[0].owner, kNode);
    EXPECT_EQ(world.made[0].audit, kAudit);
    EXPECT_EQ(world.made[0].description, kiv::StringToAnsi("Модель данных наработки")) << "in 1251";
    EXPECT_EQ(world.flags, (std::vector<int32_t>{1}));
    table->Open(kKinds, -1);
    // The second argument of Open arrives as the parent, here -1, while the filter is 0 and the
    // flag 1.
    EXPECT_EQ(world.sourcesAsked, (std::vector<std::vector<double>>{{kKinds, 0, -1, 1}}));
    // The rowset is made first and the datamodel activated after it.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"source", "activate"}));
    EXPECT_EQ(world.sortCalls.defaults, 1) << "the empty sort list asks for the default order";
    EXPECT_TRUE(world.sortCalls.sorts.empty());
    EXPECT_EQ(table->GetTableID(), kKinds);
    EXPECT_EQ(table->RecordCount(), 3);
    // The current row is the first, yet Bof is false: being on row 0 does not raise the flag. An
    // empty table raises both, as the tests of an empty selection and of an empty directory show.
    EXPECT_FALSE(table->Bof()) << "the flags of a table with rows keep their values";
    EXPECT_FALSE(table->Eof());
    table.reset();
    EXPECT_EQ(world.alive, 0);
}

TEST_F(DataTables, TheSortListGoesToTheRowsetInOrderAscending) {
    auto table = Table();
    table->AddSortField(kPrice);
    table->AddSortField(kName);
    // The id is added twice on purpose: the list keeps duplicates, and removing the price once
    // turns price, name, price into name, price.
    table->AddSortField(kPrice);
    table->DelSortField(kWhole);
    EXPECT_EQ(table->GetSortFields(), (std::vector<int32_t>{kPrice, kName, kPrice})) << "an absent id changes nothing";
    table->DelSortField(kPrice);
    EXPECT_EQ(table->GetSortFields(), (std::vector<int32_t>{kName, kPrice})) << "the first occurrence goes";
    table->Open(kKinds, 0);
    ASSERT_EQ(world.sortCalls.sorts.size(), 1u);
    const std::vector<kiv::TSortFieldInfo>& items = world.sortCalls.sorts[0];
    ASSERT_EQ(items.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The sort items name their column by field id and leave uid at 0.
        EXPECT_EQ(items[i].uid, 0);
        EXPECT_EQ(items[i].field_id, i == 0 ? kName : kPrice);
        EXPECT_TRUE(items[i].ascending);
    }
    // The first open sent an explicit list and so left the default count at 0. The 1 expected
    // below thus comes from the element selection alone.
    table->ClearSort();
    table->OpenElements(kEvents, kEquipment, 1, 1);
    EXPECT_EQ(world.sortCalls.defaults, 1) << "the element selection applies the sort too";
}

TEST_F(DataTables, TheLinkOfAnElementSelection) {
    // The first number is the link's id and the last list holds its tags. The tag that counts is
    // 2001, wherever it stands in the list: 9 and 12 carry it, 5 does not.
    const kiv::TLinkDescriptor untagged{5, "", "", kEvents, false, {7}}, tagged{9, "", "", kEvents, false, {3, 2001}},
        other{12, "", "", kEvents, false, {2001}};
    // Links 0 to 4 are looked up among the parent's links, and the first tagged one wins: with 5,
    // 9 and 12 present, link 0 becomes 9. Without a tagged link, 0 and 1 select plain elements and
    // 3 is passed on as it is. Values outside that range, such as 5 and -1, are used unchanged
    // even when link 9 is there.
    const struct {
        const char* what;
        kiv::TLinkDescriptorDynArray links;  // of the parent table to the events
        int32_t link;
        bool linked;
        int32_t selectedLink;
    } cases[] = {
        {"elements without a tagged link", {untagged}, 0, false, 0},
        {"link 1 without a tagged link", {}, 1, false, 0},
        {"link 0 to the first tagged link", {untagged, tagged, other}, 0, true, 9},
        {"link 1 resolved as well", {tagged}, 1, true, 9},
        {"link 4 resolved", {tagged}, 4, true, 9},
        {"link 3 without a tagged link stays", {untagged}, 3, true, 3},
        {"a link above 4 is not resolved", {tagged}, 5, true, 5},
        {"nor a negative one", {tagged}, -1, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New metadata for each case, so no link of the previous case can be found.
        factory->tables[kEquipment] = kiv::ComPtr<LinksOf>(new LinksOf);
        factory->tables[kEquipment]->links[kEvents] = c.links;
        auto table = Table();
        table->OpenElements(kEvents, kEquipment, 1, c.link);
        // The table made for this case has its own selector, so one entry means one selection and
        // no second try with another link.
        ASSERT_EQ(world.selector->selections.size(), 1u);
        EXPECT_EQ(world.selector->selections[0], (SelectorOf::Selection{c.linked, kEquipment, 1, c.selectedLink}));
        EXPECT_EQ(world.selector->tableId, kEvents);
        // Parent row 1 has the events 11 and 12, whichever way they were selected.
        EXPECT_EQ(table->RecordCount(), 2);
    }
    // Now the factory answers null for the parent table, and the open has to go on without an
    // error.
    factory->tables.clear();
    auto table = Table();
    table->OpenElements(kEvents, kEquipment, 2, 0);
    EXPECT_EQ(world.selector->selections.back(), (SelectorOf::Selection{false, kEquipment, 2, 0}))
        << "a parent table without metadata: the link as given";
}

// A tagged link 9 is in place throughout, so a resolved link would show: the first reopening
// passes link 1 and must still select plain elements.
TEST_F(DataTables, AnotherParentKeepsTheFieldsAndIsNotResolved) {
    factory->tables[kEquipment] = kiv::ComPtr<LinksOf>(new LinksOf);
    factory->tables[kEquipment]->links[kEvents] = {{9, "", "", kEvents, false, {2001}}};
    auto table = Table();
    table->OpenElements(kEvents, kEquipment, 1, 0);
    TDataField* name = table->FieldByID(kName);
    // Moves off the first row, so that the return to row 0 after the next selection can be seen.
    table->Last();
    EXPECT_EQ(name->AsString(), "b");
    table->ReOpenElements(kEquipment, 2, 1);
    EXPECT_EQ(world.selector->selections.back(), (SelectorOf::Selection{false, kEquipment, 2, 0}));
    EXPECT_EQ(table->RowIndex(), 0);
    // Field pointers taken before stay valid over a reopening, and the same object now reads the
    // new parent's row: "b" becomes "c".
    EXPECT_EQ(table->FieldByID(kName), name);
    EXPECT_EQ(name->AsString(), "c");
    // No event has the parent 7. The table is then at both ends at once, and a field reads as
    // empty instead of failing.
    table->ReOpenElements(kEquipment, 7, 0);
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_TRUE(table->Bof());
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(name->AsString(), "");
    table->ReOpenElements(kEquipment, 1, 9);
    EXPECT_EQ(world.selector->selections.back(), (SelectorOf::Selection{true, kEquipment, 1, 9}));

    // Open asks for a table source and makes no selector, so there is nothing in which another
    // parent could be selected.
    auto whole = Table();
    whole->Open(kKinds, 0);
    EXPECT_THROW(whole->ReOpenElements(kEquipment, 1, 1), kiv::Exception) << "no element selection to repeat";
}

TEST_F(DataTables, FieldsReadTheCurrentRecordByType) {
    auto table = Table();
    table->Open(kKinds, 0);
    TDataField* name = table->FieldByID(kName);
    TDataField* whole = table->FieldByID(kWhole);
    TDataField* price = table->FieldByID(kPrice);
    TDataField* flag = table->FieldByID(kFlag);
    // Currency is the value times 10000, rounded to a whole number: 1.25 gives 12500, and 0.00016
    // gives 1.6 and so 2. A null reads as an empty text, 0 or false, and IsNull alone tells it
    // from a real zero.
    const struct {
        int32_t row;
        std::string text;
        int32_t integer;
        double number;
        int64_t currency;
        bool boolean, nameNull, priceNull;
    } cases[] = {
        {0, "Текущий", 7, 1.25, 12500, true, false, false},
        {1, "Средний", 0, 0.00016, 2, false, false, false},
        {2, "", -3, 0, 0, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        table->SetRowIndex(c.row);
        EXPECT_EQ(name->AsString(), c.text);
        EXPECT_EQ(name->IsNull(), c.nameNull);
        EXPECT_EQ(whole->AsInteger(), c.integer);
        EXPECT_EQ(price->AsFloat(), c.number);
        EXPECT_EQ(price->AsDateTime(), c.number);
        EXPECT_EQ(price->AsCurrency(), c.currency);
        EXPECT_EQ(price->IsNull(), c.priceNull);
        EXPECT_EQ(flag->AsBoolean(), c.boolean) << "true only for 1";
        // The variant is 0 in all three rows, even where the name holds text, so it cannot serve
        // to read a value.
        EXPECT_EQ(name->AsVariant(), QVariant(0));
        EXPECT_EQ(name->RowId(), c.row + 1);
        EXPECT_EQ(table->RowID(), c.row + 1);
    }
    EXPECT_EQ(name->FieldNo(), 0);
    EXPECT_EQ(price->FieldNo(), 2);
    EXPECT_EQ(price->DataType(), 2);
    EXPECT_EQ(price->FieldName(), "Price");
    // Read only: the setters change nothing.
    table->SetRowIndex(0);
    // Each value written differs from the one stored in row 0, so a setter that did write would
    // show in the checks below.
    price->SetAsFloat(9);
    price->SetAsCurrency(90000);
    name->SetAsString("x");
    flag->SetAsBoolean(false);
    whole->SetAsInteger(1);
    EXPECT_EQ(price->AsFloat(), 1.25);
    EXPECT_EQ(name->AsString(), "Текущий");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(whole->AsInteger(), 7);
}

TEST_F(DataTables, FieldObjectsByIdAndByName) {
    auto table = Table();
    table->Open(kKinds, 0);
    // FindField looks among the field objects already made, while FieldByID makes the object on
    // the first ask and returns the same one afterwards.
    EXPECT_EQ(table->FindField(kName), nullptr) << "none handed out yet";
    TDataField* name = table->FieldByID(kName);
    EXPECT_EQ(table->FieldByID(kName), name);
    EXPECT_EQ(table->FindField(kName), name);
    EXPECT_EQ(table->FieldByName("Name"), name);
    EXPECT_EQ(table->FieldByName("Price"), table->FieldByID(kPrice));
    // Name and price: the repeated asks by id and by name added no further objects.
    EXPECT_EQ(table->FieldCount(), 2);
    // Names are matched by case, so "name" misses the column "Name". The message has empty quotes
    // in all three cases, even for the id 999. A null name marks the case that asks by id.
    const struct {
        const char* name;
        int32_t id;
        const char* message;
    } missing[] = {
        {"name", 0, "Поле '' не найдено"}, {"", 0, "Поле '' не найдено"}, {nullptr, 999, "Поле '' не найдено"}};
    for (const auto& c : missing) {
        SCOPED_TRACE(c.name ? c.name : "999");
        try {
            if (c.name)
                table->FieldByName(c.name);
            else
                table->FieldByID(c.id);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A column with the field id 0 is what an unknown name finds.
    world.tables[kKinds].columns[3].id = 0;
    // The opened rowset has its own copy of the columns, so the changed id needs a new open. That
    // also empties the field list, and the field pointers taken above are not used from here on.
    table->Open(kKinds, 0);
    EXPECT_EQ(table->FieldCount(), 0) << "a new field list";
    // "NAME" matches no column by case, so it falls to id 0, which column 3 now has.
    EXPECT_EQ(table->FieldByName("NAME"), table->FieldByID(0));
    EXPECT_EQ(table->FieldByID(0)->FieldNo(), 3);
}

TEST_F(DataTables, TheFieldListOwnsItsFields) {
    kiv::ComPtr<RowsetOf> rowset(new RowsetOf(world.tables[kKinds], world.sortCalls));
    TDataFields fields{kiv::ComPtr<kiv::IDbRowset>(rowset.Get())};
    kiv::ComPtr<kiv::IDbRowset> set(rowset.Get());
    // The arguments after the rowset are the field id, the column number, the name and the data
    // type. The id 7 occurs twice and the number 1 is left out, for the lookups below.
    auto* a = new TDataField(set, 7, 0, "A", 3);
    auto* b = new TDataField(set, 8, 2, "B", 2);
    auto* c = new TDataField(set, 7, 3, "C", 1);
    for (TDataField* f : {a, b, c}) fields.Add(f);
    EXPECT_EQ(fields.Count(), 3);
    EXPECT_EQ(a->Fields(), &fields);
    EXPECT_EQ(fields.IndexOf(b), 1);
    EXPECT_EQ(fields.FindField(7), a) << "the first of an id";
    EXPECT_EQ(fields.FieldByNumber(3), c);
    EXPECT_EQ(fields.FieldByNumber(1), nullptr);
    EXPECT_EQ(fields.FieldByID(8), b);
    try {
        fields.FieldByID(77);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The list's own error names the id, unlike the error of the table.
        EXPECT_STREQ(e.what(), "Поле '77' не найдено");
    }
    // The field b has column number 2, the price, and takes its row from the list: row 1 holds
    // 0.00016.
    fields.SetCurrentRow(1);
    EXPECT_EQ(b->AsFloat(), 0.00016) << "the list's current row";
    // The destructor takes the field out of the list, so the list cannot free it a second time,
    // and c moves up from 2 to 1.
    delete b;
    EXPECT_EQ(fields.Count(), 2) << "a freed field leaves its list";
    EXPECT_EQ(fields.IndexOf(c), 1);
    // Removing gives the field back to the caller, which is why the test deletes a itself but
    // leaves c to Clear.
    fields.Remove(a);
    EXPECT_EQ(a->Fields(), nullptr);
    EXPECT_EQ(fields.IndexOf(a), -1);
    EXPECT_EQ(a->AsString(), "") << "without a list a field has no row";
    delete a;
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
}

// The directory's index map answers as the scan from the first row does, duplicate ids included,
// and is made again for the rows of the next open.
TEST_F(DataTables, ARowsTextByIdWithTheIndexMapAnswersAsTheScan) {
    TableData& kinds = world.tables[kKinds];
    // A second row with id 2 and another name, at index 3: a map that kept the last row of an id
    // would answer with this text instead of "Средний".
    kinds.rows.push_back({2, {"второй со вторым id", 0, 0, 0}});
    // 4 and 0 are absent. The 2 at the end follows two misses and shows that a lookup does not
    // start from where the last one stopped.
    const double ids[] = {2, 1, 3, 4, 0, 2};
    const auto answers = [&](TDataTable& t) {
        std::vector<std::tuple<std::string, int32_t, bool, bool>> out;
        for (const double id : ids) {
            // In a statement of its own, since the lookup moves the current row that the next line
            // reports and the order of evaluating arguments is not fixed.
            std::string text = GetRowTextByID(t, kName, id);
            out.emplace_back(std::move(text), t.RowIndex(), t.Bof(), t.Eof());
        }
        return out;
    };
    auto scanned = Table();
    scanned->Open(kKinds, -1);
    auto directory = Table();
    directory->OpenDirectory(kKinds, -1);
    const auto expected = answers(*scanned);
    using Answer = std::tuple<std::string, int32_t, bool, bool>;
    // An empty text has two meanings: id 3 was found at row 2 with a null name, so Eof stays
    // false; 4 and 0 were not found, which leaves the table on its last row, 3, with Eof true.
    EXPECT_EQ(expected, (std::vector<Answer>{{"Средний", 1, false, false},
                                             {"Текущий", 0, false, false},
                                             {"", 2, false, false},
                                             {"", 3, false, true},
                                             {"", 3, false, true},
                                             {"Средний", 1, false, false}}));
    EXPECT_EQ(answers(*directory), expected);

    // 60 lookups more: the scan reads row after row, the map only the row it found.
    auto* scannedRows = static_cast<RowsetOf*>(scanned->Rowset());
    auto* directoryRows = static_cast<RowsetOf*>(directory->Rowset());
    // Taken after the first round of answers, so its reads do not enter the counts.
    const int scanBefore = scannedRows->rowsHandedOut, mapBefore = directoryRows->rowsHandedOut;
    for (int i = 0; i < 10; ++i) {
        answers(*scanned);
        answers(*directory);
    }
    // Of the six ids, 2, 1, 3 and 2 are found and cost one read each; 4 and 0 are settled by the
    // map without reading a row.
    EXPECT_EQ(directoryRows->rowsHandedOut - mapBefore, 10 * 4) << "one row read per lookup that finds its row";
    // A scan reads up to the row it finds and once more for the text: 3, 2 and 4 reads for the ids
    // 2, 1 and 3, then 4 and 4 for the two misses, and 3 for the last 2, which makes 20.
    EXPECT_EQ(scannedRows->rowsHandedOut - scanBefore, 10 * 20);

    // Id 1 moves from index 0 to 1, id 2 disappears and 4 is new, so a map left from the earlier
    // rows would give a wrong answer for each of them.
    kinds.rows = {{4, {"новый", 0, 0, 0}}, {1, {"Текущий заново", 0, 0, 0}}};
    directory->OpenDirectory(kKinds, -1);
    EXPECT_EQ(GetRowTextByID(*directory, kName, 4), "новый") << "the map of the reopened rows";
    EXPECT_EQ(GetRowTextByID(*directory, kName, 1), "Текущий заново");
    EXPECT_EQ(GetRowTextByID(*directory, kName, 2), "");
    directory->Open(kKinds, -1);
    // Read again from Rowset(), because the open has replaced the rowset and its counter.
    const int before = static_cast<RowsetOf*>(directory->Rowset())->rowsHandedOut;
    EXPECT_EQ(GetRowTextByID(*directory, kName, 1), "Текущий заново");
    // Id 1 is at index 1: two rows scanned and one read for the text. With the map it would be a
    // single read.
    EXPECT_EQ(static_cast<RowsetOf*>(directory->Rowset())->rowsHandedOut - before, 3) << "a plain open scans again";

    // The table has columns but no rows, so the name is a known field and the lookup fails for
    // want of rows alone.
    world.tables[kResults].columns = world.tables[kKinds].columns;
    directory->OpenDirectory(kResults, -1);
    EXPECT_EQ(GetRowTextByID(*directory, kName, 1), "");
    EXPECT_EQ(directory->RowIndex(), 0);
    EXPECT_TRUE(directory->Bof()) << "an empty directory ends where an empty scan does";
    EXPECT_TRUE(directory->Eof());
}

// An error in the middle of an open is raised with its text; the table keeps its datamodel until
// it is destroyed, and then nothing of it stays.
TEST_F(DataTables, AFailedOpenRaisesItsErrorAndTheDatamodelGoesWithTheTable) {
    // The sort keeps its error text in another struct than the other two, so a case names its
    // place either by member pointer or by address and leaves the other null.
    const struct {
        const char* what;
        std::string DatamodelWorld::*error;
        SortCalls* sort;
    } cases[] = {
        {"the source", &DatamodelWorld::sourceError, nullptr},
        {"the activation", &DatamodelWorld::activationError, nullptr},
        {"the sort", nullptr, &world.sortCalls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The world is shared by the cases, so the error of the previous case must go, or it could
        // strike before the one under test.
        world.sourceError.clear();
        world.activationError.clear();
        world.sortCalls.error.clear();
        if (c.error) world.*c.error = std::string("Отказ: ") + c.what;
        if (c.sort) c.sort->error = std::string("Отказ: ") + c.what;
        auto table = Table();
        EXPECT_EQ(world.alive, 1);
        try {
            table->Open(kKinds, 0);
            ADD_FAILURE() << "no error";
        } catch (const kiv::EInterfaceError& e) {
            // Compares the beginning only; the exception may add to the text it was given.
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Отказ: ") + c.what, 0), 0u) << e.what();
        }
        // Leaving Open by the exception does not free the datamodel, since the table object still
        // exists.
        EXPECT_EQ(world.alive, 1);
        table.reset();
        EXPECT_EQ(world.alive, 0) << "released on destruction";
    }
}

TEST_F(DataTables, AMovementCacheOverSettingsWithoutMovementsMakesNoTable) {
    TMovement empty;
    TMovementTableCache cache;
    // A cache without Init answers null rather than failing.
    EXPECT_EQ(cache.Get(3), nullptr) << "before Init";
    cache.Init(kernel.Get(), kAudit, &empty, kNode);
    EXPECT_EQ(cache.Get(3), nullptr);
    // Asked twice to show that a null answer is not stored as an entry: the count stays 0.
    EXPECT_EQ(cache.Get(3), nullptr);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_TRUE(world.made.empty()) << "no datamodel made";
}

// A kernel without the "datamodel" component: the movement table cannot build its search.
TEST_F(DataTables, AMovementTableThatCannotOpenIsNeitherKeptNorLeftWithItsDatamodel) {
    TMovement movement;
    // Table and field ids that make the movement count as filled in. With an empty one, Get would
    // return null before trying to open anything.
    movement.m_table = 50;
    movement.m_mounting = 1;
    movement.m_demounting = 2;
    movement.m_item = 3;
    movement.m_owner = 4;
    ASSERT_FALSE(movement.IsEmpty());
    TMovementTableCache cache;
    cache.Init(kernel.Get(), kAudit, &movement, kNode);
    // The second round shows that the failure is not remembered: the cache tries again and raises
    // the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            cache.Get(3);
            ADD_FAILURE() << "no error";
        } catch (const kiv::Exception& e) {
            EXPECT_STREQ(e.what(), "Компонент \"datamodel\" недоступен в этой сборке");
        }
        EXPECT_EQ(cache.Count(), 0) << "asked again next time";
        EXPECT_EQ(world.alive, 0) << "the table's datamodel is released at once";
    }
    // One datamodel for each attempt, both already released: the table was made and then failed,
    // and was not refused beforehand.
    ASSERT_EQ(world.made.size(), 2u);
    EXPECT_EQ(world.made[0].owner, kNode);
    EXPECT_EQ(world.made[0].audit, kAudit);
}

}  // namespace
}  // namespace buildup
