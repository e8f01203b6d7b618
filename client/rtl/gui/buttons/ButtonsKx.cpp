/*
 * Paints a push button whose picture and text can be arranged on any side of each other. Painting
 * asks ButtonLayout, which measures the content area, glyph and text and passes the sizes to
 * CalcButtonLayout, a calculation that knows nothing of the widget. The frame comes from the
 * current style, with the press, hover and focus state added to its options. Positions are not
 * cached: setters and events request a repaint, and the next paint measures again.
 */
#include "rtl/gui/buttons/ButtonsKx.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <utility>

#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "rtl/gui/grids/GridsKx.h"

namespace kiv {

// Computes along the axis on which glyph and text follow each other and centres both across it, so
// the four layouts share one calculation. A Margin or Spacing of -1 means it is derived from the
// free length.
TButtonLayoutResult CalcButtonLayout(const QRect& Area, QSize GlyphSize, QSize TextSize, TButtonLayout Layout,
                                     int Margin, int Spacing, bool RightToLeft, QPoint GlyphOffset) {
    // Mirroring swaps left and right; top and bottom layouts stay as they are.
    if (RightToLeft) {
        if (Layout == TButtonLayout::blGlyphLeft)
            Layout = TButtonLayout::blGlyphRight;
        else if (Layout == TButtonLayout::blGlyphRight)
            Layout = TButtonLayout::blGlyphLeft;
    }
    const bool horizontal = Layout == TButtonLayout::blGlyphLeft || Layout == TButtonLayout::blGlyphRight;
    const int length = horizontal ? Area.width() : Area.height();
    const int cross = horizontal ? Area.height() : Area.width();
    const int glyph = horizontal ? GlyphSize.width() : GlyphSize.height();
    const int text = horizontal ? TextSize.width() : TextSize.height();
    const int glyphCross = horizontal ? GlyphSize.height() : GlyphSize.width();
    const int textCross = horizontal ? TextSize.height() : TextSize.width();

    // Must come before the tests for -1, so that a lone glyph or text is centred. A 16 pixel glyph
    // in 100 pixels with Margin -1 lands at (84 + 1) / 2 = 42.
    if (text == 0 || glyph == 0) Spacing = 0;
    const int freeLength = length - glyph - text;
    if (Margin == -1 && Spacing == -1) {
        // Splits the free length in three. Length 100, glyph 16 and text 40 leave 44, so margin
        // and spacing are 14 each and the far side keeps the remaining 16.
        Spacing = freeLength / 3;
        Margin = Spacing;
    } else if (Margin == -1) {
        // Centres the pair as a block: with 44 free and spacing 4 the margin is 20. The added 1
        // rounds an odd remainder up.
        Margin = (freeLength - Spacing + 1) / 2;
    } else if (Spacing == -1) {
        // Centres the text in what the glyph leaves: with 44 free and margin 10, 17 pixels lie on
        // either side of the text.
        Spacing = (freeLength - Margin) / 2;
    }
    int glyphAt = 0, textAt = 0;
    if (Layout == TButtonLayout::blGlyphLeft || Layout == TButtonLayout::blGlyphTop) {
        glyphAt = Margin;
        textAt = Margin + glyph + Spacing;
    } else {
        // Here the margin counts from the far edge. Length 100, margin 20, glyph 16, spacing 4 and
        // text 40 put the glyph at 64 and the text at 20.
        glyphAt = length - Margin - glyph;
        textAt = glyphAt - Spacing - text;
    }
    const int glyphCrossAt = (cross - glyphCross + 1) / 2;
    const int textCrossAt = (cross - textCross + 1) / 2;
    TButtonLayoutResult r;
    if (horizontal) {
        r.GlyphPos = QPoint(glyphAt, glyphCrossAt);
        r.TextBounds = QRect(textAt, textCrossAt, TextSize.width(), TextSize.height());
    } else {
        r.GlyphPos = QPoint(glyphCrossAt, glyphAt);
        r.TextBounds = QRect(textCrossAt, textAt, TextSize.width(), TextSize.height());
    }
    // GlyphOffset moves the glyph alone; the text bounds get just the area's origin.
    r.GlyphPos += Area.topLeft() + GlyphOffset;
    r.TextBounds.translate(Area.topLeft());
    return r;
}

TBitButton::TBitButton(QWidget* AOwner) : QPushButton(AOwner) { setAttribute(Qt::WA_Hover); }

void TBitButton::SetStyle(TButtonStyle v) {
    // exchange returns the old value, so the field is stored in any case and a repaint is
    // requested only for a real change.
    if (std::exchange(FStyle, v) != v) update();
}

void TBitButton::SetLayout(TButtonLayout v) {
    if (std::exchange(FLayout, v) != v) update();
}

void TBitButton::SetSpacing(int v) {
    if (std::exchange(FSpacing, v) != v) update();
}

void TBitButton::SetMargin(int v) {
    // Values below -1 are ignored, since -1 is the lowest one with a meaning: derive the margin.
    if (v < -1 || v == FMargin) return;
    FMargin = v;
    update();
}

void TBitButton::SetImageList(const platform::TImageList* v) {
    // The list is read again at each paint, so it has to stay alive as long as the button uses it.
    FImageList = v;
    update();
}

void TBitButton::SetImageIndex(int v) {
    FImageIndex = v;
    update();
}

void TBitButton::SetShowArrow(bool v) {
    FShowArrow = v;
    update();
}

// The flag gives the button the default frame even without keyboard focus, and the focus rectangle
// needs it as well.
void TBitButton::SetButtonStyle(bool ADefault) {
    if (ADefault == IsFocused) return;
    IsFocused = ADefault;
    update();
}

QRect TBitButton::ContentRect() const {
    QStyleOptionButton opt;
    opt.initFrom(this);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    // Keeps 4 pixels at the right clear for the arrow; the layout and the focus rectangle both use
    // the reduced area.
    if (FShowArrow) r.setRight(r.right() - 4);
    return r;
}

QSize TBitButton::GlyphSize() const {
    return FImageList && FImageIndex != 0 ? QSize(FImageList->Width(), FImageList->Height()) : QSize(0, 0);
}

TButtonLayoutResult TBitButton::ButtonLayout() const {
    const QRect area = ContentRect();
    QSize textSize(0, 0);
    if (!text().isEmpty()) {
        const QFontMetrics fm(font());
        // Text wider than the area is limited to its width; the huge second bound leaves the
        // height practically unlimited.
        textSize = QSize(fm.horizontalAdvance(text()), fm.height()).boundedTo(QSize(area.width(), 1 << 20));
    }
    // While the button is down the glyph shifts one pixel to the right.
    const QPoint pressed = isDown() ? QPoint(1, 0) : QPoint();
    return CalcButtonLayout(area, GlyphSize(), textSize, FLayout, FMargin, FSpacing,
                            layoutDirection() == Qt::RightToLeft, pressed);
}

void TBitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    if (isDown()) opt.state |= QStyle::State_Sunken;
    if (FMouseInControl) opt.state |= QStyle::State_MouseOver;
    // Either keyboard focus or the default flag gives the default look.
    if (hasFocus() || IsFocused) opt.features |= QStyleOptionButton::DefaultButton;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);

    const TButtonLayoutResult layout = ButtonLayout();
    if (FImageList && FImageIndex >= 1)
        FImageList->Draw(p, layout.GlyphPos.x(), layout.GlyphPos.y(), FImageIndex, isEnabled());
    if (!text().isEmpty()) {
        QRect r = layout.TextBounds;
        const unsigned flags = platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE |
                               (layoutDirection() == Qt::RightToLeft ? platform::DT_RTLREADING : 0u);
        if (isEnabled()) {
            p.setPen(palette().color(QPalette::ButtonText));
            platform::DrawText(p, text(), r, flags);
        } else {
            // Embossed: a highlight copy one pixel right and down under the shadow-coloured text.
            QRect shifted = r.translated(1, 1);
            p.setPen(palette().color(QPalette::Light));
            platform::DrawText(p, text(), shifted, flags);
            p.setPen(palette().color(QPalette::Dark));
            platform::DrawText(p, text(), r, flags);
        }
    }
    // Drawn after the contents so that they do not cover it.
    if (hasFocus() && IsFocused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = ContentRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    if (FShowArrow) {
        // Half the style's indicator width, but at least 2. An indicator of 12 gives 6, which
        // places the arrow 12 pixels from the right edge with size 3.
        const int arrow = std::max(style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this) / 2, 2);
        DrawArrow(p, QPoint(width() - 2 * arrow, height() / 2), arrow / 2, false, Qt::black);
    }
}

void TBitButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // Remembered for paintEvent, which turns it into the style's hover state.
    FMouseInControl = true;
    update();
}

void TBitButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    FMouseInControl = false;
    update();
}

void TBitButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers());
    // Qt reports the second of two quick clicks as a double click. The rebuilt event carries the
    // press type with the same position, button and modifiers, so the handler sees an ordinary
    // press.
    mousePressEvent(&press);
}

void TBitButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The font changes the measured text and the enabled state selects plain or embossed drawing;
    // a repaint picks up both.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) update();
}

}  // namespace kiv
