// Reads arbitrary bytes as a document body, with every kind of entry the body reader makes, for the
// fuzz target and the bounded mutation test of the document suite. Damaged data may raise the
// document's format error or the tagged reader's and nothing else; whatever loaded stores, and
// once stored and read back it stores the very same bytes (a link's command 0 is not stored and
// reads back as 1, so only the second round must be stable).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "../rtl/KernelDouble.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora::fuzz {

// The body's record stored by the document, empty for a body that stores nothing.
inline std::vector<uint8_t> StoredBody(TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    if (!StoreDocumentBody(1, writer, doc.Items())) return {};
    kiv::TMemoryTaggedReader outer(writer.ToByteArray());
    outer.NextTag();
    outer.NextTag();
    return outer.GetBytes();
}

// False when the bytes are no body (the errors damaged data may raise).
inline bool LoadBody(TDocumentText& doc, std::span<const uint8_t> bytes) {
    try {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        LoadDocumentBody(&doc, reader, doc.Items(), true, doc.Kernel());
        return true;
    } catch (const EDocumentFormat&) {
        return false;
    } catch (const kiv::TaggedReaderException&) {
        return false;
    }
}

inline void DriveDocumentBody(std::span<const uint8_t> bytes) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get());
    if (!LoadBody(doc, bytes)) return;
    const std::vector<uint8_t> first = StoredBody(doc);
    TDocumentText second(kernel.Get());
    if (!LoadBody(second, first)) std::abort();
    const std::vector<uint8_t> again = StoredBody(second);
    TDocumentText third(kernel.Get());
    if (!LoadBody(third, again)) std::abort();
    if (StoredBody(third) != again) std::abort();
}

}  // namespace pagora::fuzz
