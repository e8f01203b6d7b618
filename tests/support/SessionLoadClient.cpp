// A client process of the session load tests, as the real client has one: one session against kva
// on a loopback port, shared by threads threads that each run requests synchronous echo requests.
// With --reconnect the session has a wait window, so a broken connection is connected again.
// Prints "half" when the first thread is half way, and at the end one line
// "ok=N failed=M ms=T max_us=U".
//
//   SessionLoadClient <port> <requests> <threads> [--reconnect]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../kivnet/ConnectionTestSupport.h"
#include "HostManagers.h"
#include "WaitingNotifyWindow.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/session/Session.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

// The host's wait window: only its presence matters to the connection.
class Window final : public kivtest::WaitingNotifyWindow {};

constexpr uint32_t kEcho = 60001;

struct Figures {
    std::atomic<int64_t> ok{0};
    std::atomic<int64_t> failed{0};
    std::atomic<int64_t> maxMicros{0};
};

void Run(kivnet::Session& session, int thread, int requests, Figures& figures) {
    kiv::ISyncExecutor* executor = nullptr;
    session.CreateSyncExecutor(&executor);
    if (!executor) {
        figures.failed += requests;
        return;
    }
    kiv::TRequestHeader header;
    header.RequestID = kEcho;
    for (int i = 0; i < requests; ++i) {
        if (thread == 0 && i == requests / 2) {
            std::printf("half\n");
            std::fflush(stdout);
        }
        const std::string text = "echo " + std::to_string(thread) + ":" + std::to_string(i);
        const std::vector<uint8_t> body(text.begin(), text.end());
        std::vector<uint8_t> reply;
        kiv::IError* error = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const bool result = executor->ExecuteBytes(header, body, reply, &error);
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        int64_t seen = figures.maxMicros.load();
        while (micros > seen && !figures.maxMicros.compare_exchange_weak(seen, micros)) {
        }
        if (result && !error && reply == body) {
            ++figures.ok;
        } else {
            ++figures.failed;
            if (error) {
                std::fprintf(stderr, "request %d:%d: %s\n", thread, i, error->GetMessage());
                error->Release();
            }
        }
    }
    executor->Release();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <port> <requests> <threads> [--reconnect]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int requests = std::atoi(argv[2]);
    const int threads = std::atoi(argv[3]);
    const bool reconnect = argc > 4 && std::strcmp(argv[4], "--reconnect") == 0;

    adt::StartStaticObjects();
    static kivtest::HostStrings strings;
    static kivtest::HostArrays arrays;
    adt::SetSessionManagers(&strings, nullptr, &arrays);
    kiv::TSessionParams params;
    auto* session = new kivnet::Session(params, kivtest::RoadTimings());
    static Window window;
    if (reconnect) session->SetNotifyWindow(&window);

    kivtest::OpenParams open;
    open.server = kivtest::Loopback(static_cast<uint16_t>(port));
    session->Open(open.Get());
    // A hundred of these start at once under the sanitizers, on a machine that may be busy with
    // builds: the login gets a minute and a half, and the wait ends as soon as it is made.
    for (int i = 0; i < 18000 && session->GetConnectionState() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (session->GetConnectionState() != 1) {
        std::fprintf(stderr, "no login (connection state %d)\n", static_cast<int>(session->GetConnectionState()));
        // The session's threads are still trying: they end before the process does.
        session->Close();
        session->Release();
        return 3;
    }

    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back([&, t] { Run(*session, t, requests, figures); });
    for (std::thread& w : workers) w.join();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    session->Close();
    session->Release();
    std::printf("ok=%lld failed=%lld ms=%lld max_us=%lld\n", static_cast<long long>(figures.ok.load()),
                static_cast<long long>(figures.failed.load()), static_cast<long long>(ms),
                static_cast<long long>(figures.maxMicros.load()));
    return 0;
}
