#include "kiv/DialogLogin.h"

#include "kiv/Login.h"
#include "kiv/LoginConnect.h"
#include "kiv/cvar.h"
#include "kiv/stubs/ConfiguredLogin.h"

namespace kiv {

bool TDialogLogin::LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) {
    if (IsNonInteractiveMode()) return TConfiguredLogin().LoginAndConnect(connection, session, data);
    return kiv::LoginAndConnect(connection, data, platform::SecretString(database.password.strVal));
}

std::string TDialogLogin::GetLoadRegPath() { return LoginLoadRegPath(); }

std::string TDialogLogin::GetStoreRegPath() { return LoginStoreRegPath(); }

}  // namespace kiv
