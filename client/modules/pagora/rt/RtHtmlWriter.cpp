/*
 * Walks an item list once and appends HTML to one string. List cuts the items into paragraphs and
 * hands a table to Table, which calls List again for its cells, so nesting in the model becomes
 * nesting in the page. Around list paragraphs a stack of open ul and ol elements decides what to
 * close and open. CSS is built as plain text by the helper functions and escaped where it enters a
 * style attribute. WriteHtml recounts the list markers before the walk; SaveHtmlFile supplies the
 * picture hook, which writes image files during the walk, and writes the page last.
 */
#include "modules/pagora/rt/RtHtmlWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/rt/RVTable.h"
#include "rtl/core/colors/ColorUtils.h"

namespace pagora::rt {

namespace {

// Text and attribute values: the five characters that end or open markup become references, and
// control characters, which HTML does not allow, are dropped (a tab and a line feed stay).
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
                // negative there and be dropped as a control character. The break leaves the
                // switch, not the loop.
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') break;
                out += ch;
        }
    }
    return out;
}

// A CSS string in single quotes: letters, digits, spaces, '-' and '_' as they are, characters
// beyond ASCII as they are (UTF-8), every other ASCII character as a hexadecimal escape, so a font
// name cannot close the string or the declaration. The caller still escapes the attribute.
std::string CssString(std::string_view text) {
    std::string out = "'";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
            (byte >= 'A' && byte <= 'Z') || ch == ' ' || ch == '-' || ch == '_') {
            out += ch;
        } else if (byte >= 0x20) {
            char escape[8];
            // The space ends the escape, so a following letter or digit is not read as part of it:
            // a'b becomes 'a\27 b'. Backslash, two digits, space and the closing zero take 5 of
            // the 8 bytes.
            std::snprintf(escape, sizeof escape, "\\%02x ", byte);
            out += escape;
        }
    }
    return out + "'";
}

// "#rrggbb" of a colour; empty for no colour and the default colour.
std::string CssColor(TColor color) {
    if (color == clNone || color == kiv::clDefault) return {};
    const TColor rgb = kiv::ColorToRGB(color);
    char text[8];
    // Red is the lowest byte of a TColor, so 0x0080FF is written as #ff8000.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(rgb & 0xFF),
                  static_cast<unsigned>((rgb >> 8) & 0xFF), static_cast<unsigned>((rgb >> 16) & 0xFF));
    return text;
}

void AddColor(std::string& css, const char* property, TColor color) {
    const std::string value = CssColor(color);
    if (!value.empty()) css += std::string(property) + ":" + value + ";";
}

void AddPixels(std::string& css, const char* property, int32_t value) {
    css += std::string(property) + ":" + std::to_string(value) + "px;";
}

// The result holds the single quotes of CssString and is not yet fit for an attribute; Item passes
// it through EscapeHtml.
std::string TextCss(const TFontInfo& font) {
    std::string css = "font-family:" + CssString(font.FontName) + ";font-size:" + std::to_string(font.Size) + "pt;";
    if (font.Style[kiv::fsBold]) css += "font-weight:bold;";
    if (font.Style[kiv::fsItalic]) css += "font-style:italic;";
    if (font.Style[kiv::fsUnderline] || font.Style[kiv::fsStrikeOut]) {
        // Both lines go into one declaration, because a second text-decoration would replace the
        // first.
        css += "text-decoration:";
        if (font.Style[kiv::fsUnderline]) css += "underline";
        if (font.Style[kiv::fsUnderline] && font.Style[kiv::fsStrikeOut]) css += " ";
        if (font.Style[kiv::fsStrikeOut]) css += "line-through";
        css += ";";
    }
    AddColor(css, "color", font.Color);
    AddColor(css, "background-color", font.BackColor);
    if (font.SubSuperScriptType == rvsssSuperScript) css += "vertical-align:super;";
    if (font.SubSuperScriptType == rvsssSubscript) css += "vertical-align:sub;";
    return css;
}

std::string ParaCss(const TParaInfo& para) {
    // Indexed by Alignment, so the order must follow the rva constants from rvaLeft to
    // rvaDistribute; distributed text is shown as justified.
    static const char* const kAlign[] = {"left", "right", "center", "justify", "justify"};
    // CSS takes the four margins in the order top, right, bottom, left.
    std::string css = "margin:" + std::to_string(para.SpaceBefore) + "px " + std::to_string(para.RightIndent) + "px " +
                      std::to_string(para.SpaceAfter) + "px " + std::to_string(para.LeftIndent) + "px;";
    if (para.Alignment >= rvaLeft && para.Alignment <= rvaDistribute)
        css += std::string("text-align:") + kAlign[para.Alignment] + ";";
    if (para.FirstIndent != 0) AddPixels(css, "text-indent", para.FirstIndent);
    if (para.LineSpacingType == rvlsPercent && para.LineSpacing != 100)
        css += "line-height:" + std::to_string(para.LineSpacing) + "%;";
    if (para.LineSpacingType == rvlsLineHeightExact) AddPixels(css, "line-height", para.LineSpacing);
    AddColor(css, "background-color", para.BackgroundColor);
    return css;
}

// A null answer makes ListItem open a ul instead of an ol, so a new numbered type needs its own
// case here.
const char* ListStyleType(int32_t listType) {
    switch (listType) {
        case rvlstDecimal:
        case rvlstImageListCounter: return "decimal";
        case rvlstLowerAlpha: return "lower-alpha";
        case rvlstUpperAlpha: return "upper-alpha";
        case rvlstLowerRoman: return "lower-roman";
        case rvlstUpperRoman: return "upper-roman";
        default: return nullptr;  // a bullet of any kind
    }
}

class THtmlWriter {
public:
    // Both arguments are kept as references and must outlive the writer; WriteHtml uses it within
    // a single expression.
    THtmlWriter(const TRVStyle& style, const TRtHtmlOptions& options) : style_(style), options_(options) {}

    std::string Page(TCustomRVData& data) {
        out_ = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(options_.Title) +
               "</title>\n</head>\n<body>\n";
        List(data);
        out_ += "</body>\n</html>\n";
        return std::move(out_);
    }

private:
    // One open ul or ol. The stack holds lists of one list number with levels rising from bottom
    // to top. itemOpen says that an li was written and its end tag is still owed.
    struct TOpenList {
        int32_t listNo;
        int32_t level;
        bool ordered;
        bool itemOpen;
    };

    void List(TCustomRVData& data) {
        std::vector<TOpenList> lists;
        const size_t count = data.ItemCount();
        for (size_t begin = 0; begin < count;) {
            size_t end = begin + 1;
            // A paragraph runs up to the next item without SameAsPrev. A full-width item stands
            // alone, even when the item after it claims to continue it.
            while (end < count && data.Item(end).SameAsPrev && !data.Item(end).FullWidth() &&
                   !data.Item(begin).FullWidth())
                ++end;
            const TCustomRVItemInfo& first = data.Item(begin);
            if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&first)) {
                ListItem(lists, *marker);
                // The marker itself is not written, since the browser draws the number or bullet;
                // the content starts at begin + 1. A marker with nothing after it gives an empty
                // range, which Paragraph fills with a line break.
                Paragraph(data, begin + 1, end, "li", first.ParaNo, first.PageBreakBefore);
            } else {
                // An ordinary paragraph ends the lists. A later marker of the same list opens a
                // new ol whose start is its counter, so items 1 and 2, a plain paragraph and item
                // 3 still show as 1, 2, 3.
                CloseLists(lists, 0);
                if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&first))
                    Table(*table);
                else
                    Paragraph(data, begin, end, "p", first.ParaNo, first.PageBreakBefore);
            }
            begin = end;
        }
        CloseLists(lists, 0);
    }

    // The lists open until only `keep` remain, each with its open item.
    void CloseLists(std::vector<TOpenList>& lists, size_t keep) {
        while (lists.size() > keep) {
            if (lists.back().itemOpen) out_ += "</li>\n";
            out_ += lists.back().ordered ? "</ol>\n" : "</ul>\n";
            lists.pop_back();
        }
    }

    // Ends the lists the marker does not continue, opens its own inside the open item of an
    // outer level, and ends the previous item of its level; the caller writes the new item.
    void ListItem(std::vector<TOpenList>& lists, const TRVMarkerItemInfo& marker) {
        // Searches from the innermost list outwards for one the marker can continue. With levels
        // 0, 1 and 2 open, a marker of level 1 in the same list keeps two; a marker of another
        // list keeps none.
        size_t keep = lists.size();
        while (keep > 0 && (lists[keep - 1].listNo != marker.ListNo || lists[keep - 1].level > marker.Level)) --keep;
        CloseLists(lists, keep);
        if (lists.empty() || lists.back().level < marker.Level) {
            // Stays null for a list or level number outside the sheet, and the list is then
            // written with plain bullets.
            const TRVListLevel* level = nullptr;
            if (marker.ListNo >= 0 && static_cast<size_t>(marker.ListNo) < style_.ListStyles.size()) {
                const auto& levels = style_.ListStyles[marker.ListNo].Levels;
                if (marker.Level >= 0 && static_cast<size_t>(marker.Level) < levels.size()) level = &levels[marker.Level];
            }
            const char* type = level ? ListStyleType(level->ListType) : nullptr;
            if (type) {
                out_ += "<ol style=\"list-style-type:" + std::string(type) + "\" start=\"" +
                        std::to_string(marker.Counter) + "\">\n";
            } else {
                out_ += "<ul style=\"list-style-type:disc\">\n";
            }
            // One list is opened even when the marker skips levels: going from level 0 straight to
            // 2 leaves 0 and 2 on the stack.
            lists.push_back({marker.ListNo, marker.Level, type != nullptr, false});
        } else if (lists.back().itemOpen) {
            out_ += "</li>\n";
        }
        lists.back().itemOpen = true;
    }

    // The items [begin, end) of one paragraph as an element of that name; an item list's item
    // stays open for a deeper list (ListItem closes it).
    void Paragraph(TCustomRVData& data, size_t begin, size_t end, const char* element, int32_t paraNo,
                   bool pageBreak) {
        // Keeps runs of spaces, line feeds and the tab characters that Item writes, which HTML
        // would otherwise fold into one space.
        std::string css = "white-space:pre-wrap;";
        if (paraNo >= 0 && static_cast<size_t>(paraNo) < style_.ParaStyles.size())
            css += ParaCss(style_.ParaStyles[paraNo]);
        if (pageBreak) css += "page-break-before:always;";
        out_ += "<" + std::string(element) + " style=\"" + EscapeHtml(css) + "\">";
        const size_t before = out_.size();
        // The index test keeps a BR flag on the first item from adding a blank line.
        for (size_t index = begin; index < end; ++index) Item(data.Item(index), index > begin);
        // An element without content would collapse to no height, so an empty paragraph gets a
        // line break.
        if (out_.size() == before) out_ += "<br>";
        if (std::string_view(element) == "p") out_ += "</p>";
        out_ += "\n";
    }

    void Item(const TCustomRVItemInfo& item, bool inside) {
        // Written before an empty text is passed over, so an empty item after a line break still
        // gives its blank line.
        if (item.BR && inside) out_ += "<br>";
        if (item.IsTextLike()) {
            if (item.Text().empty()) return;
            const int32_t styleNo = item.TextStyleNo();
            if (styleNo >= 0 && static_cast<size_t>(styleNo) < style_.TextStyles.size())
                out_ += "<span style=\"" + EscapeHtml(TextCss(style_.TextStyles[styleNo])) + "\">" +
                        EscapeHtml(item.Text()) + "</span>";
            else
                out_ += EscapeHtml(item.Text());
        } else if (item.StyleNo == rvsTab) {
            out_ += "\t";
        } else if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
            Picture(*picture);
        }
    }

    void Picture(const TRVGraphicItemInfo& picture) {
        std::string location;
        // A refused picture does not use up a number, so the numbers of the pictures in the page
        // have no gaps.
        if (!options_.SaveImage || !options_.SaveImage(picture, imageNo_, location)) return;
        ++imageNo_;
        out_ += "<img src=\"" + EscapeHtml(location) + "\" alt=\"\"";
        int32_t side = 0;
        if (picture.GetExtraIntProperty(rvepImageWidth, side) && side > 0)
            out_ += " width=\"" + std::to_string(side) + "\"";
        if (picture.GetExtraIntProperty(rvepImageHeight, side) && side > 0)
            out_ += " height=\"" + std::to_string(side) + "\"";
        out_ += " style=\"border:0\">";
    }

    static void Borders(std::string& css, int32_t width, TColor color, const TRVBooleanRect& visible) {
        // Without a width no border rule is written. Otherwise all four sides get one, the hidden
        // sides as none.
        if (width <= 0) return;
        std::string line = std::to_string(width) + "px solid " + (CssColor(color).empty() ? "#000000" : CssColor(color));
        const std::pair<bool, const char*> sides[] = {{visible.Top, "border-top"},
                                                      {visible.Right, "border-right"},
                                                      {visible.Bottom, "border-bottom"},
                                                      {visible.Left, "border-left"}};
        for (const auto& [shown, property] : sides) css += std::string(property) + ":" + (shown ? line : "none") + ";";
    }

    void Table(const TRVTableItemInfo& table) {
        // border-spacing takes the horizontal distance first, while the cell padding below takes
        // the vertical one first. Spacing works only with separate borders.
        std::string css = "border-collapse:separate;border-spacing:" + std::to_string(table.CellHSpacing) + "px " +
                          std::to_string(table.CellVSpacing) + "px;";
        if (table.BestWidth > 0) AddPixels(css, "width", table.BestWidth);
        AddColor(css, "background-color", table.Color);
        Borders(css, table.BorderWidth, table.Color == clNone ? clBlack : table.Color, table.VisibleBorders);
        out_ += "<table style=\"" + EscapeHtml(css) + "\">\n";
        // Indexed by VAlign from rvcTop to rvcVDefault; the default is shown as top.
        static const char* const kVAlign[] = {"top", "middle", "bottom", "top"};
        for (size_t row = 0; row < table.RowCount(); ++row) {
            out_ += "<tr>\n";
            for (size_t col = 0; col < table.ColCount(); ++col) {
                TRVTableCellData* cell = table.Cell(row, col);
                // A position covered by a merged cell has no cell of its own and writes no td; the
                // spans of the owning cell fill it.
                if (!cell) continue;
                std::string cellCss = "padding:" + std::to_string(table.CellVPadding) + "px " +
                                      std::to_string(table.CellHPadding) + "px;";
                Borders(cellCss, table.CellBorderWidth,
                        cell->BorderColor != clNone ? cell->BorderColor : table.CellBorderColor, cell->VisibleBorders);
                AddColor(cellCss, "background-color", cell->Color);
                if (cell->VAlign >= rvcTop && cell->VAlign <= rvcVDefault)
                    cellCss += std::string("vertical-align:") + kVAlign[cell->VAlign] + ";";
                if (cell->BestWidth > 0) AddPixels(cellCss, "width", cell->BestWidth);
                out_ += "<td";
                if (cell->RowSpan > 1) out_ += " rowspan=\"" + std::to_string(cell->RowSpan) + "\"";
                if (cell->ColSpan > 1) out_ += " colspan=\"" + std::to_string(cell->ColSpan) + "\"";
                out_ += " style=\"" + EscapeHtml(cellCss) + "\">\n";
                // A cell is an item list itself. The call starts with its own empty stack of
                // lists, so a list cannot run from one cell into the next.
                List(*cell);
                out_ += "</td>\n";
            }
            out_ += "</tr>\n";
        }
        out_ += "</table>\n";
    }

    const TRVStyle& style_;
    const TRtHtmlOptions& options_;
    std::string out_;
    int32_t imageNo_ = 0;
};

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps line feeds and image bytes from being translated on Windows.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Read after close, so a failure to write the last buffered bytes counts too; a file that
    // could not be opened also ends as false here.
    return static_cast<bool>(file);
}

}  // namespace

std::string WriteHtml(TCustomRVData& data, const TRtHtmlOptions& options) {
    RecountAllMarkers(data);
    return THtmlWriter(*data.Style(), options).Page(data);
}

bool SaveHtmlFile(TCustomRVData& data, const std::string& path, const std::string& title,
                  const std::string& imagesFolder, const std::string& prefix, const TRtWebPictureFn& webPicture) {
    namespace fs = std::filesystem;
    if (prefix.find_first_of("/\\") != std::string::npos || prefix.find("..") != std::string::npos) return false;
    const fs::path page(path);
    const fs::path folder(imagesFolder);
    std::error_code error;
    // The page refers to its pictures from its own folder; a folder elsewhere is named in full.
    fs::path reference = fs::path(imagesFolder).lexically_proximate(page.parent_path().empty() ? "." : page.parent_path());
    bool folderReady = false;
    TRtHtmlOptions options;
    options.Title = title;
    options.SaveImage = [&](const TRVGraphicItemInfo& picture, int32_t imageNo, std::string& location) {
        if (!webPicture) return false;
        std::optional<TRtWebPicture> web = webPicture(picture);
        if (!web || web->Extension.empty() ||
            web->Extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
            return false;
        // The folder is made for the first usable picture, so a page without pictures makes none.
        // create_directories answers false for a folder that already exists, which is why
        // is_directory is asked as well.
        if (!folderReady) folderReady = fs::create_directories(folder, error) || fs::is_directory(folder, error);
        if (!folderReady) return false;
        // The name is ours alone: the prefix, the number and the format's extension.
        const std::string name = prefix + std::to_string(imageNo) + "." + web->Extension;
        if (!WriteFile(folder / name, std::string(web->Bytes.begin(), web->Bytes.end()))) return false;
        // generic_string writes forward slashes on Windows too, as a link needs.
        location = (reference / name).generic_string();
        return true;
    };
    // WriteHtml runs to its end first, so the picture files are written before the page file is
    // opened.
    return WriteFile(page, WriteHtml(data, options));
}

}  // namespace pagora::rt
