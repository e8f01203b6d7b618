/*
 * Turns a model's item list and its style sheet into one RTF string. The text is built in two
 * stages: the items are written first into a body string, and each font, colour or list they refer
 * to gets a number at its first use; the header tables are then written from those collected
 * numbers and put in front of the body. Items walks a body or a cell paragraph by paragraph and
 * hands tables to Table, which calls Items again for each cell's content. Numbers already in the
 * body point into the tables, so entries may only be appended and must never be reordered. The
 * list table adds fonts and colours of its own, so it too has to be built before the header is
 * assembled.
 */
#include "modules/pagora/rt/RtRtfWriter.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "modules/pagora/rt/RVTable.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/text/RtfText.h"

namespace pagora::rt {

namespace {

// The model measures in pixels at 96 per inch; RTF in twips.
int64_t Twips(int32_t pixels) { return int64_t{pixels} * 15; }

void AppendText(std::string& out, std::string_view utf8) { kiv::AppendRtfText(out, kiv::platform::Utf8ToUtf16(utf8)); }

// Writes no delimiter after the number, so what follows must begin with a backslash, a brace, a
// line break or a space; a digit would be read as part of the number. Negative values are valid:
// "fi" with -360 gives \fi-360.
void Word(std::string& out, std::string_view word, int64_t value) {
    out += '\\';
    out += word;
    out += std::to_string(value);
}

// Tells the format from the data's first bytes and returns the RTF control word for it, without
// its backslash. An empty result means neither PNG nor JPEG; the size checks come first so that
// short or empty data is never read past its end.
std::string_view PictureKind(const std::vector<uint8_t>& image) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), image.begin())) return "pngblip";
    if (image.size() >= 3 && image[0] == 0xFF && image[1] == 0xD8 && image[2] == 0xFF) return "jpegblip";
    return {};
}

class TRtfWriter {
public:
    TRtfWriter(const TCustomRVData& items, const TRVStyle& style) : items_(items), style_(style) {}

    std::string Write() {
        // The body first: writing it fills the font, colour and list tables.
        std::string body;
        Items(body, items_, false);
        std::string lists;
        // Must run before the font and colour loops below: ListLevel calls FontIndex and
        // ColorIndex and may add entries which no text in the body uses.
        Lists(lists);
        std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            out += "{";
            Word(out, "f", static_cast<int64_t>(i));
            out += "\\fnil\\fcharset204 ";
            AppendText(out, fonts_[i]);
            out += ";}";
        }
        // The bare semicolon is entry 0, the automatic colour. The first collected colour is
        // therefore entry 1, which is why ColorIndex returns positions counted from 1.
        out += "}\n{\\colortbl;";
        for (const TColor c : colors_) {
            // TColor keeps red in the lowest byte: 0x0000FF comes out as \red255\green0\blue0.
            Word(out, "red", c & 0xFF);
            Word(out, "green", (c >> 8) & 0xFF);
            Word(out, "blue", (c >> 16) & 0xFF);
            out += ";";
        }
        out += "}\n";
        out += lists;
        out += body;
        out += "}\n";
        return out;
    }

private:
    // ---- the tables of the header

    int32_t FontIndex(const std::string& name) {
        const auto found = std::find(fonts_.begin(), fonts_.end(), name);
        if (found != fonts_.end()) return static_cast<int32_t>(found - fonts_.begin());
        fonts_.push_back(name);
        return static_cast<int32_t>(fonts_.size()) - 1;
    }

    // The colour's entry in the colour table; 0, the automatic colour, for no colour and the
    // system's colours.
    int32_t ColorIndex(TColor color) {
        // Callers take 0 as "write no colour word", which leaves the reader's default in force.
        if (color == clNone || (color & 0xFF000000u) != 0) return 0;
        const auto found = std::find(colors_.begin(), colors_.end(), color);
        if (found != colors_.end()) return static_cast<int32_t>(found - colors_.begin()) + 1;
        colors_.push_back(color);
        return static_cast<int32_t>(colors_.size());
    }

    // Each list the markers use as a list of the list table and its override \lsN.
    void Lists(std::string& out) {
        // A document without list markers gets neither of the two list groups.
        if (lists_.empty()) return;
        out += "{\\*\\listtable";
        for (const auto& [listNo, ls] : lists_) {
            out += "\n{\\list\\listtemplateid";
            out += std::to_string(ls);
            // The index needs no check here, because Paragraph enters a list number only after
            // testing it against ListStyles.
            const TRVListInfo& list = style_.ListStyles[static_cast<size_t>(listNo)];
            // An RTF list has at most nine levels, so further ones in the style are left out.
            for (size_t l = 0; l < list.Levels.size() && l < 9; ++l) ListLevel(out, list.Levels[l], l);
            Word(out, "listid", ls);
            out += "}";
        }
        out += "}\n{\\*\\listoverridetable";
        for (const auto& [listNo, ls] : lists_) {
            out += "{\\listoverride";
            Word(out, "listid", ls);
            // The override changes nothing in its list; it exists because paragraphs refer to a
            // list through \lsN. List and override share one number.
            out += "\\listoverridecount0";
            Word(out, "ls", ls);
            out += "}";
        }
        out += "}\n";
    }

    void ListLevel(std::string& out, const TRVListLevel& level, size_t levelNo) {
        // \levelnfc codes: 0 decimal, 1 and 2 upper and lower roman, 3 and 4 upper and lower
        // letters, 23 bullet. Types without a counter fall to 23, and their format string is then
        // taken literally, with no counters looked for.
        int nfc = 0;
        switch (level.ListType) {
            case rvlstUpperRoman: nfc = 1; break;
            case rvlstLowerRoman: nfc = 2; break;
            case rvlstUpperAlpha: nfc = 3; break;
            case rvlstLowerAlpha: nfc = 4; break;
            case rvlstDecimal:
            case rvlstImageListCounter: nfc = 0; break;
            default: nfc = 23; break;
        }
        // The level's text: its length, then its characters with each counter as the number of
        // its level; the positions of the counters follow as \levelnumbers.
        std::u16string text;
        std::string numbers;
        const std::u16string format = kiv::platform::Utf8ToUtf16(level.FormatString);
        // Splits the format into plain characters and counters: "%s" is the level's own number,
        // "%0:s" that of level 0. On level 1, "%0:s.%1:s" gives the text {0, '.', 1} and the
        // counter positions 1 and 3, so the output is \leveltext\'03\'00.\'01; with
        // \levelnumbers\'01\'03;.
        for (size_t i = 0; i < format.size(); ++i) {
            const std::u16string_view rest = std::u16string_view(format).substr(i);
            char16_t counter = 0xFFFF;
            if (nfc != 23 && rest.starts_with(u"%s")) {
                counter = static_cast<char16_t>(levelNo);
                // Together with the loop's own step this passes both characters of "%s"; the 3
                // below likewise passes the four of "%0:s".
                i += 1;
            } else if (nfc != 23 && rest.size() >= 4 && rest[0] == u'%' && rest[1] >= u'0' && rest[1] <= u'9' &&
                       rest.substr(2, 2) == u":s") {
                counter = rest[1] - u'0';
                i += 3;
            }
            if (counter == 0xFFFF) {
                text += format[i];
                continue;
            }
            text += counter;
            // Taken after the counter is appended, so the position counts from 1, as \levelnumbers
            // wants it.
            numbers += "\\'" + Hex(text.size());
        }
        out += "{\\listlevel";
        Word(out, "levelnfc", nfc);
        Word(out, "levelnfcn", nfc);
        out += "\\leveljc0\\levelfollow0";
        Word(out, "levelstartat", level.StartFrom);
        out += "{\\leveltext\\'" + Hex(text.size());
        for (const char16_t c : text) {
            // Values 0 to 9 stand for counters and must go out as \'00 to \'09 rather than as
            // text.
            if (c < 10) out += "\\'" + Hex(c);
            else kiv::AppendRtfText(out, std::u16string_view(&c, 1));
        }
        out += ";}{\\levelnumbers" + numbers + ";}";
        Word(out, "f", FontIndex(level.Font.Name));
        Word(out, "fs", int64_t{level.Font.Size} * 2);
        if (level.Font.Style[kiv::fsBold]) out += "\\b";
        if (level.Font.Style[kiv::fsItalic]) out += "\\i";
        if (const int32_t cf = ColorIndex(level.Font.Color)) Word(out, "cf", cf);
        // \fi is relative to \li, so a marker left of the text gives a negative value: marker at
        // 24 and text at 48 pixels give \fi-360\li720.
        Word(out, "fi", Twips(level.MarkerIndent) - Twips(level.LeftIndent));
        Word(out, "li", Twips(level.LeftIndent));
        out += "}";
    }

    // Exactly two digits, as \'hh requires; only the low eight bits are written, so values must
    // stay below 256.
    static std::string Hex(size_t value) {
        static constexpr char kDigits[] = "0123456789abcdef";
        return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
    }

    // ---- the body

    // The items of a body or of a cell, paragraph by paragraph; in a cell the last paragraph ends
    // with the cell's end rather than a paragraph's.
    void Items(std::string& out, const TCustomRVData& list, bool inCell) {
        const size_t count = list.ItemCount();
        // True while a paragraph has been started and its end not yet written. The end is held
        // back until the next paragraph, a table or the end of the list shows which word is due:
        // in a cell, paragraphs A and B become A\par B\cell, without an empty paragraph after B.
        bool open = false;
        for (size_t i = 0; i < count; ++i) {
            const TCustomRVItemInfo& item = list.Item(i);
            if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
                if (open) out += "\\par\n";
                open = false;
                if (!inCell) {
                    if (item.PageBreakBefore) out += "\\page\n";
                    Table(out, *table);
                    continue;
                }
                // A table inside a cell goes out as its cells' paragraphs.
                for (size_t r = 0; r < table->RowCount(); ++r)
                    for (size_t c = 0; c < table->ColCount(); ++c)
                        if (const TRVTableCellData* cell = table->Cell(r, c)) {
                            Items(out, *cell, false);
                        }
                continue;
            }
            // The first item starts a paragraph whatever its SameAsPrev says, since there is
            // nothing for it to continue.
            if (i == 0 || !item.SameAsPrev) {
                if (open) out += "\\par\n";
                if (item.PageBreakBefore) out += "\\page\n";
                Paragraph(out, item, inCell);
                open = true;
            } else if (item.BR) {
                out += "\\line ";
            }
            Item(out, item);
        }
        if (inCell) {
            // An empty cell, or one that ends with a nested table, has no paragraph open, yet its
            // \cell still has to stand in a table paragraph.
            if (!open) out += "\\pard\\intbl";
            out += "\\cell\n";
        } else if (open) {
            out += "\\par\n";
        }
    }

    void Paragraph(std::string& out, const TCustomRVItemInfo& first, bool inCell) {
        // \pard resets all paragraph properties, so nothing carries over from the paragraph before
        // and zero values below can be left out. A ParaNo outside the sheet keeps these defaults.
        out += "\\pard";
        if (inCell) out += "\\intbl";
        if (first.ParaNo >= 0 && static_cast<size_t>(first.ParaNo) < style_.ParaStyles.size()) {
            const TParaInfo& para = style_.ParaStyles[static_cast<size_t>(first.ParaNo)];
            switch (para.Alignment) {
                case rvaRight: out += "\\qr"; break;
                case rvaCenter: out += "\\qc"; break;
                case rvaJustify: out += "\\qj"; break;
                case rvaDistribute: out += "\\qd"; break;
                default: out += "\\ql"; break;
            }
            if (para.LeftIndent) Word(out, "li", Twips(para.LeftIndent));
            if (para.RightIndent) Word(out, "ri", Twips(para.RightIndent));
            if (para.FirstIndent) Word(out, "fi", Twips(para.FirstIndent));
            if (para.SpaceBefore) Word(out, "sb", Twips(para.SpaceBefore));
            if (para.SpaceAfter) Word(out, "sa", Twips(para.SpaceAfter));
            switch (para.LineSpacingType) {
                case rvlsPercent:
                    if (para.LineSpacing != 100) {
                        // With \slmult1 the value is a multiple of single spacing, where 240 is
                        // one line: 150 percent gives \sl360. 100 percent is the default after
                        // \pard and is not written.
                        Word(out, "sl", int64_t{para.LineSpacing} * 240 / 100);
                        out += "\\slmult1";
                    }
                    break;
                case rvlsLineHeightExact:
                    // The sign carries the meaning: negative is an exact height, positive a
                    // minimum one. Exactly 20 pixels gives \sl-300, while the default branch would
                    // write \sl300.
                    Word(out, "sl", -Twips(para.LineSpacing));
                    out += "\\slmult0";
                    break;
                default:
                    Word(out, "sl", Twips(para.LineSpacing));
                    out += "\\slmult0";
                    break;
            }
        }
        if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&first);
            marker && marker->ListNo >= 0 && static_cast<size_t>(marker->ListNo) < style_.ListStyles.size()) {
            // Numbers follow first use and start at 1: if list 5 appears before list 2, they
            // become \ls1 and \ls2. For a list already entered try_emplace keeps the old number,
            // so all its paragraphs share one list.
            const auto ls = lists_.try_emplace(marker->ListNo, static_cast<int32_t>(lists_.size()) + 1).first;
            Word(out, "ls", ls->second);
            Word(out, "ilvl", marker->Level);
        }
    }

    void Item(std::string& out, const TCustomRVItemInfo& item) {
        if (dynamic_cast<const TRVMarkerItemInfo*>(&item)) return;  // the list draws it
        if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
            Picture(out, *picture);
            return;
        }
        const bool tab = item.StyleNo == rvsTab;
        // Items that are not markers, pictures, tabs or text are left out without a trace in the
        // output.
        if (!tab && !item.IsTextLike()) return;
        // Formatting outside groups, so that an empty paragraph ends in its item's font.
        out += "\\plain";
        // Only attributes that are on are written, which is enough because the \plain before it
        // has switched everything off.
        CharFormat(out, item.TextStyleNo());
        if (tab) {
            out += "\\tab ";
            return;
        }
        // This space ends the last control word and is swallowed by the reader. Without it the
        // text "12" after \fs24 would be read as \fs2412.
        out += ' ';
        AppendText(out, item.Text());
    }

    void CharFormat(std::string& out, int32_t textStyle) {
        // An unknown style falls back to style 0; the next line covers a sheet with no text
        // styles, where even that index would be out of range.
        if (textStyle < 0 || static_cast<size_t>(textStyle) >= style_.TextStyles.size()) textStyle = 0;
        if (style_.TextStyles.empty()) return;
        const TFontInfo& font = style_.TextStyles[static_cast<size_t>(textStyle)];
        Word(out, "f", FontIndex(font.FontName));
        // \fs counts half-points: size 12 is \fs24.
        Word(out, "fs", int64_t{font.Size} * 2);
        if (font.Style[kiv::fsBold]) out += "\\b";
        if (font.Style[kiv::fsItalic]) out += "\\i";
        if (font.Style[kiv::fsUnderline]) out += "\\ul";
        if (font.Style[kiv::fsStrikeOut]) out += "\\strike";
        if (const int32_t cf = ColorIndex(font.Color)) Word(out, "cf", cf);
        if (const int32_t cb = ColorIndex(font.BackColor)) Word(out, "cb", cb);
        if (font.SubSuperScriptType == rvsssSuperScript) out += "\\super";
        if (font.SubSuperScriptType == rvsssSubscript) out += "\\sub";
    }

    // The image bytes go out unchanged as hex digits. The size words are written only when both
    // width and height are set and positive; otherwise the reader has to take the size from the
    // image itself.
    void Picture(std::string& out, const TRVGraphicItemInfo& picture) {
        const std::string_view kind = PictureKind(picture.Image);
        // Pictures of other formats have no RTF form here; the text around them still goes out.
        if (kind.empty()) return;
        out += "{\\pict\\";
        out += kind;
        int32_t w = 0, h = 0;
        if (picture.GetExtraIntProperty(rvepImageWidth, w) && picture.GetExtraIntProperty(rvepImageHeight, h) &&
            w > 0 && h > 0) {
            Word(out, "picw", w);
            Word(out, "pich", h);
            Word(out, "picwgoal", Twips(w));
            Word(out, "pichgoal", Twips(h));
        }
        // Ends the last control word. The digits that follow would otherwise be taken as part of
        // it, as \jpegblip would run on into "ffd8".
        out += '\n';
        static constexpr char kDigits[] = "0123456789abcdef";
        size_t column = 0;
        for (const uint8_t byte : picture.Image) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
            // Breaks the line after 64 bytes, or 128 digits; readers skip line breaks within
            // picture data.
            if (++column == 64) {
                out += '\n';
                column = 0;
            }
        }
        out += "}";
    }

    // ---- tables

    void Border(std::string& out, std::string_view side, int32_t width, TColor color) {
        // The order matters: the side's word selects a border, and the style, width and colour
        // after it apply to that border.
        out += '\\';
        out += side;
        out += "\\brdrs";
        Word(out, "brdrw", Twips(width));
        if (const int32_t cf = ColorIndex(color)) Word(out, "brdrcf", cf);
    }

    // Every position of the grid is a cell of its row: a merged cell's first position says that
    // merging begins there, the positions it covers that they are merged into it.
    void Table(std::string& out, const TRVTableItemInfo& table) {
        const size_t cols = table.ColCount();
        // The columns' right edges: each column as wide as its unmerged cells ask, 96 pixels when
        // none does.
        std::vector<int32_t> widths(cols, 0);
        // Cells spanning several columns are passed over, since their width can't be assigned to
        // one column. The widest of the others wins: 80 and 120 give 120.
        for (size_t r = 0; r < table.RowCount(); ++r)
            for (size_t c = 0; c < cols; ++c)
                if (const TRVTableCellData* cell = table.Cell(r, c); cell && cell->ColSpan == 1 && cell->BestWidth > 0)
                    widths[c] = std::max(widths[c], cell->BestWidth);
        std::vector<int64_t> edges(cols);
        int64_t edge = 0;
        // \cellx takes a right edge rather than a width, hence the running sum. Widths of 120 and
        // none give the edges 1800 and 3240.
        for (size_t c = 0; c < cols; ++c) edges[c] = edge += Twips(widths[c] > 0 ? widths[c] : 96);
        for (size_t r = 0; r < table.RowCount(); ++r) {
            // Each row carries its full definition, because \trowd starts again from the defaults.
            out += "\\trowd";
            if (const int32_t cb = ColorIndex(table.Color)) Word(out, "trcbpat", cb);
            if (table.BorderWidth > 0)
                for (const char* side : {"trbrdrl", "trbrdrt", "trbrdrr", "trbrdrb"})
                    Border(out, side, table.BorderWidth, table.CellBorderColor);
            for (size_t c = 0; c < cols; ++c) {
                // Finds the cell that covers this position, which is the position itself when
                // nothing is merged. The owner's position must hold a cell, as everything below is
                // read from it.
                size_t ownerRow = r, ownerCol = c;
                table.CellOwner(r, c, ownerRow, ownerCol);
                const TRVTableCellData& owner = *table.Cell(ownerRow, ownerCol);
                if (ownerRow == r && ownerCol == c) {
                    if (owner.ColSpan > 1) out += "\\clmgf";
                    if (owner.RowSpan > 1) out += "\\clvmgf";
                } else {
                    // For a cell of 2 by 2 at the top left, row 0 gets \clmgf\clvmgf and then
                    // \clmrg; row 1 gets \clmgf\clvmrg and then \clmrg\clvmrg. The horizontal
                    // merge is thus begun anew in every row it covers.
                    if (ownerCol != c) out += "\\clmrg";
                    else if (owner.ColSpan > 1) out += "\\clmgf";
                    if (ownerRow != r) out += "\\clvmrg";
                }
                // Alignment, borders, shading and width come from the owner, so covered positions
                // match the cell they belong to.
                switch (owner.VAlign) {
                    case rvcTop: out += "\\clvertalt"; break;
                    case rvcMiddle: out += "\\clvertalc"; break;
                    case rvcBottom: out += "\\clvertalb"; break;
                    default: break;
                }
                if (table.CellBorderWidth > 0) {
                    // A cell's own border colour takes precedence over the table's.
                    const TColor color = owner.BorderColor != clNone ? owner.BorderColor : table.CellBorderColor;
                    if (owner.VisibleBorders.Left) Border(out, "clbrdrl", table.CellBorderWidth, color);
                    if (owner.VisibleBorders.Top) Border(out, "clbrdrt", table.CellBorderWidth, color);
                    if (owner.VisibleBorders.Right) Border(out, "clbrdrr", table.CellBorderWidth, color);
                    if (owner.VisibleBorders.Bottom) Border(out, "clbrdrb", table.CellBorderWidth, color);
                }
                if (const int32_t cb = ColorIndex(owner.Color)) Word(out, "clcbpat", cb);
                if (owner.BestWidth > 0) {
                    // Unit 3 means that \clwWidth is in twips; unit 1, below, leaves the width
                    // automatic.
                    out += "\\clftsWidth3";
                    Word(out, "clwWidth", Twips(owner.BestWidth));
                } else {
                    out += "\\clftsWidth1";
                }
                // \cellx closes the definition of one cell, so all of its properties have to be
                // written before it.
                Word(out, "cellx", edges[c]);
            }
            out += '\n';
            // The row needs one \cell for each \cellx above. Positions covered by a merged cell
            // have no cell of their own and get an empty one; skipping them would shift the later
            // contents to the left.
            for (size_t c = 0; c < cols; ++c) {
                if (const TRVTableCellData* cell = table.Cell(r, c)) Items(out, *cell, true);
                else out += "\\pard\\intbl\\cell\n";
            }
            out += "\\row\n";
        }
        // Clears the \intbl of the last cell, so that what follows is no longer taken as part of
        // the table.
        out += "\\pard\n";
    }

    // Both are references and must outlive the writer.
    const TCustomRVData& items_;
    const TRVStyle& style_;
    // An entry's place is its \fN, and in colors_ the place plus one is its \cfN.
    std::vector<std::string> fonts_;
    std::vector<TColor> colors_;
    std::map<int32_t, int32_t> lists_;  // list style -> its \ls
};

}  // namespace

std::string WriteRtf(const TCustomRVData& items, const TRVStyle& style) { return TRtfWriter(items, style).Write(); }

}  // namespace pagora::rt
