// Arbitrary bodies fed to kva's tree requests (with the whole-node, per-user and control-sum
// requests, the effective user and the revocation of roles), as one of the two demo users, on a
// demo database with its tables in a temporary folder. Input: byte 0 picks the request, byte 1
// the user (bit 0) and byte 2 the header's node among the demo ids; the rest is the body (with
// bit 1 of byte 1: led by an extra block). Every request must end exactly once, with its end item
// or an error, and nothing may crash. Seeds: KvaTreeCommandsFuzz.seeds.
#include <algorithm>
#include <cstdint>
#include <string>

#include "KvaFuzzRequest.h"

namespace {

// New codes and nodes go at the end, so that the seeds keep their meaning.
constexpr uint32_t kCodes[] = {1,   2,   3,   4,   5,   6,  7,  8,   10,  11,  13,  19,  37,  88, 103,
                               112, 115, 123, 134, 554, 66, 67, 116, 124, 137, 138, 529, 559, 130};
constexpr double kNodes[] = {0,   1,   2,   5,   12,  13,  20,       30,       31, 40,  41, 50,  100, 101, 102,  104,
                             105, 106, 200, 201, 300, 301, 1e15 + 1, 1e15 + 2, -1, 0.5, 42, 107, 302, 400, 1e300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    if (size < 3) return 0;
    const uint32_t code = kCodes[data[0] % std::size(kCodes)];
    const double node = kNodes[data[2] % std::size(kNodes)];
    std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Bit 1 of byte 1: the body's first byte n, then n bytes of an extra block (138's number).
    std::string extra;
    if ((data[1] & 2) && !body.empty()) {
        const size_t n = std::min<size_t>(static_cast<uint8_t>(body[0]), body.size() - 1);
        extra = body.substr(1, n);
        body.erase(0, 1 + n);
    }
    kva::fuzz::RunOnce(server, code, node, std::move(body), data[1], 0, std::move(extra));
    return 0;
}
