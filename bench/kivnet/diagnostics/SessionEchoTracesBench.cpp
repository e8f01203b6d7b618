// links: kivnet_core agent_core
// The echo round trip through the session (a synchronous executor, the request queues, the
// sending thread, kva on loopback, the receiving thread, the caller's wait) with every request
// log and trace on, against the same with them off. "On": the inspector keeping every request's
// parameters, the detailed request log, the performance statistics, the request trace and the
// binary trace, writing to files in a temporary folder. Two commands: the 64-byte echo (60001,
// beyond the performance log's table of 1,024 codes, so each one also writes the log line that
// says so) and the server properties (519, inside the table).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../../../tests/agent/KvaProcess.h"
#include "../../../tests/support/HostManagers.h"
#include "../../support/KvaConnection.h"
#include "../../support/KvaServer.h"
#include "../../support/Latencies.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/session/Session.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using kivbench::Clock;

// The logs' folder, removed at exit.
struct LogFolder {
    LogFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivbenchXXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~LogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

kivnet::Session& TheSession() {
    static kivnet::Session* session = [] {
        adt::StartStaticObjects();
        static LogFolder folder;
        adt::LibraryLogWriter().SetBase((folder.path + "/kiv").c_str());
        static kivtest::HostStrings strings;
        static kivtest::HostArrays arrays;
        adt::SetSessionManagers(&strings, nullptr, &arrays);
        kivnet::SetRequestMonitor(&kivnet::TheRequestObservers());
        kiv::TSessionParams params;
        auto* s = new kivnet::Session(params);
        const std::string server = kivbench::LoopbackServer(kivbench::SharedKva().Port());
        s->Open(kivbench::DemoUser(server));
        kivbench::WaitConnected([s] { return s->GetConnectionState(); }, 1);
        return s;
    }();
    return *session;
}

void SwitchDiagnostics(bool on) {
    kiv::TRqInspectorSettings settings;
    settings.rqLimit = on ? 1000 : 0;
    settings.allRqParams = on;
    settings.memLimitInMegabytes = on ? 64 : 0;
    kivnet::TheRequestInspector().SetSettings(settings);
    kivnet::PerfomanceRequestLog& performance = kivnet::ThePerformanceLog();
    if (on) {
        kivnet::TheRequestLog().Activate(true);
        performance.EnableStatistics(true);
        performance.EnableTrace();
        performance.EnableBinaryTrace();
    } else {
        kivnet::TheRequestLog().Deactivate();
        performance.EnableStatistics(false);
        performance.DisableTrace();
        performance.CloseBinaryTrace();
    }
}

void SessionEcho(benchmark::State& state) {
    kivnet::Session& session = TheSession();
    if (session.GetConnectionState() != 1) {
        state.SkipWithError("not connected");
        return;
    }
    const bool on = state.range(0) != 0;
    const auto command = static_cast<uint32_t>(state.range(1));
    SwitchDiagnostics(on);
    kiv::ISyncExecutor* executor = nullptr;
    session.CreateSyncExecutor(&executor);
    kiv::TRequestHeader header;
    header.RequestID = command;
    const std::vector<uint8_t> body(command == 519 ? 0 : 64, 'e');
    kivbench::Latencies us;
    for (auto _ : state) {
        std::vector<uint8_t> reply;
        kiv::IError* error = nullptr;
        const auto start = Clock::now();
        executor->ExecuteBytes(header, body, reply, &error);
        us.Since(start);
        if (error) {
            error->Release();
            state.SkipWithError("request failed");
            break;
        }
    }
    executor->Release();
    SwitchDiagnostics(false);
    us.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SessionEcho)
    ->ArgNames({"traces", "command"})
    ->Args({0, 60001})
    ->Args({1, 60001})
    ->Args({0, 519})
    ->Args({1, 519})
    ->UseRealTime();

}  // namespace
