// The version texts, comparisons and names of the folder renewal.
#include "agent/FolderRenewal.h"

#include <gtest/gtest.h>

namespace kva {
namespace {

// Text ahead of the first digit is skipped, and reading ends at the first gap in the dotted
// numbers, keeping what came before: "5..6" gives {5} and "4.x.1" gives {4}. A number too large
// for int32_t yields no version at all, not a wrapped value.
TEST(FolderRenewal, VersionTextsReadAsTheClientReadsThem) {
    const struct {
        const char* text;
        std::vector<int32_t> numbers;
    } cases[] = {
        {"3.1.15", {3, 1, 15}},
        {"v3.1.15\r\n", {3, 1, 15}},
        {"  version 2.0", {2, 0}},
        {"4.x.1", {4}},
        {"5..6", {5}},
        {"no digits", {}},
        {"", {}},
        {"7.", {7}},
        {"99999999999.1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFolderVersion(c.text), c.numbers) << c.text;
}

// The first number that differs decides, so {10} beats {9, 99}. An equal version is not newer, and
// neither is {3, 1} against {3, 1, 0}.
TEST(FolderRenewal, NewerComparesNumberByNumber) {
    const struct {
        std::vector<int32_t> ours, theirs;
        bool newer;
    } cases[] = {
        {{3, 1, 15}, {3, 1, 14}, true},
        {{3, 1, 15}, {3, 1, 15}, false},
        {{3, 1, 15}, {3, 2}, false},
        {{3, 1, 15}, {3, 1}, true},
        {{3, 1}, {3, 1, 0}, false},
        {{3, 1}, {3, 1, 1}, false},
        {{1}, {}, true},
        {{}, {}, false},
        {{10}, {9, 99}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(NewerVersion(c.ours, c.theirs), c.newer);
}

TEST(FolderRenewal, NamesThatMayBeLookedUp) {
    // Single dots are fine, even a leading one, but two in a row are refused even inside a plain
    // name such as "a..b".
    for (const char* good : {"dictionaries", "словари", "a.b", ".hidden"}) EXPECT_TRUE(RenewableName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "a/..", "a/b", "a\\b", "/abs", "a..b", "tab\there"})
        EXPECT_FALSE(RenewableName(bad)) << bad;
    // The explicit length keeps the embedded zero byte; built from the bare literal, the string
    // would end at "nul".
    EXPECT_FALSE(RenewableName(std::string("nul\0x", 5)));
    EXPECT_FALSE(RenewableName(std::string(256, 'a')));
}

}  // namespace
}  // namespace kva
