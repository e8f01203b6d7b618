// The host's way to write rows of one table directly, outside any datamodel: appends, edits and
// deletes become direct modification records in the writer's own list, which Post commits or
// NotifyDatamodel hands to a datamodel's transaction. The table's metadata is read on first use.
// A writer is used by one host thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class TableMetadata;

class TableWriter final : public adt::InterfacedObject, public kiv::IDbTableWriter {
public:
    // One reference, the caller's; route: the session's, agentVersion its server's packed version.
    TableWriter(uint32_t route, double tableId, uint32_t agentVersion = 0) noexcept;
    // With the table's metadata already at hand (a reference is taken).
    TableWriter(uint32_t route, double tableId, TableMetadata* metadata, uint32_t agentVersion = 0) noexcept;
    ~TableWriter() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    int32_t IndexOfField(int32_t fieldId) noexcept override;
    void GenerateRowId(double& id) noexcept override;
    void DeleteRow(double rowId) noexcept override;
    void AppendRow(double rowId) noexcept override;
    void EditRow(double rowId) noexcept override;
    bool SetInt(int32_t column, int32_t value) noexcept override;
    bool SetDouble(int32_t column, double value) noexcept override;
    bool SetString(int32_t column, const std::string& text) noexcept override;
    bool SetDateTime(int32_t column, double value) noexcept override { return SetDouble(column, value); }
    bool SetNull(int32_t column) noexcept override;
    bool SetWideString(int32_t column, const std::u16string& text) noexcept override;
    bool SetBlobBytes(int32_t column, const std::vector<uint8_t>& bytes) noexcept override;
    void Post(kiv::IError** error) noexcept override;
    void NotifyDatamodel(kiv::IDatamodel* datamodel) noexcept override;

    double TableId() const noexcept { return table_id_; }
    // Nil while the metadata cannot be had (read once, on first use).
    TableMetadata* Metadata();
    const ModificationList& Records() const noexcept { return records_; }
    int32_t CurrentKind() const noexcept { return current_kind_; }
    double CurrentRowId() const noexcept { return current_row_id_; }

private:
    // The value a setter writes into; false for a kind it does not serve.
    template <class Fill>
    bool Set(int32_t column, Fill fill) noexcept;
    static bool FillInt(DirectValue& value, int32_t kind, int32_t number);
    static bool FillDouble(DirectValue& value, int32_t kind, double number);

    uint32_t route_;
    double table_id_;
    uint32_t agent_version_;
    TableMetadata* metadata_ = nullptr;
    bool metadata_read_ = false;
    ModificationList records_;
    int32_t current_kind_ = -1;
    double current_row_id_ = 0;
};

}  // namespace kivnet
