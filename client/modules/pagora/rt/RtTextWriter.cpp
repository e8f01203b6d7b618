/*
 * Turns a document into plain text by walking its items once and collecting each paragraph or
 * broken line in a string, which is wrapped when the next one starts. Tables recurse into their
 * cells, so nested content passes through the same walk and the same output string. Marker numbers
 * are counted before the walk, because the walk reads the markers' shown text as it finds it.
 */
#include "modules/pagora/rt/RtTextWriter.h"

#include <fstream>
#include <vector>

#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool StartsCodePoint(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }

// The byte position after count code points from start (the end when there are fewer).
size_t Advance(const std::string& text, size_t start, int count) {
    // Stops on the first byte of the character after the counted ones, so a cut never splits a
    // multi-byte character. In "aéb" a count of 2 gives position 3, past both bytes of the é.
    size_t pos = start;
    for (int seen = 0; pos < text.size(); ++pos) {
        if (StartsCodePoint(text[pos])) {
            if (seen == count) break;
            ++seen;
        }
    }
    return pos;
}

// One line of the document, wrapped to the width.
void WrapLine(const std::string& line, int width, std::string& out) {
    size_t start = 0;
    if (width >= 1) {
        // With width 6, "abcd efgh ij" becomes "abcd", "efgh" and "ij": "efgh ij" has 7
        // characters, so the second space ends a line too.
        for (;;) {
            const size_t cut = Advance(line, start, width);
            if (cut >= line.size()) break;
            // A space right at the width may end the line too: it is dropped either way.
            const size_t space = line.rfind(' ', cut);
            // rfind looks back over the whole line and may find a space at or before start; such a
            // space would give an empty or negative length, so the word is cut at the width
            // instead.
            if (space != std::string::npos && space > start) {
                out.append(line, start, space - start);
                start = space + 1;
            } else {
                out.append(line, start, cut - start);
                start = cut;
            }
            out += '\n';
        }
    }
    out.append(line, start, std::string::npos);
    out += '\n';
}

void List(const TCustomRVData& data, int width, std::string& out) {
    std::string line;
    bool open = false;
    for (const auto& owned : data.Items()) {
        const TCustomRVItemInfo& item = *owned;
        // After a table nothing is open, so the next item starts a line even when it is marked as
        // continuing a paragraph.
        const bool starts = !open || !item.SameAsPrev || item.FullWidth();
        if (open && (starts || item.BR)) {
            WrapLine(line, width, out);
            line.clear();
            open = false;
        }
        if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
            for (size_t row = 0; row < table->RowCount(); ++row)
                for (size_t col = 0; col < table->ColCount(); ++col)
                    if (const TRVTableCellData* cell = table->Cell(row, col)) List(*cell, width, out);
            continue;
        }
        // Set for items that write nothing too, so a paragraph holding just a picture still gives
        // an empty line.
        open = true;
        if (item.IsTextLike())
            line += item.Text();
        else if (item.StyleNo == rvsTab)
            line += '\t';
        else if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&item))
            line += marker->DisplayString + " ";
    }
    if (open) WrapLine(line, width, out);
}

}  // namespace

std::string WriteText(TCustomRVData& data, int lineWidth) {
    RecountAllMarkers(data);
    std::string out;
    List(data, lineWidth, out);
    return out;
}

bool SaveTextFile(TCustomRVData& data, const std::string& path, int lineWidth) {
    // The text is built before the file is opened, so an exception while building it leaves an
    // existing file untouched.
    const std::string text = WriteText(data, lineWidth);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a write that fails this late still shows in the returned
    // state.
    file.close();
    return static_cast<bool>(file);
}

}  // namespace pagora::rt
