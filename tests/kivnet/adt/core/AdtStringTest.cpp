/*
 * Checks a reference-counted string: which handles share a block, when a write separates them and
 * what each text costs in memory. Sharing is observed through the address of the text and the
 * reference count, allocation through the requests the fixture's host records. The rule running
 * through the tests is that a change made through one handle never shows in another.
 */
#include "kivnet/adt/core/AdtString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace {

class StringTest : public kivtest::HostHeapTest {};

TEST_F(StringTest, EmptyTextsShareOneStaticTextAndNeverAllocate) {
    adt::String a, b(nullptr), c("");
    adt::String d("x");
    d = "";
    d.Assign("abc", 0);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_EQ(a.c_str(), d.c_str());
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_STREQ(a.c_str(), "");
    // The static text starts from a large count, and the four handles here add to it. The check is
    // a lower bound because other holders may exist.
    EXPECT_GE(a.RefCount(), 10000 + 4);
    EXPECT_EQ(host.requests.size(), 1u);  // only "x"
}

TEST_F(StringTest, ATextTakesItsLengthPlusTheHeadersFromTheHost) {
    adt::String s("hello");
    // Five characters cost 5+9+16=30 bytes; the 16 are the same extra that a vector's block pays.
    EXPECT_EQ(host.requests, std::vector<int32_t>{5 + 9 + 16});
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(s.RefCount(), 1);
}

TEST_F(StringTest, CopiesShareOneBlockAndSetLengthSeparatesThem) {
    adt::String a("abcdef");
    adt::String b = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.RefCount(), 2);

    // The block has two holders, so b moves to a new one with the first three characters, and a
    // drops back to a single holder.
    char* text = b.SetLength(3);
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_STREQ(b.c_str(), "abc");
    EXPECT_EQ(text[3], 0);
    EXPECT_STREQ(a.c_str(), "abcdef");
    EXPECT_EQ(a.Length(), 6u);
    EXPECT_EQ(a.RefCount(), 1);

    // The sole holder resizes in place and keeps its text.
    text = a.SetLength(8);
    // The caller fills the two added positions; the terminator after them is already in place.
    text[6] = 'g';
    text[7] = 'h';
    EXPECT_STREQ(a.c_str(), "abcdefgh");
    EXPECT_EQ(a.RefCount(), 1);
}

// Unlike an empty assignment, this does not go back to the shared static text.
TEST_F(StringTest, SetLengthToZeroKeepsABlockOfItsOwn) {
    adt::String s("abc");
    s.SetLength(0);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_NE(s.c_str(), adt::String().c_str());
    EXPECT_EQ(s.RefCount(), 1);
}

TEST_F(StringTest, AllocateAssignAndClear) {
    adt::String s("old");
    // Gives a buffer of the asked length for the caller to fill; the old text is dropped.
    char* text = s.Allocate(2);
    text[0] = 'o';
    text[1] = 'k';
    EXPECT_STREQ(s.c_str(), "ok");
    // The length is explicit, so the zero byte in the middle counts as text.
    s.Assign("a\0b", 3);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.View(), std::string_view("a\0b", 3));
    adt::StringBuilder builder;
    builder.Append("built");
    s.AssignBuilder(builder);
    EXPECT_STREQ(s.c_str(), "built");
    s.Clear();
    EXPECT_EQ(s.c_str(), adt::String().c_str());
}

TEST_F(StringTest, EqualityComparesPointersThenLengthsThenBytes) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : {Case{"ab", "ab", true}, Case{"ab", "abc", false}, Case{"ab", "ac", false}, Case{"", "", true},
                          Case{"", "a", false}}) {
        EXPECT_EQ(adt::String(c.a) == adt::String(c.b), c.equal) << c.a << " / " << c.b;
    }
    adt::String s("same");
    EXPECT_TRUE(s == s);
}

TEST_F(StringTest, ToLowerFoldsAsciiAndCyrillicWithoutTouchingOtherHolders) {
    // "AБЁz" and a symbol in Windows-1251.
    adt::String upper("A\xC1\xA8z\xB9");
    adt::String copy = upper;
    // In Windows-1251 capital letters lie 0x20 below their small ones, C1 to E1, but Ё lies only
    // 0x10 below, A8 to B8. B9 is no letter and stays.
    upper.ToLower();
    EXPECT_STREQ(upper.c_str(), "a\xE1\xB8z\xB9");
    EXPECT_STREQ(copy.c_str(), "A\xC1\xA8z\xB9");
}

TEST_F(StringTest, MakeUniqueCopiesOnlySharedTexts) {
    adt::String a("text");
    const char* before = a.c_str();
    a.MakeUnique();
    EXPECT_EQ(a.c_str(), before);
    adt::String b = a;
    b.MakeUnique();
    EXPECT_NE(b.c_str(), a.c_str());
    EXPECT_STREQ(b.c_str(), "text");
    // The static empty text has many holders, yet it is not copied: there is nothing in it to
    // change.
    adt::String empty;
    const char* shared = empty.c_str();
    empty.MakeUnique();
    EXPECT_EQ(empty.c_str(), shared);
}

// Four threads make and drop 160000 copies in all. A count that was not updated atomically could
// lose a step and end at something other than 1. It is read only after the joins.
TEST_F(StringTest, CopiesOnSeveralThreadsKeepTheCountExact) {
    adt::String shared("shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                adt::String copy = shared;
                adt::String other(copy);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared.RefCount(), 1);
}

// The source must read as an empty string after the move and accept a new value.
TEST_F(StringTest, MoveLeavesTheSourceEmpty) {
    adt::String a("moved");
    adt::String b(std::move(a));
    EXPECT_STREQ(b.c_str(), "moved");
    EXPECT_EQ(a.Length(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    a = std::move(b);
    EXPECT_STREQ(a.c_str(), "moved");
}

}  // namespace
