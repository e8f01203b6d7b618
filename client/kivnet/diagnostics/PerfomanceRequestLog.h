// The performance log: per command code how many requests were made, how long each phase took
// on the client and on the server, how many bytes and records they moved and how often they
// failed. Single requests slower than the limit of their kind are warned about in
// ".perfwarn.log"; the slowest requests of the slow kinds, cache hits, traffic, connects and the
// datamodels opened and closed go with the summary to ".performance.log" at most every 80
// seconds. Under the same lock it keeps the request trace (".rq.trace.log", one element per
// finished request, written in batches) and the binary trace (".ctr", every finished request
// with its body and timings in the tagged format, an Adler-32 chain over the requests and a
// summary item when the file is closed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The version attributes of every element that carries them, set by the connection.
void SetVersionFacts(std::string_view client, std::string_view server, std::string_view host, std::string_view agent);

// What the log is told about one finished request.
struct FinishedRequestFacts {
    kiv::TRequestInspecting info;  // as Request::GetInspectingInfo fills it
    uint32_t sessionId = 0;
    // The parameter body; empty also when it holds a secret.
    std::string_view body;
    ServerTimes server;
};

// The millisecond interval rule of the figures: 0 when a stamp is missing.
uint32_t PerformanceInterval(uint32_t a, uint32_t b) noexcept;

class PerfomanceRequestLog {
public:
    static constexpr uint32_t kCodes = 1024;
    static constexpr uint32_t kLongEntries = 128;
    static constexpr uint32_t kFlushIntervalMs = 80000;
    static constexpr uint32_t kTraceBatch = 65535;

    PerfomanceRequestLog();
    PerfomanceRequestLog(const PerfomanceRequestLog&) = delete;
    PerfomanceRequestLog& operator=(const PerfomanceRequestLog&) = delete;
    ~PerfomanceRequestLog();

    // Statistics.
    void EnableStatistics(bool on);
    bool isEnabledSync();
    bool AcceptStatSync();
    void AddStatSync(const FinishedRequestFacts& request);
    void Tick();
    void Flush();
    void AddDatamodel(int32_t id, double nodeId);
    void RemoveDatamodel(int32_t id, double nodeId);
    void ConnectedSync();
    void ReceivedTraficSync(uint64_t bytes);
    void SendedTraficSync(uint64_t bytes);
    uint64_t GetSendedTrafficSync();
    uint64_t GetReceivedTrafficSync();
    uint32_t Limit(uint32_t code) const noexcept { return code < kCodes ? limits_[code] : 0; }

    // The request trace.
    void EnableTrace();
    void DisableTrace();
    bool IsTraceEnabledSync();
    void AddToTrace(const adt::StringBuilder& text);
    void AppendRequestTraceLabel(const char* text);
    void TraceStartNode(double nodeId);
    void TraceFinishNode(double nodeId);
    void FlushTrace(bool force);

    // The binary trace.
    void EnableBinaryTrace();
    void CloseBinaryTrace();
    bool IsBinaryTraceEnabledSync();
    // The name of the open binary trace, empty while none is open.
    std::string BinaryTraceName();

private:
    struct Stat;
    struct Max;
    struct Long;
    struct BinaryRecord;
    struct Cache {
        uint32_t requests = 0;
        uint32_t hits = 0;
        uint32_t time = 0;
    };
    struct Figures;
    struct BinaryTrace;

    void AddBinaryRecord(const FinishedRequestFacts& request, const Figures& f);
    void AddTraceElement(const FinishedRequestFacts& request, const Figures& f);
    void AddStatistics(const FinishedRequestFacts& request, const Figures& f);
    void CountCache(Cache caches[2], const kiv::TRequestInspecting& info, uint32_t tt);

    adt::NamedMutex lock_{"PerfomanceRequestLog"};
    bool statistics_ = false;
    bool hasData_ = false;
    bool trace_ = false;
    uint32_t lastFlush_ = 0;
    uint32_t limits_[kCodes];
    std::unique_ptr<Stat[]> sums_;
    std::unique_ptr<Max[]> maxima_;
    int32_t codeBound_ = 0;
    std::unique_ptr<Long[]> longs_;
    uint32_t longsUsed_ = 0;
    Cache caches_[2];
    struct DatamodelEvent {
        int32_t id;
        double nodeId;
        bool opened;
    };
    std::vector<DatamodelEvent> events_;
    uint64_t receivedTotal_ = 0;
    uint64_t sentTotal_ = 0;
    uint64_t receivedAtFlush_ = 0;
    uint64_t sentAtFlush_ = 0;
    int32_t connects_ = 0;
    // The codes above the table already named in the log since the last connect.
    std::vector<uint32_t> tooBigSaid_;
    adt::StringBuilder traceBuffer_;
    std::unique_ptr<BinaryTrace> binary_;
};

PerfomanceRequestLog& ThePerformanceLog();

// Appends the text to ".perfwarn.log" (warnings) or ".performance.log".
void WritePerformanceLog(bool warnings, const adt::StringBuilder& text);

}  // namespace kivnet
