#include "SvgRender.h"

#include "SvgParser.h"

namespace kivnet {

SvgRasterizer* SvgNewRasterizer() noexcept {
    SvgRasterizer* r = SvgAllocZeroed<SvgRasterizer>();
    if (!r) return nullptr;
    r->tessTol = 0.25f;
    r->distTol = 0.01f;
    return r;
}

float SvgFitScale(const SvgImage* image, int width, int height) noexcept {
    const float w = float(uint32_t(width));
    const float h = float(uint32_t(height));
    return image->height > h ? h / image->height : w / image->width;
}

bool SvgRenderIcon(char* text, int width, int height, unsigned char* pixels) noexcept {
    SvgImageOwner image(SvgParse(text, kSvgIconDpi));
    if (!image.Get()) return false;
    SvgRasterizerPtr rasterizer(SvgNewRasterizer());
    if (!rasterizer.Get()) {
        SvgDeleteRasterizer(nullptr);
        return false;
    }
    SvgColorStates states{};
    states.stateCode = kSvgStateNormal;
    SvgRasterize(rasterizer.Get(), image.Get(), 0.0f, 0.0f, SvgFitScale(image.Get(), width, height), pixels, width,
                 height, width * 4, &states);
    rasterizer.Reset();
    image.Reset();
    return true;
}

}  // namespace kivnet
