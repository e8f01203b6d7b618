// HTML another program put on the clipboard, turned into items of the model: paragraphs with
// their alignment, texts with their font, bold, italic, underline and colours, lists as list
// markers, tables with their cells. Pictures are left out (their addresses point outside). The
// HTML is outside data: it is bounded like a pasted block of our own format.
#pragma once

#include <QString>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

// The most HTML read (UTF-16 characters).
inline constexpr qsizetype kMaxPastedHtml = 16 << 20;

// Appends the items of the HTML to into; the styles they need are found in sheet or added to it.
// False (into cleared) for HTML beyond the bounds.
bool ImportHtml(const QString& html, TCustomRVData& into, TRVStyle& sheet);

}  // namespace pagora::rt
