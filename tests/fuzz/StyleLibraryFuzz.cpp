// Arbitrary bytes read as a style library's content and pasted as a copied style node: no crash,
// no sanitizer report, no error but the library's own refusals (an unknown node type, the reader's
// errors); a library that loaded saves, and what it saved reads back to the very same bytes.
#include <cstdlib>

#include "modules/pagora/style/dd_doc_style_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    pagora::style::TRootNode root;
    root.CanModify = true;
    try {
        root.LoadFromBytes(bytes);
    } catch (const kiv::Exception&) {
        if (root.Count() != 0) std::abort();  // a refused content leaves the library as it was
    }
    const std::vector<uint8_t> saved = root.SaveToBytes();
    pagora::style::TRootNode again;
    again.LoadFromBytes(saved);
    if (again.SaveToBytes() != saved) std::abort();
    // The same bytes as a clipboard block, under the root and under its first child.
    for (pagora::style::TAbstractNode* target : {static_cast<pagora::style::TAbstractNode*>(&root),
                                                  root.Count() ? &root.Child(0) : nullptr}) {
        if (!target) continue;
        try {
            target->PasteBytes(bytes);
        } catch (const kiv::Exception&) {
        }
    }
    // Whatever the links point at, the providers are found.
    for (size_t i = 0; i < root.Count(); ++i)
        if (!root.Child(i).FindStyleProvider(pagora::style::IParaStyleProvider::IID)) std::abort();
    return 0;
}
