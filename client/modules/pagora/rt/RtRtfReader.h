// Our RTF reader: the subset word processors write for documents, read into an item list of the
// model and its sheet. Font and colour tables, the code page of \ansicpg for \'hh, \uN with \ucN,
// character formatting, paragraphs with alignment, indents, spacing and line spacing, bullet and
// numbered lists, tables with merged cells, borders and shading, PNG and JPEG pictures; other
// destinations are passed over. RTF comes from outside: groups nest at most kRtfMaxDepth deep,
// numbers must fit 32 bits, tables and pictures stay within a loaded document's bounds and binary
// data within the text. A fault stops reading with its code; what was read before it stays.
#pragma once

#include <string_view>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

inline constexpr int kRtfMaxDepth = 256;

// The reader's error codes; 0 is a text read to its end.
enum TRtfError : int {
    rtfOk = 0,
    rtfNotRtf = 1,            // no "{\rtf" at the start
    rtfUnbalanced = 2,        // a group not closed at the end, or closed more often than opened
    rtfTooDeep = 3,           // groups nested deeper than kRtfMaxDepth
    rtfBadNumber = 4,         // a control word's number outside the 32-bit range, or a bad \'hh
    rtfBadBinary = 5,         // \bin longer than the data left, or negative
    rtfBadPicture = 6,        // a picture's data cut off, malformed or beyond the bounds
    rtfTableTooLarge = 7,     // a table beyond the bounds of a loaded document
};

// Appends the document the RTF text holds to items (a body, not a cell), adding to style the text,
// paragraph and list styles it needs (an equal style already there is reused). The text is the
// RTF file's bytes, 7-bit as RTF writes it; 8-bit bytes are read in the document's code page.
// Returns 0 or the code of the fault that stopped it; never throws for what the text holds.
int ReadRtf(std::string_view rtf, TCustomRVData& items, TRVStyle& style);

}  // namespace pagora::rt
