// Arbitrary bytes read as gzip data to the end of the compressed stream (at most a few MiB): no
// crash, no sanitizer report, no read past the buffer, no error but the exception family's own.
#include <cstdint>
#include <vector>

#include "rtl/zip/ZipLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    // A copy of exactly the input's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> input(data, data + size);
    try {
        TGZipDecompressor gz(input.data(), input.size());
        std::vector<uint8_t> buffer(65536);
        for (int64_t n = 1, budget = 4 << 20; n > 0 && budget > 0; budget -= n)
            n = gz.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    } catch (const Exception&) {
    }
    return 0;
}
