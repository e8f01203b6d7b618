/*
 * Turns the clock marks and sizes of finished requests into figures for three outputs that are
 * switched separately: statistics per request code, a text trace and a binary trace. AddStatSync
 * hands each request to the outputs that are on. Statistics and the text trace gather in memory
 * until Tick, or switching them off, writes them; binary records go to their own file, which
 * CloseBinaryTrace ends with totals. One lock guards the shared tables; the statistics and the
 * text trace are formatted and written outside it, from copies, while binary records are written
 * under it.
 */
#include "kivnet/diagnostics/PerfomanceRequestLog.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {

// The sums of one request code: c counts requests and errors the failed ones, tt to rt add up the
// client's intervals, ss and rs the bytes sent and received, rc the records, and att to ast the
// server's intervals. The intervals are defined in AddStatSync.
struct PerfomanceRequestLog::Stat {
    uint32_t c = 0, tt = 0, pt = 0, st = 0, wt = 0, rt = 0;
    int64_t ss = 0, rs = 0;
    uint32_t rc = 0, errors = 0, att = 0, apt = 0, art = 0, ast = 0;
};

// The largest single value of each figure; a trailing m marks the counterpart of a sum in Stat.
struct PerfomanceRequestLog::Max {
    uint32_t tm = 0, pm = 0, sm = 0, wm = 0, rm = 0;
    int64_t ssm = 0, rsm = 0;
    uint32_t rcm = 0, attm = 0, aptm = 0, artm = 0, astm = 0;
};

// The figures of one request, computed once in AddStatSync so that the outputs that use them
// agree.
struct PerfomanceRequestLog::Figures {
    uint32_t tt, pt, st, wt, rt;
    int64_t ss, rs;
    uint32_t rc, att, apt, art, ast;
    bool error;
};

// A single request kept for the "long" elements of a flush. An id of 0 marks a free slot, which
// Flush passes over.
struct PerfomanceRequestLog::Long {
    int32_t id = 0, no = 0, requestNo = 0, datamodel = 0, datasource = 0, uid = 0;
    double table = 0, filter = 0, owner = 0;
    uint32_t crc = 0, paramCrc = 0;
    Figures f{};
};

// The binary trace's sums for one code and the checksum of its requests; 1 is the start value of
// Adler-32.
struct PerfomanceRequestLog::BinaryRecord {
    Stat sums;
    uint32_t crc = 1;
};

// The writer refers to the file, so the file is declared first: members are built in this order
// and destroyed in reverse. The struct has to stay where it was made, which holding it by pointer
// ensures.
struct PerfomanceRequestLog::BinaryTrace {
    PrivateFile file;
    adt::StreamTaggedWriter writer{file};
    std::string name;
    uint32_t chain = 1;
    std::unique_ptr<BinaryRecord[]> records{new BinaryRecord[kCodes]};
    Cache caches[2];
};

namespace {

// Guards the four version strings below and nothing else; the log's own lock does not cover them.
std::mutex g_versionMutex;
std::string g_client, g_server, g_host, g_agent;

// One element: "\r\n<name", attributes, "/>".
class Element {
public:
    Element(adt::StringBuilder& text, const char* name) : text_(text) { text_.Append("\r\n<").Append(name); }
    // Numbers are written without the formatting machinery: a request writes about sixty.
    template <class Number>
    Element& N(const char* name, Number v) {
        Name(name);
        // Room for the 20 digits of the largest 64-bit number and a sign; the digits are filled in
        // from the end.
        char digits[24];
        char* p = digits + sizeof digits;
        bool negative = false;
        if constexpr (std::is_signed_v<Number>) negative = v < 0;
        // The magnitude is taken in unsigned arithmetic, because negating the smallest signed
        // number would overflow. For -5 the result is 5, and the sign is put in front afterwards.
        uint64_t rest = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (negative) *--p = '-';
        text_.AppendBuffer(p, static_cast<int32_t>(digits + sizeof digits - p));
        return Close();
    }
    Element& U(const char* name, uint32_t v) { return N(name, v); }
    Element& I(const char* name, int32_t v) { return N(name, v); }
    Element& I64(const char* name, int64_t v) { return N(name, v); }
    Element& U64(const char* name, uint64_t v) { return N(name, v); }
    Element& D(const char* name, double v) {
        Name(name).AppendDouble(v);
        return Close();
    }
    Element& S(const char* name, const char* v) {
        Name(name).Append(v);
        return Close();
    }
    Element& Date() {
        Name("date");
        AppendLocalTimeStamp(text_);
        return Close();
    }
    Element& Version() {
        // Held until all four attributes are appended, since SetVersionFacts could otherwise
        // replace a string while its characters are being read.
        std::lock_guard<std::mutex> lock(g_versionMutex);
        S("client_version", g_client.c_str());
        S("server_version", g_server.c_str());
        S("server_host", g_host.c_str());
        return S("agent_name", g_agent.c_str());
    }
    Element& Speed(const char* name, uint32_t time, uint32_t count) {
        char buffer[40];
        // The average time of a request in seconds: 4500 ms over 3 requests give "1.500". A count
        // of 0 gives "0.000" instead of a division by zero.
        std::snprintf(buffer, sizeof buffer, "%.3f", count ? double(time) / count / 1000.0 : 0.0);
        return S(name, buffer);
    }
    void End() { text_.Append("/>"); }
    adt::StringBuilder& Text() { return text_; }

private:
    adt::StringBuilder& Name(const char* name) { return text_.Append(" ").Append(name).Append("=\""); }
    Element& Close() {
        text_.Append("\"");
        return *this;
    }
    adt::StringBuilder& text_;
};

constexpr uint32_t kSlowLong = 3000;

// Fills in the time in milliseconds above which a request of each code is reported as slow: 2000
// unless one of the lists below raises it. The codes index the array directly, so each listed code
// has to stay below kCodes.
void InitLimits(uint32_t* limits) {
    std::fill(limits, limits + PerfomanceRequestLog::kCodes, 2000u);
    for (uint32_t c : {10, 11, 13, 88}) limits[c] = 3000;
    for (uint32_t c :
         {12, 16, 17, 27, 28, 30, 31, 33, 34, 37, 51, 63, 64, 77, 79, 80, 83, 84, 97, 99, 100, 110, 504, 506})
        limits[c] = 5000;
    for (uint32_t c : {32, 35, 501, 502}) limits[c] = 9000;
}

// Carries a running Adler-32 over one request: the code as four bytes, lowest first (258 becomes
// 2, 1, 0, 0), then the eight bytes of the node id as they lie in memory, then the body. The
// result depends on the order of the requests, so callers have to add them one at a time.
void Chain(uint32_t& crc, uint32_t code, double nodeId, std::string_view body) {
    uint8_t bytes[4] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)};
    crc = static_cast<uint32_t>(adler32(crc, bytes, 4));
    crc = static_cast<uint32_t>(adler32(crc, reinterpret_cast<const Bytef*>(&nodeId), 8));
    // An empty view may hold a null pointer, for which zlib's adler32 returns its start value 1;
    // the call would then throw away the chain so far.
    if (!body.empty())
        crc = static_cast<uint32_t>(adler32(crc, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
}

}  // namespace

// The time between two clock marks, where 0 stands for a mark that was never set and makes the
// interval 0. Marks 1000 and 1250 give 250.
uint32_t PerformanceInterval(uint32_t a, uint32_t b) noexcept {
    if (a == 0 || b == 0) return 0;
    return b >= a ? b - a : a - b - 1;
}

// Replaces the four strings under one lock, so an element never mixes facts of two calls.
void SetVersionFacts(std::string_view client, std::string_view server, std::string_view host, std::string_view agent) {
    std::lock_guard<std::mutex> lock(g_versionMutex);
    g_client = client;
    g_server = server;
    g_host = host;
    g_agent = agent;
}

namespace {

// Writes the attributes common to the slow-request element and the flushed "rq" element. It is a
// template because Stat and Max are private to the log class: a free function cannot name them but
// can deduce them.
template <class StatT, class MaxT>
void StatAttributes(Element& e, uint32_t code, const StatT& s, const MaxT& m) {
    e.I("id", int32_t(code)).U("c", s.c).U("tt", s.tt).U("pt", s.pt).U("st", s.st).U("wt", s.wt).U("rt", s.rt);
    e.I64("ss", s.ss).I64("rs", s.rs).U("rc", s.rc);
    e.U("tm", m.tm).U("pm", m.pm).U("sm", m.sm).U("wm", m.wm).U("rm", m.rm).I64("ssm", m.ssm).I64("rsm", m.rsm);
    e.U("rcm", m.rcm);
    e.U("att", s.att).U("apt", s.apt).U("art", s.art).U("ast", s.ast);
    e.U("attm", m.attm).U("aptm", m.aptm).U("artm", m.artm).U("astm", m.astm);
}

// Index 0 is the node cache and index 1 the blob cache, the order in which CountCache fills them;
// the third element adds the two.
template <class CacheT>
void CacheElements(adt::StringBuilder& text, const CacheT caches[2]) {
    Element(text, "nodeCache")
        .U("count", caches[0].requests)
        .U("hitCount", caches[0].hits)
        .U("time", caches[0].time)
        .End();
    Element(text, "blobCache")
        .U("count", caches[1].requests)
        .U("hitCount", caches[1].hits)
        .U("time", caches[1].time)
        .End();
    Element(text, "allCache")
        .U("count", caches[0].requests + caches[1].requests)
        .U("hitCount", caches[0].hits + caches[1].hits)
        .U("time", caches[0].time + caches[1].time)
        .End();
}

// Adds one request to a code's sums, for the statistics and the binary trace alike. The caller
// sees to the locking when the sums are shared.
void AddFigures(auto& s, const auto& f) {
    ++s.c;
    s.tt += f.tt;
    s.pt += f.pt;
    s.st += f.st;
    s.wt += f.wt;
    s.rt += f.rt;
    s.ss += f.ss;
    s.rs += f.rs;
    s.rc += f.rc;
    if (f.error) ++s.errors;
    s.att += f.att;
    s.apt += f.apt;
    s.art += f.art;
    s.ast += f.ast;
}

}  // namespace

// The tables get their full size once, so a code below kCodes can be used as an index without a
// further check.
PerfomanceRequestLog::PerfomanceRequestLog()
    : sums_(new Stat[kCodes]), maxima_(new Max[kCodes]), longs_(new Long[kLongEntries]) {
    InitLimits(limits_);
}

PerfomanceRequestLog::~PerfomanceRequestLog() = default;

// ---------------------------------------------------------------------------------------------
// Statistics

void PerfomanceRequestLog::EnableStatistics(bool on) {
    bool was;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::ReceivedTraficSync");
        was = statistics_;
        if (on != was) lastFlush_ = RequestClock();
        statistics_ = on;
    }
    if (was && !on) {
        Flush();
        return;
    }
    if (!on) return;
    adt::StringBuilder text;
    Element(text, "STARTED").Date().Version().End();
    WritePerformanceLog(false, text);
    WritePerformanceLog(true, text);
}

bool PerfomanceRequestLog::isEnabledSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::isEnabledSync");
    return statistics_;
}

// True while at least one of the three outputs would take a finished request.
bool PerfomanceRequestLog::AcceptStatSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::AcceptStatSync");
    return statistics_ || trace_ || binary_;
}

// Computes the intervals and passes them on. With startTime 1000, startSend 1010, endSend 1015,
// startReceive 1100 and endReceive 1130, tt is 130, pt 10, st 5, wt 85 and rt 30; the last four
// add up to tt. A mark that is missing makes the intervals on both sides of it 0.
void PerfomanceRequestLog::AddStatSync(const FinishedRequestFacts& request) {
    const kiv::TRequestInspecting& i = request.info;
    const uint32_t* w = request.server.words;
    Figures f;
    f.tt = PerformanceInterval(i.startTime, i.endReceive);
    f.pt = PerformanceInterval(i.startTime, i.startSend);
    f.st = PerformanceInterval(i.startSend, i.endSend);
    f.wt = PerformanceInterval(i.endSend, i.startReceive);
    f.rt = PerformanceInterval(i.startReceive, i.endReceive);
    f.ss = i.sended;
    f.rs = i.received;
    f.rc = i.recordCount;
    // Server marks 1, 2, 4 and 3 stand in words 0, 2, 3 and 4.
    f.att = PerformanceInterval(w[0], w[3]);
    // By these marks apt runs from 1 to 2, art from 2 to 3 and ast from 3 to 4; with all four set
    // and in order they add up to att.
    f.apt = PerformanceInterval(w[0], w[2]);
    f.art = PerformanceInterval(w[2], w[4]);
    f.ast = PerformanceInterval(w[4], w[3]);
    f.error = (i.flags & 1) != 0;
    // Each test takes and releases the lock by itself, so an output can be switched off between
    // the test and the call; AddBinaryRecord therefore looks at the trace again.
    if (IsBinaryTraceEnabledSync()) AddBinaryRecord(request, f);
    if (IsTraceEnabledSync()) AddTraceElement(request, f);
    if (isEnabledSync()) AddStatistics(request, f);
}

// Cache types 1 and 2 go to entries 0 and 1, and requests of other types are not counted. The time
// grows for hits and misses alike. Both callers hold the lock, which this method does not take.
void PerfomanceRequestLog::CountCache(Cache caches[2], const kiv::TRequestInspecting& info, uint32_t tt) {
    if (info.cacheType != 1 && info.cacheType != 2) return;
    Cache& c = caches[info.cacheType - 1];
    ++c.requests;
    if (info.state != 0) ++c.hits;  // the record's cache-hit mark
    c.time += tt;
}

void PerfomanceRequestLog::AddStatistics(const FinishedRequestFacts& request, const Figures& f) {
    const kiv::TRequestInspecting& i = request.info;
    // A negative id turns into a very large number here, so the one comparison below catches it
    // too: -1 becomes 4294967295.
    const uint32_t code = static_cast<uint32_t>(i.id);
    if (code >= kCodes) {
        {
            // Said once per connection: a command above the table is usually sent over and over,
            // and two log appends per request would cost more than the request itself.
            adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddStatSync too big");
            if (std::find(tooBigSaid_.begin(), tooBigSaid_.end(), code) != tooBigSaid_.end()) return;
            tooBigSaid_.push_back(code);
        }
        adt::StringBuilder text;
        text.Append("Too big request id: ").AppendUnsigned(code);
        adt::LogWrite(adt::kLogError, std::string_view(text.c_str(), text.Length()));
        return;
    }
    // The new values are worked out in local copies, which also serve the slow-request element
    // further down, so that no text is built under the lock.
    Stat s;
    Max m;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::getRqStat");
        s = sums_[code];
        m = maxima_[code];
    }
    AddFigures(s, f);
    m.tm = std::max(m.tm, f.tt);
    m.pm = std::max(m.pm, f.pt);
    m.sm = std::max(m.sm, f.st);
    m.wm = std::max(m.wm, f.wt);
    m.rm = std::max(m.rm, f.rt);
    m.ssm = std::max(m.ssm, f.ss);
    m.rsm = std::max(m.rsm, f.rs);
    m.rcm = std::max(m.rcm, f.rc);
    m.attm = std::max(m.attm, f.att);
    m.aptm = std::max(m.aptm, f.apt);
    m.artm = std::max(m.artm, f.art);
    m.astm = std::max(m.astm, f.ast);
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddStatSync cache stat");
        CountCache(caches_, i, f.tt);
    }
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::setRqStat");
        sums_[code] = s;
        maxima_[code] = m;
        hasData_ = true;
        // One past the highest code seen, so that Flush copies only the used part of the tables:
        // code 88 makes it at least 89.
        if (static_cast<int32_t>(code) >= codeBound_) codeBound_ = static_cast<int32_t>(code) + 1;
    }
    // Only a time above the limit counts: at a limit of 2000, a request of 2000 ms is not reported
    // and one of 2001 ms is. The element goes to the warning log at once, without waiting for a
    // flush.
    if (f.tt > limits_[code]) {
        adt::StringBuilder text;
        Element e(text, "rq ");
        StatAttributes(e, code, s, m);
        AppendLocalTimeStamp(text);
        e.I("datamodel", i.datamodel).D("t", i.table).D("f", i.filter).U("pcrc", i.paramCrc).U("crc", i.crc);
        e.D("o", i.owner).I64("ss", f.ss).I64("rs", f.rs).U("rc", f.rc);
        if (f.error) e.S("error", "yes");
        e.End();
        WritePerformanceLog(true, text);
    }
    if (limits_[code] > kSlowLong) {
        Long entry;
        entry.id = i.id;
        entry.no = i.no;
        entry.requestNo = i.requestNo;
        entry.datamodel = i.datamodel;
        entry.datasource = i.datasource;
        entry.uid = i.uid;
        entry.table = i.table;
        entry.filter = i.filter;
        entry.owner = i.owner;
        entry.crc = i.crc;
        entry.paramCrc = i.paramCrc;
        entry.f = f;
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddStatSync");
        // Flush blanks the entries but does not lower longsUsed_. Once the table has filled up,
        // blanked entries are taken again through the search below, where their tt of 0 makes them
        // the smallest.
        if (longsUsed_ < kLongEntries) {
            longs_[longsUsed_++] = entry;
        } else {
            // The entry with the smallest tt makes room, when it is smaller than this one.
            Long* smallest = std::min_element(longs_.get(), longs_.get() + kLongEntries,
                                              [](const Long& a, const Long& b) { return a.f.tt < b.f.tt; });
            // On a tie the older entry stays.
            if (smallest->f.tt < f.tt) *smallest = entry;
        }
    }
}

// Takes a copy of the figures under the lock and builds and writes the text from it afterwards, so
// that requests do not wait for the disk. Without a request counted since the last flush nothing
// is written, and datamodel events stay queued for a later one.
void PerfomanceRequestLog::Flush() {
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::HasLogSync");
        if (!hasData_) return;
    }
    std::vector<Stat> sums;
    std::vector<Max> maxima;
    std::vector<Long> longs;
    std::vector<DatamodelEvent> events;
    Cache caches[2];
    uint64_t sent, received, sentTotal, receivedTotal;
    int32_t connects;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::Flush");
        // The sums are copied and run on, so each flush reports totals so far, whereas the maxima
        // are cleared and cover only the time since the last flush.
        sums.assign(sums_.get(), sums_.get() + codeBound_);
        maxima.assign(maxima_.get(), maxima_.get() + codeBound_);
        std::fill(maxima_.get(), maxima_.get() + kCodes, Max{});
        for (uint32_t n = 0; n < kLongEntries; ++n)
            if (longs_[n].id != 0) longs.push_back(longs_[n]);
        std::fill(longs_.get(), longs_.get() + kLongEntries, Long{});
        // Traffic is reported both since the last flush and in total: with 5000 bytes now and 3000
        // at the last flush, sent is 2000 and sentTotal 5000.
        sent = sentTotal_ - sentAtFlush_;
        received = receivedTotal_ - receivedAtFlush_;
        sentAtFlush_ = sentTotal = sentTotal_;
        receivedAtFlush_ = receivedTotal = receivedTotal_;
        connects = connects_;
        // The swap takes the queued events and leaves the queue empty in one step.
        events.swap(events_);
        caches[0] = caches_[0];
        caches[1] = caches_[1];
        lastFlush_ = RequestClock();
        hasData_ = false;
    }
    adt::StringBuilder text;
    Element(text, "begin")
        .Date()
        .Version()
        .I("reconnected", connects)
        .U64("sended", sent)
        .U64("totalSended", sentTotal)
        .U64("received", received)
        .U64("totalReceived", receivedTotal)
        .End();
    CacheElements(text, caches);
    for (uint32_t code = 0; code < sums.size(); ++code) {
        // Codes below the bound that had no request get no element.
        if (sums[code].c == 0) continue;
        Element e(text, "rq");
        StatAttributes(e, code, sums[code], maxima[code]);
        e.U("error", sums[code].errors).End();
    }
    for (const DatamodelEvent& ev : events)
        Element(text, ev.opened ? "start" : "finish").D("node", ev.nodeId).I("datamodel", ev.id).End();
    // Slowest first; requests with equal times keep the order of their slots.
    std::stable_sort(longs.begin(), longs.end(), [](const Long& a, const Long& b) { return a.f.tt > b.f.tt; });
    for (const Long& l : longs) {
        const Figures& f = l.f;
        Element e(text, "long");
        e.I("id", l.id).I("no", l.no).I("datamodel", l.datamodel).D("t", l.table).D("f", l.filter);
        e.U("pcrc", l.paramCrc).U("crc", l.crc).D("o", l.owner).U("tt", f.tt).U("pt", f.pt).U("st", f.st);
        e.U("wt", f.wt).U("rt", f.rt).I64("ss", f.ss).I64("rs", f.rs).U("rc", f.rc).U("att", f.att);
        e.U("apt", f.apt).U("art", f.art).U("ast", f.ast).End();
    }
    WritePerformanceLog(false, text);
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::Flush 2");
    caches_[0] = caches_[1] = Cache{};
}

// Meant to be called again and again. The text trace comes first because it does not depend on
// statistics having data. The time of the last flush is read under the lock, and Flush is called
// without it.
void PerfomanceRequestLog::Tick() {
    FlushTrace(false);
    uint32_t last;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::HasLogSync");
        if (!hasData_) return;
        last = lastFlush_;
    }
    const uint32_t now = RequestClock();
    // A clock value of 0 means no time is known, so no flush is due. Otherwise more than the whole
    // interval has to have passed.
    if (last != 0 && now != 0 && PerformanceInterval(last, now) > kFlushIntervalMs) Flush();
}

// Statistics queue the event for the next flush whatever the node, while the text trace takes it
// at once and only for a node other than 0. The trace flag is copied under the lock because
// AddToTrace takes the lock again.
void PerfomanceRequestLog::AddDatamodel(int32_t id, double nodeId) {
    bool trace;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddDatamodel");
        if (statistics_) events_.push_back({id, nodeId, true});
        trace = trace_;
    }
    if (trace && nodeId != 0) {
        adt::StringBuilder text;
        Element(text, "start").D("node", nodeId).I("datamodel", id).End();
        AddToTrace(text);
    }
}

// The counterpart of AddDatamodel: the queued event becomes a "finish" element instead of "start".
void PerfomanceRequestLog::RemoveDatamodel(int32_t id, double nodeId) {
    bool trace;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::RemoveDatamodel");
        if (statistics_) events_.push_back({id, nodeId, false});
        trace = trace_;
    }
    if (trace && nodeId != 0) {
        adt::StringBuilder text;
        Element(text, "finish").D("node", nodeId).I("datamodel", id).End();
        AddToTrace(text);
    }
}

// Forgetting the codes already reported lets each be reported once more on the new connection. The
// count appears as "reconnected" in a flush.
void PerfomanceRequestLog::ConnectedSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::ConnectedSync");
    ++connects_;
    tooBigSaid_.clear();
}

// Traffic is counted whether or not statistics are on, so the totals also cover the time before
// they were enabled.
void PerfomanceRequestLog::ReceivedTraficSync(uint64_t bytes) {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::ReceivedTraficSync");
    receivedTotal_ += bytes;
}

void PerfomanceRequestLog::SendedTraficSync(uint64_t bytes) {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::SendedTraficSync");
    sentTotal_ += bytes;
}

uint64_t PerfomanceRequestLog::GetSendedTrafficSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::GetSendedTrafficSync");
    return sentTotal_;
}

uint64_t PerfomanceRequestLog::GetReceivedTrafficSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::GetReceivedTrafficSync");
    return receivedTotal_;
}

// ---------------------------------------------------------------------------------------------
// The request trace

void PerfomanceRequestLog::EnableTrace() {
    adt::MutexLock lock(lock_, "EnableTraceSync");
    trace_ = true;
}

void PerfomanceRequestLog::DisableTrace() {
    bool was;
    {
        adt::MutexLock lock(lock_, "EnableTraceSync");
        was = trace_;
        trace_ = false;
    }
    // The flag is off by now, so only a forced flush still writes the rest of the buffer.
    if (was) FlushTrace(true);
}

bool PerfomanceRequestLog::IsTraceEnabledSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::IsTraceEnabledSync");
    return trace_;
}

void PerfomanceRequestLog::AddToTrace(const adt::StringBuilder& text) {
    // The begin element is built outside the lock, and only when the buffer looks empty.
    adt::StringBuilder begin;
    // At most two rounds. When the buffer is empty, the first round builds the begin element and
    // the second appends it, unless another thread has filled the buffer meanwhile; then only the
    // text is added. The version lock is thus never taken inside the log's lock.
    while (true) {
        {
            adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddToTrace");
            if (traceBuffer_.Length() != 0 || begin.Length() != 0) {
                if (traceBuffer_.Length() == 0) traceBuffer_.Append(begin.c_str());
                traceBuffer_.Append(text.c_str());
                return;
            }
        }
        Element(begin, "begin").Date().U("tick", RequestClock()).Version().End();
    }
}

// Goes straight into the buffer, whether or not the trace is on and without a begin element; it
// carries the date, tick and version itself. A null text gives an empty label.
void PerfomanceRequestLog::AppendRequestTraceLabel(const char* text) {
    adt::StringBuilder label;
    Element(label, "label").S("label", text ? text : "").Date().U("tick", RequestClock()).Version().End();
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::AppendRequestTraceLabel");
    traceBuffer_.Append(label.c_str());
}

// Does not look at the trace flag, unlike AddDatamodel, so the text is buffered even while the
// trace is off.
void PerfomanceRequestLog::TraceStartNode(double nodeId) {
    adt::StringBuilder text;
    Element(text, "start").D("node", nodeId).End();
    AddToTrace(text);
}

void PerfomanceRequestLog::TraceFinishNode(double nodeId) {
    adt::StringBuilder text;
    Element(text, "finish").D("node", nodeId).End();
    AddToTrace(text);
}

// Optional values that are 0 are left out to keep the element short. The clock marks and the
// server's intervals are always written, so a 0 there shows a mark that was not set.
void PerfomanceRequestLog::AddTraceElement(const FinishedRequestFacts& request, const Figures& f) {
    const kiv::TRequestInspecting& i = request.info;
    adt::StringBuilder text;
    Element e(text, "trace");
    e.I("id", i.id).I("no", i.no);
    if (i.crc) e.U("crc", i.crc);
    e.D("node", i.nodeId);
    if (f.error) e.S("error", "yes");
    if (i.table != 0) e.D("table", i.table);
    if (i.filter != 0) e.D("filter", i.filter);
    if (i.paramCrc) e.U("paramCrc", i.paramCrc);
    if (i.owner != 0) e.D("owner", i.owner);
    if (i.datamodel) e.I("datamodel", i.datamodel);
    if (i.datasource) e.I("datasource", i.datasource);
    if (i.uid) e.I("uid", i.uid);
    e.U("createTime", i.createTime).U("startTime", i.startTime).U("startSend", i.startSend);
    e.U("endSend", i.endSend).U("startReceive", i.startReceive).U("endReceive", i.endReceive);
    if (i.sended) e.I64("sended", i.sended);
    if (i.received) e.I64("received", i.received);
    if (i.recordCount) e.U("recordCount", i.recordCount);
    e.U("serverTotalTime", f.att).U("serverPrepareTime", f.apt).U("serverProcessTime", f.art);
    e.U("serverSendTime", f.ast).End();
    AddToTrace(text);
}

// Without force it writes only while the trace is on and the buffer has grown past kTraceBatch;
// with force it writes whatever there is. An empty buffer never touches the file.
void PerfomanceRequestLog::FlushTrace(bool force) {
    if (!force && !IsTraceEnabledSync()) return;
    uint32_t length;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::HasTraceSync");
        length = traceBuffer_.Length();
    }
    if (length == 0 || (!force && length <= kTraceBatch)) return;
    std::string text;
    {
        adt::MutexLock lock(lock_, "PerfomanceRequestLog::FlushTrace");
        // The length is taken anew, since the buffer may have grown after the check. Emptying it
        // here makes the next AddToTrace start with a begin element, and the file is written after
        // the lock is released.
        text.assign(traceBuffer_.c_str(), traceBuffer_.Length());
        traceBuffer_.Clear();
    }
    adt::StringBuilder name;
    DiagnosticFileName(".rq.trace.log", name);
    AppendToFile(name.c_str(), text.data(), static_cast<uint32_t>(text.size()));
}

// ---------------------------------------------------------------------------------------------
// The binary trace

void PerfomanceRequestLog::EnableBinaryTrace() {
    adt::MutexLock lock(lock_, "EnableBinaryTraceSync");
    if (binary_) return;
    auto trace = std::make_unique<BinaryTrace>();
    adt::DateTimeParts t;
    adt::DecodeDateTime(DiagnosticLocalTime(), t);
    char stamp[64];
    // The milliseconds, and a counter when needed, keep two traces of the same second apart.
    std::snprintf(stamp, sizeof stamp, ".rq.trace.%04d-%02d-%02d %02d-%02d-%02d-%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.milliseconds);
    // The first try uses the bare time stamp, later ones add "-1" to "-99".
    for (int attempt = 0; attempt < 100; ++attempt) {
        adt::StringBuilder suffix;
        suffix.Append(stamp);
        if (attempt) suffix.Append("-").AppendInt(attempt);
        suffix.Append(".ctr");
        adt::StringBuilder name;
        DiagnosticFileName(suffix.c_str(), name);
        if (trace->file.CreateNew(name.c_str())) {
            trace->name = name.c_str();
            binary_ = std::move(trace);
            return;
        }
        // Only a name already taken is worth another try; any other error would meet the next name
        // as well.
        if (errno != EEXIST) return;
    }
}

bool PerfomanceRequestLog::IsBinaryTraceEnabledSync() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::IsBinaryTraceEnabledSync");
    return binary_ != nullptr;
}

// Empty when no binary trace is open.
std::string PerfomanceRequestLog::BinaryTraceName() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::IsBinaryTraceEnabledSync");
    return binary_ ? binary_->name : std::string();
}

// Packs the request into tagged items before taking the lock, then writes them as one nested item
// with tag 1. The same request also feeds the checksums and sums that CloseBinaryTrace reports.
void PerfomanceRequestLog::AddBinaryRecord(const FinishedRequestFacts& request, const Figures& f) {
    const kiv::TRequestInspecting& i = request.info;
    const uint32_t code = static_cast<uint32_t>(i.id);
    adt::MemoryTaggedWriter items;
    const uint32_t number = static_cast<uint32_t>(i.requestNo);
    items.WriteTag(2, &number, 4);
    items.WriteTag(3, &code, 4);
    items.WriteTag(4, &i.nodeId, 8);
    items.WriteTag(5, &request.sessionId, 4);
    if (!request.body.empty()) items.WriteTag(6, request.body.data(), static_cast<uint32_t>(request.body.size()));
    // The tag has no content; its presence alone says that the request failed.
    if (f.error) items.WriteTag(8, nullptr, 0);
    // Four clock marks and two byte counts, each in 32 bits; of a larger count only the low half
    // is kept, so 4294967297 bytes are written as 1.
    const uint32_t stamps[6] = {i.startTime,
                                i.startSend,
                                i.startReceive,
                                i.endReceive,
                                static_cast<uint32_t>(i.sended),
                                static_cast<uint32_t>(i.received)};
    items.WriteTag(9, stamps, sizeof stamps);
    const uint32_t* w = request.server.words;
    // Taken in word order, so the server's marks stand here as 1, 2, 4, 3.
    const uint32_t marks[4] = {w[0], w[2], w[3], w[4]};
    items.WriteTag(10, marks, sizeof marks);
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::AddStatSync binary trace");
    // The trace may have been closed since AddStatSync looked.
    if (!binary_) return;
    try {
        binary_->writer.WriteNested(1, items);
    } catch (const adt::Exception&) {
        // A full disk loses the record; the trace goes on.
    }
    // The checksum of the whole trace takes in every request that gets here, also one with a code
    // beyond the table or one whose write failed. The sums per code below leave out codes from
    // kCodes on.
    Chain(binary_->chain, code, i.nodeId, request.body);
    if (code >= kCodes) return;
    BinaryRecord& r = binary_->records[code];
    if (r.sums.c == 0) r.crc = 1;
    AddFigures(r.sums, f);
    Chain(r.crc, code, i.nodeId, request.body);
    CountCache(binary_->caches, i, f.tt);
}

// Ends the trace with a summary under tag 7, written only when some request was counted. The lock
// is held throughout, so no record can land behind the summary.
void PerfomanceRequestLog::CloseBinaryTrace() {
    adt::MutexLock lock(lock_, "PerfomanceRequestLog::CloseBinaryTrace");
    if (!binary_) return;
    BinaryTrace& b = *binary_;
    int32_t count = 0, time = 0, sended = 0, received = 0, errors = 0;
    for (uint32_t code = 0; code < kCodes; ++code) {
        const Stat& s = b.records[code].sums;
        count += int32_t(s.c);
        time += int32_t(s.tt);
        sended += int32_t(uint32_t(s.ss));
        received += int32_t(uint32_t(s.rs));
        errors += int32_t(s.errors);
    }
    try {
        if (count != 0) {
            adt::StringBuilder text;
            Element(text, "bintrace")
                .U("crc", b.chain)
                .I("count", count)
                .I("time", time)
                .I("sended", sended)
                .I("received", received)
                .Speed("speed", uint32_t(time), uint32_t(count))
                .I("error", errors)
                .End();
            CacheElements(text, b.caches);
            for (uint32_t code = 0; code < kCodes; ++code) {
                const BinaryRecord& r = b.records[code];
                if (r.sums.c == 0) continue;
                Element(text, "request")
                    .U("crc", r.crc)
                    .I("type", int32_t(code))
                    .U("count", r.sums.c)
                    .U("time", r.sums.tt)
                    .I64("sended", r.sums.ss)
                    .I64("received", r.sums.rs)
                    .Speed("speed", r.sums.tt, r.sums.c)
                    .U("error", r.sums.errors)
                    .End();
            }
            b.writer.WriteTag(7, text.c_str(), text.Length());
        }
        b.writer.Flush();
    } catch (const adt::Exception&) {
        // What did not reach the disk is lost.
    }
    // Reached after a failed write too. Destroying the trace closes its file, and
    // EnableBinaryTrace can then start a new one.
    binary_.reset();
}

// Made on first use and never destroyed, so code that runs while the process exits can still use
// it.
PerfomanceRequestLog& ThePerformanceLog() {
    static PerfomanceRequestLog& log = *new PerfomanceRequestLog;
    return log;
}

// Slow requests go to the warning file, flushed statistics to the other. AppendToFile swallows
// errors, so a failed write does not disturb the caller.
void WritePerformanceLog(bool warnings, const adt::StringBuilder& text) {
    adt::StringBuilder name;
    DiagnosticFileName(warnings ? ".perfwarn.log" : ".performance.log", name);
    AppendToFile(name.c_str(), text.c_str(), text.Length());
}

}  // namespace kivnet
