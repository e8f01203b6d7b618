#include "kivnet/requests/CommandNames.h"

#include <gtest/gtest.h>

#include "kivnet/adt/core/StringBuilder.h"

namespace {

TEST(CommandNames, KnownCodesHaveTheirNamesOthersTheirNumber) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {1, "rqGetNodeInfo"},
        {5, "rqGetNodeChildrenInfo"},
        {35, "rqCheckDeleteRow"},
        {69, "rqDownloadClient"},
        {9, "9"},
        {0, "0"},
        {4294967295u, "4294967295"},
    };
    for (const Case& c : cases) {
        adt::StringBuilder text;
        kivnet::AppendCommandName(text, c.code);
        EXPECT_STREQ(text.c_str(), c.text);
    }
    EXPECT_EQ(kivnet::CommandName(29), nullptr);
}

}  // namespace
