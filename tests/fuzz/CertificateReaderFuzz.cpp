// Arbitrary bytes read as a DER certificate, and as the certificate values of a long-term
// signature: no crash, no sanitizer report, no leak, no read past the input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptoResults.h"
#include "kivnet/crypto/SignatureReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The chain is built from the user's stores: a folder of the run's own, empty.
    static std::string folder = "/tmp/kiv-fuzz-crypto-" + std::to_string(getpid());
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // Every refused input logs its failure; the walk does not need the lines.
    adt::SetLogHooks({[](int, std::string_view) noexcept {}, [](int, std::string_view) noexcept {}, nullptr});
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    kivnet::CryptoCertificateInfo* info = kivnet::NewResult<kivnet::CryptoCertificateInfo>(24, nullptr);
    kivnet::ReadCertificateInfo(input.data(), input.size(), *info, nullptr);
    info->Release();
    kivnet::FirstCertificateOfValues(input.data(), input.size());
    return 0;
}
