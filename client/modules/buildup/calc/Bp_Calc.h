// The calculator of a build-up node: its set-up (the events owner, the introduction date, the
// source, event and directory tables, the period's start and the write-off), the source build-up
// and the detail lists it prepares, and the walk over the timeline of one equipment item, which
// turns the sequence of states into time totals and counts per result period and appends one
// result row per closed period. The walk reads the detail tables under a source row through a
// small interface, so that its tests can hand it their rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/modules/Bp_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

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

// The calculator's own readers of the two detail tables under a source row: the repair and the
// stop-cause detail tables it keeps open (tRepDetails, tStopDetails).
class TBpCalc;
class TBpDetailTables : public IBpSourceTables {
public:
    explicit TBpDetailTables(TBpCalc& calc) : calc_(calc) {}
    std::unique_ptr<IBpDetailTable> OpenElements(int32_t dataLink, double tableId, double parentTableId,
                                                 double parentRowId) override;

private:
    TBpCalc& calc_;
};

// One record of the chain from the item to its events owner.
struct TInheritInfo {
    double table_id = 0;
    double row_id = 0;
};

// A movement of the item to a repair of that kind.
struct TRepairMovementData {
    double repairKind = 0;
    double startDate = 0;
};

// The items the event list is made of besides those read from event rows. The start item holds
// the state before a span from its first moment; the demounting item marks a span the item spent
// outside any owner; a repair movement is a non-interrupting repair item directly followed by a
// demounting item at the same moment. Each has the row id -1 and the whole day (0 to 1.0) as its
// working window.
TEventItem StartEventItem(double moment, int32_t state, double repairKind, double stopCause, double eventRowId);
TEventItem DemountingEventItem(double moment);
TEventItem RepairMovementEventItem(double moment, double repairKind, double eventRowId);
// A made-up item with that state at midnight of date, with no stop cause: the switch-ons and
// repairs the settings' dates stand for.
TEventItem DateEventItem(double date, int32_t state, double repairKind, double eventRowId);
// The working window of the start item: midnight ("0:0") to the end of the day.
void StartItemTimes(double& startTime, double& endTime);

// The order of the event list: by date, and within one date an item is moved before the chosen one
// when its code is 0 or its time is earlier. The result is the order the selection sort with that
// rule leaves, reached in n log n for any list.
void SortEvents(std::vector<TEventItem>& events);

// The first and last moments of a run: the start's date and the end (its date, or the moment
// itself when the end's time counts), each moved on by dayBeginning when the day begins then. The
// end item of a run is placed at end - dayBeginning, so with the end's time it is that time.
void RunMoments(const TBldupPropertyRec& p, double dayBeginning, double& start, double& end);

// The record holds its events itself: links 0 and 1 ask for the record's first link to the
// events table, other links whether the record has that link. False without a table or a row.
bool HasEventsLink(kiv::ILinksLookup& links, int32_t link, double eventsTable, double row, double table);
// The events owner by links: the record itself when it links to the events table, else up its
// first links until one does. A record met twice (a cycle of first links) ends without an owner.
bool FindOwnerByLinks(kiv::ILinksLookup& links, double& ownerTable, double& ownerRow, double eventsTable, double row,
                      double table);
// The row's value of the field, read by its type code, equals one of values (in their order).
void RowValueInList(kiv::IDbRow* row, int32_t fieldId, const QVariantList& values, bool& found);

// The calculator of one build-up node: its settings, the item asked for, the record that holds the
// item's events and the tables it reads them from, the source build-up, the detail lists and the
// walk that turns them into result rows. Tables are made at first use and kept between runs; the
// directories are opened once. It answers the single figures other modules ask for through
// IBuildUpFactory; its reference count does not free it: its owner does. User-interface thread only.
class TBpCalc : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IBuildUpFactory> {
    Q_OBJECT
public:
    // The kernel's session is taken at once; without a kernel the calculator only walks.
    explicit TBpCalc(QObject* AOwner = nullptr, kiv::IKivoraKernel* AKernel = nullptr, double anAuditEventId = 0);
    ~TBpCalc() override;

    std::unique_ptr<TDataTable> tSrcData;
    std::unique_ptr<TDataTable> tEvents;
    std::unique_ptr<TDataTable> tRepDetails;
    std::unique_ptr<TDataTable> tStopDetails;
    std::unique_ptr<TDataTable> tEventsDir;
    std::unique_ptr<TDataTable> tRepKindDir;
    std::unique_ptr<TDataTable> tStopCauseDir;
    std::unique_ptr<TDataTable> tRepairLink;
    std::unique_ptr<TMovementTableCache> movementCache;
    std::vector<double> demountingObjects;
    bool demountingObjectsReader = false;
    bool events_exists = false;
    std::vector<TInheritInfo> inherit_info;  // the owner first, the item last
    bool bHasBldupParent = false;
    double FBaseID = 0;
    double FRecID = 0;
    double FEventsBaseID = 0;
    double FInitBaseID = 0;
    double FInitRecID = 0;
    double FStopCauseDirID = 0;
    double FRepKindDirID = 0;
    double FEventsDirID = 0;
    int32_t FRepKindDirFldID = 0;
    int32_t FStopCauseDirFldID = 0;
    TBldupPropertyRec FParams;
    bool FChanged = false;
    double FIntrDate = 0;
    bool FIntrDateExists = false;
    std::vector<TSourceEntry> slSrcBldup;
    std::unique_ptr<TBuildupStartItem> bi_start;  // the start item without data, if any
    std::vector<TRepairMovementData> repairMovements;
    double repairMovementsId = 0;
    bool useDetailingEvents = false;
    TDetailsItemList lRepDetails;
    TDetailsItemList lStopDetails;
    bool hasRepairPriority = false;
    TNotInterruptedDetailList lNIDetails;
    TNotInterruptedDetailList lReservDetals;
    TNotInterruptedRepairDetailList lNIRepairDetails;
    std::array<int32_t, 6> AEventFldsIDs{};
    std::array<std::string, 6> AEventFldsNames;
    std::vector<TEventItem> lEvents;
    double CalcStartDate = 0;
    bool PeriodSrcDataNeeded = false;
    bool FShowMes = false;
    bool FInheritance = false;
    TDataField* fEventDate = nullptr;
    TDataField* fEventTime = nullptr;
    TDataField* fEvent = nullptr;
    TDataField* fRepair = nullptr;
    TDataField* fStopCause = nullptr;
    TDataField* fEventDuration = nullptr;
    kiv::ComPtr<kiv::IKivoraSession> Session;
    kiv::ComPtr<kiv::ILinksLookup> Links;
    int32_t event_data_link = 1;
    double auditEventId = 0;
    kiv::ComPtr<kiv::IKivoraKernel> Kernel;
    bool DontShowWhole = false;
    TBldupData BldupData;
    double DatePostRepair = 0;
    TBpParameters* BpParams = nullptr;  // not owned
    double datamodelOwnerId = 0;

    // The walk's copies of the settings it reads: set from the settings when the events owner is
    // set, or by the walk's own tests.
    double DayBeginningShift = 0;  // the settings' day_beginning, used when FParams.DayBeginning is set
    double CalcCoeff = 1;
    double FSrcTableID = 0;
    double FRepairTableID = 0;
    double FStopCauseTableID = 0;
    // The detail tables under a source row: the calculator's own by default; not owned.
    IBpSourceTables* SourceTables = nullptr;

    // The message box of a run that cannot start (the object is not yet in operation); tests count
    // the messages through their own.
    std::function<int(std::string_view text, unsigned flags)> MessageBox;

    bool Changed() const { return FChanged; }
    bool ShowMes() const { return FShowMes; }
    void SetShowMes(bool value) { FShowMes = value; }

    // A change of the value marks the inputs changed.
    void SetBaseID(double id);
    void SetInitRecID(double id);
    void SetInitBaseID(double id);
    // Sets the events owner's row and opens the tables: the introduction date along inherit_info,
    // the source rows under the date row and the three directories. Runs only for another row or
    // changed inputs.
    void SetRecID(double id);
    // The six event fields of the settings, each required.
    void SetEventsTableID(double id);
    void SetRepKindDirID(double id);
    void SetStopCauseDirID(double id);
    // The event rows of the events owner in date and time order, opened at the first call.
    TDataTable& TableEvents();

    // The state an events-directory row means: by the event map, else by the row's name in the
    // event links; -1 when neither knows it.
    int32_t EventCodeOf(double eventRowId);
    // The current event row lies in the run's period.
    bool InPeriod();
    double FirstEventDate();
    double FirstSwitchOnDate();
    // Reads the rows of the movement's demounting search once per calculator; an error leaves the
    // list empty.
    void LoadDemountingObjects();
    bool IsDemountingObject(double rowId) const;
    // The first moment of the calculation into start; false when the object is not yet in
    // operation at the period's end (with a message when FShowMes).
    bool DetermineCalcStart(double& start);
    // Ends the period the day before the item's write-off.
    void AdjustEndDate(TBldupPropertyRec& params, double ARecID, double ABaseID);
    std::string RepairKindName(double id);
    // The date field of a row, read through a row lookup of a datamodel made for it and released
    // at once; 0 for a null value, a missing field or one that holds no date.
    double ReadDateField(int32_t fieldId, double row, double table);

    // The source build-up of the run into slSrcBldup and bi_start.
    void LoadSourceBuildup();
    // The source build-up since the last repair of that kind.
    void LoadLastRepairSource(double repairKind);
    bool LacksFromDateRow(TDataTable& table);
    bool LacksOperationStartRow(TDataTable& table);
    // The state the equipment is in at CalcStartDate, from the latest events before it.
    void StateBeforeStart(int32_t& state, double& repairKind, double& eventRowId, double& stopCause);
    void CollectPeriodDetails();
    void CollectDetails();
    void CollectStopCauses();
    int32_t RepairDetailIndex(double rowId) const;
    int32_t StopDetailIndex(double rowId) const;
    // The repair kind an event row stands for: the row's own unless a repair set-up row under it
    // names another item's repair.
    double RepairKindOfEvent(double repairKind, double eventRowId);

    // ---- The events owner
    // The common preparation of the factory operations: the session and its links lookup, the
    // events owner (by the settings' table entries, else by links from the item and then from each
    // step of the data-source path), the owner set up as the calculator's record, the inputs'
    // change noted and the run's parameters stored with their start and end normalised. Without an
    // owner the item is its own owner when the settings have an insertion date; otherwise
    // BuildupException "Нет данных о включениях/отключениях".
    void PrepareRun(const TBldupPropertyRec& params, bool bRefreshNeeded, double ABaseID, double ARecID);
    // The events owner through the settings' table entries and their search methods; inherit_info
    // holds the chain from the owner to the item afterwards.
    bool FindEventsOwner(const TBldupPropertyRec& params, double& table, double& row, double ABaseID, double ARecID);
    // The events owner for a period through the movement tables (or, for records without one, the
    // search methods); the item is appended to chain and the output is its first entry. When the
    // search decides nothing the item itself is asked whether it holds its own events.
    bool FindEventsOwnerForPeriod(double& table, double& row, std::vector<TInheritInfo>& chain, double ARecID,
                                  double ABaseID, double periodEnd, double periodStart);
    // The record holds events by the switch methods of its table's entries (or by links when the
    // settings have no entries).
    bool IsEventsOwner(double row, double table);
    // The row's field value is among values; the row is read through a lookup datamodel released at once.
    bool RecordValueInList(int32_t fieldId, const QVariantList& values, double row, double table);
    // The two kinds of search method: each answers whether it found a record, the record, and
    // whether its switch field holds one of the entry's switch values.
    bool FindOwnerBySearchNode(const TBpSearchMethod& method, const TBldupPropertyRec& params, double itemRow,
                               double itemTable, const TBpFieldValues& switchValues, double& foundTable,
                               double& foundRow, bool& inList);
    bool FindOwnerByLink(const TBpSearchMethod& method, double itemRow, double itemTable,
                         const TBpFieldValues& switchValues, double& foundTable, double& foundRow, bool& inList);
    // A boolean field of a row; an error is logged as "[BUILDUP] GetBoolField: " and answers false.
    bool GetBoolField(int32_t fieldId, double row, double table);

    // ---- The event list
    // The full builder: the item's events along its movements between owners over the run's
    // period, the detail lists, and made-up items when there are no events.
    void BuildEventList();
    // The events of an item over [start, end], following its movements.
    void CollectItemEvents(double row, double table, double end, double start);
    // The events of one owner over one span, refined by the detailing table and the repair set-up,
    // after the start item with the owner's state before the span.
    void CollectOwnerEvents(double row, double table, double spanEnd, double spanStart);
    // The simple builder: the events owner's rows in the run's period.
    void LoadEvents();
    // Orders lEvents (see the free SortEvents).
    void SortEvents();
    // The repair kind of a repair event with the item's own repair start and end from the repair
    // set-up; repairStart is moment and repairEnd 0 unless the set-up row names the item.
    double RepairSpanOfEvent(double& repairStart, double& repairEnd, double moment, double repairKind,
                             double eventRowId, double ownerRow);
    // The item's movements to repair, read once per item.
    void LoadRepairMovements();
    // The repair movements dated in [lower, upper], each a repair-movement item and a demounting item.
    void AddRepairMovementEvents(double upper, double lower);
    // The switch method's data link of the first table entry of the table; 1 when none.
    int32_t DataLinkOfTable(double table) const;
    // The code and events-directory row of the last item that is not a non-interrupting one; code 1
    // and row 0 when there is none.
    void LastStateEvent(int32_t& code, double& eventRowId) const;

    // Walks lEvents (at least the starting and the closing point) for the source entry at
    // sourceIndex and appends the rows of the closed periods to BldupData. A moment that is not a
    // finite number raises BuildupError; the seasonal clock's error for a time that never existed
    // propagates. Rows appended before an error stay.
    void WalkTimeline(int32_t sourceIndex);

    // None of the period options but the whole period is asked for.
    bool OnlyWholePeriod() const;

    // All result rows of the item into BldupData, recalculated on every call (bRefreshNeeded has
    // no effect). BpParams, ShowMes and datamodelOwnerId are set before. Without the
    // daylight-saving option the seasonal correction is off for the run.
    void ReCalc(double ABaseID, double ARecID, const TBldupPropertyRec& AParams, bool bRefreshNeeded);
    // The run of ReCalc after its checks.
    void Calculate(TBldupPropertyRec& p, double ARecID, double ABaseID);
    // The period run of the factory after PrepareRun: the event list of the previous run is used
    // again while the inputs are unchanged.
    void CalculatePeriod();

    // The factory's operations: they raise, the interface's slots below answer E_FAIL instead and
    // log the error.
    // Loads the settings of the node into the calculator's own settings object; the kernel is the
    // one the calculator was made with.
    void LoadBuildUpNode(double ABuildUpNodeID);
    bool IntrDateOf(double ABaseID, double ARecID, double& IntrDate);
    double PeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID);
    double LastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID);

    kiv::HRESULT SetBuildUpID(kiv::IKivoraKernel* AKernel, double ABuildUpNodeID) noexcept override;
    kiv::HRESULT GetIntrDate(double ABaseID, double ARecID, double& IntrDate, bool& BoolResult) noexcept override;
    kiv::HRESULT CalcPeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID,
                                 double& PeriodBuildUp) noexcept override;
    kiv::HRESULT CalcLastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID,
                                     double& LastRepairBuildUp) noexcept override;
    kiv::HRESULT SetDatePostRepair(double ADate) noexcept override;
    kiv::HRESULT GetDatePostRepair(double& ADate) noexcept override;

private:
    TBpParameters& Settings() const;
    // The table made at first use with the calculator's node, audit event and kernel.
    TDataTable& Made(std::unique_ptr<TDataTable>& table);
    TDataField* EventField(int32_t linkCode);
    // The owner found (or, when none was found, the item itself if the settings have an insertion
    // date; otherwise BuildupException "Нет данных о включениях/отключениях") set up as the
    // calculator's record for the item.
    void TakeOwner(double ownerTable, double ownerRow, double ABaseID, double ARecID);
    // The run's parameters and the start and end moments from them (the first step of a run).
    void StoreRunParameters(const TBldupPropertyRec& p);
    // The introduction date rule of a run; events_exists is updated from the owner's table first.
    void CheckOwnerAndIntroduction();
    // The state before the start and the start item first in lEvents, with the state's detail.
    void InsertStartItem();
    // The closing item at the stored end with that code and events-directory row.
    void AppendEndItem(int32_t code, double eventRowId);
    // The coefficient and the day-start shift of the items between the first and the last.
    void PrepareWalk();
    // The walks of a run: one per keyed source entry with last repairs, else entry 0.
    void WalkSources();
    // The total time in work of the first result row; 0 without rows.
    double FirstRowWorkTime();
    void AddSource(std::string key, std::unique_ptr<TBldupItem> item);
    int32_t CurrentEventCode();
    // The moment of the current event row as the state before the start sees it.
    double EventMoment();
    // The repair detail rows under each source row that CollectDetails reads; the same rows for
    // the stop causes.
    template <class F>
    void EachDetailSourceRow(F&& f);
    void AddRepairDetail(double repairKind);
    void AddStopDetail(double stopCause);

    // The state an owner was in before a span, noted from its events before the span.
    struct TStateBefore {
        double moment = 0;
        bool noted = false;
        int32_t state = 1;
        double repairKind = 0;
        double eventRowId = 0;
        double stopCause = 0;
    };
    // An event row of the owner (read as item) updates the state before spanStart.
    void NoteStateBefore(const TEventItem& item, double ownerRow, double spanStart, TStateBefore& before);
    // The detail lists take what the last added item (of the events-directory row eventRow) brings.
    void NoteDetailsOfEvent(double eventRow);
    // The settings name a repair set-up under the event rows with its repair kind and item paths.
    bool HasRepairSetup() const;
    // Scans the repair set-up rows under the event row: 1 when a row names the item with a repair
    // kind (tRepairLink stands on it), 0 when every row names no item, an item that does not
    // resolve to a row, or the owner, -1 otherwise.
    int32_t FindItemRepairSetup(double eventRowId, double ownerRow);
    // The search by search methods from a record, and the movement search (0 undecided, 1 no
    // owner, 2 owner found); visited_ holds the records one search has passed.
    bool SearchByMethods(const TBldupPropertyRec& params, double table, double row, double& ownerTable,
                         double& ownerRow);
    int32_t MovementSearch(double table, double row, double periodEnd, double periodStart,
                           std::vector<TInheritInfo>& chain);
    // Applies one search method of entry to a record: 0 nothing found, 1 a record that holds no
    // events by the entry's switch method, 2 the events owner.
    int32_t ApplySearchMethod(const TBpSearchMethod& method, const TBpTableInfo& entry, const TBldupPropertyRec& params,
                              double row, double table, double& foundTable, double& foundRow);
    const TBpTableInfo* EntryOfTable(double table) const;
    kiv::ILinksLookup& LinksLookup();
    bool IsVisited(double table, double row);
    // The row's movement table through the calculator's cache (made at first use); nil without one.
    TMovementTable* MovementTableOf(double row);
    // The table of the movements' owners: the one the owner field refers to, else the item's.
    double OwnerTableOf(TMovementTable& moves, double table) const;

    std::vector<TInheritInfo> visited_;
    int32_t lastCode_ = -1;
    double lastRepairKind_ = 0;
    std::string lastRepairName_;
    TBpDetailTables detailTables_{*this};
};

}  // namespace buildup
