/*
 * Checks conversions between UTF-8 text and code pages, UTF-16, hex, escaped, quoted and HTML
 * forms, and the writing of numbers and dates, mostly through tables of input and expected output.
 * The compact form gets the closest look: text is kept in a code page if that loses nothing, else
 * as marked UTF-8, and its results are compared with a plain definition built from the simpler
 * conversions. Writing refuses malformed text, while reading marked data replaces the damage. The
 * tests share no changing state, so their order does not matter.
 */
#include "rtl/tools/text/StringConversions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using namespace std::string_literals;

// These two bytes in front tell a reader that UTF-8 follows instead of code-page bytes.
const std::string kMarker = "\x07\x0B";

// Each row is checked in both directions. Text that itself begins with the marker characters must
// take the marked form, or reading would drop them and take the rest for UTF-8.
TEST(CompactString, TextsThatRoundTrip) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"Ёлка дом", "\xA8\xEB\xEA\xE0 \xE4\xEE\xEC"},  // Ё is 0xA8
        {"Цена 5 €, №1",
         "\xD6\xE5\xED\xE0 5 \x88, \xB9"
         "1"},
        {"\xC2\x98", "\x98"},          // U+0098 is 1251's 0x98
        {"a\0b"s, "a\0b"s},            // zero bytes stay in the 1251 form
        {"αβγ", kMarker + "αβγ"},      // Greek: marked UTF-8
        {"naïve", kMarker + "naïve"},  // no look-alike for ï
        {"Дом α", kMarker + "Дом α"},  // one character decides for all
        {"\x07\x0B"
         "abc",
         kMarker + "\x07\x0B"
                   "abc"},  // the marker characters stay text
        {"\x07\x0B", kMarker + "\x07\x0B"},
        {"\x07"
         "a",
         "\x07"
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToCompactString(c.text), c.bytes);
        EXPECT_EQ(FromCompactString(c.bytes), c.text);
    }
}

// Includes data that the writer does not produce: an empty text is written as no bytes, yet a lone
// marker must read as empty too.
TEST(CompactString, Reading) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {kMarker, ""},                // the marker alone is the empty text
        {"\x07", "\x07"},             // one byte is never a marker
        {kMarker + "ab\0cd"s, "ab"},  // the UTF-8 text ends at a zero byte
        {kMarker + "\xD0\x94", "Д"},
        {"\x0B\x07x", "\x0B\x07x"},
        {"\xC4\xEE\xEC", "Дом"},
        {"\x98", "\xC2\x98"},
    };
    for (const Case& c : cases) EXPECT_EQ(FromCompactString(c.bytes), c.text) << c.text;
}

TEST(CompactString, LongTextsAndOtherCodePages) {
    std::string russian, greek;
    for (int i = 0; i < 5000; ++i) russian += "Ж", greek += "α";
    // 10000 bytes of UTF-8 shrink to 5000, one per letter; the Greek text keeps its 10000 bytes
    // and gains the two of the marker.
    EXPECT_EQ(ToCompactString(russian), std::string(5000, '\xC6'));
    EXPECT_EQ(FromCompactString(std::string(5000, '\xC6')), russian);
    EXPECT_EQ(ToCompactString(greek), kMarker + greek);
    EXPECT_EQ(FromCompactString(kMarker + greek), greek);

    // The second argument replaces the default page 1251 and must be the same for reading, as the
    // bytes do not record it.
    EXPECT_EQ(ToCompactString("Дом", 866), "\x84\xAE\xAC");
    EXPECT_EQ(FromCompactString("\x84\xAE\xAC", 866), "Дом");
    EXPECT_EQ(ToCompactString("Дом", 20866), "\xE4\xCF\xCD");
    // Ґ has no place in page 20866, so it is marked although 1251 could hold it.
    EXPECT_EQ(ToCompactString("Ґ", 20866), kMarker + "Ґ");
    // The third argument sets the encoding after the marker. 1200 is UTF-16 with the low byte
    // first, so α, U+03B1, becomes B1 03.
    EXPECT_EQ(ToCompactString("α", 1251, 1200), kMarker + "\xB1\x03"s);
    EXPECT_EQ(FromCompactString(kMarker + "\xB1\x03"s, 1251, 1200), "α");
}

// The compact form as it is defined: the code-page bytes when decoding them gives the text back
// and they do not begin with the marker, else the marker and the UTF-8.
std::string CompactByDefinition(const std::string& text, int codePage) {
    if (text.empty()) return "";
    // A character that the page lacks turns into another one here, such as "?", and the comparison
    // below then fails.
    const std::string bytes = StringTo8bitCP(text, codePage);
    // rfind with position 0 looks for the marker at the very start and nowhere else.
    const bool fits = StringAToStringW(bytes, codePage) == text && bytes.rfind(kMarker, 0) != 0;
    return fits ? bytes : kMarker + text;
}

TEST(CompactString, EveryCharacterOfEveryCodePageAsDefined) {
    const int codePages[] = {1251, 866, 20866, 21866, 28591};
    // U+FFFD, the bytes EF BF BD, is valid text here and must come back as itself, not count as a
    // sign of a failed conversion.
    std::vector<std::string> texts = {"Ёлка дом",
                                      "Дом α",
                                      "a😀",
                                      "\xC2\x98",
                                      "\xEF\xBF\xBD",
                                      "naïve",
                                      "\x07\x0B"
                                      "Дом",
                                      "Ґанок",
                                      "ÄÖÜ äöü ß",
                                      "Ω"};
    for (int cp : codePages) {
        std::string all;
        // Zero is left out; the other 255 byte values are decoded in one string.
        for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
        const std::string decoded = StringAToStringW(all, cp);
        texts.push_back(decoded);
        for (size_t i = 0; i < decoded.size();) {  // each character alone
            // The first byte is always taken; bytes of the form 10xxxxxx after it belong to the
            // same character. For Ж, D0 96, the second byte gives 96 & C0 = 80, so n becomes 2.
            size_t n = 1;
            while (i + n < decoded.size() && (static_cast<unsigned char>(decoded[i + n]) & 0xC0) == 0x80) ++n;
            texts.push_back(decoded.substr(i, n));
            i += n;
        }
    }
    // Texts drawn from one page are also tried with the others, so both the plain and the marked
    // form occur.
    for (int cp : codePages) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::Message() << cp << " " << text);
            const std::string compact = ToCompactString(text, cp);
            EXPECT_EQ(compact, CompactByDefinition(text, cp));
            EXPECT_EQ(FromCompactString(compact, cp), text);
        }
    }
}

// Marked data from outside is read leniently: each malformed sequence costs one U+FFFD and the
// rest of the text comes through.
TEST(CompactString, DamagedUtf8IsReadWithReplacements) {
    // The count of replacements depends on how far the bytes begin a valid character. F0 9F 98 is
    // a good start of a four-byte one and costs one; C0 can start none, so C0 and 80 cost one
    // each; ED may not be followed by A0, so that row costs three.
    struct Case {
        std::string data, text;
    } cases[] = {
        {kMarker + "ab\xFF", "ab\uFFFD"},
        {kMarker + "Жу\xD0", "Жу\uFFFD"},  // cut inside the last character
        {kMarker + "a\xF0\x9F\x98"
                   "b",
         "a\uFFFD"
         "b"},                                                           // one maximal invalid subpart
        {kMarker + "\xC0\x80x", "\uFFFD\uFFFDx"},                        // an overlong form
        {kMarker + "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},                // a surrogate
        {kMarker + "\x80Ω", "\uFFFDΩ"},                                  // a lone continuation byte
        {kMarker + "Ω\xFF" + std::string(1, '\0') + "\xFF", "Ω\uFFFD"},  // up to the zero byte only
    };
    for (const Case& c : cases) EXPECT_EQ(FromCompactString(c.data), c.text) << c.text;
}

// Writing stays strict: a text that is not UTF-8 is refused, not stored damaged.
TEST(CompactString, FailedConversionsRaiseLastError) {
    EXPECT_THROW(ToCompactString("ab\xC3"), LastError);     // a text that is not UTF-8
    EXPECT_THROW(ToCompactString("abc", 1252), LastError);  // unknown code page
    // The bad byte stands after text that fits 1251, after a character that does not, and at the
    // start. All three must give the same error.
    for (const char* text : {"Дом\xC3", "α\xC3", "\xC3Дом"}) {
        SCOPED_TRACE(text);
        try {
            ToCompactString(text);
            ADD_FAILURE() << "no exception";
        } catch (const LastError& e) {  // reading the text as UTF-8 failed, wherever the bad byte is
            // The expected message is built by the same class from the same code, so the system's
            // wording for EILSEQ does not matter.
            EXPECT_EQ(e.Message(), LastError("Text conversion from code page 65001", EILSEQ).Message());
        }
    }
    try {
        ToCompactString("Дом", 1252);
        ADD_FAILURE() << "no exception";
    } catch (const LastError& e) {
        // Here the text is good and the page is unknown, so the message names the target page and
        // EINVAL.
        EXPECT_EQ(e.Message(), LastError("Text conversion to code page 1252", EINVAL).Message());
    }
}

TEST(StringConversions, CodePagesAndBytes) {
    EXPECT_EQ(StringToAnsi("Дом"), "\xC4\xEE\xEC");
    EXPECT_EQ(stringToCP1251("Ёё"), "\xA8\xB8");
    EXPECT_EQ(stringToCP866("Дом Ёё"), "\x84\xAE\xAC \xF0\xF1");
    // The plain conversion puts "?" for what the page lacks and does not fail, so it can lose text
    // where the compact form would not.
    EXPECT_EQ(StringTo8bitCP("naïve α", 1251), "na?ve ?");
    EXPECT_EQ(StringTo8bitCP("", 1251), "");
    std::string a;
    StringWToStringA("Ж", a);
    EXPECT_EQ(a, "\xC6");

    // A bare pointer is read up to the first zero byte, so "xyz" is not seen; the next check
    // passes a length and keeps the zero.
    EXPECT_EQ(StringAToStringW("\xC4\xEE\xEC\0xyz", 1251), "Дом") << "zero-terminated";
    EXPECT_EQ(StringAToStringW(std::string_view("\xC4\0\xEC", 3), 1251), "Д\0м"s) << "counted";
    // A null pointer counts as an empty text.
    EXPECT_EQ(StringAToStringW(nullptr, 1251), "");
    EXPECT_EQ(AnsiToString("\xC4"), "Д");
    EXPECT_EQ(cp1251ToString("\xA8"), "Ё");
    EXPECT_EQ(cp866ToString("\x84\xAE\xAC"), "Дом");
    EXPECT_EQ(AnsiCharsToString("\xB9"), "№");

    // Two full units, 0041 and 0416, are read; 42 is half a unit.
    EXPECT_EQ(BytesToString({0x41, 0x00, 0x16, 0x04, 0x42}, 1200), "AЖ") << "odd last byte ignored";
    EXPECT_EQ(BytesToString({0xC4, 0xEE}, 1251), "До");
    EXPECT_EQ(BytesToString({}, 1200), "");
    EXPECT_THROW(BytesToString({0x00, 0xD8}, 1200), LastError) << "an unpaired surrogate is no text";
    EXPECT_EQ(StringToBytes("AЖ", 1200), (TBytes{0x41, 0x00, 0x16, 0x04}));
    EXPECT_EQ(StringToBytes("Ж", 1251), TBytes{0xC6});
    EXPECT_EQ(StringToBytes("", 1251), TBytes{});

    EXPECT_EQ(BytesToHexString({0x0A, 0xFF, 0x00, 0x5C}), "0aff005c");
    EXPECT_EQ(BytesToHexString({}), "");
    // These two copy byte for byte, zeros included, with no change of encoding.
    EXPECT_EQ(BytesToAnsiString({0x41, 0x00}), "A\0"s);
    EXPECT_EQ(AnsiStringToBytes("A\0"s), (TBytes{0x41, 0x00}));
}

TEST(StringConversions, HexStringToBytes) {
    // Characters that are no hex digits are skipped, and digits pair up across the gaps: "0 1 2 3"
    // is read as 01 23.
    struct Case {
        std::string text;
        TBytes bytes;
    } cases[] = {
        {"0A-ff 1", {0x0A, 0xFF}},  // the lone last digit is dropped
        {"", {}},
        {"xyz", {}},
        {"abc", {0xAB}},
        {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"0 1 2 3", {0x01, 0x23}},
        {"Ж0f", {0x0F}},
    };
    for (const Case& c : cases) EXPECT_EQ(HexStringToBytes(c.text), c.bytes) << c.text;
    EXPECT_EQ(HexStringToBytes(BytesToHexString({0x00, 0x7F, 0x80, 0xFF})), (TBytes{0x00, 0x7F, 0x80, 0xFF}));
}

TEST(StringConversions, ReplaceIgnoringCaseRejectsMalformedText) {
    // The match stands before the bad byte FF, yet the call must throw and not return a partly
    // replaced text.
    EXPECT_THROW(StringReplaceW("ab\xFF", "b", "c", rfIgnoreCase), LastError);
}

TEST(StringConversions, SameBytesAndPointers) {
    const TBytes a{1, 2}, b{1, 2}, c{1, 3}, empty1, empty2;
    EXPECT_TRUE(SameBytes(a, a));
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_FALSE(SameBytes(a, c));
    EXPECT_FALSE(SameBytes(a, TBytes{1}));
    EXPECT_TRUE(SameBytes(empty1, empty2));
    // An empty vector may have a null data pointer, so callers get a usable non-null one instead.
    EXPECT_NE(GetBytesPtr(empty1), nullptr);
    EXPECT_EQ(GetBytesPtr(a), a.data());
}

TEST(StringConversions, OemMapsAgreeWithTheCodePages) {
    // Ё and ё lie apart from the other letters in 1251, which fill C0 to FF, so they are added by
    // hand.
    std::string cyrillic1251 = "\xA8\xB8";
    for (int b = 0xC0; b <= 0xFF; ++b) cyrillic1251.push_back(static_cast<char>(b));
    const std::string oem = CP1251ToOem(cyrillic1251);
    // The direct byte map must give what the longer way through UTF-8 gives.
    EXPECT_EQ(oem, StringTo8bitCP(cp1251ToString(cyrillic1251), 866));
    EXPECT_EQ(OemToCP1251(oem), cyrillic1251);

    // Bytes that are no letter in the page they come from stay.
    EXPECT_EQ(OemToCP1251("Az09 \x01\x7F\xB0\xF2\xFF"), "Az09 \x01\x7F\xB0\xF2\xFF");
    // B9 is № in 1251 and has another code in 866, yet it stays. These maps move letters and are
    // no full conversion.
    EXPECT_EQ(CP1251ToOem("Az09 \x01\x7F\xB0\xB9\x88"), "Az09 \x01\x7F\xB0\xB9\x88");
}

TEST(StringConversions, StringReplaceW) {
    // With no flag just the first match is replaced. The search goes on after the replaced part,
    // so "aaa" gives "ba", and the inserted ё is not matched again. An empty pattern changes
    // nothing.
    struct Case {
        std::string s, oldPattern, newPattern;
        unsigned flags;
        std::string result;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"Дом ДОМ дом", "дом", "X", rfReplaceAll, "Дом ДОМ X"},
        {"Дом ДОМ дом", "дом", "X", rfReplaceAll | rfIgnoreCase, "X X X"},
        {"xAbab", "AB", "-", rfIgnoreCase, "x-ab"},
        {"Ёжик ёжик", "ЁЖ", "ё", rfReplaceAll | rfIgnoreCase, "ёик ёик"},
        {"aaa", "aa", "b", rfReplaceAll, "ba"},
        {"abc", "", "X", rfReplaceAll, "abc"},
        {"", "a", "b", rfReplaceAll, ""},
        {"abc", "abc", "", 0, ""},
        {"a😀b😀", "😀", "-", rfReplaceAll | rfIgnoreCase, "a-b-"},
        {"ǅx", "ǆ", "-", rfIgnoreCase, "-x"},  // title case folds too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.oldPattern);
        EXPECT_EQ(StringReplaceW(c.s, c.oldPattern, c.newPattern, c.flags), c.result);
    }
}

TEST(EscapeForms, Storable) {
    // Reading goes left to right and a pair is used up at once: three backslashes and n are one
    // backslash, then a line feed.
    struct Case {
        std::string s, result;
    } cases[] = {
        {"a\\tb\\nc\\rd", "a\tb\nc\rd"},
        {"a\\qb", "a\\qb"},  // an unknown escape keeps both characters
        {"end\\", "end\\"},  // so does a backslash at the end
        {"\\\\n", "\\n"},    // two backslashes are one, and n stays n
        {"\\\\\\n", "\\\n"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertToStorable(c.s), c.result) << c.s;
        EXPECT_EQ(ConvertToStorableAnsi(c.s), c.result) << c.s;
    }
}

TEST(EscapeForms, ViewableAndEditable) {
    // The line feed and the written backslash with n both end up as \n, and the control character
    // becomes a space, so this form cannot be turned back.
    EXPECT_EQ(ConvertToViewable("a\tb\nc\rd\x01"
                                "e\\n"),
              "a\\tb\\nc\\rd e\\n");
    // The Ansi variant takes code-page bytes, so a lone C4, which is not UTF-8, passes unchanged.
    EXPECT_EQ(ConvertToViewableAnsi("\xC4\t"), "\xC4\\t");

    // A backslash is doubled when what follows would make it an escape: before t, n, r, another
    // backslash, or a tab, line feed or carriage return that is itself written as an escape. In
    // \\server the first is doubled and the second, before s, stays single.
    struct Case {
        std::string s, editable;
        bool changed;
    } cases[] = {
        {"C:\\new\\folder", "C:\\\\new\\folder", true},  // \n would read as a line feed
        {"C:\\data\\file", "C:\\data\\file", false},     // other backslashes stay single
        {"a\tb\nc\r", "a\\tb\\nc\\r", true},
        {"a\x01"
         "b",
         "a b", true},
        {"\\\\server\\share", "\\\\\\server\\share", true},
        {"x\\\n", "x\\\\\\n", true},
        {"tail\\", "tail\\", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        // Starts as the opposite of the expected value, so a function that never sets it fails.
        bool changed = !c.changed;
        EXPECT_EQ(ConvertToEditable(c.s, &changed), c.editable);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(ConvertToEditableAnsi(c.s), c.editable);
    }
}

TEST(EscapeForms, EditableFormTurnsBack) {
    // No control characters besides tab, line feed and carriage return appear here, since others
    // become spaces and could not come back.
    const std::string texts[] = {
        "C:\\new\\folder",           "\\\\server\\share", "\\\\",  "\\\\n",     "\\\\\\", "\\n\\t\\r", "x\\\n\\\t\\\r",
        "line one\nline two\ttab\\", "Путь\\новый\\ёлка", "\\q\\", "\\\t\\\\t",
    };
    for (const std::string& s : texts) EXPECT_EQ(ConvertToStorable(ConvertToEditable(s)), s) << s;
}

TEST(EscapeForms, AnsiLimits) {
    // 1022 + 2 = 1024 bytes, the longest input that the Ansi variant still converts; one more byte
    // and it returns the input unchanged. The other variant converts the longer text too.
    const std::string storable1024 = std::string(1022, 'x') + "\\n";
    EXPECT_EQ(ConvertToStorableAnsi(storable1024), std::string(1022, 'x') + "\n");
    EXPECT_EQ(ConvertToStorableAnsi(storable1024 + "x"), storable1024 + "x");
    EXPECT_EQ(ConvertToStorable(storable1024 + "x"), std::string(1022, 'x') + "\nx");

    // For viewing and editing the Ansi limit is 512 input bytes, half as much; the result may be
    // longer, here 513.
    const std::string view512 = std::string(511, 'x') + "\t";
    EXPECT_EQ(ConvertToViewableAnsi(view512), std::string(511, 'x') + "\\t");
    EXPECT_EQ(ConvertToViewableAnsi(view512 + "x"), view512 + "x");
    EXPECT_EQ(ConvertToEditableAnsi(view512), std::string(511, 'x') + "\\t");
    // Set to true first, because input over the limit must report that nothing changed.
    bool changed = true;
    EXPECT_EQ(ConvertToEditableAnsi(view512 + "x", &changed), view512 + "x");
    EXPECT_FALSE(changed);
    EXPECT_EQ(ConvertToEditable(view512 + "x"), std::string(511, 'x') + "\\tx");
}

TEST(EscapeForms, Quoted) {
    // A control character with no escape of its own is written as its decimal code without a
    // backslash: 01 gives 1 and 1B gives 27.
    EXPECT_EQ(ConvertToQuoted("a\x01"
                              "b",
                              '\''),
              "'a1b'");
    EXPECT_EQ(ConvertToQuoted("\x1B", '"'), "\"27\"");
    // Just the quote in use gets a backslash; the double quotes stay as they are inside single
    // ones.
    EXPECT_EQ(ConvertToQuoted("it's \\ \t\n\r \"Ж\"", '\''), "'it\\'s \\\\ \\t\\n\\r \"Ж\"'");
    EXPECT_EQ(ConvertToQuoted("", '"'), "\"\"");

    // The limit counts characters, not bytes.
    std::string russian;
    for (int i = 0; i < 40000; ++i) russian += "Ж";
    // 40001 characters take 80001 bytes, and the tab is still escaped.
    EXPECT_EQ(ConvertToQuoted(russian + "\t", '\''), "'" + russian + "\\t'");
    // 65536 characters are too many: the text gets its quotes but the tab stays raw. One character
    // fewer, below, is escaped again.
    const std::string big = std::string(65535, 'x') + "\t";
    EXPECT_EQ(ConvertToQuoted(big, '\''), "'" + big + "'");
    EXPECT_EQ(ConvertToQuoted(big.substr(1), '\''), "'" + std::string(65534, 'x') + "\\t'");
}

TEST(Numbers, FloatToFixed) {
    const double inf = std::numeric_limits<double>::infinity();
    // No exponent is ever written. Digits after the fifteenth become zeros, and 18 decimals is the
    // end: 6e-19 rounds up to the last place and 4e-19 down to 0. Negative zero loses its sign.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1200, "1200"},
        {0.05, "0.05"},
        {123.45, "123.45"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {0.1 + 0.2, "0.3"},  // rounded to 15 digits
        {1.0 / 3, "0.333333333333333"},
        {123456789012345678.0, "123456789012346000"},
        {1e20, "100000000000000000000"},
        {1e-5, "0.00001"},
        {1.234567890123e-10, "0.000000000123456789"},  // at most 18 decimals
        {6e-19, "0.000000000000000001"},
        {4e-19, "0"},
        {-2.5, "-2.5"},
        {inf, "INF"},
        {-inf, "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToFixed(c.value), c.text) << c.value;
        EXPECT_EQ(FloatToFixedW(c.value), c.text) << c.value;
    }
}

TEST(Numbers, FloatToDecimalString) {
    // The mantissa is below 1 and starts with a nonzero digit, so 123.45 is 0.12345 x 10^3. An
    // exponent of 0 is left out. The 17 digits also show the binary error of 1e300.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {123.45, "0.12345E3"},
        {0.05, "0.5E-1"},
        {-2, "-0.2E1"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {1.0 / 3, "0.333333333333333"},
        {999999999999.0, "0.999999999999E12"},
        {1234567890123456.0, "0.1234567890123456E16"},  // 17 digits from 1e12 on
        {0.1 + 0.2, "0.3"},
        {1e-20, "0.1E-19"},
        {1e13, "0.1E14"},
        {1e300, "0.10000000000000001E301"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToDecimalString(c.value), c.text) << c.value;
}

TEST(Numbers, FloatToStrGeneral) {
    // Plain notation is used from 0.00001 to just under 1e15, an exponent outside that. The
    // exponent has no plus sign and no leading zeros.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {100, "100"},
        {0, "0"},
        {-1.5, "-1.5"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {1e-6, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1.25e20, "1.25E20"},
        {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {123456789.125, "123456789.125"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

TEST(Numbers, DateTimeToStrChk) {
    const double twoSecondsToMidnight = 86398.0 / 86400.0;
    // The whole part counts days from 30.12.1899 and the fraction is the time. So -1.25 is one day
    // back, 29.12.1899, and 0.25 of a day forward, 06:00, not 18:00 of the day before.
    struct Case {
        double dt;
        const char* text;
    } cases[] = {
        {2e9, "За пределами"},
        {-2e9, "За пределами"},
        {std::nan(""), "За пределами"},
        {0, "30.12.1899"},  // midnight: no time
        {45291 + twoSecondsToMidnight, "31.12.2023 23:59:58"},
        {45292.5, "01.01.2024 12:00:00"},
        {36585, "29.02.2000"},
        {-1.25, "29.12.1899 06:00:00"},  // the time of a negative value is its fraction
        {2958465, "31.12.9999"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeToStrChk(c.dt), c.text) << c.dt;
    // Far past the year 9999 but still inside the limit, which for positive values lies between
    // 1e9 and 2e9.
    EXPECT_NE(DateTimeToStrChk(1e9), "За пределами");

    TFormatSettings fs;
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    fs.ShortDateFormat = "yyyy/mm/d 'г.'";
    fs.LongTimeFormat = "h:mm:ss.zzz";  // mm right after an hour is minutes
    // "/" and ":" in the formats stand for the separators set above, a single d or h is not
    // padded, and quoted text is copied. 61.5 seconds give 01.01.500.
    EXPECT_EQ(DateTimeToStrChk(45292 + 0.25 + 61.5 / 86400, fs), "2024-01-1 г. 6.01.01.500");
    fs.ShortDateFormat = "dd.mm.yy";
    // Midnight drops the time with custom settings as well.
    EXPECT_EQ(DateTimeToStrChk(45292, fs), "01.01.24");
    EXPECT_EQ(DateTimeToStrChk(2e9, fs), "За пределами");
}

TEST(Numbers, FormatDateTimeWritesTheFormatAlone) {
    // Minutes are cut, not rounded: 0.999 of a day is 23:58:33.
    struct Case {
        const char* format;
        double dt;
        const char* text;
    } cases[] = {
        {"hh:nn:ss", 45292 + 0.25 + 61.0 / 86400, "06:01:01"},
        {"hh:nn", 0.999, "23:58"},
        {"dd.mm.yyyy hh:nn", 45292.5, "01.01.2024 12:00"},
        {"dd.mm.yyyy", 45292, "01.01.2024"},  // no time added at midnight or else
        {"dd.mm.yyyy", 2e9, "За пределами"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.dt), c.text) << c.format << " " << c.dt;
}

TEST(Splitting, StrToStrings) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string s, delimiter;
        bool addEmpty;
        Lines lines;
    } cases[] = {
        {"a;;b;", ";", false, {"a", "b", ""}},  // the rest after the last delimiter is always added
        {"a;;b;", ";", true, {"a", "", "b", ""}}, {"a;b", ";", false, {"a", "b"}}, {"", ";", false, {""}},
        {"a<>b<>", "<>", false, {"a", "b", ""}},  {"a;b", "", false, {"a;b"}},  // no delimiter: one line
        {"Дом;дом", ";", false, {"Дом", "дом"}},
    };
    for (const Case& c : cases) {
        // The old line must be gone afterwards, so the call replaces the contents instead of
        // adding to them.
        Lines lines{"old"};
        StrToStrings(c.s, c.delimiter, lines, c.addEmpty);
        EXPECT_EQ(lines, c.lines) << c.s;
    }
}

TEST(Splitting, TrySplit) {
    std::string left = "L", right = "R";
    // With no delimiter found, both outputs keep their earlier values, so callers must look at the
    // result first.
    EXPECT_FALSE(TrySplit('=', "no delimiter", left, right));
    EXPECT_EQ(left, "L");
    EXPECT_EQ(right, "R");
    // The split is at the first delimiter; later ones stay in the right part.
    EXPECT_TRUE(TrySplit('=', "ключ=v=w", left, right));
    EXPECT_EQ(left, "ключ");
    EXPECT_EQ(right, "v=w");
    EXPECT_TRUE(TrySplit('=', "=", left, right));
    EXPECT_EQ(left, "");
    EXPECT_EQ(right, "");
    // D0 is the first byte of Д, and splitting there would cut the letter in half, so such a
    // delimiter fails an assertion.
    EXPECT_THROW(TrySplit('\xD0', "Дом", left, right), EAssertionFailed);
}

TEST(EscapeForms, HtmlEscapedEndsNoMarkupAndDropsControlCharacters) {
    // An ampersand is escaped even when it already begins an entity, so a second pass would change
    // the text again. Tab and line feed stay, while a carriage return is dropped, which turns CR
    // LF into LF.
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"", ""},
        {"Дом & сад", "Дом &amp; сад"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a\"b", "a&quot;b"},
        {"&amp;", "&amp;amp;"},
        {"tab\tline\nend", "tab\tline\nend"},
        {"cr\r\x01\x1f!", "cr!"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscaped(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace kiv
