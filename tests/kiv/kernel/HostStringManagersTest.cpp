// The host's string managers as the network library calls them: edge cases of each operation, and
// eight threads working on variables of their own through the same two objects at once.
#include "kiv/kernel/HostStringManagers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// The strings go through the interfaces, as the library sees them, and the byte arrays through the
// class itself. Each test gets new managers.
class HostStringManagers : public ::testing::Test {
protected:
    ComPtr<IStringManager> strings{new THostStringManager};
    ComPtr<IWideStringManager> wide{new THostWideStringManager};
    THostByteDynArrayManager arrays;
};

TEST_F(HostStringManagers, NarrowStrings) {
    std::string s;
    // An empty string gives a pointer to a terminator and not null, so a caller that reads up to
    // the zero needs no check of its own.
    const char* empty = strings->ToPChar(s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, '\0');

    strings->FromPChar(s, "текст");
    EXPECT_EQ(s, "текст");
    strings->FromPChar(s, nullptr);
    EXPECT_EQ(s, "");
    // The length 7 covers three letters, the zero and three more. FromPChar would stop at the zero
    // and keep just "abc".
    strings->FromPCharLen(s, "abc\0def", 7);
    EXPECT_EQ(s, std::string("abc\0def", 7)) << "exactly that many bytes";
    EXPECT_EQ(strings->GetLength(s), 7);
    strings->FromPCharLen(s, "abc", 0);
    EXPECT_EQ(s, "");
    // Null wins over the length: the result is empty and none of the five claimed bytes is read.
    strings->FromPCharLen(s, nullptr, 5);
    EXPECT_EQ(s, "");

    std::string other = "value";
    strings->Assign(s, other);
    EXPECT_EQ(s, "value");
    // Source and target are the same variable, so a manager that cleared the target before copying
    // would lose the text.
    strings->Assign(s, s);
    EXPECT_EQ(s, "value");
    // The result points into the variable's own buffer. The write through it below changes s,
    // while the string it was assigned from keeps its text.
    char* chars = strings->SetLength(s, 3);
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(s, "val") << "the first bytes are kept";
    chars[0] = 'V';
    EXPECT_EQ(s, "Val");
    EXPECT_EQ(other, "value") << "the variable holds its own copy";
    // Length 0 answers null, unlike ToPChar, which gives an empty text for the same string.
    EXPECT_EQ(strings->SetLength(s, 0), nullptr);
    EXPECT_EQ(s, "");
    strings->FromPChar(s, "x");
    strings->Clear(s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(strings->GetLength(s), 0);
}

TEST_F(HostStringManagers, NumbersAreDecimalTextsWithAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"}, {0.5, "0.5"}, {-2, "-0.2E1"}, {123.45, "0.12345E3"}};
    for (const auto& c : cases) {
        // Starts with a text, to show that the number replaces it and is not appended.
        std::string s = "old";
        strings->FloatToString(s, c.value);
        EXPECT_EQ(s, c.text) << c.value;
    }
}

TEST_F(HostStringManagers, WideStrings) {
    std::u16string s;
    const char16_t* empty = wide->ToPWideChar(s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, u'\0');
    wide->FromPWideChar(s, u"строка");
    EXPECT_EQ(s, u"строка");
    EXPECT_EQ(wide->GetLength(s), 6) << "in characters";
    wide->FromPWideChar(s, nullptr);
    EXPECT_EQ(s, u"");
    std::u16string other = u"abcdef";
    wide->Assign(s, other);
    EXPECT_EQ(s, u"abcdef");
    char16_t* chars = wide->SetLength(s, 2);
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(s, u"ab");
    // A negative length acts like zero: the string is emptied and the answer is null.
    EXPECT_EQ(wide->SetLength(s, -1), nullptr);
    EXPECT_EQ(s, u"");
    wide->Assign(s, other);
    wide->Clear(s);
    EXPECT_EQ(wide->GetLength(s), 0);
}

TEST_F(HostStringManagers, ByteArrays) {
    std::vector<uint8_t> b = {1, 2, 3};
    const uint8_t data[] = {9, 8, 7};
    arrays.Assign(b, data, 0);
    EXPECT_TRUE(b.empty()) << "size 0 with data empties the array";
    EXPECT_EQ(arrays.GetBytes(b), nullptr);
    EXPECT_EQ(arrays.GetLength(b), 0);
    arrays.Assign(b, data, 3);
    EXPECT_EQ(b, (std::vector<uint8_t>{9, 8, 7}));
    std::vector<uint8_t> copy;
    arrays.Copy(copy, b);
    EXPECT_EQ(copy, b);
    // The array grows from three bytes to five, and index 4 is the last of the two new ones.
    EXPECT_EQ(arrays.SetLength(copy, 5)[4], 0) << "new bytes are zero";
}

// Every thread works on its own variables through the shared managers.
TEST_F(HostStringManagers, EightThreadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. What is
        // captured by reference lives until after the joins.
        threads.emplace_back([&, t] {
            const std::string text = "поток " + std::to_string(t);
            const std::u16string wtext = u"поток";
            for (int i = 0; i < kRounds; ++i) {
                std::string s;
                strings->FromPChar(s, text.c_str());
                std::string d;
                strings->Assign(d, s);
                // One byte longer than the text, so if d shared its buffer with s, the comparison
                // of s with the text could show it.
                strings->SetLength(d, static_cast<int32_t>(text.size()) + 1);
                std::u16string w;
                wide->FromPWideChar(w, wtext.c_str());
                std::vector<uint8_t> b;
                arrays.Assign(b, text.data(), static_cast<int32_t>(text.size()));
                std::string number;
                strings->FloatToString(number, t + 0.5);
                if (s != text || d.size() != text.size() + 1 || w != wtext || b.size() != text.size() || number.empty())
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace kiv
