/*
 * Checks the New Year decoration in three steps: whether a date falls in the season and for which
 * year, which picture index a tick should show, and what picture an index yields. The first two
 * steps take the date, time and random number as arguments, so their tables fix every input and no
 * clock is read. The last one builds pixmaps and therefore needs the Qt application first.
 */
#include "kiv/mainwindow/window/NewYearIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

struct TModeCase {
    QDate date;
    bool on;
    // Compared only when on is true; the 0 in the rows outside the season is a filler. The year is
    // the one being greeted, so 19 December 2026 and 19 January 2027 both give 2027.
    int year;
};

class NewYearModeTable : public ::testing::TestWithParam<TModeCase> {};

TEST_P(NewYearModeTable, FromTheNineteenthOfDecemberToTheNineteenthOfJanuary) {
    const TNewYearMode m = NewYearModeOn(GetParam().date);
    EXPECT_EQ(m.on, GetParam().on);
    if (m.on) {
        EXPECT_EQ(m.year, GetParam().year);
    }
}

// Each end of the season is tested with its outer neighbour: 18 December is off and the 19th on,
// 19 January is on and the 20th off. 19 June shares the day number but not the month.
INSTANTIATE_TEST_SUITE_P(
    Dates, NewYearModeTable,
    ::testing::Values(TModeCase{QDate(2026, 12, 18), false, 0}, TModeCase{QDate(2026, 12, 19), true, 2027},
                      TModeCase{QDate(2026, 12, 31), true, 2027}, TModeCase{QDate(2027, 1, 1), true, 2027},
                      TModeCase{QDate(2027, 1, 19), true, 2027}, TModeCase{QDate(2027, 1, 20), false, 0},
                      TModeCase{QDate(2027, 6, 19), false, 0}));

struct TIndexCase {
    const char* name;
    // The index shown before the tick, -1 for none.
    int current;
    QTime time;
    int year;
    int random;
    int expected;
};

class NewYearIndexTable : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(NewYearIndexTable, ShowsInTheFirstHalfOfEveryThirdMinute) {
    const TIndexCase& p = GetParam();
    int asked = 0;
    // The callback counts its calls: one tick may draw at most one random number.
    const int index = NextNewYearIndex(p.current, p.time, p.year, [&] {
        ++asked;
        return p.random;
    });
    EXPECT_EQ(index, p.expected);
    EXPECT_LE(asked, 1);
}

// A shown picture is kept whatever the random number says: at 10:03:20 index 4 stays although 6 is
// offered. It goes only in the second half of a third minute, so 10:04:50 keeps it and 10:06:31
// removes it.
INSTANTIATE_TEST_SUITE_P(Ticks, NewYearIndexTable,
                         ::testing::Values(TIndexCase{"StartsOnMinuteThree", -1, QTime(10, 3, 5), 2027, 4, 4},
                                           TIndexCase{"NotOnOtherMinutes", -1, QTime(10, 4, 5), 2027, 4, -1},
                                           TIndexCase{"KeptWhileShown", 4, QTime(10, 3, 20), 2027, 6, 4},
                                           TIndexCase{"KeptThroughMinuteFour", 4, QTime(10, 4, 50), 2027, 6, 4},
                                           TIndexCase{"GoesInTheSecondHalf", 4, QTime(10, 6, 31), 2027, 6, -1},
                                           TIndexCase{"NineIsNone", -1, QTime(10, 0, 0), 2027, 9, -1},
                                           TIndexCase{"SevenInTheCycleYear", -1, QTime(10, 0, 0), 2033, 7, 7},
                                           TIndexCase{"EightInTheCycleYear", -1, QTime(10, 0, 0), 2021, 8, 8},
                                           TIndexCase{"SevenInAnotherYearIsNone", -1, QTime(10, 0, 0), 2027, 7, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewYearPicture, NineDifferentPicturesOfTwentyFourPixels) {
    testing::App();
    std::set<QByteArray> seen;
    for (int i = 0; i < 9; ++i) {
        const QPixmap picture = NewYearPicture(i);
        ASSERT_FALSE(picture.isNull()) << i;
        EXPECT_EQ(picture.size(), QSize(24, 24));
        const QImage image = picture.toImage();
        // The pixels are copied into the set, so two equal pictures would leave fewer than nine
        // entries.
        seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_TRUE(NewYearPicture(9).isNull());
    EXPECT_TRUE(NewYearPicture(-1).isNull());
}

}  // namespace
}  // namespace kiv
