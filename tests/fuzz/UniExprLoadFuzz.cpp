// Arbitrary bytes read as a stored expression, then stored and read again: no crash, no
// sanitizer report, no error but the exception family's own, and what was read stores the same
// bytes twice.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtl/core/expr/UniExpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    // A copy of exactly the input's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> bytes(data, data + size);
    TUniversalExpression expression(nullptr, nullptr);
    try {
        expression.LoadFromBinary(bytes);
    } catch (const Exception&) {
    }
    expression.TextPresentation();
    // What was read stores bytes that read back (an error of the reader's own is allowed: a
    // damaged block can store in a form that no longer fits it); once read back they read back to
    // themselves (texts the compact form cannot carry settle after the first round).
    try {
        TUniversalExpression again(nullptr, nullptr);
        again.LoadFromBinary(expression.ToBinary());
        const std::vector<uint8_t> stored = again.ToBinary();
        TUniversalExpression third(nullptr, nullptr);
        third.LoadFromBinary(stored);
        if (third.ToBinary() != stored) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
