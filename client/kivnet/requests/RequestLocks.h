// The process-wide locks and the send event of the request path. Lock order: the receive lock,
// then the queue lock, then the request-log or performance lock; the request data lock is never
// held while waiting, and no thread holds the queue lock while it reads or writes the socket.
#pragma once

#include "kivnet/adt/core/NamedMutex.h"

namespace kivnet {

// All request queues, the cancelled-request queue, the chunk queue and every state change.
adt::NamedMutex& QueueLock();
// Held by the receiving thread while it completes or fails a request and by a waiter while it
// tests its request's state.
adt::NamedMutex& ReceiveLock();
// Result bytes, result info, received bytes, server progress and chunk lists of requests.
adt::NamedMutex& RequestDataLock();
// Signalled whenever something is posted for the sending thread.
adt::Event& SendEvent();

}  // namespace kivnet
