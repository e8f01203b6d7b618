/*
 * Turns a selection into one tag stream. Pack first gathers the set of sources the selection
 * touches, then writes the constants, a recursive description of the packed source, the row ids
 * and the tendrils. The set steers the description: only child sources in it are nested, and a
 * parameter bound to a source in it goes out as a reference, while one bound elsewhere goes out as
 * its current value. Nested blocks are built in their own memory writers and then put into the
 * outer one. The datamodel reaches Pack through the kinds table, which is filled when the library
 * loads.
 */
#include "kivnet/datasources/table/SelectionPackage.h"

#include <algorithm>
#include <string>

#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/params/OutStream.h"
#include "kivnet/datasources/params/ParamValue.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"

namespace kivnet {
namespace {

using Selection = std::vector<DataSource*>;

bool InSelection(const Selection& set, const DataSource* source) {
    return std::find(set.begin(), set.end(), source) != set.end();
}

void WriteDouble(adt::TaggedWriter& writer, uint8_t tag, double value) { writer.WriteTag(tag, &value, 8); }

// Tag 1: the parameter id and the type the value is written with.
void WriteHeader(adt::TaggedWriter& writer, int32_t paramId, int32_t type) {
    // The pair goes out as its raw eight bytes, id first, so the order of the two array items is
    // part of the stream format.
    const int32_t pair[2] = {paramId, type};
    writer.WriteTag(1, pair, sizeof pair);
}

// The current row's value of a field of a source outside the selection, by the field's type; null
// when the read fails or the field is null. False when no current row can be had.
bool ReadCurrentValue(DataSource& bound, int32_t index, int32_t type, ParamValue& value) {
    kiv::IDbRowset* rowset = bound.RowsetInterface();
    if (!rowset) return false;
    kiv::IDbRow* row = nullptr;
    if (!rowset->GetCurrentRow(&row, nullptr) || !row) {
        // With no row in hand the row info can still carry an id. The record is then loaded
        // through the kinds table and the row asked for once more; an id of 0 or a kinds table
        // without a loader ends the attempt.
        kiv::TRowInfo info;
        rowset->GetCurrentRowInfo(info);
        auto load = TheDataSourceKinds().loadRowRecords;
        if (info.id == 0 || !load) return false;
        load(bound, {info.id});
        if (!rowset->GetCurrentRow(&row, nullptr) || !row) return false;
    }
    // These starting values make a type with no case below come out as null: read stays false, and
    // the value is marked null after the switch.
    bool isNull = true;
    bool read = false;
    switch (type) {
        case 1:
        case 7: {
            int32_t v = 0;
            read = row->GetInt(index, v, isNull);
            if (read && !isNull) value.SetInteger(v);
            break;
        }
        case 2:
        case 4:
        case 5:
        case 6:
        case 10:
        case -1: {
            double v = 0;
            read = row->GetDouble(index, v, isNull);
            if (read && !isNull) value.SetDouble(v);
            break;
        }
        case 3:
        case 12: {
            // The whole text, however long.
            std::string text;
            read = row->GetText(index, text, isNull);
            if (read && !isNull) value.SetString(text.c_str());
            break;
        }
        case 13: {
            std::u16string text;
            read = row->GetWideString(index, text, isNull);
            if (read && !isNull) value.SetWideString(text.c_str());
            break;
        }
        default: break;
    }
    // A failed read still returns true with a null value, so the caller writes the header and a
    // null. False is kept for having no row at all, and then the caller writes nothing for the
    // parameter.
    if (!read || isNull) value.is_null = true;
    row->Release();
    return true;
}

void WriteBoundField(Datamodel& datamodel, DataSource& source, const ParamItem& item, const Selection& set,
                     adt::TaggedWriter& writer) {
    DataSource* bound = datamodel.FindDataSourceByUid(item.source_uid);
    if (!bound) return;
    kiv::IDbRowsetMetadata* metadata = bound->Metadata();
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(item.field_id, index);
    // Field id -1 stands for the row id and needs no column. Any other id must have been found,
    // which also proves that the metadata pointer is set before the next line uses it, as the
    // index stays -1 without metadata.
    if (item.field_id != -1 && index < 0) return;
    const int32_t type = item.field_id == -1 ? -1 : metadata->GetFieldType(index);
    // A source the reader can find in the package is named, not read: tags 32 and 33 carry a uid
    // and the field. For the master of the described source, tag 32 holds the uid of the described
    // source itself.
    if (bound == source.Master() || InSelection(set, bound)) {
        WriteHeader(writer, item.param_id, type);
        writer.WriteInt(32, bound == source.Master() ? source.Uid() : bound->Uid());
        writer.WriteInt(33, item.field_id);
        return;
    }
    ParamValue value;
    // The row id has no column to read by, so it comes from the row directly. Without a current
    // row a null is written, header included, unlike a field binding, which is left out when no
    // row can be had.
    if (item.field_id == -1) {
        kiv::IDbRowset* rowset = bound->RowsetInterface();
        kiv::IDbRow* row = nullptr;
        if (rowset && rowset->GetCurrentRow(&row, nullptr) && row) {
            double id = 0;
            row->GetID(id);
            value.SetDouble(id);
            row->Release();
        } else {
            value.is_null = true;
        }
    } else if (!ReadCurrentValue(*bound, index, type, value)) {
        return;
    }
    WriteHeader(writer, item.param_id, type);
    SelectionPackage::WriteParamValue(type, value, writer);
}

void WriteParamBindings(Datamodel& datamodel, DataSource& source, const Selection& set, adt::TaggedWriter& writer) {
    auto* table = dynamic_cast<TableDataSource*>(&source);
    auto* parameterized = table ? dynamic_cast<ParameterizedTable*>(table->ServerTable()) : nullptr;
    // Without a parameterized table only a directory source has something to say: one header with
    // id and type -1, then its master's uid (0 without a master) and its link field. Other sources
    // write nothing, and the caller then leaves the whole bindings block out.
    if (!parameterized) {
        if (auto* directory = dynamic_cast<DirectoryDataSource*>(&source)) {
            WriteHeader(writer, -1, -1);
            writer.WriteInt(32, directory->Master() ? directory->Master()->Uid() : 0);
            writer.WriteInt(33, directory->LinkFieldId());
        }
        return;
    }
    const ParamItemList& items = parameterized->Links();
    for (uint32_t i = 0; i < items.Count(); ++i) {
        const ParamItem& item = items[i];
        if (item.kind == 0) {
            if (item.ignored) continue;
            WriteHeader(writer, item.param_id, item.data_type);
            SelectionPackage::WriteParamValueList(item.data_type, item.values, writer);
        } else if (item.kind == 2 && item.source_uid == -1) {
            // Source uid -1 is the root, whose values are parameters and not row fields, so the
            // field id is looked up in the root's parameter list. An unknown or ignored entry is
            // skipped before its header is written.
            BaseRootDataSource* root = datamodel.Root();
            const ParamEntry* entry = root ? root->Params().FindEntry(item.field_id) : nullptr;
            if (!entry || entry->ignored) continue;
            WriteHeader(writer, item.param_id, item.data_type);
            SelectionPackage::WriteParamValueList(entry->data_type, entry->values, writer);
        } else if (item.kind == 2) {
            WriteBoundField(datamodel, source, item, set, writer);
        }
        // Items of the other kinds (1 a datamodel parameter, 3 a control) carry no value of their
        // own in the map, so they write nothing.
    }
}

// Calls itself for the children, so the nesting of tag 5 mirrors the source tree. A child outside
// the selection is left out together with everything below it. Pack adds the masters of each
// tendril's source for this reason: the way down to a selected source has no gap.
void WriteSourceDescription(Datamodel& datamodel, TableDataSource& source, const Selection& set,
                            adt::TaggedWriter& writer) {
    writer.WriteInt(1, source.Uid());
    SearchConditions* search = source.GetSearch();
    double searchNode = 0;
    if (search) search->GetNodeId(searchNode);
    // The node stays 0 with no search and with a search that has no node. Tag 2 then carries the
    // table id, and the search parameters of tag 3 are not written.
    if (searchNode != 0) {
        WriteDouble(writer, 2, searchNode);
        adt::MemoryTaggedWriter params;
        search->Params().WriteRequestParams(params, nullptr);
        writer.WriteNested(3, params);
    } else {
        WriteDouble(writer, 2, source.BasedTableId());
    }
    adt::MemoryTaggedWriter bindings;
    WriteParamBindings(datamodel, source, set, bindings);
    if (bindings.Size() > 0) writer.WriteNested(4, bindings);
    std::vector<DataSource*> children;
    source.GetChildSources(children);
    for (DataSource* child : children) {
        auto* table = dynamic_cast<TableDataSource*>(child);
        if (!table || !InSelection(set, child)) continue;
        adt::MemoryTaggedWriter nested;
        WriteSourceDescription(datamodel, *table, set, nested);
        writer.WriteNested(5, nested);
    }
}

}  // namespace

bool SelectionPackage::WriteGlobalConstants(Datamodel& datamodel, std::vector<uint8_t>& buffer) {
    // Cleared before the first return, so a false answer leaves no bytes of an earlier call.
    buffer.clear();
    kiv::IGlobalConstantsResolver* resolver = datamodel.GlobalConstantsResolver();
    if (!resolver) return false;
    auto* stream = new OutStream;
    resolver->WriteConstants(stream);
    const adt::MemoryBuffer& bytes = stream->Bytes();
    // The bytes belong to the stream, so they are copied out before Release gives up the reference
    // taken by new.
    buffer.assign(bytes.Data(), bytes.Data() + bytes.Size());
    stream->Release();
    return !buffer.empty();
}

void SelectionPackage::WriteParamValueList(int32_t type, const ParamValueList& values, adt::TaggedWriter& writer) {
    // An empty list is written as one null value and a list of one as that value, both without a
    // count. With type 1, the list 5 gives tag 10 with 5; the list 5, 7 gives tag 15 with 2, then
    // tag 10 with 5 and tag 10 with 7.
    if (values.Count() < 2) {
        ParamValue none;
        none.is_null = true;
        WriteParamValue(type, values.Empty() ? none : values[0], writer);
        return;
    }
    writer.WriteInt(15, static_cast<int32_t>(values.Count()));
    for (uint32_t i = 0; i < values.Count(); ++i) WriteParamValue(type, values[i], writer);
}

// The tag follows from the type, except that null is tag 14 for all of them. Type 4 has a tag
// apart from the other doubles. Both text forms share tag 12, so only the type in the header tells
// them apart, and the wide form is measured in bytes: three characters give a length of 6. A type
// without a case writes nothing.
void SelectionPackage::WriteParamValue(int32_t type, const ParamValue& value, adt::TaggedWriter& writer) {
    if (value.is_null) return writer.WriteTag(14, nullptr, 0);
    switch (type) {
        case 1:
        case 7: return writer.WriteInt(10, value.as_integer);
        case 2:
        case 5:
        case 6:
        case 10:
        case -1: return WriteDouble(writer, 11, value.as_double);
        case 4: return WriteDouble(writer, 13, value.as_double);
        case 3:
        case 12: return writer.WriteTag(12, value.as_string.c_str(), value.as_string.Length());
        case 13:
            return writer.WriteTag(12, value.as_unicode.c_str(),
                                   static_cast<uint32_t>(value.as_unicode.Length() * sizeof(char16_t)));
        default: return;
    }
}

void SelectionPackage::Pack(Datamodel& datamodel, int32_t uid, const double* rowIds, int32_t rowCount,
                            const kiv::TSearchTendril* tendrils, int32_t tendrilCount, std::vector<uint8_t>& bytes) {
    auto* packed = dynamic_cast<TableDataSource*>(datamodel.FindDataSourceByUid(uid));
    if (!packed) return AssignHostBytes(bytes, nullptr, 0);
    Selection set{packed};
    // Each tendril adds its source and the masters above it until one is already in the set. If C
    // lies under B and B under the packed P, a tendril on C adds C and B and stops at P, and the
    // description later nests C in B in P.
    for (int32_t i = 0; tendrils && i < tendrilCount; ++i)
        for (DataSource* s = datamodel.FindDataSourceByUid(tendrils[i].datasourceId); s && !InSelection(set, s);
             s = s->Master())
            set.push_back(s);
    adt::MemoryTaggedWriter package;
    std::vector<uint8_t> constants;
    if (WriteGlobalConstants(datamodel, constants))
        package.WriteTag(1, constants.data(), static_cast<uint32_t>(constants.size()));
    adt::MemoryTaggedWriter description;
    WriteSourceDescription(datamodel, *packed, set, description);
    package.WriteNested(2, description);
    // A null array or a count of 0 or less gives an empty tag 4, which is still written; three ids
    // give 24 bytes.
    const int32_t rows = rowIds && rowCount > 0 ? rowCount : 0;
    package.WriteTag(4, rowIds, static_cast<uint32_t>(rows) * 8);
    for (int32_t i = 0; tendrils && i < tendrilCount; ++i) {
        const kiv::TSearchTendril& t = tendrils[i];
        const DataSource* found = datamodel.FindDataSourceByUid(t.datasourceId);
        adt::MemoryTaggedWriter item;
        // A found source is written with its own uid, which need not be the id the caller used for
        // the lookup.
        item.WriteInt(1, found ? found->Uid() : t.datasourceId);
        item.WriteInt(2, t.fieldId);
        item.WriteInt(3, t.operation);
        item.WriteTag(4, t.text, t.text ? static_cast<uint32_t>(std::char_traits<char>::length(t.text)) : 0);
        package.WriteNested(3, item);
    }
    AssignHostBytes(bytes, package.Data(), package.Size());
}

// Only stores a function pointer, so calling it again after the load-time registration changes
// nothing.
void RegisterSelectionPackage() { TheDataSourceKinds().packSelection = &SelectionPackage::Pack; }

namespace {

// The kinds table learns the package when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterSelectionPackage(), true);

}  // namespace

}  // namespace kivnet
