/*
 * Turns the paths of a shape into directed outline edges for the rasterizer. SvgFlattenShapeStroke
 * flattens each path into r->points and gives it to StrokeRun whole, or to StrokeDashed, which
 * cuts it into open runs and strokes those one at a time. StrokeRun lets SvgPrepareStroke fill in
 * directions, extrusions and flags before SvgExpandStroke walks the points and emits edges through
 * the cap and join helpers. r->points is the shared work array, so a run must be stroked before
 * the next one is collected; points2 keeps the path being dashed.
 */
#include "SvgStroke.h"

#include <cmath>

namespace kivnet {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The two moving ends of the outline's sides.
struct Sides {
    // Left is the point minus the normal (dy, -dx) times the half width, right is the point plus
    // it. Left edges are emitted backwards and right edges forwards, so an open run closes into
    // one loop with a single direction.
    float lx, ly, rx, ry;
};

// Returns the length from before the scaling. A vector of 1e-6 or shorter is left as it is, which
// avoids a division by zero, so callers may get a direction that is not of unit length.
float Normalize(float* x, float* y) noexcept {
    const float d = std::sqrt(*x * *x + *y * *y);
    if (d > 1e-6f) {
        *x /= d;
        *y /= d;
    }
    return d;
}

// Emits the end of an open run from its left point to its right point, with (dx, dy) pointing into
// the run. For p = (10, 10), d = (1, 0) and w = 2 the normal is (0, -1), so a butt cap goes from
// (10, 12) to (10, 8); a square cap first moves p back to (8, 10).
void Cap(SvgRasterizer* r, int lineCap, float px, float py, float dx, float dy, float w, int ncap, bool connect,
         float* left, float* right) noexcept {
    const float nx = dy, ny = -dx;
    float lx, ly, rx, ry;
    if (lineCap == 0 || lineCap == 2) {
        if (lineCap == 2) {
            px -= dx * w;
            py -= dy * w;
        }
        lx = px - nx * w;
        ly = py - ny * w;
        rx = px + nx * w;
        ry = py + ny * w;
        SvgAddEdge(r, lx, ly, rx, ry);
    } else if (lineCap == 1) {
        float prevX = 0, prevY = 0;
        lx = ly = rx = ry = 0;
        for (int i = 0; i < ncap; ++i) {
            // The angle runs from 0 to pi inclusive, hence ncap - 1, and ncap must be at least 2.
            // At 0 the point is the butt cap's left corner, at pi its right corner, and halfway it
            // lies w behind p.
            const float a = float(i) / float(ncap - 1) * kPi;
            const float ax = std::cos(a) * w, ay = std::sin(a) * w;
            const float x = px - nx * ax - dx * ay;
            const float y = py - ny * ax - dy * ay;
            if (i > 0) {
                SvgAddEdge(r, prevX, prevY, x, y);
            } else {
                lx = x;
                ly = y;
            }
            prevX = x;
            prevY = y;
        }
        rx = prevX;
        ry = prevY;
    } else {
        return;  // no such cap
    }
    // The start cap has no sides to join yet and passes false. The end cap links the sides that
    // arrive in left and right to its own corners before it overwrites them.
    if (connect) {
        SvgAddEdge(r, left[0], left[1], lx, ly);
        SvgAddEdge(r, rx, ry, right[0], right[1]);
    }
    left[0] = lx;
    left[1] = ly;
    right[0] = rx;
    right[1] = ry;
}

// One point on each side, moved along the averaged extrusion. It serves points that are not
// corners, such as those inside a flattened curve, where the two directions are close.
void StraightJoin(SvgRasterizer* r, Sides& s, const SvgPoint* p1, float w) noexcept {
    const float lx = p1->x - p1->dmx * w, ly = p1->y - p1->dmy * w;
    const float rx = p1->x + p1->dmx * w, ry = p1->y + p1->dmy * w;
    SvgAddEdge(r, lx, ly, s.lx, s.ly);
    SvgAddEdge(r, s.rx, s.ry, rx, ry);
    s = Sides{lx, ly, rx, ry};
}

// p0 holds the direction into the join and p1 the direction out of it. Each side gets two points,
// one per direction, and the edge between them is the bevel on the outer side.
void BevelJoin(SvgRasterizer* r, Sides& s, const SvgPoint* p0, const SvgPoint* p1, float w) noexcept {
    const float nx0 = p0->dy, ny0 = -p0->dx;
    const float nx1 = p1->dy, ny1 = -p1->dx;
    const float lx0 = p1->x - nx0 * w, ly0 = p1->y - ny0 * w;
    const float rx0 = p1->x + nx0 * w, ry0 = p1->y + ny0 * w;
    const float lx1 = p1->x - nx1 * w, ly1 = p1->y - ny1 * w;
    const float rx1 = p1->x + nx1 * w, ry1 = p1->y + ny1 * w;
    SvgAddEdge(r, lx0, ly0, s.lx, s.ly);
    SvgAddEdge(r, lx1, ly1, lx0, ly0);
    SvgAddEdge(r, s.rx, s.ry, rx0, ry0);
    SvgAddEdge(r, rx0, ry0, rx1, ry1);
    s = Sides{lx1, ly1, rx1, ry1};
}

void MiterJoin(SvgRasterizer* r, Sides& s, const SvgPoint* p0, const SvgPoint* p1, float w) noexcept {
    const float nx0 = p0->dy, ny0 = -p0->dx;
    const float nx1 = p1->dy, ny1 = -p1->dx;
    float lx1, ly1, rx1, ry1;
    // kSvgPtLeft means the outer side of the turn is the left one. That side gets the single mitre
    // point from dmx, dmy, and the inner side gets the two plain offsets. Going (1, 0) and then
    // (0, -1), the extrusion is (-1, -1), so the mitre point is p + (w, w).
    if (p1->flags & kSvgPtLeft) {
        lx1 = p1->x - p1->dmx * w;
        ly1 = p1->y - p1->dmy * w;
        SvgAddEdge(r, lx1, ly1, s.lx, s.ly);
        const float rx0 = p1->x + nx0 * w, ry0 = p1->y + ny0 * w;
        rx1 = p1->x + nx1 * w;
        ry1 = p1->y + ny1 * w;
        SvgAddEdge(r, s.rx, s.ry, rx0, ry0);
        SvgAddEdge(r, rx0, ry0, rx1, ry1);
    } else {
        const float lx0 = p1->x - nx0 * w, ly0 = p1->y - ny0 * w;
        lx1 = p1->x - nx1 * w;
        ly1 = p1->y - ny1 * w;
        SvgAddEdge(r, lx0, ly0, s.lx, s.ly);
        SvgAddEdge(r, lx1, ly1, lx0, ly0);
        rx1 = p1->x + p1->dmx * w;
        ry1 = p1->y + p1->dmy * w;
        SvgAddEdge(r, s.rx, s.ry, rx1, ry1);
    }
    s = Sides{lx1, ly1, rx1, ry1};
}

void RoundJoin(SvgRasterizer* r, Sides& s, const SvgPoint* p0, const SvgPoint* p1, float w, int ncap) noexcept {
    const float a0 = std::atan2(-p0->dx, p0->dy);
    const float a1 = std::atan2(-p1->dx, p1->dy);
    float da = a1 - a0;
    // The two steps bring the turn into the range above -pi up to pi, so the arc takes the short
    // way round. A difference of -4 becomes 2.28, 4 becomes -2.28, and 0.5 goes up to 6.78 and
    // back to 0.5.
    if (da < kPi) da += kPi * 2;
    if (da > kPi) da -= kPi * 2;
    int n = int(std::ceil(std::fabs(da) / kPi * float(ncap)));
    // Two is the least, because the step below divides by n - 1. A half turn takes the full ncap
    // and smaller turns take their share: a quarter turn with ncap 8 gives 4 points.
    if (n < 2) n = 2;
    if (n > ncap) n = ncap;
    float lx = s.lx, ly = s.ly, rx = s.rx, ry = s.ry;
    for (int i = 0; i < n; ++i) {
        const float a = a0 + da * float(i) / float(n - 1);
        const float ca = std::cos(a), sa = std::sin(a);
        const float lx1 = p1->x - ca * w, ly1 = p1->y - sa * w;
        const float rx1 = p1->x + ca * w, ry1 = p1->y + sa * w;
        SvgAddEdge(r, lx1, ly1, lx, ly);
        SvgAddEdge(r, rx, ry, rx1, ry1);
        lx = lx1;
        ly = ly1;
        rx = rx1;
        ry = ry1;
    }
    s = Sides{lx, ly, rx, ry};
}

// The order matters: SvgExpandStroke reads the directions, extrusions and flags that
// SvgPrepareStroke writes into the same points.
void StrokeRun(SvgRasterizer* r, const SvgShape* shape, bool closed, float lineWidth) noexcept {
    SvgPrepareStroke(r, shape->miterLimit, shape->strokeLineJoin);
    SvgExpandStroke(r, r->points, r->npoints, closed, shape->strokeLineJoin, shape->strokeLineCap, lineWidth);
}

// Where the outline can still touch the pixels, in the points' coordinates.
struct Box {
    float x0, y0, x1, y1;
};

// The part of the segment a → b inside the box, as [tIn, tOut] of its length; false when none.
bool ClipSegment(const Box& box, float ax, float ay, float bx, float by, float& tIn, float& tOut) noexcept {
    tIn = 0;
    tOut = 1;
    const float dx = bx - ax, dy = by - ay;
    // Each border is a test p * t <= q. A negative p means the segment enters across that border
    // and may raise tIn; a positive one means it leaves and may lower tOut. With x from 0 to 10, a
    // segment from x = -10 to x = 10 inside the y range gives q / p = 0.5 at the left border, so
    // the result is [0.5, 1].
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {ax - box.x0, box.x1 - ax, ay - box.y0, box.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this border: the segment is wholly on one side of it, so it is either
        // rejected or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > tOut) return false;
            if (t > tIn) tIn = t;
        } else {
            if (t < tIn) return false;
            if (t < tOut) tOut = t;
        }
    }
    return true;
}

// The state of the walk along the dash pattern.
struct DashWalk {
    const float* dashes;
    int count;
    float scale;
    int idash = 0;
    bool drawing = true;
    float dashLen = 0;

    // Moves to the next entry and flips drawing. With an odd count the same entry is drawn in one
    // round and a gap in the next, which is why the pattern length is doubled for odd counts.
    void Step() noexcept {
        drawing = !drawing;
        idash = (idash + 1) % count;
        dashLen = dashes[idash] * scale;
    }
};

// Strokes each drawn dash as an open run with its own caps, even on a closed path. The pattern
// must have a positive length, which SvgFlattenShapeStroke checks before it calls this.
void StrokeDashed(SvgRasterizer* r, const SvgShape* shape, float scale, bool closed, float lineWidth,
                  const Box& visible) noexcept {
    if (closed && r->npoints > 0) SvgAppendPathPoint(r, r->points[0]);
    if (r->npoints < 2) return;
    if (r->cpoints2 < r->npoints) {
        auto* pts =
            static_cast<SvgPoint*>(adt::HeapHookRealloc(r->points2, size_t(r->npoints), sizeof(SvgPoint)));
        if (!pts) return;
        r->points2 = pts;
        r->cpoints2 = r->npoints;
    }
    // The path moves to points2 because r->points is emptied and refilled for each dash.
    for (int i = 0; i < r->npoints; ++i) r->points2[i] = r->points[i];
    r->npoints2 = r->npoints;
    r->npoints = 0;
    SvgPoint cur = r->points2[0];
    SvgAppendPathPoint(r, cur);

    DashWalk walk{shape->strokeDashArray, shape->strokeDashCount, scale};
    const int count = walk.count;
    float pattern = 0;
    for (int i = 0; i < count; ++i) pattern += walk.dashes[i];
    if (count & 1) pattern *= 2;
    // The offset is brought into one pattern, then eaten entry by entry. With dashes 4, 2 and
    // offset 5 the walk steps over the 4 and starts in the gap with 1 left; offset -1 becomes 5
    // and starts at the same place.
    float offset = std::fmod(shape->strokeDashOffset, pattern);
    if (offset < 0) offset += pattern;
    while (offset > walk.dashes[walk.idash]) {
        offset -= walk.dashes[walk.idash];
        walk.Step();
    }
    walk.dashLen = (walk.dashes[walk.idash] - offset) * scale;
    // One pass over the pattern's entries (twice for an odd count) brings the walk back to the
    // same dash, drawing or not, after this many pixels.
    const double cycle = double(pattern) * double(scale);
    // Begins a new run at a cut. cur moves to the cut while j stays, so the loop measures the rest
    // of the same segment from there.
    const auto startRunAt = [&](float x, float y) {
        cur = SvgPoint{};
        cur.x = x;
        cur.y = y;
        cur.flags = kSvgPtCorner;
        r->npoints = 0;
        SvgAppendPathPoint(r, cur);
    };
    float total = 0;
    for (int j = 1; j < r->npoints2;) {
        const float dx = r->points2[j].x - cur.x;
        const float dy = r->points2[j].y - cur.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A stretch outside the drawn area is walked by arithmetic, not dash by dash: a path far
        // out of the picture would otherwise cut millions of dashes that nobody sees. The dashes
        // that reach into the area, and every cap, stay where the plain walk puts them.
        float tIn = 1, tOut = 1;
        const bool seen = ClipSegment(visible, cur.x, cur.y, r->points2[j].x, r->points2[j].y, tIn, tOut);
        // Length that can be skipped from cur: up to where the segment enters the visible box, or
        // the whole segment when it misses the box.
        const float hidden = seen ? tIn * d : d;
        if (hidden > walk.dashLen - total && d > 0) {
            // The dash at hand ends out of sight; so do the whole ones after it. Positions in
            // doubles: a float far out would move the dashes that come into sight.
            const double ddx = dx, ddy = dy, dd = std::sqrt(ddx * ddx + ddy * ddy);
            const auto at = [&](double along, float& x, float& y) {
                x = float(double(cur.x) + ddx * (along / dd));
                y = float(double(cur.y) + ddy * (along / dd));
            };
            double along = double(walk.dashLen - total);
            float x = 0, y = 0;
            at(along, x, y);
            SvgAddPathPoint(r, x, y, kSvgPtCorner);
            // The dash that ends out of sight may have begun in sight, so it is still stroked
            // before the jump.
            if (r->npoints > 1 && walk.drawing) StrokeRun(r, shape, false, lineWidth);
            walk.Step();
            // Whole cycles leave the walk state unchanged, so just the remainder is stepped
            // through. With dashes 4, 2 at scale 1, a fresh walk and hidden = 103, the first dash
            // ends at 4, rest is 99 mod 6 = 3 and along is 100. One step over the gap of 2 gives
            // along 102 and rest 1, so a drawn dash starts at 102, which is 17 cycles.
            double rest = std::fmod(double(hidden) - along, cycle);
            along = double(hidden) - rest;
            // The guard bounds the loop to two rounds of the pattern and one step, whatever
            // rounding leaves in rest.
            for (int guard = 0; guard <= 2 * count && rest > double(walk.dashLen); ++guard) {
                rest -= double(walk.dashLen);
                along += double(walk.dashLen);
                walk.Step();
            }
            at(along, x, y);
            total = 0;
            startRunAt(x, y);
            continue;
        }
        if (total + d > walk.dashLen) {
            // Share of the remaining segment at which the dash ends: with dashLen 4, total 3 and d
            // 10 the cut is at 0.1.
            const float t = (walk.dashLen - total) / d;
            const float x = cur.x + dx * t;
            const float y = cur.y + dy * t;
            SvgAddPathPoint(r, x, y, kSvgPtCorner);
            if (r->npoints > 1 && walk.drawing) StrokeRun(r, shape, false, lineWidth);
            walk.Step();
            total = 0;
            startRunAt(x, y);
        } else {
            total += d;
            cur = r->points2[j];
            SvgAppendPathPoint(r, cur);
            ++j;
        }
    }
    // The path's end cuts the last dash short; what was collected of it is stroked if it is not a
    // gap.
    if (r->npoints > 1 && walk.drawing) StrokeRun(r, shape, false, lineWidth);
}

}  // namespace

// Chooses the step angle at which a chord of the circle strays from the arc by about tessTol. For
// w = 10 and tessTol = 0.25, acos(10 / 10.25) is about 0.221, the step is 0.443, and pi / 0.443 =
// 7.1 rounds up to 8. The result is at least 2, because Cap and RoundJoin divide by one less than
// their point count.
int SvgCapDivisions(float w, float tessTol) noexcept {
    const float da = std::acos(w / (w + tessTol)) * 2.0f;
    const float divisions = kPi / da;
    // acos of 1 gives 0; a width beyond float range gives NaN: both take the ceiling.
    if (!(da > 0.0f) || !std::isfinite(divisions) || divisions >= float(kSvgMaxCapDivisions))
        return kSvgMaxCapDivisions;
    const int ncap = int(std::ceil(divisions));
    return ncap < 2 ? 2 : ncap;
}

void SvgAppendPathPoint(SvgRasterizer* r, const SvgPoint& point) noexcept {
    if (r->npoints + 1 > r->cpoints) {
        // The capacity doubles, so long paths cause few reallocations. If the heap refuses, the
        // old array and its capacity stay with r and the new point is dropped, so callers must
        // look at npoints again afterwards.
        const int capacity = r->cpoints ? r->cpoints * 2 : kSvgInitialCapacity;
        auto* pts = static_cast<SvgPoint*>(adt::HeapHookRealloc(r->points, size_t(capacity), sizeof(SvgPoint)));
        if (!pts) {
            r->npoints = 0;  // the array that cannot grow is emptied
            return;
        }
        r->points = pts;
        r->cpoints = capacity;
    }
    r->points[r->npoints++] = point;
}

void SvgPrepareStroke(SvgRasterizer* r, float miterLimit, int lineJoin) noexcept {
    const int n = r->npoints;
    if (n <= 0) return;
    SvgPoint* pts = r->points;
    SvgPoint* p0 = &pts[n - 1];
    SvgPoint* p1 = &pts[0];
    for (int i = 0; i < n; ++i) {
        // Each point stores the unit direction to the next one. Starting with the last point gives
        // it the direction to the first, and the second pass needs the directions on both sides of
        // a point.
        p0->dx = p1->x - p0->x;
        p0->dy = p1->y - p0->y;
        p0->len = Normalize(&p0->dx, &p0->dy);
        p0 = p1++;
    }
    p0 = &pts[n - 1];
    p1 = &pts[0];
    for (int j = 0; j < n; ++j) {
        const float dlx0 = p0->dy, dly0 = -p0->dx;
        const float dlx1 = p1->dy, dly1 = -p1->dx;
        // The extrusion is the mean of the two normals divided by its squared length, which puts
        // it on the crossing of the two offset sides. For a right angle the mean is (-0.5, -0.5),
        // dmr2 is 0.5 and the factor 2 gives (-1, -1). The cap of 600 bounds the spike on a near
        // reversal.
        p1->dmx = (dlx0 + dlx1) * 0.5f;
        p1->dmy = (dly0 + dly1) * 0.5f;
        const float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
        if (dmr2 > 1e-6f) {
            float s2 = 1.0f / dmr2;
            if (s2 > 600.0f) s2 = 600.0f;
            p1->dmx *= s2;
            p1->dmy *= s2;
        }
        // Left and bevel marks from an earlier pass are dropped; the corner mark is an input and
        // stays.
        p1->flags = (p1->flags & kSvgPtCorner) ? kSvgPtCorner : 0;
        const float cross = p1->dx * p0->dy - p0->dx * p1->dy;
        if (cross > 0.0f) p1->flags |= kSvgPtLeft;
        if (p1->flags & kSvgPtCorner) {
            // 1 / sqrt(dmr2) is the mitre's length relative to the width. With a limit of 4 the
            // corner turns into a bevel once dmr2 is below 1/16; a right angle has 0.5 and keeps
            // its mitre.
            if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == 2 || lineJoin == 1) p1->flags |= kSvgPtBevel;
        }
        p0 = p1++;
    }
}

// Expects points prepared by SvgPrepareStroke. A closed run gives two loops of opposite direction,
// one per side; an open one gives a single loop through both caps. Fewer than two points add
// nothing.
void SvgExpandStroke(SvgRasterizer* r, const SvgPoint* points, int count, bool closed, int lineJoin, int lineCap,
                     float lineWidth) noexcept {
    if (count < 2) return;
    const float w = lineWidth * 0.5f;
    const int ncap = SvgCapDivisions(w, r->tessTol);
    Sides s{};
    float firstL[2] = {0, 0}, firstR[2] = {0, 0};
    const SvgPoint* p0;
    const SvgPoint* p1;
    int joins;
    if (closed) {
        p0 = &points[count - 1];
        p1 = &points[0];
        joins = count;
        // A closed outline starts in the middle of the edge from the last point to the first, so
        // that each point, the first included, gets a full join.
        const float mx = (p0->x + p1->x) * 0.5f, my = (p0->y + p1->y) * 0.5f;
        const float nx = p0->dy, ny = -p0->dx;
        s = Sides{mx - nx * w, my - ny * w, mx + nx * w, my + ny * w};
        firstL[0] = s.lx;
        firstL[1] = s.ly;
        firstR[0] = s.rx;
        firstR[1] = s.ry;
    } else {
        p0 = &points[0];
        p1 = &points[1];
        // The two end points get caps instead of joins, so a run of two points has none. After the
        // loop p1 is the last point and p0 the one before it.
        joins = count - 2;
        float dx = p1->x - p0->x, dy = p1->y - p0->y;
        Normalize(&dx, &dy);
        float left[2] = {0, 0}, right[2] = {0, 0};
        Cap(r, lineCap, p0->x, p0->y, dx, dy, w, ncap, false, left, right);
        s = Sides{left[0], left[1], right[0], right[1]};
    }
    for (int j = 0; j < joins; ++j) {
        if (p1->flags & kSvgPtCorner) {
            if (lineJoin == 1)
                RoundJoin(r, s, p0, p1, w, ncap);
            else if (lineJoin == 2 || (p1->flags & kSvgPtBevel))
                BevelJoin(r, s, p0, p1, w);
            else
                MiterJoin(r, s, p0, p1, w);
        } else {
            StraightJoin(r, s, p1, w);
        }
        p0 = p1++;
    }
    if (closed) {
        SvgAddEdge(r, firstL[0], firstL[1], s.lx, s.ly);
        SvgAddEdge(r, s.rx, s.ry, firstR[0], firstR[1]);
    } else {
        float dx = p1->x - p0->x, dy = p1->y - p0->y;
        Normalize(&dx, &dy);
        // Drawn backwards, so the sides swap roles.
        float left[2] = {s.rx, s.ry}, right[2] = {s.lx, s.ly};
        Cap(r, lineCap, p1->x, p1->y, -dx, -dy, w, ncap, true, left, right);
    }
}

void SvgFlattenShapeStroke(SvgRasterizer* r, const SvgShape* shape, float scale, float tx, float ty) noexcept {
    // The width is scaled here like the points, so what follows works in pixels.
    const float lineWidth = shape->strokeWidth * scale;
    // The target's pixels, widened by the farthest a cap reaches from its point (a dash cut out of
    // sight ends between two points of the path, so no join is there).
    const float reach = lineWidth + 2.0f;
    // The points do not include tx and ty yet, so the box is shifted back by them. With a width of
    // 32, tx 5 and a line width of 2, reach is 4 and x runs from -9 to 31.
    const Box visible{-tx - reach, -ty - reach, float(r->width) - tx + reach, float(r->height) - ty + reach};
    const int count = shape->strokeDashCount;
    float pattern = 0;
    for (int i = 0; i < count; ++i) pattern += shape->strokeDashArray[i];
    if (count & 1) pattern *= 2;
    // Besides sparing very fine patterns, this keeps a zero pattern away from the fmod in
    // StrokeDashed. Dashes 4, 2 at scale 0.04 give 0.24 and a solid line; at 0.05 they give 0.3
    // and are cut.
    const bool dashed = count > 0 && pattern * scale >= kSvgMinDashPattern;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        r->npoints = 0;
        const float* p = path->pts;
        SvgAddPathPoint(r, p[0] * scale, p[1] * scale, kSvgPtCorner);
        // Segments share end points: 7 points give i = 0 and 3, two cubics, the second starting at
        // p[6].
        for (int i = 0; i + 3 < path->npts; i += 3) {
            const float* c = &p[i * 2];
            SvgFlattenCubic(r, c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale, c[4] * scale, c[5] * scale,
                            c[6] * scale, c[7] * scale, 0, kSvgPtCorner);
        }
        if (r->npoints < 2) continue;
        bool closed = path->closed != 0;
        const SvgPoint& first = r->points[0];
        const SvgPoint& last = r->points[r->npoints - 1];
        const float dx = last.x - first.x, dy = last.y - first.y;
        // An end that falls on the start within distTol is dropped and the path counts as closed.
        // Keeping it would leave a nearly zero edge with no usable direction for the join.
        if (dx * dx + dy * dy < r->distTol * r->distTol) {
            --r->npoints;
            closed = true;
        }
        if (dashed)
            StrokeDashed(r, shape, scale, closed, lineWidth, visible);
        else
            StrokeRun(r, shape, closed, lineWidth);
    }
}

}  // namespace kivnet
