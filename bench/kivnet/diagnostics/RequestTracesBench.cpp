// links: kivnet_core ZLIB::ZLIB
// What the request inspector, the request log, the performance log and both request traces cost
// a request: a request is posted, played through the sending and the receiving steps of the real
// queues, locks and states (no sockets, one thread), completed and its waiter woken, with the
// observers installed and every log and trace switched on (files in a temporary folder) or all
// of them off. The twin is the same round trip with the observers off; a third run has no
// observer at all.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../support/DriverRoute.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

class BenchRequest final : public kivnet::Request {
public:
    BenchRequest() { SetCommand(5); }
};

enum Mode { kNoObserver = 0, kObserversOff = 1, kEverythingOn = 2 };

bool RoundTrip(const std::string& body) {
    auto* request = new BenchRequest;
    request->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    kiv::TExecutorContext context;
    context.datamodel = 1;
    context.datasource = 2;
    context.table = 3;
    request->SetContext(context);
    request->ChangeState(kivnet::Request::kPosted);
    {
        adt::MutexLock lock(kivnet::QueueLock(), "Bench::Send");
        kivnet::Request* queued = kivnet::SendQueue().First();
        // A request refused at posting (no route open) never reaches the queue.
        if (queued != request) {
            request->Destroy();
            return false;
        }
        request->ChangeState(kivnet::Request::kSending);
    }
    request->ChangeState(kivnet::Request::kSent);
    {
        adt::MutexLock lock(kivnet::ReceiveLock(), "Bench::Receive");
        request->ChangeState(kivnet::Request::kReceiving);
        request->ProcessChunck("result bytes", 12);
        request->ChangeState(kivnet::Request::kDone);
    }
    const bool done = request->WaitResult(true);
    request->Destroy();
    return done;
}

void BM_RequestRoundTripWithDiagnostics(benchmark::State& state) {
    adt::StartStaticObjects();
    kivnet::SetRequestsAccepted(true);
    const kivbench::DriverRoute route;
    const Mode mode = static_cast<Mode>(state.range(0));
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kivbenchXXXXXX";
    const std::string folder = mkdtemp(pattern.data());
    adt::LibraryLogWriter().SetBase((folder + "/kiv").c_str());

    kivnet::RequestInspector inspector;
    kivnet::RequestLog requestLog;
    kivnet::PerfomanceRequestLog performance;
    kivnet::RequestObservers observers(inspector, requestLog, performance);
    if (mode != kNoObserver) kivnet::SetRequestMonitor(&observers);
    if (mode == kEverythingOn) {
        kiv::TRqInspectorSettings settings;
        settings.rqLimit = 8096;
        settings.allRqParams = true;
        settings.memLimitInMegabytes = 64;
        inspector.SetSettings(settings);
        requestLog.Activate(true);
        kivnet::DatamodelFacts model;
        model.id = 1;
        model.sources = {{2, 2, 3}};
        requestLog.AddDatamodel(model);
        observers.ApplyConnectionOptions(kivnet::kOptionPerformanceLog | kivnet::kOptionRequestTrace |
                                         kivnet::kOptionBinaryTrace);
    }
    const std::string body(64, 'b');
    uint64_t n = 0;
    for (auto _ : state) {
        if (!RoundTrip(body)) {
            state.SkipWithError("the request was not sent");
            break;
        }
        // What the I/O threads and the datamodels do now and then: the trace's batch write, the
        // summary of the request log.
        if ((++n & 1023) == 0) {
            performance.Tick();
            if (mode == kEverythingOn) requestLog.Flush();
        }
    }
    kivnet::SetRequestMonitor(nullptr);
    requestLog.Deactivate();
    performance.DisableTrace();
    performance.EnableStatistics(false);
    performance.CloseBinaryTrace();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RequestRoundTripWithDiagnostics)->Arg(kNoObserver)->Arg(kObserversOff)->Arg(kEverythingOn);

}  // namespace
