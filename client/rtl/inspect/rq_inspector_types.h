// The statements the server modules ran for this client's requests: the record of one statement
// with its request context and its chain of component contexts, the list of records, the query
// that asks the server for them (request 542), and the ".srql" file they are kept in. The record
// bytes come from the server or from a file somebody may have crafted, so every read is bounded:
// a bad record fails the read with the tagged reader's error and leaves what was listed before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/streams/Streams.h"
#include "rtl/tools/streams/TaggedIO.h"

class QObject;
class QWidget;

namespace kiv {

class TZipReader;

// The component itself when it is a window; else, for a widget, the window around its parent;
// nil for anything else.
QWidget* FindCustomForm(QObject* component);

// For which scope a list was asked.
enum class TSSInspectingKind : uint8_t { ssikDefault = 0, ssikRequest = 1, ssikSession = 2, ssikAll = 3 };

// The request context of one statement.
struct TSSRootContext {
    int32_t contextType = 0;  // 0 request, 1 server, 2 job, 3 login, 4 web
    int32_t requestNo = 0;
    int32_t requestType = 0;
    double sessionId = 0;
    double userId = 0;
    double nodeId = 0;
    double ownerId = 0;
    int32_t uid = 0;
    double createTime = 0;
    std::string note;
    bool operator==(const TSSRootContext&) const = default;
};

// One component context between the request and the statement.
struct TSSChildContext {
    int32_t childType = 0;
    int32_t childId = 0;
    double nodeId = 0;
    double tableId = 0;
    double chanelId = 0;
    std::string replicaType;
    std::string script;
    bool operator==(const TSSChildContext&) const = default;
};

// The scope of a query; an empty list and a zero value narrow nothing, contextType -1 is any.
struct TSSRqArgs {
    std::vector<int32_t> rqNo;
    std::vector<int32_t> rqType;
    double sessionId = 0;
    std::vector<double> userId;
    std::vector<double> ownerId;
    std::vector<double> nodeId;
    std::vector<int32_t> uid;
    double startTime = 0;
    double endTime = 0;
    int32_t contextType = -1;
};

// The bounds of outside record data.
inline constexpr size_t kMaxSSContexts = 1000;
inline constexpr size_t kMaxSSText = 1u << 20;

class TSSInspecting {
public:
    int64_t itemNo = 0;
    TSSRootContext root;
    TSSChildContext child;  // a copy of the last of allContexts
    std::vector<TSSChildContext> allContexts;
    std::string sql;
    std::string sqlInfo;
    std::string comments;
    std::string error;
    double startTime = 0;
    int32_t executeTime = 0;
    int32_t closeTime = 0;
    int64_t recordCount = 0;
    bool finished = true;
    int32_t status = 0;            // 2 error, 0 finished, 1 running; set by Load
    std::vector<uint8_t> content;  // the record's bytes as received

    // One record from a reader over the record's own stream; unknown tags are skipped.
    void Load(TTaggedReader& reader);
    // The context stream into root and allContexts; child becomes a copy of the last context.
    void LoadContext(TTaggedReader& reader);

    double GetModuleID() const;
    double GetNodeID() const;
    std::string GetComments() const;
    std::string GetFullComment() const;
    bool IsCorrespond(const TSSRqArgs& args) const;
};

// The texts of the codes.
std::string SSContextTypeText(int32_t contextType);
std::string SSChildTypeText(int32_t childType);
std::string SSStatusText(int32_t status);

// The columns of the server-module inspector, one byte wide.
enum class TSSInspectingColumn : uint8_t {
    sicItemNo = 0,
    sicRqType,
    sicModule,
    sicRqNo,
    sicRqCreated,
    sicRqNode,
    sicUser,
    sicSession,
    sicRqOwner,
    sicRqUID,
    sicComponentType,
    sicCreated,
    sicTime,
    sicRecordCount,
    sicNode,
    sicID,
    sicComment,
    sicCtxType,
    sicStatus,
    sicExecuteTime,
};
inline constexpr size_t kSSInspectingColumnCount = 20;
// The column headers, by column value.
extern const char* const SSRQ_COL_CAPTIONS[kSSInspectingColumnCount];
// The number a record sorts and filters by in a column; the comment column has none (0).
double SSSortKey(TSSInspectingColumn column, const TSSInspecting& item);
// The order of two records in a column: negative, 0 or positive.
int SSCompare(TSSInspectingColumn column, const TSSInspecting& a, const TSSInspecting& b);
struct TSSInspectingSort {
    TSSInspectingColumn col = TSSInspectingColumn::sicItemNo;
    bool reverse = false;
};
using TSSInspectingSortList = std::vector<TSSInspectingSort>;

// Items owned by the list or only pointed at, as the list was made; an owning list frees its
// items when it is cleared or goes.
template <class T>
class TItemList {
public:
    explicit TItemList(bool owner = true) : owner_(owner) {}
    ~TItemList() { Clear(); }
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;
    TItemList(TItemList&& other) noexcept : items_(std::move(other.items_)), owner_(other.owner_) { other.items_.clear(); }
    TItemList& operator=(TItemList&& other) noexcept {
        if (this != &other) {
            Clear();
            items_ = std::move(other.items_);
            owner_ = other.owner_;
            other.items_.clear();
        }
        return *this;
    }

    // An owning list takes the item over.
    void Add(T* item) { items_.push_back(item); }
    void Add(std::unique_ptr<T> item) {
        items_.push_back(item.get());
        if (owner_) item.release();
    }
    size_t Count() const { return items_.size(); }
    T* GetInspecting(size_t index) const { return items_.at(index); }
    void Clear() {
        if (owner_)
            for (T* item : items_) delete item;
        items_.clear();
    }
    bool OwnsObjects() const { return owner_; }

protected:
    std::vector<T*> items_;

private:
    bool owner_;
};

// Records, owned or only pointed at.
class TSSInpectingList : public TItemList<TSSInspecting> {
public:
    using TItemList::TItemList;
    // Stores the keys and sorts by them, the first the most significant, ties by request number;
    // no keys sort by item number, descending.
    void Sort(const TSSInspectingSortList& keys);
    TSSInspectingSortList sortList;
};

// The records of a reply or of a ".srql" entry, in their order: every tag 8 item a record, kept
// when keep says so (every one without keep); other items, the signature among them, skipped.
// Raises TaggedReaderException on a bad record.
TSSInpectingList ReadSSInspectings(std::span<const uint8_t> bytes,
                                   const std::function<bool(const TSSInspecting&)>& keep = {});

// The parameters of 542 for a scope, without the signature.
std::vector<uint8_t> SSRequestParams(const TSSRqArgs& args);
// Asks the session's server for the records of a scope (request 542), in the server's order;
// the server's error is raised.
TSSInpectingList QuerySSInspectings(IKivoraSession& session, const TSSRqArgs& args);
// The frame's reading of a client archive's ".srql" entry: the records of the scope only, read
// into a new list that replaces list only when the whole entry was read.
void UpdateSSInspectingsFromContent(std::span<const uint8_t> bytes, const TSSRqArgs& scope, TSSInpectingList& list);

// What the readme of a ".srql" file tells besides the count; hasKernel false tells only the time.
struct TSrqlReadme {
    double saveTime = 0;
    bool hasKernel = false;
    std::string userName;  // at most 1024 characters are written
    std::string agentName;
    std::string serverVersion;
    std::string clientVersion;
};
// The readme's facts of a session (nil: no kernel).
TSrqlReadme SrqlReadmeOf(IKivoraSession* session, double saveTime);
// The readme's bytes (Windows-1251, no final line break).
std::string SrqlReadmeText(const TSrqlReadme& readme, size_t count);

// The records a save writes: those of shown (in its order) whose item number is selected, every
// one when nothing is selected.
std::vector<const TSSInspecting*> SavedSSInspectings(const TSSInpectingList& shown,
                                                     const std::function<bool(int64_t)>& selected,
                                                     bool anySelected);
// The ".srql" archive into out: ".sdata" (the signature, then each record's content as it came)
// and ".readme.txt". testMode gives the entries the zero date-time.
void WriteSrql(TStream& out, std::span<const TSSInspecting* const> records, const TSrqlReadme& readme,
               bool testMode = false);
// Writes a file through a private new file (0600) beside it, renamed over it only when write has
// returned: a failure leaves neither the file nor the new one.
void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write);
void SaveSrqlFile(const std::string& fileName, std::span<const TSSInspecting* const> records,
                  const TSrqlReadme& readme, bool testMode = false);
// The whole content of an archive's entry; an entry larger than limit fails with the tagged
// reader's error, naming the file.
std::vector<uint8_t> ReadArchiveEntry(TZipReader& zip, int64_t index, int64_t limit, const std::string& fileName);
// The records of a ".srql" file, unchecked against any scope, replacing list's. A file without
// ".sdata" raises "Файл "<name>" поврежден или не того типа." and leaves list as it was.
void LoadSrqlFile(const std::string& fileName, TSSInpectingList& list);

// The copy of an inspector's rows: the columns in display order, each with its header and the
// number format of its data cells in the HTML form; at most one comment column, whose cells go
// last as "<label>: <cell>" lines of the text form and joined with the row's two extra lines
// ("<br>") in the HTML form. Every text is escaped in the HTML form.
struct TCopyColumn {
    std::string caption;
    const char* numberFormat = "";  // the CSS of the cell's number format, empty for none
    bool comment = false;
};
struct TCopyRow {
    std::vector<std::string> cells;  // one per column
    std::string first, second;       // the lines that follow the row in the text form
};
void BuildRowsCopy(const std::vector<TCopyColumn>& columns, const std::vector<TCopyRow>& rows,
                   const std::string& commentLabel, std::string& html, std::string& text);
inline constexpr const char* kCopyTextFormat = "mso-number-format:\\@;";
inline constexpr const char* kCopyNumberFormat = "mso-number-format:\\#\\,\\#\\#0;";

// The columns of the client request inspector, in their order.
enum class TInspectingColumn : uint8_t {
    icRqNo = 0,
    icRqType,
    icCreateTime,
    icTime,
    icRecordCount,
    icOwner,
    icNode,
    icUID,
    icSendCount,
    icReceiveCount,
    icError,
    icFrameNo,
    icClientSendingTime,
    icClientRunningTime,
    icClientReceivingTime,
    icServerReadingTime,
    icServerRunningTime,
    icServerStandingTime,
};
inline constexpr size_t kInspectingColumnCount = 18;

// A column's header text, its tool tip and the prefix of one-line summaries.
struct TInspectingColumnText {
    const char* caption;
    const char* hint;
    const char* label;
};
const TInspectingColumnText& InspectingColumnText(TInspectingColumn column);

// One request kind: its code, its name and its description (which begins with a carriage return).
struct TRequestDesc {
    int32_t rq;
    const char* name;
    const char* desc;
};
// The kinds in their table order.
std::span<const TRequestDesc> RequestDescs();
// The name followed by the description; "rq: " and the code for a code the table lacks.
std::string GetRequestDesc(int32_t code);

// A condition of a column filter; one byte wide.
enum class TInspectingFilterOp : uint8_t {
    ifoNone = 0,
    ifoEqual = 1,
    ifoNotEqual = 2,
    ifoLike = 3,
    ifoNotLike = 4,
    ifoGrater = 5,
    ifoLess = 6,
};
static_assert(sizeof(TInspectingFilterOp) == 1);

// One filter entry. The client inspector's value types are 2 number, 3 text, 4 tick time and
// 10 node id; the server-module inspector's 0 number and 3 text.
struct TInspectingFilterValue {
    TInspectingFilterOp cnd = TInspectingFilterOp::ifoNone;
    int32_t dataType = 0;
    std::vector<double> number;
    std::string text;
    bool operator==(const TInspectingFilterValue&) const = default;
};
// One entry per column of the hosting inspector, indexed by its column number.
using TInspectingFilter = std::vector<TInspectingFilterValue>;
using PInspectingFilter = TInspectingFilter*;

// One sort key of the client inspector.
struct TInspectingSort {
    TInspectingColumn col = TInspectingColumn::icRqNo;
    bool reverse = false;
    bool operator==(const TInspectingSort&) const = default;
};
using TInspectingSortList = std::vector<TInspectingSort>;

}  // namespace kiv
