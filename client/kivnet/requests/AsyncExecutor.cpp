/*
 * Runs one request at a time for a host that polls. Start builds a request from the stored
 * options, tags, route and chunk container and posts it; GetState then carries the request's
 * outcome into state_, on which the result methods rely. The settings are read in Start alone, so
 * a change made later counts for the next Start. The executor holds one reference to its request
 * until the next Start or its own end. The interface is noexcept, so exceptions end as an error
 * object, a failed request or state, or an asynchronous report.
 */
#include "kivnet/requests/AsyncExecutor.h"

#include <exception>
#include <new>
#include <utility>

#include "kivnet/Startup.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/requests/ChunkRequest.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/ExecutorRequest.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"

namespace kivnet {

AsyncExecutor::AsyncExecutor(double owner, uint32_t route) noexcept : tags_(owner, route) {}

AsyncExecutor::~AsyncExecutor() { DropRequest(); }

kiv::HRESULT AsyncExecutor::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t AsyncExecutor::AddRef() noexcept { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }

uint32_t AsyncExecutor::Release() noexcept {
    // fetch_sub answers the count before the subtraction, so the last reference gives 1 - 1 = 0.
    // The result is kept in a local because the members are gone after delete this.
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

void AsyncExecutor::DropRequest() noexcept {
    // The request goes on to its own end; the last reference frees it then.
    if (AssyncRequest* request = std::exchange(request_, nullptr)) request->Release();
}

void AsyncExecutor::Start(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize) noexcept {
    // From here request_ is null until the new request exists, which lets the handler below tell a
    // failure before that point from a later one.
    DropRequest();
    state_ = kRunning;
    cancelled_ = false;
    try {
        AssyncRequest* request = (options_ & kChunkedResult) ? new ChunkRequest : new AssyncRequest;
        request->SetRoute(tags_.route);
        // This is the executor's own reference, given back by DropRequest. It is taken before
        // request_ is set, so DropRequest releases only what was taken.
        request->AddRef();
        request_ = request;
        request->SetDeferred((options_ & kMayWaitForConnection) != 0);
        // A null pointer or a size of 0 or less counts as no parameters; a negative size would
        // otherwise become a huge unsigned one.
        const uint32_t size = paramsSize > 0 && params ? static_cast<uint32_t>(paramsSize) : 0;
        FillRequest(*request, header, params, size, tags_.context, tags_.note.c_str());
        if (synchronous_) {
            request->SetSynchronous(true);
            request->SetReportsToCaller(true);
        }
        request->SetChunkContainer(container_.Get());
        request->PrepareBody();
        // Posting comes last: from then on other threads may work on the request, so its header,
        // flags, container and body must be complete.
        request->ChangeState(Request::kPosted);
    } catch (const std::exception& e) {
        // Nobody waits for a Start: the failure becomes the request's, or the executor's state.
        if (request_)
            request_->SetError(e.what(), "AsyncExecutor::Start", nullptr);
        else
            state_ = kFailed;
        ReportAsyncException(e);
    }
}

void AsyncExecutor::Cancel(const char* reason) noexcept {
    cancelled_ = true;
    // Set even when there is no request. GetState refreshes only kRunning, so a request that still
    // finishes later cannot turn the cancelled state into done.
    state_ = kCancelled;
    if (!request_) return;
    try {
        // The prefix ends in ": " only when a reason follows it.
        request_->FailWith(reason ? "Запрос прерван: " : "Запрос прерван", reason, nullptr, nullptr);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

int32_t AsyncExecutor::GetState() noexcept {
    // Only a running executor asks its request; done, failed and cancelled stay until the next
    // Start. Any other state of the request leaves the executor running.
    if (state_ == kRunning && request_) {
        const int32_t state = request_->GetState();
        if (state == Request::kDone)
            state_ = kDone;
        else if (state == Request::kFailed)
            state_ = kFailed;
    }
    return state_;
}

void AsyncExecutor::GetProgress(char* text, int32_t bufferSize, int32_t& percent) noexcept {
    // No progress is known here: the text is emptied when there is room for its zero, and the
    // percentage is -1.
    if (text && bufferSize > 0) text[0] = '\0';
    percent = -1;
}

void AsyncExecutor::StoreRequestError(kiv::IError** error) const {
    // An executor can be failed or cancelled without a request, when Start failed before making
    // one or Cancel came first; *error then stays as it was.
    if (!error || !request_) return;
    adt::MutexLock lock(QueueLock(), "AsyncExecutor::GetResult");
    *error = new Error(request_->Message().c_str(), request_->ExtraText().c_str(), request_->Detailing().c_str());
}

void AsyncExecutor::GetResult(kiv::IUnknown** result, kiv::IError** error) noexcept {
    try {
        const int32_t state = GetState();
        if (state == kDone && result) {
            // kDone is only ever set from a live request, so request_ is not null here. The caller
            // gets a reference of its own, and the stream outlives the next Start.
            request_->AddRef();
            *result = static_cast<kiv::IInputStream*>(request_);
        } else if (state == kFailed || state == kCancelled) {
            StoreRequestError(error);
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void AsyncExecutor::GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept {
    if (!request_) return;
    try {
        request_->GetServerRequestState(bytes, knownDepth);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void AsyncExecutor::MarkSynchronous() noexcept { synchronous_ = true; }

void AsyncExecutor::GetResultInfo(std::vector<uint8_t>& info) noexcept {
    // Until the request is done, info stays untouched; once it is, request_ is known to exist.
    if (GetState() != kDone) return;
    try {
        request_->GetResultInfo(info);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void AsyncExecutor::SetOptions(int32_t options) noexcept { options_ = options; }

bool AsyncExecutor::SendChunk(const void* data, int32_t size) noexcept {
    if (!request_) return false;
    try {
        return request_->SendChunk(data, size > 0 ? static_cast<uint32_t>(size) : 0);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

bool AsyncExecutor::NeedsChunk() noexcept {
    if (!request_) return false;
    try {
        return request_->HasChunk();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

void AsyncExecutor::WaitChunkRequest(kiv::IInputStream** chunk) noexcept {
    *chunk = nullptr;
    if (!request_) return;
    try {
        // Blocks the calling thread until WaitResult returns. *chunk is already null, so an
        // exception leaves the caller with null.
        request_->WaitResult(false);
        *chunk = request_->GetChunk();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void AsyncExecutor::SetChunkContainer(kiv::IChunkContainer* container) noexcept {
    container_ = kiv::ComPtr<kiv::IChunkContainer>(container);
}

int32_t AsyncExecutor::Wait(int32_t milliseconds) noexcept {
    // Without a request there is nothing to wait for, and the timeout answer comes at once.
    if (!request_) return kWaitTimeout;
    adt::Event& event = request_->Event();
    // A negative time counts as 0, which makes the call a mere poll of the event.
    if (!event.WaitFor(milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0)) return kWaitTimeout;
    // Reset so that the next Wait needs a new signal. The answer 1 tells only that the event was
    // signalled; the outcome has to be asked for with GetState.
    event.Reset();
    return 1;
}

void AsyncExecutor::SetContext(const kiv::TExecutorContext* context) noexcept { tags_.SetContext(context); }

void AsyncExecutor::SetNote(const std::string& note) noexcept { tags_.SetNote(note); }

bool AsyncExecutor::GetStateInfo(kiv::TRequestStateInfo& info) noexcept {
    if (!request_) return false;
    adt::MutexLock lock(RequestDataLock(), "Request::GetStateInfo");
    info.received_bytes = static_cast<uint32_t>(request_->ReceivedBytes());
    return true;
}

bool AsyncExecutor::GetResultBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    try {
        const int32_t state = GetState();
        if (state == kDone) {
            request_->CopyResultBytes(bytes);
            return true;
        }
        // True means that the request has ended, not that it succeeded: here bytes stays untouched
        // and the error object tells why.
        if (state == kFailed || state == kCancelled) {
            StoreRequestError(error);
            return true;
        }
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    // Reached while idle or running, and also after an exception, whose error has then been passed
    // to the handlers above.
    return false;
}

}  // namespace kivnet
