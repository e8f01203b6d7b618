// An item list of the rich-text model as lines that say how it looks, one line a paragraph: the
// paragraph's format, then its items with their text and the look of their text style. Style
// numbers do not show (two sheets that number their styles apart look the same), adjacent texts
// of one look are one text, and an empty text beside others in its paragraph shows nothing. A
// marker shows the text its list numbers it with (the list's markers counted first).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt::test {

// Pads with zeros to six digits, so that 255 gives "0000FF"; a larger value shows more digits
// rather than losing its high ones.
inline std::string Hex(TColor color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", color);
    return buffer;
}

// Writes the font name and size, then only what differs from a plain text, so a dump line stays
// short. Black is written out as " c000000", because the colour left unsaid is clWindowText and
// not clBlack.
inline std::string FontLook(const TRVStyle& style, int32_t no) {
    // A number outside the sheet shows as "?7" or "?-1" instead of being used as an index, so a
    // dangling style turns up as a difference in the dump.
    if (no < 0 || static_cast<size_t>(no) >= style.TextStyles.size()) return "?" + std::to_string(no);
    const TFontInfo& f = style.TextStyles[static_cast<size_t>(no)];
    std::string look = f.FontName + " " + std::to_string(f.Size);
    if (f.Style[kiv::fsBold]) look += " b";
    if (f.Style[kiv::fsItalic]) look += " i";
    if (f.Style[kiv::fsUnderline]) look += " u";
    if (f.Style[kiv::fsStrikeOut]) look += " s";
    if (f.Color != clWindowText) look += " c" + Hex(f.Color);
    if (f.BackColor != clNone) look += " bg" + Hex(f.BackColor);
    if (f.SubSuperScriptType == rvsssSuperScript) look += " sup";
    if (f.SubSuperScriptType == rvsssSubscript) look += " sub";
    return look;
}

inline std::string ParaLook(const TRVStyle& style, int32_t no) {
    if (no < 0 || static_cast<size_t>(no) >= style.ParaStyles.size()) return "?" + std::to_string(no);
    const TParaInfo& p = style.ParaStyles[static_cast<size_t>(no)];
    static const char* const kAlign[] = {"l", "r", "c", "j", "d"};
    // The letter is picked by the number of the alignment. A number outside 0 to 4 takes the
    // nearest end of the table, so it can't read past it.
    std::string look = kAlign[std::clamp(p.Alignment, 0, 4)];
    // Zero values are left out: a paragraph whose only setting here is a FirstIndent of 24 adds "
    // fi24" and nothing more.
    for (const auto& [name, value] : {std::pair{" li", p.LeftIndent}, {" ri", p.RightIndent}, {" fi", p.FirstIndent},
                                      {" sb", p.SpaceBefore}, {" sa", p.SpaceAfter}})
        if (value != 0) look += name + std::to_string(value);
    // Spacing of 100 percent is the unmarked case. Another type is written even when its number is
    // 100, since the same number then means something else.
    if (p.LineSpacingType != rvlsPercent || p.LineSpacing != 100) {
        static const char* const kSpacing[] = {" pct", " between", " least", " exact"};
        look += kSpacing[std::clamp(p.LineSpacingType, 0, 3)] + std::to_string(p.LineSpacing);
    }
    return look;
}

// Spells out the levels of the list instead of its number, so two sheets that keep the same list
// at different places give the same text. A level with marker indent 10 and left indent 40
// contains "at10/40".
inline std::string ListLook(const TRVStyle& style, int32_t no) {
    if (no < 0 || static_cast<size_t>(no) >= style.ListStyles.size()) return "?" + std::to_string(no);
    std::string look;
    for (const TRVListLevel& l : style.ListStyles[static_cast<size_t>(no)].Levels)
        look += "[" + std::to_string(l.ListType) + " '" + l.FormatString + "' from" + std::to_string(l.StartFrom) +
                " at" + std::to_string(l.MarkerIndent) + "/" + std::to_string(l.LeftIndent) + " " + l.Font.Name + " " +
                std::to_string(l.Font.Size) + "]";
    return look;
}

// Declared ahead because a table dumps its cells with DumpInto, and DumpInto hands the tables it
// meets back to DumpTable.
inline void DumpInto(std::vector<std::string>& out, const TCustomRVData& list, const TRVStyle& style,
                     const std::string& indent);

inline void DumpTable(std::vector<std::string>& out, const TRVTableItemInfo& t, const TRVStyle& style,
                      const std::string& indent) {
    out.push_back(indent + "table " + std::to_string(t.RowCount()) + "x" + std::to_string(t.ColCount()) + " border" +
                  std::to_string(t.BorderWidth) + " cellborder" + std::to_string(t.CellBorderWidth) + " c" +
                  Hex(t.CellBorderColor) + " bg" + Hex(t.Color) + (t.PageBreakBefore ? " [page]" : ""));
    for (size_t r = 0; r < t.RowCount(); ++r)
        for (size_t c = 0; c < t.ColCount(); ++c) {
            const TRVTableCellData* cell = t.Cell(r, c);
            // A position covered by a merged cell has no cell of its own and gets no line; the
            // covering cell's spans, written as rows x columns, account for it.
            if (!cell) continue;
            const TRVBooleanRect& b = cell->VisibleBorders;
            std::string line = indent + " cell " + std::to_string(r) + "," + std::to_string(c) + " " +
                               std::to_string(cell->RowSpan) + "x" + std::to_string(cell->ColSpan) + " w" +
                               std::to_string(cell->BestWidth) + " v" + std::to_string(cell->VAlign);
            if (cell->Color != clNone) line += " bg" + Hex(cell->Color);
            if (cell->BorderColor != clNone) line += " c" + Hex(cell->BorderColor);
            // Without a cell border width the sides can't be seen, so the flags are left out and
            // tables that differ only in them dump alike.
            if (t.CellBorderWidth > 0)
                line += std::string(" ") + (b.Left ? "L" : "-") + (b.Top ? "T" : "-") + (b.Right ? "R" : "-") +
                        (b.Bottom ? "B" : "-");
            out.push_back(line);
            DumpInto(out, *cell, style, indent + "  ");
        }
}

// Walks the list once, gathering the entries of the open paragraph in items and its format in
// head; flush writes both out as one line. A paragraph ends at an item that doesn't continue the
// previous one, at a table, or at the end of the list.
inline void DumpInto(std::vector<std::string>& out, const TCustomRVData& list, const TRVStyle& style,
                     const std::string& indent) {
    std::vector<std::string> items;  // of the paragraph being dumped
    std::string head;
    std::string lastLook;  // of the last text, to join texts of one look
    auto flush = [&] {
        // An empty head means that no paragraph is open, as before the first item or straight
        // after a table. ParaLook never returns an empty string, so an open paragraph can't be
        // taken for that.
        if (head.empty()) return;
        std::string line = indent + head + ":";
        // An empty text shows only when it is all its paragraph holds.
        size_t shown = 0;
        // Only an entry that begins with the empty quotes counts as empty. One after a line break
        // begins with the break's mark, so it is shown even beside other texts.
        for (const std::string& i : items) shown += i.starts_with("\"\"/") ? 0 : 1;
        for (const std::string& i : items)
            if (shown == 0 || !i.starts_with("\"\"/")) line += " " + i;
        out.push_back(line);
        items.clear();
        head.clear();
    };
    for (size_t n = 0; n < list.ItemCount(); ++n) {
        const TCustomRVItemInfo& item = list.Item(n);
        if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
            flush();
            DumpTable(out, *table, style, indent);
            continue;
        }
        // The first item opens a paragraph whatever its SameAsPrev says, since there is nothing
        // before it to continue.
        if (n == 0 || !item.SameAsPrev) {
            flush();
            head = ParaLook(style, item.ParaNo) + (item.PageBreakBefore ? " [page]" : "");
            lastLook.clear();
        }
        // A break counts only inside a paragraph; an item that starts one begins a new line
        // anyway. Clearing lastLook keeps the text after the break out of the entry before it.
        std::string prefix = item.BR && item.SameAsPrev ? "\\n" : "";
        if (!prefix.empty()) lastLook.clear();
        if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&item)) {
            items.push_back("#" + ListLook(style, marker->ListNo) + " level" + std::to_string(marker->Level) + " '" +
                            marker->DisplayString + "'");
            lastLook.clear();
        } else if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
            int32_t w = 0, h = 0;
            picture->GetExtraIntProperty(rvepImageWidth, w);
            picture->GetExtraIntProperty(rvepImageHeight, h);
            items.push_back(prefix + "picture " + std::to_string(w) + "x" + std::to_string(h) + " " +
                            std::to_string(picture->Image.size()) + " bytes");
            lastLook.clear();
        } else if (item.StyleNo == rvsTab) {
            items.push_back(prefix + "tab/" + FontLook(style, item.TextStyleNo()));
            lastLook.clear();
        } else {
            const std::string look = FontLook(style, item.TextStyleNo());
            if (!items.empty() && look == lastLook && prefix.empty() && !item.Text().empty()) {
                std::string& last = items.back();
                // Puts the new text before the closing quote, which stands two characters ahead of
                // the look. In "ab"/F 12 there are 9 characters and the look has 4, so the place
                // is 9 - 4 - 2 = 3, and adding cd gives "abcd"/F 12.
                last.insert(last.size() - look.size() - 2, item.Text());
            } else if (!item.Text().empty() || prefix.empty()) {
                items.push_back(prefix + "\"" + item.Text() + "\"/" + look);
                // An empty text leaves no look behind, so the next text gets an entry of its own.
                // Joined to the empty one, it would no longer start with the empty quotes that
                // flush looks for.
                lastLook = item.Text().empty() ? "" : look;
            } else {
                items.push_back(prefix + "\"\"/" + look);
                lastLook.clear();
            }
        }
    }
    flush();
}

inline std::vector<std::string> Dump(TCustomRVData& list, const TRVStyle& style) {
    // DumpInto prints the stored DisplayString of a marker, so the numbers have to be worked out
    // first. This is why the list is taken as non-const.
    list.Markers().Recount(style);
    std::vector<std::string> out;
    DumpInto(out, list, style, "");
    return out;
}

// A missing file fails the test by a non-fatal expectation and yields an empty string, so the
// caller goes on and its comparison fails as well. Binary mode keeps the line ends as they are
// stored.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream file(kivtest::FixturesDir() + "/pagora/rtf/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace pagora::rt::test
