// The seam between the kernel and the login: the kernel hands the session's connection to the
// installed procedure, which asks the user or takes the configured credentials, connects and
// authenticates. The program's entry installs the procedure it runs with (the connect procedure of
// LoginConnect); tests install their own. The kernel never knows which one it is.
#pragma once

#include <memory>
#include <string>

#include "kiv/login/LoginConnect.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

class ILoginProcedure {
public:
    virtual ~ILoginProcedure() = default;
    // True once the session is connected and logged in, with data filled; false when the user
    // cancelled or the login failed for good.
    virtual bool LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) = 0;
    // The registry paths from which and to which the login's user settings are read and written.
    virtual std::string GetLoadRegPath() = 0;
    virtual std::string GetStoreRegPath() = 0;
};

// The program's connect procedure (LoginAndConnect with the login dialog and its registry paths).
class TLoginConnectProcedure final : public ILoginProcedure {
public:
    bool LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) override;
    std::string GetLoadRegPath() override;
    std::string GetStoreRegPath() override;
};

// Replaces the process's login procedure (nil: none, every login then fails).
void SetLoginProcedure(std::shared_ptr<ILoginProcedure> procedure);
std::shared_ptr<ILoginProcedure> GetLoginProcedure();

}  // namespace kiv
