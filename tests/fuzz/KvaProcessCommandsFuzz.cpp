// Arbitrary bodies fed to kva's process-level requests (18, 14, 82, 69, 110), as one of the two
// demo users, on a demo database with its constants, an offered client update and a renewals
// folder in a temporary folder. Input: byte 0 picks the request, byte 1 the user (bit 0) and
// byte 2 the header's node; the rest is the body. Every request must end exactly once, with its
// end item or an error, and nothing may crash. Seeds: KvaProcessCommandsFuzz.seeds.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "KvaFuzzRequest.h"
#include "agent/ClientUpdates.h"
#include "agent/GlobalConstants.h"

namespace {

constexpr uint32_t kCodes[] = {14, 18, 69, 82, 110};
constexpr double kNodes[] = {0, 3, 40, 101, 201, -1, 0.5, 1e300};

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct ProcessServer : kva::fuzz::Server {
    ProcessServer() {
        kva::AddDemoConstants(*db, *tree);
        char made[] = "/tmp/kva-fuzz-folders-XXXXXX";
        if (!mkdtemp(made)) abort();
        // The folders go when the run ends.
        static std::string kept;
        kept = made;
        std::atexit([] { std::filesystem::remove_all(kept); });
        const std::string updates = kept + "/updates", renewals = kept + "/renewals";
        std::filesystem::create_directories(updates);
        std::filesystem::create_directories(renewals + "/dictionaries");
        Write(updates + "/offer.ini", "version = 5.2.1300\narchive = kiv.zip\nmirror = /srv/kiv\n");
        Write(updates + "/kiv.zip", "PK archive");
        Write(renewals + "/dictionaries/version.no", "3.1.15");
        Write(renewals + "/dictionaries.zip", "PK dictionaries");
        std::string why;
        context->config.updates = kva::ClientUpdates::Open(updates, "", why);
        if (!context->config.updates) abort();
        context->config.renewals = renewals;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ProcessServer server;
    if (size < 3) return 0;
    kva::fuzz::RunOnce(server, kCodes[data[0] % std::size(kCodes)], kNodes[data[2] % std::size(kNodes)],
                       std::string(reinterpret_cast<const char*>(data) + 3, size - 3), data[1]);
    return 0;
}
