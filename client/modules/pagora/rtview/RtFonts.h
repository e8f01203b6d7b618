// The styles of the rich-text model as Qt draws them: the font of a text style at the document's
// 96 dpi, VCL colour values as Qt colours, the free faces that stand in for the Windows ones, and
// the style records an item refers to, with a number outside the sheet taken as the first.
#pragma once

#include <QColor>
#include <QFont>

#include "modules/pagora/rt/RVItem.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

// The font of the text style, its size in pixels at 96 dpi (sub- and superscripts smaller).
QFont RtTextFont(const TFontInfo& info);
// A VCL colour value ($00BBGGRR, a system colour, clNone) as Qt's; clNone is an invalid colour.
QColor RtColor(TColor color);
// A Qt colour as a VCL colour value; an invalid one is clNone.
TColor RtVclColor(const QColor& color);
// "Times New Roman", "Tahoma", "Fixedsys" and the like drawn by metric-compatible free faces.
void InstallFontSubstitutes();

const TFontInfo& TextStyleOf(const TRVStyle& style, int32_t styleNo);
const TParaInfo& ParaStyleOf(const TRVStyle& style, int32_t paraNo);
// The list level the marker numbers; nullptr when the sheet lacks its list or level.
const TRVListLevel* ListLevelOf(const TRVStyle& style, const TRVMarkerItemInfo& marker);

}  // namespace pagora::rt
