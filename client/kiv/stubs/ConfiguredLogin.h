// Stand-in for the connect procedure and its login dialog until they are built: the login from the
// configured credentials only ("--server", "--db", "--user" and the password of "--password" or of
// the standard-input pipe), as a batch start uses it. It opens the connection and waits for its
// outcome; a login that fails is logged with the connection's message and fails for good. The real
// procedure replaces this one through SetLoginProcedure.
#pragma once

#include <chrono>

#include "kiv/LoginProcedure.h"

namespace kiv {

class TConfiguredLogin final : public ILoginProcedure {
public:
    explicit TConfiguredLogin(std::chrono::milliseconds timeout = std::chrono::seconds(60)) : timeout_(timeout) {}
    bool LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) override;
    std::string GetLoadRegPath() override;
    std::string GetStoreRegPath() override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace kiv
