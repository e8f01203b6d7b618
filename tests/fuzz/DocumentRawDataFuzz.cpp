// Arbitrary bytes handed to a document as raw data, in both code pages: no crash, no sanitizer
// report, no error but the document's own format error (RTF is read, a fault in it alerted); what
// loaded saves, and once saved and read back it saves the very same bytes (a
// link's command 0 is not stored and reads back as 1, so only the second round must be stable).
#include <cstdlib>

#include "../rtl/KernelDouble.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/gui/forms/AppUi.h"

namespace {

// A sheet that names a style library alerts when the library cannot be loaded (the kernel double
// has no session), RTF read with a fault alerts its code: the alerts are taken here, as there is
// no application to show them.
const bool kAlertsTaken = (kiv::AppUi::SetAlertHook([](const std::string&, const std::string&) {}), true);

std::vector<uint8_t> Saved(pagora::TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

void LoadAndSave(std::span<const uint8_t> bytes, pagora::TDocumentCodePage codePage) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    pagora::TDocumentText doc(kernel.Get());
    try {
        doc.LoadRawData(bytes, codePage, true);
    } catch (const pagora::EDocumentFormat&) {
        if (doc.Items().ItemCount() != 0) std::abort();  // a failed load leaves the document empty
        return;
    }
    pagora::TDocumentText second(kernel.Get());
    second.LoadRawData(Saved(doc), pagora::TDocumentCodePage::UTF8, true);
    const std::vector<uint8_t> saved = Saved(second);
    pagora::TDocumentText again(kernel.Get());
    again.LoadRawData(saved, pagora::TDocumentCodePage::UTF8, true);
    if (Saved(again) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!kAlertsTaken) std::abort();
    const std::span<const uint8_t> bytes(data, size);
    LoadAndSave(bytes, pagora::TDocumentCodePage::UTF8);
    LoadAndSave(bytes, pagora::TDocumentCodePage::CP1251);
    return 0;
}
