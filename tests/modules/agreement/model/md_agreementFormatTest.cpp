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

#include "modules/agreement/model/md_agreement.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace agreement {
namespace {

using Bytes = std::vector<uint8_t>;

// How an item stores its member: an empty item and a node reference, a 32-bit integer, a double,
// a colour.
enum Kind { kRef, kInt, kDouble, kColour };

struct Row {
    uint8_t tag;
    Kind kind;
    const char* name;
    std::function<void(TAgreementSettings&, double)> set;
    std::function<double(const TAgreementSettings&)> get;
};

// Members of the distinct reference types (their value) and plain members.
#define REF(tag, kind, path)                                                                   \
    Row {                                                                                      \
        tag, kind, #path,                                                                      \
            [](TAgreementSettings& s, double v) { s.path.value = static_cast<decltype(s.path.value)>(v); }, \
            [](const TAgreementSettings& s) { return static_cast<double>(s.path.value); }      \
    }
#define RAW(tag, kind, path)                                                                         \
    Row {                                                                                            \
        tag, kind, #path, [](TAgreementSettings& s, double v) { s.path = static_cast<decltype(s.path)>(v); }, \
            [](const TAgreementSettings& s) { return static_cast<double>(s.path); }                  \
    }

// The format's table, order 1 to 77.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        REF(1, kRef, RouteNodes.Table),
        REF(2, kInt, RouteNodes.DocKindField),
        REF(3, kInt, RouteNodes.TypeField),
        REF(4, kInt, RouteNodes.TokenField),
        REF(9, kInt, RouteNodes.CTimeField),
        REF(8, kInt, RouteNodes.DTimeField),
        REF(5, kDouble, RouteNodes.StartNode),
        REF(6, kDouble, RouteNodes.IntermediateNode),
        REF(7, kDouble, RouteNodes.FinishNode),
        REF(10, kInt, RouteNodes.SubjectsConfigurationField),
        REF(15, kRef, RouteArcs.Table),
        REF(16, kInt, RouteArcs.StartNodeField),
        REF(17, kInt, RouteArcs.EndNodeField),
        REF(18, kInt, RouteArcs.TypeField),
        REF(23, kInt, RouteArcs.CTimeField),
        REF(22, kInt, RouteArcs.DTimeField),
        REF(19, kDouble, RouteArcs.PositiveArc),
        REF(20, kDouble, RouteArcs.NegativeArc),
        REF(21, kInt, RouteArcs.DocKindField),
        RAW(30, kColour, Representation.CommentRequiredColor),
        RAW(31, kColour, Representation.CommentEditableColor),
        RAW(32, kColour, Representation.CommentReadonlyColor),
        RAW(33, kColour, Representation.HasCommentColor),
        RAW(34, kColour, Representation.HasUnconsideredCommentColor),
        REF(24, kRef, SubjectsConfiguration.Table),
        REF(25, kInt, SubjectsConfiguration.TableField),
        REF(26, kInt, SubjectsConfiguration.RecordField),
        REF(40, kRef, DocumentsRegistry.Table),
        REF(41, kInt, DocumentsRegistry.DocumentKindField),
        REF(42, kInt, DocumentsRegistry.DocumentNameField),
        REF(43, kInt, DocumentsRegistry.CurIterationField),
        REF(44, kInt, DocumentsRegistry.DocumentNumberField),
        REF(45, kInt, DocumentsRegistry.CreationDateField),
        REF(47, kInt, DocumentsRegistry.ModificationDateField),
        REF(46, kInt, DocumentsRegistry.LPUField),
        REF(55, kRef, PassedArcs.Table),
        REF(56, kInt, PassedArcs.DocumentField),
        REF(57, kInt, PassedArcs.RouteArcField),
        REF(65, kRef, History.Table),
        REF(66, kInt, History.DocumentField),
        REF(67, kInt, History.ActionDate),
        REF(68, kInt, History.RouteNodeField),
        REF(69, kInt, History.PersonField),
        REF(70, kInt, History.SubjectField),
        REF(71, kInt, History.CommentField),
        REF(170, kInt, History.CommentFullField),
        REF(72, kInt, History.AgreedField),
        REF(74, kInt, History.IterationField),
        REF(75, kInt, History.ContragentField),
        REF(76, kInt, History.OperationField),
        REF(77, kDouble, History.DocSent),
        REF(78, kDouble, History.DocReceived),
        REF(79, kDouble, History.CommentsFixed),
        REF(180, kInt, History.IsDocumentField),
        REF(181, kInt, History.IsActualField),
        REF(80, kRef, Subjects.Table),
        REF(81, kInt, Subjects.DocumentField),
        REF(82, kInt, Subjects.TableField),
        REF(83, kInt, Subjects.RecordField),
        REF(84, kInt, Subjects.ParentField),
        REF(85, kInt, Subjects.IgnoredField),
        REF(86, kInt, Subjects.DeletedField),
        REF(95, kRef, Audit.Table),
        REF(110, kRef, Contragents.Table),
        REF(111, kInt, Contragents.NameField),
        // 66: 112, the name path, only when it has elements (see NamePath below).
        REF(150, kRef, CommentFiles.Table),
        REF(151, kInt, CommentFiles.CommentFileNameField),
        REF(152, kInt, CommentFiles.CommentFileField),
        REF(153, kInt, CommentFiles.EventField),
        REF(140, kRef, Schemes.Table),
        REF(141, kInt, Schemes.CTimeField),
        REF(142, kInt, Schemes.DTimeField),
        REF(143, kInt, Schemes.DocKindField),
        REF(125, kRef, Pictures.ImageListNode),
        RAW(126, kInt, Pictures.ChildrenHaveCommentsImg),
        REF(230, kInt, LPUConst),
    };
    return rows;
}

#undef REF
#undef RAW

// One short item: its tag, its size and its data.
void Item(Bytes& out, uint8_t tag, const void* data, size_t size) {
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
void Int(Bytes& out, uint8_t tag, int32_t v) { Item(out, tag, &v, 4); }
void Uint(Bytes& out, uint8_t tag, uint32_t v) { Item(out, tag, &v, 4); }
void Double(Bytes& out, uint8_t tag, double v) { Item(out, tag, &v, 8); }
void Empty(Bytes& out, uint8_t tag) { Item(out, tag, nullptr, 0); }
void Ref(Bytes& out, uint8_t tag, double node) {
    Empty(out, tag);
    Double(out, 151, node);
}

void RowItem(Bytes& out, const Row& row, double v) {
    switch (row.kind) {
        case kRef: Ref(out, row.tag, v); break;
        case kInt: Int(out, row.tag, static_cast<int32_t>(v)); break;
        case kDouble: Double(out, row.tag, v); break;
        case kColour: Uint(out, row.tag, static_cast<uint32_t>(v)); break;
    }
}

// The element pairs of a name path: 112, then its nested stream under 202.
Bytes NamePath(const kiv::TTableFieldPath& path) {
    Bytes nested;
    for (const kiv::TFieldPathItem& e : path) {
        Ref(nested, 1, e.table_id);
        Int(nested, 2, e.field_id);
    }
    Bytes out;
    Empty(out, 112);
    Item(out, 202, nested.data(), nested.size());
    return out;
}

// The whole stream with value(row) for every item, the path's items after 111.
Bytes Stream(const std::function<double(const Row&)>& value, const kiv::TTableFieldPath& path = {}) {
    Bytes out;
    for (const Row& row : Rows()) {
        RowItem(out, row, value(row));
        if (row.tag == 111 && !path.empty()) {
            const Bytes p = NamePath(path);
            out.insert(out.end(), p.begin(), p.end());
        }
    }
    return out;
}

// A value of its own for every item: the item's place in the table, as a reference of its kind.
double Distinct(const Row& row) {
    const auto place = static_cast<double>(&row - Rows().data() + 1);
    switch (row.kind) {
        case kRef: return 41000 + place;
        case kDouble: return place + 0.5;
        case kColour: return 0x00100000 + place;
        case kInt: break;
    }
    return place;
}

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
