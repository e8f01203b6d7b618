/*
 * Checks how a version becomes text: three numbers joined by dots, then the build when it is not
 * zero, with negative numbers printed as they are.
 */
#include "kiv/login/FavRefProps.h"

#include <gtest/gtest.h>

#include "kiv/login/LoginConnect.h"

namespace kiv {
namespace {

TEST(FavRefProps, VersionTexts) {
    EXPECT_EQ(ClientVersionText(), "5.2.1205");
    const struct {
        TVersionInfo v;
        const char* text;
    } cases[] = {
        {{5, 2, 1205, 0}, "5.2.1205"}, {{5, 2, 1205, 7}, "5.2.1205 build 7"}, {{-1, 0, -3, -2}, "-1.0.-3 build -2"}};
    for (const auto& c : cases) EXPECT_EQ(VersionInfoToStr(c.v), c.text);
}

}  // namespace
}  // namespace kiv
