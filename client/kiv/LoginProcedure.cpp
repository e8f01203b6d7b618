/*
 * Holds the process's login procedure in one function-local static and forwards the connect
 * procedure to the login's free functions.
 */
#include "kiv/LoginProcedure.h"

#include "kiv/Login.h"

namespace kiv {

namespace {

std::shared_ptr<ILoginProcedure>& Installed() {
    static std::shared_ptr<ILoginProcedure> procedure;
    return procedure;
}

}  // namespace

// The session goes unused, and the empty seams leave the unset defaults in force.
bool TLoginConnectProcedure::LoginAndConnect(IConnection* connection, IKivoraSession*, TLoginData& data) {
    return kiv::LoginAndConnect(connection, data, {});
}

std::string TLoginConnectProcedure::GetLoadRegPath() { return LoginLoadRegPath(); }
std::string TLoginConnectProcedure::GetStoreRegPath() { return LoginStoreRegPath(); }

void SetLoginProcedure(std::shared_ptr<ILoginProcedure> procedure) { Installed() = std::move(procedure); }

std::shared_ptr<ILoginProcedure> GetLoginProcedure() { return Installed(); }

}  // namespace kiv
