// Arbitrary copied blocks and advanced data pasted into a document: no crash, no sanitizer report,
// no error but a table beyond the load bounds, and the pasted items are the document's own kinds
// (see InsertedContentDrive.h).
#include "InsertedContentDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pagora::fuzz::DriveInsertedContent(std::span<const uint8_t>(data, size));
    return 0;
}
