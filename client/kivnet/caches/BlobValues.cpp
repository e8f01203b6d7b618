/*
 * Serves blob values to the host through one reader interface and keeps the fetched ones in a
 * process-wide store. A fetched value is itself a request: its constructor picks the command and
 * body, posting it starts the fetch, arriving chunks record the first byte, and the first read
 * after completion moves the result into value_ under valueLock_. That step may swap in the disk
 * copy, ask the server again or save a large value. Reads before completion answer false without
 * an error. The store holds its own reference on each value, gives callers another, and drops its
 * references only after leaving its lock.
 */
#include "kivnet/caches/BlobValues.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/BlobDiskCache.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestLocks.h"

namespace kivnet {
namespace {

constexpr int32_t kBlobCacheType = 2;

// A later part counts only while the earlier ones are equal. Against 5.1.129, version 5.2.0 passes
// on its minor part although its release is lower, and 5.1.128 fails on the release.
bool AtLeast(const kiv::TVersionInfo& v, int32_t major, int32_t minor, int32_t release) noexcept {
    if (v.major != major) return v.major > major;
    if (v.minor != minor) return v.minor > minor;
    return v.release >= release;
}

// Readers call this first, so a caller that ignores a false answer finds null and 0 instead of
// leftovers. The error pointer may be null.
void ClearOuts(const void*& data, int32_t& size, kiv::IError** error) noexcept {
    data = nullptr;
    size = 0;
    if (error) *error = nullptr;
}

// GetText and GetBytes over a reader's GetData.
bool TextOf(kiv::IBlobReader& reader, std::string& text, kiv::IError** error) noexcept {
    // Left unset on purpose: the readers passed in here clear both through ClearOuts before
    // anything can fail.
    const void* data;
    int32_t size;
    const bool ok = reader.GetData(data, size, error);
    // A failed read, null data and a zero size all become an empty view, so no view is built over
    // a null pointer with a length. The returned flag still tells a failure from an empty value.
    AssignHostText(text, ok && data && size > 0 ? std::string_view(static_cast<const char*>(data), size_t(size))
                                                : std::string_view());
    return ok;
}

bool BytesOf(kiv::IBlobReader& reader, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    const void* data;
    int32_t size;
    const bool ok = reader.GetData(data, size, error);
    AssignHostBytes(bytes, ok ? data : nullptr, ok && data ? size_t(size) : 0);
    return ok;
}

// The out pointer is cleared as well, so a caller that skips the result code does not go on with a
// stale pointer.
kiv::HRESULT NoInterface(void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

}  // namespace

// The three thresholds rise, so a server that passes a later one passes the earlier ones too:
// header reads imply streaming, and streaming implies status bytes.
bool BlobServer::PrefixedResult() const noexcept { return AtLeast(version, 1, 10, 15); }
bool BlobServer::Streaming() const noexcept { return AtLeast(version, 5, 1, 129); }
bool BlobServer::HeaderReads() const noexcept { return AtLeast(version, 5, 1, 197); }

// ---------------------------------------------------------------------------------------------

EmptyBlobValue& EmptyBlobValue::Instance() noexcept {
    // The heap object is left alone at process exit, so a reader held by some late static
    // destructor stays valid. Release only counts and frees nothing.
    static EmptyBlobValue* empty = new EmptyBlobValue;
    return *empty;
}

kiv::HRESULT EmptyBlobValue::QueryInterface(const kiv::GUID&, void** out) noexcept { return NoInterface(out); }

// False with a null error means that there is no value; a read that failed fills the error.
bool EmptyBlobValue::GetText(std::string& text, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    AssignHostText(text, {});
    return false;
}

bool EmptyBlobValue::GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept {
    ClearOuts(data, size, error);
    return false;
}

bool EmptyBlobValue::GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    AssignHostBytes(bytes, nullptr, 0);
    return false;
}

// ---------------------------------------------------------------------------------------------

kiv::HRESULT ModifiedBlobValue::QueryInterface(const kiv::GUID&, void** out) noexcept { return NoInterface(out); }

// The bytes are taken in after construction, because the view has to point into copy_, which
// exists only once the object does.
ModifiedBlobValue* ModifiedBlobValue::Copy(const void* data, uint32_t size) {
    auto* value = new ModifiedBlobValue(nullptr, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes) value->copy_.assign(bytes, bytes + size);
    // Taken from the copy and not from the argument: null data with a size of 10 ends as a value
    // of size 0.
    value->size_ = uint32_t(value->copy_.size());
    // copy_ is not changed after this, so the pointer holds for the object's whole life.
    value->data_ = value->copy_.data();
    return value;
}

// The count is kept in a local because no member may be touched after the delete. The decrement is
// atomic, so exactly one caller sees 0.
uint32_t ModifiedBlobValue::Release() noexcept {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

bool ModifiedBlobValue::GetText(std::string& text, kiv::IError** error) noexcept { return TextOf(*this, text, error); }

// Answers true for size 0 too: a value changed to empty is still a value, unlike the one
// EmptyBlobValue stands for. The caller gets the view itself and must keep the reader while using
// it.
bool ModifiedBlobValue::GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept {
    ClearOuts(data, size, error);
    data = data_;
    size = int32_t(size_);
    return true;
}

bool ModifiedBlobValue::GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    return BytesOf(*this, bytes, error);
}

// ---------------------------------------------------------------------------------------------

OriginBlobValue::OriginBlobValue(const BlobIdentity& identity, int32_t sessionNumber, uint32_t limit, bool headerRead,
                                 double sessionId, const BlobServer& server, bool offerCopy)
    : identity_(identity),
      server_(server),
      prefixedResult_(server.PrefixedResult()),
      streamingServer_(server.Streaming()),
      headerServer_(server.HeaderReads()),
      sessionNumber_(sessionNumber),
      limit_(limit),
      headerRead_(headerRead),
      sessionId_(sessionId) {
    // This reference belongs to whoever made the object. GetValue passes it on to its caller,
    // Refetch drops it through its Hold.
    AddRef();
    SetNodeId(sessionId);
    SetSessionId(uint32_t(sessionNumber));
    SetCacheType(kBlobCacheType);
    kiv::TExecutorContext context;
    context.table = identity.tableId;
    SetContext(context);
    SetReportsToCaller(true);

    // The identity is written once and serves both layouts: as tag 3 among others, or alone as the
    // whole body of command 33.
    uint8_t raw[BlobIdentity::kSize];
    identity.Write(raw);
    // A copy is offered only where the reply has a status byte, since that byte is how the server
    // says the copy is current. Refetch turns the offer off.
    if (prefixedResult_ && offerCopy) {
        try {
            offeredCopy_ = BlobDiskCache::GetDiskCopyInfo(identity, offeredSize_, offeredChecksum_);
        } catch (const std::exception& e) {
            // A cache folder that cannot be used only costs the full answer.
            ReportAsyncException(e);
        }
    }
    // Version 5.1.200 gets 528 for a header read and 100 otherwise; 5.1.150 gets 100 for both;
    // 2.0.0 gets 100 when a copy is offered and 33 when none is.
    if (streamingServer_ || (prefixedResult_ && offeredCopy_)) {
        SetCommand(streamingServer_ && headerServer_ && headerRead ? 528 : 100);
        adt::TaggedBufferWriter tags(parameters_);
        tags.WriteTag(3, raw, sizeof raw);
        // A limit goes out only above 16383: 16384 is sent, while 16383 and the 0 that GetValue
        // passes add no tag.
        if (streamingServer_ && limit > kLargestUnsaved) tags.WriteInt(4, int32_t(limit));
        if (offeredCopy_) {
            tags.WriteInt(1, int32_t(offeredSize_));
            // The cast keeps the 32 bits, so a checksum above 0x7FFFFFFF travels as a negative
            // number.
            tags.WriteInt(2, int32_t(offeredChecksum_));
        }
        tags.Flush();
    } else {
        SetCommand(33);
        parameters_.Assign(raw, sizeof raw);
    }
    // parameters_ is a member, so the bytes handed over live as long as the request does.
    SetBody(parameters_.Data(), parameters_.Size());

    // An identity with a zero part is only logged; the request stays as built and can still be
    // posted.
    if (identity.tableId == 0 || identity.fieldId == 0 || identity.rowId == 0) {
        adt::StringBuilder text;
        text.Append("Request ").AppendUnsigned(Command()).Append(":").Append(" table=").AppendDouble(identity.tableId);
        text.Append(", field=").AppendInt(identity.fieldId).Append(", row=").AppendDouble(identity.rowId);
        adt::LogWrite(adt::kLogWarn, text.c_str());
    }
}

kiv::HRESULT OriginBlobValue::QueryInterface(const kiv::GUID&, void** out) noexcept { return NoInterface(out); }

// Folds the request's states into the host's three: 0 not started, 1 under way, 2 over. A failed
// request is also 2, so 2 does not promise a value; GetData tells the two apart.
int32_t OriginBlobValue::GetState() noexcept {
    switch (Request::GetState()) {
        case kInactive: return 0;
        case kDone:
        case kFailed: return 2;
        default: return 1;
    }
}

void OriginBlobValue::ProcessChunck(const void* data, uint32_t size) {
    if (size > 0) {
        // The exchange succeeds only while firstByte_ is still -1, so the first chunk that has
        // bytes decides and later ones change nothing. It comes before the base class call, so
        // whoever learns of the chunk from there already finds the byte.
        int32_t none = -1;
        firstByte_.compare_exchange_strong(none, *static_cast<const uint8_t*>(data));
    }
    Request::ProcessChunck(data, size);
}

// Without streaming nothing is awaited: the answer only says whether the request is already over.
// With streaming the first byte decides, long before a large value is complete.
bool OriginBlobValue::Fetch() {
    ChangeState(kPosted);
    if (!streamingServer_) return GetState() == 2;
    while (GetState() != 2) {
        if (firstByte_.load() >= 0) return firstByte_.load() != 0xFF;
        // State and byte are tested again after each wait, so a signal lost to the reset costs one
        // short step and not a hang.
        if (Event().WaitFor(30)) Event().Reset();
    }
    // The byte may have come between the test of it and the test of the state, so it is looked at
    // once more.
    return firstByte_.load() != 0xFF;
}

// The command is changed before the result arrives, because Status, Settle and GetData take the
// layout from it: under 33 the first byte already belongs to the value.
void OriginBlobValue::SetInlineData(const void* data, uint32_t size) {
    SetCommand(33);
    ReceivedSend(data, size);
}

// Cannot throw to the host, so a failed wait is only reported here; the caller learns the outcome
// from GetState and GetData.
void OriginBlobValue::Wait() noexcept {
    if (GetState() == 2) return;
    try {
        WaitResult(true);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// ProcessChunck records a first byte for command 33 too, but there it is data. A value starting
// with 1 must not read as "the copy is current".
int32_t OriginBlobValue::Status() noexcept {
    if (Command() == 33) return -1;
    return firstByte_.load();
}

uint32_t OriginBlobValue::ResultSize() noexcept {
    if (Request::GetState() != kDone) return 0;
    std::lock_guard<std::mutex> lock(valueLock_);
    Settle();
    return value_.Size();
}

// Moves the result out of the request once; later reads work on value_ alone. Callers hold
// valueLock_, which keeps two readers from settling together.
void OriginBlobValue::Settle() {
    if (settled_) return;
    TakeResult(value_);
    settled_ = true;
    if (value_.Size() > 0 && Command() != 33) firstByte_.store(value_.Data()[0]);
    const bool prefixed = Command() != 33;
    if (prefixed && value_.Size() > 0 && value_.Data()[0] == 1) {
        adt::MemoryBuffer copy;
        uint32_t checksum = 0;
        const bool loaded = offeredCopy_ && BlobDiskCache::LoadDiskCopy(identity_, copy);
        // The loaded buffer has one byte ahead of the value, where a reply has its status byte.
        // The sum therefore starts at the second byte, and the buffer can replace value_ without a
        // change to the readers.
        if (loaded) checksum = adler32(adler32(0L, Z_NULL, 0), copy.Data() + 1, copy.Size() - 1);
        // Both numbers must equal what was offered, because the server confirmed that pair and not
        // whatever the file holds by now.
        if (loaded && copy.Size() - 1 == offeredSize_ && checksum == offeredChecksum_) {
            value_.MoveFrom(copy);
            fromDisk_ = true;
            return;
        }
        // The copy the server confirmed is gone, or another process rewrote it since it was
        // offered: the value is asked again without it.
        Refetch();
    }
    const uint32_t skip = prefixed ? 1 : 0;
    // The size counts the status byte: a prefixed reply of 16384 bytes, 16383 of them value, is
    // saved. A cut value (status 2) is not, since its copy would stand for only part of the field.
    if (prefixedResult_ && !savedToDisk_ && value_.Size() > kLargestUnsaved && (!prefixed || value_.Data()[0] != 2)) {
        savedToDisk_ = true;
        try {
            BlobDiskCache::SaveDiskCopy(identity_, value_.Data() + skip, value_.Size() - skip);
        } catch (const std::exception& e) {
            // A copy that could not be written (a full disk) costs the next fetch the full answer;
            // the value in memory is sound and still reads.
            ReportAsyncException(e);
        }
    }
}

// Replaces value_ with the answer to a second request that offers no copy. It waits for the server
// with valueLock_ held, so other readers of this value wait as well.
void OriginBlobValue::Refetch() {
    OriginBlobValue* again =
        new OriginBlobValue(identity_, sessionNumber_, limit_, headerRead_, sessionId_, server_, false);
    // Drops the maker's reference on each way out, the throw below included.
    struct Hold {
        OriginBlobValue* value;
        ~Hold() { value->Release(); }
    } hold{again};
    again->SetUrgent(true);
    again->ChangeState(kPosted);
    if (!again->WaitResult(true)) {
        adt::StringBuilder text;
        again->AppendErrorText(text);
        throw adt::Exception(text.c_str());
    }
    again->TakeResult(value_);
    // Status now tells the second answer instead of the 1 that led here.
    if (value_.Size() > 0) firstByte_.store(value_.Data()[0]);
}

bool OriginBlobValue::GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept {
    ClearOuts(data, size, error);
    try {
        const int32_t state = Request::GetState();
        if (state != kDone && state != kFailed) return false;
        if (state == kFailed) {
            // The request's own texts become the host's error, so a failed fetch differs from one
            // still under way, which answers false with a null error.
            SetErrorOut(error, Message().c_str(), ExtraText().c_str(), Detailing().c_str());
            return false;
        }
        std::lock_guard<std::mutex> lock(valueLock_);
        Settle();
        if (Command() == 33) {
            data = value_.Size() ? value_.Data() : nullptr;
            size = int32_t(value_.Size());
        } else if (value_.Size() > 1) {
            // Steps past the status byte: a reply of 5 bytes gives 4 bytes of value. The pointer
            // leads into value_, so it holds only while the caller keeps its reference.
            data = value_.Data() + 1;
            size = int32_t(value_.Size() - 1);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that lack of memory gets its own
        // error.
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return false;
}

bool OriginBlobValue::GetText(std::string& text, kiv::IError** error) noexcept { return TextOf(*this, text, error); }

bool OriginBlobValue::GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    return BytesOf(*this, bytes, error);
}

void OriginBlobValue::LogRequest(int32_t finalState) {
    if (finalState != kFailed && Command() >= 100 && prefixedResult_ && firstByte_.load() > 0) MarkCacheHit();
    Request::LogRequest(finalState);
}

// ---------------------------------------------------------------------------------------------

OriginBlobValueStorage& OriginBlobValueStorage::Instance() {
    static OriginBlobValueStorage* storage = new OriginBlobValueStorage;
    return *storage;
}

size_t OriginBlobValueStorage::RowKey::operator()(double id) const noexcept { return NodeIdHash(id); }

// Values already made keep the flags they took from the old version; only later ones follow the
// new.
void OriginBlobValueStorage::SetServer(const BlobServer& server) {
    std::lock_guard<std::mutex> lock(lock_);
    server_ = server;
}

BlobServer OriginBlobValueStorage::Server() {
    std::lock_guard<std::mutex> lock(lock_);
    return server_;
}

// Needs lock_ held. The pointer leads into a vector, so it is good only until a table is added or
// removed.
OriginBlobValueStorage::TableValues* OriginBlobValueStorage::TableOf(double tableId) noexcept {
    for (TableValues& t : tables_)
        if (t.tableId == tableId) return &t;
    return nullptr;
}

// Runs on lists already taken out of the store and outside lock_, since a last release destroys
// the value.
void OriginBlobValueStorage::ReleaseAll(RowValues& values) noexcept {
    for (OriginBlobValue* v : values) v->Release();
    values.clear();
}

OriginBlobValue* OriginBlobValueStorage::Find(const BlobIdentity& id) {
    std::lock_guard<std::mutex> lock(lock_);
    TableValues* table = TableOf(id.tableId);
    if (!table) return nullptr;
    const auto row = table->rows.find(id.rowId);
    if (row == table->rows.end()) return nullptr;
    for (OriginBlobValue* v : row->second) {
        if (v->Identity().fieldId == id.fieldId) {
            // Taken while the lock is held; otherwise a Remove on another thread could drop the
            // last reference before the caller has its own.
            v->AddRef();
            return v;
        }
    }
    return nullptr;
}

void OriginBlobValueStorage::Add(const BlobIdentity& id, OriginBlobValue& value) {
    OriginBlobValue* released = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        TableValues* table = TableOf(id.tableId);
        if (!table) table = &tables_.emplace_back(TableValues{id.tableId, {}});
        RowValues& values = table->rows[id.rowId];
        for (auto it = values.begin(); it != values.end(); ++it) {
            if ((*it)->Identity().fieldId == id.fieldId) {
                released = *it;
                values.erase(it);
                break;
            }
        }
        // The new reference comes before the old one is dropped below, so adding a value that is
        // already stored leaves its count unchanged.
        value.AddRef();
        values.push_back(&value);
    }
    if (released) released->Release();
}

kiv::IBlobReader* OriginBlobValueStorage::GetValue(const BlobIdentity& id, double sessionId, int32_t sessionNumber) {
    if (id.mode == 0) {
        EmptyBlobValue::Instance().AddRef();
        return &EmptyBlobValue::Instance();
    }
    if (OriginBlobValue* found = Find(id)) return found;
    OriginBlobValue* value = new OriginBlobValue(id, sessionNumber, 0, false, sessionId, Server());
    // Stored before it is posted, so a later caller finds the pending value and waits on it
    // instead of asking the server again.
    Add(id, *value);
    value->ChangeState(Request::kPosted);
    return value;
}

void OriginBlobValueStorage::Remove(const BlobIdentity& id) {
    OriginBlobValue* released = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        TableValues* table = TableOf(id.tableId);
        if (!table) return;
        const auto row = table->rows.find(id.rowId);
        if (row == table->rows.end()) return;
        RowValues& values = row->second;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if ((*it)->Identity().fieldId == id.fieldId) {
                released = *it;
                // The row stays in the map even when its list is now empty; Find and Count treat
                // that as no values.
                values.erase(it);
                break;
            }
        }
    }
    if (released) released->Release();
}

void OriginBlobValueStorage::RemoveRow(double tableId, double rowId) {
    RowValues released;
    {
        std::lock_guard<std::mutex> lock(lock_);
        TableValues* table = TableOf(tableId);
        if (!table) return;
        const auto row = table->rows.find(rowId);
        if (row == table->rows.end()) return;
        // The list is swapped out under the lock and released after it, so a value's destruction
        // does not hold up other callers.
        released.swap(row->second);
        table->rows.erase(row);
    }
    ReleaseAll(released);
}

void OriginBlobValueStorage::RemoveTable(double tableId) {
    std::unordered_map<double, RowValues, RowKey> released;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = tables_.begin(); it != tables_.end(); ++it) {
            if (it->tableId == tableId) {
                released.swap(it->rows);
                tables_.erase(it);
                // The erase invalidates the iterator, so the loop has to end here.
                break;
            }
        }
    }
    for (auto& [row, values] : released) ReleaseAll(values);
}

void OriginBlobValueStorage::Clear() {
    std::vector<TableValues> released;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Leaves the store empty in one step. Values that readers still hold live on through the
        // readers' own references.
        released.swap(tables_);
    }
    for (TableValues& t : released)
        for (auto& [row, values] : t.rows) ReleaseAll(values);
}

size_t OriginBlobValueStorage::Count() {
    std::lock_guard<std::mutex> lock(lock_);
    size_t n = 0;
    // Counts values, not rows: one row with two fetched fields adds 2.
    for (TableValues& t : tables_)
        for (auto& [row, values] : t.rows) n += values.size();
    return n;
}

}  // namespace kivnet
