/*
 * Collects gradient elements while the SVG is parsed, turns them into finished gradients on the
 * shapes, and fits the image to its view box. SvgParseGradient puts a record at the head of the
 * parser's list, and SvgParseGradientStop adds stops to that head. SvgResolveGradients then
 * indexes the records by id and settles each undefined paint. SvgScaleToViewBox moves the points
 * to output units and inverts the gradient matrices; it has to run after the resolving, because
 * ScaleGradient passes over paints that are still undefined.
 */
#include "SvgGradients.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "SvgPaths.h"

namespace kivnet {

namespace {

// Bounds the walk along references, so a ring such as a to b to a ends with no gradient instead of
// looping forever.
constexpr int kMostReferenceSteps = 32;

bool Named(const char* name, const char* n) noexcept { return std::strcmp(name, n) == 0; }

// Xor, then multiply, byte by byte; the unsigned overflow wraps by design. The value serves only
// the index in memory, so building and finding must use this same function.
size_t HashOf(const char* s) noexcept {
    size_t h = 1469598103934665603ull;
    while (*s) h = (h ^ static_cast<unsigned char>(*s++)) * 1099511628211ull;
    return h;
}

// Bounds of the shape in its own coordinates: the path points already carry the shape's transform,
// and inverse takes it off again. A shape without curves gives four zeros.
void LocalBounds(float* bounds, const SvgShape* shape, const float* inverse) noexcept {
    bool first = true;
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        // Neighbouring curves share an end point, so the step is 3 and a path holds 3n + 1 points:
        // with 7 points the curves start at 0 and 3, and 6 is only the last end.
        for (int i = 0; i + 1 < path->npts; i += 3) {
            float curve[8];
            for (int k = 0; k < 4; ++k) {
                SvgXformPoint(&curve[k * 2], &curve[k * 2 + 1], path->pts[(i + k) * 2], path->pts[(i + k) * 2 + 1],
                              inverse);
            }
            float b[4];
            SvgCurveBounds(b, curve);
            SvgUnionBounds(bounds, b, first);
            first = false;
        }
    }
}

// Gives an undefined paint its gradient or turns it into no paint; a paint that already has a type
// is left alone.
void ResolvePaint(SvgParser* p, const SvgGradientIndex* index, SvgShape* shape, SvgPaint& paint,
                  const char* id) noexcept {
    if (paint.type != kSvgPaintUndefined) return;
    if (index && id[0]) {
        float inverse[6];
        if (!SvgXformInverse(inverse, shape->xform)) SvgXformIdentity(shape->xform);
        float bounds[4];
        LocalBounds(bounds, shape, inverse);
        // The type is written only when a gradient is returned, so a missing id, a broken
        // reference and a failed allocation all leave it undefined and are caught by the check
        // below.
        paint.gradient = SvgCreateGradient(p, index, id, bounds, shape->xform, &paint.type);
    }
    if (paint.type == kSvgPaintUndefined) paint.type = kSvgPaintNone;
}

// Offset of the content inside the container: content 50 in container 100 gives 0 for type 0, 25
// for type 1 and 50 for the others.
float Align(float content, float container, int type) noexcept {
    switch (type) {
    case 0: return 0;
    case 1: return (container - content) * 0.5f;
    default: return container - content;
    }
}

void ClampAll(float* v, int n) noexcept {
    for (int i = 0; i < n; ++i) v[i] = SvgClampCoord(v[i]);
}

// Adds the image's move and scale to the gradient's matrix and then inverts it, so that it leads
// from output points back to gradient space. Must run once per gradient, as a second pass would
// start from the inverse.
void ScaleGradient(SvgPaint& paint, float tx, float ty, float sx, float sy) noexcept {
    if (paint.type != kSvgPaintLinearGradient && paint.type != kSvgPaintRadialGradient) return;
    SvgGradient* g = paint.gradient;
    const float translate[6] = {1, 0, 0, 1, tx, ty};
    const float scale[6] = {sx, 0, 0, sy, 0, 0};
    SvgXformMultiply(g->xform, translate);
    SvgXformMultiply(g->xform, scale);
    float inverse[6];
    // A singular matrix stays as composed.
    if (SvgXformInverse(inverse, g->xform)) std::memcpy(g->xform, inverse, sizeof inverse);
    ClampAll(g->xform, 6);
}

}  // namespace

void SvgParseGradient(SvgParser* p, const char** attr, int8_t type) noexcept {
    auto* grad = SvgAllocZeroed<SvgGradientData>();
    if (!grad) return;
    grad->type = type;
    // Coordinates are fractions of the shape's bounds unless gradientUnits says otherwise.
    grad->units = 1;
    SvgXformIdentity(grad->xform);
    if (type == kSvgPaintLinearGradient) {
        // From (0%, 0%) to (100%, 0%): a linear gradient runs from left to right by default.
        grad->coords[0] = {0, kSvgPercent};
        grad->coords[1] = {0, kSvgPercent};
        grad->coords[2] = {100, kSvgPercent};
        grad->coords[3] = {0, kSvgPercent};
    } else {
        grad->coords[0] = {50, kSvgPercent};
        grad->coords[1] = {50, kSvgPercent};
        grad->coords[2] = {50, kSvgPercent};
        grad->coords[3] = {0, kSvgUser};
        grad->coords[4] = {0, kSvgUser};
    }
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* v = attr[i + 1];
        if (Named(name, "id")) {
            SvgCopyId(grad->id, v, kSvgIdSize - 1);
        } else if (SvgParseAttribute(p, name, v)) {
            continue;
        } else if (Named(name, "gradientUnits")) {
            grad->units = Named(v, "objectBoundingBox") ? 1 : 0;
        } else if (Named(name, "gradientTransform")) {
            SvgParseTransform(grad->xform, v);
        } else if (Named(name, "cx") || Named(name, "x1")) {
            // Both gradient kinds share the slots: slot 0 is cx or x1, slot 2 is r or x2, and the
            // record's type decides how they are read.
            SvgParseCoordinateRaw(v, &grad->coords[0].value, &grad->coords[0].units);
        } else if (Named(name, "cy") || Named(name, "y1")) {
            SvgParseCoordinateRaw(v, &grad->coords[1].value, &grad->coords[1].units);
        } else if (Named(name, "r") || Named(name, "x2")) {
            SvgParseCoordinateRaw(v, &grad->coords[2].value, &grad->coords[2].units);
        } else if (Named(name, "fx") || Named(name, "y2")) {
            SvgParseCoordinateRaw(v, &grad->coords[3].value, &grad->coords[3].units);
        } else if (Named(name, "fy")) {
            SvgParseCoordinateRaw(v, &grad->coords[4].value, &grad->coords[4].units);
        } else if (Named(name, "spreadMethod")) {
            // An unknown word changes nothing, so the zeroed record stays at pad.
            if (Named(v, "pad")) grad->spread = 0;
            if (Named(v, "reflect")) grad->spread = 1;
            if (Named(v, "repeat")) grad->spread = 2;
        } else if (Named(name, "xlink:href")) {
            // The first character is taken to be "#"; an empty value refers to nothing.
            SvgCopyId(grad->ref, v[0] ? v + 1 : v, kSvgIdSize - 2);
        }
    }
    // Insertion at the head is what links the following stop elements to this gradient.
    grad->next = p->gradients;
    p->gradients = grad;
}

void SvgParseGradientStop(SvgParser* p, const char** attr) noexcept {
    SvgAttributeState* a = SvgCurrentState(p);
    // Set back before the attributes are read, so that a stop which omits one gets offset 0, black
    // and full opacity, not the values of an earlier stop.
    a->stopOffset = 0;
    a->stopColor = 0;
    a->stopOpacity = 1;
    for (int i = 0; attr[i]; i += 2) SvgParseAttribute(p, attr[i], attr[i + 1]);
    SvgGradientData* grad = p->gradients;
    if (!grad) return;
    auto* stops = static_cast<SvgGradientStop*>(
        adt::HeapHookRealloc(grad->stops, size_t(grad->nstops) + 1, sizeof(SvgGradientStop)));
    if (!stops) {
        // The array that cannot grow is emptied.
        adt::HeapHookFree(grad->stops);
        grad->stops = nullptr;
        grad->nstops = 0;
        return;
    }
    // Stored at once, since the old pointer is no longer valid after a successful reallocation.
    grad->stops = stops;
    const float offset = SvgClampCoord(a->stopOffset);
    int at = grad->nstops;
    for (int i = 0; i < grad->nstops; ++i) {
        // Keeps the stops sorted. Only a greater offset is passed over, so equal ones stay in
        // document order: 0.5 added to 0, 0.5, 1 goes to position 2, which keeps a hard colour
        // edge the right way round.
        if (stops[i].offset > offset) {
            at = i;
            break;
        }
    }
    std::memmove(&stops[at + 1], &stops[at], size_t(grad->nstops - at) * sizeof(SvgGradientStop));
    // The opacity becomes the top byte, cut off and not rounded: 0.5 gives 127, or 0x7F. The
    // colour must leave that byte zero.
    stops[at].color = a->stopColor | (SvgColor(int(a->stopOpacity * 255)) << 24);
    stops[at].offset = offset;
    ++grad->nstops;
}

// Frees the parsed records only. Finished gradients hold their own copy of the stops and are not
// affected.
void SvgDeleteGradientData(SvgGradientData* grad) noexcept {
    while (grad) {
        SvgGradientData* next = grad->next;
        adt::HeapHookFree(grad->stops);
        adt::HeapHookFree(grad);
        grad = next;
    }
}

// Open hash table over the parser's records, which it does not own. When it returns false there is
// no table, and the index must not be searched.
bool SvgBuildGradientIndex(const SvgParser* p, SvgGradientIndex* index) noexcept {
    size_t count = 0;
    for (const SvgGradientData* g = p->gradients; g; g = g->next) ++count;
    // A power of two, so that the mask replaces a division, and at least twice the count: 5
    // records get 16 slots. The free slots are what ends each probe.
    size_t size = 8;
    while (size < count * 2) size *= 2;
    index->slots = static_cast<const SvgGradientData**>(adt::HeapHookAllocZeroed(size, sizeof(SvgGradientData*)));
    index->mask = size - 1;
    if (!index->slots) return false;
    // The list is newest first: a repeated id keeps the record met first.
    for (const SvgGradientData* g = p->gradients; g; g = g->next) {
        if (!g->id[0]) continue;
        size_t i = HashOf(g->id) & index->mask;
        while (index->slots[i] && std::strcmp(index->slots[i]->id, g->id) != 0) i = (i + 1) & index->mask;
        if (!index->slots[i]) index->slots[i] = g;
    }
    return true;
}

void SvgFreeGradientIndex(SvgGradientIndex* index) noexcept {
    adt::HeapHookFree(index->slots);
    index->slots = nullptr;
}

// Probes in the same order as the build and stops at the first free slot. An empty id is never
// found.
const SvgGradientData* SvgFindGradient(const SvgGradientIndex* index, const char* id) noexcept {
    if (!id[0]) return nullptr;
    size_t i = HashOf(id) & index->mask;
    while (index->slots[i]) {
        if (std::strcmp(index->slots[i]->id, id) == 0) return index->slots[i];
        i = (i + 1) & index->mask;
    }
    return nullptr;
}

// Combines two records: geometry, units, spread and transform come from the one named by id, the
// stops from the first record along its references that has some. Returns null, with type
// unchanged, when either is lacking or memory runs out.
SvgGradient* SvgCreateGradient(SvgParser* p, const SvgGradientIndex* index, const char* id, const float* localBounds,
                               const float* shapeXform, int8_t* type) noexcept {
    const SvgGradientData* data = SvgFindGradient(index, id);
    if (!data) return nullptr;
    const SvgGradientData* ref = data;
    int steps = 0;
    while (!ref->stops) {
        const SvgGradientData* next = SvgFindGradient(index, ref->ref);
        // Gives up on a missing target, on a record that refers to itself and after 32 steps.
        if (!next || next == ref || ++steps > kMostReferenceSteps) return nullptr;
        ref = next;
    }
    float ox, oy, sw, sh;
    if (data->units) {
        ox = localBounds[0];
        oy = localBounds[1];
        sw = localBounds[2] - localBounds[0];
        sh = localBounds[3] - localBounds[1];
    } else {
        ox = p->viewMinX;
        oy = p->viewMinY;
        sw = p->viewWidth;
        sh = p->viewHeight;
    }
    // Reference length for a radius given in percent, which belongs to neither axis: a box of 30
    // by 40 has the diagonal 50 and gives about 35.4.
    const float sl = float(std::sqrt(double(sw) * sw + double(sh) * sh) / std::sqrt(2.0));
    auto convert = [&](int k, float origin, float length) {
        return SvgConvertToPixels(p, data->coords[k].value, data->coords[k].units, origin, length);
    };
    float m[6];
    float fx = 0, fy = 0;
    if (data->type == kSvgPaintLinearGradient) {
        const float x1 = convert(0, ox, sw);
        const float y1 = convert(1, oy, sh);
        const float x2 = convert(2, ox, sw);
        const float y2 = convert(3, oy, sh);
        const float dx = x2 - x1;
        const float dy = y2 - y1;
        // Takes (0, 0) to the start point and (0, 1) to the end point, so that y in gradient space
        // is the position along the gradient.
        const float linear[6] = {dy, -dx, dx, dy, x1, y1};
        std::memcpy(m, linear, sizeof m);
    } else {
        const float cx = convert(0, ox, sw);
        const float cy = convert(1, oy, sh);
        const float r = convert(2, 0, sl);
        const float radial[6] = {r, 0, 0, r, cx, cy};
        std::memcpy(m, radial, sizeof m);
        // A radius of 0 leaves no focal ratio to take.
        if (r != 0) {
            fx = SvgClampCoord(convert(3, ox, sw) / r);
            fy = SvgClampCoord(convert(4, oy, sh) / r);
        }
    }
    // The order matters: the gradient's own transform applies first, then that of the shape.
    SvgXformMultiply(m, data->xform);
    SvgXformMultiply(m, shapeXform);
    const int n = ref->nstops;
    // The stops lie in the same block behind the fixed fields, so one free releases the whole
    // gradient.
    auto* grad = static_cast<SvgGradient*>(
        adt::HeapHookAlloc(offsetof(SvgGradient, stops) + size_t(std::max(n, 1)) * sizeof(SvgGradientStop)));
    if (!grad) return nullptr;
    std::memcpy(grad->xform, m, sizeof m);
    grad->spread = data->spread;
    grad->fx = fx;
    grad->fy = fy;
    grad->nstops = n;
    std::memcpy(grad->stops, ref->stops, size_t(n) * sizeof(SvgGradientStop));
    *type = data->type;
    return grad;
}

void SvgResolveGradients(SvgParser* p) noexcept {
    SvgGradientIndex index{};
    const bool indexed = SvgBuildGradientIndex(p, &index);
    for (SvgShape* shape = p->image->shapes; shape; shape = shape->next) {
        // Without an index the undefined paints become no paint. Fill and stroke each get a
        // gradient of their own even for the same id, which lets the scaling change each one
        // separately.
        ResolvePaint(p, indexed ? &index : nullptr, shape, shape->fill, shape->fillGradient);
        ResolvePaint(p, indexed ? &index : nullptr, shape, shape->stroke, shape->strokeGradient);
    }
    SvgFreeGradientIndex(&index);
}

void SvgScaleToViewBox(SvgParser* p, const char* units) noexcept {
    SvgImage* image = p->image;
    float bounds[4] = {0, 0, 0, 0};
    bool first = true;
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next) {
        SvgUnionBounds(bounds, shape->bounds, first);
        first = false;
    }
    // A missing view width comes from the image's width, or else from the drawing's bounds, and in
    // that case the left edge does too.
    if (p->viewWidth == 0) {
        if (image->width > 0) {
            p->viewWidth = image->width;
        } else {
            p->viewMinX = bounds[0];
            p->viewWidth = bounds[2] - bounds[0];
        }
    }
    if (p->viewHeight == 0) {
        if (image->height > 0) {
            p->viewHeight = image->height;
        } else {
            p->viewMinY = bounds[1];
            p->viewHeight = bounds[3] - bounds[1];
        }
    }
    // Comes after the view size is settled, since an image without a size takes it from there.
    if (image->width == 0) image->width = p->viewWidth;
    if (image->height == 0) image->height = p->viewHeight;
    float tx = -p->viewMinX;
    float ty = -p->viewMinY;
    // An empty view gives scale 0 instead of a division by zero.
    float sx = p->viewWidth > 0 ? image->width / p->viewWidth : 0;
    float sy = p->viewHeight > 0 ? image->height / p->viewHeight : 0;
    const float us = 1.0f / SvgConvertToPixels(p, 1, SvgParseUnits(units), 0, 1);
    if (p->alignType != 0) {
        // One scale for both axes: type 1 shows the whole view, the others fill the image. A view
        // of 100 by 50 in an image of 200 by 200 has the scales 2 and 4, and type 1 takes 2.
        sx = sy = p->alignType == 1 ? std::min(sx, sy) : std::max(sx, sy);
        if (sx != 0) {
            tx += Align(p->viewWidth * sx, image->width, p->alignX) / sx;
            // Divided by the scale because the offset is added before scaling. In that example,
            // centring leaves 50 pixels above, so ty grows by 25.
            ty += Align(p->viewHeight * sy, image->height, p->alignY) / sy;
        }
    }
    sx *= us;
    sy *= us;
    // Widths and dashes have no direction, so they take the mean of the two scales: 2 and 4 give
    // 3.
    const float avg = (sx + sy) / 2.0f;
    auto place = [&](float* x, float* y) {
        *x = SvgClampCoord((*x + tx) * sx);
        *y = SvgClampCoord((*y + ty) * sy);
    };
    for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
        place(&shape->bounds[0], &shape->bounds[1]);
        place(&shape->bounds[2], &shape->bounds[3]);
        for (SvgPath* path = shape->paths; path; path = path->next) {
            place(&path->bounds[0], &path->bounds[1]);
            place(&path->bounds[2], &path->bounds[3]);
            for (int i = 0; i < path->npts; ++i) place(&path->pts[i * 2], &path->pts[i * 2 + 1]);
        }
        ScaleGradient(shape->fill, tx, ty, sx, sy);
        ScaleGradient(shape->stroke, tx, ty, sx, sy);
        shape->strokeWidth = SvgClampCoord(shape->strokeWidth * avg);
        shape->strokeDashOffset = SvgClampCoord(shape->strokeDashOffset * avg);
        for (int i = 0; i < shape->strokeDashCount; ++i) {
            shape->strokeDashArray[i] = SvgClampCoord(shape->strokeDashArray[i] * avg);
        }
        // A ratio and not a length, so it is clamped but not scaled.
        shape->miterLimit = SvgClampCoord(shape->miterLimit);
        ClampAll(shape->xform, 6);
    }
    image->width = SvgClampCoord(image->width);
    image->height = SvgClampCoord(image->height);
}

}  // namespace kivnet
