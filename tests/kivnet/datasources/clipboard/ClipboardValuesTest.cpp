// The values a paste converts and compares: the conversion of every source kind into every target
// kind in the "C" rules whatever the process locale, and whole-value matching.
#include "kivnet/datasources/clipboard/ClipboardValues.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace kivtest {
namespace {

using kivnet::PasteValue;

// A PasteValue starts out null, so each of these helpers must clear the flag before its value
// counts.
PasteValue Int(int32_t type, int32_t v) {
    PasteValue out;
    out.null = false;
    out.value.type = type;
    out.value.intValue = v;
    return out;
}
// The size is passed without a terminator, so the bytes may be any, such as 1251 text.
PasteValue Text(int32_t type, const std::string& v) {
    PasteValue out;
    out.null = false;
    out.value.type = type;
    out.value.text.Assign(v.data(), static_cast<uint32_t>(v.size()));
    return out;
}
PasteValue Wide(const std::u16string& v) {
    PasteValue out;
    out.null = false;
    out.value.type = kivnet::kWideTextField;
    // The terminating zero unit is stored too, since AsWide reads up to it: "42 штуки" has 8 units
    // and takes (8 + 1) * 2 = 18 bytes.
    out.value.wide.Assign(v.c_str(), static_cast<uint32_t>((v.size() + 1) * 2));
    return out;
}
PasteValue Blob() {
    PasteValue out;
    out.null = false;
    out.value.type = kivnet::kBlobField;
    // Only the length of the reference is set. It is enough to tell a kept reference (12) from an
    // empty one (-1).
    out.blob.length = 12;
    return out;
}

std::string AsText(const PasteValue& v) { return std::string(v.value.text.View()); }
// A buffer too small for one unit is taken as an empty text, without asking it for a terminated
// string.
std::u16string AsWide(const PasteValue& v) {
    return v.value.wide.Size() >= 2 ? std::u16string(v.value.wide.Wide()) : std::u16string();
}

// A locale with a decimal comma, when the machine has one: the conversions must not follow it.
class CommaLocale {
public:
    // Stops at the first locale the machine has. A failed setlocale changes nothing, so with none
    // of them the test runs in the locale it had and proves less.
    CommaLocale() {
        for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name)) return;
    }
    // The locale belongs to the whole process, so it must be put back for the tests that follow.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
};

TEST(ClipboardValuesTest, NumbersAndTextsConvertByTheTargetKind) {
    // Must live to the end of the test, since its destructor ends the comma locale.
    CommaLocale comma;
    // Texts are read as far as they make a number: "12abc" gives 12 and "2.5e1x" gives 25. Floats
    // lose their fraction toward zero, so -3.9 gives -3 and not -4. A blob gives 0 and not null.
    const struct {
        const char* name;
        PasteValue from;
        int32_t to;
        double number;  // for integer and double targets
    } numbers[] = {
        {"leading decimal part", Text(3, "12abc"), 1, 12},
        {"a float truncated", PasteValue::Number(2, 3.9), 1, 3},
        {"a negative float truncated", PasteValue::Number(2, -3.9), 1, -3},
        {"a boolean", Int(7, 1), 1, 1},
        {"a wide text", Wide(u"42 штуки"), 7, 42},
        {"a text float", Text(3, "2.5e1x"), 2, 25},
        {"a big number text", Text(12, "1234.5"), 5, 1234.5},
        {"an integer as a date", Int(1, 45000), 4, 45000},
        {"a wide float", Wide(u"0.25"), 10, 0.25},
        {"a blob into an integer", Blob(), 1, 0},
        {"a blob into a float", Blob(), 2, 0},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.name);
        const PasteValue v = kivnet::ConvertPasteValue(c.from, c.to);
        ASSERT_FALSE(v.null);
        // The result sits in a different member for integer and for double targets. Both are
        // compared as doubles, which hold these small integers exactly.
        EXPECT_EQ(kivnet::SlotKindOf(c.to) == kivnet::SlotKind::kInt ? v.value.intValue : v.value.doubleValue,
                  c.number);
    }
    // Narrow texts are expected in code page 1251, so the four letters of "Тест" are four bytes
    // and not the eight of UTF-8.
    const struct {
        const char* name;
        PasteValue from;
        int32_t to;
        std::string text;
    } texts[] = {
        {"an integer", Int(1, -17), 3, "-17"},
        {"a float", PasteValue::Number(2, 2.5), 3, "2.5"},
        {"UTF-16 to 1251", Wide(u"Тест"), 3, "\xD2\xE5\xF1\xF2"},
        {"a blob", Blob(), 12, ""},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AsText(kivnet::ConvertPasteValue(c.from, c.to)), c.text);
    }
    // The expected texts have a decimal point while a comma locale may be set, and 1e-7 takes the
    // exponent form that %g gives to small numbers.
    const struct {
        const char* name;
        PasteValue from;
        std::u16string wide;
    } wides[] = {
        {"an integer", Int(1, 7), u"7"},
        {"a float as %g", PasteValue::Number(2, 0.5), u"0.5"},
        {"a small float as %g", PasteValue::Number(2, 1e-7), u"1e-07"},
        {"1251 to UTF-16", Text(3, "\xD2\xE5\xF1\xF2"), u"Тест"},
        {"a blob", Blob(), u""},
    };
    for (const auto& c : wides) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AsWide(kivnet::ConvertPasteValue(c.from, kivnet::kWideTextField)), c.wide);
    }
    // Blobs keep their reference only into a blob kind; other values give an empty one.
    EXPECT_EQ(kivnet::ConvertPasteValue(Blob(), kivnet::kBlobFileField).blob.length, 12);
    // A length of -1 marks the empty reference, as against 12 for the one kept above.
    EXPECT_EQ(kivnet::ConvertPasteValue(Int(1, 5), kivnet::kBlobField).blob.length, -1);
    // A Variant is never set; null stays null.
    EXPECT_TRUE(kivnet::ConvertPasteValue(Int(1, 5), kivnet::kVariantField).null);
    EXPECT_TRUE(kivnet::ConvertPasteValue(PasteValue{}, kivnet::kIntegerField).null);
}

TEST(ClipboardValuesTest, ValuesMatchWhole) {
    const std::string shared(6000, 'a');
    std::string key1, key2;
    // The long texts differ only in their last character, so a key cut short would make them
    // match. 0.0 and -0.0 must share a key though their bits differ, and two nulls match while
    // null and 0 do not.
    const struct {
        const char* name;
        PasteValue a, b;
        int32_t type;
        bool match;
    } cases[] = {
        {"texts equal in their first 6,000 bytes", Text(3, shared + "x"), Text(3, shared + "y"), 3, false},
        {"equal texts", Text(3, shared), Text(3, shared), 3, true},
        {"texts differ in case", Text(3, "Abc"), Text(3, "abc"), 3, false},
        {"wide texts past 5,120 units", Wide(std::u16string(6000, u'ы') + u"1"),
         Wide(std::u16string(6000, u'ы') + u"2"), 13, false},
        {"null and null", PasteValue{}, PasteValue{}, 1, true},
        {"null and 0", PasteValue{}, Int(1, 0), 1, false},
        {"0.0 and -0.0", PasteValue::Number(2, 0.0), PasteValue::Number(2, -0.0), 2, true},
        {"NaN", PasteValue::Number(2, std::nan("")), PasteValue::Number(2, std::nan("")), 2, false},
        {"an integer against a float column", Int(1, 3), PasteValue::Number(6, 3), 6, true},
        {"blobs", Blob(), Blob(), 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string a, b;
        // Both keys are made by the type of the column, so integer 3 matches 3.0 in a float
        // column. A value for which MatchKey gives false matches nothing, not even its equal, so
        // equality of the keys alone is not enough.
        const bool keyed = kivnet::MatchKey(c.a, c.type, a) && kivnet::MatchKey(c.b, c.type, b);
        EXPECT_EQ(keyed && a == b, c.match);
    }
}

}  // namespace
}  // namespace kivtest
