/*
 * Carries one server command from posting to its end. ChangeState moves the request between the
 * send, held, awaiting and finished queues under the queue lock, while received bytes and progress
 * are kept under the separate request data lock. Every state change signals event_, on which
 * readers and waiting callers sleep. Several threads may try to end the same request, so each
 * ending first calls ClaimEnd and only the winner writes texts, informs the server and stores the
 * final state. Execute joins these steps: it prepares the body, posts, tries to send on its own
 * thread and then blocks in WaitResult.
 */
#include "kivnet/requests/Request.h"

#include <algorithm>
#include <cstring>

#include "kivnet/Startup.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/CommandNames.h"
#include "kivnet/requests/DirectSend.h"
#include "kivnet/requests/DurationText.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestMonitor.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/requests/RequestWaitState.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// Passing either limit is enough for the warning in LogLargeResult, and reaching it exactly is
// not: 32,768 records in 16,777,216 bytes stay unlogged, 32,769 records are logged.
constexpr uint32_t kLargeRecordCount = 32768;
constexpr int64_t kLargeResultBytes = 16777216;

void Log(int level, const adt::StringBuilder& text) noexcept {
    adt::LogWrite(level, std::string_view(text.c_str(), text.Length()));
}

// Holds the receive lock; it is left and entered again around every wait.
class ReceiveLockHold {
public:
    explicit ReceiveLockHold(const char* label) : label_(label) { ReceiveLock().Enter(label); }
    ~ReceiveLockHold() {
        // WaitResult leaves the lock before it opens the wait window and then returns. Without the
        // flag the lock would be left a second time here.
        if (held_) ReceiveLock().Leave();
    }
    void Leave() noexcept {
        ReceiveLock().Leave();
        held_ = false;
    }
    void Enter() {
        // The flag is set after the lock is taken, so if Enter throws, the destructor does not
        // leave a lock it never got.
        ReceiveLock().Enter(label_);
        held_ = true;
    }

private:
    const char* label_;
    bool held_ = true;
};

// A reference held for the time of a wait, so that the request outlives it.
class Hold {
public:
    explicit Hold(Request& request) noexcept : request_(request) { request_.AddRef(); }
    ~Hold() { request_.Release(); }

private:
    Request& request_;
};

// Without a host array manager the caller's array stays as it was.
void HandBytes(std::vector<uint8_t>& bytes, const adt::MemoryBuffer& source) {
    if (kiv::IByteDynArrayManager* arrays = ByteDynArrayManager())
        arrays->Assign(bytes, source.Data(), static_cast<int32_t>(source.Size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Request::Request() : serial_(NextRequestSerial()), createTime_(RequestClock()) {
    // The monitor is called from the base constructor, so a virtual call it makes on the request
    // reaches Request's version, not that of a derived class.
    if (RequestMonitor* monitor = CurrentRequestMonitor()) monitor->RequestCreated(*this);
}

Request::~Request() {
    // The chunk queue and the request's own queue hold its number or pointer. Both are cleared
    // under the lock that guards them, so no other thread can pick up a request being destroyed.
    // Release and Destroy already hold this lock when they delete, so it must allow the same
    // thread to enter again.
    adt::MutexLock lock(QueueLock(), "Request::~Request");
    if (waiter_.load()) LogLifeFault("waiter");
    if (const uint32_t number = RequestNumber()) Chunks().Remove(number);
    if (queue_) queue_->Remove(*this);
    // A request that dies without an end never passed FinishLocked, so the monitor is told here
    // that it is gone.
    if (!finished_.load()) {
        if (RequestMonitor* monitor = CurrentRequestMonitor()) monitor->RequestRemoved(*this);
        adt::StringBuilder text;
        text.Append("Request::~Request() state=").AppendInt(GetState()).Append(" no=").AppendInt(serial_);
        text.Append(" id=").AppendUnsigned(RequestNumber()).Append(" request=").AppendUnsigned(command_);
        Log(adt::kLogDebug, text);
    }
}

// The exception is made for its text and not thrown. If even that fails, the bare word is logged.
void Request::LogLifeFault(const char* text) noexcept {
    try {
        adt::Exception fault(text);
        adt::StringBuilder line;
        adt::AppendExceptionText(fault, line);
        Log(adt::kLogInfo, line);
    } catch (...) {
        adt::LogWrite(adt::kLogInfo, text);
    }
}

kiv::HRESULT Request::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t Request::AddRef() noexcept { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }

// Lowers the count without a lock while other references remain, and takes the queue lock only for
// what may be the last one. From 3 the exchange gives 2 at once; from 1 the loop is skipped. A
// failed exchange reloads count, so the loop decides again on the fresh value.
uint32_t Request::Release() noexcept {
    int32_t count = count_.load(std::memory_order_acquire);
    // Above one no end of life is near: no lock.
    while (count > 1)
        if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
            return static_cast<uint32_t>(count - 1);
    adt::MutexLock lock(QueueLock(), "RefCountedRequest::Release");
    // A Release too many is logged and answered with 0xFFFFFFFF. The count is not lowered, so it
    // stays at 0 and a second deletion is not started.
    if (count_.load() <= 0) {
        LogLifeFault("r == -1");
        return static_cast<uint32_t>(-1);
    }
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) LastReferenceGone();
    // The object may be gone by now, so the answer comes from a local variable.
    return static_cast<uint32_t>(left);
}

// A plain Request is owned by whoever calls Destroy. Dropping the last reference frees it only
// when Destroy came earlier and found references still held.
void Request::LastReferenceGone() noexcept {
    if (destroyPending_) delete this;
}

void Request::Destroy() noexcept {
    adt::MutexLock lock(QueueLock(), "Request::Destroy");
    if (count_.load() > 0) {
        // Freed by the last Release instead: a holder would read freed memory.
        LogLifeFault("ref_count");
        destroyPending_ = true;
        return;
    }
    delete this;
}

// Here the references own the request. One that was never posted or has already finished is
// deleted at once; one in between is still in a queue, so it is only marked, and FinishLocked
// later puts it into the finished queue.
void RefCountedRequest::LastReferenceGone() noexcept {
    const int32_t state = GetState();
    if (!Finished() && state != kInactive) {
        // Still on its way: the finished queue frees it once it has ended.
        MarkFreeWhenDone();
        return;
    }
    delete this;
}

// ---------------------------------------------------------------------------------------------

int32_t Request::Read(void* buffer, int32_t count) noexcept {
    // The host calls this through the stream interface, so exceptions end here: a known one is
    // logged, and either kind becomes -1.
    try {
        return InternalRead(buffer, count);
    } catch (const std::exception& e) {
        SetErrorFromException(nullptr, e);
        return -1;
    } catch (...) {
        return -1;
    }
}

void Request::Close() noexcept { FreeResult(); }

uint32_t Request::Read(void* dest, uint32_t n) {
    // InternalRead takes a signed count, so larger requests are cut to INT32_MAX. A failure comes
    // back as 0, which this form does not tell apart from the end of the data.
    const int32_t got = InternalRead(dest, static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX)));
    return got < 0 ? 0 : static_cast<uint32_t>(got);
}

// Returns as soon as at least one byte is there, so a caller may get fewer than count; 0 means the
// end and -1 a failure. With nothing to read it sleeps in slices while parts are arriving, and
// before the first part it goes through WaitResult.
int32_t Request::InternalRead(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    for (;;) {
        // The state first: bytes come before the state that ends them.
        const int32_t state = GetState();
        if (state == kFailed) return -1;
        // Taken before the buffer is looked at. A part arriving between that look and the wait has
        // already raised the count, so the wait returns at once instead of sleeping through it.
        const uint32_t seen = event_.Signals();
        {
            adt::MutexLock lock(RequestDataLock(), "Request::InternalRead");
            // The position is limited to the size first, so the unsigned difference cannot wrap:
            // size 100 and position 100 leave 0.
            const uint32_t rest = result_.Size() - std::min(readPosition_, result_.Size());
            const uint32_t n = std::min(static_cast<uint32_t>(count), rest);
            if (n > 0) {
                std::memcpy(buffer, result_.Data() + readPosition_, n);
                readPosition_ += n;
                return static_cast<int32_t>(n);
            }
        }
        // Judged by the state read before the buffer was examined. Had the request ended in
        // between, the next pass picks up any last bytes before it answers 0.
        if (state == kDone) return 0;
        if (state == kReceiving) {
            // More bytes, or the end, signal the event.
            event_.WaitForSignalAfter(seen, RequestTimeLimits().sliceMs.load());
            continue;
        }
        // True means that the first part or the end has come, and the loop looks again; false
        // means the request failed.
        if (!WaitResult(false)) return -1;
    }
}

// The counters of received bytes and parts are kept, so the inspecting record still tells how much
// came.
void Request::FreeResult() {
    adt::MutexLock lock(RequestDataLock(), "Request::FreeResult");
    result_.Reserve(0);
    resultInfo_.Reserve(0);
    readPosition_ = 0;
}

bool Request::IsBackground() const { return urgent_ == 0 && !reportsToCaller_; }

bool Request::IsSynchronous() const { return synchronous_; }

void Request::EndOfResult(bool error) { LogLargeResult(error); }

void Request::LogLargeResult(bool error) const {
    // A result without records or without bytes is not reported, however large the other number
    // is.
    if (recordCount_ == 0 || receivedBytes_ == 0) return;
    if (recordCount_ <= kLargeRecordCount && receivedBytes_ <= kLargeResultBytes) return;
    adt::StringBuilder text;
    text.Append("[");
    if (error) text.Append("error, ");
    text.Append("rq: ").AppendUnsigned(command_).Append(", rqID: ").AppendUnsigned(RequestNumber());
    // The id is unsigned but tested as signed: 0 and values with the top bit set, such as
    // 0xFFFFFFFF (-1), are left out.
    if (static_cast<int32_t>(sessionId_) > 0) text.Append(", s: ").AppendUnsigned(sessionId_);
    if (nodeId_ != 0) text.Append(", n: ").AppendDouble(nodeId_);
    if (owner_ != 0) text.Append(", o: ").AppendDouble(owner_);
    if (filter_ != 0) text.Append(", f: ").AppendDouble(filter_);
    if (table_ != 0) text.Append(", t: ").AppendDouble(table_);
    if (datamodel_ != 0) text.Append(", dmID: ").AppendInt(datamodel_);
    if (datasource_ != 0) text.Append(", dsID: ").AppendInt(datasource_);
    if (uid_ != 0) text.Append(", uid: ").AppendInt(uid_);
    text.Append("]").Append(" Получение большого количества данных: ").AppendUnsigned(recordCount_);
    text.Append(" записей, ").AppendInt64(receivedBytes_).Append(" байт");
    Log(adt::kLogWarn, text);
}

void Request::ProcessChunck(const void* data, uint32_t size) {
    {
        // Bytes and counters change under one lock, because RestartResult compares them to learn
        // whether the buffer still holds everything received.
        adt::MutexLock lock(RequestDataLock(), "Request::ProcessChunck");
        receivedBytes_ += size;
        ++receivedParts_;
        if (size > 0) result_.Append(data, size);
    }
    // A reader waiting in state 4 sees the bytes at once.
    event_.SignalNews();
}

// Drops a partly received result so that it can be received anew, which is possible only while
// nobody has used any of it. With 100 bytes received, 100 in the buffer and position 0 it answers
// true; after a read of 10 bytes, or when a derived class passed the parts on and result_ stayed
// empty, it answers false and changes nothing.
bool Request::RestartResult() {
    adt::MutexLock lock(RequestDataLock(), "Request::RestartResult");
    if (receivedParts_ == 0) return true;
    if (readPosition_ != 0 || static_cast<int64_t>(result_.Size()) != receivedBytes_) return false;
    result_.Reserve(0);
    resultInfo_.Reserve(0);
    receivedBytes_ = 0;
    receivedParts_ = 0;
    return true;
}

// For derived classes that keep the bytes elsewhere: counts the part without touching result_.
void Request::AddReceivedBytes(uint32_t size) {
    adt::MutexLock lock(RequestDataLock(), "Request::ProcessChunck");
    receivedBytes_ += size;
    ++receivedParts_;
}

void Request::ProcessResultInfo(const void* data, uint32_t size) {
    adt::MutexLock lock(RequestDataLock(), "Request::ProcessResultInfo");
    resultInfo_.Assign(data, size);
}

void Request::ProcessServerRequestState(const void* block, uint32_t size) {
    // Declared before the lock and so destroyed after it: the signal comes when the data lock is
    // free again, also if Apply throws.
    struct SignalAtEnd {
        adt::Event& event;
        ~SignalAtEnd() { event.SignalNews(); }
    } signal{event_};
    adt::MutexLock lock(RequestDataLock(), "Request::ProcessServerRequestState");
    progress_.Apply(block, size, nodeId_);
}

// Stores the pointer without copying, so the memory must stay valid and in place until the request
// no longer needs its body. CopyBody is the form for callers that can't promise this.
void Request::SetBody(const void* data, uint32_t size) noexcept {
    body_ = static_cast<const uint8_t*>(data);
    bodySize_ = size;
}

void Request::CopyBody(const void* data, uint32_t size) {
    ownBody_.Assign(data, size);
    // Assign may move the buffer, so body_ is pointed at it again after every copy.
    SetBody(ownBody_.Data(), ownBody_.Size());
}

void Request::CopyExtraBlock(const void* data, uint32_t size) {
    ownExtra_.Assign(data, size);
    SetExtraBlock(ownExtra_.Data(), ownExtra_.Size());
}

void Request::SetContext(const kiv::TExecutorContext& context) noexcept {
    table_ = context.table;
    filter_ = context.filter;
    owner_ = context.owner;
    datamodel_ = context.datamodel;
    datasource_ = context.datasource;
    uid_ = context.uid;
}

void Request::CopyResultBytes(std::vector<uint8_t>& bytes) {
    adt::MutexLock lock(RequestDataLock(), "Request::CopyResultBytes");
    HandBytes(bytes, result_);
}

void Request::GetResultInfo(std::vector<uint8_t>& bytes) {
    adt::MutexLock lock(RequestDataLock(), "Request::GetResultInfo 1");
    HandBytes(bytes, resultInfo_);
}

void Request::CopyResult(adt::MemoryBuffer& bytes) {
    adt::MutexLock lock(RequestDataLock(), "Request::CopyResultBytes");
    bytes.Assign(result_.Data(), result_.Size());
}

// Moves the bytes out instead of copying them. The read position returns to 0, as it belonged to
// the bytes that left, while receivedBytes_ stays.
void Request::TakeResult(adt::MemoryBuffer& bytes) {
    adt::MutexLock lock(RequestDataLock(), "Request::TakeResult");
    bytes.MoveFrom(result_);
    readPosition_ = 0;
}

void Request::CopyResultInfo(adt::MemoryBuffer& bytes) {
    adt::MutexLock lock(RequestDataLock(), "Request::GetResultInfo 1");
    bytes.Assign(resultInfo_.Data(), resultInfo_.Size());
}

void Request::GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) {
    adt::MemoryBuffer items;
    {
        adt::MutexLock lock(RequestDataLock(), "Request::GetServerRequestState");
        // Collected into a local buffer so that the host's array manager is called after the data
        // lock is left.
        progress_.Deliver(items, knownDepth);
    }
    HandBytes(bytes, items);
}

bool Request::TryGetServerRequestState(int32_t datamodelId, int32_t orgUid, std::vector<uint8_t>& bytes) {
    // A request of another datamodel or organisation unit is refused before its progress is
    // touched, so nothing is marked as delivered for the wrong asker.
    if (!IsRequestOf(datamodelId, orgUid)) return false;
    adt::MemoryBuffer items;
    {
        adt::MutexLock lock(RequestDataLock(), "Request::TryGetServerRequestState");
        progress_.Deliver(items, 0);
    }
    HandBytes(bytes, items);
    return true;
}

// ---------------------------------------------------------------------------------------------
// States

bool Request::ClaimEnd() noexcept {
    // The exchange succeeds for the first caller alone. Whoever gets true must carry the ending
    // through to a final state, because everyone else now keeps away and waiters depend on it.
    bool expected = false;
    return ending_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void Request::StoreState(int32_t state) {
    state_.store(state, std::memory_order_release);
    // Sending and sent are news for the wait window and the host's polls; a caller waiting for
    // the result (or its first part) sleeps through them.
    if (state == kSending || state == kSent)
        event_.SignalNews();
    else
        event_.Signal();
    // Called after the state is stored, since QueueContainerChunk accepts no state but kSent.
    if (state == kSent) OnSent();
}

void Request::SetServerTimes(const ServerTimes& times) noexcept {
    adt::MutexLock lock(QueueLock(), "Request::SetServerTimes");
    serverTimes_ = times;
}

// The common tail of an ending. The caller holds the queue lock and has won ClaimEnd. finished_ is
// set first so that late state changes are ignored, and the state is stored last because it wakes
// the waiting caller, who may free the request.
void Request::FinishLocked(int32_t state) {
    finished_.store(true, std::memory_order_release);
    endReceive_ = RequestClock();
    LogRequest(state);
    // The request leaves the send, held or awaiting queue; one already in the finished queue stays
    // there to be freed.
    if (queue_ && queue_->GetKind() != RequestQueue::kFinished) queue_->Remove(*this);
    if (const uint32_t number = RequestNumber()) Chunks().Remove(number);
    if (freeWhenDone_) {
        adt::MutexLock add(QueueLock(), "RequestQueue::Add");
        FinishedQueue().Add(*this, urgent_ != 0);
    } else {
        adt::MutexLock consider(QueueLock(), "RequestQueue::ConsiderRequest");
    }
    CountFinishedRequest();
    StoreState(state);
}

// The one place that moves a request forward. Posting queues it, sending gives it a number, sent
// moves it to the awaiting queue, and receiving stamps the time. These go on to StoreState at the
// bottom, whereas done and failed go through ClaimEnd and FinishLocked and return.
void Request::ChangeState(int32_t state) {
    // Whoever this wakes (the sending thread, the waiting caller) takes the queue lock soon after
    // it wakes: the wake-up calls come once the lock is left, not to find it held.
    adt::DeferredWakes wakes;
    adt::MutexLock lock(QueueLock(), "Request::ChangeState");
    // A final request stays as it is, whoever comes late.
    if (finished_.load() || (ending_.load() && state != kDone && state != kFailed)) return;
    const uint32_t now = RequestClock();
    switch (state) {
        case kPosted:
            // With no way to the server the request fails at once, so a caller who waits for it
            // gets this text instead of waiting for an answer that cannot come.
            if (!RequestsAccepted() || !RouteOpen(route_)) {
                ClaimEnd();
                AppendTexts("Подключение к серверу невозможно", nullptr, nullptr);
                finished_.store(true, std::memory_order_release);
                // Never queued for sending, but one that frees itself must still be freed.
                if (freeWhenDone_) FinishedQueue().Add(*this, urgent_ != 0);
                StoreState(kFailed);
                return;
            }
            // All later times start equal to the posting time, so a step that is never reached
            // shows a duration of 0 instead of a difference from a stale value.
            startTime_ = startSend_ = endSend_ = waitStart_ = startReceive_ = endReceive_ = now;
            {
                adt::MutexLock add(QueueLock(), "RequestQueue::Add");
                // A deferred request is held apart only when the server supports that; otherwise
                // it is sent like any other.
                RequestQueue& target = deferred_ && ServerHoldsDeferred() ? HeldQueue() : SendQueue();
                target.Add(*this, urgent_ != 0);
            }
            // Execute sets callerSends_ because it tries to write the request itself, and wakes
            // the sending thread only if that was refused.
            if (!callerSends_) SendEvent().Signal();
            break;
        case kSending:
            // The first sending uses the number the request was made with, every later one a
            // fresh number, so that a late answer to an earlier sending is not taken for this one.
            requestNumber_.store(sendCount_ == 0 ? static_cast<uint32_t>(serial_)
                                                 : static_cast<uint32_t>(NextRequestSerial()));
            // Raised after the number is chosen: at 0 the serial is used, from 1 on a new one is
            // drawn.
            ++sendCount_;
            startSend_ = endSend_ = waitStart_ = startReceive_ = endReceive_ = now;
            break;
        case kSent:
            if (RequestMonitor* monitor = CurrentRequestMonitor()) monitor->RequestExecuted(*this);
            if (VerboseRequestLog()) {
                adt::StringBuilder text;
                text.Append("[VERBOSE][RQ][-] ");
                AppendDebugInfo(text);
                Log(adt::kLogInfo, text);
            }
            endSend_ = waitStart_ = startReceive_ = endReceive_ = now;
            {
                adt::MutexLock move(QueueLock(), "RequestQueue::MoveTo");
                // Taken out before it is added elsewhere, since queue_ names a single queue.
                if (queue_) queue_->Remove(*this);
            }
            {
                adt::MutexLock add(QueueLock(), "RequestQueue::Add");
                AwaitingQueue().Add(*this, urgent_ != 0);
            }
            break;
        case kReceiving: startReceive_ = endReceive_ = now; break;
        case kDone:
        case kFailed:
            // FailWith and FailFromServer claim the end themselves and call FinishLocked directly,
            // so an answer arriving during their work stops here.
            if (!ClaimEnd()) return;
            FinishLocked(state);
            return;
        default: break;
    }
    StoreState(state);
}

// Joins each text to what its field already holds, without a separator, and skips null and empty
// ones. This is how FailWith builds "Запрос прерван: " plus the reason in two calls.
void Request::AppendTexts(const char* message, const char* extraText, const char* detailing) {
    auto append = [](adt::String& field, const char* text) {
        if (!text || !*text) return;
        adt::StringBuilder joined;
        joined.Append(field).Append(text);
        field.AssignBuilder(joined);
    };
    append(message_, message);
    append(extraText_, extraText);
    append(detailing_, detailing);
}

void Request::TellServerCancelledLocked() {
    // The number is 0 until the first sending, and then the server has nothing to cancel.
    if (const uint32_t number = RequestNumber()) {
        Chunks().Remove(number);
        CanceledRequests().Add(number, route_);
    }
}

// Ends the request from the client's side. False means that another ending was first and its texts
// and state stand. From the claim on, ChangeState drops every intermediate state, so the request
// can't move while the texts are written.
bool Request::FailWith(const char* prefix, const char* message, const char* extraText, const char* detailing) {
    if (!ClaimEnd()) return false;
    {
        adt::MutexLock lock(QueueLock(), "Request::SetError");
        cancelled_ = true;
        AppendTexts(prefix, nullptr, nullptr);
        AppendTexts(message, extraText, detailing);
    }
    // Called without the queue lock taken here, because derived classes let go of host objects in
    // it.
    EndOfResult(true);
    // The cancel is recorded before the end is stored: the end wakes the caller, who may free the
    // request at once, so nothing of it is read after that.
    adt::MutexLock lock(QueueLock(), "Request::ChangeState");
    TellServerCancelledLocked();
    FinishLocked(kFailed);
    return true;
}

// Unlike FailWith it neither marks the request as cancelled nor records a cancel: the server
// reported this error and has nothing left to stop.
bool Request::FailFromServer(const char* message, const char* extraText, const char* detailing) {
    if (!ClaimEnd()) return false;
    {
        adt::MutexLock lock(QueueLock(), "ConnectionThread::ProcessError");
        AppendTexts(message, extraText, detailing);
    }
    EndOfResult(true);
    adt::MutexLock lock(QueueLock(), "Request::ChangeState");
    FinishLocked(kFailed);
    return true;
}

void Request::SetError(const char* message, const char* extraText, const char* detailing) {
    FailWith(nullptr, message, extraText, detailing);
}

// Ends the request with a result that is already at hand, without sending anything. The bytes are
// in place before kDone is stored, so a reader woken by that state finds them.
void Request::ReceivedSend(const void* data, uint32_t size) {
    if (!ClaimEnd()) return;
    urgent_ = 1;
    {
        adt::MutexLock lock(RequestDataLock(), "Request::ReceivedSend");
        result_.Assign(data, size);
        readPosition_ = 0;
    }
    adt::MutexLock lock(QueueLock(), "Request::ReceivedSend");
    // Start and end get the same time, so the request shows a duration of 0.
    startTime_ = waitStart_ = startReceive_ = endReceive_ = RequestClock();
    finished_.store(true, std::memory_order_release);
    if (freeWhenDone_) FinishedQueue().Add(*this, true);
    CountFinishedRequest();
    StoreState(kDone);
    if (RequestMonitor* monitor = CurrentRequestMonitor()) monitor->RequestNotSended(*this);
}

bool Request::Execute(kiv::IError** error, bool waitAll) {
    PrepareBody();
    if (error) *error = nullptr;
    urgent_ = 1;
    callerSends_ = true;
    ChangeState(kPosted);
    callerSends_ = false;
    // The sending thread is woken only when it has the request to send, so that it does not
    // compete with the caller for the connection.
    if (!TrySendDirect(*this)) SendEvent().Signal();
    // For waitAll false the wait may succeed on the first part, and the request may have failed
    // since, so the state is asked once more.
    if (WaitResult(waitAll) && GetState() != kFailed) return true;
    if (error) {
        // The texts are written under this lock, so they are copied under it too.
        adt::MutexLock lock(QueueLock(), "Request::Execute");
        *error = new Error(message_.c_str(), extraText_.c_str(), detailing_.c_str());
    }
    return false;
}

// Runs before the final state is stored, which is why that state comes as a parameter: GetState
// would still give the former one. Command 1 with serial 7 after 1,005 ms gives "rqGetNodeInfo(id:
// 1, no: 7)", two tabs and "time: 00:00:01.5"; a code without a name, such as 9, starts with
// "9(no: 7)".
void Request::LogRequest(int32_t finalState) {
    // Built only under the queue lock, so one buffer serves every request; like the library's
    // other process-wide objects it lives until the process ends.
    static adt::StringBuilder& line = *new adt::StringBuilder;
    // The line is for the monitor only: without one it is not built.
    if (RequestMonitor* monitor = CurrentRequestMonitor()) {
        line.Clear();
        if (const char* name = CommandName(command_))
            line.Append(name).Append("(id: ").AppendUnsigned(command_).Append(", no: ").AppendInt(serial_);
        else
            line.AppendUnsigned(command_).Append("(no: ").AppendInt(serial_);
        line.Append(")").Append("\t\ttime: ");
        AppendDurationText(line, endReceive_ - startTime_);
        monitor->RequestFinished(*this, finalState, line);
    }
    if (VerboseRequestLog()) {
        adt::StringBuilder text;
        text.Append("[VERBOSE][RQ][+] ");
        AppendDebugInfo(text);
        Log(adt::kLogInfo, text);
    }
}

// ---------------------------------------------------------------------------------------------
// The wait

bool Request::Ended(bool waitAll) const noexcept {
    // Read once, so that all comparisons judge the same state.
    const int32_t state = GetState();
    return state == kDone || state == kFailed || (!waitAll && state == kReceiving);
}

// Sleeps in slices until the request ends or, with waitAll false, until its first part arrives.
// Between slices it checks whether the thread should stop, and opens the wait window once the
// counter is high enough. True means done or receiving, false failed.
bool Request::WaitResult(bool waitAll) {
    // The first local and so the last one destroyed: the request stays alive until the locks below
    // are left, even if everyone else has let go of it.
    Hold hold(*this);
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::FreeAll");
        // Clears away requests that finished earlier, unless this one is itself among them.
        if (queue_ != &FinishedQueue()) FinishedQueue().FreeAll();
    }
    // The wait depth: while it is not 0 nothing finished is freed under a running wait.
    RequestQueueLock depth(FinishedQueue());

    const RequestLimits& limits = RequestTimeLimits();
    adt::Thread* thread = adt::Thread::Current();
    ReceiveLockHold receive("Request::WaitResult");
    uint32_t counter = 0;
    bool warned = false;
    for (;;) {
        // Read before the state is tested, so an end that falls between the test and the sleep
        // makes the wait return at once.
        const uint32_t seen = event_.Signals();
        if (Ended(waitAll)) break;
        receive.Leave();
        // The end (or the first part, for waitAll false) ends the slice at once; other news
        // does not wake this wait, and the slice only bounds the sleep.
        event_.WaitForSignalAfter(seen, limits.sliceMs.load(std::memory_order_relaxed), false);
        receive.Enter();
        // The receive lock is held again here, so if this throws, the destructor of receive leaves
        // it properly.
        if (thread) thread->CheckTerminate();
        if (Ended(waitAll)) break;
        // Counts passes, not measured time: a pass cut short by a signal adds a full step too.
        // With a step of 50, a limit of 500 is reached in the tenth pass.
        counter += limits.counterStep.load(std::memory_order_relaxed);
        adt::WaitHandler* handler = RequestWaitHandler();
        if (WaitWindowAllowed() && !waiter_.load() && handler &&
            counter >= limits.windowCounter.load(std::memory_order_relaxed)) {
            receive.Leave();
            return ShowWaitWindow(waitAll);
        }
        if (!warned && counter >= limits.dangerCounter.load(std::memory_order_relaxed)) {
            // One warning for each wait, however long it goes on.
            warned = true;
            adt::StringBuilder text;
            text.Append("danger wait time ").AppendUnsigned(counter).Append(" \r\n");
            {
                adt::MutexLock lock(QueueLock(), "RequestQueue::GetDebugInfo");
                AwaitingQueue().GetDebugInfo(text);
            }
            Log(adt::kLogWarn, text);
        }
    }
    const int32_t state = GetState();
    return state == kDone || state == kReceiving;
}

// Hands the wait over to the host's window. If the request has not ended when Show returns, that
// counts as a cancel, and so does having no handler by then.
bool Request::ShowWaitWindow(bool waitAll) {
    adt::StringBuilder text;
    text.Append("no=").AppendUnsigned(RequestNumber()).Append(" request=");
    AppendCommandName(text, command_);
    if (!description_.IsEmpty()) text.Append(" ").Append(description_);

    RequestWaitState state(*this);
    LogWaitTrace("!RequestWaitState", state);
    if (adt::WaitHandler* handler = RequestWaitHandler()) handler->Show(state, text.c_str());
    if (!Ended(waitAll)) {
        LogWaitTrace("!Request canceled", state);
        // The text left in the wait state becomes the reason, after the prefix. An empty one gives
        // a fixed message without the prefix.
        const adt::String& reason = state.Text();
        // A result that came in the meantime wins over the cancel.
        if (FailWith(reason.IsEmpty() ? nullptr : "Запрос прерван: ",
                     reason.IsEmpty() ? "Выполнение запроса прервано" : reason.c_str(), nullptr, nullptr))
            return false;
    } else {
        LogWaitTrace("!RequestWaitComplete", state);
    }
    const int32_t final = GetState();
    return final == kDone || final == kReceiving;
}

void Request::LogWaitTrace(const char* text, RequestWaitState& state) {
    adt::StringBuilder line;
    line.Append(text).Append(" ");
    state.AppendDescription(line);
    adt::MutexLock lock(QueueLock(), "RequestQueue::GetDebugInfo");
    // The queue is listed only when it holds more than one request; a single entry would add
    // little to the description above.
    if (AwaitingQueue().Length() > 1) {
        line.Append("\n recive queue ").AppendInt(AwaitingQueue().Length()).Append(" items\n");
        AwaitingQueue().GetDebugInfo(line);
    }
    Log(adt::kLogInfo, line);
}

// ---------------------------------------------------------------------------------------------
// Texts

void Request::GetInspectingInfo(kiv::TRequestInspecting& out) const {
    out = kiv::TRequestInspecting{};
    const uint32_t number = RequestNumber();
    // Before the first sending there is no request number, so the serial stands in for it.
    out.requestNo = number ? static_cast<int32_t>(number) : serial_;
    out.table = table_;
    out.filter = filter_;
    out.owner = owner_;
    out.nodeId = nodeId_;
    out.id = static_cast<int32_t>(command_);
    out.no = serial_;
    out.crc = crc_;
    out.paramCrc = parameterCrc_;
    out.datamodel = datamodel_;
    out.datasource = datasource_;
    out.uid = uid_;
    out.createTime = createTime_;
    out.startTime = startTime_;
    out.startSend = startSend_;
    out.endSend = endSend_;
    out.startReceive = startReceive_;
    out.endReceive = endReceive_;
    out.sended = bodySize_;
    out.received = receivedBytes_;
    out.recordCount = recordCount_;
    // Here flags means failed, and state below tells whether the result came from the cache;
    // neither holds the request's state.
    out.flags = GetState() == kFailed ? 1 : 0;
    out.cacheType = cacheType_;
    out.state = cacheHit_ ? 1 : 0;
    out.sendCount = sendCount_;
    out.serverReadingTime = serverTimes_.ReadingTime();
    out.serverRunningTime = serverTimes_.RunningTime();
    out.serverStandingTime = serverTimes_.StandingTime();
    out.filterContentStamp = filterContentStamp_;
    out.ownerContentStamp = ownerContentStamp_;
}

// Fields that are 0 are left out. The number after "uid:" is the datasource, and the uid follows
// in brackets: datasource 12 with uid 3 gives " uid: 12(3)".
void Request::FormatInspectingInfo(adt::StringBuilder& text, const kiv::TRequestInspecting& info) const {
    text.Append("id: ").AppendInt(info.requestNo).Append(" rq: ").AppendInt(info.id);
    if (info.owner != 0) text.Append(" formId: ").AppendDouble(info.owner);
    if (info.datasource != 0) text.Append(" uid: ").AppendInt(info.datasource);
    if (info.uid != 0) text.Append("(").AppendInt(info.uid).Append(")");
    if (info.filter != 0) text.Append(" filterId: ").AppendDouble(info.filter);
    if (info.recordCount != 0) text.Append(" recordCount: ").AppendUnsigned(info.recordCount);
    if (info.datamodel != 0) text.Append(" datamodel: ").AppendInt(info.datamodel);
    if (info.table != 0) text.Append(" tableId: ").AppendDouble(info.table);
    if (info.sended != 0) text.Append(" sended bytes: ").AppendInt64(info.sended);
    if (info.received != 0) text.Append(" received bytes: ").AppendInt64(info.received);
    // Taken from the request itself, since info.state holds the cache hit.
    text.Append(" state:").AppendInt(GetState());
    if (cancelled_) text.Append("[canceled]");
    if (!message_.IsEmpty() || !extraText_.IsEmpty() || !detailing_.IsEmpty()) {
        text.Append(" error:(").Append(message_).Append(",").Append(extraText_).Append(",");
        text.Append(detailing_).Append(")");
    }
}

void Request::AppendDebugInfo(adt::StringBuilder& text) const {
    kiv::TRequestInspecting info;
    GetInspectingInfo(info);
    FormatInspectingInfo(text, info);
}

void Request::AppendErrorText(adt::StringBuilder& text) const {
    // Without a message nothing is written, even if one of the other texts is set.
    if (message_.IsEmpty()) return;
    text.Append(message_);
    if (!extraText_.IsEmpty()) text.Append("\r\n").Append(extraText_);
    if (!detailing_.IsEmpty()) text.Append("\r\n").Append(detailing_);
}

// ---------------------------------------------------------------------------------------------

void AutoRequest::PostParams(const void* data, uint32_t size) {
    // Copied because the caller goes on before the request is sent. The body must be complete
    // before posting, which makes it visible to the sending thread.
    CopyBody(data, size);
    PrepareBody();
    ChangeState(kPosted);
}

namespace {

// The queue takes the chunk and the sending thread is woken for it.
void QueueChunk(ChunkedRequestParam* item) {
    // Queued before the signal, so the woken thread finds it.
    Chunks().Add(item);
    SendEvent().Signal();
}

}  // namespace

bool Request::SendChunk(const void* data, uint32_t size) {
    // Held from the state check to the queueing, so the chunk carries the number of the sending
    // that the check saw.
    adt::MutexLock lock(QueueLock(), "Request::SendChunk");
    const int32_t state = GetState();
    if (state != kSent && state != kReceiving) return false;
    auto* item = new ChunkedRequestParam(RequestNumber());
    // With null data or size 0 an empty chunk is still queued.
    if (data && size > 0) item->Bytes().Assign(data, size);
    QueueChunk(item);
    chunked_ = true;
    return true;
}

bool Request::SendContainerChunk(kiv::IChunkContainer* source) {
    kiv::IError* error = nullptr;
    const bool queued = QueueContainerChunk(source, &error);
    // Done after QueueContainerChunk has left its lock, and it uses up the error.
    if (error) FailByChunkError(error);
    return queued;
}

// The caller must pass *error as nil, since it is tested afterwards, and owns any object stored
// there. A chunk made along with an error is dropped, not sent.
bool Request::QueueContainerChunk(kiv::IChunkContainer* source, kiv::IError** error) {
    adt::MutexLock lock(QueueLock(), "Request::SendChunk");
    if (GetState() != kSent) return false;
    ChunkedRequestParam* item = ChunkedRequestParam::FromContainer(RequestNumber(), source, error);
    if (*error || !item) {
        delete item;
        return false;
    }
    QueueChunk(item);
    chunked_ = true;
    return true;
}

// Takes over the caller's reference. The error is released last because FailWith copies from its
// texts.
void Request::FailByChunkError(kiv::IError* error) {
    const char* message = error->GetMessage();
    FailWith(message && *message ? "Запрос прерван: " : "Запрос прерван", message, error->GetExtraText(),
             error->GetDetailing());
    error->Release();
}

void AssyncRequest::OnSent() {
    kiv::ComPtr<kiv::IChunkContainer> source;
    {
        // StoreState gets here with the queue lock held, so the order is queue lock, then data
        // lock. Taking the queue lock while holding the data lock could deadlock against this.
        adt::MutexLock lock(RequestDataLock(), "AssyncRequest::OnSent");
        // Moved out, so a repeated sending does not queue the same container twice.
        source = std::move(source_);
    }
    if (!source) return;
    kiv::IError* error = nullptr;
    QueueContainerChunk(source.Get(), &error);
    source.Reset();
    if (error) FailByChunkError(error);
}

void AssyncRequest::ProcessChunck(const void* data, uint32_t size) {
    kiv::ComPtr<kiv::IChunkReceiver> receiver;
    {
        adt::MutexLock lock(RequestDataLock(), "AssyncRequest::ProcessChunck");
        // A reference of its own keeps the receiver alive during the call below, even if
        // EndOfResult drops receiver_ meanwhile. The host is called without the data lock.
        receiver = receiver_;
    }
    if (!receiver) {
        Request::ProcessChunck(data, size);
        return;
    }
    // The receiver gets the bytes and result_ stays empty, so only the counters grow.
    AddReceivedBytes(size);
    kiv::IError* error = nullptr;
    receiver->Receive(data, static_cast<int32_t>(size), &error);
    receiver.Reset();
    if (error) FailByChunkError(error);
}

void AssyncRequest::EndOfResult(bool error) {
    kiv::ComPtr<kiv::IChunkReceiver> receiver;
    kiv::ComPtr<kiv::IChunkContainer> source;
    {
        adt::MutexLock lock(RequestDataLock(), "AssyncRequest::EndOfResult");
        // The references move into locals declared before the lock, so the host's objects are
        // released after the data lock is left.
        receiver = std::move(receiver_);
        source = std::move(source_);
    }
    RefCountedRequest::EndOfResult(error);
}

}  // namespace kivnet
