/*
 * Checks the conversions between Windows-1251, UTF-8, UTF-16 and the compact text form, and the
 * two ways of comparing 1251 texts. The fixture's helpers put literal bytes into library strings,
 * run one conversion and give back a standard string to compare. A compact text is plain 1251 when
 * that code page can hold it, otherwise UTF-8 behind the two marker bytes 07 0B. Reading must
 * therefore tell the two forms apart by the marker and cope with bytes that break the rule.
 */
#include "kivnet/adt/core/CodePages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/WideString.h"
#include "platform/text/CodePages.h"

namespace {

class CodePagesTest : public kivtest::HostHeapTest {
protected:
    static std::string Compact(const char16_t* text) {
        adt::String s;
        adt::WideToCompactText(text, s);
        return std::string(s.View());
    }
    // A literal passed here becomes a string_view that ends at its first zero byte, so test texts
    // cannot contain a zero.
    static std::u16string Wide(std::string_view bytes) {
        adt::String s;
        s.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        adt::WideString w;
        adt::CompactTextToWide(s, w);
        return std::u16string(w.View());
    }
    static std::string ToUtf8(std::string_view cp1251) {
        adt::String in, out;
        in.Assign(cp1251.data(), static_cast<uint32_t>(cp1251.size()));
        adt::Cp1251StringToUtf8(in, out);
        return std::string(out.View());
    }
    static std::string To1251(std::string_view utf8) {
        adt::String in, out;
        in.Assign(utf8.data(), static_cast<uint32_t>(utf8.size()));
        adt::Utf8StringToCp1251(in, out);
        return std::string(out.View());
    }
};

TEST_F(CodePagesTest, TheTableIsTheSystemsWindows1251) {
    // The table covers the upper half alone and is indexed from 0x80, so byte 0xC0 is entry 0x40.
    // Each byte is checked in both directions against the platform's converter.
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        char16_t unit = 0;
        ASSERT_EQ(kiv::platform::MultiByteToWide(1251, std::string_view(&byte, 1), &unit, 1), 1);
        EXPECT_EQ(adt::Cp1251CodePoints[b - 0x80], unit) << b;
        EXPECT_EQ(adt::CodePointToCp1251(unit), b);
    }
    EXPECT_EQ(adt::CodePointToCp1251(0x41), 0x41);
    // Byte 0x98 pairs with U+0098, and U+FFFD lands on it too, so two code points share this byte
    // and the way back from it cannot give both.
    EXPECT_EQ(adt::CodePointToCp1251(0x98), 0x98);
    EXPECT_EQ(adt::CodePointToCp1251(0xFFFD), 0x98);
    EXPECT_EQ(adt::CodePointToCp1251(0x3B1), '?');
    EXPECT_EQ(adt::CodePointToCp1251(0x1F600), '?');
}

TEST_F(CodePagesTest, CompactTextIs1251WhenItHoldsTheTextElseMarkedUtf8) {
    EXPECT_EQ(Compact(u"дом"), "\xE4\xEE\xEC");
    // One character outside 1251 turns the whole text into UTF-8, the plain letter a included. The
    // literal is split because a directly after \x0B would be read as one more hex digit.
    EXPECT_EQ(Compact(u"aα"),
              "\x07\x0B"
              "a\xCE\xB1");
    EXPECT_EQ(Compact(u""), "");
    EXPECT_EQ(Compact(nullptr), "");
    // The marker counts when both bytes stand in this order at the start. A lone 07 or the swapped
    // pair is ordinary text, and a marker with nothing after it is an empty text.
    EXPECT_EQ(Wide("\x07"), u"\x07");
    EXPECT_EQ(Wide("\x07\x0B"), u"");
    EXPECT_EQ(Wide("\x07\x0B\xCE\xB1"), u"α");
    EXPECT_EQ(Wide("\x0B\x07"), u"\x0B\x07");
    EXPECT_EQ(Wide("\xE4\xEE\xEC"), u"дом");
}

// A marked text whose bytes are no UTF-8 is read as the Windows-1251 text it is, not lost.
TEST_F(CodePagesTest, MarkedBytesThatAreNoUtf8AreWindows1251AndLoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char* bytes;
        const char16_t* text;
    };
    // The last two rows reach the same word by different routes: C4 EE EC is not valid UTF-8 and
    // falls back to 1251, while the D0 pairs decode as UTF-8. In the second row CE opens a
    // two-byte sequence that never ends, so it is read as the 1251 letter.
    for (const Case& c : {Case{"\x07\x0B\xFF", u"я"},
                          Case{"\x07\x0B"
                               "a\xCE",
                               u"aО"},
                          Case{"\x07\x0B\xC4\xEE\xEC", u"Дом"}, Case{"\x07\x0B\xD0\x94\xD0\xBE\xD0\xBC", u"Дом"}}) {
        EXPECT_EQ(Wide(c.bytes), c.text) << c.bytes;
    }
    // A high surrogate with no partner becomes U+FFFD, written as EF BF BD. The text takes the
    // marked form, although CodePointToCp1251 would map U+FFFD to 0x98.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(Compact(lone),
              "\x07\x0B"
              "a\xEF\xBF\xBD");
}

TEST_F(CodePagesTest, Cp1251ToUtf8) {
    EXPECT_EQ(ToUtf8("\x88"), "\xE2\x82\xAC");
    EXPECT_EQ(ToUtf8("\xC0"), "\xD0\x90");
    EXPECT_EQ(ToUtf8("\x98"), "\xC2\x98");
    EXPECT_EQ(ToUtf8("a\xB9z"), "a\xE2\x84\x96z");
    EXPECT_EQ(ToUtf8(""), "");
    // The letter a takes one of the two bytes; the euro sign needs three and is dropped, so the
    // count is 1.
    char target[2];
    // The target is never overrun: a character that does not fit is left out.
    EXPECT_EQ(adt::Cp1251ToUtf8Bytes("a\x88", 2, target, 2), 1u);
}

TEST_F(CodePagesTest, Utf8ToCp1251) {
    // A sequence cut off at the end vanishes without a "?", whereas a complete character that 1251
    // lacks becomes one "?" however many bytes it had.
    EXPECT_EQ(To1251("\xE2\x82"), "");
    EXPECT_EQ(To1251("a\xE2\x82"), "a");
    EXPECT_EQ(To1251("\xE2\x82\xAC"), "\x88");
    EXPECT_EQ(To1251("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(To1251("Дом"), "\xC4\xEE\xEC");
    EXPECT_EQ(To1251(""), "");
    // Four well-formed characters of 1, 2, 3 and 4 bytes, then the stray bytes 80 and FF counted
    // as one each: 6 in 12 bytes.
    EXPECT_EQ(adt::CountUtf8Chars("a\xD0\x90\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF", 12), 6u);
    // Every byte comes back from its UTF-8 form.
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        char utf8[3];
        const uint32_t n = adt::Cp1251ToUtf8Bytes(&byte, 1, utf8, 3);
        char back = 0;
        ASSERT_EQ(adt::Utf8ToCp1251(utf8, n, &back, 1), 1u);
        EXPECT_EQ(static_cast<uint8_t>(back), b);
    }
}

TEST_F(CodePagesTest, WideToAnsi) {
    adt::String s;
    adt::WideToAnsiString(u"Ёж €", s);
    EXPECT_EQ(s.View(), "\xA8\xE6 \x88");
    // Null input must empty the target, which still holds the text from the call before.
    adt::WideToAnsiString(nullptr, s);
    EXPECT_EQ(s.Length(), 0u);
}

TEST_F(CodePagesTest, TheCaselessCollationFoldsCyrillicOnly) {
    EXPECT_EQ(adt::CompareTextCaseless("\xC0", "\xE0"), 0);  // А, а
    // Latin letters are not folded, so the result is the byte difference 65 - 97.
    EXPECT_EQ(adt::CompareTextCaseless("A", "a"), -32);
    EXPECT_EQ(adt::CompareTextCaseless("\xC4\xEE\xEC", "\xE4\xCE\xCC"), 0);
    EXPECT_LT(adt::CompareTextCaseless("ab", "abc"), 0);
    EXPECT_GT(adt::CompareTextCaseless("abc", "ab"), 0);
    EXPECT_EQ(adt::CompareTextCaseless("", ""), 0);
}

TEST_F(CodePagesTest, TheWeightCollationComparesSignificantCharactersFirst) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Results are compared exactly, so the function has to return -1, 0 or 1 and not just a value
    // of the right sign. In the last row b against a is decided at the first letter, before the
    // hyphen matters.
    const Case cases[] = {
        {"a-b", "ab", -1},                          // equal letters, then the hyphen weighs less than b
        {"ab", "a-b", 1},    {"Z", "0", -1},        // any letter before any digit
        {"\xFF", "0", -1},                          // я before 0
        {"a", "A", 0},                              // both cases weigh the same
        {"\xC0", "\xE0", 0}, {"\xA5", "\xB4", -1},  // Ґ and ґ weigh differently
        {"ab", "ab!", -1},                          // equal significant characters, a ends first
        {"a b", "ab", -1},                          // the blank is significant and weighs less than any letter
        {"", "", 0},         {"", "-", -1},        {"b", "a-z", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(adt::CompareTextByWeight(c.a, c.b), c.result) << c.a << " / " << c.b;
}

}  // namespace
