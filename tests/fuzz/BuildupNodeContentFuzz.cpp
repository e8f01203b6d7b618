// Arbitrary bytes as the content of a build-up node, loaded by its settings (see the drive).
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BuildupNodeContentDrive.h"
#include "rtl/tools/errors/SysLog.h"

namespace {

// The lines the loads log go to a folder of the run's own, kept small and removed at the end.
struct TLogFolder {
    TLogFolder() {
        char pattern[] = "/tmp/kiv-buildup-fuzz-log-XXXXXX";
        folder = mkdtemp(pattern);
        kiv::TLogEnvironment environment;
        environment.programPath = folder + "/kiv";
        environment.userLogFolder = folder;
        environment.sizeLimit = 1 << 20;
        kiv::SetLogEnvironment(environment);
    }
    ~TLogFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TLogFolder log;
    buildup::drive::LoadNodeContent({data, size});
    return 0;
}
