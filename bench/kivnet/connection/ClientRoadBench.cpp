// links: kivnet_core agent_core
// One 64-byte echo request through the whole client stack (request queues, sending thread, kva,
// receiving thread, the caller's wait) against a raw TCP ping-pong of 64 bytes between two
// threads on loopback, and against the same ping-pong over four thread hops (the shape of the
// stack's road); and requests per second with 64 in flight on one connection, through the stack,
// through kva's raw client with all 64 awaiting at once, and through the raw client keeping as
// many awaiting as the stack's sending thread does before it holds back (five). Round trips are
// reported as median and p99 in microseconds.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/KvaConnection.h"
#include "../../support/KvaServer.h"
#include "../../support/Latencies.h"
#include "../../support/LoopbackSockets.h"
#include "agent/Commands.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

using kivbench::Clock;

class EchoRequest final : public kivnet::Request {
public:
    explicit EchoRequest(const std::string& body) {
        SetCommand(kva::command::kEcho);
        SetBody(body.data(), static_cast<uint32_t>(body.size()));
    }
};

// A logged-in connection with its two threads, made once.
kivnet::ServerConnection& Connection() {
    static std::unique_ptr<kivnet::ServerConnection> connection = [] {
        adt::StartStaticObjects();
        return kivbench::ConnectAsUser(kivbench::SharedKva().Port());
    }();
    return *connection;
}

void StackEcho(benchmark::State& state) {
    kivnet::ServerConnection& c = Connection();
    if (c.GetConnectionState() != kivnet::CS_CONNECTED) {
        state.SkipWithError("not connected");
        return;
    }
    const std::string body(64, 'e');
    kivbench::Latencies us;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* r = new EchoRequest(body);
        // As a caller that waits for its request makes it (and may write it itself).
        const bool done = r->Execute(nullptr, true);
        r->Destroy();
        us.Since(start);
        if (!done) {
            state.SkipWithError("request failed");
            break;
        }
    }
    us.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StackEcho)->Name("ClientStack/echo64")->UseRealTime();

using kivbench::ReadAll;

// The other end of a ping-pong: sends back every 64 bytes it reads, until the connection ends.
std::thread EchoThread(int fd) {
    return std::thread([fd] {
        char buffer[64];
        while (ReadAll(fd, buffer, sizeof buffer)) {
            if (write(fd, buffer, sizeof buffer) != 64) break;
        }
    });
}

void RawPingPong(benchmark::State& state) {
    const auto [client, server] = kivbench::ConnectedLoopbackPair();
    std::thread echo = EchoThread(server);
    char buffer[64] = {};
    kivbench::Latencies us;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (write(client, buffer, sizeof buffer) != 64 || !ReadAll(client, buffer, sizeof buffer)) {
            state.SkipWithError("ping-pong broke");
            break;
        }
        us.Since(start);
    }
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    us.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawPingPong)->Name("RawTcp/pingpong64")->UseRealTime();

// The shape of the stack's road with no library and no server code: the caller hands 64 bytes to
// a writing thread and waits; that thread writes them; an echo thread sends them back; a reading
// thread reads them and hands them to the caller. Four thread hops, as the protocol's sending and
// receiving threads make them, each a plain condition-variable or blocking-read wake-up.
void RawFourHops(benchmark::State& state) {
    const auto [client, server] = kivbench::ConnectedLoopbackPair();
    std::thread echo = EchoThread(server);
    std::mutex mutex;
    std::condition_variable postedChanged, answeredChanged;
    bool posted = false, answered = false, stop = false;
    char out[64] = {}, in[64] = {};
    std::thread writer([&] {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                postedChanged.wait(lock, [&] { return posted || stop; });
                if (stop) return;
                posted = false;
            }
            if (write(client, out, sizeof out) != 64) return;
        }
    });
    std::thread reader([&] {
        char buffer[64];
        while (ReadAll(client, buffer, sizeof buffer)) {
            {
                std::lock_guard lock(mutex);
                std::copy(std::begin(buffer), std::end(buffer), in);
                answered = true;
            }
            answeredChanged.notify_one();
        }
    });
    kivbench::Latencies us;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            std::lock_guard lock(mutex);
            posted = true;
        }
        postedChanged.notify_one();
        {
            std::unique_lock lock(mutex);
            answeredChanged.wait(lock, [&] { return answered; });
            answered = false;
        }
        us.Since(start);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    postedChanged.notify_one();
    writer.join();
    shutdown(client, SHUT_RDWR);
    reader.join();
    echo.join();
    close(client);
    close(server);
    us.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawFourHops)->Name("RawTcp/fourhops64")->UseRealTime();

constexpr int kInFlight = 64;

void StackInFlight(benchmark::State& state) {
    kivnet::ServerConnection& c = Connection();
    if (c.GetConnectionState() != kivnet::CS_CONNECTED) {
        state.SkipWithError("not connected");
        return;
    }
    const std::string body(64, 'f');
    for (auto _ : state) {
        std::vector<EchoRequest*> requests;
        for (int i = 0; i < kInFlight; ++i) {
            requests.push_back(new EchoRequest(body));
            requests.back()->ChangeState(kivnet::Request::kPosted);
        }
        for (EchoRequest* r : requests) {
            r->WaitResult(true);
            r->Destroy();
        }
    }
    state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(StackInFlight)->Name("ClientStack/inflight64")->UseRealTime();

// kva's raw client logged in as the administrator; nil, the benchmark failed, when refused.
std::unique_ptr<kva::test::RawClient> LoggedRawClient(benchmark::State& state) {
    std::unique_ptr<kva::test::RawClient> client = kivbench::AdminRawClient(kivbench::SharedKva().Port());
    if (!client) state.SkipWithError("login refused");
    return client;
}

void RawClientInFlight(benchmark::State& state) {
    const std::unique_ptr<kva::test::RawClient> logged = LoggedRawClient(state);
    if (!logged) return;
    kva::test::RawClient& client = *logged;
    const std::string body(64, 'f');
    uint32_t number = 0;
    for (auto _ : state) {
        for (int i = 0; i < kInFlight; ++i) client.Request(++number, kva::command::kEcho, body);
        for (int i = 0; i < 2 * kInFlight; ++i) client.Next();
    }
    state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(RawClientInFlight)->Name("KvaRawClient/inflight64")->UseRealTime();

// The stack's sending thread sends no further request while five await their results; below five,
// one pass of it writes up to 16.
constexpr int kAwaitedAtMost = 5;
constexpr int kRequestsPerPass = 16;

// The same 64 requests through the raw client, written in passes of at most pass requests while
// fewer than five await their results, a result read otherwise: pass 1 keeps five awaiting (one
// more written as each result ends), pass 16 follows the sending thread's rule.
void RawClientHoldingBack(benchmark::State& state) {
    const int pass = static_cast<int>(state.range(0));
    const std::unique_ptr<kva::test::RawClient> logged = LoggedRawClient(state);
    if (!logged) return;
    kva::test::RawClient& client = *logged;
    const std::string body(64, 'f');
    uint32_t number = 0;
    for (auto _ : state) {
        int sent = 0, ended = 0;
        while (ended < kInFlight) {
            if (sent < kInFlight && sent - ended < kAwaitedAtMost) {
                // One write for the pass, as the sending thread hands its staged bytes over once.
                const int n = std::min(pass, kInFlight - sent);
                client.Send([&](adt::TaggedWriter& w) {
                    for (int i = 0; i < n; ++i)
                        kivnet::WriteRequest(w, {++number, kva::command::kEcho, 0, 0}, body, false);
                });
                sent += n;
                continue;
            }
            const kivnet::ServerUnit unit = client.Next();
            if (unit.kind == kivnet::ServerUnit::Part) continue;
            if (unit.kind != kivnet::ServerUnit::Finished) {
                state.SkipWithError("an echo did not end with its result");
                return;
            }
            ++ended;
        }
    }
    state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(RawClientHoldingBack)
    ->Name("KvaRawClient/inflight64 holding back")
    ->ArgName("pass")
    ->Arg(1)
    ->Arg(kRequestsPerPass)
    ->UseRealTime();

}  // namespace
