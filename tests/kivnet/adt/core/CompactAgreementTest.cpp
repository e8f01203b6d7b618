// The network library and the runtime library write the same compact and 1251 texts: a text
// stored by one is read back by the other byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/WideString.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/text/StringConversions.h"

namespace {

adt::String Bytes(const std::string& s) {
    adt::String r;
    r.Assign(s.data(), static_cast<uint32_t>(s.size()));
    return r;
}

// UTF-8 texts: 1251 ones, ones that need the UTF-8 branch, and the edge characters of 1251.
const char* const kTexts[] = {
    "",
    "Hello",
    "дом",
    "Ёлка, ёж и Ґ",
    "№ 5 — «цитата» €",
    "\xC2\x98",      // U+0098, the byte 0x98
    "\xEF\xBF\xBD",  // U+FFFD (see below for the library's own 1251 routine)
    "α",
    "abc α где",
    "😀",
    "\x07\x0B",  // the marker itself as text
    "tab\tand\r\nbreaks",
    "\xC2\xA0\xC2\xAD",  // no-break space and soft hyphen
};

TEST(CompactAgreementTest, BothLibrariesWriteAndReadTheSameCompactBytes) {
    for (const char* text : kTexts) {
        const std::string rtl = kiv::ToCompactString(text);
        adt::String net;
        adt::WideToCompactText(kiv::platform::Utf8ToUtf16(text).c_str(), net);
        EXPECT_EQ(std::string(net.View()), rtl) << text;

        EXPECT_EQ(kiv::FromCompactString(std::string(net.View())), text) << text;
        adt::WideString back;
        adt::CompactTextToWide(Bytes(rtl), back);
        EXPECT_EQ(kiv::platform::Utf16ToUtf8(back.View()), text) << text;
    }
}

TEST(CompactAgreementTest, BothLibrariesAgreeOn1251AndUtf8) {
    for (const char* text : kTexts) {
        const std::string rtl1251 = kiv::stringToCP1251(text);
        adt::String net1251;
        adt::Utf8StringToCp1251(Bytes(text), net1251);
        // The library's table routine takes U+FFFD back to 0x98 where the system converter
        // writes "?": a 0x98 that a converter once replaced comes home.
        const bool replacement = std::string_view(text).find("\xEF\xBF\xBD") != std::string_view::npos;
        EXPECT_EQ(std::string(net1251.View()), replacement ? "\x98" : rtl1251) << text;

        adt::WideString wide(kiv::platform::Utf8ToUtf16(text).c_str());
        adt::String ansi, utf8;
        wide.ToAnsi(ansi);
        EXPECT_EQ(std::string(ansi.View()), rtl1251) << text;
        wide.ToUtf8(utf8);
        EXPECT_EQ(std::string(utf8.View()), text) << text;

        adt::String netUtf8;
        adt::Cp1251StringToUtf8(Bytes(rtl1251), netUtf8);
        EXPECT_EQ(std::string(netUtf8.View()), kiv::cp1251ToString(rtl1251)) << text;
    }
}

}  // namespace
