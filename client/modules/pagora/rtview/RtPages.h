// A document cut into pages of a page format: the bands of the laid-out document that each page
// shows, breaking between lines and between table rows (never through a row or a merged cell),
// and a new page wherever a paragraph asks for one; and the pages drawn onto a paged device, a
// QPrinter or a PDF writer.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "modules/pagora/rtview/RtLayout.h"
#include "rtl/intf/documents/report_intf.h"

class QPagedPaintDevice;

namespace pagora::rt {

// A page in document pixels (96 dpi): millimetres become pixels as the module converts them,
// pixels = millimetres / (212 / 805), rounded.
struct TRtPageGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    double widthMM = 0;
    double heightMM = 0;

    static TRtPageGeometry FromMetrics(const kiv::TPageMetrics& metrics);
    // The width and height the document is laid out in (at least a pixel).
    int32_t ContentWidth() const;
    int32_t ContentHeight() const;
};

// The band [top, bottom) of the document that a page shows.
struct TRtPage {
    int32_t top = 0;
    int32_t bottom = 0;
};

// The pages of a document laid out at the content width, each at most pageHeight tall unless
// one line or row alone is taller.
std::vector<TRtPage> CutPages(const TRtLayout& layout, int32_t pageHeight);

// The number of pages the document takes on that page, laid out at the page's content width.
int CountPages(TCustomRVData& data, const kiv::TPageMetrics& metrics, const TRtImageLists* images = nullptr);

// Prints the document's pages fromPage ... toPage (from 1; 0 and 0 for all) on the device, the
// document laid out at the page's content width; the print job carries the title, and the copies
// are the device's. The number of pages printed.
int PrintPages(TCustomRVData& data, const kiv::TPageMetrics& metrics, QPagedPaintDevice& device, const QString& title,
               int fromPage = 0, int toPage = 0, const TRtImageLists* images = nullptr);

}  // namespace pagora::rt
