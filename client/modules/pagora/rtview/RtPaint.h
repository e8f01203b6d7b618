// Drawing a laid-out document: the lines of the paragraphs that reach into a band of the
// document, tables with their cells, borders and colours, pictures from their cached copies, and
// what the view lays over the text: the selection, misspelled words, checkpoints and special
// characters when asked. Colours are VCL values until here and become Qt's only as they are drawn.
#pragma once

#include <QGlyphRun>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "modules/pagora/rtview/RtLayout.h"

class QPainter;

namespace pagora::rt {

// A character range of one item of a laid-out list: a selection or a misspelled word.
struct TRtRange {
    const TRtLayout* layout = nullptr;
    size_t startItem = 0;
    int32_t startOffset = 0;
    size_t endItem = 0;
    int32_t endOffset = 0;
    bool Empty() const { return !layout || (startItem == endItem && startOffset == endOffset); }
};

struct TRtPaintOptions {
    bool showCheckpoints = false;        // rvoShowCheckpoints
    bool showSpecialCharacters = false;  // rvoShowSpecialCharacters
    bool screen = true;                  // page breaks are drawn as lines on screen, never on paper
};

class TRtPainter {
public:
    explicit TRtPainter(const TRtLayout& layout) : layout_(layout) {}

    TRtPaintOptions options;
    TRtRange selection;
    std::vector<TRtRange> misspellings;

    // Draws the lines of the document that reach into [top, bottom), the painter in document
    // coordinates. With byTop (pages) a line or table row is drawn only when its top lies in the
    // band, so each is drawn on exactly one page.
    void Paint(QPainter& painter, int32_t top, int32_t bottom, bool byTop = false);
    // The lines drawn by the last Paint, cells' lines included.
    size_t LinesPainted() const { return linesPainted_; }

private:
    void PaintList(QPainter& p, const TRtLayout& layout, int32_t top, int32_t bottom, bool byTop);
    void PaintLine(QPainter& p, const TRtLayout& layout, const TRtPara& para, const TRtLine& line, bool lastLine);
    void PaintTable(QPainter& p, const TRtPara& para, int32_t top, int32_t bottom, bool byTop);
    void PaintPicture(QPainter& p, const TRtLayout& layout, const TRtRun& run, int32_t top);
    void PaintRangeUnder(QPainter& p, const TRtPara& para, const TRtLine& line,
                         const TRtRange& range, bool wavy);

    // The glyphs of a run's characters, found in its shape once and drawn from here after.
    const std::vector<QGlyphRun>& Glyphs(const TRtRun& run, int32_t from, int32_t to);
    void DrawShape(QPainter& p, const TRtRun& run, int32_t from, int32_t to, double x, double baseline);

    struct TGlyphKey {
        const TRtShape* shape;
        int32_t from;
        int32_t to;
        bool operator==(const TGlyphKey&) const = default;
    };
    struct TGlyphKeyHash {
        size_t operator()(const TGlyphKey& k) const {
            return std::hash<const void*>()(k.shape) ^ (static_cast<size_t>(k.from) << 20) ^ static_cast<size_t>(k.to);
        }
    };

    const TRtLayout& layout_;
    size_t linesPainted_ = 0;
    uint64_t glyphsOf_ = 0;  // the layout's generation the glyphs were found in
    std::unordered_map<TGlyphKey, std::vector<QGlyphRun>, TGlyphKeyHash> glyphs_;
    // Pictures whose items keep no copy of their own, decoded once at their shown size.
    std::map<const void*, QImage> decoded_;
};

}  // namespace pagora::rt
