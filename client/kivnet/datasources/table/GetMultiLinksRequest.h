// The multiple links request (47): the detail rows of several master rows at once, for the
// parent-link resolver. Each entry names a master row and the detail copy's cursor of that row;
// the reply lists, master by master, the detail row ids with their records, which go into the
// entries' cursors and the detail rows cache.
//
// Built, posted and waited for on the host's thread; the reply is read on the receiving thread,
// which touches only the cursors (under their mutex, each held by a cursor lock) and the rows
// cache. The reply is outside input: a wrong element fails the request with the tagged reader's
// error; what was read before it stays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/wire/MultiLinksItems.h"

namespace kivnet {

class CursorRecordReceiver;
class RowsCache;

class GetMultiLinksRequest final : public Request {
public:
    static constexpr uint32_t kCommand = multilinks::kCommand;

    // One master row (0: past the last row) and the detail cursor of that row (may be nil).
    struct Entry {
        double masterRowId = 0;
        CachedCursor* cursor = nullptr;
    };

    // filterId: the detail's link kind (3 or 4); detailTableId: the detail rows cache's table
    // (DetailTableId), which the header and tag 2 name; the records go to receiver (the rows
    // cache). The body is built at once, each entry's cursor emptied for the rows the reply brings.
    GetMultiLinksRequest(int32_t filterId, CursorRecordReceiver& receiver, double detailTableId,
                         const std::vector<Entry>& entries, double masterTableId);

    // The rows cache's own table for a virtual cache, else its record storage's.
    static double DetailTableId(RowsCache& cache);

    void ProcessChunck(const void* data, uint32_t size) override;
    // The large-result log, step marker 201 and every entry's cursor complete.
    void EndOfResult(bool error) override;

    const adt::MemoryBuffer& BodyBytes() const noexcept { return body_; }
    // The records the reply handed to the rows cache.
    int32_t StoredRecords() const noexcept { return stored_; }

private:
    ~GetMultiLinksRequest() override;

    // One reply element, the reader's current one.
    void ReadElement(uint8_t tag, adt::TaggedReader& reader);
    // The cursor of entry i, nil once it went.
    CachedCursor* EntryCursor(size_t i) const;
    // The next entry after `from` whose master row is masterRowId_; entries_.size() for none.
    size_t NextMatch(size_t from) const;

    CursorRecordReceiver* receiver_;
    std::vector<double> masters_;
    std::vector<std::unique_ptr<CachedCursorLock>> locks_;
    adt::MemoryBuffer body_;
    std::vector<ColumnLayoutEntry> columns_;
    std::unique_ptr<ReceivedLayout> layout_;
    adt::MemoryBuffer record_;
    // After a 5: the master it named and the entry whose 3 (then 2) must come next.
    double masterRowId_ = 0;
    size_t entry_ = 0;
    uint8_t expected_ = 0;
    double detailRowId_ = 0;
    int32_t stored_ = 0;
    // The end runs once, whichever path ends the request.
    std::atomic<bool> ended_{false};
};

}  // namespace kivnet
