#include "kiv/login/Obfuscator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kiv {
namespace {

const std::string kKey = "0123456789AB";

TEST(Obfuscator, ScramblesByteForByteWithTheRepeatingKey) {
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"a", std::string(1, 'a' ^ '0')},
        // The 13th byte uses key byte 1 again.
        {"aaaaaaaaaaaaa",
         [] {
             std::string r;
             for (int i = 0; i < 13; ++i) r += static_cast<char>('a' ^ kKey[i % 12]);
             return r;
         }()},
        // A byte equal to its key byte gives a zero byte, and the length stays.
        {"0x2", std::string("\0", 1) + static_cast<char>('x' ^ '1') + std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        std::string result;
        ScrambleString(c.source, kKey, result);
        EXPECT_EQ(result, c.expected) << c.source;
        EXPECT_EQ(result.size(), c.source.size());
        std::string back;
        UnscrambleString(result, kKey, back);
        EXPECT_EQ(back, c.source);
    }
    std::string result;
    ScrambleString("aaaaaaaaaaaaa", kKey, result);
    EXPECT_EQ(result[12], result[0]);
}

TEST(Obfuscator, RandomBytesComeBack) {
    std::mt19937 random(33);
    for (int round = 0; round < 200; ++round) {
        std::string source(random() % 64, '\0');
        for (char& c : source) c = static_cast<char>(random());
        std::string scrambled, back;
        ScrambleString(source, kKey, scrambled);
        UnscrambleString(scrambled, kKey, back);
        ASSERT_EQ(back, source);
    }
}

}  // namespace
}  // namespace kiv
