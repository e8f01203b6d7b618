#include "agent/AgreementDemo.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "agent/AuditLog.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/DemoNodes.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TableMetadataReader.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

using namespace agreement;
using namespace fieldtype;

constexpr int64_t kDatabase = 400;
// The session of the demo's builder, for its block of fixed ids.
constexpr double kBuilderSession = -19000;

// The record ids of the directories the engine names in the settings.
enum : int32_t { kStart = 1, kIntermediate = 2, kFinish = 3 };          // point types
enum : int32_t { kForward = 1, kBackward = 2 };                          // arc types
enum : int32_t { kReceived = 1, kSent = 2, kCommentsFixed = 3 };         // operations
enum : int32_t { kContract = 1, kMemo = 2 };                             // document kinds
enum : int32_t { kAuthor = 1, kLawyerPoint, kAccounting_, kChief_, kApprovedPoint };  // agreement points

// A field of a table as the settings designer defines it.
struct FieldSpec {
    int32_t id;
    const char* caption;
    int32_t type;
    bool notNull;
    int64_t reference = 0;  // type 6: the referenced table
    int32_t shown = 0;      // type 6: its shown field (0: none)
    std::vector<int32_t> nodeTypes = {};
};

// The definition in the settings designer's layout: 150, 20 + 151, 27, 34, 23, 49, then a group
// per field (10, 12, 13, 11, 19, 14 for a string, 26 for not null, 25 per node type, 16 + 151 and
// 17 for a reference).
std::string Definition(int64_t node, const std::vector<FieldSpec>& fields, int32_t kind = 0) {
    TagStream s;
    s.Empty(150).Empty(20).Double(151, static_cast<double>(kDatabase)).Int(27, kind).Empty(34);
    s.Bytes(23, "T" + std::to_string(node)).Int(49, 21);
    for (const FieldSpec& f : fields) {
        s.Int(10, f.id).Int(12, f.type).Bytes(13, Ansi(f.caption)).Bytes(11, "F" + std::to_string(f.id));
        s.Bytes(19, Ansi(f.caption));
        if (f.type == kText) s.Int(14, 255);
        if (f.notNull) s.Empty(26);
        for (const int32_t t : f.nodeTypes) s.Int(25, t);
        if (f.type == kReference) {
            s.Empty(16).Double(151, static_cast<double>(f.reference));
            if (f.shown != 0) s.Int(17, f.shown);
        }
    }
    return s.Take();
}

struct TableSpec {
    int64_t node;
    const char* name;
    std::vector<FieldSpec> fields;
    int32_t kind = 0;
};

// The tables in the order they are made (a reference names a table made before it).
std::vector<TableSpec> Tables() {
    const FieldSpec name{1, "Наименование", kText, true};
    const FieldSpec kind{1, "Вид документа", kReference, true, kDocumentKinds, 1};
    return {
        {kPointTypes, "Типы пунктов маршрута", {name}},
        {kArcTypes, "Типы дуг маршрута", {name}},
        {kDocumentKinds, "Виды документов", {name}},
        {kTokens,
         "Пункты согласования",
         {name, {2, "Участники", kNode, false, 0, 0, {nodetype::kUser, nodetype::kGroup}}}},
        {kContragents, "Контрагенты", {name}},
        {kBranches, "Филиалы", {name}},
        {kPoints,
         "Пункты маршрута",
         {kind,
          {2, "Тип пункта", kReference, true, kPointTypes, 1},
          {3, "Пункт согласования", kReference, true, kTokens, 1},
          {4, "Настройки ПСов", kNode, false, 0, 0, {nodetype::kSearch, nodetype::kTable}},
          {5, "Дата начала существования", kDateTime, false},
          {6, "Дата конца существования", kDateTime, false}}},
        {kArcs,
         "Дуги маршрута",
         {{1, "Начальный узел", kReference, true, kPoints, 0},
          {2, "Конечный узел", kReference, true, kPoints, 0},
          {3, "Тип дуги", kReference, true, kArcTypes, 1},
          {4, "Вид документа", kReference, true, kDocumentKinds, 1},
          {5, "Дата начала существования", kDateTime, false},
          {6, "Дата конца существования", kDateTime, false}}},
        {kJournal,
         "Журнал документов",
         {kind,
          {2, "Имя документа", kText, true},
          {3, "Текущая итерация", kInteger, true},
          {4, "Идентификатор документа", kNumber, false},
          {5, "Дата создания", kDateTime, false},
          {6, "Филиал", kReference, false, kBranches, 1},
          {7, "Дата модификации", kDateTime, false}}},
        {kPassedArcs,
         "Пройденные дуги",
         {{1, "Документ", kReference, true, kJournal, 2}, {2, "Дуга", kReference, true, kArcs, 0}}},
        {kSubjects,
         "Предметы согласования",
         {{1, "Документ", kReference, true, kJournal, 2},
          {2, "Таблица", kNode, true, 0, 0, {nodetype::kTable, nodetype::kSearch}},
          {3, "Запись", kNumber, true},
          {4, "Вышестоящий предмет", kReference, false, kSubjects, 0},
          {5, "Игнорировать", kBoolean, false},
          {6, "Удален", kBoolean, false}}},
        {kOperations, "Операции", {name}},
        // "Контрагент" and "Операция" stay nullable: the engine writes them empty for a point's
        // own entries and for the entries of subjects, which a not-null check would refuse.
        {kHistory,
         "История согласования",
         {{1, "Документ", kReference, true, kJournal, 2},
          {2, "Дата события", kDateTime, true},
          {3, "Пункт маршрута", kReference, true, kPoints, 0},
          {4, "Пользователь", kNode, false, 0, 0, {nodetype::kUser}},
          {5, "Предмет согласования", kReference, false, kSubjects, 0},
          {6, "Комментарий", kText, false},
          {7, "Согласован", kBoolean, false},
          {8, "Итерация", kInteger, true},
          {9, "Контрагент", kReference, false, kContragents, 1},
          {10, "Операция", kReference, false, kOperations, 1},
          {11, "Принадлежность документу", kBoolean, false},
          {12, "Актуальность", kBoolean, false},
          {13, "Полный комментарий", kBlob, false}}},
        {kSubjectsConfiguration,
         "Настройки согласуемых предметов",
         {{1, "Таблица", kNode, true, 0, 0, {nodetype::kTable, nodetype::kSearch}}, {2, "Запись", kNumber, true}},
         2},
        {kCommentFiles,
         "Файлы комментариев",
         {{1, "Наименование", kText, false},
          {2, "Файл", kBlob, false},
          {3, "Операция", kReference, false, kHistory, 10}}},
        {kSchemes,
         "Схемы маршрутов",
         {{1, "Вид документа", kReference, false, kDocumentKinds, 1},
          {2, "Дата создания", kDateTime, true},
          {3, "Дата удаления", kDateTime, false}}},
    };
}

std::vector<RowValues> Names(std::initializer_list<std::pair<double, const char*>> rows) {
    std::vector<RowValues> out;
    for (const auto& [id, text] : rows) out.push_back({id, {{1, Cell::Utf8(text)}}});
    return out;
}

// The points and arcs of a route of kind valid from created on: "Автор" → "Юрист" and
// "Бухгалтерия" → "Руководитель" → "Утверждено", and from each point between back to the start.
// Row ids of the points from first on, of the arcs from firstArc on.
struct Route {
    std::vector<RowValues> points, arcs;
};
Route RouteOf(int32_t kind, double created, double first, double firstArc) {
    Route r;
    struct Point {
        int32_t type, token;
    };
    const Point points[] = {{kStart, kAuthor},
                            {kIntermediate, kLawyerPoint},
                            {kIntermediate, kAccounting_},
                            {kIntermediate, kChief_},
                            {kFinish, kApprovedPoint}};
    for (size_t i = 0; i < std::size(points); ++i) {
        r.points.push_back({first + static_cast<double>(i),
                            {{1, Cell::Number(kind)},
                             {2, Cell::Number(points[i].type)},
                             {3, Cell::Number(points[i].token)},
                             {5, Cell::Number(created)}}});
    }
    struct Arc {
        size_t from, to;
        int32_t type;
    };
    const Arc arcs[] = {{0, 1, kForward},  {0, 2, kForward},  {1, 3, kForward},  {2, 3, kForward},
                        {3, 4, kForward},  {1, 0, kBackward}, {2, 0, kBackward}, {3, 0, kBackward}};
    for (size_t i = 0; i < std::size(arcs); ++i) {
        r.arcs.push_back({firstArc + static_cast<double>(i),
                          {{1, Cell::Number(first + static_cast<double>(arcs[i].from))},
                           {2, Cell::Number(first + static_cast<double>(arcs[i].to))},
                           {3, Cell::Number(arcs[i].type)},
                           {4, Cell::Number(kind)},
                           {5, Cell::Number(created)}}});
    }
    return r;
}

// A long route of n points for loads: the start, n - 2 points between (their agreement points in
// turn), the finish; forward arcs from each point to the next and to the one after it, from the
// first five also to the third after them, and a backward arc from each point between to the one
// before: 3n arcs, a route that passes every check.
Route LadderRouteOf(int32_t kind, double created, uint32_t n, double first, double firstArc) {
    Route r;
    const int32_t tokens[] = {kLawyerPoint, kAccounting_, kChief_};
    for (uint32_t i = 0; i < n; ++i) {
        const bool start = i == 0, finish = i + 1 == n;
        r.points.push_back({first + i,
                            {{1, Cell::Number(kind)},
                             {2, Cell::Number(start ? kStart : finish ? kFinish : kIntermediate)},
                             {3, Cell::Number(start ? kAuthor : finish ? kApprovedPoint : tokens[i % 3])},
                             {5, Cell::Number(created)}}});
    }
    double arc = firstArc;
    const auto add = [&](uint32_t from, uint32_t to, int32_t type) {
        r.arcs.push_back({arc++,
                          {{1, Cell::Number(first + from)},
                           {2, Cell::Number(first + to)},
                           {3, Cell::Number(type)},
                           {4, Cell::Number(kind)},
                           {5, Cell::Number(created)}}});
    };
    for (uint32_t i = 0; i + 1 < n; ++i) add(i, i + 1, kForward);
    for (uint32_t i = 0; i + 2 < n; ++i) add(i, i + 2, kForward);
    for (uint32_t i = 0; i < 5 && i + 3 < n; ++i) add(i, i + 3, kForward);
    for (uint32_t i = 1; i + 1 < n; ++i) add(i, i - 1, kBackward);
    return r;
}

}  // namespace

std::string AgreementSettingsContent() {
    TagStream s;
    const auto table = [&](uint8_t tag, int64_t node) { s.MarkedId(tag, static_cast<double>(node)); };
    // The route points: kind, type, agreement point, creation and deletion time; the point types.
    table(1, kPoints);
    s.Int(2, 1).Int(3, 2).Int(4, 3).Int(9, 5).Int(8, 6).Double(5, kStart).Double(6, kIntermediate).Double(7, kFinish);
    s.Int(10, 4);
    // The route arcs.
    table(15, kArcs);
    s.Int(16, 1).Int(17, 2).Int(18, 3).Int(23, 5).Int(22, 6).Double(19, kForward).Double(20, kBackward).Int(21, 4);
    // The colours of the comment cells at their defaults.
    s.Int(30, 0x0000FFFF).Int(31, 0x00FFFFFF).Int(32, 0x00F5F5F5).Int(33, 0x00F5F5F5).Int(34, 0x0000FFFF);
    table(24, kSubjectsConfiguration);
    s.Int(25, 1).Int(26, 2);
    table(40, kJournal);
    s.Int(41, 1).Int(42, 2).Int(43, 3).Int(44, 4).Int(45, 5).Int(47, 7).Int(46, 6);
    table(55, kPassedArcs);
    s.Int(56, 1).Int(57, 2);
    table(65, kHistory);
    s.Int(66, 1).Int(67, 2).Int(68, 3).Int(69, 4).Int(70, 5).Int(71, 6).Int(170, 13).Int(72, 7).Int(74, 8);
    s.Int(75, 9).Int(76, 10).Double(77, kSent).Double(78, kReceived).Double(79, kCommentsFixed);
    s.Int(180, 11).Int(181, 12);
    table(80, kSubjects);
    s.Int(81, 1).Int(82, 2).Int(83, 3).Int(84, 4).Int(85, 5).Int(86, 6);
    table(95, kAudit);
    // The contragents shown by their own name field: no name path (tag 112).
    table(110, kContragents);
    s.Int(111, 1);
    table(150, kCommentFiles);
    s.Int(151, 1).Int(152, 2).Int(153, 3);
    table(140, kSchemes);
    s.Int(141, 2).Int(142, 3).Int(143, 1);
    // No image list in the demo: the subjects whose children have comments show no picture.
    table(125, 0);
    s.Int(126, 0);
    s.Int(230, kLpuConstant);
    return s.Take();
}

void AddAgreementDemo(Database& db, TreeStore& tree, DataTables& tables, const AgreementLogins& logins) {
    const Principal admin = tree.Who(logins.admin);
    DemoNodes nodes(db, tree, admin, kFolder, kChief, kBuilderSession);
    auto add = [&](int64_t id, int64_t parent, int32_t type, const char* name) { nodes.Add(id, parent, type, name); };
    // The groups of the points and their users; "user" writes the documents as their author.
    const std::pair<int64_t, const char*> groups[] = {{kAuthors, "Автор"},
                                                      {kLawyers, "Юрист"},
                                                      {kAccounting, "Бухгалтерия"},
                                                      {kChiefs, "Руководитель"},
                                                      {kApproved, "Утверждено"}};
    for (const auto& [id, name] : groups) add(id, node::kUsers, nodetype::kGroup, name);
    tree.AddMember(logins.lawyer, "lawyer", kLawyer, {kLawyers});
    tree.AddMember(logins.accountant, "accountant", kAccountant, {kAccounting});
    tree.AddMember(logins.chief, "chief", kChief, {kChiefs});
    tree.JoinGroup(static_cast<int64_t>(tree.ClientUserId(logins.user)), kAuthors);

    add(kFolder, node::kRoot, nodetype::kFolder, "Согласование");
    // Every point's group reads and changes the rows of the agreement tables (a lock on a journal
    // record wants the change of rows on the journal).
    for (const auto& [id, name] : groups)
        tree.SetAcl(admin, kFolder, {id, tableright::kReadRows | tableright::kWriteRows, 0}, nodes.Touched());
    add(kSettings, kFolder, nodetype::kAgreement, "Согласование договоров");
    EnsureAuditTable(db, tree, tables, kDatabase, kAudit);
    for (const TableSpec& t : Tables()) {
        add(t.node, kSettings, nodetype::kTable, t.name);
        ApplyTableMetadata(db, tree, tables, admin, t.node, Definition(t.node, t.fields, t.kind), 0);
    }
    tables.Insert(kPointTypes, Names({{kStart, "Исходный"}, {kIntermediate, "Промежуточный"}, {kFinish, "Конечный"}}));
    tables.Insert(kArcTypes, Names({{kForward, "Прямая"}, {kBackward, "Обратная"}}));
    tables.Insert(kOperations, Names({{kSent, "Документ отправлен дальше по маршруту"},
                                      {kReceived, "Документ пришел в пункт маршрута"},
                                      {kCommentsFixed, "Замечания исправлены"}}));
    tables.Insert(kDocumentKinds, Names({{kContract, "Договор"}, {kMemo, "Служебная записка"}}));
    tables.Insert(kContragents,
                  Names({{1, "ООО «Вектор»"}, {2, "АО «Северная верфь»"}, {3, "ИП Смирнова Е. А."}}));
    tables.Insert(kBranches, Names({{1, "Главный офис"}, {2, "Филиал «Южный»"}}));
    std::vector<RowValues> tokens;
    const std::pair<const char*, int64_t> participants[] = {
        {"Автор", kAuthors}, {"Юрист", kLawyers}, {"Бухгалтерия", kAccounting},
        {"Руководитель", kChiefs}, {"Утверждено", kApproved}};
    double row = 0;
    for (const auto& [name, group] : participants)
        tokens.push_back({++row, {{1, Cell::Utf8(name)}, {2, Cell::Number(static_cast<double>(group))}}});
    tables.Insert(kTokens, tokens);
    // The route of contracts, valid from now on; the memos have none.
    const double now = NowDays();
    const Route route = RouteOf(kContract, now, 1, 1);
    tables.Insert(kPoints, route.points);
    tables.Insert(kArcs, route.arcs);
    tables.Insert(kSchemes, {{1, {{1, Cell::Number(kContract)}, {2, Cell::Number(now)}}}});
    tree.SetServerContent(kSettings, AgreementSettingsContent());
    nodes.Finish();
}

namespace {

// The points, arcs and scheme of the kind that are valid (deletion time empty) end at the moment,
// and the route made (from the next free row ids of the points and the arcs) with a scheme begins
// there, in one transaction. One part {1: the scheme's row id}.
template <class MakeRoute>
void ReplaceRoute(RequestContext& r, uint32_t kind, double moment, MakeRoute makeRoute) {
    for (const int64_t table : {kPoints, kArcs, kSchemes}) ChangeableTable(r, static_cast<double>(table));
    DataTables& tables = *r.Server().tables;
    Database& db = r.Server().db;
    double scheme = 0;
    db.Transacted([&] {
        // The deletion time is field 6 of the points and arcs, field 3 of the schemes; the kind
        // is field 4 of the arcs, field 1 of the others.
        const struct {
            int64_t table;
            int32_t kindField, deletedField;
        } ends[] = {{kPoints, 1, 6}, {kArcs, 4, 6}, {kSchemes, 1, 3}};
        for (const auto& e : ends) {
            const std::vector<double> valid = db.Locked([&](sqlite3* h) {
                const std::string sql = "SELECT \"ID\" FROM \"" + RowsTableName(e.table) + "\" WHERE \"" +
                                        FieldColumnName(e.kindField) + "\" = ?1 AND \"" +
                                        FieldColumnName(e.deletedField) + "\" IS NULL";
                Statement s(h, sql.c_str());
                s.Int(1, kind);
                std::vector<double> ids;
                while (s.Step()) ids.push_back(s.RealColumn(0));
                return ids;
            });
            for (const double id : valid) tables.UpdateNumber(e.table, id, e.deletedField, moment);
        }
        const Route route = makeRoute(tables.NextRowId(kPoints), tables.NextRowId(kArcs));
        tables.Insert(kPoints, route.points);
        tables.Insert(kArcs, route.arcs);
        scheme = tables.NextRowId(kSchemes);
        tables.Insert(kSchemes, {{scheme, {{1, Cell::Number(kind)}, {2, Cell::Number(moment)}}}});
    });
    r.Part(TagStream().Double(1, scheme).Take());
    r.End();
}

// Test command: a new version of the route of a document kind (1: u32 kind, 2: double moment):
// the demo's route.
void AddRouteVersion(RequestContext& r) {
    const RequestBody body(r.Body());
    const std::optional<uint32_t> kind = body.Value<uint32_t>(1);
    const std::optional<double> moment = body.Value<double>(2);
    if (!kind || !moment || *kind == 0 || *kind > 2) throw MalformedBody();
    ReplaceRoute(r, *kind, *moment, [&](double first, double firstArc) {
        return RouteOf(static_cast<int32_t>(*kind), *moment, first, firstArc);
    });
}

// Test command: a long route of a document kind for loads (1: u32 kind, 2: double moment, 3: u32
// points, 4 to 100,000): the ladder route of that many points and three times as many arcs.
void AddLongRoute(RequestContext& r) {
    const RequestBody body(r.Body());
    const std::optional<uint32_t> kind = body.Value<uint32_t>(1), points = body.Value<uint32_t>(3);
    const std::optional<double> moment = body.Value<double>(2);
    if (!kind || !moment || !points || *kind == 0 || *kind > 2 || *points < 4 || *points > 100000)
        throw MalformedBody();
    ReplaceRoute(r, *kind, *moment, [&](double first, double firstArc) {
        return LadderRouteOf(static_cast<int32_t>(*kind), *moment, *points, first, firstArc);
    });
}

// Test command: a user joins a group of the route's points (1: double user node, 2: double group
// node); the administrator's only. Takes effect at the user's next login.
void AddMember(RequestContext& r) {
    if (!Caller(r).admin) throw TreeError("Нет прав на изменение состава групп");
    const RequestBody body(r.Body());
    const std::optional<double> user = body.Value<double>(1), group = body.Value<double>(2);
    if (!user || !group) throw MalformedBody();
    const auto g = static_cast<int64_t>(*group);
    if (g < kAuthors || g > kApproved || static_cast<double>(g) != *group)
        throw TreeError("Узел " + std::to_string(g) + " не является группой пунктов согласования");
    TreeStore& tree = *r.Server().tree;
    const auto u = static_cast<int64_t>(*user);
    if (static_cast<double>(u) != *user || !tree.User(u)) throw TreeError("Узел " + std::to_string(u) + " не найден");
    tree.JoinGroup(u, g);
    r.End();
}

constexpr Command kAgreementCommands[] = {
    {kAddRouteVersion, "add a version of an agreement route", true, true, AsTableCommand<AddRouteVersion>},
    {kAddMember, "add a member to an agreement point's group", true, true, AsTableCommand<AddMember>},
    {kAddLongRoute, "add a long agreement route", true, true, AsTableCommand<AddLongRoute>},
};

}  // namespace

const Command* FindAgreementCommand(uint32_t code, bool testCommands) noexcept {
    return FindIn(kAgreementCommands, code, testCommands);
}

}  // namespace kva
