/*
 * Serializes a TableDescription into the tag stream of a table's metadata. WriteTableMetadata
 * writes the revision, then the fields through Field, then the items of the table itself;
 * ValuePaths and Relations build nested streams that go into block items. Order matters: an item
 * belongs to the field whose item 10 came last, and a marker is followed at once by its id or
 * block. Most values equal to their default are left out.
 */
#include "agent/TableMetadataWriter.h"

#include "agent/TagStream.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

void Text(TagStream& s, uint8_t tag, const std::string& utf8) {
    if (!utf8.empty()) s.Bytes(tag, kivnet::CompactTextFromUtf8(utf8));
}
// Zero is the default of these numbers, so it is left out and means the same as a missing item.
void NonZero(TagStream& s, uint8_t tag, int32_t v) {
    if (v != 0) s.Int(tag, v);
}

std::string ValuePaths(const std::vector<ValuePath>& paths) {
    TagStream block;
    // Item 1 opens a path and 4 closes it. One step through table 70 and field 3 comes out as 1,
    // 2, 151 = 70, 3 = 3, 4.
    for (const ValuePath& p : paths) {
        block.Int(1, p.field);
        for (const PathStep& step : p.steps) block.MarkedId(2, step.table).Int(3, step.field);
        block.Double(4, p.key);
    }
    return block.Take();
}

std::string Relations(const std::vector<RelationDescription>& relations) {
    TagStream block;
    for (const RelationDescription& r : relations) {
        block.Int(1, r.id);
        block.MarkedId(3, r.relatedTable);
        block.Bytes(4, kivnet::CompactTextFromUtf8(r.name));
        // The flags are separate bits: flags 5 (4 + 1) writes the empty item 5 and the link tag,
        // but no 6.
        if (r.flags & 1) block.Empty(5);
        if (r.flags & 2) block.Empty(6);
        // The client's relation reader passes over an item it does not know; the build-up's
        // element selections look for this tag among a link's tags.
        if (r.flags & kRelationTagged2001) block.Int(kRelationLinkTag, 2001);
        for (const RelationItem& item : r.items) {
            block.Int(10, item.detailField);
            if (item.kind == 0)
                block.Int(11, item.masterField);
            else
                block.Empty(12);
        }
    }
    return block.Take();
}

void Field(TagStream& s, const FieldDescription& f) {
    s.Int(10, f.id);
    // Written even when empty, unlike the texts that go through Text.
    s.Bytes(11, kivnet::CompactTextFromUtf8(f.code));
    s.Int(12, f.type);
    Text(s, 13, f.caption);
    NonZero(s, 14, f.maxLength);
    if (f.referenceTable != 0) s.MarkedId(16, f.referenceTable);
    NonZero(s, 17, f.displayField);
    Text(s, 19, f.name);
    NonZero(s, 21, f.format);
    if (f.required) s.Empty(24);
    // No item 34 is written by this code, so 26 keeps its meaning of a key field when the stream
    // is read.
    if (f.key) s.Empty(26);
    NonZero(s, 32, f.size);
    if (!f.extraData.empty()) s.MarkedBlock(33, f.extraData);
    // The limits are optional values, not tested against zero, because 0 is a real limit.
    if (f.maximum) s.Double(35, *f.maximum);
    if (f.minimum) s.Double(36, *f.minimum);
    NonZero(s, 39, f.option);
    NonZero(s, 40, f.calculation);
    if (!f.paths.empty()) s.MarkedBlock(41, ValuePaths(f.paths));
    if (f.uniqueKey) s.Empty(55);
    NonZero(s, 58, f.autoKind);
    if (f.clientCalculated) s.Empty(63).Bytes(1, "\x01");
    NonZero(s, 67, f.stampKind);
    NonZero(s, 68, f.stampField);
    // Scale 0 is a real setting and is written; the default -1 is the value left out.
    if (f.scale >= 0) s.Int(69, f.scale);
    Text(s, 71, f.text);
    NonZero(s, 72, f.linkField);
    if (f.notZero) s.Bytes(74, "\x01");
    NonZero(s, 75, f.autoFlags);
    if (!f.fieldData.empty()) s.Bytes(79, f.fieldData);
    if (f.extraNumber) s.Double(82, *f.extraNumber);
    Text(s, 83, f.extraText);
}

}  // namespace

std::string WriteTableMetadata(const TableDescription& t) {
    TagStream s;
    s.Int(1, t.revision);
    // Gathered while the fields are written, because the table's item 62 depends on all of them.
    bool clientCalculations = false;
    for (const FieldDescription& f : t.fields) {
        Field(s, f);
        clientCalculations = clientCalculations || f.clientCalculated;
    }
    s.MarkedId(20, static_cast<double>(t.database));
    // Kinds 0 and 1 have the short boolean form; the others need the number.
    if (t.kind == 0 || t.kind == 1)
        s.Value(22, static_cast<uint8_t>(t.kind));
    else
        s.Int(27, t.kind);
    Text(s, 23, t.tableName);
    if (t.kind == 1) {
        s.Bytes(42, kivnet::CompactTextFromUtf8(t.keyCode));
        // Stays null if no field has the key's code; 43 is then 1, as for a text key. An integer,
        // number, reference, boolean or node key gives 0.
        const FieldDescription* key = nullptr;
        for (const FieldDescription& f : t.fields) {
            if (f.code == t.keyCode) key = &f;
        }
        const bool numeric = key && (key->type == fieldtype::kInteger || key->type == fieldtype::kNumber ||
                                     key->type == fieldtype::kReference || key->type == fieldtype::kBoolean ||
                                     key->type == fieldtype::kNode);
        s.Int(43, numeric ? 0 : 1);
    }
    // kva checks its deletions (35): the client asks before it deletes.
    s.Empty(31);
    if (!t.relations.empty()) s.MarkedBlock(45, Relations(t.relations));
    Text(s, 54, t.title);
    s.Int(59, t.tag59);
    // The client computes a field marked 63 only when the stream allows client calculations.
    if (clientCalculations) s.Empty(62);
    if (!t.extraData.empty()) s.MarkedBlock(70, t.extraData);
    return s.Take();
}

}  // namespace kva
