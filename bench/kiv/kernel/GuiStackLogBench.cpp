// links: kiv_core
// One dump pass of the dump thread over a session that knows 1,000 requests (a quarter with
// parameter bytes, all with a text): the four log sections and the request file, asked for as the
// signal asks and timed to the pass's end, beside the twin: the same bytes written with write(2),
// the log's share appended to a file and the request file's share into a new file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../tests/support/NullSessionOperations.h"
#include "kiv/kernel/GuiStackLog.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;
namespace fs = std::filesystem;

// TSession and TInspector stand in for a live session and answer the dump thread with fixed data,
// while Folder points the process log at a temporary directory. DumpPass requests a dump, waits
// until the thread's dump counter moves and deletes the request file with the clock stopped.
// DumpPassTwin first runs one real pass to learn how many bytes it leaves in each kind of file,
// then writes that many itself.
constexpr int kRequests = 1000;

class TInspector final : public TImplements<TInterfacedObject, IRequestInspector> {
public:
    TInspector() {
        for (int i = 0; i < kRequests; ++i) {
            TRequestInspecting r;
            r.requestNo = i + 1;
            // Every tenth request has code 112 and the rest 5. Flag 4 is set for i = 0, 4, 8 and
            // so on, 250 records in all; GetParams does not look at it and returns 256 bytes for
            // whichever number it is asked.
            r.id = i % 10 == 0 ? 112 : 5;
            r.nodeId = 1000 + i;
            r.flags = i % 4 == 0 ? 4 : 0;
            records_.push_back(r);
        }
    }
    int32_t GetCreatedCount() noexcept override { return 100; }
    // The three lists are slices of one vector: created is 0 to 99, executed 100 to 199 and ready
    // 200 to 999. Indexes are not checked, so the counts and the offsets have to change together.
    void GetCreated(int32_t i, TRequestInspecting& r) noexcept override { r = records_[static_cast<size_t>(i)]; }
    int32_t GetExecutedCount() noexcept override { return 100; }
    void GetExecuted(int32_t i, TRequestInspecting& r) noexcept override { r = records_[100 + static_cast<size_t>(i)]; }
    int32_t GetReadyCount() noexcept override { return kRequests - 200; }
    void GetReady(int32_t i, TRequestInspecting& r) noexcept override { r = records_[200 + static_cast<size_t>(i)]; }
    bool GetParams(int32_t, std::vector<uint8_t>& bytes) noexcept override {
        bytes.assign(256, 0x5a);
        return true;
    }
    bool GetExtraParams(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetMessage(int32_t no, std::string& text) noexcept override {
        text = "request " + std::to_string(no) + " of the node tree";
        return true;
    }
    bool GetNote(int32_t, std::string&) noexcept override { return false; }

private:
    std::vector<TRequestInspecting> records_;
};

class TSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    TSession() {
        // Assembled once here, so a dump pays only for copying the text and not for formatting
        // 1,000 lines.
        for (int i = 0; i < kRequests; ++i)
            requests_ += "rq " + std::to_string(i + 1) + " code 5 node " + std::to_string(1000 + i) + " ready\r\n";
    }
    void GetConnectionDebugInfo(std::string& text) noexcept override {
        text = "Main(op:12) stack\r\nSender(op:3)\r\nReceiver(op:4)";
    }
    void GetRequestsDebugInfo(std::string& text) noexcept override { text = requests_; }
    void GetDatamodelsDebugInfo(std::string& text) noexcept override { text = "datamodels: 0"; }
    // Each call builds a new inspector, including its 1,000 records, and adds a reference that the
    // caller has to release.
    void GetRequestInspector(IRequestInspector** out) noexcept override {
        *out = new TInspector;
        (*out)->AddRef();
    }

private:
    std::string requests_;
};

struct Folder {
    Folder() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kiv-dumpbench-XXXXXX";
        path = std::string(mkdtemp(pattern)) + "/";
        SetLogFileName(path + "client.log");
    }
    ~Folder() {
        // The log name is reset before the folder is removed, so later log lines are not directed
        // into a deleted directory.
        SetLogFileName({});
        fs::remove_all(path);
    }
    void RemoveRequestFiles() const {
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().extension() == ".rql") fs::remove(entry.path());
    }
    std::string path;
};

void DumpPass(benchmark::State& state) {
    Folder folder;
    // Declared after the folder and so destroyed before it, while the log's directory still
    // exists.
    TGuiStackLogThread thread([] { return TDumpKeys{}; }, std::chrono::hours(1));
    thread.SetSession(ComPtr<IKivoraSession>(new TSession));
    for (auto _ : state) {
        // Read before the request. If it were read afterwards, a quick pass could already be
        // counted and the loop would wait for a dump nobody asked for.
        const uint64_t before = thread.Dumps();
        thread.RequestDump(true, true);
        while (thread.Dumps() == before) thread.WaitForPass(thread.Passes(), std::chrono::milliseconds(100));
        state.PauseTiming();
        folder.RemoveRequestFiles();
        state.ResumeTiming();
    }
}
// The work happens on the dump thread, whose processor time is not the benchmark thread's, so wall
// time is measured.
BENCHMARK(DumpPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The twin: the bytes one pass writes, sized once from a pass, written with write(2).
void DumpPassTwin(benchmark::State& state) {
    Folder folder;
    size_t logBytes = 0, fileBytes = 0;
    {
        // The inner scope destroys the thread before the twin is timed. As the thread is new, its
        // dump count starts at zero and any other value means the pass is done.
        TGuiStackLogThread thread([] { return TDumpKeys{}; }, std::chrono::hours(1));
        thread.SetSession(ComPtr<IKivoraSession>(new TSession));
        thread.RequestDump(true, true);
        while (thread.Dumps() == 0) thread.WaitForPass(thread.Passes(), std::chrono::milliseconds(100));
        // Files with the .rql extension count as the request file and everything else in the
        // folder as the log.
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            const size_t size = fs::file_size(entry.path());
            (entry.path().extension() == ".rql" ? fileBytes : logBytes) += size;
        }
    }
    folder.RemoveRequestFiles();
    const std::vector<char> log(logBytes, 'l'), file(fileBytes, 'f');
    const std::string logName = folder.path + "twin.log", fileName = folder.path + "twin.rql";
    for (auto _ : state) {
        const int l = open(logName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(l, log.data(), log.size()));
        close(l);
        // O_EXCL makes open fail if the file exists, so every iteration has to create it; the
        // unlink below, outside the timing, makes that possible for the next one.
        const int f = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(f, file.data(), file.size()));
        close(f);
        state.PauseTiming();
        unlink(fileName.c_str());
        state.ResumeTiming();
    }
    state.counters["log bytes"] = static_cast<double>(logBytes);
    state.counters["file bytes"] = static_cast<double>(fileBytes);
}
BENCHMARK(DumpPassTwin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
