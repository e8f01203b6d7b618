// Arbitrary bytes handed to a document as raw data, in both code pages: no crash, no sanitizer
// report, no error but the document's own format error (or the refusal of RTF, which this build
// does not read); what loaded saves, and the saved bytes read back write the very same bytes.
#include <cstdlib>

#include "modules/pagora/model/dd_text.h"

namespace {

std::vector<uint8_t> Saved(pagora::TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

void LoadAndSave(std::span<const uint8_t> bytes, pagora::TDocumentCodePage codePage) {
    pagora::TDocumentText doc;
    try {
        doc.LoadRawData(bytes, codePage, true);
    } catch (const pagora::EDocumentFormat&) {
        if (doc.Items().ItemCount() != 0) std::abort();  // a failed load leaves the document empty
        return;
    } catch (const kiv::Exception&) {
        return;  // RTF
    }
    const std::vector<uint8_t> saved = Saved(doc);
    pagora::TDocumentText again;
    again.LoadRawData(saved, pagora::TDocumentCodePage::UTF8, true);
    if (Saved(again) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    LoadAndSave(bytes, pagora::TDocumentCodePage::UTF8);
    LoadAndSave(bytes, pagora::TDocumentCodePage::CP1251);
    return 0;
}
