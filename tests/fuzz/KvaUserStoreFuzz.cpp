// Arbitrary store bodies (request 4) fed to kva for a user, group or role of the demo database, as
// the administrator or the user. Input: byte 0 picks the caller (bit 0) and the node (bits 1-2);
// the rest is the body. The request must end exactly once; a refused store must leave the account
// as it was, and every account must load afterwards. Seeds: KvaUserStoreFuzz.seeds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "KvaFuzzRequest.h"

namespace {

constexpr double kNodes[] = {20, 21, 30, 40};
const std::string kLoad = std::string("\x01\x00\x02\x00", 4);  // items 1 and 2, empty

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server;
    if (size < 1) return 0;
    const double node = kNodes[(data[0] >> 1) % std::size(kNodes)];
    const kva::fuzz::Answer before = kva::fuzz::RunOnce(server, 115, node, kLoad, 0);
    const kva::fuzz::Answer store =
        kva::fuzz::RunOnce(server, 4, node, std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0]);
    const kva::fuzz::Answer after = kva::fuzz::RunOnce(server, 115, node, kLoad, 0);
    if (before.failed || after.failed) {
        // Say why, since what broke the account was an earlier input of the run.
        std::fprintf(stderr, "the account of node %g does not load: %s\n", node,
                     (before.failed ? before.error : after.error).c_str());
        abort();
    }
    if (store.failed && after.data != before.data) abort();  // a refused store changed the account
    return 0;
}
