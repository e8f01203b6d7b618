/*
 * Checks the exception family: how each kind builds its message, what call stack it carries and
 * how both are printed together with nested causes. Messages are compared whole, since their
 * layout is the contract; stack text varies by build and run, so only its prefixes and fixed parts
 * are checked. The last tests follow failed assertions, which first write the message and the
 * stack to the log and then throw.
 */
#include "kivnet/adt/core/AdtException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "../LogCapture.h"
#include "kivnet/adt/hooks/FailureHooks.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace {

std::string Text(const adt::StringBuilder& b) { return std::string(b.c_str(), b.Length()); }

TEST(LastErrorTest, MessageCarriesTextCodeAndSystemText) {
    // The constructor without a code takes it from errno, so errno is set directly before it.
    // EACCES is 13, the number in the brackets.
    errno = EACCES;
    adt::LastError withText("CreateFile");
    // Capturing the call stack runs many system calls; the code is the one read before.
    EXPECT_EQ(withText.Code(), uint32_t(EACCES));
    EXPECT_STREQ(withText.what(), "CreateFile => [13]Отказано в доступе.");

    errno = ENOENT;
    adt::LastError withoutText(nullptr);
    EXPECT_STREQ(withoutText.what(), "[2]Не удается найти указанный файл.");

    // A code given by the caller replaces errno. With no system text known for 9999 the message
    // ends after the bracket.
    adt::LastError unknown(9999, "Open");
    EXPECT_STREQ(unknown.what(), "Open => [9999]");
}

// A line feed goes before the middle and the extra part whenever some text already stands, even if
// the part itself is empty. So "A", "", "C" gives A, feed, nothing, feed, C, while "", "", "C"
// gives just C. Null counts as empty.
TEST(DetailedExceptionTest, JoinsTheNonEmptyPartsWithLineFeeds) {
    struct Case {
        const char *main, *middle, *extra, *expected;
    } cases[] = {
        {"A", "", "C", "A\n\nC"}, {"A", "B", "", "A\nB\n"},        {"", "B", "C", "B\nC"},
        {"", "", "C", "C"},       {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        adt::DetailedException e(c.main, c.middle, c.extra);
        EXPECT_STREQ(e.what(), c.expected) << c.main << "|" << c.middle << "|" << c.extra;
        // Compares the two pointers, not the characters: a second call must return the text
        // already built.
        EXPECT_EQ(e.what(), e.what()) << "built once";
    }
    adt::DetailedException two("A", "C");
    EXPECT_STREQ(two.what(), "A\n\nC");
    EXPECT_TRUE(two.MiddleText().IsEmpty());
}

// For an access violation the first parameter picks the verb, 0 for read, 1 for write and ?n for
// another value, and the second is the address, padded to eight hex digits. A code without a name
// falls back to "System exception". The code itself is printed in decimal: 0xC0000005 is
// 3221225477.
TEST(SystemExceptionTest, NamesTheCode) {
    struct Case {
        uint32_t code;
        uint64_t first, second;
        const char* expected;
    } cases[] = {
        {0xC0000005u, 1, 0x10, "Access Violation(write of address 0x00000010) [error code:  3221225477]"},
        {0xC0000005u, 0, 0, "Access Violation(read of address 0x00000000) [error code:  3221225477]"},
        {0xC0000005u, 8, 0xDEADBEEF, "Access Violation(?8 of address 0xDEADBEEF) [error code:  3221225477]"},
        {0xE06D7363u, 0, 0, "System exception [error code:  3765269347]"},
        {0xC0000094u, 0, 0, "Divide by zero (int) [error code:  3221225620]"},
        {0xC00000FDu, 0, 0, "Stack overflow [error code:  3221225725]"},
        {0x80000001u, 0, 0, "EXCEPTION_GUARD_PAGE [error code:  2147483649]"},
    };
    for (const Case& c : cases) {
        adt::SystemException e(c.code, 0x1000, c.first, c.second);
        EXPECT_STREQ(e.what(), c.expected);
        EXPECT_EQ(e.what(), e.what());
    }
}

TEST(SystemExceptionTest, PrintsTheFaultAddressBeforeTheFrames) {
    adt::SystemException e(0xC0000005u, 0x40100C, 0, 0);
    adt::StringBuilder out;
    adt::AppendExceptionStack(e, out);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same form is used for prefixes further on.
    EXPECT_EQ(Text(out).rfind("\n exception in: [0040100C] ", 0), 0u) << Text(out);
}

// Kept out of line so that it has a frame of its own; its return address then lies in the calling
// test and must turn up among the captured frames.
__attribute__((noinline)) void ThrowHere(uint64_t* returnAddress) {
    *returnAddress = reinterpret_cast<uint64_t>(__builtin_return_address(0));
    throw adt::Exception("thrown here");
}

TEST(ExceptionTest, CarriesTheStackOfItsMaker) {
    uint64_t caller = 0;
    try {
        ThrowHere(&caller);
        FAIL();
    } catch (const adt::Exception& e) {
        EXPECT_GE(e.Stack().FindFrame(caller), 0) << "the frame that called the thrower";
        // Copies share the message and copy the frames.
        adt::Exception copy(e);
        // The same pointer here means a shared message, whereas the frame arrays below must be
        // equal in content but stored apart.
        EXPECT_EQ(copy.what(), e.what());
        EXPECT_EQ(copy.Stack().GetFrames(), e.Stack().GetFrames());
        EXPECT_NE(copy.Stack().GetFrames().data(), e.Stack().GetFrames().data());
    }
}

TEST(ExceptionTest, TextShowsMessageStackAndCauses) {
    uint64_t caller = 0;
    try {
        try {
            ThrowHere(&caller);
        } catch (const adt::Exception&) {
            // The exception being handled is stored inside the new one, which is how the printer
            // reaches the cause. The outer message therefore comes first and the inner one after
            // "caused by".
            std::throw_with_nested(adt::Exception("outer"));
        }
    } catch (const adt::Exception& e) {
        adt::StringBuilder out;
        adt::AppendExceptionText(e, out);
        const std::string text = Text(out);
        EXPECT_EQ(text.rfind("outer\n\tat [", 0), 0u) << text;
        const size_t cause = text.find("\ncaused by thrown here\n\tat [");
        ASSERT_NE(cause, std::string::npos) << text;
        // Every frame line names its module and the offset in it.
        EXPECT_NE(text.find(" () module: ", cause), std::string::npos) << text;
        EXPECT_NE(text.find("+0x", cause), std::string::npos) << text;
    }
}

TEST(ExceptionTest, StandardExceptionsGiveTheirTextOnly) {
    adt::StringBuilder out;
    adt::AppendExceptionText(std::runtime_error("plain"), out);
    EXPECT_EQ(Text(out), "plain");
    adt::StringBuilder stack;
    // A standard exception carries no frames, so nothing at all is appended.
    adt::AppendExceptionStack(std::runtime_error("plain"), stack);
    EXPECT_EQ(stack.Length(), 0u);
    EXPECT_STREQ(adt::OutOfResourcesException().what(), "Out of system resources");
    try {
        // Caught as IOException to prove that base; the casts below then prove that the object is
        // a SocketException as well. The cast to a reference would throw std::bad_cast if it were
        // not.
        throw adt::HostNotFoundSocketException();
    } catch (const adt::IOException& e) {
        EXPECT_STREQ(e.what(), "Host not found");
        EXPECT_EQ(dynamic_cast<const adt::SocketException&>(e).Code(), 0u);
        EXPECT_NE(dynamic_cast<const adt::SocketException*>(&e), nullptr);
    }
    EXPECT_THROW(adt::ThrowBadAlloc(), std::bad_alloc);
    EXPECT_THROW(adt::ThrowOutOfResources(), adt::OutOfResourcesException);
}

// A path is cut to start at its src folder, with either kind of slash: D:/w/src/a becomes src/a. A
// path without such a folder stays whole, and a null one leaves nothing before the colon.
TEST(AssertTest, LogsAndThrowsWithTheShortenedFile) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"D:\\work\\src\\net\\socket", "ASSERT: p != 0 at src\\net\\socket:42"},
        {"D:/w/src/a", "ASSERT: p != 0 at src/a:42"},
        {"/home/x/lib/a.cpp", "ASSERT: p != 0 at /home/x/lib/a.cpp:42"},
        {nullptr, "ASSERT: p != 0 at :42"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of two lines covers one assertion: its
        // message, then its stack.
        kivtest::LogCapture log;
        try {
            adt::AssertFailed("p != 0", c.file, 42);
            FAIL();
        } catch (const adt::Exception& e) {
            EXPECT_STREQ(e.what(), c.expected);
        }
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, adt::kLogError);
        EXPECT_EQ(lines[0].text, c.expected);
        // Not on a library thread: the stack alone, without prefix.
        EXPECT_EQ(lines[1].text.rfind("\n[", 0), 0u) << lines[1].text;
    }
}

__attribute__((noinline)) void MisusedByCaller(const int* p) { ADT_ASSERT(p != nullptr); }

TEST(AssertTest, TheMacroAndTheContainersChecksGoThroughTheHandler) {
    kivtest::LogCapture log;
    EXPECT_THROW(MisusedByCaller(nullptr), adt::Exception);
    ASSERT_GE(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("ASSERT: p != nullptr at ", 0), 0u) << log.All();

    kivtest::LogCapture misuse;
    // Misuse reports in the same form as the macro, so a container's failed check reads like an
    // assertion.
    EXPECT_THROW(adt::Misuse("index < count", "lib/List.cpp", 7), adt::Exception);
    ASSERT_GE(misuse.Count(), 1u);
    EXPECT_EQ(misuse.Lines()[0].text, "ASSERT: index < count at lib/List.cpp:7");

    EXPECT_THROW(adt::ConversionFailed("MultiByteToWideChar"), adt::LastError);
}

}  // namespace
