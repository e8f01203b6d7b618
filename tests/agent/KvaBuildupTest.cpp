// The operating-time demo of kva (--demo-buildup) on loopback: the stored settings of the plain
// build-up node item by item against the settings' format, the events, source rows and details
// as elements of their rows, the relation tagged 2001 and a load over it, the links lookups, the
// movement rows by a search on their item, the warehouse and repair-priority searches, the
// write-off date, and who may read and write what there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Nodes of the demo by id. The tests use these both as header nodes and, as doubles, inside the
// bodies, so a changed id in the demo must be changed here as well.
constexpr double kDatabase = 400, kFolder = 17000, kEquipment = 17004, kOwners = 17005,
                 kInOut = 17006, kDates = 17007, kSources = 17008, kRepairSources = 17009, kStopSources = 17010,
                 kResults = 17011, kRepairResults = 17012, kStopResults = 17013, kMovements = 17014,
                 kRepairMovements = 17015, kRepairSetups = 17016, kDetailing = 17017, kWarehouses = 17018,
                 kPriorities = 17019, kPrioritySearch = 17020, kPlain = 17021, kWithMovements = 17022;
// The owners' rows: A1, A2 and the warehouse W1.
constexpr double kA1 = 101, kW1 = 103;

// One item as a stream of its own; longer streams are made by joining these, and the joining order
// is the order on the wire.
std::string It(uint8_t tag, std::string_view data) { return Body({{tag, data}}); }
std::string I(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Several integers in the data of one item, 4 bytes each: Words({601, 1, 0}) gives 12 bytes.
std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out += I(w);
    return out;
}

using Items = std::vector<std::pair<uint8_t, std::string>>;
// Items is a vector of pairs and not a map, because tags repeat and their order carries meaning.
std::string Encode(const Items& items) {
    std::string out;
    for (const auto& [tag, data] : items) out += It(tag, data);
    return out;
}

// Compares a stream with the items expected, item by item; nested streams (202) likewise.
void ExpectItems(const std::string& actual, const Items& expected, const std::string& where) {
    const Items got = ItemsOf(actual);
    // The loop runs to the longer of the two lists, so both a missing item and a surplus one are
    // reported with their position. The two bounds checks must stay ahead of the accesses by
    // index.
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string at = where + " item " + std::to_string(i);
        ASSERT_LT(i, got.size()) << at << ": missing, tag " << int(expected[i].first);
        ASSERT_LT(i, expected.size()) << at << ": more than expected, tag " << int(got[i].first);
        ASSERT_EQ(int(got[i].first), int(expected[i].first)) << at;
        // Descending into a nested stream that differs yields a path such as "content item 12 item
        // 3" in place of one long hex dump. An ASSERT that fails inside returns from the inner
        // call alone, so the outer stream is still compared to its end.
        if (got[i].first == 202 && got[i].second != expected[i].second)
            ExpectItems(got[i].second, ItemsOf(expected[i].second), at);
        else
            EXPECT_EQ(Hex(got[i].second), Hex(expected[i].second)) << at << ", tag " << int(got[i].first);
    }
}

// A field map: per item 20 with the result field and its position among the calculated fields.
std::string Map(int32_t first, int32_t count) {
    // Result fields are numbered in a row from first, positions from 0: Map(1101, 27) runs from
    // {1101, 0} to {1127, 26}.
    Items m;
    for (int32_t i = 0; i < count; ++i) m.push_back({20, Words({first + i, i})});
    return Encode(m);
}
// A field path of one step.
std::string Step(double table, int32_t field) { return Encode({{1, ""}, {151, D(table)}, {2, I(field)}}); }

// The input parameters of a build-up node, as the settings' format tables them.
std::string InputParameters() {
    // The items each parameter has beyond its id, type, name and caption are kept in further, as
    // they differ from one parameter to the next.
    struct Row {
        int32_t id, type;
        const char* name;
        const char* caption;
        Items further;
    };
    // The rows stand in stored order, not by id: 96 comes between 82 and 83. The comparison goes
    // by position, so sorting this table would break it.
    const Row rows[] = {
        {81, 4, "StartDate", "Начало периода", {{3, I(401)}, {9, I(4)}}},
        {82, 4, "EndDate", "Конец периода", {{3, I(401)}, {9, I(1)}}},
        {96, 4, "DateDate", "На дату", {{3, I(401)}, {14, ""}}},
        {83, 7, "ByYear", "Итого по годам", {{10, I(1)}}},
        {84, 7, "ByQuarters", "Итого по кварталам", {{10, I(0)}}},
        {85, 7, "ByMonths", "Итого по месяцам", {{10, I(0)}}},
        {86, 7, "ByDecades", "Итого по декадам", {{10, I(0)}}},
        {87, 7, "ByDays", "Итого по суткам", {{10, I(0)}}},
        {88, 7, "ByLastRepairs", "Итого от последних ремонтов", {{10, I(0)}}},
        {89, 7, "ByOperationStart", "Итого от начала эксплуатации", {{10, I(0)}}},
        {97, 7, "DontShowWhole", "Не показывать итого за период", {{10, I(0)}}},
        {98, 7, "DayBeginning", "Другое начало суток", {{10, I(0)}}},
        {99, 7, "IsTimeEndDate", "Учитывать время конца периода", {{10, I(0)}}},
        {100, 7, "IsIncludeTimeEndDate", "Включительно время конца периода", {{10, I(0)}}},
        {101, 7, "IsDaylightSavingTime", "Учитывать зимнее/летнее время", {{10, I(1)}}},
    };
    Items all;
    // Each parameter opens with item 1, which holds id and type together, then 16 and 2, then its
    // further items. StartDate thus becomes 1 {81, 4}, 16, 2, 3 with 401 and 9 with 4.
    for (const Row& r : rows) {
        all.push_back({1, Words({r.id, r.type})});
        all.push_back({16, Ansi(r.name)});
        all.push_back({2, Ansi(r.caption)});
        all.insert(all.end(), r.further.begin(), r.further.end());
    }
    return Encode(all);
}

// Builds the expected content in the order kva stores it. A table is given as a marker item
// followed by 151 with its id, and for the three result tables also by 202 with the field map; a
// new setting has to be put at its stored place, not at the end.
Items PlainNodeContent() {
    Items c = {{16, I(0)},    {151, D(kInOut)},        {112, I(0)}, {151, D(kDates)},
               {113, I(0)},   {151, D(kSources)},      {114, I(0)}, {151, D(kRepairSources)},
               {115, I(0)},   {151, D(kStopSources)},  {116, ""},   {151, D(kResults)},
               {202, Map(1101, 27)}, {117, ""},        {151, D(kRepairResults)}, {202, Map(1201, 5)},
               {118, ""},     {151, D(kStopResults)},  {202, Map(1301, 3)}};
    // These three places name no table: the id is 0 and the nested stream empty, yet the items are
    // still present. Their order, 124 before 122 and 123, is the stored one.
    for (const uint8_t tag : {124, 122, 123}) c.insert(c.end(), {{tag, ""}, {151, D(0)}, {202, ""}});
    // The id is 0 here, while the node with movements has the repair set-up table after the same
    // item 125.
    c.insert(c.end(), {{125, ""}, {151, D(0)}, {142, I(8)}});
    // A list is stored as the same tag repeated, one item 32 for each field.
    for (const int32_t field : {601, 602, 603, 604, 605, 606}) c.push_back({32, I(field)});
    const char* const events[8] = {"Включение", "В ремонт", "В резерв", "Вне резерва", "Аварийный останов",
                                   "Осмотр", "Демонтаж", "Простой вне ремонта"};
    // States count from 1 and the array from 0, hence state - 1. Each event takes two items 48,
    // its number and then its name, so the eight events give sixteen items.
    for (int32_t state = 1; state <= 8; ++state) c.insert(c.end(), {{48, I(state)}, {48, Ansi(events[state - 1])}});
    c.insert(c.end(), {{64, I(1)}, {64, Ansi("Основная")}});
    struct Column {
        int32_t id, width;
        const char* name;
        int32_t type, kind;
    };
    // The ids are negative and in no numeric order: -23 stands last, after -7. The order is part
    // of what is compared.
    const Column columns[] = {{-22, 150, "Наименование периода", 3, 1},
                              {-15, 80, "Период", 4, 1},
                              {-14, 80, "Время включения", 3, 2},
                              {-13, 80, "Время отключения", 3, 2},
                              {-12, 90, "Число часов в работе общее", 5, 1},
                              {-10, 90, "Число часов в ремонте общее", 5, 1},
                              {-9, 90, "Число часов останове(не ремонте) общее", 5, 1},
                              {-8, 70, "Число включений общее", 1, 1},
                              {-7, 70, "Число отключений общее", 1, 1},
                              {-23, 90, "Число часов в аварийных остановах общее", 5, 1}};
    // Each column is spread over five items of tag 80, told apart by their position alone, so the
    // ten columns make fifty items. Leaving one out would shift the meaning of all that follow.
    for (const Column& k : columns)
        c.insert(c.end(), {{80, I(k.id)}, {80, I(k.width)}, {80, Ansi(k.name)}, {80, I(k.type)}, {80, I(k.kind)}});
    c.insert(c.end(), {{153, ""}, {202, InputParameters()}});
    // The paths under 119, 120 and 141 have the same shape, an empty item 1 and a nested one-step
    // path, and differ in the equipment field they lead to: 402, 403 and 404.
    c.insert(c.end(), {{119, ""}, {202, It(1, "") + It(202, Step(kEquipment, 402))}});
    c.insert(c.end(), {{120, ""}, {202, It(1, "") + It(202, Step(kEquipment, 403))}});
    c.insert(c.end(), {{141, ""}, {202, It(1, "") + It(202, Step(kEquipment, 404))}});
    // Two paths in one stream: the empty items 2 and 3 each mark the path that follows, to field
    // 407 and to field 408.
    c.insert(c.end(), {{121, ""},
                       {202, It(1, "") + It(2, "") + It(202, Step(kEquipment, 407)) + It(3, "") +
                                 It(202, Step(kEquipment, 408))}});
    // The extra parameters hold a single item here; the node with movements starts with the same
    // item 14 and adds the rest of its settings after it.
    c.insert(c.end(), {{144, ""}, {202, It(14, D(0))}});
    return c;
}

class KvaBuildup : public KvaDatabaseSuite {
protected:
    // GoogleTest runs this once before the first test of the suite, so the tests share one started
    // kva and its demo data. A test that writes, as the rights test and the load fixture do, must
    // leave the rows and nodes that the others compare as they are.
    static void SetUpTestSuite() {
        Start({"--demo-buildup"});
        OpenDatabase();
    }
    // The ids of a SELECT over the database file; {T} stands for the rows table of table.
    std::vector<double> Select(std::string sql, double table) const {
        // The cast matters: std::to_string of a double would give "rows_17006.000000", which names
        // no table. The quotes make it an SQL identifier.
        const std::string rows = "\"rows_" + std::to_string(static_cast<int64_t>(table)) + "\"";
        // Replaces every {T}. The loop ends because the name put in does not itself contain {T}.
        for (size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, rows);
        sqlite3_stmt* s = nullptr;
        // If the statement does not compile, s stays null: the test is marked as failed, the loop
        // below is skipped and an empty list is returned.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        std::vector<double> ids;
        while (s && sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_double(s, 0));
        // Finalizing a null statement is a harmless no-op in SQLite, so the failed case needs no
        // branch of its own.
        sqlite3_finalize(s);
        return ids;
    }
};

TEST_F(KvaBuildup, ThePlainNodeHoldsTheSettingsItemByItem) {
    const Outcome o = user_->Call(10, kPlain);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    ExpectItems(o.data, PlainNodeContent(), "content");
}

TEST_F(KvaBuildup, TheNodeWithMovementsHoldsItsFurtherSettings) {
    const Outcome o = admin_->Call(10, kWithMovements);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    // The repair set-up table with its link and the item path given twice (138's data and its
    // nested item), the movement under 140, and in the extra parameters the event map, the
    // equipment's table entry with its search method, the write-off, the repair span and the
    // event detailing.
    const Items items = ItemsOf(o.data);
    // The data of the first item with the tag. The word "missing" stands in for an absent item, so
    // the comparison fails with a readable text.
    auto own = [&](uint8_t tag) -> std::string {
        for (const auto& [t, d] : items)
            if (t == tag) return d;
        return "missing";
    };
    // Many settings are an empty marker whose content lies in the next item, so this returns the
    // data of the item after the first one with the tag: after(125) is the 151 that follows 125.
    auto after = [&](uint8_t tag) -> std::string {
        // The bound i + 1 keeps a marker at the very end from reading past the list; it is then
        // reported as missing.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (items[i].first == tag) return items[i + 1].second;
        return "missing";
    };
    EXPECT_EQ(after(125), D(kRepairSetups));
    EXPECT_EQ(own(126), I(1));
    EXPECT_EQ(after(127), Step(kRepairSetups, 1601));
    EXPECT_EQ(own(138), Step(kRepairSetups, 1602));
    EXPECT_EQ(after(138), Step(kRepairSetups, 1602));
    // The movement stream is compared through ExpectItems, so a difference is reported by item.
    // Its last marker, 7, is followed by a nested stream for the repair movement, which is added
    // below.
    std::string movement = Encode({{1, ""}, {151, D(kMovements)}, {2, I(1403)}, {3, I(1404)}, {4, I(1401)},
                                   {5, I(1402)}, {6, ""}, {151, D(kWarehouses)}, {7, ""}});
    movement += It(202, Encode({{1, ""}, {151, D(kRepairMovements)}, {2, I(1501)}, {3, I(1502)}, {4, I(1503)}}));
    ExpectItems(after(140), ItemsOf(movement), "movement");
    Items map;
    // Each state is mapped to itself, but the two sides differ in type: item 1 holds a 4-byte
    // integer and item 2 a double.
    for (int32_t state = 1; state <= 8; ++state) map.insert(map.end(), {{1, I(state)}, {2, D(state)}});
    // Small tags such as 1, 2 and 20 recur at several levels here with different contents, so an
    // entry can be understood only by its place: 20 is a marker at this level and a field pair
    // inside Map.
    const Items extra = {
        {14, D(0)},
        {15, ""},
        {202, Encode(map)},
        {1, D(kEquipment)},
        {21, I(406)},
        {2, ""},
        {202, Encode({{3, D(kOwners)}, {4, I(1)}})},
        {1, D(kOwners)},
        {8, I(502)},
        {9, I(0)},
        {16, ""},
        {202, It(1, "") + It(202, Encode({{2, ""}, {151, D(kEquipment)}, {3, I(405)}}))},
        {17, ""},
        {202, Step(kRepairSetups, 1603)},
        {18, ""},
        {202, Step(kRepairSetups, 1604)},
        {19, ""},
        {202, Encode({{1, ""}, {151, D(kPrioritySearch)}, {2, I(1)}, {3, ""}}) + It(202, Step(kPriorities, 1802)) +
                  It(4, "") + It(202, Step(kPriorities, 1803))},
        {20, ""},
        {202, Encode({{1, ""}, {151, D(kDetailing)}, {2, I(1)}, {3, I(1701)}, {4, I(1702)}})},
    };
    ExpectItems(after(144), extra, "extra parameters");
}

// A cursor load of rows linked to a master row, with records.
std::string Linked(int32_t link, double masterTable, double masterRow, const std::string& more = {}) {
    // The link id, the master's table and the master's row, in this order. Further items such as
    // Sort have to come in through more, because the empty item 10 closes the request.
    return It(3, I(link)) + It(9, D(masterTable)) + It(4, D(masterRow)) + more + It(10, "");
}
// One sort key. Several are joined in order of weight: Sort(601) + Sort(602) orders by 601 and,
// where that is equal, by 602.
std::string Sort(int32_t field) { return It(12, Words({field, 1, 0})); }

// A cursor load of a table by "user" and the row ids it must give, in order.
struct RowsCase {
    const char* name;
    double table;
    std::string body;
    // Compared as a list, so a right set of rows in a wrong order fails.
    std::vector<double> ids;
};
// N is deduced from the array, so a case can be added to a table without stating its size
// anywhere.
template <size_t N>
void ExpectRows(TreeClient& client, const RowsCase (&cases)[N]) {
    for (const RowsCase& c : cases) {
        // The table is named twice, in the header and in item 5 of the body.
        const Outcome o = client.Call(31, c.table, It(5, D(c.table)) + c.body);
        // Only a refusal is ruled out, as several cases expect no rows at all; the ids below
        // decide the rest.
        ASSERT_NE(o.kind, Kind::Refused) << c.name << ": " << o.error;
        EXPECT_EQ(RecordIds(o.data), c.ids) << c.name;
    }
}

TEST_F(KvaBuildup, RowsBelongToTheirRowsAsElements) {
    // Link 1 is used for all the element loads, and the master table tells the owners apart: row 1
    // of the equipment and row 101 of the owners both have events in the same table. E1's list has
    // 5 before 4, which is the order by time and not by id.
    const RowsCase cases[] = {
        // E1's events by date and time: the day's later event was recorded first.
        {"E1's events", kInOut, Linked(1, kEquipment, 1, Sort(601) + Sort(602)), {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11}},
        {"A1's events", kInOut, Linked(1, kOwners, kA1), {19, 20, 21, 22}},
        {"E1's date row", kDates, Linked(1, kEquipment, 1), {1}},
        {"the source rows of the date row", kSources, Linked(1, kDates, 1), {1, 2, 3}},
        {"A1's date row", kDates, Linked(1, kOwners, kA1), {4}},
        {"the source rows of A1's date row by date", kSources, Linked(1, kDates, 4, Sort(802)), {6, 7, 8, 9, 10}},
        {"the details of A1's source row from the start", kRepairSources, Linked(1, kSources, 10), {3}},
        {"the repair details of a source row", kRepairSources, Linked(1, kSources, 3), {1, 2}},
        {"the stop-cause details of a source row", kStopSources, Linked(1, kSources, 3), {1}},
        {"the repair set-up of a repair event", kRepairSetups, Linked(1, kInOut, 9), {2}},
        {"the detailing of an idle event", kDetailing, Linked(1, kInOut, 27), {1}},
        {"E5's events are no elements", kInOut, Linked(1, kEquipment, 5), {}},
    };
    ExpectRows(*user_, cases);
    // The sorted order is the one of date and time in the file.
    EXPECT_EQ(Select("SELECT ID FROM {T} WHERE ID <= 11 ORDER BY f601 + f602", kInOut),
              (std::vector<double>{1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11}));
}

TEST_F(KvaBuildup, TheEquipmentRelatesToItsEventsByATaggedLink) {
    const Outcome content = user_->Call(10, kEquipment);
    ASSERT_EQ(content.kind, Kind::Data) << content.error;
    const std::optional<std::string> relations = Item(content.data, 45);
    ASSERT_TRUE(relations);
    const std::optional<std::string> block = Item(content.data, 202);
    ASSERT_TRUE(block);
    const Items r = ItemsOf(*block);
    // Guards the accesses by index and r.back() below.
    ASSERT_GE(r.size(), 7u);
    // The relation's id, 7, is the link id that the load below sends in Linked.
    EXPECT_EQ(r[0], (std::pair<uint8_t, std::string>{1, I(7)}));
    EXPECT_EQ(r[2], (std::pair<uint8_t, std::string>{151, D(kInOut)}));
    // The tag 2001 stands inside the relation's block, before its item.
    bool tagged = false;
    // Gathers over all items, since 20 may occur more than once in the block and any of them may
    // carry the tag.
    for (const auto& [tag, data] : r) tagged = tagged || (tag == 20 && data == I(2001));
    EXPECT_TRUE(tagged);
    EXPECT_EQ(r.back(), (std::pair<uint8_t, std::string>{12, ""}));
    // A load over the relation: the rows whose item field holds E5.
    const Outcome rows =
        user_->Call(31, kInOut, It(5, D(kInOut)) + Linked(7, kEquipment, 5, It(22, It(10, I(607)) + It(11, D(5)))));
    ASSERT_NE(rows.kind, Kind::Refused) << rows.error;
    // The same events are absent from the element load of E5 in RowsBelongToTheirRowsAsElements:
    // they point at E5 through field 607 and do not belong to it as elements.
    EXPECT_EQ(RecordIds(rows.data), (std::vector<double>{29, 30, 31}));
}

// The pairs (6 table, 7 row) of a links reply.
std::vector<std::pair<double, double>> Pairs(const std::string& data) {
    std::vector<std::pair<double, double>> out;
    // The table holds until the next item 6, so one 6 can serve many rows: 6 with 17006, 7 with 1,
    // 7 with 2 gives (17006, 1) and (17006, 2).
    double table = 0;
    for (const auto& [tag, d] : ItemsOf(data)) {
        if (tag == 6) table = As<double>(d);
        if (tag == 7) out.emplace_back(table, As<double>(d));
    }
    return out;
}

TEST_F(KvaBuildup, LinksOfAnItemAndAnOwner) {
    using P = std::vector<std::pair<double, double>>;
    // The references to the row by table, field and row; element links are no links here. E1's
    // events name it in their field whose id is the events table's.
    P e1Events;
    // All eleven events in the order of their ids, unlike the element load sorted by time, where 5
    // comes before 4.
    for (double row = 1; row <= 11; ++row) e1Events.emplace_back(kInOut, row);
    P e1 = e1Events;
    // The links from other tables follow the events in ascending order of table id, 17015, 17016
    // and 17019, and by row within a table.
    e1.insert(e1.end(),
              {{kRepairMovements, 1}, {kRepairSetups, 1}, {kRepairSetups, 2}, {kPriorities, 1}, {kPriorities, 2}});
    struct Case {
        const char* name;
        uint32_t code;
        std::string body;
        P pairs;
    };
    // 45 gives all links and 48 the first; 46 asks whether there is one and also answers with the
    // first pair. The tags shift between them: 45 and 48 take table and row in items 2 and 3 and
    // an optional link id in 4, while 46 takes table and row in 4 and 5. A link id may be a table,
    // as 17006, or a single field, as 1402.
    const Case cases[] = {
        {"every link of E1", 45, It(2, D(kEquipment)) + It(3, D(1)), e1},
        {"whether E1 has a link", 46, It(4, D(kEquipment)) + It(5, D(1)), {{kInOut, 1}}},
        {"E1's first link", 48, It(2, D(kEquipment)) + It(3, D(1)), {{kInOut, 1}}},
        // A link id that names a table: the links from that table's rows.
        {"E1's links from the events table", 45, It(2, D(kEquipment)) + It(3, D(1)) + It(4, D(kInOut)), e1Events},
        {"E1's first link from the repair set-ups", 48, It(2, D(kEquipment)) + It(3, D(1)) + It(4, D(kRepairSetups)),
         {{kRepairSetups, 1}}},
        {"E5's events are not linked so", 48, It(2, D(kEquipment)) + It(3, D(5)) + It(4, D(kInOut)), {}},
        {"nor E3's: it takes its owners' events", 48, It(2, D(kEquipment)) + It(3, D(3)) + It(4, D(kInOut)), {}},
        {"A1's links from the movements table", 45, It(2, D(kOwners)) + It(3, D(kA1)) + It(4, D(kMovements)),
         {{kMovements, 1}}},
        {"A1's events are its elements, no links", 45, It(2, D(kOwners)) + It(3, D(kA1)) + It(4, D(kInOut)), {}},
        {"every link of A1", 45, It(2, D(kOwners)) + It(3, D(kA1)), {{kMovements, 1}}},
        {"A1's links by the movements' owner field", 45, It(2, D(kOwners)) + It(3, D(kA1)) + It(4, D(1402)),
         {{kMovements, 1}}},
        {"A1 by another field", 45, It(2, D(kOwners)) + It(3, D(kA1)) + It(4, D(1401)), {}},
        {"A1's first link", 48, It(2, D(kOwners)) + It(3, D(kA1)), {{kMovements, 1}}},
        {"the warehouse's first link", 48, It(2, D(kOwners)) + It(3, D(kW1)), {{kMovements, 2}}},
    };
    for (const Case& c : cases) {
        // The header node is 0, since the table comes in the body.
        const Outcome o = user_->Call(c.code, 0, c.body);
        ASSERT_NE(o.kind, Kind::Refused) << c.name << ": " << o.error;
        EXPECT_EQ(Pairs(o.data), c.pairs) << c.name;
    }
}

// A search content over a table: kva's terms {field, operator, parameter}.
std::string Search(double table, int32_t field) {
    // The term compares field by operator 1 with parameter 1; the caller's values have to carry
    // the same parameter number in their item 1.
    return Encode({{1, ""}, {151, D(table)}, {90, Words({field, 1, 1})}});
}

TEST_F(KvaBuildup, SearchesOfMovementsWarehousesAndRepairPriorities) {
    // Item 14 has two meanings: without 31 it is the search's content, with the values in 15, and
    // with 31 naming a stored search it holds the values themselves. A value is an integer in item
    // 3 or a double in item 4.
    const RowsCase cases[] = {
        // The table reader's form: the search's content and its values.
        {"E3's movements by mounting", kMovements,
         It(14, Search(kMovements, 1401)) + It(15, It(1, I(1)) + It(4, D(3))) + Sort(1403) + It(10, ""), {1, 2, 3}},
        {"E1 moves nowhere", kMovements, It(14, Search(kMovements, 1401)) + It(15, It(1, I(1)) + It(4, D(1))), {}},
        // A data source names the search node and sends the values.
        {"the warehouses", kOwners, It(31, D(kWarehouses)) + It(14, It(1, I(1)) + It(3, I(1))), {kW1}},
        {"the repair priorities of E1", kPriorities, It(31, D(kPrioritySearch)) + It(14, It(1, I(1)) + It(4, D(1))),
         {1, 2}},
        {"the repair priorities of E5", kPriorities, It(31, D(kPrioritySearch)) + It(14, It(1, I(1)) + It(4, D(5))),
         {4}},
    };
    ExpectRows(*user_, cases);
}

TEST_F(KvaBuildup, TheWriteOffDateComesWithTheRecord) {
    const double writtenOff = 40451;  // 30.09.2010
    // Makes sure of the demo's data first, so that a failure further down points to the reply and
    // not to a changed date.
    ASSERT_EQ(Select("SELECT f405 FROM {T} WHERE ID = 2", kEquipment), std::vector<double>{writtenOff});
    // Item 6 gives the number of rows and 7 their ids packed together. They are asked for as 2, 1
    // and come back as 1, 2.
    const std::string body = It(5, D(kEquipment)) + It(8, I(1)) + It(6, I(2)) + It(7, D(2) + D(1));
    const Outcome o = user_->Call(30, kDatabase, body);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    std::vector<std::string> records;
    std::vector<double> ids;
    for (const auto& [tag, d] : ItemsOf(o.data)) {
        if (tag == 1) ids.push_back(As<double>(d));
        if (tag == 2) records.push_back(d);
    }
    ASSERT_EQ(ids, (std::vector<double>{1, 2}));
    // Looks for the eight bytes of the date as a double anywhere in the record, which avoids
    // relying on the record's layout. Index 0 is row 1, which has no such date, and index 1 is row
    // 2.
    EXPECT_EQ(records[0].find(D(writtenOff)), std::string::npos);
    EXPECT_NE(records[1].find(D(writtenOff)), std::string::npos);
}

TEST_F(KvaBuildup, RightsOnTheNodesTablesAndFolder) {
    // Read before the cases run: the store further down sends these same bytes back, which leaves
    // the node as ThePlainNodeHoldsTheSettingsItemByItem expects it.
    const Outcome plain = admin_->Call(10, kPlain);
    ASSERT_EQ(plain.kind, Kind::Data);
    const std::string refused = "Недостаточно прав для операции над узлом ";
    struct Case {
        const char* name;
        // Borrowed from the fixture's clients, which outlive the cases.
        TreeClient* client;
        uint32_t code;
        double node;
        std::string body;
        std::string error;  // empty: answered
    };
    const std::string events = It(5, D(kInOut)) + Linked(1, kEquipment, 1);
    const std::string records = It(5, D(kOwners)) + It(8, I(1)) + It(6, I(1)) + It(7, D(kA1));
    // The parent is in item 3 of the body and the header node is 0, so the refusal for "user" has
    // to name 17000, taken from the body.
    const std::string newTable = It(2, I(12)) + It(3, D(kFolder)) + It(4, Ansi("Новая"));
    // The stores by "user" and by admin send the same bodies, so the difference in outcome comes
    // from the rights alone. Reading a node and its rows is open to both.
    const Case cases[] = {
        {"user reads a build-up node", user_.get(), 10, kPlain, "", ""},
        {"user reads the other build-up node", user_.get(), 10, kWithMovements, "", ""},
        {"user reads a table's content", user_.get(), 10, kEquipment, "", ""},
        {"user reads the folder", user_.get(), 10, kFolder, "", ""},
        {"user reads a build-up node translated", user_.get(), 13, kPlain, "", ""},
        {"user reads a build-up node when changed", user_.get(), 88, kPlain, It(1, I(1)) + It(4, I(0)), ""},
        {"user may not store a build-up node", user_.get(), 11, kPlain, plain.data, refused + "17021"},
        {"user may not store a table's metadata", user_.get(), 11, kEquipment, It(150, ""), refused + "17004"},
        {"user reads events", user_.get(), 31, kInOut, events, ""},
        {"user reads records", user_.get(), 30, kDatabase, records, ""},
        {"a folder has no rows", user_.get(), 31, kFolder, It(5, D(kFolder)), "Узел 17000 не является таблицей"},
        {"user may not add under the folder", user_.get(), 2, 0, newTable, refused + "17000"},
        {"admin stores a build-up node", admin_.get(), 11, kPlain, plain.data, ""},
        {"admin reads events", admin_.get(), 31, kInOut, events, ""},
        {"admin adds under the folder", admin_.get(), 2, 0, newTable, ""},
    };
    for (const Case& c : cases) {
        const Outcome o = c.client->Call(c.code, c.node, c.body);
        if (c.error.empty())
            EXPECT_NE(o.kind, Kind::Refused) << c.name << ": " << o.error;
        else
            EXPECT_EQ(o.error, c.error) << c.name;
    }
    // What admin stored is what it read.
    EXPECT_EQ(user_->Call(10, kPlain).data, plain.data);
}

TEST_F(KvaBuildup, TheLoadFixtureMakesAnItemWithItsEvents) {
    const Outcome o = admin_->Call(60040, 0, It(1, I(1000)));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    // Item gives an optional; the dereference relies on the reply being of kind Data, as asserted
    // above, and on its holding item 1.
    const double item = As<double>(*Item(o.data, 1));
    EXPECT_EQ(item, 8);  // after E1 ... E7
    // The new item's events are its elements, loaded over link 1 like those of E1.
    const Outcome events = admin_->Call(31, kInOut, It(5, D(kInOut)) + It(3, I(1)) + It(9, D(kEquipment)) +
                                                        It(4, D(item)) + Sort(601) + Sort(602));
    ASSERT_NE(events.kind, Kind::Refused) << events.error;
    EXPECT_EQ(RecordIds(events.data).size(), 1000u);
    // Every event of the directory occurs.
    const std::vector<double> codes =
        Select("SELECT DISTINCT f603 FROM {T} WHERE ID > 38 ORDER BY f603", kInOut);
    // The condition on ID limits the check to the higher event ids, so low-numbered demo events
    // cannot supply a code. The eight codes are the states that PlainNodeContent lists.
    EXPECT_EQ(codes, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A count of 0 is refused as a malformed request, not answered with an item that has no
    // events.
    EXPECT_EQ(admin_->Call(60040, 0, It(1, I(0))).error, "Неверный формат параметров запроса");
}

}  // namespace
}  // namespace kva::test
