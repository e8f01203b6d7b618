#include "rtl/tools/text/RtfText.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(RtfText, CharactersAsRtfWritesThem) {
    struct Case {
        std::u16string text;
        std::string rtf;
    };
    for (const Case& c : {
             Case{u"plain text 123", "plain text 123"},
             Case{u"{a}\\b", "\\{a\\}\\\\b"},
             Case{u"a\tb", "a\\tab b"},
             Case{u"a\nb\rc\x01", "abc"},
             Case{u"Жё", "\\u1046?\\u1105?"},
             // The upper half as the negative 16-bit number, a surrogate pair as its two halves.
             Case{u"\uF0B7", "\\u-3913?"},
             Case{u"😀", "\\u-10179?\\u-8704?"},
             Case{u"\u00A0\u007F", "\\u160?\x7f"},
         }) {
        std::string out = "x";
        AppendRtfText(out, c.text);
        EXPECT_EQ(out, "x" + c.rtf);
    }
}

}  // namespace
}  // namespace kiv
