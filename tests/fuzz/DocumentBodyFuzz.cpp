// Arbitrary bytes read as a document body (the body section of a stored document when they are one),
// tables nested in cells included: no crash, no sanitizer report, no error but the document's
// format error (what was read before it still stores); every table's cells cover their positions
// exactly once; and what loaded stores, and the stored body read back stores the very same bytes
// (for bodies of up to 10,000 cells, see DocumentTablesDrive.h).
#include "DocumentTablesDrive.h"

namespace {

// The body record of a stored document, or the bytes themselves.
std::span<const uint8_t> BodyOf(std::span<const uint8_t> bytes, std::vector<uint8_t>& kept) {
    if (bytes.empty() || bytes[0] != kiv::TagKivoraMTDSignature) return bytes;
    try {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag())
            if (tag == 1 && reader.NextTag() == kiv::TagStream) {
                kept = reader.GetBytes();
                return kept;
            }
    } catch (const kiv::TaggedReaderException&) {
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> kept;
    const std::span<const uint8_t> body = BodyOf({data, size}, kept);
    pagora::TDocumentText doc;
    bool whole = true;
    try {
        kiv::TMemoryTaggedReader reader(body.data(), body.size());
        pagora::LoadDocumentBody(&doc, reader, doc.Items(), true, nullptr);
    } catch (const pagora::EDocumentFormat&) {
        whole = false;
    } catch (const kiv::TaggedReaderException&) {
        whole = false;
    }
    const size_t cells = fuzzdrive::CheckTables(doc.Items());
    if (cells > fuzzdrive::kRoundTripCells) return 0;
    if (whole)
        fuzzdrive::CheckRoundTrip(doc.Items());
    else
        fuzzdrive::Stored(doc.Items());
    return 0;
}
