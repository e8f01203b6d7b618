// links: kivrtl agent_core
// A 256 MiB file into the file field of the demo orders and back, through the real network library
// against kva on loopback: the upload of a file kva does not hold yet (every piece travels), the
// download into an empty target (every piece comes). The twins: copying the same file with
// sendfile between two local files, OpenSSL's SHA-1 over it (the floor of an upload, which
// hashes the file once per piece and once whole), and SQLite storing its pieces and reading them
// back (the floors of kva's side of an upload and of a download). The rate of each is in its counter "MB/s". The
// program's folder (the file, the copies, the logs) goes when it ends, also after a failure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/support/HostManagers.h"
#include "../../../tests/support/NullRowOperations.h"
#include "../../../tests/support/ScratchFolders.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/KvaSession.h"
#include "../../support/SharedSetup.h"
#include "rtl/gui/files/BlobFileIO.h"
#include "rtl/tools/network/kivnet.h"

namespace {

constexpr int64_t kSize = int64_t(256) << 20;
constexpr double kOrders = 101;
constexpr int32_t kFile = 9;

class Row final : public kivtest::NullRowOperations<kiv::IDbRow> {
public:
    std::vector<uint8_t> uploaded;
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    int32_t GetState() noexcept override { return 2; }
    void GetID(double& id) noexcept override { id = 2; }
    int32_t IndexOfField(int32_t) noexcept override { return 0; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>& checksum, int64_t) noexcept override {
        uploaded = checksum;
        return true;
    }
    int32_t GetColState(int32_t) noexcept override { return uploaded.empty() ? 0 : 4; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>& checksum) noexcept override {
        checksum = uploaded;
        return !uploaded.empty();
    }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool GetInt(int32_t, int32_t&, bool&) noexcept override { return false; }
    bool GetDouble(int32_t, double&, bool&) noexcept override { return false; }
    bool GetString(int32_t, char*, int32_t, bool&) noexcept override { return false; }
    bool GetUnicode(int32_t, char16_t*, int32_t, bool&) noexcept override { return false; }
};

struct Setup {
    // First, so that it goes last, also when a later member fails to start.
    kiv::test::ScratchFolder scratch;
    std::string folder = scratch.Dir();
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<kva::test::KvaProcess> kva;
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<kiv::IKivoraSession> session;
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};

    Setup() {
        app = std::make_unique<QCoreApplication>(argc, argv);
        kiv::SetLogFileName(folder + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        kva = std::make_unique<kva::test::KvaProcess>();
        session = kivbench::OpenKvaSession(kva->Port(), strings, arrays, "user", kva::test::kUserPassword);
        kiv::TBlobFileIOEnvironment env;
        env.session = [this] { return session; };
        kiv::SetBlobFileIOEnvironment(env);
        std::vector<char> chunk(1 << 20);
        FILE* f = folder.empty() ? nullptr : std::fopen(Source().c_str(), "wb");
        bool written = f != nullptr;
        for (int64_t at = 0; written && at < kSize; at += static_cast<int64_t>(chunk.size())) {
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(((at + i) * 2654435761u) >> 24);
            written = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
        }
        if (f && std::fclose(f) != 0) written = false;
        ready = written && kivbench::LoggedIn(session.Get());
    }
    std::string Source() const { return folder + "/source.bin"; }
    bool Ready() const { return ready; }
    bool ready = false;
};

Setup* Get(benchmark::State& state) { return kivbench::SharedSetup<Setup>(state, "no file or no connection to kva"); }

void Rate(benchmark::State& state) {
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(kSize) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Each iteration uploads a file kva does not hold: the first byte of every piece changes, so no
// piece matches the session's last file and every one travels.
void BM_Upload(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(s->Source().c_str(), O_WRONLY);
        ++round;
        for (int64_t at = 0; at < kSize; at += kiv::kBlobPieceSize) {
            const char b = static_cast<char>(round);
            ::pwrite(fd, &b, 1, at);
        }
        ::close(fd);
        Row row;
        state.ResumeTiming();
        if (!kiv::LoadBlobFileFromFile(s->Source(), &row, kOrders, kFile)) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    Rate(state);
}

void BM_Download(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    Row row;
    if (!kiv::LoadBlobFileFromFile(s->Source(), &row, kOrders, kFile)) {
        state.SkipWithError("upload failed");
        return;
    }
    const std::string target = s->folder + "/target.bin";
    for (auto _ : state) {
        // The last round's file goes outside the timing, as the copy twin's does.
        state.PauseTiming();
        std::filesystem::remove(target);
        state.ResumeTiming();
        if (!kiv::SaveBlobFileToFile(target, &row, kOrders, kFile, 0)) {
            state.SkipWithError("download failed");
            return;
        }
    }
    Rate(state);
}

void BM_SendfileTwin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const std::string target = s->folder + "/copy.bin";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(target);
        state.ResumeTiming();
        const int in = ::open(s->Source().c_str(), O_RDONLY);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        off_t offset = 0;
        while (offset<kSize&& ::sendfile(out, in, &offset, static_cast<size_t>(kSize - offset))> 0) {
        }
        ::close(in);
        ::close(out);
    }
    Rate(state);
}

// The twins' SQLite database in the program's folder: a WAL file as kva keeps (its journal and
// sync settings), with a table of pieces.
class TwinDatabase {
public:
    explicit TwinDatabase(const Setup& s) {
        if (sqlite3_open((s.folder + "/twin.sqlite").c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_,
                         "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS pieces (round INTEGER, idx INTEGER, "
                         "bytes BLOB, PRIMARY KEY (round, idx))",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~TwinDatabase() { sqlite3_close(db_); }
    TwinDatabase(const TwinDatabase&) = delete;
    TwinDatabase& operator=(const TwinDatabase&) = delete;
    sqlite3* Handle() const { return db_; }

    // The file's pieces of a round in one transaction; false when a step fails.
    bool Store(const Setup& s, int round) const {
        std::vector<char> piece(kiv::kBlobPieceSize);
        const int in = ::open(s.Source().c_str(), O_RDONLY);
        sqlite3_stmt* insert = nullptr;
        bool ok = in >= 0 && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO pieces VALUES (?, ?, ?)", -1, &insert, nullptr) ==
                      SQLITE_OK;
        for (int index = 0; ok; ++index) {
            const ssize_t n = ::read(in, piece.data(), piece.size());
            if (n <= 0) break;
            sqlite3_bind_int(insert, 1, round);
            sqlite3_bind_int(insert, 2, index);
            sqlite3_bind_blob(insert, 3, piece.data(), static_cast<int>(n), SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        if (in >= 0) ::close(in);
        return sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }

private:
    sqlite3* db_ = nullptr;
};

// The floor of kva's side of an upload: the same bytes as 4 MiB pieces into the twin database in one
// transaction, with the checkpoint its commit brings, straight through SQLite's C API.
void BM_SqliteStoreTwin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const TwinDatabase db(*s);
    if (!db.Handle()) {
        state.SkipWithError("no database");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        if (!db.Store(*s, ++round)) {
            state.SkipWithError("store failed");
            return;
        }
    }
    Rate(state);
}

// The floor of kva's side of a download: the stored pieces read back from the twin database, each
// into the one buffer.
void BM_SqliteReadTwin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    const TwinDatabase db(*s);
    if (!db.Handle() || !db.Store(*s, 0)) {
        state.SkipWithError("no database");
        return;
    }
    std::vector<char> piece;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        int64_t read = 0;
        if (sqlite3_prepare_v2(db.Handle(), "SELECT bytes FROM pieces WHERE round = 0 AND idx = ?", -1, &select,
                               nullptr) != SQLITE_OK) {
            state.SkipWithError("no statement");
            return;
        }
        for (int index = 0; read < kSize; ++index) {
            sqlite3_bind_int(select, 1, index);
            if (sqlite3_step(select) != SQLITE_ROW) break;
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, 0));
            piece.assign(bytes, bytes + sqlite3_column_bytes(select, 0));
            read += static_cast<int64_t>(piece.size());
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
        if (read != kSize) {
            state.SkipWithError("pieces missing");
            return;
        }
    }
    Rate(state);
}

void BM_Sha1Twin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    std::vector<unsigned char> buffer(kiv::kBlobPieceSize);
    for (auto _ : state) {
        const int in = ::open(s->Source().c_str(), O_RDONLY);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) EVP_DigestUpdate(ctx, buffer.data(), n);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx, digest, &size);
        EVP_MD_CTX_free(ctx);
        ::close(in);
        benchmark::DoNotOptimize(digest);
    }
    Rate(state);
}

}  // namespace

BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SendfileTwin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteStoreTwin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteReadTwin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sha1Twin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
