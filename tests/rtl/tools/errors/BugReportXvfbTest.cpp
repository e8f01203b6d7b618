// The report's screen pictures on an X server of two screens side by side, which the test
// starts: one picture per screen, of that screen's size and showing what that screen shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "../../../support/SpawnedProcess.h"
#include "../TempLog.h"
#include "rtl/tools/errors/BugReport.h"

// The X11 platform keeps caches of font configuration and of its D-Bus session for the life of
// the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus-1\n"; }

namespace kiv {
namespace {

namespace fs = std::filesystem;

TEST(BugReportXvfb, EachOfTwoScreensGivesAPictureOfItsOwn) {
    kivtest::TTempFolder folder;
    kivtest::TSpawnedProcess xvfb;
    // Two screens of different sizes.
    ASSERT_TRUE(xvfb.Start(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24", "-screen", "1", "320x240x24"}));
    std::string number;
    ASSERT_TRUE(xvfb.ReadLine(number)) << "Xvfb did not start";
    qputenv("DISPLAY", QByteArray::fromStdString(":" + number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder.Path()));
    int argc = 1;
    char name[] = "bug-report-screens";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);

    // A red window fills the second screen, so that its picture can be told from the first's.
    QWidget red;
    red.setAutoFillBackground(true);
    QPalette palette = red.palette();
    palette.setColor(QPalette::Window, Qt::red);
    red.setPalette(palette);
    red.setWindowFlags(Qt::FramelessWindowHint);
    red.setScreen(screens[1]);
    red.setGeometry(screens[1]->geometry());
    red.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&red));
    QApplication::sync();

    test::TempLog log;
    const std::string temp = log.Dir() + "temp";
    fs::create_directories(temp);
    SetBugReportEnvironment({temp, [] { return std::string("2026-12-17-183005"); }, [] { return std::string(); }});
    const std::string report = CreateBugReport("e", {});
    SetBugReportEnvironment({});
    for (int i = 0; i < 2; ++i) {
        const QImage image(QString::fromStdString(report + "monitor-" + std::to_string(i) + ".png"));
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.size(), screens[i]->geometry().size()) << i;
    }
    EXPECT_FALSE(fs::exists(report + "monitor-2.png"));
    const QImage second(QString::fromStdString(report + "monitor-1.png"));
    const QImage first(QString::fromStdString(report + "monitor-0.png"));
    EXPECT_EQ(second.pixelColor(second.width() / 2, second.height() / 2), QColor(Qt::red));
    EXPECT_NE(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::red));
}

}  // namespace
}  // namespace kiv
