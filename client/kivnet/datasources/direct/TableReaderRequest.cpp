/*
 * Feeds a table reader's chunk queue from the replies of two kinds of request and ends such a
 * request once its reader lets go of it. Both request classes share the queue object with the
 * reader through a shared_ptr, so the queue outlives whichever side goes first. A table reply is
 * queued whole after the limit check and a record count, while a script reply is taken apart here
 * into a column list and nested record streams. The end of either request signals the queue's
 * event, so a waiting reader does not sleep on after the last chunk.
 */
#include "kivnet/datasources/direct/TableReaderRequest.h"

#include <exception>
#include <utility>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/loads/HostAllocatedTotal.h"
#include "kivnet/requests/RequestLocks.h"

namespace kivnet {
namespace {

enum : uint32_t { kCursorRows = 31, kReaderScript = 99 };

// The number of record elements (21) at the top level of a chunk.
uint32_t CountRecords(const adt::MemoryBuffer& bytes) {
    // A reader of its own leaves the chunk's stored reader at the start for the decoder. If an
    // element throws part way, n keeps the records counted before it.
    adt::TaggedBufferReader reader(bytes);
    uint32_t n = 0;
    try {
        for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag())
            if (tag == 21) ++n;
    } catch (const std::exception&) {
        // A damaged chunk is the decoder's to report.
    }
    return n;
}

template <class R>
void LetGo(R* request, double nodeId) {
    if (!request) return;
    bool running = false;
    {
        // The state test and the mark share one hold of the queue lock; if they were apart, the
        // request could end in between and the mark would come too late.
        adt::MutexLock hold(QueueLock(), "TableReader::~TableReader");
        const int32_t state = request->GetState();
        running = state != Request::kInactive && !request->Finished();
        if (running) request->MarkFreeWhenDone();
    }
    // An inactive or finished request has no end ahead of it that could free it, so it is
    // destroyed here.
    if (!running) {
        request->Destroy();
        return;
    }
    // Drops what still waits to be sent and queues the request's number for the server's cancel.
    request->SetError("TableReader request canceled", nullptr, nullptr);
    adt::StringBuilder line;
    line.Append("TableReader request canceled table:").AppendDoubleText(nodeId);
    adt::LogWrite(adt::kLogInfo, line.c_str());
}

}  // namespace

void TableReaderRequest::SetAllocatedTotalSource(AllocatedTotal source) {
    SetHostAllocatedTotalSource(std::move(source));
}

// The header id stands in as the table id, so the size-limit message has an id to name even before
// SetIds is called.
TableReaderRequest::TableReaderRequest(std::shared_ptr<TableReaderRecords> records, double headerId,
                                       const std::string& nodeName, bool hasNodeName)
    : records_(std::move(records)), nodeName_(nodeName), hasNodeName_(hasNodeName), tableId_(headerId) {
    SetCommand(kCursorRows);
    SetNodeId(headerId);
    SetSessionId(static_cast<uint32_t>(-1));
}

void TableReaderRequest::ProcessChunck(const void* data, uint32_t size) {
    // The total tested leaves out the chunk in hand, so the chunk that crosses the limit is still
    // queued and the next one is refused. With 262144001 bytes received and 734003201 allocated
    // the chunk is refused; with 262144000 received it passes whatever is allocated.
    const int64_t received = ReceivedBytes();
    const uint32_t allocated = HostAllocatedTotal();
    if (OverLimit(received, allocated)) {
        adt::StringBuilder details;
        details.Append("узел: ").Append(hasNodeName_ ? nodeName_.c_str() : "").AppendChar('[');
        details.AppendDoubleText(filterId_ != 0 ? filterId_ : tableId_).Append("], загружено: ");
        details.AppendInt64(received).Append(" байт, ").AppendUnsigned(RecordCount());
        details.Append(" записей, всего выделено памяти: ").AppendUnsigned(allocated).Append(" байт");
        SetError("Превышен допустимый размер полученных записей", nullptr, details.c_str());
        return;
    }
    AddReceivedBytes(size);
    auto chunk = std::make_unique<TableReaderChunck>(data, size);
    // Counted before the move below, which leaves chunk empty.
    const uint32_t records = CountRecords(chunk->bytes);
    records_->Add(std::move(chunk));
    SetRecordCount(RecordCount() + records);
}

void TableReaderRequest::EndOfResult(bool error) {
    Request::EndOfResult(error);
    // The base class handles the end first, so a reader woken by the signal does not look at the
    // request too early.
    records_->arrived.Signal();
}

TableReaderSqlScriptRequest::TableReaderSqlScriptRequest(std::shared_ptr<TableReaderRecords> records, double nodeId,
                                                         const void* params, uint32_t size)
    : records_(std::move(records)) {
    SetCommand(kReaderScript);
    SetNodeId(nodeId);
    SetSessionId(static_cast<uint32_t>(-1));
    CopyBody(params, size);
}

void TableReaderSqlScriptRequest::ProcessChunck(const void* data, uint32_t size) {
    AddReceivedBytes(size);
    adt::MemoryBuffer part;
    part.Assign(data, size);
    adt::TaggedBufferReader reader(part);
    adt::MemoryBuffer nested;
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        if (tag == 6) {
            reader.ReadMemoryBuffer(6, nested);
            adt::TaggedBufferReader fields(nested);
            TableMetadata* metadata = new TableMetadata;
            try {
                metadata->ReadFields(fields);
            } catch (...) {
                // Until the metadata is handed to the queue, its only reference is held here, so a
                // failed ReadFields must drop it before the exception goes on.
                metadata->Release();
                throw;
            }
            records_->SetMetadata(metadata);
        } else if (tag == 7) {
            reader.ReadMemoryBuffer(7, nested);
            // Each nested stream becomes a chunk of its own, so the ordinals used as row ids start
            // again with each. The chunk copies the bytes, which lets nested be reused for the
            // next element.
            records_->Add(std::make_unique<TableReaderChunck>(nested.Data(), nested.Size()));
        }
    }
}

void TableReaderSqlScriptRequest::EndOfResult(bool error) {
    Request::EndOfResult(error);
    records_->arrived.Signal();
}

void LetTableReaderRequestGo(TableReaderRequest* request, double nodeId) { LetGo(request, nodeId); }
void LetTableReaderRequestGo(TableReaderSqlScriptRequest* request, double nodeId) { LetGo(request, nodeId); }

}  // namespace kivnet
