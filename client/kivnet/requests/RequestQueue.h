// The process-wide queues a request passes through: the send queue (posted, not yet sent), the
// held queue (deferred requests while the server holds them back), the awaiting queue (sent,
// awaiting the result) and the finished queue (finished requests that free themselves). A request
// is in at most one of them. Every operation takes the one queue lock, so a move between queues
// and a state change are always seen whole; queues do not own their requests.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/requests/RequestRoute.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Request;

class RequestQueue {
public:
    // The location a wait description shows: 1 send, 2 awaiting, 3 finished, 0 the held queue.
    enum Kind : int32_t { kHeld = 0, kSend = 1, kAwaiting = 2, kFinished = 3 };

    explicit RequestQueue(Kind kind) noexcept : kind_(kind) {}
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;
    // Unlinks what is left; deletes nothing.
    ~RequestQueue();

    Kind GetKind() const noexcept { return kind_; }
    explicit operator bool() const noexcept { return !list_.IsEmpty(); }
    // Counted by walking the list.
    int32_t Count() const;
    // The kept count.
    int32_t Length() const noexcept { return count_; }
    uint32_t Added() const noexcept { return added_; }
    int32_t Pins() const noexcept { return pins_; }
    // Iteration, under the queue lock.
    Request* First() const noexcept;
    static Request* Next(const Request& request) noexcept;
    // The first request that may go on the route: bound to it, or not bound yet.
    Request* FirstFor(uint32_t route) const noexcept;
    // The requests bound to the route (kAnyRoute: all), under the queue lock.
    int32_t CountOn(uint32_t route) const noexcept;

    // At the head or the tail; the request must be in no queue.
    void Add(Request& request, bool atHead);
    // Unlinks the request when it is in this queue.
    void Remove(Request& request);
    // The send queue: while nothing in it may go on the route (kAnyRoute: while it is empty),
    // waits up to ms for the send event with the queue lock released; answers whether something
    // for the route is there now. The caller must not hold the queue lock already: the wait could
    // not release it, and nothing could be posted meanwhile.
    bool WaitFor(uint32_t route, uint32_t ms);
    // The first request of the awaiting queue with this wire number, or nil; not referenced.
    Request* Get(uint32_t wireNumber);
    // The held queue: appends all its requests, in order, at the tail of target.
    void MoveTo(RequestQueue& target);
    // The server progress of the first request in this queue that loads for the data source of
    // this uid in the datamodel of this id: false when there is none.
    bool GetServerRequestState(int32_t datamodelId, int32_t orgUid, std::vector<uint8_t>& bytes);
    // Deletes every request unless the queue is pinned or one of them is referenced.
    void FreeAll();
    // One line per request, separated by "\n".
    void GetDebugInfo(adt::StringBuilder& text);
    // The operations below act on the requests of one route (and on those not bound yet); with
    // kAnyRoute on every request.
    // The awaiting queue after a broken connection: fails the requests that still had parameter
    // chunks to send, with "Запрос прерван: " and the text ("Отмена незавершенных запросов").
    void CancelIncompleteRequests(const char* text, uint32_t route = kAnyRoute);
    // Fails every request with "Запрос прерван: Отмена всех запросов".
    void CancelAll();
    // The awaiting queue after a reconnect: what was sent within the resend limit goes back to the
    // head of the send queue in its order; older requests fail with "соединение с сервером было
    // разорвано".
    void ReSend(uint32_t route = kAnyRoute);
    // Ends every request with state 6 and no texts. With a route, its own requests, and those not
    // bound yet only when no route is open any more to send them: another session's connection
    // still would.
    void FailAll(uint32_t route = kAnyRoute);

private:
    friend class RequestQueueLock;

    Kind kind_;
    adt::List list_;
    int32_t count_ = 0;
    uint32_t added_ = 0;
    int32_t pins_ = 0;
};

RequestQueue& SendQueue();
RequestQueue& HeldQueue();
RequestQueue& AwaitingQueue();
RequestQueue& FinishedQueue();

// Pins a queue for its life: FreeAll leaves a pinned queue alone.
class RequestQueueLock {
public:
    explicit RequestQueueLock(RequestQueue& queue);
    RequestQueueLock(const RequestQueueLock&) = delete;
    RequestQueueLock& operator=(const RequestQueueLock&) = delete;
    ~RequestQueueLock();

private:
    RequestQueue& queue_;
};

}  // namespace kivnet
