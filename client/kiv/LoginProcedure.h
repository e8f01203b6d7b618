// The seam between the kernel and the login: the kernel hands the session's connection to the
// installed procedure, which asks the user or takes the configured credentials, connects and
// authenticates. The program's entry installs the procedure it runs with; the kernel never knows
// which one it is.
#pragma once

#include <memory>
#include <string>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

// The login's record; narrow texts in code page 1251.
struct TLoginData {
    std::string ServerName;
    std::string AgentName;
    std::string UserName;
    std::string Password;
};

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

// Replaces the process's login procedure (nil: none, every login then fails).
void SetLoginProcedure(std::shared_ptr<ILoginProcedure> procedure);
std::shared_ptr<ILoginProcedure> GetLoginProcedure();

}  // namespace kiv
