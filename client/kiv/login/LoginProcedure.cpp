/*
 * Ties the login to the kernel's interfaces and holds the process's one installed procedure.
 * TLoginConnectProcedure wraps connection and session in callbacks and passes them to the free
 * LoginAndConnect, which does the work. The callbacks hold plain pointers, so both objects must
 * outlive the call.
 */
#include "kiv/login/LoginProcedure.h"

#include "kiv/login/Login.h"
#include "kiv/login/update_version.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kiv {

namespace {

// A function-local static is built on first use, so a procedure can be installed even during
// static initialisation.
std::shared_ptr<ILoginProcedure>& Installed() {
    static std::shared_ptr<ILoginProcedure> procedure;
    return procedure;
}

}  // namespace

bool TLoginConnectProcedure::LoginAndConnect(IConnection* connection, IKivoraSession* session, TLoginData& data) {
    // A callback stays empty when the object it needs is null.
    TLoginConnectSeams seams;
    // The strict transfer: only when the server allows both kinds of upload.
    if (session) {
        seams.sendLogsToServer = [session] {
            ComPtr<IError> error;
            session->SendLogsToServer(true, error.Put());
            return error ? std::string(error->GetText()) : std::string();
        };
    }
    if (connection) {
        seams.isClientUpdateNeeded = [connection](std::vector<uint8_t>& block) {
            return IsClientUpdateNeeded(connection, block);
        };
    }
    if (session) {
        seams.updateClient = [session](const std::vector<uint8_t>& block, const platform::SecretString& password,
                                       bool silent) { UpdateClient(session, block, password, silent); };
    }
    // The qualification is needed: the member of the same name would hide the free function.
    return kiv::LoginAndConnect(connection, data, {}, seams);
}

std::string TLoginConnectProcedure::GetLoadRegPath() { return LoginLoadRegPath(); }
std::string TLoginConnectProcedure::GetStoreRegPath() { return LoginStoreRegPath(); }

void SetLoginProcedure(std::shared_ptr<ILoginProcedure> procedure) { Installed() = std::move(procedure); }

// Returns a shared copy, so a caller's procedure survives a replacement while it runs.
std::shared_ptr<ILoginProcedure> GetLoginProcedure() { return Installed(); }

}  // namespace kiv
