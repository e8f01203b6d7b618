#include "kiv/mainwindow/window/TabCaptions.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// A fixed font: Latin and the ellipsis' units are 5 pixels wide, Cyrillic 8, a blank 3.
std::vector<int> FixedWidths(const QString& text) {
    std::vector<int> w;
    for (QChar ch : text) w.push_back(ch == ' ' ? 3 : ch.unicode() >= 0x400 && ch.unicode() < 0x500 ? 8 : 5);
    return w;
}

TCaptionTab Tab(const QString& full, int width, bool pinned = false, bool image = false) {
    TCaptionTab t;
    t.full = full;
    t.width = width;
    t.pinned = pinned;
    t.hasImage = image;
    return t;
}

// A record's caption by itself: the widths available are width - 60 for an unpinned tab without
// image (edges 44, close button 16); the ellipsis ".. " is 13.
struct TAdaptCase {
    const char* name;
    QString full;
    int c;  // the first distinguishing character
    int width;
    QString expected;
};

class AdaptTabCaptionTable : public ::testing::TestWithParam<TAdaptCase> {};

TEST_P(AdaptTabCaptionTable, ShortensToHeadEllipsisAndTail) {
    const TAdaptCase& p = GetParam();
    const TCaptionTab tab = Tab(p.full, p.width);
    EXPECT_EQ(AdaptTabCaption(tab, TTabRec{p.c, 0, 0}, FixedWidths), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdaptTabCaptionTable,
    ::testing::Values(
        // Nothing shared: the full caption.
        TAdaptCase{"NothingShared", "Table of contents", 0, 110, "Table of contents"},
        // W = 100: the head takes characters while 50 + 13 < left: 8 characters (left 60); the
        // tail from c (20) takes "ZZZZ" (left 27), then the characters before c while room is
        // left, six of them down to -3: the last one, which overdraws, stays.
        TAdaptCase{"RoomLeftTakesCharsBeforeC", "aaaaaaaaaaaaaaaaaaaaZZZZ", 20, 160, "aaaaaaaa.. aaaaaaZZZZ"},
        // The same with only four characters before c: the tail reaches the head, nothing is cut.
        TAdaptCase{"TailMeetsHead", "aaaaaaaaaaaaZZZZ", 12, 160, "aaaaaaaaaaaaZZZZ"},
        // W = 40: head while 20 + 13 < left: two characters (left 30), 17 after the ellipsis, the
        // tail "bcdefgh" eats it: the distinguishing end is kept as it is.
        TAdaptCase{"TailOverflows", "xxxxxxxxxxbcdefgh", 10, 100, "xx.. bcdefgh"},
        // The head reaches c before the room halves: the whole caption fits.
        TAdaptCase{"HeadReachesC", "abcdef", 3, 192, "abcdef"},
        // Cyrillic is wider: W = 56, head while 28 + 13 < left: two letters (left 40), 27 after the
        // ellipsis, the tail "Яb" (13) leaves 14, "ж" before c leaves 6, then p meets the head.
        TAdaptCase{"MixedCyrillicLatin", "жжжжЯb", 4, 116, "жжжжЯb"},
        // One character more: W = 55, head 2 Cyrillic (left 39), 26, tail "Яb" leaves 13, "ж"
        // leaves 5, "ж" leaves -3: that one overdraws and stays, the third is cut.
        TAdaptCase{"OneCharOverIsCut", "жжжжжЯb", 5, 115, "жж.. жжЯb"},
        // Only the ellipsis fits: W = 13, the head takes nothing (6 + 13 >= 13), the ellipsis
        // leaves 0: head empty, ".. " and the caption from c.
        TAdaptCase{"OnlyEllipsisFits", "abcdefgh", 4, 73, ".. efgh"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdaptTabCaptions, SharedBeginningsAreShortenedAndTheTreeTabKeepsItsCaption) {
    std::vector<TCaptionTab> tabs = {Tab("Справочник сотрудников отдела продаж", 110),
                                     Tab("Справочник сотрудников отдела кадров", 110), Tab("Отчёт", 110),
                                     Tab("Справочник сотрудников отдела", 110)};
    tabs.back().keepFull = true;
    AdaptTabCaptions(tabs, FixedWidths);
    // W = 50: the head "Сп" (left 34), 21 after the ellipsis; the distinguishing words overflow.
    EXPECT_EQ(tabs[0].adapted, "Сп.. продаж");
    EXPECT_EQ(tabs[1].adapted, "Сп.. кадров");
    EXPECT_EQ(tabs[2].adapted, "Отчёт");
    EXPECT_EQ(tabs[3].adapted, tabs[3].full);
}

TEST(AdaptTabCaptions, EqualCaptionsEndTogetherAndAreShortenedAlike) {
    std::vector<TCaptionTab> tabs = {Tab("Справочник продаж", 110), Tab("Справочник продаж", 110)};
    AdaptTabCaptions(tabs, FixedWidths);
    // Both end at once: the tail takes the last characters that fit, "даж" with the overdrawn "д".
    EXPECT_EQ(tabs[0].adapted, "Сп.. даж");
    EXPECT_EQ(tabs[1].adapted, tabs[0].adapted);
}

TEST(AdaptTabCaptions, APrefixEndsFirstAndWideTabsKeepEverything) {
    std::vector<TCaptionTab> tabs = {Tab("Проект", 192), Tab("Проект 2", 192), Tab("Прочее", 192)};
    AdaptTabCaptions(tabs, FixedWidths);
    for (const TCaptionTab& t : tabs) EXPECT_EQ(t.adapted, t.full);
    // Narrow, the longer one shows the head, the ellipsis and its end.
    std::vector<TCaptionTab> narrow = {Tab("Proekt nomer odin dlinniy", 90), Tab("Proekt nomer odin dlinniy 2", 90)};
    AdaptTabCaptions(narrow, FixedWidths);
    EXPECT_EQ(narrow[1].adapted.right(2), " 2");
    EXPECT_TRUE(narrow[1].adapted.contains(".. "));
}

TEST(AdaptTabCaptions, AFailedMeasurementKeepsTheFullCaption) {
    std::vector<TCaptionTab> tabs = {Tab("abcdefghij1", 70), Tab("abcdefghij2", 70)};
    AdaptTabCaptions(tabs, [](const QString&) { return std::vector<int>{}; });
    EXPECT_EQ(tabs[0].adapted, tabs[0].full);
    EXPECT_EQ(tabs[1].adapted, tabs[1].full);
}

TEST(AdaptTabCaptions, PinnedAndImageChangeTheRoom) {
    // Pinned: 16 more pixels; an image: 16 fewer.
    const QString full = "aaaaaaaaaaaaZZZZ";
    const TTabRec rec{12, 0, 0};
    const QString plain = AdaptTabCaption(Tab(full, 160), rec, FixedWidths);
    EXPECT_EQ(AdaptTabCaption(Tab(full, 144, true, false), rec, FixedWidths), plain);
    EXPECT_EQ(AdaptTabCaption(Tab(full, 176, false, true), rec, FixedWidths), plain);
}

}  // namespace
}  // namespace kiv
