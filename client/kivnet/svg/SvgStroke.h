// Stroke outlines: each path of a shape flattened for stroking, cut into dashes, and turned into
// the edges of its outline with the shape's joins and caps; the sweep fills them with nonzero.
#pragma once

#include "SvgRasterizer.h"

namespace kivnet {

// ncap is never more than this (a huge width at a large scale would ask for more divisions).
constexpr int kSvgMaxCapDivisions = 1024;
// A dash pattern shorter than this (pixels, after scale) strokes the path without dashes.
constexpr float kSvgMinDashPattern = 0.25f;

// Called with the edges emptied and the target's size in r; adds the outline edges. (tx, ty) is
// where the points land on the target: dashes wholly outside it are not cut.
void SvgFlattenShapeStroke(SvgRasterizer* r, const SvgShape* shape, float scale, float tx, float ty) noexcept;
// Directions, extrusions and join flags of r's points, taken as a cycle.
void SvgPrepareStroke(SvgRasterizer* r, float miterLimit, int lineJoin) noexcept;
// The outline of one run.
void SvgExpandStroke(SvgRasterizer* r, const SvgPoint* points, int count, bool closed, int lineJoin, int lineCap,
                     float lineWidth) noexcept;
// Appends a whole point without the merge test.
void SvgAppendPathPoint(SvgRasterizer* r, const SvgPoint& point) noexcept;
// Divisions of a half circle for a stroke of half width w.
int SvgCapDivisions(float w, float tessTol) noexcept;

}  // namespace kivnet
