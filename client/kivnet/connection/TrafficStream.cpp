/*
 * Both writes and reads go to the base stream first and are counted afterwards, so a transfer that
 * throws adds nothing to the log.
 */
#include "kivnet/connection/TrafficStream.h"

#include "kivnet/diagnostics/PerfomanceRequestLog.h"

namespace kivnet {

uint32_t TrafficStream::Read(void* dest, uint32_t n) {
    const uint32_t got = SocketStream::Read(dest, n);
    if (got > 0) ThePerformanceLog().ReceivedTraficSync(got);
    return got;
}

void TrafficStream::Write(const void* data, uint32_t n) {
    SocketStream::Write(data, n);
    ThePerformanceLog().SendedTraficSync(n);
}

void TrafficStream::WriteItems(const adt::WriteItem* pieces, uint32_t count) {
    SocketStream::WriteItems(pieces, count);
    // Summed in 64 bits, so many pieces together cannot overflow.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += pieces[i].length;
    ThePerformanceLog().SendedTraficSync(total);
}

}  // namespace kivnet
