// links: kiv_core agent_core
// runs: kiv
// The silent self-update end to end: the program started with "--checkupdate" on a copy of the
// built installation logs in to kva on loopback and installs its signed offer, a 50 MiB archive of
// 2,000 files, beside the twin: `cp -a` of the same unpacked tree into a folder of its own. Wall
// time (both are processes); each round's installation is put back outside the timing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../../tests/kiv/KivProcess.h"
#include "../../../tests/kiv/login/UpdateSigning.h"
#include "../../../tests/support/TestPaths.h"
#include "rtl/zip/ZipIO.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kTotal = size_t{50} << 20;

bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The offer (its archive and the same tree unpacked for the twin), kva offering it, and a pristine
// installation to copy from.
struct TBenchOffer {
    TBenchOffer() {
        char pattern[] = "/tmp/kiv-selfupdate-bench-XXXXXX";
        folder = mkdtemp(pattern);
        fs::create_directories(folder + "/offers");
        fs::create_directories(folder + "/pristine");
        std::mt19937 random(7);
        const std::string alphabet = "абвгдежзиклмнопрстуфхцчшщыэюя etaoinshrdlu0123456789\n";
        {
            kiv::TZipWriter writer(folder + "/offers/kiv.zip");
            std::string content(kTotal / kFiles, ' ');
            writer.NextEntry("kiv", kiv::TCompressionLevel::CompressionFastest, 0);
            writer.Write("#!/bin/sh\n", 10);
            for (int i = 0; i < kFiles; ++i) {
                for (char& c : content) c = alphabet[random() % alphabet.size()];
                const std::string name = "Modules/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dat";
                writer.NextEntry(name, kiv::TCompressionLevel::CompressionFastest, 0);
                writer.Write(content.data(), static_cast<int64_t>(content.size()));
            }
            writer.Finish();
        }
        Run({"unzip", "-q", folder + "/offers/kiv.zip", "-d", folder + "/tree"});
        std::ofstream(folder + "/offers/offer.ini") << "[offer]\nversion = 5.2.1300\narchive = kiv.zip\n";
        key.WritePrivateKey(folder + "/signing.pem");
        for (const char* file : {"kiv", "libkivnet.so"})
            fs::copy_file(fs::path(kivtest::ProgramDir()) / file, folder + "/pristine/" + file);
        fs::copy(fs::path(kivtest::ProgramDir()) / "Modules", folder + "/pristine/Modules",
                 fs::copy_options::recursive);
        key.WritePublicKey(folder + "/pristine/update-key.pem");
        kva::test::KvaProcess::Settings settings;
        settings.arguments = {"--client-updates", folder + "/offers", "--update-signing-key", folder + "/signing.pem"};
        kva = std::make_unique<kva::test::KvaProcess>(settings);
    }
    ~TBenchOffer() {
        kva.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string folder;
    kiv::test::TUpdateSigningKey key;
    std::unique_ptr<kva::test::KvaProcess> kva;
};

const TBenchOffer& Offer() {
    static const TBenchOffer offer;
    return offer;
}

void BM_SilentSelfUpdate(benchmark::State& state) {
    const TBenchOffer& offer = Offer();
    const std::string install = offer.folder + "/install";
    kiv::test::KivProcess kiv;
    kiv.SetProgram(install + "/kiv");
    const std::vector<std::string> args = {
        "--checkupdate", "--login", "--server", "127.0.0.1:" + std::to_string(offer.kva->Port()),
        "--db",          "demo",    "--user",   "admin"};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(install);
        fs::copy(offer.folder + "/pristine", install, fs::copy_options::recursive);
        state.ResumeTiming();
        const kiv::test::TKivRun run = kiv.Run(args, kva::test::kAdminPassword);
        if (run.exitCode != 0 || !fs::exists(install + "/Modules/m19/f1999.dat")) {
            state.SkipWithError("the update was not installed");
            break;
        }
    }
}
BENCHMARK(BM_SilentSelfUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CopyTreeTwin(benchmark::State& state) {
    const TBenchOffer& offer = Offer();
    const std::string target = offer.folder + "/twin";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        if (!Run({"cp", "-a", offer.folder + "/tree", target})) {
            state.SkipWithError("cp failed");
            break;
        }
    }
}
BENCHMARK(BM_CopyTreeTwin)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
