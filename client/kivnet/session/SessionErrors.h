// The session's views of the texts nobody waited for: the asynchronous error list and the lines
// the server attached to running requests (the server log).
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Part of the session object, whose count and identities it shares. Both interfaces take the
// server log through the one routine.
class SessionErrors : public kiv::IAssyncErrors, public kiv::IServerLog {
public:
    int32_t GetErrorCount() noexcept override;
    void GetErrors(char* buffer, int32_t size) noexcept override;
    void GetErrorsContent(std::string& text) noexcept override;
    // The text of the server log, which is emptied in the same entry of its lock.
    void TakeServerLog(std::string& text) noexcept override;
    void ClearErrors() noexcept override;
    void SetAcceptAllErrors(bool on) noexcept override;

    int32_t GetServerLogCount() noexcept override;
    void GetFirstNodeId(double* id) noexcept override;

protected:
    ~SessionErrors() = default;
};

}  // namespace kivnet
