// The agreement settings' stored items as the tests write them by hand from the format's table:
// each item's tag, how it stores its member and the member, the items' bytes (short headers,
// little-endian data), and a value of its own for every member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "modules/agreement/model/md_agreement.h"

namespace agreement::test {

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
inline const std::vector<Row>& Rows() {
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
inline void Item(Bytes& out, uint8_t tag, const void* data, size_t size) {
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
inline void Int(Bytes& out, uint8_t tag, int32_t v) { Item(out, tag, &v, 4); }
inline void Uint(Bytes& out, uint8_t tag, uint32_t v) { Item(out, tag, &v, 4); }
inline void Double(Bytes& out, uint8_t tag, double v) { Item(out, tag, &v, 8); }
inline void Empty(Bytes& out, uint8_t tag) { Item(out, tag, nullptr, 0); }
inline void Ref(Bytes& out, uint8_t tag, double node) {
    Empty(out, tag);
    Double(out, 151, node);
}

inline void RowItem(Bytes& out, const Row& row, double v) {
    switch (row.kind) {
        case kRef: Ref(out, row.tag, v); break;
        case kInt: Int(out, row.tag, static_cast<int32_t>(v)); break;
        case kDouble: Double(out, row.tag, v); break;
        case kColour: Uint(out, row.tag, static_cast<uint32_t>(v)); break;
    }
}

// The element pairs of a name path: 112, then its nested stream under 202.
inline Bytes NamePath(const kiv::TTableFieldPath& path) {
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
inline Bytes Stream(const std::function<double(const Row&)>& value, const kiv::TTableFieldPath& path = {}) {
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
inline double Distinct(const Row& row) {
    const auto place = static_cast<double>(&row - Rows().data() + 1);
    switch (row.kind) {
        case kRef: return 41000 + place;
        case kDouble: return place + 0.5;
        case kColour: return 0x00100000 + place;
        case kInt: break;
    }
    return place;
}

}  // namespace agreement::test
