/*
 * Keeps requests in linked lists, one per stage, and moves, searches, resends and ends them under
 * the queue lock. A request's queue_ pointer names the list it is linked in; Add and Remove keep
 * that pointer, the list and count_ in step, and the other operations go through them. Public
 * methods call each other with the lock already held, so they rely on the mutex letting its holder
 * enter again. Bulk cancelling unlinks under the lock and ends the requests after leaving it,
 * while ReSend and FailAll end them inside it through FinishLocked.
 */
#include "kivnet/requests/RequestQueue.h"

#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

struct Queues {
    RequestQueue send{RequestQueue::kSend};
    RequestQueue held{RequestQueue::kHeld};
    RequestQueue awaiting{RequestQueue::kAwaiting};
    RequestQueue finished{RequestQueue::kFinished};
};

adt::StaticObject<Queues> g_queues(adt::StaticOrder::RequestQueues);

using Collected = std::vector<Request*, adt::HeapAllocator<Request*>>;

// Ends collected requests after the queue lock was left (ending takes other locks), each kept
// alive by the reference taken when it was collected.
void FailCollected(Collected& requests, const char* text) {
    for (Request* request : requests) {
        request->FailWith("Запрос прерван: ", text, nullptr, nullptr);
        request->Release();
    }
}

}  // namespace

RequestQueue& SendQueue() { return g_queues->send; }
RequestQueue& HeldQueue() { return g_queues->held; }
RequestQueue& AwaitingQueue() { return g_queues->awaiting; }
RequestQueue& FinishedQueue() { return g_queues->finished; }

// Going through Remove also clears each request's queue_, so a request that outlives the queue
// keeps no pointer to it.
RequestQueue::~RequestQueue() {
    while (Request* request = First()) Remove(*request);
}

int32_t RequestQueue::Count() const {
    int32_t n = 0;
    for (const adt::ListItem* item = list_.First(); item; item = item->Next()) ++n;
    return n;
}

// Add links nothing but requests, which is what makes the downcast valid; an empty list gives
// null, and that ends the loops below.
Request* RequestQueue::First() const noexcept { return static_cast<Request*>(list_.First()); }

Request* RequestQueue::Next(const Request& request) noexcept { return static_cast<Request*>(request.Next()); }

Request* RequestQueue::FirstFor(uint32_t route) const noexcept {
    Request* request = First();
    while (request && !RouteTakes(route, request->Route())) request = Next(*request);
    return request;
}

// Unlike FirstFor, this leaves out unbound requests: with requests on routes 0, 2 and 3,
// CountOn(2) is 1, though FirstFor(2) would also accept the one on route 0.
int32_t RequestQueue::CountOn(uint32_t route) const noexcept {
    int32_t n = 0;
    for (const Request* request = First(); request; request = Next(*request))
        if (route == kAnyRoute || request->Route() == route) ++n;
    return n;
}

void RequestQueue::Add(Request& request, bool atHead) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::Add");
    // Unlinking from the old queue first makes a move a single call under one lock, and the
    // request is never linked twice.
    if (request.queue_) request.queue_->Remove(request);
    if (atHead)
        list_.AddFirst(&request);
    else
        list_.AddLast(&request);
    request.queue_ = this;
    ++count_;
    // Never lowered by Remove, so a request that is put back, for example by ReSend, counts again.
    ++added_;
}

void RequestQueue::Remove(Request& request) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::Remove");
    // A request in another queue or in none is left alone, so a repeated Remove cannot upset the
    // list or count_.
    if (request.queue_ != this) return;
    list_.Remove(&request);
    request.queue_ = nullptr;
    --count_;
}

bool RequestQueue::WaitFor(uint32_t route, uint32_t ms) {
    adt::EventWait wait(SendEvent(), QueueLock(), "RequestQueue::Wait");
    // Waits at most once and then looks again: the event may have been set for another route's
    // request, so false can come back before ms has passed.
    if (!FirstFor(route)) wait.Wait(ms);
    return FirstFor(route) != nullptr;
}

Request* RequestQueue::Get(uint32_t wireNumber) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::Get");
    for (Request* request = First(); request; request = Next(*request))
        if (request->RequestNumber() == wireNumber) return request;
    return nullptr;
}

bool RequestQueue::GetServerRequestState(int32_t datamodelId, int32_t orgUid, std::vector<uint8_t>& bytes) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::GetServerRequestState");
    for (Request* request = First(); request; request = Next(*request))
        if (request->TryGetServerRequestState(datamodelId, orgUid, bytes)) return true;
    return false;
}

void RequestQueue::MoveTo(RequestQueue& target) {
    // Add takes the request out of this queue, which is what advances First(); target must
    // therefore be a different queue, or the loop would never end.
    adt::MutexLock lock(QueueLock(), "RequestQueue::MoveTo");
    while (Request* request = First()) target.Add(*request, false);
}

void RequestQueue::FreeAll() {
    adt::MutexLock lock(QueueLock(), "RequestQueue::FreeAll");
    if (pins_ > 0) return;
    // All or nothing: a single referenced request keeps the whole queue, and the check is finished
    // before anything is deleted.
    for (Request* request = First(); request; request = Next(*request))
        if (request->RefCount() > 0) return;
    while (Request* request = First()) {
        // Unlinked before deletion, since First() would otherwise return the freed request on the
        // next turn.
        Remove(*request);
        delete request;
    }
}

void RequestQueue::GetDebugInfo(adt::StringBuilder& text) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::GetDebugInfo");
    for (Request* request = First(); request; request = Next(*request)) {
        if (request != First()) text.Append("\n");
        request->AppendDebugInfo(text);
    }
}

void RequestQueue::CancelIncompleteRequests(const char* text, uint32_t route) {
    Collected collected;
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::CancelIncompleteRequests");
        for (Request* request = First(); request;) {
            // Read before Remove below unlinks the request and its neighbours can no longer be
            // reached from it.
            Request* next = Next(*request);
            // The route is tested first because removing chunks is a side effect: a request of
            // another route must keep the chunks it still has to send.
            if (RouteTakes(route, request->Route()) && Chunks().Remove(request->RequestNumber())) {
                Remove(*request);
                request->AddRef();
                collected.push_back(request);
            }
            request = next;
        }
    }
    FailCollected(collected, text ? text : "Отмена незавершенных запросов");
}

void RequestQueue::CancelAll() {
    Collected collected;
    {
        adt::MutexLock lock(QueueLock(), "RequestQueue::CancelIncompleteRequests");
        // Reserving up front spares the vector from growing again and again while the queue lock
        // is held.
        collected.reserve(static_cast<size_t>(count_));
        while (Request* request = First()) {
            if (const uint32_t number = request->RequestNumber()) Chunks().Remove(number);
            Remove(*request);
            request->AddRef();
            collected.push_back(request);
        }
    }
    FailCollected(collected, "Отмена всех запросов");
}

void RequestQueue::ReSend(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::ReSend");
    const uint32_t limit = RequestTimeLimits().resendLimitMs.load();
    // Walks from the tail because each resent request goes to the head of the send queue: for A,
    // B, C it puts C, then B, then A there, which leaves A, B, C ahead of what was already
    // waiting. The previous request is read before the current one is moved.
    for (Request *previous = nullptr, *request = static_cast<Request*>(list_.Last()); request; request = previous) {
        previous = static_cast<Request*>(request->Prev());
        if (!RouteTakes(route, request->Route())) continue;
        const uint32_t elapsed = RequestClock() - request->EndSendTime();
        // RestartResult is tried only within the limit; if it refuses, the request fails below
        // just like one that is too old.
        if (elapsed <= limit && request->RestartResult()) {
            adt::StringBuilder text;
            text.Append("Resending request(id:").AppendUnsigned(request->RequestNumber());
            text.Append(" rq:").AppendUnsigned(request->Command()).Append(")");
            adt::LogWrite(adt::kLogDebug, std::string_view(text.c_str(), text.Length()));
            ++request->resendCount_;
            SendQueue().Add(*request, true);
            continue;
        }
        Remove(*request);
        // The request has left the queue by now even when the claim is lost; the path that holds
        // the claim finishes it.
        if (!request->ClaimEnd()) continue;  // another path is ending it
        adt::StringBuilder detail;
        detail.Append("запрос выполнялся: ").AppendUnsigned(elapsed).Append("ms");
        request->AppendTexts("соединение с сервером было разорвано", nullptr, detail.c_str());
        request->EndOfResult(true);
        request->FinishLocked(Request::kFailed);
    }
}

void RequestQueue::FailAll(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "RequestQueue::FailAll");
    // Open routes are counted with this one included, so unbound requests are ended here only if
    // the failing route was closed beforehand.
    const bool unboundToo = route == kAnyRoute || !AnyRouteOpen();
    for (Request *next = nullptr, *request = First(); request; request = next) {
        next = Next(*request);
        const uint32_t bound = request->Route();
        // With route 2, a request bound to 2 ends, one bound to 3 is skipped, and an unbound one
        // ends only if unboundToo is set.
        if (bound == kAnyRoute ? !unboundToo : route != kAnyRoute && bound != route) continue;
        Remove(*request);
        if (request->ClaimEnd()) request->FinishLocked(Request::kFailed);
    }
}

// The queue lock is held just for the count change, not for the life of the pin; pins add up, so
// FreeAll works again after the last one is gone.
RequestQueueLock::RequestQueueLock(RequestQueue& queue) : queue_(queue) {
    adt::MutexLock lock(QueueLock(), "RequestQueueLock::RequestQueueLock");
    ++queue_.pins_;
}

RequestQueueLock::~RequestQueueLock() {
    adt::MutexLock lock(QueueLock(), "RequestQueueLock::~RequestQueueLock");
    --queue_.pins_;
}

}  // namespace kivnet
