/*
 * Answers a row's questions about a blob column from the nearest source. The methods look first
 * for a changed value in this list, then settle columns without a value and virtual caches, and
 * then turn to the process-wide OriginBlobValueStorage, whose values are shared and reference
 * counted. They differ in how far they go for a missing value: GetBlob and ColumnState only look,
 * GetBlobReader leaves the fetch to the store, and IsNull and GetBlobHeader wait for a result.
 * Readers handed out carry a reference that the caller releases.
 */
#include "kivnet/caches/BlobValueList.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kivnet/adt/host/HostValues.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/requests/Error.h"

namespace kivnet {
namespace {

kiv::IBlobReader* Empty() noexcept {
    // The shared instance gets an extra reference so that callers can release it like any other
    // reader.
    EmptyBlobValue::Instance().AddRef();
    return &EmptyBlobValue::Instance();
}

// Gives back one reference on every exit, whether it came from the store's Find or from creating
// the value.
struct Hold {
    OriginBlobValue* value;
    ~Hold() {
        if (value) value->Release();
    }
};

constexpr uint32_t kValueLength = 525;

class ValueLengthRequest final : public Request {
public:
    ValueLengthRequest(double tableId, double sessionId, int32_t sessionNumber) {
        SetCommand(kValueLength);
        SetNodeId(sessionId);
        SetSessionId(uint32_t(sessionNumber));
        kiv::TExecutorContext context;
        context.table = tableId;
        SetContext(context);
        SetSynchronous(true);
    }
};

}  // namespace

BlobValueList::BlobValueList(double tableId, bool isVirtual, double sessionId, int32_t sessionNumber)
    : tableId_(tableId), virtual_(isVirtual), sessionId_(sessionId), sessionNumber_(sessionNumber) {}

BlobValueList::~BlobValueList() = default;

const BlobValueList::Entry* BlobValueList::Modified(const BlobRef& blob) const noexcept {
    // An index of -1, or one past the end of the list, means there is no changed value here, and
    // the callers go on to the other sources.
    if (blob.modifiedIndex < 0 || size_t(blob.modifiedIndex) >= entries_.size()) return nullptr;
    return entries_[size_t(blob.modifiedIndex)].get();
}

void BlobValueList::SetModified(BlobRef& blob, const void* data, uint32_t size) {
    // A second change to the same column overwrites its entry, so the index stays the same. A
    // first change is appended: with two entries present, the new one gets index 2.
    if (Entry* kept = const_cast<Entry*>(Modified(blob))) {
        kept->bytes.Assign(data, size);
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->bytes.Assign(data, size);
    entry->identity = blob.identity;
    entries_.push_back(std::move(entry));
    blob.modifiedIndex = int32_t(entries_.size() - 1);
}

bool BlobValueList::IsNull(const BlobRef& blob) {
    // A changed value of zero bytes is how a column set to null is represented in the list.
    if (const Entry* e = Modified(blob)) return e->bytes.Size() == 0;
    if (virtual_ || blob.identity.mode == 0) return true;
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    Hold value{storage.Find(blob.identity)};
    if (!value.value) {
        value.value = new OriginBlobValue(blob.identity, sessionNumber_, 0, false, sessionId_, storage.Server());
        // The value enters the store before its request is posted, so another lookup can find it
        // while the fetch is still running.
        storage.Add(blob.identity, *value.value);
        value.value->ChangeState(Request::kPosted);
    }
    value.value->Wait();
    // A fetch that did not finish properly is reported as null; this method has no way to return
    // an error.
    if (value.value->Request::GetState() != Request::kDone) return true;
    const uint32_t size = value.value->ResultSize();
    // What counts as empty depends on the command: a one-byte result is a value for command 33 but
    // null for any other.
    return value.value->Command() == 33 ? size == 0 : size < 2;
}

int32_t BlobValueList::ColumnState(const BlobRef& blob) {
    if (const Entry* e = Modified(blob)) return e->bytes.Size() ? 2 : 1;
    if (blob.identity.mode == 0) return 1;
    // Mode 3 is decided by the length alone, before the virtual check and without touching the
    // store. An unknown length of -1 counts as holding bytes and gives 2.
    if (blob.identity.mode == 3) return blob.length != 0 ? 2 : 1;
    if (virtual_) return 0;
    Hold value{OriginBlobValueStorage::Instance().Find(blob.identity)};
    if (!value.value) return 0;
    if (value.value->GetState() != 2) return 1;
    const void* data = nullptr;
    int32_t size = 0;
    return value.value->GetData(data, size, nullptr) && size > 0 ? 2 : 1;
}

bool BlobValueList::RequestValueLength(const BlobIdentity& identity, int64_t& length, kiv::IError** error) {
    // Zeroed first, so a failed request or a reply that is not exactly 8 bytes leaves 0.
    length = 0;
    uint8_t raw[BlobIdentity::kSize];
    identity.Write(raw);
    std::unique_ptr<Request, RequestDestroyer> request(
        new ValueLengthRequest(identity.tableId, sessionId_, sessionNumber_));
    request->CopyBody(raw, sizeof raw);
    request->ChangeState(Request::kPosted);
    if (!request->WaitResult(true) || request->GetState() != Request::kDone) {
        SetErrorOut(error, request->Message().c_str(), request->ExtraText().c_str(), request->Detailing().c_str());
        return false;
    }
    adt::MemoryBuffer reply;
    request->CopyResult(reply);
    if (reply.Size() == sizeof length) std::memcpy(&length, reply.Data(), sizeof length);
    return true;
}

bool BlobValueList::GetBlob(const BlobRef& blob, kiv::IBlobReader** reader) {
    *reader = nullptr;
    if (const Entry* e = Modified(blob)) {
        *reader = new ModifiedBlobValue(e->bytes.Data(), e->bytes.Size());
        return true;
    }
    // A virtual cache looks in the store even for mode 0. If nothing is found there it gets an
    // empty reader, so false is returned only for a non-virtual cache whose value has not been
    // stored.
    if (virtual_ || blob.identity.mode != 0) {
        if (OriginBlobValue* stored = OriginBlobValueStorage::Instance().Find(blob.identity)) {
            *reader = stored;
            return true;
        }
        if (!virtual_) return false;
        *reader = new ModifiedBlobValue(nullptr, 0);
        return true;
    }
    *reader = Empty();
    return true;
}

kiv::IBlobReader* BlobValueList::GetBlobReader(const BlobRef& blob) {
    if (const Entry* e = Modified(blob)) return new ModifiedBlobValue(e->bytes.Data(), e->bytes.Size());
    if (blob.identity.mode == 0) return Empty();
    if (virtual_) {
        if (OriginBlobValue* stored = OriginBlobValueStorage::Instance().Find(blob.identity)) return stored;
        return new ModifiedBlobValue(nullptr, 0);
    }
    return OriginBlobValueStorage::Instance().GetValue(blob.identity, sessionId_, sessionNumber_);
}

bool BlobValueList::GetBlobHeader(const BlobRef& blob, uint32_t limit, std::vector<uint8_t>& bytes,
                                  kiv::IError** error) {
    if (error) *error = nullptr;
    // Cleared before any exit, so the array is empty whenever the result is false, except where
    // later code has filled it.
    AssignHostBytes(bytes, nullptr, 0);
    if (const Entry* e = Modified(blob)) {
        if (e->bytes.Size() == 0) return false;
        AssignHostBytes(bytes, e->bytes.Data(), std::min(e->bytes.Size(), limit));
        return true;
    }
    if (virtual_ || blob.identity.mode == 0) return false;
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    Hold value{storage.Find(blob.identity)};
    bool fresh = false;
    if (!value.value) {
        value.value = new OriginBlobValue(blob.identity, sessionNumber_, limit, true, sessionId_, storage.Server());
        fresh = true;
        // On this exit the error stays null, and the guard releases the value, which has not
        // entered the store.
        if (!value.value->Fetch()) return false;
    }
    value.value->Wait();
    const void* data;
    int32_t size;
    if (!value.value->GetData(data, size, error)) return false;
    // A server that answers more than the header gets cut here: the caller asked for its limit.
    AssignHostBytes(bytes, data, std::min(size_t(size), size_t(limit)));
    // A cut value is not the value: it is not kept for others.
    if (fresh && value.value->Status() != 2) storage.Add(blob.identity, *value.value);
    return true;
}

bool BlobValueList::GetBlobLimited(const BlobRef& blob, uint32_t limit, kiv::IBlobReader** reader) {
    *reader = nullptr;
    // The limit applies only to a fetch started below. Changed values and values already in the
    // store are returned as they are, even when longer.
    if (const Entry* e = Modified(blob)) {
        *reader = new ModifiedBlobValue(e->bytes.Data(), e->bytes.Size());
        return true;
    }
    if (virtual_) {
        *reader = new ModifiedBlobValue(nullptr, 0);
        return true;
    }
    if (blob.identity.mode == 0) {
        *reader = Empty();
        return true;
    }
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    if (OriginBlobValue* stored = storage.Find(blob.identity)) {
        *reader = stored;
        return true;
    }
    auto* value = new OriginBlobValue(blob.identity, sessionNumber_, limit, false, sessionId_, storage.Server());
    if (!value->Fetch()) {
        // The value has not reached the store or the caller yet, so its creation reference must be
        // dropped here; on success that reference passes to the caller.
        value->Release();
        return false;
    }
    storage.Add(blob.identity, *value);
    *reader = value;
    return true;
}

void BlobValueList::RemoveModified(BlobRef& blob) {
    // The range check in Modified also guards the erase. The fetched value is dropped from the
    // store even when the column had no changed one.
    if (Modified(blob)) entries_.erase(entries_.begin() + blob.modifiedIndex);
    OriginBlobValueStorage::Instance().Remove(blob.identity);
}

void BlobValueList::Clear(bool keep) {
    OriginBlobValueStorage& storage = OriginBlobValueStorage::Instance();
    // The entries supply the identities to forget, so this loop must run before the list is
    // emptied. With keep set, the entries stay in place and existing indices remain valid.
    for (const auto& e : entries_) storage.Remove(e->identity);
    if (!keep) entries_.clear();
    storage.RemoveTable(tableId_);
}

}  // namespace kivnet
