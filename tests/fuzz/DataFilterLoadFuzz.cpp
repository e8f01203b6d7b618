// Arbitrary bytes read as a stored data filter (the first byte chooses whether its fields are
// computed on the client), then evaluated over a few rows when they are, and stored and read
// again: no crash, no sanitizer report, no error but the exception family's own.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../rtl/core/expr/FilterFakes.h"
#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/core/expr/ExprVariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    ComPtr<test::TFakeValueProvider> provider(new test::TFakeValueProvider);
    const int32_t types[] = {3, 2, 4, 7, 1, 13, 0, 8};
    for (int32_t id = 0; id < 8; ++id) provider->columns[id] = {"c", types[id], (data[0] & 1) != 0};
    provider->answerTypes = (data[0] & 2) != 0;
    provider->rows = {{{0, QString("Ёлка")}, {1, 15}, {2, DateTimeVariant(45366)}, {3, true}},
                      {{0, QVariant()}, {1, NullVariant()}, {4, QString(" 1 000 ")}},
                      {{5, QString("")}, {6, QByteArray("x")}, {7, 2.5}}};
    TDataFilterExpression filter(nullptr, nullptr);
    filter.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
    try {
        filter.LoadFromBinary(bytes);
    } catch (const Exception&) {
    }
    filter.TextPresentation();
    try {
        ComPtr<TDataFilterExecutor> executor(new TDataFilterExecutor);
        executor->Init(&filter, ComPtr<IValueProvider>(provider.Get()));
        provider->Accepted(*executor);
        executor->IsSubsetFor(executor->GetContent());
    } catch (const Exception&) {
    }
    // What was read stores bytes that read back (an error of the reader's own is allowed: a
    // damaged block can store in a form that no longer fits it); once read back they read back to
    // themselves (texts the compact form cannot carry settle after the first round).
    try {
        TDataFilterExpression again(nullptr, nullptr);
        again.LoadFromBinary(filter.ToBinary());
        const std::vector<uint8_t> stored = again.ToBinary();
        TDataFilterExpression third(nullptr, nullptr);
        third.LoadFromBinary(stored);
        if (third.ToBinary() != stored) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
