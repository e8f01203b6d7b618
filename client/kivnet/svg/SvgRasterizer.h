// The scanline rasteriser: shapes flattened to straight edges, swept with five sub-scanlines per
// pixel row and exact horizontal coverage in 10-bit fixed point, each covered span blended with
// the shape's paint into premultiplied RGBA, straightened at the end.
#pragma once

#include "SvgTypes.h"

namespace kivnet {

constexpr int kSvgSubsamples = 5;
constexpr int kSvgFixShift = 10;
constexpr int kSvgFix = 1 << kSvgFixShift;
constexpr int kSvgFixMask = kSvgFix - 1;
constexpr int kSvgCoverageWeight = 255 / kSvgSubsamples;
constexpr int kSvgMemPageSize = 1024;
constexpr int kSvgInitialCapacity = 64;
constexpr int kSvgMaxFlattenLevel = 10;
// Coordinates that reach the fixed point stay within this many pixels, so 1024 × x fits an int.
constexpr float kSvgMaxEdgeCoord = 1048576.0f;

enum SvgPointFlags : uint8_t {
    kSvgPtCorner = 1,
    kSvgPtBevel = 2,
    kSvgPtLeft = 4,
};

struct SvgPoint {
    float x, y;
    float dx, dy;  // unit direction to the next point
    float len;     // length to the next point
    float dmx, dmy;  // the join's extrusion
    uint8_t flags;
};

struct SvgEdge {
    float x0, y0, x1, y1;  // y0 < y1
    int dir;               // +1 when it ran downwards as given
};

struct SvgActiveEdge {
    int x, dx;  // fixed point; dx per sub-scanline
    float ey;   // end in sub-scanline units
    int dir;
    SvgActiveEdge* next;
};

struct SvgCachedPaint {
    int8_t type;
    uint8_t spread;
    float xform[6];
    SvgColor colors[256];
};

// Clears height rows of width × 4 bytes at dst and draws every visible shape, fill then stroke,
// scaled by scale and moved by (tx, ty); ends with straight RGBA. A scale that is not finite and
// positive draws nothing. colorStates may be null (no palette).
void SvgRasterize(SvgRasterizer* r, const SvgImage* image, float tx, float ty, float scale, unsigned char* dst,
                  int width, int height, int stride, const SvgColorStates* colorStates) noexcept;

// Shared with the stroke expansion.
void SvgAddPathPoint(SvgRasterizer* r, float x, float y, uint8_t flags) noexcept;
void SvgFlattenCubic(SvgRasterizer* r, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int level, uint8_t flags) noexcept;
void SvgAddEdge(SvgRasterizer* r, float x0, float y0, float x1, float y1) noexcept;

void SvgFlattenShape(SvgRasterizer* r, const SvgShape* shape, float scale) noexcept;
void SvgInitPaint(SvgCachedPaint* cache, const SvgPaint* paint, float opacity, const SvgColorStates* colorStates,
                  const SvgShape* shape) noexcept;
// Sweeps r's edges, sorted by y0 and already in sub-scanline units, into r's bitmap.
void SvgRasterizeSortedEdges(SvgRasterizer* r, float tx, float ty, float scale, const SvgCachedPaint* cache,
                             int fillRule) noexcept;
void SvgUnpremultiply(unsigned char* dst, int width, int height, int stride) noexcept;

}  // namespace kivnet
