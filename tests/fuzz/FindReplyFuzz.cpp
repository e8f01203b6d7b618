// Arbitrary bytes read as the reply of the tree search (tagged ids with hints, or raw ids): no
// crash, no sanitizer report, no error but the tagged reader's own.
#include <cstdint>
#include <vector>

#include "kiv/tree/find/FindInTree.h"
#include "rtl/tools/streams/TaggedIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the reply's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> reply(data, data + size);
    try {
        kiv::ReadFoundNodes(reply);
    } catch (const kiv::TaggedReaderException&) {
    }
    return 0;
}
