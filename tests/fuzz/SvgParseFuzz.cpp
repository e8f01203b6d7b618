// Arbitrary bytes read as the text of an icon: no crash, no sanitizer report, no leak, and every
// number of the image within the parser's bound, however broken the text; the image is then drawn
// at 16 x 16 and 48 x 48 as the session's icon renderer draws it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kivnet/svg/SvgParser.h"
#include "kivnet/svg/SvgRender.h"

namespace {

void Check(float v) {
    if (!std::isfinite(v) || std::fabs(v) > kivnet::kSvgMaxCoord) __builtin_trap();
}

void Walk(const kivnet::SvgImage* image) {
    Check(image->width);
    Check(image->height);
    long points = 0;
    for (const kivnet::SvgShape* s = image->shapes; s; s = s->next) {
        for (float v : s->bounds) Check(v);
        Check(s->strokeWidth);
        if (s->strokeDashCount < 0 || s->strokeDashCount > 8) __builtin_trap();
        for (const kivnet::SvgPaint* paint : {&s->fill, &s->stroke}) {
            if (paint->type < kivnet::kSvgPaintNone || paint->type > kivnet::kSvgPaintRadialGradient) __builtin_trap();
            if (paint->type >= kivnet::kSvgPaintLinearGradient) {
                for (float v : paint->gradient->xform) Check(v);
                if (paint->gradient->nstops < 1) __builtin_trap();
            }
        }
        for (const kivnet::SvgPath* p = s->paths; p; p = p->next) {
            if (p->npts < 4 || (p->npts - 1) % 3 != 0) __builtin_trap();
            for (int i = 0; i < p->npts * 2; ++i) Check(p->pts[i]);
            points += p->npts;
        }
    }
    if (points > kivnet::kSvgMaxPoints) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    kivnet::SvgImageOwner image(kivnet::SvgParse(text.data(), 96));
    if (!image.Get()) __builtin_trap();  // only a refused allocation may give none
    Walk(image.Get());
    kivnet::SvgRasterizerPtr rasterizer(kivnet::SvgNewRasterizer());
    if (!rasterizer.Get()) __builtin_trap();
    kivnet::SvgColorStates states{};
    states.stateCode = kivnet::kSvgStateNormal;
    for (int side : {16, 48}) {
        // Twice with the same rasteriser: what a shape leaves behind must not change the next call.
        std::vector<unsigned char> first(size_t(side) * size_t(side) * 4), second(first.size(), 0xAB);
        const float scale = kivnet::SvgFitScale(image.Get(), side, side);
        kivnet::SvgRasterize(rasterizer.Get(), image.Get(), 0, 0, scale, first.data(), side, side, side * 4, &states);
        kivnet::SvgRasterize(rasterizer.Get(), image.Get(), 0, 0, scale, second.data(), side, side, side * 4, &states);
        if (first != second) __builtin_trap();
    }
    return 0;
}
