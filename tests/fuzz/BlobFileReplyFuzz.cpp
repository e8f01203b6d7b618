// Arbitrary bytes as the reply of a blob-file query (521) or download (522): no crash, no
// sanitizer report, and a download never leaves a file larger than the bound it may take.
//
// Input: byte 0 picks the request (bit 0 set: 522), the rest is the reply, as one part.
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../rtl/gui/files/ScriptedTransfer.h"
#include "rtl/gui/files/BlobFileIO.h"
#include "rtl/tools/errors/Bugs.h"

namespace {

constexpr int64_t kBound = 1 << 20;

std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void Start() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    char folder[] = "/tmp/kiv-fuzz-blobfiles-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    Folder() = folder;
    // The file that the query reads: one piece.
    FILE* f = std::fopen((Folder() / "upload.bin").c_str(), "wb");
    if (!f) std::abort();
    std::vector<char> bytes(10, 'u');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    if (size == 0) return 0;
    kiv::ComPtr<kiv::test::ScriptedSession> session(new kiv::test::ScriptedSession);
    session->executor->parts.emplace_back(data + 1, data + size);
    kiv::TBlobFileIOEnvironment env;
    env.session = [&] { return kiv::ComPtr<kiv::IKivoraSession>(session); };
    env.downloadLimit = kBound;
    env.freeSpace = [](int) { return kBound; };
    kiv::SetBlobFileIOEnvironment(env);
    kiv::ComPtr<kiv::test::ScriptedRow> row(new kiv::test::ScriptedRow);
    const std::filesystem::path target = Folder() / "target.bin";
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    std::filesystem::remove(target.string() + ".!download", ignored);
    try {
        if (data[0] & 1)
            kiv::SaveBlobFileToFile(target.string(), row.Get(), 101, 9, 0);
        else
            kiv::LoadBlobFileFromFile((Folder() / "upload.bin").string(), row.Get(), 101, 9);
    } catch (const std::exception&) {
    }
    for (const auto& p : {target, std::filesystem::path(target.string() + ".!download")}) {
        if (std::filesystem::exists(p) && std::filesystem::file_size(p) > static_cast<uintmax_t>(kBound)) std::abort();
    }
    kiv::SetBlobFileIOEnvironment({});
    return 0;
}
