// Style records and marker numbering.
#include <gtest/gtest.h>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {
namespace {

TEST(RVStyle, FindSuchStyleComparesEveryPropertyFromTheStart) {
    TRVStyle style;
    style.TextStyles.resize(4);
    style.TextStyles[1].Size = 20;
    style.TextStyles[3].Size = 20;
    // The name differs from that of the wanted style, yet the search from 2 still finds 3: names
    // take no part in the comparison.
    style.TextStyles[3].StyleName = "другое имя";
    TFontInfo wanted;
    wanted.Size = 20;
    EXPECT_EQ(style.FindSuchStyle(0, wanted), 1);
    EXPECT_EQ(style.FindSuchStyle(2, wanted), 3);
    wanted.Jump = true;
    EXPECT_EQ(style.FindSuchStyle(0, wanted), -1);

    style.ParaStyles.resize(3);
    style.ParaStyles[2].SpaceAfter = 4;
    TParaInfo para;
    // The start index is itself a candidate: style 1 has the default properties and is returned at
    // once.
    EXPECT_EQ(style.FindSuchStyle(1, para), 1);
    para.SpaceAfter = 4;
    EXPECT_EQ(style.FindSuchStyle(0, para), 2);
    para.BackgroundColor = clBlack;
    EXPECT_EQ(style.FindSuchStyle(0, para), -1);

    TRVStyle copy;
    copy.Assign(style);
    EXPECT_EQ(copy.FindSuchStyle(0, para), -1);
    EXPECT_EQ(copy.TextStyles[3].StyleName, "другое имя");
}

struct Numbered {
    int32_t list, level, startFrom;
    bool reset;
    std::string shown;
};

TEST(RVMarkers, RecountNumbersEachListAndLevel) {
    TRVStyle style;
    TRVListInfo numbers;
    TRVListLevel top;
    top.ListType = rvlstDecimal;
    top.FormatString = "%s.";
    TRVListLevel sub;
    sub.ListType = rvlstLowerAlpha;
    // "%0:s" takes the counter of level 0 and "%s" the level's own, so the second sub-item under 1
    // reads "1.b)".
    sub.FormatString = "%0:s.%s)";
    sub.StartFrom = 1;
    numbers.Levels = {top, sub};
    TRVListInfo roman;
    TRVListLevel upper;
    upper.ListType = rvlstUpperRoman;
    upper.FormatString = "%s";
    upper.StartFrom = 3;
    roman.Levels = {upper};
    TRVListInfo bullets;
    TRVListLevel bullet;
    bullet.FormatString = "- ";
    bullets.Levels = {bullet};
    style.ListStyles = {numbers, roman, bullets};

    // Each list keeps its own count: list 1 goes from III to IV although other markers stand
    // between. A new top-level number restarts the letters, so "2." is followed by "2.a)". With
    // reset set, the count takes startFrom, here 9 and 27. A level or list that doesn't exist
    // shows nothing.
    const std::vector<Numbered> markers = {
        {0, 0, 1, false, "1."},  {0, 1, 1, false, "1.a)"}, {0, 1, 1, false, "1.b)"}, {1, 0, 1, false, "III"},
        {0, 0, 1, false, "2."},  {0, 1, 1, false, "2.a)"}, {2, 0, 1, false, "- "},   {0, 0, 9, true, "9."},
        {1, 0, 1, false, "IV"},  {1, 0, 27, true, "XXVII"}, {0, 5, 1, false, ""},    {7, 0, 1, false, ""}};
    TCustomRVData list(&style);
    for (const Numbered& m : markers) list.AddItem(std::make_unique<TRVMarkerItemInfo>(m.list, m.level, m.startFrom, m.reset));
    list.Markers().Recount(style);
    for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(list.Markers().Marker(i).DisplayString, markers[i].shown) << i;
}

TEST(RVMarkers, CounterTexts) {
    struct Case {
        int32_t type, counter;
        const char* text;
    };
    // Letters run on past z without a zero digit: 27 is 26 + 1, "aa", and 52 is 26 + 26, "AZ".
    // Roman numerals have no zero, so 0 stays a digit.
    for (const Case& c : {Case{rvlstDecimal, 12, "12"}, Case{rvlstLowerAlpha, 1, "a"}, Case{rvlstLowerAlpha, 27, "aa"},
                          Case{rvlstUpperAlpha, 52, "AZ"}, Case{rvlstLowerRoman, 1994, "mcmxciv"},
                          Case{rvlstUpperRoman, 4, "IV"}, Case{rvlstUpperRoman, 0, "0"}, Case{rvlstBullet, 3, ""}})
        EXPECT_EQ(TRVMarkerList::CounterText(c.type, c.counter), c.text) << c.type << " " << c.counter;
}

}  // namespace
}  // namespace pagora::rt
