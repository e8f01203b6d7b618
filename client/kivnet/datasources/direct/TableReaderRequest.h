// The requests of a table reader: the read of a table, a search or a server-side table (31, or
// the server-side table's code), whose chunks go into the reader's queue as they arrive, each
// first weighed against the memory limit; and the script read (99), whose reply carries the
// result's column list and streams of records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/datasources/direct/TableReaderRecords.h"
#include "kivnet/requests/Request.h"

namespace kivnet {

class TableReaderRequest final : public Request {
public:
    // The limits of one chunk's acceptance: both totals must be passed (strictly) for a refusal.
    static constexpr int64_t kReceivedLimit = 262144000;
    static constexpr uint32_t kAllocatedLimit = 734003200;
    // The host memory manager's allocated total; tests give another (none: the manager's again).
    using AllocatedTotal = std::function<uint32_t()>;
    static void SetAllocatedTotalSource(AllocatedTotal source);
    // Whether a chunk arriving after received bytes, with that much allocated, is refused.
    static bool OverLimit(int64_t received, uint32_t allocated) noexcept {
        return received > kReceivedLimit && allocated > kAllocatedLimit;
    }

    // Command 31 on the shared session (agent session number -1), for the header id; the node
    // name goes into the size-limit message.
    TableReaderRequest(std::shared_ptr<TableReaderRecords> records, double headerId, const std::string& nodeName,
                       bool hasNodeName);

    // The ids the size-limit message names: the filter id, or the table id without one.
    void SetIds(double tableId, double filterId) noexcept {
        tableId_ = tableId;
        filterId_ = filterId;
    }
    // A reader that lets the request go while it runs leaves its freeing to its end.
    using Request::MarkFreeWhenDone;

    void ProcessChunck(const void* data, uint32_t size) override;
    void EndOfResult(bool error) override;

private:
    std::shared_ptr<TableReaderRecords> records_;
    std::string nodeName_;
    bool hasNodeName_;
    double tableId_ = 0;
    double filterId_ = 0;
};

class TableReaderSqlScriptRequest final : public Request {
public:
    // Command 99 for the script node, its body the host's parameter bytes.
    TableReaderSqlScriptRequest(std::shared_ptr<TableReaderRecords> records, double nodeId, const void* params,
                                uint32_t size);
    using Request::MarkFreeWhenDone;

    // 6: the result's column list, 7: a stream of records; other elements ignored.
    void ProcessChunck(const void* data, uint32_t size) override;
    void EndOfResult(bool error) override;

private:
    std::shared_ptr<TableReaderRecords> records_;
};

// Lets a reader's request go: one still on its way is cancelled at the server, its cancel logged
// with the node read, and freed when it ends; one that ended is freed at once.
void LetTableReaderRequestGo(TableReaderRequest* request, double nodeId);
void LetTableReaderRequestGo(TableReaderSqlScriptRequest* request, double nodeId);

}  // namespace kivnet
