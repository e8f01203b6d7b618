// The load that reloads a cursor without disturbing it: the cursor stays readable, the reply's row
// ids are collected in the request and replace the cursor's rows only at the end, and only when
// nobody modified the cursor meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kivnet/datasources/loads/CursorRowsRequest.h"

namespace kivnet {

class SmartLoadCursorRowsRequest : public CursorRowsRequest {
public:
    // Puts the cursor into loading (its rows stay) and registers with the datamodel.
    explicit SmartLoadCursorRowsRequest(const Header& header);

    void ProcessChunck(const void* data, uint32_t size) override;
    void EndOfResult(bool error) override;
    void ReleaseCursors(CachedCursorList* list) override;
    bool DetachCursor(CachedCursor* cursor) override;

    const std::vector<double>& CollectedIds() const noexcept { return collected_ids; }
    bool ModifiedSeen() const noexcept { return modified_seen.load(std::memory_order_relaxed); }

protected:
    ~SmartLoadCursorRowsRequest() override;

private:
    void ReadChunk(adt::TaggedReader& reader);
    // Before each element: the target's modified mark seen; false once the target is let go.
    bool NoteModified();
    // Under the cursors' mutex, before a private cursor completes.
    static void KeepShownRows(CachedCursor& cursor);

    CachedCursor* target;
    std::vector<double> collected_ids;
    std::atomic<bool> modified_seen{false};
    // The collected ids replace the cursor's rows only after a whole reply: a failed, cut or
    // never sent reload leaves the rows the cursor held.
    bool reply_complete_ = false;
};

}  // namespace kivnet
