// links: kivnet_core
// A 4 MiB node content read three ways through the node-content cache: a fresh memory copy; the
// disk copy confirmed by a check request (88, answered "not modified"); a full request (10) whose
// answer is stored and written to disk. A driver thread plays the I/O threads and the server in
// the process (no sockets), so the figures are the client's own costs; the counters give the
// bytes each path puts on the wire. The twin is a plain open/read/close of the same 4 MiB file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../../support/CacheFolder.h"
#include "../../support/DriverRoute.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr uint32_t kSize = 4u << 20;
constexpr double kNode = 4242;

const std::string& Content() {
    static const std::string content = [] {
        std::string s(kSize, '\0');
        for (uint32_t i = 0; i < kSize; ++i) s[i] = static_cast<char>(i * 131 + (i >> 9));
        return s;
    }();
    return content;
}

// Answers 10 with the content and 88 with "not modified"; counts the bytes each way.
class Server {
public:
    Server() : thread_([this] { Run(); }) {}
    ~Server() {
        stop_ = true;
        kivnet::SendEvent().Signal();
        thread_.join();
    }
    std::atomic<uint64_t> sent{0}, received{0};

private:
    void Run() {
        const std::string notModified = kivnet::EncodeItems({{5, ""}});
        while (!stop_) {
            if (!kivnet::SendQueue().WaitFor(kivnet::kAnyRoute, 100)) continue;
            kivnet::Request* request = nullptr;
            {
                adt::MutexLock lock(kivnet::QueueLock(), "Server::Send");
                request = kivnet::SendQueue().First();
                if (!request) continue;
                request->ChangeState(kivnet::Request::kSending);
            }
            request->ChangeState(kivnet::Request::kSent);
            sent += 20 + request->BodySize();
            const std::string& result = request->Command() == 88 ? notModified : Content();
            received += result.size();
            adt::MutexLock lock(kivnet::ReceiveLock(), "Server::Receive");
            request->ChangeState(kivnet::Request::kReceiving);
            request->ProcessChunck(result.data(), static_cast<uint32_t>(result.size()));
            request->ChangeState(kivnet::Request::kDone);
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Setup {
    Setup() {
        adt::StartStaticObjects();
        kivnet::SetRequestsAccepted(true);
    }
    kivbench::CacheFolder folder;
    kivbench::DriverRoute route;
};

Setup& Once() {
    static Setup setup;
    return setup;
}

void Read(benchmark::State& state, kivnet::NodeContentCache& cache) {
    adt::MemoryBuffer out;
    kiv::IError* error = nullptr;
    if (!cache.GetContent(&error, 1, nullptr, out, nullptr, kNode) || out.Size() != kSize)
        state.SkipWithError("content not read");
}

void Wire(benchmark::State& state, Server& server) {
    const double n = static_cast<double>(state.iterations());
    state.counters["wire_out_bytes"] = static_cast<double>(server.sent.load()) / n;
    state.counters["wire_in_bytes"] = static_cast<double>(server.received.load()) / n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// A first read fills the cache; then every read is measured, with the memory copy emptied
// before each when outOfDate (so the disk copy and its check answer).
void RepeatedReads(benchmark::State& state, bool outOfDate) {
    Once();
    Server server;
    kivnet::NodeContentCache cache;
    Read(state, cache);
    server.sent = server.received = 0;
    for (auto _ : state) {
        if (outOfDate) cache.SetContentOutOfDate(kNode);
        Read(state, cache);
    }
    Wire(state, server);
}

void BM_MemoryHit(benchmark::State& state) { RepeatedReads(state, false); }
BENCHMARK(BM_MemoryHit)->UseRealTime()->MinTime(1.0);

void BM_DiskCopyAndCheck(benchmark::State& state) { RepeatedReads(state, true); }
BENCHMARK(BM_DiskCopyAndCheck)->UseRealTime()->MinTime(1.0);

void BM_FullRequest(benchmark::State& state) {
    Once();
    Server server;
    kivnet::NodeContentCache cache;
    const std::string path = kivnet::NodeContentFiles::MakeFilePath(kNode, false).c_str();
    for (auto _ : state) {
        state.PauseTiming();
        cache.SetContentOutOfDate(kNode);
        unlink(path.c_str());
        state.ResumeTiming();
        Read(state, cache);
    }
    Wire(state, server);
}
BENCHMARK(BM_FullRequest)->UseRealTime()->MinTime(1.0);

void BM_TwinPlainRead(benchmark::State& state) {
    Once();
    const std::string path = kivnet::NodeContentFiles::MakeFilePath(kNode, false).c_str();
    {
        adt::MemoryBuffer data;
        data.Assign(Content().data(), kSize);
        kivnet::NodeContentFiles::WriteFile(kNode, false, data);
    }
    std::string buffer(kSize, '\0');
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t got = 0;
        while (fd >= 0 && got < kSize) {
            const ssize_t n = read(fd, buffer.data() + got, kSize - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (fd >= 0) close(fd);
        if (got != kSize) state.SkipWithError("file not read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_TwinPlainRead)->UseRealTime()->MinTime(1.0);

}  // namespace
