/*
 * Creates the request path's three named mutexes and its send event once for the process and hands
 * them out by reference, so all callers contend on the same objects.
 */
#include "kivnet/requests/RequestLocks.h"

#include "kivnet/adt/memory/StaticObjects.h"

namespace kivnet {
namespace {

// The name is a template argument, which gives each lock a default-constructible type of its own;
// such an argument needs static storage, hence the namespace-scope arrays below.
template <const char* LockName>
struct Lock : adt::NamedMutex {
    Lock() noexcept : adt::NamedMutex(LockName) {}
};

constexpr char kQueueLockName[] = "RequestQueue";
constexpr char kReceiveLockName[] = "RequestResults";
constexpr char kDataLockName[] = "RequestData";

adt::StaticObject<Lock<kDataLockName>> g_dataLock(adt::StaticOrder::RequestStatesLock);
adt::StaticObject<adt::Event> g_sendEvent(adt::StaticOrder::RequestQueueEvent);
adt::StaticObject<Lock<kQueueLockName>> g_queueLock(adt::StaticOrder::RequestsLock);
adt::StaticObject<Lock<kReceiveLockName>> g_receiveLock(adt::StaticOrder::RequestResultsLock);

}  // namespace

adt::NamedMutex& QueueLock() { return *g_queueLock; }
adt::NamedMutex& ReceiveLock() { return *g_receiveLock; }
adt::NamedMutex& RequestDataLock() { return *g_dataLock; }
adt::Event& SendEvent() { return *g_sendEvent; }

}  // namespace kivnet
