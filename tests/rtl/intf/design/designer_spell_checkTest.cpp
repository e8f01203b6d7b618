/*
 * Checks the text references that tie a spell-checked string to its place in a designer. The
 * prefix functions write the start of a reference and ParseRef takes a whole one apart into part,
 * numbers and path, or refuses it with a reason.
 */
#include "rtl/intf/design/designer_spell_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::designer_spell_check {
namespace {

TEST(DesignerSpellCheckRefTest, PrefixesOfThePartsAreWrittenAsTheReferencesReadThem) {
    // The closing dot belongs to the prefix, so a property path can be appended directly.
    EXPECT_EQ(ComponentPrefix(3), "components:3.");
    EXPECT_EQ(DatamodelPrefix(1, 12), "dm:1.12.");
}

TEST(DesignerSpellCheckRefTest, ReferencesLeadToTheirPartAndPlace) {
    struct Case {
        std::string ref;
        TRefPart part;
        int32_t a, b, line, column;
        std::string path;
    };
    // Dots inside a path come back as semicolons, so Font.Name becomes Font;Name. A script
    // reference has no path: its numbers are line, then column, and zero is accepted for both.
    const std::vector<Case> cases = {
        {"root:Caption", TRefPart::root, 0, 0, 0, 0, "Caption"},
        {"root:Font.Name", TRefPart::root, 0, 0, 0, 0, "Font;Name"},
        {"components:4.Hint", TRefPart::component, 4, 0, 0, 0, "Hint"},
        {"components:0.Items.Text", TRefPart::component, 0, 0, 0, 0, "Items;Text"},
        {"dm:2.17.Caption", TRefPart::datamodel, 2, 17, 0, 0, "Caption"},
        {"script:0.4", TRefPart::script, 0, 0, 0, 4, ""},
        {"script:12.0", TRefPart::script, 0, 0, 12, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        // A new target for each case keeps values from the previous reference out of the zero
        // checks.
        TRefTarget t;
        std::string error;
        ASSERT_TRUE(ParseRef(c.ref, t, error)) << error;
        EXPECT_EQ(t.part, c.part);
        EXPECT_EQ(t.a, c.a);
        EXPECT_EQ(t.b, c.b);
        EXPECT_EQ(t.line, c.line);
        EXPECT_EQ(t.column, c.column);
        EXPECT_EQ(t.path, c.path);
    }
}

TEST(DesignerSpellCheckRefTest, MalformedReferencesAreRefusedWithTheReason) {
    // An unknown prefix is reported alone, the other errors quote the whole reference.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caption", "no prefix in ref: Caption"},
        {"form:Caption", "unknown pfx: form"},
        {"components:Caption", "malformed ref: components:Caption"},
        {"dm:2.Caption", "malformed ref: dm:2.Caption"},
        {"script:3", "malformed ref: script:3"},
        {"script:3.4.5", "malformed ref: script:3.4.5"},
    };
    for (const auto& [ref, reason] : cases) {
        SCOPED_TRACE(ref);
        TRefTarget t;
        std::string error;
        EXPECT_FALSE(ParseRef(ref, t, error));
        EXPECT_EQ(error, reason);
    }
}

}  // namespace
}  // namespace kiv::designer_spell_check
