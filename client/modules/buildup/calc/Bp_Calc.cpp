/*
 * Turns the switch-on, stop and repair events of an equipment item into rows of working time, idle
 * time and counts per day, ten-day period, month, quarter, year, whole period, operation start or
 * last repair. A run finds the record that holds the item's events, fixes the start moment, builds
 * an event list between a start item and a closing item, loads stored figures from before the
 * registration of events, and walks the list. The walk charges the time between neighbouring
 * events to the state in force and writes a row when a period closes. The steps pass their results
 * on through members of the calculator, so their order matters: owner, start moment, events,
 * source figures, closing item, walk. Full runs enter through ReCalc and fill the result rows; the
 * factory calls return single figures and turn exceptions into result codes.
 */
#include "modules/buildup/calc/Bp_Calc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include "rtl/core/params/ValueTexts.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/dates/SeasonDate.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {

// Clamps the time to the window and measures from its start: in a window from 0.25 to 0.75, time
// 0.5 gives 0.25, time 0.1 gives 0 and time 0.9 gives 0.5. The first parameter, a date at the call
// sites, plays no part.
double WindowTimeBefore(double, double from, double to, double time) {
    if (time < from) return 0;
    if (time > to) return to - from;
    return time - from;
}

double WindowLength(double, double from, double to) { return to - from; }

// Time of the whole days after previousDay up to and including lastDay, one window per day. With
// lastDay 105, previousDay 102 and a window from 0 to 1 the result is 3. Equal days give 0.
double FullDaysTime(double lastDay, double previousDay, double from, double to) {
    if (lastDay == previousDay) return 0;
    // A window whose two ends are equal counts as a full day instead of as nothing.
    return (lastDay - previousDay) * (to == from ? 1.0 : to - from);
}

// First day of the period of that kind which holds the date; ClosePeriod stores it as the key date
// of a row. Kinds without calendar bounds, and days, fall to the default and return the date as
// given, with its time part.
double PeriodStartDate(TDataKind kind, double date) {
    using namespace std::chrono;
    const year_month_day ymd = kiv::DecodeDate(date);
    int y = static_cast<int>(ymd.year());
    unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    switch (kind) {
        // Ten-day periods begin on the 1st, 11th and 21st: day 10 gives 1, day 20 gives 11 and day
        // 31 gives 21, so the third period takes up the rest of the month.
        case dkDecades: d = d <= 10 ? 1 : d > 20 ? 21 : 11; break;
        case dkMonths: d = 1; break;
        case dkQuarters:
            d = 1;
            // Integer division drops to the first month of the quarter: for month 8, 7 / 3 is 2,
            // and 2 * 3 + 1 is 7.
            m = (m - 1) / 3 * 3 + 1;
            break;
        case dkYears:
            d = 1;
            m = 1;
            break;
        default: return date;
    }
    return kiv::EncodeDate(year{y} / month{m} / day{d});
}

// Scans from the first row and leaves the table standing on the match, because the caller reads
// the other fields of that row next. The comparison is exact, which suits row ids. Without a match
// the table stands at its end.
bool LocateByFieldValue(IBpDetailTable& table, std::string_view fieldName, double value) {
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldAsFloat(fieldName) == value) return true;
    return false;
}

// True when the run asks for no breakdown at all. The whole-period row is then written even if it
// was asked to be hidden, and no separate row is made for the stored figures.
bool TBpCalc::OnlyWholePeriod() const {
    return !(FParams.bYears || FParams.bQuarters || FParams.bMonths || FParams.bDecades || FParams.bDays ||
             FParams.bLastRepairs || FParams.bOperationStart);
}

namespace {

constexpr size_t Ix(int k) { return static_cast<size_t>(k); }

// A stored duration as its text shows it: in whole minutes.
double WholeMinutes(double t) { return TextToDuration(DurationToText(t), false); }

// Which idle times a charge also gives the stop cause: a transition, the closing tail of a period
// and the old window of a mode change each differ.
enum class TChargeForm { Transition, Close, ModeChange };

// Accumulators by their directory row (or pair of rows), the first of a row winning as a search
// from the front would. The lists are sorted once per walk and searched by halves: for the few
// to some hundred rows of a directory that beats hashing. The walk asks for the same row many
// times in a row, so the last answer is kept. A row that is not a number is never found.
template <class Key, class T>
class TRowIndex {
public:
    // NaN is unequal to itself, so this test drops such a row. Letting it in would break the
    // ordering that the sort and the binary search rely on. The index stores raw pointers and owns
    // nothing: the lists must keep their items for as long as the walk lives.
    void Add(const Key& row, T* item) {
        if (row == row) rows_.emplace_back(row, item);
    }
    // After the last Add, before the first Find.
    void Build() {
        // The sort has to be stable: equal rows stay in the order they were added, and the unique
        // step below keeps the first of them.
        std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rows_.erase(
            std::unique(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            rows_.end());
    }
    T* Find(const Key& row) const {
        // The remembered key starts as NaN, which equals nothing, so the first call searches for
        // real. A null answer is remembered as well, and repeated misses cost no search either.
        if (!(row == lastRow_)) {
            const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                             [](const auto& entry, const Key& r) { return entry.first < r; });
            // lower_bound gives the first entry not below the key, which may be a larger one,
            // hence the equality test. With rows 3 and 7, a search for 5 lands on 7 and answers
            // null.
            last_ = it != rows_.end() && it->first == row ? it->second : nullptr;
            lastRow_ = row;
        }
        return last_;
    }

private:
    std::vector<std::pair<Key, T*>> rows_;
    // Mutable, because Find is const yet writes its last key and answer here.
    mutable Key lastRow_ = NotARow();
    mutable T* last_ = nullptr;
    static Key NotARow() {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        if constexpr (std::is_same_v<Key, double>)
            return nan;
        else
            return Key{nan, nan};
    }
};

// The times of the starts or stops of a day as the row shows them: a text per time, each added one
// after a blank; made into the row's text only when the day closes, as most days' texts are redone
// many times before.
class TTimeTexts {
public:
    // Without append the time starts the list anew, as the first change of a day does; with append
    // it joins the times already there.
    void Put(double time, bool append) {
        if (!append) {
            times_.clear();
            leadingBlank_ = false;
        } else if (times_.empty()) {
            // An appended time with nothing before it still gets its blank, so two appended times
            // give a text of blank, time, blank, time. Only the flag is kept until Text is called.
            leadingBlank_ = true;
        }
        times_.push_back(time);
    }
    void Clear() {
        times_.clear();
        leadingBlank_ = false;
    }
    std::string Text() const {
        std::string text;
        text.reserve(times_.size() * 6);  // "HH:MM" and its blank
        for (size_t i = 0; i < times_.size(); ++i) {
            if (i > 0 || leadingBlank_) text += ' ';
            text += DurationToText(times_[i]);
        }
        return text;
    }

private:
    std::vector<double> times_;
    bool leadingBlank_ = false;
};

// One pass over the sorted events for one source item. For each kind of period it keeps running
// totals in arrays indexed by TDataKind, charges them when an event ends the state in force, and
// on closing a period writes a row and clears that kind. Totals by repair kind, stop cause and
// event row live in the calculator's lists and are reached through the indexes below.
class TTimelineWalk {
public:
    TTimelineWalk(TBpCalc& calc, int32_t sourceIndex);
    void Run();

private:
    using Durations = std::array<double, kDataKindCount>;
    using Counts = std::array<int32_t, kDataKindCount>;

    TBpCalc& c_;
    // A reference to the calculator's parameters and not a copy, so the calculator must outlive
    // the walk.
    const TBldupPropertyRec& p_;
    const int32_t SourceIndex;
    // CurrentDay is the day being walked; outside the since modes it moves on day by day, in them
    // it stays on the first day until the end of the run. WindowStart and WindowEnd bound the
    // counted part of a day as fractions. LastTime is the time of the last event, and EventOffset
    // the part of the window spent before the present one.
    double CurrentDay = 0, WindowStart = 0, WindowEnd = 0, LastTime = 0, EventOffset = 0, DayShift = 0;
    // dkAll until the first event that falls on the current day, dkDays after it; in the two since
    // modes it is the one kind that is kept.
    TDataKind BaseKind = dkAll;
    // State is the state being charged and EventState the code taken last. PendingEntry holds an
    // entered state that CountRepairEntry has yet to look at, so a repair is counted at the event
    // after it or when a period closes over it.
    int32_t State = 0, EventState = 0, PendingEntry = 0;
    // StateRowID is the directory row of the event that set State. RepairKind and StopCause belong
    // to the state in force and are changed by CountTransition after the time up to the event has
    // been charged.
    double StateRowID = 0, RepairKind = 0, StopCause = 0;
    // The running non-interrupting event, a pointer into lEvents; the vector must not grow or be
    // reordered during the walk.
    const TEventItem* NIEvent = nullptr;
    // How much of the event's duration is still to be charged, and the moment up to which it has
    // been charged.
    double NIRemaining = 0, NIPosition = 0;
    // State and repair kind under the non-interrupting event. They stay as they are while one is
    // running, so its time is split by the state in which it began.
    int32_t NIBaseState = 0;
    double NIBaseRepairKind = 0;
    int32_t EventIndex = 0;
    const TEventItem* E = nullptr;  // CurrentEvent
    bool IsLastEvent = false;
    // Index of the first event whose extra fields belong to the current day's row; -1 when none
    // has been noted.
    int32_t FirstSameDayIndex = -1;
    // Set by an event and cleared when a day is reset. It tells DayExtraValues whether the closing
    // day has events whose fields should be shown.
    bool StateChanged = false;
    TTimeTexts StartTimes, StopTimes;
    // The repair kind this walk counts from in the last-repair mode; zero when the walk has no
    // source item.
    double TrackedKind = 0;

    Durations WorkTime{}, RepairTime{}, ReserveTime{}, OutOfReserveTime{}, FaultTime{}, OutOfRepairTime{},
        DemountingTime{}, NITime{};
    Counts StartCount{}, RepairStopCount{}, ReserveStopCount{}, OutOfReserveStopCount{}, WholeStopCount{}, FaultCount{},
        OutOfRepairCount{}, RepairCount{}, StartsFromRepair{}, StartsFromStop{}, NICount{};
    // PeriodStart is the day before the first day of the open period, which is why one is added
    // wherever the interval is measured. LastDate and DayRest together give the moment of the last
    // event: date 100 with a rest of 0.75 means 100.25.
    Durations PeriodStart{}, LastDate{}, DayRest{};

    TRowIndex<double, TTimeNCountList> repairs_, causes_;
    TRowIndex<double, TNotInterruptedDetail> ni_, reserves_;
    // Keyed by event row first and repair row second; NIRepair swaps its arguments to match.
    TRowIndex<std::pair<double, double>, TNotInterruptedRepairDetail> niRepairs_;

    bool SinceMode() const { return BaseKind == dkOperationStart || BaseKind == dkLastRepairs; }

    // Outside the since modes every open kind, day to operation start, takes the same charges and
    // counts between day boundaries. They go once to the slot of dkAll, which no period uses, and
    // are spread over the open kinds before anything reads the totals or clears one kind.
    static constexpr size_t kShared = Ix(dkAll);
    // Set while the shared slot may hold something. FoldShared returns at once when it is false,
    // which makes repeated calls cheap.
    bool sharedHeld_ = false;
    // The kinds a transition charges and counts: the shared slot, or the kind of the since mode.
    std::pair<int, int> SharedKinds() {
        if (SinceMode()) return {BaseKind, BaseKind};
        // Asking for the range already marks the slot as used, so whoever calls this must write to
        // the kinds it returns and not to others.
        sharedHeld_ = true;
        return {dkAll, dkAll};
    }
    void FoldShared();
    // Every per-kind total of the walk, then of the detail lists.
    template <class F>
    void EachTotal(F f);
    template <class F>
    void EachDetailTotal(F f);
    // The open kinds of a transition, and of a mode change or non-interrupting time.
    std::pair<int, int> TransitionKinds() const {
        // The last-repair kind is left out of the wide range; it is charged only when the run is
        // in that mode. The ranges rely on the kinds being neighbours in the enumeration.
        return SinceMode() ? std::pair<int, int>{BaseKind, BaseKind} : std::pair<int, int>{dkDays, dkOperationStart};
    }
    // Takes the kind as a parameter rather than reading BaseKind, because ClosePeriod passes the
    // kind it closes.
    static std::pair<int, int> SpanKinds(TDataKind base) {
        return base == dkOperationStart || base == dkLastRepairs ? std::pair<int, int>{base, base}
                                                                 : std::pair<int, int>{dkDays, dkWhole};
    }

    // The open kinds mostly ask for the same interval one after another: the last answer is kept.
    double Interval(double from, double to) {
        if (from != lastFrom_ || to != lastTo_) {
            // Both moments are moved by the shift of the day's beginning before the difference is
            // taken, so the seasonal clock change is looked up at the real moment and not at the
            // shifted one.
            lastValue_ = kiv::IntervalBySeasonShiftDate(from + DayShift, to + DayShift);
            lastFrom_ = from;
            lastTo_ = to;
        }
        return lastValue_;
    }
    // NaN differs from every number, so the first call computes the interval.
    double lastFrom_ = std::numeric_limits<double>::quiet_NaN(), lastTo_ = lastFrom_, lastValue_ = 0;
    // The moment of the last event of the open period of k.
    double LastMoment(int k) const { return LastDate[Ix(k)] + 1 - DayRest[Ix(k)]; }

    TTimeNCountList* Repair(double kind) const { return repairs_.Find(kind); }
    TTimeNCountList* Cause(double cause) const { return causes_.Find(cause); }
    TNotInterruptedDetail* Reserve(double row) const { return reserves_.Find(row); }
    TNotInterruptedDetail* NonInterrupting(double row) const { return ni_.Find(row); }
    TNotInterruptedRepairDetail* NIRepair(double repair, double event) const {
        return niRepairs_.Find({event, repair});
    }
    double RepairPriority(double kind) const;
    bool RepairResetsCount(double kind, double tracked) const;

    // Throws for a date, time or duration that is not finite. The day loop of Run would not end
    // for an infinite date, and comparisons with NaN would silently choose the wrong branch.
    void CheckMoments(const TEventItem& e) const;
    void TakeEventState(const TEventItem& e);
    void CountRepairEntry();
    void KeepRepairCounted(int k);
    template <class F>
    void ChargeKinds(int first, int last, F timeOf, TChargeForm form);
    // Charges a single kind with a time already known, as a closing period does.
    void ChargeState(int k, double t, TChargeForm form) {
        ChargeKinds(
            k, k, [t](int) { return t; }, form);
    }
    void CountTransition(int old, bool sameDay);
    void CountNonInterrupting(int k);
    void NewDayTransition();
    void SameDayEvent();
    void ModeChange();
    void AccrueNonInterrupting(int kind, double amount);

    void ClosePeriod(int kind, double day, double windowStart, double windowEnd);
    void ResetPeriod(int kind, double day, double windowStart, double windowEnd, double time);
    void ResetKind(int k, double day, double windowStart, double windowEnd);
    void ResetDetailPeriod(int k);
    void AddSourceBuildup(int kind);
    void EmitSourceRow();
    double EmitNoDataRow();
    std::string PeriodLabel(int kind, double date) const;
    std::unique_ptr<TFieldsData> DayExtraValues(int kind);
    void AddPeriodValues(TFieldsData& values, int k, const std::string& label, bool dayTexts) const;
    void FillFigures(TBpDataRec& rec, int k, bool rounded) const;

    // The five detail lists of a row.
    struct TRowDetails {
        std::unique_ptr<TReapirDetailsData> rep;
        std::unique_ptr<TDetailsData> stop;
        std::unique_ptr<TNIDetailsData> ni;
        std::unique_ptr<TNIRepairDetailData> niRepair;
        std::unique_ptr<TNIDetailsData> reserve;
    };
    // Copies the totals of one kind out of the detail lists, so it has to run after FoldShared and
    // the last charge, and before ResetPeriod clears them.
    TRowDetails DetailRows(int k) const {
        return {RepairDetailRows(k), StopDetailRows(k), NIDetailRows(k), NIRepairDetailRows(k), ReserveDetailRows(k)};
    }
    void AddRow(std::unique_ptr<TFieldsData> values, const TBpDataRec& rec, TRowDetails d) {
        c_.BldupData.Add(std::move(values), rec, std::move(d.rep), std::move(d.stop), std::move(d.ni),
                         std::move(d.niRepair), std::move(d.reserve));
    }
    std::unique_ptr<TReapirDetailsData> RepairDetailRows(int k) const;
    std::unique_ptr<TDetailsData> StopDetailRows(int k) const;
    std::unique_ptr<TNIDetailsData> NIDetailRows(int k) const;
    std::unique_ptr<TNIDetailsData> ReserveDetailRows(int k) const;
    std::unique_ptr<TNIRepairDetailData> NIRepairDetailRows(int k) const;
    // Null when the index lies outside the source list. Walks without a source entry are normal,
    // since WalkSources passes 0 even for an empty list, and the callers test for it.
    const TBldupItem* Source() const {
        return SourceIndex >= 0 && SourceIndex < static_cast<int32_t>(c_.slSrcBldup.size())
                   ? c_.slSrcBldup[static_cast<size_t>(SourceIndex)].Item.get()
                   : nullptr;
    }
};

// Fills and sorts the lookup indexes over the calculator's detail lists. The lists must be
// complete by now: an item added later would not be found, and its time would show only in the
// totals.
TTimelineWalk::TTimelineWalk(TBpCalc& calc, int32_t sourceIndex)
    : c_(calc), p_(calc.FParams), SourceIndex(sourceIndex) {
    // Built once per walk, so that an event costs no search over the accumulators.
    for (int32_t i = 0; i < c_.lRepDetails.Count(); ++i)
        repairs_.Add(c_.lRepDetails.Get(i).DirRecID, &c_.lRepDetails.Get(i));
    for (int32_t i = 0; i < c_.lStopDetails.Count(); ++i)
        causes_.Add(c_.lStopDetails.Get(i).DirRecID, &c_.lStopDetails.Get(i));
    for (int32_t i = 0; i < c_.lNIDetails.Count(); ++i)
        ni_.Add(c_.lNIDetails.Get(i).EventDirRow, &c_.lNIDetails.Get(i));
    for (int32_t i = 0; i < c_.lReservDetals.Count(); ++i)
        reserves_.Add(c_.lReservDetals.Get(i).EventDirRow, &c_.lReservDetals.Get(i));
    for (int32_t i = 0; i < c_.lNIRepairDetails.Count(); ++i) {
        TNotInterruptedRepairDetail& d = c_.lNIRepairDetails.Get(i);
        // The braces build the key in the order event row, repair row, the same order NIRepair
        // searches with.
        niRepairs_.Add({d.EventDirRow, d.RepairDirRow}, &d);
    }
    repairs_.Build();
    causes_.Build();
    ni_.Build();
    reserves_.Build();
    niRepairs_.Build();
    if (const TBldupItem* src = Source()) TrackedKind = src->RepKindRecID;
}

// The priority counts only when the calculator has loaded priorities, the kind is in the list and
// its value is not negative; otherwise the kind has none.
double TTimelineWalk::RepairPriority(double kind) const {
    const TTimeNCountList* r = Repair(kind);
    if (c_.hasRepairPriority && r && r->priority >= 0) return r->priority;
    return kNoPriority;
}

// Tells whether a repair of this kind restarts the count since the tracked one. The same kind
// does; another kind does so only with a higher priority. Priority 3 restarts the count of
// priority 2, but 2 does not restart that of 3.
bool TTimelineWalk::RepairResetsCount(double kind, double tracked) const {
    if (kind == tracked) return true;
    const double pk = RepairPriority(kind), pt = RepairPriority(tracked);
    // Without a positive priority on both sides, different kinds do not affect each other.
    if (pk <= 0 || pt <= 0) return false;
    return pk > pt;
}

void TTimelineWalk::CheckMoments(const TEventItem& e) const {
    if (!(std::isfinite(e.Date) && std::isfinite(e.Time) && std::isfinite(e.StartTime) && std::isfinite(e.EndTime) &&
          std::isfinite(e.Duration)))
        throw BuildupError("Недопустимая дата или время события: строка " + kiv::FloatToStr(e.ID));
}

// Drives the walk. The first item only sets the starting state; the loop then takes the items one
// by one, first closing the periods that ended before the event and then charging the time up to
// it. After the loop the periods still open are closed. It needs at least two items, as the loop
// body runs before its condition is tested.
void TTimelineWalk::Run() {
    DayShift = p_.DayBeginning ? c_.DayBeginningShift : 0;
    const TEventItem& e0 = c_.lEvents.front();
    CheckMoments(e0);
    CurrentDay = std::trunc(e0.Date);
    // The start item carries the window of the day, and the time before the first real event is
    // measured from the window's start.
    WindowStart = LastTime = e0.StartTime;
    WindowEnd = e0.EndTime;
    TakeEventState(e0);
    RepairKind = e0.RepKind;
    StopCause = e0.StopCause;
    // With the day before as the start, a period closing on day d has the length d + 1 -
    // (PeriodStart + 1). A period from day 100 to day 102 thus gives 103 - 100, three days.
    PeriodStart.fill(CurrentDay - 1);
    // A walk ended by an error may have left shared totals in the lists.
    EachDetailTotal([](auto& totals) { totals[kShared] = 0; });
    // Clears the totals first, as the detail lists are shared by successive walks;
    // AddSourceBuildup below then lays the stored figures on the empty arrays.
    ResetPeriod(dkAll, CurrentDay, WindowStart, WindowEnd, e0.Time);
    StateChanged = false;
    if (p_.bOperationStart) {
        AddSourceBuildup(dkOperationStart);
        BaseKind = dkOperationStart;
    } else if (p_.bLastRepairs) {
        AddSourceBuildup(dkLastRepairs);
        BaseKind = dkLastRepairs;
    } else {
        // The stored figures go into the whole period, and they get a row of their own before the
        // first calculated one.
        if (c_.PeriodSrcDataNeeded) {
            AddSourceBuildup(dkWhole);
            EmitSourceRow();
        }
        BaseKind = dkAll;
    }
    EventIndex = 0;
    FirstSameDayIndex = -1;
    const int32_t last = static_cast<int32_t>(c_.lEvents.size()) - 1;
    const bool walkDays = !p_.bOperationStart && !p_.bLastRepairs;
    do {
        ++EventIndex;
        // The closing item is the last one. CountNonInterrupting must know it, because the item
        // repeats the code of an earlier event.
        IsLastEvent = EventIndex == last;
        E = &c_.lEvents[static_cast<size_t>(EventIndex)];
        CheckMoments(*E);
        // A new non-interrupting event replaces the running one, so the old one is charged up to
        // the end of the current day before TakeEventState overwrites it.
        if (E->Event == wsNotInterrupted && NIEvent) AccrueNonInterrupting(BaseKind, 1.0);
        // The state below is remembered only while nothing is running; a state change in the
        // middle of a non-interrupting event does not alter how its time is split.
        if (E->Event != wsNotInterrupted && !NIEvent) {
            NIBaseState = E->Event;
            NIBaseRepairKind = E->RepKind;
        }
        // An event on the current day closes no period. Mode changes, coded wsUnknown, go the long
        // way even on the same day.
        if (E->Date == CurrentDay && E->Event != wsUnknown) {
            CountRepairEntry();
            SameDayEvent();
            // The event before this one opened the day, so its extra fields belong to the day's
            // row too. The continue goes on to the loop condition, and LastDate may stay as it is
            // because the date has not changed.
            if (FirstSameDayIndex == -1) FirstSameDayIndex = EventIndex - 1;
            continue;
        }
        if (walkDays) {
            // Closes whatever ends between the last event and this one, a day at a time. Days go
            // first: each close clears the start and stop texts, and the day's row is the one that
            // shows them.
            while (CurrentDay < E->Date) {
                if (p_.bDays) ClosePeriod(dkDays, CurrentDay, WindowStart, WindowEnd);
                // A period ends on CurrentDay when the next day begins a new one. For 31 March the
                // next day is 1 April, which closes the day, the ten-day period, the month and, as
                // 4 % 3 is 1, the quarter, but not the year.
                const auto next = kiv::DecodeDate(CurrentDay + 1);
                const unsigned d = static_cast<unsigned>(next.day()), m = static_cast<unsigned>(next.month());
                if (p_.bDecades && (d == 1 || d == 11 || d == 21))
                    ClosePeriod(dkDecades, CurrentDay, WindowStart, WindowEnd);
                if (p_.bMonths && d == 1) ClosePeriod(dkMonths, CurrentDay, WindowStart, WindowEnd);
                if (p_.bQuarters && m % 3 == 1 && d == 1) ClosePeriod(dkQuarters, CurrentDay, WindowStart, WindowEnd);
                if (p_.bYears && m == 1 && d == 1) ClosePeriod(dkYears, CurrentDay, WindowStart, WindowEnd);
                CurrentDay += 1;
            }
        }
        // A mode change brings a new daily window. The time so far is charged with the old window,
        // and only then is the window replaced.
        if (E->Event == wsUnknown) {
            ModeChange();
            WindowStart = LastTime = E->StartTime;
            WindowEnd = E->EndTime;
            // The last moment of each kind moves to the start of the new window, with the full
            // window still ahead.
            for (int k = dkDays; k <= dkLastRepairs; ++k)
                DayRest[Ix(k)] = WindowLength(E->Date, WindowStart, WindowEnd);
        } else {
            // Time of the window spent before the event; it becomes the part taken off DayRest
            // after the transition.
            EventOffset = WindowTimeBefore(E->Date, WindowStart, WindowEnd, E->Time);
            CountRepairEntry();
            // Must run before DayRest, LastDate and State are renewed: it measures from the last
            // moment of each kind and charges the state that has been in force until now.
            NewDayTransition();
            // Now the event itself becomes the last moment: at time 0.25 in a window from 0 to 1
            // the rest is 0.75, and LastMoment gives the date plus 0.25.
            for (int k = dkDays; k <= dkLastRepairs; ++k)
                DayRest[Ix(k)] = WindowLength(E->Date, WindowStart, WindowEnd) - EventOffset;
            LastTime = E->Time;
            TakeEventState(*E);
        }
        for (int k = dkDays; k <= dkLastRepairs; ++k) LastDate[Ix(k)] = E->Date;
    } while (EventIndex < last);

    // The closing item brings no extra fields, so the last day's row is written without collecting
    // them.
    StateChanged = false;
    // ClosePeriod charges up to day + 1. For a run ending on day 200 at 0.5 the day passed is
    // 199.5, and the tail ends exactly at 200.5.
    if (p_.IsTimeEndDate) CurrentDay = CurrentDay + LastTime - 1;
    // Shorter periods close before longer ones, as in the day loop, and the whole period comes
    // last in the rows.
    const std::pair<bool, TDataKind> closes[] = {{p_.bDays, dkDays},
                                                 {p_.bDecades, dkDecades},
                                                 {p_.bMonths, dkMonths},
                                                 {p_.bQuarters, dkQuarters},
                                                 {p_.bYears, dkYears}};
    for (const auto& [asked, kind] : closes)
        if (asked) ClosePeriod(kind, CurrentDay, WindowStart, WindowEnd);
    // The since modes do not move CurrentDay along, so the final day is taken from the closing
    // item, with the same correction for an end inside a day.
    const double finalDay = p_.IsTimeEndDate ? E->Date + E->Time - 1 : E->Date;
    if (p_.bOperationStart)
        ClosePeriod(dkOperationStart, finalDay, WindowStart, WindowEnd);
    else if (p_.bLastRepairs)
        ClosePeriod(dkLastRepairs, finalDay, WindowStart, WindowEnd);
    else if (!(p_.DontShowWhole && !c_.OnlyWholePeriod()))
        ClosePeriod(dkWhole, CurrentDay, WindowStart, WindowEnd);
}

// ---- One event -------------------------------------------------------------------------------

void TTimelineWalk::TakeEventState(const TEventItem& e) {
    // Makes the event the state in force. It has to come after the charges and counts of the
    // transition, which still need the old state.
    EventState = e.Event;
    // An item flagged like this, as the repair movements are, leaves State alone: it enters the
    // count of repairs without any time being charged to repair.
    if (e.nonInterrupted) {
        PendingEntry = EventState;
    } else if (EventState == wsNotInterrupted) {
        // State is not touched either: the equipment goes on working or standing as before, and
        // the event's own time is charged beside that state.
        NIEvent = &e;
        NIRemaining = e.Duration;
        NIPosition = e.Date + e.Time;
    } else {
        State = EventState;
        PendingEntry = State;
        StateRowID = e.EventRowID;
    }
}

// Counts the repair entered at the previous event, and the entry is then dropped. A repair from 30
// March to 2 April is counted here on 2 April for the periods open then, while the periods that
// closed in between got their count from KeepRepairCounted.
void TTimelineWalk::CountRepairEntry() {
    if (SinceMode()) {
        if (PendingEntry == wsRepair) {
            RepairCount[BaseKind] += 1;
            // A repair kind without an entry in the list still counts in the total.
            if (TTimeNCountList* r = Repair(RepairKind)) r->Quantity[BaseKind] += 1;
        }
        PendingEntry = 0;
    } else if (PendingEntry == wsRepair) {
        // Called for its side effect alone: it marks the shared slot as used, so that the count
        // written below is spread later.
        SharedKinds();
        RepairCount[kShared] += 1;
        if (TTimeNCountList* r = Repair(RepairKind)) r->Quantity[kShared] += 1;
        PendingEntry = 0;
    } else if (PendingEntry == wsNotInterrupted) {
        if (NIBaseState == wsRepair) {
            // The code below compares the counts per kind with zero, which is meaningful only
            // after the shared slot has been spread.
            FoldShared();
            TTimeNCountList* r = Repair(NIBaseRepairKind);
            for (int k = dkDays; k <= dkYears; ++k) {
                // Raises a missing count to one and leaves an existing count alone, since the
                // repair below the event may have been counted already.
                if (RepairCount[Ix(k)] == 0) RepairCount[Ix(k)] = 1;
                if (r && r->Quantity[Ix(k)] <= 0) r->Quantity[Ix(k)] = 1;
            }
            PendingEntry = 0;
        }
    } else {
        PendingEntry = 0;
    }
}

// Called when a period closes while a repair is still pending: the period has to show that repair
// even though its end is not known yet. Only a zero count is raised, and PendingEntry stays, so
// the next period sees the repair too.
void TTimelineWalk::KeepRepairCounted(int k) {
    if (SinceMode()) return;
    if (PendingEntry == wsRepair) {
        if (RepairCount[Ix(k)] == 0) {
            RepairCount[Ix(k)] = 1;
            TTimeNCountList* r = Repair(RepairKind);
            // The kind's own quantity is raised under the same condition, so the detail row agrees
            // with the total.
            if (r && r->Quantity[Ix(k)] <= 0) r->Quantity[Ix(k)] += 1;
        }
    } else if (PendingEntry == wsNotInterrupted && NIBaseState == wsRepair) {
        if (RepairCount[Ix(k)] == 0) {
            RepairCount[Ix(k)] = 1;
            TTimeNCountList* r = Repair(NIBaseRepairKind);
            if (r && r->Quantity[Ix(k)] <= 0) r->Quantity[Ix(k)] = 1;
        }
    }
}

// The accumulators of the state in force are found once for all the kinds charged; timeOf(k) is
// the time kind k is charged.
template <class F>
void TTimelineWalk::ChargeKinds(int first, int last, F timeOf, TChargeForm form) {
    // Wraps the loop over the kinds, so that each state below names just the totals it feeds.
    const auto each = [&](auto charge) {
        for (int k = first; k <= last; ++k) charge(Ix(k), timeOf(k));
    };
    switch (State) {
        case wsWork: {
            // Working time alone is multiplied by the coefficient; idle times are charged as they
            // are.
            const double coeff = c_.CalcCoeff;
            each([&](size_t i, double t) { WorkTime[i] += t * coeff; });
            break;
        }
        case wsRepair: {
            TTimeNCountList* r = Repair(RepairKind);
            // A repair gives its time to the stop cause only in a transition. A closing tail and a
            // mode change leave the cause without it.
            TTimeNCountList* s = form == TChargeForm::Transition ? Cause(StopCause) : nullptr;
            each([&](size_t i, double t) {
                RepairTime[i] += t;
                if (r) r->StopTime[i] += t;
                if (s) s->StopTime[i] += t;
            });
            break;
        }
        case wsReserv: {
            TTimeNCountList* s = Cause(StopCause);
            // Reserve is also split by the directory row of the event that began it, found through
            // StateRowID.
            TNotInterruptedDetail* r = Reserve(StateRowID);
            each([&](size_t i, double t) {
                ReserveTime[i] += t;
                if (s) s->StopTime[i] += t;
                if (r) r->NITimes[i] += t;
            });
            break;
        }
        case wsOutOfReserv:
        case wsFault: {
            // Both states are charged in the same way and differ only in the total they feed.
            Durations& own = State == wsFault ? FaultTime : OutOfReserveTime;
            TTimeNCountList* s = Cause(StopCause);
            each([&](size_t i, double t) {
                own[i] += t;
                if (s) s->StopTime[i] += t;
            });
            break;
        }
        case wsDemounting: each([&](size_t i, double t) { DemountingTime[i] += t; }); break;
        case wsOutOfRepair: {
            // Here the cause is fed only by a mode change; in a transition or a closing tail the
            // time goes to the total alone.
            TTimeNCountList* s = form == TChargeForm::ModeChange ? Cause(StopCause) : nullptr;
            each([&](size_t i, double t) {
                OutOfRepairTime[i] += t;
                if (s) s->StopTime[i] += t;
            });
            break;
        }
        default: break;
    }
}

void TTimelineWalk::CountNonInterrupting(int k) {
    // The closing item repeats the last event's code, and CalculatePeriod may hand over that of a
    // non-interrupting event. Counting it would add an event that did not happen.
    if (IsLastEvent) return;
    const size_t i = Ix(k);
    NICount[i] += 1;
    // The lists hold the event rows collected for the run; for a row that is not among them only
    // the total grows.
    if (TNotInterruptedDetail* d = NonInterrupting(E->EventRowID)) {
        d->NICounts[i] += 1;
        if (NIBaseState == wsRepair) {
            d->NIRepairCounts[i] += 1;
            if (TNotInterruptedRepairDetail* r = NIRepair(NIBaseRepairKind, E->EventRowID)) r->NICounts[i] += 1;
        } else if (NIBaseState == wsReserv) {
            d->NIReservCounts[i] += 1;
        }
    }
}

// The counters of the change from old to the current event's state, for every open kind; the time
// texts and the repair kind and stop cause in force change once.
void TTimelineWalk::CountTransition(int old, bool sameDay) {
    const int now = E->Event;
    // Some changes in the since modes are treated differently when the event opens a new day, so
    // the flag excludes events of the same day.
    const bool since = SinceMode() && !sameDay;
    const auto put = [&](TTimeTexts& texts, bool append) { texts.Put(E->Time, append); };
    const auto setStart = [&](bool append = false) { put(StartTimes, sameDay || append); };
    const auto setStop = [&](bool append = false) { put(StopTimes, sameDay || append); };
    // The counts between day boundaries are alike for the open kinds and go to one slot. The two
    // bounds are named again in the capture below because structured bindings could not be
    // captured before C++20.
    const auto [first, last] = SharedKinds();
    const auto eachKind = [&, first = first, last = last](auto count) {
        for (int k = first; k <= last; ++k) count(Ix(k));
    };
    // A stop into another idle state: its time text and its cause.
    const auto stopFor = [&](bool append = false) {
        // The text joins the earlier ones on the same day and replaces them on a new day, unless
        // append asks for joining.
        setStop(append);
        StopCause = E->StopCause;
    };
    // A repair entered from an idle state: the repair kind and the cause come with it.
    const auto repairFrom = [&] {
        setStop();
        RepairKind = E->RepKind;
        StopCause = E->StopCause;
    };
    const auto countStarts = [&](bool fromStop) {
        setStart();
        eachKind([&](size_t i) {
            StartCount[i] += 1;
            if (fromStop) StartsFromStop[i] += 1;
        });
    };
    const auto countNonInterrupting = [&] { eachKind([&](size_t i) { CountNonInterrupting(static_cast<int>(i)); }); };
    // A stop out of work: the stop counter of the new state, the whole count and the cause's count.
    const auto countStop = [&](Counts& counter) {
        // Only leaving work is a stop. Going from one idle state to another changes the text and
        // the cause but raises no stop counter.
        if (old != wsWork) return;
        // Reads StopCause after stopFor has set it, so the stop is booked on the cause of the new
        // event and not on the one before. Calls must keep that order.
        TTimeNCountList* s = Cause(StopCause);
        eachKind([&](size_t i) {
            counter[i] += 1;
            WholeStopCount[i] += 1;
            if (s) s->StopCount[i] += 1;
        });
    };
    bool leftRepair = false;  // a since-mode change out of repair that dates the end of the repair
    switch (old) {
        case wsWork:
        case wsDemounting:
        case wsOutOfRepair:
            switch (now) {
                case wsWork:
                    // Work after work is no start: this happens when the closing item repeats the
                    // state, and nothing may be counted for it.
                    if (old != wsWork) {
                        setStart(since);
                        eachKind([&](size_t i) { StartCount[i] += 1; });
                    }
                    break;
                case wsRepair: {
                    setStop();
                    // The new kind is set before it is looked up, so the stop goes to the repair
                    // that begins here.
                    RepairKind = E->RepKind;
                    if (old == wsWork) {
                        TTimeNCountList* r = Repair(RepairKind);
                        StopCause = E->StopCause;
                        TTimeNCountList* s = Cause(StopCause);
                        eachKind([&](size_t i) {
                            RepairStopCount[i] += 1;
                            WholeStopCount[i] += 1;
                            if (r) r->StopCount[i] += 1;
                            if (s) s->StopCount[i] += 1;
                        });
                    } else if (sameDay) {
                        // Out of an idle state the cause follows the event only on the same day;
                        // on a new day the old cause stays in force.
                        StopCause = E->StopCause;
                    }
                    break;
                }
                case wsReserv: {
                    stopFor();
                    countStop(ReserveStopCount);
                    // The reserve row counts its entries only when they come out of work, in step
                    // with the reserve stop counter.
                    if (old == wsWork)
                        if (TNotInterruptedDetail* r = Reserve(E->EventRowID))
                            eachKind([&](size_t i) { r->NICounts[i] += 1; });
                    break;
                }
                case wsOutOfReserv:
                    stopFor();
                    countStop(OutOfReserveStopCount);
                    break;
                case wsFault:
                    stopFor();
                    countStop(FaultCount);
                    break;
                case wsNotInterrupted: countNonInterrupting(); break;
                case wsOutOfRepair:
                    // Staying in the same state is no new stop and adds no text.
                    if (old == wsOutOfRepair) break;
                    stopFor(since);
                    countStop(OutOfRepairCount);
                    break;
                default: break;
            }
            break;
        case wsRepair:
            switch (now) {
                case wsWork: {
                    setStart();
                    TTimeNCountList* r = Repair(RepairKind);
                    eachKind([&](size_t i) {
                        // A start out of a repair that restarts the count is not a start within
                        // the new period, so the last-repair kind skips it.
                        if (i == dkLastRepairs && RepairResetsCount(RepairKind, TrackedKind)) return;
                        StartsFromRepair[i] += 1;
                        StartCount[i] += 1;
                        if (r) r->StartCount[i] += 1;
                    });
                    leftRepair = true;
                    break;
                }
                case wsRepair:
                    // One repair follows another: the kind in force changes, and there is neither
                    // a start nor a stop to count.
                    RepairKind = E->RepKind;
                    leftRepair = true;
                    break;
                case wsReserv:
                case wsOutOfReserv:
                case wsFault:
                    stopFor();
                    leftRepair = true;
                    break;
                // Passing to out-of-repair changes text and cause but is not taken as the end of
                // the repair, so leftRepair stays false.
                case wsOutOfRepair: stopFor(); break;
                case wsNotInterrupted: countNonInterrupting(); break;
                default: break;
            }
            break;
        case wsReserv:
            switch (now) {
                case wsWork: countStarts(true); break;
                case wsRepair: repairFrom(); break;
                case wsOutOfReserv:
                case wsFault:
                case wsOutOfRepair: stopFor(); break;
                case wsNotInterrupted: countNonInterrupting(); break;
                default: break;
            }
            break;
        case wsOutOfReserv:
            switch (now) {
                case wsWork: countStarts(false); break;
                case wsRepair: repairFrom(); break;
                case wsFault:
                    // In the since modes on a new day the text and cause of the earlier stop are
                    // kept.
                    if (since) break;
                    stopFor();
                    break;
                case wsReserv:
                case wsOutOfRepair: stopFor(); break;
                default: break;
            }
            break;
        case wsFault:
            switch (now) {
                case wsWork: countStarts(false); break;
                case wsRepair:
                    RepairKind = E->RepKind;
                    // The kind is taken in either case; the text and the cause only outside this
                    // special case.
                    if (since) break;
                    stopFor();
                    break;
                case wsReserv:
                    if (!since) break;
                    stopFor();
                    c_.DatePostRepair = E->Date;
                    break;
                case wsOutOfReserv:
                case wsFault:
                    stopFor();
                    if (since) c_.DatePostRepair = E->Date;
                    break;
                case wsOutOfRepair: stopFor(); break;
                default: break;
            }
            break;
        default: break;
    }
    // The date after the repair is the day of the event that ended it. NewDayTransition has set it
    // to zero just before, so leaving a repair in a way not listed above leaves it empty.
    if (since && leftRepair) c_.DatePostRepair = E->Date;
}

// An event on a day after the last one. Each kind is charged from its own last moment, because a
// kind that closed in between starts at its new period and the others still start at the last
// event.
void TTimelineWalk::NewDayTransition() {
    StateChanged = true;
    const auto [first, last] = TransitionKinds();
    const double moment = E->Date + E->Time;
    // Example: last event at 100.5, this one at 102.25, days being closed. The day is charged from
    // 102.0, that is 0.25, and the whole period from 100.5, that is 1.75, when no clock change
    // lies between.
    ChargeKinds(
        first, last, [&](int k) { return Interval(LastMoment(k), moment); }, TChargeForm::Transition);
    // Cleared before CountTransition, which writes the new date if this event ends the repair.
    if (SinceMode() && State == wsRepair) c_.DatePostRepair = 0;
    // A repair that ends at a made-up point (the closing point) is still running: no start out of it.
    if (!(State == wsRepair && E->ID <= 0)) CountTransition(State, false);
    // A repair of the tracked kind, or of a higher one, begins the count again. The test comes
    // after CountTransition because RepairKind holds the new event's kind only from then on.
    if (BaseKind == dkLastRepairs && E->Event == wsRepair && RepairResetsCount(RepairKind, TrackedKind))
        ResetPeriod(dkLastRepairs, E->Date, WindowStart, WindowEnd, E->Time);
    // BaseKind may still be dkAll here, which stands for the shared slot and has no last moment of
    // its own; the day takes its place.
    const int kn = BaseKind == dkAll ? dkDays : BaseKind;
    AccrueNonInterrupting(kn, Interval(LastMoment(kn), moment));
}

// An event on the day of the last one. The time since that event is the same for the open kinds,
// so it is charged once into the shared slot.
void TTimelineWalk::SameDayEvent() {
    // Measured from the last event, not from the start of the window: last time 0.25 and event at
    // 0.75 give an offset of 0.5 and, in a window to 1, a rest of 0.25.
    EventOffset = WindowTimeBefore(E->Date, LastTime, WindowEnd, E->Time);
    for (int k = dkDays; k <= dkLastRepairs; ++k)
        DayRest[Ix(k)] = WindowLength(E->Date, LastTime, WindowEnd) - EventOffset;
    // SameDayTransition
    StateChanged = true;
    const auto [first, last] = TransitionKinds();
    // In the last-repair mode the only open kind is the last repairs, which a repair of the tracked
    // kind restarts instead of being charged.
    if (BaseKind == dkLastRepairs && State == wsRepair && RepairResetsCount(RepairKind, TrackedKind)) {
        ResetPeriod(dkLastRepairs, E->Date, WindowStart, WindowEnd, E->Time);
    } else {
        // The rest of the day was just set alike for every kind.
        const double end = CurrentDay + 1 - DayRest[Ix(first)];
        // With a rest of 0.25 the end is the day plus 0.75, and stepping back by the offset of 0.5
        // gives the last event at 0.25. The interval still passes through the seasonal correction.
        const double t = Interval(end - EventOffset, end);
        const auto [from, to] = SharedKinds();
        ChargeKinds(
            from, to, [t](int) { return t; }, TChargeForm::Transition);
    }
    // After the charge, since it replaces RepairKind and StopCause, and before TakeEventState,
    // since it needs the old state.
    CountTransition(State, true);
    // From here on the base kind is a real kind and may index the arrays.
    if (BaseKind == dkAll) BaseKind = dkDays;
    const double end = CurrentDay + 1 - DayRest[BaseKind];
    AccrueNonInterrupting(BaseKind, Interval(end - EventOffset, end));
    TakeEventState(*E);
    // The time is held inside the window, so the next event of the day is not charged for time
    // outside it.
    LastTime = E->Time > WindowEnd ? WindowEnd : E->Time < WindowStart ? WindowStart : E->Time;
}

// Charges the state in force up to the day before the change, counted with the old window: the
// rest of the last day plus the full days after it. Last event on day 100 with a rest of 0.5 and a
// change on day 103 give 0.5 + 2 = 2.5 for a window from 0 to 1.
void TTimelineWalk::ModeChange() {
    const auto [first, last] = SpanKinds(BaseKind);
    ChargeKinds(
        first, last,
        [&](int k) { return DayRest[Ix(k)] + FullDaysTime(E->Date - 1, LastDate[Ix(k)], WindowStart, WindowEnd); },
        TChargeForm::ModeChange);
}

void TTimelineWalk::AccrueNonInterrupting(int kind, double amount) {
    const double limit = CurrentDay + amount;
    if (!NIEvent) return;
    // An event whose duration is used up is let go at the next call, not at the one that used it
    // up; until then the remembered base state stays fixed.
    if (NIRemaining <= 0) {
        NIEvent = nullptr;
        NIPosition = 0;
        NIRemaining = 0;
        return;
    }
    // The position already reached guards against charging the same stretch twice when several
    // periods close on one day.
    if (NIPosition == 0 || NIPosition >= limit) return;
    const double d = std::min(limit - NIPosition, NIRemaining);
    NIRemaining -= d;
    NIPosition += d;
    const double t = d * c_.CalcCoeff;
    TNotInterruptedDetail* detail = NonInterrupting(NIEvent->EventRowID);
    TNotInterruptedRepairDetail* repair =
        NIBaseState == wsRepair ? NIRepair(NIBaseRepairKind, NIEvent->EventRowID) : nullptr;
    // One call feeds the whole range of open kinds, whichever of them asked, since the position
    // moves on only once.
    const auto [first, last] = SpanKinds(static_cast<TDataKind>(kind));
    for (int k = first; k <= last; ++k) {
        const size_t i = Ix(k);
        NITime[i] += t;
        // The total was raised already; without a detail row there is nothing to split.
        if (!detail) continue;
        detail->NITimes[i] += t;
        if (NIBaseState == wsRepair) {
            detail->NIRepairTimes[i] += t;
            if (repair) repair->NITimes[i] += t;
        } else if (NIBaseState == wsReserv) {
            detail->NIReservTimes[i] += t;
        } else if (NIBaseState == wsOutOfRepair) {
            detail->NIOutOfRepairTimes[i] += t;
        }
    }
}

// ---- Periods and rows ------------------------------------------------------------------------

void TTimelineWalk::ClosePeriod(int kind, double day, double windowStart, double windowEnd) {
    // Ends the open period of one kind: charges the tail up to the end of the day, builds the row
    // from the totals, and starts the kind anew on the next day. The shared slot is spread first,
    // as the row reads the kind's own totals.
    FoldShared();
    const size_t i = Ix(kind);
    // From the last event of this kind to the end of the day; zero when the closing item already
    // stands at the end of that day.
    const double tail = Interval(LastMoment(kind), day + 1);
    // The pending repair and the tail must both be in the totals before the rows are copied below.
    KeepRepairCounted(kind);
    ChargeState(kind, tail, TChargeForm::Close);
    AccrueNonInterrupting(kind, tail + 1);
    TRowDetails details = DetailRows(kind);
    std::unique_ptr<TFieldsData> values = DayExtraValues(kind);
    const std::string label = PeriodLabel(kind, day);
    AddPeriodValues(*values, kind, label, kind == dkDays);
    TBpDataRec rec;
    rec.Period = PeriodStartDate(static_cast<TDataKind>(kind), day);
    FillFigures(rec, kind, true);
    // Length of the period with the seasonal correction, counted from the first day after
    // PeriodStart. PeriodStart may move on only after this line.
    rec.CalcInterval = Interval(PeriodStart[i] + 1, day + 1);
    if (const TBldupItem* src = Source()) rec.RepairKind = src->RepKindRecID;
    rec.DatePostRepair = c_.DatePostRepair;
    rec.NamePeriod.Assign(label);
    PeriodStart[i] = day;
    // The detail times are rounded one by one, as the figures of the record are; rounding the
    // copies leaves the running totals exact.
    for (int32_t r = 0; r < details.rep->Count(); ++r)
        details.rep->Get(r).Time = RoundToMinute(details.rep->Get(r).Time);
    for (int32_t r = 0; r < details.stop->Count(); ++r)
        details.stop->Get(r).Time = RoundToMinute(details.stop->Get(r).Time);
    for (TNIDetailsData* list : {details.ni.get(), details.reserve.get()})
        for (int32_t r = 0; r < list->Count(); ++r) {
            TNIDetailsRow& row = list->Get(r);
            row.Time = RoundToMinute(row.Time);
            row.RepairTime = RoundToMinute(row.RepairTime);
            row.ReservTime = RoundToMinute(row.ReservTime);
        }
    for (int32_t r = 0; r < details.niRepair->Count(); ++r)
        details.niRepair->Get(r).Times = RoundToMinute(details.niRepair->Get(r).Times);
    AddRow(std::move(values), rec, std::move(details));
    // The next period of this kind begins at the window's start on the following day, with empty
    // totals and texts.
    ResetPeriod(kind, day + 1, windowStart, windowEnd, 0);
}

// Applies f to the arrays kept by the walk itself. Folding and resetting both go through here, so
// a total left out of these lists would be neither spread nor cleared.
template <class F>
void TTimelineWalk::EachTotal(F f) {
    for (Durations* a : {&WorkTime, &RepairTime, &ReserveTime, &OutOfReserveTime, &FaultTime, &OutOfRepairTime,
                         &DemountingTime, &NITime})
        f(*a);
    for (Counts* a : {&StartCount, &RepairStopCount, &ReserveStopCount, &OutOfReserveStopCount, &WholeStopCount,
                      &FaultCount, &OutOfRepairCount, &RepairCount, &StartsFromRepair, &StartsFromStop, &NICount})
        f(*a);
}

// The same for the arrays inside the calculator's detail lists. Those outlive one walk, which is
// why Run clears their shared slot and then the other kinds before it begins.
template <class F>
void TTimelineWalk::EachDetailTotal(F f) {
    for (TDetailsItemList* list : {&c_.lRepDetails, &c_.lStopDetails})
        for (int32_t r = 0; r < list->Count(); ++r) {
            TTimeNCountList& a = list->Get(r);
            f(a.StopTime);
            f(a.StopCount);
            // Quantity and StartCount are kept for repair kinds only; stop causes use the time and
            // the stop count.
            if (list == &c_.lRepDetails) {
                f(a.Quantity);
                f(a.StartCount);
            }
        }
    for (int32_t r = 0; r < c_.lNIDetails.Count(); ++r) {
        TNotInterruptedDetail& d = c_.lNIDetails.Get(r);
        for (TStopTimeArray* a : {&d.NITimes, &d.NIRepairTimes, &d.NIReservTimes, &d.NIOutOfRepairTimes}) f(*a);
        for (TStopCountArray* a : {&d.NICounts, &d.NIRepairCounts, &d.NIReservCounts, &d.NIOutOfRepairCounts}) f(*a);
    }
    for (int32_t r = 0; r < c_.lNIRepairDetails.Count(); ++r) {
        f(c_.lNIRepairDetails.Get(r).NITimes);
        f(c_.lNIRepairDetails.Get(r).NICounts);
    }
    for (int32_t r = 0; r < c_.lReservDetals.Count(); ++r) {
        f(c_.lReservDetals.Get(r).NITimes);
        f(c_.lReservDetals.Get(r).NICounts);
    }
}

// Adds the shared slot to the kinds from day to operation start and empties it: 0.25 in the slot
// turns a month's 10.5 into 10.75 and a day's 0.5 into 0.75. It must run before one kind is read
// or cleared, or that kind would lose its share or receive it in the wrong period.
void TTimelineWalk::FoldShared() {
    if (!sharedHeld_) return;
    sharedHeld_ = false;
    const auto fold = [](auto& totals) {
        if (totals[kShared] == 0) return;
        for (int k = dkDays; k <= dkOperationStart; ++k) totals[Ix(k)] += totals[kShared];
        totals[kShared] = 0;
    };
    EachTotal(fold);
    EachDetailTotal(fold);
}

// Empties one kind and places its last moment at the start of the window on the given day.
void TTimelineWalk::ResetKind(int k, double day, double windowStart, double windowEnd) {
    const size_t i = Ix(k);
    EachTotal([i](auto& totals) { totals[i] = 0; });
    DayRest[i] = WindowLength(day, windowStart, windowEnd);
    LastDate[i] = day;
}

// Starts one kind anew, or with dkAll the whole set. The shared slot is spread first, so that
// kinds which stay open keep their part of it.
void TTimelineWalk::ResetPeriod(int kind, double day, double windowStart, double windowEnd, double time) {
    FoldShared();
    if (kind == dkAll) {
        for (int k = dkDays; k <= dkLastRepairs; ++k) {
            ResetKind(k, day, windowStart, windowEnd);
            ResetDetailPeriod(k);
        }
    } else {
        ResetKind(kind, day, windowStart, windowEnd);
        // The count since a repair begins at a moment inside the day; the 1 taken off is added
        // back when the interval is computed.
        if (kind == dkLastRepairs) PeriodStart[Ix(kind)] = day + time - 1;
        if (kind == dkDays) StateChanged = false;
        ResetDetailPeriod(kind);
    }
    // The texts are kept once for the whole walk, not per kind, so closing a period of whatever
    // length empties them.
    StartTimes.Clear();
    StopTimes.Clear();
}

void TTimelineWalk::ResetDetailPeriod(int k) {
    const size_t i = Ix(k);
    EachDetailTotal([i](auto& totals) { totals[i] = 0; });
}

// Lays the stored figures of the source item on the totals of one kind, so that the walk counts on
// from them. Nothing happens without a source item.
void TTimelineWalk::AddSourceBuildup(int kind) {
    const TBldupItem* src = Source();
    if (!src) return;
    const size_t i = Ix(kind);
    WorkTime[i] += src->Bldup;
    StartCount[i] += src->StartCount;
    RepairTime[i] += src->RepairTime;
    RepairStopCount[i] += src->RepairStopCount;
    ReserveTime[i] += src->ReservTime;
    ReserveStopCount[i] += src->ReservStopCount;
    OutOfReserveTime[i] += src->OutOfResTime;
    OutOfReserveStopCount[i] += src->OutOfResStopCount;
    WholeStopCount[i] += src->WholeStopCount;
    FaultCount[i] += src->FaultCount;
    // The interval then reaches back to the stored start date. The last-repair kind is left out
    // because its start is set by the repairs met in the walk.
    if (kind != dkLastRepairs && src->StartDate != 0) PeriodStart[i] = src->StartDate;
    const auto readDetails = [&](TDetailsItemList& list, double tableId, std::string_view keyField,
                                 std::string_view timeField, bool quantity) {
        // With nothing to fill, the table is not even opened.
        if (list.Count() == 0) return;
        KIV_ASSERT(c_.SourceTables);
        const std::unique_ptr<IBpDetailTable> table =
            c_.SourceTables->OpenElements(1, tableId, c_.FSrcTableID, src->ID);
        for (int32_t r = 0; r < list.Count(); ++r) {
            TTimeNCountList& a = list.Get(r);
            // A row that is not in the table keeps the zeros of the reset before the walk.
            if (!LocateByFieldValue(*table, keyField, a.DirRecID)) continue;
            // Assigned, not added: the details of this kind were cleared just before.
            a.StopCount[i] = table->FieldAsInteger("StopCount");
            // The stored table has one counter, which serves as the number of repairs as well as
            // of stops.
            if (quantity) a.Quantity[i] = a.StopCount[i];
            a.StopTime[i] = WholeMinutes(table->FieldAsFloat(timeField));
        }
    };
    readDetails(c_.lRepDetails, c_.FRepairTableID, "Repair", "RepairTime", true);
    readDetails(c_.lStopDetails, c_.FStopCauseTableID, "StopCause", "StopTime", false);
}

std::string TTimelineWalk::PeriodLabel(int kind, double date) const {
    std::string label = PeriodName(static_cast<TDataKind>(kind), date);
    // One row is written per repair kind in this mode, and the kind's name tells the rows apart.
    if (kind == dkLastRepairs && SourceIndex >= 0 && SourceIndex < static_cast<int32_t>(c_.slSrcBldup.size()))
        label += ": " + c_.slSrcBldup[static_cast<size_t>(SourceIndex)].Key;
    return label;
}

// Collects the extra fields of the events of the closing day. The first event sets the number of
// fields and their ids; later events add their texts by position, joined with a semicolon, so "a"
// and "b" become "a;b". Kinds other than days get an empty set.
std::unique_ptr<TFieldsData> TTimelineWalk::DayExtraValues(int kind) {
    auto values = std::make_unique<TFieldsData>();
    const int32_t count = static_cast<int32_t>(c_.lEvents.size());
    if (kind == dkDays && StateChanged && EventIndex > 0 && EventIndex < count) {
        // No second event came on that day, so the event before the current one is the only one to
        // show.
        if (FirstSameDayIndex == -1) FirstSameDayIndex = EventIndex - 1;
        const TEventItem& first = c_.lEvents[static_cast<size_t>(FirstSameDayIndex)];
        if (first.fdAddFields)
            for (int32_t j = 0; j < first.fdAddFields->Count(); ++j)
                values->Add(first.fdAddFields->Get(j).Value, first.fdAddFields->Get(j).ID);
        // Stops short of EventIndex, because that event belongs to a later day and is what made
        // this day close.
        for (int32_t e = FirstSameDayIndex + 1; e < EventIndex; ++e) {
            const TEventItem& ev = c_.lEvents[static_cast<size_t>(e)];
            if (!ev.fdAddFields) continue;
            for (int32_t j = 0; j < ev.fdAddFields->Count() && j < values->Count(); ++j) {
                const std::string& v = ev.fdAddFields->Get(j).Value;
                if (v.empty()) continue;
                std::string& joined = values->Get(j).Value;
                joined = joined.empty() ? v : joined + ";" + v;
            }
        }
    }
    // Forgotten at each close, so that the next day notes its own first event.
    FirstSameDayIndex = -1;
    return values;
}

// Adds the texts of one kind's totals. The number beside each value is the field id by which a
// reader finds it again, as FirstRowWorkTime does with -12, so changing an id here means changing
// its readers too.
void TTimelineWalk::AddPeriodValues(TFieldsData& v, int k, const std::string& label, bool dayTexts) const {
    const size_t i = Ix(k);
    const auto n = [](int32_t x) { return std::to_string(x); };
    v.Add(label, -15);
    v.Add(dayTexts ? StartTimes.Text() : std::string(), -14);
    v.Add(dayTexts ? StopTimes.Text() : std::string(), -13);
    v.Add(DurationToText(WorkTime[i]), -12);
    // The idle total is the sum of five states; demounted time belongs to none of them and is not
    // included.
    v.Add(DurationToText(RepairTime[i] + ReserveTime[i] + OutOfReserveTime[i] + FaultTime[i] + OutOfRepairTime[i]),
          -11);
    v.Add(DurationToText(RepairTime[i]), -10);
    v.Add(DurationToText(OutOfRepairTime[i]), -43);
    v.Add(DurationToText(ReserveTime[i]), -9);
    v.Add(DurationToText(OutOfReserveTime[i]), -21);
    v.Add(DurationToText(FaultTime[i]), -23);
    v.Add(n(StartCount[i]), -8);
    v.Add(DurationToText(NITime[i]), -34);
    v.Add(n(NICount[i]), -29);
    v.Add(n(WholeStopCount[i]), -7);
    v.Add(n(RepairStopCount[i]), -6);
    v.Add(n(OutOfRepairCount[i]), -42);
    v.Add(n(RepairCount[i]), -39);
    v.Add(n(StartsFromRepair[i]), -37);
    v.Add(n(StartsFromStop[i]), -35);
    v.Add(n(ReserveStopCount[i]), -5);
    v.Add(n(OutOfReserveStopCount[i]), -20);
    v.Add(n(FaultCount[i]), -24);
}

// The same figures as numbers. Rows of closed periods round to the minute; the row of stored
// figures passes false and takes the totals as they are.
void TTimelineWalk::FillFigures(TBpDataRec& rec, int k, bool rounded) const {
    const size_t i = Ix(k);
    const auto r = [rounded](double t) { return rounded ? RoundToMinute(t) : t; };
    rec.BldupTime = r(WorkTime[i]);
    // Rounded after adding, so it may differ by a minute or so from the sum of the rounded parts.
    rec.StopTime = r(RepairTime[i] + ReserveTime[i] + OutOfReserveTime[i] + FaultTime[i] + OutOfRepairTime[i]);
    rec.RepairTime = r(RepairTime[i]);
    rec.ReservTime = r(ReserveTime[i]);
    rec.OutOfResTime = r(OutOfReserveTime[i]);
    rec.FaultTime = r(FaultTime[i]);
    rec.OutOfRepairTime = r(OutOfRepairTime[i]);
    rec.DemountingTime = r(DemountingTime[i]);
    // Kept exact even when the other times are rounded.
    rec.NotInterruptedTime = NITime[i];
    rec.StartCount = StartCount[i];
    rec.StopCount = WholeStopCount[i];
    rec.RepStopCount = RepairStopCount[i];
    rec.RepairQuantity = RepairCount[i];
    rec.StartRepairCounts = StartsFromRepair[i];
    rec.StartReservCounts = StartsFromStop[i];
    rec.ResStopCount = ReserveStopCount[i];
    rec.OutOfResStopCount = OutOfReserveStopCount[i];
    rec.NotInterruptedCount = NICount[i];
    rec.FaultCount = FaultCount[i];
    rec.OutOfRepairCount = OutOfRepairCount[i];
}

// The Rows methods copy one kind's slot out of the lists into new objects that the result row then
// owns, one entry per directory row, zeros included.
std::unique_ptr<TReapirDetailsData> TTimelineWalk::RepairDetailRows(int k) const {
    auto rows = std::make_unique<TReapirDetailsData>();
    const size_t i = Ix(k);
    for (int32_t r = 0; r < c_.lRepDetails.Count(); ++r) {
        const TTimeNCountList& a = c_.lRepDetails.Get(r);
        rows->Add() = {a.DirRecID, a.StopTime[i], a.StopCount[i], a.Quantity[i], a.StartCount[i]};
    }
    return rows;
}

std::unique_ptr<TDetailsData> TTimelineWalk::StopDetailRows(int k) const {
    auto rows = std::make_unique<TDetailsData>();
    const size_t i = Ix(k);
    for (int32_t r = 0; r < c_.lStopDetails.Count(); ++r) {
        const TTimeNCountList& a = c_.lStopDetails.Get(r);
        rows->Add(a.Identifier, a.StopTime[i], a.StopCount[i], a.DirRecID);
    }
    return rows;
}

std::unique_ptr<TNIDetailsData> TTimelineWalk::NIDetailRows(int k) const {
    auto rows = std::make_unique<TNIDetailsData>();
    const size_t i = Ix(k);
    for (int32_t r = 0; r < c_.lNIDetails.Count(); ++r) {
        const TNotInterruptedDetail& d = c_.lNIDetails.Get(r);
        rows->Add() = {d.EventDirRow,           d.NITimes[i],  d.NIRepairTimes[i],  d.NIReservTimes[i],
                       d.NIOutOfRepairTimes[i], d.NICounts[i], d.NIRepairCounts[i], d.NIReservCounts[i],
                       d.NIOutOfRepairCounts[i]};
    }
    return rows;
}

std::unique_ptr<TNIDetailsData> TTimelineWalk::ReserveDetailRows(int k) const {
    auto rows = std::make_unique<TNIDetailsData>();
    const size_t i = Ix(k);
    for (int32_t r = 0; r < c_.lReservDetals.Count(); ++r) {
        const TNotInterruptedDetail& d = c_.lReservDetals.Get(r);
        TNIDetailsRow& row = rows->Add();
        row.EventDirRow = d.EventDirRow;
        row.Time = d.NITimes[i];
        row.Count = d.NICounts[i];
    }
    return rows;
}

std::unique_ptr<TNIRepairDetailData> TTimelineWalk::NIRepairDetailRows(int k) const {
    auto rows = std::make_unique<TNIRepairDetailData>();
    const size_t i = Ix(k);
    for (int32_t r = 0; r < c_.lNIRepairDetails.Count(); ++r) {
        const TNotInterruptedRepairDetail& d = c_.lNIRepairDetails.Get(r);
        rows->Add() = {d.EventDirRow, d.RepairDirRow, d.NITimes[i], d.NICounts[i]};
    }
    return rows;
}

// Writes a row of zeros for the stretch between the asked start and the first day with stored
// figures, and returns the day from which figures exist. Without such a gap it writes nothing and
// returns the asked start.
double TTimelineWalk::EmitNoDataRow() {
    if (!c_.bi_start) return p_.StartDate;
    const kiv::TFormatSettings& fs = kiv::GlobalFormatSettings();
    const double start = c_.bi_start->bi->StartDate;
    const std::string label = "За период с " + kiv::FormatDateTime(fs.ShortDateFormat, p_.StartDate, fs) + " по " +
                              kiv::FormatDateTime(fs.ShortDateFormat, start - 1, fs) + c_.bi_start->title;
    auto values = std::make_unique<TFieldsData>();
    values->Add(label, -15);
    values->Add({}, -14);
    values->Add({}, -13);
    for (const int32_t id : {-12, -11, -10, -9, -21, -23, -8, -7, -6, -5, -20, -24}) values->Add("0", id);
    TBpDataRec rec;
    rec.Period = start - 1;
    rec.NamePeriod.Assign(label);
    // The detail rows of the non-interrupting and reserve lists are taken over; those of repairs
    // and causes are rebuilt below without figures.
    TRowDetails details = DetailRows(dkWhole);
    // No figures by repair kind and stop cause: only their directory rows.
    details.rep->Clear();
    for (int32_t r = 0; r < c_.lRepDetails.Count(); ++r) details.rep->Add().IDDirRow = c_.lRepDetails.Get(r).DirRecID;
    details.stop->Clear();
    for (int32_t r = 0; r < c_.lStopDetails.Count(); ++r)
        details.stop->Add(c_.lStopDetails.Get(r).Identifier, 0, 0, c_.lStopDetails.Get(r).DirRecID);
    AddRow(std::move(values), rec, std::move(details));
    return start;
}

// Writes the row of stored figures, from the end of the gap to the day before the calculation
// begins. It must run right after AddSourceBuildup, while the whole period holds nothing but those
// figures.
void TTimelineWalk::EmitSourceRow() {
    if (!c_.PeriodSrcDataNeeded || c_.OnlyWholePeriod()) return;
    const double from = EmitNoDataRow();
    // When the gap reaches up to the calculation start there is no stretch left to show. That is
    // the case when LoadSourceBuildup set the gap's end to the introduction date.
    if (!(from < c_.CalcStartDate)) return;
    const kiv::TFormatSettings& fs = kiv::GlobalFormatSettings();
    const std::string label = "За период с " + kiv::FormatDateTime(fs.ShortDateFormat, from, fs) + " по " +
                              kiv::FormatDateTime(fs.ShortDateFormat, c_.CalcStartDate - 1, fs);
    TRowDetails details = DetailRows(dkWhole);
    std::unique_ptr<TFieldsData> values = DayExtraValues(dkWhole);
    AddPeriodValues(*values, dkWhole, label, false);
    values->Add("0:00", -40);
    values->Add(DurationToText(DemountingTime[dkWhole]), -41);
    TBpDataRec rec;
    rec.Period = c_.CalcStartDate - 1;
    FillFigures(rec, dkWhole, false);
    rec.NamePeriod.Assign(label);
    AddRow(std::move(values), rec, std::move(details));
}

}  // namespace

void TBpCalc::WalkTimeline(int32_t sourceIndex) {
    // The start item and the closing item are the least a walk can work with.
    KIV_ASSERT(lEvents.size() >= 2);
    TTimelineWalk(*this, sourceIndex).Run();
}

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// The calculator's set-up, its source tables and the source build-up

namespace buildup {

namespace {

// A moment's date as the messages show it.
std::string DateText(double moment) {
    // floor drops the time of day, so a moment such as 200.99 shows its own date.
    const kiv::TFormatSettings& fs = kiv::GlobalFormatSettings();
    return kiv::FormatDateTime(fs.ShortDateFormat, std::floor(moment), fs);
}

// A field whose link is not set up is a null pointer and reads as zero, which the callers treat as
// "not given".
double Value(TDataField* field) { return field ? field->AsFloat() : 0; }

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

std::string MissingDirectoryText(size_t eventField) {
    return "Для поля \"" + kiv::InOutFieldsDesc[eventField].FName + "\" не задан параметр Справочник\".";
}

// One row of the source build-up table at the table's current record; durations in whole minutes.
struct TSourceRow {
    double id = 0, startDate = 0, bldup = 0, repairTime = 0, reservTime = 0, outOfResTime = 0, faultTime = 0;
    int32_t startCount = 0, repairStops = 0, reservStops = 0, outOfResStops = 0, wholeStops = 0, faultCount = 0;
    double repairKind = 0;

    // The three tests sort the source rows by what the figures are counted from. A row with both a
    // date and a repair kind belongs to none of them and is passed over.
    bool FromDate() const { return startDate != 0 && repairKind == 0; }
    bool FromRepair() const { return startDate == 0 && repairKind != 0; }
    bool FromOperationStart() const { return startDate == 0 && repairKind == 0; }
    // The stored whole-stop count, else the stops of its three kinds.
    int32_t WholeStops() const { return wholeStops != 0 ? wholeStops : repairStops + reservStops + outOfResStops; }
};

// Reads the table's current record without moving it. Times go through text and back, so that they
// equal what a user sees in whole minutes.
TSourceRow ReadSourceRow(TDataTable& t) {
    const auto f = [&](const char* name) { return t.FieldByName(name)->AsFloat(); };
    const auto n = [&](const char* name) { return t.FieldByName(name)->AsInteger(); };
    TSourceRow r;
    r.id = t.RowID();
    r.startDate = f("StartDate");
    r.bldup = WholeMinutes(f("Bldup"));
    r.repairTime = WholeMinutes(f("RepairTime"));
    r.reservTime = WholeMinutes(f("ReservTime"));
    r.outOfResTime = WholeMinutes(f("OutOfReservTime"));
    r.faultTime = WholeMinutes(f("FaultTime"));
    r.startCount = n("StartCount");
    r.repairStops = n("RepairStopCount");
    r.reservStops = n("ReservStopCount");
    r.outOfResStops = n("OutOfReservStopCount");
    r.wholeStops = n("WholeStopCount");
    r.faultCount = n("FaultCount");
    r.repairKind = f("Repair");
    return r;
}

// The whole item of a source row.
std::unique_ptr<TBldupItem> ItemOf(const TSourceRow& r) {
    auto item = std::make_unique<TBldupItem>();
    item->Init(r.id, r.startDate, r.bldup, r.repairTime, r.reservTime, r.outOfResTime, r.faultTime, r.startCount,
               r.repairStops, r.reservStops, r.outOfResStops, r.WholeStops(), r.faultCount, r.repairKind);
    return item;
}

// The rows of a detail table the calculator keeps open, read by field names.
class TDetailRows : public IBpDetailTable {
public:
    // Holds a reference and owns nothing: the table must outlive this view, and moving the view
    // moves the table's current record.
    explicit TDetailRows(TDataTable& table) : table_(table) {}
    void First() override { table_.First(); }
    void Next() override { table_.Next(); }
    bool Eof() const override { return table_.Eof(); }
    double FieldAsFloat(std::string_view field) const override {
        return table_.FieldByName(std::string(field))->AsFloat();
    }
    int32_t FieldAsInteger(std::string_view field) const override {
        return table_.FieldByName(std::string(field))->AsInteger();
    }

private:
    TDataTable& table_;
};

// A datamodel of the build-up node with a row lookup over one table, made for one lookup: the
// lookup is closed and the datamodel let go of when it goes, also after an error.
// A datamodel of the build-up node with flags 1, not yet active.
kiv::ComPtr<kiv::IDatamodel> BuildupDatamodel(kiv::IKivoraSession& session, double nodeId, double auditEventId) {
    const std::string description = kiv::StringToAnsi("Модель данных наработки");
    kiv::ComPtr<kiv::IDatamodel> datamodel;
    session.CreateDatamodel(nodeId, description.c_str(), auditEventId, datamodel.Put());
    // The session reports its result through the pointer alone, so an empty one is the sign of
    // failure.
    if (!datamodel) throw kiv::Exception("the session made no datamodel for a build-up lookup");
    datamodel->SetFlags(1);
    return datamodel;
}

class TLookupDatamodel {
public:
    TLookupDatamodel(kiv::IKivoraSession& session, double nodeId, double auditEventId, double table)
        : datamodel_(BuildupDatamodel(session, nodeId, auditEventId)) {
        kiv::ComPtr<kiv::IError> error;
        datamodel_->SetActive(true, error.Put());
        kiv::CheckError(error);
        // Made after activation and checked, so an object whose constructor has finished has a
        // usable lookup.
        datamodel_->CreateRowLookup(table, 0, nullptr, lookup_.Put());
        if (!lookup_) throw kiv::Exception("the datamodel made no row lookup of table " + kiv::FloatToStr(table));
    }
    ~TLookupDatamodel() {
        if (lookup_) lookup_->Close();
    }
    // The destructor closes the lookup; a copy would close it a second time.
    TLookupDatamodel(const TLookupDatamodel&) = delete;
    TLookupDatamodel& operator=(const TLookupDatamodel&) = delete;

    // The column of the field and its type code; -1 when the lookup's table has no such field.
    int32_t Column(int32_t fieldId, int32_t& type) {
        // The type code is set to 0 when the field is missing, so callers can test either value.
        kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
        lookup_->GetMetadata(metadata.Put());
        int32_t index = -1;
        if (metadata) metadata->IndexOfFieldID(fieldId, index);
        type = metadata && index >= 0 ? metadata->GetFieldType(index) : 0;
        return index;
    }
    kiv::ComPtr<kiv::IDbRow> Row(double rowId) {
        kiv::ComPtr<kiv::IDbRow> row;
        kiv::ComPtr<kiv::IError> error;
        lookup_->GetRow(rowId, row.Put(), error.Put());
        // Turns an error of the lookup into an exception; a missing row comes back as an empty
        // pointer and is for the caller to test.
        kiv::CheckError(error);
        return row;
    }

private:
    // Declared before the lookup, so it is destroyed after it.
    kiv::ComPtr<kiv::IDatamodel> datamodel_;
    kiv::ComPtr<kiv::ITableRowLookup> lookup_;
};

}  // namespace

std::unique_ptr<IBpDetailTable> TBpDetailTables::OpenElements(int32_t dataLink, double tableId, double parentTableId,
                                                              double parentRowId) {
    // Whatever is not the repair table is taken as the stop-cause table. The calculator's own
    // table object is reopened for each call, so a view handed out earlier for the same table then
    // shows the new rows.
    std::unique_ptr<TDataTable>& table = tableId == calc_.FRepairTableID ? calc_.tRepDetails : calc_.tStopDetails;
    KIV_ASSERT_MSG(table, "the detail tables are made when the events owner is set");
    table->OpenElements(tableId, parentTableId, parentRowId, dataLink);
    return std::make_unique<TDetailRows>(*table);
}

TBpCalc::TBpCalc(QObject* AOwner, kiv::IKivoraKernel* AKernel, double anAuditEventId)
    : TImplements(AOwner),
      auditEventId(anAuditEventId),
      Kernel(AKernel),
      SourceTables(&detailTables_),
      MessageBox([](std::string_view text, unsigned flags) { return BpMessageBox(text, flags); }) {
    // Without a kernel the session stays empty; PrepareRun and ReCalc then fetch it through the
    // kernel of the settings.
    if (Kernel) Session = Kernel->GetKivoraSession();
}

TBpCalc::~TBpCalc() = default;

TBpParameters& TBpCalc::Settings() const {
    KIV_ASSERT_MSG(BpParams, "the calculator is given its settings before it opens tables");
    return *BpParams;
}

// Makes the table object on first use and keeps it; later runs reopen it with other parents
// instead of building it again.
TDataTable& TBpCalc::Made(std::unique_ptr<TDataTable>& table) {
    if (!table) table = std::make_unique<TDataTable>(Settings().BuildUpNodeID, auditEventId, Kernel.Get());
    return *table;
}

// The three setters only raise FChanged, they do not lower it, so a change in one of them is still
// known when SetRecID looks at the flag.
void TBpCalc::SetBaseID(double id) {
    if (id != FBaseID) FChanged = true;
    FBaseID = id;
}

void TBpCalc::SetInitRecID(double id) {
    if (id != FInitRecID) FChanged = true;
    FInitRecID = id;
}

void TBpCalc::SetInitBaseID(double id) {
    if (id != FInitBaseID) FChanged = true;
    FInitBaseID = id;
}

// Null when the settings do not link this code to a field; Value then reads it as zero.
TDataField* TBpCalc::EventField(int32_t linkCode) {
    const TFieldLinksList& links = Settings().FieldLinksList;
    const int32_t i = links.GetIndex(linkCode);
    return i < 0 ? nullptr : tEvents->FieldByID(links.GetItem(i).IDFieldTable);
}

// Opens the events of the owner on the first call and hands out the same table afterwards. The
// owner's ids and the data link must therefore be set before that first call.
TDataTable& TBpCalc::TableEvents() {
    if (tEvents) return *tEvents;
    auto table = std::make_unique<TDataTable>(Settings().BuildUpNodeID, auditEventId, Kernel.Get());
    table->ClearSort();
    const TFieldLinksList& links = Settings().FieldLinksList;
    // Codes 0 and 1 are the event's date and time, as the bindings below show. Their order
    // matters: sorting by date and then time is what FirstEventDate and FirstSwitchOnDate rely on.
    for (const int32_t code : {0, 1}) {
        const int32_t i = links.GetIndex(code);
        if (i >= 0) table->AddSortField(links.GetItem(i).IDFieldTable);
    }
    table->OpenElements(FEventsBaseID, FBaseID, FRecID, event_data_link);
    // Stored only after opening succeeded, so an error leaves no half-made table behind; and
    // stored before the fields are bound, because EventField reads tEvents.
    tEvents = std::move(table);
    fEventDate = EventField(0);
    fEventTime = EventField(1);
    fEvent = EventField(2);
    fEventDuration = EventField(20);
    fRepair = EventField(3);
    fStopCause = EventField(4);
    return *tEvents;
}

// Checks that the first six linked fields exist in the events table and notes their ids and names.
// The first missing one ends the run with a message that names the table and the field.
void TBpCalc::SetEventsTableID(double id) {
    FEventsBaseID = id;
    TBpParameters& s = Settings();
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t fieldId = i < s.FieldLinksList.Count() ? s.FieldLinksList.GetItem(i).IDFieldTable : 0;
        const kiv::TFieldDescription& field = kiv::InOutFieldsDesc[static_cast<size_t>(i)];
        if (fieldId < 1)
            throw BuildupError("У таблицы \"" + s.GetNodeNameByID(FEventsBaseID) + "\" отсутствует поле \"" +
                               field.FName + "\".");
        AEventFldsIDs[static_cast<size_t>(i)] = fieldId;
        AEventFldsNames[static_cast<size_t>(i)] = field.FIdentifier;
    }
}

void TBpCalc::SetRepKindDirID(double id) {
    if (id < 1) throw BuildupError(MissingDirectoryText(3));
    FRepKindDirID = id;
    FRepKindDirFldID = Settings().FFieldDirRepairID;
}

void TBpCalc::SetStopCauseDirID(double id) {
    if (id < 1) throw BuildupError(MissingDirectoryText(4));
    FStopCauseDirID = id;
    FStopCauseDirFldID = Settings().FFieldDirStopCauseID;
}

// Sets the events owner and loads what depends on it: introduction date, table ids, stored source
// rows and directories. SetBaseID must have been called before, since the date fields are looked
// up for FBaseID.
void TBpCalc::SetRecID(double id) {
    if (id == FRecID && !FChanged) return;
    FChanged = true;
    FRecID = id;
    TBpParameters& s = Settings();
    SetEventsTableID(s.FInOutTableID);

    // The introduction date: from the item up the chain while the date rows let it inherit.
    FIntrDate = 0;
    FIntrDateExists = false;
    FInheritance = true;
    double dateRow = 0;
    // inherit_info runs from the events owner at the front to the item at the back, so counting
    // down starts at the item. A record whose row forbids inheriting ends the climb; where it is
    // allowed, the row of the record above replaces the date found below.
    for (size_t k = inherit_info.size(); k-- > 0 && FInheritance;) {
        TDataTable dates(s.BuildUpNodeID, auditEventId, Kernel.Get());
        dates.OpenElements(s.FDateTableID, inherit_info[k].table_id, inherit_info[k].row_id, 1);
        if (dates.RecordCount() == 0) {
            if (k == 0) {
                FIntrDate = 0;
                dateRow = 0;
                break;
            }
            continue;
        }
        dates.First();
        FIntrDate = dates.FieldByName("IntrDate")->AsDateTime();
        FIntrDateExists = FIntrDate != 0;
        // A row without a date cannot stop the climb, whatever its flag says.
        FInheritance = FIntrDateExists ? dates.FieldByName("Inheritance")->AsBoolean() : true;
        dateRow = dates.RowID();
    }
    // Second choice: a date field of the owner's own record. Only paths of a single step on the
    // owner's table qualify, and the first field that holds a date wins.
    if (FInheritance && !FIntrDateExists) {
        for (int32_t i = 0; i < s.InsertionDateList->Count(); ++i) {
            const kiv::TTableFieldPath& path = s.InsertionDateList->GetPath(i)->fields.path;
            if (path.size() != 1 || path.front().table_id != FBaseID) continue;
            const double date = ReadDateField(path.front().field_id, FRecID, FBaseID);
            if (date != 0) {
                FIntrDate = date;
                FIntrDateExists = true;
                break;
            }
        }
    }
    // Last choice: the date from the settings, used when neither the chain nor the record gave
    // one.
    if (!FIntrDateExists && s.InsertionDate != 0) {
        FIntrDate = s.InsertionDate;
        FIntrDateExists = true;
    }
    FEventsDirID = s.FDirEventsID;
    FSrcTableID = s.FSrcTableID;
    FRepairTableID = s.FRepairTableID;
    FStopCauseTableID = s.FStopCauseTableID;
    DayBeginningShift = s.day_beginning;
    CalcCoeff = s.CalcCoeff;

    TDataTable& sources = Made(tSrcData);
    sources.ClearSort();
    sources.AddSortField(s.GetFieldIDByIdentifier(s.FSrcTableID, "StartDate"));
    // The source rows hang below the date row found above, with the row id staying 0 when there
    // was none. They come sorted by start date.
    sources.OpenElements(s.FSrcTableID, s.FDateTableID, dateRow, 1);

    Made(tRepDetails);
    Made(tStopDetails);
    SetRepKindDirID(s.FDirRepairID);
    SetStopCauseDirID(s.FDirStopCauseID);
    // The directories do not depend on the owner, so one opened earlier is kept. Each is opened in
    // a local first, and its slot stays empty if that fails.
    for (auto [table, node] : {std::pair{&tEventsDir, FEventsDirID}, std::pair{&tRepKindDir, FRepKindDirID},
                               std::pair{&tStopCauseDir, FStopCauseDirID}}) {
        if (*table) continue;
        auto directory = std::make_unique<TDataTable>(s.BuildUpNodeID, auditEventId, Kernel.Get());
        directory->OpenDirectory(node, -1);
        *table = std::move(directory);
    }
}

// Reads one date straight from a record. A missing field, a type other than the two accepted, a
// missing record and a null value alike give 0, meaning no date.
double TBpCalc::ReadDateField(int32_t fieldId, double row, double table) {
    KIV_ASSERT_MSG(Session, "the calculator reads dates through its kernel's session");
    TLookupDatamodel lookup(*Session, Settings().BuildUpNodeID, auditEventId, table);
    int32_t type = 0;
    const int32_t column = lookup.Column(fieldId, type);
    if (column < 0 || (type != 2 && type != 4)) return 0;
    const kiv::ComPtr<kiv::IDbRow> found = lookup.Row(row);
    double value = 0;
    bool isNull = true;
    if (!found || !found->GetDouble(column, value, isNull) || isNull) return 0;
    return value;
}

// Takes the code from the map by row id, and when the map does not know the row, compares the
// event's name with the linked names. Callers skip codes of zero and below.
int32_t TBpCalc::EventCodeOf(double eventRowId) {
    TBpParameters& s = Settings();
    int32_t code = -1;
    if (s.event_map->GetEventCode(eventRowId, code)) return code;
    KIV_ASSERT_MSG(tEventsDir, "the events directory is opened when the events owner is set");
    return s.EventLinksList.GetIDEventByNameEventTable(GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, eventRowId));
}

int32_t TBpCalc::CurrentEventCode() { return EventCodeOf(Value(fEvent)); }

// Tests the current event row against the period. With EndDate 200 the whole of day 200 belongs to
// it, up to but not including 201; with an end time of 200.5 the moment 200.5 itself counts only
// if the parameters say so. CalcStartDate must have been determined before.
bool TBpCalc::InPeriod() {
    const double m = Value(fEventDate) + Value(fEventTime), s = CalcStartDate, e = FParams.EndDate;
    if (!FParams.IsTimeEndDate) return s <= m && m < e + 1;
    if (!FParams.IsIncludeTimeEndDate) return s <= m && m < e;
    return s <= m && m <= e;
}

double TBpCalc::FirstEventDate() {
    TDataTable& events = TableEvents();
    if (events.RecordCount() == 0) return 0;
    events.First();
    return Value(fEventDate);
}

// Date, without the time, of the first event that switches the item to work; 0 when there is none.
// It leaves the events table standing on that row.
double TBpCalc::FirstSwitchOnDate() {
    TDataTable& events = TableEvents();
    for (events.First(); !events.Eof(); events.Next())
        if (CurrentEventCode() == wsWork) return Value(fEventDate);
    return 0;
}

void TBpCalc::LoadDemountingObjects() {
    if (demountingObjectsReader) return;
    // Set before the work begins, so one attempt is made per calculator. The returns below leave
    // the list empty, and no record then counts as a demounting place.
    demountingObjectsReader = true;
    const double node = Settings().movement->m_demountingFind;
    if (node == 0 || !demountingObjects.empty() || !Session) return;
    kiv::ComPtr<kiv::INodesStorage> storage;
    Session->GetNodesStorage(storage.Put());
    if (!storage) return;
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    kiv::ComPtr<kiv::IError> error;
    if (!storage->GetContent(node, stamp, content, error.Put(), checksum) || error) return;
    kiv::ComPtr<kiv::ISearchConditions> search;
    Session->CreateSearchConditions(search.Put());
    if (!search) return;
    search->Load(content, error.Put());
    if (error) return;
    kiv::ComPtr<kiv::IDbTableReader> reader;
    Session->CreateTableReader(reader.Put(), 0);
    if (!reader) return;
    reader->SetOwner(datamodelOwnerId);
    reader->OpenSearch(search.Get(), nullptr);
    // The reader knows its columns once the first row is there.
    while (reader->Next(error.Put())) {
        double rowId = 0;
        bool isNull = true;
        // Ends the reading at a row without an id.
        if (!reader->GetDouble(reader->IndexOfField(-1), rowId, isNull) || isNull) break;
        demountingObjects.push_back(rowId);
    }
}

bool TBpCalc::IsDemountingObject(double rowId) const {
    return std::find(demountingObjects.begin(), demountingObjects.end(), rowId) != demountingObjects.end();
}

// Works out the moment from which the events are calculated. It returns false, perhaps after a
// message, when the item was not yet in operation; the caller then leaves the result empty. It
// throws when the dates contradict each other. The start passed in is the previous run's and
// serves to notice a change.
bool TBpCalc::DetermineCalcStart(double& start) {
    PeriodSrcDataNeeded = false;
    const double d = FIntrDate, e = FParams.EndDate, old = start;
    const auto notInOperation = [&] {
        if (FShowMes)
            MessageBox("На дату окончания периода расчета : " + DateText(e) + " эксплуатация объекта еще не началась.",
                       64);
        return false;
    };
    const auto endBeforeIntroduction = [&] {
        return BuildupException("Дата окончания периода периода расчета : " + DateText(e) +
                                " не должна быть меньше даты начала регистрации включений/отключений : " + DateText(d) +
                                ".");
    };
    if (FParams.bOperationStart) {
        if (FIntrDateExists) {
            start = d;
            if (d > e) throw BuildupException("За период с " + DateText(e) + " по " + DateText(d) + " - нет данных");
        } else {
            start = FirstSwitchOnDate();
            if (start == 0 || start > e) return notInOperation();
        }
        // Added here because this start comes from a date without the shift, while
        // FParams.StartDate already has it from RunMoments.
        if (FParams.DayBeginning) start += DayBeginningShift;
    } else if (FParams.bLastRepairs) {
        if (FIntrDateExists) {
            start = d;
            if (d > e) throw endBeforeIntroduction();
        } else {
            start = FirstEventDate();
            if (start == 0 || start > e) return notInOperation();
        }
    } else {
        start = FParams.StartDate;
        if (FIntrDateExists) {
            if (start < d) {
                start = d;
                // Part of the period lies before the registration of events. For a period from 100
                // with an introduction on 130 the walk starts at 130, and the stretch from 100 to
                // 130 is taken from the stored figures.
                PeriodSrcDataNeeded = true;
                if (d > e) throw endBeforeIntroduction();
            }
        } else {
            // Without an introduction date the first switch-on stands in for it, and then the date
            // of the settings. The later of that and the asked start is used.
            double a = FirstSwitchOnDate();
            if (a == 0) a = Settings().InsertionDate;
            if (a == 0) return notInOperation();
            if (a > start) start = a;
            if (start > e) return notInOperation();
        }
    }
    FChanged = FChanged || start != old;
    return true;
}

// Cuts the period at the date the item was written off, read from the first write-off entry set up
// for its table. When no entry, field, record or date is found, the period stays as asked.
void TBpCalc::AdjustEndDate(TBldupPropertyRec& params, double ARecID, double ABaseID) {
    TBpParameters& s = Settings();
    if (!Session) return;
    kiv::ComPtr<kiv::ITableRowLookup> lookup;
    const TWriteOff* writeOff = nullptr;
    for (int32_t i = 0; i < s.writeOff->Count() && !lookup; ++i) {
        const TWriteOff* w = s.writeOff->GetWriteOff(i);
        if (w->IsEmpty() || w->mTable != ABaseID) continue;
        Session->CreateTableRowLookup(ABaseID, s.BuildUpNodeID, lookup.Put());
        writeOff = w;
    }
    if (!lookup) return;
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    lookup->GetMetadata(metadata.Put());
    int32_t column = -1;
    if (metadata) metadata->IndexOfFieldID(writeOff->mField, column);
    if (column < 0) return;
    kiv::ComPtr<kiv::IDbRow> row;
    kiv::ComPtr<kiv::IError> error;
    lookup->GetRow(ARecID, row.Put(), error.Put());
    if (error) {
        kiv::Put(kiv::TLogLevel::INFO, std::string("TBpCalc.AdjustEndDate: ") + error->GetText());
        return;
    }
    double date = 0;
    bool isNull = true;
    if (!row || !row->GetDouble(column, date, isNull) || isNull) return;
    // The last day counted is the one before: a write-off on 150 within a period up to 200 gives
    // an end of 149.
    if (params.EndDate > date) params.EndDate = date - 1;
    // Written off before the period begins: the end is set to the day before the start, and ReCalc
    // recognises this as an empty period and returns.
    if (!params.bLastRepairs && !params.bOperationStart && params.EndDate < params.StartDate)
        params.EndDate = params.StartDate - 1;
}

std::string TBpCalc::RepairKindName(double id) {
    return tRepKindDir ? GetRowTextByID(*tRepKindDir, FRepKindDirFldID, id) : std::string();
}

// The position in this list is the sourceIndex that WalkTimeline receives.
void TBpCalc::AddSource(std::string key, std::unique_ptr<TBldupItem> item) {
    slSrcBldup.push_back({std::move(key), std::move(item)});
}

// Both Lacks methods run through the table and leave it on another record; read the record you
// need again afterwards.
bool TBpCalc::LacksFromDateRow(TDataTable& table) {
    for (table.First(); !table.Eof(); table.Next())
        if (ReadSourceRow(table).FromDate()) return false;
    return true;
}

bool TBpCalc::LacksOperationStartRow(TDataTable& table) {
    for (table.First(); !table.Eof(); table.Next())
        if (ReadSourceRow(table).FromOperationStart()) return false;
    return true;
}

// Builds the list of source items for the walk, by mode: one per repair kind, one from the start
// of operation, or one for the stretch before the introduction date. It needs the repair kinds,
// events_exists and PeriodSrcDataNeeded, so it runs after the events and the start moment.
void TBpCalc::LoadSourceBuildup() {
    slSrcBldup.clear();
    bi_start.reset();
    KIV_ASSERT_MSG(tSrcData, "the source table is opened when the events owner is set");
    TDataTable& sources = *tSrcData;
    if (FParams.bLastRepairs) {
        for (int32_t i = 0; i < lRepDetails.Count(); ++i) {
            auto item = std::make_unique<TBldupItem>();
            // A repair kind without stored figures gets an item of zeros, so that it has a walk
            // and a row of its own too.
            item->RepKindRecID = lRepDetails.Get(i).DirRecID;
            AddSource(lRepDetails.Get(i).Identifier, std::move(item));
        }
        for (sources.First(); !sources.Eof(); sources.Next()) {
            const TSourceRow r = ReadSourceRow(sources);
            if (!r.FromRepair()) continue;
            std::string key = RepairKindName(r.repairKind);
            if (key.empty()) continue;
            const auto known =
                std::find_if(slSrcBldup.begin(), slSrcBldup.end(), [&](const TSourceEntry& e) { return e.Key == key; });
            if (known == slSrcBldup.end()) {
                AddSource(std::move(key), ItemOf(r));
                continue;
            }
            // A repeated kind keeps the out-of-reserve figures it has.
            TBldupItem& b = *known->Item;
            b.ID = r.id;
            b.StartDate = r.startDate;
            b.Bldup = r.bldup;
            b.RepairTime = r.repairTime;
            b.ReservTime = r.reservTime;
            b.FaultTime = r.faultTime;
            b.StartCount = r.startCount;
            b.RepairStopCount = r.repairStops;
            b.ReservStopCount = r.reservStops;
            b.FaultCount = r.faultCount;
            b.WholeStopCount = r.wholeStops != 0 ? r.wholeStops : r.repairStops + r.reservStops;
        }
    }
    if (FParams.bOperationStart) {
        if (LacksOperationStartRow(sources)) {
            // With no stored row the count starts from zero.
            AddSource({}, std::make_unique<TBldupItem>());
        } else {
            for (sources.First(); !sources.Eof(); sources.Next()) {
                const TSourceRow r = ReadSourceRow(sources);
                if (r.FromOperationStart()) AddSource({}, ItemOf(r));
            }
        }
    }
    if (!FParams.bLastRepairs && !FParams.bOperationStart && PeriodSrcDataNeeded) {
        const double s = FParams.StartDate;
        if (LacksFromDateRow(sources)) {
            // Nothing is stored and there is no parent to take it from: the stretch up to the
            // introduction date becomes a gap, shown as a row without data.
            if (!bHasBldupParent || FInheritance) {
                if (!FIntrDateExists || !(s < FIntrDate))
                    throw BuildupError("Нет исходных данных о работе объекта от: " + DateText(s) +
                                       " г. до даты начала регистрации включений/отключений: " + DateText(FIntrDate) +
                                       " г.");
                bi_start = std::make_unique<TBuildupStartItem>(FIntrDate);
            } else {
                AddSource({}, std::make_unique<TBldupItem>());
            }
            return;
        }
        // The from-date row nearest to the period start; the first row is the first candidate.
        int32_t nearest = -1;
        double nearestDate = 0;
        for (sources.First(); !sources.Eof(); sources.Next()) {
            const TSourceRow r = ReadSourceRow(sources);
            if (nearest < 0 || (r.FromDate() && std::fabs(r.startDate - s) < std::fabs(nearestDate - s))) {
                nearest = sources.RowIndex();
                nearestDate = r.startDate;
            }
        }
        // The loops above and the search have moved the table, so the chosen record is made
        // current again before it is read.
        sources.SetRowIndex(nearest);
        const TSourceRow r = ReadSourceRow(sources);
        double k = 1;
        if (r.startDate > s)
            bi_start = std::make_unique<TBuildupStartItem>(r.startDate);
        else
            k = (FIntrDate - std::floor(s)) / (FIntrDate - r.startDate);
        // k is the share of the stored interval that lies inside the period. Figures stored from
        // day 0 to an introduction on day 100, with the period starting on day 75, give k = 25 /
        // 100 = 0.25, so 40 units of working time become 10 and 7 starts become 1.75, rounded to
        // 2. If the figures begin after the period does, k stays 1 and the gap before them gets
        // its own row.
        auto item = std::make_unique<TBldupItem>();
        item->Init(r.id, r.startDate, r.bldup * k, r.repairTime * k, r.reservTime * k, r.outOfResTime * k, r.faultTime,
                   RoundHalfEven(r.startCount * k), RoundHalfEven(r.repairStops * k), RoundHalfEven(r.reservStops * k),
                   RoundHalfEven(r.outOfResStops * k), RoundHalfEven(r.WholeStops() * k),
                   RoundHalfEven(r.faultCount * k), r.repairKind);
        AddSource({}, std::move(item));
    }
    // Guarantees one item, so that a run without events still has a source to walk from.
    if (!events_exists && slSrcBldup.empty()) AddSource({}, std::make_unique<TBldupItem>());
}

// The single-figure counterpart of the method above: at most one item, for the repair kind asked.
// The list stays empty when neither a stored row nor a repair in the period exists, and
// LastRepairBldup reports that.
void TBpCalc::LoadLastRepairSource(double repairKind) {
    slSrcBldup.clear();
    bi_start.reset();
    if (!FParams.bLastRepairs) return;
    KIV_ASSERT_MSG(tSrcData, "the source table is opened when the events owner is set");
    TDataTable& sources = *tSrcData;
    bool found = false;
    for (sources.First(); !sources.Eof(); sources.Next()) {
        if (sources.FieldByName("Repair")->AsFloat() == repairKind) {
            found = true;
            break;
        }
    }
    std::string key = lRepDetails.Count() > 0 ? lRepDetails.Get(0).Identifier : RepairKindName(repairKind);
    auto item = std::make_unique<TBldupItem>();
    item->RepKindRecID = repairKind;
    if (found) {
        const TSourceRow r = ReadSourceRow(sources);
        item->Init(r.id, r.startDate, r.bldup, r.repairTime, r.reservTime, 0, r.faultTime, r.startCount, r.repairStops,
                   r.reservStops, 0, r.wholeStops, r.faultCount, repairKind);
    } else if (lRepDetails.Count() == 0) {
        return;
    }
    AddSource(std::move(key), std::move(item));
}

// The time of day counts only when days begin at a set hour; otherwise events are compared by date
// alone.
double TBpCalc::EventMoment() { return Value(fEventDate) + (FParams.DayBeginning ? Value(fEventTime) : 0); }

void TBpCalc::AddRepairDetail(double repairKind) {
    std::string name = RepairKindName(repairKind);
    // Duplicates are recognised by name: of two directory rows with the same name the first one's
    // id stays in the list.
    if (lRepDetails.IndexOfIndentifier(name) < 0) lRepDetails.Add().Init(repairKind, std::move(name));
}

void TBpCalc::AddStopDetail(double stopCause) {
    KIV_ASSERT_MSG(tStopCauseDir, "the stop-cause directory is opened when the events owner is set");
    std::string name = GetRowTextByID(*tStopCauseDir, FStopCauseDirFldID, stopCause);
    if (lStopDetails.IndexOfIndentifier(name) < 0) lStopDetails.Add().Init(stopCause, std::move(name));
}

// Finds the state the item was in when the calculation begins. A first pass finds the latest
// moment before the start, a second takes the event at that moment. State 0 means that no earlier
// event exists.
void TBpCalc::StateBeforeStart(int32_t& state, double& repairKind, double& eventRowId, double& stopCause) {
    state = 0;
    repairKind = 0;
    eventRowId = 0;
    stopCause = 0;
    TDataTable& events = TableEvents();
    double latest = 0;
    for (events.First(); !events.Eof(); events.Next()) {
        const int32_t code = CurrentEventCode();
        // A non-interrupting event does not change the state, so it cannot fix the latest moment.
        if (code <= 0 || code == wsNotInterrupted) continue;
        const double m = EventMoment();
        if (m < CalcStartDate && m > latest) latest = m;
    }
    if (!events_exists) return;
    TBpParameters& s = Settings();
    bool taken = false;
    double takenTime = 0;
    std::string eventName, repairName;
    for (events.First(); !events.Eof(); events.Next()) {
        const int32_t code = CurrentEventCode();
        if (code <= 0 || EventMoment() != latest) continue;
        const double time = Value(fEventTime);
        // With dates alone several events share the moment, and the one with the greatest time
        // wins: of events at 0.3 and 0.8 on the last day before the start, the second is taken.
        // Equal times keep the row met first.
        if (taken && !(time > takenTime)) continue;
        taken = true;
        takenTime = time;
        state = code;
        eventRowId = Value(fEvent);
        repairKind = 0;
        if (state == wsRepair) {
            repairKind = RepairKindOfEvent(Value(fRepair), events.RowID());
            const TWorkState replacement = s.RepairReplacementWorkState;
            // A kind of 0 means that the repair was not for this item. The settings may name the
            // state the item is in instead.
            if (repairKind == 0 && replacement != wsUnknown && replacement != wsRepair) state = replacement;
        }
        stopCause = Value(fStopCause);
        eventName = GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, eventRowId);
        if (state == wsRepair) repairName = RepairKindName(repairKind);
    }
    // The walk will charge time to this repair or reserve from its first step, so the lists need
    // an entry for it even if the period has no such event.
    if (state == wsRepair && lRepDetails.IndexOfIndentifier(repairName) < 0)
        lRepDetails.Add().Init(repairKind, repairName);
    if (state == wsReserv) lReservDetals.Add(eventName, eventRowId);
}

// Fills the lists of repair kinds, non-interrupting events and reserve events met in the period.
// Their entries are the accumulators of the walk, so a kind missing here would have no detail row.
void TBpCalc::CollectPeriodDetails() {
    lRepDetails.Clear();
    lNIDetails.Clear();
    lReservDetals.Clear();
    lNIRepairDetails.Clear();
    TBpParameters& s = Settings();
    TDataTable& events = TableEvents();
    int32_t lastCode = -1;
    double lastRepairKind = 0;
    std::string lastRepairName;
    for (events.First(); !events.Eof(); events.Next()) {
        if (!InPeriod()) continue;
        int32_t code = CurrentEventCode();
        if (code < 1) continue;
        const double eventRow = Value(fEvent);
        if (code == wsRepair) {
            const double kind = RepairKindOfEvent(Value(fRepair), events.RowID());
            const TWorkState replacement = s.RepairReplacementWorkState;
            if (kind == 0 && replacement != wsUnknown && replacement != wsRepair) {
                code = replacement;
            } else {
                AddRepairDetail(kind);
                lastRepairKind = kind;
                lastRepairName = RepairKindName(kind);
            }
        }
        if (code == wsNotInterrupted || code == wsReserv) {
            std::string name = GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, eventRow);
            if (code == wsReserv) {
                lReservDetals.Add(std::move(name), eventRow);
            } else {
                // Pairs the event with the repair under way. lastCode passes over non-interrupting
                // events, so several of them within one repair are each paired with it.
                if (lastCode == wsRepair) lNIRepairDetails.Add(name, lastRepairName, eventRow, lastRepairKind);
                lNIDetails.Add(std::move(name), eventRow);
            }
        }
        if (code != wsNotInterrupted) lastCode = code;
    }
}

template <class F>
void TBpCalc::EachDetailSourceRow(F&& f) {
    // The row ids are gathered before f runs, so f may open other tables or move this one. In a
    // run by calendar periods neither test holds, and f is not called.
    std::vector<double> rows;
    TDataTable& sources = *tSrcData;
    for (sources.First(); !sources.Eof(); sources.Next()) {
        const TSourceRow r = ReadSourceRow(sources);
        if ((FParams.bLastRepairs && r.FromRepair()) || (FParams.bOperationStart && r.FromOperationStart()))
            rows.push_back(r.id);
    }
    for (const double row : rows) f(row);
}

void TBpCalc::CollectDetails() {
    if (!events_exists) return;
    CollectPeriodDetails();
    // Kinds that occur only in the stored details also need an entry, or AddSourceBuildup could
    // not place their figures.
    EachDetailSourceRow([&](double sourceRow) {
        TDataTable& details = *tRepDetails;
        details.OpenElements(FRepairTableID, FSrcTableID, sourceRow, 1);
        for (details.First(); !details.Eof(); details.Next()) AddRepairDetail(details.FieldByName("Repair")->AsFloat());
    });
}

void TBpCalc::CollectStopCauses() {
    lStopDetails.Clear();
    if (!events_exists) return;
    TDataTable& events = TableEvents();
    for (events.First(); !events.Eof(); events.Next()) {
        const double cause = Value(fStopCause);
        // A cause of zero means none given and gets no entry.
        if (cause != 0 && InPeriod()) AddStopDetail(cause);
    }
    EachDetailSourceRow([&](double sourceRow) {
        TDataTable& details = *tStopDetails;
        details.OpenElements(FStopCauseTableID, FSrcTableID, sourceRow, 1);
        for (details.First(); !details.Eof(); details.Next()) {
            const double cause = details.FieldByName("StopCause")->AsFloat();
            if (cause != 0) AddStopDetail(cause);
        }
    });
}

bool TBpCalc::HasRepairSetup() const {
    const TBpParameters& s = Settings();
    return s.RepairSetupTableID != 0 && s.RepairSetupTableLink != 0 && !s.RepairSetupRepairKindField.path.empty() &&
           !s.RepairSetupItemField.path.empty() && Session;
}

// Looks through the repair set-ups of one event for the calculated item. The answer is 1 when one
// names it with a repair kind, 0 when the event's own kind applies, and -1 when the set-ups name
// other items only. On 1 the table tRepairLink stays on the matching row, and the callers read the
// kind and dates from there.
int32_t TBpCalc::FindItemRepairSetup(double eventRowId, double ownerRow) {
    TBpParameters& s = Settings();
    const kiv::TTableFieldPath& kindPath = s.RepairSetupRepairKindField.path;
    const kiv::TTableFieldPath& itemPath = s.RepairSetupItemField.path;
    TDataTable& setups = Made(tRepairLink);
    setups.OpenElements(s.RepairSetupTableID, s.FInOutTableID, eventRowId, s.RepairSetupTableLink);
    TDataField* item = setups.FieldByID(itemPath.front().field_id);
    TDataField* kind = setups.FieldByID(kindPath.front().field_id);
    kiv::ComPtr<kiv::ITableRowLookup> items;
    Session->CreateTableRowLookup(itemPath.back().table_id, s.BuildUpNodeID, items.Put());
    // The set-ups of the owner itself, and those naming no item, leave the event's own kind.
    bool onlyOwners = true;
    for (setups.First(); !setups.Eof(); setups.Next()) {
        if (item->IsNull()) continue;
        const double named = item->AsFloat();
        kiv::ComPtr<kiv::IDbRow> row;
        kiv::ComPtr<kiv::IError> error;
        if (items) items->TryGetRow(named, row.Put(), error.Put());
        kiv::CheckError(error);
        // An item that cannot be read as a record is passed over, as if the set-up did not name
        // it.
        if (!row) continue;
        if (named == FInitRecID && !kind->IsNull()) return 1;
        if (named != ownerRow) onlyOwners = false;
    }
    return onlyOwners ? 0 : -1;
}

// Repair kind of an event as it concerns the calculated item. When the item holds its own events,
// or no set-up is configured, it is the event's own kind; 0 means the repair was for something
// else.
double TBpCalc::RepairKindOfEvent(double repairKind, double eventRowId) {
    if (FRecID == FInitRecID || !HasRepairSetup()) return repairKind;
    switch (FindItemRepairSetup(eventRowId, FRecID)) {
        case 1: return tRepairLink->FieldByID(Settings().RepairSetupRepairKindField.path.front().field_id)->AsFloat();
        case 0: return repairKind;
        default: return 0;
    }
}

int32_t TBpCalc::RepairDetailIndex(double rowId) const {
    for (int32_t i = 0; i < lRepDetails.Count(); ++i)
        if (lRepDetails.Get(i).DirRecID == rowId) return i;
    return -1;
}

int32_t TBpCalc::StopDetailIndex(double rowId) const {
    for (int32_t i = 0; i < lStopDetails.Count(); ++i)
        if (lStopDetails.Get(i).DirRecID == rowId) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The events owner

// The search by search methods gives up after this many records.
constexpr size_t kMaxVisitedRecords = 100;

// Tells whether a record has rows in the events table. Links 0 and 1 take the first link found and
// compare its table; other link numbers are asked for directly. A record without a table or row
// has none.
bool HasEventsLink(kiv::ILinksLookup& links, int32_t link, double eventsTable, double row, double table) {
    if (table < 1 || row == 0) return false;
    kiv::ComPtr<kiv::IError> error;
    if (link == 0 || link == 1) {
        kiv::ComPtr<kiv::ILinksLookupResult> result;
        links.FindLinksOf(table, row, eventsTable, result.Put(), error.Put());
        kiv::CheckError(error);
        if (!result || !result->Next()) return false;
        double linked = 0;
        result->GetTableId(linked);
        return linked == eventsTable;
    }
    const bool has = links.HasLink(table, row, eventsTable, link, error.Put());
    kiv::CheckError(error);
    return has;
}

// Climbs from record to record along the first link until one has events. It returns false at the
// end of the chain or when a record comes up a second time, and leaves the owner arguments as they
// were.
bool FindOwnerByLinks(kiv::ILinksLookup& links, double& ownerTable, double& ownerRow, double eventsTable, double row,
                      double table) {
    std::vector<std::pair<double, double>> visited;
    for (;;) {
        if (table < 1) throw BuildupError("Не задана таблица для расчета наработки");
        if (row == 0) throw BuildupError("Не задана запись для расчета наработки");
        // Links may form a ring; without this list the climb would not end.
        if (std::find(visited.begin(), visited.end(), std::pair{table, row}) != visited.end()) return false;
        visited.emplace_back(table, row);
        if (HasEventsLink(links, 1, eventsTable, row, table)) {
            ownerTable = table;
            ownerRow = row;
            return true;
        }
        double nextTable = 0, nextRow = 0;
        kiv::ComPtr<kiv::IError> error;
        links.GetFirstLink(table, row, nextTable, nextRow, error.Put());
        kiv::CheckError(error);
        if (nextTable == 0 && nextRow == 0) return false;
        table = nextTable;
        row = nextRow;
    }
}

// Reads the field in its own type and compares it with the listed values. The type decides which
// getter is used, and a type not listed here counts as not found.
void RowValueInList(kiv::IDbRow* row, int32_t fieldId, const QVariantList& values, bool& found) {
    found = false;
    if (!row || fieldId == 0 || values.isEmpty()) return;
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    row->GetMetadata(metadata.Put());
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(fieldId, index);
    if (index < 0) return;
    QVariant value;
    bool isNull = true;
    switch (metadata->GetFieldType(index)) {
        case 1:
        case 7: {
            int32_t v = 0;
            if (row->GetInt(index, v, isNull) && !isNull) value = v;
            break;
        }
        case 2:
        case 5:
        case 6:
        case 10:
        case -1: {
            double v = 0;
            if (row->GetDouble(index, v, isNull) && !isNull) value = v;
            break;
        }
        case 3: {
            std::string v;
            if (row->GetText(index, v, isNull) && !isNull) value = QString::fromStdString(kiv::AnsiToString(v));
            break;
        }
        case 4: {
            double v = 0;
            if (row->GetDateTime(index, v, isNull) && !isNull) value = v;
            break;
        }
        default: return;
    }
    found = std::any_of(values.begin(), values.end(), [&](const QVariant& listed) { return listed == value; });
}

// Made on first use and kept for later searches; throws when there is no session or it gives none.
kiv::ILinksLookup& TBpCalc::LinksLookup() {
    if (!Links && Session) Session->CreateLinksLookup(Links.Put());
    if (!Links) throw kiv::Exception("the session made no links lookup for the build-up");
    return *Links;
}

const TBpTableInfo* TBpCalc::EntryOfTable(double table) const {
    TBpTableInfoList& entries = Settings().TableInfoList();
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (entries.GetItem(i)->FNodeID == table) return entries.GetItem(i);
    return nullptr;
}

// A table without an entry in the settings uses link 1.
int32_t TBpCalc::DataLinkOfTable(double table) const {
    const TBpTableInfo* entry = EntryOfTable(table);
    return entry ? entry->SearchMethodOffOn()->FLink : 1;
}

bool TBpCalc::RecordValueInList(int32_t fieldId, const QVariantList& values, double row, double table) {
    // Returns before a datamodel is made, as many entries have no such list.
    if (fieldId == 0 || values.isEmpty()) return false;
    KIV_ASSERT_MSG(Session, "the calculator reads records through its kernel's session");
    TLookupDatamodel lookup(*Session, Settings().BuildUpNodeID, auditEventId, table);
    const kiv::ComPtr<kiv::IDbRow> found = lookup.Row(row);
    bool inList = false;
    RowValueInList(found.Get(), fieldId, values, inList);
    return inList;
}

// A record holds its own events if a field value says so or if rows are linked to it. With no
// table entries at all only the link is asked. Entries for other tables are passed over, and more
// than one may exist for the same table.
bool TBpCalc::IsEventsOwner(double row, double table) {
    TBpParameters& s = Settings();
    TBpTableInfoList& entries = s.TableInfoList();
    if (entries.Count() == 0) return HasEventsLink(LinksLookup(), 1, s.FInOutTableID, row, table);
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const TBpTableInfo& entry = *entries.GetItem(i);
        if (entry.FNodeID != table) continue;
        const TBpSearchMethodOffOn& off = *entry.SearchMethodOffOn();
        if (RecordValueInList(off.FieldValues()->field_id, off.FieldValues()->values, row, table) ||
            HasEventsLink(LinksLookup(), off.FLink, s.FInOutTableID, row, table))
            return true;
    }
    return false;
}

// The owner field of the movements names the table it refers to; when it names none, owners are
// taken to be in the item's own table.
double TBpCalc::OwnerTableOf(TMovementTable& moves, double table) const {
    kiv::IDbRowset* rowset = moves.Rowset();
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    if (rowset) rowset->GetMetadata(metadata.Put());
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(Settings().movement->m_owner, index);
    double referenced = 0;
    if (index >= 0) metadata->GetReferenceTableID(index, referenced);
    return referenced != 0 ? referenced : table;
}

// The cache is made on the first request and serves later ones; the result may be null, meaning no
// movements for that record, and callers test for it.
TMovementTable* TBpCalc::MovementTableOf(double row) {
    if (!movementCache) {
        movementCache = std::make_unique<TMovementTableCache>();
        movementCache->Init(Kernel.Get(), auditEventId, Settings().movement, Settings().BuildUpNodeID);
    }
    return movementCache->Get(row);
}

bool TBpCalc::IsVisited(double table, double row) {
    return std::any_of(visited_.begin(), visited_.end(),
                       [&](const TInheritInfo& r) { return r.table_id == table && r.row_id == row; });
}

// Finds the record that the item is linked to. The relation is first read on the client; if that
// gives nothing, a server search takes its first row. inList tells whether that record's switch
// field marks it as an events owner.
bool TBpCalc::FindOwnerByLink(const TBpSearchMethod& method, double itemRow, double itemTable,
                              const TBpFieldValues& switchValues, double& foundTable, double& foundRow, bool& inList) {
    inList = false;
    // The table is known from the method even before the row is, so both branches below set only
    // the row.
    foundTable = method.FTable;
    foundRow = 0;
    KIV_ASSERT_MSG(Session, "the calculator searches owners through its kernel's session");
    kiv::ComPtr<kiv::IDataLinksLookup> dataLinks;
    Session->CreateDataLinksLookup(dataLinks.Put());
    double master = 0;
    if (dataLinks && dataLinks->GetMasterRowId(itemTable, itemRow, method.FLink, method.FTable, master) &&
        master != 0) {
        TLookupDatamodel lookup(*Session, Settings().BuildUpNodeID, auditEventId, method.FTable);
        const kiv::ComPtr<kiv::IDbRow> row = lookup.Row(master);
        foundRow = master;
        RowValueInList(row.Get(), switchValues.field_id, switchValues.values, inList);
        return true;
    }
    // The relation is not one the client can read: the server searches the rows whose link field
    // names the item.
    const kiv::ComPtr<kiv::ISearchConditions> search =
        FieldEqualsSearch(Kernel.Get(), method.FTable, method.FLink, QVariant(itemRow), "the owner search");
    kiv::ComPtr<kiv::IError> error;
    const kiv::ComPtr<kiv::IDatamodel> datamodel = BuildupDatamodel(*Session, Settings().BuildUpNodeID, auditEventId);
    kiv::ComPtr<kiv::IDbRowset> rowset;
    datamodel->CreateSearchDataSource(search.Get(), rowset.Put());
    datamodel->SetActive(true, error.Put());
    kiv::CheckError(error);
    kiv::ComPtr<kiv::IDbRow> row;
    if (!rowset || rowset->GetRowCount() == 0 || !rowset->GetRow(0, row.Put(), nullptr) || !row) return false;
    row->GetID(foundRow);
    if (foundRow == 0) return false;
    RowValueInList(row.Get(), switchValues.field_id, switchValues.values, inList);
    return true;
}

// Runs a stored search to find the owner, with the run's parameters and the item as input. The
// first row found is taken.
bool TBpCalc::FindOwnerBySearchNode(const TBpSearchMethod& method, const TBldupPropertyRec& params, double itemRow,
                                    double itemTable, const TBpFieldValues& switchValues, double& foundTable,
                                    double& foundRow, bool& inList) {
    inList = false;
    foundTable = 0;
    foundRow = 0;
    KIV_ASSERT_MSG(Session, "the calculator searches owners through its kernel's session");
    const kiv::ComPtr<kiv::IDatamodel> datamodel = BuildupDatamodel(*Session, Settings().BuildUpNodeID, auditEventId);
    kiv::ComPtr<kiv::IError> error;
    {
        kiv::TMemoryTaggedWriter block;
        // The parameters are loaded before the search is created, so that the stored search can
        // refer to them.
        block.PutInputParameters(BuildupInputParameters(params));
        const std::vector<uint8_t> bytes = block.ToByteArray();
        datamodel->Load(bytes.data(), static_cast<int32_t>(bytes.size()), error.Put());
        kiv::CheckError(error);
    }
    // The item's own row (the row id pseudo-field -1) is the search's first link source.
    const kiv::ComPtr<kiv::ISearchConditions> itemSearch =
        FieldEqualsSearch(Kernel.Get(), itemTable, -1, QVariant(itemRow), "the item of the owner search");
    kiv::ComPtr<kiv::IDbRowset> itemSource;
    datamodel->CreateSearchDataSource(itemSearch.Get(), itemSource.Put());
    if (!itemSource) throw kiv::Exception("the datamodel made no data source of the item");

    kiv::ComPtr<kiv::INodesStorage> storage;
    Session->GetNodesStorage(storage.Put());
    if (!storage) throw kiv::Exception("the session has no node storage for the owner search");
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    storage->GetContent(method.FSearch, stamp, content, error.Put(), checksum);
    kiv::CheckError(error);
    kiv::ComPtr<kiv::ISearchConditions> search;
    Session->CreateSearchConditions(search.Put());
    if (!search) throw kiv::Exception("the session made no search conditions for the owner search");
    search->Load(content, error.Put());
    kiv::CheckError(error);
    search->LoadLinks(method.SearchParamsContent(), error.Put());
    kiv::CheckError(error);
    // The stored search was saved with some source of its own; here its place is taken by the row
    // of the item at hand.
    search->ReplaceLinkSource(1, itemSource->GetUID());
    kiv::ComPtr<kiv::IDbRowset> found;
    datamodel->CreateChildSearchDataSource(0, 0, search.Get(), found.Put());
    datamodel->SetActive(true, error.Put());
    kiv::CheckError(error);
    // The item must have been found exactly once, otherwise the rows found do not belong to a
    // single item.
    if (!found || itemSource->GetRowCount() != 1 || found->GetRowCount() < 1) return false;
    kiv::ComPtr<kiv::IDbRow> row;
    if (!found->GetRow(0, row.Put(), nullptr) || !row) return false;
    found->GetTableID(foundTable);
    row->GetID(foundRow);
    if (foundRow != 0) RowValueInList(row.Get(), switchValues.field_id, switchValues.values, inList);
    return true;
}

// Applies one search method. The answer is 0 for nothing found, 1 for a record that does not hold
// events itself, from which the search may go on, and 2 for an events owner. A stored search takes
// precedence over a link.
int32_t TBpCalc::ApplySearchMethod(const TBpSearchMethod& method, const TBpTableInfo& entry,
                                   const TBldupPropertyRec& params, double row, double table, double& foundTable,
                                   double& foundRow) {
    const TBpFieldValues& values = *entry.SearchMethodOffOn()->FieldValues();
    bool found = false, inList = false;
    if (method.FSearch != 0)
        found = FindOwnerBySearchNode(method, params, row, table, values, foundTable, foundRow, inList);
    else if (method.FTable != 0 && method.FLink != 0)
        found = FindOwnerByLink(method, row, table, values, foundTable, foundRow, inList);
    if (!found) return 0;
    const int32_t link = entry.SearchMethodOffOn()->FLink;
    return inList || HasEventsLink(LinksLookup(), link, Settings().FInOutTableID, foundRow, foundTable) ? 2 : 1;
}

// Depth-first search for the owner. The chain is filled on the way back, the owner first and then
// the records that led to it; the caller adds the item last. That order is what SetRecID climbs.
bool TBpCalc::SearchByMethods(const TBldupPropertyRec& params, double table, double row, double& ownerTable,
                              double& ownerRow) {
    // Ends rings between records as well as searches that spread too far; the list is shared by
    // the whole recursion and cleared by the caller.
    if (IsVisited(table, row) || visited_.size() > kMaxVisitedRecords) return false;
    visited_.push_back({table, row});
    const TBpTableInfo* entry = EntryOfTable(table);
    if (!entry) return false;
    const TBpSearchMethodList& methods = *entry->SearchMethodList();
    for (int32_t i = 0; i < methods.Count(); ++i) {
        double foundTable = 0, foundRow = 0;
        const int32_t found =
            ApplySearchMethod(*methods.GetSearchMethod(i), *entry, params, row, table, foundTable, foundRow);
        if (found == 0) continue;
        if (found == 2) {
            ownerTable = foundTable;
            ownerRow = foundRow;
            event_data_link = entry->SearchMethodOffOn()->FLink;
            inherit_info.push_back({foundTable, foundRow});
            return true;
        }
        // Found but without events of its own: the search goes on from there before the next
        // method is tried.
        if (SearchByMethods(params, foundTable, foundRow, ownerTable, ownerRow)) {
            inherit_info.push_back({foundTable, foundRow});
            return true;
        }
    }
    return false;
}

// Finds the events owner without regard to movements. The item itself is tried first, then its
// search methods. When inheriting is banned, the item is the only candidate.
bool TBpCalc::FindEventsOwner(const TBldupPropertyRec& params, double& table, double& row, double ABaseID,
                              double ARecID) {
    inherit_info.clear();
    TBpParameters& s = Settings();
    if (s.inheritedBan) {
        table = ABaseID;
        row = ARecID;
        inherit_info.push_back({ABaseID, ARecID});
        return IsEventsOwner(ARecID, ABaseID);
    }
    TBpTableInfoList& entries = s.TableInfoList();
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const TBpTableInfo& entry = *entries.GetItem(i);
        if (entry.FNodeID != ABaseID) continue;
        const TBpSearchMethodOffOn& off = *entry.SearchMethodOffOn();
        if (RecordValueInList(off.FieldValues()->field_id, off.FieldValues()->values, ARecID, ABaseID) ||
            HasEventsLink(LinksLookup(), off.FLink, s.FInOutTableID, ARecID, ABaseID)) {
            table = ABaseID;
            row = ARecID;
            event_data_link = off.FLink;
            inherit_info.push_back({ABaseID, ARecID});
            return true;
        }
    }
    visited_.clear();
    const bool found = SearchByMethods(params, ABaseID, ARecID, table, row);
    inherit_info.push_back({ABaseID, ARecID});
    return found;
}

// Follows the item through its movements to the record that holds its events. It returns 2 when
// found, 1 when movements or records exist but lead to no owner, and 0 when nothing is known of
// the record. Unlike SearchByMethods it prefers movements to search methods.
int32_t TBpCalc::MovementSearch(double table, double row, double periodEnd, double periodStart,
                                std::vector<TInheritInfo>& chain) {
    if (IsVisited(table, row)) return 0;
    visited_.push_back({table, row});
    if (TMovementTable* moves = MovementTableOf(row)) {
        double start = 0, end = 0, owner = 0;
        bool found = moves->FindFirstData(periodStart, periodEnd, start, end, owner);
        // The first stay in the period was at a demounting place, so the search is repeated from
        // the beginning of the records up to the period's end.
        if (found && periodStart != 0 && IsDemountingObject(owner))
            found = moves->FindFirstData(0, periodEnd, start, end, owner);
        // FindFirstData stays on its row: the skipped warehouse stays behind.
        if (found && IsDemountingObject(owner)) moves->Next();
        while (found && IsDemountingObject(owner)) {
            bool closed = false;
            found = moves->NextData(start, periodEnd, start, end, closed, owner);
        }
        if (!found) return 1;
        const double ownerTable = OwnerTableOf(*moves, table);
        int32_t code = 2;
        // The place may itself have been moved, so it is followed in turn, narrowed to the dates
        // of this stay.
        if (!IsEventsOwner(owner, ownerTable) && MovementSearch(ownerTable, owner, end, start, chain) != 2) code = 1;
        if (code == 2) chain.push_back({ownerTable, owner});
        return code;
    }
    const TBpTableInfo* entry = EntryOfTable(table);
    if (!entry) return 0;
    const TBpSearchMethodList& methods = *entry->SearchMethodList();
    for (int32_t i = 0; i < methods.Count(); ++i) {
        double foundTable = 0, foundRow = 0;
        const int32_t found =
            ApplySearchMethod(*methods.GetSearchMethod(i), *entry, FParams, row, table, foundTable, foundRow);
        if (found == 0) continue;
        if (found == 2) {
            chain.push_back({foundTable, foundRow});
            return 2;
        }
        const int32_t code = MovementSearch(foundTable, foundRow, periodEnd, periodStart, chain);
        if (code == 2) chain.push_back({foundTable, foundRow});
        // Only an answer of 0 lets the next method try.
        if (code != 0) return code;
    }
    return 0;
}

bool TBpCalc::FindEventsOwnerForPeriod(double& table, double& row, std::vector<TInheritInfo>& chain, double ARecID,
                                       double ABaseID, double periodEnd, double periodStart) {
    bool found = false;
    if (Settings().inheritedBan) {
        found = IsEventsOwner(ARecID, ABaseID);
    } else {
        visited_.clear();
        const int32_t code = MovementSearch(ABaseID, ARecID, periodEnd, periodStart, chain);
        // An item without movements or table entries may still hold its own events.
        found = code == 2 || (code == 0 && IsEventsOwner(ARecID, ABaseID));
    }
    // The item closes the chain. Given an empty chain on entry, the front is then the owner, or
    // the item itself when none was found.
    chain.push_back({ABaseID, ARecID});
    table = chain.front().table_id;
    row = chain.front().row_id;
    return found;
}

// Reads a yes-or-no field as a number, where non-zero is true. A missing field, row or value gives
// false; an error goes to the log and also gives false, so that a run is not stopped by it.
bool TBpCalc::GetBoolField(int32_t fieldId, double row, double table) {
    KIV_ASSERT_MSG(Session, "the calculator reads records through its kernel's session");
    kiv::ComPtr<kiv::ITableRowLookup> lookup;
    Session->CreateTableRowLookup(table, Settings().BuildUpNodeID, lookup.Put());
    if (!lookup) return false;
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    lookup->GetMetadata(metadata.Put());
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(fieldId, index);
    if (index < 0) return false;
    kiv::ComPtr<kiv::IDbRow> found;
    kiv::ComPtr<kiv::IError> error;
    lookup->GetRow(row, found.Put(), error.Put());
    if (error) {
        kiv::Put(kiv::TLogLevel::ERROR, std::string("[BUILDUP] GetBoolField: ") + error->GetText());
        return false;
    }
    double value = 0;
    bool isNull = true;
    return found && found->GetDouble(index, value, isNull) && !isNull && value != 0;
}

// Sets up a single-figure run: session, events owner and parameters. It leaves FChanged telling
// CalculatePeriod whether the lists must be built again.
void TBpCalc::PrepareRun(const TBldupPropertyRec& params, bool bRefreshNeeded, double ABaseID, double ARecID) {
    TBpParameters& s = Settings();
    if (!Session && s.FKernel) {
        Kernel = s.FKernel;
        Session = Kernel->GetKivoraSession();
    }
    LinksLookup();
    FChanged = bRefreshNeeded;
    inherit_info.clear();

    double ownerTable = 0, ownerRow = 0;
    if (s.TableInfoList().Count() > 0) {
        events_exists = FindEventsOwner(params, ownerTable, ownerRow, ABaseID, ARecID);
    } else {
        events_exists = FindOwnerByLinks(LinksLookup(), ownerTable, ownerRow, s.FInOutTableID, ARecID, ABaseID);
        // The item leads to no owner, so the records of the path by which the data was opened are
        // tried in turn until one does.
        for (size_t i = 0; !events_exists && i < s.datasource_path.size(); ++i)
            events_exists = FindOwnerByLinks(LinksLookup(), ownerTable, ownerRow, s.FInOutTableID,
                                             s.datasource_path[i].row_id, s.datasource_path[i].table_id);
    }
    TakeOwner(ownerTable, ownerRow, ABaseID, ARecID);

    double start = 0, end = 0;
    // The new moments are compared with the old parameters before these are replaced below;
    // afterwards the difference could not be seen.
    RunMoments(params, s.day_beginning, start, end);
    if (!FChanged)
        FChanged = start != FParams.StartDate || end != FParams.EndDate || params.bDays != FParams.bDays ||
                   params.bLastRepairs != FParams.bLastRepairs || params.bOperationStart != FParams.bOperationStart;
    const bool seasonal = FParams.IsDaylightSavingTime;
    FParams = params;
    FParams.IsDaylightSavingTime = seasonal;
    FParams.StartDate = start;
    FParams.EndDate = end;
    DontShowWhole = params.DontShowWhole;
}

// ---------------------------------------------------------------------------------------------
// The event list

namespace {

// Two moments this close are one moment.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

// An item the calculator makes up itself, marked by the id -1. NewDayTransition tests for ids of
// zero and below to tell the closing point from real events.
TEventItem MadeItem(double date, double time, int32_t state, double repairKind, double stopCause, double eventRowId) {
    TEventItem item;
    double from = 0, to = 0;
    StartItemTimes(from, to);
    item.Init(-1, date, time, from, to, state, repairKind, stopCause, nullptr, eventRowId, 0);
    return item;
}

// The fields of an events table's rows, bound by their link codes.
struct TEventRowFields {
    TDataField* date = nullptr;
    TDataField* time = nullptr;
    TDataField* event = nullptr;
    TDataField* repair = nullptr;
    TDataField* stopCause = nullptr;
    TDataField* duration = nullptr;
};

TEventRowFields BindEventFields(TDataTable& table, const TFieldLinksList& links) {
    auto field = [&](int32_t code) -> TDataField* {
        const int32_t i = links.GetIndex(code);
        return i < 0 ? nullptr : table.FieldByID(links.GetItem(i).IDFieldTable);
    };
    return {field(0), field(1), field(2), field(3), field(4), field(20)};
}

// The event time as its text gives it back: whole seconds.
double EventTimeOf(TDataField* time) {
    if (!time || time->IsNull()) return 0;
    // Only the fraction of the day is used, in case the field holds a date as well.
    const double t = time->AsFloat();
    return TextToTimeOfDay(kiv::FormatDateTime("hh:nn:ss", t - std::floor(t)));
}

// The item of the table's current event row with that state and repair kind.
TEventItem ReadEventItem(TDataTable& table, const TEventRowFields& f, int32_t code, double repairKind) {
    TEventItem item;
    item.Init(table.RowID(), Value(f.date), EventTimeOf(f.time), 0, 0, code, repairKind, Value(f.stopCause),
              std::make_unique<TFieldsData>(), Value(f.event), Value(f.duration));
    return item;
}

double MomentOf(const TEventItem& item) { return item.Date + item.Time; }

// The selection sort's rule: the later item is chosen over the candidate.
bool ChosenOver(const TEventItem& later, const TEventItem& candidate) {
    // On one date an item with state 0 goes first whatever its time, and otherwise the earlier
    // time does. For equal dates and times the answer is no, so the candidate stays.
    return later.Date < candidate.Date ||
           (later.Date == candidate.Date && (later.Event == 0 || later.Time < candidate.Time));
}

}  // namespace

TEventItem StartEventItem(double moment, int32_t state, double repairKind, double stopCause, double eventRowId) {
    return MadeItem(moment, 0, state, repairKind, stopCause, eventRowId);
}

TEventItem DemountingEventItem(double moment) { return MadeItem(moment, 0, wsDemounting, 0, 0, 0); }

TEventItem RepairMovementEventItem(double moment, double repairKind, double eventRowId) {
    TEventItem item = MadeItem(moment, 0, wsRepair, repairKind, 0, eventRowId);
    // Makes the walk count the repair without charging repair time; the demounting item added
    // beside it sets the actual state.
    item.nonInterrupted = true;
    return item;
}

TEventItem DateEventItem(double date, int32_t state, double repairKind, double eventRowId) {
    return MadeItem(date, 0, state, repairKind, 0, eventRowId);
}

void StartItemTimes(double& startTime, double& endTime) {
    startTime = TextToTimeOfDay("0:0");
    endTime = 1.0;
}

// Orders the events as a plain selection sort would, including its habit of changing the order of
// equal items. With dates 2, 2 and 1 the third item swaps with the first, so the two equal ones
// end up in reverse order. A stable sort would give other rows in such cases.
void SortEvents(std::vector<TEventItem>& events) {
    const size_t n = events.size();
    if (n < 2) return;
    const bool finite =
        std::all_of(events.begin(), events.end(), [](const TEventItem& e) { return std::isfinite(e.Date); });
    // at[p]: the item at position p. The selection sort is followed step by step, but each step
    // looks only at the positions of the earliest date left (kept per date in order), so the work
    // is n log n plus, within one date, the square of its items.
    std::vector<size_t> at(n);
    for (size_t p = 0; p < n; ++p) at[p] = p;
    if (finite) {
        std::map<double, std::set<size_t>> byDate;
        for (size_t p = 0; p < n; ++p) byDate[events[p].Date].insert(p);
        for (size_t i = 0; i + 1 < n; ++i) {
            auto first = byDate.begin();
            std::set<size_t>& earliest = first->second;
            size_t chosen = *earliest.begin();
            for (auto it = std::next(earliest.begin()); it != earliest.end(); ++it)
                if (ChosenOver(events[at[*it]], events[at[chosen]])) chosen = *it;
            // The chosen item's place is final; the item it swaps with takes its old place.
            earliest.erase(chosen);
            if (chosen != i) {
                std::set<size_t>& moved = byDate[events[at[i]].Date];
                moved.erase(i);
                // The item that stood at i now stands where the chosen one was, and its date's set
                // must know the new position.
                moved.insert(chosen);
                std::swap(at[i], at[chosen]);
            }
            if (earliest.empty()) byDate.erase(first);
        }
    } else {
        // A date that is no number compares with nothing: only the plain selection sort says
        // where it goes.
        for (size_t i = 0; i + 1 < n; ++i) {
            size_t chosen = i;
            for (size_t j = i + 1; j < n; ++j)
                if (ChosenOver(events[at[j]], events[at[chosen]])) chosen = j;
            std::swap(at[i], at[chosen]);
        }
    }
    // The items are moved into their final order in one go; until here only positions were
    // exchanged.
    std::vector<TEventItem> sorted;
    sorted.reserve(n);
    for (size_t p = 0; p < n; ++p) sorted.push_back(std::move(events[at[p]]));
    events = std::move(sorted);
}

void TBpCalc::SortEvents() { buildup::SortEvents(lEvents); }

// State that lasts to the end of the run, given to the closing item. Non-interrupting events are
// passed over because they leave the state as it was; with no event at all it is work.
void TBpCalc::LastStateEvent(int32_t& code, double& eventRowId) const {
    for (auto it = lEvents.rbegin(); it != lEvents.rend(); ++it) {
        if (it->Event == wsNotInterrupted) continue;
        code = it->Event;
        eventRowId = it->EventRowID;
        return;
    }
    code = wsWork;
    eventRowId = 0;
}

// Reads the repair movements of the calculated item once and keeps them until another item is set.
void TBpCalc::LoadRepairMovements() {
    const TRepairMovement* repair = Settings().movement->Repair();
    if (repairMovementsId == FInitRecID || !repair || repair->IsEmpty()) return;
    repairMovementsId = FInitRecID;
    repairMovements.clear();
    KIV_ASSERT_MSG(Session, "the calculator reads repair movements through its kernel's session");
    const kiv::ComPtr<kiv::ISearchConditions> search =
        FieldEqualsSearch(Kernel.Get(), repair->mTable, repair->mItem, QVariant(FInitRecID), "the repair movements");
    kiv::ComPtr<kiv::IError> error;
    kiv::ComPtr<kiv::IDbTableReader> reader;
    Session->CreateTableReader(reader.Put(), 0);
    if (!reader) throw kiv::Exception("the session made no table reader for the repair movements");
    reader->SetOwner(datamodelOwnerId);
    // Sorted by date, because AddRepairMovementEvents stops at the first one past its upper bound.
    reader->AddSortField(repair->mEndDate, true);
    reader->OpenSearch(search.Get(), nullptr);
    while (reader->Next(error.Put())) {
        double date = 0, kind = 0;
        bool dateNull = true, kindNull = true;
        reader->GetDouble(reader->IndexOfField(repair->mEndDate), date, dateNull);
        if (dateNull) continue;
        reader->GetDouble(reader->IndexOfField(repair->mRepair), kind, kindNull);
        repairMovements.push_back({kindNull ? 0 : kind, date});
    }
    kiv::CheckError(error);
}

// Adds the repairs that fall into a time of being demounted, bounds included. Each gives two items
// at one moment: one that is counted as a repair and one that keeps the state demounted.
void TBpCalc::AddRepairMovementEvents(double upper, double lower) {
    const double repairRow = Settings().event_map->GetEventRowID(wsRepair);
    for (const TRepairMovementData& m : repairMovements) {
        if (m.startDate < lower) continue;
        if (m.startDate > upper) break;
        AddRepairDetail(m.repairKind);
        lEvents.push_back(RepairMovementEventItem(m.startDate, m.repairKind, repairRow));
        lEvents.push_back(DemountingEventItem(m.startDate));
    }
}

// Like RepairKindOfEvent, but it also reports when the repair of this item began and ended. A
// start before the event is moved up to the event: a start of 100.2 for an event at 100.5 gives
// 100.5. An end of 0 means not known.
double TBpCalc::RepairSpanOfEvent(double& repairStart, double& repairEnd, double moment, double repairKind,
                                  double eventRowId, double ownerRow) {
    repairStart = moment;
    repairEnd = 0;
    TBpParameters& s = Settings();
    const kiv::TTableFieldPath& beginPath = s.RepairSetupBeginRepairField.path;
    const kiv::TTableFieldPath& endPath = s.RepairSetupEndRepairField.path;
    if (beginPath.empty() || endPath.empty()) return RepairKindOfEvent(repairKind, eventRowId);
    if (ownerRow == FInitRecID || !HasRepairSetup()) return repairKind;
    const int32_t found = FindItemRepairSetup(eventRowId, ownerRow);
    if (found != 1) return found == 0 ? repairKind : 0;
    TDataTable& setups = *tRepairLink;
    TDataField* begin = nullptr;
    TDataField* end = nullptr;
    try {
        begin = setups.FieldByID(beginPath.front().field_id);
        end = setups.FieldByID(endPath.front().field_id);
    } catch (const EDatabaseError&) {
        return RepairKindOfEvent(repairKind, eventRowId);
    }
    if (!begin->IsNull()) repairStart = std::max(begin->AsDateTime(), moment);
    if (!end->IsNull()) repairEnd = std::max(end->AsDateTime(), repairStart);
    return setups.FieldByID(s.RepairSetupRepairKindField.path.front().field_id)->AsFloat();
}

// Notes the detail entries for the item at the end of lEvents, so it must be called right after
// the item is added. The last state and repair are kept in members, because events from several
// owners follow one another in one list.
void TBpCalc::NoteDetailsOfEvent(double eventRow) {
    const TEventItem& item = lEvents.back();
    const TBpParameters& s = Settings();
    switch (item.Event) {
        case wsRepair:
            AddRepairDetail(item.RepKind);
            lastRepairKind_ = item.RepKind;
            lastRepairName_ = RepairKindName(item.RepKind);
            break;
        case wsReserv: lReservDetals.Add(GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, eventRow), eventRow); break;
        case wsNotInterrupted: {
            const std::string name = GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, eventRow);
            lNIDetails.Add(name, eventRow);
            if (lastCode_ == wsRepair) lNIRepairDetails.Add(name, lastRepairName_, eventRow, lastRepairKind_);
            break;
        }
        default: break;
    }
    if (item.StopCause != 0) AddStopDetail(item.StopCause);
    // Updated last, as the pairing above needs the state before this event.
    if (item.Event != wsNotInterrupted) lastCode_ = item.Event;
}

// Keeps the latest state before a stay begins. Rows come in order, and of two at the same moment
// the later row wins. It is called before the test against the span, which drops exactly these
// early events.
void TBpCalc::NoteStateBefore(const TEventItem& item, double ownerRow, double spanStart, TStateBefore& before) {
    if (item.Event == wsNotInterrupted) return;
    const double moment = item.Date + (FParams.DayBeginning ? item.Time : 0);
    if (!(moment < spanStart) || (before.noted && moment < before.moment)) return;
    before.moment = moment;
    before.noted = true;
    before.state = item.Event;
    before.repairKind = 0;
    if (item.Event == wsRepair) {
        double repairStart = 0, repairEnd = 0;
        before.repairKind = RepairSpanOfEvent(repairStart, repairEnd, moment, item.RepKind, item.ID, ownerRow);
        // The repair reported before the span begins only inside it or later, so at the span's
        // start the item is not under repair yet.
        if (repairStart > spanStart && (repairEnd == 0 || repairEnd >= spanStart)) before.repairKind = 0;
        const TWorkState replacement = Settings().RepairReplacementWorkState;
        if (before.repairKind == 0 && replacement != wsUnknown && replacement != wsRepair) before.state = replacement;
    }
    before.eventRowId = item.EventRowID;
    before.stopCause = item.StopCause;
}

// Adds the events of one owner for one stay of the item, headed by a start item with the state in
// force at the stay's beginning. It opens a table of its own, as a run may collect from several
// owners.
void TBpCalc::CollectOwnerEvents(double row, double table, double spanEnd, double spanStart) {
    // The place where this owner's part begins; the start item is inserted there once the state
    // before is known.
    const size_t n = lEvents.size();
    TBpParameters& s = Settings();
    TDataTable events(s.BuildUpNodeID, auditEventId, Kernel.Get());
    events.ClearSort();
    for (const int32_t code : {0, 1}) {
        const int32_t i = s.FieldLinksList.GetIndex(code);
        if (i >= 0) events.AddSortField(s.FieldLinksList.GetItem(i).IDFieldTable);
    }
    events.OpenElements(FEventsBaseID, table, row, DataLinkOfTable(table));
    const TEventRowFields f = BindEventFields(events, s.FieldLinksList);

    const bool detailing = useDetailingEvents && s.eventDetailingTableID != 0 && FInitRecID != FRecID;
    std::unique_ptr<TDataTable> details;
    TDataField* detailItem = nullptr;
    TDataField* detailEvent = nullptr;
    const TWorkState replacement = s.RepairReplacementWorkState;
    // A repair that does not concern the item can be turned into another state only if the
    // settings name one that is neither unknown nor repair.
    const bool replaces = replacement != wsUnknown && replacement != wsRepair;

    TStateBefore before;
    std::optional<TEventItem> pending;
    double lastMoment = 0;
    for (events.First(); !events.Eof(); events.Next()) {
        // A replacement still pending at the end goes in up to the last row of the table, whether
        // or not that row is an event for the item.
        lastMoment = Value(f.date) + EventTimeOf(f.time);
        double eventRow = Value(f.event);
        if (detailing) {
            // The detail table is opened for the first event and then reopened for the others, so
            // its fields are bound once.
            if (!details) {
                details = std::make_unique<TDataTable>(s.BuildUpNodeID, auditEventId, Kernel.Get());
                details->OpenElements(s.eventDetailingTableID, FEventsBaseID, events.RowID(), s.eventDetailingLink);
                try {
                    detailItem = details->FieldByID(s.eventDetailingItemField);
                } catch (const EDatabaseError&) {
                    throw kiv::Exception("Не найдено поле элемента расчета таблицы событий связанного оборудования");
                }
                try {
                    detailEvent = details->FieldByID(s.eventDetailingEventField);
                } catch (const EDatabaseError&) {
                    throw kiv::Exception("Не найдено поле событие таблицы событий связанного оборудования");
                }
            } else {
                details->ReOpenElements(FEventsBaseID, events.RowID(), s.eventDetailingLink);
            }
            // Details restrict an event to the items they name. An event without details counts as
            // it stands; one with details counts only if the item is among them, and then with the
            // state given there.
            if (details->RecordCount() > 0) {
                bool named = false;
                for (details->First(); !details->Eof() && !named; details->Next())
                    if (detailItem->AsFloat() == FInitRecID) {
                        named = true;
                        eventRow = detailEvent->AsFloat();
                    }
                if (!named) continue;
            }
        }
        int32_t code = EventCodeOf(eventRow);
        if (code <= 0) continue;
        TEventItem item = ReadEventItem(events, f, code, Value(f.repair));
        item.EventRowID = eventRow;
        NoteStateBefore(item, row, spanStart, before);
        const double moment = MomentOf(item);
        if (moment < spanStart || moment > spanEnd) continue;
        // The waiting end of a repair takes its place before this event. If both fall on the same
        // moment, this event decides the state and the waiting one is dropped.
        if (pending && MomentOf(*pending) <= moment) {
            if (std::abs(MomentOf(*pending) - moment) >= kOneMillisecond) lEvents.push_back(std::move(*pending));
            pending.reset();
        }
        // A new state before the repair's planned end makes that end meaningless; a
        // non-interrupting event does not.
        if (code != wsNotInterrupted) pending.reset();
        double kind = item.RepKind;
        if (code == wsRepair) {
            double repairStart = 0, repairEnd = 0;
            kind = RepairSpanOfEvent(repairStart, repairEnd, moment, item.RepKind, events.RowID(), row);
            if (replaces && kind != 0) {
                bool handled = false;
                // An event on day 100 whose repair runs from 102.5 to 105 becomes three items: the
                // replacement state on 100, the repair on day 102 at 0.5, and the replacement
                // state again at 105, which waits in pending until a later event is reached.
                if (repairStart > spanStart && repairStart < spanEnd) {
                    if (std::abs(repairStart - moment) >= kOneMillisecond) {
                        lEvents.push_back(ReadEventItem(events, f, replacement, 0));
                        lEvents.back().EventRowID = eventRow;
                    }
                    TEventItem repair = ReadEventItem(events, f, wsRepair, kind);
                    repair.EventRowID = eventRow;
                    repair.Date = std::floor(repairStart);
                    repair.Time = repairStart - repair.Date;
                    lEvents.push_back(std::move(repair));
                    NoteDetailsOfEvent(eventRow);
                    handled = true;
                }
                if (repairEnd != 0 && repairEnd < spanEnd) {
                    pending = ReadEventItem(events, f, replacement, 0);
                    pending->EventRowID = eventRow;
                    pending->Date = std::floor(repairEnd);
                    pending->Time = repairEnd - pending->Date;
                    handled = true;
                }
                // The event has been split into the items above and must not be added a second
                // time as it stands.
                if (handled) continue;
            } else if (replaces && kind == 0) {
                code = replacement;
            }
        }
        item.Event = code;
        item.RepKind = kind;
        lEvents.push_back(std::move(item));
        NoteDetailsOfEvent(eventRow);
    }
    if (pending && MomentOf(*pending) <= lastMoment) lEvents.push_back(std::move(*pending));

    // The start item may name a repair or reserve that no event of the stay mentions; its time
    // needs an entry too.
    if (before.state == wsRepair && RepairDetailIndex(before.repairKind) < 0) AddRepairDetail(before.repairKind);
    if (before.state == wsReserv)
        lReservDetals.Add(GetRowTextByID(*tEventsDir, s.FFieldDirEventsID, before.eventRowId), before.eventRowId);
    lEvents.insert(lEvents.begin() + static_cast<std::ptrdiff_t>(n),
                   StartEventItem(spanStart, before.state, before.repairKind, before.stopCause, before.eventRowId));
}

// Collects the item's events across its movements. Each stay contributes the events of the place
// where the item was, and the time between stays becomes demounted. It calls itself for a place
// that is not an events owner or has movements of its own.
void TBpCalc::CollectItemEvents(double row, double table, double end, double start) {
    if (IsDemountingObject(row)) {
        lEvents.push_back(DemountingEventItem(start));
        AddRepairMovementEvents(end, start);
        return;
    }
    TMovementTable* moves = MovementTableOf(row);
    const bool owner = IsEventsOwner(row, table);
    if (owner && !moves) {
        CollectOwnerEvents(row, table, end, start);
        return;
    }
    if (!owner) {
        double ownerTable = 0, ownerRow = 0;
        std::vector<TInheritInfo> chain;
        const bool found = FindEventsOwnerForPeriod(ownerTable, ownerRow, chain, row, table, end, start);
        // Looks for movements from the item's end of the chain towards the owner, so the nearest
        // record that was moved decides.
        for (size_t k = chain.size(); k-- > 0 && !moves;) moves = MovementTableOf(chain[k].row_id);
        if (!moves) {
            if (found) CollectOwnerEvents(ownerRow, ownerTable, end, start);
            return;
        }
    }
    bool pendingRepairs = false;
    double demounted = 0;
    moves->First();
    for (;;) {
        double movedIn = 0, movedOut = 0, movedTo = 0;
        bool closed = false;
        const bool found = moves->NextData(start, end, movedIn, movedOut, closed, movedTo);
        if (found) {
            if (pendingRepairs) {
                // The demounted time has ended with this stay, so the repairs made during it are
                // added now that both bounds are known.
                if (movedIn != 0 && demounted != 0) AddRepairMovementEvents(movedIn, demounted);
                demounted = 0;
            }
            if (owner)
                CollectOwnerEvents(row, table, movedOut, movedIn);
            else
                CollectItemEvents(movedTo, OwnerTableOf(*moves, table), movedOut, movedIn);
            pendingRepairs = false;
        } else if (!owner) {
            if (closed || movedIn != 0 || !lEvents.empty()) {
                pendingRepairs = false;
            } else {
                // No stay was found and nothing has been collected: the item is demounted from the
                // start.
                lEvents.push_back(DemountingEventItem(start));
                pendingRepairs = FParams.bLastRepairs;
                demounted = movedOut;
            }
        } else {
            pendingRepairs = false;
        }
        // A stay that is still open reaches to the end, and nothing can follow it.
        if (!closed) break;
        lEvents.push_back(DemountingEventItem(movedOut));
        pendingRepairs = FParams.bLastRepairs;
        demounted = movedOut;
        if (!found) break;
    }
    // Still demounted when the period ends: the repairs up to that end are added.
    if (pendingRepairs && demounted != 0 && end != 0) AddRepairMovementEvents(end, demounted);
}

// Builds the event list and the detail lists of a full run in one pass. CalcStartDate must be set,
// as it bounds the first stay.
void TBpCalc::BuildEventList() {
    LoadDemountingObjects();
    LoadRepairMovements();
    lEvents.clear();
    lStopDetails.Clear();
    lRepDetails.Clear();
    lNIDetails.Clear();
    lReservDetals.Clear();
    lNIRepairDetails.Clear();
    lastCode_ = -1;
    lastRepairKind_ = 0;
    lastRepairName_.clear();
    // The whole end day belongs to the period, up to its last millisecond: an end of 200 gives one
    // millisecond before 201.
    const double end = FParams.IsTimeEndDate ? FParams.EndDate : FParams.EndDate + 1 - kOneMillisecond;
    CollectItemEvents(FInitRecID, FInitBaseID, end, CalcStartDate);
    // From here on the flag tells whether the item had events, not merely whether an owner was
    // found.
    events_exists = !lEvents.empty();

    EachDetailSourceRow([&](double sourceRow) {
        TDataTable& repairs = *tRepDetails;
        repairs.OpenElements(FRepairTableID, FSrcTableID, sourceRow, 1);
        for (repairs.First(); !repairs.Eof(); repairs.Next()) AddRepairDetail(repairs.FieldByName("Repair")->AsFloat());
        TDataTable& stops = *tStopDetails;
        stops.OpenElements(FStopCauseTableID, FSrcTableID, sourceRow, 1);
        for (stops.First(); !stops.Eof(); stops.Next()) {
            const double cause = stops.FieldByName("StopCause")->AsFloat();
            if (cause != 0) AddStopDetail(cause);
        }
    });
    // Without events the list is made from the settings: for the last-repair mode a repair and a
    // return to work on each known repair date, otherwise uninterrupted work from the date of
    // introduction or the start of the calculation.
    if (events_exists) return;
    TBpParameters& s = Settings();
    const double workRow = s.event_map->GetEventRowID(wsWork);
    if (FParams.bLastRepairs) {
        const double repairRow = s.event_map->GetEventRowID(wsRepair);
        for (const TLastRepair& r : s.LastRepairArray) {
            lEvents.push_back(DateEventItem(r.date, wsRepair, r.kind, repairRow));
            lEvents.push_back(DateEventItem(r.date, wsWork, r.kind, workRow));
            AddRepairDetail(r.kind);
        }
    } else if (FParams.bOperationStart) {
        if (s.InsertionDate == 0) throw BuildupError("Не задана дата ввода в эксплуатацию");
        lEvents.push_back(DateEventItem(s.InsertionDate, wsWork, 0, workRow));
    } else {
        lEvents.push_back(DateEventItem(CalcStartDate, wsWork, 0, workRow));
    }
}

// The single-figure counterpart of BuildEventList: reads the owner's table alone, without
// movements. The start item is added later by InsertStartItem.
void TBpCalc::LoadEvents() {
    lEvents.clear();
    TBpParameters& s = Settings();
    if (!events_exists) {
        if (s.InsertionDate != 0)
            lEvents.push_back(DateEventItem(s.InsertionDate, wsWork, 0, s.event_map->GetEventRowID(wsWork)));
        if (FParams.bLastRepairs) {
            for (const TLastRepair& r : s.LastRepairArray) {
                lEvents.push_back(DateEventItem(r.date, wsRepair, r.kind, s.event_map->GetEventRowID(wsRepair)));
                lEvents.push_back(DateEventItem(r.date, wsWork, r.kind, s.event_map->GetEventRowID(wsWork)));
                AddRepairDetail(r.kind);
            }
        }
        return;
    }
    // Uses the shared events table with the fields bound by TableEvents, which must have run
    // first; hence the order of these two lines.
    TDataTable& events = TableEvents();
    const TEventRowFields f{fEventDate, fEventTime, fEvent, fRepair, fStopCause, fEventDuration};
    for (events.First(); !events.Eof(); events.Next()) {
        if (!InPeriod()) continue;
        int32_t code = CurrentEventCode();
        if (code <= 0) continue;
        double kind = Value(fRepair);
        if (code == wsRepair) {
            kind = RepairKindOfEvent(kind, events.RowID());
            if (kind == 0 && s.RepairReplacementWorkState != wsUnknown) code = s.RepairReplacementWorkState;
        }
        lEvents.push_back(ReadEventItem(events, f, code, kind));
    }
}

}  // namespace buildup

// ---------------------------------------------------------------------------------------------
// The runs: ReCalc for all result rows, and the single figures of the factory

namespace buildup {

namespace {

constexpr int32_t kWorkTimeField = -12;  // the total time in work of a result row

const char* const kNoGroupText = "Не задана группа для расчета наработки";
const char* const kNoRecordText = "Не задана запись для расчета наработки";
const char* const kCalcErrorText = "Ошибка при вычислении наработки";

// Both ids are checked before work begins, so that the messages speak of the missing choice and
// not of a failed lookup.
void CheckItem(double ABaseID, double ARecID) {
    if (ABaseID < 1) throw BuildupError(kNoGroupText);
    if (ARecID == 0) throw BuildupError(kNoRecordText);
}

// The factory's slots answer errors as their result; the text goes to the log.
template <class F>
kiv::HRESULT Answered(F&& f) noexcept {
    // The callers expect a result code, and an exception leaving a noexcept function would end the
    // program, so whatever is thrown stops here.
    try {
        f();
        return kiv::S_OK;
    } catch (...) {
        kiv::PutException();
        return kiv::E_FAIL;
    }
}

}  // namespace

void TBpCalc::ReCalc(double ABaseID, double ARecID, const TBldupPropertyRec& AParams, bool /*bRefreshNeeded*/) {
    // A copy, because AdjustEndDate may shorten the period while the caller's parameters are
    // constant.
    TBldupPropertyRec p = AParams;
    AdjustEndDate(p, ARecID, ABaseID);
    // An empty period, as AdjustEndDate leaves for an item written off before it, ends here,
    // before the earlier result rows are cleared.
    if (!p.bLastRepairs && !p.bOperationStart && !(p.EndDate + 1 > p.StartDate)) return;
    // A named object, so that the seasonal setting lasts until the calculation below has finished.
    kiv::TSeasonStartGuard season(p.IsDaylightSavingTime ? kiv::startWinterSummerDate : kiv::kSeasonCorrectionOff);
    CheckItem(ABaseID, ARecID);
    TBpParameters& s = Settings();
    if (!Session && s.FKernel) Session = s.FKernel->GetKivoraSession();
    if (!Links && Session) Session->CreateLinksLookup(Links.Put());
    if (!movementCache) {
        movementCache = std::make_unique<TMovementTableCache>();
        movementCache->Init(Kernel.Get(), auditEventId, s.movement, s.BuildUpNodeID);
    }
    Calculate(p, ARecID, ABaseID);
}

void RunMoments(const TBldupPropertyRec& p, double dayBeginning, double& start, double& end) {
    const double shift = p.DayBeginning ? dayBeginning : 0;
    // The start is cut to a whole day before the shift is added: 100.7 with a shift of 0.25 gives
    // 100.25. An end with a time keeps it, so 200.6 gives 200.85; without one it gives 200.25.
    start = std::trunc(p.StartDate) + shift;
    end = (p.IsTimeEndDate ? p.EndDate : std::trunc(p.EndDate)) + shift;
}

void TBpCalc::StoreRunParameters(const TBldupPropertyRec& p) {
    FParams = p;
    RunMoments(p, Settings().day_beginning, FParams.StartDate, FParams.EndDate);
}

void TBpCalc::CheckOwnerAndIntroduction() {
    if (FBaseID < 1) throw BuildupError(kNoGroupText);
    if (FRecID == 0) throw BuildupError(kNoRecordText);
    // A link to the events table is not enough: with no rows in it the run goes on as one without
    // events.
    if (events_exists) events_exists = TableEvents().RecordCount() > 0;
    if (FIntrDateExists) {
        const bool operationStartWithoutRow = FParams.bOperationStart && LacksOperationStartRow(*tSrcData);
        const bool nothingElse =
            !FParams.bOperationStart && !FParams.bLastRepairs && !events_exists && LacksFromDateRow(*tSrcData);
        // The introduction date promises stored figures for the time before it. Where no such row
        // exists, the date of the settings is used instead.
        if (operationStartWithoutRow || nothingElse) FIntrDate = Settings().InsertionDate;
    }
}

// The full run, step by step. Each step reads members left by the one before, so the order must
// stay.
void TBpCalc::Calculate(TBldupPropertyRec& p, double ARecID, double ABaseID) {
    FChanged = true;
    StoreRunParameters(p);
    LoadDemountingObjects();
    TBpParameters& s = Settings();
    double ownerTable = 0, ownerRow = 0;
    events_exists = FindEventsOwnerForPeriod(ownerTable, ownerRow, inherit_info, ARecID, ABaseID, FParams.EndDate, 0);
    TakeOwner(ownerTable, ownerRow, ABaseID, ARecID);
    for (int32_t i = 0; i < s.TableInfoList().Count(); ++i) {
        const TBpTableInfo& entry = *s.TableInfoList().GetItem(i);
        // The first entry of the item's table with such a field decides whether linked equipment
        // details are used; without one the setting stays as it was.
        if (entry.FNodeID != ABaseID || entry.FDetailingEventField == 0) continue;
        useDetailingEvents = GetBoolField(entry.FDetailingEventField, ARecID, ABaseID);
        break;
    }
    BldupData.Clear();
    CheckOwnerAndIntroduction();
    // The rows were cleared above, so a run that stops here shows an empty result.
    if (!DetermineCalcStart(CalcStartDate)) return;
    // Before the source figures, which need the repair kinds and events_exists set here.
    BuildEventList();
    LoadSourceBuildup();
    int32_t code = 1;
    double eventRowId = 0;
    LastStateEvent(code, eventRowId);
    AppendEndItem(code, eventRowId);
    PrepareWalk();
    if (FParams.bLastRepairs)
        hasRepairPriority = s.repairSpan->FillDetails(Session.Get(), lRepDetails, FInitRecID, datamodelOwnerId);
    WalkSources();
    lEvents.clear();
}

// Stores the owner found. Without events the item stands in as its own owner, provided that the
// settings give a date to count from.
void TBpCalc::TakeOwner(double ownerTable, double ownerRow, double ABaseID, double ARecID) {
    if (!events_exists) {
        if (Settings().InsertionDate == 0) throw BuildupException("Нет данных о включениях/отключениях");
        ownerTable = ABaseID;
        ownerRow = ARecID;
    }
    SetInitBaseID(ABaseID);
    SetInitRecID(ARecID);
    SetBaseID(ownerTable);
    // Last, because it loads data by FBaseID and FInitRecID and looks at the FChanged flag that
    // the setters before it may have raised.
    SetRecID(ownerRow);
    bHasBldupParent = ownerTable != ABaseID || ownerRow != ARecID;
}

// Adds the closing item, which carries the last state so that the walk charges it up to the end
// and counts nothing new.
void TBpCalc::AppendEndItem(int32_t code, double eventRowId) {
    TEventItem& end = lEvents.emplace_back();
    const double shift = FParams.DayBeginning ? DayBeginningShift : 0;
    if (FParams.IsTimeEndDate) {
        // The walk works in days that begin at the set hour, so the shift is taken off again:
        // 200.85 with a shift of 0.25 gives day 200 at 0.6.
        const double moment = FParams.EndDate - shift;
        const double date = std::floor(moment);
        end.Init(-1, date, moment - date, 0, 1.0, code, -1, -1, nullptr, eventRowId, 0);
    } else {
        // Time 1.0 is the end of the day, so the closing item covers the whole last day.
        end.Init(-1, std::trunc(FParams.EndDate), 1.0, 0, 1.0, code, -1, -1, nullptr, eventRowId, 0);
    }
}

void TBpCalc::PrepareWalk() {
    // The coefficient applies to work assumed without events; real events are counted at their
    // true length. The settings are changed, not just the copy used here.
    if (events_exists) Settings().CalcCoeff = 1;
    CalcCoeff = Settings().CalcCoeff;
    if (FParams.DayBeginning)
        for (size_t i = 1; i + 1 < lEvents.size(); ++i) lEvents[i].ShiftTime(DayBeginningShift);
}

void TBpCalc::WalkSources() {
    if (!FParams.bLastRepairs) {
        WalkTimeline(0);
        return;
    }
    // One walk per repair kind over the same events; each clears the totals before it starts.
    // Items without a name have no kind to count from.
    for (size_t i = 0; i < slSrcBldup.size(); ++i)
        if (!slSrcBldup[i].Key.empty()) WalkTimeline(static_cast<int32_t>(i));
}

// Puts the state before the start at the head of the list, for the runs that read the owner's
// table directly. It has to come after sorting, since its place is the first whatever its date.
void TBpCalc::InsertStartItem() {
    int32_t state = 0;
    double repairKind = 0, eventRowId = 0, stopCause = 0;
    StateBeforeStart(state, repairKind, eventRowId, stopCause);
    // An item without earlier events is taken to be in state 1 from the start.
    if (state == 0) state = 1;
    if (state == 2 && repairKind > 0 && !lRepDetails.FindByID(repairKind))
        lRepDetails.Add().Init(repairKind, RepairKindName(repairKind));
    double startTime = 0, endTime = 1.0;
    StartItemTimes(startTime, endTime);
    TEventItem start;
    start.Init(-1, CalcStartDate, 0, startTime, endTime, state, repairKind, stopCause, nullptr, eventRowId, 0);
    lEvents.insert(lEvents.begin(), std::move(start));
    if (state == 3) lReservDetals.Add(std::string(), eventRowId);
}

// A run by calendar period for a single figure. The lists are built again only when something
// changed; otherwise those of the run before serve once more.
void TBpCalc::CalculatePeriod() {
    BldupData.Clear();
    CheckOwnerAndIntroduction();
    if (!DetermineCalcStart(CalcStartDate)) return;
    if (FChanged) {
        CollectDetails();
        CollectStopCauses();
        LoadEvents();
        LoadSourceBuildup();
        SortEvents();
        InsertStartItem();
        const TEventItem& last = lEvents.back();
        // Both arguments are passed by value, so it does not matter that adding an item may move
        // the vector and leave last dangling.
        AppendEndItem(last.Event, last.EventRowID);
    }
    PrepareWalk();
    WalkSources();
}

// Takes the figure from the text of the row, in whole minutes as shown to a user. No row or no
// texts give 0.
double TBpCalc::FirstRowWorkTime() {
    if (BldupData.Count() == 0) return 0;
    TBpRow& row = BldupData.Get(0);
    return row.VarData ? TextToDuration(row.VarData->FieldByID(kWorkTimeField), false) : 0;
}

void TBpCalc::LoadBuildUpNode(double ABuildUpNodeID) {
    if (!BpParams) BpParams = new TBpParameters(this);
    BpParams->BuildUpNodeID = ABuildUpNodeID;
    BpParams->FKernel = Kernel;
    BpParams->LoadParameters();
}

// Reads the date from the item's own date row, without inheriting. False means that there is no
// row, and IntrDate is then left alone.
bool TBpCalc::IntrDateOf(double ABaseID, double ARecID, double& IntrDate) {
    if (ABaseID < 1 || ARecID == 0) return false;
    TBpParameters& s = Settings();
    if (!Session && Kernel) Session = Kernel->GetKivoraSession();
    TDataTable dates(s.BuildUpNodeID, auditEventId, Kernel.Get());
    dates.OpenElements(s.FDateTableID, ABaseID, ARecID, 1);
    if (dates.RecordCount() == 0) return false;
    dates.First();
    IntrDate = dates.FieldByName("IntrDate")->AsDateTime();
    return true;
}

// Working time between two dates as one number. No breakdown is asked for, so the walk writes the
// whole-period row, which also includes stored figures from before the registration.
double TBpCalc::PeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID) {
    CheckItem(ABaseID, ARecID);
    TBldupPropertyRec p;
    p.StartDate = AStartDate;
    p.EndDate = AEndDate;
    p.IsDaylightSavingTime = true;
    PrepareRun(p, false, ABaseID, ARecID);
    CalculatePeriod();
    // More rows than expected would mean that the first one is not the total, so the run is
    // refused.
    if (BldupData.Count() > 2) throw BuildupError(kCalcErrorText);
    return FirstRowWorkTime();
}

// Working time since the last repair of one kind. It follows the steps of a full run but with a
// single source item and a single walk.
double TBpCalc::LastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID) {
    CheckItem(ABaseID, ARecID);
    TBldupPropertyRec p;
    p.EndDate = AEndDate;
    p.bLastRepairs = true;
    p.IsDaylightSavingTime = true;
    PrepareRun(p, false, ABaseID, ARecID);
    BldupData.Clear();
    if (!DetermineCalcStart(CalcStartDate)) return 0;
    // Before the source item, whose name is taken from the first repair kind collected here.
    CollectPeriodDetails();
    LoadLastRepairSource(ARepKind);
    if (slSrcBldup.empty())
        throw BuildupError("Нет исходных данных для расчета наработки от ремонта : " + RepairKindName(ARepKind));
    LoadEvents();
    SortEvents();
    InsertStartItem();
    // Searches from the back for the last item with a state; if there is none, the code of the
    // first item is used.
    const auto stated =
        std::find_if(lEvents.rbegin(), lEvents.rend(), [](const TEventItem& e) { return e.Event != 0; });
    const int32_t code = stated == lEvents.rend() ? lEvents.front().Event : stated->Event;
    AppendEndItem(code, Settings().event_map->GetEventRowID(static_cast<TWorkState>(code)));
    WalkTimeline(0);
    if (BldupData.Count() == 0) throw BuildupError(kCalcErrorText);
    return FirstRowWorkTime();
}

kiv::HRESULT TBpCalc::SetBuildUpID(kiv::IKivoraKernel* /*AKernel*/, double ABuildUpNodeID) noexcept {
    return Answered([&] { LoadBuildUpNode(ABuildUpNodeID); });
}

kiv::HRESULT TBpCalc::GetIntrDate(double ABaseID, double ARecID, double& IntrDate, bool& BoolResult) noexcept {
    // Set first, so that an error inside leaves the answer at false.
    BoolResult = false;
    return Answered([&] { BoolResult = IntrDateOf(ABaseID, ARecID, IntrDate); });
}

kiv::HRESULT TBpCalc::CalcPeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID,
                                      double& PeriodBuildUp) noexcept {
    // The result is assigned after the calculation has succeeded; on an error the caller's
    // variable keeps its value.
    return Answered([&] { PeriodBuildUp = PeriodBldup(AStartDate, AEndDate, ABaseID, ARecID); });
}

kiv::HRESULT TBpCalc::CalcLastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID,
                                          double& LastRepairBuildUp) noexcept {
    return Answered([&] { LastRepairBuildUp = LastRepairBldup(ARepKind, AEndDate, ABaseID, ARecID); });
}

kiv::HRESULT TBpCalc::SetDatePostRepair(double ADate) noexcept {
    // The walk writes the same member, so a later calculation may replace the value set here.
    DatePostRepair = ADate;
    return kiv::S_OK;
}

kiv::HRESULT TBpCalc::GetDatePostRepair(double& ADate) noexcept {
    ADate = DatePostRepair;
    return kiv::S_OK;
}

}  // namespace buildup
