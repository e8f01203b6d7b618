// Our RTF writer: an item list of the model with its sheet as an RTF file of the subset the reader
// takes back (fonts, colours, character and paragraph formatting, bullet and numbered lists,
// tables with merged cells, borders and shading, pictures as PNG or JPEG). Text goes out 7-bit:
// every character beyond ASCII as \uN followed by one '?' for readers without Unicode, and only
// that way (never also as a code-page byte, which would show it twice to some readers).
#pragma once

#include <string>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

// The RTF text of the list (a body) in that sheet.
std::string WriteRtf(const TCustomRVData& items, const TRVStyle& style);

}  // namespace pagora::rt
