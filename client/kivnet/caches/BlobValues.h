// Blob values as the host reads them (IBlobReader): the empty value, a changed value that points
// into the rows cache's list, and a value fetched from the server, kept once per table, row and
// field in the process's store. Large fetched values get a disk copy (BlobDiskCache.h) that the
// next fetch offers the server by size and Adler-32.
//
// Commands: 33 (raw identity; the reply is the value) before server 1.10.15, and when there is no
// disk copy before 5.1.129; 100 (tags 3 identity, 4 limit, 1 size and 2 Adler-32 of the copy);
// 528, a header read of at most the limit, from 5.1.197. Replies of 100 and 528 start with a
// status byte: 0xFF no value, 1 the copy is current, 2 a cut value, else the value follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/caches/BlobIdentity.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// What the server's version decides for blob fetches.
struct BlobServer {
    kiv::TVersionInfo version;
    // 1.10.15 on: disk copies, status bytes.
    bool PrefixedResult() const noexcept;
    // 5.1.129 on: command 100 for every fetch, and the first bytes tell whether a value comes.
    bool Streaming() const noexcept;
    // 5.1.197 on: header reads by 528.
    bool HeaderReads() const noexcept;
};

// The value of a blob column without a value. One object for the process; never freed.
class EmptyBlobValue final : public kiv::IBlobReader {
public:
    static EmptyBlobValue& Instance() noexcept;
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override { return --count_; }
    int32_t GetState() noexcept override { return 2; }
    bool GetText(std::string& text, kiv::IError** error) noexcept override;
    bool GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept override;
    void Wait() noexcept override {}
    bool GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;

private:
    std::atomic<uint32_t> count_{1};
};

// A changed value: a view on bytes a rows cache's list owns, which must outlive it, or on a copy
// of its own.
class ModifiedBlobValue final : public kiv::IBlobReader, public adt::HeapObject {
public:
    ModifiedBlobValue(const void* data, uint32_t size) noexcept : data_(data), size_(size) {}
    // Over a copy of the bytes, for a holder whose bytes may change while the reader lives.
    static ModifiedBlobValue* Copy(const void* data, uint32_t size);
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override;
    int32_t GetState() noexcept override { return 2; }
    bool GetText(std::string& text, kiv::IError** error) noexcept override;
    bool GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept override;
    void Wait() noexcept override {}
    bool GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;

private:
    ~ModifiedBlobValue() = default;
    std::atomic<uint32_t> count_{1};
    const void* data_;
    uint32_t size_;
    std::vector<uint8_t> copy_;
};

// A value fetched from the server: a request whose result is the value. Made with one reference.
class OriginBlobValue final : public RefCountedRequest, public kiv::IBlobReader {
public:
    static constexpr uint32_t kLargestUnsaved = 16383;

    // The request for the identity; nothing is sent yet. sessionId and sessionNumber go into the
    // header (the agent session's database node and number, -1 for none). A header read asks
    // 528 where the server has it. Without offerCopy the disk copy is not offered.
    OriginBlobValue(const BlobIdentity& identity, int32_t sessionNumber, uint32_t limit, bool headerRead,
                    double sessionId, const BlobServer& server, bool offerCopy = true);

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return Request::AddRef(); }
    uint32_t Release() noexcept override { return Request::Release(); }
    int32_t GetState() noexcept override;
    bool GetText(std::string& text, kiv::IError** error) noexcept override;
    bool GetData(const void*& data, int32_t& size, kiv::IError** error) noexcept override;
    void Wait() noexcept override;
    bool GetBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;

    // Posts the request; on a streaming server waits (30 ms steps) for its first byte. Answers
    // whether a value is coming.
    bool Fetch();
    // Completes the request with a value that came inside a record, as a command-33 result.
    void SetInlineData(const void* data, uint32_t size);

    const BlobIdentity& Identity() const noexcept { return identity_; }
    // The result's status byte (commands 100 and 528; -1 while none came or for 33).
    int32_t Status() noexcept;
    // The complete result's size, status byte included; 0 while not complete.
    uint32_t ResultSize() noexcept;
    bool FromDisk() const noexcept { return fromDisk_; }
    bool SavedToDisk() const noexcept { return savedToDisk_; }

    void ProcessChunck(const void* data, uint32_t size) override;
    void LogRequest(int32_t finalState) override;

private:
    ~OriginBlobValue() override = default;
    // The result taken over from the request once it is complete: the copy loaded for status 1
    // (fetched again without it when it is gone or not the one offered), the copy saved for a
    // large value. Under valueLock_.
    void Settle();
    void Refetch();

    BlobIdentity identity_;
    BlobServer server_;
    adt::MemoryBuffer parameters_;
    bool prefixedResult_;
    bool streamingServer_;
    bool headerServer_;
    // The copy offered to the server.
    bool offeredCopy_ = false;
    uint32_t offeredSize_ = 0;
    uint32_t offeredChecksum_ = 0;
    int32_t sessionNumber_;
    uint32_t limit_;
    bool headerRead_;
    double sessionId_;
    std::atomic<int32_t> firstByte_{-1};
    std::mutex valueLock_;
    bool settled_ = false;
    adt::MemoryBuffer value_;
    bool fromDisk_ = false;
    bool savedToDisk_ = false;
};

// The process's fetched values by table, row and field; one reference on each value. It has a
// lock: replications and the decoding of replies change it on the receiving thread while callers
// read it.
class OriginBlobValueStorage {
public:
    static OriginBlobValueStorage& Instance();

    // The server's version, which the values made here are built for.
    void SetServer(const BlobServer& server);
    BlobServer Server();

    // The stored value with a reference for the caller, or nil.
    OriginBlobValue* Find(const BlobIdentity& id);
    // Stores the value (a reference added) in place of one of the same field.
    void Add(const BlobIdentity& id, OriginBlobValue& value);
    // Mode 0: the empty value; a stored one; else a new value, stored and posted unawaited. With a
    // reference for the caller.
    kiv::IBlobReader* GetValue(const BlobIdentity& id, double sessionId, int32_t sessionNumber);
    void Remove(const BlobIdentity& id);
    void RemoveRow(double tableId, double rowId);
    void RemoveTable(double tableId);
    // Every value released.
    void Clear();
    size_t Count();

private:
    struct RowKey {
        size_t operator()(double id) const noexcept;
    };
    using RowValues = std::vector<OriginBlobValue*>;
    struct TableValues {
        double tableId;
        std::unordered_map<double, RowValues, RowKey> rows;
    };
    TableValues* TableOf(double tableId) noexcept;
    static void ReleaseAll(RowValues& values) noexcept;

    std::mutex lock_;
    BlobServer server_;
    std::vector<TableValues> tables_;
};

}  // namespace kivnet
