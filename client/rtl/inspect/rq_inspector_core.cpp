/*
 * Collects the requests a session has recorded, from a live kernel snapshot or a saved zip, and
 * turns them into sorted, filtered lists and display text. The created, executed and ready lists
 * own the request objects, while the all and filtered lists only point into them, so the pointing
 * lists are emptied along with the owners. Both ways of loading end by running DoFilter, which
 * picks the shown list and hands it to DoSort, which finds the current row again by request
 * number. Times stay 32-bit ticks and become dates through one reference pair of tick and date,
 * which an opened file replaces with its own.
 */
#include "rtl/inspect/rq_inspector_core.h"

#include <QString>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <utility>

#include "platform/text/CodePages.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/params/param_list.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

namespace {

// The request code SaveToFile sends to the session to get the server data that goes into the
// ".srql" entry.
constexpr uint32_t kRequestMonitor = 542;
// Top-level tags of the ".data" entry: one kRequestTag item per request, then the date and the
// tick of saving. StoreRQLToZip and ReadRqlData share them, so a changed number makes saved files
// unreadable.
constexpr TBinTag kRequestTag = 1, kDateTag = 2, kTickTag = 3;
// The most bytes of a ".data" or ".srql" entry read into memory.
constexpr int64_t kMaxRqlEntry = int64_t{256} << 20;
// Date-times here are doubles that count days, so a span in milliseconds is divided by this:
// 43200000 ms becomes 0.5, half a day.
constexpr double kMsPerDay = 86400000.0;
// The milliseconds from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochMs = 2209161600000.0;
// The date-times a text can show: the years 1 to 9999.
constexpr double kMinDateTime = -693593.0, kMaxDateTime = 2958466.0;

bool IsLabel(int32_t code) { return code == rqcode::kClientLabel || code == rqcode::kServerLabel; }
// Requests of these codes stay in the list when the empty-time filter drops requests of zero
// duration, and ServerDataRequests never asks server data for them.
bool KeepsZeroTime(int32_t code) { return code == rqcode::kAuditEvent || IsLabel(code); }

// Writes all digits with no exponent and no fraction, which suits node numbers held as doubles.
// Text longer than the buffer is cut by snprintf, not written past its end.
std::string PlainNumber(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
}

// Gives 0 also when one of the values is NaN, since both tests are then false.
template <class T>
int Compare(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Counts UTF-16 units, not bytes: a Cyrillic letter takes two bytes in UTF-8 but counts as one
// here. Column padding and the shown length of a label depend on this.
size_t CharCount(const std::string& text) { return platform::Utf8ToUtf16(text).size(); }

// A bounded byte or text item of a file.
void CheckItemSize(TTaggedReader& r) {
    // Called before GetBytes or GetString, so that an oversized item is refused before its value
    // is read. A size equal to the limit still passes.
    if (r.CurrentTagSize() > kMaxRqlItem)
        throw TaggedReaderException("Элемент записи длиннее " + std::to_string(kMaxRqlItem) + " байт");
}

// Worked out on the first call and kept for the life of the process, so a later change of the
// system's time zone is not picked up.
int32_t ProcessStandardBias() {
    static const int32_t bias = StandardBiasAt(static_cast<int64_t>(std::time(nullptr)));
    return bias;
}

// The common fallback of sorting, text and filtering for the columns that are plain tick spans. A
// new numeric column with no case here or in those methods would sort as equal everywhere and show
// as blank.
uint32_t ColumnNumber(const TInspecting& item, TInspectingColumn column) {
    const TRequestInspecting& d = item.data;
    switch (column) {
        case TInspectingColumn::icTime: return item.Duration();
        case TInspectingColumn::icClientSendingTime: return item.ClientSendingTime();
        case TInspectingColumn::icClientRunningTime: return item.ClientRunningTime();
        case TInspectingColumn::icClientReceivingTime: return item.ClientReceivingTime();
        case TInspectingColumn::icServerReadingTime: return d.serverReadingTime;
        case TInspectingColumn::icServerRunningTime: return d.serverRunningTime;
        case TInspectingColumn::icServerStandingTime: return d.serverStandingTime;
        default: return 0;
    }
}

// The key comparison of one column, negative when a comes first; values are compared, never
// subtracted, so that far-apart values keep their order.
int CompareBy(TInspectingColumn column, const TInspecting& a, const TInspecting& b) {
    const TRequestInspecting &x = a.data, &y = b.data;
    switch (column) {
        case TInspectingColumn::icRqNo: return Compare(x.requestNo, y.requestNo);
        case TInspectingColumn::icRqType: return Compare(x.id, y.id);
        case TInspectingColumn::icCreateTime: return Compare(x.createTime, y.createTime);
        case TInspectingColumn::icTime: return Compare(a.Duration(), b.Duration());
        case TInspectingColumn::icRecordCount: return Compare(x.recordCount, y.recordCount);
        case TInspectingColumn::icOwner: return Compare(x.owner, y.owner);
        case TInspectingColumn::icNode: return Compare(a.NodeId(true), b.NodeId(true));
        case TInspectingColumn::icUID: return Compare(x.datasource, y.datasource);
        case TInspectingColumn::icSendCount: return Compare(x.sended, y.sended);
        case TInspectingColumn::icReceiveCount: {
            const auto received = [](const TInspecting& i) {
                // The text of this column shows the length of a label's note, so the sort uses the
                // same number; sorting by the byte count would not match what is seen.
                return IsLabel(i.data.id) ? static_cast<int64_t>(CharCount(i.note)) : i.data.received;
            };
            return Compare(received(a), received(b));
        }
        // The masked flag is either 0 or the bit itself, so in ascending order requests without an
        // error come first; the error texts play no part.
        case TInspectingColumn::icError: return Compare(x.flags & rqflag::kError, y.flags & rqflag::kError);
        case TInspectingColumn::icFrameNo:
            // A later frame number decides only when all earlier ones are equal: create 5, send 7
            // comes before create 5, send 9, whatever the other two hold.
            if (const int c = Compare(a.createFrame, b.createFrame)) return c;
            if (const int c = Compare(a.sendFrame, b.sendFrame)) return c;
            if (const int c = Compare(a.receiveFrame, b.receiveFrame)) return c;
            return Compare(a.completeFrame, b.completeFrame);
        default: return Compare(ColumnNumber(a, column), ColumnNumber(b, column));
    }
}

// These columns are filtered by their shown text, the others by a number. GetFilterValue and
// GetAvailableValues branch on this, and Matches follows the data type that results.
bool IsTextColumn(TInspectingColumn c) { return c == TInspectingColumn::icError || c == TInspectingColumn::icFrameNo; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// One request

uint32_t TInspecting::Duration() const {
    // Zero in either tick means the moment was not recorded, and the duration is then 0. The
    // unsigned subtraction stays right when the tick counter wraps between the two: created at
    // 4294967290 and ended at 10 gives 16.
    return data.createTime != 0 && data.endReceive != 0 ? data.endReceive - data.createTime : 0;
}

// The three client phases share their borders and are 0 until the request has ended. With create
// 100, start of sending 120, start of receiving 150 and end 160 they are 20, 30 and 10, which add
// up to the Duration of 60.
uint32_t TInspecting::ClientSendingTime() const {
    return data.endReceive != 0 && data.startSend != 0 ? data.startSend - data.createTime : 0;
}

uint32_t TInspecting::ClientRunningTime() const {
    return data.endReceive != 0 && data.startReceive != 0 ? data.startReceive - data.startSend : 0;
}

uint32_t TInspecting::ClientReceivingTime() const {
    return data.endReceive != 0 ? data.endReceive - data.startReceive : 0;
}

// The first non-zero value wins, in the order filter, table, node, owner. With only an owner of 7
// set, the result is 7 when withOwner is true and 0 otherwise.
double TInspecting::NodeId(bool withOwner) const {
    if (data.filter != 0) return data.filter;
    if (data.table != 0) return data.table;
    if (data.nodeId != 0 || !withOwner) return data.nodeId;
    return data.owner;
}

// Turns the parameter stream into a readable digest and appends it to the note. Tag 1 holding 255
// followed by tag 4 holding 12 gives "adler32: 000000FF ,size: 12". A second call on the same
// request would append the digest again.
void TInspecting::ParseGetNodeContentIfModified() {
    std::string parts;
    const auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : " ,") + part; };
    TMemoryTaggedReader r(params.data(), params.size());
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case 1: {
                char hex[16];
                // The cast to unsigned makes a checksum with its top bit set print as eight plain
                // hex digits.
                std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(r.GetInt()));
                add(std::string("adler32: ") + hex);
                break;
            }
            case 3: add("translated"); break;
            case 4: add("size: " + std::to_string(r.GetInt())); break;
            default: r.Skip();
        }
    }
    if (parts.empty()) return;
    note += (note.empty() ? "" : ", ") + parts;
}

// Derives fields from the parameter stream for two request codes and leaves the others alone. It
// must run after params and note are filled: one branch adds to the note, the other may replace
// it.
void TInspecting::AfterLoad() {
    if (data.id == rqcode::kContentIfModified) {
        ParseGetNodeContentIfModified();
    } else if (data.id == rqcode::kServerLabel) {
        TSSInspecting context;
        TMemoryTaggedReader r(params.data(), params.size());
        std::unique_ptr<TMemoryTaggedReader> nested;
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            if (tag == 1) {
                r.GetStream(nested);
                context.LoadContext(*nested);
            } else if (tag == 2) {
                note = r.GetString();
            } else {
                r.Skip();
            }
        }
        // Gives the label the number, node, owner and user of the request it was set in. These are
        // assigned even if the stream held no tag 1, and are then whatever a new TSSInspecting
        // holds.
        parentRequestNo = context.root.requestNo;
        data.nodeId = context.root.nodeId;
        data.owner = context.root.ownerId;
        data.uid = context.root.uid;
    }
}

// ---------------------------------------------------------------------------------------------
// Lists

namespace {

// The most room of a kept request's bytes or text that a reuse keeps; a larger one is given back.
constexpr size_t kKeptRoom = size_t{64} << 10;

// Only what is not empty is written: a kept request whose bytes and texts are empty (most of a
// large registry) is only read there, so that its memory is not written back again.
template <class C>
void Empty(C& c) {
    // clear() alone keeps the capacity, so a slot that once held 10 MB of parameters would hold on
    // to that memory for as long as the list lives. Swapping with a new empty container frees it.
    if (c.capacity() > kKeptRoom)
        C().swap(c);
    else if (!c.empty())
        c.clear();
}

template <class T>
void Zero(T& v) {
    if (v != 0) v = 0;
}

// The requests of a large list lie further apart than the processor's own look-ahead follows:
// the memory of the one kPrefetchAhead places on is asked for while this one is worked on.
constexpr size_t kPrefetchAhead = 16;

// Asks for the memory in steps of 64 bytes, so a size of 200 touches offsets 0, 64, 128 and 192.
// It is only a hint to the processor and changes no data; a place past the end of the list is
// ignored.
template <bool forWriting>
void Prefetch(const std::vector<TInspecting*>& items, size_t at, size_t bytes) {
    if (at >= items.size()) return;
    const char* p = reinterpret_cast<const char*>(items[at]);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(p + offset, forWriting ? 1 : 0);
}

// A kept request as a new one is.
void Renew(TInspecting& item) {
    // Slots are reused after Clear, so every field of TInspecting has to be reset in this
    // function. A field added to the type and forgotten here would show the value of an earlier
    // request.
    item.data = {};
    Empty(item.params);
    Empty(item.extra);
    Empty(item.datasourceName);
    Empty(item.error);
    Empty(item.note);
    for (uint32_t* v : {&item.createFrame, &item.sendFrame, &item.receiveFrame, &item.completeFrame}) Zero(*v);
    Zero(item.parentRequestNo);
}

}  // namespace

// The blocks change hands but the requests inside them stay where they are, so pointers to them
// held by other lists remain valid. slots_ and used_ of the source are reset together, so that it
// cannot hand out slots in blocks it has given away.
TInpectingList::TInpectingList(TInpectingList&& other) noexcept
    : TItemList(std::move(other)),
      sortList(std::move(other.sortList)),
      owning_(other.owning_),
      blocks_(std::move(other.blocks_)),
      slots_(std::move(other.slots_)),
      used_(std::exchange(other.used_, 0)),
      adopted_(std::move(other.adopted_)) {
    other.slots_.clear();
}

// Destroys the requests this list owned before, so pointers to them in other lists must be dropped
// first, as LoadFromFile does by clearing the all and filtered lists.
TInpectingList& TInpectingList::operator=(TInpectingList&& other) noexcept {
    if (this != &other) {
        TItemList::operator=(std::move(other));
        sortList = std::move(other.sortList);
        owning_ = other.owning_;
        blocks_ = std::move(other.blocks_);
        slots_ = std::move(other.slots_);
        other.slots_.clear();
        used_ = std::exchange(other.used_, 0);
        adopted_ = std::move(other.adopted_);
    }
    return *this;
}

// Must run before the item is appended, because it compares with the last one in the list. The
// rise is strict: 3, 5, 9 keeps the mark, while a second 9 ends it, and later additions cannot
// bring it back.
void TInpectingList::NoteAdded(const TInspecting* item) {
    rising_ = rising_ && (items_.empty() || items_.back()->data.requestNo < item->data.requestNo);
}

// An owning list takes the raw pointer over and will delete the request. Any other list only
// refers to it, so the request has to outlive its entry here.
void TInpectingList::Add(TInspecting* item) {
    if (owning_) return Add(std::unique_ptr<TInspecting>(item));
    NoteAdded(item);
    items_.push_back(item);
}

void TInpectingList::Add(std::unique_ptr<TInspecting> item) {
    NoteAdded(item.get());
    items_.push_back(item.get());
    if (owning_) adopted_.push_back(std::move(item));
    else item.release();
}

// Makes room for count more requests, taking unused slots into account. With 100 slots, 80 of them
// used, and a count of 50, the spare is 20 and a block of 30 is added. Existing blocks are not
// moved or resized, which keeps pointers to their requests valid.
void TInpectingList::Reserve(size_t count) {
    items_.reserve(items_.size() + count);
    // A list that only refers to requests needs room for the pointers alone.
    if (!owning_) return;
    const size_t spare = slots_.size() - used_;
    if (spare >= count) return;
    const size_t size = count - spare;
    // Default-initialised rather than value-initialised, which saves work on large blocks; AddNew
    // runs Renew on each slot before handing it out.
    blocks_.push_back(std::make_unique_for_overwrite<TInspecting[]>(size));
    TInspecting* block = blocks_.back().get();
    for (size_t i = 0; i < size; ++i) slots_.push_back(block + i);
}

// Hands out the next slot of an owning list, reset to a new request. The reference stays valid
// while the list grows, so a caller may go on filling it after further additions.
TInspecting& TInpectingList::AddNew() {
    KIV_ASSERT(owning_);
    // Without a Reserve beforehand the number of slots goes 16, 32, 64 and so on, which keeps the
    // number of blocks small.
    if (used_ == slots_.size()) Reserve(std::max<size_t>(16, slots_.size()));
    Prefetch<true>(slots_, used_ + kPrefetchAhead, sizeof(TInspecting));
    TInspecting& item = *slots_[used_++];
    Renew(item);
    // Its number comes later.
    rising_ = false;
    items_.push_back(&item);
    return item;
}

// Keeps the blocks and their slots, so the next refresh fills the same objects without new
// allocations; adopted requests are destroyed at once. A pointer taken earlier into a block would
// later show a different request, so lists that refer to this one have to be cleared with it.
void TInpectingList::Clear() {
    items_.clear();
    used_ = 0;
    adopted_.clear();
    rising_ = true;
}

// Copies the pointers, not the requests, and carries over the mark that the numbers rise, so that
// Sort can still take its short way.
void TInpectingList::Assign(const TInpectingList& other) {
    KIV_ASSERT(!owning_);
    items_ = other.items_;
    rising_ = other.rising_;
}

// Keeps the keys as given, so an empty list stays empty in sortList, while the sorting itself then
// goes by request number, highest first.
void TInpectingList::Sort(const TInspectingSortList& keys) {
    sortList = keys;
    const TInspectingSortList used = keys.empty() ? TInspectingSortList{{TInspectingColumn::icRqNo, true}} : keys;
    // Negative when a comes first.
    const auto order = [&](const TInspecting* a, const TInspecting* b) {
        for (const TInspectingSort& key : used) {
            const int c = CompareBy(key.col, *a, *b);
            // Reversing swaps the sign of this one key. The final comparison by number below is
            // not reversed: of requests 4 and 9 with equal durations, 4 comes first in either
            // direction.
            if (c != 0) return key.reverse ? -c : c;
        }
        return Compare(a->data.requestNo, b->data.requestNo);
    };
    // A refresh lists the registry in the order the requests finished, mostly the reverse of the
    // default order: a list already in order, or in the strict reverse of it (no two requests
    // equal, so that turning it round keeps the order stable), costs one pass, or none when the
    // order is by number alone and the numbers are known to rise.
    const bool rising = std::exchange(rising_, items_.size() < 2);
    // The mark was just taken and reset, because after sorting the numbers may no longer rise. A
    // list of none or one counts as rising.
    if (rising && used.size() == 1 && used.front().col == TInspectingColumn::icRqNo) {
        // The numbers rise strictly, so 1, 2, 3 becomes 3, 2, 1 with no comparison at all.
        if (used.front().reverse) std::reverse(items_.begin(), items_.end());
        return;
    }
    bool ascending = true, descending = true;
    // One pass tests both directions and stops as soon as neither can hold. For 1, 3, 2 by
    // ascending number, the pair 1, 3 rules out descending and the pair 3, 2 rules out ascending,
    // so the full sort runs.
    for (size_t i = 1; i < items_.size() && (ascending || descending); ++i) {
        Prefetch<false>(items_, i + kPrefetchAhead, 1);
        const int c = order(items_[i - 1], items_[i]);
        ascending = ascending && c <= 0;
        descending = descending && c > 0;
    }
    if (ascending) return;
    if (descending) return std::reverse(items_.begin(), items_.end());
    // Two requests that agree in all keys and in number keep their earlier order, so repeated
    // sorting does not make rows jump.
    std::stable_sort(items_.begin(), items_.end(), [&](const TInspecting* a, const TInspecting* b) { return order(a, b) < 0; });
}

// Runs the same loop over the three states of a request, driven by a table of getters. The source
// lists get every request and own it; all gets pointers to those that accept lets through, so it
// must not outlive or outlast a clearing of the three.
void ReadInspectorSnapshot(IRequestInspector& snapshot, TInpectingList& created, TInpectingList& executed,
                           TInpectingList& ready, TInpectingList& all, const TRequestFilter& accept) {
    // One row per state: how to count and fetch its requests, and the list they go to. finished
    // marks the one state for which extra parameters and notes are fetched.
    struct Source {
        int32_t (IRequestInspector::*count)() noexcept;
        void (IRequestInspector::*get)(int32_t, TRequestInspecting&) noexcept;
        TInpectingList* list;
        bool finished;
    };
    const Source sources[] = {{&IRequestInspector::GetCreatedCount, &IRequestInspector::GetCreated, &created, false},
                              {&IRequestInspector::GetExecutedCount, &IRequestInspector::GetExecuted, &executed, false},
                              {&IRequestInspector::GetReadyCount, &IRequestInspector::GetReady, &ready, true}};
    std::string text;
    for (const Source& source : sources) {
        const int32_t count = (snapshot.*source.count)();
        // A negative count is taken as 0, since converted to size_t it would ask for an enormous
        // block.
        source.list->Reserve(static_cast<size_t>(std::max(count, 0)));
        all.Reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            TInspecting& item = source.list->AddNew();
            (snapshot.*source.get)(i, item.data);
            TRequestInspecting& d = item.data;
            // An audit event keeps its node in the owner's place.
            if (d.id == rqcode::kAuditEvent && d.owner == 0) {
                d.owner = d.nodeId;
                d.nodeId = 0;
            }
            // Taken while the request is at hand: a second pass over a large registry costs as
            // much as the first.
            if (!accept || accept(d.datamodel, d.datasource)) all.Add(&item);
            // all may already point at this item; what is filled in from here on shows there too,
            // as both lists share the object.
            if (d.flags & rqflag::kParams) snapshot.GetParams(d.requestNo, item.params);
            if (source.finished && (d.flags & rqflag::kExtra)) snapshot.GetExtraParams(d.requestNo, item.extra);
            // One buffer serves all requests so that its memory is reused. It is cleared before
            // each call so that the text of one request cannot end up in the next.
            text.clear();
            // For a request that has not finished, the message is asked for without looking at the
            // flag; for a finished one the flag saves the call. The text arrives in code page 1251
            // and is converted.
            if ((!source.finished || (d.flags & rqflag::kErrorText)) && snapshot.GetMessage(d.requestNo, text))
                item.error = cp1251ToString(text);
            text.clear();
            if (source.finished && (d.flags & rqflag::kNote) && snapshot.GetNote(d.requestNo, text))
                item.note = cp1251ToString(text);
            // Comes last because it reads the parameters and extends or replaces the note filled
            // in above.
            item.AfterLoad();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Records of a file

namespace {

// Where a record's fixed-size items go: the byte offset in the request and the kind of the member
// (none for the items read otherwise). One look-up instead of a jump per item keeps a large file's
// reading close to its inflating; the members are written by their own types, so that the
// reader's position stays where the compiler keeps it.
enum class TRecordKind : uint8_t { none, int32, uint32, int64, real };
struct TRecordField {
    uint16_t offset = 0;
    TRecordKind kind = TRecordKind::none;
};
// One more than the highest tag in the table, as the tag itself is the index. A fixed-size item
// with tag 39 needs this raised first, or it would be written past the end of the array.
constexpr TBinTag kRecordTags = 39;

template <class M>
constexpr TRecordKind KindOf() {
    if constexpr (std::is_same_v<M, int32_t>) return TRecordKind::int32;
    if constexpr (std::is_same_v<M, uint32_t>) return TRecordKind::uint32;
    if constexpr (std::is_same_v<M, int64_t>) return TRecordKind::int64;
    if constexpr (std::is_same_v<M, double>) return TRecordKind::real;
}

// Built once, on first use, by measuring where each member lies in a sample object. Moving members
// around in the types therefore needs no change here, but an offset must fit into 16 bits.
const std::array<TRecordField, kRecordTags>& RecordFields() {
    static const std::array<TRecordField, kRecordTags> fields = [] {
        std::array<TRecordField, kRecordTags> f{};
        const TInspecting probe;
        const auto at = [&](TBinTag tag, const auto& member) {
            f[tag] = {static_cast<uint16_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&probe)),
                      KindOf<std::remove_cvref_t<decltype(member)>>()};
        };
        const TRequestInspecting& d = probe.data;
        // These pairs have to agree with the tags StoreInspecting writes. The gaps at 22, 24, 26
        // to 28 and 32 are empty marks, byte strings and texts, which the switch in LoadInspecting
        // reads.
        at(1, d.requestNo), at(2, d.table), at(3, d.filter), at(4, d.owner), at(5, d.nodeId), at(6, d.id);
        at(7, d.no), at(8, d.crc), at(9, d.paramCrc), at(10, d.datamodel), at(11, d.datasource), at(12, d.uid);
        at(13, d.createTime), at(14, d.startTime), at(15, d.startSend), at(16, d.endSend), at(17, d.startReceive);
        at(18, d.endReceive), at(19, d.sended), at(20, d.received), at(21, d.recordCount), at(23, d.cacheType);
        at(25, d.state), at(29, d.serverReadingTime), at(30, d.serverRunningTime), at(31, d.serverStandingTime);
        at(33, probe.createFrame), at(34, probe.sendFrame), at(35, probe.receiveFrame), at(36, probe.completeFrame);
        at(37, d.filterContentStamp), at(38, d.ownerContentStamp);
        return f;
    }();
    return fields;
}

}  // namespace

// Fills a request from one record. Items may come in any order or be missing, in which case the
// reset value stays; tags it does not know are skipped, so a record with further items still
// loads.
void LoadInspecting(TInspecting& item, TTaggedReader& r) {
    item.data = {};
    item.params.clear();
    item.extra.clear();
    item.error.clear();
    item.note.clear();
    TRequestInspecting& d = item.data;
    const std::array<TRecordField, kRecordTags>& fields = RecordFields();
    char* const base = reinterpret_cast<char*>(&item);
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        // A tag of 39 or more must not index the table; it gets the kind none and goes on to the
        // switch, as do the gaps in the table.
        const TRecordField field = tag < kRecordTags ? fields[tag] : TRecordField{};
        char* const at = base + field.offset;
        switch (field.kind) {
            // Here continue moves on to the next tag, past the switch below, which handles only
            // items of the kind none.
            case TRecordKind::int32: *reinterpret_cast<int32_t*>(at) = r.GetInt(); continue;
            case TRecordKind::uint32: *reinterpret_cast<uint32_t*>(at) = r.GetUint(); continue;
            case TRecordKind::int64: *reinterpret_cast<int64_t*>(at) = r.GetInt64(); continue;
            case TRecordKind::real: *reinterpret_cast<double*>(at) = r.GetDouble(); continue;
            case TRecordKind::none: break;
        }
        switch (tag) {
            case 22:
                // The presence of the tag is the whole value: the item carries no data, it only
                // sets the flag. Tag 24 works the same way.
                r.GetEmpty(22);
                d.flags |= rqflag::kError;
                break;
            case 24:
                r.GetEmpty(24);
                d.flags |= rqflag::kStatus;
                break;
            case 26:
                CheckItemSize(r);
                item.params = r.GetBytes();
                break;
            case 27:
                CheckItemSize(r);
                item.error = r.GetString();
                break;
            case 28:
                CheckItemSize(r);
                item.note = r.GetString();
                break;
            case 32:
                CheckItemSize(r);
                item.extra = r.GetBytes();
                break;
            default: r.Skip();
        }
    }
    // The record stores no marks of its own for parameters, extra data, note or error text, so
    // their flags are worked out from what was read. An error text also sets the general error
    // flag, even if tag 22 was absent.
    if (!item.params.empty()) d.flags |= rqflag::kParams;
    if (!item.error.empty()) d.flags |= rqflag::kErrorText | rqflag::kError;
    if (!item.extra.empty()) d.flags |= rqflag::kExtra;
    if (!item.note.empty()) d.flags |= rqflag::kNote;
}

// The reader goes by tag and not by position, so an item can be left out freely. The number of a
// tag and the type of its value must stay as they are for saved files to load.
void StoreInspecting(const TInspecting& item, TTaggedWriter& w) {
    const TRequestInspecting& d = item.data;
    const bool secret = IsSecretRequest(d.id);
    w.PutInt(1, d.requestNo);
    w.PutDouble(2, d.table);
    w.PutDouble(3, d.filter);
    w.PutDouble(4, d.owner);
    w.PutDouble(5, d.nodeId);
    w.PutInt(6, d.id);
    w.PutInt(7, d.no);
    w.PutUint(8, d.crc);
    w.PutUint(9, d.paramCrc);
    w.PutInt(10, d.datamodel);
    w.PutInt(11, d.datasource);
    w.PutInt(12, d.uid);
    w.PutUint(13, d.createTime);
    w.PutUint(14, d.startTime);
    w.PutUint(15, d.startSend);
    w.PutUint(16, d.endSend);
    w.PutUint(17, d.startReceive);
    w.PutUint(18, d.endReceive);
    // Eight raw bytes in the machine's own byte order, which LoadInspecting reads back through its
    // 64-bit kind.
    w.PutRaw(19, &d.sended, 8);
    w.PutRaw(20, &d.received, 8);
    w.PutUint(21, d.recordCount);
    if (d.flags & rqflag::kError) w.PutEmpty(22);
    w.PutInt(23, d.cacheType);
    if (d.flags & rqflag::kStatus) w.PutEmpty(24);
    w.PutInt(25, d.state);
    if (!secret && !item.params.empty()) w.PutBytes(26, item.params);
    if (!item.error.empty()) w.PutString(27, item.error);
    if (!item.note.empty()) w.PutString(28, item.note);
    w.PutUint(29, d.serverReadingTime);
    w.PutUint(30, d.serverRunningTime);
    w.PutUint(31, d.serverStandingTime);
    if (!secret && !item.extra.empty()) w.PutBytes(32, item.extra);
    // A stamp of 0 means none and is left out; loading resets the request first, so it comes back
    // as 0.
    if (d.filterContentStamp != 0) w.PutRaw(37, &d.filterContentStamp, 8);
    if (d.ownerContentStamp != 0) w.PutRaw(38, &d.ownerContentStamp, 8);
}

// For these codes StoreInspecting leaves the parameters and the extra data out of the file. The
// rest of the record, including its texts and times, is still written.
bool IsSecretRequest(int32_t code) { return code == 106 || code == 139 || code == 537 || code == 538; }

TRqlClock SystemRqlClock() { return {LocalNow, GetTickCount}; }

// Writes the server data if there is any, then the requests, then a readme with their count. The
// request entry is built whole in memory before it goes to the zip. Closing the archive is left to
// the caller, which has to call Finish.
void StoreRQLToZip(const TInpectingList& list, TZipWriter& zip, std::span<const uint8_t> srql,
                   const TIsSelectedRql& isSelected, IKivoraSession* session, const TRqlClock& clock) {
    // The date and the tick are read one right after the other because together they are the
    // reference for all times in the file: a delay between them would shift every date shown after
    // loading by that much.
    const double t = clock.localNow();
    const uint32_t k = clock.tick();
    if (!srql.empty()) {
        zip.NextEntry(".srql", TCompressionLevel::CompressionDefault, -1);
        zip.WriteBuffer(srql.data(), static_cast<int64_t>(srql.size()));
    }
    zip.NextEntry(".data", TCompressionLevel::CompressionDefault, -1);
    TMemoryTaggedWriter data;
    data.PutSignature();
    size_t count = 0;
    for (size_t i = 0; i < list.Count(); ++i) {
        const TInspecting& item = *list.GetInspecting(i);
        // An empty function means no selection, and every request of the list is written.
        if (isSelected && !isSelected(item.data.requestNo)) continue;
        TMemoryTaggedWriter record;
        StoreInspecting(item, record);
        data.PutStream(kRequestTag, record);
        ++count;
    }
    data.PutDouble(kDateTag, t);
    data.PutUint(kTickTag, k);
    const std::vector<uint8_t> bytes = data.ToByteArray();
    zip.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    const std::string readme = SrqlReadmeText(SrqlReadmeOf(session, clock.localNow()), count);
    zip.NextEntry(".readme.txt", TCompressionLevel::CompressionDefault, -1);
    zip.WriteBuffer(readme.data(), static_cast<int64_t>(readme.size()));
}

// Tag 1 is repeated once per request number, followed by the session id, so numbers 5 and 8 give
// two items with tag 1 and one with tag 3.
std::vector<uint8_t> RqlServerDataParams(std::span<const int32_t> requestNos, double sessionId) {
    TMemoryTaggedWriter w;
    for (const int32_t no : requestNos) w.PutInt(1, no);
    w.PutDouble(3, sessionId);
    return w.ToByteArray();
}

namespace {

// The request records of a ".data" entry, counted so that their list is made in one block; a
// bad stream ends the count where the reading proper raises its error.
size_t CountRqlRecords(std::span<const uint8_t> bytes) {
    size_t count = 0;
    try {
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            // The comparison adds 1 for a request and 0 for any other item.
            count += tag == kRequestTag;
            r.Skip();
        }
    } catch (const TaggedReaderException&) {
    }
    return count;
}

}  // namespace

// Goes through the bytes twice, first to count and then to read. An error in the stream stops the
// count quietly but leaves this function as an exception from the second pass, so a caller never
// gets half a list.
TRqlData ReadRqlData(std::span<const uint8_t> bytes) {
    TRqlData out;
    out.requests.Reserve(CountRqlRecords(bytes));
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    // Each record is read where it lies in the entry's bytes, not copied out first.
    TMemoryTaggedReader nested;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case kRequestTag:
                // nested reads straight from the entry's bytes, so they have to stay in place
                // until the record is loaded. The same reader object is reused for each record.
                r.GetStreamInPlace(kRequestTag, nested);
                LoadInspecting(out.requests.AddNew(), nested);
                break;
            case kDateTag:
                out.date = r.GetDouble();
                // The marks let LoadFromFile tell a missing date or tick from a zero one and keep
                // the model's own reference in that case.
                out.hasDate = true;
                break;
            case kTickTag:
                out.tick = r.GetUint();
                out.hasTick = true;
                break;
            default: r.Skip();
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Times and numbers

double TickToDateTime(uint32_t tick, uint32_t tickTime, double tickDateTime) {
    // Each tick becomes a double before the subtraction, so a tick earlier than the reference
    // gives a negative span. With the reference at tick 43201000 and date 45000.0, tick 1000 is
    // half a day before it and gives 44999.5.
    return (static_cast<double>(tick) - static_cast<double>(tickTime)) / kMsPerDay + tickDateTime;
}

std::string DateTimeText(double value) {
    if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return "???" + FloatToStr(value);
    return FormatDateTime("dd-mm-yyyy hh:nn:ss.zzz", value);
}

// Gives the minutes to add to local standard time to reach UTC, leaving out summer time. It takes
// the offsets of 1 January and 1 July and uses the smaller: at one hour ahead in winter and two in
// summer, 3600 and 7200 seconds give -60. Testing both months also covers places where summer
// falls in January.
int32_t StandardBiasAt(int64_t unixSeconds) {
    const time_t now = static_cast<time_t>(unixSeconds);
    tm local{};
    localtime_r(&now, &local);
    const auto offsetOn = [&](int month) {
        tm day{};
        day.tm_year = local.tm_year;
        day.tm_mon = month;
        day.tm_mday = 1;
        // Noon keeps clear of clock changes around midnight.
        day.tm_hour = 12;
        // With -1, mktime itself finds out whether summer time applies on that day.
        day.tm_isdst = -1;
        const time_t at = mktime(&day);
        tm back{};
        localtime_r(&at, &back);
        return back.tm_gmtoff;
    };
    const long offset = std::min(offsetOn(0), offsetOn(6));
    return static_cast<int32_t>(-offset / 60);
}

double ContentStampToDateTime(int64_t stamp, int32_t bias) {
    // The stamp counts milliseconds since 1970 in UTC, and local time is UTC minus the bias. Stamp
    // 0 with a bias of -60 gives about 25569.0417, which is 01:00 on 1970-01-01.
    return (static_cast<double>(stamp) + kUnixEpochMs - static_cast<double>(bias) * 60000.0) / kMsPerDay;
}

// Puts a space between groups of three, working from the right so that earlier positions stay
// valid: 1234567 becomes "1234 567" and then "1 234 567". The sign is added last so that it never
// counts as a digit, and a value that rounds to 0 gets none.
std::string GroupedNumber(double value) {
    std::string digits = PlainNumber(std::fabs(value));
    for (ptrdiff_t at = static_cast<ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), " ");
    return (value < 0 && digits != "0" ? "-" : "") + digits;
}

// ---------------------------------------------------------------------------------------------
// The frame's model

std::array<int32_t, kInspectingColumnCount>& DefaultInspectorColumnWidths() {
    static std::array<int32_t, kInspectingColumnCount> widths = [] {
        return std::array<int32_t, kInspectingColumnCount>{60, 40, 80, 80, 80, 150, 150, 80, 120,
                                                           120, 250, 150, 80, 80, 80, 80, 80, 80};
    }();
    return widths;
}

// An empty clock function is replaced by the system one. The kernel may be null; the model then
// works on files but has no session and takes no snapshots.
TRequestInspectorModel::TRequestInspectorModel(ComPtr<IKivoraKernel> k, std::function<uint32_t()> tick,
                                               std::function<double()> localNow)
    : kernel(std::move(k)),
      tick_(tick ? std::move(tick) : std::function<uint32_t()>(GetTickCount)),
      localNow_(localNow ? std::move(localNow) : std::function<double()>(LocalNow)) {
    // Date and tick are read together as the reference of live mode. The sys pair keeps it, so
    // that Refresh can restore it after a file has put its own values into tickDateTime and
    // tickTime.
    sysTickDateTime = localNow_();
    sysTickTime = tick_();
    tickDateTime = sysTickDateTime;
    tickTime = sysTickTime;
}

// Gives null without a kernel, and callers treat a null session as a normal case.
ComPtr<IKivoraSession> TRequestInspectorModel::Session() const {
    return kernel ? kernel->GetKivoraSession() : nullptr;
}

void TRequestInspectorModel::UpdateData(TUpdateInfo* uinf, bool) {
    // In file mode nothing is reloaded, so an opened file stays in view until Refresh leaves that
    // mode.
    if (_fileMode || !kernel) return;
    caption = "Инспектор запросов";
    const ComPtr<IKivoraSession> session = Session();
    ComPtr<IRequestInspector> snapshot;
    // Without a session the snapshot stays null, and ReadSnapshot then empties the lists instead
    // of leaving old requests in view.
    if (session) session->GetRequestInspector(snapshot.Put());
    nameTempl = kernel->GetCaptionPrefix();
    std::replace(nameTempl.begin(), nameTempl.end(), ' ', '_');
    ReadSnapshot(snapshot.Get(), uinf);
}

void TRequestInspectorModel::ReadSnapshot(IRequestInspector* snapshot, TUpdateInfo* uinf) {
    // Has to come before the lists are cleared: the current row is only an index, and the number
    // behind it can be read only while its request is still there.
    const int32_t r = RememberItemNo(-1);
    // The lists that only point to requests are cleared together with the three owners, as the
    // objects behind their pointers are about to be reused.
    filteredList.Clear();
    all.Clear();
    created.Clear();
    executed.Clear();
    ready.Clear();
    current = -1;
    if (snapshot) ReadInspectorSnapshot(*snapshot, created, executed, ready, all, _requestFilter);
    if (uinf) {
        uinf->count = static_cast<int32_t>(all.Count());
        uint32_t total = 0;
        for (size_t i = 0; i < all.Count(); ++i) total += all.GetInspecting(i)->Duration();
        uinf->total = static_cast<int32_t>(total);
    }
    // The selection is kept as request numbers, which need not mean the same requests in the new
    // snapshot.
    selectedRq.clear();
    ++selChangeNo;
    // Passing 0 when no row was current makes DoSort look for no number and settle on the first
    // row.
    DoFilter(r < 0 ? 0 : r);
}

// Empties the session's own registry and reads it again. In file mode the registry is emptied as
// well, but the file's requests stay shown, since UpdateData returns at once.
void TRequestInspectorModel::ClearData() {
    const ComPtr<IKivoraSession> session = Session();
    if (!session) return;
    session->ClearRequestInspector();
    UpdateData(nullptr, false);
}

void TRequestInspectorModel::Refresh() {
    // Leaving file mode has to come before UpdateData, which does nothing in that mode. The live
    // reference goes back too, or live ticks would be dated by the file's clock.
    if (_fileMode) {
        tickDateTime = sysTickDateTime;
        tickTime = sysTickTime;
        _fileMode = false;
    }
    UpdateData(nullptr, false);
}

// Takes effect with the next snapshot, when the full list is built. Requests already listed are
// not tested again, and loading a file does not use this filter.
void TRequestInspectorModel::SetRequestFilter(TRequestFilter f) { _requestFilter = std::move(f); }

bool TRequestInspectorModel::RqFilterAccept(int32_t datamodel, int32_t datasource) const {
    return !_requestFilter || _requestFilter(datamodel, datasource);
}

// Rows are remembered by request number because filtering and sorting change their positions. A
// number of 0 or more is passed through; a negative one asks for the number of the current row, or
// -1 if there is none.
int32_t TRequestInspectorModel::RememberItemNo(int32_t requestNo) const {
    if (requestNo >= 0) return requestNo;
    if (current < 0 || static_cast<size_t>(current) >= list->Count()) return -1;
    return list->GetInspecting(static_cast<size_t>(current))->data.requestNo;
}

double TRequestInspectorModel::TickToDateTime(uint32_t tick) const { return kiv::TickToDateTime(tick, tickTime, tickDateTime); }

std::string TRequestInspectorModel::TimeToText(uint32_t tick) const { return DateTimeText(TickToDateTime(tick)); }

TInspectorSettingsPanel TRequestInspectorModel::OpenSettings() const {
    TInspectorSettingsPanel panel;
    const ComPtr<IKivoraSession> session = Session();
    if (!session) return panel;
    TRqInspectorSettings s;
    session->GetRequestInspectorSettings(s);
    panel.count = s.rqLimit;
    panel.memory = s.memLimitInMegabytes;
    panel.keepAll = s.allRqParams;
    return panel;
}

// Keeping everything is sent as a limit of -1 with both flags set, and the memory limit is left at
// its default. The settings are returned whether or not the session took them; only if it did are
// the lists read again.
TRqInspectorSettings TRequestInspectorModel::ApplySettings(const TInspectorSettingsPanel& panel) {
    TRqInspectorSettings s;
    if (panel.keepAll) {
        s.rqLimit = -1;
        s.allRq = true;
        s.allRqParams = true;
    } else {
        // The panel holds doubles; the fraction is dropped, not rounded, so 100.9 becomes 100.
        s.rqLimit = static_cast<int32_t>(std::trunc(panel.count));
        s.memLimitInMegabytes = static_cast<int32_t>(std::trunc(panel.memory));
    }
    const ComPtr<IKivoraSession> session = Session();
    if (session && session->SetRequestInspectorSettings(s)) UpdateData(nullptr, false);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string TRequestInspectorModel::ContentStamps(const TInspecting& item, bool hadText) const {
    std::string out;
    const auto stamp = [&](double node, int64_t value, const char* head) {
        // A stamp is shown only together with the node it belongs to; if either is 0, nothing is
        // added.
        if (node == 0 || value == 0) return;
        if (hadText) out += "\r\n";
        out += head + FloatToStr(node) + ", дата изменения содержимого " +
               DateTimeText(ContentStampToDateTime(value, ProcessStandardBias())) + ")";
    };
    stamp(item.data.filter, item.data.filterContentStamp, "(поиск: ");
    stamp(item.data.owner, item.data.ownerContentStamp, "(форма: ");
    return out;
}

// Gives the text of one cell. Zero counts, spans and owners give an empty string, which leaves the
// cell blank and lets GetLineText drop the column.
std::string TRequestInspectorModel::InspectingToText(TInspectingColumn column, const TInspecting& item) const {
    const TRequestInspecting& d = item.data;
    const auto grouped = [](double v) { return v != 0 ? GroupedNumber(v) : std::string(); };
    switch (column) {
        case TInspectingColumn::icRqNo:
            // State 0 adds a star and state 1 an exclamation mark, so request 17 in state 1 reads
            // "17 !".
            return std::to_string(d.requestNo) + (d.state == 0 ? " *" : d.state == 1 ? " !" : "");
        case TInspectingColumn::icRqType:
            if (IsLabel(d.id)) return "Метка";
            if (d.id == rqcode::kParameters) return "Параметры";
            return std::to_string(d.id);
        case TInspectingColumn::icCreateTime: return TimeToText(d.createTime);
        case TInspectingColumn::icRecordCount: return d.recordCount != 0 ? std::to_string(d.recordCount) : std::string();
        case TInspectingColumn::icOwner: return d.owner != 0 ? PlainNumber(d.owner) : std::string();
        case TInspectingColumn::icNode: {
            const double node = item.NodeId();
            if (node != 0) return PlainNumber(node);
            // Without a node, codes 1 and 5 are shown as working on the root; for other codes the
            // cell stays blank.
            return d.id == 1 || d.id == 5 ? "<root>" : std::string();
        }
        case TInspectingColumn::icUID: {
            // Datasource 5 with user 8 and the name Main reads "5(8) [Main]". A user equal to the
            // datasource is not repeated, and if both are 0 only "[Main]" remains.
            std::string text = std::to_string(d.datasource);
            if (d.uid != 0 && d.uid != d.datasource) text += "(" + std::to_string(d.uid) + ")";
            if (text == "0") text.clear();
            if (!item.datasourceName.empty()) text += (text.empty() ? "[" : " [") + item.datasourceName + "]";
            return text;
        }
        case TInspectingColumn::icSendCount: return grouped(static_cast<double>(d.sended));
        case TInspectingColumn::icReceiveCount:
            if (IsLabel(d.id)) return grouped(static_cast<double>(CharCount(item.note)));
            return grouped(static_cast<double>(d.received));
        case TInspectingColumn::icError: {
            std::string text;
            // A request sent once is the normal case and gets no remark about the number of runs.
            if (d.sendCount > 1) {
                const int32_t n = d.sendCount;
                // Picks the Russian word form by the last digit: 21 takes the form for one, 23
                // that for two to four, 25 that for many. The range 10 to 20 is tested first,
                // because 11 to 14 would otherwise match the tests of the last digit.
                const char* word = n >= 10 && n <= 20 ? " запусков. "
                                   : n % 10 == 1      ? " запуск. "
                                   : n % 10 >= 2 && n % 10 <= 4 ? " запуска. "
                                                                : " запусков. ";
                text = std::to_string(n) + word;
            }
            for (const std::string* part : {&item.error, &item.note}) {
                if (part->empty()) continue;
                if (!text.empty()) text += "\r\n";
                text += *part;
            }
            return text + ContentStamps(item, !text.empty());
        }
        case TInspectingColumn::icFrameNo: {
            // A create frame of 0 means no frames were recorded.
            if (item.createFrame == 0) return {};
            // Signed 64-bit values let a missing frame of 0 give a negative difference instead of
            // a huge unsigned one. Frames 100, 101, 105 and 106 read "100 6=1+4+1": the start, the
            // whole span, then sending, waiting and receiving.
            const int64_t c = item.createFrame, s = item.sendFrame, e = item.completeFrame;
            // Without a receive frame the completing one stands in for it, so the last part
            // becomes 0 and the parts still add up to the whole.
            const int64_t r = item.receiveFrame != 0 ? item.receiveFrame : item.completeFrame;
            return std::to_string(c) + " " + std::to_string(e - c) + "=" + std::to_string(s - c) + "+" +
                   std::to_string(r - s) + "+" + std::to_string(e - r);
        }
        default: return grouped(ColumnNumber(item, column));
    }
}

std::string TRequestInspectorModel::GetLineText(const TInspecting& item) const {
    std::string out;
    for (size_t c = 0; c < kInspectingColumnCount; ++c) {
        const auto column = static_cast<TInspectingColumn>(c);
        const std::string text = InspectingToText(column, item);
        // A column that holds only white space counts as empty, so neither its label nor a
        // separator appears.
        if (QString::fromStdString(text).trimmed().isEmpty()) continue;
        if (!out.empty()) out += "; ";
        out += InspectingColumnText(column).label + text;
    }
    return out;
}

std::string TRequestInspectorModel::KindHint(const TInspecting& item) const {
    // The hint of a label is its own text; the description by code is used for all other requests.
    if (IsLabel(item.data.id)) return item.note;
    std::string hint = GetRequestDesc(item.data.id);
    if (item.data.id == rqcode::kAuditEvent && !item.note.empty()) hint += "\rСобытие: " + item.note;
    return hint;
}

// ---------------------------------------------------------------------------------------------
// Parameter streams

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Measures in characters as shown, not bytes, so Cyrillic captions line up with Latin ones. A text
// already wide enough is returned whole.
std::string PadRight(const std::string& text, size_t width) {
    const size_t length = CharCount(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

// Gives "Name[12]" for a known field 12 and just "[12]" when there is no table or the field is not
// found, so the number is shown in either case.
std::string FieldName(ITableMetadata* table, int32_t fieldId) {
    TFieldDescriptor field;
    const std::string id = "[" + std::to_string(fieldId) + "]";
    return table && table->GetFieldByID(fieldId, field) ? field.Name + id : id;
}

std::string Utf16Text(TTaggedReader& r) {
    std::u16string text;
    r.GetUnicode(text);
    return platform::Utf16ToUtf8(text);
}

// The codes for which RequestParamsToString decodes the parameters. GetFilterParamText has a list
// of its own, which also holds 501, so a new code may have to go into both.
bool IsDataRequestText(int32_t code) { return code == 31 || code == 504 || code == 506 || code == rqcode::kParameters; }

}  // namespace

TRequestInspectorModel::TNodeParameters::TNodeParameters() = default;
TRequestInspectorModel::TNodeParameters::TNodeParameters(TNodeParameters&&) noexcept = default;
TRequestInspectorModel::TNodeParameters::~TNodeParameters() = default;

std::string TRequestInspectorModel::ConstantTitle(int32_t id) const {
    const ComPtr<IGlobalConsts> constants = kernel ? kernel->GetGlobalConsts() : nullptr;
    if (!constants) return {};
    TConstDescriptor descriptor;
    constants->GetDescriptorByID(id, descriptor);
    return descriptor.title;
}

const TInspecting* TRequestInspectorModel::CurrentItem() const {
    if (current < 0 || static_cast<size_t>(current) >= list->Count()) return nullptr;
    return list->GetInspecting(static_cast<size_t>(current));
}

// Works in two steps: it first collects a row per parameter, then writes them padded, because the
// column widths are known only once all rows are read. Tag 1 starts a parameter, and the tags
// after it add to the newest row.
void TRequestInspectorModel::DataParamsToString(std::string& out, TTaggedReader& r, const TParametersList* params) const {
    struct Row {
        std::string id, caption, values;
        bool known = false;
    };
    std::vector<Row> rows;
    std::string separator = " ";
    size_t idWidth = 0, captionWidth = 0;
    const auto value = [&](const std::string& text) {
        // The first value of a parameter follows a space and the others a comma, so three values
        // read " 1,2,3"; tag 1 sets the separator back for the next row.
        rows.back().values += separator + text;
        separator = ",";
    };
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        // Values before the first parameter have no row to go to, and calling back() on the empty
        // vector would be undefined.
        if (tag != 1 && rows.empty()) {
            r.Skip();
            continue;
        }
        switch (tag) {
            case 1: {
                const int32_t id = r.GetInt();
                Row& row = rows.emplace_back();
                row.id = "[" + std::to_string(id) + "]";
                const TParamDescriptor* p = params ? params->Find(id) : nullptr;
                row.known = p != nullptr;
                row.caption = p ? p->Caption : "???";
                separator = " ";
                break;
            }
            case 2: r.Skip(), value("<NULL>"); break;
            case 3: value(std::to_string(r.GetInt())); break;
            case 4: value(FloatToStr(r.GetDouble())); break;
            case 5: value(DateTimeText(r.GetDouble())); break;
            case 6: value(Quoted(AnsiToString(r.GetAnsi()))); break;
            case 8: {
                const double start = r.GetDouble();
                // Tags 8 and 9 are the two ends of one interval, so the end is read here together
                // with its start and shown as one value.
                const double end = r.NextTag() == 9 ? r.GetDouble() : 0;
                value("[" + DateTimeText(start) + "," + DateTimeText(end) + "]");
                break;
            }
            case 10: r.Skip(), value("<BLOB>"); break;
            case 11: value(Quoted(Utf16Text(r))); break;
            case 7: r.Skip(), rows.back().values += " <IGNORED>"; break;
            case 12: {
                const int32_t code = r.GetInt();
                rows.back().values += " <ФУНКЦИЯ> " + GetFuncName(static_cast<TDateTimeFunction>(static_cast<uint8_t>(code))) +
                                      "[" + std::to_string(code) + "]";
                break;
            }
            case 13: {
                const int32_t id = r.GetInt();
                rows.back().values += " <КОНСТАНТА> " + ConstantTitle(id) + "[" + std::to_string(id) + "]";
                break;
            }
            case 14: {
                std::string caption = r.GetString();
                // A caption from the stream is only a substitute: the one from the node's own
                // parameter list wins if the id was found there.
                if (!rows.back().known) rows.back().caption = std::move(caption);
                break;
            }
            default: r.Skip();
        }
    }
    if (rows.empty()) return;
    // With the ids "[5]" and "[120]" the width is 5, and both are padded to 7 characters, leaving
    // at least two spaces before the caption.
    for (const Row& row : rows) {
        idWidth = std::max(idWidth, CharCount(row.id));
        captionWidth = std::max(captionWidth, CharCount(row.caption));
    }
    out += "\r\nПараметры: ";
    for (const Row& row : rows) out += "\r\n" + PadRight(row.id, idWidth + 2) + PadRight(row.caption, captionWidth + 2) + row.values;
}

// Finds what is needed to put names to a request's numbers: the parameters of its node and the
// table whose fields it uses. Both come out empty for other node types or without a session, and
// the texts then show bare numbers.
TRequestInspectorModel::TNodeParameters TRequestInspectorModel::CreateParametersList(double nodeId, int32_t nodeType) const {
    TNodeParameters out;
    out.params = std::make_unique<TParametersList>(nullptr, kernel);
    // The factory is asked for once and kept, as this runs for each request whose parameters are
    // shown.
    if (!tableFactory_ && kernel) tableFactory_ = GetKernelComponent<ITableFactory>(kernel.Get(), "table_metadata");
    const auto tableOf = [&](double tableId) {
        ComPtr<ITableMetadata> table;
        if (tableFactory_ && tableId != 0) tableFactory_->GetTableMetadata(table.Put(), tableId);
        return table;
    };
    using namespace nodetype;
    // A table node is its own table and has no parameters, so its content need not be read.
    if (nodeType == kTable) {
        out.table = tableOf(nodeId);
        return out;
    }
    if (nodeType != kSearch && nodeType != kCalcModule && nodeType != kCalculatedTable && nodeType != kQuery) return out;
    const ComPtr<IKivoraSession> session = Session();
    ComPtr<INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) return out;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> content;
    ComPtr<IError> error;
    storage->GetContent(nodeId, stamp, content, error.Put(), checksum);
    CheckError(error);
    // The tag that stands directly before the reference to the node's table, which differs by node
    // type. 0 means that this type has none, and the scan then looks for no table.
    const TBinTag tableMark = nodeType == kCalculatedTable ? 6 : nodeType == kCalcModule ? 0 : 1;
    double tableId = 0;
    std::vector<uint8_t> parameters;
    bool found = false;
    // The parameters are the stream after 153, at the top or inside the stream after 152.
    const std::function<void(TTaggedReader&, bool)> scan = [&](TTaggedReader& r, bool top) {
        std::unique_ptr<TMemoryTaggedReader> nested;
        // The content comes in pairs: a mark tag tells what the item after it means. The previous
        // tag is therefore remembered, and it starts at 0 anew for a nested stream.
        TBinTag previous = 0;
        for (TBinTag tag = r.NextTag(); tag != 0; previous = tag, tag = r.NextTag()) {
            if (top && tag == TagNodeRef && tableMark != 0 && previous == tableMark) {
                tableId = r.GetDouble();
            } else if (tag == TagStream && previous == 153 && !found) {
                parameters = r.GetBytes();
                found = true;
            } else if (top && tag == TagStream && previous == 152) {
                r.GetStream(nested);
                // The nested call passes false for top, so the search goes one level down at most
                // and takes no table reference from inside.
                scan(*nested, false);
            } else {
                r.Skip();
            }
        }
    };
    TMemoryTaggedReader reader(content.data(), content.size());
    scan(reader, true);
    if (found) {
        TMemoryTaggedReader p(parameters.data(), parameters.size());
        out.params->Load(p);
    }
    // With no table reference found the id is still 0, and tableOf returns null for it.
    out.table = tableOf(tableId);
    return out;
}

// Walks the parameter stream of a data request and writes one line or block per item it knows,
// inside braces. Names come from the node and its table where they are available; items without a
// text of their own are skipped.
std::string TRequestInspectorModel::DataRequestParamsToString(const TInspecting& item, double nodeId, int32_t nodeType) const {
    const TNodeParameters node = CreateParametersList(nodeId, nodeType);
    ITableMetadata* table = node.table.Get();
    std::string out = "{";
    TMemoryTaggedReader r(item.params.data(), item.params.size());
    std::unique_ptr<TMemoryTaggedReader> nested;
    bool parametersNext = false;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        // Set by tag 153, which only announces the parameters: the next item is read as their
        // stream whatever its own tag is.
        if (parametersNext) {
            parametersNext = false;
            r.GetStream(nested);
            DataParamsToString(out, *nested, node.params.get());
            continue;
        }
        switch (tag) {
            case 12: {
                int32_t sort[3];
                // Three integers: the field, a flag that is non-zero for ascending order, and the
                // number of path entries that follow as separate items.
                r.GetRaw(sort, sizeof sort);
                out += std::string("\r\nПоле сортировки ") + (sort[1] != 0 ? " по возрастанию:" : " по убыванию:") +
                       FieldName(table, sort[0]);
                // The loop also ends when the stream does, so a count larger than the entries
                // present does no harm.
                for (int32_t i = 0; i < sort[2] && r.NextTag() != 0; ++i) {
                    uint8_t entry[12];
                    r.GetRaw(entry, sizeof entry);
                    double tableId;
                    int32_t fieldId;
                    // An entry is an 8-byte table id followed by a 4-byte field id. Copying them
                    // out avoids reading a double from a byte array that may not be aligned for
                    // it.
                    std::memcpy(&tableId, entry, 8);
                    std::memcpy(&fieldId, entry + 8, 4);
                    out += "->[" + FloatToStr(tableId) + "[" + std::to_string(fieldId) + "]";
                }
                break;
            }
            case 15:
            case 36:
                r.GetStream(nested);
                DataParamsToString(out, *nested, node.params.get());
                break;
            case 22: {
                out += "\r\nЗначения по связи: ";
                r.GetStream(nested);
                // Tags inside a nested stream have meanings of their own: here 12 is a null value,
                // while on the outer level 12 is a sort field.
                for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag()) {
                    switch (t) {
                        case 10: out += "\r\n  Поле " + FieldName(table, nested->GetInt()) + " = "; break;
                        case 12: nested->Skip(), out += "<null>"; break;
                        case 13: out += std::to_string(nested->GetInt()); break;
                        case 15: out += Quoted(AnsiToString(nested->GetAnsi())); break;
                        case 16: out += DateTimeText(nested->GetDouble()); break;
                        case 11:
                        case 14: out += FloatToStr(nested->GetDouble()); break;
                        default: nested->Skip();
                    }
                }
                break;
            }
            case 23: out += "\r\nОграничение на количество записей: " + std::to_string(r.GetInt()); break;
            case 29: {
                out += "\r\nВозвращаемые поля: ";
                r.GetStream(nested);
                bool first = true;
                for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag()) {
                    if (t != 1) {
                        nested->Skip();
                        continue;
                    }
                    out += (first ? "" : ", ") + FieldName(table, nested->GetInt());
                    first = false;
                }
                break;
            }
            case 30: r.Skip(), out += "\r\nПодставлять значения параметров: да"; break;
            case 32: {
                out += "\r\nКлиентские глобальные константы: ";
                r.GetStream(nested);
                bool first = true;
                const auto add = [&](const std::string& v) {
                    out += (first ? "" : ", ") + v;
                    first = false;
                };
                for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag()) {
                    switch (t) {
                        case 19: {
                            const int32_t id = nested->GetInt();
                            out += "\r\n  [" + std::to_string(id) + "] " + ConstantTitle(id) + " = ";
                            // The heading of a constant ends with an equals sign, so its first
                            // value must come without a comma; a list of two then reads "= 1, 2".
                            first = true;
                            break;
                        }
                        case 1:
                        case 7: add(std::to_string(nested->GetInt())); break;
                        case 14: add(FloatToStr(nested->GetDouble())); break;
                        case 15: add(AnsiToString(nested->GetAnsi())); break;
                        case 16: add(DateTimeText(nested->GetDouble())); break;
                        case 17: nested->Skip(), add("<null>"); break;
                        case 26: nested->Skip(), add("<ignored>"); break;
                        case 34: add(Utf16Text(*nested)); break;
                        default: nested->Skip();
                    }
                }
                break;
            }
            case 33: out += "\r\nТочка актуальности: " + DateTimeText(r.GetDouble()); break;
            case 45: r.Skip(), out += "\r\nИнлайн поиск"; break;
            case 46: r.Skip(), out += "\r\nЗадан фильтр данных(выражение)"; break;
            case 153: r.Skip(), parametersNext = true; break;
            default: r.Skip();
        }
    }
    return out + "\r\n}";
}

// Gives an empty text if there is no kernel, no parameters, no node, the node cannot be looked up,
// or the code is not one whose parameters can be decoded.
std::string TRequestInspectorModel::RequestParamsToString(const TInspecting& item) const {
    if (!kernel || item.params.empty()) return {};
    const double node = item.data.filter != 0 ? item.data.filter : item.data.table;
    if (node == 0) return {};
    TKivNodeInfo info;
    if (const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase"))
        if (!tree->GetNodeInfo(node, info, 4)) return {};
    return IsDataRequestText(item.data.id) ? DataRequestParamsToString(item, node, info.NodeTypeID) : std::string();
}

// The line about the request itself has to come before its parameters, so these are collected in
// items and appended at the end.
void TRequestInspectorModel::Rq28_StoredProcParamText(const TInspecting& item, std::string& text, std::string& caption) const {
    caption = "Запуск сохраненной процедуры";
    std::string name, items;
    TMemoryTaggedReader r(item.params.data(), item.params.size());
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case 1:
                if (name.empty()) name = AnsiToString(r.GetAnsi());
                break;
            case 5: {
                const std::string parameter = r.GetString();
                items += " " + (parameter.empty() ? std::string("<unnamed>") : parameter);
                break;
            }
            case 10: r.Skip(), items += " <null>"; break;
            case 11: items += " " + std::to_string(r.GetInt()); break;
            case 12:
            case 13: items += " " + FloatToStr(r.GetDouble()); break;
            case 14: items += " " + AnsiToString(r.GetAnsi()); break;
            case 15: items += ": " + getFieldTypeToString(r.GetInt()); break;
            case 16: {
                const int32_t direction = r.GetInt();
                // The two low bits are independent: 1 gives IN, 2 gives OUT and 3 gives "IN OUT".
                // Each such item starts a new line, which the name and value items then extend.
                items += std::string("\r\n") + ((direction & 1) ? "IN" : "") + ((direction & 2) ? " OUT" : "");
                break;
            }
            default: r.Skip();
        }
    }
    // The first letter is a Latin C, as the text has always been shown.
    text = "Cохраненная процедура " + name;
    if (!item.note.empty()) text += "\r\nДополнительно: " + item.note;
    if (!item.error.empty()) text += "\r\nОшибка: " + item.error;
    text += "\r\nЗапрос " + GetLineText(item) + items;
}

void TRequestInspectorModel::GetFilterParamText(std::string& caption, std::string& text) const {
    // Both texts are emptied first, so any early return below leaves nothing of the row shown
    // before.
    caption.clear();
    text.clear();
    const TInspecting* item = CurrentItem();
    if (!item || item->params.empty() || !kernel) return;
    const TRequestInspecting& d = item->data;
    // Handled before the node is looked at, because a stored procedure is described from its own
    // stream and may have no node.
    if (d.id == rqcode::kStoredProc) {
        Rq28_StoredProcParamText(*item, text, caption);
        return;
    }
    const double node = item->NodeId();
    if (node == 0) return;
    TKivNodeInfo info;
    if (const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase")) {
        if (!tree->GetNodeInfo(node, info, 0)) {
            info = {};
            info.NodeID = node;
            info.Text = "???";
        }
    }
    using namespace nodetype;
    const int32_t type = info.NodeTypeID;
    caption = type == kTable              ? "Таблица "
              : type == kSearch           ? "Поиск "
              : type == kCalcModule       ? "Расчетный модуль "
              : type == kCalculatedTable  ? "Расчетная таблица "
              : type == kQuery            ? "Запрос "
                                          : "Узел ";
    caption += info.Text + "[" + FloatToStr(info.NodeID) + "]";
    text = caption;
    if (d.id == rqcode::kServerLabel) text += "\r\nМетка: " + item->note;
    if (!item->note.empty() || d.filterContentStamp != 0 || d.ownerContentStamp != 0)
        text += "\r\nДополнительно: " + item->note + ContentStamps(*item, !item->note.empty());
    if (!item->error.empty()) text += "\r\nОшибка: " + item->error;
    if (d.id == 31 || d.id == 501 || d.id == 504 || d.id == 506)
        text += "\r\nЗапрос " + GetLineText(*item) + "\r\n" + DataRequestParamsToString(*item, node, type);
    // For this code the text is replaced, not extended: everything gathered above is dropped in
    // favour of the launch parameters.
    if (d.id == rqcode::kParameters)
        text = "Параметры запуска " + GetNodeTypeName(type, 1) + "\r\n\"" + info.Text + "\" [" + FloatToStr(info.NodeID) +
               "] (dm: " + std::to_string(d.datamodel) + ")\r\n" + DataRequestParamsToString(*item, node, type);
}

// ---------------------------------------------------------------------------------------------
// Filters

bool TRequestInspectorModel::IsDataRequest(int32_t code) {
    static const int32_t kCodes[] = {24,  25,  28,  30,  31,  32,  33,  35,  45,  46,  47,  48,   51,   52,
                                     80,  83,  99,  100, 112, 504, 506, 520, 521, 522, 553, 9001, 9002, 9003};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Serves two purposes: FilterByCurrent uses it to put a row's value into a filter entry, while
// Matches and GetAvailableValues pass a fresh entry to get the value of one row. The data type it
// sets is 3 for text, 2 for a number, 4 for the create time and 10 for an owner or node.
void TRequestInspectorModel::GetFilterValue(TInspectingColumn column, const TInspecting* item,
                                            TInspectingFilterValue& value) const {
    value.text.clear();
    // Only the conditions equal and not equal can hold several numbers; for the others a list
    // collected earlier is dropped.
    if (value.cnd != TInspectingFilterOp::ifoEqual && value.cnd != TInspectingFilterOp::ifoNotEqual) value.number.clear();
    if (IsTextColumn(column)) {
        value.dataType = 3;
        if (item) value.text = InspectingToText(column, *item);
        return;
    }
    double v = 0;
    bool appended = false;
    value.dataType = 2;
    if (item) {
        const TRequestInspecting& d = item->data;
        switch (column) {
            case TInspectingColumn::icRqNo: v = d.requestNo, appended = true; break;
            case TInspectingColumn::icRqType: v = d.id, appended = true; break;
            case TInspectingColumn::icCreateTime: v = d.createTime; break;
            case TInspectingColumn::icRecordCount: v = d.recordCount; break;
            case TInspectingColumn::icOwner: v = d.owner, appended = true; break;
            case TInspectingColumn::icNode: v = item->NodeId(true), appended = true; break;
            case TInspectingColumn::icUID: v = d.datasource, appended = true; break;
            case TInspectingColumn::icSendCount: v = static_cast<double>(d.sended); break;
            case TInspectingColumn::icReceiveCount: v = static_cast<double>(d.received); break;
            default: v = ColumnNumber(*item, column);
        }
    }
    if (column == TInspectingColumn::icCreateTime) value.dataType = 4;
    if (column == TInspectingColumn::icOwner || column == TInspectingColumn::icNode) value.dataType = 10;
    if (item && appended) {
        // Lets a filter grow row by row: an entry with 5 that gets a row with 9 becomes 5 and 9,
        // and a second 9 is not added. Columns not marked as appended hold just the latest value.
        if (std::find(value.number.begin(), value.number.end(), v) == value.number.end()) value.number.push_back(v);
    } else {
        value.number = {v};
    }
}

bool TRequestInspectorModel::Matches(const TInspecting& item, TInspectingColumn column,
                                     const TInspectingFilterValue& e) const {
    TInspectingFilterValue v;
    GetFilterValue(column, &item, v);
    using Op = TInspectingFilterOp;
    if (v.dataType == 3) {
        // Compared as QString so that letter case is ignored for Cyrillic too, which a byte
        // comparison would not do.
        const QString a = QString::fromStdString(v.text), b = QString::fromStdString(e.text);
        switch (e.cnd) {
            case Op::ifoEqual: return a.compare(b, Qt::CaseInsensitive) == 0;
            case Op::ifoNotEqual: return a.compare(b, Qt::CaseInsensitive) != 0;
            case Op::ifoLike: return a.contains(b, Qt::CaseInsensitive);
            case Op::ifoNotLike: return !a.contains(b, Qt::CaseInsensitive);
            default: return false;
        }
    }
    const double x = v.number.empty() ? 0 : v.number.front();
    // With the numbers 5 and 9, equal passes either, not equal passes neither, and greater passes
    // a row of 6, since exceeding one of them is enough. On an empty list not equal passes every
    // row, while equal, greater and less pass none.
    const auto any = [&](auto pred) { return std::any_of(e.number.begin(), e.number.end(), pred); };
    switch (e.cnd) {
        case Op::ifoEqual: return any([&](double n) { return x == n; });
        case Op::ifoNotEqual: return !any([&](double n) { return x == n; });
        case Op::ifoGrater: return any([&](double n) { return x > n; });
        case Op::ifoLess: return any([&](double n) { return x < n; });
        default: return false;
    }
}

// Rebuilds the shown list from all and sorts it. keep is the number of the request to stay on; a
// negative one means the current row, which is read first, because list and current change below.
void TRequestInspectorModel::DoFilter(int32_t keep) {
    const int32_t r = RememberItemNo(keep);
    filteredList.Clear();
    bool applied = false;
    if (!emptyRqFilter && !dataRqFilter && !filterInForce) {
        // Nothing to test: every request passes, without a look at each.
        filteredList.Assign(all);
    } else {
        for (size_t i = 0; i < all.Count(); ++i) {
            TInspecting* item = all.GetInspecting(i);
            // Requests with no duration are dropped, except labels and audit events, which would
            // otherwise always vanish.
            if (emptyRqFilter && !KeepsZeroTime(item->data.id) && item->Duration() == 0) continue;
            if (dataRqFilter && !IsDataRequest(item->data.id)) continue;
            bool pass = true;
            if (filterInForce) {
                // All column conditions must hold, and the loop stops at the first that fails.
                for (size_t c = 0; c < kInspectingColumnCount && pass; ++c) {
                    if (filter[c].cnd == TInspectingFilterOp::ifoNone) continue;
                    // Notes that a column condition was really tested; without one, filterInForce
                    // goes back to false after the loop, even if ApplyFilter has just set it.
                    applied = true;
                    pass = Matches(*item, static_cast<TInspectingColumn>(c), filter[c]);
                }
            }
            if (pass) filteredList.Add(item);
        }
    }
    // When nothing filters, the full list itself is shown, and a sort then orders that list
    // directly.
    list = dataRqFilter || emptyRqFilter || applied ? &filteredList : &all;
    filterInForce = applied;
    // The old index belongs to the old list. DoSort finds the row again by number.
    current = -1;
    ++selChangeNo;
    DoSort(r);
}

void TRequestInspectorModel::ApplyFilter() {
    filterInForce = true;
    DoFilter(-1);
}

// With clearValues false the conditions stay in their entries, so ApplyFilter can put them in
// force again later.
void TRequestInspectorModel::ClearFilter(bool clearValues, int32_t keep) {
    const int32_t r = RememberItemNo(keep);
    filterInForce = false;
    if (clearValues)
        for (TInspectingFilterValue& entry : filter) entry = {};
    DoFilter(r);
}

// Only prepares the condition for one column; the list does not change until ApplyFilter is
// called.
void TRequestInspectorModel::FilterByCurrent(TInspectingColumn column) {
    TInspectingFilterValue& entry = filter[static_cast<size_t>(column)];
    // A column without a condition starts as equal with an empty list, so numbers left from
    // earlier use do not come back. An existing condition is kept and only gets the new value.
    if (entry.cnd == TInspectingFilterOp::ifoNone) {
        entry.cnd = TInspectingFilterOp::ifoEqual;
        entry.number.clear();
    }
    if (current >= 0 && static_cast<size_t>(current) < list->Count())
        GetFilterValue(column, list->GetInspecting(static_cast<size_t>(current)), entry);
}

void TRequestInspectorModel::ToggleDataFilter() {
    dataRqFilter = !dataRqFilter;
    // Here -1 keeps the current request current if it passes the new setting; otherwise the first
    // row takes over.
    DoFilter(-1);
}

void TRequestInspectorModel::ToggleEmptyTimeFilter() {
    emptyRqFilter = !emptyRqFilter;
    DoFilter(-1);
}

// Reads the full list and not the shown one, so values hidden by the present filter can still be
// chosen. Each value appears once, in the order it is first met.
std::vector<QVariant> TRequestInspectorModel::GetAvailableValues(TInspectingColumn column) const {
    std::vector<QVariant> out;
    std::unordered_set<double> numbers;
    std::unordered_set<std::string> texts;
    for (size_t i = 0; i < all.Count(); ++i) {
        const TInspecting& item = *all.GetInspecting(i);
        if (IsTextColumn(column)) {
            std::string text = InspectingToText(column, item);
            if (texts.insert(text).second) out.emplace_back(QString::fromStdString(text));
            continue;
        }
        TInspectingFilterValue v;
        GetFilterValue(column, &item, v);
        // The entry is fresh and an item was passed, so GetFilterValue has left exactly one number
        // in it.
        const double n = v.number.front();
        if (!numbers.insert(n).second) continue;
        // Duplicates are tested by tick, but what is handed out is the date. In the other columns
        // a 0 becomes an empty value.
        if (column == TInspectingColumn::icCreateTime)
            out.emplace_back(TickToDateTime(item.data.createTime));
        else
            out.push_back(n == 0 ? QVariant() : QVariant(n));
    }
    return out;
}

std::string TRequestInspectorModel::PrepareFilterNumberValue(TInspectingColumn column, double number) const {
    if (column == TInspectingColumn::icCreateTime) return TimeToText(static_cast<uint32_t>(number));
    return PlainNumber(number);
}

// A filter on the create time holds ticks, not dates, so the number is turned into a date here.
// The date depends on the current reference pair and changes when a file is opened.
double TRequestInspectorModel::GetFilterNumberValue(TInspectingColumn column, double number) const {
    if (column == TInspectingColumn::icCreateTime) return TickToDateTime(static_cast<uint32_t>(std::trunc(number)));
    return number;
}

std::string TRequestInspectorModel::GetColumnCaption(TInspectingColumn column) {
    return InspectingColumnText(column).caption;
}

// ---------------------------------------------------------------------------------------------
// Order

void TRequestInspectorModel::HeaderClick(TInspectingColumn column, bool shift) {
    const auto key = std::find_if(sortList.begin(), sortList.end(), [&](const TInspectingSort& s) { return s.col == column; });
    if (!shift) {
        // A plain click leaves a single key: a column already among the keys turns its direction,
        // a new one starts ascending. With shift the other keys and their order stay, so node
        // followed by shift and time sorts by node first.
        sortList = key != sortList.end() ? TInspectingSortList{{column, !key->reverse}} : TInspectingSortList{{column, false}};
    } else if (key != sortList.end()) {
        key->reverse = !key->reverse;
    } else {
        sortList.push_back({column, false});
    }
    DoSort(-1);
}

void TRequestInspectorModel::ClearSort() {
    // No keys means the default order of Sort, by request number with the highest first.
    sortList.clear();
    DoSort(-1);
}

void TRequestInspectorModel::DoSort(int32_t keep) {
    // An empty list has no first row, so current is left as it is, which after DoFilter is -1.
    if (list->Count() == 0) return;
    const int32_t r = RememberItemNo(keep);
    list->Sort(sortList);
    // The first row is the fallback for when no number was given or the request is not in the list
    // any more.
    current = 0;
    if (r <= 0) return;
    for (size_t i = 0; i < list->Count(); ++i)
        if (list->GetInspecting(i)->data.requestNo == r) {
            current = static_cast<int32_t>(i);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Files

bool TRequestInspectorModel::IsSelectedRql(int32_t requestNo) const {
    // An empty selection stands for all requests, so saving without having marked anything saves
    // the whole list.
    return selectedRq.empty() || selectedRq.count(requestNo) != 0;
}

// Picks the requests whose server data goes into the file: shown, selected, and neither a label
// nor an audit event. With srql set, those shorter than rqlTime are left out too, even if allSrql
// is also set.
std::vector<int32_t> TRequestInspectorModel::ServerDataRequests(const TSaveRequestInspectorToFileArgs& args) const {
    std::vector<int32_t> out;
    if (!args.allSrql && !args.srql) return out;
    for (size_t i = 0; i < list->Count(); ++i) {
        const TInspecting& item = *list->GetInspecting(i);
        if (!IsSelectedRql(item.data.requestNo) || KeepsZeroTime(item.data.id)) continue;
        if (args.srql && item.Duration() < args.rqlTime) continue;
        out.push_back(item.data.requestNo);
    }
    return out;
}

void TRequestInspectorModel::SaveToFile(const TSaveRequestInspectorToFileArgs& args) {
    const ComPtr<IKivoraSession> session = Session();
    std::vector<uint8_t> srql;
    // The server data is fetched before the file is touched, so a failed request leaves no partly
    // written file. A session is required only if there is something to ask for.
    if (const std::vector<int32_t> asked = ServerDataRequests(args); !asked.empty()) {
        if (!session) throw Exception("Нет сессии для получения серверных данных запросов");
        double sessionId = 0;
        session->GetSessionId(&sessionId);
        srql = ExecuteSyncRequest(session.Get(), kRequestMonitor, 0, RqlServerDataParams(asked, sessionId));
    }
    WriteFileReplacing(args.fileName, [&](TStream& out) {
        TZipWriter zip(&out);
        StoreRQLToZip(*list, zip, srql, [this](int32_t no) { return IsSelectedRql(no); }, session.Get());
        // Has to run inside the callback, while the stream is still open, because a zip gets its
        // directory of entries at the very end.
        zip.Finish();
    });
}

void TRequestInspectorModel::LoadFromFile(const std::string& fileName) {
    // Done for the first file only: ownWidths stays set, so widths changed afterwards survive the
    // opening of another file.
    if (!_fileMode && !ownWidths) {
        columnWidths = DefaultInspectorColumnWidths();
        ownWidths = true;
    }
    std::vector<uint8_t> bytes, srql;
    {
        // The inner block closes the archive as soon as its entries are in memory, before they are
        // decoded.
        TZipReader zip(fileName);
        const int64_t data = zip.IndexOfEntry(".data");
        // The requests are the one entry a file must have. A missing ".srql" is normal, as it is
        // written only when server data was saved.
        if (data < 0) throw Exception("Файл \"" + fileName + "\" поврежден или не того типа.");
        bytes = ReadArchiveEntry(zip, data, kMaxRqlEntry, fileName);
        if (const int64_t s = zip.IndexOfEntry(".srql"); s >= 0) srql = ReadArchiveEntry(zip, s, kMaxRqlEntry, fileName);
    }
    TRqlData loaded = ReadRqlData(bytes);
    // Read whole: only now the frame's requests are replaced.
    filterInForce = false;
    filteredList.Clear();
    all.Clear();
    created.Clear();
    executed.Clear();
    // The requests stay at their addresses when the list is moved, so all can be filled with
    // pointers from ready right after.
    ready = std::move(loaded.requests);
    for (size_t i = 0; i < ready.Count(); ++i) all.Add(ready.GetInspecting(i));
    // Ticks in the file have meaning only against the date and tick saved with them. If one is
    // missing, the value the model already has stays in use.
    if (loaded.hasDate) tickDateTime = loaded.date;
    if (loaded.hasTick) tickTime = loaded.tick;
    for (size_t i = 0; i < ready.Count(); ++i) {
        TRequestInspecting& d = ready.GetInspecting(i)->data;
        // A request in state 1 was still running when the file was saved, so the moment of saving
        // is taken as its end: created at 5000 and saved at 8000 gives 3000. This has to follow
        // the assignment of tickTime above.
        if (d.state == 1) d.endReceive = tickTime;
    }
    _srqlContent = std::move(srql);
    _fileMode = true;
    srqlFileName = fileName;
    selectedRq.clear();
    ++selChangeNo;
    current = -1;
    list = &all;
    // The column conditions were switched off above, but the data and empty-time filters keep
    // their settings and apply to the file as well.
    DoFilter(-1);
    caption = "Файл инспектора запросов - " + fileName;
}

}  // namespace kiv
