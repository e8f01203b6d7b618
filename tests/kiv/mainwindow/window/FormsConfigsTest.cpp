/*
 * Checks how a list of window configurations is turned into bytes and back, cut down to its bound
 * and searched by tab key. The stored form is a run of items, each a tag, a length and the data,
 * with a window's tabs nested in one item. kGolden and GoldenConfigs describe the same two windows
 * and must be changed together. Damaged input is expected to give the windows read so far, not an
 * error.
 */
#include "kiv/mainwindow/window/FormsConfigs.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

// Two windows: one tab with key data, a 1251 caption and an image in a window with recorded,
// maximized bounds; one bare tab in a window without bounds.
const std::vector<uint8_t> kGolden = {
    0x01, 0x22,                                                                    // window 1: its tabs
    0x01, 0x04, 'm',  'e',  't',  'a',                                             //   module
    0x02, 0x02, 0x01, 0x02,                                                        //   key data
    0x04, 0x06, 0xC4, 0xE5, 0xF0, 0xE5, 0xE2, 0xEE,                                //   caption "Дерево" in 1251
    0x05, 0x04, 0x03, 0x00, 0x00, 0x00,                                            //   image 3
    0x06, 0x08, 0,    0,    0,    0,    0,    0,    0,    0,                       //   lu_time 0
    0x03, 0x14, 0x0A, 0,    0,    0,    0x14, 0,    0,    0,    0x6E, 0, 0, 0,     // bounds 10, 20, 110, 220
    0xDC, 0,    0,    0,    0x01, 0,    0,    0,                                   //   maximized
    0x04, 0x08, 0,    0,    0,    0,    0,    0,    0x00, 0x40,                    // closed at 2.0
    0x01, 0x0D, 0x01, 0x01, 'x',  0x06, 0x08, 0,    0,    0,    0,    0, 0, 0, 0,  // window 2: one bare tab
    0x04, 0x08, 0,    0,    0,    0,    0,    0,    0xE0, 0x3F,                    // closed at 0.5
};

// The second window keeps its defaults, an empty caption, image -1 and no bounds, and these have
// no items in kGolden. Its tab item is therefore only 13 bytes: 3 for the module "x" and 10 for
// the time.
std::vector<TFormConfig> GoldenConfigs() {
    TFormConfig a;
    a.TabInfos.push_back({{"meta", {1, 2}}, {}, "Дерево", 3, 0});
    a.Window = {{10, 20, 110, 220}, 1};
    a.LastUpdTime = 2.0;
    TFormConfig b;
    b.TabInfos.push_back({{"x", {}}, {}, "", -1, 0});
    b.LastUpdTime = 0.5;
    return {a, b};
}

// The sizes are asserted before the lists are indexed. A failed ASSERT leaves only this function,
// so the calling test goes on.
void ExpectSame(const std::vector<TFormConfig>& got, const std::vector<TFormConfig>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].TabInfos.size(), want[i].TabInfos.size()) << i;
        for (size_t t = 0; t < got[i].TabInfos.size(); ++t) {
            const TTabInfo &g = got[i].TabInfos[t], &w = want[i].TabInfos[t];
            EXPECT_EQ(g.key, w.key);
            EXPECT_EQ(g.advdata, w.advdata);
            EXPECT_EQ(g.caption, w.caption);
            EXPECT_EQ(g.image, w.image);
        }
        EXPECT_EQ(got[i].Window.Bounds.Left, want[i].Window.Bounds.Left);
        EXPECT_EQ(got[i].Window.Bounds.Bottom, want[i].Window.Bounds.Bottom);
        EXPECT_EQ(got[i].Window.Options, want[i].Window.Options);
        EXPECT_EQ(got[i].LastUpdTime, want[i].LastUpdTime);
    }
}

TEST(FormsConfigs, WritesAndReadsTheGoldenBytes) {
    EXPECT_EQ(WriteFormsConfigs(GoldenConfigs()), kGolden);
    std::vector<TFormConfig> read;
    ReadFormsConfigs(kGolden, read);
    ExpectSame(read, GoldenConfigs());
}

TEST(FormsConfigs, WindowsWithoutTabsSurviveOnlyAsTheLast) {
    std::vector<TFormConfig> configs = GoldenConfigs();
    configs.insert(configs.begin(), TFormConfig{});  // left out when written
    EXPECT_EQ(WriteFormsConfigs(configs), kGolden);
    std::vector<TFormConfig> read;
    // A lone window without tabs is also the last one, so one window comes back. Reading no bytes
    // at all gives one as well, as the "empty" case below shows.
    ReadFormsConfigs(WriteFormsConfigs({TFormConfig{}}), read);
    EXPECT_EQ(read.size(), 1u);
}

TEST(FormsConfigs, DamagedBytesGiveWhatWasReadBefore) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t windows;
    };
    // 36 bytes are exactly the first window's tab item: tag, length and 0x22 = 34 bytes of data.
    std::vector<uint8_t> shortBounds(kGolden.begin(), kGolden.begin() + 36);
    shortBounds.insert(shortBounds.end(), {0x03, 0x13});  // bounds of 19 bytes
    shortBounds.insert(shortBounds.end(), 19, 0);
    // The last item has 10 bytes; without 5 of them its time keeps 3 of 8. The second window's tab
    // was read before that, so both windows count.
    std::vector<uint8_t> cut(kGolden.begin(), kGolden.end() - 5);
    // The 6 nested bytes open with an image item (tag 5), although a tab begins only with its
    // module (tag 1).
    std::vector<uint8_t> badTab = {0x01, 0x06, 0x05, 0x02, 0x01, 0x00, 0x01, 0x00};  // image of 2 bytes
    const Case cases[] = {
        {"empty", {}, 1},
        {"bounds of 19 bytes", shortBounds, 1},
        {"cut in the last item", cut, 2},
        {"a tab item before any tab, then a short image", badTab, 1},
        {"a length past the end", {0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 1},
    };
    for (const Case& c : cases) {
        std::vector<TFormConfig> read;
        ReadFormsConfigs(c.bytes, read);
        EXPECT_EQ(read.size(), c.windows) << c.what;
    }
    std::vector<TFormConfig> read;
    ReadFormsConfigs(shortBounds, read);
    ASSERT_EQ(read.size(), 1u);
    // The tab stood before the faulty bounds and is kept.
    EXPECT_EQ(read[0].TabInfos.size(), 1u);
}

TEST(FormsConfigs, KeepsNineAndNeverTheLastClosed) {
    std::vector<TFormConfig> configs;
    // Times 5, 3, 9, 1, ...; the last one added (time 0) is the window closed last.
    const double times[] = {5, 3, 9, 1, 7, 6, 8, 4, 10, 2, 0};
    for (double t : times) {
        TFormConfig c;
        c.LastUpdTime = t;
        configs.push_back(c);
    }
    // Two of the eleven must go. The last has the smallest time, 0, but is exempt, so the oldest
    // of the others, 1 and 2, are dropped and the rest keep their order.
    TrimFormsConfigs(configs);
    ASSERT_EQ(configs.size(), kMaxFormsConfigs);
    std::vector<double> left;
    for (const TFormConfig& c : configs) left.push_back(c.LastUpdTime);
    EXPECT_EQ(left, (std::vector<double>{5, 3, 9, 7, 6, 8, 4, 10, 0}));
}

TEST(FormsConfigs, OfEqualOldestTimesTheFirstGoes) {
    // Each window is told apart by its caption; the windows at time 1 share the oldest time.
    const double times[] = {4, 1, 3, 1, 5, 6, 1, 7, 8, 9, 1};
    std::vector<TFormConfig> configs;
    for (size_t i = 0; i < std::size(times); ++i) {
        TFormConfig c;
        c.LastUpdTime = times[i];
        c.TabInfos.push_back({{"m", {}}, {}, std::to_string(i), -1, 0});
        configs.push_back(c);
    }
    // Windows 1, 3, 6 and 10 share time 1. The last is exempt, and two removals bring eleven down
    // to nine.
    TrimFormsConfigs(configs);
    std::vector<std::string> left;
    for (const TFormConfig& c : configs) left.push_back(c.TabInfos[0].caption);
    // Windows 1 and 3 go (the first two at the oldest time); 6 stays, and 10, closed last, too.
    EXPECT_EQ(left, (std::vector<std::string>{"0", "2", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(FormsConfigs, FindsAndRemovesTabsByKey) {
    std::vector<TFormConfig> configs = GoldenConfigs();
    // A copy of the first window at index 2 gives the same key twice, for the search and for the
    // removal.
    configs.push_back(GoldenConfigs()[0]);
    EXPECT_EQ(FindConfigWithKey(configs, {"x", {}}), 1);
    // Index 2 matches too; the first match is returned.
    EXPECT_EQ(FindConfigWithKey(configs, {"meta", {1, 2}}), 0);
    // The key data must match as a whole: {1} is only the beginning of {1, 2}, so nothing is found
    // and the result is -1.
    EXPECT_EQ(FindConfigWithKey(configs, {"meta", {1}}), -1);
    // Removes the tab from both windows that have it. The emptied windows stay in the list, so the
    // indexes do not move.
    RemoveTabsWithKey(configs, {"meta", {1, 2}});
    EXPECT_TRUE(configs[0].TabInfos.empty());
    EXPECT_TRUE(configs[2].TabInfos.empty());
    EXPECT_EQ(configs[1].TabInfos.size(), 1u);
}

}  // namespace
}  // namespace kiv
