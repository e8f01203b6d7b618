// The settings node's stored bytes: the 77 items in their one order, written here by hand from the
// format's table (each item's header and little-endian data), the name path's nested stream, and
// loading as outside input: any order, unknown items skipped, a missing node reference, a damaged
// or cut stream, and what stays of the members read before a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StoredSettings.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace agreement {
namespace {

using namespace test;

Bytes Stored(const TAgreementSettings& s) {
    kiv::TMemoryTaggedWriter w;
    s.Store(w);
    return w.ToByteArray();
}

void Load(TAgreementSettings& s, const Bytes& bytes) {
    kiv::TMemoryTaggedReader r(bytes);
    s.Load(r);
}

TEST(AgreementSettingsFormat, TheTableHasEveryTagOnceAndNoTag73) {
    ASSERT_EQ(Rows().size(), 76u) << "77 rows less the name path, which a fresh object leaves out";
    std::vector<int> seen(256);
    for (const Row& row : Rows()) EXPECT_EQ(++seen[row.tag], 1) << row.name;
    EXPECT_EQ(seen[73], 0);
}

TEST(AgreementSettingsFormat, AFreshObjectStoresEveryItemButTheNamePath) {
    TAgreementSettings fresh(nullptr, nullptr);
    const Bytes expected = Stream([&](const Row& row) { return row.get(fresh); });
    EXPECT_EQ(Stored(fresh), expected);
    // 76 items, the 12 table references each with its node reference; no 112.
    kiv::TMemoryTaggedReader r(expected);
    int items = 0;
    while (const kiv::TBinTag t = r.NextTag()) {
        ++items;
        EXPECT_NE(t, 112);
    }
    EXPECT_EQ(items, 76 + 12);
}

TEST(AgreementSettingsFormat, EachItemLoadsIntoItsOwnMemberAndStoresBack) {
    const Bytes bytes = Stream(Distinct);
    TAgreementSettings s(nullptr, nullptr);
    Load(s, bytes);
    for (const Row& row : Rows()) EXPECT_EQ(row.get(s), Distinct(row)) << row.name;
    EXPECT_EQ(Stored(s), bytes);
}

TEST(AgreementSettingsFormat, ATwoElementNamePathIsNestedAfterTheNameField) {
    const kiv::TTableFieldPath path = {{19016, 3}, {19017, 1}};
    TAgreementSettings s(nullptr, nullptr);
    s.Contragents.NameShowField = path;
    const Bytes bytes = Stored(s);
    EXPECT_EQ(bytes, Stream([&](const Row& row) { return row.get(s); }, path));
    // The nested items 1, 151, 2, 1, 151, 2.
    const Bytes section = NamePath(path);
    const Bytes nested(section.begin() + 4, section.end());
    kiv::TMemoryTaggedReader r(nested);
    std::vector<int> tags;
    while (const kiv::TBinTag t = r.NextTag()) tags.push_back(t);
    EXPECT_EQ(tags, (std::vector<int>{1, 151, 2, 1, 151, 2}));

    TAgreementSettings loaded(nullptr, nullptr);
    Load(loaded, bytes);
    ASSERT_EQ(loaded.Contragents.NameShowField.size(), 2u);
    EXPECT_EQ(loaded.Contragents.NameShowField[0].table_id, 19016);
    EXPECT_EQ(loaded.Contragents.NameShowField[0].field_id, 3);
    EXPECT_EQ(loaded.Contragents.NameShowField[1].table_id, 19017);
    EXPECT_EQ(loaded.Contragents.NameShowField[1].field_id, 1);
    EXPECT_EQ(Stored(loaded), bytes);
    // Loading again gives the stored path, not one appended to the first.
    Load(loaded, bytes);
    EXPECT_EQ(loaded.Contragents.NameShowField.size(), 2u);
}

TEST(AgreementSettingsFormat, ItemsLoadInAnyOrderPastItemsOfOtherVersions) {
    Bytes bytes;
    Bytes signature = kiv::MakeTag(kiv::TagSignature, "tio\0\1\0", 6);
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    Int(bytes, 230, 12);
    Int(bytes, 73, 99);                       // no such item
    Double(bytes, 5, 1.0);
    const Bytes long_item = kiv::MakeTag(99, std::string(300, 'x').data(), 300);  // a long header
    bytes.insert(bytes.end(), long_item.begin(), long_item.end());
    Ref(bytes, 1, 19004);
    Int(bytes, 151, 7);                       // the comment file's name field, at the top level
    TAgreementSettings s(nullptr, nullptr);
    Load(s, bytes);
    EXPECT_EQ(s.LPUConst.value, 12);
    EXPECT_EQ(s.RouteNodes.StartNode.value, 1.0);
    EXPECT_EQ(s.RouteNodes.Table.value, 19004);
    EXPECT_EQ(s.CommentFiles.CommentFileNameField.value, 7);
    EXPECT_EQ(s.RouteNodes.DocKindField.value, 0);
}

// Load hands every top-level item to ReadTag, which a subclass may extend; the node reference after
// an empty reference item is the reference's, never an item of its own.
TEST(AgreementSettingsFormat, LoadHandsEachTopLevelItemToReadTag) {
    class Recording : public TAgreementSettings {
    public:
        Recording() : TAgreementSettings(nullptr, nullptr) {}
        std::vector<int> tags;
        void ReadTag(kiv::TTaggedReader& reader, const kiv::TTagInfo& tag) override {
            tags.push_back(tag.tag);
            TAgreementSettings::ReadTag(reader, tag);
        }
    };
    Bytes bytes;
    Int(bytes, 66, 13);
    Int(bytes, 73, 1);
    Ref(bytes, 1, 19004);
    Int(bytes, 151, 7);
    Recording s;
    Load(s, bytes);
    EXPECT_EQ(s.tags, (std::vector<int>{66, 73, 1, 151}));
    EXPECT_EQ(s.RouteNodes.Table.value, 19004);
    EXPECT_EQ(s.CommentFiles.CommentFileNameField.value, 7);
}

// A stream that is not what the format writes: loading fails with the reader's error or "Неверный
// тэг", and the members read before the failure keep what they read, the others what they had.
TEST(AgreementSettingsFormat, DamagedStreamsFailAndKeepWhatWasRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;  // a part of the message; nullptr: no failure
        std::function<void(const TAgreementSettings&)> check;
    };
    const auto bytes = [](const std::function<void(Bytes&)>& make) {
        Bytes b;
        make(b);
        return b;
    };
    // Every member starts at its distinct value, so a change shows.
    const auto kept = [](const TAgreementSettings& s, const std::vector<uint8_t>& except) {
        for (const Row& row : Rows())
            if (std::find(except.begin(), except.end(), row.tag) == except.end()) {
                EXPECT_EQ(row.get(s), Distinct(row)) << row.name << " changed";
            }
    };
    const std::vector<Case> cases = {
        {"only the history's document field", bytes([](Bytes& b) { Int(b, 66, 13); }), nullptr,
         [&](const TAgreementSettings& s) {
             EXPECT_EQ(s.History.DocumentField.value, 13);
             kept(s, {66});
         }},
        {"an empty stream", {}, nullptr, [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"a table reference without its node reference",
         bytes([](Bytes& b) {
             Int(b, 3, 21);
             Empty(b, 1);
             Int(b, 2, 22);
             Int(b, 4, 23);
         }),
         "Неверный тэг",
         [&](const TAgreementSettings& s) {
             EXPECT_EQ(s.RouteNodes.TypeField.value, 21);
             kept(s, {3});
         }},
        {"a table reference at the end of the stream", bytes([](Bytes& b) { Empty(b, 95); }), "Неверный тэг",
         [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"an integer of two bytes", bytes([](Bytes& b) { Item(b, 41, "\1\2", 2); }), "Invalid tag size",
         [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"a record reference of four bytes", bytes([](Bytes& b) { Int(b, 77, 1); }), "Invalid tag size",
         [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"a node reference of four bytes",
         bytes([](Bytes& b) {
             Empty(b, 15);
             Int(b, 151, 19005);
         }),
         "Invalid tag size", [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"a colour cut short", bytes([](Bytes& b) {
             Uint(b, 30, 0x00ABCDEF);
             b.resize(b.size() - 2);
         }),
         "", [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"the name path without its stream",
         bytes([](Bytes& b) {
             Empty(b, 112);
             Int(b, 111, 5);
         }),
         "Invalid tag", [&](const TAgreementSettings& s) { kept(s, {}); }},
        {"a nested field before any table",
         bytes([](Bytes& b) {
             Int(b, 111, 5);
             Bytes nested;
             Int(nested, 2, 3);
             Ref(nested, 1, 19016);
             Empty(b, 112);
             Item(b, 202, nested.data(), nested.size());
         }),
         "Invalid tag",
         [&](const TAgreementSettings& s) {
             EXPECT_EQ(s.Contragents.NameField.value, 5);
             EXPECT_TRUE(s.Contragents.NameShowField.empty());
             kept(s, {111});
         }},
        {"a nested table without its node reference",
         bytes([](Bytes& b) {
             Bytes nested;
             Ref(nested, 1, 19016);
             Int(nested, 2, 3);
             Empty(nested, 1);
             Int(nested, 2, 4);
             Empty(b, 112);
             Item(b, 202, nested.data(), nested.size());
         }),
         "Неверный тэг",
         [&](const TAgreementSettings& s) {
             ASSERT_EQ(s.Contragents.NameShowField.size(), 1u);
             EXPECT_EQ(s.Contragents.NameShowField[0].table_id, 19016);
             EXPECT_EQ(s.Contragents.NameShowField[0].field_id, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAgreementSettings s(nullptr, nullptr);
        Load(s, Stream(Distinct));
        try {
            Load(s, c.bytes);
            EXPECT_EQ(c.error, nullptr) << "no failure";
        } catch (const kiv::TaggedReaderException& e) {
            EXPECT_NE(c.error, nullptr) << e.Message();
            if (c.error) {
                EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
            }
        }
        c.check(s);
    }
}

}  // namespace
}  // namespace agreement
