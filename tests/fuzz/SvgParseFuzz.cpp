// Arbitrary bytes read as the text of an icon: no crash, no sanitizer report, no leak, and every
// number of the image within the parser's bound, however broken the text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kivnet/svg/SvgParser.h"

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
    return 0;
}
