// The columns of a rowset: for each field its id, data type, names, limits, link target,
// automatic-value rules and the extra configuration the server sends with a table. One
// implementation serves the four kinds: a server table's metadata (read from the table node's
// content), a parameter rowset's and a clipboard table's (filled by their owners), and the column
// list of a table reader's result.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class TaggedReader;
}

namespace kivnet {

class NodeContentCache;
class Relation;

struct ValuePathStep {
    double table_id = 0;
    int32_t field_id = 0;
};

// A variant or multi-lookup field's way to one of its values.
struct ValuePath {
    int32_t field_id = 0;
    std::vector<ValuePathStep> path{};
    double key = 0;
};
// The field of the row a value path starts from.
inline int32_t ValuePathSourceField(const ValuePath& path) noexcept {
    return path.field_id != 0 ? path.field_id : (path.path.empty() ? 0 : path.path[0].field_id);
}
// A path that goes through more than its starting link needs the linked rows; a shorter one takes
// its source field's value itself.
inline bool ValuePathIsLinked(const ValuePath& path) noexcept { return path.path.size() > 1; }

struct FieldDescriptor {
    int32_t id = 0;
    int32_t type = 0;
    int32_t size = 0;
    std::string code;
    std::string name;
    std::string caption;
    int32_t max_length = 0;
    double reference_table_id = 0;
    int32_t display_field_id = 0;
    int32_t calc_kind = 0;  // 0 stored, 1 multi-lookup, 2 calculated by the server
    bool required = false;
    bool key = false;
    bool relation_master = false;
    bool has_constraints = false;
    int32_t format_id = 0;
    double minimum = 0;
    double maximum = 0;
    bool not_zero = false;
    bool unique_key = false;
    bool tag56 = false;
    int32_t auto_value_kind = 0;
    int32_t link_field_id = 0;
    int32_t moved_auto_value_kind = 0;  // the kinds 3, 4 and 10
    std::vector<int32_t> dependent_fields;
    std::string text;
    int32_t auto_value_flags = 0;  // bit 0: set on insert only
    int32_t stamp_kind = 0;        // 1 one field, 2 the whole row
    int32_t stamp_field_id = 0;
    bool client_calculated = false;
    int32_t scale = -1;  // -1: no rounding
    int32_t option = 0;
    std::vector<uint8_t> extra_data;
    std::vector<uint8_t> field_data;
    bool has_extra_value = false;
    double extra_number = 0;
    std::u16string extra_text;
    std::optional<std::vector<ValuePath>> value_paths;
};

struct ColumnLayoutEntry {
    int32_t field_id = 0;
    int32_t field_type = 0;
    bool operator==(const ColumnLayoutEntry&) const = default;
};

class RowsetMetadata : public kiv::IDbRowsetMetadata, public adt::HeapObject {
public:
    // Empty, with one reference; a reader result's column list is one of these.
    RowsetMetadata() noexcept = default;
    RowsetMetadata(const RowsetMetadata&) = delete;
    RowsetMetadata& operator=(const RowsetMetadata&) = delete;

    // The primary-key pseudo-field every metadata answers at the index equal to its field count.
    static const FieldDescriptor& PseudoField() noexcept;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void GetContentInfo(int32_t& changeNo, int32_t& contentSize) noexcept override;
    int32_t GetFieldCount() noexcept override;
    void GetFieldID(int32_t index, int32_t& id) noexcept override;
    int32_t GetFieldType(int32_t index) noexcept override;
    int32_t GetFieldSize(int32_t index) noexcept override;
    void GetFieldCode(int32_t index, std::string& code) noexcept override;
    int32_t GetFieldMaxLength(int32_t index) noexcept override;
    void GetFieldName(int32_t index, std::string& name) noexcept override;
    void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept override;
    void GetFieldCaption(int32_t index, std::string& caption) noexcept override;
    int32_t GetFieldFlags(int32_t index) noexcept override;
    int32_t GetFieldCalcKind(int32_t index) noexcept override;
    void GetReferenceTableID(int32_t index, double& tableId) noexcept override;
    int32_t GetFieldFormatID(int32_t index) noexcept override;
    void GetTableTitle(std::string& title) noexcept override;
    void GetFieldExtraData(int32_t index, std::vector<uint8_t>& data) noexcept override;
    int32_t GetVariantFieldByKey(int32_t index, double key) noexcept override;
    void GetReferenceInfo(int32_t index, kiv::TReferenceInfo& info) noexcept override;
    int32_t FindVariantValueField(int32_t index, int32_t type, double key) noexcept override;
    void GetTableID(double& tableId) noexcept override;
    int32_t GetKind() noexcept override;
    void GetTableName(std::string& name) noexcept override;
    int32_t GetStampKind(int32_t index) noexcept override;
    int32_t GetStampFieldID(int32_t index) noexcept override;
    bool GetConstraints(int32_t index, kiv::TConstraints& constraints) noexcept override;
    void GetTableExtraData(std::vector<uint8_t>& data) noexcept override;
    int32_t GetAutoValueKind(int32_t index) noexcept override;
    int32_t GetFieldScale(int32_t index) noexcept override;
    void GetFieldData(int32_t index, std::vector<uint8_t>& data) noexcept override;
    int32_t GetFieldOption(int32_t index) noexcept override;
    uint8_t HasFieldExtraValue(int32_t index) noexcept override;
    void GetFieldExtraNumber(int32_t index, double& number) noexcept override;
    void GetFieldExtraText(int32_t index, std::u16string& text) noexcept override;
    uint8_t HasClientCalculations() noexcept override;

    // Reads a table metadata stream (replacing the fields); the reader's errors propagate, and a
    // metadata whose stream failed must not be handed out.
    void ReadStream(adt::TaggedReader& reader);
    // The column list of a table reader's result: tag 2 a field captioned with the text, whose id
    // comes from a process-wide counter (the first id is 1); tag 3 the last field's type.
    void ReadFields(adt::TaggedReader& reader);

    // Built once the fields are known, read without a lock by any thread afterwards.
    const std::vector<ColumnLayoutEntry>& GetColumnLayout() const noexcept { return layout_; }
    const FieldDescriptor* FindField(int32_t fieldId) const noexcept;
    // A field the server cannot sort: a variant, a calculated or a client-calculated one.
    bool NeedsLocalSort(int32_t index) const noexcept;
    // ", tableID: " and the table id, for diagnostics.
    std::string TableIdText() const;
    // ", fieldID: " and the id, then ", fieldName: " with the caption and "[name]" when the field
    // exists.
    std::string FieldIdText(int32_t fieldId) const;

    const std::vector<FieldDescriptor>& Fields() const noexcept { return fields_; }
    const std::vector<Relation*>& Relations() const noexcept { return relations_; }
    bool Loaded() const noexcept { return loaded_; }
    int32_t Revision() const noexcept { return revision_; }
    const std::string& KeyFieldCode() const noexcept { return key_field_code_; }
    int32_t KeyKind() const noexcept { return key_kind_; }
    bool TextKey() const noexcept { return text_key_; }
    int32_t UniqueKeyCount() const noexcept { return unique_key_count_; }
    bool HasKeyFields() const noexcept { return has_key_fields_; }
    bool HasInsertAutoFields() const noexcept { return has_insert_auto_fields_; }
    bool HasUpdateAutoFields() const noexcept { return has_update_auto_fields_; }
    bool HasServerCalculatedFields() const noexcept { return has_server_calculated_; }
    bool HasStampFields() const noexcept { return has_stamp_fields_; }
    bool HasRowStamp() const noexcept { return has_row_stamp_; }
    bool HasDateTimeStamp() const noexcept { return has_date_time_stamp_; }
    int32_t Tag59() const noexcept { return tag59_; }
    bool Tag31() const noexcept { return tag31_; }
    // Set by the rows cache that keeps the metadata.
    bool owner = false;

protected:
    virtual ~RowsetMetadata();

    // The field at an index after the index resolution of kind-1 tables: a real field, the
    // pseudo-field, or nil beyond it.
    const FieldDescriptor* Resolved(int32_t index) const noexcept;
    // A number or a text of the resolved field: 0 or cleared beyond the pseudo-field.
    int32_t IntOf(int32_t index, int32_t FieldDescriptor::*member) const noexcept;
    void TextOf(int32_t index, std::string FieldDescriptor::*member, std::string& out) const noexcept;
    // A real field at the index as given, else nil.
    const FieldDescriptor* Real(int32_t index) const noexcept;
    void ClearForReading() noexcept;
    void BuildColumnLayout();
    // For the owners that fill a metadata themselves.
    FieldDescriptor& AppendField();
    void EndFilling();

    // Read by TableMetadata's stream: tag 20.
    virtual void SetDatabaseId(double) noexcept {}

    int32_t revision_ = 0;
    int32_t change_no_ = 0;
    int32_t content_size_ = 0;
    double table_id_ = 0;

private:
    void FinishStream(bool clientCalculationsEnabled, bool anyClientCalculated);
    void ReadFieldTag(adt::TaggedReader& reader, uint8_t tag, FieldDescriptor& field, bool real,
                      bool& anyClientCalculated);
    void ReadValuePaths(adt::TaggedReader& block, FieldDescriptor& field);
    void ReadRelations(adt::TaggedReader& block);

    bool loaded_ = false;
    bool has_client_calculations_ = false;
    bool has_key_fields_ = false;
    bool has_insert_auto_fields_ = false;
    bool has_update_auto_fields_ = false;
    std::string key_field_code_;
    int32_t key_kind_ = 0;
    int32_t unique_key_count_ = 0;
    bool text_key_ = false;
    int32_t kind_ = 0;
    std::vector<Relation*> relations_;
    int32_t tag59_ = 0;
    std::string table_name_;
    bool has_server_calculated_ = false;
    bool has_stamp_fields_ = false;
    bool has_row_stamp_ = false;
    bool has_date_time_stamp_ = false;
    std::vector<FieldDescriptor> fields_;
    std::vector<uint8_t> table_extra_data_;
    std::vector<uint8_t> table_title_;
    bool tag31_ = false;
    std::vector<ColumnLayoutEntry> layout_;
    std::atomic<uint32_t> refCount_{1};
};

// A server table's metadata, read from the table node's content.
class TableMetadata final : public RowsetMetadata {
public:
    TableMetadata() noexcept = default;
    // Reads the node's content (mode 1) through the cache; a node without content leaves the
    // metadata empty. Errors of the cache come back as false with the error; a malformed content
    // raises the reader's error.
    bool Load(NodeContentCache& cache, double tableId, kiv::IError** error);
    double DatabaseId() const noexcept { return database_id_; }

private:
    ~TableMetadata() override = default;
    void SetDatabaseId(double id) noexcept override { database_id_ = id; }

    double database_id_ = 0;
};

// The metadata of a parameter rowset, filled field by field by its data source.
class ParamMetadata final : public RowsetMetadata {
public:
    ParamMetadata() noexcept = default;
    using RowsetMetadata::AppendField;
    using RowsetMetadata::EndFilling;

private:
    ~ParamMetadata() override = default;
};

// The metadata of a clipboard table, filled by the paste (or field by field by its owner): its
// fields carry only id, name, caption, type and referenced table, in the copied table's field
// order, so that its column layout is the one the copy packed its records in. One reference, the
// caller's.
class VirtualMetadata final : public RowsetMetadata {
public:
    VirtualMetadata() noexcept = default;
    using RowsetMetadata::AppendField;
    using RowsetMetadata::EndFilling;
    VirtualMetadata(double tableId, const std::vector<FieldDescriptor>& fields) {
        table_id_ = tableId;
        for (const FieldDescriptor& field : fields) AppendField() = field;
        EndFilling();
    }
    double TableId() const noexcept { return table_id_; }

private:
    ~VirtualMetadata() override = default;
};

}  // namespace kivnet
