// The offer file of the client update.
#include "agent/ClientUpdates.h"

#include <gtest/gtest.h>

namespace kva {
namespace {

TEST(ClientUpdates, OfferFileIsRead) {
    UpdateOffer o;
    std::string why;
    // CRLF line ends, spaces on either side of the equals sign, a comment line and an unknown key
    // must all leave the parse successful.
    ASSERT_TRUE(
        ParseUpdateOffer("[offer]\r\n# comment\r\nversion = 5.2.1300\r\narchive=kiv.zip\r\n"
                         "description = Новая версия\r\nbad = 5.2.1205 ,5.1.7\r\n"
                         "mirror = \\\\a\\b\r\nmirror=/c\r\nunknown = 1\r\n",
                         o, why))
        << why;
    EXPECT_EQ(o.version, (std::array<int32_t, 3>{5, 2, 1300}));
    EXPECT_EQ(o.archive, "kiv.zip");
    // The text has no key for the mirror path, so it takes the archive's name.
    EXPECT_EQ(o.mirrorPath, "kiv.zip");
    EXPECT_EQ(o.description, "Новая версия");
    // Stops the test here on a wrong count, since bad[1] is read next.
    ASSERT_EQ(o.bad.size(), 2u);
    EXPECT_EQ(o.bad[1], (std::array<int32_t, 3>{5, 1, 7}));
    // A repeated mirror key adds an entry, in file order.
    EXPECT_EQ(o.mirrors, (std::vector<std::string>{"\\\\a\\b", "/c"}));
}

TEST(ClientUpdates, OfferFileInWindows1251) {
    UpdateOffer o;
    std::string why;
    // These bytes are not valid UTF-8 (0xff never occurs in it), yet the description must come out
    // as UTF-8.
    ASSERT_TRUE(ParseUpdateOffer("version=1.0.0\narchive=a.zip\ndescription=\xcd\xee\xe2\xe0\xff\n", o, why)) << why;
    EXPECT_EQ(o.description, "Новая");
}

TEST(ClientUpdates, UnusableOffersAreRefused) {
    const char* bad[] = {
        "archive = a.zip\n",                    // no version
        "version = 5.2.1300\n",                 // no archive
        "version = 0.1.1\narchive = a.zip\n",   // major 0 offers nothing
        "version = 5.2\narchive = a.zip\n",     // not A.B.C
        "version = 5.2.1x\narchive = a.zip\n",  // trailing text
        "version = 5.2.1\narchive = a.zip\nbad = 5.2\n",
    };
    for (const char* text : bad) {
        // Fresh for each text, so a reason left by the previous one cannot satisfy the check
        // below.
        UpdateOffer o;
        std::string why;
        EXPECT_FALSE(ParseUpdateOffer(text, o, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

}  // namespace
}  // namespace kva
