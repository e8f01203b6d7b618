/*
 * Checks that a parameter value keeps its integer, double, narrow and wide forms in step whichever
 * setter is used, and that lists of values copy deeply. ExpectParts compares the forms together,
 * so a setter that leaves an old part behind fails. The binary part is tested apart, because the
 * other setters leave it alone.
 */
#include "kivnet/datasources/params/ParamValue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace kivnet {
namespace {

struct Parts {
    bool is_null;
    int32_t as_integer;
    double as_double;
    const char* as_string;
    const char16_t* as_unicode;
};

void ExpectParts(const ParamValue& v, const Parts& p) {
    EXPECT_EQ(v.is_null, p.is_null);
    EXPECT_EQ(v.as_integer, p.as_integer);
    EXPECT_DOUBLE_EQ(v.as_double, p.as_double);
    EXPECT_STREQ(v.as_string.c_str(), p.as_string);
    EXPECT_EQ(std::u16string(v.as_unicode.c_str()), std::u16string(p.as_unicode));
}

// The numbers of texts follow the C rules whatever the locale: a Russian locale would read "2.5"
// as 2 with the run-time's own conversions.
class ParamValueInRussianLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is copied into a string at once, since a later setlocale call may overwrite the
        // text the pointer refers to.
        saved_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the Russian locale is installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(ParamValueInRussianLocale, EverySetterFillsEveryPart) {
    ParamValue v;
    v.SetInteger(5);
    ExpectParts(v, {false, 5, 5.0, "5", u"5"});
    v.SetDouble(2.7);
    ExpectParts(v, {false, 2, 2.7, "2.7", u"2.7"});
    v.SetDouble(-2.7);
    ExpectParts(v, {false, -2, -2.7, "-2.7", u"-2.7"});
    // The sum is 0.30000000000000004 as a double: the number keeps that value, while its text is
    // rounded to "0.3".
    v.SetDouble(0.1 + 0.2);
    ExpectParts(v, {false, 0, 0.1 + 0.2, "0.3", u"0.3"});
    v.SetString("  -12abc");
    ExpectParts(v, {false, -12, -12.0, "  -12abc", u"  -12abc"});
    // The integer is parsed from the text itself and not taken from the double: it stops at the
    // "e" and gives 1, while the double is 1000.
    v.SetString("1e3");
    ExpectParts(v, {false, 1, 1000.0, "1e3", u"1e3"});
    v.SetString("2.5");
    ExpectParts(v, {false, 2, 2.5, "2.5", u"2.5"});
    v.SetString("x");
    ExpectParts(v, {false, 0, 0, "x", u"x"});
    v.SetString("\xcf\xf0\xe8");  // 1251 "При"
    ExpectParts(v, {false, 0, 0, "\xcf\xf0\xe8", u"При"});
    v.SetWideString(u" 7.25ру");
    ExpectParts(v, {false, 7, 7.25, " 7.25\xf0\xf3", u" 7.25ру"});
    // A typed value fills the wide text and the numbers but leaves the narrow text empty, unlike
    // SetDouble.
    v.SetTypedValue(45427.75);
    ExpectParts(v, {false, 45427, 45427.75, "", u"45427.75"});
    v.SetEmpty();
    ExpectParts(v, {true, 0, 0, "", u""});
}

TEST(ParamValue, OnlySetBinaryTouchesTheBytes) {
    ParamValue v;
    const uint8_t bytes[] = {1, 2, 3};
    v.SetBinary(bytes, 3);
    ExpectParts(v, {false, 0, 0, "", u""});
    ASSERT_EQ(v.as_binary.Size(), 3u);
    v.SetInteger(4);
    v.SetString("a");
    v.SetEmpty();
    v.SetTypedValue(1);
    v.SetWideString(u"b");
    v.SetDouble(1);
    ASSERT_EQ(v.as_binary.Size(), 3u);
    EXPECT_EQ(0, std::memcmp(v.as_binary.Data(), bytes, 3));
}

TEST(ParamValueList, ResizeAndDeepAssign) {
    ParamValueList a;
    a.Add().SetString("one");
    const uint8_t bytes[] = {9, 8};
    a.Add().SetBinary(bytes, 2);
    ParamValueList b;
    b.Resize(5);
    EXPECT_EQ(b.Count(), 5u);
    // Entries made by Resize are not null, which differs from the state SetEmpty leaves.
    EXPECT_FALSE(b[4].is_null);
    b.Assign(a);
    ASSERT_EQ(b.Count(), 2u);
    // Changing the source after the assignment shows that the copy has its own bytes: b still
    // reads 9.
    a[1].as_binary.Data()[0] = 0;
    EXPECT_STREQ(b[0].as_string.c_str(), "one");
    EXPECT_EQ(b[1].as_binary.Data()[0], 9);
    b.Resize(1);
    EXPECT_EQ(b.Count(), 1u);
}

}  // namespace
}  // namespace kivnet
