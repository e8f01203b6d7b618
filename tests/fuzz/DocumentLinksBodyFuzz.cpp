// Arbitrary bytes read as a document body with links and parameters: no crash, no sanitizer
// report, no error but the document's format error and the tagged reader's; what loaded stores
// and reads back the same.
#include "DocumentBodyDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pagora::fuzz::DriveDocumentBody(std::span<const uint8_t>(data, size));
    return 0;
}
