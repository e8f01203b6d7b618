// Arbitrary bytes as the ICO content of a collection icon: its directory read and an icon of every
// standard width chosen and decoded. No crash, no read outside the content, no error but the
// item's own "not a valid .ICO content" exception.
#include <cstdint>
#include <vector>

#include "kiv/images/ImgItems.h"
#include "rtl/tools/errors/Bugs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    TCollectionIconImageItem item(1, itIco, std::vector<uint8_t>(data, data + size));
    try {
        item.ReadIconDirectory();
    } catch (const Exception&) {
    }
    for (int width : StdSizeToWidth) {
        const QImage icon = item.LoadIconOfWidth(width);
        if (!icon.isNull() && icon.width() != width) __builtin_trap();
    }
    return 0;
}
