/*
 * Checks the table of named colours and the lookups built on it: by index, by name and by value.
 * The lookups have to agree with each other, so one test walks the whole table and finds each
 * entry again through its name, while the others pin chosen rows. Entries are addressed by
 * position, so inserting or moving one shifts the indexes expected here. The tests share no state
 * and can run in any order.
 */
#include "rtl/core/colors/ColorNames.h"

#include <gtest/gtest.h>

#include <QString>
#include <set>

namespace kiv {
namespace {

TEST(ColorNames, TheTableHasItsEntriesAndFlags) {
    // An assertion, not an expectation: with another size the indexes below would point at the
    // wrong rows.
    ASSERT_EQ(GetColorCount(), 178);
    struct Case {
        int index;
        TColor value;
        const char* name;
        bool server;
    };
    const Case cases[] = {
        {0, clNone, "None", true},
        {1, 0x000000, "Black", true},
        {10, 0x0000FF, "Red", true},
        {20, 0xA4A0A0, "MedGray", true},
        {21, 0xFFF8F0, "AliceBlue", false},
        {151, 0xFF00000F, "SysBtnFace", false},
        {156, clDefault, "SysDefault", false},
        {169, 0xFF000000, "SysScrollBar", false},
        {177, 0xEBEAFF, "PaleRed", false},
    };
    for (const Case& c : cases) {
        TColorEntry e = GetColorEntry(c.index);
        EXPECT_EQ(e.value, c.value) << c.index;
        EXPECT_EQ(e.name, c.name) << c.index;
        EXPECT_TRUE(e.client) << c.index;
        EXPECT_EQ(e.server, c.server) << c.index;
    }
    // The positions just outside both ends, as valid indexes run from 0 to 177. They give a
    // placeholder entry that is neither a client nor a server colour.
    for (int index : {-1, 178}) {
        TColorEntry e = GetColorEntry(index);
        EXPECT_EQ(e.name, "Неизвестно");
        EXPECT_EQ(e.value, clNone);
        EXPECT_FALSE(e.client || e.server);
    }
}

TEST(ColorNames, NamesAreUniqueAndEachFindsItsOwnEntry) {
    std::set<QString> names;
    for (int i = 0; i < GetColorCount(); ++i) {
        std::string name = GetColorEntry(i).name;
        // Names are compared in capitals because lookup also accepts a name written in capitals:
        // two names differing only in case would then be ambiguous.
        EXPECT_TRUE(names.insert(QString::fromStdString(name).toUpper()).second) << name;
        EXPECT_EQ(IndexOfColor(name), i) << name;
        EXPECT_EQ(IndexOfColor("cl" + name), i) << name;
    }
}

TEST(ColorNames, NamesMatchAsWrittenCapitalizedOrInCapitals) {
    struct Case {
        const char* name;
        int index;
    };
    // "red" is found by raising its first letter. "lightblue" is not, as that gives "Lightblue"
    // while the entry has a capital B inside; "LIGHTBLUE" matches in capitals. The "cl" prefix
    // counts only in lower case, and alone it names nothing.
    const Case cases[] = {
        {"clRed", 10},     {"red", 10},       {"RED", 10},   {"Red", 10}, {"rED", -1},
        {"LIGHTBLUE", 79}, {"lightblue", -1}, {"ClRed", -1}, {"", -1},    {"cl", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexOfColor(c.name), c.index) << c.name;
}

TEST(ColorNames, ValuesGiveTheFirstEntryOrTheirHexText) {
    struct Case {
        TColor color;
        int index;
        const char* hex;
        const char* name;
    };
    // The low byte of a colour is red, so 0x123456 reads as red 56, green 34, blue 12 and becomes
    // "#563412". A value with a nonzero top byte is written whole, as in "0x01000000".
    const Case cases[] = {
        {0x0000FF, 10, "#FF0000", "Red"},
        {0xFFFF00, 15, "#00FFFF", "Aqua"},  // Cyan has the same value
        {0xFF00FF, 14, "#FF00FF", "Fuchsia"},
        {0x123456, -1, "#563412", "#563412"},
        {0xFF00000F, 151, "0xFF00000F", "SysBtnFace"},
        {0x01000000, -1, "0x01000000", "0x01000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(IndexOfColor(c.color), c.index);
        EXPECT_EQ(ColorToHex(c.color), c.hex);
        EXPECT_EQ(GetColorName(c.color), c.name);
        TColorEntry e = FindColorEntry(c.color);
        EXPECT_EQ(e.value, c.color);
        EXPECT_EQ(e.name, c.name);
        // A value outside the table still yields an entry, carrying that value with its hex text
        // as the name, but it is not marked as a client colour.
        EXPECT_EQ(e.client, c.index >= 0);
    }
}

}  // namespace
}  // namespace kiv
