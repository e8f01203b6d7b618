#include "rtl/gui/colors/ColorPicker.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

// A snapshot with a blue left half and a green right half.
QPixmap Snapshot() {
    QPixmap pm(400, 300);
    pm.fill(Qt::blue);
    QPainter(&pm).fillRect(200, 0, 200, 300, Qt::green);
    return pm;
}

class ScreenPick : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        SetScreenGrabber([] { return std::optional<QPixmap>(Snapshot()); });
    }
    void TearDown() override { SetScreenGrabber({}); }
    // Runs act on the picker once it is shown, then picks.
    static TColor PickWith(std::function<void(TScreenPicker&)> act) {
        QTimer::singleShot(0, [act] {
            auto* picker = qobject_cast<TScreenPicker*>(QApplication::activeModalWidget());
            if (!picker) {
                ADD_FAILURE() << "no picker shown";
                return;
            }
            act(*picker);
        });
        return PickFromScreen();
    }
};

TEST_F(ScreenPick, AClickPicksThePixelAndCancelsAnswerClNone) {
    struct Case {
        const char* name;
        std::function<void(TScreenPicker&)> act;
        TColor expected;
    };
    const Case cases[] = {
        {"a click on the blue half",
         [](TScreenPicker& p) {
             QTest::mouseClick(&p, Qt::LeftButton, {}, {100, 100});
         },
         0xFF0000},
        {"a right click on the green half",
         [](TScreenPicker& p) {
             QTest::mouseClick(&p, Qt::RightButton, {}, {300, 100});
         },
         0x00FF00},
        {"a click on the red frame",
         [](TScreenPicker& p) {
             QTest::mouseClick(&p, Qt::LeftButton, {}, {1, 100});
         },
         0x0000FF},
        {"Escape", [](TScreenPicker& p) { QTest::keyClick(&p, Qt::Key_Escape); }, clNone},
        {"switching to another window",
         [](TScreenPicker& p) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&p, &deactivate);
         },
         clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PickWith(c.act), c.expected);
    }
}

TEST_F(ScreenPick, TheWindowCoversTheScreenOnTopWithoutBorderAndACrossCursor) {
    bool checked = false;
    PickWith([&](TScreenPicker& p) {
        EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(p.cursor().shape(), Qt::CrossCursor);
        EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
        checked = true;
        p.reject();
    });
    EXPECT_TRUE(checked);
}

TEST_F(ScreenPick, WithoutAccessToTheScreenTheStatusLineSaysSo) {
    SetScreenGrabber([] { return std::optional<QPixmap>(); });
    QMainWindow main;
    main.statusBar();
    main.show();
    EXPECT_EQ(PickFromScreen(), clNone);
    EXPECT_EQ(main.statusBar()->currentMessage(), QString::fromUtf8(kScreenPickUnavailable));
    if (QGuiApplication::platformName() != "xcb") {
        EXPECT_FALSE(GrabWholeScreen().has_value()) << "only X11 lets a program read the screen";
    }
}

}  // namespace
}  // namespace kiv
