// Arbitrary bytes read as a document body (the body section of a stored document when they are one)
// with every kind of entry, tables nested in cells included: no crash, no sanitizer report, no
// error but the document's format error and the tagged reader's (what was read before it still
// stores); every table's cells cover their positions exactly once; and what loaded stores and
// reads back the same from the second round on (see DocumentBodyDrive.h).
#include "DocumentBodyDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pagora::fuzz::DriveDocumentBody(std::span<const uint8_t>(data, size));
    return 0;
}
