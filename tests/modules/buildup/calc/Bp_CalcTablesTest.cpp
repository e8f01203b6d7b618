// The whole recalculation of an item over tables held in memory: E1 and E6 of the build-up demo
// with their events, date rows and source rows, the three directories and the settings of the
// plain node, read through a session double. Its rows are the ones written by hand that the run over
// the server gives too, so the two runs check each other.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../QtTestApp.h"
#include "../DemoPlainContent.h"
#include "../DemoYearRows.h"
#include "../NodeContent.h"
#include "../TablesSession.h"
#include "modules/buildup/calc/Bp_Calc.h"
#include "rtl/tools/dates/SeasonDate.h"

namespace buildup {
namespace {

using test::Bytes;
using test::Day;

constexpr double kFolderNode = 17000, kEventsDir = 17001, kRepairKinds = 17002, kStopCauses = 17003, kEquipment = 17004,
                 kInOut = 17006, kDates = 17007, kSources = 17008, kRepairSources = 17009, kStopSources = 17010,
                 kResults = 17011, kRepairResults = 17012, kStopResults = 17013, kPlain = 17021;
constexpr int32_t kEventsRelation = 7, kTaggedForBuildup = 2001;
constexpr int32_t kText = 3, kNumber = 2, kDate = 4, kInterval = 5, kReference = 6, kInteger = 1, kBoolean = 7;

double At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) { return Day(y, m, d) + (hh * 60 + mm) / 1440.0; }
double Hours(double h) { return h / 24; }

// One field of a table as the metadata and the rowsets give it.
struct FieldOf {
    int32_t id;
    const char* identifier;
    const char* caption;
    int32_t type;
    double directory = 0;  // of a reference: the directory, shown by its name field
};

// The name field of a directory of the demo.
int32_t NameField(double directory) { return static_cast<int32_t>((directory - kFolderNode) * 100 + 1); }

// The demo's tables as E1 and E6 read them, and the settings of the plain node over them.
class CalcOverTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kiv::testing::App(); }

    CalcOverTables() {
        session->storage = kiv::ComPtr<kiv::INodesStorage>(world.storage.Get());
        world.kernel->session = kiv::ComPtr<kiv::IKivoraSession>(session.Get());
        DefineTables();
        world.storage->contents[kPlain] = test::DemoPlainContent();
        // The events table's content names its database.
        world.storage->contents[kInOut] = test::Cat({test::Item(1, test::I32(5)), test::Item(20), test::NodeRef(400)});
        world.tree->nodes[kPlain] = {"Наработка оборудования", "Наработка\\Наработка оборудования"};
    }

    // A table with its fields in the metadata and in the rowsets, with its rows {id, {field, value}}.
    void Define(double id, const char* name, std::initializer_list<FieldOf> fields,
                std::initializer_list<std::pair<double, std::vector<std::pair<int32_t, QVariant>>>> rows = {}) {
        kiv::test::MetadataDouble& metadata = world.Table(id, name);
        TableData& table = data.tables[id];
        for (const FieldOf& f : fields) {
            kiv::TFieldDescriptor& d = metadata.Add(f.id, f.caption, f.type);
            d.Identifier = f.identifier;
            if (f.directory != 0) {
                d.DirectoryID = f.directory;
                d.ReferenceFieldID = NameField(f.directory);
            }
            table.columns.push_back({f.id, f.identifier, f.identifier, f.type});
        }
        for (const auto& [rowId, cells] : rows) {
            std::vector<QVariant> values(table.columns.size());
            for (const auto& [field, value] : cells) values[static_cast<size_t>(data.ColumnOf(id, field))] = value;
            table.rows.emplace_back(rowId, std::move(values));
        }
    }
    void Directory(double id, const char* name, std::initializer_list<const char*> names) {
        Define(id, name, {{NameField(id), "Name", "Наименование", kText}});
        double row = 0;
        for (const char* n : names) data.tables[id].rows.push_back({++row, {QVariant(QString::fromUtf8(n))}});
    }
    void Elements(double masterTable, double masterRow, double detailTable, std::initializer_list<double> rows) {
        for (const double row : rows) data.elements.push_back({masterTable, masterRow, detailTable, row});
    }

    void DefineTables() {
        Directory(kEventsDir, "События",
                  {"Включение", "В ремонт", "В резерв", "Вне резерва", "Аварийный останов", "Осмотр", "Демонтаж",
                   "Простой вне ремонта"});
        Directory(kRepairKinds, "Виды ремонтов", {"Текущий", "Средний", "Капитальный"});
        Directory(kStopCauses, "Причины остановов", {"Отказ оборудования", "Отсутствие нагрузки", "Плановый останов"});
        Define(kEquipment, "Оборудование",
               {{401, "Name", "Наименование", kText},
                {402, "InsertionDate", "Дата ввода", kDate},
                {403, "CalcCoeff", "Коэффициент расчета", kNumber},
                {404, "InheritanceBan", "Запрет наследования", kBoolean},
                {405, "WriteOffDate", "Дата списания", kDate},
                {406, "Detailing", "Детализация событий", kBoolean},
                {407, "LastRepairKind", "Вид последнего ремонта", kReference, kRepairKinds},
                {408, "LastRepairDate", "Дата последнего ремонта", kDate}},
               {{1,
                 {{401, "E1"},
                  {402, Day(2009, 6, 1)},
                  {403, 1.0},
                  {404, 0},
                  {406, 0},
                  {407, 2.0},
                  {408, Day(2009, 11, 15)}}},
                {6, {{401, "E6"}, {402, Day(2010, 3, 1)}, {403, 1.0}, {404, 0}, {406, 0}}}});
        // The events name their item in a number field, which the equipment's tagged relation selects by.
        world.tables->tables[kEquipment]->links[kInOut] = {
            {kEventsRelation, "События оборудования", "", kInOut, false, {kTaggedForBuildup}}};
        data.relations[{kEquipment, kEventsRelation}] = {kInOut, 607};

        // E1's events (rows 1 to 11): a repair across two days, two events on a day (the switch-on
        // recorded before the fault it ends), the autumn clock change, two repair kinds and an
        // inspection; E6's (rows 32 to 35): on from 01.03, a month in reserve, an hour out of it.
        struct Event {
            double item, row, at;
            int32_t event, repair = 0, cause = 0;
            double duration = 0;
        };
        const Event events[] = {
            {1, 1, At(2010, 1, 11, 8), 1},       {1, 2, At(2010, 3, 15, 10), 2, 1},
            {1, 3, At(2010, 3, 16, 14), 1},      {1, 4, At(2010, 5, 20, 17, 30), 1},
            {1, 5, At(2010, 5, 20, 9), 5, 0, 1}, {1, 6, At(2010, 10, 30, 22), 3},
            {1, 7, At(2010, 10, 31, 2, 30), 4},  {1, 8, At(2010, 10, 31, 6), 1},
            {1, 9, At(2010, 12, 1, 8), 2, 3},    {1, 10, At(2010, 12, 3, 12), 6, 0, 0, Hours(2)},
            {1, 11, At(2010, 12, 10, 16), 1},    {6, 32, At(2010, 3, 1, 9), 1},
            {6, 33, At(2010, 9, 1, 9), 3},       {6, 34, At(2010, 10, 1, 9), 4},
            {6, 35, At(2010, 10, 1, 10), 1},
        };
        Define(kInOut, "Включения-отключения",
               {{601, "EventDate", "Дата", kDate},
                {602, "EventTime", "Время", kDate},
                {603, "Event", "Событие", kReference, kEventsDir},
                {604, "Repair", "Вид ремонта", kReference, kRepairKinds},
                {605, "StopCause", "Причина останова", kReference, kStopCauses},
                {606, "EventDuration", "Продолжительность события", kInterval},
                {607, "Item", "Оборудование", kNumber},
                {608, "EventItem", "Элемент расчета", kReference, kEquipment}});
        for (const Event& e : events) {
            const double day = std::floor(e.at);
            std::vector<QVariant> values(8);
            values[0] = day;
            values[1] = e.at - day;
            values[2] = static_cast<double>(e.event);
            if (e.repair) values[3] = static_cast<double>(e.repair);
            if (e.cause) values[4] = static_cast<double>(e.cause);
            if (e.duration != 0) values[5] = e.duration;
            values[6] = values[7] = e.item;
            data.tables[kInOut].rows.emplace_back(e.row, std::move(values));
            Elements(kEquipment, e.item, kInOut, {e.row});
        }

        Define(kDates, "Дата исходных данных по наработке",
               {{701, "IntrDate", "Дата исходной наработки", kDate},
                {702, "Inheritance", "Наследовать исходные данные от оборудования", kBoolean}},
               {{1, {{701, Day(2010, 1, 1)}, {702, 0}}}, {3, {{701, Day(2010, 1, 1)}, {702, 0}}}});
        Elements(kEquipment, 1, kDates, {1});
        Elements(kEquipment, 6, kDates, {3});
        // E1's rows from a date, from the capital repair and from the start of operation; E6's from
        // a date before its introduction.
        Define(kSources, "Исходные данные по наработке",
               {{801, "Repair", "От ремонта", kReference, kRepairKinds},
                {802, "StartDate", "От даты", kDate},
                {803, "Bldup", "Время в работе", kInterval},
                {804, "RepairTime", "Время в ремонте", kInterval},
                {805, "ReservTime", "Время в остановах(не ремонтах)", kInterval},
                {806, "OutOfReservTime", "Время вне резерва", kInterval},
                {807, "StartCount", "Число пусков", kInteger},
                {808, "RepairStopCount", "Число отключений на ремонт", kInteger},
                {809, "ReservStopCount", "Число отключений(не на ремонт)", kInteger},
                {810, "OutOfReservStopCount", "Число отключений вне резерва", kInteger},
                {811, "WholeStopCount", "Общее число отключений", kInteger},
                {812, "FaultTime", "Время в аварийных остановах", kInterval},
                {813, "FaultCount", "Число аварийных остановов", kInteger}},
               {{1, {{802, Day(2010, 1, 1)}, {803, Hours(1000)}, {807, 12}, {811, 11}}},
                {2, {{801, 3.0}, {803, Hours(500)}, {807, 4}}},
                {3, {{803, Hours(20000)}, {804, Hours(400)}, {807, 150}, {808, 3}, {812, Hours(10)}, {813, 1}}},
                // E6's, before its introduction.
                {5, {{802, Day(2009, 12, 1)}, {803, Hours(100)}}}});
        Elements(kDates, 1, kSources, {1, 2, 3});
        Elements(kDates, 3, kSources, {5});
        Define(kRepairSources, "Расшифровка исходных данных по видам ремонта",
               {{901, "Repair", "Вид ремонта", kReference, kRepairKinds},
                {902, "RepairTime", "Время в ремонте", kInterval},
                {903, "StopCount", "Число остановов", kInteger}},
               {{1, {{901, 1.0}, {902, Hours(100)}, {903, 2}}}, {2, {{901, 3.0}, {902, Hours(300)}, {903, 1}}}});
        Elements(kSources, 3, kRepairSources, {1, 2});
        Define(kStopSources, "Расшифровка исходных данных по причинам останова",
               {{1001, "StopCause", "Причина останова", kReference, kStopCauses},
                {1002, "StopTime", "Время в простое", kInterval},
                {1003, "StopCount", "Число остановов", kInteger}},
               {{1, {{1001, 1.0}, {1002, Hours(10)}, {1003, 1}}}});
        Elements(kSources, 3, kStopSources, {1});
        Define(kResults, "Расcчитанные данные по наработке", {{1101, "F1101", "Наименование периода", kText}});
        Define(kRepairResults, "Расшифровка данных по видам ремонта", {{1201, "F1201", "Число часов", kInterval}});
        Define(kStopResults, "Расшифровка данных по причинам останова", {{1301, "F1301", "Число часов", kInterval}});
    }

    // ReCalc of an item over the tables with fresh settings (the day beginning given) and a fresh
    // calculator; check reads the rows. No message is shown, and every datamodel the run made is
    // let go of.
    template <class F>
    void ReCalcItem(double item, const TBldupPropertyRec& params, double dayBeginning, F&& check) {
        TBpParameters settings;
        world.Bind(settings, kPlain);
        settings.LoadParameters();
        settings.day_beginning = dayBeginning;
        std::vector<std::string> shown;
        {
            TBpCalc calc(nullptr, world.kernel.Get(), 0);
            calc.BpParams = &settings;
            calc.MessageBox = [&](std::string_view text, unsigned) {
                shown.emplace_back(text);
                return 1;
            };
            calc.ReCalc(kEquipment, item, params, false);
            check(calc.BldupData);
            EXPECT_EQ(kiv::startWinterSummerDate, kiv::kShiftEraStart)
                << "the correction is on again for the next caller";
        }
        EXPECT_EQ(shown, std::vector<std::string>{});
        EXPECT_EQ(data.datamodelsAlive, 0);
    }

    TablesData data;
    test::SettingsWorld world;
    kiv::ComPtr<TablesSession> session{new TablesSession(data)};
};

TEST_F(CalcOverTables, TheYearOfE1ByMonthsIsTheOneTheServerGivesToo) {
    for (const bool seasonal : {true, false}) {
        SCOPED_TRACE(seasonal ? "with the seasonal clock" : "without it");
        TBldupPropertyRec p = test::Year2010();
        p.bMonths = p.bYears = true;
        p.IsDaylightSavingTime = seasonal;
        ReCalcItem(1, p, 0, [&](TBldupData& rows) {
            EXPECT_EQ(test::TextsOf(rows), test::E1YearByMonths(seasonal));
            EXPECT_EQ(test::FiguresOf(rows), test::E1YearByMonths(seasonal));
        });
    }
}

TEST_F(CalcOverTables, E1sOtherRunsAreTheOnesTheServerGivesToo) {
    for (const test::Run& run : test::E1sOtherRuns()) {
        SCOPED_TRACE(run.what);
        ReCalcItem(1, run.params, run.dayBeginning,
                   [&](TBldupData& rows) { EXPECT_EQ(test::TimesOf(rows, run), run.rows); });
    }
}

TEST_F(CalcOverTables, E6sRunsAreTheOnesTheServerGivesToo) {
    for (const test::Run& run : test::E6sRuns()) {
        SCOPED_TRACE(run.what);
        ReCalcItem(6, run.params, run.dayBeginning,
                   [&](TBldupData& rows) { EXPECT_EQ(test::TimesOf(rows, run), run.rows); });
    }
}

}  // namespace
}  // namespace buildup
