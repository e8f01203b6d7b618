// Arbitrary bytes verified as an attached and as a detached CAdES signature through the CAdES
// module: no crash, no sanitizer report, no leak; every input ends in a status text or a result.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/TestPaths.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/crypto/CadesOperations.h"
#include "rtl/intf/net/Errors_intf.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    adt::SetLogHooks({[](int, std::string_view) noexcept {}, [](int, std::string_view) noexcept {}, nullptr});
    setenv("KIV_CADES_MODULE", (kivtest::ProgramDir() + "/libkivcades.so").c_str(), 1);
    // Empty stores of the walk's own, so that no user's certificates are read; removed at exit.
    static struct Folder {
        std::string path;
        Folder() {
            char pattern[] = "/tmp/kiv-cades-fuzz-XXXXXX";
            const char* dir = mkdtemp(pattern);
            path = dir ? dir : "/nonexistent";
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } data;
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t> input(data, data + size);
    static const char kContent[] = "content";
    for (bool detached : {false, true}) {
        for (int32_t type : {0, 1, 2}) {
            kiv::ICryptoVerifyCadesInfo* info = nullptr;
            kiv::IError* error = nullptr;
            const bool ok = kivnet::CadesVerifyData(type, detached, kContent, sizeof kContent - 1, input.data(),
                                                    static_cast<int32_t>(input.size()), &info, &error);
            if (ok != (info != nullptr) || ok == (error != nullptr)) std::abort();
            if (info) info->Release();
            if (error) error->Release();
        }
    }
    return 0;
}
