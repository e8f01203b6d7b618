// An icon text drawn into a caller's pixels the way the session's icon renderer draws it: parsed at
// 96 dpi, one uniform scale that fits the target, the icon's own colours.
#pragma once

#include "SvgRasterizer.h"

namespace kivnet {

constexpr float kSvgIconDpi = 96.0f;

// A zero-filled rasteriser with the icon tolerances (flattening 0.25, merging 0.01); null when
// there is no memory.
SvgRasterizer* SvgNewRasterizer() noexcept;

// When the image is taller than the target, height ÷ image height, otherwise width ÷ image width
// (infinite for an image of size 0, which then draws nothing).
float SvgFitScale(const SvgImage* image, int width, int height) noexcept;

// Parses text (writable, NUL-terminated, cut in place) and draws it into width × height pixels of
// 4 bytes, rows width × 4 apart. false when the image or the rasteriser cannot be had; pixels
// are then untouched.
bool SvgRenderIcon(char* text, int width, int height, unsigned char* pixels) noexcept;

}  // namespace kivnet
