/*
 * Checks a skin's colour table and the Qt style built on it, from raw values up to drawn pixels.
 * The first tests read skin entries and convert their colours; the later ones grab a button
 * without showing it and select the style by name for the whole application. That selection
 * changes the shared QApplication and the global highlight colours, so its effects outlast the
 * test that makes it.
 */
#include "rtl/gui/style/KivStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <memory>

#include "../../../QtTestApp.h"
#include "rtl/core/nodes/core_consts.h"

namespace kiv {
namespace {

TEST(KivStyle, TheSkinCarriesItsTellingValuesAndTheThreeChangesMadeInCode) {
    TKivSkin skin;
    // The entries are read only after FillOptions has filled the table.
    skin.FillOptions();
    const TSkinOptionsEntry& normal = skin.Options(skncButton, sknsNormal);
    EXPECT_EQ(normal.Body.Colors[0], 0x00E1E1E1u);
    EXPECT_EQ(normal.Borders.Colors[0], 0x00ADADADu);
    struct {
        TSkinState state;
        uint32_t body, borders;
    } buttons[] = {{sknsHotTrack, 0x00FBF1E5, 0x00D77800},
                   {sknsPushed, 0x00F7E4CC, 0x00D77800},
                   {sknsDisabled, 0x00CCCCCC, 0x00BFBFBF}};
    // The state is streamed into each check so that a failure tells which row of the table broke.
    for (const auto& b : buttons) {
        EXPECT_EQ(skin.Options(skncButton, b.state).Body.Colors[0], b.body) << b.state;
        EXPECT_EQ(skin.Options(skncButton, b.state).Borders.Colors[0], b.borders) << b.state;
    }
    const TSkinOptionsEntry& hot = skin.Options(skncMenuItem, sknsHotTrack);
    EXPECT_EQ(hot.Body, (TSkinFill{1, {0x00FCEBDC, 0x00FCDBC1, 0x00F1DFCE, 0x00F7E3CE}}));
    EXPECT_EQ(hot.Borders, (TSkinFill{1, {0x00CEA27D, 0x00CEA27D, 0x00FDF4EB, 0x00FDF4EB}}));
    // The whole entry is compared, so a change to the hot menu item has to reach the menu bar item
    // and the checked list item as well.
    EXPECT_EQ(skin.Options(skncMenuBarItem, sknsHotTrack), hot);
    EXPECT_EQ(skin.Options(skncListItem, sknsChecked), hot) << "checked list items look like hot menu items";
    EXPECT_EQ(skin.FloatingWindowBorderSize, 4);
    EXPECT_EQ(skin.Options(skncCheckBox, sknsChecked).Borders,
              (TSkinFill{1, {0x00C0C0C0, 0x00C0C0C0, 0x00FEF8EE, 0x00FEF8EE}}));
    EXPECT_EQ(skin.Options(skncCheckBox, sknsNormal).Body,
              (TSkinFill{5, {0x00F2F2F2, 0x00EBEBEB, 0x00DDDDDD, 0x00CFCFCF}}));
    EXPECT_EQ(skin.Options(skncWindow, sknsNormal).Body.Colors[0], 0x00F0F0F0u);
}

TEST(KivStyle, ColoursAreReadBlueGreenRed) {
    // The low byte is red: 0xFBD848 splits into blue FB, green D8 and red 48, which QColor takes
    // in the opposite order.
    EXPECT_EQ(ColorOfTColor(0xFBD848), QColor(0x48, 0xD8, 0xFB));
    EXPECT_EQ(ColorOfTColor(0x00D77800), QColor(0x00, 0x78, 0xD7));
}

// The pixel one inside the top-left corner of a button drawn by the style.
QRgb InnerCorner(TKivStyle& style, bool isDefault) {
    QPushButton b(QStringLiteral("OK"));
    // A widget does not take ownership of its style, so the caller's style must outlive the
    // button, which is gone when this function returns.
    b.setStyle(&style);
    b.resize(75, 25);
    b.setDefault(isDefault);
    // Pixel (0, 0) would be the outer border; (1, 1) is the first one inside it, where a default
    // button shows its inner frame and a plain one its body.
    return b.grab().toImage().pixel(1, 1);
}

TEST(KivStyle, TheDefaultButtonHasItsInnerFrame) {
    // The application has to exist before the style and the buttons are made.
    testing::App();
    TKivStyle style;
    EXPECT_EQ(InnerCorner(style, true), qRgb(0x48, 0xD8, 0xFB));
    EXPECT_EQ(InnerCorner(style, false), qRgb(0xE1, 0xE1, 0xE1)) << "the button's body";
}

TEST(KivStyle, TheStyleIsSelectedByItsName) {
    QApplication& app = testing::App();
    EXPECT_EQ(CreateKivStyle(QStringLiteral("Office 2007")), nullptr);
    // An unknown name is refused with false, where CreateKivStyle gives null.
    EXPECT_FALSE(SelectKivStyle(app, QStringLiteral("Office 2007")));
    ASSERT_TRUE(SelectKivStyle(app, QStringLiteral("QUORVEL Look")));
    // No setStyle here, unlike in InnerCorner: the button can get the frame colour only from the
    // application's style.
    QPushButton b(QStringLiteral("OK"));
    b.resize(75, 25);
    b.setDefault(true);
    EXPECT_EQ(b.grab().toImage().pixel(1, 1), qRgb(0x48, 0xD8, 0xFB)) << "the application draws with the style";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_TRUE(app.styleSheet().contains(QStringLiteral("QMenu::item:selected")));
    // Style sheets write red first, so the skin's 0x00FCEBDC appears as #dcebfc.
    EXPECT_TRUE(app.styleSheet().contains(QStringLiteral("#dcebfc"))) << "the hot menu item's first colour";
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth), 4);
}

TEST(KivStyle, SelectingTheStyleMakesTheHighlightFromItsPalette) {
    QApplication& app = testing::App();
    // The low byte is red, so this is pure red, far in hue from the blue 0x00D77800 expected
    // below.
    SetHighlightColors(0x000000FF, clWhite);  // a red one, to see it replaced
    ASSERT_TRUE(SelectKivStyle(app, QStringLiteral("QUORVEL Look")));
    // The style's highlight hue with the light of its white window, less 0.13.
    const THSL made = RGB2HSL(Color2RGB(CL_HIGHLIGH));
    EXPECT_NEAR(made.H, RGB2HSL(Color2RGB(0x00D77800)).H, 0.01);
    // White has light 1, and 1 less 0.13 gives 0.87.
    EXPECT_NEAR(made.L, 0.87, 0.01);
    EXPECT_EQ(CL_HIGHLIGH_F, Blend(CL_HIGHLIGH, clWhite));
    // The highlight colours are global, so without this later suites would run with the style's
    // own.
    SetHighlightColors(clSystemColor + 13, clSystemColor + 5);  // the classic ones for the suites after
}

}  // namespace
}  // namespace kiv
