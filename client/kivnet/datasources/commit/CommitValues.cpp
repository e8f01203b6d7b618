#include "kivnet/datasources/commit/CommitValues.h"

#include <algorithm>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/commit/Modifications.h"

namespace kivnet {
namespace {

enum ValueTag : uint8_t {
    kFieldIdTag = 4,
    kNullTag = 10,
    kIntTag = 11,
    kDoubleTag = 12,
    kTextTag = 13,
    kDateTimeTag = 14,
    kBlobTag = 15,
    kPseudoFieldTag = 22,
    kWideTag = 24,
    kLabelNullTag = 25,
    kLabelTag = 26,
    kLabelValueTag = 27,
    kCheckSumFieldTag = 32,
    kKeyFieldTag = 32,  // the same tag before a key column of a deleted row's key
    kBooleanTag = 34,
    kBlobFileTag = 35,
    kValuesTag = 202,
    kKeyValuesTag = 37,
};

constexpr int32_t kBlobFileType = 9;
constexpr int32_t kVariantType = 11;

bool HasValueItem(int32_t type) noexcept { return type >= 1 && type <= 14 && type != kVariantType; }

bool IsNumeric(int32_t type) noexcept {
    return type == 1 || type == 2 || type == 4 || type == 5 || type == 6 || type == 10;
}

// Variant, calculated or client-calculated: the database keeps no value of it.
bool IsStored(const FieldDescriptor& field) noexcept {
    return field.type != kVariantType && field.calc_kind == 0 && !field.client_calculated;
}

void WriteFieldHead(adt::TaggedWriter& out, uint8_t idTag, int32_t fieldId) {
    if (fieldId == -1) {
        out.WriteTag(kPseudoFieldTag, nullptr, 0);
    } else {
        out.WriteInt(idTag, fieldId);
    }
}

void WriteDouble(adt::TaggedWriter& out, uint8_t tag, double value) { out.WriteTag(tag, &value, 8); }

void WriteBoolean(adt::TaggedWriter& out, bool value, uint32_t agentVersion) {
    if (AgentTakesBooleanItems(agentVersion)) {
        const uint8_t byte = value ? 1 : 0;
        out.WriteTag(kBooleanTag, &byte, 1);
    } else {
        out.WriteInt(kIntTag, value ? 1 : 0);
    }
}

const FieldDescriptor* FieldOf(Row& row, int32_t fieldId) {
    RowsetMetadata* metadata = row.Metadata();
    if (!metadata) return nullptr;
    if (fieldId == -1) return &RowsetMetadata::PseudoField();
    return metadata->FindField(fieldId);
}

std::string TableText(double tableId) {
    adt::StringBuilder text;
    text.AppendDoubleText(tableId);
    return text.c_str();
}

[[noreturn]] void FailRequired(const Modification& record, const FieldDescriptor& field) {
    std::string message;
    if (record.field_messages) {
        for (const RequiredValueMessage& m : *record.field_messages)
            if (m.fieldId == field.id) message = std::string(m.text.View());
    }
    if (message.empty()) message = "Поле \"" + field.caption + "\" должно содержать значение";
    adt::StringBuilder detail;
    detail.Append("[ид таблицы: ").AppendDoubleText(record.table_id).Append(", ид поля: ").AppendInt(field.id);
    detail.Append(", форма: ").AppendDoubleText(record.owner_id).Append(", источник: ").AppendInt(record.source_uid);
    detail.Append("]");
    throw adt::DetailedException(message.c_str(), detail.c_str());
}

}  // namespace

bool AgentTakesBooleanItems(uint32_t v) noexcept { return v >= 0x0501004B || (v >= 0x050000F0 && v < 0x05010000); }

WrittenValue WriteColumnValue(adt::TaggedWriter& out, Row& row, const FieldDescriptor& field,
                              const CommitValueContext& context) {
    if (!HasValueItem(field.type)) return WrittenValue::kNothing;
    // A blob file the row uploaded goes as its checksum, whatever the column holds.
    uint8_t checksum[20];
    if (field.type == kBlobFileType && context.rows && context.rows->BlobFileCheckSum(row, field.id, checksum)) {
        out.WriteTag(kBlobFileTag, checksum, sizeof checksum);
        return WrittenValue::kValue;
    }
    const int32_t index = row.IndexOfField(field.id);
    if (index < 0 || row.IsNull(index)) {
        out.WriteTag(kNullTag, nullptr, 0);
        return WrittenValue::kNull;
    }
    bool isNull = false;
    switch (field.type) {
        case 1: {
            int32_t value = 0;
            row.GetInt(index, value, isNull);
            out.WriteInt(kIntTag, value);
            break;
        }
        case 7: {
            int32_t value = 0;
            row.GetInt(index, value, isNull);
            WriteBoolean(out, value != 0, context.agentVersion);
            break;
        }
        case 2:
        case 5:
        case 6:
        case 10:
        case 4: {
            double value = 0;
            row.GetDouble(index, value, isNull);
            WriteDouble(out, field.type == 4 ? kDateTimeTag : kDoubleTag, value);
            break;
        }
        case 3:
        case 12: {
            std::string text;
            row.GetText(index, text, isNull);
            out.WriteTag(kTextTag, text.data(), static_cast<uint32_t>(text.size()));
            break;
        }
        case 13: {
            std::u16string text;
            row.GetWideString(index, text, isNull);
            out.WriteTag(kWideTag, text.data(), static_cast<uint32_t>(text.size() * 2));
            break;
        }
        default: {
            std::vector<uint8_t> bytes;
            row.GetBlobBytes(index, bytes, nullptr);
            out.WriteTag(kBlobTag, bytes.data(), static_cast<uint32_t>(bytes.size()));
            break;
        }
    }
    return WrittenValue::kValue;
}

void WriteRowValues(adt::TaggedWriter& out, Row& row, const EditModification& record, bool labels, bool checksums,
                    RequiredCheck check, const CommitValueContext& context) {
    RowsetMetadata* metadata = row.Metadata();
    const bool hasRequired = metadata && std::any_of(metadata->Fields().begin(), metadata->Fields().end(),
                                                     [](const FieldDescriptor& f) { return f.required; });
    std::vector<int32_t> writtenNull, writtenValue;
    adt::MemoryTaggedWriter block;
    for (const int32_t fieldId : record.fields) {
        const FieldDescriptor* field = FieldOf(row, fieldId);
        if (field && fieldId != -1 && !IsStored(*field)) {
            const std::string message =
                "Попытка сохранения поля \"" + field->caption + "\", которое не хранится в СУБД";
            const std::string detail =
                "[ид таблицы: " + TableText(record.table_id) + ", ид поля: " + std::to_string(fieldId) + "]";
            throw adt::DetailedException(message.c_str(), detail.c_str());
        }
        WriteFieldHead(block, kFieldIdTag, fieldId);
        double label = 0;
        const CommitRows::Label labelled = labels && context.rows && fieldId != -1
                                               ? context.rows->WriteProtectionLabel(row, fieldId, label)
                                               : CommitRows::Label::kUnset;
        if (labelled != CommitRows::Label::kUnset) {
            if (labelled == CommitRows::Label::kNull) {
                block.WriteTag(kLabelNullTag, nullptr, 0);
            } else {
                WriteDouble(block, kLabelTag, label);
            }
            const int32_t index = row.IndexOfField(fieldId);
            if (field && IsNumeric(field->type) && index >= 0 && !row.IsNull(index)) {
                double value = 0;
                bool isNull = false;
                row.GetDouble(index, value, isNull);
                WriteDouble(block, kLabelValueTag, value);
            }
            continue;
        }
        if (!field) continue;
        const WrittenValue written = WriteColumnValue(block, row, *field, context);
        if (!hasRequired) continue;
        if (check == RequiredCheck::kEdit && written == WrittenValue::kNull) writtenNull.push_back(fieldId);
        if (check == RequiredCheck::kAppend && written == WrittenValue::kValue) writtenValue.push_back(fieldId);
    }
    if (hasRequired && check != RequiredCheck::kNone) {
        for (const FieldDescriptor& f : metadata->Fields()) {
            if (!f.required || !IsStored(f)) continue;
            const bool inNull = std::find(writtenNull.begin(), writtenNull.end(), f.id) != writtenNull.end();
            const bool inValue = std::find(writtenValue.begin(), writtenValue.end(), f.id) != writtenValue.end();
            if (check == RequiredCheck::kEdit && inNull) FailRequired(record, f);
            const bool defaulted = f.auto_value_kind != 0 || f.moved_auto_value_kind != 0;
            if (check == RequiredCheck::kAppend && !defaulted && !inValue) FailRequired(record, f);
        }
    }
    if (checksums) WriteBlobFileCheckSums(block, row, context);
    out.WriteNested(kValuesTag, block);
}

void WriteDirectValues(adt::TaggedWriter& out, const std::vector<DirectValue>& values, uint32_t agentVersion) {
    adt::MemoryTaggedWriter block;
    for (const DirectValue& v : values) {
        WriteFieldHead(block, kFieldIdTag, v.field_id);
        if (v.is_null) {
            block.WriteTag(kNullTag, nullptr, 0);
            continue;
        }
        const auto size = static_cast<uint32_t>(v.data.size());
        switch (v.field_type) {
            case 1: block.WriteInt(kIntTag, v.int_value); break;
            case 7: WriteBoolean(block, (v.int_value & 0xFF) != 0, agentVersion); break;
            case 2:
            case 5:
            case 6:
            case 10: WriteDouble(block, kDoubleTag, v.double_value); break;
            case 4: WriteDouble(block, kDateTimeTag, v.double_value); break;
            case 3:
            case 12: block.WriteTag(kTextTag, v.data.data(), size); break;
            case 13: block.WriteTag(kWideTag, v.data.data(), size); break;
            case 8:
            case 9:
            case 14: block.WriteTag(kBlobTag, v.data.data(), size); break;
            default: break;
        }
    }
    out.WriteNested(kValuesTag, block);
}

void WriteCacheKeyValues(adt::TaggedWriter& out, Row& row, const std::vector<int32_t>& keyFields,
                         const CommitValueContext& context) {
    adt::MemoryTaggedWriter block;
    for (const int32_t fieldId : keyFields) {
        block.WriteInt(kFieldIdTag, fieldId);
        if (const FieldDescriptor* field = FieldOf(row, fieldId)) WriteColumnValue(block, row, *field, context);
    }
    out.WriteNested(kKeyValuesTag, block);
}

void WriteTextKey(adt::TaggedWriter& out, Row& row, const CommitValueContext& context) {
    RowsetMetadata* metadata = row.Metadata();
    if (!metadata) return;
    const bool kind1 = metadata->GetKind() == 1;
    for (const FieldDescriptor& f : metadata->Fields()) {
        if (!f.unique_key && !(kind1 && f.code == metadata->KeyFieldCode())) continue;
        out.WriteInt(kKeyFieldTag, f.id);
        WriteColumnValue(out, row, f, context);
    }
}

void WriteBlobFileCheckSums(adt::TaggedWriter& out, Row& row, const CommitValueContext& context) {
    RowsetMetadata* metadata = row.Metadata();
    if (!metadata) return;
    for (const FieldDescriptor& f : metadata->Fields()) {
        if (f.type != kBlobFileType) continue;
        out.WriteInt(kCheckSumFieldTag, f.id);
        WriteColumnValue(out, row, f, context);
    }
}

}  // namespace kivnet
