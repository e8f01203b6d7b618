// The program's own look "QUORVEL Look": light grey and white with pale blue highlights. The
// skin's values (body and borders of each component in each state) are a table in code; the
// application style draws from it through a proxy of the platform style, a palette and a style
// sheet, and gives the default button an inner frame of its own.
#pragma once

#include <QProxyStyle>
#include <QString>
#include <array>
#include <cstdint>

class QApplication;

namespace kiv {

enum TSkinComponent : int {
    skncButton,
    skncCheckBox,
    skncListItem,
    skncMenuBarItem,
    skncMenuItem,
    skncWindow,
    skncComponentCount
};
enum TSkinState : int {
    sknsNormal,
    sknsDisabled,
    sknsHotTrack,
    sknsPushed,
    sknsChecked,
    sknsCheckedAndHotTrack,
    sknsStateCount
};

// A fill type and four colours (TColor values, $00BBGGRR); type 0 uses the first colour (and the
// second for borders' outer edge), type 1 a two-step vertical gradient of the four, 5 a
// four-colour gradient.
struct TSkinFill {
    int Type = -1;  // -1: not set
    std::array<uint32_t, 4> Colors{};
    friend bool operator==(const TSkinFill&, const TSkinFill&) = default;
};
struct TSkinOptionsEntry {
    TSkinFill Body;
    TSkinFill Borders;
    uint32_t TextColor = 0x1FFFFFFF;  // clNone: not set
    friend bool operator==(const TSkinOptionsEntry&, const TSkinOptionsEntry&) = default;
};

class TKivSkin {
public:
    static constexpr const char* Name = "QUORVEL Look";
    // The skin's values, then the three changes made in code: checked list items as hot menu
    // items, floating borders 4, the checked check box's borders.
    void FillOptions();
    const TSkinOptionsEntry& Options(TSkinComponent c, TSkinState s) const { return options_[c][s]; }
    TSkinOptionsEntry& Options(TSkinComponent c, TSkinState s) { return options_[c][s]; }
    int FloatingWindowBorderSize = 2;

private:
    std::array<std::array<TSkinOptionsEntry, sknsStateCount>, skncComponentCount> options_{};
};

// The application style of the skin.
class TKivStyle : public QProxyStyle {
    Q_OBJECT

public:
    TKivStyle();
    const TKivSkin& Skin() const { return skin_; }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    // The style sheet that carries the skin's states to the widgets.
    QString StyleSheet() const;

private:
    // After the inherited painting: the default button's inner frame.
    void PaintBackgroundEx(QPainter* painter, const QRect& rect) const;
    TKivSkin skin_;
};

// The style of that name; nil for any other name.
QStyle* CreateKivStyle(const QString& name);
// Makes the named style the application's (style, palette and style sheet); false for an unknown
// name, which leaves the application as it is.
bool SelectKivStyle(QApplication& app, const QString& name);
// A TColor value ($00BBGGRR) as a colour.
QColor ColorOfTColor(uint32_t color);
// The $00BBGGRR value of a colour's red, green and blue.
uint32_t TColorOfColor(const QColor& color);

}  // namespace kiv
