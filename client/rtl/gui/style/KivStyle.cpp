/*
 * Draws the application's look from a table of colours laid over Qt's Fusion style. TKivStyle
 * fills its skin once on construction; the drawing methods, the palette and the style sheet then
 * read entries by element and state, and whatever they do not handle goes to the proxied style.
 * SelectKivStyle ties it together: it creates the style, installs it with its sheet, and passes
 * the resulting palette colours on as highlight colours. Colours are kept as integers with red in
 * the lowest byte until they reach Qt.
 */
#include "rtl/gui/style/KivStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "rtl/core/nodes/core_consts.h"

namespace kiv {

namespace {

constexpr uint32_t clBtnFace = 0x00F0F0F0;

TSkinFill Fill(int type, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) { return {type, {c0, c1, c2, c3}}; }
TSkinFill Plain(uint32_t c) { return Fill(0, c, c, c, c); }
// The first two colours are the outer line and the last two the inner one; the border drawing
// relies on that by reading indices 0 and 2.
TSkinFill Frame(uint32_t outer, uint32_t inner) { return Fill(0, outer, outer, inner, inner); }

QString Css(uint32_t color) { return ColorOfTColor(color).name(); }

// A fill as a style-sheet brush: one colour, or the two-step vertical gradient of the four.
QString Brush(const TSkinFill& f) {
    // Type 0 uses the first colour alone, so the other three have no effect here.
    if (f.Type == 0) return Css(f.Colors[0]);
    // The stops at 0.5 and 0.501 put a nearly hard edge in the middle: the upper half runs from
    // the first colour to the second, the lower from the third to the fourth.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.5 %2, stop:0.501 %3, stop:1 %4)")
        .arg(Css(f.Colors[0]), Css(f.Colors[1]), Css(f.Colors[2]), Css(f.Colors[3]));
}

}  // namespace

// Red is the lowest byte and blue the third: 0x00D77800 becomes red 0x00, green 0x78, blue 0xD7.
// The highest byte is ignored.
QColor ColorOfTColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The inverse of ColorOfTColor for opaque colours; alpha is dropped and the highest byte stays 0.
uint32_t TColorOfColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

void TKivSkin::FillOptions() {
    // The table is cleared first, so entries not set below keep the defaults of their type, also
    // when this is called again.
    options_ = {};
    FloatingWindowBorderSize = 2;
    auto& button = options_[skncButton];
    button[sknsNormal] = {Plain(0x00E1E1E1), Frame(0x00ADADAD, 0x00ADADAD), 0x00000000};
    button[sknsHotTrack] = {Plain(0x00FBF1E5), Plain(0x00D77800), 0x00000000};
    button[sknsPushed] = {Plain(0x00F7E4CC), Plain(0x00D77800), 0x00000000};
    button[sknsDisabled] = {Plain(0x00CCCCCC), Plain(0x00BFBFBF), 0x00838383};
    const TSkinOptionsEntry hotMenu = {Fill(1, 0x00FCEBDC, 0x00FCDBC1, 0x00F1DFCE, 0x00F7E3CE),
                                       Fill(1, 0x00CEA27D, 0x00CEA27D, 0x00FDF4EB, 0x00FDF4EB), 0x00000000};
    // The checked list item is copied from this entry further down, so a change here also alters
    // selected items in lists.
    options_[skncMenuItem][sknsHotTrack] = hotMenu;
    options_[skncMenuBarItem][sknsHotTrack] = hotMenu;
    // Just the text colour is set; the fills of this entry stay at their defaults.
    options_[skncMenuItem][sknsDisabled].TextColor = 0x006D6D6D;
    options_[skncCheckBox][sknsNormal] = {Fill(5, 0x00F2F2F2, 0x00EBEBEB, 0x00DDDDDD, 0x00CFCFCF),
                                          Fill(1, 0x00707070, 0x00707070, clWhite, clWhite), 0x00000000};
    options_[skncCheckBox][sknsHotTrack] = {Fill(5, 0x00FEF8EE, 0x00FCF0DE, 0x00F8E1BD, 0x00F5D7A6),
                                            Fill(1, 0x00D77800, 0x00D77800, clWhite, clWhite), 0x00000000};
    options_[skncListItem][sknsHotTrack] = {Plain(0x00FCF3E5), Plain(0x00F7E4CC), 0x00000000};
    options_[skncWindow][sknsNormal] = {Plain(clBtnFace), Fill(0, 0x00989898, 0x00F0F0F0, 0x00F0F0F0, 0x00BABABB),
                                        0x00000000};
    // The changes made in code over the skin's values.
    options_[skncListItem][sknsChecked] = options_[skncMenuItem][sknsHotTrack];
    // Replaces the 2 set at the top; pixelMetric returns this value as the frame width of dock
    // widgets.
    FloatingWindowBorderSize = 4;
    // Only the borders are given for the ticked box. drawPrimitive borrows the body of the normal
    // state when the body type of this entry is negative.
    options_[skncCheckBox][sknsChecked].Borders = Fill(1, 0x00C0C0C0, 0x00C0C0C0, 0x00FEF8EE, 0x00FEF8EE);
}

TKivStyle::TKivStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QString::fromLatin1(TKivSkin::Name));
    // The skin must be filled before the style is used, since painting, palette and style sheet
    // all read from it.
    skin_.FillOptions();
}

void TKivStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    if (element == CE_PushButtonBevel) {
        // Flat buttons, and options of another type, are left to the proxied style.
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
            b && !(b->features & QStyleOptionButton::Flat)) {
            TSkinState state = sknsNormal;
            // The order sets the priority: a disabled button looks disabled even when it is
            // checked, and a pressed or checked one ignores the mouse over it.
            if (!(b->state & State_Enabled))
                state = sknsDisabled;
            else if (b->state & (State_Sunken | State_On))
                state = sknsPushed;
            else if (b->state & State_MouseOver)
                state = sknsHotTrack;
            const TSkinOptionsEntry& o = skin_.Options(skncButton, state);
            const QRect r = b->rect;
            painter->save();
            painter->fillRect(r, ColorOfTColor(o.Body.Colors[0]));
            painter->setPen(ColorOfTColor(o.Borders.Colors[0]));
            // A one-pixel outline extends one pixel past the width and height it is given, so the
            // rectangle is reduced by 1 to keep the right and bottom lines inside the button.
            painter->drawRect(r.adjusted(0, 0, -1, -1));
            painter->restore();
            // The default button gets its extra line last, over the body and one pixel inside the
            // border.
            if (b->features & QStyleOptionButton::DefaultButton) PaintBackgroundEx(painter, r);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TKivStyle::PaintBackgroundEx(QPainter* painter, const QRect& rect) const {
    // Through (Left + 1, Top + 1), (Right - 2, Top + 1), (Right - 2, Bottom - 2), (Left + 1,
    // Bottom - 2), the right and bottom edges taken as exclusive.
    const int l = rect.left() + 1, t = rect.top() + 1, r = rect.right() - 1, b = rect.bottom() - 1;
    // QRect::right() is already one less than the exclusive edge, so - 1 here equals Right - 2:
    // for a button 80 wide starting at 0, right() is 79 and the line runs at 78.
    painter->save();
    painter->setPen(ColorOfTColor(0xFBD848));
    // The first point is repeated at the end because a polyline does not close itself.
    const QPoint points[] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    painter->drawPolyline(points, 5);
    painter->restore();
}

void TKivStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    TSkinState state = sknsNormal;
    // Only a full tick selects the checked entry; a partly checked box takes the normal colours
    // and differs by its dash.
    if (option->state & State_On) state = sknsChecked;
    const TSkinOptionsEntry& normal = skin_.Options(skncCheckBox, sknsNormal);
    const TSkinOptionsEntry& o = skin_.Options(skncCheckBox, state);
    const TSkinFill& body = o.Body.Type >= 0 ? o.Body : normal.Body;
    const QRect r = option->rect.adjusted(0, 0, -1, -1);
    painter->save();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The four colours are spread evenly, at 0, 1/3, 2/3 and 1, unlike the split gradient that
    // Brush writes for the style sheet.
    for (int i = 0; i < 4; ++i) g.setColorAt(i / 3.0, ColorOfTColor(body.Colors[static_cast<size_t>(i)]));
    // A disabled box gets a flat grey in place of the gradient, while its borders and mark are
    // drawn as usual.
    painter->fillRect(r, option->state & State_Enabled ? QBrush(g) : QBrush(ColorOfTColor(0x00CCCCCC)));
    painter->setPen(ColorOfTColor(o.Borders.Colors[2]));
    painter->drawRect(r.adjusted(1, 1, -1, -1));
    painter->setPen(ColorOfTColor(o.Borders.Colors[0]));
    painter->drawRect(r);
    if (option->state & (State_On | State_NoChange)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
        // The tick is given in fractions of the box, so it scales with the indicator: in a box 12
        // wide its lowest point lies about 5 pixels from the left.
        const QPointF tick[] = {{r.left() + r.width() * 0.22, r.top() + r.height() * 0.52},
                                {r.left() + r.width() * 0.42, r.top() + r.height() * 0.72},
                                {r.left() + r.width() * 0.78, r.top() + r.height() * 0.28}};
        if (option->state & State_On)
            painter->drawPolyline(tick, 3);
        else
            painter->drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.right() - 3, r.center().y()));
    }
    painter->restore();
}

int TKivStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_DockWidgetFrameWidth) return skin_.FloatingWindowBorderSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TKivStyle::polish(QPalette& palette) {
    // The base class goes first, so that the colours set below win over its own.
    QProxyStyle::polish(palette);
    const QColor window = ColorOfTColor(skin_.Options(skncWindow, sknsNormal).Body.Colors[0]);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, ColorOfTColor(skin_.Options(skncButton, sknsNormal).Body.Colors[0]));
    palette.setColor(QPalette::Base, Qt::white);
    // SelectKivStyle reads this colour back from the application palette and hands it to
    // SetHighlightColors.
    palette.setColor(QPalette::Highlight, ColorOfTColor(0x00D77800));
}

QString TKivStyle::StyleSheet() const {
    const TSkinOptionsEntry& menu = skin_.Options(skncMenuItem, sknsHotTrack);
    const TSkinOptionsEntry& menuBar = skin_.Options(skncMenuBarItem, sknsHotTrack);
    const TSkinOptionsEntry& checked = skin_.Options(skncListItem, sknsChecked);
    const TSkinOptionsEntry& hotItem = skin_.Options(skncListItem, sknsHotTrack);
    // The arguments follow the markers from %1 to %9, so adding or moving a rule means reordering
    // both. Borders use the first, outer colour alone, since a style-sheet border is one line.
    return QStringLiteral(
               "QMenu::item:selected { background: %1; border: 1px solid %2; color: %3; }\n"
               "QMenuBar::item:selected { background: %4; border: 1px solid %5; }\n"
               "QAbstractItemView::item:selected { background: %6; border: 1px solid %7; color: %8; }\n"
               "QAbstractItemView::item:hover { background: %9; }\n")
        .arg(Brush(menu.Body), Css(menu.Borders.Colors[0]), Css(menu.TextColor), Brush(menuBar.Body),
             Css(menuBar.Borders.Colors[0]), Brush(checked.Body), Css(checked.Borders.Colors[0]),
             Css(checked.TextColor), Brush(hotItem.Body));
}

QStyle* CreateKivStyle(const QString& name) {
    // An unknown name gives null, which SelectKivStyle reports as false without touching the
    // application.
    if (name != QLatin1String(TKivSkin::Name)) return nullptr;
    return new TKivStyle;
}

bool SelectKivStyle(QApplication& app, const QString& name) {
    // The downcast is valid because CreateKivStyle makes no other class; a change there must keep
    // that true.
    auto* style = static_cast<TKivStyle*>(CreateKivStyle(name));
    if (!style) return false;
    // The sheet is built while the style still belongs to this function; from setStyle on the
    // application owns it.
    const QString sheet = style->StyleSheet();
    QApplication::setStyle(style);  // the application takes it
    app.setStyleSheet(sheet);
    // The highlight of selected items follows the style's highlight and window colours.
    const QPalette palette = QApplication::palette();
    // The palette is read after setStyle, when the colours from polish can be in it; read earlier,
    // it would give those of the previous style.
    SetHighlightColors(TColorOfColor(palette.color(QPalette::Highlight)), TColorOfColor(palette.color(QPalette::Base)));
    return true;
}

}  // namespace kiv
