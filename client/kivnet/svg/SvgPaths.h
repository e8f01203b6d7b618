// Path data and the basic shapes, turned into chains of cubic segments, and the shape record made
// from the attribute state in force.
#pragma once

#include "SvgParser.h"

namespace kivnet {

// Each is called between a push and a pop of the attribute state and ends with SvgAddShape.
void SvgParsePath(SvgParser* p, const char** attributes) noexcept;
void SvgParseRect(SvgParser* p, const char** attributes) noexcept;
void SvgParseCircle(SvgParser* p, const char** attributes) noexcept;
void SvgParseEllipse(SvgParser* p, const char** attributes) noexcept;
void SvgParseLine(SvgParser* p, const char** attributes) noexcept;
void SvgParsePoly(SvgParser* p, const char** attributes, bool closed) noexcept;

// The point buffer of the subpath being built.
void SvgMoveTo(SvgParser* p, float x, float y) noexcept;
void SvgLineTo(SvgParser* p, float x, float y) noexcept;
void SvgCubicTo(SvgParser* p, float cx1, float cy1, float cx2, float cy2, float x, float y) noexcept;
void SvgAddPath(SvgParser* p, bool closed) noexcept;
void SvgAddShape(SvgParser* p) noexcept;

// minX, minY, maxX, maxY of one cubic segment (4 points).
void SvgCurveBounds(float* bounds, const float* curve) noexcept;
// box becomes b when first, else the union of both.
void SvgUnionBounds(float* box, const float* b, bool first) noexcept;

}  // namespace kivnet
