// The session's authentication object (IKivoraAuthentication): Start posts an authentication
// request for a name and secret, and the host polls GetState until the check has ended. A server
// of version 5.2.631 or older does not know the request: the state is 4 at once.
#pragma once

#include <cstdint>
#include <functional>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/auth/AuthenticationRequest.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class KivoraAuthentication final : public adt::InterfacedObject, public kiv::IKivoraAuthentication {
public:
    enum State : int32_t { kNotStarted = 0, kRunning = 1, kDone = 2, kFailed = 3, kNotSupported = 4 };

    // serverVersion answers the packed version of the server the session is logged in to.
    explicit KivoraAuthentication(std::function<uint32_t()> serverVersion);
    ~KivoraAuthentication() override;
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    int32_t GetState(kiv::IError** error) noexcept override;
    void Start(const char* name, const char* secret) noexcept override;
    uint32_t GetId() noexcept override { return id_; }

private:
    std::function<uint32_t()> serverVersion_;
    int32_t state_ = kNotStarted;
    uint32_t id_ = 0;
    AuthenticationRequest* request_ = nullptr;
};

}  // namespace kivnet
