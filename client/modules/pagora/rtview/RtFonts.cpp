#include "modules/pagora/rtview/RtFonts.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "rtl/core/colors/ColorUtils.h"

namespace pagora::rt {

QFont RtTextFont(const TFontInfo& info) {
    InstallFontSubstitutes();
    // The substitute is asked for by its own name: fontconfig would otherwise answer the Windows
    // name with whatever its own aliases say.
    QFont font(QFont::substitute(QString::fromStdString(info.FontName)));
    // Points at 96 dpi; the sheet may hold any number, the face is never drawn below a pixel.
    double pixels = std::clamp(info.Size, 1, 1638) * 96.0 / 72.0;
    if (info.SubSuperScriptType == rvsssSubscript || info.SubSuperScriptType == rvsssSuperScript) pixels *= 2.0 / 3.0;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setBold(info.Style.test(kiv::fsBold));
    font.setItalic(info.Style.test(kiv::fsItalic));
    font.setUnderline(info.Style.test(kiv::fsUnderline));
    font.setStrikeOut(info.Style.test(kiv::fsStrikeOut));
    // Glyph positions stay those of the document's units whatever the screen is.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor RtColor(TColor color) {
    if (color == clNone) return {};
    // The model's system colours carry the older high bit; the palette reads them by index.
    if ((color & 0xFF000000u) == 0x80000000u) color = kiv::clSystemColor | (color & 0xFFu);
    const TColor rgb = kiv::ColorToRGB(color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

TColor RtVclColor(const QColor& color) {
    if (!color.isValid()) return clNone;
    return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
           static_cast<TColor>(color.blue()) << 16;
}

void InstallFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("Fixedsys"), QStringLiteral("DejaVu Sans Mono"));
    });
}

const TFontInfo& TextStyleOf(const TRVStyle& style, int32_t styleNo) {
    static const TFontInfo plain;
    if (style.TextStyles.empty()) return plain;
    if (styleNo < 0 || static_cast<size_t>(styleNo) >= style.TextStyles.size()) return style.TextStyles.front();
    return style.TextStyles[static_cast<size_t>(styleNo)];
}

const TParaInfo& ParaStyleOf(const TRVStyle& style, int32_t paraNo) {
    static const TParaInfo plain;
    if (style.ParaStyles.empty()) return plain;
    if (paraNo < 0 || static_cast<size_t>(paraNo) >= style.ParaStyles.size()) return style.ParaStyles.front();
    return style.ParaStyles[static_cast<size_t>(paraNo)];
}

const TRVListLevel* ListLevelOf(const TRVStyle& style, const TRVMarkerItemInfo& marker) {
    if (marker.ListNo < 0 || static_cast<size_t>(marker.ListNo) >= style.ListStyles.size()) return nullptr;
    const TRVListInfo& list = style.ListStyles[static_cast<size_t>(marker.ListNo)];
    if (marker.Level < 0 || static_cast<size_t>(marker.Level) >= list.Levels.size()) return nullptr;
    return &list.Levels[static_cast<size_t>(marker.Level)];
}

}  // namespace pagora::rt
