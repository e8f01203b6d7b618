// A paste of the host's clipboard into the table source that made it. Construction reads the table
// descriptions (format 1) and whether they came from the server this session is connected to;
// each Paste appends (or replaces) rows in the datamodel's transaction: rows by id copied by the
// server when nothing needs their records, else records pasted as they are or through the host's
// field map, with references found by value in the referenced tables (or appended there), a manual
// order numbered on and default values set.
//
// Clipboard bytes come from another process: every item is read within its block, and a malformed
// rows block is refused before any row is pasted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/caches/records/RowsCacheChanges.h"
#include "kivnet/datasources/clipboard/ClipboardValues.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class RecordStore;
class Row;
class RowsetMetadata;
class RowsCache;
class TableDataSource;
class VirtualMetadata;

class ClipboardOperation final : public adt::InterfacedObject, public kiv::IClipboardPasting {
public:
    // Reads format 1 of the reader (nil: an empty clipboard); the malformed items' errors raise.
    ClipboardOperation(kiv::IClipboardReader* reader, TableDataSource& target);

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void FindSourceField(kiv::IDbRowsetMetadata* metadata, int32_t fieldIndex, double& tableId,
                         kiv::IDbRowsetMetadata** sourceMetadata) noexcept override;
    void GetSourceTableId(double& tableId) noexcept override;
    const uint8_t* GetSourceNodeInfo() noexcept override;
    void GetCurrentSourceRowId(double& rowId) noexcept override { rowId = currentSourceRowId_; }
    void Paste(const kiv::TClipboardPasteParams* params, kiv::IError** error) noexcept override;
    bool IsSameAgent() noexcept override { return sameAgent_; }

private:
    // One item of a rows block: tag 22 or 23 with its row id, 24 alone (id 0), or another tag.
    struct RowItem {
        uint8_t tag = 0;
        double id = 0;
        std::unique_ptr<RecordStore> record;  // 23 and 24; nil for an empty record
    };
    struct DependentRow {
        double id = 0;
        std::vector<uint8_t> bytes;
        std::unique_ptr<RecordStore> record;  // decoded on first use
    };
    struct DependentBlock {
        double tableId = 0;
        std::vector<DependentRow> rows;
        std::unordered_map<double, size_t> byId;  // the first row of each id
    };
    // The rows of a referenced table by the values of a map's entries: the first loaded row of its
    // source's cursor for each key; the rows the paste appends join it.
    struct ReferenceIndex {
        int32_t map = 0;
        DataSource* source = nullptr;
        std::vector<int32_t> columns;
        std::unordered_map<std::string, double> rows;
    };
    // What one Paste works with.
    struct PasteState;

    ~ClipboardOperation() override;

    void Read(const uint8_t* data, int32_t size);
    void ReadTables(const uint8_t* data, int32_t size);
    bool PasteSteps(const kiv::TClipboardPasteParams& params, kiv::IError** error);
    std::vector<RowItem> ReadRowsBlock(const adt::MemoryBuffer& block);
    void ReadDependentRows();
    bool NeedsDependentRows() const;
    bool NeedsRecords() const;
    bool PasteRows(PasteState& state, const adt::MemoryBuffer& block, kiv::IError** error);
    // The item's new row id, 0 when it pasted nothing (or replaced a listed row).
    double PasteById(PasteState& state, double sourceRowId);
    double PasteRecord(PasteState& state, const RecordStore& record, RowsetMetadata& layout);
    double AppendMappedRow(PasteState& state, const RecordStore& source);
    void ReplaceRow(PasteState& state, double targetRowId, const RecordStore& source);
    void ApplyFieldMap(PasteState& state, const RecordStore& source, RecordStore& target, Row* row);
    PasteValue GetSourceValue(int32_t link, const RecordStore& source);
    PasteValue ResolveReference(PasteState& state, int32_t map, const RecordStore& source, int32_t depth);
    ReferenceIndex& IndexOf(int32_t map, DataSource& source, const std::vector<int32_t>& columns);
    // The record of a row of format 4, decoded with its table's block; nil when there is none.
    const RecordStore* DependentRecord(double tableId, double rowId);
    void LoadAllRows(DataSource& source);
    void ApplyTargetDefaults(std::unique_ptr<RecordStore>& record);
    // The target's follow-up of a new row, on a row made over the record for its length; what it
    // reports is dropped.
    void RunFollowUp(std::unique_ptr<RecordStore>& record);
    void NumberManualOrder(RecordStore& record);
    void ApplyDefaultValues(RecordStore& record);
    // A copy of a record of the layout in the target's layout, field by field.
    static std::unique_ptr<RecordStore> TargetRecord(const RecordStore& record, RowsetMetadata& layout,
                                                     RowsetMetadata& target);
    static std::unique_ptr<RecordStore> Decode(const void* bytes, uint32_t size, RowsetMetadata& layout, double id);
    VirtualMetadata* TableBlock(double tableId) const;
    RowCloneData CloneData(const PasteState& state) const;
    RowsCache& TargetCache() const;

    kiv::ComPtr<kiv::IClipboardReader> reader_;
    kiv::IFieldMaps* fieldMap_ = nullptr;
    TableDataSource& target_;
    std::vector<VirtualMetadata*> tables_;
    std::vector<DependentBlock> dependentBlocks_;
    bool dependentRowsRead_ = false;
    std::vector<int32_t> loadedSources_;
    std::vector<std::unique_ptr<ReferenceIndex>> indexes_;
    double nextOrder_ = -1.0;
    bool hasDataProvider_ = false;
    bool canCustomSort_ = false;
    bool kindOne_ = false;
    const kiv::TDefaultFieldValue* defaultValues_ = nullptr;
    int32_t defaultCount_ = 0;
    double sourceTableId_ = 0;
    double currentSourceRowId_ = 0;
    std::vector<uint8_t> nodeInfo_;  // the 4-byte length, the bytes, a 0
    bool sameAgent_ = false;
};

// The kinds entry: a new paste (its count at 1) into a table source, nil for another kind.
kiv::IClipboardPasting* MakeClipboardPasting(DataSource& source, kiv::IClipboardReader* reader);

}  // namespace kivnet
