/*
 * Checks which record the search picks as the owner of an item's events: the item itself, a record
 * reached by first links, or one reached by the configured search methods. A test fills one
 * in-memory World with records and master rows. The session double hands out lookups that all read
 * that same World by reference, so data changed after SetUp is seen by the next search. The
 * calculator gets its rules from the settings entries, and each test compares the returned table
 * and row, and often the chain of records passed, with the expected ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../support/NullDatamodelOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "../RowDoubles.h"
#include "modules/buildup/calc/Bp_Calc.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup {
namespace {

constexpr double kEvents = 90;     // the events table
constexpr double kEquipment = 10;  // the item's table
constexpr double kUnits = 20;      // the assemblies one level up
// Shared by the column of the row lookup and by AddEntry. The two must agree, or a switch value
// would never be found in the row.
constexpr int32_t kSwitchField = 77;
constexpr int32_t kMasterLink = 5;

using Key = std::pair<double, double>;  // (table, row)

// One record of the world the searches walk: its first link, the link kinds its events hang under
// (1 answers through FindLinksOf, others through HasLink), the tables FindLinksOf lists first, and
// the value of its switch field.
struct Record {
    // A zero pair means the record has no first link, which ends a walk by links.
    Key firstLink{0, 0};
    std::set<int32_t> eventLinks;
    // Left empty, it reaches the calculator as a null cell, not as the number zero.
    std::optional<double> switchValue;
};

// The single source of data behind all the doubles. A test describes records and master rows here,
// and a key that is absent stands for a record without links or values.
struct World {
    // The relation is part of the key, so a search that asks by another relation or for another
    // master table finds nothing, even when the detail record is known.
    std::map<Key, Record> records;
    // (detail table, detail row, relation, master table) -> master row
    std::map<std::tuple<double, double, int32_t, double>, double> masters;
    // Counts the steps of a walk by first links. It grows until a test resets it.
    int firstLinkAsks = 0;
    int datamodels = 0;
    // Returns a pointer into the map, or null for an unknown record. The doubles turn null into
    // zeros, no links or a null cell, so a search can ask about records no test has described.
    const Record* Find(double table, double row) const {
        const auto it = records.find({table, row});
        return it == records.end() ? nullptr : &it->second;
    }
};

class LinksResult : public CountedDouble<kiv::ILinksLookupResult> {
public:
    explicit LinksResult(std::vector<double> t) : tables(std::move(t)) {}
    std::vector<double> tables;
    size_t next = 0;
    // Moves past the element it reports, which is why the getters read at next - 1. Next must have
    // returned true before GetTableId is called: before the first Next the index is out of range,
    // and the exception from at() would end the program, the method being noexcept.
    bool Next() noexcept override { return next++ < tables.size(); }
    void GetTableId(double& id) noexcept override { id = tables.at(next - 1); }
    void GetRowId(double& id) noexcept override { id = 1; }
};

class LinksOf : public CountedDouble<kiv::ILinksLookup> {
public:
    // Keeps a reference to the World, not a copy, so the World must outlive the lookup.
    explicit LinksOf(World& w) : world(w) {}
    World& world;
    void FindLinks(double, double, kiv::ILinksLookupResult** result, kiv::IError**) noexcept override {
        *result = nullptr;
    }
    void GetFirstLink(double table, double row, double& outTable, double& outRow, kiv::IError**) noexcept override {
        // A search that never stops is cut off here, so that the test reports it.
        const Record* r = ++world.firstLinkAsks > 50 ? nullptr : world.Find(table, row);
        // An unknown record and a walk past the cut-off both give the zero pair, the same answer
        // as a record at the top.
        outTable = r ? r->firstLink.first : 0;
        outRow = r ? r->firstLink.second : 0;
    }
    void FindLinksOf(double table, double row, double linked, kiv::ILinksLookupResult** result,
                     kiv::IError**) noexcept override {
        const Record* r = world.Find(table, row);
        std::vector<double> tables;
        // Lists the asked table back when the record has link kind 1 and nothing otherwise. Kinds
        // such as 3 or 6 do not show up here, and a search by kind 1 must not find them.
        if (r && r->eventLinks.count(1)) tables.push_back(linked);
        *result = new LinksResult(std::move(tables));
        (*result)->AddRef();
    }
    bool HasLink(double table, double row, double linked, int32_t kind, kiv::IError**) noexcept override {
        const Record* r = world.Find(table, row);
        // Answers for the events table alone: asking about table 91 gives false even for a record
        // that has the kind.
        return linked == kEvents && r && r->eventLinks.count(kind);
    }
};

class DataLinksOf : public CountedDouble<kiv::IDataLinksLookup> {
public:
    explicit DataLinksOf(World& w) : world(w) {}
    World& world;
    // The row one level up comes from an exact match on all four parts. Without a match it returns
    // false and leaves masterRow as it was.
    bool GetMasterRowId(double detailTable, double detailRow, int32_t relation, double masterTable,
                        double& masterRow) noexcept override {
        const auto it = world.masters.find({detailTable, detailRow, relation, masterTable});
        if (it == world.masters.end()) return false;
        masterRow = it->second;
        return true;
    }
};

// A row lookup over one table of the world: one column, the switch field as a number.
class RowLookupOf : public CountedDouble<kiv::ITableRowLookup> {
public:
    RowLookupOf(World& w, double t) : world(w), table(t) {}
    World& world;
    double table;
    // Rows point at this member instead of holding their own columns, so a lookup has to live as
    // long as the rows it gave out.
    const TableData columns{{{kSwitchField, "Switch", "Switch", 2}}, {}};
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override {
        *out = new MetadataOf(columns);
        (*out)->AddRef();
    }
    void GetRow(double rowId, kiv::IDbRow** out, kiv::IError**) noexcept override {
        const Record* r = world.Find(table, rowId);
        // An unknown record still gives a row, with a null cell, so the calculator meets a null
        // value here and not a null row.
        auto* row = new RowOf(rowId, {r && r->switchValue ? QVariant(*r->switchValue) : QVariant()});
        row->table = &columns;
        *out = row;
        row->AddRef();
    }
    // Gives the same answer as GetRow: an absent record is not reported as a failure.
    void TryGetRow(double rowId, kiv::IDbRow** out, kiv::IError** error) noexcept override {
        GetRow(rowId, out, error);
    }
    void Close() noexcept override {}
};

class DatamodelOf : public kivtest::NullDatamodelOperations<CountedDouble<kiv::IDatamodel>> {
public:
    explicit DatamodelOf(World& w) : world(w) {}
    World& world;
    // Clears the error explicitly, so a caller that looks at it after the call sees success.
    void SetActive(bool, kiv::IError** error) noexcept override { *error = nullptr; }
    // Ignores the parameters and gives every record of the World for that table; any choice of
    // rows is up to the calculator.
    void CreateRowLookup(double table, int32_t, kiv::IParamListReader*, kiv::ITableRowLookup** out) noexcept override {
        *out = new RowLookupOf(world, table);
        (*out)->AddRef();
    }
};

class SessionOf : public kivtest::NullSessionOperations<CountedDouble<kiv::IKivoraSession>> {
public:
    explicit SessionOf(World& w) : world(w) {}
    World& world;
    void CreateLinksLookup(kiv::ILinksLookup** out) noexcept override {
        *out = new LinksOf(world);
        (*out)->AddRef();
    }
    void CreateDataLinksLookup(kiv::IDataLinksLookup** out) noexcept override {
        *out = new DataLinksOf(world);
        (*out)->AddRef();
    }
    void CreateDatamodel(double, const char*, double, kiv::IDatamodel** out) noexcept override {
        ++world.datamodels;
        *out = new DatamodelOf(world);
        (*out)->AddRef();
    }
};

// A calculator over the world with the settings' table entries: each entry is a table, its switch
// link and values, and its search methods (table, relation) to the record one level up.
struct Entry {
    double table;
    int32_t switchLink;
    QVariantList switchValues;
    std::vector<std::pair<double, int32_t>> methods;
};

class EventsOwner : public ::testing::Test {
protected:
    // The order of these three members matters. They are destroyed in reverse, so the calculator
    // goes first, while the settings it points to and the World its session refers to still exist.
    World world;
    TBpParameters settings;
    TBpCalc calc;

    // The calculator gets the address of the fixture's settings, so entries added or cleared later
    // in a test take effect without setting it up again.
    void SetUp() override {
        settings.FInOutTableID = kEvents;
        calc.BpParams = &settings;
        calc.Session = kiv::ComPtr<kiv::IKivoraSession>(new SessionOf(world));
    }
    // Turns one Entry into the settings' form. Entries add up over calls, so a loop over cases has
    // to clear the list first.
    void AddEntry(const Entry& e) {
        TBpTableInfo& entry = *settings.TableInfoList().Add();
        entry.FNodeID = e.table;
        entry.SearchMethodOffOn()->FLink = e.switchLink;
        // With no switch values the field id is 0, which leaves the entry to decide by its link
        // alone.
        entry.SearchMethodOffOn()->FieldValues()->field_id = e.switchValues.isEmpty() ? 0 : kSwitchField;
        entry.SearchMethodOffOn()->FieldValues()->values = e.switchValues;
        for (const auto& [table, link] : e.methods) {
            TBpSearchMethod& m = *entry.SearchMethodList()->Append();
            m.FTable = table;
            m.FLink = link;
        }
    }
    // A chain of units 1..depth above the item, each the master of the one below by kMasterLink.
    void ChainOfUnits(int depth) {
        // For depth 3 this gives item 1 to unit 1, then the loop adds unit 1 to unit 2 and unit 2
        // to unit 3. The top unit has no master, so the chain ends there.
        world.masters[{kEquipment, 1, kMasterLink, kUnits}] = 1;
        for (int k = 1; k < depth; ++k) world.masters[{kUnits, double(k), kMasterLink, kUnits}] = k + 1;
        AddEntry({kEquipment, 1, {}, {{kUnits, kMasterLink}}});
        // The units need an entry of their own: the item's entry leads only to unit 1, and this
        // one carries the search on from unit to unit.
        AddEntry({kUnits, 1, {}, {{kUnits, kMasterLink}}});
    }
    // Reduces the calculator's chain to keys for comparison, keeping its order: the owner first
    // and the item last.
    std::vector<Key> Chain() const {
        std::vector<Key> out;
        for (const TInheritInfo& r : calc.inherit_info) out.emplace_back(r.table_id, r.row_id);
        return out;
    }
};

// ---- By links

TEST_F(EventsOwner, ByLinksTheItemALevelUpOrNoneAndACycleEnds) {
    // Covers a hit at each level and the ways to end without one: no link upward, a cycle, and
    // events held under a kind other than 1.
    const struct {
        const char* name;
        std::map<Key, Record> records;
        bool found;
        Key owner;
    } cases[] = {
        {"the item holds its events", {{{kEquipment, 1}, {{kUnits, 4}, {1}, {}}}}, true, {kEquipment, 1}},
        {"one level up",
         {{{kEquipment, 1}, {{kUnits, 4}, {}, {}}}, {{kUnits, 4}, {{0, 0}, {1}, {}}}},
         true,
         {kUnits, 4}},
        {"two levels up",
         {{{kEquipment, 1}, {{kUnits, 4}, {}, {}}},
          {{kUnits, 4}, {{kUnits, 5}, {}, {}}},
          {{kUnits, 5}, {{0, 0}, {1}, {}}}},
         true,
         {kUnits, 5}},
        {"no first link", {{{kEquipment, 1}, {{0, 0}, {}, {}}}}, false, {0, 0}},
        {"a cycle of first links",
         {{{kEquipment, 1}, {{kUnits, 4}, {}, {}}},
          {{kUnits, 4}, {{kUnits, 5}, {}, {}}},
          {{kUnits, 5}, {{kUnits, 4}, {}, {}}}},
         false,
         {0, 0}},
        {"events under another link kind only", {{{kEquipment, 1}, {{0, 0}, {3}, {}}}}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.records = c.records;
        // The counter must start at zero for each case, since the bound of three asks below
        // applies to a single walk.
        world.firstLinkAsks = 0;
        LinksOf links(world);
        // The double lives on the stack. This reference is the test's own, so that paired AddRef
        // and Release calls during the search do not bring its count to zero.
        links.AddRef();
        double table = 0, row = 0;
        // The outputs come as table and row, but the starting record is passed as row and then
        // table. All are doubles, so a swap would compile without complaint.
        EXPECT_EQ(FindOwnerByLinks(links, table, row, kEvents, 1, kEquipment), c.found);
        if (c.found) {
            EXPECT_EQ(Key(table, row), c.owner);
        }
        // In the cycle the item, unit 4 and unit 5 are each asked once, which makes three; coming
        // back to unit 4 must not cause a fourth ask.
        EXPECT_LE(world.firstLinkAsks, 3) << "every record is left at most once";
    }
}

// A zero table or a zero row is refused with an exception and not answered with "not found". The
// texts are compared exactly, so rewording a message means changing it here too.
TEST_F(EventsOwner, ByLinksWithoutATableOrARecordIsAnError) {
    LinksOf links(world);
    links.AddRef();
    double table = 0, row = 0;
    const struct {
        double table, row;
        const char* text;
    } cases[] = {{0, 1, "Не задана таблица для расчета наработки"},
                 {kEquipment, 0, "Не задана запись для расчета наработки"}};
    for (const auto& c : cases) {
        try {
            FindOwnerByLinks(links, table, row, kEvents, c.row, c.table);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const BuildupError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

// Row 1 holds its events under kind 1 and row 2 under kind 6. Link 0 is expected to act as link 1,
// and a zero row or table gives false without an error.
TEST_F(EventsOwner, HasEventsLinkAsksByTheLinkKind) {
    world.records[{kEquipment, 1}] = {{0, 0}, {1}, {}};
    world.records[{kEquipment, 2}] = {{0, 0}, {6}, {}};
    LinksOf links(world);
    links.AddRef();
    const struct {
        int32_t link;
        double row, table, eventsTable;
        bool has;
    } cases[] = {
        {1, 1, kEquipment, kEvents, true},  {0, 1, kEquipment, kEvents, true},  {1, 2, kEquipment, kEvents, false},
        {6, 2, kEquipment, kEvents, true},  {6, 1, kEquipment, kEvents, false}, {6, 2, kEquipment, 91, false},
        {1, 0, kEquipment, kEvents, false}, {1, 1, 0, kEvents, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasEventsLink(links, c.link, c.eventsTable, c.row, c.table), c.has)
            << "link " << c.link << " row " << c.row << " table " << c.table;
}

// ---- By search methods

TEST_F(EventsOwner, AChainOfThreeGivesTheOwnerAndTheRecordsPassed) {
    // Units 1 and 2 have no events and are merely passed through; unit 3 has them under link 1,
    // the switch link of the units' entry.
    ChainOfUnits(3);
    world.records[{kUnits, 3}] = {{0, 0}, {1}, {}};
    double table = 0, row = 0;
    ASSERT_TRUE(calc.FindEventsOwner({}, table, row, kEquipment, 1));
    EXPECT_EQ(Key(table, row), Key(kUnits, 3));
    const std::vector<Key> chain{{kUnits, 3}, {kUnits, 2}, {kUnits, 1}, {kEquipment, 1}};
    EXPECT_EQ(Chain(), chain);
}

// Pins the exact limit: an owner at unit 101 is still found, one at unit 102 is not. The chain
// goes five units beyond the owner, so a miss comes from the limit and not from running out of
// masters.
TEST_F(EventsOwner, TheSearchGivesUpAfterAHundredRecords) {
    const struct {
        int ownerDepth;
        bool found;
    } cases[] = {{100, true}, {101, true}, {102, false}, {130, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownerDepth);
        // Assigns into the same World object, so the references held by the session and its
        // lookups stay valid.
        world = {};
        settings.TableInfoList().Clear();
        ChainOfUnits(c.ownerDepth + 5);
        world.records[{kUnits, double(c.ownerDepth)}] = {{0, 0}, {1}, {}};
        double table = 0, row = 0;
        EXPECT_EQ(calc.FindEventsOwner({}, table, row, kEquipment, 1), c.found);
        if (c.found) {
            EXPECT_EQ(row, c.ownerDepth);
            // All the units up to the owner plus the item: for depth 101 that is 102 entries.
            EXPECT_EQ(calc.inherit_info.size(), size_t(c.ownerDepth) + 1);
        } else {
            EXPECT_EQ(calc.inherit_info.size(), 1u) << "the item alone";
        }
    }
}

TEST_F(EventsOwner, ACycleOfSearchMethodsEndsWithoutAnOwner) {
    ChainOfUnits(2);
    // Makes unit 1 the master of unit 2, closing the loop 1, 2, 1. No record has events, so the
    // search has to stop by itself.
    world.masters[{kUnits, 2, kMasterLink, kUnits}] = 1;
    double table = 0, row = 0;
    EXPECT_FALSE(calc.FindEventsOwner({}, table, row, kEquipment, 1));
}

// The record found has no event links, so the switch value alone decides. A number must match
// whether the list holds it as a double or an integer, and a null value matches nothing.
TEST_F(EventsOwner, ASwitchValueInTheListMakesTheFoundRecordTheOwner) {
    const struct {
        const char* name;
        std::optional<double> unitValue;
        QVariantList values;
        bool found;
    } cases[] = {
        {"listed", 3.0, {QVariant(1), QVariant(3)}, true},
        {"listed as an integer", 3.0, {QVariant(int32_t(3))}, true},
        {"not listed", 2.0, {QVariant(1), QVariant(3)}, false},
        {"null", std::nullopt, {QVariant(1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world = {};
        settings.TableInfoList().Clear();
        world.masters[{kEquipment, 1, kMasterLink, kUnits}] = 4;
        world.records[{kUnits, 4}] = {{0, 0}, {}, c.unitValue};
        // The values stand in the item's entry, yet they are compared with the switch field of
        // unit 4, the record its search method leads to.
        AddEntry({kEquipment, 1, c.values, {{kUnits, kMasterLink}}});
        double table = 0, row = 0;
        EXPECT_EQ(calc.FindEventsOwner({}, table, row, kEquipment, 1), c.found);
        if (c.found) {
            EXPECT_EQ(Key(table, row), Key(kUnits, 4));
        }
    }
}

// Both the item, by link 4, and the unit above it, by link 1, could be the owner. The item is
// tested first and wins, and the link that matched is kept in event_data_link for reading its
// events.
TEST_F(EventsOwner, TheItemsOwnSwitchMakesItTheOwnerWithItsLink) {
    world.records[{kEquipment, 1}] = {{0, 0}, {4}, {}};
    world.masters[{kEquipment, 1, kMasterLink, kUnits}] = 4;
    world.records[{kUnits, 4}] = {{0, 0}, {1}, {}};
    AddEntry({kEquipment, 4, {}, {{kUnits, kMasterLink}}});
    double table = 0, row = 0;
    ASSERT_TRUE(calc.FindEventsOwner({}, table, row, kEquipment, 1));
    EXPECT_EQ(Key(table, row), Key(kEquipment, 1));
    EXPECT_EQ(calc.event_data_link, 4);
    EXPECT_EQ(Chain(), std::vector<Key>{Key(kEquipment, 1)});
}

// Unit 2 would be the owner without the ban. With it, the item is returned in the outputs and as
// the whole chain even when the result is false, so callers must go by the result and not by a
// filled table and row.
TEST_F(EventsOwner, TheInheritanceBanAsksOnlyTheItem) {
    ChainOfUnits(2);
    world.records[{kUnits, 2}] = {{0, 0}, {1}, {}};
    settings.inheritedBan = true;
    const struct {
        std::set<int32_t> itemLinks;
        bool found;
    } cases[] = {{{}, false}, {{1}, true}};
    for (const auto& c : cases) {
        world.records[{kEquipment, 1}] = {{0, 0}, c.itemLinks, {}};
        double table = 0, row = 0;
        EXPECT_EQ(calc.FindEventsOwner({}, table, row, kEquipment, 1), c.found);
        EXPECT_EQ(Key(table, row), Key(kEquipment, 1));
        EXPECT_EQ(Chain(), std::vector<Key>{Key(kEquipment, 1)});
        std::vector<TInheritInfo> chain;
        EXPECT_EQ(calc.FindEventsOwnerForPeriod(table, row, chain, 1, kEquipment, 100, 0), c.found);
        EXPECT_EQ(chain.size(), 1u);
    }
}

// ---- For a period

TEST_F(EventsOwner, AnItemWithItsOwnEventsAndNothingElseIsItsOwnOwnerForAPeriod) {
    // With no settings entries, link 1 of the item decides. The outputs name the item in both
    // cases, found or not.
    const struct {
        std::set<int32_t> itemLinks;
        bool found;
    } cases[] = {{{1}, true}, {{}, false}};
    for (const auto& c : cases) {
        world.records[{kEquipment, 1}] = {{0, 0}, c.itemLinks, {}};
        double table = 0, row = 0;
        std::vector<TInheritInfo> chain;
        EXPECT_EQ(calc.FindEventsOwnerForPeriod(table, row, chain, 1, kEquipment, 100, 0), c.found);
        EXPECT_EQ(Key(table, row), Key(kEquipment, 1));
    }
}

// The period search must climb the same chain as FindEventsOwner, but it hands the records back
// through its own chain argument.
TEST_F(EventsOwner, ForAPeriodTheSearchMethodsReachTheOwner) {
    ChainOfUnits(2);
    world.records[{kUnits, 2}] = {{0, 0}, {1}, {}};
    double table = 0, row = 0;
    std::vector<TInheritInfo> chain;
    ASSERT_TRUE(calc.FindEventsOwnerForPeriod(table, row, chain, 1, kEquipment, 100, 0));
    EXPECT_EQ(Key(table, row), Key(kUnits, 2));
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(Key(chain[1].table_id, chain[1].row_id), Key(kUnits, 1));
    EXPECT_EQ(Key(chain[2].table_id, chain[2].row_id), Key(kEquipment, 1));
}

// The entry is chosen by the record's table. Record 3 has link 1 but fails, because the equipment
// entry asks for link 3; once the entries are cleared, link 1 is the default and the answers for
// records 2 and 3 swap.
TEST_F(EventsOwner, IsEventsOwnerBySwitchValueOrLinkOfTheTablesEntries) {
    world.records[{kEquipment, 1}] = {{0, 0}, {}, 7.0};
    world.records[{kEquipment, 2}] = {{0, 0}, {3}, {}};
    world.records[{kEquipment, 3}] = {{0, 0}, {1}, {}};
    AddEntry({kUnits, 3, {}, {}});
    AddEntry({kEquipment, 3, {QVariant(7.0)}, {}});
    EXPECT_TRUE(calc.IsEventsOwner(1, kEquipment)) << "the switch value";
    EXPECT_TRUE(calc.IsEventsOwner(2, kEquipment)) << "the switch link";
    EXPECT_FALSE(calc.IsEventsOwner(3, kEquipment)) << "link 1 is not this entry's link";
    EXPECT_FALSE(calc.IsEventsOwner(2, kUnits)) << "another table's record";
    settings.TableInfoList().Clear();
    EXPECT_TRUE(calc.IsEventsOwner(3, kEquipment)) << "without entries, link 1";
    EXPECT_FALSE(calc.IsEventsOwner(2, kEquipment));
}

}  // namespace
}  // namespace buildup
