/*
 * Answers reads of node content, plain or translated, from the nearest source that can vouch for
 * it: a fresh slot in memory, a disk copy the server confirms or replaces, a background fetch
 * already made, then a full request. lock_ guards the records but is not held while a read waits
 * for the server, so background and full answers are stored only if the record's changeNo is still
 * what it was before the wait; otherwise the read starts again. Invalidating empties a record and
 * raises that number. Records stay in their buckets until the cache is destroyed, which the
 * configuration writes rely on.
 */
#include "kivnet/caches/NodeContentCache.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <new>

#include "kivnet/Startup.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestMonitor.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

constexpr int32_t kNodeCacheType = 1;
constexpr const char* kConfigurationNote = "Получение конфигурации";

// 0 marks an empty slot, so a tick of 0 is taken as 1.
uint32_t Now() noexcept {
    const uint32_t now = RequestClock();
    return now ? now : 1;
}

// A full or a write request of this cache.
class ContentRequest final : public Request {
public:
    explicit ContentRequest(uint32_t command) { SetCommand(command); }

protected:
    ~ContentRequest() override = default;
};

// ContentRequest's destructor is protected, so the pointer has to end its request through
// RequestDestroyer and not by a plain delete.
template <class T>
using Owned = std::unique_ptr<T, RequestDestroyer>;

// What every answer says beside its result: whose content it is and when it last changed.
struct AnswerInfo {
    double sourceId;
    int64_t stamp = 0;
};

// Element 1 from its first occurrence, element 3 from its last; both exactly 8 bytes.
AnswerInfo ReadAnswerInfo(Request& request, double nodeId) {
    adt::MemoryBuffer info;
    request.CopyResultInfo(info);
    // Without element 1 the content counts as the node's own, and without element 3 the stamp
    // stays 0.
    AnswerInfo answer{nodeId};
    bool sourceSeen = false;
    adt::TaggedBufferReader reader(info);
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
            double source;
            // A repeated element 1 is still read, which moves the reader past it, but its value is
            // dropped.
            reader.ReadFixed(&source, sizeof source);
            if (!sourceSeen) answer.sourceId = source;
            sourceSeen = true;
        } else if (tag == 3) {
            reader.ReadFixed(&answer.stamp, sizeof answer.stamp);
        }
    }
    return answer;
}

// Copies the bytes out, because the slot may change as soon as the caller leaves lock_. The lock
// must be held here: Checksum may write to the slot.
void HandOut(ContentSlot& slot, int64_t answerStamp, int64_t* stamp, adt::MemoryBuffer& out, uint32_t* checksum) {
    out.Assign(slot.data.Data(), slot.data.Size());
    if (checksum) *checksum = slot.Checksum();
    if (stamp) *stamp = answerStamp;
}

// Called after lock_ is left, so the monitor's code does not run under the cache's lock. A stamp
// of 0 means none was told, and there is nothing to note.
void TellStampNote(Request& request, int64_t stamp) {
    if (stamp == 0) return;
    RequestMonitor* monitor = CurrentRequestMonitor();
    if (!monitor) return;
    adt::StringBuilder note;
    NodeContentCache::AppendStampNote(note, stamp);
    monitor->RequestUpdateNote(request, note.c_str());
}

void StoreRequestError(kiv::IError** error, const Request& request) {
    SetErrorOut(error, request.Message().c_str(), request.ExtraText().c_str(), request.Detailing().c_str());
}

// Holds a reference taken under the cache lock until the caller is done with the object.
struct AsyncHold {
    AsyncContent* object;
    ~AsyncHold() {
        if (object) object->Release();
    }
};

bool VersionAtLeast(const kiv::TVersionInfo& v, int32_t major, int32_t minor, int32_t release) noexcept {
    if (v.major != major) return v.major > major;
    if (v.minor != minor) return v.minor > minor;
    return v.release >= release;
}

struct ContentCaches {
    adt::NamedMutex lock{"ContentCaches"};
    std::map<uint32_t, std::unique_ptr<NodeContentCache>> byRoute;
};

adt::StaticObject<ContentCaches> processCaches(adt::StaticOrder::NodeContentCache);

}  // namespace

NodeContentCache& ContentCacheOf(uint32_t route) {
    ContentCaches& caches = *processCaches;
    adt::MutexLock lock(caches.lock, "ContentCacheOf");
    // A new route first gets a null entry, filled on the next line. Should that fail, the null
    // stays and the next call tries again. Nothing here removes an entry, so the returned
    // reference outlives the lock.
    std::unique_ptr<NodeContentCache>& cache = caches.byRoute[route];
    if (!cache) cache = std::make_unique<NodeContentCache>(route);
    return *cache;
}

// ---------------------------------------------------------------------------------------------

uint32_t ContentSlot::Checksum() noexcept {
    // 0 stands for "not computed yet", so whatever changes the bytes must set it back to 0. Empty
    // content gives 1; a sum that really is 0 is merely computed again.
    if (checksum == 0) checksum = static_cast<uint32_t>(adler32(1, data.Data(), data.Size()));
    return checksum;
}

namespace {

// A block of megabytes fresh from the heap is mapped anew and costs a page fault for every 4 KiB
// on its first write, more than copying the content into it; so the largest block given up is
// kept for the next large copy (up to kLargestSpare: a rare huge content is not held for good).
constexpr uint32_t kLargestSpare = 64u << 20;

// One block for all caches, under a lock of its own. That lock is taken while a cache's lock_ is
// held, so code under it must not reach for a cache lock.
struct Spare {
    std::mutex lock;
    adt::MemoryBuffer block;
};

// Never destroyed: caches that outlive the statics still give their blocks back.
Spare& TheSpare() {
    static Spare* spare = new Spare;
    return *spare;
}

// A buffer to read a copy from disk into holds the spare block while it is in use and gives back
// what is left of it (a slot that took the bytes over leaves it empty).
struct SpareLoan {
    explicit SpareLoan(adt::MemoryBuffer& buffer) noexcept : buffer_(buffer) { ContentSlot::TakeSpare(buffer_); }
    ~SpareLoan() { ContentSlot::GiveSpare(buffer_); }
    SpareLoan(const SpareLoan&) = delete;
    SpareLoan& operator=(const SpareLoan&) = delete;

private:
    adt::MemoryBuffer& buffer_;
};

}  // namespace

void ContentSlot::TakeSpare(adt::MemoryBuffer& buffer) noexcept {
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.lock);
    // Only a larger block is worth taking; otherwise the buffer keeps what it has and the spare
    // stays for someone else.
    if (spare.block.Capacity() <= buffer.Capacity()) return;
    buffer.MoveFrom(spare.block);
    // The old bytes in the spare are no content: the length goes to 0 while the capacity, the
    // point of the exchange, remains.
    buffer.Assign(nullptr, 0);
}

void ContentSlot::GiveSpare(adt::MemoryBuffer& buffer) noexcept {
    buffer.Assign(nullptr, 0);
    // Small blocks stay with their buffer. One the buffer does not own must not become the spare,
    // since its owner decides how long it lives.
    if (buffer.Capacity() <= kKeptCapacity || !buffer.Owns()) return;
    Spare& spare = TheSpare();
    std::lock_guard<std::mutex> lock(spare.lock);
    // With a spare of 8 MiB, a block of 20 MiB takes its place, while one of 5 MiB or of 70 MiB is
    // given up through Reserve(0).
    if (buffer.Capacity() > spare.block.Capacity() && buffer.Capacity() <= kLargestSpare)
        spare.block.MoveFrom(buffer);
    else
        buffer.Reserve(0);
}

void ContentSlot::Store(const void* bytes, uint32_t size, uint32_t now, int64_t newStamp) {
    // The block is exchanged only when it is too small and the content is large. The old one is
    // offered first, so it can serve as the spare for another slot. The bytes must not lie in this
    // slot, because GiveSpare empties it before they are copied.
    if (data.Capacity() < size && size > kKeptCapacity) {
        GiveSpare(data);
        TakeSpare(data);
    }
    data.Assign(bytes, size);
    loadTime = now;
    checksum = 0;
    stamp = newStamp;
}

// Takes the buffer over without copying, so the caller must not count on its bytes afterwards. The
// checksum is reset; a caller that knows it sets it after this call.
void ContentSlot::Adopt(adt::MemoryBuffer& bytes, uint32_t now, int64_t newStamp) {
    GiveSpare(data);
    data.MoveFrom(bytes);
    loadTime = now;
    checksum = 0;
    stamp = newStamp;
}

void ContentSlot::Empty() {
    loadTime = 0;
    checksum = 0;
    GiveSpare(data);
}

NodeContentRec::~NodeContentRec() {
    DropAsync(false);
    DropAsync(true);
}

void NodeContentRec::DropAsync(bool ofTranslated) noexcept {
    AsyncContent*& held = Async(ofTranslated);
    if (AsyncContent* object = held) {
        // Cleared before the release, so the record no longer points at an object that the release
        // may destroy.
        held = nullptr;
        object->Release();
    }
}

// Drops both forms and both background fetches. The raised number makes a read that is waiting for
// the server discard its answer and start again. The disk file stays: it is used only after the
// server has been asked about it.
void NodeContentRec::Invalidate() {
    content.Empty();
    translated.Empty();
    DropAsync(false);
    DropAsync(true);
    ++changeNo;
}

// ---------------------------------------------------------------------------------------------

AsyncContent::AsyncContent(NodeContentCache& cache, double nodeId, bool translated, bool wasFresh, int32_t changeNo)
    : cache_(cache), translated_(translated), wasFresh_(wasFresh), changeNoAtStart_(changeNo) {
    // The same pair of commands as in AnswerFromServer. They must agree, since either answer ends
    // in the same slot.
    SetCommand(translated ? 13 : 10);
    SetNodeId(nodeId);
    SetCacheType(kNodeCacheType);
}

kiv::HRESULT AsyncContent::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    return Request::QueryInterface(iid, out);
}

bool AsyncContent::IsReady() noexcept {
    // An object made over a fresh slot posted no request, so there is nothing to wait for.
    if (wasFresh_) return true;
    try {
        int32_t state;
        {
            // Only the state is read under the queue's lock. It is left before the cache is asked
            // below, which takes the cache's own lock, so this method does not hold both at once.
            adt::MutexLock lock(QueueLock(), "RequestQueueLock::RequestQueueLock");
            state = GetState();
        }
        if (state == kDone || state == kFailed) return true;
        // The cache changed meanwhile: its content answers instead.
        return cache_.GetContentChangeNo(NodeId()) != changeNoAtStart_;
    } catch (...) {
        // Read as "not ready yet", so the host can ask again.
        return false;
    }
}

bool AsyncContent::GetContent(int64_t& stamp, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    try {
        adt::MemoryBuffer content;
        // Asks the cache and not this request's own result: the cache finds this object in the
        // record, stores its answer once and serves later readers from the slot. Mode 0 is the
        // translated form, 1 the plain one.
        if (cache_.GetContent(error, translated_ ? 0 : 1, &stamp, content, nullptr, NodeId())) {
            if (arrays) arrays->Assign(bytes, content.Data(), static_cast<int32_t>(content.Size()));
            return true;
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    // After a failure the host's array is cleared, so old bytes are not taken for content.
    if (arrays) arrays->Clear(bytes);
    return false;
}

// ---------------------------------------------------------------------------------------------

bool GetNodeContentIfModified::IsNotModified(const adt::MemoryBuffer& result) noexcept {
    const uint8_t* b = result.Data();
    const uint32_t n = result.Size();
    if (n < 2) return false;
    // Element 5 is the one AnswerFromDisk reads as "the copy is current". It counts at the very
    // start, or right after a leading 0xFF if at least 6 bytes came: 05 00 matches, FF 05 with
    // only three more bytes does not.
    return b[0] == 5 || (b[0] == 0xFF && n >= 6 && b[1] == 5);
}

void GetNodeContentIfModified::LogRequest(int32_t finalState) {
    SetCacheType(kNodeCacheType);
    if (finalState == kDone) {
        adt::MemoryBuffer result;
        // Copied, not taken: AnswerFromDisk still needs the result after the request has ended.
        CopyResult(result);
        if (IsNotModified(result)) MarkCacheHit();
    }
    Request::LogRequest(finalState);
}

// ---------------------------------------------------------------------------------------------

NodeContentCache::~NodeContentCache() {
    {
        std::unique_lock<std::mutex> lock(writesLock_);
        // A configuration write holds references to this cache and to one of its records, so the
        // destructor gives the running ones up to 60 seconds to end.
        writesEnded_.wait_for(lock, std::chrono::seconds(60), [this] { return writesInFlight_ == 0; });
    }
    for (adt::List& bucket : buckets_) bucket.DeleteAll();
}

uint32_t NodeContentCache::BucketOf(double nodeId) noexcept { return NodeIdHash(nodeId) % kBuckets; }

// Needs lock_ held. Ids are compared exactly, since they are keys and not measured numbers.
NodeContentRec* NodeContentCache::Find(double nodeId) const noexcept {
    for (adt::ListItem* item = buckets_[BucketOf(nodeId)].First(); item; item = item->Next()) {
        auto* record = static_cast<NodeContentRec*>(item);
        if (record->nodeId == nodeId) return record;
    }
    return nullptr;
}

// The reference stays good after lock_ is left, because records are emptied but not removed while
// the cache lives.
NodeContentRec& NodeContentCache::FindOrCreate(double nodeId) {
    if (NodeContentRec* record = Find(nodeId)) return *record;
    auto* record = new NodeContentRec(nodeId);
    buckets_[BucketOf(nodeId)].AddLast(record);
    return *record;
}

void NodeContentCache::StoreAnswer(NodeContentRec& record, bool translated, adt::MemoryBuffer& bytes, double sourceId,
                                   int64_t stamp) {
    // Content from another source makes all that the record holds outdated, the other form and the
    // fetches included, so it goes before the new bytes come in.
    if (sourceId != record.sourceId) record.Invalidate();
    record.sourceId = sourceId;
    ContentSlot& slot = record.Slot(translated);
    slot.Adopt(bytes, Now(), stamp);
    // Others who asked at the same time see this. Two reads start at number 4; the first stores
    // its answer and makes it 5; the second finds 5, discards its own and takes the fresh slot on
    // its next round.
    ++record.changeNo;
    // Written from the slot, since Adopt has moved the bytes out of the parameter.
    NodeContentFiles::WriteFile(record.nodeId, translated, slot.data);
}

// Walks all buckets, because records are hashed by their own id and not by their source. When node
// 5 changes, node 7 whose content comes from 5 is emptied too. skipOwn spares node 5 itself, which
// SetContent has just filled.
void NodeContentCache::Invalidate(double nodeId, bool skipOwn) {
    // Collected first: emptying a record releases fetches, and nothing may change the lists meanwhile.
    for (adt::List& bucket : buckets_)
        for (adt::ListItem* item = bucket.First(); item; item = item->Next()) {
            auto* record = static_cast<NodeContentRec*>(item);
            if (record->nodeId != nodeId && record->sourceId != nodeId) continue;
            if (skipOwn && record->nodeId == nodeId) continue;
            record->Invalidate();
        }
}

// ---------------------------------------------------------------------------------------------

// A configuration write that tells its cache when it ended, however it ended.
class ConfigContentWrite final : public AutoRequest {
public:
    ConfigContentWrite(NodeContentCache& cache, NodeContentRec& record) noexcept : cache_(cache), record_(record) {}
    void LogRequest(int32_t finalState) override {
        // The base class goes first: once WriteEnded has run, a cache waiting in its destructor
        // may be gone, and neither reference may be used again.
        AutoRequest::LogRequest(finalState);
        cache_.WriteEnded(record_);
    }

private:
    ~ConfigContentWrite() override = default;
    NodeContentCache& cache_;
    NodeContentRec& record_;
};

void NodeContentCache::WriteEnded(NodeContentRec& record) {
    // Signalled under the lock: a cache that waits in its destructor is gone once it is left.
    std::lock_guard<std::mutex> lock(writesLock_);
    --record.writesInFlight;
    --writesInFlight_;
    // All are woken because they wait for different things: a reader for its record's count, the
    // destructor for the total.
    writesEnded_.notify_all();
}

void NodeContentCache::WaitForWrites(double nodeId) {
    NodeContentRec* record = nullptr;
    {
        adt::MutexLock lock(lock_, "NodeContentCache::WaitForWrites");
        // The record is looked up under lock_, which is then left, so the wait does not block the
        // rest of the cache. SetConfigContent takes writesLock_ inside lock_, so the opposite
        // nesting must be avoided.
        record = Find(nodeId);
    }
    if (!record) return;
    // Bounded: a write that the server never answers ends with its connection anyway.
    std::unique_lock<std::mutex> lock(writesLock_);
    writesEnded_.wait_for(lock, std::chrono::seconds(60), [record] { return record->writesInFlight == 0; });
}

// Mode 0 asks for the translated form and the others for the plain one; mode 2 also adds tag 6 and
// a note to its requests. Answers false only when the background fetch or the full request failed.
// A change during the wait leads to another round.
bool NodeContentCache::GetContent(kiv::IError** error, int32_t mode, int64_t* stamp, adt::MemoryBuffer& out,
                                  uint32_t* checksum, double nodeId) {
    const bool translated = mode == 0;
    // A configuration write sent earlier must end first, or the server could still answer with the
    // content from before it.
    WaitForWrites(nodeId);
    for (;;) {
        {
            adt::MutexLock lock(lock_, "NodeContentCache::GetContent");
            NodeContentRec& record = FindOrCreate(nodeId);
            ContentSlot& slot = record.Slot(translated);
            if (slot.IsFresh(Now())) {
                // The slot answers now, so a held fetch has served its purpose. Dropping it lets
                // GetAsyncContent make a new one once this copy has aged.
                record.DropAsync(translated);
                HandOut(slot, slot.stamp, stamp, out, checksum);
                return true;
            }
        }
        if (AnswerFromDisk(mode, nodeId, stamp, out, checksum)) return true;
        Outcome outcome = AnswerFromAsync(error, translated, nodeId, stamp, out, checksum);
        // The full request is made only when there was no usable background fetch. If that fetch
        // failed, its error is the answer and the server is not asked twice.
        if (outcome == Outcome::kNone) outcome = AnswerFromServer(error, mode, nodeId, stamp, out, checksum);
        if (outcome != Outcome::kRetry) return outcome == Outcome::kAnswered;
    }
}

bool NodeContentCache::AnswerFromDisk(int32_t mode, double nodeId, int64_t* stamp, adt::MemoryBuffer& out,
                                      uint32_t* checksum) {
    const bool translated = mode == 0;
    ContentSlot disk;
    // Declared after the slot and so destroyed before it: the block goes back while the buffer
    // still exists.
    const SpareLoan loan(disk.data);
    if (!NodeContentFiles::ReadFile(nodeId, translated, disk.data)) return false;
    disk.loadTime = Now();

    adt::MemoryBuffer params;
    {
        // The block ends the writer before params is used as the request's body.
        adt::TaggedBufferWriter writer(params);
        const uint32_t sum = disk.Checksum();
        const uint32_t size = disk.data.Size();
        // The server compares these two with its content. The checksum computed here stays in disk
        // and is used again if the copy is confirmed.
        writer.WriteTag(1, &sum, sizeof sum);
        writer.WriteTag(4, &size, sizeof size);
        if (mode == 0) writer.WriteTag(3, nullptr, 0);
        if (mode == 2) writer.WriteTag(6, nullptr, 0);
    }
    Owned<GetNodeContentIfModified> request(new GetNodeContentIfModified);
    request->SetNodeId(nodeId);
    request->SetCacheType(kNodeCacheType);
    request->SetBody(params.Data(), params.Size());
    if (mode == 2) request->SetNote(kConfigurationNote);
    // A failed check is not reported: the next place is tried.
    if (!request->Execute(nullptr, true)) return false;

    const AnswerInfo answer = ReadAnswerInfo(*request, nodeId);
    adt::MemoryBuffer result;
    request->CopyResult(result);
    {
        adt::MutexLock lock(lock_, "NodeContentCache::GetContent 1");
        NodeContentRec& record = FindOrCreate(nodeId);
        ContentSlot& slot = record.Slot(translated);
        bool answered = false;
        // An answer may hold several elements. The disk bytes can be moved only once, and their
        // checksum fits only while the slot still holds them. For the order 5, 2, 5 the last
        // element finds no disk bytes left, keeps those of element 2 and leaves the checksum to be
        // computed.
        bool diskBytesLeft = true, slotHoldsDisk = false;
        adt::TaggedBufferReader reader(result);
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == 2) {
                // A different source also outdates the other form, so the record is emptied before
                // this slot is filled.
                if (record.sourceId != answer.sourceId) record.Invalidate();
                reader.ReadMemoryBuffer(2, slot.data);
                slotHoldsDisk = false;
                slot.loadTime = Now();
                slot.stamp = answer.stamp;
                slot.checksum = 0;
                // The file is replaced as well, so the next check offers the server the new copy.
                NodeContentFiles::WriteFile(nodeId, translated, slot.data);
                answered = true;
            } else if (tag == 5) {
                // The copy is current: its bytes, with the checksum already known, become the slot's.
                if (diskBytesLeft) {
                    ContentSlot::GiveSpare(slot.data);
                    slot.data.MoveFrom(disk.data);
                    diskBytesLeft = false;
                    slotHoldsDisk = true;
                }
                slot.loadTime = Now();
                slot.stamp = answer.stamp;
                // Computed for the request above and untouched by the move, which took only the
                // bytes.
                slot.checksum = slotHoldsDisk ? disk.checksum : 0;
                answered = true;
            }
        }
        // An answer that neither confirms nor replaces the copy leaves nothing to hand out.
        if (!answered) return false;
        record.sourceId = answer.sourceId;
        HandOut(slot, answer.stamp, stamp, out, checksum);
    }
    TellStampNote(*request, answer.stamp);
    return true;
}

NodeContentCache::Outcome NodeContentCache::AnswerFromAsync(kiv::IError** error, bool translated, double nodeId,
                                                            int64_t* stamp, adt::MemoryBuffer& out,
                                                            uint32_t* checksum) {
    AsyncHold hold{nullptr};
    int32_t changeNo;
    {
        adt::MutexLock lock(lock_, "NodeContentCache::GetContent 2");
        NodeContentRec& record = FindOrCreate(nodeId);
        hold.object = record.Async(translated);
        // Without this reference another thread's DropAsync could free the object while this one
        // waits outside the lock.
        if (hold.object) hold.object->AddRef();
        // Read under the same lock as the pointer, so the number belongs to the state in which
        // this fetch was found.
        changeNo = record.changeNo;
    }
    AsyncContent* async = hold.object;
    // One made while the copy was fresh never asked the server: the copy it stood for has aged.
    if (!async || async->WasFresh()) return Outcome::kNone;
    // IsReady is also true when the cache has changed meanwhile, so passing here does not mean the
    // request is done. The state is checked again before anything is stored.
    if (!async->IsReady() && !async->WaitResult(true)) {
        StoreRequestError(error, *async);
        return Outcome::kFailed;
    }
    if (async->GetState() == Request::kFailed) {
        StoreRequestError(error, *async);
        return Outcome::kFailed;
    }
    const AnswerInfo answer = ReadAnswerInfo(*async, nodeId);
    adt::MemoryBuffer result;
    const SpareLoan loan(result);
    // Copied and not taken, since the object is shared: another reader may be waiting on the same
    // fetch and need the same result.
    async->CopyResult(result);
    adt::MutexLock lock(lock_, "NodeContentCache::GetContent 3");
    NodeContentRec& record = FindOrCreate(nodeId);
    // Nothing is stored if the record changed or the fetch never finished; GetContent begins again
    // from the slot.
    if (record.changeNo != changeNo || async->GetState() != Request::kDone) return Outcome::kRetry;
    StoreAnswer(record, translated, result, answer.sourceId, answer.stamp);
    HandOut(record.Slot(translated), answer.stamp, stamp, out, checksum);
    return Outcome::kAnswered;
}

NodeContentCache::Outcome NodeContentCache::AnswerFromServer(kiv::IError** error, int32_t mode, double nodeId,
                                                             int64_t* stamp, adt::MemoryBuffer& out,
                                                             uint32_t* checksum) {
    const bool translated = mode == 0;
    // Read before the request goes out, so a write or an invalidation at any time during the wait
    // shows as a different number.
    const int32_t changeNo = GetContentChangeNo(nodeId);
    adt::MemoryBuffer params;
    if (mode == 2) {
        adt::TaggedBufferWriter writer(params);
        writer.WriteTag(6, nullptr, 0);
    }
    Owned<ContentRequest> request(new ContentRequest(translated ? 13 : 10));
    request->SetNodeId(nodeId);
    request->SetCacheType(kNodeCacheType);
    request->SetBody(params.Data(), params.Size());
    if (mode == 2) request->SetNote(kConfigurationNote);
    if (!request->Execute(error, true)) return Outcome::kFailed;

    const AnswerInfo answer = ReadAnswerInfo(*request, nodeId);
    adt::MemoryBuffer result;
    // This request belongs to the call alone, so its result can be taken without a copy.
    request->TakeResult(result);
    {
        adt::MutexLock lock(lock_, "NodeContentCache::GetContent 4");
        NodeContentRec& record = FindOrCreate(nodeId);
        if (record.changeNo != changeNo) return Outcome::kRetry;
        StoreAnswer(record, translated, result, answer.sourceId, answer.stamp);
        HandOut(record.Slot(translated), answer.stamp, stamp, out, checksum);
    }
    TellStampNote(*request, answer.stamp);
    return Outcome::kAnswered;
}

int32_t NodeContentCache::GetContentChangeNo(double nodeId) {
    adt::MutexLock lock(lock_, "NodeContentCache::GetContentChangeNo");
    // Only looks: asking about an unknown node makes no record and gives 0.
    const NodeContentRec* record = Find(nodeId);
    return record ? record->changeNo : 0;
}

// Callers share one object per node and form, so repeated calls lead to one fetch. The reference
// returned is theirs to release.
AsyncContent* NodeContentCache::GetAsyncContent(double nodeId, bool translated) {
    adt::MutexLock lock(lock_, "NodeContentCache::GetAsyncContent");
    NodeContentRec& record = FindOrCreate(nodeId);
    AsyncContent*& held = record.Async(translated);
    if (!held) {
        const bool fresh = record.Slot(translated).IsFresh(Now());
        auto* object = new AsyncContent(*this, nodeId, translated, fresh, record.changeNo);
        // The record's own reference, given back by DropAsync; the one added below is the
        // caller's.
        object->AddRef();
        held = object;
        // With a fresh slot nothing is posted and the object reports ready at once.
        // AnswerFromAsync passes over such an object later, when the slot has aged.
        if (!fresh) object->ChangeState(Request::kPosted);
    }
    held->AddRef();
    return held;
}

bool NodeContentCache::SetContent(double nodeId, int64_t* stamp, const void* data, uint32_t size, kiv::IError** error) {
    adt::MemoryBuffer extra;
    // A null or zero stamp sends no tag.
    if (stamp && *stamp != 0) {
        adt::TaggedBufferWriter writer(extra);
        writer.WriteTag(1, stamp, sizeof *stamp);
    }
    Owned<ContentRequest> request(new ContentRequest(11));
    request->SetNodeId(nodeId);
    request->SetSessionId(0xFFFFFFFFu);
    request->SetBody(data, size);
    request->SetExtraBlock(extra.Data(), extra.Size());
    if (!request->Execute(error, true)) {
        // After a failure it is not known here what the server kept, so this node and those that
        // take their content from it are asked anew.
        SetContentOutOfDate(nodeId);
        return false;
    }
    const AnswerInfo answer = ReadAnswerInfo(*request, nodeId);
    if (stamp) *stamp = answer.stamp;
    adt::MutexLock lock(lock_, "NodeContentCache::SetContent 1");
    NodeContentRec& record = FindOrCreate(nodeId);
    // The caller's bytes are what the server has just accepted, so they count as fresh without
    // another fetch. Only the plain form is known; the translated one is emptied, and fetches
    // begun earlier are dropped because they may carry the old content.
    record.content.Store(data, size, Now(), answer.stamp);
    record.translated.Empty();
    record.DropAsync(false);
    record.DropAsync(true);
    ++record.changeNo;
    // Every node whose content is this node's now holds an old copy.
    Invalidate(nodeId, true);
    return true;
}

// Posts the write and returns without waiting. The record is emptied and no bytes are stored, so
// the next read waits in WaitForWrites and then goes past the slot.
void NodeContentCache::SetConfigContent(double nodeId, const void* data, uint32_t size) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetConfigContent");
    NodeContentRec& record = FindOrCreate(nodeId);
    record.Invalidate();
    {
        std::lock_guard<std::mutex> writes(writesLock_);
        // Counted before posting, because the write may end and call WriteEnded before PostParams
        // returns; the counts would otherwise fall below zero.
        ++record.writesInFlight;
        ++writesInFlight_;
    }
    auto* request = new ConfigContentWrite(*this, record);
    try {
        // Version 5.1.48 and later get 134, 5.1.47 still gets 11.
        request->SetCommand(VersionAtLeast(serverVersion_, 5, 1, 48) ? 134 : 11);
        request->SetNodeId(nodeId);
        request->PostParams(data, size);
    } catch (...) {
        // A request that was never posted does not report its end, so it is destroyed and
        // uncounted here. One that left kInactive does this through LogRequest, and a second call
        // would count it down twice.
        if (request->GetState() == Request::kInactive) {
            request->Destroy();
            WriteEnded(record);
        }
        throw;
    }
}

void NodeContentCache::SetContentOutOfDate(double nodeId) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetContentOutOfDate");
    Invalidate(nodeId, false);
}

// Empties the records but keeps them, since a running configuration write refers to its record.
void NodeContentCache::Clear() {
    adt::MutexLock lock(lock_, "NodeContentCache::Clear");
    for (adt::List& bucket : buckets_)
        for (adt::ListItem* item = bucket.First(); item; item = item->Next())
            static_cast<NodeContentRec*>(item)->Invalidate();
}

// Answers 1 with the size and checksum of a copy at hand, 0 while a background fetch is still
// running, and 2 when there is neither.
int32_t NodeContentCache::GetPrefetchParams(bool translated, uint32_t* size, uint32_t* checksum, double nodeId) {
    {
        adt::MutexLock lock(lock_, "NodeContentCache::GetPrefetchParams 1");
        if (NodeContentRec* record = Find(nodeId)) {
            ContentSlot& slot = record->Slot(translated);
            // Any filled slot will do, however old: size and checksum describe the copy exactly at
            // any age. Memory comes first because it saves reading the file.
            if (slot.loadTime != 0) {
                if (size) *size = slot.data.Size();
                if (checksum) *checksum = slot.Checksum();
                return 1;
            }
        }
    }
    ContentSlot disk;
    const SpareLoan loan(disk.data);
    if (NodeContentFiles::ReadFile(nodeId, translated, disk.data)) {
        if (size) *size = disk.data.Size();
        if (checksum) *checksum = disk.Checksum();
        return 1;
    }
    AsyncHold hold{nullptr};
    {
        adt::MutexLock lock(lock_, "NodeContentCache::GetContent 2");
        if (NodeContentRec* record = Find(nodeId)) hold.object = record->Async(translated);
        if (hold.object) hold.object->AddRef();
    }
    // Asked after lock_ is left, since IsReady takes it again through the change number. A fetch
    // that is ready counts as 2, like none at all.
    return hold.object && !hold.object->IsReady() ? 0 : 2;
}

// With data, the new bytes go into the slot and the file. Without data, the copy at hand is taken
// as current: a filled slot gets a new load time, and an empty one is filled from disk. A zero
// stamp changes nothing.
void NodeContentCache::ContentPrefetched(bool translated, int64_t stamp, const void* data, uint32_t size, double nodeId,
                                         double sourceId) {
    if (stamp == 0) return;
    if (data) {
        adt::MutexLock lock(lock_, "NodeContentCache::ContentPrefetched 1");
        NodeContentRec& record = FindOrCreate(nodeId);
        record.DropAsync(translated);
        ContentSlot& slot = record.Slot(translated);
        // Copied, as the bytes stay the caller's; the file is then written from the slot.
        slot.Store(data, size, Now(), stamp);
        NodeContentFiles::WriteFile(nodeId, translated, slot.data);
        return;
    }
    {
        adt::MutexLock lock(lock_, "NodeContentCache::ContentPrefetched 2");
        if (NodeContentRec* record = Find(nodeId)) {
            ContentSlot& slot = record->Slot(translated);
            if (slot.loadTime != 0) {
                slot.loadTime = Now();
                slot.stamp = stamp;
                slot.checksum = 0;
                return;
            }
        }
    }
    adt::MemoryBuffer disk;
    const SpareLoan loan(disk);
    // Read before the lock is taken, so a large file does not hold up other readers. Without a
    // file there is nothing to confirm, and the record stays as it is.
    if (!NodeContentFiles::ReadFile(nodeId, translated, disk)) return;
    adt::MutexLock lock(lock_, "NodeContentCache::GetContent 3");
    NodeContentRec& record = FindOrCreate(nodeId);
    // Comes before the adoption, which it would otherwise undo by emptying the slot.
    if (record.sourceId != sourceId) record.Invalidate();
    record.Slot(translated).Adopt(disk, Now(), stamp);
    record.sourceId = sourceId;
}

int64_t NodeContentCache::GetPrefetchedStamp(double nodeId, bool translated) {
    adt::MutexLock lock(lock_, "NodeContentCache::ContentPrefetched 2");
    NodeContentRec* record = Find(nodeId);
    return record ? record->Slot(translated).stamp : 0;
}

void NodeContentCache::Dump(adt::StringBuilder& text) {
    adt::MutexLock lock(lock_, "NodeContentCache:Dump");
    const uint32_t now = Now();
    auto slotText = [&](const ContentSlot& slot) {
        if (slot.loadTime == 0) return;
        // The unsigned difference stays right when the clock wraps: loaded at 0xFFFFFFF0 and shown
        // at 0x10, the age is 32.
        text.Append("dt:").AppendUnsigned(now - slot.loadTime).Append(", sz:").AppendUnsigned(slot.data.Size());
    };
    text.Append("Local cache:\n");
    for (adt::List& bucket : buckets_)
        for (adt::ListItem* item = bucket.First(); item; item = item->Next()) {
            const auto* record = static_cast<const NodeContentRec*>(item);
            text.Append("n:").AppendDouble(record->nodeId);
            // The source is shown only when the content comes from another node.
            if (record->sourceId != record->nodeId) text.Append(", nr:").AppendDouble(record->sourceId);
            text.Append(", ch:").AppendInt(record->changeNo).Append(", nc(");
            slotText(record->content);
            text.Append("), tc(");
            slotText(record->translated);
            text.Append(")\n");
        }
}

void NodeContentCache::PrefetchContent() { adt::MutexLock lock(lock_, "NodeContentCache::PrefetchContent"); }

bool NodeContentCache::ServerAtLeast(int32_t major, int32_t minor, int32_t release) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetServerVersion");
    return VersionAtLeast(serverVersion_, major, minor, release);
}

void NodeContentCache::SetServerVersion(const kiv::TVersionInfo& version, uint32_t packed) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetServerVersion");
    // Both forms of the version change in one locked step, so a reader cannot meet a half-written
    // one.
    serverVersion_ = version;
    packedServerVersion_ = packed;
}

void NodeContentCache::SetServerIdentity(const ServerIdentity& identity) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetServerIdentity");
    serverIdentity_ = identity;
}

NodeContentCache::ServerIdentity NodeContentCache::GetServerIdentity() {
    adt::MutexLock lock(lock_, "NodeContentCache::SetServerIdentity");
    return serverIdentity_;
}

void NodeContentCache::SetLoginValues(const RowLoginValues& values) {
    adt::MutexLock lock(lock_, "NodeContentCache::SetLoginValues");
    loginValues_ = values;
}

// Returns a copy made under the lock, so the caller can read the strings while a new login
// replaces them.
RowLoginValues NodeContentCache::GetLoginValues() {
    adt::MutexLock lock(lock_, "NodeContentCache::SetLoginValues");
    return loginValues_;
}

uint32_t NodeContentCache::PackedServerVersion() {
    adt::MutexLock lock(lock_, "NodeContentCache::SetServerVersion");
    return packedServerVersion_;
}

void NodeContentCache::AppendStampNote(adt::StringBuilder& text, int64_t stamp) {
    constexpr int64_t kDayMs = 86400000;
    // From 1970 to the day numbers' 1899-12-30, and the fixed three hours of the server's zone.
    const int64_t total = stamp + 2209161600000LL + 10800000LL;
    // Stamp 86400000 gives day 25570 and 10800000 ms, written as "02.01.1970 03:00:00.000".
    int64_t days = total / kDayMs;
    int64_t ms = total % kDayMs;
    // Division rounds toward zero, so a time before day 0 leaves a negative rest. A total of -1
    // gives day 0 and -1 ms, corrected to day -1 and 86399999 ms.
    if (ms < 0) {
        ms += kDayMs;
        --days;
    }
    adt::DateTimeParts parts;
    adt::DecodeDayNumber(static_cast<int32_t>(days), parts);
    char note[40];
    int n = std::snprintf(note, sizeof note, "%02d%c%02d%c%.4d", parts.day, '.', parts.month, '.', parts.year);
    // A time of exactly midnight is left out, and the note is the date alone.
    if (ms != 0)
        n += std::snprintf(note + n, sizeof note - n, " %02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                           static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                           static_cast<int>(ms % 1000));
    text.Append(note);
}

}  // namespace kivnet
