// Cursor queries against kva on loopback: links, relation keys, sorts through directories,
// searches, parameterized tables, calculated tables, queries, SQL texts and table-reader scripts of
// the demo's staff tables. Every reply's rows, in their order, are checked against a SELECT
// written here over the database file itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstring>

#include "KvaDatabaseSuite.h"
#include "kivnet/adt/core/CodePages.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Encoded items can be joined end to end, so the tests build every request by adding the strings
// of these helpers with +.
std::string Body(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}
std::string It(uint8_t tag, std::string_view data) { return Body({{tag, data}}); }
// The numbers are copied as they lie in memory, four bytes each with nothing between them, so
// Words({1, 0, 2}) is 12 bytes.
std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}
// One sort key: the field, 1 for ascending or 0 for descending, and how many path entries in item
// 19 follow it. Sort(3, false) holds 3, 0, 0. The entries must come right after their key, before
// the next one.
std::string Sort(int32_t field, bool ascending, int32_t paths = 0) { return It(12, Words({field, ascending, paths})); }
// A step through a directory: the directory's table as an 8-byte number, then the field that
// refers to it. Path(departments, 4) on the journal stands for the join d.ID = j.f4, and the sort
// key's own field is then one of the directory.
std::string Path(double table, int32_t field) { return D(table) + Words({field}); }
std::string Text(const char* utf8) { return kivnet::CompactTextFromUtf8(utf8); }

// Request-form parameters.
std::string Param(int32_t id) { return It(1, U(id)); }
// A period's tags: its first day and, for a day, the next midnight, else its last day.
std::string Period(double start, double end) { return It(8, D(start)) + It(9, D(end)); }

// A search content: the table and kva's terms {field, operator, parameter}.
std::string Search(double table, std::initializer_list<std::array<int32_t, 3>> terms) {
    // All terms go into a single item 90 as 12 bytes each, not one item per term. The third number
    // of a term ties it to the parameter of that id in the values sent beside the content.
    std::string t;
    for (const auto& term : terms) t += Words({term[0], term[1], term[2]});
    return Body({{1, ""}, {151, D(table)}, {90, t}});
}
// The values go over the wire, so the order of the names matters: kEq is 1, kGe 6, kLike 7 and
// kBetween 9.
enum Op { kEq = 1, kNe, kLt, kLe, kGt, kGe, kLike, kIn, kBetween };

// A data filter's stored form: the marker 5, per condition its block (2 id, 3 operation) and its
// elements as kind (1) and stream (202), a 4 between blocks.
std::string Element(int32_t kind, const std::string& stream) { return It(1, U(kind)) + It(202, stream); }
// A field is named by its path: {4} is field 4 of the loaded table, while {4, 1} goes through
// field 4 into the directory it refers to and takes field 1 there. Item 14 holds the whole path as
// consecutive numbers.
std::string FilterField(std::initializer_list<int32_t> path) { return Element(1, It(12, U(1)) + It(14, Words(path))); }
std::string FilterOp(int32_t op) { return Element(6, It(4, U(op))); }
// Item 21 tells which item carries the value: 2 goes with a number in 17, 3 with a text in 7, and
// the date case below uses 4 with item 18.
std::string FilterNumber(double v) { return Element(2, It(21, U(2)) + It(17, D(v))); }
std::string FilterText(const char* utf8) { return Element(2, It(21, U(3)) + It(7, Text(utf8))); }
// The operation is given twice, in the block's head and again as an element between the field and
// the value. Both come from op here, so they cannot disagree.
std::string Condition(std::string field, int32_t op, std::string value) {
    return It(2, U(1)) + It(3, U(op)) + field + FilterOp(op) + value;
}
// These numbers are a set of their own, apart from the search operators above: equality is 9 here
// but 1 there, so the two must not be mixed. kFilterLike finds a part of the text with no % sign,
// as the instr in its SELECT shows.
constexpr int32_t kFilterLess = 5, kFilterMore = 7, kFilterEqual = 9, kFilterAnd = 10, kFilterNo = 12, kFilterLike = 14;
// The empty item 5 has to come first in the stream; a filter without it is refused, as one of the
// fault cases checks.
std::string Filter(std::string conditions) { return It(46, It(5, "") + conditions); }

// The dates of the staff's hire edges.
constexpr double kJan1 = 45292, kJan31 = 45322, kFeb1 = 45323, kFeb29 = 45351, kMar31 = 45382, kApr1 = 45383,
                 kJun30 = 45473, kDec31 = 45657;

// Holds the ids of the demo's three tables and the Select helper that reads the same database file
// past kva. A test sends a body through a client and compares the record ids with what its own
// SELECT gives, so the expected rows never pass through the code under test.
class KvaCursorQuery : public KvaDatabaseSuite {
protected:
    // The base set-up must run first, because the ids are asked of kva_. A missing staff table
    // fails here and gtest then skips the test's body.
    void SetUp() override {
        KvaDatabaseSuite::SetUp();
        staff_ = kva_->DemoValue("cursor-staff");
        departments_ = kva_->DemoValue("cursor-departments");
        journal_ = kva_->DemoValue("cursor-journal");
        ASSERT_GT(staff_, 0);
    }
    // The ids a SELECT of the test gives; {S}, {D}, {J} stand for the rows tables.
    std::vector<double> Select(std::string sql) const {
        // The rows tables are named by node ids known only at run time, hence the placeholders.
        // With id 500, {S} becomes "rows_500" in quotes.
        for (const auto& [name, id] : {std::pair{"{S}", staff_}, {"{D}", departments_}, {"{J}", journal_}}) {
            // Replaces every occurrence, as a SELECT may use a table twice. The 3 is the
            // placeholder's length, and the loop ends because the new name holds no placeholder.
            for (size_t at; (at = sql.find(name)) != std::string::npos;)
                sql.replace(at, 3, "\"rows_" + std::to_string(static_cast<int64_t>(id)) + "\"");
        }
        sqlite3_stmt* s = nullptr;
        // EXPECT and not ASSERT, since this method returns a value. When the statement does not
        // compile, s stays null: the loop is skipped, sqlite3_finalize does nothing with null, and
        // the result is empty.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        // Only the first column is read, as a double. It is mostly an ID, but the calculated
        // table's case reads f2 and the script test a count.
        std::vector<double> ids;
        while (s && sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_double(s, 0));
        sqlite3_finalize(s);
        return ids;
    }
    double staff_ = 0, departments_ = 0, journal_ = 0;
};

TEST_F(KvaCursorQuery, EachBodyGivesTheRowsOfItsSelect) {
    // header is the node in the request's header, body its items, and select the statement whose
    // rows must come back in the same order. unsorted marks a case in which kva has to report a
    // sort field it left out.
    struct Case {
        const char* what;
        uint32_t code;
        double header;
        std::string body;
        std::string select;
        bool unsorted = false;
    };
    const double S = staff_, Dp = departments_, J = journal_;
    const double calculated = kva_->DemoValue("cursor-calculated"), query = kva_->DemoValue("cursor-query");
    const std::string staffSearch = It(5, D(S));
    // A search of one term on parameter 1. The values may hold several items: two numbers under
    // kEq select rows equal to either, and an item 7 drops the term, so all rows come.
    auto search = [&](int32_t field, Op op, const std::string& values) {
        return staffSearch + It(14, Search(S, {{field, op, 1}})) + It(15, Param(1) + values);
    };
    // In the link cases item 3 picks the relation, 9 the master's table and 4 the master's row:
    // relation 1 with row 3 of the departments gives the staff with f2 = 3. With item 22 the key
    // counts instead: its 10 names the field and the item after it the value, so row 2 of the
    // master with field 5 and value 3 gives f5 = 3. A list after item 18 may hold a null, which
    // adds the rows where the field is NULL.
    const Case cases[] = {
        {"plain", 31, S, It(5, D(S)) + It(3, U(0)), "SELECT ID FROM {S} ORDER BY ID"},
        {"link 1: the rows referring to the master", 31, S, It(3, U(1)) + It(9, D(Dp)) + It(4, D(3)),
         "SELECT ID FROM {S} WHERE f2 = 3 ORDER BY ID"},
        {"link 2: the row links", 31, S, It(3, U(2)) + It(9, D(Dp)) + It(4, D(1)),
         "SELECT ID FROM {S} WHERE ID IN (5, 7, 9) ORDER BY ID"},
        {"link 3: the children", 31, Dp, It(3, U(3)) + It(9, D(Dp)) + It(4, D(1)),
         "SELECT ID FROM {D} WHERE f2 = 1 ORDER BY ID"},
        {"link 4: the children", 31, Dp, It(3, U(4)) + It(9, D(Dp)) + It(4, D(2)),
         "SELECT ID FROM {D} WHERE f2 = 2 ORDER BY ID"},
        {"relation 5, a row id", 31, S, It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(2)) + It(11, D(2))),
         "SELECT ID FROM {S} WHERE f2 = 2 ORDER BY ID"},
        {"relation key, int32", 31, S, It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(5)) + It(13, U(3))),
         "SELECT ID FROM {S} WHERE f5 = 3 ORDER BY ID"},
        {"relation key, double", 31, S,
         It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(4)) + It(14, D(1074))),
         "SELECT ID FROM {S} WHERE f4 = 1074 ORDER BY ID"},
        {"relation key, text", 31, S,
         It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(1)) + It(15, Text("Иванов 3"))),
         "SELECT ID FROM {S} WHERE f1 = 'Иванов 3' ORDER BY ID"},
        {"relation key, date-time", 31, S,
         It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(3)) + It(16, D(kJan1 + 0.5))),
         "SELECT ID FROM {S} WHERE f3 = 45292.5 ORDER BY ID"},
        {"relation key, null", 31, S, It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) + It(22, It(10, U(2)) + It(12, "")),
         "SELECT ID FROM {S} WHERE f2 IS NULL ORDER BY ID"},
        {"relation key, a prefetch list", 31, S,
         It(3, U(5)) + It(9, D(Dp)) + It(4, D(2)) +
             It(22, It(10, U(2)) + It(18, U(6)) + It(14, D(1)) + It(14, D(3)) + It(12, "")),
         "SELECT ID FROM {S} WHERE f2 IN (1, 3) OR f2 IS NULL ORDER BY ID"},
        {"link 1 where the table does not refer to the master: the element links both ways", 31, J,
         It(3, U(1)) + It(9, D(S)) + It(4, D(1)), "SELECT ID FROM {J} WHERE ID IN (1, 2, 3, 4) ORDER BY ID"},
        {"link 1 elements of a row without any", 31, J, It(3, U(1)) + It(9, D(S)) + It(4, D(2)),
         "SELECT ID FROM {J} WHERE 0"},
        {"a link field where the master has no such relation", 31, S,
         It(3, U(5)) + It(9, D(S)) + It(4, D(3)) + It(22, It(10, U(5)) + It(13, U(3))),
         "SELECT ID FROM {S} WHERE f5 = 3 ORDER BY ID"},
        {"ascending", 31, S, Sort(4, true), "SELECT ID FROM {S} ORDER BY f4 ASC NULLS LAST, ID"},
        {"descending, two fields", 31, S, Sort(3, false) + Sort(1, true),
         "SELECT ID FROM {S} ORDER BY f3 DESC NULLS FIRST, f1, ID"},
        {"through a directory", 31, J, Sort(1, true, 1) + It(19, Path(Dp, 4)) + Sort(1, false),
         "SELECT j.ID FROM {J} j LEFT JOIN {D} d ON d.ID = j.f4 ORDER BY d.f1 ASC NULLS LAST, j.f1 DESC, j.ID"},
        {"an unsortable field", 31, S, Sort(6, true) + Sort(5, true), "SELECT ID FROM {S} ORDER BY f5, ID", true},
        {"fetch limit 5", 31, S, Sort(4, false) + It(23, U(5)),
         "SELECT ID FROM {S} ORDER BY f4 DESC NULLS FIRST, ID LIMIT 5"},
        {"fetch limit 0", 31, S, It(23, U(0)), "SELECT ID FROM {S} WHERE 0"},
        {"content stamp", 31, S, It(33, D(2)), "SELECT ID FROM {S} WHERE f7 = 2 ORDER BY ID"},
        {"filter: a number and a text", 31, S,
         Filter(Condition(FilterField({4}), kFilterMore, FilterNumber(1100)) + It(4, "") + FilterOp(kFilterAnd) +
                Condition(FilterField({1}), kFilterLike, FilterText("ов"))),
         "SELECT ID FROM {S} WHERE f4 > 1100 AND instr(f1, 'ов') > 0 ORDER BY ID"},
        {"filter through a directory, sorted and limited", 31, J,
         Filter(Condition(FilterField({4, 1}), kFilterEqual, FilterText("Касса"))) + Sort(1, false) + It(23, U(2)),
         "SELECT j.ID FROM {J} j LEFT JOIN {D} d ON d.ID = j.f4 WHERE d.f1 = 'Касса' ORDER BY j.f1 DESC, j.ID "
         "LIMIT 2"},
        {"filter beside a search", 31, S,
         search(5, kEq, It(3, U(3))) +
             Filter(Condition(FilterField({3}), kFilterLess, Element(2, It(21, U(4)) + It(18, D(kMar31))))),
         "SELECT ID FROM {S} WHERE f5 = 3 AND f3 < 45382 ORDER BY ID"},
        {"an empty filter", 31, S, It(46, ""), "SELECT ID FROM {S} ORDER BY ID"},
        {"search =", 31, S, search(5, kEq, It(3, U(3))), "SELECT ID FROM {S} WHERE f5 = 3 ORDER BY ID"},
        {"search <>", 31, S, search(5, kNe, It(3, U(3))), "SELECT ID FROM {S} WHERE f5 <> 3 ORDER BY ID"},
        {"search <", 31, S, search(4, kLt, It(4, D(1100))), "SELECT ID FROM {S} WHERE f4 < 1100 ORDER BY ID"},
        {"search <=", 31, S, search(4, kLe, It(4, D(1074))), "SELECT ID FROM {S} WHERE f4 <= 1074 ORDER BY ID"},
        {"search >", 31, S, search(4, kGt, It(4, D(1400))), "SELECT ID FROM {S} WHERE f4 > 1400 ORDER BY ID"},
        {"search >=", 31, S, search(4, kGe, It(4, D(1400))), "SELECT ID FROM {S} WHERE f4 >= 1400 ORDER BY ID"},
        {"search LIKE", 31, S, search(1, kLike, It(6, Text("Иванов%"))),
         "SELECT ID FROM {S} WHERE f1 LIKE 'Иванов%' ORDER BY ID"},
        {"search IN", 31, S, search(5, kIn, It(3, U(1)) + It(3, U(2))),
         "SELECT ID FROM {S} WHERE f5 IN (1, 2) ORDER BY ID"},
        {"search BETWEEN", 31, S, search(4, kBetween, It(4, D(1100)) + It(4, D(1200))),
         "SELECT ID FROM {S} WHERE f4 BETWEEN 1100 AND 1200 ORDER BY ID"},
        {"search, several values", 31, S, search(5, kEq, It(3, U(4)) + It(3, U(5))),
         "SELECT ID FROM {S} WHERE f5 IN (4, 5) ORDER BY ID"},
        {"search, an ignored parameter", 31, S, search(5, kEq, It(7, "")), "SELECT ID FROM {S} ORDER BY ID"},
        {"period: a day", 31, S, search(3, kEq, Period(kJan31, kFeb1)),
         "SELECT ID FROM {S} WHERE f3 >= 45322 AND f3 < 45323 ORDER BY ID"},
        {"period: a month, its last day counts whole", 31, S, search(3, kEq, Period(kJan1, kJan31)),
         "SELECT ID FROM {S} WHERE f3 >= 45292 AND f3 < 45323 ORDER BY ID"},
        {"period: February of a leap year", 31, S, search(3, kEq, Period(kFeb1, kFeb29)),
         "SELECT ID FROM {S} WHERE f3 >= 45323 AND f3 < 45352 ORDER BY ID"},
        {"period: a quarter", 31, S, search(3, kEq, Period(kJan1, kMar31)),
         "SELECT ID FROM {S} WHERE f3 >= 45292 AND f3 < 45383 ORDER BY ID"},
        {"period: a year", 31, S, search(3, kEq, Period(kJan1, kDec31)),
         "SELECT ID FROM {S} WHERE f3 >= 45292 AND f3 < 45658 ORDER BY ID"},
        {"the search node, values in 14", 31, S,
         It(31, D(kva_->DemoValue("cursor-search"))) +
             It(14, Param(1) + It(6, Text("Петров%")) + Param(2) + Period(kFeb1, kFeb29)),
         "SELECT ID FROM {S} WHERE f1 LIKE 'Петров%' AND f3 >= 45323 AND f3 < 45352 ORDER BY ID"},
        {"a parameterized table", 506, S,
         It(5, D(S)) + It(45, "") +
             It(36, Param(5) + It(3, U(2)) + Param(3) + Period(kApr1, kJun30) + Param(1) + It(7, "")),
         "SELECT ID FROM {S} WHERE f5 = 2 AND f3 >= 45383 AND f3 < 45474 ORDER BY ID"},
        {"a calculated table", 504, calculated,
         It(5, D(kva_->DemoValue("cursor-totals"))) + It(36, Param(1) + It(4, D(1200))) + Sort(2, false),
         "SELECT f2 FROM {S} WHERE f2 IS NOT NULL AND f4 >= 1200 GROUP BY f2 ORDER BY SUM(f4) DESC, f2"},
        {"a query", 506, query, It(5, D(S)) + It(36, Param(1) + It(3, U(4))) + Sort(1, true),
         "SELECT ID FROM {S} WHERE f5 = 4 ORDER BY f1, ID"},
    };
    // Each case runs alone against the same kva, and the trace names it in a failure. A failed
    // ASSERT ends the whole test, so later cases are then not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(c.code, c.header, c.body);
        // Only a refusal stops the case here. Cases that select no rows are allowed, and the
        // comparison of ids below decides about them.
        ASSERT_NE(o.kind, Kind::Refused) << o.error;
        const std::vector<double> expected = Select(c.select);
        // The vectors are compared in order, so this checks the sort as well as the selection.
        // That is why each SELECT that can return several rows ends its ORDER BY in a unique
        // column.
        EXPECT_EQ(RecordIds(o.data), expected);
        // Item 44 must be there for the sort by field 6, which is skipped while the key on field 5
        // still applies, and absent in all other cases.
        EXPECT_EQ(Item(o.data, 44).has_value(), c.unsorted);
        // Leaves out the cases that may select nothing or whose rows are not in doubt. The periods
        // are matched by the first 6 characters of their names, so a new period case must keep
        // that beginning to be left out too.
        if (std::strcmp(c.what, "fetch limit 0") != 0 && std::strncmp(c.what, "period", 6) != 0 &&
            std::strcmp(c.what, "plain") != 0 && std::strstr(c.what, "without any") == nullptr) {
            EXPECT_FALSE(expected.empty()) << "a case that selects nothing proves little";
        }
    }
    // The edges: the noon of the month's last day is in January, the first of February is not.
    EXPECT_FALSE(Select("SELECT ID FROM {S} WHERE f3 = 45322.5").empty());
    // A row at exactly 45323 is needed to catch an upper bound taken as inclusive: January, sent
    // as 45292 to 45322, has to stop before it and still keep 45322.5.
    EXPECT_FALSE(Select("SELECT ID FROM {S} WHERE f3 = 45323").empty());
    // Noon of 29 February lies after the sent end, 45351, but before 45352. Without such a row a
    // bound that cuts off the last day would pass unnoticed.
    EXPECT_FALSE(Select("SELECT ID FROM {S} WHERE f3 = 45351.5").empty());
}

TEST_F(KvaCursorQuery, RecordsComeInGroupsAfterTheLayout) {
    // The empty item 10 asks for the records themselves and not just their ids; the sort through
    // the departments makes kva join while it streams.
    const Outcome o = user_->Call(31, journal_, It(10, "") + Sort(1, true, 1) + It(19, Path(departments_, 4)));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const auto items = ItemsOf(o.data);
    // A record takes three items and each part opens with a layout. With 4 parts that is 1 + 30000
    // + 3 = 30004 items.
    ASSERT_EQ(items.size(), 1 + 3 * 10000u + (o.parts - 1)) << "a layout before the first record of each part";
    EXPECT_EQ(items[0].first, 27);
    EXPECT_GT(o.parts, 1);
    // Walks the items one step over a layout and three over a record. A layout inside a record, or
    // a record's items in another order, fails on a tag.
    size_t layouts = 0;
    for (size_t i = 0; i < items.size();) {
        if (items[i].first == 27) {
            ++layouts;
            ++i;
            continue;
        }
        ASSERT_EQ(items[i].first, 21);
        ASSERT_EQ(items[i + 1].first, 1);
        ASSERT_EQ(items[i + 2].first, 2);
        i += 3;
    }
    // Together with the total above, this shows that the extra items are layouts and nothing else.
    EXPECT_EQ(layouts, static_cast<size_t>(o.parts));
}

TEST_F(KvaCursorQuery, SqlTextsHoldPlaceholdersOnly) {
    const double S = staff_;
    // Request 562 returns the text of a load instead of its rows; item 53 names the load's code,
    // here 31, and the items before it are those the load would get.
    const Outcome rows = user_->Call(562, S,
                                     It(14, Search(S, {{1, kLike, 1}})) + It(15, Param(1) + It(6, Text("Иванов%"))) +
                                         It(52, U(1)) + It(54, D(400)) + It(55, U(0)) + It(53, U(31)));
    ASSERT_EQ(rows.kind, Kind::Data) << rows.error;
    // A missing item 25 becomes an empty text, which fails at the search for LIKE below and not at
    // an empty optional.
    const std::string text = kivnet::Utf8FromCompactText(Item(rows.data, 25).value_or(""));
    EXPECT_NE(text.find("LIKE ?"), std::string::npos) << text;
    // The value was sent as a parameter, so its text has to stay out of the statement; only the
    // question mark stands for it.
    EXPECT_EQ(text.find("Иванов"), std::string::npos) << "no value spliced in: " << text;

    const Outcome query =
        user_->Call(562, kva_->DemoValue("cursor-query"), It(36, Param(1) + It(3, U(4))) + It(53, U(506)));
    ASSERT_EQ(query.kind, Kind::Data) << query.error;
    // A stored query keeps its named parameters: the :p1 of its template stays in the text, where
    // a table's search has a question mark.
    EXPECT_NE(kivnet::Utf8FromCompactText(Item(query.data, 25).value_or("")).find(":p1"), std::string::npos);

    const Outcome calculated = user_->Call(562, kva_->DemoValue("cursor-calculated"), It(53, U(504)));
    // A calculated table has no single statement to show, so 562 refuses it although load 504 of
    // the same node works.
    EXPECT_EQ(calculated.error, "Расчетная таблиц не имеет sql представления");
}

// The console's texts: 36 answers for a 31 body and 505 for a 506 body with the very statement 562
// builds for that load, as one plain 1251 item; neither runs the load nor puts a value in.
TEST_F(KvaCursorQuery, LoadTextsAreTheLoadsStatement) {
    const double S = staff_, query = kva_->DemoValue("cursor-query");
    const std::string search = It(14, Search(S, {{1, kLike, 1}})) + It(15, Param(1) + It(6, Text("Иванов%")));
    // code is the request for the plain text and loadCode the load it describes, which 562 is
    // given in item 53. loadHeader differs from header only where the table is named by the body's
    // item 5 alone and the header is 0.
    const struct {
        const char* what;
        uint32_t code, loadCode;
        double header;
        std::string body;
        uint8_t tag;
        const char* placeholder;
        double loadHeader;  // of the load itself
    } cases[] = {
        {"a table's search", 36, 31, S, search, 25, "LIKE ?", S},
        {"a sorted table", 36, 31, S, Sort(4, false), 25, "ORDER BY", S},
        {"a table's search named by the body alone", 36, 31, 0, It(5, D(S)) + search, 25, "LIKE ?", S},
        {"a query", 505, 506, query, It(36, Param(1) + It(3, U(4))), 1, ":p1", query},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(c.code, c.header, c.body);
        ASSERT_EQ(o.kind, Kind::Data) << o.error;
        const auto items = ItemsOf(o.data);
        ASSERT_EQ(items.size(), 1u) << "one text, no second item";
        EXPECT_EQ(items[0].first, c.tag);
        // The same body with the load's code added must give the same statement, so the two
        // requests check each other without the SQL being written out here.
        const Outcome compact = user_->Call(562, c.loadHeader, c.body + It(53, U(c.loadCode)));
        ASSERT_EQ(compact.kind, Kind::Data) << compact.error;
        const std::string sql = kivnet::Utf8FromCompactText(Item(compact.data, 25).value_or(""));
        ASSERT_FALSE(sql.empty());
        // Windows-1251 takes one byte for a character and UTF-8 at least one, so sql.size() bytes
        // are enough. The conversion returns the length used and the string is cut to it; two
        // Cyrillic letters take 4 bytes before and 2 after.
        std::string cp1251(sql.size(), '\0');
        cp1251.resize(adt::Utf8ToCp1251(sql.data(), static_cast<uint32_t>(sql.size()), cp1251.data(),
                                        static_cast<uint32_t>(cp1251.size())));
        EXPECT_EQ(items[0].second, cp1251);
        EXPECT_NE(items[0].second.find(c.placeholder), std::string::npos) << items[0].second;
        // The searched name is in UTF-8 here while the item is in 1251; the equality with the
        // converted text above is what ties the item to 562's statement.
        EXPECT_EQ(items[0].second.find("Иванов"), std::string::npos);
    }

    // The load's rights and checks hold: a table the user may not read, a 31 body under 505's
    // parameters, a 506 body of a calculated table.
    const double payroll = kva_->DemoValue("cursor-payroll");
    // These requests only build a text, yet they must refuse what the load would refuse. Naming
    // the table by the body alone must not get round the read right, and 1e300 has to be turned
    // down before it is made a whole number.
    const struct {
        const char* what;
        uint32_t code;
        double header;
        std::string body, error;
    } refusals[] = {
        {"the forbidden table", 36, payroll, "",
         "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(payroll))},
        {"the forbidden table named by the body alone", 36, 0, It(5, D(payroll)),
         "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(payroll))},
        {"a query's parameters in a table load", 36, S, It(36, Param(1)), "Неверный формат параметров запроса"},
        {"a table id past the whole numbers", 505, 1e300, "", "Узел не найден"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(c.code, c.header, c.body);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    // The control for the two refusals above: the same table answers for the administrator, so
    // they come from the user's rights and not from the table.
    EXPECT_EQ(admin_->Call(36, payroll, "").kind, Kind::Data) << "the administrator reads it";
}

TEST_F(KvaCursorQuery, AScriptAnswersColumnsAndRecords) {
    // The script gets its parameter directly in the body, with no item 15 or 36 around it. The
    // value 8 is the lowest department id, as in the SELECT below.
    const Outcome o = user_->Call(99, kva_->DemoValue("cursor-script"), Param(1) + It(3, U(8)));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const auto columns = ItemsOf(Item(o.data, 6).value_or(""));
    // Two items for each of three columns, the caption and then the type, so the types are at 1, 3
    // and 5.
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(kivnet::Utf8FromCompactText(columns[0].second), "Подразделение");
    EXPECT_EQ(As<int32_t>(columns[1].second), 3) << "a text column";
    EXPECT_EQ(As<int32_t>(columns[3].second), 1) << "the count, an integer";
    const auto records = ItemsOf(Item(o.data, 7).value_or(""));
    // The LEFT JOIN keeps departments without staff, and COUNT(s.ID) gives 0 for them because it
    // passes over NULL. The script must return those rows too.
    const std::vector<double> expected = Select(
        "SELECT COUNT(s.ID) FROM {D} d LEFT JOIN {S} s ON s.f2 = d.ID WHERE d.ID >= 8 GROUP BY d.ID ORDER BY d.ID");
    // A record is an opening item 1 followed by its three values, so record i starts at i * 4 and
    // its count is at i * 4 + 2.
    ASSERT_EQ(records.size(), expected.size() * 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i * 4].first, 1);
        EXPECT_EQ(records[i * 4 + 1].first, 14);
        // The tag is checked with ASSERT because the next line reads the bytes as an int32, which
        // is right only for item 11.
        ASSERT_EQ(records[i * 4 + 2].first, 11);
        EXPECT_EQ(As<int32_t>(records[i * 4 + 2].second), static_cast<int32_t>(expected[i]));
    }
    // Records are ordered by department id, so the first one belongs to the lowest id from 8 up.
    EXPECT_EQ(kivnet::Utf8FromCompactText(records[1].second), "Цех 1");
}

TEST_F(KvaCursorQuery, FaultsAreRefusedAndKvaGoesOn) {
    const double S = staff_;
    const double payroll = kva_->DemoValue("cursor-payroll");
    // client says who asks and error is the complete text of the refusal. The texts carry the ids
    // and field numbers, so a case also shows that kva names the right one.
    struct Case {
        const char* what;
        TreeClient* client;
        uint32_t code;
        double header;
        std::string body;
        std::string error;
    };
    const std::string bad = "Неверный формат параметров запроса";
    // One term on the date field 3, used to send a period's first day without its last.
    auto search = [&](const std::string& values) {
        return It(14, Search(S, {{3, kEq, 1}})) + It(15, Param(1) + values);
    };
    const Case cases[] = {
        {"another table in 5", user_.get(), 31, S, It(5, D(departments_)), bad},
        {"an unknown sort field", user_.get(), 31, S, Sort(99, true),
         "Поле 99 не найдено в таблице " + std::to_string(static_cast<int64_t>(S))},
        {"an unknown key field", user_.get(), 31, S,
         It(3, U(5)) + It(9, D(departments_)) + It(4, D(1)) + It(22, It(10, U(77)) + It(13, U(1))),
         "Поле 77 не найдено в таблице " + std::to_string(static_cast<int64_t>(S))},
        {"a link kind of 2 bytes", user_.get(), 31, S, It(3, "\x01\x00"), bad},
        {"a period without its end", user_.get(), 31, S, search(It(8, D(kJan1))), bad},
        {"a path count above its entries", user_.get(), 31, journal_, Sort(1, true, 2) + It(19, Path(departments_, 4)),
         bad},
        {"a path through no directory", user_.get(), 31, journal_, Sort(1, true, 1) + It(19, Path(S, 4)),
         "Путь сортировки через таблицу " + std::to_string(static_cast<int64_t>(S)) + " не ведёт к справочнику"},
        {"a path through no whole id", user_.get(), 31, journal_, Sort(1, true, 1) + It(19, Path(std::nan(""), 4)),
         "Путь сортировки через таблицу nan не ведёт к справочнику"},
        {"a field sorted twice", user_.get(), 31, S, Sort(1, true) + Sort(1, false), bad},
        {"a prefetch list of 100,000 values", user_.get(), 31, S,
         It(3, U(5)) + It(9, D(departments_)) + It(4, D(1)) +
             It(
                 22, It(10, U(2)) + It(18, U(6)) +
                         [] {
                             // Builds the 100,000 values in place. Item 18 before them announces a
                             // list, which is accepted when short, as the prefetch case of the
                             // other test shows.
                             std::string many;
                             for (int i = 0; i < 100000; ++i) many += It(14, D(i));
                             return many;
                         }()),
         bad},
        {"a truncated filter", user_.get(), 31, S, It(46, It(5, "") + It(1, U(1)).substr(0, 3)),
         "Фильтр данных не разбирается: поток оборван или повреждён"},
        {"a filter without its marker", user_.get(), 31, S, It(46, FilterField({1})),
         "Фильтр данных не разбирается: нет признака фильтра"},
        {"a filter element of kind 5", user_.get(), 31, S, Filter(Element(5, "")),
         "Фильтр данных не разбирается: Неизвестный тип элемента выражения [5]"},
        {"a filter operation 40", user_.get(), 31, S, Filter(Condition(FilterField({4}), 40, FilterNumber(1))),
         "Фильтр данных не разбирается: операция 40 не допускается в фильтре"},
        {"a filter 200 negations deep", user_.get(), 31, S, Filter([] {
             // 200 negations in front of one condition go well past the nesting limit of 64 that
             // the refusal names, so the filter must be turned down by its depth before the
             // condition matters.
             std::string nots;
             for (int i = 0; i < 200; ++i) nots += FilterOp(kFilterNo);
             return nots;
         }() + Condition(FilterField({4}), kFilterMore, FilterNumber(1))),
         "Фильтр данных не разбирается: вложенность больше 64"},
        {"a filter of 20,000 values", user_.get(), 31, S,
         Filter(It(2, U(1)) + It(3, U(kFilterEqual)) + FilterField({4}) + FilterOp(kFilterEqual) +
                Element(
                    2, It(21, U(2)) +
                           [] {
                               // Twice the 10,000 values the refusal names. The block is well
                               // formed otherwise, so only the count can be the reason.
                               std::string many;
                               for (int i = 0; i < 20000; ++i) many += It(17, D(i));
                               return many;
                           }())),
         "Фильтр данных не разбирается: больше 10000 значений"},
        {"a filter block without its items", user_.get(), 31, S,
         Filter(It(2, U(1)) + It(3, U(kFilterEqual)) + FilterField({4}) + FilterOp(kFilterEqual)),
         "Фильтр данных не разбирается: блок условия без своих элементов"},
        {"a filter field of 4 bytes", user_.get(), 31, S,
         Filter(It(2, U(1)) + It(3, U(kFilterEqual)) + Element(1, It(32, U(1)) + It(14, Words({4}))) +
                FilterOp(kFilterEqual) + FilterNumber(1)),
         "Фильтр данных не разбирается: неверный размер элемента: колонка поля"},
        {"a filter field with an empty path", user_.get(), 31, S,
         Filter(Condition(Element(1, It(14, "")), kFilterEqual, FilterNumber(1))),
         "Фильтр данных не разбирается: поле без пути"},
        {"a filter of an unknown field", user_.get(), 31, S,
         Filter(Condition(FilterField({99}), kFilterEqual, FilterNumber(1))),
         "Поле 99 не найдено в таблице " + std::to_string(static_cast<int64_t>(S))},
        {"a relation the master lacks", user_.get(), 31, S,
         It(3, U(9)) + It(9, D(departments_)) + It(4, D(1)) + It(22, It(10, U(2)) + It(11, D(1))),
         "Связь 9 таблицы " + std::to_string(static_cast<int64_t>(departments_)) + " не найдена"},
        {"a link field whose 22 names another field", user_.get(), 31, S,
         It(3, U(7)) + It(9, D(S)) + It(4, D(3)) + It(22, It(10, U(5)) + It(13, U(3))), bad},
        {"a link field without its value", user_.get(), 31, S, It(3, U(7)) + It(9, D(S)) + It(4, D(3)), bad},
        {"a link field with a list", user_.get(), 31, S,
         It(3, U(5)) + It(9, D(S)) + It(4, D(3)) + It(22, It(10, U(5)) + It(18, U(1)) + It(13, U(3))), bad},
        {"a link field the table lacks", user_.get(), 31, S,
         It(3, U(8)) + It(9, D(S)) + It(4, D(3)) + It(22, It(10, U(8)) + It(13, U(3))),
         "Связь 8 таблицы " + std::to_string(static_cast<int64_t>(S)) + " не найдена"},
        {"the elements of a row of a table not seen", user_.get(), 31, journal_,
         It(3, U(1)) + It(9, D(201)) + It(4, D(1)), "Узел 201 не найден"},
        {"the forbidden table", user_.get(), 31, payroll, "",
         "Недостаточно прав для операции над узлом " + std::to_string(static_cast<int64_t>(payroll))},
        {"562 of another code", user_.get(), 562, S, It(53, U(30)), bad},
        // Found by fuzzing: an id past the whole numbers a double holds is no node.
        {"a search node past the whole numbers", user_.get(), 31, S, It(31, D(1e300)), "Узел не найден"},
        {"a calculated table past the whole numbers", user_.get(), 504, 1e300, "", "Узел не найден"},
    };
    // All cases go to one running kva, so each also shows that it still answers after the refusals
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = c.client->Call(c.code, c.header, c.body);
        // The kind is checked first, since the text alone would not tell a refusal from another
        // failure.
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    EXPECT_EQ(admin_->Call(31, payroll, "").kind, Kind::Data) << "the administrator reads it";

    // Templates are checked when they are stored: a writing one, two statements, a parameter of
    // another name, and one stored by a user who is no administrator.
    const double query = kva_->DemoValue("cursor-query");
    // The content of a query node: item 151 names its table and 91 holds the SQL template.
    auto content = [&](const std::string& sql) { return Body({{1, ""}, {151, D(S)}, {91, sql}}); };
    // The name is spelled out here because these texts go to kva; the placeholders are filled in
    // only by Select.
    const std::string rows = "\"rows_" + std::to_string(static_cast<int64_t>(S)) + "\"";
    // node is where the template would be stored. The first three cases aim at the demo's own
    // query, so a store that slipped through would spoil it for the check at the end.
    const struct {
        const char* what;
        TreeClient* client;
        double node;
        std::string sql;
        const char* error;
    } stores[] = {
        {"a write", admin_.get(), query, "DELETE FROM " + rows, "Шаблон запроса изменяет данные"},
        {"two statements", admin_.get(), query, "SELECT * FROM " + rows + "; DELETE FROM " + rows,
         "Шаблон запроса содержит больше одного оператора"},
        {"an anonymous parameter", admin_.get(), query, "SELECT * FROM " + rows + " WHERE f5 = ?",
         "Параметры шаблона запроса называются :p и номером параметра"},
        {"a user who is no administrator", user_.get(), 42, "SELECT * FROM " + rows,
         "Шаблон запроса сохраняют только администраторы"},
    };
    // Request 11 stores the content. The administrator's three attempts must fail on the template
    // itself, the user's on the lack of rights although its SQL is a plain SELECT.
    for (const auto& s : stores) {
        SCOPED_TRACE(s.what);
        const Outcome o = s.client->Call(11, s.node, content(s.sql));
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, s.error);
    }
    // Runs the query the refused stores were aimed at: it must still compile and give the rows
    // with f5 = 4, which shows that a refusal leaves the old template in place.
    const Outcome still = user_->Call(506, query, It(36, Param(1) + It(3, U(4))));
    ASSERT_EQ(still.kind, Kind::Data) << still.error;
    EXPECT_EQ(RecordIds(still.data), Select("SELECT ID FROM {S} WHERE f5 = 4 ORDER BY ID"))
        << "the stored query stands";
}

// A filter of 1,000 conditions over the journal's 10,000 rows runs past a statement bound of 1 ms:
// the progress test ends it with the refusal, and kva answers the next load.
TEST(KvaCursorQueryBound, AFilteredQueryPastTheTimeBoundIsRefused) {
    // A process of its own, so that the bound of 1 ms does not reach the tests that share the
    // suite's kva.
    KvaProcess kva(KvaProcess::Settings{true, {}, {"--statement-ms", "1"}});
    TreeClient user(kva, "user");
    const double journal = kva.DemoValue("cursor-journal");
    std::string conditions;
    // The separator and the joining operation go only between conditions, so 1,000 conditions have
    // 999 of them. No condition repeats another, as the values run from 0 down to -999.
    for (int i = 0; i < 1000; ++i) {
        if (i > 0) conditions += It(4, "") + FilterOp(11);
        conditions += Condition(FilterField({1}), kFilterEqual, FilterNumber(-i));
    }
    // Up to 1,000 conditions on each of 10,000 rows make as many as 10,000,000 comparisons, far
    // more than fits in 1 ms, so the result does not hang on the machine's speed.
    const Outcome slow = user.Call(31, journal, Filter(conditions));
    ASSERT_EQ(slow.kind, Kind::Refused);
    EXPECT_EQ(slow.error, "Запрос выполнялся дольше допустимого и прерван");
    // The same connection and the same bound, but the limit of 5 rows keeps the statement short.
    // It would fail if the interrupted statement had left its connection unusable.
    const Outcome next = user.Call(31, journal, It(23, U(5)));
    ASSERT_EQ(next.kind, Kind::Data) << next.error;
    EXPECT_EQ(RecordIds(next.data).size(), 5u);
}

}  // namespace
}  // namespace kva::test
