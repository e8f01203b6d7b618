// The records an icon is parsed into and drawn from, and their owners. Everything here lives on the
// library heap; a record owns what it points to unless a field says otherwise.
#pragma once

#include <cstdint>

#include "kivnet/adt/memory/Heap.h"

namespace kivnet {

// A colour word: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (the bytes R, G, B, A in
// memory on a little-endian machine).
using SvgColor = uint32_t;

constexpr SvgColor SvgRgb(uint32_t r, uint32_t g, uint32_t b) noexcept { return r | (g << 8) | (b << 16); }

enum SvgPaintType : int8_t {
    kSvgPaintUndefined = -1,  // a gradient reference, only while parsing
    kSvgPaintNone = 0,
    kSvgPaintColor = 1,
    kSvgPaintLinearGradient = 2,
    kSvgPaintRadialGradient = 3,
};

struct SvgGradientStop {
    SvgColor color;
    float offset;
};

// One block: the stops follow the header.
struct SvgGradient {
    float xform[6];  // pixel space -> the gradient's unit space
    uint8_t spread;  // 0 pad, 1 reflect, 2 repeat
    float fx, fy;    // the focal point divided by the radius
    int nstops;
    SvgGradientStop stops[1];
};

struct SvgPaint {
    int8_t type;
    union {
        SvgColor color;
        SvgGradient* gradient;
    };
};

struct SvgPath {
    float* pts;  // 2 x npts: the start, then 3 points a cubic segment
    int npts;
    uint8_t closed;
    float bounds[4];
    SvgPath* next;
};

constexpr int kSvgIdSize = 64;

struct SvgShape {
    char id[kSvgIdSize];
    SvgPaint fill;
    SvgPaint stroke;
    float opacity;
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    int8_t strokeDashCount;
    uint8_t strokeLineJoin;  // 0 miter, 1 round, 2 bevel
    uint8_t strokeLineCap;   // 0 butt, 1 round, 2 square
    float miterLimit;
    uint8_t fillRule;  // 0 nonzero, 1 evenodd
    uint8_t flags;     // kSvgVisible
    float bounds[4];
    char fillGradient[kSvgIdSize];
    char strokeGradient[kSvgIdSize];
    float xform[6];
    SvgPath* paths;  // newest first
    SvgShape* next;
    char* stateColor;
    char* hoverStateColor;
    char* pushStateColor;
    char* focusStateColor;
};

constexpr uint8_t kSvgVisible = 1;

struct SvgImage {
    float width;
    float height;
    SvgShape* shapes;  // in document order
};

// The palette a shape's colour-state texts name, chosen by the state code.
struct SvgColorStates {
    uint32_t colors[4];  // "color", "hover_color", "push_color", "focus_color": red in bits 24-31
    uint8_t stateCode;   // kSvgState...
    uint8_t presentMask;  // bit i: colors[i] is given
};

constexpr uint8_t kSvgStateNormal = 76;
constexpr uint8_t kSvgStateHover = 103;
constexpr uint8_t kSvgStatePushed = 235;
constexpr uint8_t kSvgStateFocused = 244;

struct SvgEdge;
struct SvgPoint;
struct SvgActiveEdge;

// A page of active edges; the rasteriser hands them out from its memory.
struct SvgMemPage {
    SvgMemPage* next;
    int size;
};

struct SvgRasterizer {
    float tessTol;
    float distTol;
    SvgEdge* edges;
    int nedges, cedges;
    SvgPoint* points;
    int npoints, cpoints;
    SvgPoint* points2;
    int npoints2, cpoints2;
    SvgActiveEdge* freelist;
    SvgMemPage* pages;
    SvgMemPage* curpage;
    unsigned char* scanline;
    int cscanline;
    unsigned char* bitmap;
    int width, height, stride;
};

// Frees every shape (its paths and their points, gradient paints, the colour-state texts) and the
// image. Null is ignored.
void SvgDeleteImage(SvgImage* image) noexcept;
// Frees the pages, the edge and point arrays, the scanline and the record. Null is ignored.
void SvgDeleteRasterizer(SvgRasterizer* rasterizer) noexcept;

// Owners for the caller's clean-up on every path. Each takes the pointer out and clears itself
// before it deletes, so a second Reset (or the destructor) finds nothing.
class SvgRasterizerPtr {
public:
    explicit SvgRasterizerPtr(SvgRasterizer* r = nullptr) noexcept : r_(r) {}
    ~SvgRasterizerPtr() { Reset(); }
    SvgRasterizerPtr(const SvgRasterizerPtr&) = delete;
    SvgRasterizerPtr& operator=(const SvgRasterizerPtr&) = delete;
    SvgRasterizer* Get() const noexcept { return r_; }
    void Reset(SvgRasterizer* r = nullptr) noexcept;

private:
    SvgRasterizer* r_;
};

// Holds a separately allocated cell that holds one image pointer.
class SvgImagePtr {
public:
    SvgImagePtr() noexcept = default;
    ~SvgImagePtr() { Reset(); }
    SvgImagePtr(const SvgImagePtr&) = delete;
    SvgImagePtr& operator=(const SvgImagePtr&) = delete;
    // Takes the image into a new cell; false (and the image deleted) when no cell can be had.
    bool Assign(SvgImage* image) noexcept;
    SvgImage* Get() const noexcept { return cell_ ? *cell_ : nullptr; }
    void Reset() noexcept;

private:
    SvgImage** cell_ = nullptr;
};

class SvgImageOwner {
public:
    explicit SvgImageOwner(SvgImage* image = nullptr) noexcept : image_(image) {}
    ~SvgImageOwner() { Reset(); }
    SvgImageOwner(const SvgImageOwner&) = delete;
    SvgImageOwner& operator=(const SvgImageOwner&) = delete;
    SvgImage* Get() const noexcept { return image_; }
    void Reset(SvgImage* image = nullptr) noexcept;

private:
    SvgImage* image_;
};

// The library heap for the records: a zero-filled block, null when there is no memory.
template <class T>
T* SvgAllocZeroed() noexcept {
    return static_cast<T*>(adt::HeapHookAllocZeroed(1, sizeof(T)));
}

// A fresh copy of text on the library heap; null when there is no memory.
char* SvgCopyText(const char* text) noexcept;
// Frees a colour-state text: a damaged block is reported and left.
void SvgFreeText(char* text) noexcept;
// Frees a path list with the points.
void SvgDeletePaths(SvgPath* path) noexcept;

}  // namespace kivnet
