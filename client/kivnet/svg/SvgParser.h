// The one-pass reader of an icon's text: an in-place tokenizer, the stack of inherited presentation
// attributes, the attribute table with its value syntaxes, the class style sheet and the root
// element. The text is outside input (the server sends it): nothing here reads past its end, and
// every number that leaves the reader is finite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SvgTypes.h"

namespace kivnet {

constexpr int kSvgMaxAttrs = 128;
// A document keeps at most this many points in all; further paths are dropped as an allocation
// failure would drop them.
constexpr int kSvgMaxPoints = 1000000;
// Every coordinate, length and matrix entry that leaves the parser lies within this bound.
constexpr float kSvgMaxCoord = 1e6f;

struct SvgAttributeState {
    char id[kSvgIdSize];
    float xform[6];
    SvgColor fillColor;
    SvgColor strokeColor;
    float opacity;
    float fillOpacity;
    float strokeOpacity;
    char fillGradient[kSvgIdSize];
    char strokeGradient[kSvgIdSize];
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    int strokeDashCount;
    uint8_t strokeLineJoin;
    uint8_t strokeLineCap;
    float miterLimit;
    uint8_t fillRule;
    float fontSize;
    SvgColor stopColor;
    float stopOpacity;
    float stopOffset;
    uint8_t hasFill;  // 0 none, 1 colour, 2 gradient reference
    uint8_t hasStroke;
    uint8_t visible;
    char* stateColor;
    char* hoverStateColor;
    char* pushStateColor;
    char* focusStateColor;
};

struct SvgStyleRule {
    char* selector;      // with its leading "."
    char* declarations;  // null while the block is not closed
    SvgStyleRule* next;
};

struct SvgGradientData;

struct SvgParser {
    SvgAttributeState attrs[kSvgMaxAttrs];
    int attrHead;
    float* pts;
    int npts;
    int cpts;
    SvgPath* plist;
    SvgImage* image;
    SvgStyleRule* styles;
    SvgGradientData* gradients;
    SvgShape* shapesTail;
    float viewMinX, viewMinY, viewWidth, viewHeight;
    int alignX, alignY, alignType;
    float dpi;
    uint8_t defsFlag;
    uint8_t styleFlag;
    int totalPoints;  // in every path made so far (kSvgMaxPoints)
    int classDepth;   // inside the declarations of a class rule
};

// Unit codes of a length.
enum SvgUnit : int {
    kSvgUser = 0,
    kSvgPx = 1,
    kSvgPt = 2,
    kSvgPc = 3,
    kSvgMm = 4,
    kSvgCm = 5,
    kSvgIn = 6,
    kSvgPercent = 7,
    kSvgEm = 8,
    kSvgEx = 9,
};

// text is writable and NUL-terminated: it is cut in place. Null only when the parser or the image
// record cannot be allocated.
SvgImage* SvgParse(char* text, float dpi) noexcept;

// The tokenizer and its callbacks.
void SvgParseXml(SvgParser* p, char* text) noexcept;
void SvgStartElement(SvgParser* p, const char* name, const char** attributes) noexcept;
void SvgEndElement(SvgParser* p, const char* name) noexcept;
void SvgParseStyleSheet(SvgParser* p, const char* content) noexcept;

SvgAttributeState* SvgCurrentState(SvgParser* p) noexcept;
void SvgPushAttr(SvgParser* p) noexcept;
void SvgPopAttr(SvgParser* p) noexcept;

// 1 when the attribute belongs to the table, applied to the state in force.
int SvgParseAttribute(SvgParser* p, const char* name, const char* value) noexcept;
void SvgParseAttributes(SvgParser* p, const char** attributes) noexcept;
void SvgParseStyle(SvgParser* p, const char* text) noexcept;

// Values.
const char* SvgParseNumber(const char* s, char* buffer, int size) noexcept;
float SvgToNumber(const char* s) noexcept;
int SvgParseUnits(const char* units) noexcept;
float SvgConvertToPixels(const SvgParser* p, float value, int unit, float origin, float length) noexcept;
float SvgParseCoordinate(const SvgParser* p, const char* text, float origin, float length) noexcept;
// A number and its unit, unconverted.
void SvgParseCoordinateRaw(const char* text, float* value, int* unit) noexcept;
// √(w² + h²) / √2 of the view box in force.
float SvgActualLength(const SvgParser* p) noexcept;
SvgColor SvgParseColor(const char* text) noexcept;
// Copies the id of "url(#id)" into id (kSvgIdSize bytes).
void SvgParseUrl(char* id, const char* text) noexcept;
void SvgParseTransform(float* xform, const char* text) noexcept;
bool SvgIsSpace(char c) noexcept;
// Copies at most most characters of from, NUL-terminated.
void SvgCopyId(char* to, const char* from, size_t most) noexcept;

// Matrices (a, b, c, d, e, f).
void SvgXformIdentity(float* t) noexcept;
// t = t · s: points go through t first, then s.
void SvgXformMultiply(float* t, const float* s) noexcept;
// t = s · t: points go through s first, then t.
void SvgXformPremultiply(float* t, const float* s) noexcept;
// false (inv the identity) when the matrix is singular.
bool SvgXformInverse(float* inv, const float* t) noexcept;
void SvgXformPoint(float* dx, float* dy, float x, float y, const float* t) noexcept;

// Within ±kSvgMaxCoord, NaN as 0.
float SvgClampCoord(float v) noexcept;

}  // namespace kivnet
