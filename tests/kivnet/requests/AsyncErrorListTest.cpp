#include "kivnet/requests/AsyncErrorList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../RequestTestSupport.h"

namespace {

using kivnet::AsyncErrorList;
using AsyncErrorListTest = kivtest::RequestTest;

TEST_F(AsyncErrorListTest, AddsNonEmptyTextsWithLineBreaksAndCountsThem) {
    AsyncErrorList list;
    list.Add(nullptr);
    list.Add("");
    EXPECT_EQ(list.Count(), 0);
    list.Add("x");
    EXPECT_EQ(list.Count(), 1);
    std::string content;
    list.GetContent(content);
    EXPECT_EQ(content, "x\r\n");
    list.Clear();
    list.GetContent(content);
    EXPECT_EQ(content, "");
    EXPECT_EQ(list.Count(), 1) << "the count survives Clear";
}

TEST_F(AsyncErrorListTest, GetErrorsCutsToTheBuffer) {
    AsyncErrorList list;
    list.Add("abcdef");
    struct Case {
        int32_t size;
        const char* text;
    };
    const Case cases[] = {{1, ""}, {4, "abc"}, {100, "abcdef\r\n"}};
    for (const Case& c : cases) {
        char buffer[100];
        std::memset(buffer, 'z', sizeof buffer);
        list.GetErrors(buffer, c.size);
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched[2] = {'q', 'q'};
    list.GetErrors(untouched, 0);
    EXPECT_EQ(untouched[0], 'q');
}

TEST_F(AsyncErrorListTest, FlagAndFirstNodeId) {
    AsyncErrorList list;
    EXPECT_FALSE(list.AcceptAllErrors());
    list.SetAcceptAllErrors(true);
    EXPECT_TRUE(list.AcceptAllErrors());
    list.SetFirstNodeId(12);
    list.SetFirstNodeId(13);
    EXPECT_EQ(list.FirstNodeId(), 12);
}

TEST_F(AsyncErrorListTest, TakingTheContentLosesNoLineAddedMeanwhile) {
    AsyncErrorList list;
    constexpr int kLines = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) list.Put("l");
    });
    std::string all;
    while (all.size() < kLines * 3u) {
        std::string part;
        list.TakeContent(part);
        all += part;
    }
    writer.join();
    EXPECT_EQ(all.size(), kLines * 3u);
    EXPECT_EQ(list.Count(), kLines);
}

}  // namespace
