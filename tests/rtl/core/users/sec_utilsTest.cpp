/*
 * Checks the two salted MD5 digests, the making of salts from texts and the random salts. The
 * first digest covers the first text, the salt and the second text joined by colons; the second
 * covers the first digest and the same salt, so it has to be computed after it. Expected digests
 * are fixed texts, so a changed separator, order or text encoding shows up as a mismatch.
 */
#include "rtl/core/users/sec_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

std::string Hex(const MD5Digest& d) {
    std::string out;
    // Room for two digits and the terminating zero that snprintf writes.
    char two[3];
    for (uint8_t b : d) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The first eight characters.
MD5Salt Salt(const char* text) {
    MD5Salt salt;
    // Copies exactly eight characters, so the text must have at least that many; the terminating
    // zero stays out.
    std::copy_n(text, 8, salt.begin());
    return salt;
}

// Digests of the layouts, made with an MD5 of another library over the bytes the layout names.
TEST(SaltedHashes, FirstSaltSecondThenTheDigestAndTheSalt) {
    struct Case {
        std::string first, second;
        const char* salt;
        const char* h1;  // md5(first ":" salt ":" second)
        const char* h2;  // md5(h1 ":" salt)
    };
    const Case cases[] = {
        // Empty login and password: the ten bytes ":", salt, ":".
        {"", "", "ABCDEF01", "1d679f2e05db28dc997f0f93845f323d", "bead66401f969dfa5709e336538c731a"},
        {"a", "abc", "message ", "c87daece15bd2bd9c9e52491d3514537", "13ad4abf244cb42222566990b6ef9a88"},
        {"admin", "abcdefghijklmnopqrstuvwxyz", "1A2B3C4D", "014772fc7e5a04e0beb58142acb0d507",
         "03fe18d1c705c176d177744bf04116a2"},
        // 8-bit texts enter as they are.
        {StringToAnsi("Пароль"), StringToAnsi("Админ"), "realm   ", "6ead51c1baf7d02ddb87b3289f285176",
         "be40ae351916fcc76c7684059f6354dd"},
    };
    for (const Case& c : cases) {
        const MD5Salt salt = Salt(c.salt);
        MD5Digest h1{}, h2{};
        CalculateH1(h1, c.first, c.second, salt);
        CalculateH2(h2, h1, salt);
        EXPECT_EQ(Hex(h1), c.h1) << c.first;
        EXPECT_EQ(Hex(h2), c.h2) << c.first;
    }
}

TEST(SaltedHashes, TextsHashTheir1251BytesAndTextsOutside1251AreRefused) {
    const MD5Salt salt = Salt("realm   ");
    MD5Digest fromText{}, fromAnsi{};
    CalculateH1FromText(fromText, "Пароль", "Админ", salt);
    CalculateH1(fromAnsi, StringToAnsi("Пароль"), StringToAnsi("Админ"), salt);
    EXPECT_EQ(Hex(fromText), "6ead51c1baf7d02ddb87b3289f285176");
    EXPECT_EQ(fromText, fromAnsi);

    // One pair has the foreign characters in the password, the other in the login; both end in the
    // same message, though it speaks of the password.
    for (const auto& [login, password] : {std::pair<const char*, const char*>{"admin", "日本"}, {"日本", "secret"}}) {
        MD5Digest digest{};
        try {
            CalculateH1FromText(digest, login, password, salt);
            // ADD_FAILURE does not leave the function, so the digest check and the other pair
            // still run.
            ADD_FAILURE() << "hashed " << login << ":" << password;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Недопустимая комбинация символов в пароле");
        }
        EXPECT_EQ(digest, MD5Digest{}) << "nothing is hashed";
    }
}

TEST(SaltedHashes, SaltsFromTexts) {
    struct Case {
        std::string text;
        std::string salt;
    };
    const Case cases[] = {
        {"0123456789", "01234567"},  // ten characters keep eight
        {"", "        "},
        {"abc", "abc     "},
        {"12345678", "12345678"},
    };
    for (const Case& c : cases) {
        MD5Salt salt;
        // An x left in the result would show a position that was neither copied nor padded.
        salt.fill('x');
        Ansi2Salt(c.text, salt, ' ');
        EXPECT_EQ(std::string(salt.begin(), salt.end()), c.salt) << c.text;
    }

    // The size of the vector decides the length: abc becomes three letters and 13 stars in 16
    // bytes, is cut to ab in 2 bytes, and leaves an empty vector empty.
    std::vector<uint8_t> none;
    Ansi2SaltEx("abc", none, ' ');
    EXPECT_TRUE(none.empty());
    std::vector<uint8_t> sixteen(16, 'x');
    Ansi2SaltEx("abc", sixteen, '*');
    EXPECT_EQ(std::string(sixteen.begin(), sixteen.end()), "abc*************");
    std::vector<uint8_t> two(2, 'x');
    Ansi2SaltEx("abc", two, '*');
    EXPECT_EQ(std::string(two.begin(), two.end()), "ab");
}

// Four random bytes in hexadecimal: a clock-seeded generator repeats its salts by the thousand
// over a quick loop, a random source about once in a hundred runs of it.
TEST(SaltedHashes, GeneratedSaltsAreEightHexDigitsAndDoNotRepeat) {
    std::map<std::string, int> seen;
    std::string previous;
    int repeated = 0;
    for (int i = 0; i < 10000; ++i) {
        MD5Salt salt;
        // A zero byte is not a hexadecimal digit, so a position left unwritten fails the check
        // below.
        salt.fill(0);
        GenerateSalt(salt);
        const std::string text(salt.begin(), salt.end());
        ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
        ASSERT_NE(text, previous);
        if (++seen[text] > 1) ++repeated;
        previous = text;
    }
    // Eight hexadecimal digits give 2^32 values; 10000 draws make about 50 million pairs, so some
    // 0.012 repeats are expected and two leave room for chance.
    EXPECT_LE(repeated, 2);
}

}  // namespace
}  // namespace kiv
