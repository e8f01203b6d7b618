// Arbitrary bodies fed to kva's tree requests (with the whole-node, per-user and control-sum
// requests), as one of the two demo users, on a demo database with its tables in a temporary
// folder. Input: byte 0 picks the request, byte 1 the user (bit 0) and byte 2 the
// header's node among the demo ids; the rest is the body. Every request must end exactly once,
// with its end item or an error, and nothing may crash. Seeds: KvaTreeCommandsFuzz.seeds.
#include <cstdint>
#include <string>

#include "KvaFuzzRequest.h"

namespace {

// New codes and nodes go at the end, so that the seeds keep their meaning.
constexpr uint32_t kCodes[] = {1,   2,   3,   4,   5,   6,   7,   8,   10,  11,  13,  19,  37,  88,
                               103, 112, 115, 123, 134, 554, 66,  67,  116, 124, 137, 138, 529};
constexpr double kNodes[] = {0,   1,   2,   5,   12,  13,  20,  30,  31,       40,       41, 50, 100,
                             101, 102, 104, 105, 106, 200, 201, 300, 301, 1e15 + 1, 1e15 + 2, -1, 0.5,
                             42,  107, 302, 400};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    if (size < 3) return 0;
    const uint32_t code = kCodes[data[0] % std::size(kCodes)];
    const double node = kNodes[data[2] % std::size(kNodes)];
    kva::fuzz::RunOnce(server, code, node, std::string(reinterpret_cast<const char*>(data) + 3, size - 3), data[1]);
    return 0;
}
