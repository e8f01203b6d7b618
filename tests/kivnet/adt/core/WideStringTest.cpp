/*
 * Checks the UTF-16 string: sharing of blocks between copies, separation on writing, the common
 * empty text, and conversion to Windows-1251 and UTF-8. The base fixture records each request to
 * the host's memory manager, which shows when a block is really allocated.
 */
#include "kivnet/adt/core/WideString.h"

#include <gtest/gtest.h>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/core/AdtString.h"

namespace {

class WideStringTest : public kivtest::HostHeapTest {};

TEST_F(WideStringTest, CopiesShareOneBlockAndSetLengthSeparatesThem) {
    adt::WideString a(u"домик");
    // Five units take 2 * 5 bytes of a single 36-byte request.
    EXPECT_EQ(host.requests, std::vector<int32_t>{2 * 5 + 10 + 16});
    adt::WideString b = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.RefCount(), 2);
    // The block is shared, so b moves to one of its own and a keeps all five units.
    b.SetLength(3);
    EXPECT_EQ(b.View(), u"дом");
    EXPECT_EQ(b.c_str()[3], 0);
    EXPECT_EQ(a.View(), u"домик");
    EXPECT_EQ(a.Length(), 5u);
    char16_t* units = a.SetLength(6);
    units[5] = u'!';
    EXPECT_EQ(a.View(), u"домик!");
}

TEST_F(WideStringTest, EmptyTextsShareAStaticOfTheirOwn) {
    adt::WideString a, b(nullptr), c(u"");
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_NE(static_cast<const void*>(a.c_str()), static_cast<const void*>(adt::String().c_str()));
    const char16_t* shared = a.c_str();
    // There is nothing to separate in an empty text, so no block is requested.
    a.MakeUnique();
    EXPECT_EQ(a.c_str(), shared);
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(WideStringTest, ConvertsToWindows1251AndUtf8) {
    // The euro sign exists in Windows-1251, as 0x88; the Greek letter does not and turns into a
    // question mark.
    adt::WideString w(u"Дом €α");
    adt::String ansi, utf8;
    w.ToAnsi(ansi);
    EXPECT_EQ(ansi.View(), "\xC4\xEE\xEC \x88?");
    w.ToUtf8(utf8);
    EXPECT_EQ(utf8.View(), "Дом €α");
    adt::WideString().ToAnsi(ansi);
    EXPECT_EQ(ansi.c_str(), adt::String().c_str());
}

}  // namespace
