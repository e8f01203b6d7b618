// links: agent_core
// The fan-out of a global kernel message (104) through kva to 49 other sessions, one message at a
// time: the sender's request and reply, and every receiver reading its pushed item. The twin
// writes the same pushed bytes to 49 loopback TCP sockets itself and reads them at the other ends.
// The figure is messages per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/KvaServer.h"
#include "../support/LoopbackSockets.h"

namespace {

using namespace kva::test;

constexpr int kReceivers = 49;

std::unique_ptr<RawClient> LoggedIn() { return kivbench::AdminRawClient(kivbench::SharedKva().Port()); }

std::string MessageBody() {
    const std::string text(200, 'w');
    const double channel = 7, id = 1;
    return Body({{1, RawOf(channel)}, {4, RawOf(id)}, {3, text}});
}

void KvaFanOut(benchmark::State& state) {
    std::unique_ptr<RawClient> sender = LoggedIn();
    std::vector<std::unique_ptr<RawClient>> receivers;
    for (int i = 0; i < kReceivers && sender; ++i) receivers.push_back(LoggedIn());
    for (const auto& r : receivers) {
        if (!r) sender.reset();
    }
    if (!sender) {
        state.SkipWithError("login refused");
        return;
    }
    const std::string body = MessageBody();
    uint32_t number = 0;
    int stage = 0;
    try {
        for (auto _ : state) {
            sender->Request(++number, 104, body);
            const kivnet::ServerUnit reply = sender->Next();
            if (reply.kind != kivnet::ServerUnit::Finished) {
                state.SkipWithError(("wrong reply " + std::to_string(reply.kind)).c_str());
                break;
            }
            stage = 1;
            for (const auto& r : receivers) {
                if (r->Next().kind != kivnet::ServerUnit::Message) {
                    state.SkipWithError("no message");
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError((std::string(stage ? "a receiver: " : "the sender: ") + e.what()).c_str());
        return;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["kva_peak_rss_kib"] = static_cast<double>(kivbench::SharedKva().StatusKib("VmHWM"));
}
BENCHMARK(KvaFanOut)->Name("KvaFanOut104/sessions:50")->UseRealTime();

void TwinFanOut(benchmark::State& state) {
    std::vector<kivbench::SocketPair> pairs;
    for (int i = 0; i < kReceivers; ++i) pairs.push_back(kivbench::ConnectedLoopbackPair());
    // The bytes kva writes to each receiver: item 63 holding {11: the message}.
    const std::string pushed = Body({{63, Body({{11, MessageBody()}})}});
    std::string buffer(pushed.size(), '\0');
    for (auto _ : state) {
        for (const auto& [client, server] : pairs) {
            if (write(server, pushed.data(), pushed.size()) != static_cast<ssize_t>(pushed.size())) {
                state.SkipWithError("short write");
                break;
            }
        }
        for (const auto& pair : pairs) kivbench::ReadAll(pair.client, buffer.data(), buffer.size());
    }
    for (const auto& [client, server] : pairs) {
        close(server);
        close(client);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TwinFanOut)->Name("KvaFanOut104/twin:loopback-sockets:50")->UseRealTime();

}  // namespace
