// The login procedure the program runs with: the login dialog and the connect procedure of an
// interactive start; a non-interactive one logs in with the configured credentials alone.
#pragma once

#include "kiv/LoginProcedure.h"

namespace kiv {

class TDialogLogin final : public ILoginProcedure {
public:
    bool LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) override;
    std::string GetLoadRegPath() override;
    std::string GetStoreRegPath() override;
};

}  // namespace kiv
