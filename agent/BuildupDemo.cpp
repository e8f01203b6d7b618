#include "agent/BuildupDemo.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/DemoNodes.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

using namespace buildup;
using namespace fieldtype;

constexpr int64_t kDatabase = 400, kAllUsers = 20;
// The session of the demo's builder, for its block of fixed ids.
constexpr double kBuilderSession = -17000;
// The field of the events that names their equipment row: the links lookup asked for an item's
// links from the events table answers its references.
constexpr int32_t kEventItemField = 608;
// The size of the load fixture's item by default, and at most.
constexpr uint32_t kLoadEvents = 100000, kMaxLoadEvents = 1000000;

// Days since 1899-12-30 of a civil date, plus hours and minutes.
double Day(int y, int m, int d, int hh = 0, int mm = 0) {
    auto civil = [](int64_t yy, int64_t mo, int64_t dd) {
        yy -= mo <= 2;
        const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
        const int64_t yoe = yy - era * 400;
        const int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return static_cast<double>(civil(y, m, d) - civil(1899, 12, 30)) + (hh * 60 + mm) / 1440.0;
}
double Hours(double h) { return h / 24.0; }

FieldDescription Field(int32_t id, const char* identifier, const char* caption, int32_t type, int32_t format = 0,
                       double reference = 0, int32_t shows = 0) {
    FieldDescription f;
    f.id = id;
    f.code = f.name = identifier;
    f.caption = caption;
    f.type = type;
    f.format = format;
    f.referenceTable = reference;
    f.displayField = shows;
    return f;
}

// The name field every directory shows.
int32_t NameField(int64_t directory) { return static_cast<int32_t>((directory - kFolder) * 100 + 1); }
FieldDescription Ref(int32_t id, const char* identifier, const char* caption, int64_t directory) {
    return Field(id, identifier, caption, kReference, 0, static_cast<double>(directory), NameField(directory));
}

TableDescription Table(int64_t node, const char* name, const char* title, std::vector<FieldDescription> fields,
                       int32_t kind = 0) {
    TableDescription t;
    t.node = node;
    t.database = kDatabase;
    t.tableName = name;
    t.title = title;
    t.kind = kind;
    // A calculated table's rows are made by the client's build-up provider and never stored, so the
    // client numbers them itself instead of asking kva for every row's id.
    t.tag59 = kind == 2 ? 0 : 1;
    t.fields = std::move(fields);
    return t;
}

struct Described {
    const char* caption;
    const char* identifier;
    int32_t type;
    int32_t format;
};
// A table's fields from a description list: ids from first on, in order.
std::vector<FieldDescription> Fields(int32_t first, std::initializer_list<Described> list) {
    std::vector<FieldDescription> out;
    for (const Described& d : list) {
        std::string identifier = d.identifier;
        if (identifier.empty()) identifier = "F" + std::to_string(first);
        out.push_back(Field(first++, identifier.c_str(), d.caption, d.type, d.format));
    }
    return out;
}

// The field lists of the source and result tables, as the wizard creates them.
std::vector<FieldDescription> InOutFields() {
    std::vector<FieldDescription> f = {
        Field(601, "EventDate", "Дата", kDateTime, 401),
        Field(602, "EventTime", "Время", kDateTime, 404),
        Ref(603, "Event", "Событие", kEvents),
        Ref(604, "Repair", "Вид ремонта", kRepairKinds),
        Ref(605, "StopCause", "Причина останова", kStopCauses),
        Field(606, "EventDuration", "Продолжительность события", kInterval),
        // The item of the events that the relation of the equipment (tagged 2001) selects: a
        // number, not a reference, so that a selection of elements (link 1) stays one.
        Field(607, "Item", "Оборудование", kNumber),
        // The equipment row that holds the event, as a reference: the links lookup asked for an
        // item's links from the events table answers it, so an item is found to hold its events.
        Ref(kEventItemField, "EventItem", "Элемент расчета", kEquipment),
    };
    return f;
}

std::vector<FieldDescription> SourceFields() {
    std::vector<FieldDescription> f =
        Fields(801, {{"От ремонта", "Repair", kReference, 0},
                     {"От даты", "StartDate", kDateTime, 401},
                     {"Время в работе", "Bldup", kInterval, 504},
                     {"Время в ремонте", "RepairTime", kInterval, 504},
                     {"Время в остановах(не ремонтах)", "ReservTime", kInterval, 504},
                     {"Время вне резерва", "OutOfReservTime", kInterval, 504},
                     {"Число пусков", "StartCount", kInteger, 0},
                     {"Число отключений на ремонт", "RepairStopCount", kInteger, 0},
                     {"Число отключений(не на ремонт)", "ReservStopCount", kInteger, 0},
                     {"Число отключений вне резерва", "OutOfReservStopCount", kInteger, 0},
                     {"Общее число отключений", "WholeStopCount", kInteger, 0},
                     {"Время в аварийных остановах", "FaultTime", kInterval, 504},
                     {"Число аварийных остановов", "FaultCount", kInteger, 0}});
    f[0].referenceTable = kRepairKinds;
    f[0].displayField = NameField(kRepairKinds);
    return f;
}

constexpr int32_t kResultFieldCount = 27, kRepairResultFieldCount = 5, kStopResultFieldCount = 3;

std::vector<FieldDescription> ResultFields() {
    std::vector<FieldDescription> f =
        Fields(1101, {{"Наименование периода", "", kText, 0},
                      {"Период", "", kDateTime, 0},
                      {"Время включения", "", kDateTime, 404},
                      {"Время отключения", "", kDateTime, 404},
                      {"Число часов в работе общее", "", kInterval, 0},
                      {"Число часов в простое общее", "", kInterval, 0},
                      {"Число часов в ремонте общее", "", kInterval, 0},
                      {"Число часов в остановах(не ремонтах) общее", "", kInterval, 0},
                      {"Число включений общее", "", kInteger, 0},
                      {"Число отключений общее", "", kInteger, 0},
                      {"Число отключений на ремонт общее", "", kInteger, 0},
                      {"Число отключений в останов(не ремонт) общее", "", kInteger, 0},
                      {"Число часов вне резерва общее", "", kInterval, 0},
                      {"Число отключений вне резерва общее", "", kInteger, 0},
                      {"Вид ремонта", "Repair", kReference, 0},
                      {"Дата окончания ремонта", "", kDateTime, 0},
                      {"Число аварийных остановов общее", "", kInteger, 0},
                      {"Число часов в аварийных остановах общее", "", kInterval, 0},
                      {"Число ремонтов общее", "", kInteger, 0},
                      {"Число включений из ремонта общее", "", kInteger, 0},
                      {"Число включений из останова(не ремонта) общее", "", kInteger, 0},
                      {"Число часов непрерывающих событий общее", "", kInterval, 0},
                      {"Число непрерывающих событий общее", "", kInteger, 0},
                      {"Календарное время", "", kInterval, 0},
                      {"Время в демонтаже", "", kInterval, 0},
                      {"Время простоев во вне ремонта общее", "", kInterval, 0},
                      {"Число простоев во вне ремонта общее", "", kInteger, 0}});
    f[0].maxLength = 100;
    f[14].referenceTable = kRepairKinds;
    f[14].displayField = NameField(kRepairKinds);
    return f;
}

// The on/off events of the demo year 2010 and the owners' events.
struct Event {
    int64_t table;  // the row's master: equipment or owner
    double row;
    double at;      // date and time
    int32_t event;  // a row of the events directory
    int32_t repair = 0, cause = 0;
    double duration = 0;
    bool byRelation = false;  // reached through the tagged relation, not as an element
};

enum EventRow : int32_t { kOn = 1, kToRepair, kToReserve, kOutOfReserve, kFault, kInspection, kDemount, kIdle };
enum Repair : int32_t { kCurrent = 1, kMedium, kCapital };

std::vector<Event> DemoEvents() {
    const int64_t E = kEquipment, A = kOwners;
    return {
        // E1: a repair across two days, two events on a day, the autumn clock change of 2010
        // (31.10 at 03:00 the clocks went back), two repair kinds and a non-interrupting
        // inspection during the second repair.
        {E, 1, Day(2010, 1, 11, 8), kOn},
        {E, 1, Day(2010, 3, 15, 10), kToRepair, kCurrent},
        {E, 1, Day(2010, 3, 16, 14), kOn},
        {E, 1, Day(2010, 5, 20, 17, 30), kOn},  // recorded after the stop it ends
        {E, 1, Day(2010, 5, 20, 9), kFault, 0, 1},
        {E, 1, Day(2010, 10, 30, 22), kToReserve},
        {E, 1, Day(2010, 10, 31, 2, 30), kOutOfReserve},
        {E, 1, Day(2010, 10, 31, 6), kOn},
        {E, 1, Day(2010, 12, 1, 8), kToRepair, kCapital},
        {E, 1, Day(2010, 12, 3, 12), kInspection, 0, 0, Hours(2)},
        {E, 1, Day(2010, 12, 10, 16), kOn},
        // E2: written off on 30.09.2010, a medium repair and an idle time out of repair.
        {E, 2, Day(2010, 2, 1, 7), kOn},
        {E, 2, Day(2010, 4, 10, 8), kToRepair, kMedium},
        {E, 2, Day(2010, 4, 12, 18), kOn},
        {E, 2, Day(2010, 7, 5, 11), kIdle, 0, 2},
        {E, 2, Day(2010, 7, 6, 11), kOn},
        {E, 2, Day(2010, 9, 30, 12), kDemount},
        // E3 moves between owners and takes their events: its own switch-on is reached through the
        // relation alone, so the links lookup does not find it to hold events of its own.
        {E, 3, Day(2010, 1, 1), kOn, 0, 0, 0, true},
        {A, kA1, Day(2010, 1, 15, 8), kOn},
        {A, kA1, Day(2010, 3, 20, 9), kToReserve},
        {A, kA1, Day(2010, 3, 25, 9), kOutOfReserve},
        {A, kA1, Day(2010, 3, 25, 10), kOn},
        {A, kA2, Day(2010, 7, 10, 8), kOn},
        {A, kA2, Day(2010, 11, 1, 8), kToRepair, kCurrent},
        {A, kA2, Day(2010, 11, 3, 20), kOn},
        // E4 details its events.
        {E, 4, Day(2010, 3, 1, 8), kOn},
        {E, 4, Day(2010, 6, 15, 13), kIdle, 0, 3},
        {E, 4, Day(2010, 6, 16, 8), kOn},
        // E5's events name it in their item field.
        {E, 5, Day(2010, 1, 10, 8), kOn, 0, 0, 0, true},
        {E, 5, Day(2010, 8, 10, 8), kToRepair, kMedium, 0, 0, true},
        {E, 5, Day(2010, 8, 20, 8), kOn, 0, 0, 0, true},
        // E6 came into operation on 01.03.2010.
        {E, 6, Day(2010, 3, 1, 9), kOn},
        {E, 6, Day(2010, 9, 1, 9), kToReserve},
        {E, 6, Day(2010, 10, 1, 9), kOutOfReserve},
        {E, 6, Day(2010, 10, 1, 10), kOn},
        // E7 has neither an insertion date nor a date row: it is in operation from its first
        // switch-on.
        {E, 7, Day(2010, 7, 1, 8), kOn},
        {E, 7, Day(2010, 9, 1, 8), kToRepair, kCurrent},
        {E, 7, Day(2010, 9, 3, 8), kOn},
    };
}

RowValues EventValues(double id, const Event& e) {
    const double day = std::floor(e.at);
    RowValues v{id, {{601, Cell::Number(day)}, {602, Cell::Number(e.at - day)}, {603, Cell::Number(e.event)}}};
    if (e.repair) v.cells.emplace_back(604, Cell::Number(e.repair));
    if (e.cause) v.cells.emplace_back(605, Cell::Number(e.cause));
    if (e.duration != 0) v.cells.emplace_back(606, Cell::Number(e.duration));
    // Every equipment event names its item, so that the relation the build-up selects by finds the
    // events of each item; the owners' events are their elements only.
    if (e.table == kEquipment) v.cells.emplace_back(607, Cell::Number(e.row));
    // E3's and E5's events are reached through the relation alone: the links lookup finds none of them.
    if (e.table == kEquipment && !e.byRelation) v.cells.emplace_back(kEventItemField, Cell::Number(e.row));
    return v;
}

// Element links (a commit's kind 7, selected with link 1): the detail row belongs to the master.
class ElementLinks {
public:
    explicit ElementLinks(sqlite3* h)
        : put_((PrepareDataRowLinks(h), h),
               "INSERT INTO data_row_links (table_id, row_id, linked_table, linked_row, kind, link) "
               "VALUES (?1, ?2, ?3, ?4, 7, 1)") {}
    void Add(int64_t masterTable, double masterRow, int64_t detailTable, double detailRow) {
        put_.Real(1, static_cast<double>(masterTable));
        put_.Real(2, masterRow);
        put_.Real(3, static_cast<double>(detailTable));
        put_.Real(4, detailRow);
        put_.Step();
        put_.Reset();
    }

private:
    Statement put_;
};

std::string Words(std::initializer_list<int32_t> words) {
    std::string out;
    for (const int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

// A search content: the table, its parameters' descriptors (with the value the search takes
// unless its caller gives one) and kva's terms.
std::string SearchNodeContent(int64_t table, int32_t field, int32_t paramType, const char* caption,
                              std::optional<int32_t> value = std::nullopt) {
    TagStream params;
    params.Bytes(1, Words({1, paramType})).Bytes(2, kivnet::CompactTextFromUtf8(caption));
    if (value) params.Int(10, *value);
    return TagStream()
        .MarkedId(1, static_cast<double>(table))
        .MarkedBlock(4, params.Data())
        .Bytes(kSearchTermsTag, Words({field, static_cast<int32_t>(SearchOp::Equal), 1}))
        .Take();
}

// --- the stored settings of a build-up node, item by item in the settings' order ---

std::string Text1251(const char* utf8) { return Ansi(utf8); }

// A field path: per step 1 (empty), the table's node ref, 2 the field.
std::string Path(std::initializer_list<std::pair<int64_t, int32_t>> steps) {
    TagStream s;
    for (const auto& [table, field] : steps) s.MarkedId(1, static_cast<double>(table)).Int(2, field);
    return s.Take();
}
// A path list of one entry per path.
std::string PathList(std::initializer_list<std::string> paths) {
    TagStream s;
    for (const std::string& p : paths) s.MarkedBlock(1, p);
    return s.Take();
}
// A field map: per item 20 with {the result table's field, the position of its calculated field}.
std::string FieldMap(int32_t firstField, int32_t count) {
    TagStream s;
    for (int32_t i = 0; i < count; ++i) s.Bytes(20, Words({firstField + i, i}));
    return s.Take();
}

struct InputParameter {
    int32_t id, type;
    const char* name;
    const char* caption;
};
std::string InputParameters() {
    static const InputParameter kParams[] = {
        {81, 4, "StartDate", "Начало периода"},
        {82, 4, "EndDate", "Конец периода"},
        {96, 4, "DateDate", "На дату"},
        {83, 7, "ByYear", "Итого по годам"},
        {84, 7, "ByQuarters", "Итого по кварталам"},
        {85, 7, "ByMonths", "Итого по месяцам"},
        {86, 7, "ByDecades", "Итого по декадам"},
        {87, 7, "ByDays", "Итого по суткам"},
        {88, 7, "ByLastRepairs", "Итого от последних ремонтов"},
        {89, 7, "ByOperationStart", "Итого от начала эксплуатации"},
        {97, 7, "DontShowWhole", "Не показывать итого за период"},
        {98, 7, "DayBeginning", "Другое начало суток"},
        {99, 7, "IsTimeEndDate", "Учитывать время конца периода"},
        {100, 7, "IsIncludeTimeEndDate", "Включительно время конца периода"},
        {101, 7, "IsDaylightSavingTime", "Учитывать зимнее/летнее время"},
    };
    TagStream s;
    for (const InputParameter& p : kParams) {
        s.Bytes(1, Words({p.id, p.type})).Bytes(16, Text1251(p.name)).Bytes(2, Text1251(p.caption));
        switch (p.id) {
            case 81: s.Int(3, 401).Int(9, 4); break;
            case 82: s.Int(3, 401).Int(9, 1); break;
            case 96: s.Int(3, 401).Empty(14); break;
            default: s.Int(10, p.id == 83 || p.id == 101 ? 1 : 0); break;
        }
    }
    return s.Take();
}

struct Column {
    int32_t id, width;
    const char* name;
    int32_t type, kind;
};
// The form "Основная": the period, the switching times of the day totals and the main totals.
void MainForm(TagStream& s) {
    static const Column kColumns[] = {
        {-22, 150, "Наименование периода", 3, 1},
        {-15, 80, "Период", 4, 1},
        {-14, 80, "Время включения", 3, 2},
        {-13, 80, "Время отключения", 3, 2},
        {-12, 90, "Число часов в работе общее", 5, 1},
        {-10, 90, "Число часов в ремонте общее", 5, 1},
        {-9, 90, "Число часов останове(не ремонте) общее", 5, 1},
        {-8, 70, "Число включений общее", 1, 1},
        {-7, 70, "Число отключений общее", 1, 1},
        {-23, 90, "Число часов в аварийных остановах общее", 5, 1},
    };
    s.Int(64, 1).Bytes(64, Text1251("Основная"));
    for (const Column& c : kColumns)
        s.Int(80, c.id).Int(80, c.width).Bytes(80, Text1251(c.name)).Int(80, c.type).Int(80, c.kind);
}

std::string ExtraParameters(bool movements) {
    TagStream s;
    s.Double(14, 0);
    if (!movements) return s.Take();
    // The event map: each state of the calculation by its row of the events directory.
    TagStream map;
    for (int32_t state = 1; state <= 8; ++state) map.Int(1, state).Double(2, state);
    s.MarkedBlock(15, map.Data());
    // The equipment: its owner is found among the owners by the element link; its detailing
    // field says whether its events are detailed.
    s.Double(1, static_cast<double>(kEquipment)).Int(21, 406);
    s.MarkedBlock(2, TagStream().Double(3, static_cast<double>(kOwners)).Int(4, 1).Data());
    // The owners hold their events by their switch value: every owner that is no warehouse.
    s.Double(1, static_cast<double>(kOwners)).Int(8, 502).Int(9, 0);
    TagStream writeOff;
    writeOff.MarkedBlock(1, TagStream().MarkedId(2, static_cast<double>(kEquipment)).Int(3, 405).Data());
    s.MarkedBlock(16, writeOff.Data());
    s.MarkedBlock(17, Path({{kRepairSetups, 1603}}));
    s.MarkedBlock(18, Path({{kRepairSetups, 1604}}));
    TagStream span;
    span.MarkedId(1, static_cast<double>(kPrioritySearch)).Int(2, 1);
    span.MarkedBlock(3, Path({{kPriorities, 1802}})).MarkedBlock(4, Path({{kPriorities, 1803}}));
    s.MarkedBlock(19, span.Data());
    TagStream detailing;
    detailing.MarkedId(1, static_cast<double>(kDetailing)).Int(2, 1).Int(3, 1701).Int(4, 1702);
    s.MarkedBlock(20, detailing.Data());
    return s.Take();
}

std::string Movement() {
    TagStream repair;
    repair.MarkedId(1, static_cast<double>(kRepairMovements)).Int(2, 1501).Int(3, 1502).Int(4, 1503);
    TagStream m;
    m.MarkedId(1, static_cast<double>(kMovements)).Int(2, 1403).Int(3, 1404).Int(4, 1401).Int(5, 1402);
    m.MarkedId(6, static_cast<double>(kWarehouses)).MarkedBlock(7, repair.Data());
    return m.Take();
}

const char* const kEventNames[8] = {"Включение",         "В ремонт", "В резерв", "Вне резерва",
                                    "Аварийный останов", "Осмотр",   "Демонтаж", "Простой вне ремонта"};

}  // namespace

std::string BuildupContent(int64_t node) {
    const bool movements = node == kWithMovements;
    TagStream s;
    auto table = [&](uint8_t tag, int64_t id) { s.Int(tag, 0).Double(151, static_cast<double>(id)); };
    table(16, kInOut);
    table(112, kDates);
    table(113, kSources);
    table(114, kRepairSources);
    table(115, kStopSources);
    s.MarkedId(116, static_cast<double>(kResults)).Bytes(202, FieldMap(1101, kResultFieldCount));
    s.MarkedId(117, static_cast<double>(kRepairResults)).Bytes(202, FieldMap(1201, kRepairResultFieldCount));
    s.MarkedId(118, static_cast<double>(kStopResults)).Bytes(202, FieldMap(1301, kStopResultFieldCount));
    for (const uint8_t tag : {124, 122, 123}) s.MarkedId(tag, 0).Bytes(202, {});
    s.MarkedId(125, movements ? static_cast<double>(kRepairSetups) : 0);
    if (movements) {
        s.Int(126, 1);
        s.MarkedBlock(127, Path({{kRepairSetups, 1601}}));
        const std::string item = Path({{kRepairSetups, 1602}});
        s.Bytes(138, item).Bytes(202, item);
    }
    s.Int(142, 8);
    for (const int32_t field : {601, 602, 603, 604, 605, 606}) s.Int(32, field);
    // The plain node links each state to an events-directory row by its name; the other one
    // leaves the links empty and maps the states by row in its event map.
    for (int32_t state = 1; state <= 8; ++state)
        s.Int(48, state).Bytes(48, movements ? std::string() : Text1251(kEventNames[state - 1]));
    MainForm(s);
    s.MarkedBlock(153, InputParameters());
    s.MarkedBlock(119, PathList({Path({{kEquipment, 402}})}));
    s.MarkedBlock(120, PathList({Path({{kEquipment, 403}})}));
    s.MarkedBlock(141, PathList({Path({{kEquipment, 404}})}));
    TagStream lastRepairs;
    lastRepairs.Empty(1).Empty(2).Bytes(202, Path({{kEquipment, 407}})).Empty(3).Bytes(202, Path({{kEquipment, 408}}));
    s.MarkedBlock(121, lastRepairs.Data());
    s.MarkedBlock(144, ExtraParameters(movements));
    if (movements) s.MarkedBlock(140, Movement());
    return s.Take();
}

void AddBuildupDemo(Database& db, TreeStore& tree, DataTables& tables, int64_t adminLogin) {
    const Principal admin = tree.Who(adminLogin);
    DemoNodes nodes(db, tree, admin, kFolder, kWithMovements, kBuilderSession);
    auto add = [&](int64_t id, int64_t parent, int32_t type, const char* name) { nodes.Add(id, parent, type, name); };
    add(kFolder, node::kRoot, nodetype::kFolder, "Наработка");
    // Everyone reads the rows of the tables here; the root gives view and reading contents.
    tree.SetAcl(admin, kFolder, {kAllUsers, tableright::kReadRows, 0}, nodes.Touched());

    auto directory = [&](int64_t node, const char* nodeName, const char* name, const char* title,
                         std::initializer_list<const char*> rows) {
        add(node, kFolder, nodetype::kTable, nodeName);
        tables.Define(Table(node, name, title, {Field(NameField(node), "Name", "Наименование", kText)}));
        std::vector<RowValues> values;
        double id = 0;
        for (const char* row : rows) values.push_back({++id, {{NameField(node), Cell::Utf8(row)}}});
        tables.Insert(node, values);
    };
    directory(kEvents, "События", "EVENTS", "События",
              {"Включение", "В ремонт", "В резерв", "Вне резерва", "Аварийный останов", "Осмотр", "Демонтаж",
               "Простой вне ремонта"});
    directory(kRepairKinds, "Виды ремонтов", "REPAIR_KINDS", "Виды ремонтов", {"Текущий", "Средний", "Капитальный"});
    directory(kStopCauses, "Причины остановов", "STOP_CAUSES", "Причины остановов",
              {"Отказ оборудования", "Отсутствие нагрузки", "Плановый останов"});

    add(kEquipment, kFolder, nodetype::kTable, "Оборудование");
    TableDescription equipment =
        Table(kEquipment, "EQUIPMENT", "Оборудование",
              {Field(401, "Name", "Наименование", kText), Field(402, "InsertionDate", "Дата ввода", kDateTime, 401),
               Field(403, "CalcCoeff", "Коэффициент расчета", kNumber),
               Field(404, "InheritanceBan", "Запрет наследования", kBoolean),
               Field(405, "WriteOffDate", "Дата списания", kDateTime, 401),
               Field(406, "Detailing", "Детализация событий", kBoolean),
               Ref(407, "LastRepairKind", "Вид последнего ремонта", kRepairKinds),
               Field(408, "LastRepairDate", "Дата последнего ремонта", kDateTime, 401)});
    // The item field of the events takes the equipment row's id; the relation carries the tag
    // 2001 that the build-up's element selections look for.
    equipment.relations = {{kEventsRelation, "События оборудования", static_cast<double>(kInOut), kRelationTagged2001, {{1, 607, 0}}}};
    add(kOwners, kFolder, nodetype::kTable, "Агрегаты");
    add(kInOut, kFolder, nodetype::kTable, "Включения-отключения");
    tables.Define(Table(kInOut, "IN_OUT", "Включения-отключения", InOutFields()));
    tables.Define(equipment);
    struct Item {
        const char* name;
        double inserted, coeff;
        bool ban;
        double writeOff;
        bool detailing;
        int32_t lastKind;
        double lastDate;
    };
    const Item items[7] = {
        {"E1", Day(2009, 6, 1), 1.0, false, 0, false, kMedium, Day(2009, 11, 15)},
        {"E2", Day(2008, 1, 1), 1.2, false, Day(2010, 9, 30), false, kCurrent, Day(2009, 12, 1)},
        {"E3", Day(2009, 1, 1), 1.0, true, 0, true, 0, 0},
        {"E4", Day(2009, 1, 1), 1.0, false, 0, true, 0, 0},
        {"E5", Day(2009, 5, 1), 0.8, false, 0, false, kCapital, Day(2009, 8, 1)},
        {"E6", Day(2010, 3, 1), 1.0, false, 0, false, 0, 0},
        {"E7", 0, 1.0, false, 0, false, 0, 0},
    };
    std::vector<RowValues> rows;
    for (int i = 0; i < 7; ++i) {
        const Item& it = items[i];
        RowValues v{i + 1.0,
                    {{401, Cell::Utf8(it.name)},
                     {403, Cell::Number(it.coeff)},
                     {404, Cell::Int(it.ban)},
                     {406, Cell::Int(it.detailing)}}};
        if (it.inserted != 0) v.cells.emplace_back(402, Cell::Number(it.inserted));
        if (it.writeOff != 0) v.cells.emplace_back(405, Cell::Number(it.writeOff));
        if (it.lastKind != 0) {
            v.cells.emplace_back(407, Cell::Number(it.lastKind));
            v.cells.emplace_back(408, Cell::Number(it.lastDate));
        }
        rows.push_back(std::move(v));
    }
    tables.Insert(kEquipment, rows);
    tables.Define(Table(kOwners, "OWNERS", "Агрегаты",
                        {Field(501, "Name", "Наименование", kText), Field(502, "Warehouse", "Склад", kBoolean)}));
    tables.Insert(kOwners, {{kA1, {{501, Cell::Utf8("A1")}, {502, Cell::Int(0)}}},
                            {kA2, {{501, Cell::Utf8("A2")}, {502, Cell::Int(0)}}},
                            {kW1, {{501, Cell::Utf8("W1")}, {502, Cell::Int(1)}}}});

    const std::vector<Event> events = DemoEvents();
    rows.clear();
    for (size_t i = 0; i < events.size(); ++i) rows.push_back(EventValues(static_cast<double>(i + 1), events[i]));
    tables.Insert(kInOut, rows);

    add(kDates, kFolder, nodetype::kTable, "Дата исходных данных по наработке");
    tables.Define(Table(kDates, "DATE_DATA", "Дата исходных данных по наработке",
                        {Field(701, "IntrDate", "Дата исходной наработки", kDateTime, 401),
                         Field(702, "Inheritance", "Наследовать исходные данные от оборудования", kBoolean)}));
    tables.Insert(kDates, {{1, {{701, Cell::Number(Day(2010, 1, 1))}, {702, Cell::Int(0)}}},
                           {2, {{701, Cell::Number(Day(2010, 1, 1))}, {702, Cell::Int(1)}}},
                           {3, {{701, Cell::Number(Day(2010, 1, 1))}, {702, Cell::Int(0)}}},
                           // A1's own, which the equipment under it may inherit.
                           {4, {{701, Cell::Number(Day(2009, 5, 31))}, {702, Cell::Int(0)}}}});
    add(kSources, kFolder, nodetype::kTable, "Исходные данные по наработке");
    tables.Define(Table(kSources, "SRC_DATA", "Исходные данные по наработке", SourceFields()));
    // The three kinds of source rows: from a date, from a repair, from the start of operation.
    tables.Insert(kSources, {{1,
                              {{802, Cell::Number(Day(2010, 1, 1))},
                               {803, Cell::Number(Hours(1000))},
                               {807, Cell::Int(12)},
                               {811, Cell::Int(11)}}},
                             {2, {{801, Cell::Number(kCapital)}, {803, Cell::Number(Hours(500))}, {807, Cell::Int(4)}}},
                             {3,
                              {{803, Cell::Number(Hours(20000))},
                               {804, Cell::Number(Hours(400))},
                               {807, Cell::Int(150)},
                               {808, Cell::Int(3)},
                               {812, Cell::Number(Hours(10))},
                               {813, Cell::Int(1)}}},
                             {4, {{802, Cell::Number(Day(2010, 1, 1))}, {803, Cell::Number(Hours(3000))}}},
                             // Before E6's introduction on 01.03.2010.
                             {5, {{802, Cell::Number(Day(2009, 12, 1))}, {803, Cell::Number(Hours(100))}}},
                             // Under A1's date row: from a date 30 days before it (counts that
                             // halve to ties), two from the same repair kind, one from a kind the
                             // directory does not have, one from the start of operation with details.
                             {6,
                              {{802, Cell::Number(Day(2009, 5, 1))},
                               {803, Cell::Number(Hours(100))},
                               {804, Cell::Number(Hours(10))},
                               {807, Cell::Int(7)},
                               {808, Cell::Int(3)},
                               {809, Cell::Int(5)},
                               {812, Cell::Number(Hours(3))},
                               {813, Cell::Int(1)}}},
                             {7,
                              {{801, Cell::Number(kCurrent)},
                               {803, Cell::Number(Hours(200))},
                               {806, Cell::Number(Hours(6))},
                               {807, Cell::Int(2)},
                               {808, Cell::Int(1)},
                               {809, Cell::Int(1)},
                               {810, Cell::Int(2)}}},
                             {8,
                              {{801, Cell::Number(kCurrent)},
                               {803, Cell::Number(Hours(300))},
                               {806, Cell::Number(Hours(9))},
                               {807, Cell::Int(5)},
                               {808, Cell::Int(4)},
                               {809, Cell::Int(2)},
                               {810, Cell::Int(7)}}},
                             {9, {{801, Cell::Number(9)}, {803, Cell::Number(Hours(999))}}},
                             {10,
                              {{803, Cell::Number(Hours(1000))},
                               {804, Cell::Number(Hours(20))},
                               {807, Cell::Int(10)},
                               {808, Cell::Int(2)},
                               {812, Cell::Number(Hours(1))},
                               {813, Cell::Int(1)}}}});
    add(kRepairSources, kFolder, nodetype::kTable, "Расшифровка исходных данных по видам ремонта");
    tables.Define(Table(kRepairSources, "REPAIR_DATA", "Расшифровка исходных данных по видам ремонта",
                        {Ref(901, "Repair", "Вид ремонта", kRepairKinds),
                         Field(902, "RepairTime", "Время в ремонте", kInterval, 504),
                         Field(903, "StopCount", "Число остановов", kInteger)}));
    tables.Insert(kRepairSources,
                  {{1, {{901, Cell::Number(kCurrent)}, {902, Cell::Number(Hours(100))}, {903, Cell::Int(2)}}},
                   {2, {{901, Cell::Number(kCapital)}, {902, Cell::Number(Hours(300))}, {903, Cell::Int(1)}}},
                   {3, {{901, Cell::Number(kCurrent)}, {902, Cell::Number(Hours(20))}, {903, Cell::Int(2)}}}});
    add(kStopSources, kFolder, nodetype::kTable, "Расшифровка исходных данных по причинам останова");
    tables.Define(Table(kStopSources, "STOP_CAUSE_DATA", "Расшифровка исходных данных по причинам останова",
                        {Ref(1001, "StopCause", "Причина останова", kStopCauses),
                         Field(1002, "StopTime", "Время в простое", kInterval, 504),
                         Field(1003, "StopCount", "Число остановов", kInteger)}));
    tables.Insert(kStopSources, {{1, {{1001, Cell::Number(1)}, {1002, Cell::Number(Hours(10))}, {1003, Cell::Int(1)}}},
                                 {2, {{1001, Cell::Number(2)}, {1002, Cell::Number(Hours(5))}, {1003, Cell::Int(2)}}}});

    // The result tables: the calculation fills their rowsets on the client.
    add(kResults, kFolder, nodetype::kTable, "Расcчитанные данные по наработке");
    tables.Define(Table(kResults, "BUILDUP_DATA", "Расcчитанные данные по наработке", ResultFields(), 2));
    add(kRepairResults, kFolder, nodetype::kTable, "Расшифровка данных по видам ремонта");
    std::vector<FieldDescription> repairResults = Fields(1201, {{"Число часов", "", kInterval, 0},
                                                                {"Число отключений", "", kInteger, 0},
                                                                {"Вид ремонта", "Repair", kReference, 0},
                                                                {"Число ремонтов по видам", "", kInteger, 0},
                                                                {"Число включений из ремонта по видам", "", kInteger, 0}});
    repairResults[2].referenceTable = kRepairKinds;
    repairResults[2].displayField = NameField(kRepairKinds);
    tables.Define(Table(kRepairResults, "REPAIR_DETAILS", "Расшифровка данных по видам ремонта", repairResults, 2));
    add(kStopResults, kFolder, nodetype::kTable, "Расшифровка данных по причинам останова");
    std::vector<FieldDescription> stopResults = Fields(
        1301, {{"Число часов", "", kInterval, 0}, {"Число отключений", "", kInteger, 0}, {"Причина", "StopCause", kReference, 0}});
    stopResults[2].referenceTable = kStopCauses;
    stopResults[2].displayField = NameField(kStopCauses);
    tables.Define(Table(kStopResults, "STOP_DETAILS", "Расшифровка данных по причинам останова", stopResults, 2));

    add(kMovements, kFolder, nodetype::kTable, "Перемещения");
    tables.Define(Table(kMovements, "MOVEMENTS", "Перемещения",
                        {Ref(1401, "Item", "Оборудование", kEquipment), Ref(1402, "Owner", "Владелец", kOwners),
                         Field(1403, "Mounting", "Дата монтажа", kDateTime, 401),
                         Field(1404, "Demounting", "Дата демонтажа", kDateTime, 401)}));
    // E3: in A1 until 01.04.2010, in the warehouse W1 until 01.07.2010, then in A2.
    tables.Insert(kMovements, {{1,
                                {{1401, Cell::Number(3)},
                                 {1402, Cell::Number(kA1)},
                                 {1403, Cell::Number(Day(2009, 1, 1))},
                                 {1404, Cell::Number(Day(2010, 4, 1))}}},
                               {2,
                                {{1401, Cell::Number(3)},
                                 {1402, Cell::Number(kW1)},
                                 {1403, Cell::Number(Day(2010, 4, 1))},
                                 {1404, Cell::Number(Day(2010, 7, 1))}}},
                               {3,
                                {{1401, Cell::Number(3)},
                                 {1402, Cell::Number(kA2)},
                                 {1403, Cell::Number(Day(2010, 7, 1))}}}});
    add(kRepairMovements, kFolder, nodetype::kTable, "Перемещения в ремонт");
    tables.Define(Table(kRepairMovements, "REPAIR_MOVEMENTS", "Перемещения в ремонт",
                        {Ref(1501, "Repair", "Вид ремонта", kRepairKinds),
                         Field(1502, "EndDate", "Дата выбытия", kDateTime, 401),
                         Ref(1503, "Item", "Оборудование", kEquipment)}));
    // E1 to its capital repair; E3 to a medium repair from the warehouse.
    tables.Insert(kRepairMovements, {{1,
                                      {{1501, Cell::Number(kCapital)},
                                       {1502, Cell::Number(Day(2010, 12, 1))},
                                       {1503, Cell::Number(1)}}},
                                     {2,
                                      {{1501, Cell::Number(kMedium)},
                                       {1502, Cell::Number(Day(2010, 4, 15))},
                                       {1503, Cell::Number(3)}}}});
    add(kRepairSetups, kFolder, nodetype::kTable, "Настройка ремонтов");
    tables.Define(Table(kRepairSetups, "REPAIR_SETUPS", "Настройка ремонтов",
                        {Ref(1601, "Repair", "Вид ремонта", kRepairKinds), Ref(1602, "Item", "Оборудование", kEquipment),
                         Field(1603, "BeginRepair", "Начало ремонта", kDateTime, 401),
                         Field(1604, "EndRepair", "Окончание ремонта", kDateTime, 401)}));
    tables.Insert(kRepairSetups, {{1,
                                   {{1601, Cell::Number(kCurrent)},
                                    {1602, Cell::Number(1)},
                                    {1603, Cell::Number(Day(2010, 3, 15, 10))},
                                    {1604, Cell::Number(Day(2010, 3, 16, 14))}}},
                                  {2,
                                   {{1601, Cell::Number(kCapital)},
                                    {1602, Cell::Number(1)},
                                    {1603, Cell::Number(Day(2010, 12, 1, 8))},
                                    {1604, Cell::Number(Day(2010, 12, 10, 16))}}},
                                  // Within A2's current repair, E3's own: a day later, for a day.
                                  {3,
                                   {{1601, Cell::Number(kCurrent)},
                                    {1602, Cell::Number(3)},
                                    {1603, Cell::Number(Day(2010, 11, 2, 8))},
                                    {1604, Cell::Number(Day(2010, 11, 3, 8))}}}});
    add(kDetailing, kFolder, nodetype::kTable, "Детализация событий");
    tables.Define(Table(kDetailing, "EVENT_DETAILS", "Детализация событий",
                        {Ref(1701, "Item", "Оборудование", kEquipment), Ref(1702, "Event", "Событие", kEvents)}));
    // E4's idle time; A1's reserve of 20.03 is a switch-on for E3 (the row naming another item
    // before it does not count); A2's switch-on of 03.11 is another item's, so E3 stays in repair.
    tables.Insert(kDetailing, {{1, {{1701, Cell::Number(4)}, {1702, Cell::Number(kIdle)}}},
                               {2, {{1701, Cell::Number(4)}, {1702, Cell::Number(kIdle)}}},
                               {3, {{1701, Cell::Number(3)}, {1702, Cell::Number(kOn)}}},
                               {4, {{1701, Cell::Number(4)}, {1702, Cell::Number(kOn)}}}});

    add(kWarehouses, kFolder, nodetype::kSearch, "Склады");
    tree.WriteContent(admin, kWarehouses, SearchNodeContent(kOwners, 502, kBoolean, "Склад", 1), 0, false);
    add(kPriorities, kFolder, nodetype::kTable, "Приоритеты ремонтов");
    tables.Define(Table(kPriorities, "REPAIR_PRIORITIES", "Приоритеты ремонтов",
                        {Ref(1801, "Item", "Оборудование", kEquipment), Ref(1802, "Repair", "Вид ремонта", kRepairKinds),
                         Field(1803, "Priority", "Приоритет", kNumber)}));
    tables.Insert(kPriorities, {{1, {{1801, Cell::Number(1)}, {1802, Cell::Number(kCurrent)}, {1803, Cell::Number(1)}}},
                                {2, {{1801, Cell::Number(1)}, {1802, Cell::Number(kCapital)}, {1803, Cell::Number(3)}}},
                                {3, {{1801, Cell::Number(2)}, {1802, Cell::Number(kMedium)}, {1803, Cell::Number(2)}}},
                                {4, {{1801, Cell::Number(5)}, {1802, Cell::Number(kMedium)}, {1803, Cell::Number(1)}}}});
    add(kPrioritySearch, kFolder, nodetype::kSearch, "Приоритет ремонтов элемента");
    tree.WriteContent(admin, kPrioritySearch, SearchNodeContent(kPriorities, 1801, kReference, "Элемент расчета"), 0,
                      false);

    add(kPlain, kFolder, nodetype::kBuildUp, "Наработка оборудования");
    tree.WriteContent(admin, kPlain, BuildupContent(kPlain), 0, false);
    add(kWithMovements, kFolder, nodetype::kBuildUp, "Наработка с перемещениями");
    tree.WriteContent(admin, kWithMovements, BuildupContent(kWithMovements), 0, false);

    db.Locked([&](sqlite3* h) {
        ElementLinks links(h);
        for (size_t i = 0; i < events.size(); ++i) {
            if (!events[i].byRelation) links.Add(events[i].table, events[i].row, kInOut, static_cast<double>(i + 1));
        }
        // The date rows under E1, E2, E6 and A1; the source rows under the date rows; the details
        // under the source row from the start of operation.
        links.Add(kEquipment, 1, kDates, 1);
        links.Add(kEquipment, 2, kDates, 2);
        links.Add(kEquipment, 6, kDates, 3);
        links.Add(kOwners, kA1, kDates, 4);
        for (const double row : {1, 2, 3}) links.Add(kDates, 1, kSources, row);
        links.Add(kDates, 2, kSources, 4);
        links.Add(kDates, 3, kSources, 5);
        for (const double row : {6, 7, 8, 9, 10}) links.Add(kDates, 4, kSources, row);
        links.Add(kSources, 3, kRepairSources, 1);
        links.Add(kSources, 3, kRepairSources, 2);
        links.Add(kSources, 3, kStopSources, 1);
        links.Add(kSources, 10, kRepairSources, 3);
        links.Add(kSources, 10, kStopSources, 2);
        // The repair set-ups under E1's two repair events and A2's; the detailing under E4's idle time, A1's
        // reserve and A2's last switch-on.
        links.Add(kInOut, 2, kRepairSetups, 1);
        links.Add(kInOut, 9, kRepairSetups, 2);
        links.Add(kInOut, 24, kRepairSetups, 3);
        links.Add(kInOut, 27, kDetailing, 1);
        links.Add(kInOut, 20, kDetailing, 2);
        links.Add(kInOut, 20, kDetailing, 3);
        links.Add(kInOut, 25, kDetailing, 4);
    });
    nodes.Finish();
}

namespace {

// Test command: an equipment item with N events (1: u32 N, default 100,000) over the five years
// 2006-2010 cycling through every event, repair kind and stop cause, with its date row and a
// source row from the start of operation; one part {1: the item's row id}.
void AddLoadItem(RequestContext& r) {
    const RequestBody body(r.Body());
    const uint32_t n = body.Value<uint32_t>(1).value_or(kLoadEvents);
    if (n == 0 || n > kMaxLoadEvents) throw MalformedBody();
    DataTables& tables = *r.Server().tables;
    for (const int64_t table : {kEquipment, kInOut, kDates, kSources}) ChangeableTable(r, static_cast<double>(table));
    Database& db = r.Server().db;
    const double item = tables.NextRowId(kEquipment), firstEvent = tables.NextRowId(kInOut),
                 date = tables.NextRowId(kDates), source = tables.NextRowId(kSources);
    db.Transacted([&] {
        tables.Insert(kEquipment, {{item,
                                    {{401, Cell::Utf8("Нагрузка " + std::to_string(static_cast<int64_t>(item)))},
                                     {402, Cell::Number(Day(2006, 1, 1))},
                                     {403, Cell::Number(1)}}}});
        const double start = Day(2006, 1, 1), span = Day(2011, 1, 1) - start;
        constexpr uint32_t kBatch = 10000;
        for (uint32_t from = 0; from < n; from += kBatch) {
            std::vector<RowValues> rows;
            for (uint32_t i = from; i < from + kBatch && i < n; ++i) {
                Event e{kEquipment, item, start + span * i / n, static_cast<int32_t>(i % 8 + 1)};
                if (e.event == kToRepair) e.repair = static_cast<int32_t>(i / 8 % 3 + 1);
                if (e.event == kFault || e.event == kIdle) e.cause = static_cast<int32_t>(i / 8 % 3 + 1);
                if (e.event == kInspection) e.duration = Hours(1);
                rows.push_back(EventValues(firstEvent + i, e));
            }
            tables.Insert(kInOut, rows);
        }
        tables.Insert(kDates, {{date, {{701, Cell::Number(start)}, {702, Cell::Int(0)}}}});
        tables.Insert(kSources, {{source, {{803, Cell::Number(Hours(100))}, {807, Cell::Int(1)}}}});
        db.Locked([&](sqlite3* h) {
            ElementLinks links(h);
            for (uint32_t i = 0; i < n; ++i) links.Add(kEquipment, item, kInOut, firstEvent + i);
            links.Add(kEquipment, item, kDates, date);
            links.Add(kDates, date, kSources, source);
        });
    });
    r.Part(TagStream().Double(1, item).Take());
    r.End();
}

constexpr Command kBuildupCommands[] = {
    {kAddLoadItem, "add a build-up load item", true, true, AsTableCommand<AddLoadItem>},
};

}  // namespace

const Command* FindBuildupCommand(uint32_t code, bool testCommands) noexcept {
    return FindIn(kBuildupCommands, code, testCommands);
}

}  // namespace kva
