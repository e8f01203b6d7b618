/*
 * Checks the texts of the tray balloon on hand-built topic lists, then drives a tray icon over a
 * recording surface. The surface stands in for the system tray and writes icons, balloons, tooltip
 * and visibility into a record that the fixture keeps, so the tests read the record instead of a
 * screen. Icons are compared by cache key and in the order they were set, which is why the
 * recorded icons are cleared before a new phase of a test.
 */
#include "kiv/mainwindow/notifications/NotifyTrayIcon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <chrono>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/RecordingTraySurface.h"

namespace kiv {
namespace {

using notify::TNotify;
using notify::TTopic;
using notify::TTopicsList;

// QIcon has no equality operator, so the tests compare cacheKey(). Copies of one icon share the
// key, while each call here makes an icon with a key of its own.
QIcon Colour(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

// Topics of those texts, each with notifications, the first `read` of them read.
TTopicsList Topics(const std::vector<std::string>& texts, int notifications = 1, int read = 0) {
    TTopicsList list;
    for (const std::string& text : texts) {
        TTopic& t = list.Add(std::make_unique<TTopic>(0));
        t.TEXT = text;
        for (int i = 0; i < notifications; ++i) {
            TNotify& n = t.AddNotify(std::make_unique<TNotify>(0));
            // The others keep the state they are made in, which the balloon counts as new: three
            // notifications with read = 1 give two new ones.
            if (i < read) n.STATE = notify::tnsReaded;
        }
    }
    return list;
}

TEST(NotifyBalloon, ListsFiveTopicsWithTheirCountsCutToEighteenCharacters) {
    // Cyrillic letters take two bytes each in UTF-8, so the limit has to count characters: these
    // 19 letters are 38 bytes.
    const std::string nineteen = "Абвгдежзийклмнопрст";
    const std::string eighteen = "Абвгдежзийклмнопрс";
    struct Case {
        const char* what;
        TTopicsList topics;
        QString title, text;
    };
    // The title counts all topics, while the text stops after five and states the rest: for seven
    // topics 7 - 5 = 2.
    Case cases[] = {
        {"a 19-character topic", Topics({nineteen}, 3, 1), "Оповещения : 1",
         "Абвгдежзийклмнопрс...\n\r   Всего: 3 Новых: 2"},
        {"an 18-character topic", Topics({eighteen}), "Оповещения : 1", "Абвгдежзийклмнопрс\n\r   Всего: 1 Новых: 1"},
        {"two topics", Topics({"Первая", "Вторая"}, 2, 2), "Оповещения : 2",
         "Первая\n\r   Всего: 2 Новых: 0\n\rВторая\n\r   Всего: 2 Новых: 0"},
        {"seven topics", Topics({"1", "2", "3", "4", "5", "6", "7"}), "Оповещения : 7",
         "1\n\r   Всего: 1 Новых: 1\n\r2\n\r   Всего: 1 Новых: 1\n\r3\n\r   Всего: 1 Новых: 1\n\r"
         "4\n\r   Всего: 1 Новых: 1\n\r5\n\r   Всего: 1 Новых: 1\n\r\n\r   ... еще оповещений: 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BalloonTitle(c.topics), c.title) << c.what;
        EXPECT_EQ(BalloonText(c.topics), c.text) << c.what;
    }
}

class NotifyTrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        icon = std::make_unique<TNotifyTrayIcon>(std::make_unique<test::TRecordingTraySurface>(tray), still,
                                                 std::array<QIcon, 2>{alert, program}, "KIV 5.2 ( demo - admin )");
    }

    QApplication& app = testing::App();  // before the pictures
    // Declared before icon and so destroyed after it: the surface that icon owns writes here.
    test::TRecordingTraySurface::Record tray;
    QIcon still = Colour(Qt::blue), alert = Colour(Qt::red), program = Colour(Qt::green);
    std::unique_ptr<TNotifyTrayIcon> icon;
};

TEST_F(NotifyTrayIcon, BlinksBetweenItsTwoFramesAndShowsTheStillIconWhenItStops) {
    EXPECT_EQ(tray.toolTip, "KIV 5.2 ( demo - admin )");
    icon->ShowTrayIcon();
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.icons, std::vector<qint64>{still.cacheKey()});
    tray.icons.clear();
    icon->SetBlinking(true);
    EXPECT_TRUE(icon->Blinking());
    // The timer swaps the frames: wait for two swaps, however slow the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // SetBlinking(true) sets the first frame itself, so three recorded icons mean two swaps. The
    // timer can fire only while events are processed.
    while (tray.icons.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    ASSERT_GE(tray.icons.size(), 3u);
    EXPECT_EQ(tray.icons[0], alert.cacheKey());
    EXPECT_EQ(tray.icons[1], program.cacheKey());
    EXPECT_EQ(tray.icons[2], alert.cacheKey());

    tray.icons.clear();
    icon->SetBlinking(false);
    EXPECT_FALSE(icon->Blinking());
    EXPECT_EQ(tray.icons, std::vector<qint64>{still.cacheKey()});

    // A topic's alert icon takes the first frame's place.
    const QIcon topicAlert = Colour(Qt::yellow);
    icon->SetFrame(0, topicAlert);
    tray.icons.clear();
    icon->SetBlinking(true);
    // Blink() swaps the frame directly, and no events are processed here, so the timer cannot add
    // swaps of its own.
    icon->Blink();
    icon->Blink();
    EXPECT_EQ(tray.icons, (std::vector<qint64>{topicAlert.cacheKey(), program.cacheKey(), topicAlert.cacheKey()}));
    icon->HideTrayIcon();
    EXPECT_FALSE(tray.visible);
}

TEST_F(NotifyTrayIcon, TheBalloonOfAllTopicsShowsTheIconAndStaysTenSeconds) {
    icon->ShowAllNotifyTrayIcon(TTopicsList{});
    EXPECT_TRUE(tray.balloons.empty()) << "no topics, no balloon";
    EXPECT_FALSE(icon->BalloonShowing());
    // ShowTrayIcon() was not called in this test, so the balloon call itself has to make the icon
    // visible.
    icon->ShowAllNotifyTrayIcon(Topics({"Тема"}));
    EXPECT_TRUE(tray.visible);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, "Оповещения : 1");
    EXPECT_EQ(tray.balloons[0].text, "Тема\n\r   Всего: 1 Новых: 1");
    EXPECT_EQ(tray.balloons[0].timeoutMs, 10000);
    EXPECT_TRUE(icon->BalloonShowing());
}

}  // namespace
}  // namespace kiv
