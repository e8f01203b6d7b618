/*
 * Fills a database with a fixed, repeatable set of tables and contents for cursor queries to run
 * on. AddCursorDemo makes the first five table nodes before it describes them, because the
 * descriptions refer to one another by node id, and it defines each table before it inserts rows.
 * The search, calculated table, query and script follow, since their contents carry those node ids
 * or row table names built from them. Cell values depend on nothing but the row number, so the
 * expected result of a query can be worked out by hand.
 */
#include "agent/CursorDemo.h"

#include <string>
#include <tuple>

#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

constexpr int64_t kDatabase = 400, kAllUsers = 20, kUser = 40;

FieldDescription Field(int32_t id, const char* code, const char* caption, int32_t type) {
    FieldDescription f;
    f.id = id;
    f.code = f.name = code;
    f.caption = caption;
    f.type = type;
    return f;
}

// The name given here is part of the description only; the SQL table that holds the rows gets its
// name from the node id, as Rows shows.
TableDescription Table(int64_t node, const char* name, const char* title, std::vector<FieldDescription> fields) {
    TableDescription t;
    t.node = node;
    t.database = kDatabase;
    t.tableName = name;
    t.title = title;
    t.tag59 = 1;
    t.fields = std::move(fields);
    return t;
}

// A template has to name the row table just as Builder::Source does, by node id and in double
// quotes.
std::string Rows(int64_t node) { return "\"" + RowsTableName(node) + "\""; }

}  // namespace

std::vector<std::pair<std::string, int64_t>> AddCursorDemo(Database& db, TreeStore& tree, DataTables& tables,
                                                           int64_t adminLogin) {
    using namespace fieldtype;
    const Principal admin = tree.Who(adminLogin);
    std::vector<std::pair<std::string, int64_t>> made;
    std::vector<int64_t> touched;
    // Makes a node under the administrator's rights and records it under its key, so the order of
    // these calls is the order of the returned list.
    auto add = [&](const char* key, int64_t parent, int32_t type, const char* name) {
        NewNode n;
        n.type = type;
        n.parent = parent;
        n.name = Ansi(name);
        const int64_t id = tree.Add(admin, n, touched);
        made.emplace_back(key, id);
        return id;
    };
    const int64_t folder = add("cursor-folder", node::kRoot, nodetype::kFolder, "Кадры");
    // Everyone may read rows and run the contents under this folder; the payroll entry below is
    // the exception.
    tree.SetAcl(admin, folder, {kAllUsers, static_cast<uint32_t>(tableright::kReadRows) | right::kRun, 0}, touched);
    const int64_t departments = add("cursor-departments", folder, nodetype::kTable, "Подразделения");
    const int64_t staff = add("cursor-staff", folder, nodetype::kTable, "Сотрудники");
    const int64_t totals = add("cursor-totals", folder, nodetype::kTable, "Итоги по подразделениям");
    const int64_t journal = add("cursor-journal", folder, nodetype::kTable, "Журнал");
    const int64_t payroll = add("cursor-payroll", folder, nodetype::kTable, "Зарплатная ведомость");
    // The read-rows right stands in the third member of this entry, not in the second as for the
    // folder, which is what keeps it from this one user.
    tree.SetAcl(admin, payroll, {kUser, 0, tableright::kReadRows}, touched);

    // The departments: a directory with a parent field, the master of relation 5.
    TableDescription d =
        Table(departments, "DEPARTMENTS", "Подразделения",
              {Field(1, "NAME", "Наименование", kText), Field(2, "PARENT", "Вышестоящее", kReference)});
    // The parent field points back at the departments themselves, so link kinds 3 and 4, which
    // look for a reference to the table's own node, have a field to follow.
    d.fields[1].referenceTable = static_cast<double>(departments);
    d.fields[1].displayField = 1;
    // The relation id has to be above 4, because Builder::Link reads the link kinds up to 4 as
    // fixed meanings and only larger ones as relation ids.
    d.relations = {{5, "Сотрудники подразделения", static_cast<double>(staff), 0, {{1, 2, 0}}}};
    tables.Define(d);
    static const char* const kDepartments[10] = {"Бухгалтерия",    "Отдел кадров", "Производство", "Касса",
                                                 "Расчётный стол", "Подбор",       "Обучение",     "Цех 1",
                                                 "Цех 2",          "Склад"};
    std::vector<RowValues> rows;
    for (int i = 1; i <= 10; ++i) {
        RowValues v{static_cast<double>(i), {{1, Cell::Utf8(kDepartments[i - 1])}}};
        // Rows 1 to 3 get no parent cell and are the roots; the others go round them, so row 4 is
        // under 1, row 5 under 2, row 6 under 3 and row 7 under 1 again.
        if (i > 3) v.cells.emplace_back(2, Cell::Number((i - 4) % 3 + 1));
        rows.push_back(std::move(v));
    }
    tables.Insert(departments, rows);

    // The staff: hire dates on the edges of months, quarters and years (every other one at noon),
    // a calculated field, and a content stamp.
    TableDescription s = Table(staff, "STAFF", "Сотрудники",
                               {Field(1, "NAME", "ФИО", kText), Field(2, "DEPT", "Подразделение", kReference),
                                Field(3, "HIRED", "Принят", kDateTime), Field(4, "SALARY", "Оклад", kNumber),
                                Field(5, "GRADE", "Разряд", kInteger), Field(6, "BONUS", "Премия", kNumber),
                                Field(7, "STAMP", "Выгрузка", kNumber)});
    s.fields[1].referenceTable = static_cast<double>(departments);
    s.fields[1].displayField = 1;
    // Field 6 is calculated, so the rows below give no cell for it.
    s.fields[5].calculation = 1;
    // Stamp kind 3 is what Builder::Stamp looks for when a request carries tag 33.
    s.fields[6].stampKind = 3;
    tables.Define(s);
    static const double kEdges[12] = {45291, 45292, 45322, 45323, 45351, 45352,
                                      45382, 45383, 45473, 45474, 45657, 45658};
    // The vector is used again for each table; without the clear the ten departments would go into
    // the staff too.
    rows.clear();
    for (int i = 1; i <= 60; ++i) {
        RowValues v{static_cast<double>(i), {}};
        v.cells.emplace_back(1, Cell::Utf8((i % 3 == 0 ? "Иванов " : "Петров ") + std::to_string(i)));
        // Rows 15, 30, 45 and 60 have no department, which gives joins and null tests something to
        // meet. Elsewhere row 1 is in department 2, row 9 in 10 and row 10 in 1.
        if (i % 15 != 0) v.cells.emplace_back(2, Cell::Number(i % 10 + 1));
        // Rows 1 to 11 fall at midnight, 12 to 23 at noon, 24 to 35 at midnight again. Each edge
        // thus occurs at both times: 45292 is row 1 at midnight and row 13 at noon. A period that
        // stopped at 00:00 of its last day would lose the noon rows.
        v.cells.emplace_back(3, Cell::Number(kEdges[i % 12] + (i % 24 >= 12 ? 0.5 : 0)));
        // Every tenth row has no salary. Those are the same rows that fall to department 1, so
        // none of its staff has one. Row 1 gets 1037 and row 14 gets 1018, as 518 wraps at 500.
        if (i % 10 != 0) v.cells.emplace_back(4, Cell::Number(1000 + (i * 37) % 500));
        v.cells.emplace_back(5, Cell::Int(i % 5 + 1));
        // Tag 33 with stamp 1 gives rows 1 to 30, with stamp 2 rows 31 to 60.
        v.cells.emplace_back(7, Cell::Number(i <= 30 ? 1 : 2));
        rows.push_back(std::move(v));
    }
    tables.Insert(staff, rows);
    db.Locked([&](sqlite3* h) {
        // The table may not exist yet, and the inserts below need it.
        PrepareRowLinks(h);
        // These staff rows belong to departments 6, 8 and 10, so link kind 2 from department 1
        // gives other rows than kind 1, which gives 10, 20, 40 and 50.
        for (const int row : {5, 7, 9}) {
            Statement link(h, "INSERT INTO row_links VALUES (?1, 1, ?2, ?3)");
            link.Real(1, static_cast<double>(departments));
            link.Real(2, static_cast<double>(staff));
            link.Real(3, row);
            link.Step();
        }
    });

    // The result table of the calculated table: one row per department.
    TableDescription t = Table(totals, "DEPT_TOTALS", "Итоги по подразделениям",
                               {Field(1, "DEPT", "Подразделение", kReference), Field(2, "TOTAL", "Фонд", kNumber),
                                Field(3, "HEADS", "Численность", kInteger)});
    t.fields[0].referenceTable = static_cast<double>(departments);
    t.fields[0].displayField = 1;
    // No rows are inserted: they come from the calculated table's template, whose columns must
    // match these three fields.
    tables.Define(t);

    TableDescription j = Table(journal, "JOURNAL", "Журнал",
                               {Field(1, "N", "Номер", kInteger), Field(2, "AT", "Время", kDateTime),
                                Field(3, "TEXT", "Текст", kText), Field(4, "DEPT", "Подразделение", kReference)});
    j.fields[3].referenceTable = static_cast<double>(departments);
    j.fields[3].displayField = 1;
    tables.Define(j);
    rows.clear();
    for (int i = 1; i <= 10000; ++i) {
        // The number runs against the row id (row 1 has 10000), so sorting by it reverses the
        // table. The time repeats after 1000 rows, so ten rows share each value and only the
        // closing sort on the row id fixes their order.
        rows.push_back({static_cast<double>(i),
                        {{1, Cell::Int(10001 - i)},
                         {2, Cell::Number(45000 + i % 1000)},
                         {3, Cell::Utf8("Запись " + std::to_string(i))},
                         {4, Cell::Number(i % 10 + 1)}}});
    }
    tables.Insert(journal, rows);
    // Element links (a commit's link kind 7): staff row 1 has the journal rows 1, 2 and 3, and row 4
    // linked the other way round; the journal does not refer to the staff.
    db.Locked([&](sqlite3* h) {
        const double kStaff = static_cast<double>(staff), kJournal = static_cast<double>(journal);
        // The columns stand in the order of ?1 to ?4, so the loop below can bind them by position.
        // The last link starts at the journal and is found only by the second half of the UNION in
        // Builder::Elements.
        const double links[4][4] = {
            {kStaff, 1, kJournal, 1}, {kStaff, 1, kJournal, 2}, {kStaff, 1, kJournal, 3}, {kJournal, 4, kStaff, 1}};
        for (const auto& l : links) {
            Statement link(h,
                           "INSERT INTO data_row_links (table_id, row_id, linked_table, linked_row, kind, link) "
                           "VALUES (?1, ?2, ?3, ?4, 7, 1)");
            for (int i = 0; i < 4; ++i) link.Real(i + 1, l[i]);
            link.Step();
        }
    });

    // Its row names a department: a link that "user" may not see.
    TableDescription p = Table(payroll, "PAYROLL", "Зарплатная ведомость",
                               {Field(1, "TEXT", "Текст", kText), Field(2, "DEPT", "Подразделение", kReference)});
    p.fields[1].referenceTable = static_cast<double>(departments);
    p.fields[1].displayField = 1;
    tables.Define(p);
    tables.Insert(payroll, {{1, {{1, Cell::Utf8("Ведомость")}, {2, Cell::Number(1)}}}});

    // A search over the staff: a name (LIKE) and a hire period (a month).
    const int64_t search = add("cursor-search", folder, nodetype::kSearch, "Поиск сотрудников");
    {
        // A parameter's head is its id and its type as two 32-bit integers in the byte order of
        // the machine, 8 bytes in all.
        auto descriptor = [](int32_t id, int32_t type) {
            const int32_t w[2] = {id, type};
            return std::string(reinterpret_cast<const char*>(w), 8);
        };
        TagStream params;
        params.Bytes(1, descriptor(1, kText));
        params.Bytes(2, kivnet::CompactTextFromUtf8("ФИО"));
        params.Bytes(1, descriptor(2, kDateTime));
        params.Bytes(2, kivnet::CompactTextFromUtf8("Принят"));
        params.Int(3, 402);
        std::string terms;
        // Two terms of three integers each, in the order ReadSearchContent reads them: field,
        // operator, parameter. Field 1 is compared by LIKE with parameter 1, field 3 by Equal with
        // parameter 2.
        for (const int32_t w :
             {1, static_cast<int32_t>(SearchOp::Like), 1, 3, static_cast<int32_t>(SearchOp::Equal), 2})
            terms.append(reinterpret_cast<const char*>(&w), 4);
        TagStream content;
        // The parameters go into a block of their own, since ReadSearchContent takes a tag 1 at
        // the outer level for the start of the table id.
        content.MarkedId(1, static_cast<double>(staff)).MarkedBlock(4, params.Data()).Bytes(kSearchTermsTag, terms);
        tree.WriteContent(admin, search, content.Data(), 0, false);
    }
    // A calculated table: the salaries of each department from a least salary on (parameter 1).
    const int64_t calculated = add("cursor-calculated", folder, nodetype::kCalculatedTable, "Фонд оплаты");
    {
        // Builder wraps the template as a subquery and reads it by the columns "ID" and "f1" to
        // "f3", so the aliases are required. The department id serves as the row id. A missing
        // salary fails the comparison with :p1, so department 1 gives no row whatever the
        // parameter is.
        const std::string sql =
            "SELECT s.\"f2\" AS \"ID\", s.\"f2\" AS \"f1\", SUM(s.\"f4\") AS \"f2\", COUNT(*) AS \"f3\" "
            "FROM " +
            Rows(staff) +
            " AS s WHERE s.\"f2\" IS NOT NULL AND s.\"f4\" >= :p1 "
            "GROUP BY s.\"f2\"";
        tree.WriteContent(admin, calculated,
                          TagStream().MarkedId(6, static_cast<double>(totals)).Bytes(kTemplateTag, sql).Take(), 0,
                          false);
    }
    // A query: the staff of one grade (parameter 1).
    const int64_t query = add("cursor-query", folder, nodetype::kQuery, "Сотрудники разряда");
    {
        // The star passes "ID" and the field columns through under their own names, as the
        // wrapping query needs them.
        const std::string sql = "SELECT * FROM " + Rows(staff) + " WHERE \"f5\" = :p1";
        tree.WriteContent(admin, query,
                          TagStream().MarkedId(1, static_cast<double>(staff)).Bytes(kTemplateTag, sql).Take(), 0,
                          false);
    }
    // A table-reader script: the head count and the last hire date per department from a
    // department id on (parameter 1).
    const int64_t script = add("cursor-script", folder, nodetype::kDatabase, "Сводка по подразделениям");
    {
        // The LEFT JOIN would keep a department without staff, and COUNT of the staff id would
        // then give 0 where COUNT(*) gives 1. The aliases are plain captions, not field columns.
        const std::string sql =
            "SELECT d.\"f1\" AS \"Подразделение\", COUNT(s.\"ID\") AS \"Сотрудников\", "
            "MAX(s.\"f3\") AS \"Последний приём\" FROM " +
            Rows(departments) + " AS d LEFT JOIN " + Rows(staff) +
            " AS s ON s.\"f2\" = d.\"ID\" WHERE d.\"ID\" >= :p1 "
            "GROUP BY d.\"ID\" ORDER BY d.\"ID\"";
        tree.WriteContent(admin, script, TagStream().Bytes(kTemplateTag, sql).Take(), 0, false);
    }
    // A form whose content declares the parameters of a host-filled source: a grade (1) and a
    // name (2).
    const int64_t form = add("cursor-form", folder, nodetype::kForm, "Анкета");
    {
        // Each parameter is a head under tag 1 followed by its caption under tag 2, the layout the
        // search content uses too.
        TagStream params;
        for (const auto& [id, type, caption] : {std::tuple<int32_t, int32_t, const char*>{1, kInteger, "Разряд"},
                                                std::tuple<int32_t, int32_t, const char*>{2, kText, "Имя"}}) {
            const int32_t head[2] = {id, type};
            params.Bytes(1, std::string(reinterpret_cast<const char*>(head), sizeof head));
            params.Bytes(2, kivnet::CompactTextFromUtf8(caption));
        }
        tree.WriteContent(admin, form, TagStream().MarkedBlock(153, params.Data()).Take(), 0, false);
    }
    // A table keyed by the number of its code field, which holds the row's id: a row can be given
    // a new key.
    const int64_t posts = add("cursor-posts", folder, nodetype::kTable, "Должности");
    TableDescription k =
        Table(posts, "POSTS", "Должности", {Field(1, "CODE", "Код", kNumber), Field(2, "NAME", "Наименование", kText)});
    k.kind = 1;
    k.keyCode = "CODE";
    k.fields[0].key = true;
    tables.Define(k);
    rows.clear();
    static const char* const kPosts[3] = {"Бухгалтер", "Кассир", "Кладовщик"};
    // The code cell and the row id are given the same number, which keeps the key field in step
    // with the row's key.
    for (int i = 1; i <= 3; ++i)
        rows.push_back({static_cast<double>(i), {{1, Cell::Number(i)}, {2, Cell::Utf8(kPosts[i - 1])}}});
    tables.Insert(posts, rows);
    return made;
}

}  // namespace kva
