/*
 * Turns the drawing elements of an icon into shapes made of cubic curves. An element's reader
 * first applies its presentation attributes to the state in force and gathers its geometry. The
 * points then collect in the parser's one scratch array, through the move, line and cubic calls.
 * SvgAddPath copies that array into a path of its own, transformed by the current matrix, and puts
 * it at the head of p->plist; SvgAddShape then takes the whole list, adds the paint and stroke
 * values of the state and appends the shape to the image. Attributes must therefore be applied
 * before SvgAddPath, and a reader ends with SvgAddShape so that no path is left for the next
 * element.
 */
#include "SvgPaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivnet {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kKappa = 0.5522848f;        // a quarter circle as one cubic
constexpr float kCornerShort = 0.44771522f;  // 1 - kKappa

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsNumberStart(char c) noexcept { return c == '-' || c == '+' || c == '.' || IsDigit(c); }

// Only the count is cleared: the array and its capacity stay for the next subpath.
void ResetPath(SvgParser* p) noexcept { p->npts = 0; }

// Appends one point as two floats, growing the scratch array on demand. It may move p->pts, so
// callers copy what they need from the array before calling it.
void AddPoint(SvgParser* p, float x, float y) noexcept {
    if (p->npts + 1 > p->cpts) {
        // A subpath can hold no more than the document may keep.
        if (p->cpts >= kSvgMaxPoints) {
            p->npts = 0;
            return;
        }
        // Capacity counts points, not floats: 8, 16, 32 and so on, with the last doubling cut to
        // kSvgMaxPoints.
        const int capacity = p->cpts ? std::min(p->cpts * 2, kSvgMaxPoints) : 8;
        // The result goes to a local first, so that on failure p->pts and p->cpts still describe
        // the block they had.
        auto* pts = static_cast<float*>(adt::HeapHookRealloc(p->pts, size_t(capacity) * 2, sizeof(float)));
        if (!pts) {
            p->npts = 0;  // the array that cannot grow is emptied
            return;
        }
        p->pts = pts;
        p->cpts = capacity;
    }
    p->pts[p->npts * 2] = x;
    p->pts[p->npts * 2 + 1] = y;
    ++p->npts;
}

// Cuts the next token into it, which must hold 64 bytes: a whole number, or one other character as
// a command. Commas count as spaces. An empty token means the text has ended, and the callers stop
// on it.
const char* NextPathItem(const char* s, char* it) noexcept {
    it[0] = 0;
    while (*s && (SvgIsSpace(*s) || *s == ',')) ++s;
    if (!*s) return s;
    if (IsNumberStart(*s)) return SvgParseNumber(s, it, 64);
    it[0] = *s++;
    it[1] = 0;
    return s;
}

// An arc's flags may be written without separators: one "0" or "1" is a whole token.
const char* NextArcFlag(const char* s, char* it) noexcept {
    it[0] = 0;
    while (*s && (SvgIsSpace(*s) || *s == ',')) ++s;
    if (*s == '0' || *s == '1') {
        it[0] = *s++;
        it[1] = 0;
    }
    // With no flag found the token stays empty, and s has moved past separators only, so the
    // caller can read an ordinary token from the same place.
    return s;
}

// How many numbers one run of the command takes; -1 marks a letter that is no path command, which
// ParsePathData then ignores together with its numbers.
int ArgumentsOf(char cmd) noexcept {
    switch (cmd) {
    case 'A': case 'a': return 7;
    case 'C': case 'c': return 6;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'L': case 'l': case 'M': case 'm': case 'T': case 't': return 2;
    case 'Q': case 'q': case 'S': case 's': return 4;
    case 'Z': case 'z': return 0;
    default: return -1;
    }
}

// The pen of one path. After commands other than curves the control point equals the current
// point, so a following smooth curve that mirrors it gets the current point itself.
struct PathCursor {
    float cpx = 0, cpy = 0;    // the current point
    float cpx2 = 0, cpy2 = 0;  // the last control point
};

// Raises a quadratic curve to a cubic: each cubic control lies two thirds of the way from an end
// to the quadratic control. From (0,0) with control (3,6) to (6,0) the controls are (2,4) and
// (4,4).
void QuadTo(SvgParser* p, PathCursor& c, float qx, float qy, float x, float y) noexcept {
    const float cx1 = c.cpx + 2.0f / 3.0f * (qx - c.cpx);
    const float cy1 = c.cpy + 2.0f / 3.0f * (qy - c.cpy);
    const float cx2 = x + 2.0f / 3.0f * (qx - x);
    const float cy2 = y + 2.0f / 3.0f * (qy - y);
    SvgCubicTo(p, cx1, cy1, cx2, cy2, x, y);
    // The quadratic control is kept, not the second cubic one, because a following T mirrors the
    // quadratic control.
    c.cpx2 = qx;
    c.cpy2 = qy;
    c.cpx = x;
    c.cpy = y;
}

// The signed angle from u to v in radians, within ±π; the sign is that of the cross product. A
// vector of zero length gives NaN, which passes both clamps and is caught by the finite check in
// ArcTo.
float VectorAngle(float ux, float uy, float vx, float vy) noexcept {
    const float lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    float r = (ux * vx + uy * vy) / lengths;
    // Rounding can push the cosine just outside ±1, where acos would return NaN.
    if (r < -1) r = -1;
    if (r > 1) r = 1;
    return (ux * vy < uy * vx ? -1.0f : 1.0f) * std::acos(r);
}

// Converts an arc given by its end points into one given by centre and angles, then emits it as
// cubics. args holds rx, ry, the rotation in degrees, the large-arc flag, the sweep flag and the
// end point. Example: from (0,0) to (10,10) with radii 10, large 0 and sweep 1, the centre comes
// out at (0,10), the start angle at -90° and the sweep at +90°.
void ArcTo(SvgParser* p, PathCursor& c, const float* args, bool relative) noexcept {
    float rx = std::fabs(args[0]);
    float ry = std::fabs(args[1]);
    const float rotx = args[2] / 180.0f * kPi;
    const int fa = std::fabs(args[3]) > 1e-6f ? 1 : 0;
    const int fs = std::fabs(args[4]) > 1e-6f ? 1 : 0;
    const float x1 = c.cpx;
    const float y1 = c.cpy;
    const float x2 = relative ? c.cpx + args[5] : args[5];
    const float y2 = relative ? c.cpy + args[6] : args[6];
    // The fallback for arcs without a usable ellipse; it also moves the pen, so the next command
    // starts from the requested end.
    auto line = [&] {
        SvgLineTo(p, x2, y2);
        c.cpx = c.cpx2 = x2;
        c.cpy = c.cpy2 = y2;
    };
    float dx = x1 - x2;
    float dy = y1 - y2;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < 1e-6f || rx < 1e-6f || ry < 1e-6f) return line();
    const float sinrx = std::sin(rotx);
    const float cosrx = std::cos(rotx);
    // Half the vector between the ends, turned into the ellipse's own axes; the centre is solved
    // for in that frame.
    const float x1p = cosrx * dx / 2.0f + sinrx * dy / 2.0f;
    const float y1p = -sinrx * dx / 2.0f + cosrx * dy / 2.0f;
    const float scale = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    // Radii too small to reach both ends are enlarged in proportion until they just do. With radii
    // 1 and ends 10 apart, scale is 25 and both radii become 5.
    if (scale > 1) {
        const float s = std::sqrt(scale);
        rx *= s;
        ry *= s;
    }
    float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    // After such an enlargement sa is about zero and may round below it, which would make the
    // square root NaN.
    if (sa < 0) sa = 0;
    const float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    float s = sb > 0 ? std::sqrt(sa / sb) : 0;
    // Two ellipses pass through both ends; the sign of s chooses between their centres, and equal
    // flags take the negative one.
    if (fa == fs) s = -s;
    const float cxp = s * rx * y1p / ry;
    const float cyp = s * -ry * x1p / rx;
    // The centre is turned back to user axes and moved to the midpoint of the two ends.
    const float cx = (x1 + x2) / 2.0f + cosrx * cxp - sinrx * cyp;
    const float cy = (y1 + y2) / 2.0f + sinrx * cxp + cosrx * cyp;
    const float ux = (x1p - cxp) / rx;
    const float uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx;
    const float vy = (-y1p - cyp) / ry;
    const float a1 = VectorAngle(1, 0, ux, uy);
    float da = VectorAngle(ux, uy, vx, vy);
    // VectorAngle gives the short way round, so a full turn is added or taken off when the sweep
    // flag asks for the other direction: +90° with sweep 0 becomes -270°.
    if (fs == 0 && da > 0) {
        da -= kTwoPi;
    } else if (fs == 1 && da < 0) {
        da += kTwoPi;
    }
    // Out-of-range input (coordinates near the float limit) leaves no angle to cut: a line.
    if (!std::isfinite(a1) || !std::isfinite(da) || !std::isfinite(cx) || !std::isfinite(cy)) return line();
    const float t[6] = {cosrx, sinrx, -sinrx, cosrx, cx, cy};
    // One more than the whole quarter turns in the sweep, so that a piece does not exceed a
    // quarter turn: 100° gives 2 pieces of 50°.
    const int ndivs = int(std::fabs(da) / (kPi * 0.5f) + 1.0f);
    float hda = da / float(ndivs) / 2.0f;
    // hda is half a piece's angle. The other branch computes tan(hda / 2) as (1 - cos) / sin,
    // which loses its precision near zero; for small angles the tangent is close enough to hda /
    // 2.
    if (std::fabs(hda) < 1e-3f) {
        hda *= 0.5f;
    } else {
        hda = (1.0f - std::cos(hda)) / std::sin(hda);
    }
    // The control distance for a unit circle. A 90° piece has hda = 45°, so 4/3 · tan(22.5°) =
    // 0.5523, the same value as kKappa. The sign follows the direction of travel.
    float kappa = std::fabs(4.0f / 3.0f * hda);
    if (da < 0) kappa = -kappa;
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= ndivs; ++i) {
        const float a = a1 + da * (float(i) / float(ndivs));
        const float ex = std::cos(a);
        const float ey = std::sin(a);
        float x, y, tanx, tany;
        SvgXformPoint(&x, &y, ex * rx, ey * ry, t);
        // A tangent is a direction, so it takes only the rotation part of t and not the centre.
        tanx = -ey * rx * kappa * t[0] + ex * ry * kappa * t[2];
        tany = -ey * rx * kappa * t[1] + ex * ry * kappa * t[3];
        // The first pass only records the start. Later ones join the previous point to this one,
        // with controls along the tangent at either end.
        if (i > 0) SvgCubicTo(p, px + ptanx, py + ptany, x - tanx, y - tany, x, y);
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
    // The pen takes the end as written rather than the last computed point, so rounding does not
    // build up over a chain of arcs.
    c.cpx = c.cpx2 = x2;
    c.cpy = c.cpy2 = y2;
}

// Runs one command whose numbers are complete. cmd is a reference because a move changes it for
// the numbers that follow; args must hold as many values as ArgumentsOf gives for cmd.
void RunCommand(SvgParser* p, PathCursor& c, char& cmd, const float* args, int nargs, bool& initPoint) noexcept {
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // Taken before the pen moves, so that all the points of one relative curve are measured from
    // the same start.
    const float ox = rel ? c.cpx : 0;
    const float oy = rel ? c.cpy : 0;
    switch (cmd) {
    case 'M': case 'm':
        c.cpx = c.cpx2 = ox + args[0];
        c.cpy = c.cpy2 = oy + args[1];
        SvgMoveTo(p, c.cpx, c.cpy);
        // Further pairs after a move are lines, and keep its case: "m 1 1 2 2" moves to (1,1) and
        // draws to (3,3).
        cmd = cmd == 'm' ? 'l' : 'L';
        initPoint = true;
        break;
    case 'L': case 'l':
        c.cpx = c.cpx2 = ox + args[0];
        c.cpy = c.cpy2 = oy + args[1];
        SvgLineTo(p, c.cpx, c.cpy);
        break;
    case 'H': case 'h':
        c.cpx = c.cpx2 = ox + args[0];
        c.cpy2 = c.cpy;
        SvgLineTo(p, c.cpx, c.cpy);
        break;
    case 'V': case 'v':
        c.cpy = c.cpy2 = oy + args[0];
        c.cpx2 = c.cpx;
        SvgLineTo(p, c.cpx, c.cpy);
        break;
    case 'C': case 'c':
        SvgCubicTo(p, ox + args[0], oy + args[1], ox + args[2], oy + args[3], ox + args[4], oy + args[5]);
        c.cpx2 = ox + args[2];
        c.cpy2 = oy + args[3];
        c.cpx = ox + args[4];
        c.cpy = oy + args[5];
        break;
    case 'S': case 's': {
        // The first control mirrors the last one through the current point: at (10,10) with last
        // control (8,6) it is (12,14).
        const float cx1 = 2 * c.cpx - c.cpx2;
        const float cy1 = 2 * c.cpy - c.cpy2;
        SvgCubicTo(p, cx1, cy1, ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
        c.cpx2 = ox + args[0];
        c.cpy2 = oy + args[1];
        c.cpx = ox + args[2];
        c.cpy = oy + args[3];
        break;
    }
    case 'Q': case 'q':
        QuadTo(p, c, ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
        break;
    case 'T': case 't':
        // The mirrored point becomes the new quadratic control and QuadTo stores it, so a run of T
        // commands keeps mirroring.
        QuadTo(p, c, 2 * c.cpx - c.cpx2, 2 * c.cpy - c.cpy2, ox + args[0], oy + args[1]);
        break;
    case 'A': case 'a':
        ArcTo(p, c, args, rel);
        break;
    default:
        if (nargs >= 2) {
            c.cpx = c.cpx2 = args[nargs - 2];
            c.cpy = c.cpy2 = args[nargs - 1];
        }
        break;
    }
}

// Reads the commands of a "d" text. Numbers gather in args until the command in force has enough,
// then RunCommand consumes them; the command stays in force, so "L 1 1 2 2" draws two lines. Each
// move or close hands the subpath built so far to SvgAddPath.
void ParsePathData(SvgParser* p, const char* s) noexcept {
    PathCursor c;
    char cmd = 0;
    float args[10];
    int nargs = 0;
    int rargs = 0;
    bool initPoint = false;
    char item[64];
    ResetPath(p);
    while (*s) {
        item[0] = 0;
        // The fourth and fifth arguments of an arc are flags: after "5 5 0", the text "0110" reads
        // as flag 0, flag 1 and the number 10. If no flag is there, the ordinary reader below
        // takes over.
        if ((cmd == 'A' || cmd == 'a') && (nargs == 3 || nargs == 4)) s = NextArcFlag(s, item);
        if (!item[0]) s = NextPathItem(s, item);
        if (!item[0]) break;
        if (IsNumberStart(item[0])) {
            // Numbers without a valid command in force are skipped.
            if (!cmd) continue;
            if (nargs < 10) args[nargs++] = SvgToNumber(item);
            if (nargs >= rargs) {
                RunCommand(p, c, cmd, args, nargs, initPoint);
                nargs = 0;
            }
            continue;
        }
        cmd = item[0];
        if (cmd == 'M' || cmd == 'm') {
            // A move ends an open subpath. SvgAddPath ignores one that never got beyond its
            // starting point.
            if (p->npts > 0) SvgAddPath(p, false);
            ResetPath(p);
            nargs = 0;
        } else if (!initPoint) {
            // Until a move has received its two numbers there is no current point, so other
            // commands, a close included, are dropped.
            cmd = 0;
        }
        if (cmd == 'Z' || cmd == 'z') {
            if (p->npts > 0) {
                // Closing returns the pen to the subpath's first point, read before ResetPath
                // gives up the array.
                c.cpx = c.cpx2 = p->pts[0];
                c.cpy = c.cpy2 = p->pts[1];
                SvgAddPath(p, true);
            }
            ResetPath(p);
            // Seeds the next subpath with that point, so a command that follows the close without
            // a move has somewhere to start.
            SvgMoveTo(p, c.cpx, c.cpy);
            nargs = 0;
        }
        rargs = ArgumentsOf(cmd);
        if (rargs < 0) {
            cmd = 0;
            rargs = 0;
        }
    }
    if (p->npts) SvgAddPath(p, false);
}

// One factor for lengths that have no direction, such as a stroke width: the mean of the matrix's
// two axis scales. A scale of 2 by 4 gives 3.
float AverageScale(const float* t) noexcept {
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

SvgPaint MakePaint(uint8_t has, SvgColor color, float opacity) noexcept {
    SvgPaint paint{};
    if (has == 0) {
        paint.type = kSvgPaintNone;
    } else if (has == 1) {
        paint.type = kSvgPaintColor;
        // Opacity becomes the top byte: 0.5 gives 127. It is combined by OR, so the colour must
        // arrive with that byte clear.
        paint.color = color | (SvgColor(int(opacity * 255)) << 24);
    } else {
        // A gradient reference has no colour here; the shape carries the gradient's id instead.
        paint.type = kSvgPaintUndefined;
    }
    return paint;
}

// Four quarter curves from the rightmost point, going through the one at cy + ry first. The radii
// must be positive, which both callers check.
void Ellipse(SvgParser* p, float cx, float cy, float rx, float ry) noexcept {
    ResetPath(p);
    SvgMoveTo(p, cx + rx, cy);
    SvgCubicTo(p, cx + rx, cy + ry * kKappa, cx + rx * kKappa, cy + ry, cx, cy + ry);
    SvgCubicTo(p, cx - rx * kKappa, cy + ry, cx - rx, cy + ry * kKappa, cx - rx, cy);
    SvgCubicTo(p, cx - rx, cy - ry * kKappa, cx - rx * kKappa, cy - ry, cx, cy - ry);
    SvgCubicTo(p, cx + rx * kKappa, cy - ry, cx + rx, cy - ry * kKappa, cx + rx, cy);
    SvgAddPath(p, true);
}

bool Named(const char* name, const char* n) noexcept { return std::strcmp(name, n) == 0; }

}  // namespace

// Replaces the last point if there is one, so successive moves leave a single start; it does not
// begin a new subpath by itself, which needs ResetPath first.
void SvgMoveTo(SvgParser* p, float x, float y) noexcept {
    if (p->npts > 0) {
        p->pts[(p->npts - 1) * 2] = x;
        p->pts[(p->npts - 1) * 2 + 1] = y;
    } else {
        AddPoint(p, x, y);
    }
}

// Stores a line as a cubic with its controls at the thirds, so that paths hold one kind of
// segment: (0,0) to (9,3) adds (3,1), (6,2) and (9,3). Without a starting point it does nothing.
void SvgLineTo(SvgParser* p, float x, float y) noexcept {
    if (p->npts <= 0) return;
    const float px = p->pts[(p->npts - 1) * 2];
    const float py = p->pts[(p->npts - 1) * 2 + 1];
    const float dx = x - px;
    const float dy = y - py;
    AddPoint(p, px + dx / 3.0f, py + dy / 3.0f);
    AddPoint(p, x - dx / 3.0f, y - dy / 3.0f);
    AddPoint(p, x, y);
}

void SvgCubicTo(SvgParser* p, float cx1, float cy1, float cx2, float cy2, float x, float y) noexcept {
    if (p->npts <= 0) return;
    AddPoint(p, cx1, cy1);
    AddPoint(p, cx2, cy2);
    AddPoint(p, x, y);
}

// The tight box of one cubic (four points, eight floats) as min x, min y, max x, max y. It starts
// from the ends and adds the turning points of each axis. For y values 0, 10, 10, 0 the turn is at
// t = 0.5 with y = 7.5, so the box reaches 7.5 and not 10.
void SvgCurveBounds(float* bounds, const float* curve) noexcept {
    constexpr double kEps = 1e-12;
    const double v0[2] = {curve[0], curve[1]};
    const double v1[2] = {curve[2], curve[3]};
    const double v2[2] = {curve[4], curve[5]};
    const double v3[2] = {curve[6], curve[7]};
    double box[4] = {std::min(v0[0], v3[0]), std::min(v0[1], v3[1]), std::max(v0[0], v3[0]), std::max(v0[1], v3[1])};
    auto inside = [&](const double* v) {
        return v[0] >= box[0] && v[0] <= box[2] && v[1] >= box[1] && v[1] <= box[3];
    };
    // A cubic stays within the hull of its four points, so with both controls inside the box of
    // the ends there is nothing to add.
    if (!(inside(v1) && inside(v2))) {
        for (int i = 0; i < 2; ++i) {
            // a, b and c are the coefficients of the derivative, a·t² + b·t + c; its roots are
            // where this axis can turn.
            const double a = -3 * v0[i] + 9 * v1[i] - 9 * v2[i] + 3 * v3[i];
            const double b = 6 * v0[i] - 12 * v1[i] + 6 * v2[i];
            const double c = 3 * v1[i] - 3 * v0[i];
            double roots[2];
            int count = 0;
            // Without a square term the derivative is linear, and the quadratic formula would
            // divide by zero.
            if (std::fabs(a) < kEps) {
                if (std::fabs(b) > kEps) roots[count++] = -c / b;
            } else {
                const double disc = b * b - 4 * c * a;
                if (disc > kEps) {
                    roots[count++] = (-b + std::sqrt(disc)) / (2 * a);
                    roots[count++] = (-b - std::sqrt(disc)) / (2 * a);
                }
            }
            for (int j = 0; j < count; ++j) {
                const double t = roots[j];
                // Only turns strictly between the ends matter, as the ends are already in the box.
                // Written in this form, the test drops a NaN root too.
                if (!(t > kEps && t < 1 - kEps)) continue;
                const double it = 1 - t;
                const double v = it * it * it * v0[i] + 3 * it * it * t * v1[i] + 3 * it * t * t * v2[i] + t * t * t * v3[i];
                box[i] = std::min(box[i], v);
                box[2 + i] = std::max(box[2 + i], v);
            }
        }
    }
    for (int i = 0; i < 4; ++i) bounds[i] = float(box[i]);
}

// With first set the old contents of box are ignored; otherwise a zeroed box would pull the origin
// into the result.
void SvgUnionBounds(float* box, const float* b, bool first) noexcept {
    if (first) {
        std::memcpy(box, b, 4 * sizeof(float));
        return;
    }
    box[0] = std::min(box[0], b[0]);
    box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]);
    box[3] = std::max(box[3], b[3]);
}

// Copies the scratch points into a new path at the head of p->plist, so the list runs newest
// first. The scratch array is left as it is, apart from the closing line; the caller resets it.
void SvgAddPath(SvgParser* p, bool closed) noexcept {
    // A start and one cubic make 4 points, the least that can be drawn.
    if (p->npts < 4) return;
    if (closed) SvgLineTo(p, p->pts[0], p->pts[1]);
    const int npts = p->npts;
    // A start plus whole cubics gives 1 + 3k points; any other count would make the bounds loop
    // below read past the end.
    if ((npts - 1) % 3 != 0) return;
    // The document's budget of points: what does not fit is dropped like a failed allocation.
    if (npts > kSvgMaxPoints - p->totalPoints) return;
    auto* path = SvgAllocZeroed<SvgPath>();
    if (!path) return;
    path->pts = static_cast<float*>(adt::HeapHookAlloc(size_t(npts) * 2 * sizeof(float)));
    if (!path->pts) {
        adt::HeapHookFree(path);
        return;
    }
    path->npts = npts;
    path->closed = closed ? 1 : 0;
    const float* t = SvgCurrentState(p)->xform;
    for (int i = 0; i < npts; ++i) {
        SvgXformPoint(&path->pts[i * 2], &path->pts[i * 2 + 1], p->pts[i * 2], p->pts[i * 2 + 1], t);
    }
    // Consecutive cubics share a point, hence the step of 3. The bounds are taken after the
    // transform, so they are in the same space as the stored points.
    for (int i = 0; i + 1 < npts; i += 3) {
        float b[4];
        SvgCurveBounds(b, &path->pts[i * 2]);
        SvgUnionBounds(path->bounds, b, i == 0);
    }
    path->next = p->plist;
    p->plist = path;
    p->totalPoints += npts;
}

// Makes one shape from all pending paths and takes ownership of them. Either way p->plist ends
// empty: when the shape cannot be allocated the paths are freed, so they cannot slip into the next
// element's shape.
void SvgAddShape(SvgParser* p) noexcept {
    if (!p->plist) return;
    const SvgAttributeState* a = SvgCurrentState(p);
    auto* shape = SvgAllocZeroed<SvgShape>();
    if (!shape) {
        SvgDeletePaths(p->plist);
        p->plist = nullptr;
        return;
    }
    std::memcpy(shape->id, a->id, sizeof shape->id);
    std::memcpy(shape->fillGradient, a->fillGradient, sizeof shape->fillGradient);
    std::memcpy(shape->strokeGradient, a->strokeGradient, sizeof shape->strokeGradient);
    std::memcpy(shape->xform, a->xform, sizeof shape->xform);
    // The points were already transformed in SvgAddPath, so stroke width and dashes must be scaled
    // to match them.
    const float scale = AverageScale(a->xform);
    shape->strokeWidth = a->strokeWidth * scale;
    shape->strokeDashOffset = a->strokeDashOffset * scale;
    shape->strokeDashCount = int8_t(a->strokeDashCount);
    for (int i = 0; i < a->strokeDashCount; ++i) shape->strokeDashArray[i] = a->strokeDashArray[i] * scale;
    shape->strokeLineJoin = a->strokeLineJoin;
    shape->strokeLineCap = a->strokeLineCap;
    shape->miterLimit = a->miterLimit;
    shape->fillRule = a->fillRule;
    shape->opacity = a->opacity;
    shape->paths = p->plist;
    p->plist = nullptr;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        SvgUnionBounds(shape->bounds, path->bounds, path == shape->paths);
    }
    shape->fill = MakePaint(a->hasFill, a->fillColor, a->fillOpacity);
    shape->stroke = MakePaint(a->hasStroke, a->strokeColor, a->strokeOpacity);
    shape->flags = a->visible ? kSvgVisible : 0;
    // A text that cannot be copied is left out.
    if (a->stateColor) shape->stateColor = SvgCopyText(a->stateColor);
    if (a->hoverStateColor) shape->hoverStateColor = SvgCopyText(a->hoverStateColor);
    if (a->pushStateColor) shape->pushStateColor = SvgCopyText(a->pushStateColor);
    if (a->focusStateColor) shape->focusStateColor = SvgCopyText(a->focusStateColor);
    // Appending at the tail keeps the shapes in document order.
    if (p->shapesTail) {
        p->shapesTail->next = shape;
    } else {
        p->image->shapes = shape;
    }
    p->shapesTail = shape;
}

// The path text is held back until the other attributes are applied, because a transform written
// after "d" must still affect its points.
void SvgParsePath(SvgParser* p, const char** attr) noexcept {
    const char* d = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (Named(attr[i], "d")) {
            d = attr[i + 1];
        } else {
            // A list of one name and value pair, ended by null as SvgParseAttributes expects.
            const char* one[4] = {attr[i], attr[i + 1], nullptr, nullptr};
            SvgParseAttributes(p, one);
        }
    }
    if (d) ParsePathData(p, d);
    SvgAddShape(p);
}

void SvgParseRect(SvgParser* p, const char** attr) noexcept {
    // -1 marks a radius that was not given; a given one passes through fabs and so is not
    // negative.
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    for (int i = 0; attr[i]; i += 2) {
        // Presentation attributes are consumed by the shared table; what it does not know is tried
        // as geometry.
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        const char* name = attr[i];
        const char* v = attr[i + 1];
        if (Named(name, "x")) x = SvgParseCoordinate(p, v, p->viewMinX, p->viewWidth);
        if (Named(name, "y")) y = SvgParseCoordinate(p, v, p->viewMinY, p->viewHeight);
        if (Named(name, "width")) w = SvgParseCoordinate(p, v, 0, p->viewWidth);
        if (Named(name, "height")) h = SvgParseCoordinate(p, v, 0, p->viewHeight);
        if (Named(name, "rx")) rx = std::fabs(SvgParseCoordinate(p, v, 0, p->viewWidth));
        if (Named(name, "ry")) ry = std::fabs(SvgParseCoordinate(p, v, 0, p->viewHeight));
    }
    // A single given radius serves for both axes. The limits below then hold it to half the side:
    // width 20 with rx 15 gives 10.
    if (rx < 0 && ry > 0) rx = ry;
    if (ry < 0 && rx > 0) ry = rx;
    if (rx < 0) rx = 0;
    if (ry < 0) ry = 0;
    if (rx > w / 2) rx = w / 2;
    if (ry > h / 2) ry = h / 2;
    if (w != 0 && h != 0) {
        ResetPath(p);
        if (rx < 0.00001f || ry < 0.0001f) {
            SvgMoveTo(p, x, y);
            SvgLineTo(p, x + w, y);
            SvgLineTo(p, x + w, y + h);
            SvgLineTo(p, x, y + h);
        } else {
            // Distance of a curve's control from the rectangle's corner: a radius of 10 gives
            // 4.48, which is 5.52 from where the curve begins.
            const float sx = rx * kCornerShort;
            const float sy = ry * kCornerShort;
            SvgMoveTo(p, x + rx, y);
            SvgLineTo(p, x + w - rx, y);
            SvgCubicTo(p, x + w - sx, y, x + w, y + sy, x + w, y + ry);
            SvgLineTo(p, x + w, y + h - ry);
            SvgCubicTo(p, x + w, y + h - sy, x + w - sx, y + h, x + w - rx, y + h);
            SvgLineTo(p, x + rx, y + h);
            SvgCubicTo(p, x + sx, y + h, x, y + h - sy, x, y + h - ry);
            SvgLineTo(p, x, y + ry);
            SvgCubicTo(p, x, y + sy, x + sx, y, x + rx, y);
        }
        SvgAddPath(p, true);
    }
    // Without a path, as for a zero width, this adds no shape.
    SvgAddShape(p);
}

void SvgParseCircle(SvgParser* p, const char** attr) noexcept {
    float cx = 0, cy = 0, r = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        if (Named(attr[i], "cx")) cx = SvgParseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        if (Named(attr[i], "cy")) cy = SvgParseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
        // The radius belongs to neither axis, so a percentage is measured against the view's
        // normalized diagonal.
        if (Named(attr[i], "r")) r = std::fabs(SvgParseCoordinate(p, attr[i + 1], 0, SvgActualLength(p)));
    }
    if (r > 0) Ellipse(p, cx, cy, r, r);
    SvgAddShape(p);
}

void SvgParseEllipse(SvgParser* p, const char** attr) noexcept {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        if (Named(attr[i], "cx")) cx = SvgParseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        if (Named(attr[i], "cy")) cy = SvgParseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
        if (Named(attr[i], "rx")) rx = std::fabs(SvgParseCoordinate(p, attr[i + 1], 0, p->viewWidth));
        if (Named(attr[i], "ry")) ry = std::fabs(SvgParseCoordinate(p, attr[i + 1], 0, p->viewHeight));
    }
    if (rx > 0 && ry > 0) Ellipse(p, cx, cy, rx, ry);
    SvgAddShape(p);
}

void SvgParseLine(SvgParser* p, const char** attr) noexcept {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        if (Named(attr[i], "x1")) x1 = SvgParseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        if (Named(attr[i], "y1")) y1 = SvgParseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
        if (Named(attr[i], "x2")) x2 = SvgParseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        if (Named(attr[i], "y2")) y2 = SvgParseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
    }
    ResetPath(p);
    SvgMoveTo(p, x1, y1);
    SvgLineTo(p, x2, y2);
    SvgAddPath(p, false);
    SvgAddShape(p);
}

// Serves both the closed and the open form. The points are gathered as they are met, but the
// matrix is applied only in SvgAddPath after the loop, so the order of attributes does not matter.
void SvgParsePoly(SvgParser* p, const char** attr, bool closed) noexcept {
    ResetPath(p);
    for (int i = 0; attr[i]; i += 2) {
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        if (!Named(attr[i], "points")) continue;
        const char* s = attr[i + 1];
        float args[2];
        int nargs = 0;
        int npts = 0;
        char item[64];
        while (*s) {
            s = NextPathItem(s, item);
            if (!item[0]) break;
            args[nargs++] = SvgToNumber(item);  // a letter reads as 0
            // Coordinates are used in pairs; a last number without a partner is dropped.
            if (nargs >= 2) {
                if (npts == 0) {
                    SvgMoveTo(p, args[0], args[1]);
                } else {
                    SvgLineTo(p, args[0], args[1]);
                }
                ++npts;
                nargs = 0;
            }
        }
    }
    SvgAddPath(p, closed);
    SvgAddShape(p);
}

}  // namespace kivnet
