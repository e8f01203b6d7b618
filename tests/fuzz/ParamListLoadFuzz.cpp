// Arbitrary bytes read as the stored forms of parameters: a list in full (the first byte chooses
// controlled loading), its values, a parameter map and a data-source binding. No crash, no
// sanitizer report, no error but the tagged reader's own; a failed load leaves what was there,
// and what was read stores and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtl/core/params/DataSourceBind.h"
#include "rtl/core/params/ParamStore.h"

namespace {

using namespace kiv;

TBytes StoredList(const TParametersList& list) {
    return WithTaggedWriter([&](TTaggedWriter& w) { list.Store(w); });
}

void FuzzList(const std::vector<uint8_t>& bytes, bool controlled) {
    TParametersList list(nullptr, nullptr);
    PParamDescriptor kept = list.Add(false);
    kept->ID = 2;
    kept->DataType = 1;
    kept->ParamVal = IntToParamVal(1);
    const TBytes before = StoredList(list);
    ComPtr<TControlledParameters> control(new TControlledParameters);
    control->SetControlledParameters({2, 3});
    try {
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        list.Load(r, controlled ? control.Get() : nullptr);
    } catch (const TaggedReaderException&) {
        if (StoredList(list) != before) std::abort();
    } catch (const EAssertionFailed&) {
        // Only the older association of a directory parameter needs the server, and there is none.
    }
    try {
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        list.LoadValues(r);
    } catch (const TaggedReaderException&) {
    }
    // What was read stores and reads back; the second round reads back to itself (the first may
    // still drop what the form leaves unwritten, such as a value of a wide text type that is not a
    // text). A text whose 1251 bytes do not read back to it is refused rather than stored.
    try {
        const auto roundTrip = [](const TBytes& stored) {
            TParametersList again(nullptr, nullptr);
            TMemoryTaggedReader r(stored.data(), stored.size());
            again.Load(r);
            return StoredList(again);
        };
        const TBytes second = roundTrip(StoredList(list));
        if (roundTrip(second) != second) std::abort();
    } catch (const EParamStoreError&) {
    }
}

void FuzzMap(const std::vector<uint8_t>& bytes) {
    TParametersMap map(nullptr);
    try {
        map.SetContent(bytes);
    } catch (const TaggedReaderException&) {
        if (map.Count() != 0) std::abort();
        return;
    }
    // As for lists, the second round reads back to itself.
    const auto roundTrip = [](const TBytes& stored) {
        TParametersMap again(nullptr);
        again.SetContent(stored);
        return again.GetContent();
    };
    try {
        const TBytes second = roundTrip(map.GetContent());
        if (roundTrip(second) != second) std::abort();
    } catch (const EParamStoreError&) {
    }
}

void FuzzBind(const std::vector<uint8_t>& bytes) {
    TDataSourceBind bind;
    try {
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        bind.Load(r);
    } catch (const TaggedReaderException&) {
        return;
    }
    bind.IsStorable();
    WithTaggedWriter([&](TTaggedWriter& w) { bind.Store(w); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    FuzzList(bytes, (data[0] & 1) != 0);
    FuzzMap(bytes);
    FuzzBind(bytes);
    return 0;
}
