// All records of a table, or of a table-reader script, read outside any datamodel as a forward
// stream: the host opens the reader, then calls Next and the typed getters until Next is false.
// The server sends the records in chunks while the host reads; the receiving thread queues each
// chunk (TableReaderRecords, under its lock) and the host's thread decodes one record at a time,
// unpacking it only when a getter asks. The reader itself is used by one host thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/InterfacedObject.h"
#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/NamedMutex.h"
#include "kivnet/adt/TaggedStreams.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/PackedRecord.h"
#include "kivnet/rowsets/RecordStore.h"
#include "kivnet/rowsets/RowsetMetadata.h"
#include "rtl/intf/kivnet_intf.h"

namespace kivnet {

// One received chunk: a copy of its bytes and a reader that remembers how far decoding got.
struct TableReaderChunck {
    explicit TableReaderChunck(const void* data, uint32_t size);
    adt::MemoryBuffer bytes;
    // Made over the bytes once they are in (a reader takes its buffer's extent when made).
    std::unique_ptr<adt::TaggedBufferReader> reader;
    // Records decoded from it so far (a script record's row id is its ordinal).
    int32_t records = 0;
};

// The chunks of one read, shared by the reader and the request that feeds it.
class TableReaderRecords {
public:
    explicit TableReaderRecords(double tableId) noexcept : tableId_(tableId) {}
    ~TableReaderRecords();
    TableReaderRecords(const TableReaderRecords&) = delete;
    TableReaderRecords& operator=(const TableReaderRecords&) = delete;

    // Dropped once the reader let the request go.
    void Add(const void* data, uint32_t size);
    // The oldest chunk, or none.
    std::unique_ptr<TableReaderChunck> Pop();
    bool IsEmpty();
    void Detach();

    double TableId() const noexcept { return tableId_; }
    // With a reference kept; replaced by a script result's column list.
    RowsetMetadata* Metadata() noexcept;
    void SetMetadata(RowsetMetadata* metadata) noexcept;

    // Signalled by every chunk added and by the end of the request.
    adt::Event arrived;

private:
    adt::NamedMutex lock_{"TableReaderRecords"};
    std::deque<std::unique_ptr<TableReaderChunck>> chunks_;
    bool detached_ = false;
    double tableId_;
    RowsetMetadata* metadata_ = nullptr;
};

class TableReader final : public adt::InterfacedObject, public kiv::IDbTableReader {
public:
    // The limits of one chunk's acceptance: both totals must be passed (strictly) for a refusal.
    static constexpr int64_t kReceivedLimit = 262144000;
    static constexpr uint32_t kAllocatedLimit = 734003200;
    // The host memory manager's allocated total; tests give another.
    using AllocatedTotal = std::function<uint32_t()>;
    static void SetAllocatedTotalSource(AllocatedTotal source);
    // Whether a chunk arriving after received bytes, with that much allocated, is refused.
    static bool OverLimit(int64_t received, uint32_t allocated) noexcept {
        return received > kReceivedLimit && allocated > kAllocatedLimit;
    }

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
    class TableRequest;
    class ScriptRequest;
    struct SortEntry {
        int32_t uid;
        int32_t fieldId;
        bool ascending;
    };

    // Drops the current record, chunk and queue, and lets a running request go (cancelled).
    void Reset();
    void OpenTableRead(double tableId);
    void OpenScript(double nodeId, const std::vector<uint8_t>& params);
    bool DecodeTableRecord(TableReaderChunck& chunk);
    bool DecodeScriptRecord(TableReaderChunck& chunk);
    Request* Running() const noexcept;
    // The unpacked current record; null without one.
    const RecordStore* Record();
    // The column's kind, or 0 (and false) for none.
    bool Column(int32_t column, const RecordStore*& store, int32_t& kind);
    bool IsKeyColumn(int32_t column);
    template <class T>
    bool GetNumber(int32_t column, T& value, bool& isNull) noexcept;

    uint32_t route_;
    std::shared_ptr<TableReaderRecords> records_;
    std::unique_ptr<TableReaderChunck> chunk_;
    bool has_record_ = false;
    adt::MemoryBuffer record_data_;
    double row_id_ = 0;
    std::unique_ptr<RecordStore> record_;
    std::unique_ptr<ReceivedLayout> column_layout_;
    TableRequest* request_ = nullptr;
    ScriptRequest* script_request_ = nullptr;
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
