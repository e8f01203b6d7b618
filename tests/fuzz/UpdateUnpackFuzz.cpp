// Arbitrary bytes as an update archive unpacked into a scratch folder: no crash, no error but the
// archive's and the unpack's own exceptions, and nothing ever written beside the target folder.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kiv/update/UpdateFiles.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace {

namespace fs = std::filesystem;

// scratch/target receives the archive; scratch/outside must stay empty and nothing else may appear.
struct TScratch {
    TScratch() {
        char pattern[] = "/tmp/kiv-unpack-fuzz-XXXXXX";
        scratch = mkdtemp(pattern);
        char logPattern[] = "/tmp/kiv-unpack-fuzz-log-XXXXXX";
        log = mkdtemp(logPattern);
        kiv::TLogEnvironment environment;
        environment.programPath = log + "/kiv";
        environment.userLogFolder = log;
        kiv::SetLogEnvironment(environment);
        fs::create_directory(scratch + "/outside");
    }
    ~TScratch() {
        std::error_code ec;
        fs::remove_all(scratch, ec);
        fs::remove_all(log, ec);
    }
    std::string scratch, log;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TScratch s;
    const std::string target = s.scratch + "/target/";
    std::error_code ec;
    fs::remove_all(target, ec);
    std::vector<std::string> names;
    try {
        kiv::UnpackNewClient(target, std::vector<uint8_t>(data, data + size), names, nullptr);
    } catch (const kiv::Exception&) {
    }
    for (const fs::directory_entry& e : fs::directory_iterator(s.scratch))
        if (e.path().filename() != "target" && e.path().filename() != "outside") __builtin_trap();
    if (!fs::is_empty(s.scratch + "/outside")) __builtin_trap();
    for (const std::string& name : names)
        if (name.find('/') != std::string::npos || !fs::exists(target + name, ec)) __builtin_trap();
    return 0;
}
