#include "rtl/gui/buttons/ButtonsKx.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../../../QtTestApp.h"
#include "platform/ui/ImageList.h"

namespace kiv {
namespace {

TEST(ButtonsKx, LayoutPlacesGlyphAndCaption) {
    const QRect area(10, 5, 100, 30);
    const QSize glyph(16, 16), text(40, 14);
    const struct {
        const char* what;
        QSize glyph, text;
        TButtonLayout layout;
        int margin, spacing;
        bool rtl;
        QPoint glyphAt;
        int textAt;  // along the layout's axis
    } cases[] = {
        // Margin -1 with Spacing 4 centres glyph and caption together: (100 - 56 - 4 + 1) / 2 = 20.
        {"centred block", glyph, text, TButtonLayout::blGlyphLeft, -1, 4, false, {30, 12}, 10 + 20 + 16 + 4},
        {"thirds", glyph, text, TButtonLayout::blGlyphLeft, -1, -1, false, {24, 12}, 10 + 14 + 16 + 14},
        {"fixed margin", glyph, text, TButtonLayout::blGlyphLeft, 3, 2, false, {13, 12}, 10 + 3 + 16 + 2},
        {"margin, centred spacing", glyph, text, TButtonLayout::blGlyphLeft, 4, -1, false, {14, 12}, 10 + 4 + 16 + 20},
        {"glyph right", glyph, text, TButtonLayout::blGlyphRight, 3, 2, false, {10 + 81, 12}, 10 + 81 - 2 - 40},
        {"right to left swaps", glyph, text, TButtonLayout::blGlyphLeft, 3, 2, true, {10 + 81, 12}, 10 + 81 - 2 - 40},
        {"glyph on top", glyph, text, TButtonLayout::blGlyphTop, 1, 2, false, {52, 6}, 5 + 1 + 16 + 2},
        {"no caption: no spacing",
         glyph,
         QSize(0, 0),
         TButtonLayout::blGlyphLeft,
         -1,
         4,
         false,
         {52, 12},
         10 + 42 + 16},
    };
    for (const auto& c : cases) {
        const TButtonLayoutResult r = CalcButtonLayout(area, c.glyph, c.text, c.layout, c.margin, c.spacing, c.rtl);
        EXPECT_EQ(r.GlyphPos, c.glyphAt) << c.what;
        const bool horizontal = c.layout == TButtonLayout::blGlyphLeft || c.layout == TButtonLayout::blGlyphRight;
        EXPECT_EQ(horizontal ? r.TextBounds.left() : r.TextBounds.top(), c.textAt) << c.what;
        EXPECT_EQ(r.TextBounds.size(), c.text) << c.what;
    }
    const TButtonLayoutResult pressed =
        CalcButtonLayout(area, glyph, text, TButtonLayout::blGlyphLeft, 3, 2, false, QPoint(1, 0));
    EXPECT_EQ(pressed.GlyphPos, QPoint(14, 12)) << "a pressed glyph moves one pixel right";
    EXPECT_EQ(pressed.TextBounds.left(), 10 + 3 + 16 + 2);
}

TEST(ButtonsKx, ImageIndexDecidesRoomAndDrawing) {
    kiv::testing::App();
    platform::TImageList images(16, 16);
    for (QColor c : {Qt::green, Qt::red}) {
        QPixmap p(16, 16);
        p.fill(c);
        images.Add(p);
    }
    TBitButton b;
    b.resize(120, 30);
    b.setText("Ok");
    b.SetMargin(4);
    b.SetImageList(&images);
    auto hasRed = [&] {
        const QImage shot = b.grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000) return true;
        return false;
    };
    const int textWithout = [&] {
        b.SetImageIndex(0);
        return b.ButtonLayout().TextBounds.left();
    }();
    EXPECT_FALSE(hasRed()) << "index 0 draws nothing";
    b.SetImageIndex(-1);
    EXPECT_EQ(b.ButtonLayout().TextBounds.left(), textWithout + 16 + 4) << "index -1 reserves room";
    EXPECT_FALSE(hasRed()) << "but draws nothing";
    b.SetImageIndex(1);
    EXPECT_TRUE(hasRed());
    b.setEnabled(false);
    EXPECT_FALSE(hasRed()) << "a disabled image is greyed";
    b.SetMargin(-5);
    EXPECT_EQ(b.Margin(), 4) << "margins below -1 are refused";
}

}  // namespace
}  // namespace kiv
