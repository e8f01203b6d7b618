// Arbitrary bytes opened as a ZIP archive from memory, then every entry read to its end (at most
// a few MiB in all, so that an entry that claims a huge size cannot stall the run): no crash, no
// sanitizer report, no error but the exception family's own.
#include <cstdint>
#include <vector>

#include "rtl/zip/ZipIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    constexpr int64_t kBudget = 4 << 20;
    TZipReader reader;
    try {
        reader.OpenMemory(data, size);
    } catch (const Exception&) {
        return 0;
    }
    std::vector<uint8_t> buffer(70000);
    int64_t budget = kBudget;
    for (int64_t i = 0; i < reader.EntryCount() && budget > 0; ++i) {
        try {
            const auto stream = reader.CreateContentStream(i);
            stream->Size();
            for (int64_t n = 1; n > 0 && budget > 0; budget -= n)
                n = stream->Read(buffer.data(), static_cast<int64_t>(i % 2 ? buffer.size() : 1000));
        } catch (const Exception&) {
            // a damaged entry; the next one is read all the same
        }
    }
    return 0;
}
