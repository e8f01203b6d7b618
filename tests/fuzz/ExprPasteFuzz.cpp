// Arbitrary bytes pasted into the expression editor as a clipboard block, then checked and stored:
// no crash, no sanitizer report, no error but the exception family's own, and the document stores
// an expression that reads back with as many elements as it holds items.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../QtTestApp.h"
#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/core/expr/UniParser.h"
#include "rtl/tools/streams/TaggedIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    kiv::testing::App();
    // A copy of exactly the input's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> bytes(data, data + size);
    TUniversalExpression expression(nullptr, nullptr);
    TExpressionEditorControl control;
    control.SetExpression(&expression);
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    try {
        control.PasteItems(reader);
    } catch (const Exception&) {
    }
    if (control.PaintSuspended() || control.EditDepth() != 0) std::abort();
    TRTFTree tree;
    tree.Build(&control);
    int stored = 0;
    for (int i = 0; i < control.ItemCount(); ++i) stored += dynamic_cast<IExpEditorItem*>(control.Item(i)) ? 1 : 0;
    TUniversalExpression again(nullptr, nullptr);
    again.LoadFromBinary(control.ToBinary());
    if (static_cast<int>(again.Elements().Items().size()) != stored) std::abort();
    return 0;
}
