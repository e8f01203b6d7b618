// Arbitrary bytes read as a geometry field's value: no crash, no sanitizer report, no allocation
// beyond what the bytes can hold, no error but the exception family's own; what is read is written
// back and reads again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtl/script/GeoObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    // A copy of exactly the input's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> input(data, data + size);
    try {
        ComPtr<TGeoObject> geometry = CreateGeometryObject(input);
        if (!geometry) return 0;
        const std::vector<uint8_t> raw = geometry->RawData();
        if (CreateGeometryObject(raw)->RawData() != raw) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
