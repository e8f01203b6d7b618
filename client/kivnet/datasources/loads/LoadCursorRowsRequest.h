// The load that opens or reloads a cursor: the cursor is cleared, and the reply's row ids go into
// it as they arrive, chunk by chunk (a private cursor shows its old rows until the load
// completes), the records into the table's rows cache. One load may fill the cursors of
// neighbouring master rows as well (prefetch) and may spread the rows over the parts of a master
// cursor (related rows). Its memory test fails a load that keeps receiving while the host is short
// of memory.
//
// SqlRepresentationRequest is such a load whose reply is not decoded: the caller reads it whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kivnet/datasources/loads/CursorRowsRequest.h"
#include "kivnet/datasources/loads/PrefetchCursorSet.h"
#include "kivnet/rowsets/ids/RowIDSet.h"

namespace kivnet {

class LoadCursorRowsRequest : public CursorRowsRequest {
public:
    // Clears the cursor (when given), becomes its user and registers with the datamodel.
    explicit LoadCursorRowsRequest(const Header& header);

    // Set by the data source for a body with an explicit row restriction.
    void SetRestricted(bool restricted) noexcept { restricted_ = restricted; }
    // Takes the set over: its cursors are cleared and loaded by this request as well.
    void SetPrefetch(std::unique_ptr<PrefetchCursorSet> prefetch);
    // "prefetch: " problems: logged with the request's description; with fail the request ends
    // with the text.
    void ReportPrefetchProblem(const char* text, bool fail);

    void ProcessChunck(const void* data, uint32_t size) override;
    void EndOfResult(bool error) override;
    void LogRequest(int32_t finalState) override;
    void ReleaseCursors(CachedCursorList* list) override;
    bool DetachCursor(CachedCursor* cursor) override;

    // Whether a chunk arriving after received bytes, with that much allocated, fails the load.
    static constexpr int64_t kReceivedLimit = 262144000;
    static constexpr uint32_t kAllocatedLimit = 1258291200;
    static bool OverLimit(int64_t received, uint32_t allocated) noexcept {
        return received > kReceivedLimit && allocated > kAllocatedLimit;
    }

    const RowIDSet& MissingKeys() const noexcept { return missing_keys; }

protected:
    ~LoadCursorRowsRequest() override;
    void BeforeSend() override;

private:
    // The memory test before a chunk; true when it failed the request.
    bool FailedMemoryTest();
    void ReadChunk(adt::TaggedReader& reader);
    // The cursor the record of a prefetch reply names; false when the chunk must end.
    bool ChoosePrefetchCursor(double rowId, CachedCursor*& current);
    // Unless a row deleted here.
    void AddToCursor(CachedCursor* cursor, double rowId);
    template <class F>
    void ForEachCursor(F&& visit);

    bool restricted_ = false;
    std::unique_ptr<PrefetchCursorSet> prefetch;
    std::atomic<bool> null_key_reported{false};
    RowIDSet missing_keys;
};

// A cursor load whose reply is kept whole for the caller to read (the SQL text of a source).
class SqlRepresentationRequest final : public LoadCursorRowsRequest {
public:
    using LoadCursorRowsRequest::LoadCursorRowsRequest;

    // Tag 52 when the word is not 0, 54 when the id is not 0, 55 when the number is 0 or above.
    void SetParams(int32_t optionWord, double targetId, int32_t optionNumber);

    void ProcessChunck(const void* data, uint32_t size) override { Request::ProcessChunck(data, size); }
    void EndOfResult(bool error) override { Request::EndOfResult(error); }

protected:
    ~SqlRepresentationRequest() override = default;
};

}  // namespace kivnet
