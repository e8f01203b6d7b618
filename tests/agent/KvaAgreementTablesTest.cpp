// Agreement tables that a developer's client creates on kva by writing their definitions (the
// layout whose header holds 34, whose 26 means "not null" and whose fields each table numbers from
// 1) into table nodes under an agreement settings node, against kva on loopback: the history table
// written item by item, the definitions kva refuses whole, and the rows committed into them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AgreementDefinitions.h"
#include "CommitItems.h"
#include "DatabaseFile.h"
#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using namespace agreement;
using Kind = Outcome::Kind;

// kDatabase goes with each commit as the number of the database it writes to. kProjects is the
// parent of the settings node and also serves as a node that is no database: a definition naming
// it in 151 is refused with "база данных 100 не найдена".
constexpr double kDatabase = kDemoDatabase, kProjects = 100;
// Prefix of the errors about the contents of a definition. Content without the leading item 150 is
// refused under a different text, so that case doesn't use it.
constexpr char kRefused[] = "Неверное описание таблицы: ";

// The fixture gives a test its own settings node and two ways to look at kva: calls over the
// admin_ and user_ sessions, and SQL read straight from the database file. Checks made through the
// file don't depend on what kva says about its own state.
class KvaAgreementTables : public KvaDatabaseSuite {
protected:
    // The base SetUp has to run first because admin_ is used right after it. A fatal failure here
    // makes gtest skip the test body, so tests can take settings_ as valid.
    void SetUp() override {
        KvaDatabaseSuite::SetUp();
        // Call 2 creates a node: item 2 is its type, item 3 its parent and item 4 its name. Later
        // tests use the same call with type 12 for a table and type 0 for a folder.
        const Outcome settings =
            admin_->Call(2, 0, It(2, I(41)) + It(3, D(kProjects)) + It(4, Ansi("Согласование договоров")));
        ASSERT_EQ(settings.kind, Kind::Data) << settings.error;
        // The reply's item 1 holds the new node's number as a double. The dereference relies on
        // the assertion above having stopped any other outcome.
        settings_ = As<double>(*Item(settings.data, 1));
    }
    // A table defined under the settings node; 0 when kva refuses it.
    double Defined(const char* name, const std::vector<FieldSpec>& fields) {
        std::string why;
        const double node = DefinedTable(*admin_, settings_, name, fields, why);
        // gtest's fatal assertions need a function returning void, so a refusal is recorded here
        // without stopping the test. Callers must still assert that the returned node isn't 0
        // before using it.
        EXPECT_EQ(why, "");
        return node;
    }
    // The history table and the tables it refers to.
    double History() {
        const HistorySet h = MakeHistory(*admin_, settings_);
        EXPECT_EQ(h.why, "");
        // fields_ and history_ are filled only as a side effect of this method, so a test has to
        // call History() before it reads them. Index is field id minus one: fields_[0].reference
        // is the table that field 1 points to, fields_[2].reference the one of field 3.
        fields_ = h.fields;
        history_ = h.content;
        return h.history;
    }
    // The DatabaseFile is a temporary that lives for one query, so the tests hold no reader of the
    // file between their calls to kva.
    static std::vector<std::vector<std::string>> Rows(const std::string& sql) { return DatabaseFile(db_).Rows(sql); }
    static std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : Rows(sql)) out.push_back(row.at(0));
        return out;
    }
    // A table's rows live in rows_<node number>, and cid gives the columns in table order. SQLite
    // returns no rows for a table that doesn't exist, so a missing table shows up as an empty
    // list, not as an error.
    static std::vector<std::string> Columns(double table) {
        return Column("SELECT name FROM pragma_table_info('rows_" + NodeText(table) + "') ORDER BY cid");
    }
    double settings_ = 0;
    std::vector<FieldSpec> fields_;
    std::string history_;
};

TEST_F(KvaAgreementTables, TheHistoryDefinitionMakesItsColumnsAndIsServedAsKvasMetadata) {
    const double history = History();
    ASSERT_NE(history, 0);
    // A column is named after its field's id, behind the ID column: 12 fields give 13 columns. The
    // SQL conditions in the other tests rely on this naming.
    EXPECT_EQ(Columns(history), (std::vector<std::string>{"ID", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9",
                                                          "f10", "f11", "f12"}));
    // The "not null" marks must land in the required column for fields 1, 2, 3 and 8, and the next
    // check makes sure they did not land in key. Field 8 is the iteration that a later test leaves
    // out of its commits.
    EXPECT_EQ(Column("SELECT id FROM data_fields WHERE table_node = " + NodeText(history) +
                     " AND required = 1 ORDER BY id"),
              (std::vector<std::string>{"1", "2", "3", "8"}));
    EXPECT_EQ(Column("SELECT count(*) FROM data_fields WHERE table_node = " + NodeText(history) + " AND key = 1"),
              std::vector<std::string>{"0"})
        << "26 of this layout makes no key field";
    EXPECT_EQ(Column("SELECT name FROM data_tables WHERE node = " + NodeText(history)),
              std::vector<std::string>{"T" + NodeText(history)});

    // What the node serves is kva's own stream: the 12 fields, their types, references and
    // captions, the required ones marked.
    const Outcome served = user_->Call(10, history);
    ASSERT_EQ(served.kind, Kind::Data) << served.error;
    // A table node doesn't echo the uploaded bytes, unlike the settings node, whose content comes
    // back unchanged.
    EXPECT_NE(served.data, history_);
    std::vector<int32_t> ids, types;
    std::vector<double> references;
    std::vector<std::string> captions;
    int required = 0;
    const auto items = ItemsOf(served.data);
    // The stream is read as a flat list in which the tag alone says what an item is, so the
    // collected vectors follow the order of the fields.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        if (tag == 10) ids.push_back(As<int32_t>(data));
        if (tag == 12) types.push_back(As<int32_t>(data));
        if (tag == 13) captions.push_back(data);
        if (tag == 24) ++required;
        // Item 16 only announces a reference; the node number is in the item right after it. The
        // bound check keeps a 16 at the very end from reading past the list.
        if (tag == 16 && i + 1 < items.size()) references.push_back(As<double>(items[i + 1].second));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Type 6 is the reference type. It stands at fields 1, 3, 5, 9 and 10, so five references have
    // to be collected, in that order, to match the ones taken from fields_ below.
    EXPECT_EQ(types, (std::vector<int32_t>{6, 4, 6, 10, 6, 3, 7, 1, 6, 6, 7, 7}));
    std::vector<double> wanted;
    std::vector<std::string> wantedCaptions;
    for (const FieldSpec& f : fields_) {
        if (f.type == 6) wanted.push_back(f.reference);
        wantedCaptions.push_back(Ansi(f.caption));
    }
    EXPECT_EQ(references, wanted);
    EXPECT_EQ(captions, wantedCaptions);
    EXPECT_EQ(required, 4);
}

// One valid table with one stored row is set up first, then a list of broken definitions is sent
// to it, and last a valid one that leaves a field out. The row matters to both parts: the type
// change is refused because field 2 holds a value, and the dropped field must still hold it.
TEST_F(KvaAgreementTables, BrokenDefinitionsAreRefusedAndADroppedFieldKeepsItsValues) {
    const std::vector<FieldSpec> fields = {{1, "Наименование", 3, true}, {2, "Итерация", 1, false}};
    const double table = Defined("Справочник", fields);
    ASSERT_NE(table, 0);
    const Outcome block = admin_->Call(118, 0);
    ASSERT_EQ(block.kind, Kind::Data);
    // The first item of the reply to 118 is a base number, and the tests form their row ids by
    // adding small offsets to it.
    const double row = As<double>(ItemsOf(block.data).at(0).second) + 1;
    const Outcome committed = admin_->Call(
        32, kDatabase, Items().Append(table, 2, row, Items().Field(1, 13, Ansi("Первый")).Field(2, 11, U(7))).Bytes(),
        {}, 0xFFFFFFFF);
    ASSERT_NE(committed.kind, Kind::Refused) << committed.error;
    // Snapshot of the served stream, its info and the columns. Since a refused definition must
    // change none of them, this one snapshot serves for all the cases.
    const Outcome before = admin_->Call(10, table);
    const std::vector<std::string> columnsBefore = Columns(table);

    // Copies the valid fields, applies one change and encodes the result for the same table, so a
    // case differs from the accepted definition in a single point and its error can only come from
    // that.
    auto with = [&](auto change) {
        std::vector<FieldSpec> f = fields;
        change(f);
        return Definition(table, f);
    };
    const std::string whole = Definition(table, fields);
    const std::string name = NodeText(table);
    const std::string longText(2048, 'x');
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    };
    // Cases that break the header are spelled out item by item because Header and Definition build
    // a complete one. "no signature" cuts the encoded item 150 off the front by its size. A
    // repeated id and a descending id have separate errors: ids 1, 1 give "описано дважды", while
    // 2 followed by 1 gives "стоит после".
    const Case cases[] = {
        {"no signature", whole.substr(It(150, "").size()), "Содержимое узла " + name + " создаёт сервер"},
        {"20 without 151", It(150, "") + It(20, "") + It(27, I(0)) + It(34, "") + FieldGroup(fields[0]),
         std::string(kRefused) + "за элементом 20 нет ссылки на узел"},
        {"151 naming a folder", Definition(table, fields, kProjects),
         std::string(kRefused) + "база данных 100 не найдена"},
        {"field id 0", with([](auto& f) { f[0].id = 0; }), std::string(kRefused) + "идентификатор поля 0 не положителен"},
        {"a repeated field id", with([](auto& f) { f[1].id = 1; }), std::string(kRefused) + "поле 1 описано дважды"},
        {"descending field ids", Header(table, kDatabase) + FieldGroup(fields[1]) + FieldGroup(fields[0]),
         std::string(kRefused) + "поле 1 стоит после поля 2"},
        {"type 15", with([](auto& f) { f[1].type = 15; }), std::string(kRefused) + "тип 15 поля 2 неизвестен"},
        {"a text of 2 KiB", with([&](auto& f) { f[0].caption = longText.c_str(); }),
         std::string(kRefused) + "текст элемента 13 длиннее 1024 байт"},
        {"node types on a number", with([](auto& f) { f[1].nodeTypes = {12}; }),
         std::string(kRefused) + "типы узлов заданы полю 2, которое не ссылается на узел"},
        {"34 after the fields", whole + It(34, ""), std::string(kRefused) + "элемент 34 стоит после описания полей"},
        {"49 of 2 bytes",
         It(150, "") + It(20, "") + It(151, D(kDatabase)) + It(27, I(0)) + It(34, "") + It(49, "ab") +
             FieldGroup(fields[0]),
         std::string(kRefused) + "элемент 49 размером 2 байт вместо 4"},
        {"a changed type of a field with values", with([](auto& f) { f[1].type = 2; }),
         std::string(kRefused) + "тип поля 2 не меняется"},
    };
    // The error text alone wouldn't show a definition that was applied in part, so the served
    // data, the stamp and the columns are compared again after each refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = admin_->Call(11, table, c.content);
        EXPECT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
        const Outcome after = admin_->Call(10, table);
        EXPECT_EQ(after.data, before.data);
        EXPECT_EQ(after.info, before.info) << "the stamp stays";
        EXPECT_EQ(Columns(table), columnsBefore);
    }

    // A later definition without field 2 keeps its column and its value.
    const Outcome dropped = admin_->Call(11, table, Definition(table, {fields[0]}));
    ASSERT_EQ(dropped.kind, Kind::Data) << dropped.error;
    EXPECT_EQ(Columns(table), columnsBefore);
    // Leaving a field out of the definition is not a deletion: f2 still reads 7. The name was sent
    // through Ansi yet compares equal to the plain literal here.
    EXPECT_EQ(Rows("SELECT f1, f2 FROM rows_" + name), (std::vector<std::vector<std::string>>{{"Первый", "7"}}));
}

TEST_F(KvaAgreementTables, ADeveloperMakesTheTablesAndNotNullHoldsInCommits) {
    // "user" may add nodes under the settings node but is no developer.
    const Outcome refused = user_->Call(2, 0, It(2, I(12)) + It(3, D(settings_)) + It(4, Ansi("Чужая таблица")));
    EXPECT_EQ(refused.kind, Kind::Refused);
    EXPECT_EQ(refused.error, "Недостаточно прав для операции над узлом " + NodeText(settings_));
    // Same user, same parent, only the type differs (0 here, 12 above). That pins the refusal on
    // making a table, not on the right to insert under the settings node.
    const Outcome folder = user_->Call(2, 0, It(2, I(0)) + It(3, D(settings_)) + It(4, Ansi("Папка")));
    EXPECT_EQ(folder.kind, Kind::Data) << "any other node is the insert right's alone: " << folder.error;

    const double history = History();
    ASSERT_NE(history, 0);
    const Outcome block = admin_->Call(118, 0);
    ASSERT_EQ(block.kind, Kind::Data);
    const double base = As<double>(ItemsOf(block.data).at(0).second);
    // The history rows must name existing rows of these two tables, so their rows are committed
    // first, under base + 1 and base + 2.
    const double journal = fields_[0].reference, points = fields_[2].reference;
    // Rows of the referenced tables, then history entries that name them.
    const Outcome made = admin_->Call(32, kDatabase,
                                      Items()
                                          .Append(journal, 2, base + 1,
                                                  Items()
                                                      .Field(1, 12, D(1))
                                                      .Field(2, 13, Ansi("Договор 1"))
                                                      .Field(3, 11, U(1)))
                                          .Append(points, 3, base + 2, Items().Field(1, 12, D(1)))
                                          .Bytes(),
                                      {}, 0xFFFFFFFF);
    ASSERT_NE(made.kind, Kind::Refused) << made.error;
    // A history entry appended to a body.
    auto entry = [&](Items body, int32_t number, double id, bool withIteration) {
        // The value's tag goes with the field's type: 12 for a reference, 14 for a moment, 13 for
        // text, 11 for a whole number. Fields 1, 2 and 3 are always set, so without field 8 the
        // iteration is the one required value missing. body is taken by value, which lets calls be
        // nested to put several entries into one commit.
        Items values;
        values.Field(1, 12, D(base + 1)).Field(2, 14, D(46000.5)).Field(3, 12, D(base + 2));
        if (withIteration) values.Field(8, 11, U(1));
        body.Append(history, number, id, values);
        return body;
    };
    auto commit = [&](const Items& body) { return admin_->Call(32, kDatabase, body.Bytes(), {}, 0xFFFFFFFF); };
    const std::string count = "SELECT count(*) FROM rows_" + NodeText(history);
    // This row, base + 3 with iteration 1, is the baseline: the refused commits below must leave
    // the count at 1, and the last of them tries to edit this very row.
    const Outcome applied = commit(entry(Items(), 2, base + 3, true));
    ASSERT_NE(applied.kind, Kind::Refused) << applied.error;
    EXPECT_EQ(Column(count), std::vector<std::string>{"1"});

    struct Case {
        const char* what;
        Items body;
    };
    // The second case puts a valid entry ahead of the bad one, so a commit applied record by
    // record would leave base + 5 behind. The third names field 8 in item 4 and sends an empty
    // item 10 as its value, so an edit can't clear a required field either.
    const Case cases[] = {
        {"an entry without its iteration", entry(Items(), 2, base + 4, false)},
        {"a good entry and one without its iteration", entry(entry(Items(), 2, base + 5, true), 3, base + 6, false)},
        {"an edit that empties the iteration", Items().Edit(history, 2, base + 3, Items().Int(4, 8).Empty(10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = commit(c.body);
        EXPECT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, "Поле \"Итерация\" должно содержать значение");
        EXPECT_EQ(Column(count), std::vector<std::string>{"1"}) << "nothing of the commit is written";
        // The count can't reveal an edit that went through, so the value itself is checked as
        // well.
        EXPECT_EQ(Column("SELECT f8 FROM rows_" + NodeText(history)), std::vector<std::string>{"1"});
    }
}

// Condition tree tokens: and / or with their bracketed operands, and terms {field, operator,
// parameter}.

// The rows of route points that 31 gives with a search of the condition tree, against the same
// condition in a SELECT of the test: the validity at a moment (kind, CTime <= T, DTime > T or
// null), alternatives of conjunctions, nested brackets, null parameters.
TEST_F(KvaAgreementTables, ConditionTreesSelectTheRowsOfTheirSelect) {
    // Field ids need to ascend but not to be consecutive: this table has f1, f5 and f6 and nothing
    // between.
    const double points = Defined("Пункты маршрута", {{1, "Вид документа", 6, true, 0, 0},
                                                      {5, "Дата начала существования", 4, false},
                                                      {6, "Дата конца существования", 4, false}});
    ASSERT_NE(points, 0);
    const Outcome block = admin_->Call(118, 0);
    ASSERT_EQ(block.kind, Kind::Data);
    const double base = As<double>(ItemsOf(block.data).at(0).second);
    // A moment left as nullopt is not sent at all, and the column is then null, which the IS NULL
    // cases depend on.
    struct RowSpec {
        double kind;
        std::optional<double> created, deleted;
    };
    const RowSpec rows[] = {{1, 100, std::nullopt}, {1, 100, 150}, {1, 100, 300}, {2, 100, std::nullopt},
                            {1, 250, std::nullopt}, {1, std::nullopt, std::nullopt}, {2, 150, 200}};
    Items commit;
    // The counter is both the record's number in the commit and its offset from base, so the seven
    // rows get the ids base + 2 to base + 8. The id of the second row, base + 3, is computed from
    // this start further down and has to move with it.
    int32_t number = 2;
    for (const RowSpec& r : rows) {
        Items values;
        values.Field(1, 12, D(r.kind));
        if (r.created) values.Field(5, 14, D(*r.created));
        if (r.deleted) values.Field(6, 14, D(*r.deleted));
        commit.Append(points, number, base + number, values);
        ++number;
    }
    const Outcome stored = admin_->Call(32, kDatabase, commit.Bytes(), {}, 0xFFFFFFFF);
    ASSERT_NE(stored.kind, Kind::Refused) << stored.error;

    // Parameters: 1 the kind 1, 2 the moment 200, 3 null, 4 the kind 2, 5 the moment 100, 6 the id
    // of the second row.
    const double second = base + 3;
    // A parameter is its number in item 1 followed by its value: item 4 for a reference or an id,
    // item 5 for a moment, an empty item 2 for null. Terms refer to the number, not to the value,
    // so T(5, kLe, 2) compares field 5 with 200.
    const std::string params = It(1, U(1)) + It(4, D(1)) + It(1, U(2)) + It(5, D(200)) + It(1, U(3)) + It(2, "") +
                               It(1, U(4)) + It(4, D(2)) + It(1, U(5)) + It(5, D(100)) + It(1, U(6)) +
                               It(4, D(second));
    // The search names the table in 151, plain terms in 90 and the tree in 92. 90 is left out when
    // there are no terms, but 92 is sent even when empty, which is what the "nothing" case tests.
    auto load = [&](const std::string& tree, const std::string& terms = {}) {
        std::string search = It(1, "") + It(151, D(points));
        if (!terms.empty()) search += It(90, terms);
        search += It(92, tree);
        return user_->Call(31, points, It(5, D(points)) + It(14, search) + It(15, params));
    };
    struct Case {
        const char* what;
        std::string tree, terms;
        std::string where;
    };
    // Comparing with the null parameter means IS NULL or IS NOT NULL, and the terms of 90 are
    // joined to the tree by "and". "valid at 200" gives base + 2 and base + 4: the second row
    // ended at 150, the fifth starts at 250, the sixth has no start and so fails the comparison.
    // "brackets three deep" gives base + 2, + 4, + 5 and + 8, the last because its end of 200
    // meets >=.
    const Case cases[] = {
        {"valid at 200", AndOf({T(1, kEq, 1), T(5, kLe, 2), OrOf({T(6, kGt, 2), T(6, kEq, 3)})}), "",
         "f1 = 1 AND f5 <= 200 AND (f6 > 200 OR f6 IS NULL)"},
        {"valid at 100", AndOf({T(1, kEq, 1), T(5, kLe, 5), OrOf({T(6, kGt, 5), T(6, kEq, 3)})}), "",
         "f1 = 1 AND f5 <= 100 AND (f6 > 100 OR f6 IS NULL)"},
        {"an or of two ands", OrOf({AndOf({T(1, kEq, 1), T(6, kEq, 3)}), AndOf({T(1, kEq, 4), T(5, kLe, 2)})}), "",
         "(f1 = 1 AND f6 IS NULL) OR (f1 = 2 AND f5 <= 200)"},
        {"brackets three deep",
         AndOf({OrOf({AndOf({T(5, kGe, 5), T(5, kLt, 2)}), T(1, kEq, 4)}), OrOf({T(6, kEq, 3), T(6, kGe, 2)})}), "",
         "((f5 >= 100 AND f5 < 200) OR f1 = 2) AND (f6 IS NULL OR f6 >= 200)"},
        {"an IS NULL term alone", T(5, kEq, 3), "", "f5 IS NULL"},
        {"a not-equal null", T(6, kNe, 3), "", "f6 IS NOT NULL"},
        {"with the terms of 90", OrOf({T(6, kEq, 3), T(6, kGt, 2)}), Words({1, kEq, 4}),
         "f1 = 2 AND (f6 IS NULL OR f6 > 200)"},
        // Field -1 is the row's own id.
        {"the row's own id", T(-1, kEq, 6), "", "ID = " + NodeText(second)},
        {"ids after it of kind 1", AndOf({T(-1, kGt, 6), T(1, kEq, 1)}), "", "ID > " + NodeText(second) + " AND f1 = 1"},
        {"the id in the terms of 90", T(1, kEq, 1), Words({-1, kLe, 6}), "ID <= " + NodeText(second) + " AND f1 = 1"},
    };
    const std::string rowsTable = "rows_" + NodeText(points);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = load(c.tree, c.terms);
        ASSERT_NE(o.kind, Kind::Refused) << o.error;
        std::vector<double> wanted;
        // The ids are sorted here and compared as a list, so kva's answer must also come in
        // ascending id order when no sorting is asked for.
        for (const std::string& id : Column("SELECT ID FROM " + rowsTable + " WHERE " + c.where + " ORDER BY ID"))
            wanted.push_back(std::stod(id));
        EXPECT_FALSE(wanted.empty()) << "a case that selects nothing shows nothing";
        EXPECT_EQ(RecordIds(o.data), wanted);
    }

    std::string deep = T(1, kEq, 1);
    // One pass wraps the condition in an "and" token, an opening and a closing bracket, which adds
    // one level without changing its meaning.
    for (int i = 0; i < 17; ++i) deep = Words({1, 0, 0, 0}) + Words({3, 0, 0, 0}) + deep + Words({4, 0, 0, 0});
    std::string sixteen = T(1, kEq, 1);
    for (int i = 0; i < 16; ++i) sixteen = Words({1, 0, 0, 0}) + Words({3, 0, 0, 0}) + sixteen + Words({4, 0, 0, 0});
    // This has the same shape as the 17-deep tree and is accepted, so the later refusal can only
    // be due to the depth and not to brackets with a single operand.
    ASSERT_NE(load(sixteen).kind, Kind::Refused) << "16 brackets deep is within the bound";
    std::string many;
    for (int i = 0; i < 65; ++i) many += T(1, kEq, 1);
    const std::string open = AndOf({T(1, kEq, 1), T(5, kLe, 2)});
    // A token is four words, 16 bytes: 1 is "and", 2 is "or", 3 opens and 4 closes a bracket, and
    // these carry zeros in the other three words. Cutting 16 bytes therefore removes exactly the
    // last closing bracket, while cutting a term to 12 leaves a partial token. The 65 terms sit in
    // one bracket, so they test the number of terms, not the depth.
    const Case malformed[] = {
        {"an unclosed bracket", open.substr(0, open.size() - 16), "", ""},
        {"a close bracket too many", open + Words({4, 0, 0, 0}), "", ""},
        {"17 brackets deep", deep, "", ""},
        {"operator 10", T(1, 10, 1), "", ""},
        {"operator 0", T(1, 0, 1), "", ""},
        {"an unknown token", Words({6, 0, 0, 0}), "", ""},
        {"an and without its bracket", Words({1, 0, 0, 0}) + T(1, kEq, 1), "", ""},
        {"an and with words of a term", Words({1, 1, 1, 1}) + Words({3, 0, 0, 0}) + T(1, kEq, 1) + Words({4, 0, 0, 0}),
         "", ""},
        {"an empty bracket", Words({2, 0, 0, 0}) + Words({3, 0, 0, 0}) + Words({4, 0, 0, 0}), "", ""},
        {"two conditions side by side", T(1, kEq, 1) + T(1, kEq, 4), "", ""},
        {"a cut token", T(1, kEq, 1).substr(0, 12), "", ""},
        {"nothing", "", "", ""},
        {"65 terms", OrOf({many}), "", ""},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.what);
        const Outcome o = load(c.tree);
        EXPECT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, "Неверный формат параметров запроса");
    }
}

// Seconds since 1899-12-30 as kva's clock gives them.
int64_t WholeSeconds() {
    using namespace std::chrono;
    // 25569 days lie between 1899-12-30 and 1970-01-01, which adds 2,209,161,600 seconds to the
    // system clock's count. NextSecond compares two readings, so the offset cancels out there.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + 25569LL * 86400;
}
// Waits (at most about a second) until the clock's whole second has changed.
void NextSecond() {
    const int64_t now = WholeSeconds();
    while (WholeSeconds() == now) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Every record a commit applies leaves one audit row with the session's user; the audit table is
// kva's alone to write and reads newest first with a condition of alternatives.
TEST_F(KvaAgreementTables, EveryAppliedRecordLeavesOneAuditRowOfTheSessionsUser) {
    const double history = History();
    ASSERT_NE(history, 0);
    // The audit table isn't defined by the test; its node is looked up in the catalogue, where the
    // database must have exactly one.
    const std::vector<std::string> audits = Column("SELECT node FROM data_audit_tables WHERE database = 400");
    ASSERT_EQ(audits.size(), 1u);
    const double audit = std::stod(audits[0]);
    EXPECT_EQ(*Item(admin_->Call(1, audit).data, 4), Ansi("Аудит"));
    // Each field's caption and name are its upper-case word.
    const auto items = ItemsOf(user_->Call(10, audit).data);
    std::vector<std::string> captions, names;
    for (const auto& [tag, data] : items) {
        if (tag == 13) captions.push_back(data);
        if (tag == 19) names.push_back(data);
    }
    // The position gives the column: f1 is the operation, f2 the table, f3 the record, f4 the time
    // and f5 the user. The queries below rely on this order.
    const std::vector<std::string> words = {"OP_CODE", "TABLE_ID", "RECORD_ID", "OP_TIME", "USER_ID"};
    EXPECT_EQ(captions, words);
    EXPECT_EQ(names, words);

    // The time f4 is left out because it depends on the clock. The casts give the ids as whole
    // numbers, so that they match NodeText.
    const std::string rows = "SELECT f1, CAST(f2 AS INTEGER), CAST(f3 AS INTEGER), CAST(f5 AS INTEGER) FROM rows_" +
                             NodeText(audit) + " ORDER BY ID";
    // The audit may already hold rows, so later checks count from here and drop this many from the
    // front.
    const size_t before = Rows(rows).size();
    const Outcome block = user_->Call(118, 0);
    ASSERT_EQ(block.kind, Kind::Data);
    const double base = As<double>(ItemsOf(block.data).at(0).second);
    const double journal = fields_[0].reference, points = fields_[2].reference;
    auto commit = [](TreeClient& who, const Items& body) { return who.Call(32, kDatabase, body.Bytes(), {}, 0xFFFFFFFF); };
    // By "user": two inserts in one commit.
    const Outcome first = commit(
        *user_, Items()
                    .Append(journal, 2, base + 1,
                            Items().Field(1, 12, D(1)).Field(2, 13, Ansi("Договор")).Field(3, 11, U(1)))
                    .Append(points, 3, base + 2, Items().Field(1, 12, D(1))));
    ASSERT_NE(first.kind, Kind::Refused) << first.error;
    // The commits have to fall into different seconds: the strict time comparisons at the end
    // would fail if two of them shared one.
    NextSecond();
    const Outcome second = commit(*user_, Items().Append(history, 2, base + 3,
                                                         Items()
                                                             .Field(1, 12, D(base + 1))
                                                             .Field(2, 14, D(46000))
                                                             .Field(3, 12, D(base + 2))
                                                             .Field(8, 11, U(1))));
    ASSERT_NE(second.kind, Kind::Refused) << second.error;
    NextSecond();
    // By "admin": an edit, and a delete; the effective user it sets (559) is no audit's user.
    ASSERT_NE(admin_->Call(559, user_->Login().userId).kind, Kind::Refused);
    const Outcome third =
        commit(*admin_, Items().Edit(journal, 2, base + 1, Items().Field(2, 13, Ansi("Договор 2"))).Delete(history, base + 3));
    ASSERT_NE(third.kind, Kind::Refused) << third.error;
    // A refused commit leaves none.
    EXPECT_EQ(commit(*user_, Items().Append(history, 2, base + 4, Items().Field(8, 11, U(1)))).kind, Kind::Refused);

    const std::string u = NodeText(user_->Login().userId), a = NodeText(admin_->Login().userId);
    const std::string j = NodeText(journal), p = NodeText(points), h = NodeText(history);
    auto id = [](double v) { return NodeText(v); };
    std::vector<std::vector<std::string>> got = Rows(rows);
    // Two inserts, one insert, then an edit and a delete make five; the refused commit adds
    // nothing.
    ASSERT_EQ(got.size(), before + 5);
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    // The operation codes are 1 for an insert, 2 for an edit and 3 for a delete. The last two rows
    // carry the administrator's id although 559 had just set the other user on that session.
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"1", j, id(base + 1), u},
                                                          {"1", p, id(base + 2), u},
                                                          {"1", h, id(base + 3), u},
                                                          {"2", j, id(base + 1), a},
                                                          {"3", h, id(base + 3), a}}));

    // The journal row's and the history entry's rows, newest first (rights as the parent of the
    // database gives them: here the administrator's).
    const std::string params = It(1, U(1)) + It(4, D(journal)) + It(1, U(2)) + It(4, D(base + 1)) + It(1, U(3)) +
                               It(4, D(history)) + It(1, U(4)) + It(4, D(base + 3));
    // Table and record are tied together inside each "and", so a row has to match both of one
    // pair. Four of the five new rows qualify; the insert into points is the one left out.
    const std::string search =
        It(1, "") + It(151, D(audit)) +
        It(92, OrOf({AndOf({T(2, kEq, 1), T(3, kEq, 2)}), AndOf({T(2, kEq, 3), T(3, kEq, 4)})}));
    // Item 12 starts with 4, the number of the time field, and the rows come back newest first.
    // The searches of the condition tree test send neither 12 nor 10 and get ascending ids.
    const Outcome read = admin_->Call(31, audit,
                                     It(5, D(audit)) + It(12, Words({4, 0, 0})) + It(10, "") + It(14, search) +
                                         It(15, params));
    ASSERT_EQ(read.kind, Kind::Data) << read.error;
    std::vector<int32_t> codes;
    std::vector<double> tables, times;
    // The ids are looked up one at a time in the order of the reply, so the three vectors keep
    // that order and can show how kva sorted the rows.
    for (const double row : RecordIds(read.data)) {
        const std::vector<std::string> one =
            Rows("SELECT f1, CAST(f2 AS INTEGER), f4 FROM rows_" + NodeText(audit) + " WHERE ID = " + id(row)).at(0);
        codes.push_back(std::stoi(one[0]));
        tables.push_back(std::stod(one[1]));
        times.push_back(std::stod(one[2]));
    }
    // The delete and the edit of the third commit (the same second, then by id), the history
    // entry's insert, the journal row's insert.
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 3, 1, 1}));
    EXPECT_EQ(tables, (std::vector<double>{journal, history, history, journal}));
    // Reverse iterators turn the check into "never increasing", which allows the equal times of
    // the edit and the delete. The two strict comparisons then separate the three commits.
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    EXPECT_GT(times[1], times[2]);
    EXPECT_GT(times[2], times[3]);

    // Nobody writes it but kva.
    const Outcome written = admin_->Call(
        32, kDatabase, Items().Append(audit, 2, base + 5, Items().Field(1, 11, U(1))).Bytes(), {}, 0xFFFFFFFF);
    // Even the administrator is refused, and by each of three routes: adding a row, deleting one
    // and redefining the table. The row count at the end confirms that none of the attempts was
    // audited either.
    EXPECT_EQ(written.error, "Записи таблицы аудита " + NodeText(audit) + " пишет только сервер");
    const Outcome removed = admin_->Call(32, kDatabase, Items().Delete(audit, 1).Bytes(), {}, 0xFFFFFFFF);
    EXPECT_EQ(removed.error, "Записи таблицы аудита " + NodeText(audit) + " пишет только сервер");
    const Outcome redefined = admin_->Call(11, audit, Definition(audit, {{1, "OP_CODE", 3, false}}));
    EXPECT_EQ(redefined.error, "Содержимое узла " + NodeText(audit) + " создаёт сервер");
    EXPECT_EQ(Rows(rows).size(), before + 5);
}

// A settings node's content is bytes kva keeps as they come and serves back unchanged.
TEST_F(KvaAgreementTables, TheSettingsNodeKeepsItsBytes) {
    // Well-formed items followed by three loose bytes, so the content as a whole is not a clean
    // item list. The explicit length 3 is needed because the literal starts with a zero byte,
    // which would otherwise end it at once.
    const std::string content = It(77, "") + It(151, D(12345)) + It(202, It(1, I(7))) + std::string("\x00\x01\xff", 3);
    const Outcome stored = admin_->Call(11, settings_, content);
    ASSERT_EQ(stored.kind, Kind::Data) << stored.error;
    EXPECT_EQ(user_->Call(10, settings_).data, content);
    EXPECT_EQ(user_->Call(13, settings_).data, content);
    // 88 with a copy of another size gets the bytes (2); with the stored size and checksum, 5.
    uint32_t a = 1, b = 0;
    // This is Adler-32, with b in the upper and a in the lower 16 bits. For the bytes 00 01 FF
    // alone, a goes 1, 2, 257 and b goes 1, 3, 260, giving 0x01040101. The bytes are read as
    // unsigned so that FF adds 255.
    for (const unsigned char c : content) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // The checksum is right and only the size is wrong, which shows that a matching checksum alone
    // doesn't make the copy count as current.
    const Outcome other = user_->Call(88, settings_, It(1, U(b << 16 | a)) + It(4, U(1)));
    EXPECT_EQ(Item(other.data, 2), content);
    const Outcome same =
        user_->Call(88, settings_, It(1, U(b << 16 | a)) + It(4, U(static_cast<uint32_t>(content.size()))));
    // Item 5 must be present but empty, which is different from absent. Item 2 must be missing, so
    // the content isn't sent again to a client that already has it.
    EXPECT_EQ(Item(same.data, 5), std::string());
    EXPECT_FALSE(Item(same.data, 2));
}

}  // namespace
}  // namespace kva::test
