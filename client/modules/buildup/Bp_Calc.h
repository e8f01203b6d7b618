// The calculator's walk over the timeline of one equipment item: the calculator's inputs and lists
// that the walk reads and writes, the small interface through which the source build-up reads its
// two detail tables, and the walk itself, which turns the sequence of states into time totals and
// counts per result period and appends one result row per closed period.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/Bp_Common.h"

namespace buildup {

// The rows of one source detail table opened under one source row; read front to back.
class IBpDetailTable {
public:
    virtual ~IBpDetailTable() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual double FieldAsFloat(std::string_view field) const = 0;
    virtual int32_t FieldAsInteger(std::string_view field) const = 0;
};

// Opens the element rows of a parent row (the source build-up row) in a detail table.
class IBpSourceTables {
public:
    virtual ~IBpSourceTables() = default;
    virtual std::unique_ptr<IBpDetailTable> OpenElements(int32_t dataLink, double tableId, double parentTableId,
                                                         double parentRowId) = 0;
};

// The source build-up of one start point under its key text.
struct TSourceEntry {
    std::string Key;
    std::unique_ptr<TBldupItem> Item;
};

// The working time of a day from `from` up to `time` inside the window [from, to].
double WindowTimeBefore(double date, double from, double to, double time);
double WindowLength(double date, double from, double to);
// The working time of the whole days strictly between two event days; a window of no length is the
// whole day.
double FullDaysTime(double lastDay, double previousDay, double from, double to);
// The first day of the period of that kind that holds date.
double PeriodStartDate(TDataKind kind, double date);
// The first row whose field holds value as a number; the table stands on it.
bool LocateByFieldValue(IBpDetailTable& table, std::string_view fieldName, double value);

class TBpCalc {
public:
    TBldupPropertyRec FParams;
    double DayBeginningShift = 0;  // the settings' day_beginning, used when FParams.DayBeginning is set
    double CalcCoeff = 1;
    bool hasRepairPriority = false;
    bool PeriodSrcDataNeeded = false;
    double CalcStartDate = 0;
    std::unique_ptr<TBuildupStartItem> bi_start;  // the start item without data, if any
    double FSrcTableID = 0;
    double FRepairTableID = 0;
    double FStopCauseTableID = 0;
    IBpSourceTables* SourceTables = nullptr;  // not owned; needed when there is source build-up

    std::vector<TEventItem> lEvents;
    std::vector<TSourceEntry> slSrcBldup;
    TDetailsItemList lRepDetails;
    TDetailsItemList lStopDetails;
    TNotInterruptedDetailList lNIDetails;
    TNotInterruptedDetailList lReservDetals;
    TNotInterruptedRepairDetailList lNIRepairDetails;
    TBldupData BldupData;
    double DatePostRepair = 0;

    // Walks lEvents (at least the starting and the closing point) for the source entry at
    // sourceIndex and appends the rows of the closed periods to BldupData. A moment that is not a
    // finite number raises BuildupError; the seasonal clock's error for a time that never existed
    // propagates. Rows appended before an error stay.
    void WalkTimeline(int32_t sourceIndex);

    // None of the period options but the whole period is asked for.
    bool OnlyWholePeriod() const;
};

}  // namespace buildup
