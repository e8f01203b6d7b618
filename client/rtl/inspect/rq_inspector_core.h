// The client request inspector without its windows: the requests of one snapshot of the session's
// registry (or of a request file), the lists the grid shows, their texts, the filters and the
// order, and the request file (".rql": a ZIP archive of the requests as tagged records, the
// server-side statements of some of them and a readme). The file writer runs on the dump thread
// too, so it touches no widget and no kernel: the session it describes is handed to it.
#pragma once

#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/inspect/rq_inspector_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class TZipWriter;
class TParametersList;

// The bits of a record's flags.
namespace rqflag {
inline constexpr int32_t kError = 1;
inline constexpr int32_t kStatus = 2;  // the session's second status flag, only carried
inline constexpr int32_t kParams = 4;
inline constexpr int32_t kExtra = 8;
inline constexpr int32_t kErrorText = 0x10;
inline constexpr int32_t kNote = 0x20;
}  // namespace rqflag

// The codes the inspector treats apart.
namespace rqcode {
inline constexpr int32_t kStoredProc = 28;
inline constexpr int32_t kRecords = 31;
inline constexpr int32_t kContentIfModified = 88;
inline constexpr int32_t kAuditEvent = 112;
inline constexpr int32_t kClientLabel = 9001;
inline constexpr int32_t kServerLabel = 9002;
inline constexpr int32_t kParameters = 9003;
}  // namespace rqcode

// The most bytes of one text, parameter or extra item a request file may hold.
inline constexpr size_t kMaxRqlItem = size_t{16} << 20;

// One inspected request.
class TInspecting {
public:
    TRequestInspecting data;
    std::vector<uint8_t> params;
    std::vector<uint8_t> extra;
    std::string datasourceName;
    std::string error;
    std::string note;
    int32_t parentRequestNo = 0;
    uint32_t createFrame = 0, sendFrame = 0, receiveFrame = 0, completeFrame = 0;

    // The summary of a node-content request into the note, the server label's context.
    void AfterLoad();
    void ParseGetNodeContentIfModified();

    // The derived times, in milliseconds modulo 2^32; all 0 while the request has not finished.
    uint32_t Duration() const;
    uint32_t ClientSendingTime() const;
    uint32_t ClientRunningTime() const;
    uint32_t ClientReceivingTime() const;
    // filter, else table, else nodeId; withOwner adds the owner as the last fallback.
    double NodeId(bool withOwner = false) const;
};

// Requests, owned or only pointed at. An owning list makes its requests in blocks and keeps them
// when it is cleared: the next fill (a refresh over a registry of the same size) reuses them and
// the room of their bytes and texts instead of allocating and faulting in every request again.
class TInpectingList : public TItemList<TInspecting> {
public:
    explicit TInpectingList(bool owner = true) : TItemList(false), owning_(owner) {}
    TInpectingList(TInpectingList&& other) noexcept;
    TInpectingList& operator=(TInpectingList&& other) noexcept;

    // A non-owning list points at the item; an owning one takes it over.
    void Add(TInspecting* item);
    void Add(std::unique_ptr<TInspecting> item);
    // An owning list's next request, as a new one is (a kept one emptied), added at the end.
    TInspecting& AddNew();
    // Room for count more requests; an owning list makes those of AddNew in one block.
    void Reserve(size_t count);
    // Empties the list; an owning list keeps its requests for the next fill.
    void Clear();
    // Copies the pointers of other's items into this non-owning list.
    void Assign(const TInpectingList& other);
    bool OwnsObjects() const { return owning_; }

    // Stores the keys and sorts by them, the first the most significant, ties by request number
    // ascending; no keys sort by number, the newest first.
    void Sort(const TInspectingSortList& keys);
    TInspectingSortList sortList;

private:
    bool owning_;
    std::vector<std::unique_ptr<TInspecting[]>> blocks_;
    std::vector<TInspecting*> slots_;  // every request of the blocks; the first used_ are in use
    size_t used_ = 0;
    std::vector<std::unique_ptr<TInspecting>> adopted_;  // the items handed over by Add
    // True while each item was added after one with a smaller request number: a refresh adds
    // the registry in that order, and the order by number then needs no pass over the requests.
    bool rising_ = true;
    void NoteAdded(const TInspecting* item);
};

using TRequestFilter = std::function<bool(int32_t datamodel, int32_t datasource)>;

// Fills the three lists from a snapshot, in its order: the owner fix-up of audit events, the
// parameters when the record says it has them, and the texts as the session keeps them (the
// error of every unfinished request; extra data, error and note of finished ones by their flags),
// converted from code page 1251; AfterLoad on each. Each request the filter accepts (every one
// without it) is added to all in the same order.
void ReadInspectorSnapshot(IRequestInspector& snapshot, TInpectingList& created, TInpectingList& executed,
                           TInpectingList& ready, TInpectingList& all, const TRequestFilter& accept = {});

// Requests whose bytes may hold a password or an account's secrets (a password change, an
// authentication, a user's creation or change): a request file never keeps their bytes.
bool IsSecretRequest(int32_t code);

// One request record of a file; the record's flags carry the bits its texts and bytes imply.
// A bad item fails with the tagged reader's error.
void LoadInspecting(TInspecting& item, TTaggedReader& reader);
// Writes every item the file keeps; never the parameter or extra bytes of a secret request.
void StoreInspecting(const TInspecting& item, TTaggedWriter& writer);

// The requests of a ".data" entry in their order, and the date-tick pair it carries. The
// signature and unknown items are skipped; a bad record fails with the tagged reader's error.
struct TRqlData {
    TInpectingList requests{true};
    bool hasDate = false, hasTick = false;
    double date = 0;
    uint32_t tick = 0;
};
TRqlData ReadRqlData(std::span<const uint8_t> bytes);

using TIsSelectedRql = std::function<bool(int32_t requestNo)>;
// Where the file's moments come from.
struct TRqlClock {
    std::function<double()> localNow;
    std::function<uint32_t()> tick;
};
TRqlClock SystemRqlClock();

// Adds ".srql" (when srql is not empty), ".data" and ".readme.txt" to the archive, which stays
// open. Only the requests isSelected accepts, every one without it. The readme tells of session
// (none: no kernel lines).
void StoreRQLToZip(const TInpectingList& list, TZipWriter& zip, std::span<const uint8_t> srql,
                   const TIsSelectedRql& isSelected, IKivoraSession* session,
                   const TRqlClock& clock = SystemRqlClock());

// The parameters of 542 asking for the statements of requests.
std::vector<uint8_t> RqlServerDataParams(std::span<const int32_t> requestNos, double sessionId);

// A tick turned into a date-time by a date-tick pair, both ticks unsigned.
double TickToDateTime(uint32_t tick, uint32_t tickTime, double tickDateTime);
// "dd-mm-yyyy hh:nn:ss.zzz"; "???" and the number for a value that is no date-time.
std::string DateTimeText(double value);
// The standard (not daylight) bias of the zone in force at moment now: minutes, UTC = local + bias.
int32_t StandardBiasAt(int64_t unixSeconds);
// A content stamp (milliseconds since 1970 UTC) as a local date-time by a bias.
double ContentStampToDateTime(int64_t stamp, int32_t bias);
// A number with thousands separators and no decimals.
std::string GroupedNumber(double value);

// What a refresh found.
struct TUpdateInfo {
    int32_t count = 0;
    int32_t total = 0;
};
// What a save writes, and of which server data.
struct TSaveRequestInspectorToFileArgs {
    std::string folder;
    std::string fileName;
    bool srql = false;
    uint32_t rqlTime = 0;
    bool allSrql = false;
    bool goFolder = false;
};

// The keep-all box and the two fields of the registry's settings panel.
struct TInspectorSettingsPanel {
    bool keepAll = false;
    double count = 0;
    double memory = 0;
};

// The inspector frame's model: the window shows list, the selection, the current row and the
// filter entries of this object.
class TRequestInspectorModel {
public:
    explicit TRequestInspectorModel(ComPtr<IKivoraKernel> kernel, std::function<uint32_t()> tick = {},
                                    std::function<double()> localNow = {});

    // Refresh, algorithm of the live mode; nothing in file mode or without a kernel.
    void UpdateData(TUpdateInfo* uinf, bool softUpdate = false);
    // The refresh's work on the snapshot the session handed over (none: no requests): the lists,
    // the request filter, the totals, then the filters and the order keeping the current request.
    void ReadSnapshot(IRequestInspector* snapshot, TUpdateInfo* uinf);
    void ClearData();
    // Back to live mode with the frame's own clock pair, then a refresh.
    void Refresh();
    void SetRequestFilter(TRequestFilter filter);
    bool RqFilterAccept(int32_t datamodel, int32_t datasource) const;
    int32_t RememberItemNo(int32_t requestNo) const;
    double TickToDateTime(uint32_t tick) const;
    std::string TimeToText(uint32_t tick) const;

    // The settings panel: what it opens with, and its "ОК" (the record the session got).
    TInspectorSettingsPanel OpenSettings() const;
    TRqInspectorSettings ApplySettings(const TInspectorSettingsPanel& panel);

    // Texts.
    std::string InspectingToText(TInspectingColumn column, const TInspecting& item) const;
    std::string GetLineText(const TInspecting& item) const;
    std::string KindHint(const TInspecting& item) const;
    std::string ContentStamps(const TInspecting& item, bool hadText) const;

    // The readable forms of parameter streams. A field is named by the table metadata of the
    // node's table, "[" id "]" without it; a parameter by the node's parameter list.
    void DataParamsToString(std::string& out, TTaggedReader& reader, const TParametersList* list) const;
    std::string DataRequestParamsToString(const TInspecting& item, double nodeId, int32_t nodeType) const;
    std::string RequestParamsToString(const TInspecting& item) const;
    void Rq28_StoredProcParamText(const TInspecting& item, std::string& text, std::string& caption) const;
    // The parameters command's caption and text of the current row's request.
    void GetFilterParamText(std::string& caption, std::string& text) const;
    // The parameter list of a node and the metadata of its table (nil when none); the node
    // content's read error is raised.
    struct TNodeParameters {
        ComPtr<ITableMetadata> table;
        std::unique_ptr<TParametersList> params;
        TNodeParameters();
        TNodeParameters(TNodeParameters&&) noexcept;
        ~TNodeParameters();
    };
    TNodeParameters CreateParametersList(double nodeId, int32_t nodeType) const;

    // Filters.
    void GetFilterValue(TInspectingColumn column, const TInspecting* item, TInspectingFilterValue& value) const;
    bool Matches(const TInspecting& item, TInspectingColumn column, const TInspectingFilterValue& entry) const;
    void DoFilter(int32_t keep);
    void ApplyFilter();
    void ClearFilter(bool clearValues, int32_t keep);
    // The filter command on a column: an entry without a condition becomes "equal", the current
    // row's value is captured into it.
    void FilterByCurrent(TInspectingColumn column);
    void ToggleDataFilter();
    void ToggleEmptyTimeFilter();
    std::vector<QVariant> GetAvailableValues(TInspectingColumn column) const;
    std::string PrepareFilterNumberValue(TInspectingColumn column, double number) const;
    double GetFilterNumberValue(TInspectingColumn column, double number) const;
    static std::string GetColumnCaption(TInspectingColumn column);
    static bool IsDataRequest(int32_t code);

    // Order.
    void HeaderClick(TInspectingColumn column, bool shift);
    void ClearSort();
    void DoSort(int32_t keep);

    // Files.
    void SaveToFile(const TSaveRequestInspectorToFileArgs& args);
    void LoadFromFile(const std::string& fileName);
    bool IsSelectedRql(int32_t requestNo) const;
    // The request numbers whose server data a save asks for.
    std::vector<int32_t> ServerDataRequests(const TSaveRequestInspectorToFileArgs& args) const;

    // The shown list.
    const TInpectingList& Shown() const { return *list; }

    ComPtr<IKivoraKernel> kernel;
    TInpectingList created{true}, executed{true}, ready{true};
    TInpectingList all{false}, filteredList{false};
    TInpectingList* list = &all;
    std::unordered_set<int32_t> selectedRq;
    uint64_t selChangeNo = 0, lastSelChangeNo = 0;
    double sysTickDateTime = 0;
    uint32_t sysTickTime = 0;
    double tickDateTime = 0;
    uint32_t tickTime = 0;
    std::string nameTempl;
    bool _fileMode = false;
    std::vector<uint8_t> _srqlContent;
    std::string srqlFileName;
    TRequestFilter _requestFilter;
    std::string caption = "Инспектор запросов";

    TInspectingFilter filter = TInspectingFilter(20);
    bool filterInForce = false;  // "Отменить фильтр" enabled
    bool dataRqFilter = false, emptyRqFilter = false;
    TInspectingSortList sortList;
    int32_t current = -1;  // the current row of the shown list; -1 none
    // The grid's column widths: shared by live inspectors, copied once a file is shown.
    std::array<int32_t, kInspectingColumnCount> columnWidths{};
    bool ownWidths = false;

private:
    ComPtr<IKivoraSession> Session() const;
    std::string ConstantTitle(int32_t id) const;
    const TInspecting* CurrentItem() const;
    void ReplaceRequests(TInpectingList loaded);

    std::function<uint32_t()> tick_;
    std::function<double()> localNow_;
    mutable ComPtr<ITableFactory> tableFactory_;  // taken from the kernel on first need
};

// The widths live inspectors share.
std::array<int32_t, kInspectingColumnCount>& DefaultInspectorColumnWidths();

}  // namespace kiv
