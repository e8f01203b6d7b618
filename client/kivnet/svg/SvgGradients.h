// Gradient elements, kept as read and resolved into each shape's pixel space once the whole text
// is read, and the final mapping from the view box to image pixels.
#pragma once

#include "SvgParser.h"

namespace kivnet {

struct SvgGradientCoord {
    float value;
    int units;  // SvgUnit
};

struct SvgGradientData {
    char id[kSvgIdSize];
    char ref[kSvgIdSize];
    int8_t type;  // kSvgPaintLinearGradient or kSvgPaintRadialGradient
    // Linear: x1, y1, x2, y2; radial: cx, cy, r, fx, fy.
    SvgGradientCoord coords[5];
    uint8_t spread;
    uint8_t units;  // 1 object bounding box, 0 user space
    float xform[6];
    int nstops;
    SvgGradientStop* stops;
    SvgGradientData* next;
};

// The gradients by id, the newest record of a repeated id; built once after parsing.
struct SvgGradientIndex {
    const SvgGradientData** slots;
    size_t mask;
};

void SvgParseGradient(SvgParser* p, const char** attributes, int8_t type) noexcept;
void SvgParseGradientStop(SvgParser* p, const char** attributes) noexcept;
void SvgDeleteGradientData(SvgGradientData* list) noexcept;

// False when the index cannot be allocated (then no gradient resolves).
bool SvgBuildGradientIndex(const SvgParser* p, SvgGradientIndex* index) noexcept;
void SvgFreeGradientIndex(SvgGradientIndex* index) noexcept;
const SvgGradientData* SvgFindGradient(const SvgGradientIndex* index, const char* id) noexcept;

void SvgResolveGradients(SvgParser* p) noexcept;
// Null when the id, its stops or the memory cannot be had; *type then stays as it was.
SvgGradient* SvgCreateGradient(SvgParser* p, const SvgGradientIndex* index, const char* id, const float* localBounds,
                               const float* shapeXform, int8_t* type) noexcept;
void SvgScaleToViewBox(SvgParser* p, const char* units) noexcept;

}  // namespace kivnet
