// Arbitrary bytes read as the field list of a table by the field multi-selector: no crash, no
// sanitizer report, every field shown also in the root's cache, and none of a type outside the
// dialog's filter.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../QtTestApp.h"
#include "rtl/gui/fields/FieldMultiSelector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    if (size > 1 << 16) return 0;
    kiv::testing::App();
    static TFormFieldSelectorCh* dialog = [] {
        auto* d = new TFormFieldSelectorCh;
        d->AddRef();  // kept for the whole run
        d->Init(nullptr);
        d->SetDataTypeFilter({1, 3, 6, 8}, 0);
        return d;
    }();
    dialog->CreateNodesFromStream("fuzz", std::vector<uint8_t>(data, data + size), 1);
    TFieldChGridNode* root = dialog->FrameFieldSelectCh->Root();
    if (!root || static_cast<size_t>(root->Count()) != root->NodeCache().size()) std::abort();
    const std::vector<int32_t>& filter = dialog->FieldTypeFilter();
    for (const TFieldChGridNode* node : root->NodeCache())
        if (std::find(filter.begin(), filter.end(), node->FieldType()) == filter.end()) std::abort();
    return 0;
}
