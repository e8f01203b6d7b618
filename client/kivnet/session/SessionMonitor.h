// The session's monitoring counters: queue lengths, the connection's event log and the traffic.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Part of the session object, whose count and identities it shares.
class SessionMonitor : public kiv::ISessionMonitor {
public:
    // A momentary reading.
    void GetQueueCounts(int32_t& toSend, int32_t& toReceive, int32_t& finished) noexcept override;
    int32_t GetEventCount() noexcept override;
    void GetEventLog(char* buffer, int32_t size) noexcept override;
    void ClearEventLog() noexcept override;
    void GetTraffic(int64_t* sent, int64_t* received) noexcept override;

protected:
    ~SessionMonitor() = default;
};

}  // namespace kivnet
