// All records of a table, a search, a server-side table or a table-reader script, read outside
// any datamodel as a forward stream: the host opens the reader, then calls Next and the typed
// getters until Next is false.
// The server sends the records in chunks while the host reads; the receiving thread queues each
// chunk (TableReaderRecords, under its lock) and the host's thread decodes one record at a time,
// unpacking it only when a getter asks. The reader itself is used by one host thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/direct/TableReaderRecords.h"
#include "kivnet/datasources/direct/TableReaderRequest.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class TableReader final : public adt::InterfacedObject, public kiv::IDbTableReader {
public:
    // One reference, the caller's; route: the session's.
    TableReader(uint32_t route, int32_t mode) noexcept;
    ~TableReader() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void OpenSearch(kiv::ISearchConditions* search, kiv::IDatamodel* datamodel) noexcept override;
    void OpenTable(double tableId) noexcept override;
    bool Next(kiv::IError** error) noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    int32_t IndexOfField(int32_t fieldId) noexcept override;
    bool GetInt(int32_t column, int32_t& value, bool& isNull) noexcept override;
    bool GetDouble(int32_t column, double& value, bool& isNull) noexcept override;
    bool GetString(int32_t column, std::string& text, bool& isNull) noexcept override;
    bool GetDateTime(int32_t column, double& value, bool& isNull) noexcept override;
    bool IsNull(int32_t column) noexcept override;
    bool GetWideString(int32_t column, std::u16string& text, bool& isNull) noexcept override;
    bool GetBlobBytes(int32_t column, std::vector<uint8_t>& bytes, bool& isNull) noexcept override;
    void AddSortField(int32_t fieldId, bool ascending) noexcept override;
    void OpenFilterNode(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& params,
                        kiv::IDatamodel* datamodel) noexcept override;
    void SetOwner(double ownerId) noexcept override { owner_ = ownerId; }
    void SetParamsData(const std::vector<uint8_t>& data) noexcept override;
    void WaitData(kiv::IError** error) noexcept override;
    void SetNodeName(const std::string& name) noexcept override;

    // The table id that a calculated table's (48, tag 6) or a query's (49, tag 1) content names,
    // 0 when it names none.
    static double ResultTableOf(const adt::MemoryBuffer& content, int32_t nodeKind);

private:
    struct SortEntry {
        int32_t uid;
        int32_t fieldId;
        bool ascending;
    };

    // What one open gathers before posting: the request and its body.
    struct Opening;

    // Drops the current record, chunk and queue, and lets a running request go (cancelled).
    void Reset();
    // A new queue for the table with the table's metadata.
    void NewRecords(double tableId);
    // The request for the header id with the common elements of a read of the table.
    void BeginOpening(Opening& opening, double headerId, double tableId);
    // The closing elements, then the request is queued; the call returns at once.
    void Post(Opening& opening);
    void OpenSearchConditions(kiv::ISearchConditions* search, kiv::IDatamodel* datamodel);
    void OpenServerSideTable(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& params,
                             kiv::IDatamodel* datamodel);
    void OpenTemporarySearch(double nodeId, const std::vector<uint8_t>& params, kiv::IDatamodel* datamodel);
    void OpenScript(double nodeId, const std::vector<uint8_t>& params);
    Request* Running() const noexcept;
    // The current record's metadata while there is a record, else the queue's.
    RowsetMetadata* CurrentMetadata() noexcept;
    // The unpacked current record; null without one.
    const RecordStore* Record();
    // The variant columns of a record take the value of their first source column that has one.
    static void TakeVariantValues(RecordStore& store, RowsetMetadata& metadata);
    // The column's kind, or 0 (and false) for none.
    bool Column(int32_t column, const RecordStore*& store, int32_t& kind);
    bool IsKeyColumn(int32_t column);
    template <class T>
    bool GetNumber(int32_t column, T& value, bool& isNull) noexcept;
    // The blob value of a column of kind 8 or 9, waited for; null without one.
    kiv::IBlobReader* BlobOf(const RecordStore& store, int32_t column);

    uint32_t route_;
    std::shared_ptr<TableReaderRecords> records_;
    std::unique_ptr<TableReaderChunck> chunk_;
    bool has_record_ = false;
    adt::MemoryBuffer record_data_;
    double row_id_ = 0;
    // The current record's values once read (record_read_); a table's records are read into the
    // same store one after the other.
    std::unique_ptr<RecordStore> record_;
    // The metadata the current record was decoded with, held (with a reference) while the getters
    // read it, so that they do not take the queue's lock for it one by one.
    RowsetMetadata* record_metadata_ = nullptr;
    bool record_read_ = false;
    std::unique_ptr<ReceivedLayout> column_layout_;
    TableReaderRequest* request_ = nullptr;
    TableReaderSqlScriptRequest* script_request_ = nullptr;
    bool script_mode_ = false;
    kiv::IError* script_error_ = nullptr;
    std::vector<SortEntry> sort_fields_;
    double node_id_ = 0;
    int32_t mode_;
    double owner_ = 0;
    adt::MemoryBuffer params_data_;
    std::string node_name_;
    bool has_node_name_ = false;
};

}  // namespace kivnet
