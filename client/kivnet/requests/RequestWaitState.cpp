/*
 * Lets the host's wait window watch one request while a thread waits for it. An object makes
 * itself the request's waiter when built and takes itself off when it ends, so it must not outlive
 * the request. In between, Wait sleeps on the request's event, IsDone tells whether it has ended,
 * and the text methods read the request and its queues afresh at each call.
 */
#include "kivnet/requests/RequestWaitState.h"

#include <cstring>

#include "kivnet/Startup.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

constexpr int32_t kWaitTimeout = 258;

// Indexed by the request state, so the order must follow the states 0 to 6.
constexpr const char* kStateTexts[] = {
    "запрос не активирован", "отправка запроса", "посылка запроса", "ожидание результата",
    "получение результата",  "готово",           "ошибка",
};

}  // namespace

// One wait state per request at a time: a second would replace the first as waiter, and whichever
// ended first would clear the pointer for both.
RequestWaitState::RequestWaitState(Request& request) noexcept : request_(request) {
    request_.waiter_.store(this, std::memory_order_release);
}

RequestWaitState::~RequestWaitState() { request_.waiter_.store(nullptr, std::memory_order_release); }

const char* RequestWaitState::StateText(int32_t state) noexcept {
    return state >= 0 && state <= 6 ? kStateTexts[state] : "";
}

// State 0 lies below the range and 5 and 6 above it, so inactive, ready and failed all count as
// done.
bool RequestWaitState::IsDone() const noexcept {
    const int32_t state = request_.GetState();
    return state < Request::kPosted || state > Request::kReceiving;
}

int32_t RequestWaitState::GetState() noexcept {
    try {
        adt::MutexLock lock(ReceiveLock(), "RequestWaitState::GetState");
        if (request_.GetState() == Request::kInactive) adt::LogWrite(adt::kLogInfo, "Request::INACTIVE");
        return GenericWaitObject::GetState();
    } catch (...) {
        return 0;
    }
}

void RequestWaitState::GetStateText(char* buffer, int32_t size) noexcept {
    if (!buffer || size <= 0) return;
    const char* text = StateText(request_.GetState());
    // A text of 5 bytes in a buffer of 8 gets its zero at index 5; one of 20 is cut to 8 bytes and
    // the last is overwritten, leaving 7.
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(size));
    std::memcpy(buffer, text, n);
    buffer[size - 1] = '\0';
    if (n < static_cast<size_t>(size)) buffer[n] = '\0';
}

void RequestWaitState::AppendDescription(adt::StringBuilder& text) {
    // Held for the whole line, so that the queue and the two counts belong to one moment.
    adt::MutexLock lock(QueueLock(), "RequestWaitState::GetDescription");
    request_.AppendDebugInfo(text);
    const RequestQueue* queue = request_.Queue();
    text.Append(" loc:").AppendInt(queue ? queue->GetKind() : 0);
    text.Append(" snd cnt:").AppendInt(SendQueue().Length());
    text.Append(" rcv cnt:").AppendInt(AwaitingQueue().Length());
    text.Append(" conn op:").AppendInt(ConnectionOperation());
    text.Append(" rrq:").AppendUnsigned(LastReceivedRequestNumber());
}

void RequestWaitState::GetDescription(std::string& text) noexcept {
    try {
        adt::StringBuilder line;
        AppendDescription(line);
        if (kiv::IStringManager* strings = StringManager()) strings->FromPChar(text, line.c_str());
    } catch (...) {
        adt::LogWrite(adt::kLogError, "RequestWaitState::GetDescription failed");
    }
}

void RequestWaitState::GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept {
    try {
        request_.GetServerRequestState(bytes, knownDepth);
    } catch (...) {
        adt::LogWrite(adt::kLogError, "RequestWaitState::GetServerRequestState failed");
    }
}

int32_t RequestWaitState::GetCommand() noexcept { return static_cast<int32_t>(request_.Command()); }

int32_t RequestWaitState::Wait(int32_t milliseconds) noexcept {
    const uint32_t ms = milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0;
    adt::Event& event = request_.Event();
    if (!event.WaitFor(ms)) return kWaitTimeout;
    // Reset here so that a later Wait sleeps until a new signal.
    event.Reset();
    return 0;
}

}  // namespace kivnet
