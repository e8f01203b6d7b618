#include "kiv/stubs/ConfiguredLogin.h"

#include <thread>

#include "kiv/FavRefProps.h"
#include "kiv/cvar.h"
#include "rtl/tools/StringConversions.h"
#include "rtl/tools/SysLog.h"

namespace kiv {

namespace {

constexpr int32_t kLoggedIn = 1;
constexpr int32_t kFailed = 2;

}  // namespace

bool TConfiguredLogin::LoginAndConnect(IConnection* connection, IKivoraSession*, TLoginData& data) {
    data.ServerName = StringToAnsi(server.name.strVal);
    data.AgentName = StringToAnsi(database.name.strVal);
    data.UserName = StringToAnsi(database.user.strVal);
    data.Password = StringToAnsi(database.password.strVal);
    // The connection takes its texts as UTF-8 and makes the login's 1251 bytes itself.
    TConnectionParams params;
    params.server_name = server.name.strVal.c_str();
    params.agent_name = database.name.strVal.c_str();
    params.user_name = database.user.strVal.c_str();
    params.password = database.password.strVal.c_str();
    params.application_name = "kiv";
    params.client_version = {kClientVersionMajor, kClientVersionMinor, kClientVersionRelease, 0};
    connection->Open(params);
    // The connection logs in on its own thread and tells only its state.
    const auto until = std::chrono::steady_clock::now() + timeout_;
    int32_t state = connection->GetConnectionState();
    while (state != kLoggedIn && state != kFailed && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = connection->GetConnectionState();
    }
    if (state == kLoggedIn) return true;
    char text[1024] = {};
    connection->GetErrorMessage(state, text, sizeof text);
    Put(TLogLevel::ERROR, std::string("Login failed: ") + text);
    data.Password.clear();
    return false;
}

std::string TConfiguredLogin::GetLoadRegPath() { return {}; }
std::string TConfiguredLogin::GetStoreRegPath() { return {}; }

}  // namespace kiv
