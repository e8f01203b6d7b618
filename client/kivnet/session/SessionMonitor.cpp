/*
 * Reads the queue lengths, the event log and the traffic totals for the host straight from the
 * shared objects, keeping no copy.
 */
#include "kivnet/session/SessionMonitor.h"

#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {

void SessionMonitor::GetQueueCounts(int32_t& toSend, int32_t& toReceive, int32_t& finished) noexcept {
    {
        // Taken only for the two readings, so that they are no race with the I/O threads.
        adt::MutexLock lock(QueueLock(), "SessionMonitor::GetQueueCounts");
        toSend = SendQueue().Length();
        toReceive = AwaitingQueue().Length();
    }
    // Read after the lock is released, so a request that finishes in between may be counted in
    // toReceive and here as well.
    finished = static_cast<int32_t>(FinishedRequestCount());
}

int32_t SessionMonitor::GetEventCount() noexcept { return ConnectionEvents().Count(); }

void SessionMonitor::GetEventLog(char* buffer, int32_t size) noexcept { ConnectionEvents().GetLog(buffer, size); }

void SessionMonitor::ClearEventLog() noexcept { ConnectionEvents().Clear(); }

// Either pointer may be null when that total is not wanted; the two are separate readings, not one
// snapshot.
void SessionMonitor::GetTraffic(int64_t* sent, int64_t* received) noexcept {
    PerfomanceRequestLog& log = ThePerformanceLog();
    if (sent) *sent = static_cast<int64_t>(log.GetSendedTrafficSync());
    if (received) *received = static_cast<int64_t>(log.GetReceivedTrafficSync());
}

}  // namespace kivnet
