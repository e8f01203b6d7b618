// One exchange with the server: a command code, a header and a parameter body going out; result
// bytes, a result-info block, server progress and error texts coming back. A request is built and
// posted on the caller's thread, moved through its states by the sending and the receiving thread,
// waited for on the caller's thread (with the host's wait window when the wait is long) and read
// by the caller as an input stream.
//
// States: 0 inactive, 1 posted, 2 sending, 3 sent, 4 receiving, 5 done, 6 failed; 5 and 6 are
// final, and every path that ends a request ends it exactly once (a second ending, or a later
// move of a final request, is ignored).
//
// Life: a plain Request belongs to the object of the code that made it, which ends it with
// Destroy(); a RefCountedRequest belongs to its references; a request marked free-when-done is
// freed from the finished queue by the next wait. A request is never freed while a reference or
// a waiter still points at it: Destroy() of a referenced request logs the fault and leaves the
// freeing to the last Release.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/streams/Streams.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/ServerProgress.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
class IError;
}

namespace adt {
class StringBuilder;
}

namespace kivnet {

class RequestQueue;
class RequestWaitState;

// The server's time marks and durations of a result: mark 1, a word the client does not read,
// mark 2, mark 4, mark 3, then the reading, running and standing times (milliseconds).
struct ServerTimes {
    uint32_t words[8] = {};
    uint32_t ReadingTime() const noexcept { return words[5]; }
    uint32_t RunningTime() const noexcept { return words[6]; }
    uint32_t StandingTime() const noexcept { return words[7]; }
};

class Request : public kiv::IInputStream, public adt::InputStream, public adt::ListItem {
public:
    enum State : int32_t {
        kInactive = 0,
        kPosted = 1,
        kSending = 2,
        kSent = 3,
        kReceiving = 4,
        kDone = 5,
        kFailed = 6,
    };

    // Takes the next serial number, stamps the create time and tells the request monitor.
    Request();

    // No interfaces by id. AddRef and Release only count (see the file comment).
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // The host's view of the result: InternalRead (-1 for a failed request), and FreeResult.
    int32_t Read(void* buffer, int32_t count) noexcept override;
    void Close() noexcept override;
    // The library's view: a failure reads as 0 bytes.
    uint32_t Read(void* dest, uint32_t n) override;

    // Bytes copied from the read position; 0 at the end of a complete result; -1 when the request
    // failed. While bytes may still come, waits for them.
    virtual int32_t InternalRead(void* buffer, int32_t count);
    // Frees the result and the result info; the read position goes back to 0.
    virtual void FreeResult();
    // Run just before posting.
    virtual void PrepareBody() {}
    // Neither urgent nor reporting to its caller: its errors go to the asynchronous error list.
    virtual bool IsBackground() const;
    virtual bool IsSynchronous() const;
    // The end of the result, error or not: the large-result warning.
    virtual void EndOfResult(bool error);
    // A result part from the receiving thread.
    virtual void ProcessChunck(const void* data, uint32_t size);
    virtual void ProcessResultInfo(const void* data, uint32_t size);
    // A server-progress block (may raise "Tag stream unexpected eof").
    virtual void ProcessServerRequestState(const void* block, uint32_t size);
    // Whether the request loads for the data source of this uid in the datamodel of this id.
    virtual bool IsRequestOf(int32_t /*datamodelId*/, int32_t /*orgUid*/) const noexcept { return false; }
    // Run under the queue lock when the request reaches state 3.
    virtual void OnSent() {}
    // Completes the request with a result that is already at hand, without sending it.
    virtual void ReceivedSend(const void* data, uint32_t size);
    // The final bookkeeping of state 5 or 6, under the queue lock.
    virtual void LogRequest(int32_t finalState);

    // Moves the request to a state. 1 posts it (or fails it at once while requests are not
    // accepted); 2 and 3 are the sending thread's; 4, 5 and 6 the receiving thread's.
    void ChangeState(int32_t state);
    // Waits on the calling thread: true when done (5), or with waitAll false also when receiving
    // (4); false when it failed, also by a cancel in the host's wait window.
    bool WaitResult(bool waitAll);
    // Posts as urgent and waits; on failure stores an Error of the three texts.
    bool Execute(kiv::IError** error, bool waitAll);
    // Ends an open request as failed: each non-empty text is appended to its field, the
    // request is marked cancelled and the server is told to drop it. A final request is left as it is.
    void SetError(const char* message, const char* extraText, const char* detailing);
    // SetError that first appends prefix to the message, only when the request is still open.
    // Answers whether it ended the request.
    bool FailWith(const char* prefix, const char* message, const char* extraText, const char* detailing);
    // Ends an open request with the error the server answered: the texts are appended, and the
    // server, which ended the request itself, is not told to drop it. Answers whether it ended it.
    bool FailFromServer(const char* message, const char* extraText, const char* detailing);
    // Ends the request's life as its owner (see the file comment).
    void Destroy() noexcept;
    // Queues one parameter chunk pushed by the caller (nil or empty: no chunk follows); only while
    // the request is sent or receiving, else false and nothing is queued.
    bool SendChunk(const void* data, uint32_t size);
    // Queues the source's next chunk for the sent request; a failing source fails the request
    // with "Запрос прерван" and false.
    bool SendContainerChunk(kiv::IChunkContainer* source);
    // Ends an open request by the error of its chunk source or receiver ("Запрос прерван", then
    // ": " and the error's message when it has one); releases the error.
    void FailByChunkError(kiv::IError* error);

    // The whole result, the result info and the server progress into host byte arrays.
    void CopyResultBytes(std::vector<uint8_t>& bytes);
    void GetResultInfo(std::vector<uint8_t>& bytes);
    // The same into the library's own buffers.
    void CopyResult(adt::MemoryBuffer& bytes);
    // Hands the whole result over without copying it; the request is left with none.
    void TakeResult(adt::MemoryBuffer& bytes);
    void CopyResultInfo(adt::MemoryBuffer& bytes);
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth);
    // The server's progress of the request of a datamodel's data source, when this is one: false
    // (bytes untouched) for any other request.
    bool TryGetServerRequestState(int32_t datamodelId, int32_t orgUid, std::vector<uint8_t>& bytes);

    void GetInspectingInfo(kiv::TRequestInspecting& out) const;
    void FormatInspectingInfo(adt::StringBuilder& text, const kiv::TRequestInspecting& info) const;
    // GetInspectingInfo and FormatInspectingInfo: the request in one line.
    void AppendDebugInfo(adt::StringBuilder& text) const;
    // Nothing for an empty message; else the message, then "\r\n" and each non-empty other text.
    void AppendErrorText(adt::StringBuilder& text) const;
    void LogLargeResult(bool error) const;

    // Identity and header.
    int32_t Serial() const noexcept { return serial_; }
    uint32_t RequestNumber() const noexcept { return requestNumber_.load(std::memory_order_acquire); }
    uint32_t Command() const noexcept { return command_; }
    void SetCommand(uint32_t code) noexcept { command_ = code; }
    double NodeId() const noexcept { return nodeId_; }
    void SetNodeId(double id) noexcept { nodeId_ = id; }
    uint32_t SessionId() const noexcept { return sessionId_; }
    void SetSessionId(uint32_t id) noexcept { sessionId_ = id; }
    // The connection it goes on (see RequestRoute.h): the route current on the thread that made
    // it, or kAnyRoute until a sending thread binds it. Read and bound under the queue lock.
    uint32_t Route() const noexcept { return route_; }
    void SetRoute(uint32_t route) noexcept { route_ = route; }
    const uint8_t* Body() const noexcept { return body_; }
    uint32_t BodySize() const noexcept { return bodySize_; }
    // Not owned: the caller keeps the bytes until the request has been sent.
    void SetBody(const void* data, uint32_t size) noexcept;
    // The extra parameter block sent before the header (items 123 and 122); not owned, as the body.
    const uint8_t* ExtraBlock() const noexcept { return extra_; }
    uint32_t ExtraBlockSize() const noexcept { return extraSize_; }
    void SetExtraBlock(const void* data, uint32_t size) noexcept {
        extra_ = static_cast<const uint8_t*>(data);
        extraSize_ = size;
    }
    // The request's own copies of its body and extra block, for a request that may outlive whoever
    // handed them over (an executor released, a wait given up, while the request is still queued).
    void CopyBody(const void* data, uint32_t size);
    void CopyExtraBlock(const void* data, uint32_t size);
    void SetContext(const kiv::TExecutorContext& context) noexcept;
    // The owner's content stamp the request inspector shows beside the owner.
    void SetOwnerContentStamp(int64_t stamp) noexcept { ownerContentStamp_ = stamp; }
    // The filter the inspector shows beside the request: its id, text and content stamp.
    void SetFilterId(double id) noexcept { filter_ = id; }
    void SetFilterContentStamp(int64_t stamp) noexcept { filterContentStamp_ = stamp; }
    const adt::String& FilterText() const noexcept { return filterText_; }
    void SetFilterText(const char* text) { filterText_ = text; }
    // The checksum of the parameters that the request statistics compare.
    void SetParameterCrc(uint32_t crc) noexcept { parameterCrc_ = crc; }
    // The copy of the parameters that the request keeps for the request inspector.
    const adt::MemoryBuffer& KeptParameters() const noexcept { return parameterCopy_; }
    void KeepParameters(const void* data, uint32_t size) { parameterCopy_.Assign(data, size); }
    // The body holds a login's secret: the inspector and the traces never keep it.
    bool BodyIsSecret() const noexcept { return secretBody_; }
    void SetBodyIsSecret(bool secret) noexcept { secretBody_ = secret; }
    // The node-content cache (1) or the blob cache (2) made the request; hit: it answered it.
    void SetCacheUse(int32_t type, bool hit) noexcept {
        cacheType_ = type;
        cacheHit_ = hit;
    }

    // Flags.
    int32_t GetState() const noexcept { return state_.load(std::memory_order_acquire); }
    bool Finished() const noexcept { return finished_.load(std::memory_order_acquire); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    bool Urgent() const noexcept { return urgent_ != 0; }
    void SetUrgent(bool urgent) noexcept { urgent_ = urgent ? 1 : 0; }
    bool Deferred() const noexcept { return deferred_; }
    void SetDeferred(bool deferred) noexcept { deferred_ = deferred; }
    void SetSynchronous(bool synchronous) noexcept { synchronous_ = synchronous; }
    void SetReportsToCaller(bool reports) noexcept { reportsToCaller_ = reports; }
    bool FreeWhenDone() const noexcept { return freeWhenDone_; }
    int32_t RefCount() const noexcept { return count_.load(std::memory_order_acquire); }
    RequestWaitState* Waiter() const noexcept { return waiter_.load(std::memory_order_acquire); }
    RequestQueue* Queue() const noexcept { return queue_; }

    // Texts.
    const adt::String& Message() const noexcept { return message_; }
    const adt::String& ExtraText() const noexcept { return extraText_; }
    const adt::String& Detailing() const noexcept { return detailing_; }
    const adt::String& Description() const noexcept { return description_; }
    void SetDescription(const char* text) { description_ = text; }
    const adt::String& Note() const noexcept { return note_; }
    void SetNote(const char* text) { note_ = text; }

    // Counts and stamps.
    int32_t SendCount() const noexcept { return sendCount_; }
    int32_t ResendCount() const noexcept { return resendCount_; }
    // Parameter chunks were queued after the header: a resend of the header and body alone would
    // leave the server waiting for chunks the caller gave only once. Read under the queue lock.
    bool Chunked() const noexcept { return chunked_; }
    int64_t ReceivedBytes() const noexcept { return receivedBytes_; }
    uint32_t RecordCount() const noexcept { return recordCount_; }
    // What the request inspector shows of a cache: the cache the request serves (1 node contents,
    // 2 blob values) and whether the server answered from it ("not modified").
    int32_t CacheType() const noexcept { return cacheType_; }
    void SetCacheType(int32_t type) noexcept { cacheType_ = type; }
    bool CacheHit() const noexcept { return cacheHit_; }
    void MarkCacheHit() noexcept { cacheHit_ = true; }
    void SetRecordCount(uint32_t count) noexcept { recordCount_ = count; }
    uint32_t CreateTime() const noexcept { return createTime_; }
    uint32_t StartTime() const noexcept { return startTime_; }
    uint32_t EndSendTime() const noexcept { return endSend_; }
    uint32_t EndReceiveTime() const noexcept { return endReceive_; }
    // The sending thread's stamp at the end of the sending (ReSend measures from it).
    void SetEndSendTime(uint32_t ms) noexcept { endSend_ = ms; }
    const ServerTimes& GetServerTimes() const noexcept { return serverTimes_; }
    // Under the queue lock: a cancel on another thread logs them while it ends the request.
    void SetServerTimes(const ServerTimes& times) noexcept;
    // Set at every state change, server-progress item and result part; sending, sent, parts and
    // progress only as news (SignalNews), which a wait for the result sleeps through.
    adt::Event& Event() noexcept { return event_; }
    // Guarded by the request data lock.
    const ServerProgress& Progress() const noexcept { return progress_; }

protected:
    // Only Destroy, the last Release and the queues free a request.
    ~Request() override;
    // The count reached 0 under the queue lock.
    virtual void LastReferenceGone() noexcept;
    void MarkFreeWhenDone() noexcept { freeWhenDone_ = true; }
    // Result bytes that a derived request keeps elsewhere, counted under the request data lock.
    void AddReceivedBytes(uint32_t size);
    // The source's next chunk queued for the sent request; false when nothing was queued (then
    // *error may hold the source's failure, for the caller to end the request with).
    bool QueueContainerChunk(kiv::IChunkContainer* source, kiv::IError** error);
    // Logs at INFO an adt::Exception of the text with its call stack.
    static void LogLifeFault(const char* text) noexcept;

private:
    friend class RequestQueue;
    friend class RequestWaitState;

    // Before a resend: the parts of the interrupted answer are dropped, for the answer to the
    // resend to start afresh. False when parts already left the request (read by its caller, or
    // handed to a receiver or kept elsewhere by a derived request): those cannot be taken back,
    // so the request must not be resent.
    bool RestartResult();
    // Claims the one ending of the request; false when another path ends (or ended) it.
    bool ClaimEnd() noexcept;
    // Under the queue lock: finished, stamps, LogRequest, out of the queues, chunks dropped,
    // finished queue when freed when done, counted, state stored and signalled.
    void FinishLocked(int32_t state);
    // Stores the state and signals (state 3 also runs OnSent).
    void StoreState(int32_t state);
    // After a failure the server is told: chunks dropped, number into the cancelled queue.
    void TellServerCancelledLocked();
    void AppendTexts(const char* message, const char* extraText, const char* detailing);
    // The wait window of a long wait; answers the wait's result.
    bool ShowWaitWindow(bool waitAll);
    bool Ended(bool waitAll) const noexcept;
    void LogWaitTrace(const char* text, RequestWaitState& state);

    int32_t serial_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> ending_{false};
    int32_t resendCount_ = 0;
    bool chunked_ = false;
    bool deferred_ = false;
    // Posted by Execute, which tries to write the request itself before it wakes the sending thread.
    bool callerSends_ = false;
    std::atomic<uint32_t> requestNumber_{0};
    uint32_t command_ = 0;
    double nodeId_ = 0;
    uint32_t sessionId_ = 0;
    uint32_t route_ = CurrentRequestRoute();
    const uint8_t* body_ = nullptr;
    uint32_t bodySize_ = 0;
    const uint8_t* extra_ = nullptr;
    uint32_t extraSize_ = 0;
    int32_t datamodel_ = 0;
    int32_t datasource_ = 0;
    int32_t uid_ = 0;
    double table_ = 0;
    double filter_ = 0;
    int64_t filterContentStamp_ = 0;
    adt::String filterText_;
    double owner_ = 0;
    int64_t ownerContentStamp_ = 0;
    uint32_t crc_ = 0;
    uint32_t parameterCrc_ = 0;
    // Counted by the receiving thread under the request-data lock; read without it by the
    // inspection and the debug texts (a wait that lasts lists its queue's requests).
    std::atomic<int64_t> receivedBytes_{0};
    // Counted on the receiving thread while a caller's cancel or the inspector reads it.
    std::atomic<uint32_t> recordCount_{0};
    int32_t cacheType_ = 0;
    bool cacheHit_ = false;
    adt::String note_;
    adt::MemoryBuffer parameterCopy_;
    adt::MemoryBuffer ownBody_, ownExtra_;
    bool secretBody_ = false;
    int32_t urgent_ = 0;
    adt::MemoryBuffer result_;
    adt::MemoryBuffer resultInfo_;
    bool freeWhenDone_ = false;
    bool destroyPending_ = false;
    std::atomic<int32_t> count_{0};
    std::atomic<RequestWaitState*> waiter_{nullptr};
    bool synchronous_ = false;
    bool reportsToCaller_ = false;
    adt::String description_;
    uint32_t readPosition_ = 0;
    std::atomic<int32_t> state_{kInactive};
    adt::String message_;
    adt::String extraText_;
    adt::String detailing_;
    ServerProgress progress_;
    adt::Event event_;
    uint32_t createTime_ = 0;
    uint32_t startTime_ = 0;
    uint32_t startSend_ = 0;
    uint32_t endSend_ = 0;
    uint32_t waitStart_ = 0;
    uint32_t startReceive_ = 0;
    uint32_t endReceive_ = 0;
    int32_t receivedParts_ = 0;
    // Set by whoever ends the request while the receiving thread reads the reply.
    std::atomic<bool> cancelled_{false};
    ServerTimes serverTimes_;
    int32_t sendCount_ = 0;
    RequestQueue* queue_ = nullptr;
};

// A request that its references own: the last Release frees a finished (or never posted)
// request at once and marks an unfinished one free-when-done.
class RefCountedRequest : public Request {
protected:
    ~RefCountedRequest() override = default;
    void LastReferenceGone() noexcept override;
};

// The executors' request: holds the host's chunk receiver and chunk source, when given.
class AssyncRequest : public RefCountedRequest {
public:
    // Received result chunks kept as separate streams: none here.
    virtual bool HasChunk() { return false; }
    // The oldest kept chunk with one reference for the caller, or nil.
    virtual kiv::IInputStream* GetChunk() { return nullptr; }
    void SetChunkReceiver(kiv::IChunkReceiver* receiver) noexcept {
        receiver_ = kiv::ComPtr<kiv::IChunkReceiver>(receiver);
    }
    void SetChunkContainer(kiv::IChunkContainer* source) noexcept {
        source_ = kiv::ComPtr<kiv::IChunkContainer>(source);
    }
    kiv::IChunkReceiver* ChunkReceiver() const noexcept { return receiver_.Get(); }
    kiv::IChunkContainer* ChunkContainer() const noexcept { return source_.Get(); }
    // With a chunk receiver, each result part goes to it instead of into the result; an error
    // it answers fails the request.
    void ProcessChunck(const void* data, uint32_t size) override;
    // The chunks of the source start as the request is sent; the request never asks it again.
    void OnSent() override;
    // Every ending lets go of the host's receiver and source before the end is visible: once its
    // wait returns, the host may free them, so no reference of the library may be released later.
    void EndOfResult(bool error) override;

protected:
    ~AssyncRequest() override = default;

private:
    kiv::ComPtr<kiv::IChunkReceiver> receiver_;
    kiv::ComPtr<kiv::IChunkContainer> source_;
};

// A request posted without a waiter: owns a copy of its body and frees itself once finished.
class AutoRequest : public Request {
public:
    AutoRequest() noexcept { MarkFreeWhenDone(); }
    // Copies the body, runs PrepareBody and posts.
    void PostParams(const void* data, uint32_t size);

protected:
    ~AutoRequest() override = default;
};

// For holders of a request they made: Destroy() instead of delete.
struct RequestDestroyer {
    void operator()(Request* request) const noexcept {
        if (request) request->Destroy();
    }
};

}  // namespace kivnet
