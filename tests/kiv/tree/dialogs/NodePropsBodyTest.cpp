// The properties frame's save body by golden bytes around each server gate, the identifier's
// clean-up, the record count's text and the colour list.
#include "kiv/tree/dialogs/NodePropsBody.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../../NodeDoubles.h"
#include "kiv/tree/nodes/KivNode.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using test::TItems;

// Checks the functions behind the properties frame without a window or a server. Everything()
// fills a save record with its items switched on and Acl packs access entries into bytes; the body
// tests vary the record or the server version and compare the result with a sequence built by
// TItems. Since whole byte strings are compared, a missing, extra or reordered item fails. The
// remaining tests are tables of inputs and results for the identifier, the digit groups and the
// colour entry.
std::string Acl(std::initializer_list<TAclEntry> entries) {
    std::string bytes;
    for (const TAclEntry& e : entries) {
        char at[16];
        // The entry's 16 bytes are the user at 0, the allowed rights at 8 and the denied rights at
        // 12. Copying field by field keeps any padding of the struct out of the bytes.
        std::memcpy(at, &e.user_id, 8);
        std::memcpy(at + 8, &e.allowed, 4);
        std::memcpy(at + 12, &e.denied, 4);
        bytes.append(at, 16);
    }
    return bytes;
}

// Every control enabled, a link, the editor present.
TNodePropsSave Everything() {
    TNodePropsSave s;
    s.descriptionEnabled = s.identifierEnabled = s.nameEnabled = s.childrenTypesEnabled = s.imageEnabled =
        s.defaultActionEnabled = s.linkTargetEnabled = true;
    s.style = 0x12000080;
    s.description = "Описание";
    s.identifier = "Ид_1";
    s.name = "Узел";
    s.childrenTypes = {1, 9};
    // Differs from typeImage, so it is sent as 77; an image equal to the type's would be sent as
    // 0.
    s.image = 77;
    s.typeKnown = true;
    s.typeImage = 5;
    s.defaultAction = -1;
    s.isSymLink = true;
    s.symLinkID = 101;
    s.strictSymLink = true;
    s.hasAclEditor = true;
    s.aclFlags = kAclAudit | kAclPropagate;
    // The leading {-1, 0, 0} is dropped from the body, which is why the expected item 5 holds user
    // 30 alone.
    s.acl = {{-1, 0, 0}, {30, 7, 0}};
    s.childrenAcl = {{31, 1, 2}};
    s.childrenAclInherited = false;
    return s;
}

TEST(NodePropsBody, ItemsInOrderAroundEachGate) {
    // The body of Everything() with the items each gate opens.
    auto expected = [](bool childrenTypes, bool childrenAcl, bool audit) {
        TItems items;
        items.Uint(8, 0x12000080)
            .Ansi(12, StringToAnsi("Описание"))
            .Ansi(13, StringToAnsi("Ид_1"))
            .Ansi(4, StringToAnsi("Узел"));
        // The types form a bit set: type 1 is bit 1 of byte 0, and type 9 is bit 9 - 8 = 1 of byte
        // 1, so both bytes are 2.
        if (childrenTypes) items.Ansi(63, std::string("\x02\x02", 2));  // types 1 and 9
        items.Int(9, 77).Int(16, -1).Dbl(7, 101).Bool(19, true).Ansi(5, Acl({{30, 7, 0}})).Bool(20, false);
        if (childrenAcl) items.Ansi(64, Acl({{31, 1, 2}})).Bool(65, false);
        if (audit) items.Bool(56, true);
        // Item 24 has no value; its presence is the message. It comes from kAclPropagate and is
        // gone in the next test, where that flag is not set.
        return items.Empty(24).Bytes();
    };
    // The rows stand on both sides of a gate, such as 4.12.134 and 4.12.135, so a comparison that
    // is off by one fails in a named row.
    struct Case {
        const char* what;
        uint32_t version;
        bool childrenTypes, childrenAcl, audit;
    } cases[] = {
        {"below every gate", VersionToNumber(4, 12, 134), false, false, false},
        {"the audit flag from 4.12.135", VersionToNumber(4, 12, 135), false, false, true},
        {"just below 5.0.240", VersionToNumber(5, 0, 239), false, false, true},
        {"the children types from 5.0.240", VersionToNumber(5, 0, 240), true, false, true},
        {"just below 5.1.130", VersionToNumber(5, 1, 129), true, false, true},
        {"the children's list from 5.1.130", VersionToNumber(5, 1, 130), true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodePropsBody(Everything(), c.version), expected(c.childrenTypes, c.childrenAcl, c.audit)) << c.what;
}

TEST(NodePropsBody, ConditionsOfTheItems) {
    // Lies above the gates of the previous test, so an item absent here is absent because of the
    // record and not the version.
    const uint32_t v = VersionToNumber(5, 2, 0);
    TNodePropsSave s = Everything();
    s.aclFlags = kAclInherit;  // inherited: no list, no audit, no propagation
    s.childrenAclInherited = true;
    s.image = 5;  // the type's own image is sent as 0
    s.isSymLink = false;
    s.childrenTypesEnabled = false;
    EXPECT_EQ(NodePropsBody(s, v), TItems()
                                       .Uint(8, 0x12000080)
                                       .Ansi(12, StringToAnsi("Описание"))
                                       .Ansi(13, StringToAnsi("Ид_1"))
                                       .Ansi(4, StringToAnsi("Узел"))
                                       .Int(9, 0)
                                       .Int(16, -1)
                                       .Bool(20, true)
                                       .Bool(65, true)
                                       .Bool(56, false)
                                       .Bytes());
    TNodePropsSave bare;
    bare.isSymLink = true;  // a link always says whether it is strict
    bare.imageEnabled = true;
    bare.image = 12;  // an unknown type: 0
    // Item 7 is missing because linkTargetEnabled is off, and item 20 because there is no access
    // editor; item 19 depends on isSymLink alone.
    EXPECT_EQ(NodePropsBody(bare, v), TItems().Int(9, 0).Bool(19, false).Bytes());
    TNodePropsSave kept;
    kept.hasAclEditor = true;
    kept.acl = {{30, 7, 0}, {-1, 0, 0}};
    // Version 4.0.0 is below the gates, which leaves only the list and its inheritance flag.
    EXPECT_EQ(NodePropsBody(kept, VersionToNumber(4, 0, 0)),
              TItems().Ansi(5, Acl({{30, 7, 0}, {-1, 0, 0}})).Bool(20, false).Bytes())
        << "only a first entry {-1, 0, 0} is dropped";
    TNodePropsSave badName;
    badName.nameEnabled = true;
    badName.name = "日";
    EXPECT_THROW(NodePropsBody(badName, v), std::exception) << "1251 cannot hold it";
}

TEST(NodeProps, IdentifierCleanUp) {
    // Leading characters are dropped until a letter or underscore comes, and after that digits
    // stay: " 12_Абв-x y" loses the space and 12, then the hyphen and the inner space. "123" has
    // no valid start and ends up empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" 12_Абв-x y", "_Абвxy"}, {"Latin_09", "Latin_09"}, {"  ёЁлка 2 ", "ёЁлка2"}, {"123", ""}, {"", ""},
        {"$%&Имя!?", "Имя"},       {"a\tb", "ab"},           {"日本x1", "x1"},         {"_", "_"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanIdentifier(c.in), c.out) << c.in;
}

TEST(NodeProps, RecordCountDigitGroups) {
    // Groups of three are counted from the right. 999 and 100000 show that nothing is put before a
    // first group that is full.
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{1234567, "1 234 567"}, {999, "999"}, {0, "0"}, {1000, "1 000"}, {100000, "100 000"}};
    for (const auto& c : cases) EXPECT_EQ(GroupedDigits(c.value), c.text) << c.value;
}

TEST(NodeProps, ColourEntryOfAStyle) {
    EXPECT_EQ(kNodeColors[1].value, 0x000080u);
    EXPECT_STREQ(kNodeColors[4].caption, "Темно-синий");
    // The low bits alone would match entry 1, but they count only together with kStyleColored.
    EXPECT_EQ(ColorEntryOfStyle(0x000080), kDefaultColorEntry) << "the colour bit is clear";
    EXPECT_EQ(ColorEntryOfStyle(kStyleColored | 0x000080), 1);
    EXPECT_EQ(ColorEntryOfStyle(kStyleColored | 0xFFFFFF), 15);
    EXPECT_EQ(ColorEntryOfStyle(kStyleColored | 0x123456), kCustomColorEntry);
    // 0x02000000 lies above the low 24 bits, so the colour compared is 0, which is entry 0.
    EXPECT_EQ(ColorEntryOfStyle(kStyleColored | 0x02000000), 0) << "style bits are not colour";
}

}  // namespace
}  // namespace kiv
