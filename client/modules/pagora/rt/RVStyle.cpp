/*
 * Converts text styles to and from font records and finds styles with equal formatting. Both
 * FindSuchStyle overloads share FindEqual, which compares through IsSimpleEqual and the Formatting
 * tuples.
 */
#include "modules/pagora/rt/RVStyle.h"

#include <algorithm>
#include <tuple>

namespace pagora::rt {

kiv::TFont TFontInfo::Font() const {
    kiv::TFont font;
    font.Name = FontName;
    font.Size = Size;
    font.Style = Style;
    font.Color = Color;
    font.Charset = Charset;
    return font;
}

// Properties a font record does not carry here, such as BackColor and VShift, keep their values.
void TFontInfo::SetFont(const kiv::TFont& font) {
    FontName = font.Name;
    Size = font.Size;
    Style = font.Style;
    Color = font.Color;
    Charset = font.Charset;
}

namespace {

// The one list of what counts as formatting: a property left out here would let differing styles
// pass as equal. The tuple holds references, so it must not outlive the style.
auto Formatting(const TFontInfo& f) {
    return std::tie(f.FontName, f.Size, f.Style, f.Color, f.Charset, f.BackColor, f.SubSuperScriptType, f.Jump, f.VShift,
                    f.Protection);
}

auto Formatting(const TParaInfo& p) {
    return std::tie(p.Alignment, p.LeftIndent, p.RightIndent, p.FirstIndent, p.SpaceBefore, p.SpaceAfter,
                    p.LineSpacingType, p.LineSpacing, p.BackgroundColor);
}

template <class Style>
int32_t FindEqual(const std::vector<Style>& styles, int32_t start, const Style& style) {
    // A negative start searches from the first style, and a start past the end finds nothing.
    // Passing the last result plus 1 continues a search.
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < styles.size(); ++i)
        if (styles[i].IsSimpleEqual(style)) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

bool TFontInfo::IsSimpleEqual(const TFontInfo& other) const { return Formatting(*this) == Formatting(other); }

bool TParaInfo::IsSimpleEqual(const TParaInfo& other) const { return Formatting(*this) == Formatting(other); }

int32_t TRVStyle::FindSuchStyle(int32_t start, const TFontInfo& style) const { return FindEqual(TextStyles, start, style); }

int32_t TRVStyle::FindSuchStyle(int32_t start, const TParaInfo& style) const { return FindEqual(ParaStyles, start, style); }

}  // namespace pagora::rt
