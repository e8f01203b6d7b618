// links: kiv_core
// The update archive unpacked into the staging folder: 2,000 files of 50 MiB in all, from memory,
// beside the twin: `unzip -q` of the same archive file into a folder of its own. Wall time, as the
// twin is a process of its own; the target folder is emptied outside the timing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kiv/update/UpdateFiles.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/zip/ZipIO.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kTotal = size_t{50} << 20;

// The archive on disk and in memory, made once: text-like content that deflates about 3:1, in
// 20 folders of 100 files each.
struct TBenchArchive {
    TBenchArchive() {
        char pattern[] = "/tmp/kiv-unpack-bench-XXXXXX";
        folder = mkdtemp(pattern);
        kiv::TLogEnvironment environment;
        environment.programPath = folder + "/bin/kiv";
        environment.userLogFolder = folder + "/log";
        kiv::SetLogEnvironment(environment);
        path = folder + "/update.zip";
        std::mt19937 random(7);
        const std::string alphabet = "абвгдежзиклмнопрстуфхцчшщыэюя etaoinshrdlu0123456789\n";
        {
            kiv::TZipWriter writer(path);
            std::string content(kTotal / kFiles, ' ');
            for (int i = 0; i < kFiles; ++i) {
                for (char& c : content) c = alphabet[random() % alphabet.size()];
                writer.NextEntry("Modules/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dat",
                                 kiv::TCompressionLevel::CompressionFastest, 0);
                writer.Write(content.data(), static_cast<int64_t>(content.size()));
            }
            writer.Finish();
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~TBenchArchive() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string folder, path;
    std::vector<uint8_t> bytes;
};

const TBenchArchive& Archive() {
    static const TBenchArchive archive;
    return archive;
}

// The target of the last round removed, outside the timing.
void RemoveUntimed(benchmark::State& state, const std::string& target) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
}

void BM_UnpackNewClient(benchmark::State& state) {
    const TBenchArchive& archive = Archive();
    const std::string target = archive.folder + "/ours";
    for (auto _ : state) {
        RemoveUntimed(state, target);
        std::vector<std::string> names;
        kiv::UnpackNewClient(target, archive.bytes, names, nullptr);
    }
    state.counters["archive_MiB"] = static_cast<double>(archive.bytes.size()) / (1 << 20);
}
BENCHMARK(BM_UnpackNewClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_UnzipTwin(benchmark::State& state) {
    const TBenchArchive& archive = Archive();
    const std::string target = archive.folder + "/twin";
    for (auto _ : state) {
        RemoveUntimed(state, target);
        std::vector<std::string> args = {"unzip", "-q", "-o", archive.path, "-d", target};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("unzip cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
}
BENCHMARK(BM_UnzipTwin)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
