/*
 * Writes values under one test key and reads them back as text, raw bytes, flags and whole keys,
 * so the stored bytes and the results for missing data are both pinned down. Tests share the key
 * and names such as "Bin", which one test writes and another expects to be absent, so a test must
 * start without values left by its neighbours. Calls that name no root are expected to work under
 * the current user.
 */
#include "rtl/tools/system/RegUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "../TempConfig.h"

using namespace kiv;

namespace {

// Relative to the root: after a write with no root given, the key is looked up under
// HKEY_CURRENT_USER and must be there.
constexpr const char* kKey = "Software\\Norvane\\Quorvel\\Test";

class RegUtilsTest : public ::testing::Test {
protected:
    // Built before a test body and destroyed after it, since gtest makes a new fixture object per
    // test; the bodies never touch it.
    test::TempConfig config;
};

TEST_F(RegUtilsTest, TextsComeBackAsWritten) {
    // 1023 characters stay just under the 1024 that a text read returns.
    const std::string texts[] = {"", "plain", "Путь\\к папке", std::string(1023, 'x'), "a\tb c"};
    for (const std::string& t : texts) {
        ASSERT_TRUE(StringToRegistry(kKey, "Text", t)) << t;
        EXPECT_EQ(StringFromRegistry(kKey, "Text"), t);
    }
    // Stored as UTF-16 with the terminating zero: 2 x length + 2 bytes.
    ASSERT_TRUE(StringToRegistry(kKey, "Text", "Юг"));
    // U+042E and U+0433 are stored low byte first, so two letters take 2 x 2 + 2 = 6 bytes.
    EXPECT_EQ(BytesFromRegistry(kKey, "Text"), (std::vector<uint8_t>{0x2E, 0x04, 0x33, 0x04, 0, 0}));
}

TEST_F(RegUtilsTest, LongTextsAreCutAtTheBuffer) {
    ASSERT_TRUE(StringToRegistry(kKey, "Long", std::string(3000, 'y')));
    // The write accepts all 3000 characters; the cut happens without an error.
    EXPECT_EQ(StringFromRegistry(kKey, "Long"), std::string(1024, 'y'));
    // A binary value read as text stops at its first zero character.
    ASSERT_TRUE(DataToRegistry(kKey, "Bin", "A\0B\0\0\0C\0", 8));
    // The eight bytes are the units A, B, 0, C, so C is lost.
    EXPECT_EQ(StringFromRegistry(kKey, "Bin"), "AB");
}

TEST_F(RegUtilsTest, MissingKeysAndValuesGiveEmptyResults) {
    std::string s = "was here";
    s = StringFromRegistry("Software\\Missing", "Text");
    EXPECT_EQ(s, "");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Missing"));
    EXPECT_FALSE(BoolFromRegistry(kKey, "Flag"));
    EXPECT_TRUE(BytesFromRegistry(kKey, "Bin").empty());
    EXPECT_EQ(StringDataFromRegistry(kKey, "Bin"), "");
    // Filled with nines so that the failed read can be seen to clear the buffer.
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(DataFromRegistry(kKey, "Bin", buffer, sizeof buffer));
    // The OR is 0 just when all four bytes are 0.
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_EQ(DeleteValue("Software\\Missing", "x"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegUtilsTest, BinaryAndFlagValues) {
    // A null pointer is accepted with length 0. The empty value then reads like a missing one.
    ASSERT_TRUE(DataToRegistry(kKey, "Empty", nullptr, 0));
    EXPECT_TRUE(BytesFromRegistry(kKey, "Empty").empty());
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kKey));

    // The explicit length keeps the zero byte, which would end a C string.
    ASSERT_TRUE(StringDataToRegistry(kKey, "Raw", std::string("\xC0\x00\xFF", 3)));
    EXPECT_EQ(StringDataFromRegistry(kKey, "Raw"), std::string("\xC0\x00\xFF", 3));

    uint8_t small[2];
    EXPECT_FALSE(DataFromRegistry(kKey, "Raw", small, sizeof small));  // does not fit
    uint8_t big[5] = {7, 7, 7, 7, 7};
    ASSERT_TRUE(DataFromRegistry(kKey, "Raw", big, sizeof big));
    // Three bytes come from the value and the other two sevens are zeroed.
    EXPECT_EQ(std::vector<uint8_t>(big, big + 5), (std::vector<uint8_t>{0xC0, 0, 0xFF, 0, 0}));

    for (bool flag : {true, false, true}) {
        ASSERT_TRUE(BoolToRegistry(kKey, "Flag", flag));
        EXPECT_EQ(BoolFromRegistry(kKey, "Flag"), flag);
    }
    // The last pass stored true, as a four-byte number with the low byte first.
    EXPECT_EQ(BytesFromRegistry(kKey, "Flag"), (std::vector<uint8_t>{1, 0, 0, 0}));

    EXPECT_EQ(DeleteValue(kKey, "Flag"), 0);
    EXPECT_FALSE(BoolFromRegistry(kKey, "Flag"));
}

TEST_F(RegUtilsTest, TheMachineRootIsReadOnly) {
    EXPECT_FALSE(StringToRegistry(kKey, "Text", "x", HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(BoolToRegistry(kKey, "Flag", true, HKEY_LOCAL_MACHINE));
    // After the refused writes a read from that root finds no text.
    EXPECT_EQ(StringFromRegistry(kKey, "Text", HKEY_LOCAL_MACHINE), "");
}

}  // namespace
