// links: kivnet_core agent_core
// One 64-byte echo request through the whole client stack (request queues, sending thread, kva,
// receiving thread, the caller's wait) against a raw TCP ping-pong of 64 bytes between two
// threads on loopback, and against the same ping-pong over four thread hops (the shape of the
// stack's road); and requests per second with 64 in flight on one connection, through the stack
// and through kva's raw client. Round trips are reported as median and p99 in microseconds.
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

#include "../../../tests/agent/KvaProcess.h"
#include "../../../tests/agent/RawClient.h"
#include "../../../tests/support/LoopbackPorts.h"
#include "../../support/KvaConnection.h"
#include "agent/Commands.h"
#include "kivnet/adt/StaticObjects.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

kva::test::KvaProcess& Kva() {
    static kva::test::KvaProcess kva;
    return kva;
}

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
        return kivbench::ConnectAsUser(Kva().Port());
    }();
    return *connection;
}

void ReportRoundTrips(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void StackEcho(benchmark::State& state) {
    kivnet::ServerConnection& c = Connection();
    if (c.GetConnectionState() != kivnet::CS_CONNECTED) {
        state.SkipWithError("not connected");
        return;
    }
    const std::string body(64, 'e');
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* r = new EchoRequest(body);
        // As a caller that waits for its request makes it (and may write it itself).
        const bool done = r->Execute(nullptr, true);
        r->Destroy();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!done) {
            state.SkipWithError("request failed");
            break;
        }
    }
    ReportRoundTrips(state, us);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StackEcho)->Name("ClientStack/echo64")->UseRealTime();

// A connected pair of loopback TCP sockets without delayed small writes.
struct SocketPair {
    int client = -1;
    int server = -1;
};

SocketPair ConnectedPair() {
    uint16_t port = 0;
    const int listener = kivtest::BoundLoopbackSocket(port);
    listen(listener, 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close(listener);
    return {client, server};
}

bool ReadAll(int fd, char* p, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, p, size);
        if (got <= 0) return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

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
    const auto [client, server] = ConnectedPair();
    std::thread echo = EchoThread(server);
    char buffer[64] = {};
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (write(client, buffer, sizeof buffer) != 64 || !ReadAll(client, buffer, sizeof buffer)) {
            state.SkipWithError("ping-pong broke");
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    ReportRoundTrips(state, us);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawPingPong)->Name("RawTcp/pingpong64")->UseRealTime();

// The shape of the stack's road with no library and no server code: the caller hands 64 bytes to
// a writing thread and waits; that thread writes them; an echo thread sends them back; a reading
// thread reads them and hands them to the caller. Four thread hops, as the protocol's sending and
// receiving threads make them, each a plain condition-variable or blocking-read wake-up.
void RawFourHops(benchmark::State& state) {
    const auto [client, server] = ConnectedPair();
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
    std::vector<double> us;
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
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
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
    ReportRoundTrips(state, us);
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

void RawClientInFlight(benchmark::State& state) {
    kva::test::RawClient client(Kva().Port());
    kva::test::LoginOptions o;
    o.password = kva::test::kAdminPassword;
    if (client.Login(o).outcome != kva::test::LoginResult::Accepted) {
        state.SkipWithError("login refused");
        return;
    }
    const std::string body(64, 'f');
    uint32_t number = 0;
    for (auto _ : state) {
        for (int i = 0; i < kInFlight; ++i) client.Request(++number, kva::command::kEcho, body);
        for (int i = 0; i < 2 * kInFlight; ++i) client.Next();
    }
    state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(RawClientInFlight)->Name("KvaRawClient/inflight64")->UseRealTime();

}  // namespace
