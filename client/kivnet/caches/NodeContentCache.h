// A cache of node contents: the tagged descriptions of tables, forms, queries and
// the other nodes of the server's metadata tree. A node has three kinds of content, chosen by a
// mode: 1 its content, 0 its translated content, 2 its configuration content (kept in the
// content slot beside mode 1, so the two share one copy).
//
// A content is looked for in four places, in this order: the memory copy while it is younger than
// 60,000 ms; the disk copy, confirmed or replaced by a small check request (88: size and
// Adler-32); a finished background fetch of the same node and kind; a full request (10 or 13).
//
// One lock guards the whole cache. It is never held while a request is waited for or a disk copy
// is read; because another thread may fill or empty a record meanwhile, the full and background
// paths compare the record's change number before they store and start over when it moved.
// Records are made on first use and stay for the life of the cache, so a lookup never races with
// a removal; emptying a record only empties its slots.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/caches/LoginValues.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kiv {
class IError;
}

namespace kivnet {

class AsyncContent;
class NodeContentCache;

// One copy of a content.
struct ContentSlot {
    static constexpr uint32_t kFreshMs = 60000;
    // An emptied slot keeps its buffer for the next copy unless the buffer is larger than this; a
    // larger one becomes the process's spare block (one at most), which the next large copy takes.
    static constexpr uint32_t kKeptCapacity = 1u << 20;

    adt::MemoryBuffer data;
    // The tick when the bytes were stored; 0: no valid copy.
    uint32_t loadTime = 0;
    // Adler-32 of data; 0: not computed yet.
    uint32_t checksum = 0;
    // The server's modification time of the content, ms since 1970 UTC; 0: unknown.
    int64_t stamp = 0;

    bool IsFresh(uint32_t now) const noexcept { return loadTime != 0 && now - loadTime < kFreshMs; }
    // Computed on first demand and kept.
    uint32_t Checksum() noexcept;
    void Store(const void* bytes, uint32_t size, uint32_t now, int64_t newStamp);
    // As Store, taking the bytes' block over instead of copying it; bytes is left empty.
    void Adopt(adt::MemoryBuffer& bytes, uint32_t now, int64_t newStamp);
    // No copy any more: loadTime, size and checksum 0; the stamp stays.
    void Empty();

    // The spare block, when there is one, into an empty buffer about to be filled; and a large
    // block back (the buffer is left empty, a small block stays with it).
    static void TakeSpare(adt::MemoryBuffer& buffer) noexcept;
    static void GiveSpare(adt::MemoryBuffer& buffer) noexcept;
};

// The cache's record of one node.
class NodeContentRec : public adt::ListItem {
public:
    explicit NodeContentRec(double id) noexcept : nodeId(id), sourceId(id) {}
    ~NodeContentRec() override;

    ContentSlot& Slot(bool ofTranslated) noexcept { return ofTranslated ? translated : content; }
    AsyncContent*& Async(bool ofTranslated) noexcept { return ofTranslated ? translatedAsync : contentAsync; }
    // Releases and clears the background fetch of a kind.
    void DropAsync(bool ofTranslated) noexcept;
    // Both slots emptied, both fetches dropped, changeNo stepped; stamp and sourceId stay.
    void Invalidate();

    double nodeId;
    // The node whose content this record's content is (a link's content is its target's).
    double sourceId;
    ContentSlot content;
    ContentSlot translated;
    // One reference each, held by the record.
    AsyncContent* contentAsync = nullptr;
    AsyncContent* translatedAsync = nullptr;
    // Stepped whenever a slot is filled from a full or background answer, by the writes and by
    // every invalidation.
    int32_t changeNo = 1;
    // Configuration writes posted and not ended yet; guarded by the cache's writes lock.
    int32_t writesInFlight = 0;
};

// A content fetched in the background (command 10 or 13). Made by NodeContentCache's
// GetAsyncContent; one made while the memory copy was fresh sends nothing and is ready at once.
class AsyncContent final : public RefCountedRequest, public kiv::IAsyncContent {
public:
    AsyncContent(NodeContentCache& cache, double nodeId, bool translated, bool wasFresh, int32_t changeNo);

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return Request::AddRef(); }
    uint32_t Release() noexcept override { return Request::Release(); }
    bool IsReady() noexcept override;
    bool GetContent(int64_t& stamp, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;

    bool Translated() const noexcept { return translated_; }
    bool WasFresh() const noexcept { return wasFresh_; }
    int32_t ChangeNoAtStart() const noexcept { return changeNoAtStart_; }

private:
    ~AsyncContent() override = default;

    NodeContentCache& cache_;
    bool translated_;
    bool wasFresh_;
    int32_t changeNoAtStart_;
};

// The check request of a disk copy (command 88); the inspector sees an answer "not modified"
// (an element of tag 5) as a hit of the client's cache.
class GetNodeContentIfModified final : public Request {
public:
    GetNodeContentIfModified() { SetCommand(88); }
    void LogRequest(int32_t finalState) override;
    // The result's first element has tag 5.
    static bool IsNotModified(const adt::MemoryBuffer& result) noexcept;

protected:
    ~GetNodeContentIfModified() override = default;
};

class NodeContentCache {
public:
    static constexpr uint32_t kBuckets = 1009;

    // route: the connection whose contents it holds (kAnyRoute for a cache of no connection).
    explicit NodeContentCache(uint32_t route = kAnyRoute) noexcept : route_(route) {}
    NodeContentCache(const NodeContentCache&) = delete;
    NodeContentCache& operator=(const NodeContentCache&) = delete;
    // Waits (bounded) for the configuration writes still on their way, which end on this cache.
    ~NodeContentCache();

    // The content of a mode into out (stamp and checksum when asked for). False with an error of
    // the request's texts when the server could not be asked. A damaged result-info block raises
    // the tag reader's error.
    bool GetContent(kiv::IError** error, int32_t mode, int64_t* stamp, adt::MemoryBuffer& out, uint32_t* checksum,
                    double nodeId);
    // 0 for a node without a record.
    int32_t GetContentChangeNo(double nodeId);
    // A reference for the caller; the fetch is posted unless the memory copy is fresh.
    AsyncContent* GetAsyncContent(double nodeId, bool translated);
    // Writes the content to the server (command 11). A stamp that is not 0 goes with it for the
    // server's conflict check; the server's new stamp comes back in it. A refusal marks the node
    // out of date and gives the error (and false).
    bool SetContent(double nodeId, int64_t* stamp, const void* data, uint32_t size, kiv::IError** error);
    // Posted without waiting (134, or 11 before server 5.1.48); the node's copies are emptied.
    void SetConfigContent(double nodeId, const void* data, uint32_t size);
    // Empties every record of the node and of the nodes whose content is the node's.
    void SetContentOutOfDate(double nodeId);
    // Empties every record (records and disk copies stay).
    void Clear();
    // 1 with the size and checksum of what the client holds (memory, any age, or disk); 0 while a
    // background fetch of the kind is under way; 2 otherwise.
    int32_t GetPrefetchParams(bool translated, uint32_t* size, uint32_t* checksum, double nodeId);
    // Stores what a caller's own prefetch brought: the bytes, or without bytes the confirmation of
    // the copy held. Nothing without a stamp.
    void ContentPrefetched(bool translated, int64_t stamp, const void* data, uint32_t size, double nodeId,
                           double sourceId);
    // The slot's stamp of an existing record, whatever its age; else 0.
    int64_t GetPrefetchedStamp(double nodeId, bool translated);
    void Dump(adt::StringBuilder& text);
    void PrefetchContent();

    // The server version decides the command of configuration writes; packed, which items a
    // datamodel's commits write.
    void SetServerVersion(const kiv::TVersionInfo& version, uint32_t packed = 0);
    uint32_t PackedServerVersion();
    // The route's server is of that version or later.
    bool ServerAtLeast(int32_t major, int32_t minor, int32_t release);
    // The server the route's connection reached: its socket address record (IPv4 address as in
    // the socket address, port little-endian, 2 bytes 0) and the id of its login prelude (empty
    // when it sent none). A clipboard copy names its server by them.
    struct ServerIdentity {
        uint8_t address[8] = {};
        std::string id;
    };
    void SetServerIdentity(const ServerIdentity& identity);
    ServerIdentity GetServerIdentity();
    // The login of the route's connection (nobody before the first and after the session's close);
    // the effective user is not the connection's and stays 0 here.
    void SetLoginValues(const RowLoginValues& values);
    RowLoginValues GetLoginValues();
    // The route of the connection: what a user of the cache asks goes there.
    uint32_t Route() const noexcept { return route_; }

    // The inspector's note of a content stamp: its date (UTC + 3 h) "dd.mm.yyyy", and when the
    // time of day is not 0 " hh:mm:ss.zzz".
    static void AppendStampNote(adt::StringBuilder& text, int64_t stamp);
    static uint32_t BucketOf(double nodeId) noexcept;

private:
    NodeContentRec* Find(double nodeId) const noexcept;
    NodeContentRec& FindOrCreate(double nodeId);
    // Under the lock.
    // Takes the bytes' block over.
    void StoreAnswer(NodeContentRec& record, bool translated, adt::MemoryBuffer& bytes, double sourceId, int64_t stamp);
    void Invalidate(double nodeId, bool skipOwn);
    // Steps 2 of the search: the disk copy and its check request. True when it answered.
    bool AnswerFromDisk(int32_t mode, double nodeId, int64_t* stamp, adt::MemoryBuffer& out, uint32_t* checksum);
    enum class Outcome { kAnswered, kFailed, kRetry, kNone };
    Outcome AnswerFromAsync(kiv::IError** error, bool translated, double nodeId, int64_t* stamp, adt::MemoryBuffer& out,
                            uint32_t* checksum);
    Outcome AnswerFromServer(kiv::IError** error, int32_t mode, double nodeId, int64_t* stamp, adt::MemoryBuffer& out,
                             uint32_t* checksum);

    // A read of a node waits while a configuration write of it is still on its way: the read is
    // urgent and would overtake the write, keeping the old bytes as fresh.
    void WaitForWrites(double nodeId);
    friend class ConfigContentWrite;
    void WriteEnded(NodeContentRec& record);

    adt::NamedMutex lock_{"NodeContentCache"};
    // Taken last: under lock_ or under the queue lock (a write ends there), never before either.
    std::mutex writesLock_;
    std::condition_variable writesEnded_;
    int32_t writesInFlight_ = 0;
    adt::List buckets_[kBuckets];
    kiv::TVersionInfo serverVersion_;
    uint32_t packedServerVersion_ = 0;
    ServerIdentity serverIdentity_;
    RowLoginValues loginValues_;
    const uint32_t route_;
};

// The cache of one connection's route: a server answers contents under the login of the
// connection, so two sessions of the process (other logins, other databases) never share a copy.
// A cache lives until the process ends, for the background fetches that still point at it; a
// closing session empties its own.
NodeContentCache& ContentCacheOf(uint32_t route);

}  // namespace kivnet
