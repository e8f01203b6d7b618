// A rows cache's changed blob values, and the blob operations its rows call: a changed value
// (its BlobRef's modifiedIndex in range) answers from the list, a column without a value (mode
// 0) with the empty value, a virtual rows cache (no table behind it) never asks the server, and
// anything else goes to the process's store of fetched values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/caches/BlobIdentity.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class BlobValueList {
public:
    // The table's agent session: its id and number (-1 for none) go into the fetches' headers.
    BlobValueList(double tableId, bool isVirtual, double sessionId, int32_t sessionNumber);
    BlobValueList(const BlobValueList&) = delete;
    BlobValueList& operator=(const BlobValueList&) = delete;
    ~BlobValueList();

    // Keeps a changed value of the column; blob's modifiedIndex names it from then on.
    void SetModified(BlobRef& blob, const void* data, uint32_t size);
    bool IsNull(const BlobRef& blob);
    // Without a fetch: false when nothing is at hand. The reader comes with a reference.
    bool GetBlob(const BlobRef& blob, kiv::IBlobReader** reader);
    // A reader whose fetch is started, not awaited.
    kiv::IBlobReader* GetBlobReader(const BlobRef& blob);
    // At most limit bytes of the value into the host's array (cleared first).
    bool GetBlobHeader(const BlobRef& blob, uint32_t limit, std::vector<uint8_t>& bytes, kiv::IError** error);
    bool GetBlobLimited(const BlobRef& blob, uint32_t limit, kiv::IBlobReader** reader);
    // What a row's column state says of the value: 2 it holds bytes, 1 it is empty, not loaded or
    // still loading, 0 a value from the server that was not asked for yet.
    int32_t ColumnState(const BlobRef& blob);
    // The server's length of the value (request 525): the 8-byte answer, 0 for any other size;
    // false with the error (when asked for) on failure.
    bool RequestValueLength(const BlobIdentity& identity, int64_t& length, kiv::IError** error);
    // Forgets the changed value (later ones move down one place) and the fetched one.
    void RemoveModified(BlobRef& blob);
    // Every changed value's fetched value forgotten, then the table's; unless keep, the changed
    // values too.
    void Clear(bool keep);

    size_t ModifiedCount() const noexcept { return entries_.size(); }

private:
    struct Entry {
        adt::MemoryBuffer bytes;
        BlobIdentity identity;
    };
    const Entry* Modified(const BlobRef& blob) const noexcept;

    double tableId_;
    bool virtual_;
    double sessionId_;
    int32_t sessionNumber_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace kivnet
