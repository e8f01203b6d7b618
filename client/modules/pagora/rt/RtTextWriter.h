// A document of the rich-text model written as plain text (UTF-8, lines ending in "\n").
//
// Each paragraph starts a line, a line break item starts another, a list marker is written as
// its shown text and a space, a tab as a tab; pictures write nothing; a table writes its cells
// row by row and each cell's paragraphs as lines of their own, covered positions of a merged cell
// writing nothing. Lines longer than the line width are wrapped: at the last space that keeps
// the line within the width (the space is dropped), or, when a word alone is longer than the
// width, inside the word at the width. The width counts characters (code points); a tab counts
// as one. A width below 1 wraps nothing.
#pragma once

#include <string>

#include "modules/pagora/rt/RVData.h"

namespace pagora::rt {

// The width the editor saves text with.
inline constexpr int kRtTextLineWidth = 40;

// The document as text. The marker lists are counted first (the numbers the document shows).
std::string WriteText(TCustomRVData& data, int lineWidth);

// The same into the file at path; false when the file cannot be written.
bool SaveTextFile(TCustomRVData& data, const std::string& path, int lineWidth);

}  // namespace pagora::rt
