/*
 * Cuts a laid-out document into pages, and counts or draws them. Page metrics in millimetres
 * become pixels, the layout is formatted at the content width, Units breaks it into pieces that
 * stay whole, and CutPages fills pages with them from the top. CountPages and PrintPages both go
 * through FormatPages on a layout of their own, so for the same document, metrics and images they
 * agree on the page breaks.
 */
#include "modules/pagora/rtview/RtPages.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "modules/pagora/rtview/RtPaint.h"

namespace pagora::rt {

namespace {

constexpr double kMillimetresPerPixel = 212.0 / 805.0;

// Rounds to the nearest pixel, so 210 mm gives 797. Negative lengths become 0, and the upper bound
// keeps the result well inside int32_t.
int32_t Pixels(double millimetres) {
    return static_cast<int32_t>(std::lround(std::clamp(millimetres, 0.0, 100000.0) / kMillimetresPerPixel));
}

// A piece of the document that one page holds whole.
struct TUnit {
    int32_t top;
    int32_t bottom;
    bool breakBefore;
};

std::vector<TUnit> Units(const TRtLayout& layout) {
    std::vector<TUnit> units;
    for (const TRtPara& para : layout.Paras()) {
        bool first = true;
        if (para.table) {
            const TRtTableBox& box = *para.table;
            const int32_t ty = para.top + para.contentTop;
            const size_t rows = box.rowY.size();
            // Rows a merged cell joins stay together.
            std::vector<size_t> reach(rows);
            for (size_t r = 0; r < rows; ++r) reach[r] = r;
            for (const TRtCellBox& cb : box.cells) {
                // The last row the cell covers; a span below 1 counts as one row, and one that
                // runs past the table ends at its last row.
                const size_t last = std::min(rows - 1, cb.row + static_cast<size_t>(std::max(cb.cell->RowSpan, 1)) - 1);
                reach[cb.row] = std::max(reach[cb.row], last);
            }
            size_t r = 0;
            while (r < rows) {
                size_t end = reach[r];
                // The end moves while the loop runs, so overlapping spans chain: with reach {1, 2,
                // 2, 3}, row 0 pulls in row 1, which pulls in row 2, and rows 0 to 2 form one unit
                // while row 3 stands alone.
                for (size_t k = r; k <= end; ++k) end = std::max(end, reach[k]);
                // The first unit takes in the paragraph's space above and the last one everything
                // down to its bottom, as with the lines below.
                const int32_t top = r == 0 ? para.top : ty + box.rowY[r];
                const int32_t bottom = end + 1 == rows ? para.top + para.height : ty + box.rowY[end] + box.rowHeight[end];
                units.push_back({top, bottom, first && para.pageBreakBefore});
                first = false;
                r = end + 1;
            }
            if (rows == 0) units.push_back({para.top, para.top + para.height, para.pageBreakBefore});
            continue;
        }
        for (size_t l = 0; l < para.lines.size(); ++l) {
            const TRtLine& line = para.lines[l];
            const int32_t top = l == 0 ? para.top : para.top + line.top;
            const int32_t bottom = l + 1 == para.lines.size() ? para.top + para.height : para.top + line.top + line.height;
            units.push_back({top, bottom, first && para.pageBreakBefore});
            first = false;
        }
    }
    return units;
}

// The layout formatted at the page's content width, cut into its pages.
std::vector<TRtPage> FormatPages(TRtLayout& layout, const TRtPageGeometry& g) {
    // Must come before the cut, which reads the lines and rows this makes.
    layout.Format(g.ContentWidth());
    return CutPages(layout, g.ContentHeight());
}

}  // namespace

TRtPageGeometry TRtPageGeometry::FromMetrics(const kiv::TPageMetrics& metrics) {
    TRtPageGeometry g;
    g.widthMM = metrics.size.width;
    g.heightMM = metrics.size.height;
    g.width = Pixels(metrics.size.width);
    g.height = Pixels(metrics.size.height);
    g.left = Pixels(metrics.margins.left);
    g.top = Pixels(metrics.margins.top);
    g.right = Pixels(metrics.margins.right);
    g.bottom = Pixels(metrics.margins.bottom);
    return g;
}

int32_t TRtPageGeometry::ContentWidth() const { return std::max(width - left - right, 1); }

int32_t TRtPageGeometry::ContentHeight() const { return std::max(height - top - bottom, 1); }

std::vector<TRtPage> CutPages(const TRtLayout& layout, int32_t pageHeight) {
    std::vector<TRtPage> pages;
    const std::vector<TUnit> units = Units(layout);
    if (units.empty()) return {{0, 1}};
    pageHeight = std::max(pageHeight, 1);
    int32_t start = units.front().top;
    bool empty = true;
    for (const TUnit& unit : units) {
        // With a page height of 100 and units 0-40, 40-90 and 90-130, the third would end 130
        // below the start, so the page closes at 90 and the next begins there. The first unit
        // never closes a page, so neither a break before it nor its own excess height yields a
        // blank one. A unit taller than the page gets a page that is longer than pageHeight.
        if (!empty && (unit.breakBefore || unit.bottom - start > pageHeight)) {
            pages.push_back({start, unit.top});
            start = unit.top;
        }
        empty = false;
    }
    pages.push_back({start, std::max(layout.Height(), start + 1)});
    return pages;
}

int CountPages(TCustomRVData& data, const kiv::TPageMetrics& metrics, const TRtImageLists* images) {
    TRtLayout layout(data, images);
    return static_cast<int>(FormatPages(layout, TRtPageGeometry::FromMetrics(metrics)).size());
}

int PrintPages(TCustomRVData& data, const kiv::TPageMetrics& metrics, QPagedPaintDevice& device, const QString& title,
               int fromPage, int toPage, const TRtImageLists* images) {
    const TRtPageGeometry g = TRtPageGeometry::FromMetrics(metrics);
    // The page is drawn whole from its corner: the margins are the document's own.
    const QPageLayout::Orientation orientation =
        metrics.orientation == kiv::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // QPageSize is given in portrait and the orientation turns it, so the sides of a landscape
    // page are swapped back first.
    const QSizeF size = orientation == QPageLayout::Landscape ? QSizeF(g.heightMM, g.widthMM) : QSizeF(g.widthMM, g.heightMM);
    device.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Millimeter), orientation, QMarginsF()));
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) {
        printer->setFullPage(true);
        printer->setDocName(title);
    } else if (auto* writer = dynamic_cast<QPdfWriter*>(&device)) {
        writer->setTitle(title);
    }
    TRtLayout layout(data, images);
    const std::vector<TRtPage> pages = FormatPages(layout, g);
    const int count = static_cast<int>(pages.size());
    // Page numbers count from 1, and 0 or less leaves that end open: of 5 pages, from 4 to 0
    // prints pages 4 and 5.
    const int first = fromPage > 0 ? std::min(fromPage, count) : 1;
    const int last = toPage > 0 ? std::min(toPage, count) : count;
    if (first > last) return 0;
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    TRtPainter drawer(layout);
    drawer.options.screen = false;
    const double scale = device.logicalDpiX() / 96.0;
    for (int i = first; i <= last; ++i) {
        // The painter's begin has already opened the first page.
        if (i > first) device.newPage();
        const TRtPage& page = pages[static_cast<size_t>(i - 1)];
        painter.save();
        painter.scale(scale, scale);
        // Comes after the scaling, so it is in layout pixels: the page's top lands on the top
        // margin, wherever it stands in the document.
        painter.translate(g.left, g.top - page.top);
        // An overlong page widens the clip beyond the content height, so its one tall unit is not
        // cut at the bottom margin.
        painter.setClipRect(QRect(0, page.top, g.ContentWidth(), std::max(page.bottom - page.top, g.ContentHeight())));
        drawer.Paint(painter, page.top, page.bottom, true);
        painter.restore();
    }
    painter.end();
    return last - first + 1;
}

}  // namespace pagora::rt
