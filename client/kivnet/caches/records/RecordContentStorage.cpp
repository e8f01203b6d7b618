/*
 * Serves reads from a table of packed records and fetches what is missing or stale with request
 * 30. LoadRecords puts its ids in state 1 (awaited) and in an unanswered set; ProcessChunck stores
 * each arriving record in state 2 (loaded) and strikes its id off, and ProcessAbsentLocked settles
 * the rest. ReloadRecords takes the same path without waiting, through a request that owns its
 * set. Changed ids from replications gather in a queue, which a later read or load posts as such a
 * reload.
 */
#include "kivnet/caches/records/RecordContentStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

constexpr uint32_t kRecordContents = 30;
// Shown in thread dumps while a reload's answer is processed.
constexpr int32_t kOpProcessReload = 217;

using OwnedRequest = std::unique_ptr<Request, RequestDestroyer>;

}  // namespace

ReplicationEntry ReplicationEntry::At(std::string_view entries, size_t index) noexcept {
    ReplicationEntry e{};
    // Copied bytewise because the entries lie in a character buffer with no promise of alignment.
    // Index 2 reads the row id from bytes 64-71 and the kind from 92-95. The index is not checked
    // here: the caller keeps it below size / kSize.
    std::memcpy(&e.rowId, entries.data() + index * kSize, 8);
    std::memcpy(&e.kind, entries.data() + index * kSize + 28, 4);
    return e;
}

// ---------------------------------------------------------------------------------------------
// Request 30

class RecordContentStorage::GetContentRequest : public Request {
public:
    GetContentRequest(RecordContentStorage& storage, const RecordRequester& requester,
                      std::unordered_set<double>& unanswered)
        : storage_(storage), metadata_(storage.GetMetadata()), unanswered_(&unanswered) {
        // The request holds its own references to the storage and the metadata, so both outlive a
        // caller that lets go while the answer is under way. The metadata is fixed here: a later
        // AdoptMetadata does not change what this answer is converted against. The unanswered set
        // is merely pointed to and has to outlive the request.
        storage_.AddRef();
        metadata_->AddRef();
        SetCommand(kRecordContents);
        SetNodeId(storage.Database());
        SetSessionId(storage.SessionWord());
        kiv::TExecutorContext context;
        context.table = storage.TableId();
        context.owner = requester.ownerId;
        context.datamodel = requester.datamodel;
        context.datasource = requester.source;
        SetContext(context);
        SetOwnerContentStamp(requester.contentStamp);
    }

    // Each part is a complete tag stream: 1 a row id followed by 2 its record, 8 read and not
    // used, 27 the layout of the records that follow.
    void ProcessChunck(const void* data, uint32_t size) override {
        AddReceivedBytes(size);
        if (size == 0) return;
        adt::MemoryBuffer part;
        part.Assign(data, size);
        adt::TaggedBufferReader reader(part);
        adt::MemoryBuffer bytes;
        for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
            if (tag == 1) {
                double rowId = 0;
                reader.ReadFixed(&rowId, 8);
                // Steps onto the record's tag, which follows its row id directly.
                reader.NextTag();
                reader.ReadMemoryBuffer(2, bytes);
                // Converted before the lock is taken, so readers wait for the storing alone.
                // Without a layout from a tag 27 the bytes are stored as they came.
                if (layout_) ConvertPackedRecord(bytes, *layout_, *metadata_, 0, rowId);
                adt::MutexLock lock(storage_.lock_, "RecordContentStorage::AddRecord");
                storage_.StoreLocked(rowId, bytes.Data(), bytes.Size());
                // Struck off under the same lock as the store, so what remains in the set is just
                // what the server has not sent.
                unanswered_->erase(rowId);
                SetRecordCount(RecordCount() + 1);
            } else if (tag == 8) {
                uint32_t unused = 0;
                reader.ReadFixed(&unused, 4);
            } else if (tag == 27) {
                reader.ReadMemoryBuffer(27, bytes);
                // Kept in the request and not in the part, so it also holds for the parts after
                // this one until another tag 27 replaces it.
                layout_ = std::make_unique<ReceivedLayout>(ReadColumnLayout(bytes));
            }
        }
    }

protected:
    ~GetContentRequest() override {
        // Drops the constructor's two references. The storage's may be the last one, in which case
        // the storage leaves its session and is deleted on the thread that ends the request.
        metadata_->Release();
        storage_.Release();
    }

    RecordContentStorage& storage_;
    TableMetadata* metadata_;
    std::unordered_set<double>* unanswered_;
    std::unique_ptr<ReceivedLayout> layout_;
};

// A reload: owns its ids and processes the unanswered ones when it ends, however it ends.
class RecordContentStorage::AsyncGetContentRequest final : public GetContentRequest {
public:
    AsyncGetContentRequest(RecordContentStorage& storage, const RecordRequester& requester,
                           const std::vector<double>& ids)
        : GetContentRequest(storage, requester, own_), own_(ids.begin(), ids.end()) {
        // PostReload keeps no pointer once the request is posted, so the request has to free
        // itself.
        MarkFreeWhenDone();
    }

    void EndOfResult(bool error) override {
        GetContentRequest::EndOfResult(error);
        if (error) {
            char id[32];
            // 17 significant digits tell two different double ids apart.
            std::snprintf(id, sizeof id, "%.17g", storage_.TableId());
            adt::StringBuilder text;
            text.Append("Ошибка получения записей (table:").Append(id).Append(") ");
            AppendErrorText(text);
            adt::LogWrite(adt::kLogWarn, std::string_view(text.c_str(), text.Length()));
        }
        Thread::SetCallerOperation(kOpProcessReload);
        Process(error);
    }

private:
    // Runs before the base destructor, so the storage reference that Process depends on is still
    // held. After a normal end this call does nothing.
    ~AsyncGetContentRequest() override {
        // A request that never ran (requests were not accepted) ends here.
        Process(true);
    }
    void Process(bool failed) noexcept {
        // The first caller settles the ids. The destructor's "failed" therefore cannot override
        // the outcome that EndOfResult has already applied.
        if (processed_.exchange(true)) return;
        adt::MutexLock lock(storage_.lock_, "RecordContentStorage::ProcessAbsentRecords");
        storage_.ProcessAbsentLocked(own_, failed);
        // ProcessAbsentLocked does not raise the count itself; without this, records that were
        // erased by the answer would go unnoticed by those who compare ChangeCount.
        storage_.changeCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    using Thread = adt::Thread;

    std::unordered_set<double> own_;
    std::atomic<bool> processed_{false};
};

// ---------------------------------------------------------------------------------------------
// Making and sharing

RecordContentStorage::RecordContentStorage(AgentSessionItem& session, double tableId, bool isPrivate)
    : tableId_(tableId),
      session_(session),
      database_(session.database),
      sessionWord_(session.ownerId > 0 ? static_cast<uint32_t>(session.sessionId) : 0xFFFFFFFFu),
      isPrivate_(isPrivate) {}

// An attached storage gets here through Release. The factories delete one directly when its
// metadata fails to load, and metadata_ is still null then.
RecordContentStorage::~RecordContentStorage() {
    if (metadata_) {
        metadata_->owner = false;
        metadata_->Release();
    }
    // The slices were allocated in ApplyReplications and handed to the list, which has owned them
    // since.
    slices_.DeleteAll();
}

// A load that reports failure is logged and its metadata object is kept all the same, so metadata_
// is set and GetMetadata does not try again. A load that throws frees both the error and the
// object and leaves metadata_ as it was. The reference the new object starts with becomes the
// storage's own.
void RecordContentStorage::LoadMetadata() {
    auto* metadata = new TableMetadata;
    kiv::IError* error = nullptr;
    try {
        if (!metadata->Load(ContentCacheOf(CurrentRequestRoute()), tableId_, &error)) {
            adt::StringBuilder text;
            text.Append("RecordContentStorage::GetMetadata table: ").AppendDouble(tableId_).Append(" ");
            if (error && error->GetText()) text.Append(error->GetText());
            adt::LogWrite(adt::kLogError, std::string_view(text.c_str(), text.Length()));
        }
    } catch (...) {
        if (error) error->Release();
        metadata->Release();
        throw;
    }
    if (error) error->Release();
    metadata->owner = true;
    metadata_ = metadata;
}

// The pointer is lent without a reference: whoever keeps it beyond the storage's life takes one,
// as GetContentRequest does.
TableMetadata* RecordContentStorage::GetMetadata() {
    if (!metadata_) LoadMetadata();
    return metadata_;
}

void RecordContentStorage::AdoptMetadata(TableMetadata* metadata) {
    if (!metadata || metadata == metadata_) return;
    // The new reference is taken before the swap, and the old one is dropped after the lock is
    // left, since a last Release runs a destructor that has no place under the innermost lock.
    metadata->AddRef();
    TableMetadata* old = metadata_;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::AdoptMetadata");
        metadata_ = metadata;
        metadata_->owner = true;
    }
    if (old) old->Release();
}

RecordContentStorage* RecordContentStorage::GetRecordStorage(AgentSessionItem& session, double tableId, bool isPrivate,
                                                             kiv::IDbRowsetMetadata* compareWith) {
    AgentSessionList& list = AgentSessions();
    if (!isPrivate) {
        // The current version is found before the walk, so the content cache is not called from
        // inside it. If the cache has no content the size stays 0, and the walk then takes a
        // storage without comparing versions.
        int32_t changeNo = 0, contentSize = 0;
        if (compareWith) {
            compareWith->GetContentInfo(changeNo, contentSize);
        } else {
            NodeContentCache& cache = ContentCacheOf(CurrentRequestRoute());
            adt::MemoryBuffer content;
            kiv::IError* error = nullptr;
            if (cache.GetContent(&error, 1, nullptr, content, nullptr, tableId)) {
                contentSize = static_cast<int32_t>(content.Size());
                changeNo = cache.GetContentChangeNo(tableId);
            }
            if (error) error->Release();
        }
        RecordContentStorage* found = nullptr;
        // The callback returns true to go on and false to end the walk. Ending at the first
        // private storage loses no shared one, because AttachStorage is told to put shared ones in
        // front.
        list.WalkStorages(session, [&](AgentSessionStorage& item) {
            auto& s = static_cast<RecordContentStorage&>(item);
            if (s.isPrivate_) return false;
            if (s.tableId_ != tableId) return true;
            if (s.metadata_->HasClientCalculations()) return false;
            if (s.MetadataOutOfDate()) return true;
            int32_t ownChangeNo = 0, ownSize = 0;
            s.metadata_->GetContentInfo(ownChangeNo, ownSize);
            // With change number 7 and size 1200 as current, a storage with 7 and 1180 is passed
            // over: both numbers have to agree.
            if (contentSize == 0 || (ownChangeNo == changeNo && ownSize == contentSize)) {
                // Fails for a storage whose last reference has just gone but which is still in the
                // list; the walk then goes on to the next one.
                if (s.TryAddRef()) {
                    found = &s;
                    return false;
                }
            }
            return true;
        });
        if (found) return found;
    }
    auto* made = new RecordContentStorage(session, tableId, isPrivate);
    try {
        made->LoadMetadata();
    } catch (...) {
        // Deleted directly and not through Release, which would try to detach a storage that was
        // not attached yet.
        delete made;
        throw;
    }
    // Attached after its metadata is loaded: from here on other walks can meet the storage, and
    // their callback uses metadata_ without a null test.
    list.AttachStorage(session, *made, !isPrivate);
    return made;
}

RecordContentStorage* RecordContentStorage::MakePrivate(AgentSessionItem& session, double tableId,
                                                        TableMetadata* metadata) {
    auto* made = new RecordContentStorage(session, tableId, true);
    if (metadata) {
        // The given metadata stays the caller's as well; the storage's destructor releases the
        // reference taken here.
        metadata->AddRef();
        made->metadata_ = metadata;
    } else {
        try {
            made->LoadMetadata();
        } catch (...) {
            delete made;
            throw;
        }
    }
    AgentSessions().AttachStorage(session, *made, false);
    return made;
}

bool RecordContentStorage::TryAddRef() noexcept {
    uint32_t seen = count_.load(std::memory_order_relaxed);
    // A plain increment could revive a storage that Release is already deleting. A failed exchange
    // puts the present count into seen, so the loop tests for 0 again before each new try.
    while (seen != 0) {
        if (count_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

uint32_t RecordContentStorage::Release() noexcept {
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Detached before the delete, so a walk of the session's list cannot meet freed memory.
        AgentSessions().DetachStorage(session_, *this);
        delete this;
    }
    return left;
}

// ---------------------------------------------------------------------------------------------
// Record access

void RecordContentStorage::StoreLocked(double rowId, const void* bytes, uint32_t size) {
    // Insert gives back an existing entry or a new one; the table's size tells which it was. A new
    // record does not raise the change count, a replaced one does. An entry that LoadRecords
    // inserted in state 1 counts as existing, so its arrival raises the count even though it had
    // no bytes before.
    const size_t before = records_.Size();
    RecordTable::Entry& entry = records_.Insert(rowId);
    if (records_.Size() != before) {
        records_.Assign(entry, bytes, size);
    } else if (entry.state == 2 && records_.Bytes(entry) == std::string_view(static_cast<const char*>(bytes), size)) {
        return;
    } else {
        records_.Assign(entry, bytes, size);
        changeCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    entry.state = 2;
    if (!pendingReloadIds_.empty() && pendingReloadIds_.erase(rowId)) {
        // The set and the queue hold the same ids and are changed together under the lock. The
        // search relies on that: an id in the set but not in the queue would make it erase at
        // end(), which is undefined.
        reloadQueue_.erase(std::find(reloadQueue_.begin(), reloadQueue_.end(), rowId));
    }
}

void RecordContentStorage::AddRecord(double rowId, const void* bytes, uint32_t size) {
    adt::MutexLock lock(lock_, "RecordContentStorage::AddRecord");
    StoreLocked(rowId, bytes, size);
}

void RecordContentStorage::PostQueuedIfPending(double rowId, const RecordRequester& requester) {
    bool pending = false;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::GetRecordContent");
        pending = pendingReloadIds_.count(rowId) != 0;
    }
    // Called with the lock left, since the reload takes it again. The whole queue is posted, not
    // this row alone, and nothing waits for the answer.
    if (pending) ApplyReplications(requester);
}

std::unique_ptr<RecordStore> RecordContentStorage::GetRecordContent(double rowId) {
    auto store = std::make_unique<RecordStore>();
    if (!ReadRecordContent(rowId, *store)) return nullptr;
    return store;
}

bool RecordContentStorage::ReadRecordContent(double rowId, RecordStore& store) {
    // One pass under the lock when no reload of the row is queued, the common case.
    TableMetadata& metadata = *GetMetadata();
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::GetRecordContent");
        if (pendingReloadIds_.empty() || pendingReloadIds_.count(rowId) == 0) return ReadLocked(rowId, metadata, store);
    }
    // An empty requester is enough here: PostReload puts the storage's own owner id in place of
    // the 0. The reload does not block, so the read below finds the row in state 1, with empty
    // columns, unless the answer has already been stored.
    ApplyReplications(RecordRequester{});
    adt::MutexLock lock(lock_, "RecordContentStorage::GetRecordContent");
    return ReadLocked(rowId, *GetMetadata(), store);
}

bool RecordContentStorage::ReadLocked(double rowId, TableMetadata& metadata, RecordStore& store) {
    const RecordTable::Entry* entry = records_.Find(rowId);
    // Leaves before Clear, which is what keeps the caller's store untouched when there is no
    // record.
    if (!entry) return false;
    store.Clear();
    if (entry->state == 2) {
        const std::string_view bytes = records_.Bytes(*entry);
        // The reader works directly on the table's bytes, which another thread may replace once
        // the lock is left.
        RecordReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), metadata);
        store.Prepare(rowId, metadata, reader, entry->state);
    } else {
        // An awaited entry may still hold its earlier bytes, but they are not decoded: the store
        // gets its state and no values.
        store.Init(rowId, metadata, entry->state);
    }
    return true;
}

void RecordContentStorage::DeleteRecord(double rowId) {
    adt::MutexLock lock(lock_, "RecordContentStorage::AddRecord");
    // An id without an entry leaves the count alone, so nobody reads rows again for nothing.
    if (records_.Erase(rowId)) changeCount_.fetch_add(1, std::memory_order_acq_rel);
}

void RecordContentStorage::Clear() {
    adt::MutexLock lock(lock_, "RecordContentStorage::Clear");
    records_.Clear();
    reloadQueue_.clear();
    pendingReloadIds_.clear();
}

bool RecordContentStorage::IsRecordContentLoaded(double rowId) {
    adt::MutexLock lock(lock_, "RecordContentStorage::IsRecordContentLoaded");
    // True for an entry in either state, so also for a record whose bytes are still awaited.
    // RecordState tells the two apart.
    return records_.Find(rowId) != nullptr;
}

bool RecordContentStorage::IsRecordAbsent(double rowId) {
    adt::MutexLock lock(lock_, "RecordContentStorage::IsRecordContentLoaded");
    return absentIds_.count(rowId) != 0;
}

bool RecordContentStorage::CopyRecordContent(double rowId, adt::MemoryBuffer& out, const RecordRequester& requester) {
    // The copy does not wait for the reload posted here. It takes the bytes at hand, which can be
    // the earlier ones, or none for an entry that has yet to get its first; the result is true in
    // both cases.
    PostQueuedIfPending(rowId, requester);
    adt::MutexLock lock(lock_, "RecordContentStorage::CopyRecordContent");
    const RecordTable::Entry* entry = records_.Find(rowId);
    if (!entry) return false;
    const std::string_view bytes = records_.Bytes(*entry);
    out.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

void RecordContentStorage::MarkAsAbsentIfNotExist(const std::vector<double>& rowIds) {
    adt::MutexLock lock(lock_, "RecordContentStorage::MarkAsAbsentIfNotExist");
    for (const double id : rowIds) {
        // An entry that is still awaited counts as existing and gets no mark; its own request
        // decides about it.
        if (!records_.Find(id)) absentIds_.insert(id);
    }
    reloadCount_.fetch_add(1, std::memory_order_relaxed);
}

void RecordContentStorage::ForgetAbsentRecords() {
    adt::MutexLock lock(lock_, "RecordContentStorage::ForgetAbsentRecords");
    // The marks keep LoadRecords and PostReloadRecords from asking for an id, so after this both
    // ask again.
    absentIds_.clear();
}

// The stamp is not compared with the one held: setting the same stamp again also drops the records
// and the queue.
void RecordContentStorage::SetContentStamp(int64_t stamp, bool set) {
    contentStamp_ = stamp;
    stampSet_ = set;
    Clear();
}

void RecordContentStorage::SetSearchParams(const void* data, uint32_t size) { searchParams_.Assign(data, size); }

// Adds to the totals, so one stat can be passed through many storages. Memory is an estimate: for
// a set, its bucket pointers plus 8 bytes per id, so 100 ids in 128 buckets with 8-byte pointers
// count as 1024 + 800 = 1824 bytes.
void RecordContentStorage::CalculateStat(kiv::TDmStat& stat) {
    adt::MutexLock lock(lock_, "RecordContentStorage::CalculateStat");
    stat.contentCacheCount += 1;
    stat.rowContentCount += static_cast<int32_t>(records_.Size());
    size_t memory = sizeof *this + searchParams_.Capacity();
    for (const auto* set : {&absentIds_, &pendingReloadIds_}) {
        memory += set->bucket_count() * sizeof(void*) + 8 * set->size();
    }
    memory += 8 * reloadQueue_.capacity() + records_.MemoryHeld();
    stat.contentMemory += static_cast<int32_t>(memory);
}

size_t RecordContentStorage::RecordCount() {
    adt::MutexLock lock(lock_, "RecordContentStorage::RecordCount");
    return records_.Size();
}

size_t RecordContentStorage::SliceCount() {
    adt::MutexLock lock(lock_, "RecordContentStorage::SliceCount");
    size_t n = 0;
    for (adt::ListItem* i = slices_.First(); i; i = i->Next()) ++n;
    return n;
}

std::vector<double> RecordContentStorage::ReloadQueue() {
    adt::MutexLock lock(lock_, "RecordContentStorage::ReloadQueue");
    // Returns a copy made under the lock, so the caller can go through it while the queue changes.
    return reloadQueue_;
}

int32_t RecordContentStorage::RecordState(double rowId) {
    adt::MutexLock lock(lock_, "RecordContentStorage::RecordState");
    const RecordTable::Entry* entry = records_.Find(rowId);
    // -1 for no entry, 1 for awaited, 2 for loaded.
    return entry ? entry->state : -1;
}

// ---------------------------------------------------------------------------------------------
// Loading

void RecordContentStorage::WriteBody(adt::MemoryBuffer& body, const std::vector<double>& ids,
                                     const RecordRequester& requester) {
    adt::TaggedBufferWriter writer(body);
    writer.WriteTag(5, &tableId_, 8);
    const int32_t revision = GetMetadata()->Revision();
    writer.WriteTag(8, &revision, 4);
    // The ids travel as one block of 8 bytes each, preceded by their number: three ids give 3 in
    // tag 6 and 24 bytes in tag 7. Search parameters and content stamp are written just when they
    // are set.
    const int32_t n = static_cast<int32_t>(ids.size());
    writer.WriteTag(6, &n, 4);
    writer.WriteTag(7, ids.data(), static_cast<uint32_t>(8 * ids.size()));
    if (searchParams_.Size() > 0) writer.WriteBuffer(32, searchParams_);
    if (stampSet_) writer.WriteTag(33, &contentStamp_, 8);
    writer.WriteTag(41, &requester.ownerId, 8);
    writer.WriteTag(42, &requester.source, 4);
    writer.Flush();
}

// Take unanswered ids 10 (no entry), 11 (state 1, 40 earlier bytes) and 12 (state 1, no bytes).
// After a good reply 10 and 12 are absent and 11 counts as loaded with its earlier bytes. After a
// failure 11 and 12 are erased and none is marked. An entry that another answer has brought to
// state 2 in the meantime stays in both cases.
void RecordContentStorage::ProcessAbsentLocked(const std::unordered_set<double>& unanswered, bool failed) {
    for (const double id : unanswered) {
        RecordTable::Entry* entry = records_.Find(id);
        if (failed) {
            // Not an answer: the id is not loaded, and a later read asks again. Bytes asked again
            // for a reload are dropped with it: they are known to be out of date.
            if (entry && entry->state == 1) records_.Erase(id);
            continue;
        }
        if (!entry) {
            absentIds_.insert(id);
        } else if (entry->size > 0 || entry->state != 1) {
            entry->state = 2;
        } else {
            records_.Erase(id);
            absentIds_.insert(id);
        }
    }
}

bool RecordContentStorage::RunRequest(const std::vector<double>& ids, const RecordRequester& requester,
                                      const char* note, std::unordered_set<double>& unanswered, kiv::IError** error) {
    // The caller must not hold the storage's lock: the answer is stored under it on the receiving
    // thread, so waiting here with it held would not end. The request is owned by this call and
    // goes before the caller's unanswered set that it points to.
    OwnedRequest request(new GetContentRequest(*this, requester, unanswered));
    adt::MemoryBuffer body;
    WriteBody(body, ids, requester);
    request->CopyBody(body.Data(), body.Size());
    if (note) request->SetNote(note);
    request->SetSynchronous(true);
    request->ChangeState(Request::kPosted);
    const bool ok = request->WaitResult(true) && request->GetState() == Request::kDone;
    // Without an error pointer the text is dropped and the false result is the sole sign of
    // failure. The slot is overwritten without a release, so it is expected to hold no error.
    if (!ok && error) {
        *error = new Error(request->Message().c_str(), request->ExtraText().c_str(), request->Detailing().c_str());
    }
    return ok;
}

bool RecordContentStorage::LoadRecords(const std::vector<double>& rowIds, const RecordRequester& requester,
                                       kiv::IError** error) {
    // Posting the queue puts its rows in state 1, so those among rowIds are asked for again below
    // and come back fresh, where they would otherwise pass as loaded.
    ApplyReplications(requester);
    std::vector<double> asked;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::LoadRecords");
        std::unordered_set<double> seen;
        for (const double id : rowIds) {
            // For ids 5, 5, 6, 7, 8 with 6 loaded and 7 absent, 5 and 8 are asked for. An id that
            // is awaited by another request is asked for again, since this reader needs it now.
            if (!seen.insert(id).second) continue;
            RecordTable::Entry* entry = records_.Find(id);
            if (!entry) {
                if (absentIds_.count(id)) continue;
                // The empty entry shows the id as awaited while the lock is left;
                // ProcessAbsentLocked later erases it if no bytes came.
                entry = &records_.Insert(id);
            } else if (entry->state == 2) {
                continue;
            }
            entry->state = 1;
            asked.push_back(id);
        }
    }
    if (asked.empty()) return true;
    // Starts with every id asked for and shrinks as the records arrive.
    std::unordered_set<double> unanswered(asked.begin(), asked.end());
    bool ok = false;
    try {
        ok = RunRequest(asked, requester, nullptr, unanswered, error);
    } catch (...) {
        adt::MutexLock lock(lock_, "RecordContentStorage::LoadRecords2");
        // Without this, the entries set to state 1 above would stay awaited with no request behind
        // them.
        ProcessAbsentLocked(unanswered, true);
        throw;
    }
    adt::MutexLock lock(lock_, "RecordContentStorage::LoadRecords2");
    ProcessAbsentLocked(unanswered, !ok);
    return ok;
}

bool RecordContentStorage::LoadNewRecords(const std::vector<double>& rowIds, const RecordRequester& requester,
                                          const char* note, kiv::IError** error) {
    ApplyReplications(requester);
    std::vector<double> asked;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::LoadNewRecords");
        std::unordered_set<double> seen;
        for (const double id : rowIds) {
            if (!seen.insert(id).second) continue;
            RecordTable::Entry* entry = records_.Find(id);
            if (entry && entry->state == 2) continue;
            // Unlike LoadRecords, no entry is inserted for a missing id, so an id the server
            // leaves out has no trace to clean up.
            if (entry) entry->state = 1;
            asked.push_back(id);
        }
    }
    if (asked.empty()) return true;
    std::unordered_set<double> unanswered(asked.begin(), asked.end());
    const bool ok = RunRequest(asked, requester, note, unanswered, error);
    adt::MutexLock lock(lock_, "RecordContentStorage::LoadNewRecords2");
    for (const double id : asked) {
        if (RecordTable::Entry* entry = records_.Find(id)) entry->state = 2;
    }
    return ok;
}

void RecordContentStorage::TakeQueueLocked(std::vector<double>& ids) {
    // Appends, so the ids the caller has already gathered stay in front.
    ids.insert(ids.end(), reloadQueue_.begin(), reloadQueue_.end());
    reloadQueue_.clear();
    pendingReloadIds_.clear();
}

void RecordContentStorage::ReloadRecords(const std::vector<double>& rowIds, const RecordRequester& requester) {
    std::vector<double> ids;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::ReloadRecords");
        std::unordered_set<double> seen;
        // The caller's ids and the queue go out as one request, repeats removed: {4, 9} with a
        // queue of {9, 12} asks for 4, 9 and 12.
        std::vector<double> all = rowIds;
        TakeQueueLocked(all);
        for (const double id : all) {
            if (!seen.insert(id).second) continue;
            // Loaded records go back to state 1 and missing ones get an empty entry. Absent marks
            // are not looked at, so an absent id is asked for too.
            records_.Insert(id).state = 1;
            ids.push_back(id);
        }
    }
    if (!ids.empty()) PostReload(std::move(ids), requester);
}

void RecordContentStorage::PostReload(std::vector<double> ids, const RecordRequester& requester) {
    RecordRequester owner = requester;
    if (owner.ownerId == 0) owner.ownerId = ownerId_;
    // Posted once the storage's lock is left: posting takes the request queue's lock, under which
    // an ending request takes this storage's.
    auto* request = new AsyncGetContentRequest(*this, owner, ids);
    try {
        adt::MemoryBuffer body;
        WriteBody(body, ids, owner);
        request->CopyBody(body.Data(), body.Size());
    } catch (...) {
        // The request frees itself once it has run, but it was not posted, so it is destroyed
        // here. Its destructor then settles the ids as failed, which erases the entries that
        // ReloadRecords had marked as awaited.
        request->Destroy();
        throw;
    }
    // The last use of the pointer: once posted, the request may end and free itself on another
    // thread.
    request->ChangeState(Request::kPosted);
}

void RecordContentStorage::PostReloadRecords(const std::vector<double>& rowIds) {
    for (const double id : rowIds) {
        // Locked per id, so a long list does not keep readers out for its whole length. Nothing is
        // sent from here; the queue waits for a later read, load or reload.
        adt::MutexLock lock(lock_, "RecordContentStorage::PostReloadRecords");
        if (absentIds_.count(id)) continue;
        if (pendingReloadIds_.insert(id).second) reloadQueue_.push_back(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Replications

void RecordContentStorage::ApplyReplications(std::string_view entries) {
    // A partial entry at the end is ignored: 70 bytes give 2 entries, and the slice below keeps 64
    // bytes.
    const size_t n = entries.size() / ReplicationEntry::kSize;
    std::vector<double> changed;
    for (size_t i = 0; i < n; ++i) {
        const ReplicationEntry e = ReplicationEntry::At(entries, i);
        // Entries of another kind change no record, but they stay in the slice with the rest.
        if (e.kind == ReplicationEntry::kDeleted) {
            adt::MutexLock lock(lock_, "RecordContentStorage::ApplyReplications0");
            records_.Erase(e.rowId);
        } else if (e.kind == ReplicationEntry::kChanged) {
            changed.push_back(e.rowId);
        }
    }
    // Filled before the lock is taken, so just the linking happens under it. From AddLast on, the
    // list owns the slice.
    auto* slice = new ReplicationSlice;
    slice->time = static_cast<uint32_t>(adt::GetTickCount());
    slice->entries.assign(entries.data(), n * ReplicationEntry::kSize);
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::ApplyReplications");
        slices_.AddLast(slice);
    }
    cacheChangeNo_.fetch_add(1, std::memory_order_relaxed);
    // The batch has counted as a table change by now, even if it only deleted records; the reload
    // count rises just for batches with changed ones.
    if (changed.empty()) return;
    reloadCount_.fetch_add(1, std::memory_order_relaxed);
    for (const double id : changed) {
        adt::MutexLock lock(lock_, "RecordContentStorage::ApplyReplications");
        // Absent marks are not consulted, unlike in PostReloadRecords: a change reported for an id
        // marked absent still leads to a request for it. The insert's result keeps repeated ids
        // out of the queue.
        if (pendingReloadIds_.insert(id).second) reloadQueue_.push_back(id);
    }
}

void RecordContentStorage::ApplyReplications(const RecordRequester& requester) {
    bool queued = false;
    {
        adt::MutexLock lock(lock_, "RecordContentStorage::ApplyReplications");
        queued = !reloadQueue_.empty();
    }
    // ReloadRecords takes the lock itself, hence the separate block for the test. If another
    // thread empties the queue in between, it finds no ids and posts nothing.
    if (queued) ReloadRecords({}, requester);
}

}  // namespace kivnet
