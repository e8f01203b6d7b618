// Arbitrary bytes read as a tagged stream, every way callers read one: no crash, no sanitizer
// report, no error but the format's own TaggedReaderException.
#include "TaggedReaderDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kiv::fuzz::ReadAllWays(data, size);
    return 0;
}
