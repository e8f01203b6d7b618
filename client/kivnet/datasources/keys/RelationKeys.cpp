#include "kivnet/datasources/keys/RelationKeys.h"

#include <cstdint>
#include <string>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/rowsets/metadata/Relation.h"

namespace kivnet {
namespace {

void WriteDouble(adt::TaggedWriter& writer, uint8_t tag, double value) { writer.WriteTag(tag, &value, 8); }

// An item's constant by its value type; a null constant is tag 12.
void WriteConstant(adt::TaggedWriter& writer, const Relation::Item& item) {
    if (item.is_null) return writer.WriteTag(12, nullptr, 0);
    switch (item.value_type) {
        case Relation::kInteger: writer.WriteInt(13, item.int_value); break;
        case Relation::kFloating: WriteDouble(writer, 14, item.float_value); break;
        case Relation::kText: writer.WriteTag(15, item.text.data(), static_cast<uint32_t>(item.text.size())); break;
        case Relation::kDateTime: WriteDouble(writer, 16, item.float_value); break;
        default: writer.WriteTag(12, nullptr, 0); break;
    }
}

// The master row's value of the column by the column's type; null and other types are tag 12.
void WriteMasterValue(adt::TaggedWriter& writer, kiv::IDbRow& row, int32_t column, int32_t type) {
    bool isNull = true;
    if (type == 1 || type == 7) {
        int32_t value = 0;
        if (row.GetInt(column, value, isNull) && !isNull) return writer.WriteInt(13, value);
    } else if (type == 2 || type == 5 || type == 6 || type == 10 || type == 4) {
        double value = 0;
        if (row.GetDouble(column, value, isNull) && !isNull) return WriteDouble(writer, type == 4 ? 16 : 14, value);
    } else if (type == 3 || type == 12) {
        // Read whole: a key cut short would select the rows of another master value.
        std::string text;
        if (row.GetText(column, text, isNull) && !isNull)
            return writer.WriteTag(15, text.data(), static_cast<uint32_t>(text.size()));
    }
    writer.WriteTag(12, nullptr, 0);
}

// A number in the form of a key of that field type (-1 the row id); false for a type that holds
// no number, with nothing written.
bool WriteNumber(adt::TaggedWriter& writer, int32_t type, double value) {
    switch (type) {
        case 1:
        case 7: writer.WriteInt(13, static_cast<int32_t>(value)); return true;
        case 2:
        case 5:
        case 6:
        case 10: WriteDouble(writer, 14, value); return true;
        case 4: WriteDouble(writer, 16, value); return true;
        case -1: WriteDouble(writer, 11, value); return true;
        default: return false;
    }
}

// The list of values of a type a key takes; another type writes no value and is logged once.
void WritePrefetchValues(adt::TaggedWriter& writer, const PrefetchValues& prefetch) {
    writer.WriteInt(18, prefetch.type);
    bool logged = false;
    for (const double value : prefetch.values) {
        if (WriteNumber(writer, prefetch.type, value) || logged) continue;
        adt::LogWrite(adt::kLogWarn, "unsupported prefetch-type: " + std::to_string(prefetch.type));
        logged = true;
    }
}

}  // namespace

void WriteRelationKeyParams(const Relation& relation, DataSource& detail, adt::MemoryBuffer& out,
                            const PrefetchValues* prefetch) {
    out.SetSize(0);
    DataSource* master = detail.Master();
    kiv::IDbRowset* rowset = master ? master->RowsetInterface() : nullptr;
    if (!rowset) return;
    kiv::TRowInfo info;
    rowset->GetCurrentRowInfo(info);
    if (info.index < 0) return;
    const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(*master, *rowset, info.id));
    kiv::IDbRowsetMetadata* metadata = master->Metadata();
    adt::TaggedBufferWriter writer(out);
    for (const Relation::Item& item : relation.Items()) {
        writer.WriteInt(10, item.detail_field);
        if (prefetch && prefetch->field == item.detail_field) {
            WritePrefetchValues(writer, *prefetch);
        } else if (item.kind == Relation::kMasterRowId) {
            WriteDouble(writer, 11, info.id);
        } else if (item.kind == Relation::kConstant) {
            WriteConstant(writer, item);
        } else {
            int32_t column = -1;
            if (metadata) metadata->IndexOfFieldID(item.master_field, column);
            if (!row || !metadata || column < 0) {
                writer.WriteTag(12, nullptr, 0);
                continue;
            }
            WriteMasterValue(writer, *row, column, metadata->GetFieldType(column));
        }
    }
    writer.Flush();
}

void FillRelationRow(const Relation& relation, kiv::IDbRow* master, double masterRowId, kiv::IDbRow& row) {
    for (const Relation::Item& item : relation.Items()) {
        const int32_t index = row.IndexOfField(item.detail_field);
        if (index < 0) continue;
        switch (item.kind) {
            case Relation::kCopyMasterField:
                if (master) {
                    const int32_t from = master->IndexOfField(item.master_field);
                    if (from >= 0) row.SetValue(index, master, from);
                }
                break;
            case Relation::kMasterRowId: row.SetDouble(index, masterRowId); break;
            case Relation::kConstant:
                if (item.is_null) break;
                if (item.value_type == Relation::kInteger)
                    row.SetInt(index, item.int_value);
                else if (item.value_type == Relation::kFloating || item.value_type == Relation::kDateTime)
                    row.SetDouble(index, item.float_value);
                else if (item.value_type == Relation::kText)
                    row.SetString(index, item.text.c_str());
                break;
            default: break;
        }
    }
}

void WriteRelationKeyBlock(const Relation& relation, adt::MemoryBuffer& out, double masterRowId) {
    out.SetSize(0);
    adt::TaggedBufferWriter writer(out);
    for (const Relation::Item& item : relation.Items()) {
        writer.WriteInt(10, item.detail_field);
        if (item.kind == Relation::kConstant)
            WriteConstant(writer, item);
        else
            WriteDouble(writer, 11, masterRowId);
    }
    writer.Flush();
}

bool WriteFieldValueBlock(int32_t fieldId, int32_t type, double value, adt::MemoryBuffer& out) {
    out.SetSize(0);
    // Only whole numbers in the range fit an integer field: a cut value would select other rows.
    const bool integer = type == 1 || type == 7;
    if (integer && !(value >= INT32_MIN && value <= INT32_MAX && value == static_cast<int32_t>(value))) return false;
    if (!integer && type != 2 && type != 4 && type != 5 && type != 6 && type != 10) return false;
    adt::TaggedBufferWriter writer(out);
    writer.WriteInt(10, fieldId);
    WriteNumber(writer, type, value);
    writer.Flush();
    return true;
}

}  // namespace kivnet
