/*
 * Pins down the conversions between single-byte code pages, UTF-8 (65001), UTF-16 bytes (1200) and
 * UTF-16 strings. The buffer-based converters share one contract: a null buffer with size 0
 * measures, a real buffer with its capacity converts, the result counts output units, and -1 with
 * errno set reports failure. Decode and Encode wrap those two calls for tests that care only about
 * the text. The direct routes between single-byte text and UTF-8 are then held to the results of
 * the way through UTF-16, so that the two cannot drift apart.
 */
#include "platform/text/CodePages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace kiv::platform {
namespace {

// Measures, allocates exactly that many units and converts; the second call must report the same
// count as the first. A failed measurement returns a marker text, so that -1 never reaches the
// string constructor, where it would turn into a huge size.
std::u16string Decode(int codePage, std::string_view bytes) {
    const int n = MultiByteToWide(codePage, bytes, nullptr, 0);
    if (n < 0) return u"<failed>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWide(codePage, bytes, out.data(), n), n);
    return out;
}

// The same two calls the other way. For a single-byte page a missing character comes out as '?',
// so the marker appears only when the converter itself returns -1.
std::string Encode(int codePage, std::u16string_view text) {
    const int n = WideToMultiByte(codePage, text, nullptr, 0);
    if (n < 0) return "<failed>";
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideToMultiByte(codePage, text, out.data(), n), n);
    return out;
}

// Pages in which each byte decodes to exactly one UTF-16 unit. The round-trip and agreement tests
// loop over this list, so a page added here is covered by them at once.
const int kSingleByte[] = {1251, 866, 20866, 21866, 28591};

TEST(CodePages, EverySingleByteCodePageRoundTripsAllBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (int cp : kSingleByte) {
        SCOPED_TRACE(cp);
        const std::u16string wide = Decode(cp, all);
        // Fatal on mismatch, because the loop below indexes the first 128 units.
        ASSERT_EQ(wide.size(), 256u);
        for (int b = 0; b < 0x80; ++b) EXPECT_EQ(wide[b], b) << "ASCII is ASCII";
        // Getting all 256 bytes back also proves that no two bytes of a page share a character:
        // one of them would come back as the other.
        EXPECT_EQ(Encode(cp, wide), all);
    }
}

TEST(CodePages, CharactersOfTheTables) {
    // The round trip alone cannot see a table that is wrong but consistent, such as one with two
    // entries swapped, so these rows fix single characters by value and are checked in both
    // directions. They include places where pages differ: 0xC0 is А in 1251 but ю in 20866, and
    // 0xA4 is ╓ in 20866 but є in 21866.
    struct Case {
        int codePage;
        unsigned char byte;
        char16_t character;
        // clang-format off
    } cases[] = {
        {1251, 0xA8, u'Ё'}, {1251, 0xB8, u'ё'}, {1251, 0xC0, u'А'}, {1251, 0xFF, u'я'},
        {1251, 0x88, u'€'}, {1251, 0xB9, u'№'}, {1251, 0xA5, u'Ґ'}, {1251, 0x96, u'–'},
        {1251, 0x98, u'\u0098'}, {1251, 0xA0, u'\u00A0'},
        {866, 0x80, u'А'}, {866, 0xAF, u'п'}, {866, 0xE0, u'р'}, {866, 0xEF, u'я'},
        {866, 0xF0, u'Ё'}, {866, 0xF1, u'ё'}, {866, 0xFC, u'№'}, {866, 0xC4, u'─'},
        {866, 0xFF, u'\u00A0'},
        {20866, 0xC1, u'а'}, {20866, 0xE1, u'А'}, {20866, 0xC0, u'ю'}, {20866, 0xFF, u'Ъ'},
        {20866, 0xA3, u'ё'}, {20866, 0xB3, u'Ё'}, {20866, 0xA4, u'╓'}, {20866, 0xBF, u'©'},
        {21866, 0xA4, u'є'}, {21866, 0xA6, u'і'}, {21866, 0xA7, u'ї'}, {21866, 0xAD, u'ґ'},
        {21866, 0xB4, u'Є'}, {21866, 0xB6, u'І'}, {21866, 0xB7, u'Ї'}, {21866, 0xBD, u'Ґ'},
        {21866, 0xC1, u'а'}, {21866, 0xA5, u'╔'},
        {28591, 0xEF, u'ï'}, {28591, 0x80, u'\u0080'}, {28591, 0xFF, u'ÿ'},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " byte " << int(c.byte));
        EXPECT_EQ(Decode(c.codePage, std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.character));
        EXPECT_EQ(Encode(c.codePage, std::u16string(1, c.character)), std::string(1, static_cast<char>(c.byte)));
    }
}

TEST(CodePages, MissingCharactersBecomeQuestionMarks) {
    // Here a character without a byte costs one '?' and the call still succeeds. Counting goes by
    // character and not by UTF-16 unit: a, the pair for U+1F600 and b are four units but give the
    // three bytes "a?b". The literal with the lone surrogate is split because the hex escape would
    // otherwise take the b as one more digit.
    struct Case {
        int codePage;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {1251, u"naïve", "na?ve"},  // no best fit to i
        {1251, u"αβ", "??"},
        {1251, u"\uFFFD", "?"},
        {1251, u"a\U0001F600b", "a?b"},  // a surrogate pair is one character
        {1251,
         std::u16string(u"a\xD800"
                        u"b"),
         "a?b"},                // an unpaired surrogate too
        {866, u"\u0098", "?"},  // only 1251 keeps U+0098
        {20866, u"Ґ", "?"},
        {28591, u"Ж€", "??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    }
}

TEST(CodePages, Utf8RoundTripsAllLengths) {
    // Covers each encoded length: A takes one byte, U+00E9 and U+0416 two, U+20AC three and
    // U+1F600 four. U+FFFF and U+10FFFF are the last values of the three-byte and four-byte
    // ranges.
    const std::u16string text = u"A\u00E9\u0416\u20AC\U0001F600\uFFFF\U0010FFFF";
    const std::string utf8 = "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF";
    EXPECT_EQ(Encode(65001, text), utf8);
    EXPECT_EQ(Decode(65001, utf8), text);
    // The length is passed explicitly, because a string built from the bare literal would end at
    // the zero byte.
    EXPECT_EQ(Decode(65001, std::string("a\0b", 3)), std::u16string(u"a\0b", 3)) << "zero bytes are characters";
}

TEST(CodePages, MalformedUtf8FailsWithoutWritingAnything) {
    const char* cases[] = {
        "\x80",              // a continuation byte alone
        "ab\xC3",            // cut short
        "\xE2\x82",          // cut short
        "\xC0\x80",          // overlong zero
        "\xC1\xBF",          // overlong
        "\xE0\x9F\xBF",      // overlong
        "\xF0\x8F\xBF\xBF",  // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "ok\xC3(",  // a lead byte without its continuation
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        // Successful calls need not reset errno, so it is cleared first; otherwise the EILSEQ of
        // the previous case could satisfy the check.
        errno = 0;
        EXPECT_EQ(MultiByteToWide(65001, bytes, nullptr, 0), -1);
        EXPECT_EQ(errno, EILSEQ);
        // Sixteen units are more than any case needs, so the failure can come only from the bytes
        // and not from the capacity. The '#' fill must survive even for "ok\xC3(", where two good
        // characters come before the bad one.
        std::u16string out(16, u'#');
        EXPECT_EQ(MultiByteToWide(65001, bytes, out.data(), 16), -1);
        EXPECT_EQ(out, std::u16string(16, u'#'));
    }
}

TEST(CodePages, UnpairedSurrogateCannotBeWrittenAsUtf8) {
    // The cases are a high half at the end, a low half with no high half before it, and a high
    // half followed by another one. Strict UTF-8 output fails on them, while a single-byte page
    // gives '?' and Utf16ToUtf8 gives U+FFFD.
    for (std::u16string text : {std::u16string(u"a\xD800"),
                                std::u16string(u"\xDC00"
                                               u"b"),
                                std::u16string(u"\xD800\xD800")}) {
        errno = 0;
        EXPECT_EQ(WideToMultiByte(65001, text, nullptr, 0), -1);
        EXPECT_EQ(errno, EILSEQ);
    }
}

TEST(CodePages, Utf16LittleEndian) {
    // Each unit is written low byte first, so U+0416 becomes 16 04.
    EXPECT_EQ(Encode(1200, u"A\u0416"), std::string("A\0\x16\x04", 4));
    EXPECT_EQ(Decode(1200, std::string("A\0\x16\x04", 4)), u"A\u0416");
    const std::u16string lone(u"\xD800");
    EXPECT_EQ(Decode(1200, Encode(1200, lone)), lone) << "code units pass as they stand";
    errno = 0;
    // Three bytes are one and a half units. The call fails as a whole and does not drop the last
    // byte.
    EXPECT_EQ(MultiByteToWide(1200, std::string("A\0B", 3), nullptr, 0), -1) << "odd byte count";
    EXPECT_EQ(errno, EILSEQ);
}

TEST(CodePages, MeasureThenConvert) {
    const std::string utf8 = "\xD0\x94\xD0\xBE\xD0\xBC \xF0\x9F\x98\x80";  // "Дом " and an emoji
    // The result counts UTF-16 units: three letters, a space and a surrogate pair make 3 + 1 + 2 =
    // 6.
    EXPECT_EQ(MultiByteToWide(65001, utf8, nullptr, 0), 6);
    // In UTF-8 the same text takes 3 × 2 + 1 + 4 = 11 bytes. In 1251 the pair shrinks to one '?',
    // giving 3 + 1 + 1 = 5. Page 1200 takes two bytes per unit, so three letters give 6.
    EXPECT_EQ(WideToMultiByte(65001, u"Дом \U0001F600", nullptr, 0), 11);
    EXPECT_EQ(WideToMultiByte(1251, u"Дом \U0001F600", nullptr, 0), 5);
    EXPECT_EQ(WideToMultiByte(1200, u"Дом", nullptr, 0), 6);

    std::u16string exact(6, u'#');
    // A capacity equal to the measured size is enough; no terminator is counted or needs room.
    EXPECT_EQ(MultiByteToWide(65001, utf8, exact.data(), 6), 6);
    EXPECT_EQ(exact, u"Дом \U0001F600");

    // Five units would end between the two halves of the surrogate pair. The call must fail with
    // E2BIG and store nothing, so a caller is never left with half a character.
    std::u16string small(5, u'#');
    errno = 0;
    EXPECT_EQ(MultiByteToWide(65001, utf8, small.data(), 5), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(small, std::u16string(5, u'#')) << "nothing partial";

    std::string bytes(2, '#');
    EXPECT_EQ(WideToMultiByte(1251, u"Дом", bytes.data(), 2), -1);
    EXPECT_EQ(bytes, "##");
}

TEST(CodePages, BadArguments) {
    char16_t wide[4];
    char narrow[4];
    // An unsupported page and a negative capacity are errors of the caller and give EINVAL, which
    // keeps them apart from EILSEQ for bad text and E2BIG for a short buffer.
    const std::function<int()> calls[] = {
        [] { return MultiByteToWide(1252, "a", nullptr, 0); },
        [] { return WideToMultiByte(0, u"a", nullptr, 0); },
        [&] { return MultiByteToWide(1251, "a", wide, -1); },
        [&] { return WideToMultiByte(1251, u"a", narrow, -1); },
    };
    for (const auto& call : calls) {
        errno = 0;
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    for (int cp : {1251, 866, 20866, 21866, 28591, 65001, 1200}) {
        // Zero is a valid result for empty text, so failure has to be tested as a negative value
        // and not as "no output".
        EXPECT_EQ(MultiByteToWide(cp, "", nullptr, 0), 0);
        EXPECT_EQ(WideToMultiByte(cp, u"", nullptr, 0), 0);
    }
}

TEST(CodePages, Utf8ToSingleByteExact) {
    // Where Encode would put '?', this conversion fails, so success means that nothing was lost:
    // "naïve" in 1251 is "na?ve" through Encode but -1 here. A '?' already in the input passes.
    // Malformed UTF-8 and a missing character give the same EILSEQ.
    struct Case {
        int codePage;
        std::string utf8;
        std::string bytes;  // empty: fails with EILSEQ
    } cases[] = {
        {1251, "Дом Ёё №1 €",
         "\xC4\xEE\xEC \xA8\xB8 \xB9"
         "1 \x88"},
        {1251, "\xC2\x98", "\x98"},
        {1251, "a?b", "a?b"},  // a question mark is a character like any other
        {1251, std::string("a\0b", 3), std::string("a\0b", 3)},
        {866, "Дом Ёё", "\x84\xAE\xAC \xF0\xF1"},
        {20866, "Дом", "\xE4\xCF\xCD"},
        {21866, "Ґє", "\xBD\xA4"},
        {28591, "naïve", "na\xEFve"},
        {1251, "naïve", ""},  // no byte of its own for ï
        {1251, "Дом α", ""},
        {1251, "\xEF\xBF\xBD", ""},       // U+FFFD
        {1251, "a\xF0\x9F\x98\x80", ""},  // an emoji
        {866, "\xC2\x98", ""},            // only 1251 has U+0098
        {20866, "Ґ", ""},
        {1251, "Дом\xD0", ""},  // malformed UTF-8
        {1251, "\xC0\x80", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.utf8);
        const int size = static_cast<int>(c.utf8.size());
        errno = 0;
        const int measured = Utf8ToSingleByteExact(c.codePage, c.utf8, nullptr, 0);
        // Each character takes at least one byte in UTF-8 and exactly one in the result, so a
        // buffer of the input's size is always enough: "Дом" is six bytes in and three out.
        std::string roomy(c.utf8.size(), '#');
        const int written = Utf8ToSingleByteExact(c.codePage, c.utf8, roomy.data(), size);
        // An empty expectation stands for failure, so a truly empty result cannot be a row of this
        // table; it is checked after the loop.
        if (c.bytes.empty()) {
            EXPECT_EQ(measured, -1);
            EXPECT_EQ(written, -1);
            EXPECT_EQ(errno, EILSEQ);
            continue;
        }
        EXPECT_EQ(measured, static_cast<int>(c.bytes.size()));
        ASSERT_EQ(written, measured);
        EXPECT_EQ(roomy.substr(0, c.bytes.size()), c.bytes);
        // A buffer of just the result's length, shorter than the input: measured first.
        std::string exact(c.bytes.size(), '#');
        EXPECT_EQ(Utf8ToSingleByteExact(c.codePage, c.utf8, exact.data(), measured), measured);
        EXPECT_EQ(exact, c.bytes);
    }

    // The result needs three bytes and there is room for two.
    std::string small(2, '#');
    errno = 0;
    EXPECT_EQ(Utf8ToSingleByteExact(1251, "Дом", small.data(), 2), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(small, "##") << "nothing partial";
    EXPECT_EQ(Utf8ToSingleByteExact(1251, "", nullptr, 0), 0);
    // The general converters accept 65001 and 1200, but this function takes single-byte pages only
    // and refuses them like the unsupported 1252.
    for (int cp : {65001, 1200, 1252}) {
        errno = 0;
        EXPECT_EQ(Utf8ToSingleByteExact(cp, "abc", nullptr, 0), -1) << cp;
        EXPECT_EQ(errno, EINVAL) << "not a single-byte code page";
    }
}

// Single-byte text straight into UTF-8 gives what the two converters give through UTF-16, for
// every byte of every single-byte code page, whether the output is measured first or not.
TEST(CodePages, SingleByteToUtf8AgreesWithTheWayThroughUtf16) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (int cp : kSingleByte) {
        SCOPED_TRACE(cp);
        // "Дом" stands here for its six UTF-8 bytes, each read as one character of the page, and
        // not for the three-letter word. The empty string checks that zero sizes agree as well.
        for (const std::string& text : {all, std::string("Дом"), std::string()}) {
            std::u16string wide(text.size(), u'\0');
            ASSERT_EQ(MultiByteToWide(cp, text, wide.data(), static_cast<int>(wide.size())), static_cast<int>(text.size()));
            const int n = WideToMultiByte(65001, wide, nullptr, 0);
            std::string expected(static_cast<size_t>(n), '#');
            ASSERT_EQ(WideToMultiByte(65001, wide, expected.data(), n), n);
            EXPECT_EQ(SingleByteToUtf8(cp, text, nullptr, 0), n);
            // Each byte becomes one UTF-16 unit, and a character of one unit takes at most three
            // bytes in UTF-8, so three times the input is always enough. The byte 0x88 of 1251,
            // the euro sign, needs all three.
            std::string roomy(3 * text.size(), '#');
            ASSERT_EQ(SingleByteToUtf8(cp, text, roomy.data(), static_cast<int>(roomy.size())), n);
            EXPECT_EQ(roomy.substr(0, static_cast<size_t>(n)), expected);
            std::string exact(static_cast<size_t>(n), '#');
            ASSERT_EQ(SingleByteToUtf8(cp, text, exact.data(), n), n);
            EXPECT_EQ(exact, expected);
        }
    }
    // The three letters need six bytes. Two would hold the first letter whole, yet even that one
    // must not be written.
    std::string small(2, '#');
    errno = 0;
    EXPECT_EQ(SingleByteToUtf8(1251, "\xC4\xEE\xEC", small.data(), 2), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(small, "##") << "nothing partial";
    for (int cp : {65001, 1200, 1252}) {
        errno = 0;
        EXPECT_EQ(SingleByteToUtf8(cp, "abc", nullptr, 0), -1) << cp;
        EXPECT_EQ(errno, EINVAL) << "not a single-byte code page";
    }
}

// The one pass above and the round trip of the two converters decide alike, character by
// character, in every single-byte code page.
TEST(CodePages, ExactBytesAgreeWithTheRoundTrip) {
    // Gathers the characters of all the pages, so that each page is tried both with its own
    // characters and with those only other pages have.
    std::u16string characters;
    for (int cp : kSingleByte) {
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
        characters += Decode(cp, all);
    }
    // Some of these are in the tables already, such as U+2116 in 1251; a repeat is merely checked
    // twice.
    characters += u"\u00E9\u0391\u03B1\u0490\u0491\u04E8\u2116\u2122\u2500\u25A0\uFFFD\u00D0";
    for (int cp : kSingleByte) {
        SCOPED_TRACE(cp);
        for (char16_t ch : characters) {
            const std::u16string one(1, ch);
            const std::string utf8 = Utf16ToUtf8(one);
            const std::string bytes = Encode(cp, one);
            // A missing character is encoded as '?' and comes back as U+003F, which differs from
            // the original: Ґ in 20866 does not round trip. A real '?' does, so looking for '?' in
            // the bytes would not be a usable test.
            const bool roundTrips = Decode(cp, bytes) == one;
            char out[4];
            const int n = Utf8ToSingleByteExact(cp, utf8, out, sizeof out);
            EXPECT_EQ(n >= 0, roundTrips) << "U+" << std::hex << int(ch);
            if (n >= 0) {
                EXPECT_EQ(std::string(out, static_cast<size_t>(n)), bytes);
            }
        }
    }
}

TEST(CodePages, LenientConversionsReplaceWhatTheyCannotRead) {
    // These two functions return the text itself and put U+FFFD where the strict converters fail.
    // How many replacements appear depends on how far the bytes could still begin a character: F0
    // 9F 98 is a valid start cut short and gives one, while ED cannot be followed by A0, so ED A0
    // 80 gives three.
    struct Case {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"plain \xD0\x96", u"plain Ж"},
        {"a\xF0\x9F\x98"
         "b",
         u"a\uFFFDb"},                  // one maximal invalid subpart, one replacement
        {"\xC0\x80", u"\uFFFD\uFFFD"},  // C0 can never begin a character
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"x\x80", u"x\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(u"Ж\U0001F600"), "\xD0\x96\xF0\x9F\x98\x80");
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xDC00")), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kiv::platform
