// The calculator's set-up and source build-up against kva's build-up demo over the real network
// library on loopback: the introduction date along the chain of records, the start of the
// calculation in its three modes with the messages it shows, the errors of missing event fields
// and directories, the write-off, the demounting objects, the source build-up and its scaling,
// the state before the start, the detail tables the walk reads, and the datamodel a date lookup
// makes and lets go of.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>

#include "../BuildupKvaSuite.h"
#include "../DemoYearRows.h"
#include "../SettingsDoubles.h"
#include "modules/buildup/calc/Bp_Calc.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/dates/SeasonDate.h"

namespace buildup {
namespace {

constexpr double kPlain = 17021, kWithMovements = 17022, kEquipment = 17004, kOwners = 17005;
constexpr double kHour = 1.0 / 24;

using test::Day;
using test::E1YearByMonths;
using test::Times;
using test::TimesOf;
using test::Year2010;

// A record of the demo as the chain of the events owner search lists it.
TInheritInfo E(double row) { return {kEquipment, row}; }
// The owners A1, A2 and the warehouse W1 (A(3)) are rows 101 to 103.
TInheritInfo A(int n) { return {kOwners, 100.0 + n}; }

struct Shown {
    std::string text;
    unsigned flags;
};

class CalcAtKva : public test::BuildupKvaSuite {
protected:
    // The settings of the node, loaded.
    TBpParameters& Settings(double node) {
        settings_ = std::make_unique<TBpParameters>();
        settings_->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(Kernel());
        settings_->BuildUpNodeID = node;
        settings_->LoadParameters();
        return *settings_;
    }
    // A calculator over the settings (loaded for node unless loaded before) whose message boxes
    // are counted.
    TBpCalc& Calculator() {
        if (!settings_) Settings(kPlain);
        calc_ = std::make_unique<TBpCalc>(nullptr, Kernel(), 0);
        calc_->BpParams = settings_.get();
        calc_->MessageBox = [this](std::string_view text, unsigned flags) {
            shown_.push_back({std::string(text), flags});
            return 1;
        };
        return *calc_;
    }
    // The events owner set for the chain: the owner first, the item last.
    TBpCalc& SetUp(std::vector<TInheritInfo> chain) {
        TBpCalc& calc = Calculator();
        calc.inherit_info = std::move(chain);
        calc.SetInitBaseID(calc.inherit_info.back().table_id);
        calc.SetInitRecID(calc.inherit_info.back().row_id);
        calc.SetBaseID(calc.inherit_info.front().table_id);
        calc.SetRecID(calc.inherit_info.front().row_id);
        return calc;
    }
    // The same with the owner's events read.
    TBpCalc& WithEvents(std::vector<TInheritInfo> chain) {
        TBpCalc& calc = SetUp(std::move(chain));
        calc.events_exists = calc.TableEvents().RecordCount() > 0;
        return calc;
    }
    // A calculator handed out as the factory: it loads its own settings, and its interface's
    // references do not free it.
    kiv::IBuildUpFactory& Factory() {
        factory_ = std::make_unique<TBpCalc>(nullptr, Kernel(), 0);
        void* out = nullptr;
        EXPECT_EQ(factory_->QueryInterface(kiv::IBuildUpFactory::IID, &out), kiv::S_OK);
        auto* f = static_cast<kiv::IBuildUpFactory*>(out);
        f->Release();
        EXPECT_EQ(f->SetBuildUpID(nullptr, kPlain), kiv::S_OK);
        return *f;
    }
    static std::vector<double> RowIds(TDataTable& table) {
        std::vector<double> ids;
        for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.RowID());
        return ids;
    }

    std::unique_ptr<TBpParameters> settings_;
    std::unique_ptr<TBpCalc> calc_;
    std::unique_ptr<TBpCalc> factory_;
    std::vector<Shown> shown_;
};

TEST_F(CalcAtKva, TheIntroductionDateFollowsTheChainWhileTheDateRowsLetItInherit) {
    struct Case {
        const char* name;
        std::vector<TInheritInfo> chain;
        double settingsDate;
        double date;
        std::vector<double> sourceRows;  // under the date row found
    } cases[] = {
        {"E2's date row inherits A1's", {A(1), E(2)}, 0, Day(2009, 5, 31), {6, 7, 8, 9, 10}},
        {"E1's date row forbids inheriting A1's", {A(1), E(1)}, 0, Day(2010, 1, 1), {1, 2, 3}},
        {"E4 has no date row: its insertion date", {E(4)}, Day(2011, 1, 1), Day(2009, 1, 1), {}},
        {"A2 has neither: the settings' insertion date", {A(2)}, Day(2010, 2, 15), Day(2010, 2, 15), {}},
        {"A2 without a date anywhere", {A(2)}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(kPlain).InsertionDate = c.settingsDate;
        TBpCalc& calc = SetUp(c.chain);
        EXPECT_EQ(calc.FIntrDate, c.date);
        EXPECT_EQ(calc.FIntrDateExists, c.date != 0);
        EXPECT_EQ(RowIds(*calc.tSrcData), c.sourceRows);
        EXPECT_EQ(calc.FEventsDirID, 17001);
        EXPECT_EQ(calc.FRepKindDirFldID, 201);
        EXPECT_EQ(calc.FStopCauseDirFldID, 301);
        EXPECT_EQ(calc.AEventFldsIDs, (std::array<int32_t, 6>{601, 602, 603, 604, 605, 606}));
        EXPECT_EQ(calc.AEventFldsNames[5], "EventDuration");
        EXPECT_EQ(calc.RepairKindName(3), "Капитальный");
        EXPECT_EQ(calc.RepairKindName(9), "");
    }
}

TEST_F(CalcAtKva, TheSameOwnerIsSetUpOnceUnlessTheInputsChanged) {
    TBpCalc& calc = SetUp({E(1)});
    TDataTable* sources = calc.tSrcData.get();
    calc.FChanged = false;
    calc.FIntrDate = 1;
    calc.SetRecID(1);
    EXPECT_EQ(calc.FIntrDate, 1);  // not read again
    calc.SetInitRecID(1);
    EXPECT_FALSE(calc.Changed());
    calc.SetBaseID(kOwners);
    EXPECT_TRUE(calc.Changed());
    calc.SetBaseID(kEquipment);
    calc.SetRecID(1);
    EXPECT_EQ(calc.FIntrDate, Day(2010, 1, 1));
    EXPECT_EQ(calc.tSrcData.get(), sources);  // the tables stay
}

TEST_F(CalcAtKva, EventsAreCodedByTheLinksNamesOrByTheEventMap) {
    for (const double node : {kPlain, kWithMovements}) {
        SCOPED_TRACE(node);
        Settings(node);
        TBpCalc& calc = WithEvents({A(1)});
        // The map keeps the states it has items for; the links name all eight.
        for (int32_t row = 1; row <= 8; ++row) {
            const bool mapped = node == kPlain || row == 1 || row == 2 || row == 3 || row == 6;
            EXPECT_EQ(calc.EventCodeOf(row), mapped ? row : -1) << row;
        }
        EXPECT_EQ(calc.EventCodeOf(99), -1);
        // A1's events by date and time: switched on on 15.01.2010.
        EXPECT_EQ(RowIds(calc.TableEvents()), (std::vector<double>{19, 20, 21, 22}));
        EXPECT_EQ(&calc.TableEvents(), calc.tEvents.get());
        EXPECT_EQ(calc.FirstEventDate(), Day(2010, 1, 15));
        EXPECT_EQ(calc.FirstSwitchOnDate(), Day(2010, 1, 15));
    }
    // A map in which "Вне резерва" switches on: A1's first switch-on is its 25.03.2010.
    settings_->event_map->Get(0)->map = {4};
    EXPECT_EQ(calc_->EventCodeOf(4), wsWork);
    EXPECT_EQ(calc_->EventCodeOf(1), -1);
    EXPECT_EQ(calc_->FirstEventDate(), Day(2010, 1, 15));
    EXPECT_EQ(calc_->FirstSwitchOnDate(), Day(2010, 3, 25));
    // A3 has no events.
    Settings(kPlain);
    EXPECT_EQ(WithEvents({A(3)}).FirstEventDate(), 0);
    EXPECT_EQ(calc_->FirstSwitchOnDate(), 0);
    EXPECT_FALSE(calc_->events_exists);
}

TEST_F(CalcAtKva, AnEventBelongsToThePeriodByTheEndRules) {
    TBpCalc& calc = WithEvents({A(1)});
    TDataTable& events = calc.TableEvents();
    events.SetRowIndex(2);  // 25.03.2010 09:00
    const double at = Day(2010, 3, 25) + 9 * kHour;
    struct Case {
        const char* name;
        double start, end;
        bool timeEnd, includeEnd, in;
    } cases[] = {
        {"the end day belongs without the end's time", Day(2010, 3, 1), Day(2010, 3, 25), false, false, true},
        {"the day after the end does not", Day(2010, 3, 1), Day(2010, 3, 24), false, false, false},
        {"before the start", at + kHour, Day(2010, 6, 1), false, false, false},
        {"at the start", at, Day(2010, 6, 1), false, false, true},
        {"at the end moment, the end excluded", Day(2010, 3, 1), at, true, false, false},
        {"at the end moment, the end included", Day(2010, 3, 1), at, true, true, true},
        {"before the end moment", Day(2010, 3, 1), at + kHour, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calc.CalcStartDate = c.start;
        calc.FParams.EndDate = c.end;
        calc.FParams.IsTimeEndDate = c.timeEnd;
        calc.FParams.IsIncludeTimeEndDate = c.includeEnd;
        EXPECT_EQ(calc.InPeriod(), c.in);
    }
}

TEST_F(CalcAtKva, TheCalculationStartsByItsModeOrStopsWithAMessage) {
    const std::string notYet = "эксплуатация объекта еще не началась.";
    struct Case {
        const char* name;
        std::vector<TInheritInfo> chain;
        TBldupPropertyRec params;
        bool showMes;
        std::optional<double> start;  // none: the run stops
        bool srcDataNeeded;
        std::string error;  // raised instead
        std::vector<std::string> messages;
    } cases[] = {
        {"operation start from the introduction date",
         {E(1)},
         {.EndDate = Day(2010, 12, 31), .bOperationStart = true},
         true,
         Day(2010, 1, 1),
         false,
         "",
         {}},
        {"operation start after the end",
         {E(1)},
         {.EndDate = Day(2009, 6, 1), .bOperationStart = true},
         true,
         {},
         false,
         "За период с 01.06.2009 по 01.01.2010 - нет данных",
         {}},
        {"operation start from the first switch-on",
         {A(2)},
         {.EndDate = Day(2010, 12, 31), .bOperationStart = true},
         true,
         Day(2010, 7, 10),
         false,
         "",
         {}},
        {"operation start, no switch-on by the end",
         {A(2)},
         {.EndDate = Day(2010, 7, 1), .bOperationStart = true},
         true,
         {},
         false,
         "",
         {"На дату окончания периода расчета : 01.07.2010 " + notYet}},
        {"the same without message boxes",
         {A(2)},
         {.EndDate = Day(2010, 7, 1), .bOperationStart = true},
         false,
         {},
         false,
         "",
         {}},
        {"operation start with the day's own start",
         {A(2)},
         {.EndDate = Day(2010, 12, 31), .bOperationStart = true, .DayBeginning = true},
         true,
         Day(2010, 7, 10) + 8 * kHour,
         false,
         "",
         {}},
        {"last repairs from the introduction date",
         {E(1)},
         {.EndDate = Day(2010, 12, 31), .bLastRepairs = true},
         true,
         Day(2010, 1, 1),
         false,
         "",
         {}},
        {"last repairs after the end",
         {E(1)},
         {.EndDate = Day(2009, 6, 1), .bLastRepairs = true},
         true,
         {},
         false,
         "Дата окончания периода периода расчета : 01.06.2009 не должна быть меньше даты начала регистрации "
         "включений/отключений : 01.01.2010.",
         {}},
        {"last repairs from the first event",
         {A(2)},
         {.EndDate = Day(2010, 12, 31), .bLastRepairs = true},
         true,
         Day(2010, 7, 10),
         false,
         "",
         {}},
        {"last repairs, no event by the end",
         {A(3)},
         {.EndDate = Day(2010, 12, 31), .bLastRepairs = true},
         true,
         {},
         false,
         "",
         {"На дату окончания периода расчета : 31.12.2010 " + notYet}},
        {"a period inside the records",
         {E(1)},
         {.StartDate = Day(2010, 2, 1), .EndDate = Day(2010, 12, 31)},
         true,
         Day(2010, 2, 1),
         false,
         "",
         {}},
        {"a period before the introduction date",
         {E(1)},
         {.StartDate = Day(2009, 6, 1), .EndDate = Day(2010, 12, 31)},
         true,
         Day(2010, 1, 1),
         true,
         "",
         {}},
        {"a period wholly before the introduction date",
         {E(1)},
         {.StartDate = Day(2009, 6, 1), .EndDate = Day(2009, 7, 1)},
         true,
         {},
         true,
         "Дата окончания периода периода расчета : 01.07.2009 не должна быть меньше даты начала регистрации "
         "включений/отключений : 01.01.2010.",
         {}},
        {"without an introduction date from the first switch-on",
         {A(2)},
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31)},
         true,
         Day(2010, 7, 10),
         false,
         "",
         {}},
        {"the first switch-on after the end",
         {A(2)},
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 5, 1)},
         true,
         {},
         false,
         "",
         {"На дату окончания периода расчета : 01.05.2010 " + notYet}},
        {"no event and no insertion date",
         {A(3)},
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31)},
         true,
         {},
         false,
         "",
         {"На дату окончания периода расчета : 31.12.2010 " + notYet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(kPlain).day_beginning = 8 * kHour;
        TBpCalc& calc = c.chain.front().table_id == kOwners ? WithEvents(c.chain) : SetUp(c.chain);
        calc.FParams = c.params;
        calc.SetShowMes(c.showMes);
        shown_.clear();
        double start = -1;
        if (!c.error.empty()) {
            try {
                calc.DetermineCalcStart(start);
                ADD_FAILURE() << "no error";
            } catch (const BuildupException& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        } else {
            calc.FChanged = false;
            EXPECT_EQ(calc.DetermineCalcStart(start), c.start.has_value());
            if (c.start) {
                EXPECT_EQ(start, *c.start);
                EXPECT_TRUE(calc.Changed());
                // The same start again leaves the inputs unchanged.
                calc.FChanged = false;
                EXPECT_TRUE(calc.DetermineCalcStart(start));
                EXPECT_FALSE(calc.Changed());
            }
        }
        EXPECT_EQ(calc.PeriodSrcDataNeeded, c.srcDataNeeded);
        std::vector<std::string> texts;
        for (const Shown& s : shown_) {
            texts.push_back(s.text);
            EXPECT_EQ(s.flags, 64u);
        }
        EXPECT_EQ(texts, c.messages);
    }
}

TEST_F(CalcAtKva, AMissingEventFieldOrDirectoryStopsTheSetUp) {
    struct Case {
        const char* name;
        std::function<void(TBpParameters&)> change;
        std::string error;
    } cases[] = {
        {"the time field", [](TBpParameters& s) { s.FieldLinksList.GetItem(1).IDFieldTable = 0; },
         "У таблицы \"Включения-отключения\" отсутствует поле \"Время\"."},
        {"the duration field", [](TBpParameters& s) { s.FieldLinksList.GetItem(5).IDFieldTable = 0; },
         "У таблицы \"Включения-отключения\" отсутствует поле \"Продолжительность события\"."},
        {"the repair kinds", [](TBpParameters& s) { s.FDirRepairID = 0; },
         "Для поля \"Вид ремонта\" не задан параметр Справочник\"."},
        {"the stop causes", [](TBpParameters& s) { s.FDirStopCauseID = 0; },
         "Для поля \"Причина останова\" не задан параметр Справочник\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(Settings(kPlain));
        TBpCalc& calc = Calculator();
        calc.inherit_info = {E(1)};
        calc.SetBaseID(kEquipment);
        try {
            calc.SetRecID(1);
            ADD_FAILURE() << "no error";
        } catch (const BuildupError& e) {
            EXPECT_STREQ(e.ClassName(), "BuildupError");
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST_F(CalcAtKva, AWriteOffEndsThePeriodTheDayBefore) {
    struct Case {
        const char* name;
        double row;
        TBldupPropertyRec params;
        double end;
    } cases[] = {
        {"inside the period", 2, {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31)}, Day(2010, 9, 29)},
        {"before the start: an empty period",
         2,
         {.StartDate = Day(2010, 10, 1), .EndDate = Day(2010, 12, 31)},
         Day(2010, 9, 30)},
        {"before the start, since the last repairs",
         2,
         {.StartDate = Day(2010, 10, 1), .EndDate = Day(2010, 12, 31), .bLastRepairs = true},
         Day(2010, 9, 29)},
        {"after the end", 2, {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 6, 1)}, Day(2010, 6, 1)},
        {"an item not written off", 1, {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31)}, Day(2010, 12, 31)},
    };
    Settings(kWithMovements);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBldupPropertyRec params = c.params;
        Calculator().AdjustEndDate(params, c.row, kEquipment);
        EXPECT_EQ(params.EndDate, c.end);
        EXPECT_EQ(params.StartDate, c.params.StartDate);
    }
    // The write-off belongs to the equipment; an owner keeps its period.
    TBldupPropertyRec params{.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31)};
    Calculator().AdjustEndDate(params, 2, kOwners);
    EXPECT_EQ(params.EndDate, Day(2010, 12, 31));
    // The plain node has no write-off.
    Settings(kPlain);
    Calculator().AdjustEndDate(params, 2, kEquipment);
    EXPECT_EQ(params.EndDate, Day(2010, 12, 31));
}

// The factory's preparation stores the run's moments as the run itself does: with the day
// beginning at 08:00 and the end's time counting, the end item of a period run closes at that time.
TEST_F(CalcAtKva, ThePreparationStoresTheEndAsTheRunReadsIt) {
    Settings(kPlain).day_beginning = 8.0 / 24;
    TBpCalc& calc = Calculator();
    TBldupPropertyRec p;
    p.StartDate = Day(2010, 5, 1);
    p.EndDate = Day(2010, 5, 20) + 17.5 / 24;
    p.DayBeginning = p.IsTimeEndDate = p.IsDaylightSavingTime = true;
    calc.PrepareRun(p, true, kEquipment, 1);
    EXPECT_EQ(calc.FParams.StartDate, Day(2010, 5, 1) + 8.0 / 24);
    EXPECT_NEAR(calc.FParams.EndDate, p.EndDate + 8.0 / 24, 1e-9);
    calc.CalculatePeriod();
    ASSERT_FALSE(calc.lEvents.empty());
    const TEventItem& end = calc.lEvents.back();
    EXPECT_EQ(end.Date, Day(2010, 5, 20));
    EXPECT_NEAR(end.Time, 17.5 / 24, 1e-9) << "the end item at the end's own time";
}

TEST_F(CalcAtKva, TheDemountingSearchIsReadOnce) {
    Settings(kWithMovements);
    TBpCalc& calc = Calculator();
    calc.LoadDemountingObjects();
    EXPECT_TRUE(calc.demountingObjectsReader);
    EXPECT_EQ(calc.demountingObjects, std::vector<double>{A(3).row_id});
    EXPECT_TRUE(calc.IsDemountingObject(A(3).row_id));
    EXPECT_FALSE(calc.IsDemountingObject(A(1).row_id));
    EXPECT_FALSE(calc.IsDemountingObject(3)) << "E3, moved through the warehouse, is none";
    calc.demountingObjects.clear();
    calc.LoadDemountingObjects();
    EXPECT_TRUE(calc.demountingObjects.empty());
    // A node whose content is no search leaves the list empty.
    settings_->movement->m_demountingFind = kEquipment;
    TBpCalc& other = Calculator();
    other.LoadDemountingObjects();
    EXPECT_TRUE(other.demountingObjects.empty());
}

// The figures of a source item: the identity, the times in hours and the counts.
struct Figures {
    double id, startDate, bldup, repair, reserv, outOfRes, fault;
    int32_t starts, repairStops, reservStops, outOfResStops, wholeStops, faults;
    double repairKind;
    friend bool operator==(const Figures&, const Figures&) = default;
};
std::ostream& operator<<(std::ostream& os, const Figures& f) {
    return os << f.id << " from " << f.startDate << ": " << f.bldup << " h, repair " << f.repair << ", reserve "
              << f.reserv << ", out of reserve " << f.outOfRes << ", fault " << f.fault << "; starts " << f.starts
              << ", stops " << f.repairStops << "/" << f.reservStops << "/" << f.outOfResStops << " whole "
              << f.wholeStops << ", faults " << f.faults << ", kind " << f.repairKind;
}
Figures FiguresOf(const TBldupItem& b) {
    const auto h = [](double t) { return std::round(t * 24 * 60) / 60; };
    return {b.ID,           b.StartDate,   h(b.Bldup),        h(b.RepairTime),   h(b.ReservTime),     h(b.OutOfResTime),
            h(b.FaultTime), b.StartCount,  b.RepairStopCount, b.ReservStopCount, b.OutOfResStopCount, b.WholeStopCount,
            b.FaultCount,   b.RepKindRecID};
}

TEST_F(CalcAtKva, TheSourceBuildupIsTakenByTheRunsMode) {
    const Figures zero{};
    struct Case {
        const char* name;
        TBldupPropertyRec params;
        std::vector<std::pair<std::string, Figures>> entries;
        double noDataFrom;  // the start point without source data; 0: none
        std::vector<TInheritInfo> chain = {A(1), E(2)};
    } cases[] = {
        // 16.05.2009 is half way from the row's date to the introduction date: 3 and 5 stops
        // become 2 each, 7 starts 4, one fault none; the fault time is not scaled.
        {"half of a from-date row",
         {.StartDate = Day(2009, 5, 16), .EndDate = Day(2010, 12, 31)},
         {{"", {6, Day(2009, 5, 1), 50, 5, 0, 0, 3, 4, 2, 2, 0, 4, 0, 0}}},
         0},
        {"a from-date row after the period start",
         {.StartDate = Day(2009, 4, 1), .EndDate = Day(2010, 12, 31)},
         {{"", {6, Day(2009, 5, 1), 100, 10, 0, 0, 3, 7, 3, 5, 0, 8, 1, 0}}},
         Day(2009, 5, 1)},
        // The second row of the current repair updates the first one's item but its figures out
        // of reserve, and its whole stops leave them out; the kind 9 has no name.
        {"two rows of one repair kind",
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31), .bLastRepairs = true},
         {{"Текущий", {8, 0, 300, 0, 0, 6, 0, 5, 4, 2, 2, 6, 0, 1}}},
         0},
        {"a row from the start of operation",
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31), .bOperationStart = true},
         {{"", {10, 0, 1000, 20, 0, 0, 1, 10, 2, 0, 0, 2, 1, 0}}},
         0},
        {"E4 has no source rows: a start point at its introduction",
         {.StartDate = Day(2008, 6, 1), .EndDate = Day(2010, 12, 31)},
         {},
         Day(2009, 1, 1),
         {E(4)}},
        {"E6 has no row from the start of operation",
         {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31), .bOperationStart = true},
         {{"", zero}},
         0,
         {E(6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(kPlain);
        TBpCalc& calc = SetUp(c.chain);
        calc.FParams = c.params;
        double start = 0;
        ASSERT_TRUE(calc.DetermineCalcStart(start));
        calc.CalcStartDate = start;
        calc.LoadSourceBuildup();
        std::vector<std::pair<std::string, Figures>> entries;
        for (const TSourceEntry& e : calc.slSrcBldup) entries.emplace_back(e.Key, FiguresOf(*e.Item));
        EXPECT_EQ(entries, c.entries);
        ASSERT_EQ(calc.bi_start != nullptr, c.noDataFrom != 0);
        if (calc.bi_start) {
            EXPECT_EQ(calc.bi_start->bi->StartDate, c.noDataFrom);
            EXPECT_EQ(calc.bi_start->title, " - нет данных");
        }
    }
}

// Without a row from a date before the introduction: a start point for the item's own data, none
// for an owner's data it does not inherit, and an error when the period does not start before it.
TEST_F(CalcAtKva, APeriodBeforeTheIntroductionWithoutAFromDateRow) {
    Settings(kPlain);
    TBpCalc& calc = SetUp({E(4)});  // no date row: introduced 01.01.2009 by its insertion date
    calc.PeriodSrcDataNeeded = true;
    calc.FParams = {.StartDate = Day(2010, 6, 1), .EndDate = Day(2010, 12, 31)};
    try {
        calc.LoadSourceBuildup();
        ADD_FAILURE() << "no error";
    } catch (const BuildupError& e) {
        EXPECT_EQ(e.Message(),
                  "Нет исходных данных о работе объекта от: 01.06.2010 г. до даты начала регистрации "
                  "включений/отключений: 01.01.2009 г.");
    }
    calc.FParams.StartDate = Day(2008, 6, 1);
    calc.bHasBldupParent = true;
    calc.FInheritance = false;
    calc.LoadSourceBuildup();
    EXPECT_EQ(calc.bi_start, nullptr);
    ASSERT_EQ(calc.slSrcBldup.size(), 1u);
    EXPECT_EQ(FiguresOf(*calc.slSrcBldup[0].Item), Figures{});
}

TEST_F(CalcAtKva, TheLastRepairsSourceIsTheFirstRowOfTheKind) {
    Settings(kPlain);
    TBpCalc& calc = SetUp({A(1), E(2)});
    calc.LoadLastRepairSource(1);
    EXPECT_TRUE(calc.slSrcBldup.empty()) << "only since the last repairs";
    calc.FParams.bLastRepairs = true;
    const auto entries = [&] {
        std::vector<std::pair<std::string, Figures>> out;
        for (const TSourceEntry& e : calc.slSrcBldup) out.emplace_back(e.Key, FiguresOf(*e.Item));
        return out;
    };
    // The first row of the current repair, its whole stops as stored (none) and nothing out of
    // reserve.
    calc.LoadLastRepairSource(1);
    EXPECT_EQ(
        entries(),
        (std::vector<std::pair<std::string, Figures>>{{"Текущий", {7, 0, 200, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0, 1}}}));
    calc.LoadLastRepairSource(2);
    EXPECT_TRUE(calc.slSrcBldup.empty()) << "no row of the medium repair";
    // With a detail list the key is its first entry's, and a kind without rows gets a zero item.
    calc.lRepDetails.Add().Init(3, "Капитальный");
    calc.LoadLastRepairSource(2);
    Figures medium{};
    medium.repairKind = 2;
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, Figures>>{{"Капитальный", medium}}));
}

// The repair set-ups of the node with movements hang under E1's two repair events (02 and 09) and
// name E1 with the current and the capital repair.
TEST_F(CalcAtKva, ARepairSetUpUnderTheEventNamesTheItemsRepairKind) {
    constexpr double kGiven = 7;
    struct Case {
        const char* name;
        double node, owner, item, event, kind;
    } cases[] = {
        {"the item is the owner", kWithMovements, 1, 1, 2, kGiven},
        {"the set-up names the item", kWithMovements, 5, 1, 2, 1},
        {"the other event's set-up", kWithMovements, 5, 1, 9, 3},
        {"the set-up names another item", kWithMovements, 5, 2, 2, 0},
        {"the set-up names the owner", kWithMovements, 1, 2, 2, kGiven},
        {"no set-up under the event", kWithMovements, 5, 1, 3, kGiven},
        {"settings without a set-up", kPlain, 5, 1, 2, kGiven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.node);
        TBpCalc& calc = Calculator();
        calc.FRecID = c.owner;
        calc.FInitRecID = c.item;
        EXPECT_EQ(calc.RepairKindOfEvent(kGiven, c.event), c.kind);
    }
}

TEST_F(CalcAtKva, TheStateBeforeTheStartIsTheLatestEvents) {
    struct Case {
        const char* name;
        TInheritInfo owner;
        double start;
        int32_t state;
        double repairKind, eventRow;
        int32_t repairDetails, reserveDetails;
    } cases[] = {
        // 25.03: out of reserve at 09:00, switched on at 10:00; the later one counts.
        {"two events on the last day", A(1), Day(2010, 3, 26), wsWork, 0, 1, 0, 0},
        {"a reserve", A(1), Day(2010, 3, 21), wsReserv, 0, 3, 0, 1},
        {"a repair", A(2), Day(2010, 11, 2), wsRepair, 1, 2, 1, 0},
        {"nothing before the first event", A(1), Day(2010, 1, 15), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBpCalc& calc = WithEvents({c.owner});
        calc.CalcStartDate = c.start;
        int32_t state = -1;
        double repairKind = -1, eventRow = -1, stopCause = -1;
        calc.StateBeforeStart(state, repairKind, eventRow, stopCause);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(repairKind, c.repairKind);
        EXPECT_EQ(eventRow, c.eventRow);
        EXPECT_EQ(stopCause, 0);
        EXPECT_EQ(calc.lRepDetails.Count(), c.repairDetails);
        if (c.repairDetails) {
            EXPECT_EQ(calc.lRepDetails.Get(0).Identifier, "Текущий");
        }
        EXPECT_EQ(calc.lReservDetals.Count(), c.reserveDetails);
        if (c.reserveDetails) {
            EXPECT_EQ(calc.lReservDetals.GetDetail(0).EventName, "В резерв");
        }
    }
}

TEST_F(CalcAtKva, TheDetailListsAndTheWalkReadTheSourceRowsDetails) {
    Settings(kPlain);
    TBpCalc& calc = WithEvents({A(1)});
    calc.FParams = {.StartDate = Day(2010, 1, 1), .EndDate = Day(2010, 12, 31), .bOperationStart = true};
    double start = 0;
    ASSERT_TRUE(calc.DetermineCalcStart(start));
    EXPECT_EQ(start, Day(2009, 5, 31));
    calc.CalcStartDate = start;
    calc.CollectDetails();
    calc.CollectStopCauses();
    // A1's events hold a reserve and no repair or stop cause: the kinds and causes are those of
    // the details under the source row from the start of operation.
    ASSERT_EQ(calc.lRepDetails.Count(), 1);
    EXPECT_EQ(calc.lRepDetails.Get(0).Identifier, "Текущий");
    EXPECT_EQ(calc.RepairDetailIndex(1), 0);
    EXPECT_EQ(calc.RepairDetailIndex(3), -1);
    EXPECT_EQ(calc.lNIDetails.Count(), 0);
    ASSERT_EQ(calc.lReservDetals.Count(), 1);
    EXPECT_EQ(calc.lReservDetals.GetDetail(0).EventDirRow, 3);
    ASSERT_EQ(calc.lStopDetails.Count(), 1);
    EXPECT_EQ(calc.lStopDetails.Get(0).Identifier, "Отсутствие нагрузки");
    EXPECT_EQ(calc.StopDetailIndex(2), 0);
    EXPECT_EQ(calc.StopDetailIndex(1), -1);

    calc.LoadSourceBuildup();
    ASSERT_EQ(calc.slSrcBldup.size(), 1u);
    EXPECT_EQ(calc.slSrcBldup[0].Item->ID, 10);
    // A walk over the start point and the end with the source figures alone: the details of the
    // result are the source row's, read from kva.
    calc.lEvents.clear();
    calc.lEvents.emplace_back().Init(-1, start, 0, 0, 1, wsWork, 0, 0, nullptr, 0, 0);
    calc.lEvents.emplace_back().Init(-1, Day(2010, 12, 31), 1, 0, 1, wsWork, 0, 0, nullptr, 0, 0);
    calc.WalkTimeline(0);
    ASSERT_GE(calc.BldupData.Count(), 1);
    TBpRow& row = calc.BldupData.Get(calc.BldupData.Count() - 1);
    ASSERT_EQ(row.RepDetails->Count(), 1);
    EXPECT_EQ(row.RepDetails->Get(0).IDDirRow, 1);
    EXPECT_EQ(row.RepDetails->Get(0).StopCount, 2);
    EXPECT_NEAR(row.RepDetails->Get(0).Time, 20 * kHour, 1e-9);
    ASSERT_EQ(row.StopDetails->Count(), 1);
    EXPECT_EQ(row.StopDetails->Get(0).IDDirRow, 2);
    EXPECT_EQ(row.StopDetails->Get(0).StopCount, 2);
    EXPECT_NEAR(row.StopDetails->Get(0).Time, 5 * kHour, 1e-9);
}

// The real session, counting the datamodels made through it and holding each.
class DatamodelsSeen : public kiv::test::TStorageSession {
public:
    std::vector<kiv::ComPtr<kiv::IDatamodel>> made;
    void CreateDatamodel(double owner, const char* description, double auditEventId,
                         kiv::IDatamodel** out) noexcept override {
        real->CreateDatamodel(owner, description, auditEventId, out);
        if (*out) made.emplace_back(*out);
    }
};

TEST_F(CalcAtKva, ADateLookupLetsGoOfItsDatamodelAtOnce) {
    kiv::ComPtr<DatamodelsSeen> session(new DatamodelsSeen);
    session->real = Kernel()->GetKivoraSession();
    kiv::ComPtr<test::KernelOverStorage> kernel(new test::KernelOverStorage);
    kernel->session = kiv::ComPtr<kiv::IKivoraSession>(session.Get());
    Settings(kPlain);
    TBpCalc calc(nullptr, kernel.Get(), 0);
    calc.BpParams = settings_.get();
    EXPECT_EQ(calc.ReadDateField(402, 4, kEquipment), Day(2009, 1, 1));
    EXPECT_EQ(calc.ReadDateField(405, 2, kEquipment), Day(2010, 9, 30));
    EXPECT_EQ(calc.ReadDateField(405, 1, kEquipment), 0);  // null
    EXPECT_EQ(calc.ReadDateField(401, 1, kEquipment), 0);  // a text
    ASSERT_EQ(session->made.size(), 4u);
    for (const kiv::ComPtr<kiv::IDatamodel>& datamodel : session->made) EXPECT_EQ(datamodel->GetRefCount(), 1);
}

// ---- The runs -------------------------------------------------------------------------------

// E1 over 2010 by months and the year, with and without the seasonal clock: the rows written by
// hand, in their texts and their figures.
TEST_F(CalcAtKva, TheYearOfE1ByMonthsIsTheOneWrittenByHand) {
    for (const bool seasonal : {true, false}) {
        SCOPED_TRACE(seasonal ? "with the seasonal clock" : "without it");
        Settings(kPlain);
        TBpCalc& calc = Calculator();
        TBldupPropertyRec p = Year2010();
        p.bMonths = p.bYears = true;
        p.IsDaylightSavingTime = seasonal;
        calc.ReCalc(kEquipment, 1, p, false);
        EXPECT_EQ(test::TextsOf(calc.BldupData), E1YearByMonths(seasonal));
        EXPECT_EQ(test::FiguresOf(calc.BldupData), E1YearByMonths(seasonal));
        EXPECT_EQ(kiv::startWinterSummerDate, kiv::kShiftEraStart) << "the correction is on again for the next caller";
    }
}

// E1's days around its events, its March by decades and its time since the start of operation.
TEST_F(CalcAtKva, E1sOtherRunsAreTheOnesWrittenByHand) {
    for (const test::Run& run : test::E1sOtherRuns()) {
        SCOPED_TRACE(run.what);
        Settings(kPlain).day_beginning = run.dayBeginning;
        TBpCalc& calc = Calculator();
        calc.ReCalc(kEquipment, 1, run.params, false);
        EXPECT_EQ(test::TimesOf(calc.BldupData, run), run.rows);
    }
}

TEST_F(CalcAtKva, ARunThatEndsBeforeItStartsLeavesTheRowsAndTheSeasonalClockAlone) {
    Settings(kPlain);
    TBpCalc& calc = Calculator();
    calc.BldupData.Add(std::make_unique<TFieldsData>(), TBpDataRec{}, nullptr, nullptr, nullptr, nullptr, nullptr);
    TBldupPropertyRec p = Year2010();
    p.EndDate = Day(2009, 12, 30);
    calc.ReCalc(kEquipment, 1, p, false);
    EXPECT_EQ(calc.BldupData.Count(), 1);
    EXPECT_FALSE(calc.Changed());
    EXPECT_EQ(kiv::startWinterSummerDate, kiv::kShiftEraStart);
}

TEST_F(CalcAtKva, ARunWithoutAGroupOrARecordIsRefusedAndTheClockIsRestored) {
    const struct {
        double table, row;
        const char* text;
    } cases[] = {
        {0, 1, "Не задана группа для расчета наработки"},
        {kEquipment, 0, "Не задана запись для расчета наработки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings(kPlain);
        TBldupPropertyRec p = Year2010();
        try {
            Calculator().ReCalc(c.table, c.row, p, false);
            ADD_FAILURE() << "no error";
        } catch (const BuildupError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_EQ(kiv::startWinterSummerDate, kiv::kShiftEraStart);
    }
}

TEST_F(CalcAtKva, TheFactorysIntroductionDateIsTheFirstDateRowOfTheRecord) {
    const struct {
        const char* what;
        double table, row;
        bool found;
        double date;
    } cases[] = {
        {"E1's date row", kEquipment, 1, true, Day(2010, 1, 1)},
        {"A1's date row", kOwners, A(1).row_id, true, Day(2009, 5, 31)},
        {"E4 has none", kEquipment, 4, false, -1},
        {"no table", 0, 1, false, -1},
        {"no record", kEquipment, 0, false, -1},
    };
    kiv::IBuildUpFactory& f = Factory();
    EXPECT_EQ(factory_->BpParams->BuildUpNodeID, kPlain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double date = -1;
        bool found = !c.found;
        EXPECT_EQ(f.GetIntrDate(c.table, c.row, date, found), kiv::S_OK);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(date, c.date);
    }
}

TEST_F(CalcAtKva, TheFactorysPeriodBeforeTheStartOfOperationGivesNoTimeAndNoMessage) {
    kiv::IBuildUpFactory& f = Factory();
    factory_->MessageBox = [this](std::string_view text, unsigned flags) {
        shown_.push_back({std::string(text), flags});
        return 1;
    };
    double time = -1;
    // E7 has neither a date row nor an insertion date: it is in operation from its first switch-on
    // on 01.07.2010.
    EXPECT_EQ(f.CalcPeriodBldup(Day(2010, 1, 1), Day(2010, 6, 30), kEquipment, 7, time), kiv::S_OK);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(factory_->BldupData.Count(), 0);
    EXPECT_TRUE(shown_.empty()) << shown_.front().text;
}

TEST_F(CalcAtKva, TheFactorysErrorsAreItsResult) {
    kiv::IBuildUpFactory& f = Factory();
    double time = -1;
    EXPECT_EQ(f.CalcPeriodBldup(Day(2010, 1, 1), Day(2010, 6, 30), 0, 2, time), kiv::E_FAIL);
    EXPECT_EQ(f.CalcLastRepairBldup(1, Day(2010, 6, 30), kEquipment, 0, time), kiv::E_FAIL);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(f.SetDatePostRepair(Day(2010, 3, 16)), kiv::S_OK);
    EXPECT_EQ(f.GetDatePostRepair(time), kiv::S_OK);
    EXPECT_EQ(time, Day(2010, 3, 16));
}

TEST_F(CalcAtKva, TheFactorysLastRepairOfAKindWithoutSourceNamesTheKind) {
    kiv::IBuildUpFactory& f = Factory();
    // Up to 15.08.2010 E7 has not been in repair, and it has no source rows.
    try {
        factory_->LastRepairBldup(2, Day(2010, 8, 15), kEquipment, 7);
        ADD_FAILURE() << "no error";
    } catch (const BuildupError& e) {
        EXPECT_EQ(std::string(e.what()), "Нет исходных данных для расчета наработки от ремонта : Средний");
    }
    double time = -1;
    EXPECT_EQ(f.CalcLastRepairBldup(2, Day(2010, 8, 15), kEquipment, 7, time), kiv::E_FAIL);
    EXPECT_EQ(time, -1);
}

// E7 in operation from 01.07.2010 (on from midnight), in its current repair 01.09 08:00 - 03.09
// 08:00, then on to the end of the year across the autumn change (an hour more).
TEST_F(CalcAtKva, TheFactorysFiguresOfE7AreTheOnesWrittenByHand) {
    kiv::IBuildUpFactory& f = Factory();
    const struct {
        const char* what;
        double start, end;
        double hours;
    } periods[] = {
        {"the year, in operation from July", Day(2010, 1, 1), Day(2010, 12, 31), 1496 + 2873},
        {"July and August", Day(2010, 7, 1), Day(2010, 8, 31), 62 * 24},
        {"September", Day(2010, 9, 1), Day(2010, 9, 30), 8 + 16 + 27 * 24},
    };
    for (const auto& c : periods) {
        SCOPED_TRACE(c.what);
        double time = -1;
        EXPECT_EQ(f.CalcPeriodBldup(c.start, c.end, kEquipment, 7, time), kiv::S_OK);
        EXPECT_NEAR(time * 24, c.hours, 1e-6);
    }
    double sinceRepair = -1;
    EXPECT_EQ(f.CalcLastRepairBldup(1, Day(2010, 12, 31), kEquipment, 7, sinceRepair), kiv::S_OK);
    EXPECT_NEAR(sinceRepair * 24, 2873, 1e-6);
}

// E2 is written off on 30.09.2010 (the node with movements knows the write-off): the year ends
// the day before. On from the start of the year, the medium repair 10.04 08:00 - 12.04 18:00; the
// idle time of 05.07 is no state of this node's event map (it maps switch-on, repair, reserve and
// the non-interrupting events), so E2 stays on through it.
TEST_F(CalcAtKva, AWriteOffInsideThePeriodEndsE2sYearTheDayBefore) {
    Settings(kWithMovements);
    TBpCalc& calc = Calculator();
    TBldupPropertyRec p = Year2010();
    p.bYears = true;
    p.IsDaylightSavingTime = true;
    calc.ReCalc(kEquipment, 2, p, false);
    const Times year{"2010 год", "6469:00", "58:00", "0:00", "0:00", "0:00", "0:00"};
    Times whole = year;
    whole.period = "Итого за период";
    EXPECT_EQ(TimesOf(calc.BldupData), (std::vector<Times>{year, whole}));
    ASSERT_EQ(calc.BldupData.Count(), 2);
    EXPECT_EQ(calc.BldupData.Get(1).VarData->FieldByID(-43), "0:00");
    EXPECT_EQ(calc.FParams.EndDate, Day(2010, 9, 29));
}

// E3 along its movements over 2010 (the node with movements): in A1 until 01.04, in the warehouse
// W1 until 01.07, in A2 from then on; it holds no events of its own, so it takes its owners', as
// its detailing rows give them. In A1: on from the start of the stay (A1's state before it is the
// default), and on through A1's reserve of 20.03, which a detailing row makes a switch-on for E3,
// across the spring change; demounted from 01.04 to 01.07; in A2 on across the autumn change up to
// A2's current repair of 01.11 08:00. The repair set-up under that repair gives E3 its own repair
// 02.11 08:00 - 03.11 08:00; before and after it E3 is in the node's replacement state 8, idle
// out of repair, to the end of the year (A2's switch-on of 03.11 is another item's).
TEST_F(CalcAtKva, E3sYearAlongItsMovementsIsTheOneWrittenByHand) {
    Settings(kWithMovements);
    TBpCalc& calc = Calculator();
    TBldupPropertyRec p = Year2010();
    p.bMonths = p.bYears = true;
    p.IsDaylightSavingTime = true;
    calc.ReCalc(kEquipment, 3, p, false);
    const std::vector<Times> rows = {
        {"01.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"02.2010", "672:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"03.2010", "743:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"04.2010", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"05.2010", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"06.2010", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"07.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"08.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"09.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"10.2010", "745:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"11.2010", "8:00", "24:00", "0:00", "0:00", "0:00", "0:00"},
        {"12.2010", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"2010 год", "5120:00", "24:00", "0:00", "0:00", "0:00", "0:00"},
        {"Итого за период", "5120:00", "24:00", "0:00", "0:00", "0:00", "0:00"},
    };
    EXPECT_EQ(TimesOf(calc.BldupData), rows);
    // The time in the warehouse and idle out of repair, in hours of each row's figures.
    std::vector<std::pair<long, long>> outside;
    for (int32_t i = 0; i < calc.BldupData.Count(); ++i) {
        const TBpDataRec& r = calc.BldupData.Get(i).DataRec;
        outside.emplace_back(std::lround(r.DemountingTime * 24), std::lround(r.OutOfRepairTime * 24));
    }
    EXPECT_EQ(outside, (std::vector<std::pair<long, long>>{{0, 0},
                                                           {0, 0},
                                                           {0, 0},
                                                           {720, 0},
                                                           {744, 0},
                                                           {720, 0},
                                                           {0, 0},
                                                           {0, 0},
                                                           {0, 0},
                                                           {0, 0},
                                                           {0, 688},
                                                           {0, 744},
                                                           {2184, 1432},
                                                           {2184, 1432}}));
    // The owner that the search from the beginning of time finds first.
    EXPECT_EQ(calc.FBaseID, kOwners);
    EXPECT_EQ(calc.FRecID, A(1).row_id);
}

// E1's last repairs over 2010 in the node with movements, whose repair span gives E1's current
// repair the priority 1 and its capital repair 3: the capital repair of 01.12 08:00 - 10.12 16:00
// starts the time since the current repair again as well, while the current repair of 15.03
// 10:00 - 16.03 14:00 does not start the time since the capital one. Without the span each kind
// starts again at its own repairs only.
TEST_F(CalcAtKva, LastRepairsOfTwoKindsFollowTheSpansPriorities) {
    TBldupPropertyRec p = Year2010();
    p.bLastRepairs = p.IsDaylightSavingTime = true;
    // The period, work, repair and reserve of a row (the walk's non-interrupting time in this mode
    // is left out here).
    using Row = std::vector<std::string>;
    const Row sinceCapital{"От последнего ремонта: Капитальный", "512:00", "224:00", "0:00"};
    const struct {
        const char* what;
        bool span;
        std::vector<Row> rows;
    } cases[] = {
        // 224 h in the capital repair, then on from 10.12 16:00.
        {"with the span", true, {{"От последнего ремонта: Текущий", "512:00", "224:00", "0:00"}, sinceCapital}},
        // From 16.03 14:00 to the end of the year 6970 h (the two clock changes cancel out): 224 h
        // in the capital repair, 9 h in the reserve of 30.10 22:00 - 31.10 06:00 across the autumn
        // change (this node maps no state to "Вне резерва"), the rest on.
        {"without it", false, {{"От последнего ремонта: Текущий", "6737:00", "252:00", "9:00"}, sinceCapital}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(kWithMovements).repairSpan->enabled = c.span;
        TBpCalc& calc = Calculator();
        calc.ReCalc(kEquipment, 1, p, false);
        EXPECT_EQ(calc.hasRepairPriority, c.span);
        std::vector<Row> rows;
        for (const Times& t : TimesOf(calc.BldupData)) rows.push_back({t.period, t.work, t.repair, t.reserve});
        EXPECT_EQ(rows, c.rows);
    }
}

// E6 by quarters from 08:00 and over periods that start before its introduction date.
TEST_F(CalcAtKva, E6sRunsAreTheOnesWrittenByHand) {
    for (const test::Run& run : test::E6sRuns()) {
        SCOPED_TRACE(run.what);
        Settings(kPlain).day_beginning = run.dayBeginning;
        TBpCalc& calc = Calculator();
        calc.ReCalc(kEquipment, 6, run.params, false);
        EXPECT_EQ(calc.PeriodSrcDataNeeded, run.params.StartDate < Day(2010, 1, 1));
        EXPECT_EQ(test::TimesOf(calc.BldupData, run), run.rows);
    }
}

// E3's last repairs over 2010: its movement to a medium repair on 15.04 (from the warehouse W1)
// starts the time since the medium repair: demounted until 01.07 (1848 h), then in A2 on across
// the autumn change up to 01.11 08:00 (2961 h), then idle out of repair (the replacement of A2's
// repair) but for E3's own current repair 02.11 08:00 - 03.11 08:00 (24 h), which starts the time
// since the current repair: 24 h in repair, idle to the end of the year. The repair kinds come in
// the order they are met; E3 has no repair priorities.
TEST_F(CalcAtKva, E3sLastRepairsStartAtItsRepairMovementAndItsOwnersRepair) {
    Settings(kWithMovements);
    TBpCalc& calc = Calculator();
    TBldupPropertyRec p = Year2010();
    p.bLastRepairs = p.IsDaylightSavingTime = true;
    calc.ReCalc(kEquipment, 3, p, false);
    EXPECT_EQ(
        TimesOf(calc.BldupData),
        (std::vector<Times>{{"От последнего ремонта: Средний", "2961:00", "24:00", "0:00", "0:00", "0:00", "0:00"},
                            {"От последнего ремонта: Текущий", "0:00", "24:00", "0:00", "0:00", "0:00", "0:00"}}));
    std::vector<std::pair<long, long>> outside;
    for (int32_t i = 0; i < calc.BldupData.Count(); ++i) {
        const TBpDataRec& r = calc.BldupData.Get(i).DataRec;
        outside.emplace_back(std::lround(r.DemountingTime * 24), std::lround(r.OutOfRepairTime * 24));
    }
    EXPECT_EQ(outside, (std::vector<std::pair<long, long>>{{1848, 24 + 1408}, {0, 1408}}));
    EXPECT_FALSE(calc.hasRepairPriority);
}

// ---- The events owner, the event list and the repair priorities

// One item of the event list as the tables below write it.
struct Item {
    double date;
    double time;
    int32_t code;
    double repairKind = 0;
    double eventRow = 0;
    double id = -1;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& i) {
    return out << "{" << i.date << " " << i.time << " code " << i.code << " kind " << i.repairKind << " row "
               << i.eventRow << " id " << i.id << "}";
}

std::vector<Item> ItemsOf(const TBpCalc& calc) {
    std::vector<Item> out;
    for (const TEventItem& e : calc.lEvents)
        out.push_back({e.Date, std::round(e.Time * 86400) / 86400, e.Event, e.RepKind, e.EventRowID, e.ID});
    return out;
}

// A time of day in whole hours, as ItemsOf rounds it.
double Clock(int hours) { return hours * 3600.0 / 86400; }

TEST_F(CalcAtKva, TheOwnerForAPeriodIsTheOwnerOfTheMovementInForce) {
    const struct {
        const char* name;
        double start, end;
        TInheritInfo owner;
    } cases[] = {
        {"the first stay", Day(2010, 1, 1), Day(2010, 3, 31), A(1)},
        {"in the warehouse: the owner before it", Day(2010, 4, 15), Day(2010, 6, 30), A(1)},
        {"the second stay", Day(2010, 8, 1), Day(2010, 12, 31), A(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBpParameters& s = Settings(kWithMovements);
        s.inheritedBan = false;
        // The owners' events are elements, which no links lookup lists: they hold them by their
        // switch value, the warehouse flag 0.
        const TBpFieldValues& values = *s.TableInfoList().GetItem(1)->SearchMethodOffOn()->FieldValues();
        ASSERT_EQ(s.TableInfoList().GetItem(1)->FNodeID, kOwners);
        EXPECT_EQ(values.field_id, 502);
        EXPECT_EQ(values.values, QVariantList{QVariant(0)});
        TBpCalc& calc = Calculator();
        calc.LoadDemountingObjects();
        ASSERT_EQ(calc.demountingObjects, std::vector<double>{A(3).row_id});
        std::vector<TInheritInfo> chain;
        double table = 0, row = 0;
        EXPECT_TRUE(calc.FindEventsOwnerForPeriod(table, row, chain, 3, kEquipment, c.end, c.start));
        EXPECT_EQ(table, c.owner.table_id);
        EXPECT_EQ(row, c.owner.row_id);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain.back().table_id, kEquipment);
        EXPECT_EQ(chain.back().row_id, 3);
    }
}

TEST_F(CalcAtKva, AnOwnersEventsOverASpanFollowTheStateBeforeIt) {
    Settings(kWithMovements);
    TBpCalc& calc = SetUp({A(1), E(3)});
    // "Вне резерва" (state 4) is not in this node's event map: row 21 is no event here.
    ASSERT_EQ(calc.EventCodeOf(4), -1);
    const struct {
        const char* name;
        double start, end;
        std::vector<Item> items;
        std::vector<double> reserves;
    } cases[] = {
        {"March: switched on in January, then a reserve",
         Day(2010, 3, 1),
         Day(2010, 4, 1),
         {{Day(2010, 3, 1), 0, 1, 0, 1},
          {Day(2010, 3, 20), Clock(9), 3, 0, 3, 20},
          {Day(2010, 3, 25), Clock(10), 1, 0, 1, 22}},
         {3}},
        {"inside the reserve, up to the moment before the switch-on",
         Day(2010, 3, 22),
         Day(2010, 3, 25) + Clock(10) - 1.0 / 86400,
         {{Day(2010, 3, 22), 0, 3, 0, 3}},
         {3}},
        {"inside the reserve, up to the switch-on itself",
         Day(2010, 3, 22),
         Day(2010, 3, 25) + Clock(10),
         {{Day(2010, 3, 22), 0, 3, 0, 3}, {Day(2010, 3, 25), Clock(10), 1, 0, 1, 22}},
         {3}},
        {"before the first event", Day(2010, 1, 1), Day(2010, 1, 10), {{Day(2010, 1, 1), 0, 1, 0, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calc.lEvents.clear();
        calc.lReservDetals.Clear();
        calc.CollectOwnerEvents(A(1).row_id, kOwners, c.end, c.start);
        EXPECT_EQ(ItemsOf(calc), c.items);
        std::vector<double> reserves;
        for (int32_t k = 0; k < calc.lReservDetals.Count(); ++k)
            reserves.push_back(calc.lReservDetals.Get(k).EventDirRow);
        EXPECT_EQ(reserves, c.reserves);
    }
}

TEST_F(CalcAtKva, WithoutEventsTheRunsModeMakesTheEventList) {
    TBldupPropertyRec params;
    params.StartDate = Day(2010, 1, 1);
    params.EndDate = Day(2010, 12, 31);
    params.DayBeginning = true;
    // The plain node codes events by their links' names and has no event map: the made-up items
    // carry no events-directory row. Without an insertion date no owner means no events at all.
    Settings(kPlain).InsertionDate = 0;
    try {
        Calculator().PrepareRun(params, true, kEquipment, 5);
        ADD_FAILURE() << "no error";
    } catch (const BuildupException& e) {
        EXPECT_EQ(std::string(e.what()), "Нет данных о включениях/отключениях");
    }
    const struct {
        const char* name;
        bool lastRepairs, operationStart;
        double insertionDate;
        std::vector<Item> items;
        std::vector<std::string> repairs;
        const char* error;
    } cases[] = {
        {"a switch-on at the start",
         false,
         false,
         Day(2009, 6, 1),
         {{Day(2010, 1, 1) + Clock(8), 0, 1, 0, 0}},
         {},
         nullptr},
        {"last repairs from the settings' dates",
         true,
         false,
         Day(2009, 6, 1),
         {{Day(2009, 12, 1), 0, 2, 1, 0}, {Day(2009, 12, 1), 0, 1, 1, 0}},
         {"Текущий"},
         nullptr},
        {"the start of operation", false, true, Day(2009, 6, 1), {{Day(2009, 6, 1), 0, 1, 0, 0}}, {}, nullptr},
        {"the start of operation without its date", false, true, 0, {}, {}, "Не задана дата ввода в эксплуатацию"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBpParameters& s = Settings(kPlain);
        s.InsertionDate = c.insertionDate == 0 ? Day(2009, 6, 1) : c.insertionDate;
        s.day_beginning = Clock(8);
        s.LastRepairArray = {{1, Day(2009, 12, 1)}};
        TBpCalc& calc = Calculator();
        params.bLastRepairs = c.lastRepairs;
        params.bOperationStart = c.operationStart;
        calc.PrepareRun(params, true, kEquipment, 5);
        EXPECT_EQ(calc.FRecID, 5) << "the item is its own owner";
        EXPECT_FALSE(calc.bHasBldupParent);
        EXPECT_EQ(calc.FParams.StartDate, Day(2010, 1, 1) + Clock(8));
        EXPECT_EQ(calc.FParams.EndDate, Day(2010, 12, 31) + Clock(8));
        calc.CalcStartDate = calc.FParams.StartDate;
        s.InsertionDate = c.insertionDate;
        if (c.error) {
            try {
                calc.BuildEventList();
                ADD_FAILURE() << "no error";
            } catch (const BuildupError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            continue;
        }
        calc.BuildEventList();
        EXPECT_FALSE(calc.events_exists);
        EXPECT_EQ(ItemsOf(calc), c.items);
        std::vector<std::string> repairs;
        for (int32_t k = 0; k < calc.lRepDetails.Count(); ++k) repairs.push_back(calc.lRepDetails.Get(k).Identifier);
        EXPECT_EQ(repairs, c.repairs);
    }
}

TEST_F(CalcAtKva, TheRepairSpanSetsThePrioritiesOfTheItemsRows) {
    TBpParameters& s = Settings(kWithMovements);
    const struct {
        const char* name;
        double item;
        std::vector<double> priorities;  // of current, medium, capital
        bool set;
    } cases[] = {
        {"E1: current and capital", 1, {1, kNoPriority, 3}, true},
        {"E2: medium", 2, {kNoPriority, 2, kNoPriority}, true},
        {"E4: none", 4, {kNoPriority, kNoPriority, kNoPriority}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDetailsItemList list;
        list.Add().Init(1, "Текущий");
        list.Add().Init(2, "Средний");
        list.Add().Init(3, "Капитальный");
        EXPECT_EQ(s.repairSpan->FillDetails(Kernel()->GetKivoraSession().Get(), list, c.item, 0), c.set);
        std::vector<double> priorities;
        for (int32_t k = 0; k < list.Count(); ++k) priorities.push_back(list.Get(k).priority);
        EXPECT_EQ(priorities, c.priorities);
    }
    // E5's medium repair has a row, but the list has no medium repair.
    TDetailsItemList list;
    list.Add().Init(1, "Текущий");
    EXPECT_FALSE(s.repairSpan->FillDetails(Kernel()->GetKivoraSession().Get(), list, 5, 0));
    EXPECT_EQ(list.Get(0).priority, kNoPriority);
    list.Add().Init(2, "Средний");
    EXPECT_TRUE(s.repairSpan->FillDetails(Kernel()->GetKivoraSession().Get(), list, 5, 0));
    EXPECT_EQ(list.Get(1).priority, 1);
    s.repairSpan->enabled = false;
    list.Get(1).priority = kNoPriority;
    EXPECT_FALSE(s.repairSpan->FillDetails(Kernel()->GetKivoraSession().Get(), list, 5, 0)) << "disabled";
    EXPECT_EQ(list.Get(1).priority, kNoPriority);
}

// E1's current repair set-up (under event 2) runs from 15.03.2010 10:00 to 16.03.2010 14:00.
TEST_F(CalcAtKva, TheRepairSpanOfAnEventIsTheSetUpsBeginAndEndForTheItem) {
    constexpr double kGiven = 7;
    const double begin = Day(2010, 3, 15) + Clock(10), end = Day(2010, 3, 16) + Clock(14);
    const struct {
        const char* name;
        double node, owner, item, event, moment;
        double kind, start, finish;
    } cases[] = {
        {"the repair begins after the event", kWithMovements, 5, 1, 2, Day(2010, 3, 15) + Clock(8), 1, begin, end},
        {"the event after the begin", kWithMovements, 5, 1, 2, Day(2010, 3, 15) + Clock(12), 1,
         Day(2010, 3, 15) + Clock(12), end},
        {"the event after the end", kWithMovements, 5, 1, 2, Day(2010, 3, 17), 1, Day(2010, 3, 17), Day(2010, 3, 17)},
        {"the item is the owner", kWithMovements, 1, 1, 2, Day(2010, 3, 15), kGiven, Day(2010, 3, 15), 0},
        {"the set-up names another item", kWithMovements, 5, 2, 2, Day(2010, 3, 15), 0, Day(2010, 3, 15), 0},
        {"no set-up under the event", kWithMovements, 5, 1, 3, Day(2010, 3, 15), kGiven, Day(2010, 3, 15), 0},
        {"settings without begin and end", kPlain, 5, 1, 2, Day(2010, 3, 15), kGiven, Day(2010, 3, 15), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.node);
        TBpCalc& calc = Calculator();
        calc.FRecID = c.owner;
        calc.FInitRecID = c.item;
        double start = -1, finish = -1;
        EXPECT_EQ(calc.RepairSpanOfEvent(start, finish, c.moment, kGiven, c.event, c.owner), c.kind);
        EXPECT_NEAR(start, c.start, 1e-9);
        EXPECT_NEAR(finish, c.finish, 1e-9);
    }
}

// E1 goes to a capital repair on 01.12.2010.
TEST_F(CalcAtKva, RepairMovementsAreReadOncePerItemAndAddedInTheirSpan) {
    Settings(kWithMovements);
    TBpCalc& calc = SetUp({E(1)});
    calc.LoadRepairMovements();
    ASSERT_EQ(calc.repairMovements.size(), 1u);
    EXPECT_EQ(calc.repairMovements[0].repairKind, 3);
    EXPECT_EQ(calc.repairMovements[0].startDate, Day(2010, 12, 1));
    calc.repairMovements[0].repairKind = 99;
    calc.LoadRepairMovements();
    EXPECT_EQ(calc.repairMovements[0].repairKind, 99) << "not read again for the same item";
    calc.repairMovements[0].repairKind = 3;
    const struct {
        const char* name;
        double lower, upper;
        bool added;
    } cases[] = {
        {"inside", Day(2010, 11, 1), Day(2010, 12, 31), true},
        {"from its day", Day(2010, 12, 1), Day(2010, 12, 31), true},
        {"up to its day", Day(2010, 11, 1), Day(2010, 12, 1), true},
        {"before", Day(2010, 1, 1), Day(2010, 11, 30), false},
        {"after", Day(2010, 12, 2), Day(2010, 12, 31), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calc.lEvents.clear();
        calc.lRepDetails.Clear();
        calc.AddRepairMovementEvents(c.upper, c.lower);
        if (!c.added) {
            EXPECT_TRUE(calc.lEvents.empty());
            continue;
        }
        EXPECT_EQ(ItemsOf(calc), (std::vector<Item>{{Day(2010, 12, 1), 0, 2, 3, 2}, {Day(2010, 12, 1), 0, 7, 0, 0}}));
        EXPECT_TRUE(calc.lEvents[0].nonInterrupted);
        ASSERT_EQ(calc.lRepDetails.Count(), 1);
        EXPECT_EQ(calc.lRepDetails.Get(0).Identifier, "Капитальный");
    }
}

// E3's stays in A1 (01.01 - 01.04) and A2 (from 01.07) with and without the detailing of the
// owners' events. A1's reserve of 20.03 09:00 carries a row naming E4 and then one naming E3 with
// "Включение": for E3 it is a switch-on (the event's row stays, its directory row is the switch-on's;
// A1's "Вне резерва" is no state of this node's event map). A2's current repair of 01.11 08:00 has
// a repair set-up naming E3 02.11 08:00 - 03.11 08:00: E3 is in the replacement state 8 from the
// owner's repair, in its own repair from the set-up's begin and in the replacement state again
// from its end. A2's switch-on of 03.11 20:00 carries only a row naming E4, which hides it from
// E3; the pending replacement still goes in, being before that last row of the owner's events.
TEST_F(CalcAtKva, TheDetailingOfAnOwnersEventsGivesTheItemItsOwnEventOrHidesIt) {
    const std::vector<Item> a1 = {{Day(2010, 1, 1), 0, 1, 0, 0},
                                  {Day(2010, 1, 15), Clock(8), 1, 0, 1, 19},
                                  {Day(2010, 3, 20), Clock(9), 3, 0, 3, 20},
                                  {Day(2010, 3, 25), Clock(10), 1, 0, 1, 22}};
    std::vector<Item> a1Detailed = a1;
    a1Detailed[2] = {Day(2010, 3, 20), Clock(9), 1, 0, 1, 20};
    const std::vector<Item> a2 = {{Day(2010, 7, 1), 0, 1, 0, 0},
                                  {Day(2010, 7, 10), Clock(8), 1, 0, 1, 23},
                                  {Day(2010, 11, 1), Clock(8), 8, 0, 2, 24},
                                  {Day(2010, 11, 2), Clock(8), 2, 1, 2, 24},
                                  {Day(2010, 11, 3), Clock(8), 8, 0, 2, 24},
                                  {Day(2010, 11, 3), Clock(20), 1, 0, 1, 25}};
    const std::vector<Item> a2Detailed(a2.begin(), a2.end() - 1);
    const struct {
        const char* what;
        int owner;
        double start, end;
        bool detailing;
        std::vector<Item> items;
    } cases[] = {
        {"A1 as it is", 1, Day(2010, 1, 1), Day(2010, 4, 1), false, a1},
        {"A1 detailed", 1, Day(2010, 1, 1), Day(2010, 4, 1), true, a1Detailed},
        {"A2 as it is", 2, Day(2010, 7, 1), Day(2010, 12, 31), false, a2},
        {"A2 detailed", 2, Day(2010, 7, 1), Day(2010, 12, 31), true, a2Detailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(kWithMovements);
        TBpCalc& calc = SetUp({A(c.owner), E(3)});
        calc.useDetailingEvents = c.detailing;
        ASSERT_EQ(calc.BpParams->eventDetailingTableID, 17017);
        calc.CollectOwnerEvents(A(c.owner).row_id, kOwners, c.end, c.start);
        EXPECT_EQ(ItemsOf(calc), c.items);
        std::vector<std::string> repairs;
        for (int32_t k = 0; k < calc.lRepDetails.Count(); ++k) repairs.push_back(calc.lRepDetails.Get(k).Identifier);
        EXPECT_EQ(repairs, c.owner == 2 ? std::vector<std::string>{"Текущий"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace buildup
