#include "SvgRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SvgStroke.h"

namespace kivnet {

namespace {

void ResetPool(SvgRasterizer* r) noexcept {
    for (SvgMemPage* page = r->pages; page; page = page->next) page->size = 0;
    r->curpage = r->pages;
    r->freelist = nullptr;
    r->nedges = 0;
}

// The active edges live back to back after the page's header.
unsigned char* PageMemory(SvgMemPage* page) noexcept { return reinterpret_cast<unsigned char*>(page + 1); }

SvgMemPage* NewPage(SvgRasterizer* r, SvgMemPage* after) noexcept {
    auto* page = static_cast<SvgMemPage*>(adt::HeapHookAllocZeroed(1, sizeof(SvgMemPage) + kSvgMemPageSize));
    if (!page) return nullptr;
    if (after)
        after->next = page;
    else
        r->pages = page;
    return page;
}

// Whole records only: a page never splits one.
SvgActiveEdge* AllocActive(SvgRasterizer* r) noexcept {
    if (r->freelist) {
        SvgActiveEdge* z = r->freelist;
        r->freelist = z->next;
        return z;
    }
    if (!r->curpage) {
        r->curpage = r->pages ? r->pages : NewPage(r, nullptr);
        if (!r->curpage) return nullptr;
    }
    while (r->curpage->size + int(sizeof(SvgActiveEdge)) > kSvgMemPageSize) {
        if (r->curpage->next) {
            r->curpage = r->curpage->next;
        } else {
            SvgMemPage* page = NewPage(r, r->curpage);
            if (!page) return nullptr;
            r->curpage = page;
        }
    }
    auto* z = reinterpret_cast<SvgActiveEdge*>(PageMemory(r->curpage) + r->curpage->size);
    r->curpage->size += int(sizeof(SvgActiveEdge));
    return z;
}

// Halves away from zero, within the fixed point's range.
int RoundFix(float v) noexcept {
    constexpr float kLimit = 268435456.0f;  // 2^28: an edge steeper than this moves at most a few steps
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -kLimit, kLimit);
    return v < 0 ? -int(-v + 0.5f) : int(v + 0.5f);
}

SvgActiveEdge* AddActive(SvgRasterizer* r, const SvgEdge* e, float startY) noexcept {
    SvgActiveEdge* z = AllocActive(r);
    if (!z) return nullptr;
    const float dxdy = (e->x1 - e->x0) / (e->y1 - e->y0);
    z->dx = RoundFix(float(kSvgFix) * dxdy);
    z->x = RoundFix(float(kSvgFix) * (e->x0 + dxdy * (startY - e->y0)));
    z->ey = e->y1;
    z->dir = e->dir;
    z->next = nullptr;
    return z;
}

struct Sweep {
    SvgRasterizer* r;
    int xmin, xmax;
};

void FillScanline(Sweep& s, int x0, int x1) noexcept {
    const int width = s.r->width;
    unsigned char* scanline = s.r->scanline;
    int i = x0 >> kSvgFixShift;
    int j = x1 >> kSvgFixShift;
    if (i < s.xmin) s.xmin = i;
    if (j > s.xmax) s.xmax = j;
    if (i >= width || j < 0) return;
    if (i == j) {
        scanline[i] = uint8_t(scanline[i] + (((x1 - x0) * kSvgCoverageWeight) >> kSvgFixShift));
        return;
    }
    if (i >= 0)
        scanline[i] = uint8_t(scanline[i] + (((kSvgFix - (x0 & kSvgFixMask)) * kSvgCoverageWeight) >> kSvgFixShift));
    else
        i = -1;
    if (j < width)
        scanline[j] = uint8_t(scanline[j] + (((x1 & kSvgFixMask) * kSvgCoverageWeight) >> kSvgFixShift));
    else
        j = width;
    for (++i; i < j; ++i) scanline[i] = uint8_t(scanline[i] + kSvgCoverageWeight);
}

void FillActiveEdges(Sweep& s, const SvgActiveEdge* e, int fillRule) noexcept {
    if (fillRule == 0) {
        int x0 = 0;
        int w = 0;
        for (; e; e = e->next) {
            if (w == 0) {
                x0 = e->x;
                w += e->dir;
            } else {
                w += e->dir;
                if (w == 0) FillScanline(s, x0, e->x);
            }
        }
    } else if (fillRule == 1) {
        for (; e && e->next; e = e->next->next) FillScanline(s, e->x, e->next->x);
    }
}

int Div255(int v) noexcept { return ((v + 1) * 257) >> 16; }

// The index of a gradient position; NaN (a gradient left uninverted) takes entry 0.
int GradientIndex(float v) noexcept {
    v *= 255.0f;
    if (!(v > 0.0f)) return 0;
    return v < 255.0f ? int(v) : 255;
}

void ScanlineSolid(unsigned char* row, int count, const unsigned char* cover, int x, int y, float tx, float ty,
                   float scale, const SvgCachedPaint* cache) noexcept {
    const float* t = cache->xform;
    const float step = 1.0f / scale;
    float fx = (float(x) - tx) / scale;
    const float fy = (float(y) - ty) / scale;
    for (int i = 0; i < count; ++i, row += 4, fx += step) {
        SvgColor c;
        if (cache->type == kSvgPaintLinearGradient) {
            c = cache->colors[GradientIndex(fx * t[1] + fy * t[3] + t[5])];
        } else if (cache->type == kSvgPaintRadialGradient) {
            const float gx = fx * t[0] + fy * t[2] + t[4];
            const float gy = fx * t[1] + fy * t[3] + t[5];
            c = cache->colors[GradientIndex(std::sqrt(gx * gx + gy * gy))];
        } else {
            c = cache->colors[0];
        }
        const int a = Div255(int(cover[i]) * int(c >> 24));
        const int ia = 255 - a;
        row[0] = uint8_t(Div255(int(c & 0xff) * a) + Div255(ia * row[0]));
        row[1] = uint8_t(Div255(int((c >> 8) & 0xff) * a) + Div255(ia * row[1]));
        row[2] = uint8_t(Div255(int((c >> 16) & 0xff) * a) + Div255(ia * row[2]));
        row[3] = uint8_t(a + Div255(ia * row[3]));
    }
}

// Linear in the common case where the list is still in order.
SvgActiveEdge* SortActive(SvgActiveEdge* head) noexcept {
    SvgActiveEdge* sorted = nullptr;
    SvgActiveEdge* tail = nullptr;
    while (head) {
        SvgActiveEdge* e = head;
        head = head->next;
        e->next = nullptr;
        if (!tail || tail->x <= e->x) {
            if (tail)
                tail->next = e;
            else
                sorted = e;
            tail = e;
            continue;
        }
        // Behind every edge with the same x: the order of equals stays.
        if (e->x < sorted->x) {
            e->next = sorted;
            sorted = e;
            continue;
        }
        SvgActiveEdge* p = sorted;
        while (p->next->x <= e->x) p = p->next;
        e->next = p->next;
        p->next = e;
    }
    return sorted;
}

void InsertActive(SvgActiveEdge** active, SvgActiveEdge* z) noexcept {
    if (!*active || z->x < (*active)->x) {
        z->next = *active;
        *active = z;
        return;
    }
    SvgActiveEdge* p = *active;
    while (p->next && p->next->x < z->x) p = p->next;
    z->next = p->next;
    p->next = z;
}

SvgColor ApplyOpacity(SvgColor c, float opacity) noexcept {
    const int o = int(std::clamp(opacity, 0.0f, 1.0f) * 256.0f);
    const uint32_t a = (((c >> 24) & 0xff) * uint32_t(o)) >> 8;
    return (c & 0x00ffffffu) | (a << 24);
}

SvgColor Lerp(SvgColor c0, SvgColor c1, float u) noexcept {
    const int iu = int(std::clamp(u, 0.0f, 1.0f) * 256.0f);
    SvgColor out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((c0 >> shift) & 0xff);
        const int b = int((c1 >> shift) & 0xff);
        out |= SvgColor(((a * (256 - iu) + b * iu) >> 8) & 0xff) << shift;
    }
    return out;
}

int StopIndex(float offset) noexcept { return int(std::clamp(offset, 0.0f, 1.0f) * 255.0f); }

// The colour of a solid paint, or of the palette entry the shape's colour-state text names.
SvgColor SolidColor(const SvgPaint* paint, const SvgColorStates* states, const SvgShape* shape) noexcept {
    if (!shape || !states ||
        (!shape->stateColor && !shape->hoverStateColor && !shape->pushStateColor && !shape->focusStateColor))
        return paint->color;
    const char* text = nullptr;
    switch (states->stateCode) {
        case kSvgStateNormal: text = shape->stateColor; break;
        case kSvgStateHover: text = shape->hoverStateColor; break;
        case kSvgStatePushed: text = shape->pushStateColor; break;
        case kSvgStateFocused: text = shape->focusStateColor; break;
        default: return paint->color;  // an unknown state draws the shape's own colour
    }
    if (!text) return paint->color;
    static const char* const kNames[4] = {"color", "hover_color", "push_color", "focus_color"};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(text, kNames[i]) != 0) continue;
        if (!(states->presentMask & (1u << i))) return paint->color;
        const uint32_t p = states->colors[i];
        return SvgRgb((p >> 24) & 0xff, (p >> 16) & 0xff, (p >> 8) & 0xff) | 0xff000000u;
    }
    return paint->color;
}

bool GrowPoints(SvgRasterizer* r) noexcept {
    if (r->npoints + 1 <= r->cpoints) return true;
    const int capacity = r->cpoints ? r->cpoints * 2 : kSvgInitialCapacity;
    auto* pts = static_cast<SvgPoint*>(adt::HeapHookRealloc(r->points, size_t(capacity), sizeof(SvgPoint)));
    if (!pts) {
        r->npoints = 0;  // the array that cannot grow is emptied
        return false;
    }
    r->points = pts;
    r->cpoints = capacity;
    return true;
}

bool EdgeCoordOk(float v) noexcept { return std::isfinite(v) && std::fabs(v) <= kSvgMaxEdgeCoord; }

// Moves the edges by (tx, ty), y into sub-scanlines, dropping those the move takes out of range.
void PlaceEdges(SvgRasterizer* r, float tx, float ty) noexcept {
    int n = 0;
    for (int i = 0; i < r->nedges; ++i) {
        SvgEdge e = r->edges[i];
        e.x0 += tx;
        e.x1 += tx;
        if (!EdgeCoordOk(e.x0) || !EdgeCoordOk(e.x1) || !EdgeCoordOk(e.y0 + ty) || !EdgeCoordOk(e.y1 + ty)) continue;
        e.y0 = (e.y0 + ty) * kSvgSubsamples;
        e.y1 = (e.y1 + ty) * kSvgSubsamples;
        r->edges[n++] = e;
    }
    r->nedges = n;
    std::sort(r->edges, r->edges + r->nedges, [](const SvgEdge& a, const SvgEdge& b) { return a.y0 < b.y0; });
}

}  // namespace

void SvgAddPathPoint(SvgRasterizer* r, float x, float y, uint8_t flags) noexcept {
    if (r->npoints > 0) {
        SvgPoint& last = r->points[r->npoints - 1];
        const float dx = x - last.x;
        const float dy = y - last.y;
        if (dx * dx + dy * dy < r->distTol * r->distTol) {
            last.flags = uint8_t(last.flags | flags);
            return;
        }
    }
    if (!GrowPoints(r)) return;
    SvgPoint& pt = r->points[r->npoints++];
    pt = SvgPoint{};
    pt.x = x;
    pt.y = y;
    pt.flags = flags;
}

void SvgFlattenCubic(SvgRasterizer* r, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int level, uint8_t flags) noexcept {
    if (level > kSvgMaxFlattenLevel) return;
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float dx = x4 - x1, dy = y4 - y1;
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < r->tessTol * (dx * dx + dy * dy)) {
        SvgAddPathPoint(r, x4, y4, flags);
        return;
    }
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    SvgFlattenCubic(r, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    SvgFlattenCubic(r, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

void SvgAddEdge(SvgRasterizer* r, float x0, float y0, float x1, float y1) noexcept {
    if (y0 == y1) return;
    // Out-of-range or broken coordinates never reach the fixed point.
    if (!EdgeCoordOk(x0) || !EdgeCoordOk(y0) || !EdgeCoordOk(x1) || !EdgeCoordOk(y1)) return;
    if (r->nedges + 1 > r->cedges) {
        const int capacity = r->cedges ? r->cedges * 2 : kSvgInitialCapacity;
        auto* edges = static_cast<SvgEdge*>(adt::HeapHookRealloc(r->edges, size_t(capacity), sizeof(SvgEdge)));
        if (!edges) {
            r->nedges = 0;
            return;
        }
        r->edges = edges;
        r->cedges = capacity;
    }
    SvgEdge& e = r->edges[r->nedges++];
    if (y0 < y1) {
        e = SvgEdge{x0, y0, x1, y1, 1};
    } else {
        e = SvgEdge{x1, y1, x0, y0, -1};
    }
}

void SvgFlattenShape(SvgRasterizer* r, const SvgShape* shape, float scale) noexcept {
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        r->npoints = 0;
        const float* p = path->pts;
        SvgAddPathPoint(r, p[0] * scale, p[1] * scale, 0);
        for (int i = 0; i + 3 < path->npts; i += 3) {
            const float* c = &p[i * 2];
            SvgFlattenCubic(r, c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale, c[4] * scale, c[5] * scale,
                            c[6] * scale, c[7] * scale, 0, 0);
        }
        SvgAddPathPoint(r, p[0] * scale, p[1] * scale, 0);
        const int n = r->npoints;
        for (int i = 0, j = n - 1; i < n; j = i++) {
            SvgAddEdge(r, r->points[j].x, r->points[j].y, r->points[i].x, r->points[i].y);
        }
    }
}

void SvgInitPaint(SvgCachedPaint* cache, const SvgPaint* paint, float opacity, const SvgColorStates* colorStates,
                  const SvgShape* shape) noexcept {
    cache->type = paint->type;
    if (paint->type == kSvgPaintColor) {
        cache->colors[0] = ApplyOpacity(SolidColor(paint, colorStates, shape), opacity);
        return;
    }
    if (paint->type != kSvgPaintLinearGradient && paint->type != kSvgPaintRadialGradient) return;
    const SvgGradient* g = paint->gradient;
    cache->spread = g->spread;
    std::memcpy(cache->xform, g->xform, sizeof(cache->xform));
    const int n = g->nstops;
    if (n <= 0) {
        std::fill(cache->colors, cache->colors + 256, SvgColor{0});
        return;
    }
    if (n == 1) {
        std::fill(cache->colors, cache->colors + 256, ApplyOpacity(g->stops[0].color, opacity));
        return;
    }
    const SvgColor first = ApplyOpacity(g->stops[0].color, opacity);
    int ia = StopIndex(g->stops[0].offset);
    for (int i = 0; i < ia; ++i) cache->colors[i] = first;
    int ib = ia;
    for (int i = 0; i < n - 1; ++i) {
        const SvgColor c0 = ApplyOpacity(g->stops[i].color, opacity);
        const SvgColor c1 = ApplyOpacity(g->stops[i + 1].color, opacity);
        ia = StopIndex(g->stops[i].offset);
        ib = StopIndex(g->stops[i + 1].offset);
        if (ib <= ia) continue;
        const float du = 1.0f / float(ib - ia);
        float u = 0.0f;
        for (int k = ia; k < ib; ++k, u += du) cache->colors[k] = Lerp(c0, c1, u);
    }
    const SvgColor last = ApplyOpacity(g->stops[n - 1].color, opacity);
    for (int i = ib; i < 256; ++i) cache->colors[i] = last;
}

void SvgRasterizeSortedEdges(SvgRasterizer* r, float tx, float ty, float scale, const SvgCachedPaint* cache,
                             int fillRule) noexcept {
    SvgActiveEdge* active = nullptr;
    int e = 0;
    Sweep s{r, 0, 0};
    for (int y = 0; y < r->height; ++y) {
        std::memset(r->scanline, 0, size_t(r->width));
        s.xmin = r->width;
        s.xmax = 0;
        for (int sub = 0; sub < kSvgSubsamples; ++sub) {
            const float scanY = float(y * kSvgSubsamples + sub) + 0.5f;
            SvgActiveEdge** step = &active;
            while (*step) {
                SvgActiveEdge* z = *step;
                if (z->ey <= scanY) {
                    *step = z->next;
                    z->next = r->freelist;
                    r->freelist = z;
                } else {
                    // Within ±2^30 by the edge bounds; the 64-bit sum keeps a steep edge's last
                    // step defined.
                    z->x = int(std::clamp<int64_t>(int64_t(z->x) + z->dx, -(int64_t(1) << 30), int64_t(1) << 30));
                    step = &z->next;
                }
            }
            active = SortActive(active);
            while (e < r->nedges && r->edges[e].y0 <= scanY) {
                const SvgEdge* edge = &r->edges[e];
                if (edge->y1 > scanY) {
                    SvgActiveEdge* z = AddActive(r, edge, scanY);
                    if (!z) break;  // tried again at the next sub-scanline
                    InsertActive(&active, z);
                }
                ++e;
            }
            if (active) FillActiveEdges(s, active, fillRule);
        }
        if (s.xmin < 0) s.xmin = 0;
        if (s.xmax > r->width - 1) s.xmax = r->width - 1;
        if (s.xmin <= s.xmax) {
            ScanlineSolid(&r->bitmap[size_t(y) * size_t(r->stride) + size_t(s.xmin) * 4], s.xmax - s.xmin + 1,
                          &r->scanline[s.xmin], s.xmin, y, tx, ty, scale, cache);
        }
    }
}

void SvgUnpremultiply(unsigned char* dst, int width, int height, int stride) noexcept {
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &dst[size_t(y) * size_t(stride)];
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &row[x * 4];
            const int a = p[3];
            if (a == 0) continue;
            p[0] = uint8_t(p[0] * 255 / a);
            p[1] = uint8_t(p[1] * 255 / a);
            p[2] = uint8_t(p[2] * 255 / a);
        }
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &dst[size_t(y) * size_t(stride)];
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &row[x * 4];
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0};
            int n = 0;
            const auto take = [&](const unsigned char* q) {
                if (q[3] == 0) return;
                for (int c = 0; c < 3; ++c) sum[c] += q[c];
                ++n;
            };
            if (x > 0) take(p - 4);
            if (x + 1 < width) take(p + 4);
            if (y > 0) take(p - stride);
            if (y + 1 < height) take(p + stride);
            if (n == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(sum[c] / n);
        }
    }
}

void SvgRasterize(SvgRasterizer* r, const SvgImage* image, float tx, float ty, float scale, unsigned char* dst,
                  int width, int height, int stride, const SvgColorStates* colorStates) noexcept {
    r->bitmap = dst;
    r->width = width;
    r->height = height;
    r->stride = stride;
    const auto clearTarget = [r] {
        r->bitmap = nullptr;
        r->width = r->height = r->stride = 0;
    };
    if (width > r->cscanline) {
        auto* scanline = static_cast<unsigned char*>(adt::HeapHookRealloc(r->scanline, size_t(width), 1));
        if (!scanline) {
            clearTarget();
            return;
        }
        r->scanline = scanline;
        r->cscanline = width;
    }
    if (width <= 0 || height <= 0) {
        clearTarget();
        return;
    }
    for (int y = 0; y < height; ++y) std::memset(&dst[size_t(y) * size_t(stride)], 0, size_t(width) * 4);
    // An image of size 0 makes the caller's scale infinite: nothing to draw.
    const bool drawable = std::isfinite(scale) && scale > 0.0f && std::isfinite(tx) && std::isfinite(ty);
    SvgCachedPaint cache;
    for (const SvgShape* shape = drawable ? image->shapes : nullptr; shape; shape = shape->next) {
        if (!(shape->flags & kSvgVisible)) continue;
        if (shape->fill.type != kSvgPaintNone) {
            ResetPool(r);
            SvgFlattenShape(r, shape, scale);
            PlaceEdges(r, tx, ty);
            SvgInitPaint(&cache, &shape->fill, shape->opacity, colorStates, shape);
            SvgRasterizeSortedEdges(r, tx, ty, scale, &cache, shape->fillRule);
        }
        if (shape->stroke.type != kSvgPaintNone && shape->strokeWidth * scale > 0.01f) {
            ResetPool(r);
            SvgFlattenShapeStroke(r, shape, scale, tx, ty);
            PlaceEdges(r, tx, ty);
            SvgInitPaint(&cache, &shape->stroke, shape->opacity, colorStates, shape);
            SvgRasterizeSortedEdges(r, tx, ty, scale, &cache, 0);
        }
    }
    SvgUnpremultiply(dst, width, height, stride);
    clearTarget();
}

}  // namespace kivnet
