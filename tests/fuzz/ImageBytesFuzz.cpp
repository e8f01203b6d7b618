// Arbitrary bytes told by their signature, made into a graphic and converted to PNG: no crash, no
// sanitizer report, no error but the graphic's own exception for bytes that do not decode.
#include <cstdint>
#include <vector>

#include "rtl/gui/images/Images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    DetermineImageFormat(data, size);
    try {
        std::unique_ptr<TGraphic> graphic = CreateGraphicFromBufferEx(data, size);
        if (graphic && graphic->Width() * graphic->Height() > kMaxImagePixels) __builtin_trap();
        GraphicToPNG(std::vector<uint8_t>(data, data + size));
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
