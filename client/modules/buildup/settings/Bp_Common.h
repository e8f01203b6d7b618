// The vocabulary of one build-up calculation: the parameters of a run, the result record and row
// with their detail lists, the timeline event, the source build-up item, the accumulators per
// repair kind, stop cause and non-interrupting event, the errors, and the time helpers that turn
// durations into texts and back. Plain data; nothing here talks to the server.
//
// Moments and durations are days since 30.12.1899 (1.0 is 24 hours); row ids are 8-byte floats,
// 0 meaning none.
#pragma once

#include <QObject>
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

class QIcon;

namespace buildup {
// The module's enumerations that the object inspector lists by name.
Q_NAMESPACE

enum TDataKind : uint8_t {
    dkAll,
    dkDays,
    dkDecades,
    dkMonths,
    dkQuarters,
    dkYears,
    dkWhole,
    dkOperationStart,
    dkLastRepairs
};
inline constexpr size_t kDataKindCount = 9;

// The state an event puts the equipment in; held as its ordinal, the event code.
enum TWorkState : uint8_t {
    wsUnknown,
    wsWork,
    wsRepair,
    wsReserv,
    wsOutOfReserv,
    wsFault,
    wsNotInterrupted,
    wsDemounting,
    wsOutOfRepair
};
Q_ENUM_NS(TWorkState)
using TWorkStates = std::bitset<9>;  // indexed by TWorkState

enum TBpViewMode : uint8_t { bvmSimple, bvmMasterDetail };

// One accumulator per result period kind, indexed by TDataKind.
using TStopTimeArray = std::array<double, kDataKindCount>;
using TStopCountArray = std::array<int32_t, kDataKindCount>;

// The parameters of one calculation run.
struct TBldupPropertyRec {
    double StartDate = 0;
    double EndDate = 0;
    bool bYears = false;
    bool bQuarters = false;
    bool bMonths = false;
    bool bDecades = false;
    bool bDays = false;
    bool bLastRepairs = false;
    bool bOperationStart = false;
    bool DayBeginning = false;
    bool IsTimeEndDate = false;
    bool IsIncludeTimeEndDate = false;
    bool IsDaylightSavingTime = false;
    bool DontShowWhole = false;
};

// The name of a result period: up to 101 Windows-1251 bytes. A character that code page lacks
// becomes '?', a longer name is cut.
class TNamePeriod {
public:
    static constexpr size_t kCapacity = 101;
    void Assign(std::string_view text);
    std::string Text() const;
    std::string_view Bytes() const { return {bytes_.data(), size_}; }
    friend bool operator==(const TNamePeriod&, const TNamePeriod&) = default;

private:
    std::array<char, kCapacity> bytes_{};
    uint8_t size_ = 0;
};

// The figures of one result period.
struct TBpDataRec {
    double Period = 0;
    double BldupTime = 0;
    double StopTime = 0;
    double RepairTime = 0;
    double ReservTime = 0;
    double OutOfResTime = 0;
    double NotInterruptedTime = 0;
    double FaultTime = 0;
    int32_t StartCount = 0;
    int32_t StopCount = 0;
    int32_t RepStopCount = 0;
    int32_t RepairQuantity = 0;
    int32_t StartRepairCounts = 0;
    int32_t StartReservCounts = 0;
    int32_t ResStopCount = 0;
    int32_t OutOfResStopCount = 0;
    int32_t NotInterruptedCount = 0;
    int32_t FaultCount = 0;
    TNamePeriod NamePeriod;
    double RepairKind = 0;
    double DatePostRepair = 0;
    double CalcInterval = 0;
    double DemountingTime = 0;
    double OutOfRepairTime = 0;
    int32_t OutOfRepairCount = 0;
};

// A growable list of plain records; references stay valid while the list keeps the record.
template <class T>
class TRecordList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    T& Get(int32_t index) {
        KIV_ASSERT(index >= 0 && index < Count());
        return items_[static_cast<size_t>(index)];
    }
    // Appends a zero-filled row and returns it for filling.
    T& Add() { return items_.emplace_back(); }
    void Clear() { items_.clear(); }

private:
    std::deque<T> items_;
};

// A list of owned objects; they stay where they are while the list keeps them.
template <class T>
class TOwnedList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    T& Get(int32_t index) const {
        KIV_ASSERT(index >= 0 && index < Count());
        return *items_[static_cast<size_t>(index)];
    }
    void Clear() { items_.clear(); }

protected:
    T& Append(std::unique_ptr<T> item) { return *items_.emplace_back(std::move(item)); }
    // The index of the first item that pred accepts, -1 when none.
    template <class Pred>
    int32_t IndexIf(Pred pred) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (pred(*items_[i])) return static_cast<int32_t>(i);
        return -1;
    }
    template <class Pred>
    T* FindIf(Pred pred) const {
        const int32_t i = IndexIf(pred);
        return i < 0 ? nullptr : &Get(i);
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// A result value of a row as text, keyed by a negative result field id.
struct TBpVarField {
    std::string Value;
    int32_t ID = 0;
};

class TFieldsData : public TRecordList<TBpVarField> {
public:
    using TRecordList::Add;
    void Add(std::string value, int32_t id) { TRecordList::Add() = {std::move(value), id}; }
    // The value of the first entry with the id; empty when none.
    std::string FieldByID(int32_t id);
};

struct TDetailsRow {
    double IDDirRow = 0;  // the stop cause
    double Time = 0;
    int32_t StopCount = 0;
};
class TDetailsData : public TRecordList<TDetailsRow> {
public:
    // The name is not kept.
    void Add(std::string_view name, double time, int32_t stopCount, double dirRowId);
};

struct TRepairDetailsRow {
    double IDDirRow = 0;  // the repair kind
    double Time = 0;
    int32_t StopCount = 0;
    int32_t Quantity = 0;
    int32_t StartCount = 0;
};
using TReapirDetailsData = TRecordList<TRepairDetailsRow>;

struct TNIDetailsRow {
    double EventDirRow = 0;
    double Time = 0;
    double RepairTime = 0;
    double ReservTime = 0;
    double OutOfRepairTime = 0;
    int32_t Count = 0;
    int32_t RepairCount = 0;
    int32_t ReservCount = 0;
    int32_t OutOfRepairCount = 0;
};
using TNIDetailsData = TRecordList<TNIDetailsRow>;

struct TNIRepairDetailsRow {
    double EventDirRow = 0;
    double RepairDirRow = 0;
    double Times = 0;
    int32_t Counts = 0;
};
using TNIRepairDetailData = TRecordList<TNIRepairDetailsRow>;

// One result row; it owns its six lists.
struct TBpRow {
    TBpDataRec DataRec;
    std::unique_ptr<TFieldsData> VarData;
    std::unique_ptr<TReapirDetailsData> RepDetails;
    std::unique_ptr<TDetailsData> StopDetails;
    std::unique_ptr<TNIDetailsData> NIDetails;
    std::unique_ptr<TNIRepairDetailData> NIRepairDetails;
    std::unique_ptr<TNIDetailsData> ReservDetails;
};

class TBldupData {
public:
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
    // Appends a copy of the record and takes the lists over.
    TBpRow& Add(std::unique_ptr<TFieldsData> varData, const TBpDataRec& dataRec,
                std::unique_ptr<TReapirDetailsData> repDetails, std::unique_ptr<TDetailsData> stopDetails,
                std::unique_ptr<TNIDetailsData> niDetails, std::unique_ptr<TNIRepairDetailData> niRepairDetails,
                std::unique_ptr<TNIDetailsData> reservDetails);
    TBpRow& Get(int32_t index);
    void Delete(int32_t index);
    void Clear() { rows_.clear(); }

private:
    std::deque<TBpRow> rows_;
};

// The source build-up of one start point.
struct TBldupItem {
    double ID = 0;
    double StartDate = 0;
    double Bldup = 0;
    double RepairTime = 0;
    double ReservTime = 0;
    double OutOfResTime = 0;
    double FaultTime = 0;
    double OutOfRepairTime = 0;
    int32_t StartCount = 0;
    int32_t RepairStopCount = 0;
    int32_t ReservStopCount = 0;
    int32_t OutOfResStopCount = 0;
    int32_t WholeStopCount = 0;
    int32_t FaultCount = 0;
    int32_t OutOfRepairCount = 0;
    double RepKindRecID = 0;

    // OutOfRepairTime and OutOfRepairCount stay as they are.
    void Init(double anId, double aStartDate, double aBldup, double aRepairTime, double aReservTime,
              double anOutOfResTime, double aFaultTime, int32_t aStartCount, int32_t aRepairStopCount,
              int32_t aReservStopCount, int32_t anOutOfResStopCount, int32_t aWholeStopCount, int32_t aFaultCount,
              double aRepKindRecID);
};

// A period start for which no source data exist: its item holds the start date alone.
class TBuildupStartItem : public QObject {
    Q_OBJECT
public:
    explicit TBuildupStartItem(double startDate, QObject* owner = nullptr);
    std::unique_ptr<TBldupItem> bi;
    std::string title;
};

// One point of the timeline.
struct TEventItem {
    double ID = 0;  // -1 for made-up points
    double Date = 0;
    double Time = 0;
    double StartTime = 0;  // the daily working window the item sets; 0 and 1.0 make the whole day
    double EndTime = 0;
    int32_t Event = 0;
    double RepKind = 0;
    double StopCause = 0;
    std::unique_ptr<TFieldsData> fdAddFields;  // may be absent
    double EventRowID = 0;
    double Duration = 0;
    bool nonInterrupted = false;

    void Init(double anId, double aDate, double aTime, double aStartTime, double anEndTime, int32_t anEvent,
              double aRepKind, double aStopCause, std::unique_ptr<TFieldsData> addFields, double anEventRowID,
              double aDuration);
    // Moves the moment back by shiftTime.
    void ShiftTime(double shiftTime);
};

struct TTimeNCountItem {
    int32_t FieldID = 0;
    TStopTimeArray StopTime{};
    TStopCountArray StopCount{};
};

// The repair priority of a kind that has none of its own.
inline constexpr double kNoPriority = -2147483648.0;

// The accumulator of one repair kind or one stop cause.
class TTimeNCountList : public TRecordList<TTimeNCountItem> {
public:
    std::string Identifier;  // the directory name: the key
    double DirRecID = 0;
    double SubDirRecID = 0;
    TStopTimeArray StopTime{};
    TStopCountArray StopCount{};
    TStopCountArray Quantity{};
    TStopCountArray StartCount{};
    double priority = kNoPriority;

    void Init(double dirRecId, std::string identifier);
    void AddDetails(const TTimeNCountItem& item) { Add() = item; }
};

class TDetailsItemList : public TOwnedList<TTimeNCountList> {
public:
    TTimeNCountList& Add() { return Append(std::make_unique<TTimeNCountList>()); }
    TTimeNCountList& GetDetailsItem(int32_t index) const { return Get(index); }
    // The first list of that directory row, nil when none.
    TTimeNCountList* FindByID(double rowId) const {
        return FindIf([rowId](const TTimeNCountList& l) { return l.DirRecID == rowId; });
    }
    // The first list whose identifier equals exactly (case counts), -1 when none.
    int32_t IndexOfIndentifier(std::string_view ident) const {
        return IndexIf([ident](const TTimeNCountList& l) { return l.Identifier == ident; });
    }
};

// The accumulator of one non-interrupting event.
struct TNotInterruptedDetail {
    TNotInterruptedDetail(std::string eventName, double event) : EventName(std::move(eventName)), EventDirRow(event) {}
    std::string EventName;
    double EventDirRow = 0;
    TStopTimeArray NITimes{};
    TStopTimeArray NIRepairTimes{};
    TStopTimeArray NIReservTimes{};
    TStopTimeArray NIOutOfRepairTimes{};
    TStopCountArray NICounts{};
    TStopCountArray NIRepairCounts{};
    TStopCountArray NIReservCounts{};
    TStopCountArray NIOutOfRepairCounts{};
};

// One non-interrupting event during one repair kind.
struct TNotInterruptedRepairDetail {
    TNotInterruptedRepairDetail(std::string eventName, std::string repairName, double event, double repair)
        : EventName(std::move(eventName)),
          RepairName(std::move(repairName)),
          EventDirRow(event),
          RepairDirRow(repair) {}
    std::string EventName;
    std::string RepairName;
    double EventDirRow = 0;
    double RepairDirRow = 0;
    TStopTimeArray NITimes{};
    TStopCountArray NICounts{};
};

class TNotInterruptedDetailList : public TOwnedList<TNotInterruptedDetail> {
public:
    // Appends unless the event has a detail; the first name stays.
    void Add(std::string eventName, double event) {
        if (!Exists(event)) Append(std::make_unique<TNotInterruptedDetail>(std::move(eventName), event));
    }
    bool Exists(double event) const { return Find(event) != nullptr; }
    TNotInterruptedDetail* Find(double event) const {
        return FindIf([event](const TNotInterruptedDetail& d) { return d.EventDirRow == event; });
    }
    TNotInterruptedDetail& GetDetail(int32_t index) const { return Get(index); }
};

class TNotInterruptedRepairDetailList : public TOwnedList<TNotInterruptedRepairDetail> {
public:
    // Appends unless the pair of event and repair has a detail.
    void Add(std::string eventName, std::string repairName, double event, double repair) {
        if (!Exists(event, repair))
            Append(std::make_unique<TNotInterruptedRepairDetail>(std::move(eventName), std::move(repairName), event,
                                                                 repair));
    }
    bool Exists(double event, double repair) const { return Find(event, repair) != nullptr; }
    TNotInterruptedRepairDetail* Find(double event, double repair) const {
        return FindIf(
            [=](const TNotInterruptedRepairDetail& d) { return d.EventDirRow == event && d.RepairDirRow == repair; });
    }
    TNotInterruptedRepairDetail& GetDetail(int32_t index) const { return Get(index); }
};

// A configuration or an input that makes the calculation impossible.
class BuildupError : public kiv::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "BuildupError"; }
};
// The data of the requested period are missing.
class BuildupException : public BuildupError {
public:
    using BuildupError::BuildupError;
    const char* ClassName() const noexcept override { return "BuildupException"; }
};
// A duration text that does not read.
class EBpTimeConvertError : public kiv::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EBpTimeConvertError"; }
};

// 1 January of the current year.
double FirstDayOfYear();
// The separators of the runtime's format settings.
char DateSeparatorChar();
char TimeSeparatorChar();
// The name of a result period of that kind starting at date.
std::string PeriodName(TDataKind kind, double date);
// To the nearest whole minute (30 seconds round up).
double RoundToMinute(double x);
// Whole hours, ':' and two-digit minutes, rounded as RoundToMinute; hours are not limited.
std::string DurationToText(double x);
// "h:mm", ":mm", "h:" or decimal hours ("1.5" and "1,5" alike); empty is 0. Raises
// EBpTimeConvertError, with the hint on Esc when withHint is set.
double TextToDuration(std::string_view text, bool withHint);
// Days of that many hours (fractions allowed), minutes, seconds and milliseconds.
double EncodeDuration(double hours, double minutes, double seconds, double milliseconds);
// A time of day; "24:00" is a whole day and the empty text 0. Raises EConvertError otherwise.
double TextToTimeOfDay(std::string_view text);
// The runtime's message box with the flags (64 a notice, 16 an error); the answer.
int BpMessageBox(std::string_view text, unsigned flags);
int BpMessageBox(std::string_view caption, std::string_view text, unsigned flags);
// The input parameters a build-up node asks its user for, in their stored order: the id, the
// platform's parameter type (4 date, 7 flag), the name and the caption.
struct TBpInputParameterHead {
    int32_t id;
    int32_t type;
    const char* name;
    const char* caption;
};
extern const std::array<TBpInputParameterHead, 15> kBpInputParameterHeads;
// The tagged description of the eleven input parameters of a calculation with these values (the
// first eleven heads).
std::vector<uint8_t> BuildupInputParameters(const TBldupPropertyRec& params);
// The tagged description of the node's input parameters as the node's content keeps them: the first
// count of the fifteen (all by default).
std::vector<uint8_t> BuildupNodeInputParameters(size_t count = kBpInputParameterHeads.size());

// The shared node type of build-up settings nodes and its two commands.
inline constexpr int32_t kBuildUpNodeType = 17;
inline constexpr int32_t kDesignCommand = 2051;
inline constexpr int32_t kViewCommand = 2052;

// The module's icon "BUILDUP" in its 16 and 32 pixel forms, read from the module's resources once.
const QIcon& BuildUpIcon();

// The program's text for a kernel component this build lacks.
std::string ComponentUnavailableText(const std::string& name);
// What an editor's button does without its component: raises that text the first time (told is
// the editor's own flag) and does nothing on later presses.
void TellUnavailableOnce(bool& told, const std::string& name);
// The text for a table whose metadata the "table_metadata" component does not have.
std::string NoTableMetadataText(double tableId);

}  // namespace buildup
