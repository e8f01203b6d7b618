// The collation of UTF-16 texts in local sorts: which locale the environment names, and the order
// ICU gives Russian and Latin texts under the Russian and the English rules.
#include "kivnet/rowsets/sort/SortCollator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kivnet {
namespace {

TEST(CollationLocaleName, TakesTheFirstSetVariableWithoutCodeSetAndModifier) {
    const struct {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru_RU"},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "en_US"},
        {"de_DE@euro", "en_US.UTF-8", "ru_RU.UTF-8", "de_DE"},
        {"", "", "ru_RU", "ru_RU"},
        {nullptr, "C", "ru_RU.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},
        {"C.UTF-8", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollationLocaleName(c.lcAll, c.lcCollate, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " " << (c.lang ? c.lang : "-");
}

std::vector<std::u16string> Sorted(const SortCollator& collator, std::vector<std::u16string> texts) {
    std::sort(texts.begin(), texts.end(), [&collator](const std::u16string& a, const std::u16string& b) {
        return collator.Compare(a.c_str(), b.c_str()) < 0;
    });
    return texts;
}

const std::vector<std::u16string> kMixed = {u"Zebra", u"ёж",  u"apple", u"Ель", u"еж",   u"Apple", u"банан",
                                            u"Еж",    u"ель", u"10",    u"9",   u"ёлка", u"елка"};

TEST(SortCollator, OrdersRussianAndLatinTextsAsTheLocaleSays) {
    const struct {
        const char* locale;
        std::vector<std::u16string> expected;
    } cases[] = {
        // Letters first by base letter, then ё after е, then lower case before upper case; the
        // Russian rules put Cyrillic before Latin, the English ones after it.
        {"ru_RU",
         {u"10", u"9", u"банан", u"еж", u"Еж", u"ёж", u"елка", u"ёлка", u"ель", u"Ель", u"apple", u"Apple", u"Zebra"}},
        {"en_US",
         {u"10", u"9", u"apple", u"Apple", u"Zebra", u"банан", u"еж", u"Еж", u"ёж", u"елка", u"ёлка", u"ель", u"Ель"}},
    };
    for (const auto& c : cases) {
        SortCollator collator(c.locale);
        EXPECT_EQ(Sorted(collator, kMixed), c.expected) << c.locale << " (ICU's " << collator.ValidLocale() << ")";
    }
}

TEST(SortCollator, TheFourWordsOfTheHedgehogTable) {
    SortCollator collator("ru_RU");
    const std::vector<std::u16string> expected = {u"еж", u"Еж", u"ёж", u"ель"};
    EXPECT_EQ(Sorted(collator, {u"ёж", u"ель", u"Еж", u"еж"}), expected);
    EXPECT_EQ(collator.Compare(u"еж", u"еж"), 0);
    EXPECT_LT(collator.Compare(u"", u"а"), 0);
}

TEST(SortCollator, AnUnknownLocaleStillSortsByTheRootRules) {
    SortCollator collator("xx_YY");
    EXPECT_LT(collator.Compare(u"apple", u"Zebra"), 0);
    EXPECT_LT(collator.Compare(u"еж", u"ёж"), 0);
}

}  // namespace
}  // namespace kivnet
